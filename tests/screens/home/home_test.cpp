/*
 * Drives the recent-projects list, the local editor screen, the reduced-motion reading and the
 * thumbnail covers without a window, using answers set in advance. The Home fixture gives
 * LocalEditorScreen its panels, dialogs, navigator and messenger, so a test sets an answer, awaits
 * a step such as `_edit` or `_save`, then reads the screen's message, name and result.
 * ScriptedEditor stands in for the movie editor, and the edit a test puts into it decides what the
 * screen ends up with. Order matters inside a test, since later steps build on the files, result
 * and stored edit that earlier ones left.
 */
#include "core/errors.h"
#include "model/edit_files.h"
#include "interchange/recent.h"
#include "core/texts.h"
#include "platform/ffmpeg_runner.h"
#include "platform/motion.h"
#include "platform/navigator.h"
#include "platform/notices.h"
#include "screens/home/local_editor.h"
#include "screens/recent/recent_projects.h"
#include "screens/movie_editor/thumbnail_provider.h"

#include "answering_services.h"
#include "async.h"
#include "cuts.h"
#include "host_channels.h"
#include "media.h"
#include "temp_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <utime.h>

using namespace reelwick;
using reelwick::testing::AnsweringDialogs;
using reelwick::testing::AnsweringPanels;
using reelwick::testing::await;
using reelwick::testing::makeCut;
using reelwick::testing::TempFolder;
using reelwick::testing::waitUntil;

