// reelwick-relay as the studio and an assistant use it: the real program on 127.0.0.1, driven over
// HTTP by a plain client, by the studio's own relay session, and by JSON-RPC messages as an MCP
// client sends them.
#include "bridge/project_share.h"

#include "async.h"
#include "temp_folder.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QSslError>
#include <gtest/gtest.h>

using namespace reelwick;
using reelwick::testing::await;
using reelwick::testing::TempFolder;
using reelwick::testing::waitUntil;

namespace {

struct Reply {
    int status = 0;
    QByteArray body;
    Json json() const { return readJson(body.toStdString()); }
};

// A running relay with its own token file, and an HTTP client for it.
struct Relay {
    TempFolder folder;
    QProcess process;
    QString token;
    int port = 0;
    QNetworkAccessManager network;

    explicit Relay(QStringList extra = {})
    {
        process.start(QCoreApplication::applicationDirPath() + "/../tools/relay/reelwick-relay",
            QStringList { "--listen", "127.0.0.1:0", "--token-file", folder.file("token") } + extra);
        EXPECT_TRUE(process.waitForStarted());
        EXPECT_TRUE(waitUntil([&] { return process.canReadLine(); }, 10000));
        const QString line = QString::fromUtf8(process.readLine()).trimmed();
        port = line.section(':', -1).toInt();
        QFile file(folder.file("token"));
        file.open(QIODevice::ReadOnly);
        token = QString::fromUtf8(file.readAll()).trimmed();
    }
    ~Relay()
    {
        process.kill();
        process.waitForFinished();
    }
    QUrl url(const QString& path) const { return QUrl(QString("http://127.0.0.1:%1%2").arg(port).arg(path)); }

