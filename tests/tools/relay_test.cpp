// reelwick-relay as the studio and an assistant use it, and as careless and hostile clients use it:
// the real program on 127.0.0.1, driven over HTTP by a plain client, by the studio's own relay
// session, by JSON-RPC messages as an MCP client sends them, and by raw sockets that send too much,
// too slowly or from the wrong place.
#include "bridge/project_share.h"

#include "async.h"
#include "temp_folder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QSslError>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

using namespace reelwick;
using reelwick::testing::await;
using reelwick::testing::TempFolder;
using reelwick::testing::waitUntil;

namespace {

// status stays 0 when no HTTP answer came, so a dropped connection or a timeout fails a status
// check instead of passing as an answer. json() parses anew at each call and throws if the body is
// not JSON.
struct Reply {
    int status = 0;
    QByteArray body;
    Json json() const { return readJson(body.toStdString()); }
};

// The path starts at the test binary's own folder, so it holds whatever the working directory is,
// but it needs a QCoreApplication and the build tree's layout.
QString relayProgram()
{
    return QCoreApplication::applicationDirPath() + "/../tools/relay/reelwick-relay";
}

// The trim drops a line end, so callers can compare the key exactly and count its length. A file
// that cannot be opened gives an empty string.
QString readKey(const QString& file)
{
    QFile key(file);
    key.open(QIODevice::ReadOnly);
    return QString::fromUtf8(key.readAll()).trimmed();
}

// A running relay with its own key files, and an HTTP client for it.
struct Relay {
    // Declared before the process because the process is given paths in it. Members go in reverse
    // order, so the folder also outlives the QProcess.
    TempFolder folder;
    QProcess process;
    QString token; // the assistant's key
    QString studioToken;
    int port = 0;
    QNetworkAccessManager network;

    // Port 0 lets the system choose a free port, so relays of different tests do not collide. The
    // real port is then learned from the first line the program prints. The keys are read only
    // after that line, because the folder is fresh and the relay makes the key files itself.
    explicit Relay(QStringList extra = {})
    {
        process.start(relayProgram(), QStringList { "--listen", "127.0.0.1:0", "--token-file", folder.file("token"),
                                          "--studio-token-file", folder.file("studio-token") }
                + extra);
        EXPECT_TRUE(process.waitForStarted());
        EXPECT_TRUE(waitUntil([&] { return process.canReadLine(); }, 10000));
        const QString line = QString::fromUtf8(process.readLine()).trimmed();
        port = line.section(':', -1).toInt();
        token = readKey(folder.file("token"));
        studioToken = readKey(folder.file("studio-token"));
    }
    ~Relay()
    {
        // Waiting after the kill makes sure the process is gone before its QProcess and the folder
        // with its key files are destroyed.
        process.kill();
        process.waitForFinished();
    }
    QUrl url(const QString& path) const { return QUrl(QString("http://127.0.0.1:%1%2").arg(port).arg(path)); }

