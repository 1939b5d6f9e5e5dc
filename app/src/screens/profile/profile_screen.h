// The profile page: the profile's name, the interface language and the service address, saved
// together with "Сохранить"; the assistant endpoint to copy, and its help page.
#pragma once

#include "platform/page_lifetime.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace reelwick {

class Browser;
class LocalProfile;
class Notices;
class ServiceSettings;
class AccessToken;

class ProfileScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the studio root")
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY editsChanged)
    Q_PROPERTY(int languageIndex READ languageIndex WRITE setLanguageIndex NOTIFY editsChanged)
    // Maps with "value", "mark" and "label".
    Q_PROPERTY(QVariantList languages READ languages NOTIFY textsChanged)
    Q_PROPERTY(QString serviceAddress READ serviceAddress WRITE setServiceAddress NOTIFY editsChanged)
    Q_PROPERTY(QString endpoint READ endpoint NOTIFY textsChanged)
    // A new access key for the assistant relay, typed or pasted; saved into the secret store.
    Q_PROPERTY(QString accessKey READ accessKey WRITE setAccessKey NOTIFY editsChanged)
    Q_PROPERTY(bool keyStored READ keyStored NOTIFY stateChanged)
    Q_PROPERTY(QString keyProblem READ keyProblem NOTIFY stateChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY stateChanged)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)

public:
    static constexpr int maximumNameLength = 80;

    ProfileScreen(LocalProfile& profile, ServiceSettings& settings, Browser& browser, Notices& notices,
        AccessToken& token, QObject* parent = nullptr);

    // The page shows this screen, and lets go of it; the screen goes once both it is released and
    // its page is gone.
    Q_INVOKABLE void viewAttached() { m_lifetime.viewAttached(); }
    Q_INVOKABLE void viewGone() { m_lifetime.viewGone(); }
    void release() { m_lifetime.release(); }

    const QString& name() const { return m_name; }
    void setName(const QString& name);
    int languageIndex() const;
    void setLanguageIndex(int index);
    const QString& language() const { return m_language; }
    QVariantList languages() const;
    const QString& serviceAddress() const { return m_serviceAddress; }
    void setServiceAddress(const QString& address);
    QString endpoint() const;
    const QString& accessKey() const { return m_accessKey; }
    void setAccessKey(const QString& key);
    bool keyStored() const;
    QString keyProblem() const;
    bool saving() const { return m_saving; }
    const QString& message() const { return m_message; }

    Q_INVOKABLE void save();
    Q_INVOKABLE void copyEndpoint() const;
    Q_INVOKABLE void openAssistantHelp();

    QCoro::Task<> _save();

signals:
    void editsChanged();
    void textsChanged();
    void stateChanged();
    // Saved: the page closes.
    void done();

private:
    LocalProfile& m_profile;
    ServiceSettings& m_settings;
    Browser& m_browser;
    Notices& m_notices;
    AccessToken& m_token;
    QString m_accessKey;
    bool m_keyEdited = false;
    QString m_name;
    QString m_language;
    QString m_serviceAddress;
    bool m_saving = false;
    QString m_message;
    PageLifetime m_lifetime { this };
};

} // namespace reelwick
