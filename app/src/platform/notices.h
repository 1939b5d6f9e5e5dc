// Transient notices at the bottom of the window. Controllers call `show`; the QML root shows the text
// for the given time, selectable when the user may want to copy it (an address, say).
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace reelwick {

class Notices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Notices are a service of the studio root")
public:
    using QObject::QObject;

    void show(const QString& text, int milliseconds = 4000, bool selectable = false)
    {
        emit shown(text, milliseconds, selectable);
    }

signals:
    void shown(const QString& text, int milliseconds, bool selectable);
};

} // namespace reelwick
