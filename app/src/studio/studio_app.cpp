/*
 * Builds the studio's object tree and runs its start-up as coroutines on the event loop.
 * `runStudio` makes the root, publishes it in `currentRoot`, loads the main page and only then
 * attaches. Attaching installs the channel handlers and starts `_boot`, which loads the profile,
 * sends the language to the host, sets `m_ready` and fetches the host's documents after the next
 * frame. Later host calls arrive at the two handlers and end in the navigator. A coroutine may
 * still be waiting when the root is detached or destroyed, so what it touches after a wait is
 * guarded by a QPointer or `m_attached`.
 */
#include "studio/studio_app.h"

#include "core/errors.h"
#include "studio/language.h"
#include "platform/access_token.h"
#include "playback/engine_player.h"
#include "platform/accessible_actions.h"
#include "platform/browser.h"
#include "platform/detached.h"
#include "platform/motion.h"
#include "screens/profile/profile_screen.h"
#include "screens/project/project_file.h"
#include "screens/movie_editor/thumbnail_provider.h"
#include "studio/service_settings.h"

#include <QCoreApplication>
#include <QEvent>
#include <QJSEngine>
#include <QLocale>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>
#include <QTimer>
#include <QTranslator>

namespace reelwick {

namespace {
// A QPointer, so it falls back to null when the view deletes the root, and `create` then hands QML
// null instead of a dangling object.
QPointer<StudioApp> currentRoot;
const QString& preferencesChannel = channels::preferences;
const QString& documentsChannel = channels::documents;
} // namespace

// The browser is parented to the application, not to this root, because the root keeps only a
// reference to it.
StudioApp::StudioApp(Messenger& messenger, LocalProfile& profile, QObject* parent)
    : StudioApp(messenger, profile, serviceSettings(), *new Browser(QCoreApplication::instance()),
        desktopReducedMotion(), parent)
{
}

// Members are built in the order the header declares them: `m_menu` and `m_home` dereference the
// navigator, panels, dialogs, notices and runner, so those must stay declared above them.
StudioApp::StudioApp(Messenger& messenger, LocalProfile& profile, ServiceSettings& settings, Browser& browser,
    bool reducedMotion, QObject* parent)
    : QObject(parent)
    , m_preferences(messenger, preferencesChannel, Side::Studio)
    , m_documents(messenger, documentsChannel, Side::Studio)
    , m_messenger(messenger)
    , m_profile(profile)
    , m_navigator(new Navigator(this))
    , m_filePanels(new FilePanels(this))
    , m_dialogs(new Dialogs(this))
    , m_notices(new Notices(this))
    , m_ffmpeg(new FFmpegRunner(QStringLiteral("ffmpeg"), QStringLiteral("ffprobe"), this))
    , m_settings(settings)
    , m_browser(browser)
    , m_menu(new StudioMenu(profile, settings, *m_dialogs, *m_notices, browser, this))
    , m_home(new LocalEditorScreen({ *m_navigator, *m_filePanels, *m_dialogs, messenger, *m_ffmpeg },
          localMovieEditor(
              { *m_navigator, *m_dialogs, *m_notices, messenger, *m_ffmpeg, *m_filePanels, studioPlayers() }),
          this))
    , m_reducedMotion(reducedMotion)
    , m_afterNextFrame([](std::function<void()> run) { QTimer::singleShot(0, std::move(run)); })
{
    // Gives a "project" page its controller just from its properties. A page pushed with a
    // "screen" entry keeps the one it brought.
    m_navigator->setPreparer([this](const QString& screen, QVariantMap& properties, int pageId) {
        if (screen == QLatin1String("project") && !properties.contains(QStringLiteral("screen")))
            prepareProjectPage(properties, pageId);
    });
}

void StudioApp::prepareProjectPage(QVariantMap& properties, int pageId)
{
    MovieEditorServices editor { *m_navigator, *m_dialogs, *m_notices, m_messenger, *m_ffmpeg, *m_filePanels,
        studioPlayers() };
    // The screen keeps the step function. Once the root is gone, a step handed to it is dropped
    // without running.
    QPointer<StudioApp> self(this);
    // The relay address and key are passed as functions, not values, so a screen that is already
    // open sees a changed address or a key that was loaded late.
    ProjectScreenServices services { *m_navigator, *m_filePanels, *m_dialogs, m_messenger, *m_ffmpeg,
        engineCutPlayers(),
        [editor](MovieEditorRequest request) { return showMovieEditor(editor, std::move(request)); },
        [self](std::function<void()> step) {
            if (self) self->m_afterNextFrame(std::move(step));
        },
        [settings = &m_settings] { return settings->address(QStringLiteral("/api/device/mcp/")); },
        [] { return AccessToken::instance().value(); } };
    // Parenting the screen to the root is what lets `savesPending` and `settle` find it through
    // `findChildren`.
    auto* screen = new ProjectFileScreen(services, ProjectScreenParameters::fromProperties(properties), this);
    connect(&AccessToken::instance(), &AccessToken::changed, screen, &ProjectFileScreen::changed);
    screen->setDeleteWhenDone(true);
    screen->setPage(pageId);
    properties.insert(QStringLiteral("screen"), QVariant::fromValue(screen));
    // Started last, when the page number is set and the properties already hold the screen.
    screen->start();
}

bool StudioApp::savesPending() const
{
    const QList<ProjectFileScreen*> screens = findChildren<ProjectFileScreen*>();
    return std::any_of(screens.begin(), screens.end(), [](const ProjectFileScreen* screen) { return screen->savesPending(); });
}

QCoro::Task<> StudioApp::settle()
{
    // Screens can be deleted while an earlier one is settling, hence the guarded pointers and the
    // second test before each wait. A screen opened during the wait is not in this list.
    QList<QPointer<ProjectFileScreen>> screens;
    for (ProjectFileScreen* screen : findChildren<ProjectFileScreen*>())
        screens.append(screen);
    for (const QPointer<ProjectFileScreen>& screen : screens)
        if (screen) co_await screen->settle();
}

StudioApp::~StudioApp()
{
    detach();
}

StudioApp* StudioApp::create(QQmlEngine*, QJSEngine*)
{
    // The engine would otherwise take ownership of a singleton returned from `create` and delete
    // it, though the root belongs to the view.
    if (currentRoot) QJSEngine::setObjectOwnership(currentRoot, QJSEngine::CppOwnership);
    return currentRoot;
}

QString StudioApp::language() const
{
    return m_profile.resolved();
}

// Repeated calls do nothing until `detach`. The handlers are in place before the boot starts, so
// host calls that arrive during it are answered.
void StudioApp::attach()
{
    if (m_attached) return;
    m_attached = true;
    QCoreApplication::instance()->installEventFilter(this);
    m_profileConnection = connect(&m_profile, &LocalProfile::changed, this, &StudioApp::_profileChanged);
    m_preferences.setHandler(
        [this](const MethodCall& call, const Responder& respond) { handlePreferences(call, respond); });
    m_documents.setHandler(
        [this](const MethodCall& call, const Responder& respond) { handleDocuments(call, respond); });
    startDetached(_boot(), "Starting the studio");
}

void StudioApp::detach()
{
    if (!m_attached) return;
    // Cleared first, so that a coroutine still waiting stops at its next check of the flag.
    m_attached = false;
    m_documents.removeHandler();
    disconnect(m_profileConnection);
    m_preferences.removeHandler();
    // `instance()` is null when the root is destroyed after the application object.
    if (auto* application = QCoreApplication::instance()) application->removeEventFilter(this);
}

bool StudioApp::eventFilter(QObject* watched, QEvent* event)
{
    // A filter on the application object sees the events of every object in its thread. The test
    // on `watched` picks the application's own locale event, so one system change is not reported
    // repeatedly.
    if (event->type() == QEvent::LocaleChange && watched == QCoreApplication::instance())
        m_profile.systemChanged();
    return QObject::eventFilter(watched, event);
}

QCoro::Task<> StudioApp::_boot()
{
    QPointer<StudioApp> self(this);
    // Taken before the wait, because the catch branch below runs before `self` is tested and must
    // not reach the profile through a destroyed root.
    LocalProfile& profile = m_profile;
    try {
        co_await profile.load();
    } catch (const std::runtime_error&) {
        // An unusable profile folder must not stop the studio: go on with the defaults.
        profile.systemChanged();
    }
    if (!self) co_return;
    // The relay's key comes from the desktop's secret store; the studio does not wait for it.
    startDetached(AccessToken::instance().load(), "Reading the relay key");
    co_await _menuLanguage();
    if (!self || !m_attached) co_return;
    // Must be set before documents are fetched, since `_openDocuments` returns at once without it.
    // Waiting for a frame lets the page that follows `ready` be drawn first.
    m_ready = true;
    emit readyChanged();
    m_afterNextFrame([self] {
        if (self) startDetached(self->_openDocuments(), "Opening documents");
    });
}

// Touches no member after its wait, so it needs no guard for a destroyed root.
QCoro::Task<> StudioApp::_menuLanguage()
{
    QString code = m_profile.resolved();
    try {
        const QString method = QStringLiteral("language");
        co_await m_preferences.invoke(method, Value(code));
    } catch (const NotImplementedError&) {
        // A host without menus: nothing to retitle.
    }
}

QCoro::Task<> StudioApp::_openDocuments()
{
    // An "available" call during the boot ends here and is still answered with success; the boot
    // makes its own "take" call once it is ready.
    if (!m_ready || !m_navigator) co_return;
    QPointer<StudioApp> self(this);
    Value taken;
    try {
        const QString method = QStringLiteral("take");
        taken = co_await m_documents.invoke(method);
    } catch (const NotImplementedError&) {
        co_return;
    }
    if (!self) co_return;
    const Value::List empty;
    // An answer that is not a list counts as an empty one. `empty` is a named local because the
    // pointer must stay valid through the loop.
    const Value::List* paths = taken.asList() ? taken.asList() : &empty;
    for (const Value& path : *paths) {
        if (!m_attached) break;
        if (!m_navigator) continue;
        // A copy of a package to open and remove, or a project file to open where it lies (its
        // media may lie beside it).
        const Value::Map* inPlace = path.asMap();
        // For an entry that is not a map the iterator is a placeholder; it is not compared, as the
        // next test looks at `inPlace` first.
        const auto document = inPlace ? inPlace->find(QStringLiteral("document")) : Value::Map::const_iterator();
        if (inPlace && document != inPlace->end() && document->second.asText()) {
            m_navigator->push(QStringLiteral("project"), { { QStringLiteral("document"), *document->second.asText() } });
            continue;
        }
        const QString* text = path.asText();
        m_navigator->push(
            QStringLiteral("project"), { { QStringLiteral("inbox"), text ? *text : QString() } });
    }
}

void StudioApp::_profileChanged()
{
    if (!m_attached) return;
    // Retranslates the studio's own window first, then sends the host the new code.
    emit frameRebuilt();
    startDetached(_menuLanguage(), "Sending the interface language");
}

void StudioApp::handlePreferences(const MethodCall& call, const Responder& respond)
{
    if (call.method == QLatin1String("show") && m_attached && m_navigator) showProfile();
    // Every method is answered with success, and "show" is answered without waiting for the
    // profile page to close.
    respond.success();
}

void StudioApp::showProfile()
{
    if (m_navigator) startDetached(_showProfile(), "Showing the profile");
}

QCoro::Task<> StudioApp::_showProfile()
{
    QPointer<StudioApp> self(this);
    QPointer<ProfileScreen> screen = new ProfileScreen(m_profile, m_settings, m_browser, *m_notices, AccessToken::instance(), this);
    QPointer<Navigator> pages = m_navigator;
    QVariantMap properties { { QStringLiteral("screen"), QVariant::fromValue(screen.data()) } };
    connect(screen, &ProfileScreen::done, pages, [pages] {
        if (pages) pages->pop();
    });
    co_await pages->show(QStringLiteral("profile"), properties);
    // Only `screen` is used after the wait. It is a child of the root, so the pointer is null if
    // the root went away while the page was open.
    if (screen) screen->release();
}

void StudioApp::handleDocuments(const MethodCall& call, const Responder& respond)
{
    if (call.method != QLatin1String("available")) {
        respond.success();
        return;
    }
    answerAvailable(respond);
}

// Takes the responder by value: the copy lives in the coroutine, while the handler's reference
// ends when the handler returns, before the documents are open.
QCoro::Task<> StudioApp::answerAvailable(Responder respond)
{
    try {
        co_await _openDocuments();
        respond.success();
    } catch (const std::exception& failure) {
        respond.error(QStringLiteral("documents"), QString::fromUtf8(failure.what()));
    }
}

namespace {
// Lets QML's qsTr() and the C++ `tr` share one table and follow the profile's language.
class ProfileTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    // No translation file is loaded, so the base class would report itself empty and
    // `installTranslator` would treat the installation as failed.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        // Looked up on each call, so a language change needs no new translator, only a
        // retranslation. The studio's table ignores the context and is asked first, so its wording
        // wins over the panel's for a text found in both.
        const QString language = profile().resolved();
        const QString source = QString::fromUtf8(sourceText);
        if (const auto* table = translationTable(language)) {
            auto found = table->constFind(source);
            if (found != table->constEnd()) return *found;
        }
        // Qt Quick's built-in open and save panel (its QML files are its contexts).
        if (context && (qstrcmp(context, "FileDialog") == 0 || qstrcmp(context, "FolderDialog") == 0))
            if (const auto* table = qtPanelTextTable(language)) return table->value(source);
        return {};
    }
};

