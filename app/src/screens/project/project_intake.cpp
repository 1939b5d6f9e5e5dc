/*
 * Turns picked files into measured media, and those media into a first timeline. takeMedium copies
 * one file, has the copy described and passes the description to mediaFacts, which returns kind,
 * length and size or throws FormatError. timelineFromMedia awaits takeMedium for one file after
 * another and then lays the shots out, so an error from any file means no timeline at all.
 * Durations are whole microseconds.
 */
#include "screens/project/project_intake.h"

#include "core/errors.h"
#include "core/file_copy.h"
#include "interchange/project_io.h"
#include "platform/ffmpeg_runner.h"
#include "platform/worker.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <filesystem>

namespace reelwick {

namespace {

// One text serves every refusal here: no description, no usable stream, no length, no size, or an
// empty list of files.
const char* const openFailed = "Не удалось открыть видео.";

// The demuxers FFmpeg reads a single picture with.
bool isPictureFormat(const std::string& format)
{
    // "png_pipe" passes by its last five characters. The size test comes first because subtracting
    // 5 from a shorter length would wrap round, and it also leaves a bare "_pipe" out.
    return format == "image2" || (format.size() > 5 && format.compare(format.size() - 5, 5, "_pipe") == 0);
}

} // namespace

MediaFacts mediaFacts(const std::optional<Json>& information)
{
    if (!information) throw FormatError(openFailed);
    MediaFacts facts;
    std::string format;
    if (const Json* container = fieldOrNull(*information, "format")) {
        format = textField(*container, "format_name").value_or("");
        if (const std::optional<std::string> text = textField(*container, "duration")) {
            try {
                // Seconds arrive as decimal text: "12.345" becomes 12345000. Text that std::stod
                // cannot read, such as "N/A", throws and counts as 0, which only a still picture
                // survives below.
                facts.duration = std::llround(std::stod(*text) * 1'000'000);
            } catch (const std::exception&) {
                facts.duration = 0;
            }
        }
    }
    bool pictures = false, sound = false;
    if (const Json* streams = fieldOrNull(*information, "streams"); streams && streams->is_array())
        for (const Json& stream : *streams) {
            const std::optional<std::string> type = textField(stream, "codec_type");
            // A sound file's cover picture is no picture of the medium.
            const Json* disposition = fieldOrNull(stream, "disposition");
            const bool cover = disposition && integerField(*disposition, "attached_pic").value_or(0) == 1;
            // The first real picture stream sets the size and later ones are ignored. A song with
            // a cover leaves `pictures` false and so ends up as a sound.
            if (type == "video" && !cover && !pictures) {
                pictures = true;
                facts.width = integerField(stream, "width").value_or(0);
                facts.height = integerField(stream, "height").value_or(0);
            }
            if (type == "audio") sound = true;
        }
    // Stills are settled before the length is checked, since a picture needs a size but no
    // duration.
    if (pictures && isPictureFormat(format)) {
        facts.kind = MediumKind::still;
        facts.duration = 0;
        if (facts.width <= 0 || facts.height <= 0) throw FormatError(openFailed);
        return facts;
    }
    facts.kind = pictures ? MediumKind::video : MediumKind::sound;
    // The size is checked only when there are pictures; a sound keeps 0 by 0.
    if ((!pictures && !sound) || facts.duration <= 0 || (pictures && (facts.width <= 0 || facts.height <= 0)))
        throw FormatError(openFailed);
    return facts;
}

// The strings are taken by value because the coroutine suspends, and references to a caller's
// temporaries would not last until it resumes.
QCoro::Task<MediumRef> takeMedium(
    FFmpegRunner& runner, Messenger& messenger, QString source, QString folder, std::string key)
{
    const std::string original = QFileInfo(source).fileName().toStdString();
    const QString copy = QDir(folder).filePath(QString::fromStdString(fittedFileName(key + "-", fileName(original))));
    // Named locals: g++ 12 destroys temporaries of a co_await expression twice.
    auto copying = [from = std::filesystem::path(source.toStdString()), to = std::filesystem::path(copy.toStdString())] {
        copyAndHash(from, to);
    };
    QCoro::Task<> copied = onWorker(std::move(copying));
    // The copy must be complete before the next step, which measures the copy and not the source.
    co_await copied;
    const std::optional<Json> information = co_await runner.mediaInformation(copy);
    const MediaFacts facts = mediaFacts(information);
    auto medium = std::make_shared<Medium>();
    medium->kind = facts.kind;
    // `path` holds the key that shots and `originals` refer to; where the copy lies on disk goes
    // into `file`.
    medium->path = key;
    medium->name = original;
    medium->duration = facts.duration;
    medium->width = facts.width;
    medium->height = facts.height;
    if (facts.kind == MediumKind::video) medium->fps = co_await sourceFps(messenger, copy);
    medium->file = copy.toStdString();
    co_return medium;
}

QStringList mediaExtensions()
{
    return { "mp4", "mov", "m4v", "mkv", "webm", "avi", "mxf", "mts", "png", "jpg", "jpeg", "tif", "tiff", "webp",
        "bmp", "exr", "dpx", "wav", "aif", "aiff", "mp3", "aac", "m4a", "flac", "opus", "ogg" };
}

std::int64_t newShotLength(const Medium& medium) { return hasEnd(medium) ? medium.duration : stillLength; }

QCoro::Task<EditTimeline> timelineFromMedia(
    FFmpegRunner& runner, Messenger& messenger, QStringList files, QString work)
{
    std::vector<MediumRef> media;
    for (qsizetype i = 0; i < files.size(); ++i) {
        // Named locals: g++ 12 destroys temporaries of a co_await expression twice.
        const QString file = files.at(i);
        // The index keeps keys distinct, "take-0" then "take-1", even when the same file is picked
        // twice.
        std::string key = "take-" + std::to_string(i);
        QCoro::Task<MediumRef> taking = takeMedium(runner, messenger, file, work, std::move(key));
        MediumRef medium = co_await std::move(taking);
        media.push_back(std::move(medium));
    }
    if (media.empty()) throw FormatError(openFailed);
    // The rate and size of the first video, else of the first picture at 25 frames a second.
    const MediumRef* lead = nullptr;
    // Two passes let a video win over a picture picked before it. `lead` points into `media`, so
    // the vector must not grow from here on.
    for (const MediumRef& medium : media)
        if (!lead && medium->kind == MediumKind::video) lead = &medium;
    for (const MediumRef& medium : media)
        if (!lead && hasPictures(*medium)) lead = &medium;
    // With sounds alone there is no lead, and the timeline falls back to 25 frames a second at
    // 1920 by 1080.
    EditTimeline made(fileName(media.front()->name), lead && (*lead)->fps > 0 ? (*lead)->fps : 25,
        lead ? (*lead)->width : 1920, lead ? (*lead)->height : 1080);
    Lane pictures { false, {} };
    Lane sounds { true, {} };
    std::int64_t pictureCursor = 0, soundCursor = 0;
    for (const MediumRef& medium : media) {
        made.originals.set(medium->path, medium);
        const bool sound = !hasPictures(*medium);
        // Each lane has its own cursor. A 4 s video, a 3 s sound and a still start at 0, 0 and
        // 4000000.
        std::int64_t& cursor = sound ? soundCursor : pictureCursor;
        Shot shot;
        shot.medium = medium;
        shot.start = cursor;
        shot.length = shot.span = newShotLength(*medium);
        (sound ? sounds : pictures).shots.push_back(shot);
        cursor += shot.length;
    }
    // A lane without shots is left out, so sounds alone make a timeline of one lane.
    if (!pictures.shots.empty()) made.lanes.push_back(std::move(pictures));
    if (!sounds.shots.empty()) made.lanes.push_back(std::move(sounds));
    made.validate();
    co_return made;
}

} // namespace reelwick
