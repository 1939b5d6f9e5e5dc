// Reelwick Studio: starts the window, takes the ".reelwick" files given as arguments, runs the loop.
#include "main_window.h"
#include "project_documents.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

namespace {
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
    if (!hasDisplay()) {
        std::fprintf(stderr,
            "Reelwick Studio needs a graphical display, and none was found (DISPLAY is not set).\n"
            "On a machine without a screen, start it under a virtual display: xvfb-run -a %s\n",
            argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Reelwick"));
    QApplication::setApplicationName(QStringLiteral("Reelwick Studio"));

    reelwick::Messenger messenger;
    reelwick::host::ProjectDocuments documents;
    reelwick::host::MainWindow window(messenger, documents);
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    documents.open(arguments);
    window.show();
    return application.exec();
}
