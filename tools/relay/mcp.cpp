#include "mcp.h"

namespace reelwick::relay {

namespace {

constexpr const char* latestProtocol = "2025-06-18";

Json error(const Json& id, int code, const std::string& message)
{
    return Json { { "jsonrpc", "2.0" }, { "id", id }, { "error", Json { { "code", code }, { "message", message } } } };
}

Json result(const Json& id, Json value)
{
    return Json { { "jsonrpc", "2.0" }, { "id", id }, { "result", std::move(value) } };
}

Json toolText(const std::string& text, bool isError = false)
{
    Json content = Json::array({ Json { { "type", "text" }, { "text", text } } });
    Json reply { { "content", content } };
    if (isError) reply["isError"] = true;
    return reply;
}

Json schema(Json properties, std::vector<std::string> required)
{
    return Json { { "type", "object" }, { "properties", std::move(properties) }, { "required", required },
        { "additionalProperties", false } };
}

const Json& tools()
{
    static const Json clip = Json { { "type", "object" },
        { "properties",
            Json { { "media", { { "type", "integer" }, { "minimum", 0 }, { "description", "Index into the snapshot's media list" } } },
                { "start_us", { { "type", "integer" }, { "minimum", 0 } } },
                { "duration_us", { { "type", "integer" }, { "minimum", 1 } } },
                { "source_us", { { "type", "integer" }, { "minimum", 0 } } },
                { "source_duration_us", { { "type", "integer" }, { "minimum", 1 } } },
                { "volume", { { "type", "number" }, { "minimum", 0 }, { "maximum", 8 } } },
                { "channel", { { "type", "integer" }, { "minimum", 1 } } } } },
        { "required", Json::array({ "media", "start_us", "duration_us", "source_us", "source_duration_us", "volume", "channel" }) } };
    static const Json projectId = { { "type", "string" }, { "description", "A project_id from list_projects" } };
    static const Json revision = { { "type", "string" }, { "description", "The revision get_timeline gave with the timeline you worked from" } };
    static const Json list = Json::array({
        Json { { "name", "list_projects" },
            { "description", "Lists the projects open in Reelwick Studio that are connected to this relay, with their ids, names and current revisions." },
            { "inputSchema", schema(Json::object(), {}) } },
        Json { { "name", "get_timeline" },
            { "description", "Returns the timeline of one project and its revision. Times are microseconds. Each track is a lane of clips in time order; a clip plays source_duration_us of media item `media` from source_us, stretched to duration_us (the speed is their ratio), at `volume` (1 = unchanged), from audio channel `channel`. grade is [light, contrast, saturation, warmth], each -1..1. Media files never leave the user's machine: only their names and durations are given." },
            { "inputSchema", schema(Json { { "project_id", projectId } }, { "project_id" }) } },
        Json { { "name", "apply_timeline" },
            { "description", "Replaces the project's grade and tracks with new ones in the form get_timeline gives. Clips may only use media already listed; clips of one track must not overlap; each speed must stay within 0.01..100 and each volume within 0..8. The studio applies it only if the project is still at `revision`; it answers applied, rejected (stale or invalid: get the timeline again and retry) or pending (the user is busy; check the timeline later)." },
            { "inputSchema",
                schema(Json { { "project_id", projectId }, { "revision", revision },
                           { "grade", { { "type", "array" }, { "items", { { "type", "number" }, { "minimum", -1 }, { "maximum", 1 } } }, { "minItems", 4 }, { "maxItems", 4 } } },
                           { "tracks", { { "type", "array" },
                                           { "items", { { "type", "object" },
                                                            { "properties", { { "kind", { { "type", "string" }, { "enum", { "video", "audio" } } } },
                                                                                { "clips", { { "type", "array" }, { "items", clip } } } } },
                                                            { "required", { "kind", "clips" } } } } } } },
                    { "project_id", "revision", "grade", "tracks" }) } },
        Json { { "name", "request_export" },
            { "description", "Asks the studio to export the project at `revision`: a video (hevc MP4, av1 WebM, ffv1 lossless archive) or a project for another editor (reelwick, premiere, resolve, capcut). The user chooses where to save it. Answers done, refused or pending." },
            { "inputSchema",
                schema(Json { { "project_id", projectId }, { "revision", revision },
                           { "format", { { "type", "string" }, { "enum", { "hevc", "av1", "ffv1", "reelwick", "premiere", "resolve", "capcut" } } } } },
                    { "project_id", "revision", "format" }) } },
    });
    return list;
}

std::string requiredText(const Json& arguments, const char* key)
{
    auto found = arguments.find(key);
    if (found == arguments.end() || !found->is_string())
        throw RelayError(400, std::string("\"") + key + "\" must be given as a text");
    return found->get<std::string>();
}

Json callTool(RelayState& state, const std::string& name, const Json& arguments, const McpLimits& limits)
{
    if (name == "list_projects") {
        Json list = Json::array();
        for (const ProjectInfo& info : state.projects())
            list.push_back(Json { { "project_id", info.id }, { "name", info.name }, { "revision", info.revision } });
        return toolText(writeJson(Json { { "projects", list } }));
    }
    if (name == "get_timeline") {
        const ProjectInfo info = state.project(requiredText(arguments, "project_id"));
        return toolText(writeJson(Json { { "revision", info.revision }, { "timeline", info.snapshot } }));
    }
    if (name == "apply_timeline" || name == "request_export") {
        const std::string project = requiredText(arguments, "project_id");
        const std::string revision = requiredText(arguments, "revision");
        Json operationArguments;
        if (name == "apply_timeline") {
            if (!arguments.contains("grade") || !arguments.contains("tracks"))
                throw RelayError(400, "\"grade\" and \"tracks\" must be given");
            operationArguments = Json { { "grade", arguments["grade"] }, { "tracks", arguments["tracks"] } };
        } else {
            static const std::vector<std::string> formats { "hevc", "av1", "ffv1", "reelwick", "premiere", "resolve", "capcut" };
            const std::string format = requiredText(arguments, "format");
            if (std::find(formats.begin(), formats.end(), format) == formats.end())
                throw RelayError(400, "\"format\" must be one of hevc, av1, ffv1, reelwick, premiere, resolve, capcut");
            operationArguments = Json { { "format", format } };
        }
        state.project(project); // an unknown project fails here, before anything is queued
        const std::string id = state.enqueue(project, revision, name, operationArguments);
        const Outcome outcome = state.wait(id, name == "apply_timeline" ? limits.applyWait : limits.exportWait);
        if (name == "apply_timeline") {
            if (outcome == Outcome::applied) return toolText("applied: the studio now shows this timeline");
            if (outcome == Outcome::rejected)
                return toolText("rejected: the timeline was stale or invalid; call get_timeline and try again", true);
            return toolText("pending: the studio has not taken it up yet (the user may be busy); check get_timeline later");
        }
        if (outcome == Outcome::applied) return toolText("done: the studio exported the project");
        if (outcome == Outcome::rejected)
            return toolText("refused: the export failed, was cancelled, or the revision was stale", true);
        return toolText("pending: the export has not finished yet");
    }
    throw RelayError(404, "unknown tool: " + name);
}

} // namespace

std::optional<Json> handleMcp(RelayState& state, const Json& message, const McpLimits& limits)
{
    if (!message.is_object() || message.value("jsonrpc", "") != "2.0" || !message.contains("method")
        || !message["method"].is_string())
        return error(message.is_object() && message.contains("id") ? message["id"] : Json(), -32600,
            "Invalid request: a JSON-RPC 2.0 object with a method is expected");
    const std::string method = message["method"].get<std::string>();
    if (!message.contains("id")) return std::nullopt; // a notification, such as notifications/initialized
    const Json id = message["id"];
    const Json params = message.value("params", Json::object());
    if (!params.is_object()) return error(id, -32602, "Invalid params: an object is expected");
    if (method == "initialize") {
        const std::string asked = params.value("protocolVersion", latestProtocol);
        return result(id, Json { { "protocolVersion", asked }, { "capabilities", Json { { "tools", Json::object() } } },
            { "serverInfo", Json { { "name", "reelwick-relay" }, { "version", "1.0" } } },
            { "instructions", "Reads and edits timelines of projects open in Reelwick Studio. Start with list_projects." } });
    }
    if (method == "ping") return result(id, Json::object());
    if (method == "tools/list") return result(id, Json { { "tools", tools() } });
    if (method == "tools/call") {
        const Json name = params.value("name", Json());
        const Json arguments = params.value("arguments", Json::object());
        if (!name.is_string() || !arguments.is_object())
            return error(id, -32602, "Invalid params: \"name\" (a text) and \"arguments\" (an object) are expected");
        try {
            return result(id, callTool(state, name.get<std::string>(), arguments, limits));
        } catch (const RelayError& failure) {
            if (failure.status == 404 && std::string(failure.what()).rfind("unknown tool", 0) == 0)
                return error(id, -32602, failure.what());
            return result(id, toolText(failure.what(), true));
        }
    }
    return error(id, -32601, "Method not found: " + method);
}

} // namespace reelwick::relay
