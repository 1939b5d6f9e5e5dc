/*
 * Drives the real main window, and in one test the built program itself, through language changes,
 * closing, quitting and a logout. The tests wait by polling a condition with a time limit, since
 * pages, replies and saves arrive through the event loop. The thread through the later ones is
 * that no work may be lost: closing asks while an export writes, and quitting waits for saves. The
 * last test covers the record that tells which staging folders may be removed.
 */
#include "studio/studio_app.h"
#include "main_window.h"
#include "menu_titles.h"
#include "project_documents.h"

#include "async.h"
#include "interchange/package.h"
#include "interchange/recent.h"
#include "platform/ffmpeg_runner.h"
#include "platform/staging.h"
#include "screens/project/project_file.h"
#include "temp_folder.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QMenu>
#include <QMenuBar>
#include <QProcessEnvironment>
#include <csignal>
#include <gtest/gtest.h>

using namespace reelwick;
using namespace reelwick::host;

namespace {
// Searches depth first through submenus and gives the first action with this object name, or null.
// Identifiers are used because the titles change with the language.
QAction* findAction(const QList<QAction*>& actions, const QString& id)
{
    for (QAction* action : actions) {
        if (action->objectName() == id) return action;
        if (action->menu())
            if (QAction* inner = findAction(action->menu()->actions(), id)) return inner;
    }
    return nullptr;
}

Reply send(Messenger& messenger, const QString& method, Value argument)
{
    std::optional<Reply> reply;
    messenger.send(Side::Host, "studio/preferences", { method, std::move(argument) },
        [&](const Reply& r) { reply = r; });
    // The reply may come later through the event loop. If none comes in time, the failure is noted
    // and the caller gets "not implemented" instead of reading an empty optional.
    EXPECT_TRUE(reelwick::testing::waitUntil([&] { return reply.has_value(); }));
    return reply.value_or(Reply::notImplemented());
}
} // namespace

TEST(MainWindow, InitialFrameFitsAndCentres)
{
    EXPECT_EQ(MainWindow::initialFrame(QRect(0, 0, 1280, 800)), QRect(0, 0, 1280, 800));
    // On a large screen the window is 1320 by 860 and centred: (2560 - 1320) / 2 = 620 and (1440 -
    // 860) / 2 = 290. A screen smaller than that is filled, as in the line above.
    EXPECT_EQ(MainWindow::initialFrame(QRect(0, 0, 2560, 1440)), QRect(620, 290, 1320, 860));
    EXPECT_EQ(menuTitles().size(), 51);
    EXPECT_EQ(languageIndex("de"), 2);
    // An unknown language falls back to index 0, which is why "fr" gives English titles in the
    // next test.
    EXPECT_EQ(languageIndex("fr"), 0);
}

TEST(MainWindow, MenusFollowTheInterfaceLanguageAndSettingsAsksForTheProfile)
{
    Messenger messenger;
    ProjectDocuments documents;
    MainWindow window(messenger, documents);
    ASSERT_TRUE(reelwick::testing::waitUntil([&] { return window.studio()->ready(); }));
    // The list is taken once and used through all the language changes, so the menus must be
    // retitled in place and not built anew.
    QList<QAction*> actions = window.menuBar()->actions();

    EXPECT_EQ(send(messenger, "language", Value("de")).kind, Reply::Kind::Value);
    EXPECT_EQ(findAction(actions, "editMenu")->text(), "Bearbeiten");
    EXPECT_EQ(findAction(actions, "editMenu")->menu()->title(), "Bearbeiten");
    EXPECT_EQ(findAction(actions, "settings")->text(), "Einstellungen…");
    EXPECT_EQ(findAction(actions, "quit")->text(), "Reelwick Studio beenden");

    EXPECT_EQ(send(messenger, "language", Value("fr")).kind, Reply::Kind::Value);
    EXPECT_EQ(findAction(actions, "editMenu")->text(), "Edit");
    EXPECT_EQ(findAction(actions, "minimize")->text(), "Minimize");

    // A language that isn't text and an unknown method are both turned down, and the titles stay
    // as the last accepted call left them.
    EXPECT_EQ(send(messenger, "language", Value(3)).kind, Reply::Kind::NotImplemented);
    EXPECT_EQ(send(messenger, "other", Value("de")).kind, Reply::Kind::NotImplemented);
    EXPECT_EQ(findAction(actions, "editMenu")->text(), "Edit");

    // An item without a known identifier keeps its title inside a retitled menu.
    QAction* extra = findAction(actions, "editMenu")->menu()->addAction("Custom");
    send(messenger, "language", Value("zh"));
    EXPECT_EQ(extra->text(), "Custom");
    EXPECT_EQ(findAction(actions, "editMenu")->text(), "编辑");

    // The depth is compared with its earlier value, so the test shows that exactly one page was
    // added, whatever was open before.
    int before = window.studio()->navigator()->depth();
    findAction(actions, "settings")->trigger();
    ASSERT_TRUE(
        reelwick::testing::waitUntil([&] { return window.studio()->navigator()->depth() == before + 1; }));
    EXPECT_EQ(window.studio()->navigator()->pages().last().screen, "profile");
}

