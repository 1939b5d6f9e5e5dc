/*
 * Drives a ProjectShare against a local HTTP relay and checks what it sends, applies and reports.
 * Session ties the two together: its relay hands out queued operations one per poll, and the
 * callbacks given to start() record applied timelines and exports. Tests call _poll() directly and
 * then look at the last request. The result of an operation travels in the body of a later poll,
 * which is why several checks poll twice.
 */
#include "bridge/project_share.h"
#include "core/errors.h"

#include "async.h"
#include "http_server.h"

#include <QElapsedTimer>
#include <qcoro/qcorotimer.h>
#include <gtest/gtest.h>

using namespace reelwick;
using reelwick::testing::await;
using reelwick::testing::HttpServer;
using reelwick::testing::waitUntil;
using Answer = HttpServer::Answer;

namespace {

MediumRef medium(const std::string& name)
{
    auto m = std::make_shared<Medium>();
    m->path = name;
    m->name = name;
    m->duration = 10'000'000;
    m->file = "/footage/" + name;
    return m;
}

struct Session {
    HttpServer relay;
    EditTimeline timeline { "Cut", 25, 320, 240,
        { Lane { false, { Shot { medium("a.mov"), 0, 2'000'000, 0, 2'000'000, 1, 1 } } } } };
    std::optional<QString> token = QString("secret-token");
    // Both lambdas read the session when called, so a test can still change the token before
    // start(). The share is declared after the relay and the timeline, so it is destroyed before
    // them.
    ProjectShare share { [this] { return relay.url("/api/device/mcp/"); }, [this] { return token; } };
    bool canApply = true;
    int applied = 0;
    QStringList exports;
    std::optional<bool> exportOutcome; // nothing: the export is still running
    std::vector<Json> operations; // handed out one per poll, first come first served

    static QCoro::Task<bool> exporting(Session* self, QString format)
    {
        self->exports << format;
        while (!self->exportOutcome)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return *self->exportOutcome;
    }
    static QCoro::Task<> takeUp(Session* self)
    {
        ++self->applied;
        co_return;
    }

    Session()
    {
        // The default relay removes an operation once handed out, so it is not offered again even
        // if the share does not take it. Requests that match neither branch get a default Answer.
        relay.respond = [this](const HttpServer::Request& request) {
            const Json body = request.json();
            if (body["action"] == "open") return Answer { 200, R"({"project_id":"p-1"})" };
            if (body["action"] == "poll" && !operations.empty()) {
                Json reply { { "operation", operations.front() } };
                operations.erase(operations.begin());
                return Answer { 200, QByteArray::fromStdString(writeJson(reply)) };
            }
            return Answer {};
        };
    }
    void start()
    {
        await(share.start(&timeline, [this] { return canApply; }, [this] { return takeUp(this); },
            [this](QString format) { return exporting(this, format); }));
    }
    Json lastBody() const { return relay.requests.back().json(); }
    // The revision the share is expected to send now. mcpSnapshot() may add to the media list it
    // is given, so it gets a copy of the share's.
    std::string current() const
    {
        SharedMedia copy = share.sharedMedia();
        return revision(mcpSnapshot(timeline, copy));
    }
    // The base revision defaults to the one at the moment of this call; passing another makes the
    // operation stale.
    Json operation(const std::string& id, const std::string& name, Json arguments, std::optional<std::string> base = {})
    {
        return Json { { "id", id }, { "revision", base.value_or(current()) }, { "name", name }, { "arguments", arguments } };
    }
};

} // namespace

