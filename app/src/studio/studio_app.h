// The root of the studio: boots the profile, tells the host the interface language, owns the
// navigator of pages, opens the documents the host received, and rebuilds on a language change.
#pragma once

#include "platform/dialogs.h"
#include "platform/ffmpeg_runner.h"
#include "platform/file_panels.h"
#include "platform/messenger.h"
#include "platform/navigator.h"
#include "platform/notices.h"
#include "screens/home/local_editor.h"
#include "screens/menu/studio_menu.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QQuickView;
class QQmlEngine;
class QJSEngine;

namespace reelwick {

class Browser;
class LocalProfile;
class ServiceSettings;

class StudioApp : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Studio)
    QML_SINGLETON
    Q_PROPERTY(reelwick::Navigator* navigator READ navigator CONSTANT)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString language READ language NOTIFY frameRebuilt)
    Q_PROPERTY(reelwick::FilePanels* filePanels READ filePanels CONSTANT)
    Q_PROPERTY(reelwick::Dialogs* dialogs READ dialogs CONSTANT)
    Q_PROPERTY(reelwick::Notices* notices READ notices CONSTANT)
    Q_PROPERTY(reelwick::StudioMenu* menu READ menu CONSTANT)
    Q_PROPERTY(reelwick::LocalEditorScreen* home READ home CONSTANT)
    // The desktop asks for reduced motion: pages, menus and sheets appear without animation.
    Q_PROPERTY(bool reducedMotion READ reducedMotion CONSTANT)

public:
    using FrameCallback = std::function<void(std::function<void()>)>;

    StudioApp(Messenger& messenger, LocalProfile& profile, QObject* parent = nullptr);
    // With the services a test or another host provides instead of the desktop's.
    StudioApp(Messenger& messenger, LocalProfile& profile, ServiceSettings& settings, Browser& browser,
        bool reducedMotion, QObject* parent = nullptr);
    ~StudioApp() override;

    // QML's view of the root that `runStudio` made.
    static StudioApp* create(QQmlEngine*, QJSEngine*);

    Navigator* navigator() const { return m_navigator; }
    FilePanels* filePanels() const { return m_filePanels; }
    Dialogs* dialogs() const { return m_dialogs; }
    Notices* notices() const { return m_notices; }
    StudioMenu* menu() const { return m_menu; }
    LocalEditorScreen* home() const { return m_home; }
    bool reducedMotion() const { return m_reducedMotion; }
    FFmpegRunner& ffmpeg() const { return *m_ffmpeg; }
    Messenger& messenger() const { return m_messenger; }
    bool ready() const { return m_ready; }
    QString title() const { return QStringLiteral("Reelwick Studio"); }
    QString language() const;
    bool attached() const { return m_attached; }

    // How to run something after the next frame is drawn; without a window, on the next loop turn.
    void setAfterNextFrame(FrameCallback afterNextFrame) { m_afterNextFrame = std::move(afterNextFrame); }

    void attach();
    void detach();

    // Pushes a profile page with its own controller, released when the page closes.
    Q_INVOKABLE void showProfile();

    // Whether a project has an edit waiting for its save or a save running.
    bool savesPending() const;
    // Runs every project's waiting and running saves to their end: what quitting waits for.
    QCoro::Task<> settle();

signals:
    void readyChanged();
    // The locale and every translated text follow the profile's language again.
    void frameRebuilt();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> _boot();
    QCoro::Task<> _openDocuments();
    QCoro::Task<> _menuLanguage();
    void _profileChanged();
    void handlePreferences(const MethodCall& call, const Responder& respond);
    void handleDocuments(const MethodCall& call, const Responder& respond);
    QCoro::Task<> answerAvailable(Responder respond);
    QCoro::Task<> _showProfile();
    void prepareProjectPage(QVariantMap& properties, int pageId);

    MethodChannel m_preferences;
    MethodChannel m_documents;
    Messenger& m_messenger;
    LocalProfile& m_profile;
    QPointer<Navigator> m_navigator;
    FilePanels* m_filePanels;
    Dialogs* m_dialogs;
    Notices* m_notices;
    FFmpegRunner* m_ffmpeg;
    ServiceSettings& m_settings;
    Browser& m_browser;
    StudioMenu* m_menu;
    LocalEditorScreen* m_home;
    bool m_reducedMotion;
    FrameCallback m_afterNextFrame;
    QMetaObject::Connection m_profileConnection;
    bool m_ready = false;
    bool m_attached = false;
};

// Does nothing but is a symbol of the library: a program that calls it keeps the library (and with it
// the QML module and resources) linked even where the linker drops libraries not otherwise used.
void initStudioLibrary();

// The entry point the host calls: builds the root inside `view` and attaches it.
StudioApp* runStudio(QQuickView& view, Messenger& messenger);

} // namespace reelwick
