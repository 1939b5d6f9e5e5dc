// What the relay keeps and how it answers the assistant's messages, without the network: bounds on
// projects and queued operations, operations nobody waits for any more, calls that wait for the
// studio without a thread, and the message checks of the transport.
#include "mcp.h"
#include "relay_state.h"

#include <gtest/gtest.h>

using namespace reelwick;
using namespace reelwick::relay;

namespace {

// The smallest snapshot these tests need: a name, a neutral grade of four zeros and empty lists.
Json snapshotNamed(const std::string& name)
{
    return Json { { "name", name }, { "media", Json::array() }, { "grade", { 0.0, 0.0, 0.0, 0.0 } },
        { "tracks", Json::array() } };
}

// Returns the new project's id. A refusal arrives as an exception, which statusOf turns into a
// number.
std::string open(RelayState& state, const std::string& name)
{
    return state.device(Json {
        { "action", "open" }, { "snapshot", snapshotNamed(name) }, { "revision", "r1" } })["project_id"];
}

// Speaks for the studio. Without an acknowledgement it just asks for the next operation; with one
// it first reports an operation's id and whether it succeeded. The revision stays "r1", as if the
// studio's timeline never changed.
Json poll(RelayState& state, const std::string& id, std::optional<std::pair<std::string, bool>> ack = {})
{
    Json body { { "action", "poll" }, { "project_id", id }, { "revision", "r1" } };
    if (ack) {
        body["ack"] = ack->first;
        body["ok"] = ack->second;
    }
    return state.device(body);
}

// A step that throws nothing counts as 200. Only RelayError is caught, so an exception of another
// kind still fails the test.
int statusOf(const std::function<void()>& step)
{
    try {
        step();
    } catch (const RelayError& failure) {
        return failure.status;
    }
    return 200;
}

// Timers the test fires by hand.
struct ManualTimers {
    // Fired timers stay in the list, so an index always means the same timer.
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> started;
    // The returned function keeps a pointer to this object, which must outlive every call that may
    // still start a timer.
    StartTimer start()
    {
        return [this](std::chrono::milliseconds delay, std::function<void()> then) {
            started.emplace_back(delay, std::move(then));
        };
    }
};

struct Answered {
    std::vector<McpAnswer> answers;
    // Answers are collected in order of arrival, so a test can tell an unanswered call from one
    // answered twice. This object must outlive the calls that hold the sink.
    std::function<void(McpAnswer)> sink()
    {
        return [this](McpAnswer answer) { answers.push_back(std::move(answer)); };
    }
    // Needs at least one answer, and the last one must carry a tool result, not an error.
    std::string lastText() const { return answers.back().body->at("result")["content"][0]["text"]; }
};

// The id may be a number or a string, and the answer has to repeat it in the same type.
Json call(const std::string& tool, Json arguments, Json id = 7)
{
    return Json { { "jsonrpc", "2.0" }, { "id", id }, { "method", "tools/call" },
        { "params", { { "name", tool }, { "arguments", arguments } } } };
}

} // namespace