    // A POST that is answered while the test goes on; `done` is set with the reply.
    QNetworkReply* send(const QString& path, const QByteArray& body, std::optional<QString> bearer = {})
    {
        QNetworkRequest request(url(path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // The MCP transport over HTTP asks clients to accept both a plain JSON answer and an event
        // stream.
        request.setRawHeader("Accept", "application/json, text/event-stream");
        // Without a bearer the assistant's key is sent. A given one is sent as it is, which is how
        // tests present wrong keys or the studio's.
        request.setRawHeader("Authorization", "Bearer " + bearer.value_or(token).toUtf8());
        // A stalled request is aborted after 60 s. That also emits finished, so the loop in
        // finish() ends and the status is 0.
        request.setTransferTimeout(60000);
        return network.post(request, body);
    }
    // Waits for the reply in a local event loop, so other work of this thread goes on meanwhile. A
    // reply that has already finished will not signal again, and a loop started for it would never
    // quit, hence the check first.
    static Reply finish(QNetworkReply* reply)
    {
        if (!reply->isFinished()) {
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
        }
        // Only schedules the deletion for a later turn of the event loop, so the status and the
        // body can still be read below.
        reply->deleteLater();
        return { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll() };
    }
    Reply post(const QString& path, const Json& body, std::optional<QString> bearer = {})
    {
        return finish(send(path, QByteArray::fromStdString(writeJson(body)), bearer));
    }
    Reply device(const Json& body) { return post("/api/device/mcp/", body, studioToken); }
    // Expects HTTP 200 even for a method that fails, because JSON-RPC errors travel in the body
    // under "error". Messages that get another status, such as notifications, must go through
    // post().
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
        // A reference into reply, which therefore has to stay alive until the return.
        const Json& result = reply["result"];
        const std::string text = result["content"][0]["text"];
        Json parsed;
        // Some answers are JSON and others plain sentences, such as the "applied: ..." text or an
        // error message. A sentence does not parse and is handed back as a JSON string, so callers
        // can use get<std::string>() on it.
        try {
            parsed = readJson(text);
        } catch (const std::exception&) {
            parsed = text;
        }
        // A result without isError counts as a success.
        return { parsed, result.value("isError", false) };
    }
    // Reads one line of Linux's /proc/<pid>/status. "VmRSS:   5120 kB" loses the field name and
    // the blanks, and the first word of the rest gives 5120. Without such a line the result is -1.
    qint64 memoryKiB(const char* field) const
    {
        QFile status(QString("/proc/%1/status").arg(process.processId()));
        status.open(QIODevice::ReadOnly);
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith(field)) return line.mid(qsizetype(strlen(field))).trimmed().split(' ').first().toLongLong();
        return -1;
    }
    qint64 residentKiB() const { return memoryKiB("VmRSS:"); }
    // The highest resident size since the process started. It never falls, so it also shows memory
    // that was taken and released again before the test looked.
    qint64 peakKiB() const { return memoryKiB("VmHWM:"); }
    // The ping comes first: waiting for it runs the event loop, which lets QProcess notice an
    // exit, so state() is up to date when it is read.
    bool alive()
    {
        const Reply reply = post("/mcp", Json { { "jsonrpc", "2.0" }, { "id", 1 }, { "method", "ping" } });
        return process.state() == QProcess::Running && reply.status == 200;
    }
};

// A plain TCP client for requests no HTTP library would send. Every wait is bounded.
class RawClient {
public:
    explicit RawClient(int port, int timeoutMs = 5000)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The limit is split into seconds and microseconds: 5000 ms becomes { 5, 0 } and 100 ms
        // becomes { 0, 100000 }. It applies to receiving and sending alike.
        timeval limit { timeoutMs / 1000, (timeoutMs % 1000) * 1000 };
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(std::uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A failed connection is only recorded. A test that depends on it has to ask connected().
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { ::close(m_fd); }
    // The object owns the descriptor. A copy would close the same number a second time, perhaps
    // after it had been given to another socket.
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return m_connected; }
    // False once the relay no longer takes bytes.
    bool send(const QByteArray& bytes)
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            // The kernel may take only part of the bytes, so the loop goes on from what was sent.
            // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
            // SIGPIPE would end the whole test program.
            const ssize_t n = ::send(m_fd, bytes.constData() + sent, std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
            // A send that makes no progress within the time limit lands here too, not only one on
            // a closed connection.
            if (n <= 0) return false;
            sent += n;
        }
        return true;
    }
    // What arrives until the relay closes or the wait runs out.
    QByteArray receive()
    {
        QByteArray received;
        char buffer[8192];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            // 0 means the relay closed, a negative value a timeout or an error. Either way the
            // bytes received so far are returned. On a connection that is kept open this costs the
            // full timeout, which is why several requests here carry "Connection: close".
            if (n <= 0) break;
            received.append(buffer, n);
        }
        return received;
    }
    // Whether the relay has closed the connection, without waiting.
    bool closedByRelay()
    {
        // A peek that does not block: recv gives 0 after an orderly close and -1 while an open
        // connection has nothing to read. A waiting byte counts as open and is consumed.
        char byte;
        return ::recv(m_fd, &byte, 1, MSG_DONTWAIT) == 0;
    }
    // "HTTP/1.1 401 Unauthorized" split at blanks has 401 at index 1. An empty answer gives 0,
    // which matches no expected status.
    static int status(const QByteArray& response) { return response.split(' ').value(1).toInt(); }

private:
    int m_fd = -1;
    bool m_connected = false;
};

// Writes the request line, a Host line for the relay's own address, the given headers and the
// blank line. It adds no Content-Length, so the caller decides whether the length is right, wrong
// or absent.
QByteArray requestHead(int port, const QString& path, const QList<QByteArray>& headers)
{
    QByteArray head = "POST " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    for (const QByteArray& header : headers)
        head += header + "\r\n";
    return head + "\r\n";
}


