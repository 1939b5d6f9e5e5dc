// Opening a web page in the user's browser. Tests replace it with one that records the address.
#pragma once

#include <QObject>
#include <QUrl>

namespace reelwick {

class Browser : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // False when the desktop has no browser for the address or refused to start it.
    virtual bool open(const QUrl& address);
};

} // namespace reelwick
