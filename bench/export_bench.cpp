// The graded export of a movie edit whose cuts go back through the source: 12 and 60 cuts of 2 s in
// reverse order from a 10-minute 1080p25 source, graded, run as the host runs it. Reports the time
// and the peak memory of the largest ffmpeg process (GNU time). Goal: the same peak for both.
#include "bench_support.h"

#include "graded_export.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <fstream>

using namespace reelwick;

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QString camera = QString::fromStdString(bench::cameraFile());
    const auto tracks = host::sourceTracks(camera);
    if (!tracks) return 1;
    ColorMatrix grade = colorMatrix(Grade { 0.12, 0.05, -0.3, 0.2 });
    const QString out = QDir::temp().filePath("reelwick-export-bench.mp4");
    for (int cuts : { 12, 60 }) {
        host::ExportRequest request { camera, out, {}, grade, 0 };
        for (int i = 0; i < cuts; ++i) {
            const std::int64_t from = std::int64_t(600 - 2 * (i + 1)) * 1000;
            request.clips.push_back(
                Value(Value::Map { { "a", Value(from) }, { "b", Value(from + 2000) }, { "speed", Value(1.0) },
                    { "muted", Value(false) }, { "sourceMin", Value(std::int64_t(0)) } }));
        }
        QFile::remove(out);
        // The commands as the host runs them, one after another; the peak is the largest of theirs.
        const host::ExportSteps steps = host::exportSteps(request, *tracks);
        double seconds = 0;
        long kib = 0;
        for (std::size_t n = 0; n < steps.commands.size(); ++n) {
            if (n + 1 == steps.commands.size() && !steps.list.isEmpty()) {
                QFile list(steps.list);
                list.open(QIODevice::WriteOnly);
                list.write(steps.listText.toUtf8());
            }
            std::string command = "/usr/bin/time -f %M -o /tmp/reelwick-export-bench.time ffmpeg";
            for (const QString& argument : steps.commands[n])
                command += " " + bench::shellQuoted(argument.toStdString());
            seconds += bench::timedCommand(command);
            std::ifstream report("/tmp/reelwick-export-bench.time");
            long peak = 0;
            report >> peak;
            kib = std::max(kib, peak);
            std::printf("  command %zu of %zu: peak %.0f MiB\n", n + 1, steps.commands.size(), peak / 1024.0);
        }
        for (const QString& file : steps.files)
            QFile::remove(file);
        std::printf(
            "%d cuts of 2 s in reverse order, graded: %.1f s, peak %.0f MiB\n", cuts, seconds, kib / 1024.0);
        std::fflush(stdout);
    }
    QFile::remove(out);
    return 0;
}
