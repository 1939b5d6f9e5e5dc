/*
 * Keeps editable drafts of the name, language, service address and access key apart from the
 * stored values until save. Saving checks the address, stores a newly typed key, then writes the
 * settings and the profile, stopping at the first failure with a translated message. Because the
 * screen can be destroyed while a store is awaited, the coroutine checks a guarded pointer before
 * touching members again. Changes in the profile, settings and token are forwarded as signals so
 * that QML reads the derived properties again.
 */
#include "screens/profile/profile_screen.h"

#include "studio/language.h"
#include "platform/access_token.h"
#include "platform/browser.h"
#include "platform/detached.h"
#include "platform/notices.h"
#include "screens/menu/studio_menu.h"
#include "studio/service_settings.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QVariantMap>

namespace reelwick {

namespace {
const char* const invalidServiceAddress
    = "Адрес сервиса должен начинаться с https:// (http:// — только для этого компьютера) и содержать имя сервера.";
} // namespace

ProfileScreen::ProfileScreen(LocalProfile& profile, ServiceSettings& settings, Browser& browser,
    Notices& notices, AccessToken& token, QObject* parent)
    : QObject(parent)
    , m_profile(profile)
    , m_settings(settings)
    , m_browser(browser)
    , m_notices(notices)
    , m_token(token)
    , m_name(profile.name())
    , m_language(profile.language())
    , m_serviceAddress(settings.baseAddress())
{
    // The language names depend on the profile's resolved language and the endpoint on the
    // settings, so both sources refresh the texts; the token affects the key's state instead.
    connect(&m_profile, &LocalProfile::changed, this, &ProfileScreen::textsChanged);
    connect(&m_settings, &ServiceSettings::changed, this, &ProfileScreen::textsChanged);
    connect(&m_token, &AccessToken::changed, this, &ProfileScreen::stateChanged);
}

void ProfileScreen::setAccessKey(const QString& key)
{
    if (key == m_accessKey) return;
    m_accessKey = key;
    // Marks the key as typed here, so that save() leaves the stored key alone when the field was
    // not touched.
    m_keyEdited = true;
    emit editsChanged();
}

bool ProfileScreen::keyStored() const
{
    return m_token.present();
}

QString ProfileScreen::keyProblem() const
{
    return m_token.problem().isEmpty() ? QString() : translate(m_profile.resolved(), m_token.problem());
}

void ProfileScreen::setName(const QString& name)
{
    // Cut before comparing, to 80 UTF-16 units, so typing past the limit emits no change.
    const QString limited = name.left(maximumNameLength);
    if (limited == m_name) return;
    m_name = limited;
    emit editsChanged();
}

int ProfileScreen::languageIndex() const
{
    const auto choices = languageChoices(m_profile.resolved());
    for (int index = 0; index < choices.size(); ++index)
        if (choices[index].value == m_language) return index;
    // A language that matches none of the choices shows as the first one.
    return 0;
}

void ProfileScreen::setLanguageIndex(int index)
{
    const auto choices = languageChoices(m_profile.resolved());
    // The index refers to the same list that languages() gives QML. The choice is frozen while a
    // save runs.
    if (m_saving || index < 0 || index >= choices.size() || choices[index].value == m_language) return;
    m_language = choices[index].value;
    emit editsChanged();
}

QVariantList ProfileScreen::languages() const
{
    QVariantList rows;
    for (const LanguageChoice& choice : languageChoices(m_profile.resolved()))
        rows << QVariantMap { { QStringLiteral("value"), choice.value },
            { QStringLiteral("mark"), choice.mark }, { QStringLiteral("label"), choice.label } };
    return rows;
}

void ProfileScreen::setServiceAddress(const QString& address)
{
    if (address == m_serviceAddress) return;
    m_serviceAddress = address;
    emit editsChanged();
}

QString ProfileScreen::endpoint() const
{
    // Built from the saved settings, so an address still being edited does not show here until it
    // is saved.
    return m_settings.address(QStringLiteral("/mcp")).toString();
}

void ProfileScreen::save()
{
    // A second press during a save is ignored; _save() itself does not check this.
    if (!m_saving) startDetached(_save(), "Saving the profile");
}

QCoro::Task<> ProfileScreen::_save()
{
    QPointer<ProfileScreen> self(this);
    m_saving = true;
    m_message.clear();
    emit stateChanged();
    const QString language = m_profile.resolved();
    // Checked before anything is stored, so a bad address leaves the key, settings and profile as
    // they were.
    if (!normalizeServiceAddress(m_serviceAddress)) {
        m_saving = false;
        m_message = translate(language, QString::fromUtf8(invalidServiceAddress));
        emit stateChanged();
        co_return;
    }
    // A blank key is skipped, not stored, so emptying the field does not erase the stored key.
    if (m_keyEdited && !m_accessKey.trimmed().isEmpty()) {
        // The key goes only to the secret store; without one nothing else is saved either, so the
        // user can see the key was not kept and try again.
        bool stored = false;
        try {
            co_await m_token.store(m_accessKey);
            stored = true;
        } catch (const std::exception&) {
        }
        // Comes after the try block so that it covers both outcomes: the screen may be gone
        // whether the store succeeded or threw.
        if (!self) co_return;
        if (!stored) {
            m_saving = false;
            m_message = translate(m_profile.resolved(), QString::fromUtf8(secretStoreUnavailable));
            emit stateChanged();
            co_return;
        }
        // If a later step fails, the next attempt does not store the key again.
        m_keyEdited = false;
        m_accessKey.clear();
    }
    bool saved = false;
    try {
        m_settings.save(m_serviceAddress);
        // Copies in the coroutine's frame stay valid and unchanged if the user types, or the
        // screen goes, during the await.
        const QString name = m_name;
        const QString setting = m_language;
        co_await m_profile.save(name, setting);
        saved = true;
    } catch (const std::runtime_error&) {
    }
    if (!self) co_return;
    if (saved) {
        // m_saving stays true on success, so further calls to save() do nothing while the page
        // closes.
        emit done();
        co_return;
    }
    m_saving = false;
    // The language is resolved again, since it may have changed during the awaits.
    m_message = translate(m_profile.resolved(), QStringLiteral("Не удалось сохранить настройки."));
    emit stateChanged();
}

void ProfileScreen::copyEndpoint() const
{
    QGuiApplication::clipboard()->setText(endpoint());
}

void ProfileScreen::openAssistantHelp()
{
    openServicePage(m_browser, m_notices, m_settings, QStringLiteral("/docs/mcp/"));
}

} // namespace reelwick
