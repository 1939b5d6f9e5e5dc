// The stack of full-screen pages. Controllers push and pop here; the QML root mirrors the stack in
// its StackView. The home page is the bottom of the stack and is never popped.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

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
    };

    explicit Navigator(QObject* parent = nullptr);

    const QList<Page>& pages() const { return m_pages; }
    int depth() const { return int(m_pages.size()); }

    void push(const QString& screen, const QVariantMap& properties = {});
    Q_INVOKABLE void pop();

signals:
    void pushed(const QString& screen, const QVariantMap& properties);
    void popped();
    void depthChanged();

private:
    QList<Page> m_pages;
};

} // namespace reelwick
