// The main window: the studio's whole interface inside, the menu bar around it, and the host side of
// the "studio/preferences" channel.
#pragma once

#include "platform/messenger.h"

#include <QMainWindow>
#include <optional>

class QQuickView;

namespace reelwick {
class StudioApp;
}

namespace reelwick::host {

class ProjectDocuments;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(Messenger& messenger, ProjectDocuments& documents, QWidget* parent = nullptr);

    StudioApp* studio() const { return m_studio; }
    QQuickView* view() const { return m_view; }

private:
    void handlePreferences(const MethodCall& call, const Responder& respond);

    Messenger& m_messenger;
    std::optional<MethodChannel> m_preferences;
    QQuickView* m_view = nullptr;
    StudioApp* m_studio = nullptr;
};

} // namespace reelwick::host
