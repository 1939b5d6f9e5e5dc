/*
 * Builds the studio's main window and decides when it may close. The constructor sets the frame,
 * the dark palette, the menus and the host channels, and only then starts the studio in an
 * embedded Quick view over the same messenger. Menu commands reach the studio as a channel
 * notification or as key events for its focused item. A close can take several passes through
 * closeEvent: m_quitApproved carries the user's consent between them, and m_settling turns closes
 * away while settleThenClose waits for the saves.
 */
#include "main_window.h"

#include "core/texts.h"
#include "platform/detached.h"
#include "platform/staging.h"

#include <QMessageBox>
#include <QPushButton>

#include "studio/studio_app.h"
#include "menu_titles.h"
#include "movie_editor.h"
#include "project_documents.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <algorithm>

namespace reelwick::host {

const char* const quitDuringExport = "Экспорт ещё идёт. Прервать его и закрыть студию?";

namespace {
const QString geometryKey = QStringLiteral("StudioMain/geometry");
}

QRect MainWindow::initialFrame(const QRect& available)
{
    // An area of 1920 × 1040 at the origin gives 1320 × 860 with its corner at (300, 90); one of
    // 1280 × 800 is filled whole.
    QSize size(std::min(available.width(), 1320), std::min(available.height(), 860));
    QRect frame(QPoint(), size);
    frame.moveCenter(available.center());
    return frame;
}

MainWindow::MainWindow(Messenger& messenger, ProjectDocuments& documents, QWidget* parent)
    : QMainWindow(parent)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    setGeometry(initialFrame(screen ? screen->availableGeometry() : QRect(0, 0, 1440, 900)));
    // The store is found by the organization and application names, which main sets before it
    // makes the window. A stored frame replaces the centred one set above.
    QSettings settings;
    if (settings.contains(geometryKey)) restoreGeometry(settings.value(geometryKey).toByteArray());
    setMinimumSize(390, 620);
    setWindowTitle(QStringLiteral("Reelwick Studio"));
    // The dark appearance whatever the desktop's setting: window, menu bar and menus.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QPalette dark;
    const QColor background = QColor::fromRgbF(0.055f, 0.063f, 0.075f);
    const QColor surface(0x17, 0x1A, 0x1F), text(0xF2, 0xF3, 0xF5), accent(0xFF, 0x8A, 0x3D);
    dark.setColor(QPalette::Window, background);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, surface);
    dark.setColor(QPalette::AlternateBase, background);
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, surface);
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::Highlight, accent);
    dark.setColor(QPalette::HighlightedText, QColor(0x1A, 0x12, 0x06));
    // The calls above name no colour group and so set the disabled one too: these dimmer texts
    // must come after them. darker(180) divides the brightness by 1.8, so 245 becomes 136.
    dark.setColor(QPalette::Disabled, QPalette::Text, text.darker(180));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, text.darker(180));
    dark.setColor(QPalette::Disabled, QPalette::WindowText, text.darker(180));
    QApplication::setPalette(dark);
    setAutoFillBackground(true);
    buildMenus();

    m_preferences.emplace(messenger, channels::preferences, Side::Host);
    // The handler is kept by the channel, so it reaches the window through a guarded pointer. With
    // the window gone, the caller still gets an answer.
    QPointer<MainWindow> self(this);
    m_preferences->setHandler([self](const MethodCall& call, const Responder& respond) {
        if (call.method != QLatin1String("language") || !call.argument.isText()) {
            respond.notImplemented();
            return;
        }
        if (self)
            self->handlePreferences(call, respond);
        else
            respond.success();
    });
    m_movieEditor = new MovieEditor(this);
    m_movieEditor->registerChannels(messenger, documents);

    m_view = new QQuickView();
    QWidget* container = QWidget::createWindowContainer(m_view, this);
    container->setMinimumSize(390, 620);
    // The studio's keys go to the scene: it is what takes the focus whenever the window does.
    container->setFocusPolicy(Qt::StrongFocus);
    setCentralWidget(container);
    setFocusProxy(container);
    container->setFocus();
    // Whenever the keyboard comes to this window (the desktop made it active, a dialog or menu
    // closed, the window manager focused it again), it goes on to the scene at once: no click is
    // needed before the keys work.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
        if (focus && focus == windowHandle()) passKeyboardToScene(10);
    });
    m_studio = runStudio(*m_view, messenger);
}

MainWindow::~MainWindow()
{
    if (m_preferences) m_preferences->removeHandler();
}

bool MainWindow::exportsRunning() const
{
    // A staging folder of this process in use means a render or export is still writing; the
    // movie editor's Apply renders its preview without one.
    return !ownStaging(stagingRecordFile()).isEmpty() || (m_movieEditor && m_movieEditor->runningExports() > 0);
}

void MainWindow::passKeyboardToScene(int attempts)
{
    // Once the scene's window has the focus, focusWindow is no longer this one and the retries
    // end; another window taking over ends them too. Starting from 10, requests go out at 0, 100,
    // … 900 ms at most.
    if (!m_view || !m_view->isVisible() || QGuiApplication::focusWindow() != windowHandle() || attempts <= 0) return;
    m_view->requestActivate();
    // The display may pass over a request made while the window is still being mapped or focused
    // by the window manager: asked again a moment later.
    QTimer::singleShot(100, this, [this, attempts] { passKeyboardToScene(attempts - 1); });
}

