// The project's assistant: the user's own AI connected through the relay to the timeline being edited.
// It offers itself only with an access token; its session is made on the first connect and ended for
// good when the screen closes.
#pragma once

#include "bridge/project_share.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

namespace reelwick {

class ProjectAssistant : public QObject {
    Q_OBJECT

public:
    ProjectAssistant(ProjectShare::Address address, ProjectShare::Token token, QObject* parent = nullptr);

    // There is an access token.
    bool available() const;
    bool connected() const { return m_share && m_share->connected(); }
    // The session's status in the interface language; "MCP" before there is one.
    QString status() const;
    // The session; null before the first connect.
    ProjectShare* share() const { return m_share; }
    // The media the assistant was shown: it may put any of them back.
    const SharedMedia* sharedMedia() const { return m_share ? &m_share->sharedMedia() : nullptr; }

    // Opens a session over `timeline`; fails with the relay's error.
    QCoro::Task<> start(EditTimeline* timeline, ProjectShare::CanApply canApply,
        ProjectShare::OnApplied onApplied, ProjectShare::OnExport onExport);
    QCoro::Task<> stop();
    // Ends the session for good; nothing is reported after this.
    void end();

signals:
    void changed();

private:
    ProjectShare::Address m_address;
    ProjectShare::Token m_token;
    QPointer<ProjectShare> m_share;
};

} // namespace reelwick
