/*
 * Stores the user's profile as JSON and works out which interface language applies. load() reads
 * the file or creates an id and saves; both ways lead to systemChanged(), which turns the language
 * setting into one of the codes in languageNames. A new result is announced with changed(), and
 * the shared instance from profile() passes it on to the text layer. Qt's own texts are handled
 * apart from this, by useQtTranslations().
 */
#include "studio/language.h"

#include "core/errors.h"
#include "core/file_write.h"
#include "core/json.h"
#include "core/secure_random.h"
#include "core/texts.h"
#include "platform/support_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTranslator>
#include <QLibraryInfo>
#include <QCoreApplication>
#include <cstdio>

namespace reelwick {

const std::array<LanguageName, 4> languageNames { {
    { "ru", "Русский" },
    { "en", "English" },
    { "zh", "简体中文" },
    { "de", "Deutsch" },
} };

const std::array<std::pair<const char*, const char*>, 5> languageFlags { {
    { "system", "🌐" },
    { "ru", "🇷🇺" },
    { "en", "🇬🇧" },
    { "zh", "🇨🇳" },
    { "de", "🇩🇪" },
} };

bool isInterfaceLanguage(const QString& code)
{
    for (const auto& language : languageNames)
        if (code == QLatin1String(language.code)) return true;
    return false;
}

bool useQtTranslations(const QString& language)
{
    // Remembers the one installed translator between calls. It is removed before the new catalogue
    // is tried, so after a failed load no translator from this function is left.
    static QTranslator* current = nullptr;
    if (current) {
        QCoreApplication::removeTranslator(current);
        delete current;
        current = nullptr;
    }
    auto* translator = new QTranslator(QCoreApplication::instance());
    // "qt_de" gathers the catalogues of every Qt module the studio uses.
    if (!translator->load(QLocale(language), QStringLiteral("qt"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    current = translator;
    return true;
}

namespace {
QStringList systemUiLanguages()
{
    return QLocale::system().uiLanguages();
}
} // namespace

LocalProfile::LocalProfile(FolderSource folder, LanguagesSource systemLanguages, QObject* parent)
    : QObject(parent)
    , m_folder(folder ? std::move(folder) : FolderSource(editorSupportDirectory))
    , m_systemLanguages(systemLanguages ? std::move(systemLanguages) : LanguagesSource(systemUiLanguages))
{
}

QString LocalProfile::_file() const
{
    return QDir(m_folder()).filePath(QStringLiteral("profile.json"));
}

bool LocalProfile::readFile()
{
    QString file = _file();
    // The fields go back to their defaults first, so a missing or unreadable file leaves no values
    // from an earlier read.
    m_name.clear();
    m_language = QStringLiteral("system");
    m_id.clear();

    QFile input(file);
    if (input.open(QIODevice::ReadOnly)) {
        QByteArray bytes = input.readAll();
        try {
            Json stored = readJson(std::string_view(bytes.constData(), std::size_t(bytes.size())));
            // Read into locals first: a file with a wrong type anywhere counts as unreadable.
            auto id = textField(stored, "id");
            auto name = textField(stored, "name");
            auto language = textField(stored, "language");
            if (id) m_id = QString::fromStdString(*id);
            if (name) m_name = QString::fromStdString(*name);
            if (language) m_language = QString::fromStdString(*language);
        } catch (const FormatError&) {
        } catch (const TypeError&) {
        }
    }
    // The id decides: a file with a name and language but no id gives false, although both values
    // have been taken over.
    return !m_id.isEmpty();
}

QCoro::Task<> LocalProfile::load()
{
    if (readFile()) {
        systemChanged();
        co_return;
    }
    // The id must be set before save(), because write() takes it from the member. A name or
    // language that was read without an id is kept and written back.
    m_id = QString::fromLatin1(secureRandomHex(16));
    co_await save(m_name, m_language);
}

void LocalProfile::write(const QString& name, const QString& language) const
{
    QString file = _file();
    // mkpath() also succeeds when the folder already exists, so this fails only when the folder
    // cannot be made.
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        throw FileSystemError("cannot create the profile folder", file.toStdString());

    Json stored = Json::object();
    stored["id"] = m_id.toStdString();
    stored["name"] = name.toStdString();
    stored["language"] = language.toStdString();
    std::string text = writeJson(stored);

    const std::filesystem::path target = QFile::encodeName(file).toStdString();
    replaceFile(target, target.string() + ".tmp", text);
}

QCoro::Task<> LocalProfile::save(QString name, QString language)
{
    QString trimmedName = name.trimmed();
    // Writing comes first: if it throws, name and language in memory stay as they were and nobody
    // is notified.
    write(trimmedName, language);
    m_name = trimmedName;
    m_language = language;
    systemChanged();
    // Needed even though systemChanged() may have emitted already, since that call stays silent
    // when only the name changed. A new resolved language therefore notifies twice.
    emit changed();
    co_return;
}

void LocalProfile::systemChanged()
{
    QString candidate;
    if (isInterfaceLanguage(m_language)) {
        candidate = m_language;
    } else {
        // Reached for "system" and for any unknown code. The first supported language in the
        // user's order wins: fr-FR, de-DE, en-US gives de, because fr is not in languageNames.
        // Without a match it is en.
        for (const QString& tag : m_systemLanguages()) {
            QString code = QLocale::languageToCode(QLocale(tag).language());
            if (isInterfaceLanguage(code)) {
                candidate = code;
                break;
            }
        }
        if (candidate.isEmpty()) candidate = QStringLiteral("en");
    }
    if (candidate != m_resolved) {
        m_resolved = candidate;
        emit changed();
    }
}

LocalProfile& profile()
{
    static LocalProfile* instance = [] {
        auto* created = new LocalProfile();
        // The texts of every layer follow this profile's language.
        QObject::connect(created, &LocalProfile::changed, created,
            [created] { setInterfaceLanguage(created->resolved()); });
        return created;
    }();
    return *instance;
}

} // namespace reelwick
