/*
 * Composes the native manifest as a coroutine, so that measuring media does not hold up the
 * caller. It copies the timeline, lists the media whose size or hash is missing from `cached`, and
 * measures just those on a worker. The results are merged back into `cached` by position, and
 * `composeNative` then turns the copy, the paths and the completed entries into text.
 */
#include "interchange/native_writer.h"

#include "core/errors.h"
#include "core/sha256.h"
#include "platform/worker.h"

#include <filesystem>

namespace reelwick {

QCoro::Task<std::string> writeNative(const EditTimeline& timeline, MediaPaths paths, StoredFiles cached)
{
    // A snapshot taken before the first wait: the user may edit the timeline while files are read.
    auto snapshot = std::make_shared<const EditTimeline>(timeline);

    struct Needed {
        MediumRef medium;
        std::filesystem::path file;
        bool size;
        bool hash;
    };
    std::vector<Needed> needed;
    for (const MediumRef& medium : snapshot->allMedia()) {
        if (!medium->file) throw FormatError(missingSourcesMessage);
        // Indexing inserts an empty entry for a medium the caller knew nothing about, so both of
        // its values count as missing and are measured.
        StoredFile& known = cached[medium];
        if (!known.bytes || !known.sha256)
            needed.push_back({ medium, *medium->file, !known.bytes, !known.sha256 });
    }
    if (!needed.empty()) {
        // Same order as `needed`: result i of the worker belongs to needed[i].
        std::vector<std::pair<std::filesystem::path, std::pair<bool, bool>>> work;
        for (const auto& item : needed)
            work.push_back({ item.file, { item.size, item.hash } });
        auto measure = [work] {
            std::vector<StoredFile> results;
            for (const auto& [file, wanted] : work) {
                StoredFile result;
                if (wanted.first) {
                    std::error_code error;
                    auto size = std::filesystem::file_size(file, error);
                    if (error)
                        throw FileSystemError("cannot read file size: " + error.message(), file.string());
                    result.bytes = std::int64_t(size);
                }
                if (wanted.second) result.sha256 = sha256OfFile(file);
                results.push_back(std::move(result));
            }
            return results;
        };
        std::vector<StoredFile> measured = co_await onWorker(std::move(measure));
        for (std::size_t i = 0; i < needed.size(); ++i) {
            StoredFile& known = cached[needed[i].medium];
            // A value that was not asked for comes back empty and must not overwrite the cached
            // one.
            if (measured[i].bytes) known.bytes = measured[i].bytes;
            if (measured[i].sha256) known.sha256 = measured[i].sha256;
        }
    }
    co_return composeNative(*snapshot, paths, cached);
}

} // namespace reelwick
