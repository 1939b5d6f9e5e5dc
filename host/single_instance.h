// One studio per user: a second start hands its files to the running one over a local socket and exits.
#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

class QLocalServer;

namespace reelwick::host {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString name = defaultName(), QObject* parent = nullptr);

    static QString defaultName();

    // Gives the files to a running studio; true when one took them (this process should exit).
    bool handOver(const QStringList& files) const;

    // Becomes the running studio: files handed over later arrive at `receive`.
    bool listen(std::function<void(const QStringList&)> receive);

private:
    QString m_name;
    QLocalServer* m_server = nullptr;
};

} // namespace reelwick::host
