// Test helper: saves one project into a library again and again until it is killed.
// Arguments: projects folder, project id, a media file.
#include "interchange/recent.h"
#include "platform/ffmpeg_runner.h"

#include <QCoreApplication>
#include <QTimer>
#include <qcoro/qcorotask.h>

using namespace reelwick;

namespace {
QCoro::Task<> saveForever(RecentLibrary library, QString id, QString media)
{
    auto medium = std::make_shared<Medium>();
    medium->path = "a.mov";
    medium->name = "a.mov";
    medium->fps = 25;
    medium->file = media.toStdString();
    for (int round = 0;; ++round) {
        EditTimeline timeline("Round " + std::to_string(round), 25, 320, 240, {});
        Lane lane;
        for (int i = 0; i <= round % 500; ++i)
            lane.shots.push_back(Shot { medium, i * 1000, 1000, 0, 1000, 1, 1 });
        timeline.lanes.push_back(std::move(lane));
        co_await library.save(id, timeline);
    }
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 4) return 2;
    FFmpegRunner runner;
    RecentLibrary library(arguments[1], runner);
    QTimer::singleShot(0, [&] { saveForever(library, arguments[2], arguments[3]); });
    return application.exec();
}
