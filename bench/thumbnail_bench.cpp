// 12 preview pictures of a 10-minute 1080p H.264 file against 12 runs of `ffmpeg -ss T -i FILE
// -frames:v 1` at the same times, in the same run. Aim: faster.
#include "bench_support.h"

#include "media_probe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

using namespace reelwick::host;

// Makes the test file if it is missing, then times the two ways of getting the pictures in turn
// over three rounds and prints the best time of each with their ratio. Taking turns spreads a slow
// spell of the machine over both sides.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QString file = QDir::temp().filePath("reelwick-thumbnail-bench.mp4");
    // Only existence is checked, so after a change to the ffmpeg arguments below the old file must
    // be deleted by hand.
    if (!QFileInfo::exists(file)) {
        std::printf("making a 10-minute 1080p test file (once)…\n");
        // At 25 frames a second, -g 250 puts key frames up to 10 s apart, so a seek may have to
        // decode many frames.
        std::string make = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
                           "testsrc2=size=1920x1080:rate=25:duration=600 "
                           "-c:v libx264 -preset ultrafast -g 250 -pix_fmt yuv420p '"
            + file.toStdString() + "'";
        bench::timedCommand(make);
    }
    // In milliseconds; ffmpeg's -ss takes seconds, hence the division below.
    const auto times = previewTimes(0, 600000, 12);
    double theirs = 1e9, ours = 1e9;
    for (int round = 0; round < 3; ++round) {
        theirs = std::min(theirs, bench::timed([&] {
            for (double ms : times)
                bench::timedCommand("ffmpeg -hide_banner -loglevel error -y -ss "
                    + std::to_string(ms / 1000.0) + " -i '" + file.toStdString()
                    + "' -frames:v 1 -vf scale=144:-2 /tmp/reelwick-thumbnail-bench.jpg");
        }));
        ours = std::min(ours, bench::timed([&] {
            previewPictures(file, { 12, std::nullopt, std::nullopt });
        }));
    }
    std::printf("12 preview pictures: ours %.3f s, 12 ffmpeg runs %.3f s, ratio %.2f (aim: below 1)\n", ours,
        theirs, ours / theirs);
    return 0;
}
