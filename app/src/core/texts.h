// The interface texts: written in Russian in the code, shown in the interface language through the
// translation tables. The profile sets the language; every layer that shows a message uses `tr`.
#pragma once

#include <QHash>
#include <QString>
#include <QVariantList>

namespace reelwick {

// The translation of a Russian source text into `language`, with "{N}" filled from `arguments`.
QString translate(const QString& language, const QString& source, const QVariantList& arguments = {});
// The same in the interface language in use.
QString tr(const QString& source, const QVariantList& arguments = {});

// The interface language in use ("ru" until the profile says otherwise).
QString interfaceLanguage();
void setInterfaceLanguage(const QString& code);

// The source-to-translation table of "en", "de" or "zh"; nullptr for Russian and unknown codes.
const QHash<QString, QString>* translationTable(const QString& language);
// Qt Quick's own panel texts by their English source, for the languages Qt's catalogues leave out.
const QHash<QString, QString>* qtPanelTextTable(const QString& language);

// The notice shown when the assistant cannot be connected.
extern const char* const assistantConnectFailed;

} // namespace reelwick
