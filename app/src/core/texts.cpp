/*
 * Turns a Russian source text into the one to show: it looks the text up whole in the language's
 * table, keeps the source when there is no table or no entry, then fills the numbered
 * placeholders. Lookup comes before filling, so callers pass the text with "{0}" still in it. The
 * language in use is one value shared by the whole process.
 */
#include "core/texts.h"

#include <QRegularExpression>

namespace reelwick {

namespace {
QString& currentLanguage()
{
    // Created on first use, so a call made during start-up still finds "ru".
    static QString language = QStringLiteral("ru");
    return language;
}
} // namespace

QString interfaceLanguage() { return currentLanguage(); }

void setInterfaceLanguage(const QString& code) { currentLanguage() = code; }

QString tr(const QString& source, const QVariantList& arguments)
{
    return translate(interfaceLanguage(), source, arguments);
}

namespace {
QString fillPlaceholders(QString text, const QVariantList& arguments)
{
    static const QRegularExpression placeholder(QStringLiteral("\\{(\\d+)\\}"));
    // Built apart from `text`: an argument that itself contains "{1}" is copied as is and not
    // filled again.
    QString result;
    qsizetype copied = 0;
    auto matches = placeholder.globalMatch(text);
    while (matches.hasNext()) {
        auto match = matches.next();
        bool ok = false;
        qulonglong index = match.captured(1).toULongLong(&ok);
        result += text.mid(copied, match.capturedStart() - copied);
        // A number with no argument leaves the placeholder visible: "{0} {1}" with the single
        // argument "a" gives "a {1}".
        if (ok && index < qulonglong(arguments.size()))
            result += arguments.at(qsizetype(index)).toString();
        else
            result += match.captured(0);
        copied = match.capturedEnd();
    }
    result += text.mid(copied);
    return result;
}
} // namespace

QString translate(const QString& language, const QString& source, const QVariantList& arguments)
{
    QString text = source;
    if (const auto* table = translationTable(language)) {
        auto found = table->constFind(source);
        if (found != table->constEnd()) text = *found;
    }
    return arguments.isEmpty() ? text : fillPlaceholders(text, arguments);
}

} // namespace reelwick
