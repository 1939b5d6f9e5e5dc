// The Model Context Protocol side of the relay (Streamable HTTP, protocol revision 2025-06-18): one
// JSON-RPC 2.0 message per POST (initialize, ping, tools/list, tools/call, notifications and
// responses) and the four tools through which an assistant reads a project's timeline and sends back
// a new one or asks for an export. Errors are JSON-RPC errors or tool results marked isError, with a
// text the assistant can act on. A tool that waits for the studio holds no thread: its answer comes
// later, through a callback.
#pragma once

#include "relay_state.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace reelwick::relay {

struct McpLimits {
    std::chrono::milliseconds applyWait { 20'000 };
    std::chrono::milliseconds exportWait { 120'000 };
};

// Protocol revisions the relay speaks, newest first.
extern const std::vector<std::string> supportedProtocols;
bool isSupportedProtocol(const std::string& version);

// What answers one message: an HTTP status and a JSON-RPC body, or 202 and no body.
struct McpAnswer {
    int status = 200;
    std::optional<Json> body;
};

// Runs `then` after `delay`, on the relay's thread.
using StartTimer = std::function<void(std::chrono::milliseconds delay, std::function<void()> then)>;

// Answers one message through `answer`, at once or (for a call that waits for the studio) later.
void handleMcp(RelayState& state, const Json& message, const McpLimits& limits, const StartTimer& startTimer,
    std::function<void(McpAnswer)> answer);

} // namespace reelwick::relay