// A small snapshot with one medium of 10 s, a neutral grade and no tracks. Only the name varies,
// so a test can tell from it which snapshot the relay holds.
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
    // Asserted, not just expected: without a key the requests below could only fail.
    ASSERT_EQ(relay.token.size(), 64);
    EXPECT_EQ(QFile(relay.folder.file("token")).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

    const Reply opened = relay.device(Json { { "action", "open" }, { "snapshot", snapshotNamed("Cut") }, { "revision", "r1" } });
    ASSERT_EQ(opened.status, 200);
    const std::string id = opened.json()["project_id"];
    // The studio names its state by a revision and sends the snapshot only on demand. Polling with
    // r1, which the relay holds, gets an empty object. Polling with r2 gets need_snapshot, and the
    // same poll with the snapshot attached is accepted.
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
    // The bodies go out as raw bytes, because some of them are not JSON and could not pass through
    // post().
    for (const auto& [body, status] : bad) {
        const Reply reply = Relay::finish(relay.send("/api/device/mcp/", body, relay.studioToken));
        EXPECT_EQ(reply.status, status) << body.toStdString();
        EXPECT_TRUE(reply.json().contains("error")) << body.toStdString();
    }
    // Several of the refused polls named this very project, so the revision shows that none of
    // them changed it.
    EXPECT_EQ(relay.tool("get_timeline", Json { { "project_id", id } }).first["revision"], "r2");

    EXPECT_EQ(relay.device(Json { { "action", "close" }, { "project_id", id } }).status, 200);
    // A closed project answers like an id that never existed: 410, also used for a project
    // forgotten after silence.
    EXPECT_EQ(relay.device(Json { { "action", "poll" }, { "project_id", id }, { "revision", "r2" } }).status, 410);
}

TEST(Relay, RefusesWrongKeysAndOversizedBodiesAndForgetsSilentProjects)
{
    // Projects are forgotten after one second here. The checks before the project is opened do not
    // depend on that.
    Relay relay({ "--forget-after", "1" });
    // Each side has its own key: the assistant's cannot act as the studio, nor the other way round.
    const std::vector<std::pair<QString, QString>> refused {
        { "/mcp", "wrong" }, { "/mcp", relay.token + "x" }, { "/mcp", relay.studioToken },
        { "/api/device/mcp/", "wrong" }, { "/api/device/mcp/", relay.studioToken + "x" }, { "/api/device/mcp/", relay.token },
    };
    // Each endpoint is tried with a wrong word, with its right key plus one character, and with
    // the other side's key. The second would pass a comparison that only looked at the beginning.
    for (const auto& [path, key] : refused)
        EXPECT_EQ(relay.post(path, Json { { "action", "open" } }, key).status, 401) << path.toStdString();
    // Taken after the refused requests, so memory needed to serve the first ones is not counted
    // against the large body.
    const qint64 before = relay.residentKiB();
    // 33 MiB is 1 MiB over the limit. Had the body been kept, resident memory would have grown by
    // far more than the 8 MiB allowed below.
    const Reply huge = Relay::finish(relay.send("/api/device/mcp/", QByteArray(33 * 1024 * 1024, ' '), relay.studioToken));
    EXPECT_EQ(huge.status, 413);
    EXPECT_LT(relay.residentKiB() - before, 8 * 1024) << "the body was not kept";
    EXPECT_EQ(relay.rpc("ping")["result"], Json::object());

    const std::string id
        = relay.device(Json { { "action", "open" }, { "snapshot", snapshotNamed("Cut") }, { "revision", "r1" } }).json()["project_id"];
    // The condition never holds, so this is a plain pause of 2.2 s, more than twice the forgetting
    // time. The poll after it has the right id and revision, which leaves silence as the reason
    // for the 410.
    waitUntil([] { return false; }, 2200);
    EXPECT_EQ(relay.device(Json { { "action", "poll" }, { "project_id", id }, { "revision", "r1" } }).status, 410);
}

