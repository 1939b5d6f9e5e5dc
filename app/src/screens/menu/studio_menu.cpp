/*
 * Builds the studio menu's entries in the interface language and acts on the chosen one. The value
 * strings made in entries() are the ones choose() compares, so the two must change together.
 * Choosing a language runs as a detached coroutine that saves through the profile, whose change
 * signal then makes the entries refresh; the other two entries open service pages.
 */
#include "screens/menu/studio_menu.h"

#include "studio/language.h"
#include "platform/browser.h"
#include "platform/detached.h"
#include "platform/dialogs.h"
#include "platform/notices.h"
#include "studio/service_settings.h"

#include <QPointer>
#include <QVariantMap>

namespace reelwick {

namespace {
QString flagOf(const QString& value)
{
    for (const auto& [code, flag] : languageFlags)
        if (value == QLatin1String(code)) return QString::fromUtf8(flag);
    // A value missing from the table still gets a mark.
    return QStringLiteral("🌐");
}
} // namespace

QList<LanguageChoice> languageChoices(const QString& language)
{
    QList<LanguageChoice> choices { { QStringLiteral("system"), flagOf(QStringLiteral("system")),
        translate(language, QStringLiteral("Язык системы")) } };
    // Inside the loop `language` is the table row and hides the parameter, so the system label has
    // to be translated before it.
    for (const auto& language : languageNames) {
        const QString code = QString::fromLatin1(language.code);
        choices.append({ code, flagOf(code), QString::fromUtf8(language.ownName) });
    }
    return choices;
}

StudioMenu::StudioMenu(LocalProfile& profile, ServiceSettings& settings, Dialogs& dialogs, Notices& notices,
    Browser& browser, QObject* parent)
    : QObject(parent)
    , m_profile(profile)
    , m_settings(settings)
    , m_dialogs(dialogs)
    , m_notices(notices)
    , m_browser(browser)
{
    // Labels and the flag depend on the profile's language, so a change there makes the whole list
    // stale.
    connect(&m_profile, &LocalProfile::changed, this, &StudioMenu::entriesChanged);
}

QVariantList StudioMenu::entries() const
{
    const QString language = m_profile.resolved();
    auto entry = [&language](const char* value, const QString& mark, const char* label) {
        return QVariantMap { { QStringLiteral("value"), QString::fromLatin1(value) },
            { QStringLiteral("mark"), mark },
            { QStringLiteral("label"), translate(language, QString::fromUtf8(label)) } };
    };
    return { entry("language", flagOf(m_profile.resolved()), "Язык интерфейса"),
        entry("guide", QStringLiteral("📖"), "Руководство"),
        entry("mcp", QStringLiteral("🧩"), "Мой ИИ через MCP") };
}

void StudioMenu::choose(const QString& value)
{
    // A value that matches no entry does nothing.
    if (value == QLatin1String("language"))
        startDetached(_chooseLanguage(), "Choosing the interface language");
    else if (value == QLatin1String("guide"))
        openPage(QStringLiteral("/docs/"));
    else if (value == QLatin1String("mcp"))
        openPage(QStringLiteral("/docs/mcp/"));
}

void openServicePage(Browser& browser, Notices& notices, const ServiceSettings& settings, const QString& path)
{
    const QUrl address = settings.address(path);
    if (!browser.open(address)) notices.show(address.toString(), 4000, true);
}

void StudioMenu::openPage(const QString& path)
{
    openServicePage(m_browser, m_notices, m_settings, path);
}

QCoro::Task<> StudioMenu::_chooseLanguage()
{
    QPointer<StudioMenu> self(this);
    // Kept through the await: the sheet answers with a row number, and the rows are built in the
    // same order as these choices.
    const QList<LanguageChoice> choices = languageChoices(m_profile.resolved());
    QList<SheetEntry> rows;
    int selected = -1;
    for (const LanguageChoice& choice : choices) {
        // Compared with the saved setting, not the resolved language, so that "system" is marked
        // when it is what the user chose. With no match `selected` stays -1.
        if (choice.value == m_profile.language()) selected = int(rows.size());
        rows.append({ choice.mark, choice.label });
    }
    const QString title = translate(m_profile.resolved(), QStringLiteral("Язык интерфейса"));
    const std::optional<int> chosen = co_await m_dialogs.chooseFromSheet(title, rows, selected);
    // Covers a dismissed sheet and a row outside the list, before the number is used as an index.
    if (!self || !chosen || *chosen < 0 || *chosen >= choices.size()) co_return;
    try {
        // The profile saves name and language together, so the current name is passed back
        // unchanged.
        const QString name = m_profile.name();
        const QString setting = choices[*chosen].value;
        co_await m_profile.save(name, setting);
    } catch (const std::runtime_error&) {
        if (self)
            m_notices.show(
                translate(m_profile.resolved(), QStringLiteral("Не удалось сохранить настройки.")));
    }
}

} // namespace reelwick
