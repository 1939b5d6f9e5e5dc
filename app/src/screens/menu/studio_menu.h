// The studio menu of the home screen's app bar: the interface language (a sheet from the bottom of
// the window that saves the choice at once), the user guide and the page on connecting one's own AI
// assistant, both opened in the browser.
#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace reelwick {

class Browser;
class Dialogs;
class LocalProfile;
class Notices;
class ServiceSettings;

struct LanguageChoice {
    QString value; // "system" or a language code
    QString mark;
    QString label; // shown as is: the system entry is already translated
};
// "system" first (its label in `language`), then the interface languages under their own names.
QList<LanguageChoice> languageChoices(const QString& language);

// Opens a page under the service address in the browser; when that is refused, a notice shows the
// address as selectable text for 4 seconds.
void openServicePage(
    Browser& browser, Notices& notices, const ServiceSettings& settings, const QString& path);

class StudioMenu : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The studio menu belongs to the studio root")
    // Maps with "value", "mark" and "label" (translated).
    Q_PROPERTY(QVariantList entries READ entries NOTIFY entriesChanged)

public:
    StudioMenu(LocalProfile& profile, ServiceSettings& settings, Dialogs& dialogs, Notices& notices,
        Browser& browser, QObject* parent = nullptr);

    QVariantList entries() const;

    // "language", "guide" or "mcp".
    Q_INVOKABLE void choose(const QString& value);
    Q_INVOKABLE void openPage(const QString& path);

    QCoro::Task<> _chooseLanguage();

signals:
    void entriesChanged();

private:
    LocalProfile& m_profile;
    ServiceSettings& m_settings;
    Dialogs& m_dialogs;
    Notices& m_notices;
    Browser& m_browser;
};

} // namespace reelwick
