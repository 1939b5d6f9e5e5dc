// Scrubbing in the movie editor: 200 position requests, one every 5 ms as a fast drag of the position
// slider sends them, against the same 200 positions sought one after another on the bare player, in
// the same run. Reports how many seeks reached the player, how long until the last requested frame
// was shown, and whether the frame shown is the requested one.
#include "bench_support.h"

#include "model/edit_files.h"
#include "platform/dialogs.h"
#include "platform/ffmpeg_runner.h"
#include "platform/file_panels.h"
#include "platform/messenger.h"
#include "platform/navigator.h"
#include "platform/notices.h"
#include "screens/movie_editor/movie_editor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>
#include <cstdio>

using namespace reelwick;

namespace {
void spinUntil(const std::function<bool()>& done, int limitMs = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

template <typename T> void finish(QCoro::Task<T> task)
{
    bool done = false;
    auto wrap = [](QCoro::Task<T> t, bool* flag) -> QCoro::Task<> {
        co_await t;
        *flag = true;
    };
    auto running = wrap(std::move(task), &done);
    spinUntil([&] { return done; });
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QString file = QDir::temp().filePath("reelwick-scrub-bench.mp4");
    if (!QFileInfo::exists(file)) {
        std::printf("making a 60-second 720p test file (once)…\n");
        bench::timedCommand(
            "ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
            "testsrc2=size=1280x720:rate=25:duration=60 -c:v libx264 -preset ultrafast -g 250 "
            "-pix_fmt yuv420p '"
            + file.toStdString() + "'");
    }
    std::vector<std::int64_t> positions;
    for (int i = 0; i < 200; ++i)
        positions.push_back(1000 + std::int64_t(i) * 290); // across 58 s of the clip

    // Reference: the bare player, each seek waited for.
    QVideoSink bareSink;
    auto bare = std::make_shared<StudioPlayer>();
    bare->setVideoSink(&bareSink);
    finish(bare->open(file));
    finish(bare->pause());
    const double sequential = bench::timed([&] {
        for (std::int64_t ms : positions)
            finish(bare->seek(ms * 1000));
    });

    Navigator navigator;
    Dialogs dialogs;
    Notices notices;
    Messenger messenger;
    FFmpegRunner runner("ffmpeg", "ffprobe");
    FilePanels panels;
    QVideoSink sink;
    std::shared_ptr<StudioPlayer> player;
    MovieEditorServices services { navigator, dialogs, notices, messenger, runner, panels, [&] {
                                      player = std::make_shared<StudioPlayer>();
                                      return std::static_pointer_cast<MoviePlayer>(player);
                                  } };
    MovieEditorScreen editor(
        services, { file, EditFiles(QDir::temp().filePath("reelwick-scrub-edits")), {}, false });
    editor.attachVideo(&sink);
    int frames = 0;
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, &sink, [&] { ++frames; });
    finish(editor._load());
    spinUntil([&] { return editor.seekToken() == 0; });
    const int before = player->seeks();
    QElapsedTimer clock;
    clock.start();
    for (std::int64_t ms : positions) {
        editor.seekTo(double(ms));
        QElapsedTimer gap;
        gap.start();
        while (gap.elapsed() < 5)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    spinUntil([&] { return editor.seekToken() == 0; });
    // The picture for the last request, once the media engine has delivered it.
    spinUntil([&] { return sink.videoFrame().startTime() >= positions.back() * 1000 - 40000; }, 5000);
    const double scrubbing = double(clock.elapsed()) / 1000.0;
    const qint64 shown = sink.videoFrame().startTime() / 1000;
    std::printf("200 position requests: %d player seeks (aim: a handful), last frame after %.2f s; "
                "200 sequential seeks %.2f s; ratio %.2f\n",
        player->seeks() - before, scrubbing, sequential, scrubbing / sequential);
    std::printf("pictures delivered while scrubbing: %d\n", frames);
    std::printf("last requested %lld ms, frame shown starts at %lld ms (aim: within one frame, 40 ms)\n",
        (long long)positions.back(), (long long)shown);
    return 0;
}
