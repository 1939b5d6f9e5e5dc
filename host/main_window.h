// The main window: the studio's whole interface inside, the menu bar around it in the interface
// language, and the host side of the "studio/preferences" channel.
#pragma once

#include "platform/messenger.h"

#include <QMainWindow>
#include <qcoro/qcorotask.h>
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

    // Quitting in any way (the menu, Ctrl+Q, the window's close button, a logout) comes here: a
    // running export is asked about, every waiting and running save of the projects ends, and only
    // then does the window close.
    void requestQuit() { close(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool exportsRunning() const;
    QCoro::Task<> settleThenClose();
    void buildMenus();
    void handlePreferences(const MethodCall& call, const Responder& respond);
    void sendKey(int key, Qt::KeyboardModifiers modifiers);
    // Hands the keyboard from the window to the scene it shows, asking again until the scene has it.
    void passKeyboardToScene(int attempts);

    std::optional<MethodChannel> m_preferences;
    QQuickView* m_view = nullptr;
    StudioApp* m_studio = nullptr;
    MovieEditor* m_movieEditor = nullptr;
    bool m_quitApproved = false; // a running export was asked about and may be stopped
    bool m_settling = false;
};

} // namespace reelwick::host
