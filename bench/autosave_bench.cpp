// Autosave of a project screen: a project with 2 GiB of media opened from a ZIP, then ten edits with
// pauses, each kept by the screen's own autosave. Reports each save's time (from its timer to the
// library's notice) and the bytes the process wrote for it, against the first save, which copies
// the media (goal: every later save writes under 1 MiB and takes under 100 ms).
// Usage: autosave_bench [MiB per medium]
#include "bench_support.h"

#include "interchange/recent.h"
#include "platform/dialogs.h"
#include "platform/ffmpeg_runner.h"
#include "platform/messenger.h"
#include "platform/navigator.h"
#include "screens/project/project_file.h"

#include "answering_services.h"
#include "scripted_cut_player.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

using namespace reelwick;
namespace fs = std::filesystem;

namespace {

// Bytes this process has handed to write() so far (its worker threads included).
long long bytesWritten()
{
    // The "wchar" figure counts bytes at the write call, whether or not they have reached the
    // disk. For "wchar: 4096" the six characters of the label are skipped and 4096 is returned.
    // Without the file the result is 0.
    std::ifstream io("/proc/self/io");
    std::string line;
    while (std::getline(io, line))
        if (line.rfind("wchar:", 0) == 0) return std::atoll(line.c_str() + 6);
    return 0;
}

// Returns silently at the limit, so a caller that must know tests the condition again.
// `processEvents` does not sleep when nothing is pending: the loop keeps a core busy but notices
// the end promptly.
void runUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// `done` belongs to the caller and must outlive the coroutine. If `_open` throws, it stays false
// and the wait runs to its limit.
QCoro::Task<> openInto(ProjectFileScreen& screen, bool& done)
{
    co_await screen._open(std::nullopt);
    done = true;
}

// Adds up file lengths, not the disk blocks they occupy.
long long folderBytes(const fs::path& folder)
{
    long long total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) total += (long long)entry.file_size();
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // Four media of 512 MiB make the default 2 GiB; an argument of 16 makes 64 MiB in all.
    const std::size_t mediumMiB = argc > 1 ? std::size_t(std::atol(argv[1])) : 512;
    const fs::path root = fs::temp_directory_path() / "reelwick-autosave-bench";
    // Clears what an interrupted or failed run left behind.
    fs::remove_all(root);
    fs::create_directories(root / "export" / "Media");
    std::string xml = "<?xml version=\"1.0\"?>\n<xmeml "
                      "version=\"4\"><sequence><name>Bench</name><rate><timebase>25</timebase></rate>"
                      "<media><video><track>";
    // Places the clips end to end, one second each at 25 frames: clip 2 covers frames 50 to 75.
    for (int i = 0; i < 4; ++i) {
        const std::string name = "clip" + std::to_string(i) + ".mov";
        bench::writeTestFile(root / "export" / "Media" / name, mediumMiB << 20, unsigned(i));
        xml += "<clipitem><start>" + std::to_string(i * 25) + "</start><end>" + std::to_string(i * 25 + 25)
            + "</end><in>0</in><out>25</out><file id=\"f" + std::to_string(i) + "\"><name>" + name
            + "</name><pathurl>Media/" + name
            + "</pathurl><rate><timebase>25</timebase></rate><duration>250</"
              "duration><media><video><samplecharacteristics>"
              "<width>1920</width><height>1080</height></samplecharacteristics></video></media></file></"
              "clipitem>";
    }
    xml += "</track></video></media></sequence></xmeml>";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // `zip` reads it.
    std::ofstream(root / "export" / "Timeline.xml") << xml;
    // Level 0 stores the media uncompressed, so opening measures copying rather than inflating.
    // Running inside "export" keeps the archive's paths equal to the "Media/" paths in the XML.
    bench::timedCommand("cd " + bench::shellQuoted((root / "export").string())
        + " && zip -0 -q -r ../cut.zip Timeline.xml Media");
    fs::remove_all(root / "export");
    // Set after `root` was computed. Temporary files made from here on land inside it, and the
    // final clean-up removes them too.
    qputenv("TMPDIR", QByteArray::fromStdString(root.string()));

    Navigator navigator;
    reelwick::testing::AnsweringPanels panels;
    reelwick::testing::AnsweringDialogs dialogs;
    Messenger messenger;
    FFmpegRunner runner;
    panels.openAnswer = QString::fromStdString((root / "cut.zip").string());
    // The four empty functions stand where the studio passes the movie editor, the after-frame
    // step, the relay address and the key.
    ProjectScreenServices services { navigator, panels, dialogs, messenger, runner,
        [] { return std::shared_ptr<CutPlayer>(std::make_shared<reelwick::testing::ScriptedCutPlayer>()); },
        {}, {}, {}, {} };
    ProjectScreenParameters parameters;
    parameters.library = QString::fromStdString((root / "projects").string());
    ProjectFileScreen screen(services, parameters);

    const long long beforeOpen = bytesWritten();
    QElapsedTimer clock;
    clock.start();
    bool opened = false;
    openInto(screen, opened);
    runUntil([&] { return opened; }, 600'000);
    // Also catches an opening that ran into the time limit.
    if (!screen.hasTimeline()) {
        std::fprintf(stderr, "the project did not open: %s\n", screen.message().toStdString().c_str());
        return 1;
    }
    std::printf(
        "open from a ZIP with %zu MiB of media, unpacking and the first save: %.2f s, %.0f MiB written\n",
        4 * mediumMiB, clock.elapsed() / 1000.0, double(bytesWritten() - beforeOpen) / (1 << 20));

    // The library's change counter serves as the notice: an edit counts as saved once the counter
    // passes this value.
    int saves = RecentLibrary::changes().value();
    std::printf("%-6s %14s %16s\n", "edit", "save time", "bytes written");
    double worstTime = 0;
    long long worstBytes = 0;
    for (int edit = 1; edit <= 10; ++edit) {
        const long long before = bytesWritten();
        // Runs from the edit, so the timer's 650 ms are subtracted below: a notice after 690 ms
        // gives a save time of 40 ms.
        QElapsedTimer sinceEdit;
        sinceEdit.start();
        // Leaves the media untouched, so the save has only project data to renew.
        screen.toggleMute();
        runUntil([&] { return RecentLibrary::changes().value() > saves; }, 600'000);
        saves = RecentLibrary::changes().value();
        // The save starts when its 650 ms timer fires.
        const double took = double(sinceEdit.nsecsElapsed()) / 1e6 - 650;
        const long long written = bytesWritten() - before;
        worstTime = std::max(worstTime, took);
        worstBytes = std::max(worstBytes, written);
        std::printf("%-6d %11.1f ms %16lld\n", edit, took, written);
        runUntil([] { return false; }, 500); // a pause before the next edit
    }
    const fs::path project = root / "projects" / screen.recentId().toStdString();
    std::printf(
        "worst later save: %.1f ms, %lld bytes (goal: under 100 ms and 1 MiB)\n", worstTime, worstBytes);
    // More than four files here would mean that later saves had copied media again.
    std::printf("project folder: %zu media files for 4 media, %.0f MiB\n",
        std::size_t(std::distance(fs::directory_iterator(project / "Media"), fs::directory_iterator())),
        double(folderBytes(project)) / (1 << 20));
    screen.close();
    // The folder may be removed only after the screen has finished, as closing can still involve
    // work on the project.
    runUntil([&] { return screen.isFinished(); }, 600'000);
    fs::remove_all(root);
    return 0;
}
