/*
 * Keeps every project in a folder of its own, named by its id. A save copies the media the folder
 * lacks, swaps in a new manifest, then removes copies that neither the manifest nor an undo needs,
 * and that order is what keeps the manifest's media present if a step fails. Opening turns the
 * manifest's relative paths back into files and checks them before it cleans up. File work runs on
 * a worker over values captured for it, and each finished save raises the shared counter so that
 * lists can reload.
 */
#include "interchange/recent.h"

#include "core/errors.h"
#include "core/file_copy.h"
#include "core/file_write.h"
#include "interchange/native_writer.h"
#include "core/time.h"
#include "platform/ffmpeg_runner.h"
#include "platform/worker.h"
#include "platform/support_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace reelwick {

namespace fs = std::filesystem;

LibraryChanges& LibraryChanges::instance()
{
    // Allocated and never deleted, so no destructor runs at exit while objects may still be
    // connected to it.
    static LibraryChanges* counter = new LibraryChanges;
    return *counter;
}

void LibraryChanges::raise()
{
    // Stepped before the signal, so a slot that reads the value sees the new one.
    ++m_value;
    emit changed();
}

RecentLibrary::RecentLibrary(QString projectsFolder, FFmpegRunner& runner)
    : m_projects(std::move(projectsFolder))
    , m_runner(&runner)
    , m_known(std::make_shared<std::map<std::string, StoredFile>>())
{
}

// Each call starts with an empty map of known files. Only copies of one library object share
// theirs, so a screen should keep its library for as long as its undo history counts.
RecentLibrary RecentLibrary::current(FFmpegRunner& runner)
{
    return RecentLibrary(QDir(editorSupportDirectory()).filePath(QStringLiteral("projects")), runner);
}

QString RecentLibrary::folder(const QString& id) const
{
    // The id becomes part of a path, and the pattern admits no separator and no dot, so the result
    // stays directly below the projects folder.
    static const QRegularExpression valid(QStringLiteral("^[a-f0-9]{32}$"));
    if (!valid.match(id).hasMatch()) throw FormatError();
    return QDir(m_projects).filePath(id);
}

namespace {

std::string readText(const fs::path& file)
{
    // An empty file reads as an empty string: inserting nothing marks only the output stream as
    // failed, and the check afterwards asks the input stream.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw FileSystemError("cannot read file", file.string());
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw FileSystemError("cannot read file", file.string());
    return text.str();
}

Json readManifest(const fs::path& file)
{
    Json manifest = readJson(readText(file));
    // Valid JSON may also be a list or a number; the code after this looks up keys and needs an
    // object.
    if (!manifest.is_object()) throw FormatError();
    return manifest;
}

// A field that is missing or of another type keeps its default, so an incomplete asset does not
// stop a save.
StoredFile storedFileOf(const Json& asset)
{
    StoredFile known;
    if (asset.contains("bytes") && asset["bytes"].is_number_integer()) known.bytes = asset["bytes"].get<std::int64_t>();
    if (asset.contains("sha256") && asset["sha256"].is_string()) known.sha256 = asset["sha256"].get<std::string>();
    return known;
}

// Removes what lies in `media` that is neither one of the `named` files nor a folder holding one.
void removeUnnamed(const fs::path& media, const std::set<fs::path>& named)
{
    // Holds each named file with all its parent folders. For /p/Media/x/f.png that is the file,
    // /p/Media/x, /p/Media and so on up to the root. Only direct children of `media` are compared,
    // so x stays with everything in it. A sequence is named by its pattern, which need not exist
    // as a file: its folder is what counts.
    std::set<fs::path> needed;
    for (const fs::path& file : named)
        for (fs::path place = file.lexically_normal(); place.has_relative_path() && place != place.parent_path();
             place = place.parent_path())
            needed.insert(place);
    // With an error code a missing folder is simply an empty walk, and an entry that cannot be
    // removed does not fail the save or the opening. Comparison is by spelling, without resolving
    // links, so named files must start with the same folder path as `media`.
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(media, error))
        if (!needed.count(entry.path().lexically_normal())) fs::remove_all(entry.path(), error);
}

} // namespace

