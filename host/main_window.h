// The main window: the studio's whole interface inside, the menu bar around it in the interface
// language, and the host side of the "studio/preferences" channel.
#pragma once

#include "platform/messenger.h"

#include <QMainWindow>
#include <optional>

class QQuickView;

namespace reelwick {
class StudioApp;
}

namespace reelwick::host {

// The question before closing while a render or export is writing.
extern const char* const quitDuringExport;

class ProjectDocuments;
class MovieEditor;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(Messenger& messenger, ProjectDocuments& documents, QWidget* parent = nullptr);
    ~MainWindow() override;

    StudioApp* studio() const { return m_studio; }
    QQuickView* view() const { return m_view; }

    // The window frame for a screen's available area: at most 1320 × 860, centred.
    static QRect initialFrame(const QRect& available);

public slots:
    // The Settings item: asks the studio for its profile screen.
    void showProfile();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void handlePreferences(const MethodCall& call, const Responder& respond);
    void sendKey(int key, Qt::KeyboardModifiers modifiers);

    std::optional<MethodChannel> m_preferences;
    QQuickView* m_view = nullptr;
    StudioApp* m_studio = nullptr;
    MovieEditor* m_movieEditor = nullptr;
};

} // namespace reelwick::host
