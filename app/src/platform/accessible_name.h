// The name a screen reader gives a password field: `AccessibleName.text: qsTr("…")` on a TextField.
// Qt 6.4 reads a password field's name as empty whatever `Accessible.name` says, so such a field
// would be announced without one; a field named here gets the studio's own accessible interface,
// which reads this name, has the password role and never tells the text.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace reelwick {

class AccessibleName : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(AccessibleName)
    QML_UNCREATABLE("Attached to items: AccessibleName.text")
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)

public:
    using QObject::QObject;

    static AccessibleName* qmlAttachedProperties(QObject* item) { return new AccessibleName(item); }
    // The name given to `item`, if any.
    static QString of(const QObject* item);

    const QString& text() const { return m_text; }
    void setText(const QString& text);

signals:
    void textChanged();

private:
    QString m_text;
};

} // namespace reelwick