QCoro::Task<> RecentLibrary::save(QString id, const EditTimeline& timeline, std::set<std::string> kept)
{
    const fs::path folderPath = folder(id).toStdString();
    // The snapshot has lanes and shots of its own but refers to the same Medium objects, which is
    // how the file paths set at the end reach the caller's timeline.
    auto snapshot = std::make_shared<const EditTimeline>(timeline);
    const auto media = snapshot->allMedia();

    std::error_code error;
    fs::create_directories(folderPath / "Media", error);
    if (error)
        throw FileSystemError("cannot create the project folder: " + error.message(), folderPath.string());

    const fs::path manifestPath = folderPath / manifestFileName;
    // Stays empty when there is no manifest yet, which later marks the first save. A manifest that
    // exists but cannot be read ends the save here, before anything is copied.
    Json old = Json::object();
    if (fs::exists(manifestPath)) old = readManifest(manifestPath);
    // The pointers lead into `old`, which must therefore stay alive and unchanged while they are
    // used.
    std::map<std::string, const Json*> stored;
    if (auto assets = old.find("assets"); assets != old.end() && assets->is_array())
        for (const Json& asset : *assets)
            if (asset.is_object() && asset.contains("path") && asset["path"].is_string()) {
                const std::string path = asset["path"].get<std::string>();
                stored[path] = &asset;
                // Known from now on, should this save drop the medium and an undo bring it back.
                (*m_known)[(folderPath / path).lexically_normal().string()] = storedFileOf(asset);
            }

    MediaPaths paths;
    StoredFiles cached;
    struct Copy {
        MediumRef medium;
        fs::path source;
        fs::path target; // a sequence's pattern in its folder
        std::vector<std::pair<fs::path, fs::path>> frames; // a sequence's frames: from, to
    };
    std::vector<Copy> copies;
    for (const MediumRef& medium : media) {
        if (medium->kind == MediumKind::colour) continue; // made, not stored
        if (!medium->file) throw FormatError(missingSourcesMessage);
        // For a stored medium this gives the manifest's own spelling, such as "Media/a.mp4". A
        // file elsewhere gives a path that climbs out with "..", which matches no stored name and
        // leads to a copy.
        std::string relative = fs::path(*medium->file).lexically_relative(folderPath).generic_string();
        if (auto found = stored.find(relative); found != stored.end()) {
            paths[medium] = relative;
            cached[medium] = storedFileOf(*found->second);
            continue;
        }
        // A copy an earlier save kept for an undo that has now brought its medium back.
        const fs::path file = fs::path(*medium->file).lexically_normal();
        std::error_code missing;
        if (file.parent_path() == (folderPath / "Media").lexically_normal() && fs::is_regular_file(file, missing)) {
            paths[medium] = relative;
            // A file nobody has recorded is still named again; it then reaches writeNative with a
            // path but without a cached size and hash.
            if (auto known = m_known->find(file.string()); known != m_known->end()) cached[medium] = known->second;
            continue;
        }
        // The fresh id in front keeps two media both called "clip.mp4" apart, and keeps a new copy
        // from landing on one that the current manifest still names.
        std::string name = "Media/" + fittedFileName(projectId() + "-", fileName(medium->name));
        Copy copy { medium, *medium->file, folderPath / name, {} };
        if (medium->kind == MediumKind::sequence) {
            // The frames go into a folder of their own, under their own names.
            const std::string pattern = fs::path(*medium->file).filename().string();
            name += "/" + pattern;
            copy.target = folderPath / name;
            for (const std::string& frame : sequenceFiles(*medium))
                copy.frames.emplace_back(frame, copy.target.parent_path() / fs::path(frame).filename());
        }
        paths[medium] = name;
        copies.push_back(std::move(copy));
    }

    if (!copies.empty()) {
        std::vector<std::vector<std::pair<fs::path, fs::path>>> work;
        for (const Copy& copy : copies)
            work.push_back(copy.frames.empty() ? std::vector<std::pair<fs::path, fs::path>> { { copy.source, copy.target } }
                                               : copy.frames);
        // The number of pairs cannot tell the two kinds apart: a sequence of one frame also has
        // one pair, yet it needs its folder created and its digest made by sequenceDigest.
        std::vector<bool> sequences;
        for (const Copy& copy : copies)
            sequences.push_back(!copy.frames.empty());
        // Copies and hashes run on a worker over plain paths; the timeline stays on this thread.
        auto copyAll = [work, sequences] {
            std::vector<CopiedFile> results;
            for (std::size_t i = 0; i < work.size(); ++i) {
                if (!sequences[i]) {
                    results.push_back(copyAndHash(work[i].front().first, work[i].front().second));
                    continue;
                }
                // All frames of a sequence go to the same folder, so the first target is enough to
                // create it.
                fs::create_directories(work[i].front().second.parent_path());
                CopiedFile whole;
                std::vector<std::string> digests;
                for (const auto& [source, target] : work[i]) {
                    const CopiedFile frame = copyAndHash(source, target);
                    // A sequence is recorded as one file: frames of 10, 20 and 30 bytes count as
                    // 60, and its hash is made from the frame hashes in the order of
                    // sequenceFiles.
                    whole.bytes += frame.bytes;
                    digests.push_back(frame.sha256);
                }
                whole.sha256 = sequenceDigest(digests);
                results.push_back(std::move(whole));
            }
            return results;
        };
        std::vector<CopiedFile> copied = co_await onWorker(std::move(copyAll));
        // The worker adds exactly one result per entry of `work`, which was built from `copies` in
        // order, so the indices agree.
        for (std::size_t i = 0; i < copies.size(); ++i)
            cached[copies[i].medium] = StoredFile { copied[i].bytes, copied[i].sha256 };
    }

    // Up to here the old manifest is untouched. If a copy or this call throws, the project on disk
    // still reads as before, and the new copies are merely unnamed files.
    std::string text = co_await writeNative(*snapshot, paths, cached);

    const fs::path temporary = folderPath / (std::string(manifestFileName) + "." + projectId() + ".tmp");
    std::set<fs::path> named;
    for (const auto& [medium, path] : paths)
        named.insert(folderPath / path);
    // The manifest's files and those an undo can bring back are protected alike; leaving out
    // `kept` would delete media that an open project still refers to.
    std::set<fs::path> keep = named;
    for (const std::string& file : kept)
        keep.insert(fs::path(file).lexically_normal());
    auto write = [manifestPath, temporary, text, keep, media = folderPath / "Media"] {
        // If the replacement throws, the removal below does not run, so the files of the old
        // manifest survive.
        replaceFile(manifestPath, temporary, text);
        // With the new manifest in place, copies it does not name are of no use, unless an undo can
        // still bring them back: copies a failed save left behind, and media the project no longer has.
        removeUnnamed(media, keep);
    };
    co_await onWorker(std::move(write));

    // Only now, with the manifest in place, do the media play from their copies.
    for (const Copy& copy : copies)
        copy.medium->file = copy.target.string();

    const QString folderText = QString::fromStdString(folderPath.string());
    // Made at the first save only; later saves keep the picture. By now the media point at their
    // copies, so the frame is read from the project folder.
    if (old.empty()) co_await _thumbnail(folderText, snapshot);
    changes().raise();
}

