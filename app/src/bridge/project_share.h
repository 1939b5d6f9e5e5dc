// The relay session of one open project: the studio opens a relay project with a snapshot of its
// timeline, then polls every 3 seconds, sending a new snapshot whenever the timeline changed and
// taking at most one operation per poll from the user's assistant (replace the timeline, or export
// it); each operation's outcome is acknowledged on the next poll. Only names, durations and the
// timeline's structure leave the machine. The access token is never logged or shown.
#pragma once

#include "bridge/snapshot.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace reelwick {

extern const char* const shareConnected; // "MCP подключён"
extern const char* const shareWaiting; // "MCP ждёт соединения"
extern const char* const shareEnded; // "Сеанс MCP завершён"

class ProjectShare : public QObject {
    Q_OBJECT
public:
    // The relay's device endpoint and the access token, asked at every exchange.
    using Address = std::function<QUrl()>;
    using Token = std::function<std::optional<QString>()>;
    using CanApply = std::function<bool()>;
    using OnApplied = std::function<QCoro::Task<>()>;
    using OnExport = std::function<QCoro::Task<bool>(QString format)>;

    static constexpr int pollIntervalMs = 3000;
    static constexpr int exchangeLimitMs = 12000;
    // A reply larger than this is refused as it arrives, never held whole: a snapshot reply is small.
    static constexpr qint64 replyLimitBytes = 64 * 1024 * 1024;

    ProjectShare(Address address, Token token, QObject* parent = nullptr);
    ~ProjectShare() override;

    // Opens a relay project for `timeline`, which must outlive the session; fails with the failure of
    // the open exchange.
    QCoro::Task<> start(EditTimeline* timeline, CanApply canApply, OnApplied onApplied, OnExport onExport);
    QCoro::Task<> stop();
    // Ends the object for good: stops, then lets go of the network.
    void dispose();

    // One POST; the reply object. Fails with FormatError("") without a token, StateFailure("<status>")
    // for a status other than 200, and a failure of its own for the network, the time limit or a reply
    // that is no JSON object.
    QCoro::Task<Json> _send(Json body);
    // One tick of the poll timer.
    QCoro::Task<> _poll();
    bool polling() const { return m_timer.isActive(); }

    const QString& status() const { return m_status; }
    const std::optional<QString>& relayProject() const { return m_relayProject; }
    bool connected() const { return m_relayProject.has_value(); }
    const SharedMedia& sharedMedia() const { return m_sharedMedia; }

signals:
    // The status or the connection changed.
    void changed();

private:
    QCoro::Task<> runExport(QString id, QString format, QString connection);
    void notify();

    Address m_address;
    Token m_token;
    QNetworkAccessManager* m_network;
    QTimer m_timer;
    EditTimeline* m_timeline = nullptr;
    CanApply m_canApply;
    OnApplied m_onApplied;
    OnExport m_onExport;
    std::optional<QString> m_relayProject;
    std::optional<QString> m_pendingAck;
    bool m_lastOk = false;
    std::string m_sentRevision;
    std::optional<QString> m_exportId;
    bool m_polling = false;
    bool m_disposed = false;
    SharedMedia m_sharedMedia;
    QString m_status;
};

} // namespace reelwick
