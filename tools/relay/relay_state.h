// What the relay keeps between the studio and the assistant: one entry per open project (its latest
// snapshot and revision, when it last polled) and per project the operations the assistant asked for,
// handed to the studio one at a time until it acknowledges them. Everything here is bounded: the
// projects, the operations queued for each, and how long an operation nobody waits for any more is
// kept. Used from the relay's one thread only; a waiting assistant is a callback, not a thread.
#pragma once

#include "core/json.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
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

struct RelayLimits {
    std::chrono::seconds forgetAfter { 600 }; // a project that has not polled for this long is gone
    std::size_t projects = 64;
    std::size_t operationsPerProject = 16;
    // An operation whose caller stopped waiting is dropped if the studio has not acknowledged it
    // within this time, so that it is never applied long after the assistant moved on.
    std::chrono::seconds unclaimedLifetime { 60 };
};

struct ProjectInfo {
    std::string id;
    std::string name;
    std::string revision;
    std::shared_ptr<const Json> snapshot; // shared, never copied for a listing
};

// How an operation ended, as the studio acknowledged it.
enum class Outcome { applied, rejected, pending, gone };

class RelayState {
public:
    using Clock = std::chrono::steady_clock;
    using Done = std::function<void(Outcome)>;

    explicit RelayState(RelayLimits limits = {});

    // The studio's side. Throws RelayError (400 for a malformed body, 410 for a project the relay
    // does not know or has forgotten, 429 past the bound on projects).
    Json device(const Json& body);

    // The assistant's side.
    std::vector<ProjectInfo> projects();
    ProjectInfo project(const std::string& id); // throws RelayError(404)
    // Queues an operation for the studio and returns its id; throws RelayError (404, 429).
    std::string enqueue(
        const std::string& projectId, const std::string& revision, const std::string& name, Json arguments);
    // `done` is called once: with the studio's outcome, `gone` when the project closes first, or
    // `pending` when stopWaiting comes first.
    void onOutcome(const std::string& operationId, Done done);
    void stopWaiting(const std::string& operationId);

    const RelayLimits& limits() const { return m_limits; }

private:
    struct Operation {
        std::string id;
        std::string revision;
        std::string name;
        Json arguments;
        std::optional<Clock::time_point> dropAt; // set once nobody waits for it
    };
    struct Project {
        std::string name;
        std::string revision;
        std::shared_ptr<const Json> snapshot;
        Clock::time_point lastSeen;
        std::vector<Operation> queue; // the first one is handed out until acknowledged
    };

    void forgetStale();
    void forget(std::map<std::string, Project>::iterator project);
    Project& known(const std::string& id); // throws RelayError(410)
    void finish(const std::string& operationId, Outcome outcome);

    RelayLimits m_limits;
    std::map<std::string, Project> m_projects;
    std::map<std::string, Done> m_waiters; // operation id -> the assistant's call waiting for it
};

} // namespace reelwick::relay