// Takes the first shot of the first video lane that has any. If its medium has no file, there is
// no picture, and later lanes are not tried.
QCoro::Task<> RecentLibrary::_thumbnail(QString folder, std::shared_ptr<const EditTimeline> timeline)
{
    const Shot* first = nullptr;
    for (const Lane& lane : timeline->lanes) {
        if (lane.audio || lane.shots.empty()) continue;
        first = &lane.shots.front();
        break;
    }
    if (!first || !first->medium->file) co_return;

    const QString temporary
        = QDir(folder).filePath(QStringLiteral("thumb-%1.jpg").arg(QString::fromLatin1(projectId())));
    try {
        // With -ss before -i, FFmpeg seeks in the input instead of decoding up to the position.
        // The scale fits the frame into a square of 192: 1920 by 1080 becomes 192 by 108, and
        // upright video ends up 192 high.
        QStringList arguments { "-hide_banner", "-loglevel", "error", "-ss",
            QString::fromStdString(secondsText(first->source)), "-i",
            QString::fromStdString(*first->medium->file), "-frames:v", "1", "-vf",
            "scale=192:192:force_original_aspect_ratio=decrease", "-q:v", "5", temporary };
        ReturnCode code = co_await m_runner->run(arguments);
        if (code.isSuccess() && QFileInfo::exists(temporary)) {
            const QString thumbnail = QDir(folder).filePath(QStringLiteral("thumbnail.jpg"));
            // Renaming a finished picture means a failed run cannot leave a broken thumbnail.jpg.
            // After a successful rename the temporary name is gone, so the removal at the end
            // meets only leftovers.
            std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(thumbnail).constData());
        }
    } catch (const std::exception&) {
        // A missing thumbnail is not worth failing a save.
    }
    if (QFileInfo::exists(temporary)) QFile::remove(temporary);
}

