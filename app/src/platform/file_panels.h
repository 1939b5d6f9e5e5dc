// Open and save panels. Controllers await `open` and `save`; the QML root shows the panel for each request
// and answers it. Tests replace the service with one that answers by itself.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <coroutine>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace reelwick {

class FilePanels : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("File panels are a service of the studio root")
    // Whether the desktop shows the panels (its file chooser); otherwise the studio shows its own.
    Q_PROPERTY(bool desktop READ desktop CONSTANT)
public:
    using QObject::QObject;

    // Decided once, before the studio's window is made: whether Qt will show the desktop's panels.
    static void setDesktopShowsPanels(bool shows);
    bool desktop() const;

    // The path the user chose, or nothing when the panel was dismissed.
    virtual QCoro::Task<std::optional<QString>> save(QString suggestedName, QString label, QString extension);

    // The file the user chose, or nothing when the panel was dismissed. One type group: `label`
    // (shown translated by the caller) with its extensions, without dots.
    virtual QCoro::Task<std::optional<QString>> open(QString label, QStringList extensions);

    // Several files of one type group, in the order the panel gives them; nothing when dismissed.
    // No extensions: any file.
    virtual QCoro::Task<std::optional<QStringList>> openFiles(QString label, QStringList extensions);

    // The QML side's answer to a request; an empty path means the panel was dismissed.
    Q_INVOKABLE void answer(int request, const QString& path);
    // The answer of a panel for several files: file URLs or paths; an empty list means dismissed.
    Q_INVOKABLE void answerFiles(int request, const QStringList& paths);

signals:
    // `suggestedFile` is a file URL in the user's videos folder (or home) with the suggested name.
    void saveRequested(
        int request, const QUrl& suggestedFile, const QString& label, const QString& extension);
    // `folder` is the user's videos folder (or home), where the panel starts. `multiple`: several
    // files may be chosen (answered with answerFiles).
    void openRequested(int request, const QUrl& folder, const QString& label, const QStringList& extensions,
        bool multiple);

private:
    QCoro::Task<std::optional<QStringList>> ask(std::function<void(int request)> emitRequest);

    struct Pending {
        std::coroutine_handle<> waiting;
        std::optional<QStringList>* result;
    };
    int m_next = 1;
    QHash<int, Pending> m_pending;
};

} // namespace reelwick