// A close goes through when nothing is settling, exports have ended or are given up, and no save
// is pending. The question comes before the saves, so a user who stays has set nothing in motion.
void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_settling) {
        event->ignore();
        return;
    }
    if (!m_quitApproved && exportsRunning()) {
        QMessageBox question(QMessageBox::Question, windowTitle(),
            reelwick::tr(QString::fromUtf8(quitDuringExport)), QMessageBox::NoButton, this);
        question.setObjectName(QStringLiteral("quitQuestion"));
        QPushButton* stay = question.addButton(reelwick::tr(QStringLiteral("Отмена")), QMessageBox::RejectRole);
        QPushButton* quit = question.addButton(reelwick::tr(QStringLiteral("Закрыть")), QMessageBox::AcceptRole);
        // Enter keeps the export going and Escape counts as the reject button, so just the quit
        // button passes the check below.
        question.setDefaultButton(stay);
        question.exec();
        if (question.clickedButton() != quit) {
            event->ignore();
            return;
        }
        // Remembered because the saves below may put this close off: the later one then does not
        // ask again.
        m_quitApproved = true;
    }
    if (m_studio && m_studio->savesPending()) {
        // This close is refused; settleThenClose asks for a new one, which meets the same checks,
        // so a save begun meanwhile starts another round.
        event->ignore();
        startDetached(settleThenClose(), "Saving the projects before quitting");
        return;
    }
    m_quitApproved = false;
    QSettings().setValue(geometryKey, saveGeometry());
    QMainWindow::closeEvent(event);
}

QCoro::Task<> MainWindow::settleThenClose()
{
    // The window can be destroyed while the coroutine is suspended, so this is checked before a
    // member is touched again.
    QPointer<MainWindow> self(this);
    m_settling = true;
    // A short save ends unseen; a longer one says why the window stays.
    QTimer note;
    note.setSingleShot(true);
    connect(&note, &QTimer::timeout, this, [this] {
        m_studio->notices()->show(reelwick::tr(QStringLiteral("Сохраняем изменения…")), 60'000);
    });
    note.start(300);
    co_await m_studio->settle();
    if (!self) co_return;
    note.stop();
    // Must be cleared before the queued close runs, since closeEvent ignores a close while it is
    // set.
    m_settling = false;
    // From the event loop: a close asked for inside the close that started this one is dropped.
    QTimer::singleShot(0, this, &MainWindow::close);
}

void MainWindow::handlePreferences(const MethodCall& call, const Responder& respond)
{
    // The dereference relies on the constructor's handler letting only text through. buildMenus
    // has already connected the Settings item to showProfile; UniqueConnection keeps it at one
    // connection however often the language changes.
    localizeMenu(menuBar()->actions(), *call.argument.asText(), [this](QAction* settings) {
        connect(settings, &QAction::triggered, this, &MainWindow::showProfile, Qt::UniqueConnection);
    });
    respond.success();
}

void MainWindow::showProfile()
{
    if (m_preferences) m_preferences->notify(QStringLiteral("show"));
}

void MainWindow::sendKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Edit commands go to whatever text field of the studio has the focus.
    QObject* target = m_view ? m_view->activeFocusItem() : nullptr;
    if (!target) return;
    // sendEvent delivers before it returns, so the events can live on the stack.
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
}

void MainWindow::buildMenus()
{
    // The object name is the identifier by which localizeMenu finds a title; the English one given
    // here shows until a language call replaces it.
    auto item = [this](QMenu* menu, const char* id, const QString& title, auto&& run) {
        QAction* action = menu->addAction(title);
        action->setObjectName(QString::fromLatin1(id));
        connect(action, &QAction::triggered, this, run);
        return action;
    };
    auto submenu = [this](const char* id, const QString& title) {
        QMenu* menu = menuBar()->addMenu(title);
        if (id) menu->menuAction()->setObjectName(QString::fromLatin1(id));
        return menu;
    };

    QMenu* app = submenu(nullptr, QStringLiteral("Reelwick Studio"));
    QAction* settings = item(app, settingsItemId, "Settings…", &MainWindow::showProfile);
    settings->setShortcut(QKeySequence::Preferences);
    app->addSeparator();
    item(app, "quit", "Quit Reelwick Studio", [this] { requestQuit(); })->setShortcut(QKeySequence::Quit);

    QMenu* edit = submenu("editMenu", "Edit");
    // The edit items replay a key combination and leave its meaning to the focused item. They
    // carry no shortcut, so a typed Ctrl+Z is not claimed by the menu.
    item(edit, "undo", "Undo", [this] { sendKey(Qt::Key_Z, Qt::ControlModifier); });
    item(edit, "redo", "Redo", [this] { sendKey(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); });
    edit->addSeparator();
    item(edit, "cut", "Cut", [this] { sendKey(Qt::Key_X, Qt::ControlModifier); });
    item(edit, "copy", "Copy", [this] { sendKey(Qt::Key_C, Qt::ControlModifier); });
    item(edit, "paste", "Paste", [this] { sendKey(Qt::Key_V, Qt::ControlModifier); });
    item(edit, "delete", "Delete", [this] { sendKey(Qt::Key_Delete, Qt::NoModifier); });
    item(edit, "selectAll", "Select All", [this] { sendKey(Qt::Key_A, Qt::ControlModifier); });

    QMenu* view = submenu("viewMenu", "View");
    item(view, "enterFullScreen", "Enter Full Screen", [this] {
        isFullScreen() ? showNormal() : showFullScreen();
    })->setShortcut(QKeySequence::FullScreen);

    QMenu* window = submenu("windowMenu", "Window");
    item(window, "minimize", "Minimize", [this] { showMinimized(); });
    item(window, "zoom", "Zoom", [this] { isMaximized() ? showNormal() : showMaximized(); });

    QMenu* help = submenu("helpMenu", "Help");
    item(help, "about", "About Reelwick Studio", [this] {
        QMessageBox::about(this, QStringLiteral("Reelwick Studio"),
            QStringLiteral("Reelwick Studio\n\nMove a cut between editors and finish it fast."));
    });
}

} // namespace reelwick::host