QCoro::Task<EditTimeline> RecentLibrary::open(QString id)
{
    const fs::path folderPath = folder(id).toStdString();
    auto load = [folderPath] {
        EditTimeline timeline = readNative(readManifest(folderPath / manifestFileName));
        std::set<fs::path> named;
        for (const MediumRef& medium : timeline.allMedia()) {
            if (medium->kind == MediumKind::colour) continue;
            // The manifest stores paths relative to the project folder; joining them here lets the
            // library move as a whole.
            fs::path file = folderPath / medium->path;
            medium->file = file.string();
            // Regular files: "Media/.." names the project folder itself, not a copy.
            const std::vector<std::string> frames
                = medium->kind == MediumKind::sequence ? sequenceFiles(*medium) : std::vector { file.string() };
            for (const std::string& frame : frames)
                if (!fs::is_regular_file(frame)) throw FormatError("Файл Reelwick повреждён или неполон.");
            named.insert(file);
        }
        // Runs only after every medium was found, so a damaged project throws before anything in
        // its folder is removed.
        removeUnnamed(folderPath / "Media", named);
        return timeline;
    };
    co_return co_await onWorker(std::move(load));
}

QCoro::Task<std::vector<RecentEntry>> RecentLibrary::list()
{
    const fs::path projects = m_projects.toStdString();
    auto scan = [projects] {
        std::vector<RecentEntry> entries;
        std::error_code error;
        // Before the first save there may be no projects folder, which counts as an empty list and
        // not as an error.
        if (!fs::exists(projects, error)) return entries;
        for (const fs::directory_entry& entry : fs::directory_iterator(projects)) {
            std::error_code ignored;
            if (!entry.is_directory(ignored)) continue;
            // Caught per project, so one bad manifest hides only itself. Media are not checked
            // here: a project with a missing file is listed and fails only when opened.
            try {
                const fs::path manifest = entry.path() / manifestFileName;
                EditTimeline timeline = readNative(readManifest(manifest));
                RecentEntry listed;
                listed.changed = QFileInfo(QString::fromStdString(manifest.string())).lastModified();
                listed.clips = int(timeline.shots().size());
                // The folder name serves as the id as it is; folder() checks its form when the
                // project is opened.
                listed.id = QString::fromStdString(entry.path().filename().string());
                fs::path thumbnail = entry.path() / "thumbnail.jpg";
                if (fs::exists(thumbnail, ignored))
                    listed.thumbnail = QString::fromStdString(thumbnail.string());
                listed.title = QString::fromStdString(timeline.name);
                entries.push_back(std::move(listed));
            } catch (const std::exception&) {
                // An unreadable project is left out of the list.
            }
        }
        // Newest first; projects with equal times keep the order in which the folder was read.
        std::stable_sort(entries.begin(), entries.end(),
            [](const RecentEntry& a, const RecentEntry& b) { return a.changed > b.changed; });
        return entries;
    };
    co_return co_await onWorker(std::move(scan));
}

} // namespace reelwick
