// The Model Context Protocol side of the relay: JSON-RPC 2.0 messages (initialize, ping, tools/list,
// tools/call) and the four tools through which an assistant reads a project's timeline and sends
// back a new one or asks for an export. Errors are JSON-RPC errors or tool results marked isError,
// with a text the assistant can act on.
#pragma once

#include "relay_state.h"

#include <chrono>
#include <optional>

namespace reelwick::relay {

struct McpLimits {
    std::chrono::milliseconds applyWait { 20'000 };
    std::chrono::milliseconds exportWait { 120'000 };
};

// The reply to one JSON-RPC message; nothing for a notification.
std::optional<Json> handleMcp(RelayState& state, const Json& message, const McpLimits& limits = {});

} // namespace reelwick::relay
