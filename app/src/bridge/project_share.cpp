/*
 * Mirrors an edit timeline to a relay through repeated JSON POSTs and carries operations back.
 * start() opens a relay project and arms the timer, each tick runs _poll(), and stop() or
 * dispose() closes the project; all of them talk through _send(). A poll takes out the current
 * revision and a waiting acknowledgement, and an operation it brings back is applied on the spot
 * or handed to runExport(). The session or the object can vanish while a coroutine is suspended,
 * so members are used again only after a QPointer check, and poll and export results count only
 * for the connection they began with.
 */
#include "bridge/project_share.h"

#include "core/errors.h"
#include "platform/detached.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <qcoro/qcorosignal.h>

namespace reelwick {

const char* const shareConnected = "MCP подключён";
const char* const shareWaiting = "MCP ждёт соединения";
const char* const shareEnded = "Сеанс MCP завершён";

ProjectShare::ProjectShare(Address address, Token token, QObject* parent)
    : QObject(parent)
    , m_address(std::move(address))
    , m_token(std::move(token))
    , m_network(new QNetworkAccessManager(this))
{
    m_timer.setInterval(pollIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { startDetached(_poll(), "Polling the relay"); });
}

ProjectShare::~ProjectShare()
{
    m_disposed = true;
}

void ProjectShare::notify()
{
    if (!m_disposed) emit changed();
}

QCoro::Task<Json> ProjectShare::_send(Json body)
{
    const std::optional<QString> token = m_token ? m_token() : std::nullopt;
    if (!token || token->isEmpty()) throw FormatError();
    QNetworkRequest request(m_address());
    request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=utf-8"));
    // A redirect then arrives as its own 3xx status and fails the check for 200, so the token is
    // not sent on to another address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QPointer<QNetworkReply> reply = m_network->post(request, QByteArray::fromStdString(writeJson(body)));
    // One limit for the whole exchange, sending and reading included.
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5 % early
    bool timedOut = false;
    connect(&limit, &QTimer::timeout, reply, [&timedOut, reply] {
        timedOut = true;
        if (reply) reply->abort();
    });
    limit.start(exchangeLimitMs);
    bool tooLarge = false;
    // `total` is -1 while the length is unknown, so such a reply passes until `received` itself
    // crosses the limit; a declared length over the limit aborts at the first progress signal.
    connect(reply, &QNetworkReply::downloadProgress, reply, [&tooLarge, reply](qint64 received, qint64 total) {
        if (received <= replyLimitBytes && total <= replyLimitBytes) return;
        tooLarge = true;
        reply->abort();
    });
    if (!reply->isFinished()) co_await qCoro(reply.data(), &QNetworkReply::finished);
    limit.stop();
    // The network manager owns the reply, which may be gone after the wait. From here on only
    // locals are used, so this part does not depend on the object still existing.
    if (!reply) throw StateFailure("the exchange was dropped");
    reply->deleteLater();
    if (timedOut) throw StateFailure("the relay did not answer in time");
    if (tooLarge) throw StateFailure("the relay's reply is too large");
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) throw StateFailure("the relay cannot be reached");
    // The message is the bare number, because _poll() compares it with "403", "404" and "410".
    if (status.toInt() != 200) throw StateFailure(std::to_string(status.toInt()));
    const QByteArray text = reply->readAll();
    // An empty body counts as an object without fields, so a poll answered this way simply finds
    // no operation.
    if (text.trimmed().isEmpty()) co_return Json::object();
    Json reply_ = readJson(text.toStdString());
    if (!reply_.is_object()) throw FormatError();
    co_return reply_;
}

QCoro::Task<> ProjectShare::start(
    EditTimeline* timeline, CanApply canApply, OnApplied onApplied, OnExport onExport)
{
    QPointer<ProjectShare> self(this);
    m_timeline = timeline;
    m_canApply = std::move(canApply);
    m_onApplied = std::move(onApplied);
    m_onExport = std::move(onExport);
    const Json snapshot = mcpSnapshot(*m_timeline, m_sharedMedia);
    const std::string current = revision(snapshot);
    // The open exchange carries this snapshot, so the first poll leaves it out unless the timeline
    // has changed since.
    m_sentRevision = current;
    const Json body { { "action", "open" }, { "snapshot", snapshot }, { "revision", current } };
    const Json reply = co_await _send(body);
    if (!self) co_return;
    const Json* id = fieldOrNull(reply, "project_id");
    // Disposed while the open was under way: stop() found no relay project to close then, so the
    // one just opened is closed here.
    if (m_disposed) {
        if (id && id->is_string()) {
            const Json close { { "action", "close" }, { "project_id", *id } };
            try {
                co_await _send(close);
            } catch (const std::exception&) {
                // Closing is a courtesy to the relay.
            }
        }
        co_return;
    }
    if (!id || !id->is_string()) throw FormatError();
    m_relayProject = QString::fromStdString(id->get<std::string>());
    // Acknowledgements and exports of an earlier session mean nothing to the new project.
    m_pendingAck.reset();
    m_exportId.reset();
    m_status = QString::fromUtf8(shareConnected);
    notify();
    m_timer.start();
}