TEST(ProjectShare, OpensThenPollsWithASnapshotOnlyWhenItChangedOrIsAskedFor)
{
    Session s;
    s.start();
    ASSERT_EQ(s.relay.requests.size(), 1u);
    const HttpServer::Request& open = s.relay.requests[0];
    EXPECT_EQ(open.method, "POST");
    EXPECT_EQ(open.path, "/api/device/mcp/");
    EXPECT_EQ(open.headers["authorization"], "Bearer secret-token");
    EXPECT_EQ(open.headers["content-type"], "application/json; charset=utf-8");
    EXPECT_EQ(open.json()["revision"], s.current());
    EXPECT_EQ(open.json()["snapshot"]["name"], "Cut");
    EXPECT_EQ(s.share.status(), "MCP подключён");
    EXPECT_TRUE(s.share.polling());

    // Nothing changed since the open, so the whole body is the action, the project and the
    // revision.
    await(s.share._poll());
    EXPECT_EQ(writeJson(s.lastBody()), "{\"action\":\"poll\",\"project_id\":\"p-1\",\"revision\":\"" + s.current() + "\"}");

    // Muting the shot changes the revision, so this poll carries a snapshot and the one after it
    // does not.
    s.timeline.lanes[0].shots[0].volume = 0;
    await(s.share._poll());
    EXPECT_EQ(s.lastBody()["snapshot"]["tracks"][0]["clips"][0]["volume"], 0.0);
    await(s.share._poll());
    EXPECT_FALSE(s.lastBody().contains("snapshot"));

    // The relay lost the snapshot: exactly one more POST in the same tick, with it.
    const std::size_t before = s.relay.requests.size();
    // This relay asks for a snapshot in every reply, the second included, so a count of two also
    // shows that the share does not loop.
    s.relay.respond = [](const HttpServer::Request&) { return Answer { 200, R"({"need_snapshot":true})" }; };
    await(s.share._poll());
    ASSERT_EQ(s.relay.requests.size(), before + 2);
    EXPECT_FALSE(s.relay.requests[before].json().contains("snapshot"));
    EXPECT_TRUE(s.relay.requests[before + 1].json().contains("snapshot"));
}

TEST(ProjectShare, AppliesACurrentTimelineAcknowledgesOnceAndRefusesAStaleOne)
{
    Session s;
    s.start();
    // The new clip starts 0.5 s into its source where the old one started at 0, which makes the
    // change visible.
    Json tracks = Json::parse(R"([{"kind":"video","clips":[{"media":0,"start_us":0,"duration_us":1000000,
        "source_us":500000,"source_duration_us":1000000,"volume":1.0,"channel":1}]}])");
    s.operations.push_back(s.operation("op-1", "apply_timeline", Json { { "grade", { 0, 0, -1, 0 } }, { "tracks", tracks } }));
    await(s.share._poll());
    EXPECT_EQ(s.timeline.lanes[0].shots[0].source, 500'000);
    EXPECT_EQ(s.timeline.grade.saturation, -1);
    EXPECT_EQ(s.applied, 1);
    // The acknowledgement goes out with the poll after the one that brought the operation,
    // together with a snapshot, since applying changed the timeline. The third poll shows that it
    // is not repeated.
    await(s.share._poll());
    EXPECT_EQ(s.lastBody()["ack"], "op-1");
    EXPECT_EQ(s.lastBody()["ok"], true);
    EXPECT_TRUE(s.lastBody().contains("snapshot"));
    await(s.share._poll());
    EXPECT_FALSE(s.lastBody().contains("ack"));

    // Worked from an older state: nothing changes, and the answer is "no".
    s.operations.push_back(s.operation("op-2", "apply_timeline", Json { { "grade", { 0, 0, 0, 0 } }, { "tracks", tracks } }, "0123"));
    await(s.share._poll());
    EXPECT_EQ(s.timeline.grade.saturation, -1);
    await(s.share._poll());
    EXPECT_EQ(s.lastBody()["ack"], "op-2");
    EXPECT_EQ(s.lastBody()["ok"], false);

    // While the user is busy the operation waits on the relay, unacknowledged.
    s.canApply = false;
    s.operations.push_back(s.operation("op-3", "unknown", Json::object()));
    // The first poll hands op-3 out; the second is where its acknowledgement would show.
    await(s.share._poll());
    await(s.share._poll());
    EXPECT_FALSE(s.lastBody().contains("ack"));
}

TEST(ProjectShare, AnExportRunsAlongsidePollsAndBlocksNewOperationsUntilAcknowledged)
{
    Session s;
    s.start();
    s.operations.push_back(s.operation("export-1", "request_export", Json { { "format", "ffv1" } }));
    // This returns while exportOutcome is still empty, so the poll does not wait for the export.
    await(s.share._poll());
    EXPECT_EQ(s.exports, QStringList { "ffv1" });
    // Built on the current revision, so the pending export holds it back, not staleness.
    s.operations.push_back(s.operation("op-2", "apply_timeline", Json::object()));
    await(s.share._poll());
    EXPECT_FALSE(s.lastBody().contains("ack"));
    EXPECT_TRUE(s.operations.empty()) << "handed out, but not taken";
    s.exportOutcome = true;
    // The condition is never met, so this waits the full 100 ms, well beyond the 5 ms sleeps in
    // exporting().
    waitUntil([] { return false; }, 100); // the export hears its outcome
    await(s.share._poll());
    EXPECT_EQ(s.lastBody()["ack"], "export-1");
    EXPECT_EQ(s.lastBody()["ok"], true);
}

