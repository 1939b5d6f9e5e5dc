// Every test binary runs inside a Qt application (offscreen unless the caller chose a platform),
// with its data folders inside a temporary home so that no test touches the user's files.
#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "studio/studio_app.h"

#include <QByteArray>

namespace {

// A QML warning or error in a test is a failure: a page reading a controller that is gone, a
// binding that cannot be evaluated, a missing property. Everything is still printed as Qt would.
QtMessageHandler qtHandler = nullptr;

void failOnQmlMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const bool fromQml = (context.file && QByteArray(context.file).startsWith("qrc:"))
        || message.contains(QLatin1String("qrc:/")) || message.contains(QLatin1String(".qml:"));
    if (fromQml && type != QtDebugMsg && type != QtInfoMsg)
        ADD_FAILURE() << "QML said: " << message.toStdString();
    if (qtHandler) qtHandler(type, context, message);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath("cache").toUtf8());
    // Test machines have no sound device. GStreamer then falls back to its OpenAL sink, and the
    // OpenAL library of Debian 12 can abort while the process exits, after every test has passed.
    // The other sinks fail quietly and playback goes on without sound.
    qputenv("GST_PLUGIN_FEATURE_RANK", "openalsink:NONE");
    testing::InitGoogleTest(&argc, argv);
    qtHandler = qInstallMessageHandler(failOnQmlMessages);
    QApplication application(argc, argv);
    QApplication::setOrganizationName("Reelwick");
    QApplication::setApplicationName("Reelwick Studio Tests");
    reelwick::initStudioLibrary();
    return RUN_ALL_TESTS();
}
