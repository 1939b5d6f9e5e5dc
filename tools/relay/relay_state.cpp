/*
 * Keeps the open projects with their queues, and separately the callbacks that wait for an
 * operation, matched by operation id. An operation enters through enqueue(), its caller registers
 * with onOutcome(), polls hand it to the studio, and an acknowledgement in a later poll removes it
 * and calls the waiter. There is no clean-up timer: calls that look up or add projects first drop
 * what has expired. Callbacks may call back into this object, so entries are removed before a
 * callback runs and references are not trusted after it.
 */
#include "relay_state.h"

#include "core/secure_random.h"

#include <algorithm>

namespace reelwick::relay {

namespace {
// A missing key and an explicit null look the same to callers. The null is static so that the
// returned reference stays valid.
const Json& field(const Json& body, const char* key)
{
    static const Json missing;
    auto found = body.find(key);
    return found == body.end() ? missing : *found;
}

std::string text(const Json& body, const char* key)
{
    const Json& value = field(body, key);
    if (!value.is_string()) throw RelayError(400, std::string("\"") + key + "\" must be a text");
    return value.get<std::string>();
}

// A snapshot without a usable name is accepted, and the project's name is then empty.
std::string nameOf(const Json& snapshot)
{
    auto name = snapshot.find("name");
    return name != snapshot.end() && name->is_string() ? name->get<std::string>() : std::string();
}
} // namespace

RelayState::RelayState(RelayLimits limits)
    : m_limits(limits)
{
}

// The ids are copied first, as erasing the project destroys its queue. Callbacks run last and find
// the project already gone.
void RelayState::forget(std::map<std::string, Project>::iterator project)
{
    std::vector<std::string> operations;
    for (const Operation& operation : project->second.queue)
        operations.push_back(operation.id);
    m_projects.erase(project);
    for (const std::string& id : operations)
        finish(id, Outcome::gone);
}

void RelayState::forgetStale()
{
    const auto now = Clock::now();
    for (auto it = m_projects.begin(); it != m_projects.end();) {
        if (now - it->second.lastSeen > m_limits.forgetAfter) {
            // The iterator moves on before forget() erases the entry it pointed to; erasing from a
            // std::map leaves other iterators valid.
            forget(it++);
            continue;
        }
        // Only operations with a dropAt can go, and stopWaiting() has already ended their waiters,
        // so there is nobody to tell here.
        std::erase_if(it->second.queue,
            [now](const Operation& operation) { return operation.dropAt && *operation.dropAt <= now; });
        ++it;
    }
}

RelayState::Project& RelayState::known(const std::string& id)
{
    auto found = m_projects.find(id);
    if (found == m_projects.end())
        throw RelayError(410, "no such project: it was closed or has not polled for a while");
    return found->second;
}

// Without a waiter nothing happens, so a second outcome for the same id is ignored. The callback
// is taken out of the map before it runs, which keeps it to one call even if it comes back here.
void RelayState::finish(const std::string& operationId, Outcome outcome)
{
    auto waiter = m_waiters.find(operationId);
    if (waiter == m_waiters.end()) return;
    Done done = std::move(waiter->second);
    m_waiters.erase(waiter);
    done(outcome);
}

Json RelayState::device(const Json& body)
{
    if (!body.is_object()) throw RelayError(400, "the body must be a JSON object");
    const std::string action = text(body, "action");
    // Runs before the lookup, so a poll that comes too late gets 410 instead of reviving its
    // project, and expired projects free their places before an open is counted.
    forgetStale();
    if (action == "open") {
        const Json& snapshot = field(body, "snapshot");
        if (!snapshot.is_object()) throw RelayError(400, "\"snapshot\" must be an object");
        const std::string revision = text(body, "revision");
        if (m_projects.size() >= m_limits.projects)
            throw RelayError(429, "too many projects are connected; close one in the studio first");
        const std::string id = secureRandomHex(16);
        m_projects[id] = Project { nameOf(snapshot), revision, std::make_shared<const Json>(snapshot),
            Clock::now(), {} };
        return Json { { "project_id", id } };
    }
    const std::string id = text(body, "project_id");
    if (action == "close") {
        // Closing an unknown project succeeds, so a repeated close does no harm. Operations still
        // queued end as gone.
        if (auto found = m_projects.find(id); found != m_projects.end()) forget(found);
        return Json::object();
    }
    if (action != "poll") throw RelayError(400, "unknown action: " + action);
    Project& project = known(id);
    const std::string revision = text(body, "revision");
    const Json& snapshot = field(body, "snapshot");
    const Json& ack = field(body, "ack");
    const Json& ok = field(body, "ok");
    // The whole poll is checked before anything changes: a malformed one does not even refresh
    // lastSeen.
    if (!snapshot.is_null() && !snapshot.is_object()) throw RelayError(400, "\"snapshot\" must be an object");
    if (!ack.is_null() && (!ack.is_string() || !ok.is_boolean()))
        throw RelayError(400, "\"ack\" must be a text with a boolean \"ok\"");
    project.lastSeen = Clock::now();
    if (snapshot.is_object()) {
        // A new object replaces the old one, so a ProjectInfo handed out earlier keeps the
        // snapshot it was given.
        project.snapshot = std::make_shared<const Json>(snapshot);
        project.name = nameOf(snapshot);
        // Stored only together with its snapshot, so the two stay a pair.
        project.revision = revision;
    }
    if (ack.is_string()) {
        const std::string acknowledged = ack.get<std::string>();
        auto& queue = project.queue;
        // An acknowledgement of an operation that is no longer queued, such as a repeated one, is
        // ignored.
        auto found = std::find_if(queue.begin(), queue.end(),
            [&](const Operation& operation) { return operation.id == acknowledged; });
        if (found != queue.end()) {
            queue.erase(found);
            finish(acknowledged, ok.get<bool>() ? Outcome::applied : Outcome::rejected);
        }
    }
    // `finish` ran the assistant's answer; look the project up again rather than trust the reference.
    Project& current = known(id);
    // With "r1" stored, a poll that reports "r2" without a snapshot gets need_snapshot and no
    // operation; once the snapshot has come with "r2", operations are handed out again.
    if (!snapshot.is_object() && revision != current.revision) return Json { { "need_snapshot", true } };
    Json reply = Json::object();
    if (!current.queue.empty()) {
        // The operation stays in the queue, so each poll repeats it under the same id until it is
        // acknowledged, and a lost reply costs nothing.
        const Operation& next = current.queue.front();
        reply["operation"] = Json { { "id", next.id }, { "revision", next.revision }, { "name", next.name },
            { "arguments", next.arguments } };
    }
    return reply;
}

std::vector<ProjectInfo> RelayState::projects()
{
    forgetStale();
    std::vector<ProjectInfo> list;
    for (const auto& [id, project] : m_projects)
        list.push_back({ id, project.name, project.revision, project.snapshot });
    return list;
}

ProjectInfo RelayState::project(const std::string& id)
{
    forgetStale();
    auto found = m_projects.find(id);
    if (found == m_projects.end())
        throw RelayError(404, "no such project: call list_projects for the open ones");
    return { id, found->second.name, found->second.revision, found->second.snapshot };
}

std::string RelayState::enqueue(
    const std::string& projectId, const std::string& revision, const std::string& name, Json arguments)
{
    // Has to come before the lookup, because it may erase the very project that is asked for.
    forgetStale();
    auto found = m_projects.find(projectId);
    if (found == m_projects.end())
        throw RelayError(404, "no such project: call list_projects for the open ones");
    // Operations whose caller stopped waiting still count until they are acknowledged or dropped.
    if (found->second.queue.size() >= m_limits.operationsPerProject)
        throw RelayError(429,
            "the studio has too many requests of this project waiting; try again once it has taken them up");
    const std::string id = secureRandomHex(12);
    found->second.queue.push_back({ id, revision, name, std::move(arguments), std::nullopt });
    // No waiter exists yet. The caller passes this id to onOutcome() straight away, as an outcome
    // that comes earlier is lost.
    return id;
}

void RelayState::onOutcome(const std::string& operationId, Done done)
{
    m_waiters[operationId] = std::move(done);
}

void RelayState::stopWaiting(const std::string& operationId)
{
    // If the outcome came first, the waiter is gone and a late timer changes nothing.
    if (!m_waiters.count(operationId)) return;
    // The operation stays queued for unclaimedLifetime, 60 seconds by default, and the studio may
    // still take it up in that time.
    for (auto& [id, project] : m_projects)
        for (Operation& operation : project.queue)
            if (operation.id == operationId) operation.dropAt = Clock::now() + m_limits.unclaimedLifetime;
    // Called after the loop, since the callback may change m_projects.
    finish(operationId, Outcome::pending);
}

} // namespace reelwick::relay