QCoro::Task<> ProjectShare::_poll()
{
    // Ticks come every 3 s but an exchange may take 12 s, so ticks that fall into a running poll
    // return here instead of overlapping it.
    if (m_polling || m_disposed || !m_relayProject || !m_timeline) co_return;
    QPointer<ProjectShare> self(this);
    m_polling = true;
    const QString connection = *m_relayProject;
    try {
        const Json snapshot = mcpSnapshot(*m_timeline, m_sharedMedia);
        const std::string current = revision(snapshot);
        Json body { { "action", "poll" }, { "project_id", connection.toStdString() }, { "revision", current } };
        if (current != m_sentRevision) body["snapshot"] = snapshot;
        // Remembers which acknowledgement this exchange carries. If an export ends meanwhile,
        // runExport() sets m_pendingAck to an id not sent yet; it differs from this copy, so it
        // survives the reset below and goes out with the next poll.
        std::optional<QString> acknowledged = m_pendingAck;
        if (acknowledged) {
            body["ack"] = acknowledged->toStdString();
            body["ok"] = m_lastOk;
        }
        Json reply = co_await _send(body);
        if (!self) co_return;
        const Json* needSnapshot = fieldOrNull(reply, "need_snapshot");
        if (needSnapshot && needSnapshot->is_boolean() && needSnapshot->get<bool>() && !m_disposed) {
            // The same body goes out again, acknowledgement included, and its reply replaces the
            // first one.
            Json again = body;
            again["snapshot"] = snapshot;
            reply = co_await _send(again);
            if (!self) co_return;
        }
        if (!m_disposed && m_relayProject == connection) {
            m_sentRevision = current;
            if (m_pendingAck && m_pendingAck == acknowledged) m_pendingAck.reset();
            m_status = QString::fromUtf8(shareConnected);
            const Json* operation = fieldOrNull(reply, "operation");
            // While an export runs, an outcome is still unsent or the editor refuses changes, the
            // operation is neither run nor acknowledged.
            if (operation && !m_exportId && !m_pendingAck && m_canApply && m_canApply()) {
                const std::optional<std::string> id = textField(*operation, "id");
                if (!id) throw TypeError("the operation has no id");
                m_pendingAck = QString::fromStdString(*id);
                // Failure is recorded before anything is tried, so a stale revision, an unknown
                // name or an exception below is acknowledged as not ok.
                m_lastOk = false;
                const std::optional<std::string> base = textField(*operation, "revision");
                const std::optional<std::string> name = textField(*operation, "name");
                const Json* arguments = fieldOrNull(*operation, "arguments");
                // Computed afresh, because the user may have edited during the exchange: an
                // operation based on the revision before that edit no longer matches and is not
                // applied.
                if (base == revision(mcpSnapshot(*m_timeline, m_sharedMedia))) {
                    if (name == "apply_timeline") {
                        applyRemote(*m_timeline, m_sharedMedia, arguments ? *arguments : Json::object());
                        if (m_onApplied) co_await m_onApplied();
                        if (!self) co_return;
                        m_lastOk = true;
                    } else if (name == "request_export") {
                        // The outcome is not known yet, so the id moves out of m_pendingAck until
                        // runExport() puts it back. Polling goes on meanwhile.
                        m_exportId = m_pendingAck;
                        m_pendingAck.reset();
                        const std::optional<std::string> format
                            = arguments ? textField(*arguments, "format") : std::nullopt;
                        startDetached(runExport(*m_exportId, QString::fromStdString(format.value_or("")), connection),
                            "Exporting for the assistant");
                    }
                }
            }
        }
    } catch (const StateFailure& failure) {
        if (!self) co_return;
        const std::string code = failure.what();
        // These three statuses end the session and stop the timer; after other failures the timer
        // keeps running and the next tick tries again.
        if (!m_disposed && m_relayProject == connection && (code == "403" || code == "404" || code == "410")) {
            m_timer.stop();
            m_relayProject.reset();
            m_status = QString::fromUtf8(shareEnded);
        } else if (!m_disposed && m_relayProject == connection) {
            m_status = QString::fromUtf8(shareWaiting);
        }
    } catch (const std::exception&) {
        if (!self) co_return;
        if (!m_disposed && m_relayProject == connection) m_status = QString::fromUtf8(shareWaiting);
    }
    if (!self) co_return;
    m_polling = false;
    notify();
}

QCoro::Task<> ProjectShare::runExport(QString id, QString format, QString connection)
{
    QPointer<ProjectShare> self(this);
    bool outcome = false;
    try {
        if (m_onExport) outcome = co_await m_onExport(format);
    } catch (const std::exception&) {
        outcome = false;
    }
    // A result is dropped when its session was stopped or replaced during the export, so it cannot
    // be acknowledged to another project.
    if (!self || m_disposed || m_relayProject != connection || m_exportId != id) co_return;
    m_lastOk = outcome;
    m_pendingAck = id;
    m_exportId.reset();
}

QCoro::Task<> ProjectShare::stop()
{
    QPointer<ProjectShare> self(this);
    // Taken out before the wait: a poll still in flight sees a different connection and ignores
    // its reply, and a second stop() sends no second close.
    const std::optional<QString> project = std::exchange(m_relayProject, std::nullopt);
    m_timer.stop();
    if (project) {
        const Json close { { "action", "close" }, { "project_id", project->toStdString() } };
        try {
            co_await _send(close);
        } catch (const std::exception&) {
            // The relay forgets projects that stop polling.
        }
    }
    if (!self) co_return;
    m_status.clear();
    notify();
}

void ProjectShare::dispose()
{
    if (m_disposed) return;
    m_disposed = true;
    disconnect(this, &ProjectShare::changed, nullptr, nullptr);
    QPointer<ProjectShare> self(this);
    // The pointer is a parameter, not a capture, because parameters live in the coroutine's frame
    // while captures would die with the lambda when dispose() returns. The network is released
    // only after the close exchange, which needs it.
    auto ending = [](QPointer<ProjectShare> self) -> QCoro::Task<> {
        co_await self->stop();
        if (self) self->m_network->deleteLater();
    };
    startDetached(ending(self), "Ending the relay session");
}

} // namespace reelwick
