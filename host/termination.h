// A logout or `kill` ends the studio as the Quit menu does: SIGTERM, SIGINT and SIGHUP become a
// request to quit on the event loop, so the projects' saves run to their end first.
#pragma once

#include <functional>

namespace reelwick::host {

// Calls `quit` on the main thread whenever one of those signals arrives. Once per process.
void quitOnTermination(std::function<void()> quit);

} // namespace reelwick::host
