// Writing and reading a Final Cut Pro 7 XML document of 20,000 clip items across 8 tracks.
// Goal: each under 1 s and under 200 MiB of peak memory growth.
#include "bench_support.h"

#include "interchange/fcp7.h"

#include <cstdio>

using namespace reelwick;

// Builds a timeline in memory, writes it to one XML string and reads that same string back, timing
// each half and measuring how far it raises the process's memory peak. The write has to come first
// because its result is the input of the read. Building the timeline stays outside both
// measurements.
int main()
{
    const int lanes = 8, perLane = 2500;
    EditTimeline timeline("Bench", 25, 1920, 1080);
    MediaPaths paths;
    std::vector<MediumRef> media;
    for (int i = 0; i < 200; ++i) {
        auto m = std::make_shared<Medium>();
        m->name = "clip " + std::to_string(i) + ".mov";
        m->path = "file:///media/" + m->name;
        m->duration = 600'000'000;
        m->width = 1920;
        m->height = 1080;
        m->fps = 25;
        // Each medium object is the key to its path in the document: for i = 0 the entry is
        // "Media/1-clip 0.mov".
        paths[m] = "Media/" + std::to_string(i + 1) + "-" + m->name;
        media.push_back(m);
    }
    for (int l = 0; l < lanes; ++l) {
        // Silent video lanes add no channel tracks: exactly 20,000 clip items.
        Lane lane { l >= 4, {} };
        for (int s = 0; s < perLane; ++s) {
            Shot shot;
            // The index runs on across lanes, so lane 1 starts at 2500 % 200 = medium 100 rather
            // than at medium 0.
            shot.medium = media[std::size_t((l * perLane + s) % 200)];
            shot.start = std::int64_t(s) * 2'000'000;
            shot.length = 2'000'000;
            shot.source = std::int64_t(s % 50) * 1'000'000;
            // Every third shot takes 3,000,000 of source into a length of 2,000,000, so the
            // document also holds shots whose span and length differ.
            shot.span = s % 3 ? 2'000'000 : 3'000'000;
            shot.volume = lane.audio ? 0.8 : 0;
            lane.shots.push_back(shot);
        }
        timeline.lanes.push_back(std::move(lane));
    }

    std::string xml;
    bench::resetPeak();
    long before = bench::peakKiB();
    double writeTime = bench::timed([&] { xml = writeXml(timeline, paths); });
    long writeGrowth = bench::peakKiB() - before;

    std::vector<EditTimeline> read;
    // A second reset is needed, or a higher peak left by the write would hide growth during the
    // read.
    bench::resetPeak();
    before = bench::peakKiB();
    double readTime = bench::timed([&] { read = readXml(xml); });
    long readGrowth = bench::peakKiB() - before;

    std::size_t shots = 0;
    // at(0) throws if nothing was read, so an empty result cannot pass as a fast one.
    for (const auto& lane : read.at(0).lanes)
        shots += lane.shots.size();
    std::printf("document: %.1f MiB, %zu clip items read back\n", double(xml.size()) / 1048576.0, shots);
    std::printf("writeXml: %.3f s, peak memory growth %.1f MiB  (goal < 1 s, < 200 MiB)\n", writeTime,
        writeGrowth / 1024.0);
    std::printf("readXml:  %.3f s, peak memory growth %.1f MiB  (goal < 1 s, < 200 MiB)\n", readTime,
        readGrowth / 1024.0);
    return 0;
}
