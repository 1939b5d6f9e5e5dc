// Modal dialogs that controllers await: a list to choose from, with a title and lines of notes. The
// QML root shows each request and answers it; tests answer it themselves.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <coroutine>
#include <optional>
#include <qcoro/qcorotask.h>

namespace reelwick {

struct ListEntry {
    QString title;
    QString subtitle;
};

class Dialogs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Dialogs are a service of the studio root")
public:
    using QObject::QObject;

    // The index of the chosen entry, or nothing when the dialog was dismissed.
    virtual QCoro::Task<std::optional<int>> chooseFromList(
        QString title, QStringList notes, QList<ListEntry> entries);

    // The QML side's answer; a negative index means dismissed.
    Q_INVOKABLE void answer(int request, int index);

signals:
    // `entries` is a list of maps with "title" and "subtitle".
    void listRequested(
        int request, const QString& title, const QStringList& notes, const QVariantList& entries);

private:
    struct Pending {
        std::coroutine_handle<> waiting;
        std::optional<int>* result;
    };
    int m_next = 1;
    QHash<int, Pending> m_pending;
};

} // namespace reelwick
