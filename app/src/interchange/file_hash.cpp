#include "interchange/file_hash.h"

#include "core/sha256.h"
#include "platform/worker.h"

namespace reelwick {

QCoro::Task<std::string> fileHash(QString file)
{
    // g++ 12 mishandles a lambda built inside a co_await expression: build it first.
    auto hash = [path = std::filesystem::path(file.toStdString())] { return sha256OfFile(path); };
    co_return co_await onWorker(std::move(hash));
}

} // namespace reelwick
