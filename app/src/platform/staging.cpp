/*
 * Makes uniquely named folders beside a target file and logs each as a line in a text record
 * shared by the program's processes. The clean-up pass reads that record back, deletes folders
 * whose process has ended, and replaces the record with the lines still needed. Between processes
 * the request travels as a message: one side awaits the call, the other makes the folder and
 * responds with its path.
 */
#include "platform/staging.h"

#include "core/errors.h"
#include "core/file_write.h"
#include "core/texts.h"
#include "platform/support_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <signal.h>

namespace reelwick {

namespace {
const QString stagingPrefix = QStringLiteral(".reelwick-staging-");

struct Entry {
    qint64 process = 0;
    QString folder;
};

// Reads leniently: a file that cannot be opened gives no entries, and a line without a positive
// number before its first tab is skipped. "4711\t/v/x" gives process 4711 and folder "/v/x"; the
// empty piece after the last newline has no tab and drops out.
std::vector<Entry> readRecord(const QString& recordFile)
{
    std::vector<Entry> entries;
    QFile file(recordFile);
    if (!file.open(QIODevice::ReadOnly)) return entries;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab <= 0) continue;
        bool number = false;
        const qint64 process = line.left(tab).toLongLong(&number);
        if (number && process > 0) entries.push_back({ process, QString::fromUtf8(line.mid(tab + 1)) });
    }
    return entries;
}

// Signal 0 delivers nothing and only tests for the process; EPERM means it exists but may not be
// signalled, so it counts as alive.
bool alive(qint64 process)
{
    return ::kill(pid_t(process), 0) == 0 || errno == EPERM;
}

// Guards the recursive delete: a recorded path counts only while it is a real directory, not a
// link, whose last component has the prefix.
bool isStagingFolder(const QString& folder)
{
    const QFileInfo info(folder);
    return info.isDir() && !info.isSymLink() && info.fileName().startsWith(stagingPrefix);
}
} // namespace

QString stagingRecordFile()
{
    return QDir(editorSupportDirectory()).filePath(QStringLiteral("staging.list"));
}

void recordStaging(const QString& recordFile, const QString& folder)
{
    // Opening for append creates the file but not its parent folders.
    QDir().mkpath(QFileInfo(recordFile).absolutePath());
    QFile file(recordFile);
    if (!file.open(QIODevice::Append)) return; // the folder still works; it is only not tracked
    file.write(QByteArray::number(QCoreApplication::applicationPid()) + '\t' + folder.toUtf8() + '\n');
}

QStringList ownStaging(const QString& recordFile)
{
    QStringList folders;
    const qint64 self = QCoreApplication::applicationPid();
    for (const Entry& entry : readRecord(recordFile))
        if (entry.process == self && isStagingFolder(entry.folder)) folders << entry.folder;
    return folders;
}

void removeStaleStaging(const QString& recordFile, bool includingOwn)
{
    const qint64 self = QCoreApplication::applicationPid();
    QByteArray kept;
    for (const Entry& entry : readRecord(recordFile)) {
        // This process is always alive, so its own entries go by the flag instead.
        const bool stale = entry.process == self ? includingOwn : !alive(entry.process);
        if (!isStagingFolder(entry.folder)) continue; // gone already, or not ours to remove
        if (stale) {
            QDir(entry.folder).removeRecursively();
            continue;
        }
        kept += QByteArray::number(entry.process) + '\t' + entry.folder.toUtf8() + '\n';
    }
    // Without a record there is nothing to rewrite, and an empty one should not appear.
    if (!QFileInfo::exists(recordFile)) return;
    try {
        const std::filesystem::path target = recordFile.toStdString();
        replaceFile(target, target.string() + ".new", kept.toStdString());
    } catch (const std::exception&) {
        // The record is rewritten at the next start.
    }
}

QString makeStagingDirectory(const QString& chosenPath)
{
    // For "/v/clip.mp4" this is "/v"; the file itself need not exist.
    QDir folder = QFileInfo(chosenPath).absoluteDir();
    const QString name = stagingPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!folder.exists() || !folder.mkdir(name)) return {};
    recordStaging(stagingRecordFile(), folder.filePath(name));
    return folder.filePath(name);
}

void answerStagingCall(const MethodCall& call, const Responder& respond)
{
    if (call.method != QLatin1String("stagingDirectory") || !call.argument.isText()) {
        respond.notImplemented();
        return;
    }
    QString folder = makeStagingDirectory(*call.argument.asText());
    if (folder.isEmpty())
        respond.error(QStringLiteral("export"), QStringLiteral("Не удалось подготовить папку для ролика."));
    else
        respond.success(Value(folder));
}

QCoro::Task<QString> macExportDirectory(Messenger& messenger, QString chosenPath)
{
    const QString& channel = channels::exports;
    const QString method = QStringLiteral("stagingDirectory");
    Value folder = co_await messenger.call(Side::Host, channel, method, Value(chosenPath));
    if (!folder.asText() || folder.asText()->isEmpty())
        throw FileSystemError(
            tr(QStringLiteral("Нет временной папки")).toStdString(), chosenPath.toStdString());
    co_return *folder.asText();
}

} // namespace reelwick
