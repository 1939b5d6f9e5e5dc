// The asynchronous file hash: SHA-256 streamed on a worker thread, awaited on the UI thread.
#pragma once

#include <QString>
#include <qcoro/qcorotask.h>
#include <string>

namespace reelwick {

// 64 lowercase hexadecimal characters; throws FileSystemError when the file cannot be read.
QCoro::Task<std::string> fileHash(QString file);

} // namespace reelwick
