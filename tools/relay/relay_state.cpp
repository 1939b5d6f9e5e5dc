#include "relay_state.h"

#include "core/secure_random.h"

namespace reelwick::relay {

namespace {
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
} // namespace

RelayState::RelayState(std::chrono::seconds forgetAfter)
    : m_forgetAfter(forgetAfter)
{
}

void RelayState::forgetIdle()
{
    const auto now = Clock::now();
    for (auto it = m_projects.begin(); it != m_projects.end();)
        it = now - it->second.lastSeen > m_forgetAfter ? m_projects.erase(it) : std::next(it);
}

RelayState::Project& RelayState::known(const std::string& id)
{
    auto found = m_projects.find(id);
    if (found == m_projects.end()) throw RelayError(410, "no such project: it was closed or has not polled for a while");
    return found->second;
}

Json RelayState::device(const Json& body)
{
    if (!body.is_object()) throw RelayError(400, "the body must be a JSON object");
    const std::string action = text(body, "action");
    std::lock_guard lock(m_mutex);
    forgetIdle();
    if (action == "open") {
        const Json& snapshot = field(body, "snapshot");
        if (!snapshot.is_object()) throw RelayError(400, "\"snapshot\" must be an object");
        Project project { text(body, "revision"), snapshot, Clock::now(), {} };
        const std::string id = secureRandomHex(16);
        m_projects[id] = std::move(project);
        return Json { { "project_id", id } };
    }
    const std::string id = text(body, "project_id");
    if (action == "close") {
        m_projects.erase(id);
        return Json::object();
    }
    if (action != "poll") throw RelayError(400, "unknown action: " + action);
    Project& project = known(id);
    const std::string revision = text(body, "revision");
    const Json& snapshot = field(body, "snapshot");
    const Json& ack = field(body, "ack");
    const Json& ok = field(body, "ok");
    if (!snapshot.is_null() && !snapshot.is_object()) throw RelayError(400, "\"snapshot\" must be an object");
    if (!ack.is_null() && (!ack.is_string() || !ok.is_boolean()))
        throw RelayError(400, "\"ack\" must be a text with a boolean \"ok\"");
    project.lastSeen = Clock::now();
    if (ack.is_string()) {
        const std::string acknowledged = ack.get<std::string>();
        auto& queue = project.queue;
        for (auto it = queue.begin(); it != queue.end(); ++it)
            if (it->id == acknowledged) {
                queue.erase(it);
                m_outcomes[acknowledged] = ok.get<bool>();
                m_acknowledged.notify_all();
                break;
            }
    }
    if (snapshot.is_object()) {
        project.snapshot = snapshot;
        project.revision = revision;
    } else if (revision != project.revision) {
        return Json { { "need_snapshot", true } };
    }
    Json reply = Json::object();
    if (!project.queue.empty()) {
        const Operation& next = project.queue.front();
        reply["operation"]
            = Json { { "id", next.id }, { "revision", next.revision }, { "name", next.name }, { "arguments", next.arguments } };
    }
    return reply;
}

std::vector<ProjectInfo> RelayState::projects()
{
    std::lock_guard lock(m_mutex);
    forgetIdle();
    std::vector<ProjectInfo> list;
    const auto now = Clock::now();
    for (const auto& [id, project] : m_projects) {
        const Json* name = project.snapshot.is_object() ? fieldOrNull(project.snapshot, "name") : nullptr;
        list.push_back({ id, name && name->is_string() ? name->get<std::string>() : "", project.revision,
            project.snapshot, std::chrono::duration<double>(now - project.lastSeen).count() });
    }
    return list;
}

ProjectInfo RelayState::project(const std::string& id)
{
    for (ProjectInfo& info : projects())
        if (info.id == id) return info;
    throw RelayError(404, "no such project: call list_projects for the open ones");
}

std::string RelayState::enqueue(
    const std::string& projectId, const std::string& revision, const std::string& name, Json arguments)
{
    std::lock_guard lock(m_mutex);
    forgetIdle();
    auto found = m_projects.find(projectId);
    if (found == m_projects.end()) throw RelayError(404, "no such project: call list_projects for the open ones");
    const std::string id = secureRandomHex(12);
    found->second.queue.push_back({ id, revision, name, std::move(arguments) });
    return id;
}

Outcome RelayState::wait(const std::string& operationId, std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    const bool done = m_acknowledged.wait_for(lock, limit, [&] { return m_outcomes.count(operationId) > 0; });
    if (!done) return Outcome::pending;
    const bool ok = m_outcomes[operationId];
    m_outcomes.erase(operationId); // each outcome is read once
    return ok ? Outcome::applied : Outcome::rejected;
}

} // namespace reelwick::relay
