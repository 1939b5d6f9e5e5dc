// 200 stills of 12 MP (4000 × 3000 JPEG), a second each, rendered into one 1080p25 lossless video by
// the studio's render job, against one ffmpeg run over the same stills through its concat list (each
// picture decoded once, fitted and held), measured in the same run. Goals: the render within 1.3× of
// ffmpeg's time, and the peak memory of the whole process tree under 1 GiB, as for videos.
// Usage: stills_bench [stills, default 200]
#include "bench_support.h"
#include "render_job.h"

#include "platform/ffmpeg_runner.h"
#include "render/render_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

using namespace reelwick;

namespace {

constexpr int distinct = 10; // pictures made; the stills are links to them, each decoded on its own

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const QDir folder(QDir::temp().filePath("reelwick-stills-bench"));
    QDir().mkpath(folder.path());
    for (int n = 0; n < distinct; ++n) {
        const QString picture = folder.filePath(QString("picture-%1.jpg").arg(n));
        if (QFileInfo::exists(picture)) continue;
        if (n == 0) std::printf("making %d pictures of 12 MP (once)…\n", distinct);
        bench::timedCommand("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=4000x3000:duration=1,hue=h="
            + std::to_string(n * 36) + " -frames:v 1 -q:v 3 " + bench::shellQuoted(picture.toStdString()));
    }
    EditTimeline timeline("Stills", 25, 1920, 1080, { Lane { false, {} } });
    std::string list = "ffconcat version 1.0\n";
    for (int n = 0; n < count; ++n) {
        const QString still = folder.filePath(QString("still-%1.jpg").arg(n));
        if (!QFileInfo::exists(still)) QFile::link(folder.filePath(QString("picture-%1.jpg").arg(n % distinct)), still);
        auto medium = std::make_shared<Medium>();
        medium->kind = MediumKind::still;
        medium->name = medium->path = QFileInfo(still).fileName().toStdString();
        medium->file = still.toStdString();
        medium->width = 4000;
        medium->height = 3000;
        timeline.lanes[0].shots.push_back(Shot { medium, std::int64_t(n) * 1'000'000, 1'000'000, 0, 1'000'000, 1, 1 });
        list += "file '" + still.toStdString() + "'\nduration 1\n";
    }
    // The concat list needs its last file again for its last duration to count.
    list += "file '" + folder.filePath(QString("still-%1.jpg").arg(count - 1)).toStdString() + "'\n";
    const std::string listFile = folder.filePath("stills.ffconcat").toStdString();
    std::ofstream(listFile) << list;

    const std::string reference = "ffmpeg -hide_banner -loglevel error -nostdin -y -f concat -safe 0 -i " + bench::shellQuoted(listFile)
        + " -vf " + bench::shellQuoted("scale=w=1920:h=1080:force_original_aspect_ratio=decrease:force_divisible_by=2,"
                                        "pad=1920:1080:(ow-iw)/2:(oh-ih)/2,setsar=1,format=yuv420p,fps=25")
        + " -t "
        + std::to_string(count) + " -c:v ffv1 -level 3 -slicecrc 1 /tmp/reelwick-stills-bench-reference.mkv";
    double plain = 1e9, plainPeak = 0, ours = 1e9, oursPeak = 0;
    // Two rounds in turn: the best of each is the least disturbed by the machine.
    for (int round = 0; round < 2; ++round) {
        bench::TreeMemory referenceMemory;
        const double p = bench::timedCommand(reference);
        const double pPeak = referenceMemory.stop();
        if (p < plain) std::tie(plain, plainPeak) = std::pair(p, pPeak);

        FFmpegRunner runner;
        LocalRender job(runner);
        bool failed = false;
        bench::TreeMemory memory;
        const double o = bench::timed([&] {
            auto task = bench::renderThenQuit(job, timeline, "/tmp/reelwick-stills-bench-ours.mkv", failed);
            QCoreApplication::exec();
        });
        const double oPeak = memory.stop();
        if (failed) return 1;
        if (o < ours) std::tie(ours, oursPeak) = std::pair(o, oPeak);
    }
    std::printf("%d stills of 12 MP into %d s of 1080p25 (ffv1): ours %.1f s (peak %.0f MiB), one ffmpeg concat %.1f s "
                "(peak %.0f MiB), ratio %.3f (goal <= 1.3), peak under 1024 MiB: %s\n",
        count, count, ours, oursPeak, plain, plainPeak, ours / plain, oursPeak < 1024 ? "yes" : "no");
    return 0;
}
