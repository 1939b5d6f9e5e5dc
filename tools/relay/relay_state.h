// What the relay keeps between the studio and the assistant: one entry per open project (its latest
// snapshot and revision, when it last polled) and per project the operations the assistant asked for,
// handed to the studio one at a time until it acknowledges them. Thread-safe: HTTP handlers of both
// sides call it concurrently, and an assistant may wait for an acknowledgement.
#pragma once

#include "core/json.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace reelwick::relay {

// A request the relay cannot serve, with the HTTP status and a text the caller can act on.
struct RelayError : std::runtime_error {
    int status;
    RelayError(int status, const std::string& text)
        : std::runtime_error(text)
        , status(status)
    {
    }
};

struct ProjectInfo {
    std::string id;
    std::string name;
    std::string revision;
    Json snapshot;
    double idleSeconds = 0;
};

// How an operation ended, as the studio acknowledged it.
enum class Outcome { applied, rejected, pending };

class RelayState {
public:
    using Clock = std::chrono::steady_clock;

    explicit RelayState(std::chrono::seconds forgetAfter = std::chrono::minutes(10));

    // The studio's side. Each throws RelayError (400 for a malformed body, 410 for a project the
    // relay does not know or has forgotten).
    Json device(const Json& body);

    // The assistant's side.
    std::vector<ProjectInfo> projects();
    ProjectInfo project(const std::string& id);
    // Queues an operation for the studio; returns its id.
    std::string enqueue(const std::string& projectId, const std::string& revision, const std::string& name,
        Json arguments);
    // Waits until the studio acknowledged the operation, at most `limit`.
    Outcome wait(const std::string& operationId, std::chrono::milliseconds limit);

private:
    struct Operation {
        std::string id;
        std::string revision;
        std::string name;
        Json arguments;
    };
    struct Project {
        std::string revision;
        Json snapshot;
        Clock::time_point lastSeen;
        std::vector<Operation> queue; // the first one is handed out until acknowledged
    };

    void forgetIdle(); // with the lock held
    Project& known(const std::string& id); // with the lock held; throws RelayError(410)

    std::mutex m_mutex;
    std::condition_variable m_acknowledged;
    std::chrono::seconds m_forgetAfter;
    std::map<std::string, Project> m_projects;
    std::map<std::string, bool> m_outcomes; // operation id -> ok
};

} // namespace reelwick::relay
