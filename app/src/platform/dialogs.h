// Modal dialogs that controllers await: a list to choose from, with a title and lines of notes, and a
// sheet from the bottom of the window with marked choices. The QML root shows each request and
// answers it; tests answer it themselves.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <coroutine>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace reelwick {

struct ListEntry {
    QString title;
    QString subtitle;
};

struct SheetEntry {
    QString mark; // a short text, normally one emoji; decorative
    QString label;
};

// A part of a length: from and to, in the length's unit.
struct ChosenRange {
    double from = 0;
    double to = 0;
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

    // A sheet from the bottom of the window; the entry at `selected` carries a check mark.
    virtual QCoro::Task<std::optional<int>> chooseFromSheet(
        QString title, QList<SheetEntry> entries, int selected);

    // A question answered with one of its buttons, shown in this order; `primary` is the filled one.
    // The index of the pressed button, or nothing when the dialog was dismissed.
    // `text` (may be empty) explains the question under its title.
    virtual QCoro::Task<std::optional<int>> askQuestion(
        QString title, QStringList buttons, int primary, QString text = {});

    // A range of 0 … `length` picked with two handles that stay at least `step` apart; nothing when
    // the dialog was cancelled.
    virtual QCoro::Task<std::optional<ChosenRange>> chooseRange(QString title, double length, double step);

    // The QML side's answer; a negative index means dismissed.
    Q_INVOKABLE void answer(int request, int index);
    Q_INVOKABLE void answerRange(int request, double from, double to);
    Q_INVOKABLE void dismissRange(int request);

signals:
    // `entries` is a list of maps with "title" and "subtitle".
    void listRequested(
        int request, const QString& title, const QStringList& notes, const QVariantList& entries);
    // `entries` is a list of maps with "mark" and "label".
    void sheetRequested(int request, const QString& title, const QVariantList& entries, int selected);
    void questionRequested(
        int request, const QString& title, const QStringList& buttons, int primary, const QString& text);
    void rangeRequested(int request, const QString& title, double length, double step);

private:
    QCoro::Task<std::optional<int>> ask(std::function<void(int request)> emitRequest);

    struct Pending {
        std::coroutine_handle<> waiting;
        std::optional<int>* result;
    };
    struct PendingRange {
        std::coroutine_handle<> waiting;
        std::optional<ChosenRange>* result;
    };
    int m_next = 1;
    QHash<int, Pending> m_pending;
    QHash<int, PendingRange> m_ranges;
};

} // namespace reelwick