TEST(MainWindow, ClosingWhileAnExportWritesAsksFirst)
{
    reelwick::testing::TempFolder folder;
    Messenger messenger;
    ProjectDocuments documents;
    MainWindow window(messenger, documents);
    window.show();
    // No export runs here. A staging folder recorded for this process is enough for the window to
    // take an export as still writing.
    const QString staging = makeStagingDirectory(folder.file("Movie.mp4"));
    ASSERT_FALSE(staging.isEmpty());

    // The question comes up; "Cancel" keeps the window.
    auto answer = [](QMessageBox::ButtonRole role) {
        // close() doesn't return until the question is answered, so the answer has to be scheduled
        // before it. The timer then fires inside the dialog's own event loop, where the box is the
        // active modal widget.
        QTimer::singleShot(100, [role] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->objectName(), "quitQuestion");
            for (QAbstractButton* button : box->buttons())
                if (box->buttonRole(button) == role) button->click();
        });
    };
    answer(QMessageBox::RejectRole);
    window.close();
    EXPECT_TRUE(window.isVisible());
    answer(QMessageBox::AcceptRole);
    window.close();
    EXPECT_FALSE(window.isVisible());

    // Once nothing writes, it closes without asking.
    removeStaleStaging(stagingRecordFile(), true);
    EXPECT_FALSE(QFileInfo::exists(staging));
    window.show();
    // No answer is scheduled this time, so a question would leave the test hanging here.
    window.close();
    EXPECT_FALSE(window.isVisible());
}

// A .reelwick package of one video, with a medium of `megabytes` so that its first save takes time.
QString packageWithMedium(reelwick::testing::TempFolder& folder, const QString& name, int megabytes)
{
    // The content is only filler bytes, so the size, length and frame rate are set by hand below
    // and not read from the file.
    const QString media = folder.write(name + ".mp4", QByteArray(megabytes * 1024 * 1024, 'x'));
    auto medium = std::make_shared<Medium>();
    medium->path = medium->name = (name + ".mp4").toStdString();
    // Times are in microseconds: the medium lasts two seconds and the two shots below take one
    // second each.
    medium->duration = 2'000'000;
    medium->width = 320;
    medium->height = 240;
    medium->fps = 25;
    medium->file = media.toStdString();
    EditTimeline timeline(name.toStdString(), 25, 320, 240,
        { Lane { false, { Shot { medium, 0, 1'000'000, 0, 1'000'000, 1, 1 }, Shot { medium, 1'000'000, 1'000'000, 1'000'000, 1'000'000, 1, 1 } } } });
    const QString package = folder.file(name + ".reelwick");
    writePackage(timeline, Destination::native, package.toStdString());
    return package;
}

