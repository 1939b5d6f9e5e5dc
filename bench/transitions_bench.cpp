// Dissolves rendered against plain ffmpeg in the same run: 100 shots of 2 s cut out of a 10-minute
// 1080p25 source, joined by 99 one-second dissolves centred on their cuts, rendered to FFV1 by the
// studio's render job and by one hand-written command that reads each shot (with its half second of
// source either side) as an input of its own and joins them with a chain of `xfade`s. Goals: the
// studio within 1.3x of the hand-written chain's time, and the peak memory of its process tree under
// 1 GiB, as for cuts. The picture only: no shot is heard.
// Usage: transitions_bench [shots, default 100]
#include "bench_support.h"
#include "render_job.h"

#include "core/time.h"
#include "platform/ffmpeg_runner.h"
#include "render/render_runner.h"

#include <QCoreApplication>
#include <cstdio>
#include <string>
#include <vector>

using namespace reelwick;

namespace {

struct Measure {
    double seconds = 0;
    double peakMiB = 0;
};

Measure renderWithTheStudio(const EditTimeline& timeline, const std::string& out)
{
    FFmpegRunner runner;
    LocalRender job(runner);
    bool failed = false;
    bench::TreeMemory memory;
    const double seconds = bench::timed([&] {
        auto task = bench::renderThenQuit(job, timeline, QString::fromStdString(out), failed);
        QCoreApplication::exec();
    });
    const double peak = memory.stop();
    if (failed) std::exit(1);
    return { seconds, peak };
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int shots = argc > 1 ? std::max(2, std::atoi(argv[1])) : 100;
    const std::string camera = bench::cameraFile();
    const std::string out = "/tmp/reelwick-transitions-bench-out.mkv";
    constexpr std::int64_t second = 1'000'000, half = 500'000;

    auto source = std::make_shared<Medium>();
    source->name = "camera.mp4";
    source->path = camera;
    source->file = camera;
    source->duration = 600 * second;
    source->width = 1920;
    source->height = 1080;
    source->fps = 25;
    // Shot i from 2 + 5.5·i s of the source (every shot has its handles), muted.
    auto sourceOf = [](int i) { return (4 + std::int64_t(i % 100) * 11) * half; };
    EditTimeline cut("Dissolves", 25, 1920, 1080);
    Lane lane;
    for (int i = 0; i < shots; ++i) {
        Shot shot;
        shot.medium = source;
        shot.start = i * 2 * second;
        shot.length = shot.span = 2 * second;
        shot.source = sourceOf(i);
        shot.volume = 0;
        if (i > 0) shot.transitionIn = Transition { TransitionKind::dissolve, half, half };
        lane.shots.push_back(shot);
    }
    cut.lanes.push_back(std::move(lane));
    fitTransitions(cut);

    // By hand: each shot with the half second beyond each of its cuts, joined one after another.
    std::string command = "/usr/bin/time -f %M -o /tmp/reelwick-transitions-bench.time ffmpeg -hide_banner -loglevel error -nostdin -y";
    std::string graph;
    for (int i = 0; i < shots; ++i) {
        const std::int64_t from = sourceOf(i) - (i > 0 ? half : 0);
        const std::int64_t length = 2 * second + (i > 0 ? half : 0) + (i + 1 < shots ? half : 0);
        command += " -ss " + secondsText(from) + " -t " + secondsText(length) + " -i " + bench::shellQuoted(camera);
        graph += "[" + std::to_string(i) + ":v]settb=1/25,setpts=PTS-STARTPTS[s" + std::to_string(i) + "];";
    }
    std::string joined = "s0";
    for (int i = 1; i < shots; ++i) {
        const std::string next = "x" + std::to_string(i);
        graph += "[" + joined + "][s" + std::to_string(i) + "]xfade=transition=fade:duration=1:offset="
            + secondsText(i * 2 * second - half) + "[" + next + "];";
        joined = next;
    }
    graph += "[" + joined + "]format=yuv420p[out]";
    command += " -filter_complex " + bench::shellQuoted(graph) + " -map '[out]' -c:v ffv1 -level 3 -slicecrc 1 " + out;
    auto plain = [&] {
        Measure measured;
        measured.seconds = bench::timedCommand(command);
        std::FILE* report = std::fopen("/tmp/reelwick-transitions-bench.time", "r");
        long kib = 0;
        if (report) {
            if (std::fscanf(report, "%ld", &kib) != 1) kib = 0;
            std::fclose(report);
        }
        measured.peakMiB = double(kib) / 1024;
        return measured;
    };

    // The machine's speed drifts over minutes: the reference before and after, the studio compared
    // with their mean.
    const Measure before = plain();
    std::printf("hand-written xfade chain of %d shots (ffv1), before: %.1f s, %.0f MiB\n", shots, before.seconds, before.peakMiB);
    std::fflush(stdout);
    const Measure ours = renderWithTheStudio(cut, out);
    std::printf("the studio's render: %.1f s, peak of the process tree %.0f MiB\n", ours.seconds, ours.peakMiB);
    std::fflush(stdout);
    const Measure after = plain();
    std::printf("hand-written xfade chain, after: %.1f s, %.0f MiB\n", after.seconds, after.peakMiB);
    std::printf("%d shots with %d dissolves: time ratio %.3f against the mean of the chain (goal <= 1.3), peak %.0f MiB "
                "(goal < 1024)\n",
        shots, shots - 1, ours.seconds / ((before.seconds + after.seconds) / 2), ours.peakMiB);
    std::remove(out.c_str());
    return 0;
}
