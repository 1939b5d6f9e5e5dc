// Renders measured against plain ffmpeg in the same run:
//  - a 60-second 1080p single-shot timeline with a grade, against the equivalent hand-written command
//    (goal: ratio <= 1.05);
//  - 12 shots of 2 s and 60 shots of 2 s cut out of a 120-second 1080p source in reverse order
//    (peak memory and time reported).
// Peak memory is the ffmpeg process's own, read by GNU time.
#include "bench_support.h"

#include "render/render.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <fstream>
#include <sstream>

using namespace reelwick;

namespace {

std::string quoted(const std::string& argument)
{
    std::string out = "'";
    for (char c : argument) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

struct Measure {
    double seconds;
    double peakMiB;
};

Measure run(const std::vector<std::string>& arguments)
{
    const std::string report = "/tmp/reelwick-render-bench.time";
    std::string command = "/usr/bin/time -f %M -o " + report + " ffmpeg";
    for (const auto& argument : arguments) {
        command += ' ';
        command += quoted(argument);
    }
    double seconds = bench::timedCommand(command);
    std::ifstream in(report);
    long kib = 0;
    in >> kib;
    return { seconds, double(kib) / 1024.0 };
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
    const std::string chain
        = grade.substr(grade.find("format=gbrp16le"), grade.find("[graded]") - grade.find("format=gbrp16le"));
    std::vector<std::string> plain { "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-t", "60", "-i",
        file, "-vf", chain, "-c:v", "ffv1", "-level", "3", "-slicecrc", "1", "-c:a", "pcm_f32le", out };
    Measure oursMeasure { 1e9, 0 }, plainMeasure { 1e9, 0 };
    for (int round = 0; round < 2; ++round) {
        Measure p = run(plain);
        Measure o = run(ours);
        if (p.seconds < plainMeasure.seconds) plainMeasure = p;
        if (o.seconds < oursMeasure.seconds) oursMeasure = o;
    }
    std::printf("60 s 1080p single shot with grade (ffv1): ours %.1f s (%.0f MiB), plain ffmpeg %.1f s (%.0f "
                "MiB), ratio %.3f (goal <= 1.05)\n",
        oursMeasure.seconds, oursMeasure.peakMiB, plainMeasure.seconds, plainMeasure.peakMiB,
        oursMeasure.seconds / plainMeasure.seconds);

    for (int shots : { 12, 60 }) {
        EditTimeline cut("Cut", 25, 1920, 1080);
        Lane lane;
        for (int i = 0; i < shots; ++i) {
            // Reverse source order: the last two seconds of the source play first.
            std::int64_t from = std::int64_t(120 - 2 * (i + 1)) * 1'000'000 % (120 * 1'000'000);
            lane.shots.push_back(
                Shot { medium, std::int64_t(i) * 2'000'000, 2'000'000, from, 2'000'000, 1, 1 });
        }
        cut.lanes.push_back(std::move(lane));
        Measure m = run(renderArgs(cut, probes, RenderFormat::archive, true, out, encoders));
        std::printf(
            "%d shots of 2 s in reverse source order (ffv1): %.1f s for %d s of output, peak %.0f MiB\n",
            shots, m.seconds, shots * 2, m.peakMiB);
    }
    std::remove(out.c_str());
    return 0;
}
