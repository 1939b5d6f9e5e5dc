/*
 * Answers one JSON-RPC message carrying the Model Context Protocol. handleMcp checks the envelope
 * step by step, replies itself to the simple methods and passes tools/call to callTool. Reads of
 * projects and timelines are answered at once from the RelayState; an edit or export is queued
 * there, and its answer comes later through a callback, with a timer bounding the wait. Malformed
 * messages without a usable id get status 400, faults in an identified request get 200 with an
 * error object, and a RelayError thrown by a tool becomes a result marked as an error.
 */
#include "mcp.h"

#include <algorithm>

namespace reelwick::relay {

namespace {

constexpr const char* latestProtocol = "2025-06-18";

// `id` is null when the request's own id was missing, invalid or not yet examined.
Json error(const Json& id, int code, const std::string& message)
{
    return Json { { "jsonrpc", "2.0" }, { "id", id },
        { "error", Json { { "code", code }, { "message", message } } } };
}

Json result(const Json& id, Json value)
{
    return Json { { "jsonrpc", "2.0" }, { "id", id }, { "result", std::move(value) } };
}

// A tool's failure travels as an ordinary result, so the assistant can read the reason and try
// again. The isError flag is left out on success rather than sent as false.
Json toolText(const std::string& text, bool isError = false)
{
    Json content = Json::array({ Json { { "type", "text" }, { "text", text } } });
    Json reply { { "content", content } };
    if (isError) reply["isError"] = true;
    return reply;
}

// Closes the object to names outside `properties`; an empty `required` suits a tool without
// arguments.
Json schema(Json properties, std::vector<std::string> required)
{
    return Json { { "type", "object" }, { "properties", std::move(properties) }, { "required", required },
        { "additionalProperties", false } };
}

// Built on the first call and then shared by reference, so tools/list and isKnownTool work from
// the same list. The names in it must match the branches of callTool and the test in outcomeText.
const Json& tools()
{
    // Both durations start at 1 because the speed is their ratio: 2000000 us of source played in
    // 1000000 us runs at speed 2, and a zero on either side would leave no usable speed.
    static const Json clip = Json { { "type", "object" },
        { "properties",
            Json { { "media",
                       { { "type", "integer" }, { "minimum", 0 },
                           { "description", "Index into the snapshot's media list" } } },
                { "start_us", { { "type", "integer" }, { "minimum", 0 } } },
                { "duration_us", { { "type", "integer" }, { "minimum", 1 } } },
                { "source_us", { { "type", "integer" }, { "minimum", 0 } } },
                { "source_duration_us", { { "type", "integer" }, { "minimum", 1 } } },
                { "volume", { { "type", "number" }, { "minimum", 0 }, { "maximum", 8 } } },
                { "channel", { { "type", "integer" }, { "minimum", 1 } } } } },
        { "required",
            Json::array({ "media", "start_us", "duration_us", "source_us", "source_duration_us", "volume",
                "channel" }) } };
    static const Json projectId
        = { { "type", "string" }, { "description", "A project_id from list_projects" } };
    static const Json revision = { { "type", "string" },
        { "description", "The revision get_timeline gave with the timeline you worked from" } };
    // The descriptions are what the assistant goes by when choosing and filling a call, so a
    // change in behaviour needs a change of wording here too.
    static const Json list = Json::array({
        Json { { "name", "list_projects" },
            { "description",
                "Lists the projects open in Reelwick Studio that are connected to this relay, with their "
                "ids, names and current revisions." },
            { "inputSchema", schema(Json::object(), {}) } },
        Json { { "name", "get_timeline" },
            { "description",
                "Returns the timeline of one project and its revision. Times are microseconds. Each track is "
                "a lane of clips in time order; a clip plays source_duration_us of media item `media` from "
                "source_us, stretched to duration_us (the speed is their ratio), at `volume` (1 = "
                "unchanged), from audio channel `channel`. grade is [light, contrast, saturation, warmth], "
                "each -1..1. Media files never leave the user's machine: only their names and durations are "
                "given." },
            { "inputSchema", schema(Json { { "project_id", projectId } }, { "project_id" }) } },
        Json { { "name", "apply_timeline" },
            { "description",
                "Replaces the project's grade and tracks with new ones in the form get_timeline gives. Clips "
                "may only use media already listed; clips of one track must not overlap; each speed must "
                "stay within 0.01..100 and each volume within 0..8. The studio applies it only if the "
                "project is still at `revision`; it answers applied, rejected (stale or invalid: get the "
                "timeline again and retry) or pending (the user is busy; check the timeline later)." },
            { "inputSchema",
                schema(
                    Json { { "project_id", projectId }, { "revision", revision },
                        { "grade",
                            { { "type", "array" },
                                { "items", { { "type", "number" }, { "minimum", -1 }, { "maximum", 1 } } },
                                { "minItems", 4 }, { "maxItems", 4 } } },
                        { "tracks",
                            { { "type", "array" },
                                { "items",
                                    { { "type", "object" },
                                        { "properties",
                                            { { "kind",
                                                  { { "type", "string" },
                                                      { "enum", { "video", "audio" } } } },
                                                { "clips", { { "type", "array" }, { "items", clip } } } } },
                                        { "required", { "kind", "clips" } } } } } } },
                    { "project_id", "revision", "grade", "tracks" }) } },
        Json { { "name", "request_export" },
            { "description",
                "Asks the studio to export the project at `revision`: a video (hevc MP4, av1 WebM, ffv1 "
                "lossless archive) or a project for another editor (reelwick, premiere, resolve, capcut, shotcut, "
                "kdenlive, otio, otioz, edl). "
                "The user chooses where to save it. Answers done, refused or pending." },
            { "inputSchema",
                schema(Json { { "project_id", projectId }, { "revision", revision },
                           { "format",
                               { { "type", "string" },
                                   { "enum",
                                       { "hevc", "av1", "ffv1", "reelwick", "premiere", "resolve",
                                           "capcut", "shotcut", "kdenlive", "otio", "otioz", "edl" } } } } },
                    { "project_id", "revision", "format" }) } },
    });
    return list;
}

// A missing value and one of the wrong type fail alike. The exception is caught in handleMcp,
// which passes on only its message, not the 400. An empty text is let through.
std::string requiredText(const Json& arguments, const char* key)
{
    auto found = arguments.find(key);
    if (found == arguments.end() || !found->is_string())
        throw RelayError(400, std::string("\"") + key + "\" must be given as a text");
    return found->get<std::string>();
}

// Guards callTool, whose last branch takes any name it has not matched before as an export.
bool isKnownTool(const std::string& name)
{
    for (const Json& tool : tools())
        if (tool["name"] == name) return true;
    return false;
}

// The same formats stand in the schema of request_export and in the refusal text of callTool; a
// new one has to be added in all three places.
const std::vector<std::string> exportFormats { "hevc", "av1", "ffv1", "reelwick", "premiere", "resolve",
    "capcut", "shotcut", "kdenlive", "otio", "otioz", "edl" };

// Turns one outcome into wording that fits the tool: `rejected` reads as a stale or invalid
// timeline for an edit, but as a failed, cancelled or stale export otherwise. Each text tells the
// assistant where it stands, and a rejected edit also says what to call next.
std::string outcomeText(const std::string& tool, Outcome outcome, std::chrono::seconds dropAfter)
{
    const bool apply = tool == "apply_timeline";
    switch (outcome) {
    case Outcome::applied:
        return apply ? "applied: the studio now shows this timeline"
                     : "done: the studio exported the project";
    case Outcome::rejected:
        return apply ? "rejected: the timeline was stale or invalid; call get_timeline and try again"
                     : "refused: the export failed, was cancelled, or the revision was stale";
    case Outcome::gone:
        return "gone: the project was closed in the studio before it took this up";
    // Leaves the switch because this text needs the time limit built below; the other outcomes
    // have returned by now.
    case Outcome::pending:
        break;
    }
    // With a dropAfter of 90 seconds this ends in "within 90 s", so the assistant learns how long
    // the operation can remain unclaimed.
    const std::string drop
        = "it is dropped unless the studio takes it up within " + std::to_string(dropAfter.count()) + " s";
    return apply ? "pending: the studio has not taken it up yet (the user may be busy); " + drop
            + "; check get_timeline later"
                 : "pending: the export has not finished yet; " + drop;
}

// A tool call: answered now, or (for an edit or an export) when the studio acknowledges it.
void callTool(RelayState& state, const std::string& name, const Json& arguments, const McpLimits& limits,
    const StartTimer& startTimer, std::function<void(Json)> reply)
{
    if (name == "list_projects") {
        Json list = Json::array();
        for (const ProjectInfo& info : state.projects())
            list.push_back(
                Json { { "project_id", info.id }, { "name", info.name }, { "revision", info.revision } });
        // The JSON is serialised into the text of a content item, so the client has to parse that
        // text to get at the list.
        return reply(toolText(writeJson(Json { { "projects", list } })));
    }
    if (name == "get_timeline") {
        // Revision and timeline are taken from the same ProjectInfo, so the revision the assistant
        // later sends back belongs to the timeline it saw.
        const ProjectInfo info = state.project(requiredText(arguments, "project_id"));
        return reply(
            toolText(writeJson(Json { { "revision", info.revision }, { "timeline", *info.snapshot } })));
    }
    // Only apply_timeline and request_export come this far, and both need a project and the
    // revision the work was based on.
    const std::string project = requiredText(arguments, "project_id");
    const std::string revision = requiredText(arguments, "revision");
    Json operationArguments;
    if (name == "apply_timeline") {
        // Must come before the two lookups: `arguments` is const, so indexing cannot add a missing
        // key. Only presence is tested at this point; both values go on unchanged.
        if (!arguments.contains("grade") || !arguments.contains("tracks"))
            throw RelayError(400, "\"grade\" and \"tracks\" must be given");
        operationArguments = Json { { "grade", arguments["grade"] }, { "tracks", arguments["tracks"] } };
    } else {
        const std::string format = requiredText(arguments, "format");
        // Checked before enqueue, so an unknown format is refused at once and never enters the
        // queue.
        if (std::find(exportFormats.begin(), exportFormats.end(), format) == exportFormats.end())
            throw RelayError(
                400, "\"format\" must be one of hevc, av1, ffv1, reelwick, premiere, resolve, capcut, shotcut, "
                "kdenlive, otio, otioz, edl");
        operationArguments = Json { { "format", format } };
    }
    // The id ties together the queued operation, its callback and its timer. Whatever can be
    // refused above is refused before this step, while nothing has been queued.
    const std::string id = state.enqueue(project, revision, name, std::move(operationArguments));
    const std::chrono::seconds dropAfter = state.limits().unclaimedLifetime;
    // The lambda holds copies because it may run long after this function has returned. Rejected
    // and gone are flagged as errors; pending is not, since the operation may still be carried
    // out.
    state.onOutcome(id, [name, reply, dropAfter](Outcome outcome) {
        reply(toolText(
            outcomeText(name, outcome, dropAfter), outcome == Outcome::rejected || outcome == Outcome::gone));
    });
    // Started after the callback is registered, so there is a wait for it to end. Edits and
    // exports have separate limits. `state` is captured by reference and must outlive the timer,
    // while the id is copied.
    startTimer(name == "apply_timeline" ? limits.applyWait : limits.exportWait,
        [&state, id] { state.stopWaiting(id); });
}

// Null, fractions such as 1.5, booleans and containers are refused; 7 and "7" both pass and are
// sent back in the form they came.
bool isValidId(const Json& id)
{
    return id.is_string() || id.is_number_integer();
}

} // namespace

// Newest first: the front entry is what initialize offers a client that asks for an unknown
// version.
const std::vector<std::string> supportedProtocols { "2025-06-18", "2025-03-26", "2024-11-05" };

// Versions are compared as whole texts, without any ordering, so a date between two listed ones is
// not supported.
bool isSupportedProtocol(const std::string& version)
{
    return std::find(supportedProtocols.begin(), supportedProtocols.end(), version)
        != supportedProtocols.end();
}

// Each path through the checks calls `answer` once and returns, except a queued tool call, which
// leaves it to the callback. The order matters: each check relies on the type established by the
// one before it.
void handleMcp(RelayState& state, const Json& message, const McpLimits& limits, const StartTimer& startTimer,
    std::function<void(McpAnswer)> answer)
{
    // Used while the id is unknown, absent or invalid, hence the null id and the 400. It captures
    // `answer` by reference and must not be kept beyond this call.
    auto refuse = [&](int code, const std::string& text) { answer({ 400, error(Json(), code, text) }); };
    if (!message.is_object())
        return refuse(-32600, "Invalid request: one JSON-RPC 2.0 object per POST is expected");
    const auto version = message.find("jsonrpc");
    // The type is tested before the text is read, so a number 2.0 in this place is refused rather
    // than converted.
    if (version == message.end() || !version->is_string() || version->get<std::string>() != "2.0")
        return refuse(-32600, "Invalid request: \"jsonrpc\" must be \"2.0\"");
    const auto method = message.find("method");
    const auto id = message.find("id");
    if (method == message.end()) {
        // A response to a request of the relay's: it sends none, so a well-formed one is taken and dropped.
        const bool response = id != message.end() && isValidId(*id)
            && (message.contains("result") != message.contains("error"));
        // The two contains() results must differ: a message with both a result and an error, or
        // with neither, ends here.
        if (!response)
            return refuse(-32600,
                "Invalid request: a method, or a response with an id and a result or an error, is expected");
        return answer({ 202, std::nullopt });
    }
    if (!method->is_string()) return refuse(-32600, "Invalid request: \"method\" must be a text");
    const auto paramsFound = message.find("params");
    // Worked out once but answered in two ways: a notification has no id to reply to and gets a
    // 400, a request gets an error under its own id.
    const bool paramsValid = paramsFound == message.end() || paramsFound->is_object();
    if (id == message.end()) { // a notification, such as notifications/initialized
        if (!paramsValid) return refuse(-32602, "Invalid params: an object is expected");
        return answer({ 202, std::nullopt });
    }
    // An id that is present but null is refused here; only a message without the member counts as
    // a notification.
    if (!isValidId(*id)) return refuse(-32600, "Invalid request: \"id\" must be a text or an integer");
    // Copied because a delayed answer still needs it after `message` may be gone.
    const Json requestId = *id;
    if (!paramsValid)
        return answer({ 200, error(requestId, -32602, "Invalid params: an object is expected") });
    // Absent params become an empty object, so the lookups below need no separate case.
    const Json params = paramsFound == message.end() ? Json::object() : *paramsFound;
    const std::string name = method->get<std::string>();
    if (name == "initialize") {
        // Points into the local `params`, which lives to the end of the call. A client asking for
        // "2025-03-26" gets that back; one asking for "2023-01-01", or sending a number, gets
        // "2025-06-18".
        const Json* asked = params.contains("protocolVersion") ? &params["protocolVersion"] : nullptr;
        // A version the relay does not speak is never echoed back: it offers its own newest instead.
        const std::string agreed
            = asked && asked->is_string() && isSupportedProtocol(asked->get<std::string>())
            ? asked->get<std::string>()
            : supportedProtocols.front();
        return answer({ 200,
            result(requestId,
                Json { { "protocolVersion", agreed },
                    { "capabilities", Json { { "tools", Json::object() } } },
                    { "serverInfo", Json { { "name", "reelwick-relay" }, { "version", "1.0" } } },
                    { "instructions",
                        "Reads and edits timelines of projects open in Reelwick Studio. Start with "
                        "list_projects." } }) });
    }
    if (name == "ping") return answer({ 200, result(requestId, Json::object()) });
    if (name == "tools/list") return answer({ 200, result(requestId, Json { { "tools", tools() } }) });
    // From here on the method is tools/call, whose params name the tool and hold its arguments.
    if (name != "tools/call") return answer({ 200, error(requestId, -32601, "Method not found: " + name) });

    // The null default fails the text test below, so a missing tool name is reported like one of
    // the wrong type. Missing arguments are fine, as list_projects needs none.
    const Json tool = params.value("name", Json());
    const Json arguments = params.value("arguments", Json::object());
    if (!tool.is_string() || !arguments.is_object())
        return answer({ 200,
            error(requestId, -32602,
                "Invalid params: \"name\" (a text) and \"arguments\" (an object) are expected") });
    // An unknown tool is a protocol error, unlike the failure of a known one, which comes back as
    // a tool result.
    if (!isKnownTool(tool.get<std::string>()))
        return answer({ 200, error(requestId, -32602, "Unknown tool: " + tool.get<std::string>()) });
    // Owns copies of the callback and the id, since callTool may store it until the studio
    // acknowledges or the wait ends.
    auto reply = [answer, requestId](Json value) { answer({ 200, result(requestId, std::move(value)) }); };
    // Catches what callTool throws before it returns, such as a missing argument, and sends it
    // through the same reply. Exceptions of other types pass on to the caller.
    try {
        callTool(state, tool.get<std::string>(), arguments, limits, startTimer, reply);
    } catch (const RelayError& failure) {
        reply(toolText(failure.what(), true));
    }
}

} // namespace reelwick::relay