namespace {

// Lays `shots` copies of one 0.1-second shot end to end on a single lane. They share one Medium,
// and each plays the start of the source. With 3 shots they begin at 0, 100'000 and 200'000
// microseconds, so the timeline lasts 0.3 seconds.
EditTimeline oneShotTimeline(const std::string& name, const QString& media, int shots = 1)
{
    auto m = std::make_shared<Medium>();
    m->path = "file://" + media.toStdString();
    m->name = "clip.mp4";
    m->duration = 2'000'000;
    m->width = 320;
    m->height = 240;
    m->fps = 25;
    m->file = media.toStdString();
    Lane lane;
    for (int i = 0; i < shots; ++i)
        lane.shots.push_back(Shot { m, i * 100'000, 100'000, 0, 100'000, 1, 1 });
    return EditTimeline(name, 25, 320, 240, { lane });
}

// An editor that applies a chosen edit, as a user pressing "Apply" would, and records its requests.
struct ScriptedEditor {
    // Not owned. Home's constructor sets it, and it must be set before a run that applies an edit,
    // because `run` dereferences it there.
    Messenger* messenger = nullptr;
    MovieEditRef apply; // nothing: the user leaves without applying
    bool fail = false;
    std::vector<MovieEditorRequest> requests;

    // The callable keeps `this` and reads `apply` when it is called, so a test can change the
    // outcome between two runs. The editor has to outlive the screen that holds the callable.
    MovieEditorOpener opener()
    {
        return [this](MovieEditorRequest request) { return run(this, std::move(request)); };
    }
    // A static coroutine with its arguments by value: the coroutine frame then owns the request
    // across the co_await, and nothing depends on the lambda in `opener` still being alive. It
    // returns true only after the edit has been applied.
    static QCoro::Task<bool> run(ScriptedEditor* self, MovieEditorRequest request)
    {
        // Recorded before the outcome is decided, so a run that leaves without applying can still
        // be inspected. It is a copy because `request.files` is used further down.
        self->requests.push_back(request);
        if (self->fail) throw FormatError("Не удалось открыть видео.");
        if (!self->apply) co_return false;
        co_await request.files.apply(*self->messenger, self->apply, request.source);
        co_return true;
    }
};

// C++ initialises members in the order they are declared, and `screen` is built from the ones
// above it, so it has to stay last. `messenger` comes from the HostChannels base, which is
// complete before any member.
struct Home : reelwick::testing::HostChannels {
    TempFolder folder;
    FFmpegRunner runner;
    Navigator navigator;
    AnsweringPanels panels;
    AnsweringDialogs dialogs;
    ScriptedEditor editor;
    LocalEditorScreen screen { { navigator, panels, dialogs, messenger, runner }, editor.opener() };
    Home() { editor.messenger = &messenger; }

    // A one-second "Clip.mov", opened and applied untouched: the screen then has a result.
    QString openUntouchedClip()
    {
        const QString clip = reelwick::testing::makeMedia(folder.file("Clip.mov"), { .seconds = 1 });
        panels.openAnswer = clip;
        // The length is in milliseconds, 1000 for this one-second clip. With the untouched edit
        // the clip itself becomes the result.
        editor.apply = MovieEdit::original(1000);
        await(screen._edit(), 60000);
        return clip;
    }
};

} // namespace

TEST(RecentProjects, DatesInTheMediumFormOfEachLanguage)
{
    // A Wednesday, which each expected text spells in its own language; the year appears in none
    // of them.
    const QDateTime when(QDate(2026, 12, 16), QTime(12, 0));
    EXPECT_EQ(mediumDate(when, "en"), "Wed, Dec 16");
    EXPECT_EQ(mediumDate(when, "de"), "Mi., 16. Dez.");
    EXPECT_EQ(mediumDate(when, "ru"), "ср, 16 дек.");
    EXPECT_EQ(mediumDate(when, "zh"), "12月16日周三");
}

TEST(RecentProjects, EmptyThenASavedProjectOnTopThenAFailingLibrary)
{
    TempFolder folder;
    FFmpegRunner runner;
    Navigator navigator;
    const QString media = reelwick::testing::makeMedia(folder.file("clip.mp4"), { .seconds = 1 });
    QString projects = folder.file("projects");
    RecentProjects recent([&] { return RecentLibrary(projects, runner); }, navigator);
    EXPECT_EQ(recent.state(), RecentProjects::State::Loading);
    recent.attach();
    ASSERT_TRUE(waitUntil([&] { return recent.state() == RecentProjects::State::Ready; }));
    EXPECT_TRUE(recent.entries().isEmpty());

    // A separate library object on the same folder. Nothing tells `recent` about the saves below,
    // so its list has to pick them up by itself.
    RecentLibrary library(projects, runner);
    await(library.save("0123456789abcdef0123456789abcdef", oneShotTimeline("Older", media)), 60000);
    ASSERT_TRUE(waitUntil([&] { return recent.projects().size() == 1; }, 30000));
    // Manifest times have a resolution of the file system; make the next save clearly newer.
    waitUntil([] { return false; }, 1100);
    // Three shots, so the count in the subtitle has to come from this timeline and not from the
    // single shot of the older one.
    await(library.save("fedcba9876543210fedcba9876543210", oneShotTimeline("Newer", media, 3)), 60000);
    ASSERT_TRUE(waitUntil([&] { return recent.projects().size() == 2; }, 30000));
    // Rows run from newest to oldest: index 0 is "Newer", and index 1, opened below, is "Older".
    const QVariantMap top = recent.entries()[0].toMap();
    EXPECT_EQ(top["title"].toString(), "Newer");
    EXPECT_TRUE(top["subtitle"].toString().endsWith(" · Клипов: 3"))
        << top["subtitle"].toString().toStdString();
    EXPECT_TRUE(top["thumbnail"].toString().startsWith("image://thumbnail/"));

    // The user opens the older one and comes back: the list is loaded again.
    recent.open(1);
    // The start page counts too, so one opened page makes a depth of 2.
    ASSERT_EQ(navigator.depth(), 2);
    EXPECT_EQ(navigator.pages().last().properties["recentId"].toString(), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(navigator.pages().last().properties["library"].toString(), projects);
    // The spy is in place before the pop, so a signal sent during the pop itself is counted as
    // well.
    QSignalSpy reloaded(&recent, &RecentProjects::changed);
    navigator.pop();
    ASSERT_TRUE(waitUntil([&] { return reloaded.size() >= 1; }));

    // A library that cannot be listed shows the failure and no rows.
    QDir(projects).removeRecursively();
    // A plain file takes over the folder's path, so the path exists but cannot be listed as a
    // folder.
    folder.write("projects", "not a folder");
    await(recent._reload());
    EXPECT_EQ(recent.state(), RecentProjects::State::Failed);
    EXPECT_TRUE(recent.entries().isEmpty());
}

// The result is a new file only when the applied edit changes something; an untouched edit makes
// the source itself the result, under its own name. The requests show where the editor starts:
// from nothing at first, from the stored edit on reopening, and from nothing again once the
// modification time differs.
TEST(LocalEditor, NamesTheResultAfterWhatTheAppliedEditChanged)
{
    Home h;
    const QString clip = reelwick::testing::makeMedia(h.folder.file("Clip.mov"), { .seconds = 2 });
    h.panels.openAnswer = clip;

    // The ranges 0 to 1000 and 1500 to 2000 leave out half a second of the 2000 ms clip, so this
    // edit cannot count as untouched.
    h.editor.apply = std::make_shared<const MovieEdit>(
        2000, std::vector<CutRef> { makeCut(0, 1000, 2.0), makeCut(1500, 2000, 1.0, true) });
    await(h.screen._edit(), 120000);
    EXPECT_EQ(h.panels.openAsked, (QStringList { "Видео", "mp4 mov m4v mkv webm" }));
    EXPECT_EQ(h.screen.message(), "");
    EXPECT_EQ(h.screen.name(), "Clip-Reelwick.mp4");
    ASSERT_TRUE(h.screen.result().has_value());
    EXPECT_NE(*h.screen.result(), clip);
    EXPECT_TRUE(QFile::exists(*h.screen.result()));
    EXPECT_EQ(h.screen.source(), clip);
    EXPECT_FALSE(h.screen.busy());
    ASSERT_TRUE(h.screen.appliedEdit());
    EXPECT_EQ(h.screen.appliedEdit()->cuts().size(), 2u);
    EXPECT_EQ(h.editor.requests.back().initialEdit, nullptr) << "nothing was stored before";

    // Reopened unchanged: the editor starts from the stored edit; this time it is left untouched.
    h.editor.apply = MovieEdit::original(2000);
    await(h.screen._edit(), 120000);
    ASSERT_TRUE(h.editor.requests.back().initialEdit);
    // Two cuts mean the edit stored by the first run; the one now in `editor.apply` is the
    // untouched one.
    EXPECT_EQ(h.editor.requests.back().initialEdit->cuts().size(), 2u);
    EXPECT_EQ(h.screen.name(), "Clip.mov");
    EXPECT_EQ(h.screen.result(), clip);

    // Leaving without applying keeps the result.
    h.editor.apply = nullptr;
    await(h.screen._edit(), 60000);
    EXPECT_EQ(h.screen.name(), "Clip.mov");

    // A touched file (another modification time) starts from the untouched video.
    struct utimbuf times {
        1'000'000'000, 1'000'000'000
    };
    // Sets both the access and the modification time, in seconds since the epoch, to years before
    // the clip was made, so a coarse file system clock cannot hide the change.
    ASSERT_EQ(utime(QFile::encodeName(clip).constData(), &times), 0);
    await(h.screen._edit(), 60000);
    EXPECT_EQ(h.editor.requests.back().initialEdit, nullptr);
}

TEST(LocalEditor, AVideoThatCannotBeOpenedChangesNothingButTheMessage)
{
    Home h;
    const QString clip = h.openUntouchedClip();
    ASSERT_TRUE(h.screen.hasResult());

    // The real opener, on a file no player can read.
    const QString broken = h.folder.write("broken.mp4", QByteArray(4096, 'x'));
    Notices notices;
    // A second screen on the same host objects, with the real editor in place of the scripted one.
    // It starts without a result, while `h.screen` keeps its own.
    LocalEditorScreen screen { { h.navigator, h.panels, h.dialogs, h.messenger, h.runner },
        localMovieEditor({ h.navigator, h.dialogs, notices, h.messenger, h.runner, h.panels, studioPlayers() }) };
    h.panels.openAnswer = broken;
    // Not awaited yet. The task starts at once and suspends when the editor page is up, so the
    // page can be read on the next line; awaiting here would wait for an editor that nobody has
    // left.
    QCoro::Task<> editing = screen._edit();
    // The editor opens and says it cannot play the video; the user leaves it.
    auto* editor = h.navigator.pages().last().properties.value("editor").value<MovieEditorScreen*>();
    // The value is null if the property is missing or has another type, so the test stops here
    // before using the pointer.
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !editor->message().isEmpty(); }, 20000));
    EXPECT_EQ(editor->message(), "Не удалось открыть видео.");
    // `editing` can finish only after this, and the failure then shows on the screen that opened
    // the editor.
    editor->leave();
    await(std::move(editing), 60000);
    EXPECT_EQ(screen.message(), "Не удалось открыть видео.");
    EXPECT_FALSE(screen.hasResult());
    EXPECT_FALSE(screen.busy());
    EXPECT_EQ(h.navigator.depth(), 1);