TEST(Relay, AnswersTheModelContextProtocol)
{
    Relay relay;
    const Json init = relay.rpc("initialize",
        Json { { "protocolVersion", "2025-03-26" }, { "capabilities", Json::object() }, { "clientInfo", { { "name", "test" }, { "version", "1" } } } });
    // The version the client asks for comes back, which is how a server accepts it.
    EXPECT_EQ(init["result"]["protocolVersion"], "2025-03-26");
    EXPECT_TRUE(init["result"]["capabilities"].contains("tools"));
    // A notification has no id and so gets no JSON-RPC answer, only 202. rpc() cannot be used,
    // since it sends an id and expects 200.
    const Reply notified = relay.post("/mcp", Json { { "jsonrpc", "2.0" }, { "method", "notifications/initialized" } });
    EXPECT_EQ(notified.status, 202);
    const Json tools = relay.rpc("tools/list")["result"]["tools"];
    std::vector<std::string> names;
    for (const Json& tool : tools) {
        names.push_back(tool["name"]);
        EXPECT_EQ(tool["inputSchema"]["type"], "object");
        EXPECT_GT(tool["description"].get<std::string>().size(), 40u);
    }
    // Compares the order as well as the names, so a new or moved tool has to be entered here.
    EXPECT_EQ(names, (std::vector<std::string> { "list_projects", "get_timeline", "apply_timeline", "request_export" }));

    // The standard JSON-RPC codes: -32601 for an unknown method, -32602 for invalid parameters,
    // -32700 for text that does not parse. An unknown tool is such a protocol error, while an
    // unknown project below is a tool result marked isError.
    EXPECT_EQ(relay.rpc("resources/list")["error"]["code"], -32601);
    EXPECT_EQ(relay.rpc("tools/call", Json { { "name", "format_disk" } })["error"]["code"], -32602);
    EXPECT_EQ(Relay::finish(relay.send("/mcp", "{oops")).json()["error"]["code"], -32700);
    auto [unknown, unknownFailed] = relay.tool("get_timeline", Json { { "project_id", "nope" } });
    EXPECT_TRUE(unknownFailed);
    // The message has to name the tool that lists valid ids, so an assistant can recover by
    // itself.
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
    // Both shots use the same medium, so dropping the second leaves exactly one shot to count.
    EditTimeline timeline("Interview", 25, 320, 240,
        { Lane { false, { Shot { clip, 0, 2'000'000, 0, 2'000'000, 1, 1 }, Shot { clip, 2'000'000, 1'000'000, 5'000'000, 1'000'000, 1, 1 } } } });
    const QString token = relay.studioToken;
    ProjectShare share([&] { return relay.url("/api/device/mcp/"); }, [token] { return std::optional<QString>(token); });
    int applied = 0;
    // The counter is a parameter, not a capture, because a coroutine keeps its parameters in its
    // own frame, while captures live in the lambda object and are gone once that is destroyed.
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
    // A copy, so erasing the clip at index 1 leaves the answer in got as it was. Its revision is
    // used below.
    Json tracks = got["timeline"]["tracks"];
    tracks[0]["clips"].erase(1);
    const QByteArray call = QByteArray::fromStdString(writeJson(Json { { "jsonrpc", "2.0" }, { "id", 9 }, { "method", "tools/call" },
        { "params", { { "name", "apply_timeline" },
                        { "arguments", { { "project_id", project }, { "revision", got["revision"] }, { "grade", { 0, 0, -1, 0 } }, { "tracks", tracks } } } } } }));
    // The edit is answered only after the studio has taken it up, and the studio polls on this
    // same thread. A blocking rpc() would wait for polls that could not happen, so the reply is
    // kept and finished later.
    QNetworkReply* pending = relay.send("/mcp", call);
    // Time for the call to reach the relay. A poll made too early would find nothing to take up.
    waitUntil([] { return false; }, 300);

    // The studio's next poll takes it up; the one after acknowledges it and sends the new snapshot.
    await(share._poll());
    // The edit has reached the studio's timeline, but the relay does not know that until the next
    // poll.
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(timeline.grade.saturation, -1);
    ASSERT_EQ(timeline.lanes[0].shots.size(), 1u);
    await(share._poll());
    const Reply answer = Relay::finish(pending);
    EXPECT_EQ(answer.json()["result"]["content"][0]["text"], "applied: the studio now shows this timeline");
    auto [after, afterFailed] = relay.tool("get_timeline", Json { { "project_id", project } });
    // Read back from the relay, so it proves that the second poll delivered the new snapshot.
    // Index 2 of the grade is the saturation, set to -1.
    EXPECT_EQ(after["timeline"]["grade"][2], -1.0);
    EXPECT_EQ(after["timeline"]["tracks"][0]["clips"].size(), 1u);

    // Working from an old revision is refused, and the studio stays as it is.
    const QByteArray stale = QByteArray(call).replace(got["revision"].get<std::string>().c_str(), "0000");
    // This call differs from the accepted one only in its revision, so nothing else can be the
    // reason for the refusal. It gets the same pause and the same two polls.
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
    refused.start(relayProgram(), { "--listen", "0.0.0.0:0", "--token-file", folder.file("token"), "--studio-token-file",
                                      folder.file("studio-token") });
    // The program has to end by itself. A relay that went on to serve would run into the 10 s
    // limit and fail here.
    ASSERT_TRUE(refused.waitForFinished(10000));
    EXPECT_NE(refused.exitCode(), 0);
    EXPECT_TRUE(refused.readAllStandardError().contains("--tls-cert"));

    QProcess openssl;
    // Makes a self-signed certificate for one day. -nodes leaves the key without a passphrase, so
    // the relay can load it unattended. The openssl program has to be on the PATH.
    openssl.start("openssl", { "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                                 "-keyout", folder.file("key.pem"), "-out", folder.file("cert.pem") });
    ASSERT_TRUE(openssl.waitForFinished(60000));
    ASSERT_EQ(openssl.exitCode(), 0);
    Relay relay({ "--tls-cert", folder.file("cert.pem"), "--tls-key", folder.file("key.pem") });
    ASSERT_GT(relay.port, 0);
    // Built by hand because url() and send() speak plain http.
    QNetworkRequest request(QUrl(QString("https://127.0.0.1:%1/mcp").arg(relay.port)));
    request.setRawHeader("Authorization", "Bearer " + relay.token.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = relay.network.post(request, R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
    // The test's certificate is its own: trust exactly that one.
    QFile certificate(folder.file("cert.pem"));
    certificate.open(QIODevice::ReadOnly);
    const QList<QSslCertificate> own = QSslCertificate::fromData(certificate.readAll());
    // Connected after the post but in time: the reply's signals are delivered once finish() runs
    // the event loop. An error about any other certificate stays in force, and the request then
    // ends without a status.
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

TEST(Relay, ReadsNothingBeforeTheKeyAndKeepsEveryRequestBounded)
{
    struct Case {
        const char* what;
        // A function, because the port and the key are known only once the case's relay is
        // running.
        std::function<QByteArray(int port, const QString& key)> head; // what is sent first
        qint64 bodyBytes; // then this much body, in chunks of 1 MiB, while the relay takes it
        bool chunked;
        int status;
    };
    // "KEY" stands for the assistant's key.
    auto post = [](QList<QByteArray> headers) {
        // The headers are captured by value, because the returned function is called long after
        // this lambda's parameters are gone.
        return [headers](int port, const QString&) { return requestHead(port, "/mcp", headers); };
    };
    // Carries the real key and a valid type and length, so only the number of header lines can
    // explain the 431.
    auto manyLines = [](int port, const QString& key) {
        QList<QByteArray> lines { "Authorization: Bearer " + key.toUtf8(), "Content-Type: application/json", "Content-Length: 2" };
        for (int i = 0; i < 40'000; ++i)
            lines << "X-Fill-" + QByteArray::number(i) + ": " + QByteArray(8, 'x');
        return requestHead(port, "/mcp", lines);
    };
    const qint64 mib = 1024 * 1024;
    // Cases without a key expect 401 even where the body would be refused for another reason,
    // which shows that the key is checked first. 33554433 is 32 * 1024 * 1024 + 1, one byte over
    // the limit.
    const std::vector<Case> cases {
        { "a chunked body of 256 MiB without a key", post({ "Content-Type: application/json", "Transfer-Encoding: chunked" }), 256 * mib, true, 401 },
        { "a body of 256 MiB with a length but without a key", post({ "Content-Type: application/json", "Content-Length: 268435456" }), 256 * mib, false, 401 },
        { "a chunked body with the key", post({ "Content-Type: application/json", "Transfer-Encoding: chunked", "KEY" }), 64 * mib, true, 411 },
        { "a body without a length", post({ "Content-Type: application/json", "KEY" }), 0, false, 411 },
        { "a compressed body", post({ "Content-Type: application/json", "Content-Encoding: gzip", "Content-Length: 521216", "KEY" }), 509 * 1024, false, 415 },
        { "a body over 32 MiB by its length", post({ "Content-Type: application/json", "Content-Length: 33554433", "KEY" }), 32 * mib, false, 413 },
        { "40,000 header lines", manyLines, 0, false, 431 },
        { "a body that is not JSON by its type", post({ "Content-Type: text/plain", "Content-Length: 2", "KEY" }), 2, false, 415 },
    };
    // A fresh relay for each case, because the peak memory never falls: what one case used would
    // otherwise count against the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Relay relay;
        const qint64 before = relay.residentKiB();
        RawClient client(relay.port);
        ASSERT_TRUE(client.connected());
        QByteArray head = c.head(relay.port, relay.token);
        // Matches the placeholder with its line end and puts a full header line in its place.
        // Heads without it stay as they are.
        head.replace("KEY\r\n", "Authorization: Bearer " + relay.token.toUtf8() + "\r\n");
        client.send(head);
        const QByteArray chunk(mib, '[');
        // Pieces are whole MiB, so a body of any size above zero sends at least one.
        for (qint64 sent = 0; sent < c.bodyBytes; sent += chunk.size()) {
            // A chunk is its length in hexadecimal, a line end, the data and a line end: 1 MiB is
            // 1048576 bytes, written 100000. The closing chunk of length 0 is never sent, so the
            // relay has to answer without seeing the body's end.
            const QByteArray piece = c.chunked ? QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n" : chunk;
            if (!client.send(piece)) break;
        }
        const QByteArray answer = client.receive();
        EXPECT_EQ(RawClient::status(answer), c.status) << answer.left(200).toStdString();
        // The limit of 16 MiB is well below the 64 or 256 MiB that the large cases offer.
        EXPECT_LT(relay.peakKiB() - before, 16 * 1024) << "the relay held what it refused";
        EXPECT_TRUE(relay.alive());
    }
}

TEST(Relay, SlowClientsAndWaitingCallsDoNotStarveTheStudio)
{
    Relay relay;
    const std::string project
        = relay.device(Json { { "action", "open" }, { "snapshot", snapshotNamed("Cut") }, { "revision", "r1" } }).json()["project_id"];
    auto timed = [](const std::function<int()>& request) {
        QElapsedTimer clock;
        clock.start();
        const int status = request();
        return std::pair { status, clock.elapsed() };
    };
    auto studioPoll = [&] { return relay.device(Json { { "action", "poll" }, { "project_id", project }, { "revision", "r1" } }).status; };
    auto assistantPing = [&] { return relay.post("/mcp", Json { { "jsonrpc", "2.0" }, { "id", 1 }, { "method", "ping" } }).status; };

    // 32 clients that send a byte of their request every half second, in a thread of their own.
    std::atomic<bool> stop = false;
    std::atomic<int> cutOff = 0;
    QElapsedTimer sinceStart;
    sinceStart.start();
    // Milliseconds since sinceStart. Like the two before it, it is atomic because the thread and
    // the test both use it.
    std::atomic<qint64> lastCut = 0;
    // Captures the test's locals by reference, so the thread has to be joined before they go.
    std::thread trickle([&] {
        // These clients get a limit of 100 ms, so one blocked send does not hold up the round for
        // the other 31.
        std::vector<std::unique_ptr<RawClient>> slow;
        for (int i = 0; i < 32; ++i)
            slow.push_back(std::make_unique<RawClient>(relay.port, 100));
        const QByteArray request = requestHead(relay.port, "/mcp", { "Content-Length: 2" });
        std::vector<bool> open(slow.size(), true);
        // One byte for each open client per round. With a five-digit port the request has 64 bytes
        // and would take 32 s, far longer than the relay is expected to allow.
        for (qsizetype at = 0; at < request.size() && !stop; ++at) {
            for (std::size_t i = 0; i < slow.size(); ++i)
                if (open[i] && !slow[i]->send(request.mid(at, 1))) {
                    // Marked as closed so that a client is counted once and not written to again.
                    open[i] = false;
                    ++cutOff;
                    lastCut = sinceStart.elapsed();
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    });
    // After a second the slow clients have their connections and only a byte or two sent.
    waitUntil([] { return false; }, 1000);
    for (const auto& request : { std::function<int()>(studioPoll), std::function<int()>(assistantPing) }) {
        const auto [status, elapsed] = timed(request);
        EXPECT_EQ(status, 200);
        EXPECT_LT(elapsed, 1000) << "with 32 slow clients";
    }

    // 24 edits that wait for the studio, each on its own connection.
    Json tracks = Json::array();
    const QByteArray call = QByteArray::fromStdString(writeJson(Json { { "jsonrpc", "2.0" }, { "id", 5 }, { "method", "tools/call" },
        { "params", { { "name", "apply_timeline" }, { "arguments", { { "project_id", project }, { "revision", "r1" }, { "grade", { 0, 0, 0, 0 } }, { "tracks", tracks } } } } } }));
    // Raw sockets because QNetworkAccessManager opens only six connections to a host at a time and
    // would hold the other calls back itself.
    std::vector<std::unique_ptr<RawClient>> waiting;
    for (int i = 0; i < 24; ++i) {
        waiting.push_back(std::make_unique<RawClient>(relay.port, 30000));
        waiting.back()->send(requestHead(relay.port, "/mcp",
                                 { "Authorization: Bearer " + relay.token.toUtf8(), "Content-Type: application/json",
                                     "Content-Length: " + QByteArray::number(call.size()), "Connection: close" })
            + call);
    }
    waitUntil([] { return false; }, 500);
    for (const auto& request : { std::function<int()>(studioPoll), std::function<int()>(assistantPing) }) {
        const auto [status, elapsed] = timed(request);
        EXPECT_EQ(status, 200);
        EXPECT_LT(elapsed, 1000) << "with 24 calls waiting for the studio";
    }
    // A queue holds 16 operations of a project: the rest are told so at once.
    int busy = 0;
    // 24 calls less the 16 that fit leave 8 refusals. The loop stops at the eighth, since
    // receive() on a call still in the queue can block for up to 30 s.
    for (auto& client : waiting) {
        const QByteArray answer = client->receive();
        if (answer.contains("too many requests")) ++busy;
        if (busy == 8) break;
    }
    EXPECT_EQ(busy, 8);

    // The slow clients are cut off by their request's deadline, not kept for as long as they trickle.
    waitUntil([&] { return cutOff == 32; }, 14000);
    stop = true;
    // After this the thread no longer touches the counters, and the locals it refers to may go.
    trickle.join();
    EXPECT_EQ(cutOff, 32);
    // Leaves some room for the moment of noticing: clients write only every half second, and the
    // first write after a close can still succeed.
    EXPECT_LT(lastCut, 13000);
    // Closes the connections of calls that may still be waiting, so the check below also covers
    // clients that leave in the middle of a call.
    waiting.clear();
    EXPECT_TRUE(relay.alive());
}

TEST(Relay, BoundsOpenConnectionsAndClosesTheExcessAtOnce)
{
    Relay relay;
    std::vector<std::unique_ptr<RawClient>> idle;
    // Two more than the bound of 128. They connect one after another, so the last two are the
    // excess.
    for (int i = 0; i < 130; ++i)
        idle.push_back(std::make_unique<RawClient>(relay.port, 1000));
    // Gives the relay time to accept the connections and close the excess, because closedByRelay()
    // only looks once.
    waitUntil([] { return false; }, 500);
    int closed = 0;
    for (int i = 0; i < 128; ++i)
        closed += idle[std::size_t(i)]->closedByRelay() ? 1 : 0;
    EXPECT_EQ(closed, 0) << "within the bound, connections stay";
    EXPECT_TRUE(idle[128]->closedByRelay());
    EXPECT_TRUE(idle[129]->closedByRelay());
    idle.clear();
    // Tried repeatedly: a place becomes free only when the relay notices that an idle client has
    // gone, and until then a new connection may be closed as well.
    EXPECT_TRUE(waitUntil([&] { return relay.alive(); }, 5000));
}

TEST(Relay, ChecksHostOriginAndProtocolVersionAsTheTransportAsks)
{
    Relay relay;
    const QByteArray ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    struct Case {
        const char* what;
        QList<QByteArray> headers;
        QByteArray body;
        int status;
    };
    const QByteArray port = QByteArray::number(relay.port);
    const std::vector<Case> cases {
        { "the relay's own address", {}, ping, 200 },
        { "localhost", { "Host: localhost:" + port }, ping, 200 },
        { "a name pointed at this address by another site", { "Host: attacker.example:" + port }, ping, 421 },
        { "the right name on another port", { "Host: 127.0.0.1:1" }, ping, 421 },
        { "a page of another site", { "Origin: http://attacker.example" }, ping, 403 },
        { "a page of the relay's own origin", { "Origin: http://127.0.0.1:" + port }, ping, 200 },
        { "an unsupported protocol version", { "MCP-Protocol-Version: 1900-01-01" }, ping, 400 },
        { "a malformed protocol version", { "MCP-Protocol-Version: not-a-version" }, ping, 400 },
        { "a supported protocol version", { "MCP-Protocol-Version: 2025-06-18" }, ping, 200 },
        { "JSON nested 100,000 levels deep", {}, QByteArray(100'000, '['), 400 },
        { "a non-text jsonrpc", {}, R"({"jsonrpc":2,"id":1,"method":"ping"})", 400 },
        { "a client's response", {}, R"({"jsonrpc":"2.0","id":3,"result":{}})", 202 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The key, type and length are right in each case, so the status depends on the case's own
        // headers and body.
        QList<QByteArray> headers { "Authorization: Bearer " + relay.token.toUtf8(), "Content-Type: application/json",
            "Content-Length: " + QByteArray::number(c.body.size()), "Connection: close" };
        QByteArray head = requestHead(relay.port, "/mcp", headers + c.headers);
        // requestHead() has already written a Host line. It is removed when the case brings its
        // own, so the request never carries two.
        for (const QByteArray& header : c.headers)
            if (header.startsWith("Host:")) head.replace("Host: 127.0.0.1:" + port + "\r\n", "");
        RawClient client(relay.port);
        client.send(head + c.body);
        const QByteArray answer = client.receive();
        EXPECT_EQ(RawClient::status(answer), c.status) << answer.toStdString();
        // The text of an internal exception must not reach the client.
        EXPECT_FALSE(answer.contains("exception")) << answer.toStdString();
    }
    // Also covers the deeply nested body, which could exhaust the stack of a recursive parser.
    EXPECT_TRUE(relay.alive());
}

TEST(Relay, KeyFilesAreMadeSafelyAndOptionsAreReadExactly)
{
    TempFolder folder;
    // Runs the program to its end and returns the exit code, standard output and standard error.
    // It suits only arguments with which the program ends by itself.
    auto run = [&](const QStringList& arguments) {
        QProcess relay;
        relay.start(relayProgram(), arguments);
        relay.waitForFinished(10000);
        return std::tuple { relay.exitCode(), QString::fromUtf8(relay.readAllStandardOutput()), QString::fromUtf8(relay.readAllStandardError()) };
    };
    // The test does not make this folder, so the permissions checked below are those the program
    // chose.
    const QString keys = folder.file("config/reelwick-relay");
    const QStringList files { "--token-file", keys + "/token", "--studio-token-file", keys + "/studio-token" };
    const auto [made, assistantKey, madeError] = run(QStringList { "token" } + files);
    EXPECT_EQ(made, 0) << madeError.toStdString();
    // The printed key has to be the stored one, as that is what a user copies into the assistant.
    EXPECT_EQ(assistantKey.trimmed(), readKey(keys + "/token"));
    const auto [studio, studioKey, studioError] = run(QStringList { "token", "--studio" } + files);
    EXPECT_EQ(studioKey.trimmed(), readKey(keys + "/studio-token"));
    EXPECT_NE(studioKey, assistantKey);
    EXPECT_EQ(QFile(keys).permissions() & (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther), 0);
    EXPECT_EQ(QFile(keys + "/token").permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

    // A key file others can read, or a link pointing elsewhere, is refused, never used or replaced.
    QFile::setPermissions(keys + "/token", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    const auto [readable, readableOut, readableError] = run(QStringList { "token" } + files);
    // A refused key file ends with 1, a mistake in the options with 2 and the usage text.
    EXPECT_EQ(readable, 1);
    EXPECT_TRUE(readableError.contains("chmod 600 " + keys + "/token")) << readableError.toStdString();
    // The key must not be printed either, since others may have read it.
    EXPECT_TRUE(readableOut.isEmpty());
    const QString elsewhere = folder.write("elsewhere", "");
    ASSERT_TRUE(QFile::link(elsewhere, folder.file("linked")));
    const auto [linked, linkedOut, linkedError] = run({ "token", "--token-file", folder.file("linked"), "--studio-token-file", folder.file("s") });
    EXPECT_EQ(linked, 1);
    EXPECT_TRUE(linkedError.contains("symbolic link")) << linkedError.toStdString();
    // Still empty, so nothing was written through the link.
    EXPECT_EQ(QFileInfo(elsewhere).size(), 0);

    struct Case {
        QStringList arguments;
        int code;
    } cases[] = {
        { { "--listen", "127.0.0.1:65536" }, 2 },
        { { "--listen", "127.0.0.1:80x" }, 2 },
        { { "--listen", "127.0.0.1:-1" }, 2 },
        { { "--listen", "127.0.0.1" }, 2 },
        { { "--forget-after", "-5" }, 2 },
        { { "--forget-after", "10s" }, 2 },
        { { "--tls-cert", "a.pem" }, 2 },
        { { "--frobnicate" }, 2 },
    };
    // Each case has one mistake among otherwise usable options: 65536 is one above the highest
    // port, "80x" and "10s" have a trailing letter, and a certificate is given without its key.
    for (const Case& c : cases) {
        const auto [code, out, error] = run(c.arguments + QStringList { "--token-file", folder.file("t"), "--studio-token-file", folder.file("s") });
        EXPECT_EQ(code, c.code) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(error.contains("Usage:")) << error.toStdString();
    }
    // Help that was asked for goes to standard output with code 0, unlike the usage text after a
    // mistake, which goes to standard error.
    const auto [help, helpText, helpError] = run({ "--help" });
    EXPECT_EQ(help, 0);
    for (const char* option : { "--listen", "--tls-cert", "--tls-key", "--allow-host", "--token-file", "--studio-token-file", "--forget-after", "--help", "token --studio" })
        EXPECT_TRUE(helpText.contains(option)) << option;
}