TEST(RelayState, BoundsProjectsAndOperationsAndDropsOperationsNobodyWaitsFor)
{
    // Both counts are two, so the third project and the third operation are refused. The zero at
    // the end lets an operation lapse the moment its caller stops waiting, with no sleep in the
    // test.
    RelayState state(RelayLimits { std::chrono::seconds(600), 2, 2, std::chrono::seconds(0) });
    const std::string first = open(state, "First");
    open(state, "Second");
    EXPECT_EQ(statusOf([&] { open(state, "Third"); }), 429);

    // Listing shares the snapshot the studio sent; it is not copied per call.
    EXPECT_EQ(state.projects()[0].snapshot.get(), state.projects()[0].snapshot.get());

    const std::string dropped = state.enqueue(first, "r1", "apply_timeline", Json::object());
    const std::string kept = state.enqueue(first, "r1", "apply_timeline", Json::object());
    EXPECT_EQ(statusOf([&] { state.enqueue(first, "r1", "apply_timeline", Json::object()); }), 429);

    std::vector<Outcome> outcomes;
    state.onOutcome(dropped, [&](Outcome outcome) { outcomes.push_back(outcome); });
    // Giving up reports "pending" to the caller, since the operation was neither applied nor
    // refused. The repeated call must not report it again.
    state.stopWaiting(dropped);
    state.stopWaiting(dropped); // once only
    EXPECT_EQ(outcomes, std::vector<Outcome> { Outcome::pending });
    // With nobody waiting and its time up, the studio never sees it.
    EXPECT_EQ(poll(state, first)["operation"]["id"], kept);

    // The studio has already taken this operation up. A caller that attaches only now still hears
    // of the acknowledgement in the next step.
    state.onOutcome(kept, [&](Outcome outcome) { outcomes.push_back(outcome); });
    // The same request acknowledges and asks for more; the empty object means nothing is left in
    // the queue.
    EXPECT_EQ(poll(state, first, std::pair { kept, true }), Json::object());
    EXPECT_EQ(outcomes.back(), Outcome::applied);

    // Closing a project must answer those still waiting on it, or their calls would hang until
    // their time ran out.
    const std::string orphan = state.enqueue(first, "r1", "request_export", Json::object());
    state.onOutcome(orphan, [&](Outcome outcome) { outcomes.push_back(outcome); });
    state.device(Json { { "action", "close" }, { "project_id", first } });
    EXPECT_EQ(outcomes.back(), Outcome::gone);
    EXPECT_EQ(statusOf([&] { poll(state, first); }), 410);
    open(state, "Third"); // the closed project's place is free again
}

TEST(Mcp, AWaitingCallAnswersWhenTheStudioAcknowledgesOrWhenItsTimeRunsOut)
{
    RelayState state;
    const std::string project = open(state, "Cut");
    ManualTimers timers;
    Answered answered;
    const Json edit { { "project_id", project }, { "revision", "r1" }, { "grade", { 0, 0, -1, 0 } },
        { "tracks", Json::array() } };

    // Returns at once without an answer. The call is finished later, either by the studio's
    // acknowledgement or by the timer, whichever comes first.
    handleMcp(state, call("apply_timeline", edit), {}, timers.start(), answered.sink());
    EXPECT_TRUE(answered.answers.empty()) << "it waits for the studio";
    ASSERT_EQ(timers.started.size(), 1u);
    EXPECT_EQ(timers.started[0].first, McpLimits {}.applyWait);
    // The first poll hands the operation to the studio, and the second acknowledges it under the
    // id just received. The waiting call is answered within that second poll.
    const Json operation = poll(state, project)["operation"];
    poll(state, project, std::pair { operation["id"].get<std::string>(), true });
    ASSERT_EQ(answered.answers.size(), 1u);
    EXPECT_EQ(answered.lastText(), "applied: the studio now shows this timeline");
    EXPECT_EQ(answered.answers.back().body->at("id"), 7);
    timers.started[0].second(); // its time runs out after the answer: nothing more happens
    EXPECT_EQ(answered.answers.size(), 1u);

    handleMcp(state, call("apply_timeline", edit, "second"), {}, timers.start(), answered.sink());
    // Nobody polled this time, so the edit is still queued when its timer fires and the answer
    // must say so instead of claiming success.
    timers.started[1].second();
    ASSERT_EQ(answered.answers.size(), 2u);
    EXPECT_EQ(answered.lastText().rfind("pending:", 0), 0u) << answered.lastText();
    EXPECT_NE(
        answered.lastText().find("dropped unless the studio takes it up within 60 s"), std::string::npos);
    EXPECT_EQ(answered.answers.back().body->at("id"), "second");
}