    // The dismissed open panel changes nothing at all.
    h.panels.openAnswer = std::nullopt;
    // `h.screen` still holds the clip's result, so a dismissal that cleared it would show in the
    // name.
    await(h.screen._edit());
    EXPECT_EQ(h.screen.message(), "");
    EXPECT_EQ(h.screen.name(), "Clip.mov");
}

TEST(LocalEditor, SaveWritesOnlyACompleteFileAtTheChosenPath)
{
    Home h;
    const QString clip = h.openUntouchedClip();
    const QString chosen = h.folder.file("out/Saved.mov");
    QDir().mkpath(h.folder.file("out"));

    h.panels.answer = std::nullopt; // cancelled
    await(h.screen._save());
    EXPECT_EQ(h.screen.message(), "");
    // The first three things the panel was asked with: the suggested name, the label and the
    // extension, which follows the result's own "mov".
    EXPECT_EQ(h.panels.asked.mid(0, 3), (QStringList { "Clip.mov", "Видео", "mov" }));

    h.panels.answer = chosen;
    await(h.screen._save());
    EXPECT_EQ(h.screen.message(), "Видео сохранено.");
    QFile saved(chosen), original(clip);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    // The untouched clip is its own result, so the copy has to match it byte for byte.
    EXPECT_EQ(saved.readAll(), original.readAll());
    EXPECT_EQ(QDir(h.folder.file("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { "Saved.mov" })
        << "the staging folder is removed";

    // A host without staging folders: the error, and nothing at the chosen path.
    Messenger bare;
    // Editing still works here because the scripted editor applies through `h.messenger`. Only
    // this screen uses `bare`, so the failure appears at the save.
    LocalEditorScreen screen { { h.navigator, h.panels, h.dialogs, bare, h.runner }, h.editor.opener() };
    await(screen._edit(), 60000);
    const QString second = h.folder.file("out/Second.mov");
    h.panels.answer = second;
    await(screen._save());
    EXPECT_EQ(screen.message(), "Не удалось сохранить видео.");
    EXPECT_FALSE(QFileInfo::exists(second));
    EXPECT_FALSE(screen.busy());
}

TEST(LocalEditor, ALargeVideoIsSavedOnAWorkerWithItsProgressAndCanBeCancelled)
{
    Home h;
    // 512 MiB keeps the copy running long enough to see progress and cancel it. The bytes need not
    // be a video, since the scripted editor never plays them and the untouched edit passes the
    // file through.
    const QString big = h.folder.write("Big.mov", QByteArray(512 * 1024 * 1024, 'v'));
    h.panels.openAnswer = big;
    h.editor.apply = MovieEdit::original(1000);
    await(h.screen._edit(), 60000);
    ASSERT_EQ(h.screen.result(), big);
    QDir().mkpath(h.folder.file("out"));
    const QString chosen = h.folder.file("out/Big.mov");
    h.panels.answer = chosen;

    // The window goes on while the copy runs: progress arrives, and Cancel is heard.
    h.screen.save();
    // `save()` returns while the copy goes on, unlike an awaited `_save()`. Waiting for progress
    // above 0 makes sure the cancel lands in the middle of the copy.
    ASSERT_TRUE(waitUntil([&] { return h.screen.copying() && h.screen.copyProgress() > 0; }, 30000));
    EXPECT_TRUE(h.screen.busy());
    h.screen.cancelSave();
    ASSERT_TRUE(waitUntil([&] { return !h.screen.busy(); }, 30000));
    EXPECT_EQ(h.screen.message(), "Сохранение отменено.");
    EXPECT_FALSE(h.screen.copying());
    EXPECT_EQ(QDir(h.folder.file("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList {})
        << "nothing is left at the chosen place";

    // Not cancelled, it arrives whole.
    h.screen.save();
    // By the time `save()` returns, busy must be on or the old message gone; otherwise the text
    // left by the cancelled save would end this wait at once.
    ASSERT_TRUE(waitUntil([&] { return !h.screen.busy() && !h.screen.message().isEmpty(); }, 120000));
    EXPECT_EQ(h.screen.message(), "Видео сохранено.");
    EXPECT_EQ(QFileInfo(chosen).size(), QFileInfo(big).size());
}

TEST(LocalEditor, DismissedFormatChooserDoesNothingAndProjectActionsWaitForThePage)
{
    Home h;
    const QString clip = h.openUntouchedClip();

    // Created after the clip is opened, because opening it changes the state too.
    QSignalSpy changes(&h.screen, &LocalEditorScreen::stateChanged);
    h.dialogs.answer = std::nullopt;
    await(h.screen._deliver(false));
    EXPECT_EQ(changes.size(), 0) << "busy was never set";
    // Every format that takes the movie along; a loose OpenTimelineIO file would name a temporary one.
    ASSERT_EQ(h.dialogs.entries.size(), 7);
    EXPECT_EQ(h.dialogs.entries[6].title, "OpenTimelineIO + Media");

    bool closed = false;
    // The lambda has a name because a coroutine lambda reaches its captures through the lambda
    // object, which must outlive the suspended task. `closed` turns true only when `_navigate` has
    // finished.
    auto navigate = [&]() -> QCoro::Task<> {
        co_await h.screen._navigate("open");
        closed = true;
    };
    auto task = navigate();
    ASSERT_EQ(h.navigator.depth(), 2);
    EXPECT_EQ(h.navigator.pages().last().screen, "project");
    EXPECT_EQ(h.navigator.pages().last().properties["action"].toString(), "open");
    EXPECT_FALSE(closed);
    h.navigator.pop();
    await(std::move(task));
    EXPECT_TRUE(closed);
}

TEST(ReducedMotion, ReadFromTheDesktopsGtkSettings)
{
    // The rows fix how the text is read: spaces around "=" are allowed, 0 means the same as false,
    // the later of two equal keys wins, and a missing key or empty text leaves animations on.
    struct Case {
        const char* ini;
        bool off;
    } cases[] = {
        { "[Settings]\ngtk-enable-animations=false\n", true },
        { "[Settings]\ngtk-enable-animations = 0\n", true },
        { "[Settings]\ngtk-enable-animations=true\n", false },
        { "[Settings]\ngtk-theme-name=Adwaita\n", false },
        { "[Settings]\ngtk-enable-animations=false\ngtk-enable-animations=true\n", false },
        { "", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(animationsOffIn(QString::fromUtf8(c.ini)), c.off) << c.ini;

    TempFolder folder;
    EXPECT_FALSE(desktopReducedMotion(folder.path())) << "no settings: animations stay on";
    folder.write("gtk-3.0/settings.ini", "[Settings]\ngtk-enable-animations=false\n");
    EXPECT_TRUE(desktopReducedMotion(folder.path()));
    // GTK 4's file speaks first when it says something.
    folder.write("gtk-4.0/settings.ini", "[Settings]\ngtk-enable-animations=true\n");
    // Both files exist now and disagree; GTK 3's still turns animations off.
    EXPECT_FALSE(desktopReducedMotion(folder.path()));
}

TEST(RecentProjects, ThumbnailsCoverTheBoxWithRoundedCornersOrGiveNone)
{
    TempFolder folder;
    // At 4:1 this is much wider than the 66 by 46 box. Covering the box scales by height, 46 / 50
    // = 0.92, to 184 by 46 and crops 118 columns. Fitting the whole picture in would give about 66
    // by 16 and leave the top row empty.
    QImage wide(200, 50, QImage::Format_RGB32);
    wide.fill(Qt::red);
    ASSERT_TRUE(wide.save(folder.file("wide.jpg")));
    const QImage cover = roundedCover(folder.file("wide.jpg"), QSize(66, 46), 7);
    ASSERT_EQ(cover.size(), QSize(66, 46));
    EXPECT_EQ(qAlpha(cover.pixel(0, 0)), 0) << "the corner is cut away";
    EXPECT_EQ(qAlpha(cover.pixel(33, 23)), 255);
    // Not compared with exactly 255, because JPEG compression and scaling can shift the colour a
    // little.
    EXPECT_GT(qRed(cover.pixel(33, 23)), 200);
    EXPECT_EQ(qAlpha(cover.pixel(33, 0)), 255) << "covered to the edge, no bars";

    folder.write("broken.jpg", "not a picture");
    // An unreadable file and a missing one both give a null image, not an error.
    EXPECT_TRUE(roundedCover(folder.file("broken.jpg"), QSize(66, 46), 7).isNull());
    EXPECT_TRUE(roundedCover(folder.file("missing.jpg"), QSize(66, 46), 7).isNull());
}
