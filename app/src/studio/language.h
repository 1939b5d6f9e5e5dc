// The local profile (id, name, interface language setting) with its resolution to the interface
// language in use.
#pragma once

#include "core/texts.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <array>
#include <functional>
#include <qcoro/qcorotask.h>
#include <utility>

namespace reelwick {

struct LanguageName {
    const char* code;
    const char* ownName;
};
// The interface languages in the order every language list uses.
extern const std::array<LanguageName, 4> languageNames;
// The mark shown beside each language choice, "system" first.
extern const std::array<std::pair<const char*, const char*>, 5> languageFlags;

bool isInterfaceLanguage(const QString& code);

class LocalProfile : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString id READ id NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString language READ language NOTIFY changed)
    Q_PROPERTY(QString resolved READ resolved NOTIFY changed)

public:
    using FolderSource = std::function<QString()>;
    using LanguagesSource = std::function<QStringList()>;

    // Defaults: the editor support folder and the system's preferred UI languages.
    explicit LocalProfile(
        FolderSource folder = {}, LanguagesSource systemLanguages = {}, QObject* parent = nullptr);

    const QString& id() const { return m_id; }
    const QString& name() const { return m_name; }
    const QString& language() const { return m_language; }
    const QString& resolved() const { return m_resolved; }

    // Reads "profile.json"; creates the id and writes the file when there is none.
    QCoro::Task<> load();
    // Only reads "profile.json" (missing or broken: the defaults); writes nothing and does not
    // resolve. Returns whether the file held an id.
    bool readFile();
    // Writes the profile, then takes the new values, resolves and notifies (always).
    QCoro::Task<> save(QString name, QString language);
    // Resolves the setting against the system languages; notifies only when the result changed.
    void systemChanged();

    QString _file() const;

signals:
    void changed();

private:
    void write(const QString& name, const QString& language) const;

    FolderSource m_folder;
    LanguagesSource m_systemLanguages;
    QString m_id;
    QString m_name;
    QString m_language = QStringLiteral("system");
    QString m_resolved = QStringLiteral("ru");
};

// The one profile of the process, created on first use.
LocalProfile& profile();

// Installs Qt's own translations (standard buttons, built-in dialogs) for an interface language in
// place of the previous ones. False when the system has none for it (Russian texts stay English then).
bool useQtTranslations(const QString& language);

} // namespace reelwick
