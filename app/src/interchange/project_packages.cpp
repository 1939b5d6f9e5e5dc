/*
 * Runs package writing and reading on a worker, converting the QString paths to filesystem paths
 * first and passing results or completion back through the awaited task.
 */
#include "interchange/project_packages.h"

#include "platform/worker.h"

namespace reelwick {

QCoro::Task<> packProject(const EditTimeline& timeline, Destination destination, QString output)
{
    // timeline is a reference, so it is cloned before the co_await and not touched afterwards.
    auto pack = [copy = timeline.clone(), destination, path = std::filesystem::path(output.toStdString())] {
        writePackage(copy, destination, path);
    };
    co_await onWorker(std::move(pack));
}

QCoro::Task<std::vector<EditTimeline>> unpackProject(QString input, QString folder, ReadOptions options)
{
    auto unpack = [source = std::filesystem::path(input.toStdString()),
                      target = std::filesystem::path(folder.toStdString()),
                      options] { return readPackage(source, target, options); };
    co_return co_await onWorker(std::move(unpack));
}

} // namespace reelwick