// Covers two kinds of unsaved work: an edit whose autosave hasn't started, and a first save that
// is busy copying. The medium is 1 MB where that copy should be over quickly and 400 MB where it
// has to be still running at the moment of quitting.
TEST(MainWindow, QuittingFinishesEveryWaitingAndRunningSaveFirst)
{
    struct Case {
        const char* what;
        int megabytes;
        bool editAfterOpening; // else quit while the opened project's first save copies its medium
    } cases[] = {
        { "an edit within the autosave delay", 1, true },
        { "a first save still copying", 400, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reelwick::testing::TempFolder folder;
        Messenger messenger;
        ProjectDocuments documents;
        MainWindow window(messenger, documents);
        window.show();
        ASSERT_TRUE(reelwick::testing::waitUntil([&] { return window.studio()->ready(); }));
        documents.open({ packageWithMedium(folder, "Quit", c.megabytes) });
        ProjectFileScreen* screen = nullptr;
        ASSERT_TRUE(reelwick::testing::waitUntil([&] {
            // Looked up again on each poll, because the screen only comes into being after the
            // studio has taken the document from the queue.
            screen = window.studio()->findChild<ProjectFileScreen*>();
            return screen && screen->hasTimeline();
        }, 60000)) << (screen ? screen->message().toStdString() : "no project screen");
        const QString id = screen->recentId();
        if (c.editAfterOpening) {
            // The first save has to be over before the edit, or the pending save checked below
            // could be that one and not the edit's.
            ASSERT_TRUE(reelwick::testing::waitUntil([&] { return !screen->busy() && !window.studio()->savesPending(); }, 60000));
            // Picks the second shot of the first lane, the one whose stored volume is read at the
            // end.
            screen->select(0, 1);
            screen->toggleMute();
            ASSERT_TRUE(screen->savesPending());
        } else {
            // If the copy were already finished, quitting would have nothing to wait for and the
            // case would prove nothing.
            ASSERT_TRUE(screen->busy()) << "still saving";
        }
        findAction(window.menuBar()->actions(), "quit")->trigger();
        EXPECT_TRUE(window.isVisible()) << "the window waits for the save";
        ASSERT_TRUE(reelwick::testing::waitUntil([&] { return !window.isVisible(); }, 60000));
        // What the next start finds in the library.
        FFmpegRunner runner;
        const EditTimeline stored = reelwick::testing::await(RecentLibrary::current(runner).open(id));
        // Muting is stored as volume 0. In the other case nothing was edited, so the volume is
        // still 1.
        EXPECT_EQ(stored.lanes[0].shots[1].volume, c.editAfterOpening ? 0 : 1);
        // The full size shows that the copy ran to its end and was not cut off by the quit.
        EXPECT_EQ(QFileInfo(QString::fromStdString(*stored.lanes[0].shots[0].medium->file)).size(), c.megabytes * 1024 * 1024);
    }
}

// Runs the studio as a process of its own, since the signal would otherwise hit the test program.
// It is sent while the 400 MB medium is being copied into the library.
TEST(Studio, ALogoutEndsTheStudioOnlyOnceItsProjectIsSaved)
{
    reelwick::testing::TempFolder folder;
    const QString package = packageWithMedium(folder, "Logout", 400);
    QProcess studio;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // With its own data, settings and temporary folders the studio leaves the user's library
    // alone. Its own runtime folder also keeps a studio that is already running from taking the
    // package over the local socket.
    for (const char* variable : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR" }) {
        const QString place = folder.file(QString::fromLatin1(variable).toLower());
        QDir().mkpath(place);
        // The socket's folder must be closed to other users, see SingleInstance::isPrivateFolder.
        QFile::setPermissions(place, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(variable, place);
    }
    studio.setProcessEnvironment(environment);
    studio.start(QCoreApplication::applicationDirPath() + "/../host/Reelwick_Studio", { package });
    ASSERT_TRUE(studio.waitForStarted());
    // The project is being copied into the library when the session ends.
    const QString projects = folder.file("xdg_data_home/Reelwick/Reelwick Studio/projects");
    // Gives the name of the first project folder that has a file in Media, which marks the copy as
    // begun, or an empty text before that.
    auto copying = [&] {
        for (const QString& project : QDir(projects).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (!QDir(projects + "/" + project + "/Media").entryList(QDir::Files).isEmpty()) return project;
        return QString();
    };
    ASSERT_TRUE(reelwick::testing::waitUntil([&] { return !copying().isEmpty(); }, 60000)) << studio.readAllStandardError().toStdString();
    const QString id = copying();
    ::kill(pid_t(studio.processId()), SIGTERM);
    ASSERT_TRUE(studio.waitForFinished(60000));
    // A process ended by the signal itself would be reported as a crash, so a normal exit with
    // code 0 shows that the studio caught it and quit by its usual way.
    EXPECT_EQ(studio.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(studio.exitCode(), 0);

    const QString manifest = projects + "/" + id + "/Reelwick.json";
    ASSERT_TRUE(QFileInfo::exists(manifest)) << "the first save ended before the studio did";
    QFile text(manifest);
    text.open(QIODevice::ReadOnly);
    const Json stored = readJson(text.readAll().toStdString());
    // The manifest gives the medium's path relative to the project's folder.
    const QString medium = projects + "/" + id + "/" + QString::fromStdString(stored["assets"][0]["path"].get<std::string>());
    EXPECT_EQ(QFileInfo(medium).size(), 400 * 1024 * 1024);
    EXPECT_EQ(QDir(folder.file("tmpdir")).entryList({ "reelwick-project-*" }, QDir::Dirs), QStringList {}) << "its working folder went after the save";
}

// A staging folder may be removed when the process that recorded it is gone, or at exit when it is
// this process's own. The test sets up one folder for each case and one whose name isn't a staging
// name.
TEST(Staging, FoldersOfGoneProcessesGoAtStartAndOwnOnesAtExit)
{
    reelwick::testing::TempFolder folder;
    const QString record = folder.file("staging.list");
    auto pidOf = [](const QString& program, const QStringList& arguments, bool wait) {
        auto* process = new QProcess;
        process->start(program, arguments);
        process->waitForStarted();
        const qint64 pid = process->processId();
        if (wait) process->waitForFinished();
        return std::pair { pid, process };
    };
    // Waiting for "true" to end gives a process number that no longer runs, while "sleep" holds a
    // living one for the length of the test.
    const auto [gone, finished] = pidOf("true", {}, true);
    const auto [living, sleeping] = pidOf("sleep", { "30" }, false);
    auto folderFor = [&](const QString& name) {
        QDir().mkpath(folder.file(name));
        return folder.file(name);
    };
    const QString dead = folderFor(".reelwick-staging-dead"), other = folderFor(".reelwick-staging-other"),
                  own = folderFor("x/.reelwick-staging-own"), notStaging = folderFor("Footage");
    QFile file(record);
    file.open(QIODevice::WriteOnly);
    // Each line is a process number, a tab and a folder. The ordinary folder is listed under the
    // gone process, so only its name can save it, and the last line has no tab to show that a
    // malformed line is passed over.
    file.write(QString("%1\t%2\n%1\t%3\n%4\t%5\ngarbage\n").arg(gone).arg(dead, notStaging).arg(living).arg(other).toUtf8());
    file.close();
    // Adds to the record and keeps the lines written above, as the removal of the dead folder
    // below depends on them.
    recordStaging(record, own);
    EXPECT_EQ(ownStaging(record), QStringList { own });

    removeStaleStaging(record);
    EXPECT_FALSE(QFileInfo::exists(dead));
    EXPECT_TRUE(QFileInfo::exists(notStaging)) << "only staging folders are ever removed";
    EXPECT_TRUE(QFileInfo::exists(other)) << "its process still runs";
    EXPECT_TRUE(QFileInfo::exists(own));
    // With true, this process's own folders go too, but one of another living process still stays.
    removeStaleStaging(record, true);
    EXPECT_FALSE(QFileInfo::exists(own));
    EXPECT_TRUE(QFileInfo::exists(other));
    // Ends the sleep early, so the wait doesn't last its full 30 seconds and no running process is
    // deleted.
    sleeping->kill();
    sleeping->waitForFinished();
    delete sleeping;
    delete finished;
}
