// The project screen's timeline with 2,000 shots on 4 lanes: the time from reading the project (a
// Final Cut Pro 7 XML document) to the first painted timeline, the frame times while zooming and
// scrolling, and the memory the timeline takes above an empty window with the pictures and waveforms
// of its 50 media held (read from where a project keeps them). Run it under a display server
// (xvfb-run). Goals: first picture under 300 ms, p95 frame time under 33 ms, under 300 MiB.
#include "bench_support.h"

#include "interchange/fcp7.h"
#include "platform/dialogs.h"
#include "platform/ffmpeg_runner.h"
#include "platform/messenger.h"
#include "platform/navigator.h"
#include "screens/project/project_file.h"
#include "screens/project/timeline/timeline_previews.h"
#include "screens/project/timeline/timeline_view.h"

#include "answering_services.h"
#include "scripted_cut_player.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <algorithm>

using namespace reelwick;

namespace {

// Four lanes of 500 shots each: two video lanes and two audio lanes, a gap after every tenth shot.
std::string bigTimeline()
{
    auto track = [](int lane, bool audio) {
        std::string out = "<track>";
        int at = 0;
        for (int i = 0; i < 500; ++i) {
            const int length = 12 + (i * 7 + lane) % 40;
            out += "<clipitem><start>" + std::to_string(at) + "</start><end>" + std::to_string(at + length)
                + "</end><in>0</in><out>" + std::to_string(length) + "</out><file id=\"m" + std::to_string(i % 50)
                + "\"><name>shot-" + std::to_string(i % 50) + ".mov</name><pathurl>Media/shot-" + std::to_string(i % 50)
                + ".mov</pathurl><rate><timebase>25</timebase></rate><duration>2000</duration></file>"
                + (audio ? "<sourcetrack><mediatype>audio</mediatype><trackindex>1</trackindex></sourcetrack>" : "")
                + "</clipitem>";
            at += length + (i % 10 == 9 ? 25 : 0);
        }
        return out + "</track>";
    };
    return "<?xml version=\"1.0\"?>\n<xmeml version=\"4\"><sequence><name>Bench</name><rate><timebase>25</timebase>"
           "</rate><media><video><format><samplecharacteristics><width>1920</width><height>1080</height>"
           "</samplecharacteristics></format>"
        + track(0, false) + track(1, false) + "</video><audio>" + track(2, true) + track(3, true)
        + "</audio></media></sequence></xmeml>";
}

// Waits for the window's next frame; returns how long it took from now, in milliseconds.
double nextFrame(QQuickWindow& window)
{
    QElapsedTimer clock;
    clock.start();
    bool swapped = false;
    auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
    window.requestUpdate();
    while (!swapped && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QObject::disconnect(connection);
    return double(clock.nsecsElapsed()) / 1e6;
}

void report(const char* what, std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    const auto at = [&](double share) { return times[std::min(times.size() - 1, std::size_t(share * double(times.size())))]; };
    std::printf("%-28s p50 %6.1f ms   p95 %6.1f ms   worst %6.1f ms (goal: p95 under 33 ms)\n", what, at(0.5), at(0.95),
        times.back());
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    const std::string xml = bigTimeline();

    QQuickWindow window;
    window.resize(1280, 330);
    window.show();
    nextFrame(window);
    nextFrame(window);
    const long emptyKiB = bench::residentKiB();

    // Reading to the first picture: the document parsed, the screen filled, the timeline drawn.
    Navigator navigator;
    reelwick::testing::AnsweringPanels panels;
    reelwick::testing::AnsweringDialogs dialogs;
    Messenger messenger;
    FFmpegRunner runner;
    ProjectScreenServices services { navigator, panels, dialogs, messenger, runner,
        [] { return std::shared_ptr<CutPlayer>(std::make_shared<reelwick::testing::ScriptedCutPlayer>()); }, {}, {},
        {}, {} };
    QElapsedTimer clock;
    clock.start();
    std::vector<EditTimeline> read = readXml(xml);
    const double parsed = double(clock.nsecsElapsed()) / 1e6;
    // The media's pictures and waveforms as an earlier session kept them beside the project: twelve
    // pictures of 144 × 96 and peaks every 20 ms over the 80 s of each medium.
    QTemporaryDir kept;
    const QDir media(kept.filePath("Media"));
    const QDir previews(kept.filePath("Previews"));
    QDir().mkpath(media.path());
    QDir().mkpath(previews.path());
    for (const MediumRef& medium : read.front().media()) {
        medium->file = media.filePath(QString::fromStdString(medium->name)).toStdString();
        const QString base = previews.filePath(QString::fromStdString(medium->name));
        for (int i = 0; i < 12; ++i) {
            QImage picture(144, 96, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv((i * 30) % 360, 200, 200));
            picture.save(base + QString(".%1.jpg").arg(i), "JPG");
        }
        QFile peaks(base + ".peaks");
        if (peaks.open(QIODevice::WriteOnly)) peaks.write(QByteArray(80 * TimelinePreviews::peaksPerSecond, char(90)));
    }
    clock.restart();
    std::vector<EditTimeline> again = readXml(xml); // timed from the read, as a user waits
    for (const MediumRef& medium : again.front().media())
        medium->file = media.filePath(QString::fromStdString(medium->name)).toStdString();
    ProjectScreenParameters parameters;
    parameters.timeline = std::move(again.front());
    parameters.directory = QDir::tempPath();
    ProjectFileScreen screen(services, std::move(parameters));
    screen.previews().setFolders(previews.path(), media.path());
    TimelineView timeline(window.contentItem());
    timeline.setSize(QSizeF(1280, 330));
    timeline.setScreen(&screen);
    nextFrame(window);
    const double firstPicture = double(clock.nsecsElapsed()) / 1e6;
    // Every medium's pictures and waveform read and drawn.
    for (const MediumRef& medium : screen.timeline()->media())
        screen.previews().preview(medium);
    bool settled = false;
    auto settling = [](TimelinePreviews& previews, bool& done) -> QCoro::Task<> {
        co_await previews.settle();
        done = true;
    }(screen.previews(), settled);
    while (!settled)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const double withPreviews = double(clock.nsecsElapsed()) / 1e6;
    nextFrame(window);
    std::printf("shots: %zu on %zu lanes\n", screen.timeline()->shots().size(), screen.timeline()->lanes.size());
    std::printf("project read to first painted timeline: %.1f ms (parsing %.1f ms; goal: under 300 ms)\n", firstPicture,
        parsed);
    std::printf("pictures and waveforms of all %zu media read from beside the project: %.1f ms after the read\n",
        screen.timeline()->media().size(), withPreviews);

    // Zooming in from the whole cut to frames and out again, around the middle, one step a frame.
    std::vector<double> zooming;
    for (int i = 0; i < 60; ++i) {
        timeline.zoomIn();
        zooming.push_back(nextFrame(window));
    }
    for (int i = 0; i < 60; ++i) {
        timeline.zoomOut();
        zooming.push_back(nextFrame(window));
    }
    report("zooming (120 frames)", zooming);

    // Scrolling across the cut at a zoom of a few seconds per screen.
    timeline.fit();
    for (int i = 0; i < 12; ++i)
        timeline.zoomIn();
    std::vector<double> scrolling;
    for (int i = 0; i <= 200; ++i) {
        timeline.setScrollPosition(double(i) / 200);
        scrolling.push_back(nextFrame(window));
    }
    report("scrolling (200 frames)", scrolling);
    std::printf("memory above the empty window, with every picture and waveform held: %.1f MiB (goal: under 300 MiB)\n",
        double(bench::residentKiB() - emptyKiB) / 1024);
    // The items for assistive technology follow once the view rests.
    QElapsedTimer rest;
    rest.start();
    while (rest.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::printf("items for assistive technology in view: %lld shots\n", static_cast<long long>(timeline.shotItems().size()));
    screen.close();
    return 0;
}
