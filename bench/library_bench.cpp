// The project library: a first save of 2 GiB of media against `cp` plus `openssl dgst -sha256` of
// the same files (goal: ratio <= 1.1), and a second save of a 2,000-shot project with nothing new
// to copy (goal: under 100 ms).
#include "bench_support.h"

#include "interchange/recent.h"
#include "platform/ffmpeg_runner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <filesystem>
#include <fstream>
#include <qcoro/qcorotask.h>
#include <vector>

using namespace reelwick;
namespace fs = std::filesystem;

namespace {
// Measures saving a project through an asynchronous library, first into an empty projects folder
// and then again over the finished save. The coroutine quits a local event loop when the save is
// done, and a blocking wrapper runs that loop so that a plain timer can cover the whole save. The
// second measurement depends on the first: it reuses the project id and the folder that the last
// round left behind.
QCoro::Task<> saveInto(RecentLibrary& library, QString id, const EditTimeline& timeline, QEventLoop& loop)
{
    co_await library.save(id, timeline);
    loop.quit();
}

// Returns only after the coroutine has quit the loop, so the references handed to it, including
// the one to the local loop, stay valid while it runs.
void save(RecentLibrary& library, const QString& id, const EditTimeline& timeline)
{
    QEventLoop loop;
    saveInto(library, id, timeline, loop);
    loop.exec();
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const fs::path root = fs::temp_directory_path() / "reelwick-library-bench";
    fs::remove_all(root);
    fs::create_directories(root / "sources");
    std::vector<fs::path> files;
    for (int i = 0; i < 4; ++i) {
        files.push_back(root / "sources" / ("clip" + std::to_string(i) + ".mov"));
        // The index is the seed, so the four files have different contents.
        bench::writeTestFile(files.back(), std::size_t(512) << 20, unsigned(i));
    }

    std::string list;
    for (const auto& file : files)
        list += " '" + file.string() + "'";
    // Reference: copy the files, then hash the copies (what a careful user would do by hand).
    auto reference = [&] {
        // Emptying the folder happens before timedCommand starts its clock, so only the copy and
        // the hash count.
        fs::remove_all(root / "copies");
        fs::create_directories(root / "copies");
        return bench::timedCommand("cp" + list + " '" + (root / "copies").string()
            + "' && openssl dgst -sha256 '" + (root / "copies").string() + "'/* > /dev/null");
    };

    EditTimeline timeline("Bench", 25, 1920, 1080);
    Lane lane;
    std::vector<MediumRef> media;
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto m = std::make_shared<Medium>();
        m->name = files[i].filename().string();
        m->path = m->name;
        m->fps = 25;
        m->file = files[i].string();
        media.push_back(m);
    }
    // Shots lie back to back, 40,000 µs each, which is one frame at 25 fps: 2,000 of them make 80
    // s. They take the four media in turn, so shot 5 uses media[1].
    for (int s = 0; s < 2000; ++s)
        lane.shots.push_back(
            Shot { media[std::size_t(s) % media.size()], s * 40'000LL, 40'000, 0, 40'000, 1, 1 });
    timeline.lanes.push_back(std::move(lane));

    FFmpegRunner runner;
    RecentLibrary library(QString::fromStdString((root / "projects").string()), runner);
    double theirs = 1e9, ours = 1e9;
    // Each round deletes the projects folder before the clock starts, so every timed save here is
    // a first save.
    for (int round = 0; round < 3; ++round) {
        theirs = std::min(theirs, reference());
        fs::remove_all(root / "copies");
        fs::remove_all(root / "projects");
        // The timeline shares these Medium objects, so setting the path here reaches its shots
        // too. Each round therefore starts from the files in the sources folder, whatever path a
        // medium held after the round before.
        for (std::size_t i = 0; i < files.size(); ++i)
            media[i]->file = files[i].string();
        ours = std::min(
            ours, bench::timed([&] { save(library, "0123456789abcdef0123456789abcdef", timeline); }));
    }
    std::printf("first save of 2 GiB: ours %.2f s, cp + openssl dgst %.2f s, ratio %.3f (goal <= 1.1)\n",
        ours, theirs, ours / theirs);

    double second = 1e9;
    // Nothing is deleted between these saves, and the id is the one used above, so each finds the
    // media of the last first save in place. The best of five is kept.
    for (int round = 0; round < 5; ++round)
        second = std::min(
            second, bench::timed([&] { save(library, "0123456789abcdef0123456789abcdef", timeline); }));
    std::printf("second save of a 2,000-shot project: %.1f ms (goal < 100 ms)\n", second * 1000);
    fs::remove_all(root);
    return 0;
}
