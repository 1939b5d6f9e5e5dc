// reelwick-relay driven by the official MCP TypeScript client over Streamable HTTP, with the studio's
// own relay session on the other side. The client and its library are set up by the test fixture
// (npm) in the build tree.
#include "bridge/project_share.h"

#include "async.h"
#include "temp_folder.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace reelwick;
using reelwick::testing::await;
using reelwick::testing::TempFolder;
using reelwick::testing::waitUntil;

TEST(RelayWithMcpClient, TheOfficialClientReadsAndEditsTheStudiosTimeline)
{
    const QString script = QStringLiteral(MCP_CLIENT_SCRIPT);
    ASSERT_TRUE(QFile::exists(script)) << "the test fixture sets up the MCP client";
    TempFolder folder;
    QProcess relay;
    // Port 0 lets the system choose a free one, so parallel test runs do not collide. There are
    // two tokens, one for the assistant's client and one for the studio.
    relay.start(QCoreApplication::applicationDirPath() + "/../tools/relay/reelwick-relay",
        { "--listen", "127.0.0.1:0", "--token-file", folder.file("token"), "--studio-token-file", folder.file("studio-token") });
    ASSERT_TRUE(waitUntil([&] { return relay.canReadLine(); }, 10000));
    // The relay's first line ends with its address, the chosen port included, so the last word is
    // taken.
    const QString base = QString::fromUtf8(relay.readLine()).trimmed().section(' ', -1);
    // The test never writes these files; the relay does. They are therefore read only after its
    // first line has arrived.
    auto key = [&](const QString& name) {
        QFile file(folder.file(name));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll()).trimmed();
    };
    const QString token = key("token");
    const QString studioToken = key("studio-token");

    auto clip = std::make_shared<Medium>();
    clip->path = clip->name = "interview.mov";
    clip->duration = 10'000'000;
    clip->file = "/footage/interview.mov";
    // Two shots, so that the client's edit, which leaves one, is visible in the count.
    EditTimeline timeline("Interview", 25, 320, 240,
        { Lane { false, { Shot { clip, 0, 2'000'000, 0, 2'000'000, 1, 1 }, Shot { clip, 2'000'000, 1'000'000, 5'000'000, 1'000'000, 1, 1 } } } });
    // The timeline is handed over by pointer and edited in place. It is declared before the share
    // and so outlives it.
    ProjectShare share([&] { return QUrl(base + "/api/device/mcp/"); }, [studioToken] { return std::optional<QString>(studioToken); });
    // Nothing needs doing when an edit is taken up, and every export is declined.
    auto takeUp = []() -> QCoro::Task<> { co_return; };
    auto noExport = [](QString) -> QCoro::Task<bool> { co_return false; };
    await(share.start(&timeline, [] { return true; }, takeUp, noExport));

    QProcess client;
    client.start("node", { script, base + "/mcp", token });
    ASSERT_TRUE(client.waitForStarted());
    // The studio polls while the client works; each tick is what the 3-second timer would run.
    ASSERT_TRUE(waitUntil([&] {
        // Without these polls the client's edit would stay queued at the relay and its call would
        // not be acknowledged.
        await(share._poll());
        return client.state() == QProcess::NotRunning;
    }, 90000)) << client.readAllStandardError().toStdString();
    const QByteArray errors = client.readAllStandardError();
    ASSERT_EQ(client.exitCode(), 0) << errors.toStdString();
    const Json answer = readJson(client.readAllStandardOutput().trimmed().toStdString());

    EXPECT_EQ(answer["tools"], Json::array({ "list_projects", "get_timeline", "apply_timeline", "request_export" }));
    EXPECT_EQ(answer["applied"], "applied: the studio now shows this timeline");
    EXPECT_EQ(answer["isError"], false);
    // Saturation is the third of the four grade values, the same one that is read as index 2 from
    // the client's next snapshot.
    EXPECT_EQ(timeline.grade.saturation, -1);
    EXPECT_EQ(timeline.lanes[0].shots.size(), 1u);
    EXPECT_EQ(answer["after"]["grade"][2], -1.0) << "the next snapshot shows the edit";
    EXPECT_EQ(answer["after"]["tracks"][0]["clips"].size(), 1u);
    await(share.stop());
    relay.kill();
    relay.waitForFinished();
}
