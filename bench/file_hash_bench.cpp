// fileHash on a 1 GiB file against `openssl dgst -sha256` of the same file, in the same run.
// Goal: throughput ratio ≥ 0.9 and peak memory growth under 16 MiB.
#include "bench_support.h"

#include "interchange/file_hash.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <qcoro/qcorotask.h>
#include <vector>

namespace {
// Times a coroutine that hashes a file against a command line tool hashing the same file. The
// coroutine stores its digest and then quits the event loop that the timed block is running, which
// turns the asynchronous work into one blocking measurement. Both sides run in each of three
// rounds, after an untimed run of the reference.
QCoro::Task<> hashInto(QString file, std::string& digest, QEventLoop& loop)
{
    digest = co_await reelwick::fileHash(file);
    loop.quit();
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    std::filesystem::path file = std::filesystem::temp_directory_path() / "reelwick-hash-bench.bin";
    const std::size_t size = std::size_t(1) << 30;
    // A file left in the temporary folder is reused only if its size is exactly 1 GiB; a partly
    // written one is made again.
    if (!std::filesystem::exists(file) || std::filesystem::file_size(file) != size)
        bench::writeTestFile(file, size, 1);
    const std::string reference = "openssl dgst -sha256 '" + file.string() + "' > /dev/null";
    bench::timedCommand(reference); // warm the page cache

    // The huge starting values lose to the first real time. Times keep the best round, while
    // memory growth keeps the worst.
    double ours = 1e9, theirs = 1e9;
    long growth = 0;
    std::string digest;
    for (int round = 0; round < 3; ++round) {
        theirs = std::min(theirs, bench::timedCommand(reference));
        bench::resetPeak();
        long before = bench::peakKiB();
        ours = std::min(ours, bench::timed([&] {
            QEventLoop loop;
            hashInto(QString::fromStdString(file.string()), digest, loop);
            loop.exec();
        }));
        growth = std::max(growth, bench::peakKiB() - before);
    }
    double gib = double(size) / double(1 << 30);
    std::printf("fileHash 1 GiB: ours %.3f s (%.2f GiB/s), openssl dgst %.3f s (%.2f GiB/s)\n", ours,
        gib / ours, theirs, gib / theirs);
    // Both sides hash the same bytes, so the throughput ratio is the inverse of the times: 0.5 s
    // for openssl and 0.625 s for ours give 0.8.
    std::printf("throughput ratio (ours/openssl): %.3f  (goal >= 0.9)\n", theirs / ours);
    std::printf("peak memory growth: %.2f MiB  (goal < 16 MiB)\n", double(growth) / 1024.0);
    std::filesystem::remove(file);
    return 0;
}
