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

    // The socket in a folder only this user can enter: the desktop's runtime folder, or else a
    // private folder of ours in the temporary folder. Empty when no such folder can be had (then
    // every start runs on its own rather than talk through a place others could take).
    static QString defaultName();

    // A folder that is ours alone: a real folder (not a link), owned by this user, closed to others.
    static bool isPrivateFolder(const QString& folder);

    // Gives the files to a running studio of this user; true when one took them (this process should
    // exit). An empty list asks the running studio to come to the front.
    bool handOver(const QStringList& files) const;

    // Becomes the running studio: files handed over later arrive at `receive`.
    bool listen(std::function<void(const QStringList&)> receive);

private:
    QString m_name;
    QLocalServer* m_server = nullptr;
};

} // namespace reelwick::host
