#include "interchange/package.h"

#include "model/overlaps.h"

#include "core/errors.h"
#include "core/json.h"
#include "core/sha256.h"
#include "core/uri.h"
#include "core/utf8.h"
#include "interchange/capcut.h"
#include "interchange/edl.h"
#include "interchange/fcp7.h"
#include "interchange/mlt.h"
#include "interchange/native_project.h"
#include "interchange/otio.h"
#include "interchange/zip_writer.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <zip.h>

namespace reelwick {

namespace fs = std::filesystem;

const char* const damagedPackageMessage = "Файл Reelwick повреждён или неполон.";
const char* const kindsNotCarriedMessage
    = "Этот формат не переносит цветные клипы и секвенции изображений: сохраните проект в формате Reelwick.";
const char* const tooLargeDescriptionMessage = "Слишком большой файл описания проекта.";

namespace {

// Equal to the digest's buffer size because `extract` has entries read straight into the buffers
// the digest lends.
constexpr std::size_t chunkSize = BackgroundSha256::bufferSize;

// Works byte by byte. The unsigned char parameter matters: std::tolower is undefined for negative
// values, which the bytes of non-ASCII names can be.
std::string lowered(std::string_view text)
{
    std::string out(text);
    std::transform(
        out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

bool endsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// --- Reading -------------------------------------------------------------------------------------

class ZipReader {
public:
    // libzip's message is copied into a string before the error object is released and the
    // exception thrown.
    explicit ZipReader(const fs::path& file)
    {
        int error = 0;
        m_zip = zip_open(file.c_str(), ZIP_RDONLY, &error);
        if (!m_zip) {
            zip_error_t details;
            zip_error_init_with_code(&details, error);
            std::string message = std::string("ZIP: ") + zip_error_strerror(&details);
            zip_error_fini(&details);
            throw FormatError(message);
        }
    }
    // Discarding closes the archive without writing anything back to it.
    ~ZipReader() { zip_discard(m_zip); }
    // Not copyable, as two owners would discard the same handle twice.
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    std::int64_t count() const { return zip_get_num_entries(m_zip, 0); }

    // Names are taken as raw bytes, here and in `find`, so no character set conversion can make
    // the two disagree.
    std::string name(std::int64_t index) const
    {
        const char* name = zip_get_name(m_zip, zip_uint64_t(index), ZIP_FL_ENC_RAW);
        return name ? name : "";
    }

    std::optional<std::int64_t> find(const std::string& name) const
    {
        zip_int64_t index = zip_name_locate(m_zip, name.c_str(), ZIP_FL_ENC_RAW);
        if (index < 0) return std::nullopt;
        return index;
    }

    // The uncompressed size as the archive declares it, not as counted by reading; `copyTo`
    // enforces the real limit. Values beyond INT64_MAX are capped so that the result cannot turn
    // negative.
    std::int64_t size(std::int64_t index) const
    {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
            throw FormatError("ZIP: unreadable entry");
        return stat.size > zip_uint64_t(INT64_MAX) ? INT64_MAX : std::int64_t(stat.size);
    }

    // A link is recognised by the Unix file type in the entry's attributes.
    bool isLink(std::int64_t index) const { return fileType(index) == S_IFLNK; }

    bool isRegularFile(std::int64_t index) const
    {
        // By ZIP convention a trailing slash marks a folder.
        if (endsWith(name(index), "/")) return false;
        // Type 0 means the entry carries no Unix file type, as in archives made on other systems,
        // and counts as a regular file.
        unsigned type = fileType(index);
        return type == 0 || type == S_IFREG;
    }

    // Reads a whole entry of at most `limit` bytes.
    std::string read(std::int64_t index, std::int64_t limit) const
    {
        std::string text;
        std::unique_ptr<char[]> buffer(new char[chunkSize]);
        copyTo(
            index, limit, [&](const char* data, std::size_t size) { text.append(data, size); },
            [&] { return buffer.get(); });
        return text;
    }

    // Streams an entry to `sink`; throws when it holds more than `limit` bytes or cannot be read.
    // `nextBuffer` lends the buffer for each chunk (of `chunkSize` bytes).
    template <typename Sink, typename Buffers>
    std::int64_t copyTo(std::int64_t index, std::int64_t limit, Sink&& sink, Buffers&& nextBuffer) const
    {
        // The owning pointer closes the entry on the throwing paths as well.
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(
            zip_fopen_index(m_zip, zip_uint64_t(index), 0), zip_fclose);
        if (!file) throw FormatError(std::string("ZIP: ") + zip_strerror(m_zip));
        std::int64_t total = 0;
        for (;;) {
            // Asked for again before each read, because the lender may hand out another buffer
            // once the last one has gone to `sink`.
            char* buffer = nextBuffer();
            zip_int64_t got = zip_fread(file.get(), buffer, chunkSize);
            if (got < 0) throw FormatError(std::string("ZIP: ") + zip_file_strerror(file.get()));
            if (got == 0) break;
            total += got;
            // Checked before the chunk is passed on, so `sink` does not receive bytes beyond the
            // limit.
            if (total > limit) throw FormatError("ZIP: entry larger than allowed");
            sink(buffer, std::size_t(got));
        }
        return total;
    }

private:
    // The upper 16 bits of the attributes hold the Unix mode: 0xA1FF0000 shifts to 0xA1FF, and
    // masking leaves 0xA000, a symbolic link. The result is 0 when the attributes cannot be read
    // or come from another system.
    unsigned fileType(std::int64_t index) const
    {
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(m_zip, zip_uint64_t(index), 0, &system, &attributes) != 0)
            return 0;
        if (system != ZIP_OPSYS_UNIX) return 0;
        return (attributes >> 16) & S_IFMT;
    }

    zip_t* m_zip = nullptr;
};

// The result of `extract`: the bytes actually written, and a hash that stays empty when none was
// asked for.
struct Extracted {
    std::int64_t bytes = 0;
    std::string sha256;
};

// What reading one package may write. Stored media are no larger than the archive, and compression
// never shrinks real media sixteenfold, so an archive that declares more than 16 times its own size
// (plus room for small projects) is hostile; and nothing is written that would leave the target
// with less than a reserve of free space. Entries are charged before any byte of them is written.
class ExtractionBudget {
public:
    ExtractionBudget(const fs::path& archive, const fs::path& folder)
    {
        std::error_code error;
        const auto archiveSize = fs::file_size(archive, error);
        // The size is capped before it is multiplied, so the product and the added slack fit in 64
        // bits. An archive of 10 MiB may unpack to 160 + 16 = 176 MiB. If its size cannot be read,
        // the budget is zero.
        const std::int64_t fromArchive
            = error ? 0 : std::int64_t(std::min<std::uintmax_t>(archiveSize, INT64_MAX / 32)) * 16 + slack;
        const auto space = fs::space(folder, error);
        // When the free space cannot be determined, the bound taken from the archive's size
        // applies alone.
        const std::int64_t free
            = error ? INT64_MAX : std::int64_t(std::min<std::uintmax_t>(space.available, INT64_MAX));
        // The smaller bound wins. With less than the 64 MiB reserve free, the budget is zero and
        // only empty entries still pass.
        m_left = std::min(fromArchive, std::max<std::int64_t>(free - reserve, 0));
    }

    // Throws FormatError(message) when `bytes` more would exceed the budget.
    void take(std::int64_t bytes, const char* message)
    {
        // A negative size is refused because subtracting it would enlarge the budget. Comparing
        // with what is left, instead of adding up what was taken, cannot overflow.
        if (bytes < 0 || bytes > m_left) throw FormatError(message);
        m_left -= bytes;
    }

private:
    static constexpr std::int64_t slack = 16 << 20;
    static constexpr std::int64_t reserve = 64 << 20;
    std::int64_t m_left = 0;
};

// Extracts an entry to a new file; the file holds exactly what the entry holds.
Extracted extract(
    const ZipReader& zip, std::int64_t index, const fs::path& target, std::int64_t limit, bool hash)
{
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) throw FileSystemError("cannot create file", target.string());
    // Read once: libzip checks the CRC as it reads, the SHA-256 runs on a thread of its own.
    std::optional<BackgroundSha256> digest;
    if (hash) digest.emplace();
    // Allocated only when not hashing; otherwise the digest lends its buffers.
    std::unique_ptr<char[]> own(hash ? nullptr : new char[chunkSize]);
    Extracted result;
    result.bytes = zip.copyTo(
        index, limit,
        [&](const char* data, std::size_t size) {
            if (digest) digest->submit(size);
            out.write(data, std::streamsize(size));
        },
        [&] { return digest ? reinterpret_cast<char*>(digest->buffer()) : own.get(); });
    // Flushed before the check, so that an error in writing the last buffered bytes is noticed
    // too.
    out.flush();
    if (!out) throw FileSystemError("cannot write file", target.string());
    if (digest) result.sha256 = digest->hex();
    return result;
}

std::vector<EditTimeline> readNativePackage(
    const ZipReader& zip, std::int64_t manifestIndex, const fs::path& folder, ExtractionBudget& budget)
{
    if (zip.isLink(manifestIndex) || zip.size(manifestIndex) > descriptionLimit)
        throw FormatError(damagedPackageMessage);
    std::string text = zip.read(manifestIndex, descriptionLimit);
    requireUtf8(text);
    Json manifest = readJson(text);
    if (!manifest.is_object()) throw FormatError();
    EditTimeline timeline = readNative(manifest);
    std::map<std::string, const Json*> assets;
    for (const Json& asset : manifest["assets"])
        if (asset.contains("path")) assets[asset["path"].get<std::string>()] = &asset;

    std::vector<MediumRef> media;
    for (const MediumRef& medium : timeline.allMedia())
        if (medium->kind != MediumKind::colour) media.push_back(medium); // made, not carried
    // The whole package is charged before its first medium is written.
    for (const MediumRef& medium : media)
        budget.take((*assets.at(medium->path))["bytes"].get<std::int64_t>(), damagedPackageMessage);
    // One file of the package into `target`, of the size it should have; its digest.
    const auto take = [&](const std::string& entry, const fs::path& target, std::int64_t limit) {
        auto index = zip.find(entry);
        if (!index || !zip.isRegularFile(*index) || zip.isLink(*index) || zip.size(*index) > limit)
            throw FormatError(damagedPackageMessage);
        try {
            return extract(zip, *index, target, zip.size(*index), true);
        } catch (const FormatError&) {
            throw FormatError(damagedPackageMessage);
        }
    };
    for (std::size_t n = 0; n < media.size(); ++n) {
        Medium& medium = *media[n];
        const Json& asset = *assets.at(medium.path);
        const std::int64_t bytes = asset["bytes"].get<std::int64_t>();
        fs::path target = folder / fittedFileName("native-" + std::to_string(n) + "-", fileName(medium.name));
        Extracted written;
        if (medium.kind == MediumKind::sequence) {
            // The frames into a folder of their own; together they are the size and digest stored.
            fs::create_directories(target);
            const std::string pattern = fs::path(medium.path).filename().string();
            const std::string inside = medium.path.substr(0, medium.path.rfind('/') + 1);
            std::vector<std::string> digests;
            for (std::int64_t frame = 0; frame < medium.frameCount; ++frame) {
                const std::string name = sequenceFrame(pattern, medium.firstFrame + frame);
                const Extracted one = take(inside + name, target / name, bytes - written.bytes);
                written.bytes += one.bytes;
                digests.push_back(one.sha256);
            }
            written.sha256 = sequenceDigest(digests);
            target /= pattern;
        } else {
            written = take(medium.path, target, bytes);
        }
        if (written.bytes != bytes || written.sha256 != asset["sha256"].get<std::string>())
            throw FormatError(damagedPackageMessage);
        medium.file = target.string();
    }
    std::vector<EditTimeline> result;
    result.push_back(std::move(timeline));
    return result;
}

// Decides whether an entry is a project description worth parsing. It goes by name and entry type
// alone; the content is not opened.
bool isCandidate(const ZipReader& zip, std::int64_t index)
{
    if (!zip.isRegularFile(index) || zip.isLink(index)) return false;
    std::string name = zip.name(index);
    // macOS puts its side data under this folder, with names that mirror the real files and would
    // otherwise match below.
    if (name.rfind("__MACOSX/", 0) == 0) return false;
    std::string_view rest = name;
    std::string last;
    for (;;) {
        std::size_t slash = rest.find('/');
        std::string_view component = rest.substr(0, slash);
        // Any path component of this name rules the entry out, at whatever depth it stands.
        if (component == "Timelines") return false;
        if (slash == std::string_view::npos) {
            last = component;
            break;
        }
        rest.remove_prefix(slash + 1);
    }
    // Extensions match in any letter case, while the two draft file names must match exactly.
    return endsWith(lowered(name), ".xml") || endsWith(lowered(name), ".otio") || endsWith(lowered(name), ".edl")
        || endsWith(lowered(name), ".mlt") || endsWith(lowered(name), ".kdenlive")
        || last == "draft_info.json" || last == "draft_content.json";
}

// "." components removed and ".." resolved; ".." that would leave the top stays.
std::string normalised(const std::string& path)
{
    std::vector<std::string> parts;
    std::string_view rest = path;
    for (;;) {
        std::size_t slash = rest.find('/');
        std::string component(rest.substr(0, slash));
        // "a/./b/../c" becomes "a/c", and "a/../../x" becomes "../x". The kept ".." makes such a
        // path fail the media folder test in `readExportedZip`.
        if (component == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else
                parts.push_back(component);
        } else if (!component.empty() && component != ".") {
            parts.push_back(component);
        }
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    std::string joined;
    for (const auto& part : parts)
        joined += (joined.empty() ? "" : "/") + part;
    return joined;
}

std::optional<std::string> patternBeside(const fs::path& firstFrame, const std::string& pattern, std::int64_t first);

std::vector<EditTimeline> readExportedZip(
    const ZipReader& zip, const fs::path& folder, ExtractionBudget& budget, const ReadOptions& options)
{
    std::vector<std::int64_t> candidates;
    for (std::int64_t i = 0; i < zip.count(); ++i)
        if (isCandidate(zip, i)) candidates.push_back(i);
    if (candidates.empty()) throw FormatError("В архиве нет монтажного проекта.");

    std::map<std::int64_t, std::string> extracted;
    std::vector<EditTimeline> result;
    for (std::int64_t candidate : candidates) {
        if (candidates.size() > candidateLimit || zip.size(candidate) > descriptionLimit)
            throw FormatError(tooLargeDescriptionMessage);
        const std::string name = zip.name(candidate);
        std::string text = zip.read(candidate, descriptionLimit);
        requireUtf8(text);
        std::vector<EditTimeline> timelines = _parse(name, text, options);

        std::size_t slash = name.rfind('/');
        const std::string base = slash == std::string::npos ? "" : name.substr(0, slash);
        // Other editors' packages keep media in "Media", OpenTimelineIO bundles in "media".
        const std::string folderName = endsWith(lowered(name), ".otio") ? "media/" : "Media/";
        const std::string mediaPrefix = base.empty() ? folderName : base + "/" + folderName;
        for (EditTimeline& timeline : timelines) {
            // The file a relative reference names inside the archive, extracted once; nothing
            // outside the media folder beside the timeline file, or not in the archive.
            auto take = [&](const std::string& path, const fs::path& into) -> std::optional<std::string> {
                auto reference = parseUriReference(path);
                if (!reference || reference->hasScheme) return std::nullopt;
                std::string relative;
                for (const auto& segment : pathSegments(reference->path))
                    relative += (relative.empty() ? "" : "/") + segment;
                if (relative.empty()) return std::nullopt;
                std::string entryName = normalised(base.empty() ? relative : base + "/" + relative);
                if (entryName.rfind(mediaPrefix, 0) != 0) return std::nullopt;
                auto index = zip.find(entryName);
                if (!index || !zip.isRegularFile(*index) || zip.isLink(*index)) return std::nullopt;
                std::int64_t size = zip.size(*index);
                if (size < 0 || size > mediaEntryLimit) throw FormatError();
                std::string& file = extracted[*index];
                if (file.empty()) {
                    budget.take(size, "");
                    fs::path target = into
                        / fittedFileName(std::to_string(extracted.size() - 1) + "-", fileName(entryName));
                    if (into != folder) target = into / fileName(entryName);
                    if (extract(zip, *index, target, size, false).bytes != size) throw FormatError();
                    file = target.string();
                }
                return file;
            };
            for (const MediumRef& medium : timeline.media()) {
                if (medium->kind == MediumKind::colour) continue;
                if (medium->kind != MediumKind::sequence) {
                    if (auto file = take(medium->path, folder)) medium->file = *file;
                    continue;
                }
                // A sequence's frames into a folder of their own; it is found when its first frame is.
                const fs::path frames = folder / ("sequence-" + std::to_string(extracted.size()));
                fs::create_directories(frames);
                std::optional<std::string> first;
                for (std::int64_t n = 0; n < medium->frameCount; ++n) {
                    const auto file = take(sequenceFrame(medium->path, medium->firstFrame + n), frames);
                    if (n == 0) first = file;
                }
                if (first) medium->file = patternBeside(*first, medium->path, medium->firstFrame);
            }
            result.push_back(std::move(timeline));
        }
    }
    return result;
}

void writeText(const fs::path& output, const std::string& text)
{
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::streamsize(text.size()));
    out.flush();
    // A stream that failed to open stays in its failed state, so this one check covers opening,
    // writing and flushing.
    if (!out) throw FileSystemError("cannot write file", output.string());
}

// The local file a reference names: a file URL, an absolute path, or a path relative to `folder`;
// nothing when it names no regular file.
std::optional<fs::path> localFile(const std::string& reference, const fs::path& folder)
{
    std::vector<fs::path> candidates;
    if (lowered(reference).rfind("file:", 0) == 0) {
        auto parsed = parseUriReference(reference);
        if (!parsed) return std::nullopt;
        candidates.emplace_back(percentDecoded(parsed->path));
    } else {
        // Any scheme other than "file:" cannot name a local file.
        auto parsed = parseUriReference(reference);
        if (parsed && parsed->hasScheme) return std::nullopt;
        // The text is tried as it stands first, then decoded: "a%20b.mov" may be a file's real
        // name or stand for "a b.mov".
        candidates.emplace_back(reference);
        candidates.emplace_back(percentDecoded(reference));
    }
    for (fs::path candidate : candidates) {
        if (candidate.empty()) continue;
        if (candidate.is_relative()) candidate = folder / candidate;
        std::error_code error;
        // With an error code the check does not throw; a path that cannot be examined is passed
        // over like a missing one.
        if (fs::is_regular_file(candidate, error)) return candidate.lexically_normal();
    }
    return std::nullopt;
}

// The pattern of a sequence's frames on disk, from the file of its first frame: the frame's number in
// the file name becomes the pattern's mark again.
std::optional<std::string> patternBeside(const fs::path& firstFrame, const std::string& pattern, std::int64_t first)
{
    const std::string name = pattern.substr(pattern.rfind('/') + 1);
    std::size_t mark = std::string::npos;
    for (std::size_t i = 0; i + 1 < name.size(); ++i) {
        if (name[i] != '%') continue;
        if (name[i + 1] == '%') {
            ++i;
            continue;
        }
        mark = i;
        break;
    }
    if (mark == std::string::npos) return std::nullopt;
    const std::size_t end = name.find('d', mark);
    if (end == std::string::npos) return std::nullopt;
    const std::string markText = name.substr(mark, end + 1 - mark);
    const std::string number = sequenceFrame(markText, first);
    std::string frame = firstFrame.filename().string();
    const std::size_t at = frame.rfind(number);
    if (at == std::string::npos) return std::nullopt;
    std::string escaped;
    for (std::size_t i = 0; i < frame.size(); ++i) {
        if (i == at) {
            escaped += markText;
            i += number.size() - 1;
        } else {
            escaped += frame[i] == '%' ? std::string("%%") : std::string(1, frame[i]);
        }
    }
    return (firstFrame.parent_path() / escaped).string();
}

void locateBeside(std::vector<EditTimeline>& timelines, const fs::path& folder)
{
    for (EditTimeline& timeline : timelines)
        for (const MediumRef& medium : timeline.media()) {
            if (medium->kind == MediumKind::colour) continue;
            if (medium->kind == MediumKind::sequence) {
                if (auto first = localFile(sequenceFrame(medium->path, medium->firstFrame), folder))
                    medium->file = patternBeside(*first, medium->path, medium->firstFrame);
                continue;
            }
            if (auto file = localFile(medium->path, folder)) {
                medium->file = file->string();
                continue;
            }
            // Gone from where the file says: a file of its name beside the project file.
            for (const std::string& name : { fileName(medium->name), fileName(medium->path) }) {
                std::error_code error;
                if (fs::is_regular_file(folder / name, error)) {
                    medium->file = (folder / name).lexically_normal().string();
                    break;
                }
            }
        }
}

} // namespace

// The number keeps entries apart when media share a name: 1 and 2 with "clip.mov" give names
// starting "Media/1-" and "Media/2-".
std::string mediaEntryName(std::size_t number, const Medium& medium)
{
    return "Media/" + fittedFileName(std::to_string(number) + "-", fileName(medium.name));
}

bool holdsOverlaps(Destination destination)
{
    return destination == Destination::native || destination == Destination::otio || destination == Destination::otioz;
}

LossTally savingLosses(const EditTimeline& timeline, Destination destination)
{
    LossTally losses;
    if (!holdsOverlaps(destination)) {
        std::int64_t moved = 0;
        withoutOverlaps(timeline, &moved);
        losses.add(Loss::movedOverlap, moved);
    }
    if (destination == Destination::edl) {
        // A list says a dissolve between shots at their own speed, no dip and no fade.
        for (const Shot* shot : timeline.shots()) {
            if (shot->transitionIn && (shot->transitionIn->kind != TransitionKind::dissolve || shot->span != shot->length))
                losses.add(Loss::transition);
            if (shot->fadeIn.length > 0 || shot->fadeOut.length > 0) losses.add(Loss::fade);
        }
    }
    if (destination == Destination::capcut || destination == Destination::shotcut || destination == Destination::kdenlive) {
        // Shotcut and Kdenlive carry dissolves (Kdenlive as mixes), fades and dips through black, no
        // other dips; a Shotcut dissolve holds the ends of its shots, where no fade goes.
        const bool others = destination != Destination::capcut;
        const bool shotcut = destination == Destination::shotcut;
        for (const Lane& lane : timeline.lanes)
            for (const Shot& shot : lane.shots) {
                const bool dissolved = shot.transitionIn && shot.transitionIn->kind == TransitionKind::dissolve;
                // A dip through black goes as a fade out and a fade in.
                if (shot.transitionIn && !(others && (dissolved || blackDip(shot.transitionIn)))) losses.add(Loss::transition);
                const bool dissolvedAfter = std::any_of(lane.shots.begin(), lane.shots.end(), [&](const Shot& next) {
                    return next.start == shot.start + shot.length && next.transitionIn && next.transitionIn->kind == TransitionKind::dissolve;
                });
                const bool lostIn = shot.fadeIn.length > 0 && (!others || (shotcut && dissolved));
                const bool lostOut = shot.fadeOut.length > 0 && (!others || (shotcut && dissolvedAfter));
                if (lostIn || lostOut) losses.add(Loss::fade);
            }
    }
    return losses;
}

void writePackage(const EditTimeline& given, Destination destination, const fs::path& output,
    const std::function<void(double)>& progress)
{
    given.validate();
    // A track of the other editors plays one shot at a time: shots that overlap go to tracks of
    // their own rather than being cut or dropped. (OpenTimelineIO's writer deals them itself.)
    std::optional<EditTimeline> dealt;
    if (!holdsOverlaps(destination)) dealt = withoutOverlaps(given);
    const EditTimeline& timeline = dealt ? *dealt : given;
    // Colours are made, not carried: they have no file.
    std::vector<MediumRef> media;
    for (const MediumRef& medium : destination == Destination::native ? timeline.allMedia() : timeline.media())
        if (medium->kind != MediumKind::colour) media.push_back(medium);
    // What each format can name: every kind, or colours but no sequences (FCP7 XML), or neither
    // (CapCut).
    // An edit decision list names them all: black as BL, the others by name.
    const bool sequences = destination == Destination::native || destination == Destination::otio
        || destination == Destination::otioz || destination == Destination::shotcut || destination == Destination::kdenlive
        || destination == Destination::edl;
    const bool colours = sequences || destination == Destination::premiere || destination == Destination::resolve;
    for (const MediumRef& medium : timeline.media())
        if ((medium->kind == MediumKind::colour && !colours) || (medium->kind == MediumKind::sequence && !sequences))
            throw FormatError(kindsNotCarriedMessage);
    MediaPaths names;
    for (std::size_t i = 0; i < media.size(); ++i) {
        names[media[i]] = mediaEntryName(i + 1, *media[i]);
        // A sequence's frames lie in a folder of their own, under their own names.
        if (media[i]->kind == MediumKind::sequence)
            names[media[i]] += "/" + fs::path(*media[i]->file).filename().string();
    }
    // Each medium's files as they go into the package: a sequence's frames, else the one file.
    std::map<MediumRef, std::vector<std::pair<std::string, std::string>>> entries;
    std::map<MediumRef, std::int64_t> sizes;
    std::int64_t total = 0;
    for (const MediumRef& medium : media) {
        if (!medium->file) throw FormatError(missingSourcesMessage);
        auto& files = entries[medium];
        if (medium->kind == MediumKind::sequence) {
            const std::string folder = names.at(medium).substr(0, names.at(medium).rfind('/') + 1);
            for (const std::string& frame : sequenceFiles(*medium))
                files.emplace_back(folder + fs::path(frame).filename().string(), frame);
        } else {
            files.emplace_back(names.at(medium), *medium->file);
        }
        for (const auto& [entry, file] : files) {
            std::error_code error;
            const auto size = fs::file_size(file, error);
            if (error) throw FileSystemError("cannot read file size: " + error.message(), file);
            sizes[medium] += std::int64_t(size);
            total += std::int64_t(size);
        }
    }
    std::int64_t done = 0;
    auto written = [&](std::int64_t bytes) {
        done += bytes;
        if (progress && total > 0) progress(double(done) / double(total));
    };

    if (destination == Destination::edl && fitsOneEdl(timeline)) {
        writeText(output, writeEdl(timeline).front().second);
        return;
    }
    if (destination == Destination::otio) {
        // A loose file: every medium stays where it is, named by its file URL.
        MediaPaths urls;
        for (const MediumRef& medium : media) {
            const fs::path file = fs::absolute(*medium->file).lexically_normal();
            // A sequence's folder is a URL; its frames' pattern follows as it is.
            urls[medium] = medium->kind == MediumKind::sequence
                ? fileUrl(file.parent_path().string()) + "/" + file.filename().string()
                : fileUrl(file.string());
        }
        writeText(output, writeOtio(timeline, urls));
        return;
    }

    ZipStreamWriter zip(output);
    if (destination == Destination::native) {
        // The manifest comes first, with the hashes of media not yet read; it is written with
        // placeholders of the same length and rewritten in place once every medium has passed
        // through, so each medium is read once.
        StoredFiles files;
        for (const MediumRef& medium : media)
            files[medium] = StoredFile { sizes.at(medium), std::string(64, '0') };
        const std::size_t manifest = zip.addText(manifestFileName, composeNative(timeline, names, files));
        for (const MediumRef& medium : media) {
            std::int64_t bytes = 0;
            std::vector<std::string> digests;
            for (const auto& [entry, file] : entries.at(medium)) {
                const CopiedFile stored = zip.addFile(entry, file, true, written);
                bytes += stored.bytes;
                digests.push_back(stored.sha256);
            }
            files[medium] = StoredFile { bytes,
                medium->kind == MediumKind::sequence ? sequenceDigest(digests) : digests.front() };
        }
        zip.rewriteText(manifest, composeNative(timeline, names, files));
    } else {
        std::vector<std::pair<std::string, std::string>> texts;
        if (destination == Destination::edl) {
            // Lists name their media by file; they do not carry them.
            for (auto& list : writeEdl(timeline))
                zip.addText(list.first, list.second);
            zip.finish();
            return;
        }
        if (destination == Destination::capcut) {
            texts = writeDraft(timeline, names);
        } else if (destination == Destination::shotcut || destination == Destination::kdenlive) {
            // Media paths are relative to the project file, so the unpacked folder opens anywhere.
            const bool shotcut = destination == Destination::shotcut;
            texts.emplace_back(fittedFileName("", fileName(timeline.name) + (shotcut ? ".mlt" : ".kdenlive")),
                shotcut ? writeShotcut(timeline, names) : writeKdenlive(timeline, names));
        } else if (destination == Destination::otioz) {
            // A bundle: the media in "media", named by paths relative to the timeline file.
            for (auto& [medium, name] : names)
                name = "media/" + name.substr(name.find('/') + 1);
            texts.emplace_back("content.otio", writeOtio(timeline, names));
            texts.emplace_back("version.txt", "1.0.0");
        } else
            texts.emplace_back("Timeline.xml", writeXml(timeline, names));
        for (const auto& [name, text] : texts)
            zip.addText(name, text);
        for (const MediumRef& medium : media)
            for (const auto& [entry, file] : entries.at(medium)) {
                // The bundle names its media "media/…".
                const std::string name = destination == Destination::otioz ? "media/" + entry.substr(entry.find('/') + 1) : entry;
                zip.addFile(name, file, false, written);
            }
    }
    zip.finish();
}

std::vector<EditTimeline> readPackage(const fs::path& input, const fs::path& folder, const ReadOptions& options)
{
    const std::string extension = lowered(input.extension().string());
    if (extension != ".zip" && extension != ".reelwick" && extension != ".otioz") {
        if (extension == ".drp" || extension == ".prproj" || extension == ".drt" || extension == ".fcpxml")
            throw FormatError("Выберите Final Cut Pro 7 XML (.xml).");
        std::error_code error;
        auto size = fs::file_size(input, error);
        if (error) throw FileSystemError("cannot read file: " + error.message(), input.string());
        if (size > std::uintmax_t(descriptionLimit)) throw FormatError(tooLargeDescriptionMessage);
        std::ifstream in(input, std::ios::binary);
        std::string text(size, '\0');
        if (!in.read(text.data(), std::streamsize(size)))
            throw FileSystemError("cannot read file", input.string());
        requireUtf8(text);
        std::vector<EditTimeline> timelines = _parse(input.string(), text, options);
        if (extension == ".otio" || extension == ".edl" || extension == ".mlt" || extension == ".kdenlive"
            || extension == ".xml")
            locateBeside(timelines, fs::absolute(input).parent_path());
        return timelines;
    }
    ZipReader zip(input);
    ExtractionBudget budget(input, folder);
    if (auto manifest = zip.find(manifestFileName)) return readNativePackage(zip, *manifest, folder, budget);
    if (extension == ".reelwick") throw FormatError(damagedPackageMessage);
    return readExportedZip(zip, folder, budget, options);
}

// Chooses the reader by the name's extension, in any letter case. `name` may be a path on disk or
// an entry name inside an archive.
std::vector<EditTimeline> _parse(std::string_view name, std::string_view text, const ReadOptions& options)
{
    if (endsWith(lowered(name), ".xml")) return readXml(text);
    if (endsWith(lowered(name), ".otio")) return readOtio(text);
    if (endsWith(lowered(name), ".mlt") || endsWith(lowered(name), ".kdenlive")) return readMlt(text);
    if (endsWith(lowered(name), ".edl")) {
        std::string stem = fs::path(std::string(name)).stem().string();
        std::vector<EditTimeline> result;
        // The frame rate comes from the caller's options, and the file name serves as the title:
        // "Show/cut.edl" gives "cut".
        result.push_back(readEdl(text, options.fps, validUtf8(stem.empty() ? "EDL" : stem)));
        return result;
    }
    // Under any other name the text is taken for a draft if its first character after white space
    // opens a JSON object.
    std::size_t first = text.find_first_not_of(" \t\r\n\f\v");
    if (first != std::string_view::npos && text[first] == '{') {
        std::vector<EditTimeline> result;
        result.push_back(readDraft(text));
        return result;
    }
    throw FormatError("Нужен открытый JSON-черновик CapCut Desktop.");
}

} // namespace reelwick
