/*
 * Completes the sizes and hashes a manifest needs and then has composeNative write it. The calling
 * side lists what is missing, a worker measures the files from plain paths and flags, and the
 * results are merged back by position before composing. A medium with both values cached is not
 * read again, and with nothing missing the worker is not used at all.
 */
#include "interchange/native_writer.h"

#include "core/errors.h"
#include "core/sha256.h"
#include "platform/worker.h"

#include <filesystem>

namespace reelwick {

// `paths` and `cached` are taken by value so that they live in the coroutine across the wait;
// `timeline` is a reference and must not be used after it. What is measured goes into this copy of
// `cached`, not into the caller's.
QCoro::Task<std::string> writeNative(const EditTimeline& timeline, MediaPaths paths, StoredFiles cached)
{
    // A snapshot taken before the first wait: the user may edit the timeline while files are read.
    auto snapshot = std::make_shared<const EditTimeline>(timeline);

    // One medium with something missing. The two flags are independent: with a known size and no
    // hash, the files are hashed but not measured.
    struct Needed {
        MediumRef medium;
        std::vector<std::filesystem::path> files; // a sequence's frames, or the one file
        bool size;
        bool hash;
        bool sequence;
    };
    std::vector<Needed> needed;
    for (const MediumRef& medium : snapshot->allMedia()) {
        if (medium->kind == MediumKind::colour) continue; // no file
        // Checked before the cache, so a medium without a local file fails even when both values
        // are known, and before any file is read.
        if (!medium->file) throw FormatError(missingSourcesMessage);
        StoredFile& known = cached[medium];
        if (known.bytes && known.sha256) continue;
        std::vector<std::filesystem::path> files;
        if (medium->kind == MediumKind::sequence)
            for (const std::string& frame : sequenceFiles(*medium))
                files.emplace_back(frame);
        else
            files.emplace_back(*medium->file);
        needed.push_back(
            { medium, std::move(files), !known.bytes, !known.sha256, medium->kind == MediumKind::sequence });
    }
    if (!needed.empty()) {
        // `needed` keeps its references, because the results are assigned to their media through
        // it afterwards.
        std::vector<Needed> work = needed;
        for (Needed& item : work)
            item.medium.reset(); // the timeline's media stay on this thread
        auto measure = [work] {
            std::vector<StoredFile> results;
            for (const Needed& item : work) {
                const auto& files = item.files;
                const std::pair<bool, bool> wanted { item.size, item.hash };
                StoredFile result;
                std::int64_t bytes = 0;
                std::vector<std::string> digests;
                for (const std::filesystem::path& file : files) {
                    if (wanted.first) {
                        std::error_code error;
                        auto size = std::filesystem::file_size(file, error);
                        if (error)
                            throw FileSystemError("cannot read file size: " + error.message(), file.string());
                        // Adds up over a sequence: frames of 10, 20 and 30 bytes give 60.
                        bytes += std::int64_t(size);
                    }
                    if (wanted.second) digests.push_back(sha256OfFile(file));
                }
                if (wanted.first) result.bytes = bytes;
                // Anything but a sequence has exactly one file, so front() exists. A sequence of
                // one frame still goes through sequenceDigest and does not get the plain hash of
                // that frame.
                if (wanted.second) result.sha256 = item.sequence ? sequenceDigest(digests) : digests.front();
                results.push_back(std::move(result));
            }
            return results;
        };
        std::vector<StoredFile> measured = co_await onWorker(std::move(measure));
        // The worker returns one result per item in the same order, so an index matches both.
        // Values that were not asked for are unset and leave the cached ones alone.
        for (std::size_t i = 0; i < needed.size(); ++i) {
            StoredFile& known = cached[needed[i].medium];
            if (measured[i].bytes) known.bytes = measured[i].bytes;
            if (measured[i].sha256) known.sha256 = measured[i].sha256;
        }
    }
    co_return composeNative(*snapshot, paths, cached);
}

} // namespace reelwick
