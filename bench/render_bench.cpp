// Renders measured against plain ffmpeg in the same run:
//  - a 60-second 1080p single-shot timeline with a grade, against the equivalent hand-written command
//    (goal: ratio <= 1.05; peak memory of the ffmpeg process, read by GNU time);
//  - 12 and 500 shots of 2 s cut in reverse order out of a 10-minute 1080p25 source with a key frame
//    every second, rendered to FFV1 by the studio's render job. Goals: the peak memory of the whole
//    process tree under 1 GiB and within 1.1x of the 12 shots; the 500 shots within 1.2x of the time
//    of a plain transcode of as much output with the same encoder settings, measured before and after
//    the studio's renders.
// Usage: render_bench [shots, default 500] [pieces: only the shots]
#include "bench_support.h"
#include "render_job.h"

#include "platform/ffmpeg_runner.h"
#include "render/render.h"
#include "render/render_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace reelwick;

namespace {

struct Measure {
    double seconds;
    double peakMiB;
    double cpuSeconds = 0; // user and system time of the processes the work started
};

// User and system time of this process's finished children so far. The machine's speed drifts,
// and wall time moves with it; the processor time shows whether a difference is work or waiting.
double childrenCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// `environment`: assignments put before the command, as a shell takes them.
Measure run(const std::vector<std::string>& arguments, const std::string& environment = "")
{
    const std::string report = "/tmp/reelwick-render-bench.time";
    std::string command = environment + " /usr/bin/time -f %M -o " + report + " ffmpeg";
    for (const auto& argument : arguments) {
        command += ' ';
        command += bench::shellQuoted(argument);
    }
    const double cpuBefore = childrenCpuSeconds();
    double seconds = bench::timedCommand(command);
    std::ifstream in(report);
    long kib = 0;
    in >> kib;
    return { seconds, double(kib) / 1024.0, childrenCpuSeconds() - cpuBefore };
}

MediumRef source(const std::string& file, std::int64_t seconds)
{
    auto m = std::make_shared<Medium>();
    m->name = "source.mp4";
    m->path = file;
    m->duration = seconds * 1'000'000;
    m->width = 1920;
    m->height = 1080;
    m->fps = 25;
    m->file = file;
    return m;
}

Measure renderWithTheStudio(const EditTimeline& timeline, const std::string& out)
{
    FFmpegRunner runner;
    LocalRender job(runner);
    bool failed = false;
    bench::TreeMemory memory;
    const double cpuBefore = childrenCpuSeconds();
    const double seconds = bench::timed([&] {
        auto task = bench::renderThenQuit(job, timeline, QString::fromStdString(out), failed);
        QCoreApplication::exec();
    });
    const double peak = memory.stop();
    if (failed) std::exit(1);
    return { seconds, peak, childrenCpuSeconds() - cpuBefore };
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const std::string file = QDir::temp().filePath("reelwick-render-bench.mp4").toStdString();
    if (!QFileInfo::exists(QString::fromStdString(file))) {
        std::printf("making a 120-second 1080p test file (once)…\n");
        bench::timedCommand(
            "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=120 "
            "-f lavfi "
            "-i sine=duration=120 -c:v libx264 -preset ultrafast -g 50 -pix_fmt yuv420p -c:a aac '"
            + file + "'");
    }
    const std::set<std::string> encoders { "libx265", "libaom-av1", "libopus", "aac", "ffv1", "pcm_f32le",
        "pcm_f64le" };
    const std::string out = "/tmp/reelwick-render-bench-out.mkv";

    auto medium = source(file, 120);
    EditTimeline single("Single", 25, 1920, 1080,
        { Lane { false, { Shot { medium, 0, 60'000'000, 0, 60'000'000, 1, 1 } } } });
    single.grade = Grade { 0.12, 0.05, -0.3, 0.2 };
    ProbeMap probes { { medium, SourceProbe { true, 8, "yuv420p", true } } };
    auto ours = renderArgs(single, probes, RenderFormat::archive, true, out, encoders);
    // The same work written by hand: the grade as one filter chain, no canvas.
    const std::string grade
        = ours[std::size_t(std::find(ours.begin(), ours.end(), "-filter_complex") - ours.begin() + 1)];
    const std::string chain = grade.substr(
        grade.find("format=gbrap16le"), grade.find("[graded]") - grade.find("format=gbrap16le"));
    std::vector<std::string> plain { "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-t", "60", "-i",
        file, "-vf", chain, "-c:v", "ffv1", "-level", "3", "-slicecrc", "1", "-c:a", "pcm_f32le", out };
    Measure oursMeasure { 1e9, 0 }, plainMeasure { 1e9, 0 };
    const bool onlyShots = argc > 2 && std::string(argv[2]) == "pieces";
    // Three rounds, taken in turn: the best of each is the least disturbed by the machine.
    for (int round = 0; round < (onlyShots ? 0 : 3); ++round) {
        Measure p = run(plain);
        Measure o = run(ours);
        if (p.seconds < plainMeasure.seconds) plainMeasure = p;
        if (o.seconds < oursMeasure.seconds) oursMeasure = o;
    }
    if (!onlyShots)
        std::printf(
            "60 s 1080p single shot with grade (ffv1): ours %.1f s (%.0f MiB, %.1f s of processor), plain "
            "ffmpeg %.1f s (%.0f MiB, %.1f s of processor), ratio %.3f (goal <= 1.05)\n",
            oursMeasure.seconds, oursMeasure.peakMiB, oursMeasure.cpuSeconds, plainMeasure.seconds,
            plainMeasure.peakMiB, plainMeasure.cpuSeconds, oursMeasure.seconds / plainMeasure.seconds);

    const int manyShots = argc > 1 ? std::atoi(argv[1]) : 500;
    const std::string camera = bench::cameraFile();
    auto tenMinutes = source(camera, 600);
    const std::string total = std::to_string(manyShots * 2);
    const std::vector<std::string> transcode { "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
        "-stream_loop", "-1", "-i", camera, "-t", total, "-c:v", "ffv1", "-level", "3", "-slicecrc", "1",
        "-c:a", "pcm_f32le", out };
    // The plain transcode, under the same sampler as the studio's render.
    auto plainTranscode = [&](const char* when) {
        bench::TreeMemory memory;
        const Measure plain = run(transcode);
        memory.stop();
        std::printf("plain transcode of %s s (ffv1), %s: %.1f s, %.0f MiB, %.1f s of processor\n",
            total.c_str(), when, plain.seconds, plain.peakMiB, plain.cpuSeconds);
        std::fflush(stdout);
        return plain;
    };
    // This machine's speed drifts over minutes: the reference is measured before and after the
    // studio's render, and the render compared with their mean.
    const Measure plainBefore = plainTranscode("before");
    std::map<int, Measure> measured;
    for (int shots : { 12, manyShots }) {
        EditTimeline cut("Cut", 25, 1920, 1080);
        Lane lane;
        for (int i = 0; i < shots; ++i) {
            // Reverse source order: the last two seconds of the source play first.
            std::int64_t from = std::int64_t(600 - 2 * (i % 300 + 1)) * 1'000'000;
            lane.shots.push_back(
                Shot { tenMinutes, std::int64_t(i) * 2'000'000, 2'000'000, from, 2'000'000, 1, 1 });
        }
        cut.lanes.push_back(std::move(lane));
        measured[shots] = renderWithTheStudio(cut, out);
        std::printf("%d shots of 2 s in reverse source order (ffv1): %.1f s for %d s of output, peak of the "
                    "process tree %.0f MiB, %.1f s of processor\n",
            shots, measured[shots].seconds, shots * 2, measured[shots].peakMiB, measured[shots].cpuSeconds);
        std::fflush(stdout);
    }
    const Measure plainAfter = plainTranscode("after");
    const double plainMean = (plainBefore.seconds + plainAfter.seconds) / 2;
    const double plainCpuMean = (plainBefore.cpuSeconds + plainAfter.cpuSeconds) / 2;
    std::printf("%d shots: time ratio %.3f against the mean plain transcode (%.3f against the one before, "
                "%.3f against the one after; goal <= 1.2), peak %.0f MiB (goal < 1024), %.3f of the 12 "
                "shots' peak (goal <= 1.1); processor time %.3f of the mean plain transcode's\n",
        manyShots, measured[manyShots].seconds / plainMean, measured[manyShots].seconds / plainBefore.seconds,
        measured[manyShots].seconds / plainAfter.seconds, measured[manyShots].peakMiB,
        measured[manyShots].peakMiB / measured[12].peakMiB, measured[manyShots].cpuSeconds / plainCpuMean);
    std::remove(out.c_str());
    return 0;
}
