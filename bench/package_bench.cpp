// Packing and unpacking a .reelwick with 2 GiB of media, against `cp` plus `openssl dgst -sha256` of
// the same files (a copy that is hashed, as packing and unpacking do), and `zip -0` of them. Goals:
// ratio <= 1.3 each way against cp + openssl, well ahead of zip -0, peak memory growth under 64 MiB.
#include "bench_support.h"

#include "interchange/package.h"

#include <filesystem>
#include <fstream>
#include <vector>

using namespace reelwick;
namespace fs = std::filesystem;

// Makes four 512 MiB files, puts them in a timeline, and times packing it and unpacking the result
// against shell commands working on the same files. Each of the two rounds runs zip, then copy and
// hash, then pack, then unpack; the unpack reads the package that the same round has just written.
// Everything lives under one temporary folder, which is emptied at the start and removed at the
// end.
int main()
{
    const fs::path root = fs::temp_directory_path() / "reelwick-package-bench";
    fs::remove_all(root);
    fs::create_directories(root / "sources");
    EditTimeline timeline("Bench", 25, 1920, 1080);
    Lane lane;
    std::string list;
    for (int i = 0; i < 4; ++i) {
        fs::path file = root / "sources" / ("clip" + std::to_string(i) + ".mov");
        bench::writeTestFile(file, std::size_t(512) << 20, unsigned(i));
        // Each entry brings its own leading space and quotes, so the list can be appended directly
        // to a command name or its options.
        list += " '" + file.string() + "'";
        auto m = std::make_shared<Medium>();
        m->name = file.filename().string();
        m->path = m->name;
        m->fps = 25;
        m->file = file.string();
        // One shot per file, a second long and starting at second i, so each file is used by the
        // timeline exactly once.
        lane.shots.push_back(Shot { m, i * 1'000'000LL, 1'000'000, 0, 1'000'000, 1, 1 });
    }
    timeline.lanes.push_back(std::move(lane));
    const fs::path package = root / "Bench.reelwick";

    // Times start high and keep the smaller round; the growth figures start at zero and keep the
    // larger one.
    double zipStore = 1e9, copyAndHash = 1e9, packTime = 1e9, unpackTime = 1e9;
    long packGrowth = 0, unpackGrowth = 0;
    for (int round = 0; round < 2; ++round) {
        // zip updates an archive that already exists, so the old one must go for each round to
        // write a new one.
        fs::remove(root / "stored.zip");
        zipStore = std::min(
            zipStore, bench::timedCommand("zip -q -0 -j '" + (root / "stored.zip").string() + "'" + list));
        fs::remove(root / "stored.zip");
        fs::remove_all(root / "copies");
        fs::create_directories(root / "copies");
        copyAndHash = std::min(copyAndHash,
            bench::timedCommand("cp" + list + " '" + (root / "copies").string()
                + "' && openssl dgst -sha256 '" + (root / "copies").string() + "'/* > /dev/null"));
        // The copies are deleted before packing, so their 2 GiB do not take up disk space beside
        // the package.
        fs::remove_all(root / "copies");

        bench::resetPeak();
        long before = bench::peakKiB();
        packTime
            = std::min(packTime, bench::timed([&] { writePackage(timeline, Destination::native, package); }));
        packGrowth = std::max(packGrowth, bench::peakKiB() - before);

        // Unpacking starts from an empty folder in each round, and clearing it is not part of the
        // time.
        fs::remove_all(root / "out");
        fs::create_directories(root / "out");
        // The peak is reset again so that memory used by packing cannot mask what unpacking needs.
        bench::resetPeak();
        before = bench::peakKiB();
        unpackTime = std::min(unpackTime, bench::timed([&] { readPackage(package, root / "out"); }));
        unpackGrowth = std::max(unpackGrowth, bench::peakKiB() - before);
    }
    std::printf(
        "pack 2 GiB:   %.2f s, cp + openssl dgst %.2f s, ratio %.3f (goal <= 1.3), zip -0 %.2f s, peak "
        "memory growth %.1f MiB\n",
        packTime, copyAndHash, packTime / copyAndHash, zipStore, packGrowth / 1024.0);
    // Unpacking is held against the same copy-and-hash time as packing.
    std::printf("unpack 2 GiB: %.2f s, cp + openssl dgst %.2f s, ratio %.3f (goal <= 1.3), peak memory "
                "growth %.1f MiB\n",
        unpackTime, copyAndHash, unpackTime / copyAndHash, unpackGrowth / 1024.0);
    fs::remove_all(root);
    return 0;
}
