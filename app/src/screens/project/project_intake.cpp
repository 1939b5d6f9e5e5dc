#include "screens/project/project_intake.h"

#include "core/errors.h"
#include "core/file_copy.h"
#include "core/json.h"
#include "interchange/project_io.h"
#include "platform/ffmpeg_runner.h"
#include "platform/worker.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <filesystem>

namespace reelwick {

namespace {

const char* const openFailed = "Не удалось открыть видео.";

// Duration (µs) and picture size of a video, as ffprobe reads them; throws when it reads none.
struct VideoFacts {
    std::int64_t duration = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

QCoro::Task<VideoFacts> measureVideo(FFmpegRunner& runner, QString file)
{
    const std::optional<Json> information = co_await runner.mediaInformation(file);
    if (!information) throw FormatError(openFailed);
    VideoFacts facts;
    if (const Json* format = fieldOrNull(*information, "format")) {
        if (const std::optional<std::string> text = textField(*format, "duration")) {
            try {
                facts.duration = std::llround(std::stod(*text) * 1'000'000);
            } catch (const std::exception&) {
                facts.duration = 0;
            }
        }
    }
    if (const Json* streams = fieldOrNull(*information, "streams"); streams && streams->is_array())
        for (const Json& stream : *streams)
            if (textField(stream, "codec_type") == "video") {
                facts.width = integerField(stream, "width").value_or(0);
                facts.height = integerField(stream, "height").value_or(0);
                break;
            }
    if (facts.duration <= 0 || facts.width <= 0 || facts.height <= 0) throw FormatError(openFailed);
    co_return facts;
}

} // namespace

QCoro::Task<EditTimeline> timelineFromVideos(
    FFmpegRunner& runner, Messenger& messenger, QStringList videos, QString work)
{
    std::optional<EditTimeline> made;
    std::int64_t cursor = 0;
    for (qsizetype i = 0; i < videos.size(); ++i) {
        const QString source = videos.at(i);
        const std::string original = QFileInfo(source).fileName().toStdString();
        const std::string key = "take-" + std::to_string(i);
        const QString copy = QDir(work).filePath(QString::fromStdString(fittedFileName(key + "-", fileName(original))));
        // Named locals: g++ 12 destroys temporaries of a co_await expression twice.
        auto copying = [from = std::filesystem::path(source.toStdString()),
                           to = std::filesystem::path(copy.toStdString())] { copyAndHash(from, to); };
        QCoro::Task<> copied = onWorker(std::move(copying));
        co_await copied;
        const VideoFacts facts = co_await measureVideo(runner, copy);
        const double fps = co_await sourceFps(messenger, copy);
        if (!made) made.emplace(fileName(original), fps, facts.width, facts.height, std::vector<Lane>(1));
        auto medium = std::make_shared<Medium>();
        medium->path = key;
        medium->name = original;
        medium->duration = facts.duration;
        medium->width = facts.width;
        medium->height = facts.height;
        medium->fps = fps;
        medium->file = copy.toStdString();
        made->originals.set(key, medium);
        Shot shot;
        shot.medium = medium;
        shot.start = cursor;
        shot.length = facts.duration;
        shot.span = facts.duration;
        made->lanes.front().shots.push_back(shot);
        cursor += facts.duration;
    }
    if (!made) throw FormatError(openFailed);
    made->validate();
    co_return std::move(*made);
}

} // namespace reelwick