TEST(ProjectShare, GoneProjectsEndTheSessionOtherFailuresKeepPolling)
{
    struct Case {
        int status;
        QByteArray headers;
        const char* status_;
        bool connected;
    } cases[] = {
        { 500, "", "MCP ждёт соединения", true },
        { 302, "Location: /elsewhere\r\n", "MCP ждёт соединения", true },
        { 403, "", "Сеанс MCP завершён", false },
        { 404, "", "Сеанс MCP завершён", false },
        { 410, "", "Сеанс MCP завершён", false },
    };
    for (const Case& c : cases) {
        Session s;
        s.start();
        // Replaced after start(), so the open succeeds and the poll is what meets the failure.
        s.relay.respond = [&](const HttpServer::Request&) { return Answer { c.status, "{}", c.headers }; };
        await(s.share._poll());
        EXPECT_EQ(s.share.status(), c.status_) << c.status;
        EXPECT_EQ(s.share.connected(), c.connected) << c.status;
        EXPECT_EQ(s.share.polling(), c.connected) << c.status;
        EXPECT_EQ(s.relay.requests.back().path, "/api/device/mcp/") << "redirects are not followed";
    }

    // A reply over the limit is refused as it arrives, though it is valid JSON.
    Session flooded;
    flooded.start();
    // Two bytes over the limit: spaces after {} are legal JSON, so size is the sole ground for
    // refusal.
    const QByteArray huge = "{}" + QByteArray(ProjectShare::replyLimitBytes, ' ');
    flooded.relay.respond = [&](const HttpServer::Request&) { return Answer { 200, huge }; };
    await(flooded.share._poll(), 30000);
    EXPECT_EQ(flooded.share.status(), "MCP ждёт соединения");
    EXPECT_TRUE(flooded.share.polling());

    Session silent;
    silent.start();
    silent.relay.respond = [](const HttpServer::Request&) { return Answer { .never = true }; };
    QElapsedTimer clock;
    clock.start();
    await(silent.share._poll(), 30000);
    // The lower bound shows that the poll ended by its time limit and not by an early error; 100
    // ms is slack for a timer that fires a little early.
    EXPECT_GE(clock.elapsed(), ProjectShare::exchangeLimitMs - 100);
    EXPECT_EQ(silent.share.status(), "MCP ждёт соединения");
    EXPECT_TRUE(silent.share.polling());
}

TEST(ProjectShare, StopDuringAPollAppliesNothingAndNoTokenSendsNothing)
{
    Session s;
    s.start();
    s.relay.respond = [&](const HttpServer::Request& request) {
        if (request.json()["action"] == "close") return Answer {};
        Json reply { { "operation", s.operation("late", "apply_timeline", Json { { "grade", { 0, 0, 0, 1 } }, { "tracks", Json::array() } }) } };
        return Answer { 200, QByteArray::fromStdString(writeJson(reply)), "", 300 };
    };
    bool polled = false;
    auto polling = [](ProjectShare* share, bool* done) -> QCoro::Task<> {
        co_await share->_poll();
        *done = true;
    };
    // Started but not awaited, so stop() is called while the poll is in flight.
    polling(&s.share, &polled);
    await(s.share.stop());
    EXPECT_EQ(s.lastBody()["action"], "close");
    EXPECT_EQ(s.lastBody()["project_id"], "p-1");
    // The timeline is checked after the poll has ended, since until then the late operation could
    // still arrive.
    ASSERT_TRUE(waitUntil([&] { return polled; }));
    EXPECT_EQ(s.timeline.grade.warmth, 0);
    EXPECT_EQ(s.share.status(), "");
    EXPECT_FALSE(s.share.connected());

    Session none;
    none.token.reset();
    try {
        none.start();
        FAIL() << "started without a token";
    } catch (const FormatError& error) {
        EXPECT_STREQ(error.what(), "");
    }
    EXPECT_TRUE(none.relay.requests.empty());
    EXPECT_FALSE(none.share.connected());
}
