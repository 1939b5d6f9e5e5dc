// Staging folders: a new, empty, hidden folder beside a file about to be written, on the same file
// system, so that the finished file reaches its place by one rename. Each folder is recorded with the
// process that made it, so that a folder left by a process that died or quit mid-way is removed at
// the next start, and the studio knows while one of its own is in use.
#pragma once

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "platform/messenger.h"

namespace reelwick {

// Empty when the folder cannot be made.
QString makeStagingDirectory(const QString& chosenPath);

// A staging folder for a chosen path, asked of the host ("studio/export" "stagingDirectory"). Throws
// FileSystemError with the translated "Нет временной папки" when the host gives none.
QCoro::Task<QString> macExportDirectory(Messenger& messenger, QString chosenPath);

// Answers a call on "studio/export": "stagingDirectory" with a text gives a new folder (or the error
// "export"), anything else is not implemented.
void answerStagingCall(const MethodCall& call, const Responder& respond);

// The record: lines of "<process id>\t<folder>", in the editor support folder.
QString stagingRecordFile();
void recordStaging(const QString& recordFile, const QString& folder);
// Staging folders of this process that still exist: a render or export is under way.
QStringList ownStaging(const QString& recordFile);
// Removes the recorded folders of processes that are gone (and this process's own when
// `includingOwn`); only folders named as staging folders are ever removed.
void removeStaleStaging(const QString& recordFile, bool includingOwn = false);

} // namespace reelwick
