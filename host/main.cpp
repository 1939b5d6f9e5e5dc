// Reelwick Studio: starts the window (or hands the files to the studio already running), takes the
// project files given as arguments, runs the loop.
#include "desktop_file_chooser.h"
#include "main_window.h"
#include "project_documents.h"
#include "single_instance.h"
#include "termination.h"

#include "platform/file_panels.h"
#include "platform/staging.h"
#include "version.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
const char* const usage = R"(Usage: reelwick-studio [FILE...]

Opens the Reelwick Studio window: the home screen with the library of projects, the quick video cutter
and the studio's projects, which can be trimmed, split, muted, retimed, graded, rendered to HEVC/MP4,
AV1/WebM or FFV1/MKV, and saved for Premiere Pro, DaVinci Resolve or CapCut.

Each FILE is opened in the studio as a project: a .reelwick package, a ZIP saved for another editor,
a Final Cut Pro 7 XML file, a CapCut draft (draft_content.json, draft_info.json), a Shotcut or
Kdenlive project (.mlt, .kdenlive), OpenTimelineIO (.otio, .otioz) or a CMX 3600 EDL (.edl, whose
frame rate is asked). When the studio is already running, the files are handed to it and its window
comes to the front.

Options:
  --help      print this help and exit
  --version   print the version and exit
)";

// --help and --version answer without a display, before Qt reads the command line.
bool answeredInformation(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("reelwick-studio %s\n", reelwick::version);
            return true;
        }
    }
    return false;
}

bool hasDisplay()
{
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}
} // namespace

int main(int argc, char** argv)
{
    if (answeredInformation(argc, argv)) return 0;
    if (!hasDisplay()) {
        std::fprintf(stderr,
            "Reelwick Studio needs a graphical display, and none was found (DISPLAY is not set).\n"
            "On a machine without a screen, start it under a virtual display: xvfb-run -a %s\n",
            argv[0]);
        return 2;
    }
    reelwick::FilePanels::setDesktopShowsPanels(reelwick::host::preferDesktopFileChooser());
    // On a machine without a sound device GStreamer falls back to its OpenAL sink, whose library in
    // Debian 12 can abort the process as it exits. Every other sink fails quietly there, and the
    // picture plays on without sound. A rank the user set stays as it is.
    if (qEnvironmentVariableIsEmpty("GST_PLUGIN_FEATURE_RANK")) qputenv("GST_PLUGIN_FEATURE_RANK", "openalsink:NONE");
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Reelwick"));
    QApplication::setApplicationName(QStringLiteral("Reelwick Studio"));
    QApplication::setApplicationVersion(QString::fromLatin1(reelwick::version));
    QApplication::setDesktopFileName(QStringLiteral("io.reelwick.Studio"));
    QStringList files = QApplication::arguments();
    files.removeFirst();

    reelwick::host::SingleInstance instance;
    if (instance.handOver(files)) return 0;

    // Staging folders of a studio that died or was killed mid-export are removed now.
    reelwick::removeStaleStaging(reelwick::stagingRecordFile());
    int result = 0;
    {
    reelwick::Messenger messenger;
    reelwick::host::ProjectDocuments documents;
    reelwick::host::MainWindow window(messenger, documents);
    // A second start brings this window to the front, with or without files to open.
    instance.listen([&documents, &window](const QStringList& handed) {
        documents.open(handed);
        if (window.isMinimized()) window.showNormal();
        window.raise();
        window.activateWindow();
    });
    documents.open(files);
    reelwick::host::quitOnTermination([&window] { window.requestQuit(); });
    window.show();
    // A new window asks for the keyboard: a desktop gives it anyway, a display without a window
    // manager only when asked.
    window.activateWindow();
    result = application.exec();
    }
    // Every render and export of this process has stopped with the window: its staging folders go.
    reelwick::removeStaleStaging(reelwick::stagingRecordFile(), true);
    return result;
}