TEST(Mcp, MessagesAreCheckedAsTheTransportAsks)
{
    // Three outcomes are told apart. A broken message is refused with 400 and an error body, a
    // sound request that asks for something impossible gets 200 with an error inside, and a
    // notification or a reply gets 202 without a body. Bad parameters show the difference: a
    // request with "params":[1] answers 200, a notification with "params":5 answers 400, both with
    // -32602.
    struct Case {
        const char* message;
        int status;
        std::optional<int> code; // the JSON-RPC error code; none for a result or no body
    } cases[] = {
        { R"({"jsonrpc":"2.0","id":1,"method":"ping"})", 200, std::nullopt },
        { R"({"jsonrpc":"2.0","id":"text-id","method":"ping"})", 200, std::nullopt },
        { R"({"jsonrpc":"2.0","id":null,"method":"ping"})", 400, -32600 },
        { R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})", 400, -32600 },
        { R"({"jsonrpc":"2.0","id":{"a":1},"method":"ping"})", 400, -32600 },
        { R"({"jsonrpc":"2.0","id":true,"method":"ping"})", 400, -32600 },
        { R"({"jsonrpc":2,"id":1,"method":"ping"})", 400, -32600 },
        { R"({"jsonrpc":"1.0","id":1,"method":"ping"})", 400, -32600 },
        { R"({"id":1,"method":"ping"})", 400, -32600 },
        { R"({"jsonrpc":"2.0","id":1,"method":7})", 400, -32600 },
        { R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", 400, -32600 },
        { R"({"jsonrpc":"2.0","method":"notifications/initialized"})", 202, std::nullopt },
        { R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":5})", 400, -32602 },
        { R"({"jsonrpc":"2.0","id":4,"result":{}})", 202, std::nullopt },
        { R"({"jsonrpc":"2.0","id":4,"error":{"code":1,"message":"no"}})", 202, std::nullopt },
        { R"({"jsonrpc":"2.0","id":4})", 400, -32600 },
        { R"({"jsonrpc":"2.0","id":4,"result":{},"error":{}})", 400, -32600 },
        { R"({"jsonrpc":"2.0","id":1,"method":"ping","params":[1]})", 200, -32602 },
        { R"({"jsonrpc":"2.0","id":1,"method":"resources/list"})", 200, -32601 },
        { R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"format_disk","arguments":{}}})",
            200, -32602 },
    };
    RelayState state;
    ManualTimers timers;
    for (const Case& c : cases) {
        Answered answered;
        handleMcp(state, readJson(c.message), {}, timers.start(), answered.sink());
        // Each of these is answered before handleMcp returns, and exactly once; none waits for the
        // studio.
        ASSERT_EQ(answered.answers.size(), 1u) << c.message;
        const McpAnswer& answer = answered.answers[0];
        EXPECT_EQ(answer.status, c.status) << c.message;
        EXPECT_EQ(answer.body.has_value(), c.status != 202) << c.message;
        if (c.code) {
            ASSERT_TRUE(answer.body && answer.body->contains("error")) << c.message;
            EXPECT_EQ(answer.body->at("error")["code"], *c.code) << c.message;
        } else if (answer.body) {
            EXPECT_TRUE(answer.body->contains("result")) << c.message;
        }
    }
}

TEST(Mcp, InitializeAgreesOnAVersionTheRelaySpeaks)
{
    RelayState state;
    ManualTimers timers;
    // A version the relay knows is repeated back, older ones included. An unknown version, a
    // number or null gets the relay's preferred one instead of an error, and the client can then
    // decide whether to go on.
    for (const auto& [asked, agreed] : std::vector<std::pair<Json, std::string>> {
             { "2025-03-26", "2025-03-26" }, { "2025-06-18", "2025-06-18" }, { "2024-11-05", "2024-11-05" },
             { "2099-01-01", "2025-06-18" }, { 20250618, "2025-06-18" }, { nullptr, "2025-06-18" } }) {
        Answered answered;
        handleMcp(state,
            Json { { "jsonrpc", "2.0" }, { "id", 1 }, { "method", "initialize" },
                { "params", { { "protocolVersion", asked } } } },
            {}, timers.start(), answered.sink());
        EXPECT_EQ(answered.answers.at(0).body->at("result")["protocolVersion"], agreed) << asked;
    }
}
