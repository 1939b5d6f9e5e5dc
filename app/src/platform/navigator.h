// The stack of full-screen pages. Controllers push and pop here; the QML root mirrors the stack in
// its StackView. The home page is the bottom of the stack and is never popped.
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <coroutine>
#include <functional>
#include <qcoro/qcorotask.h>

namespace reelwick {

class Navigator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The navigator belongs to the studio root")
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)

public:
    struct Page {
        QString screen; // "home", "profile", "project", …
        QVariantMap properties;
        int id = 0;
    };

    explicit Navigator(QObject* parent = nullptr);

    // Completes the properties of a page before it is shown, for example with the controller a page
    // of that screen needs.
    using Preparer = std::function<void(const QString& screen, QVariantMap& properties, int pageId)>;
    void setPreparer(Preparer preparer) { m_preparer = std::move(preparer); }

    const QList<Page>& pages() const { return m_pages; }
    int depth() const { return int(m_pages.size()); }
    // Whether a page is still in the stack (a closed page under others stays until they close).
    bool isOpen(int pageId) const;

    // Returns the id of the new page.
    int push(const QString& screen, const QVariantMap& properties = {});
    // Pushes a page and waits until it is popped; gives what the page was closed with (invalid when
    // it was closed without a result, for example with the back button).
    QCoro::Task<QVariant> show(QString screen, QVariantMap properties = {});
    // Closes the top page with a result.
    Q_INVOKABLE void pop(const QVariant& result = {});
    // Closes a page wherever it is: at once when it is on top, else as soon as the pages above it
    // have closed (they stay as they are meanwhile). Its waiter gets `result` now.
    void close(int pageId, const QVariant& result = {});

signals:
    void pushed(const QString& screen, const QVariantMap& properties);
    void popped();
    void depthChanged();

private:
    // Resumes whoever waits for the page, with `result`.
    void answer(int pageId, const QVariant& result);

    struct Waiting {
        std::coroutine_handle<> handle;
        QVariant* result;
    };
    Preparer m_preparer;
    int m_next = 1;
    QList<Page> m_pages;
    QHash<int, Waiting> m_waiting;
    QSet<int> m_closed;
};

} // namespace reelwick
