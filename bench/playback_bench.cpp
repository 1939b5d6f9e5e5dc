// Whole-cut playback on this machine: the time from Play to the first new picture, the pictures
// dropped over 60 s of a 1080p25 cut of 100 shots, how far the picture is from the sound's clock
// after those 60 s, and the memory while a 500-shot cut plays. The reference, measured in the same
// run, is FFmpeg decoding the cut's 1080p source as fast as it can: how many times real time this
// machine decodes it alone. Goals: first picture under 300 ms, under 2 % dropped, under one frame
// apart, under 600 MiB.
#include "bench_support.h"

#include "playback/engine_player.h"
#include "playback/playback_plan.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QVideoSink>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <qcoro/qcorotask.h>

using namespace reelwick;

namespace {

bool waitFor(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms) return false;
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void keepRunning(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void awaitTask(QCoro::Task<> task)
{
    bool done = false;
    auto runner = [](QCoro::Task<> task, bool* done) -> QCoro::Task<> {
        co_await task;
        *done = true;
    }(std::move(task), &done);
    if (!waitFor([&] { return done; }, 120000)) {
        std::fprintf(stderr, "the player did not answer\n");
        std::exit(1);
    }
}

void makeSource(const std::string& path, int seconds, int hue)
{
    const std::string command = "ffmpeg -v error -y -f lavfi -i " + bench::shellQuoted("testsrc2=size=1920x1080:rate=25:duration=" + std::to_string(seconds) + ",hue=h=" + std::to_string(hue))
        + " -f lavfi -i " + bench::shellQuoted("sine=frequency=440:sample_rate=48000:duration=" + std::to_string(seconds))
        + " -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac " + bench::shellQuoted(path);
    bench::timedCommand(command);
}

// `count` shots of `length` µs back to back over the sources, each from its own place in them.
EditTimeline cut(const std::vector<std::string>& sources, int count, std::int64_t length, std::int64_t sourceLength)
{
    std::vector<MediumRef> media;
    for (const std::string& file : sources) {
        auto m = std::make_shared<Medium>();
        m->path = m->name = file;
        m->file = file;
        m->duration = sourceLength;
        m->width = 1920;
        m->height = 1080;
        m->fps = 25;
        media.push_back(m);
    }
    Lane lane;
    for (int i = 0; i < count; ++i) {
        const std::int64_t source = (std::int64_t(i) * 1'360'000) % (sourceLength - length);
        lane.shots.push_back(Shot { media[std::size_t(i) % media.size()], std::int64_t(i) * length, length, source, length, 1, 1 });
    }
    return EditTimeline("Bench", 25, 1920, 1080, { lane });
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("GST_PLUGIN_FEATURE_RANK", "openalsink:NONE"); // as the studio does
    QGuiApplication app(argc, argv);
    if (!EngineCutPlayer::available()) {
        std::fprintf(stderr, "the editing engine is not available\n");
        return 1;
    }
    QTemporaryDir folder;
    const int sourceSeconds = 40;
    std::vector<std::string> sources;
    for (int i = 0; i < 2; ++i) {
        sources.push_back(folder.filePath(QString("source-%1.mp4").arg(i)).toStdString());
        makeSource(sources.back(), sourceSeconds, i * 90);
    }
    const std::int64_t sourceLength = std::int64_t(sourceSeconds) * 1'000'000;

    // The reference: 60 s of the 1080p source decoded by FFmpeg alone, as fast as it can.
    const double decode = bench::timedCommand("ffmpeg -v error -threads 0 -stream_loop 1 -i " + bench::shellQuoted(sources[0]) + " -t 60 -f null -");
    std::printf("reference: FFmpeg decodes 60 s of the 1080p source in %.1f s (%.1f× real time)\n", decode, 60 / decode);

    // Memory while 500 shots play, first, so that nothing else has used memory yet.
    const long empty = bench::residentKiB();
    QElapsedTimer clock;
    clock.start();
    {
        EngineCutPlayer big;
        QVideoSink sink;
        big.setVideoSink(&sink);
        awaitTask(big.load(playbackPlan(cut(sources, 500, 480'000, sourceLength))));
        std::printf("500 shots: ready to play after %lld ms\n", static_cast<long long>(clock.elapsed()));
        awaitTask(big.seek(100'000'000));
        bench::resetPeak();
        awaitTask(big.play(1));
        keepRunning(15'000);
        std::printf("500 shots playing: %ld MiB resident, %ld MiB above the process before it, peak %ld MiB (goal < 600 MiB)\n",
            bench::residentKiB() / 1024, (bench::residentKiB() - empty) / 1024, bench::peakKiB() / 1024);
        awaitTask(big.pause());
    }
    const EditTimeline hundred = cut(sources, 100, 600'000, sourceLength);
    EngineCutPlayer player;
    QVideoSink sink;
    player.setVideoSink(&sink);
    clock.restart();
    awaitTask(player.load(playbackPlan(hundred)));
    std::printf("100 shots: ready to play after %lld ms\n", static_cast<long long>(clock.elapsed()));

    // Play to the first new picture, from several places: right after a seek there, and again
    // after a second of playing and a pause. A second after each start, the picture is measured
    // against the sound's clock.
    std::vector<double> starts;
    std::int64_t worstApart = 0;
    auto start = [&](const char* how) {
        const std::int64_t at = player.position();
        const int before = player.framesShown();
        clock.restart();
        awaitTask(player.play(1));
        waitFor([&] { return player.framesShown() > before && player.lastFrameTime() > at && player.lastFrameTime() < at + 1'000'000; }, 10000);
        starts.push_back(double(clock.nsecsElapsed()) / 1e6);
        keepRunning(1000);
        const std::int64_t apart = player.position() - player.lastFrameTime();
        worstApart = std::max(worstApart, std::abs(apart));
        std::printf("  from %.2f s %s: %.0f ms; a second later the picture is %.0f ms from the sound\n", double(at) / 1e6, how,
            starts.back(), double(apart) / 1000);
        awaitTask(player.pause());
    };
    for (std::int64_t at : { 0LL, 12'300'000LL, 31'000'000LL, 47'900'000LL, 5'500'000LL }) {
        awaitTask(player.seek(at));
        start("after a seek");
        start("after a pause");
    }
    std::sort(starts.begin(), starts.end());
    std::printf("Play to the first new picture: median %.0f ms, worst %.0f ms (goal < 300 ms)\n", starts[starts.size() / 2], starts.back());
    std::printf("picture against the sound's clock a second after each start: worst %.0f ms (goal: within one frame, 40 ms)\n", double(worstApart) / 1000);

    // 60 s from the start, at the speed of the clock.
    awaitTask(player.seek(0));
    const int before = player.framesShown();
    std::vector<std::int64_t> offsets; // clock position minus the picture's time, at each picture
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, &sink, [&] {
        if (player.playing()) offsets.push_back(player.position() - player.lastFrameTime());
    });
    clock.restart();
    awaitTask(player.play(1));
    waitFor([&] { return !player.playing() || clock.elapsed() > 61'000; }, 65'000);
    const int seen = player.framesShown() - before;
    const int expected = 1500;
    std::printf("60 s of 1080p25, 100 shots: %d of %d pictures shown, %.1f %% dropped (goal < 2 %%)\n", std::min(seen, expected),
        expected, 100.0 * std::max(0, expected - seen) / expected);
    if (offsets.size() > 25) {
        std::vector<std::int64_t> last(offsets.end() - 25, offsets.end());
        const double mean = double(std::accumulate(last.begin(), last.end(), std::int64_t(0))) / double(last.size());
        std::printf("picture against the sound's clock over the last second: %.1f ms on average (goal < 40 ms)\n", mean / 1000);
    }
    awaitTask(player.pause());

    return 0;
}