    // A POST that is answered while the test goes on; `done` is set with the reply.
    QNetworkReply* send(const QString& path, const QByteArray& body, std::optional<QString> bearer = {})
    {
        QNetworkRequest request(url(path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("Accept", "application/json, text/event-stream");
        request.setRawHeader("Authorization", "Bearer " + bearer.value_or(token).toUtf8());
        request.setTransferTimeout(60000);
        return network.post(request, body);
    }
    static Reply finish(QNetworkReply* reply)
    {
        if (!reply->isFinished()) {
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
        }
        reply->deleteLater();
        return { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll() };
    }
    Reply post(const QString& path, const Json& body, std::optional<QString> bearer = {})
    {
        return finish(send(path, QByteArray::fromStdString(writeJson(body)), bearer));
    }
    Reply device(const Json& body) { return post("/api/device/mcp/", body); }
    Json rpc(const std::string& method, Json params = Json::object(), int id = 1)
    {
        const Reply reply = post("/mcp", Json { { "jsonrpc", "2.0" }, { "id", id }, { "method", method }, { "params", params } });
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        return reply.json();
    }
    // The JSON a tool answered with, and whether it was an error.
    std::pair<Json, bool> tool(const std::string& name, Json arguments)
    {
        const Json reply = rpc("tools/call", Json { { "name", name }, { "arguments", arguments } });
        const Json& result = reply["result"];
        const std::string text = result["content"][0]["text"];
        Json parsed;
        try {
            parsed = readJson(text);
        } catch (const std::exception&) {
            parsed = text;
        }
        return { parsed, result.value("isError", false) };
    }
    qint64 residentKiB() const
    {
        QFile status(QString("/proc/%1/status").arg(process.processId()));
        status.open(QIODevice::ReadOnly);
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
        return -1;
    }
};

Json snapshotNamed(const std::string& name)
{
    return Json { { "name", name }, { "fps", 25.0 }, { "width", 320 }, { "height", 240 },
        { "media", Json::array({ Json { { "name", "a.mov" }, { "duration_us", 10'000'000 } } }) },
        { "grade", Json::array({ 0.0, 0.0, 0.0, 0.0 }) }, { "tracks", Json::array() } };
}

} // namespace

TEST(Relay, SpeaksTheDeviceProtocolAsTheStudioDoes)
{
    Relay relay;
    ASSERT_EQ(relay.token.size(), 64);
    EXPECT_EQ(QFile(relay.folder.file("token")).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

    const Reply opened = relay.device(Json { { "action", "open" }, { "snapshot", snapshotNamed("Cut") }, { "revision", "r1" } });
    ASSERT_EQ(opened.status, 200);
    const std::string id = opened.json()["project_id"];
    EXPECT_EQ(relay.device(Json { { "action", "poll" }, { "project_id", id }, { "revision", "r1" } }).json(), Json::object());
    EXPECT_EQ(relay.device(Json { { "action", "poll" }, { "project_id", id }, { "revision", "r2" } }).json()["need_snapshot"], true);
    EXPECT_EQ(relay.device(Json { { "action", "poll" }, { "project_id", id }, { "revision", "r2" }, { "snapshot", snapshotNamed("Renamed") } })
                  .json(),
        Json::object());
    auto [listed, failed] = relay.tool("list_projects", Json::object());
    EXPECT_FALSE(failed);
    EXPECT_EQ(listed["projects"][0]["name"], "Renamed");
    EXPECT_EQ(listed["projects"][0]["revision"], "r2");

    // Bad input: clear errors, and the project is as it was.
    const std::vector<std::pair<QByteArray, int>> bad {
        { "not json", 400 },
        { "[1,2]", 400 },
        { R"({"action":"dance"})", 400 },
        { R"({"action":"poll","project_id":7,"revision":"r2"})", 400 },
        { R"({"action":"poll","project_id":"nope","revision":"r2"})", 410 },
        { QByteArray(R"({"action":"poll","project_id":")") + id.c_str() + R"(","revision":"r2","ack":"x"})", 400 },
        { QByteArray(R"({"action":"poll","project_id":")") + id.c_str() + R"(","revision":"r2","snapshot":123456789012345678901234567890})", 400 },
    };
    for (const auto& [body, status] : bad) {
        const Reply reply = Relay::finish(relay.send("/api/device/mcp/", body));
        EXPECT_EQ(reply.status, status) << body.toStdString();
        EXPECT_TRUE(reply.json().contains("error")) << body.toStdString();
    }
    EXPECT_EQ(relay.tool("get_timeline", Json { { "project_id", id } }).first["revision"], "r2");

    EXPECT_EQ(relay.device(Json { { "action", "close" }, { "project_id", id } }).status, 200);
    EXPECT_EQ(relay.device(Json { { "action", "poll" }, { "project_id", id }, { "revision", "r2" } }).status, 410);
}

TEST(Relay, RefusesWrongTokensAndOversizedBodiesAndForgetsSilentProjects)
{
    Relay relay({ "--forget-after", "1" });
    for (const QString& path : { QString("/mcp"), QString("/api/device/mcp/") }) {
        EXPECT_EQ(relay.post(path, Json::object(), QString("wrong")).status, 401) << path.toStdString();
        EXPECT_EQ(relay.post(path, Json::object(), relay.token + "x").status, 401) << path.toStdString();
    }
    const qint64 before = relay.residentKiB();
    const Reply huge = Relay::finish(relay.send("/api/device/mcp/", QByteArray(33 * 1024 * 1024, ' ')));
    EXPECT_EQ(huge.status, 413);
    EXPECT_LT(relay.residentKiB() - before, 8 * 1024) << "the body was not kept";
    EXPECT_EQ(relay.rpc("ping")["result"], Json::object());

    const std::string id
        = relay.device(Json { { "action", "open" }, { "snapshot", snapshotNamed("Cut") }, { "revision", "r1" } }).json()["project_id"];
    waitUntil([] { return false; }, 2200);
    EXPECT_EQ(relay.device(Json { { "action", "poll" }, { "project_id", id }, { "revision", "r1" } }).status, 410);
}

TEST(Relay, AnswersTheModelContextProtocol)
{
    Relay relay;
    const Json init = relay.rpc("initialize",
        Json { { "protocolVersion", "2025-03-26" }, { "capabilities", Json::object() }, { "clientInfo", { { "name", "test" }, { "version", "1" } } } });
    EXPECT_EQ(init["result"]["protocolVersion"], "2025-03-26");
    EXPECT_TRUE(init["result"]["capabilities"].contains("tools"));
    const Reply notified = relay.post("/mcp", Json { { "jsonrpc", "2.0" }, { "method", "notifications/initialized" } });
    EXPECT_EQ(notified.status, 202);
    const Json tools = relay.rpc("tools/list")["result"]["tools"];
    std::vector<std::string> names;
    for (const Json& tool : tools) {
        names.push_back(tool["name"]);
        EXPECT_EQ(tool["inputSchema"]["type"], "object");
        EXPECT_GT(tool["description"].get<std::string>().size(), 40u);
    }
    EXPECT_EQ(names, (std::vector<std::string> { "list_projects", "get_timeline", "apply_timeline", "request_export" }));

    EXPECT_EQ(relay.rpc("resources/list")["error"]["code"], -32601);
    EXPECT_EQ(relay.rpc("tools/call", Json { { "name", "format_disk" } })["error"]["code"], -32602);
    EXPECT_EQ(Relay::finish(relay.send("/mcp", "{oops")).json()["error"]["code"], -32700);
    auto [unknown, unknownFailed] = relay.tool("get_timeline", Json { { "project_id", "nope" } });
    EXPECT_TRUE(unknownFailed);
    EXPECT_NE(unknown.get<std::string>().find("list_projects"), std::string::npos);
    EXPECT_TRUE(relay.tool("request_export", Json { { "project_id", "x" }, { "revision", "r" }, { "format", "gif" } }).second);
}

TEST(Relay, AnAssistantEditsTheStudiosTimelineThroughIt)
{
    Relay relay;
    auto clip = std::make_shared<Medium>();
    clip->path = clip->name = "interview.mov";
    clip->duration = 10'000'000;
    clip->file = "/footage/interview.mov";
    EditTimeline timeline("Interview", 25, 320, 240,
        { Lane { false, { Shot { clip, 0, 2'000'000, 0, 2'000'000, 1, 1 }, Shot { clip, 2'000'000, 1'000'000, 5'000'000, 1'000'000, 1, 1 } } } });
    const QString token = relay.token;
    ProjectShare share([&] { return relay.url("/api/device/mcp/"); }, [token] { return std::optional<QString>(token); });
    int applied = 0;
    auto takeUp = [](int* count) -> QCoro::Task<> {
        ++*count;
        co_return;
    };
    auto noExport = [](QString) -> QCoro::Task<bool> { co_return false; };
    await(share.start(&timeline, [] { return true; }, [&] { return takeUp(&applied); }, noExport));

    // The assistant reads the timeline, greys the picture and drops the second shot.
    auto [listed, listFailed] = relay.tool("list_projects", Json::object());
    ASSERT_FALSE(listFailed);
    const std::string project = listed["projects"][0]["project_id"];
    auto [got, getFailed] = relay.tool("get_timeline", Json { { "project_id", project } });
    ASSERT_FALSE(getFailed);
    Json tracks = got["timeline"]["tracks"];
    tracks[0]["clips"].erase(1);
    const QByteArray call = QByteArray::fromStdString(writeJson(Json { { "jsonrpc", "2.0" }, { "id", 9 }, { "method", "tools/call" },
        { "params", { { "name", "apply_timeline" },
                        { "arguments", { { "project_id", project }, { "revision", got["revision"] }, { "grade", { 0, 0, -1, 0 } }, { "tracks", tracks } } } } } }));
    QNetworkReply* pending = relay.send("/mcp", call);
    waitUntil([] { return false; }, 300);

    // The studio's next poll takes it up; the one after acknowledges it and sends the new snapshot.
    await(share._poll());
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(timeline.grade.saturation, -1);
    ASSERT_EQ(timeline.lanes[0].shots.size(), 1u);
    await(share._poll());
    const Reply answer = Relay::finish(pending);
    EXPECT_EQ(answer.json()["result"]["content"][0]["text"], "applied: the studio now shows this timeline");
    auto [after, afterFailed] = relay.tool("get_timeline", Json { { "project_id", project } });
    EXPECT_EQ(after["timeline"]["grade"][2], -1.0);
    EXPECT_EQ(after["timeline"]["tracks"][0]["clips"].size(), 1u);

    // Working from an old revision is refused, and the studio stays as it is.
    const QByteArray stale = QByteArray(call).replace(got["revision"].get<std::string>().c_str(), "0000");
    QNetworkReply* refused = relay.send("/mcp", stale);
    waitUntil([] { return false; }, 300);
    await(share._poll());
    await(share._poll());
    const Json refusal = Relay::finish(refused).json()["result"];
    EXPECT_EQ(refusal["isError"], true);
    EXPECT_EQ(timeline.lanes[0].shots.size(), 1u);
    await(share.stop());
}

TEST(Relay, ServesBeyondThisMachineOnlyOverTls)
{
    TempFolder folder;
    QProcess refused;
    refused.start(QCoreApplication::applicationDirPath() + "/../tools/relay/reelwick-relay",
        { "--listen", "0.0.0.0:0", "--token-file", folder.file("token") });
    ASSERT_TRUE(refused.waitForFinished(10000));
    EXPECT_NE(refused.exitCode(), 0);
    EXPECT_TRUE(refused.readAllStandardError().contains("--tls-cert"));

    QProcess openssl;
    openssl.start("openssl", { "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                                 "-keyout", folder.file("key.pem"), "-out", folder.file("cert.pem") });
    ASSERT_TRUE(openssl.waitForFinished(60000));
    ASSERT_EQ(openssl.exitCode(), 0);
    Relay relay({ "--tls-cert", folder.file("cert.pem"), "--tls-key", folder.file("key.pem") });
    ASSERT_GT(relay.port, 0);
    QNetworkRequest request(QUrl(QString("https://127.0.0.1:%1/mcp").arg(relay.port)));
    request.setRawHeader("Authorization", "Bearer " + relay.token.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = relay.network.post(request, R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
    // The test's certificate is its own: trust exactly that one.
    QFile certificate(folder.file("cert.pem"));
    certificate.open(QIODevice::ReadOnly);
    const QList<QSslCertificate> own = QSslCertificate::fromData(certificate.readAll());
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply, own](const QList<QSslError>& errors) {
        QList<QSslError> expected;
        for (const QSslError& error : errors)
            if (error.certificate() == own.first()) expected << error;
        reply->ignoreSslErrors(expected);
    });
    const Reply answered = Relay::finish(reply);
    EXPECT_EQ(answered.status, 200) << answered.body.toStdString();
    EXPECT_EQ(answered.json()["result"], Json::object());
}