// The default locale and the UI language are set before `retranslate`, which evaluates the
// translated bindings again and would otherwise show the old language.
void applyLocale(QQmlEngine& engine, const QString& code)
{
    QLocale::setDefault(QLocale(code));
    useQtTranslations(code);
    engine.setUiLanguage(code);
    engine.retranslate();
}
} // namespace

void initStudioLibrary() { }

StudioApp* runStudio(QQuickView& view, Messenger& messenger)
{
    static ProfileTranslator* translator = nullptr;
    if (!translator) {
        installAccessibleActions();
        // Once per process: the style is fixed when the first QML is loaded.
        QQuickStyle::setStyle(QStringLiteral("Material"));
        translator = new ProfileTranslator(QCoreApplication::instance());
        QCoreApplication::installTranslator(translator);
    }

    auto* app = new StudioApp(messenger, profile(), &view);
    QQmlEngine& engine = *view.engine();
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.addImageProvider(QStringLiteral("thumbnail"), new ThumbnailProvider);
    // Must precede `setSource`: loading the QML is what calls `create`, which returns this
    // pointer.
    currentRoot = app;
    QObject::connect(
        app, &StudioApp::frameRebuilt, &view, [&engine, app] { applyLocale(engine, app->language()); });
    app->setAfterNextFrame([&view](std::function<void()> run) {
        // Shared, because the slot needs its own connection to cut it, and that connection exists
        // only after `connect` has returned.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [connection, run] {
            QObject::disconnect(*connection);
            run();
        });
        // An idle window draws nothing, so without this request the step could wait indefinitely.
        view.update();
    });
    applyLocale(engine, profile().resolved());

    view.setResizeMode(QQuickView::SizeRootObjectToView);
    // The same value as the theme's background, so the window does not change colour when the page
    // appears.
    view.setColor(QColor::fromRgba(0xFF0E1013));
    view.setSource(QUrl(QStringLiteral("qrc:/Reelwick/qml/Main.qml")));
    // Attached last, with the locale and frame hooks set, because the boot relies on both.
    app->attach();
    return app;
}

} // namespace reelwick
