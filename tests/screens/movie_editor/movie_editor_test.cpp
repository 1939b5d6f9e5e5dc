// The movie editor's state and playback, driven through its operations with a scripted player.
#include "model/edit_files.h"
#include "platform/dialogs.h"
#include "platform/ffmpeg_runner.h"
#include "platform/navigator.h"
#include "platform/notices.h"
#include "screens/movie_editor/movie_editor.h"

#include "answering_services.h"
#include "async.h"
#include "cuts.h"
#include "host_channels.h"
#include "scripted_player.h"
#include "temp_folder.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace reelwick;
using reelwick::testing::AnsweringPanels;
using reelwick::testing::await;
using reelwick::testing::makeCut;
using reelwick::testing::ScriptedPlayer;
using reelwick::testing::TempFolder;
using reelwick::testing::waitUntil;

namespace {

struct Editor : reelwick::testing::HostChannels {
    Messenger bare; // no host behind it
    int mark = 0;
    TempFolder folder;
    Navigator navigator;
    Dialogs dialogs;
    Notices notices;
    FFmpegRunner runner { "ffmpeg", "ffprobe" };
    AnsweringPanels panels;
    std::shared_ptr<ScriptedPlayer> player = std::make_shared<ScriptedPlayer>();
    std::unique_ptr<MovieEditorScreen> screen;

    explicit Editor(MovieEditRef initial = nullptr, bool returnEdit = false, bool withHost = true)
    {
        Messenger& channels = withHost ? messenger : bare;
        auto shared = player;
        MovieEditorServices services { navigator, dialogs, notices, channels, runner, panels,
            [shared] { return std::static_pointer_cast<MoviePlayer>(shared); } };
        screen = std::make_unique<MovieEditorScreen>(services,
            MovieEditorRequest { folder.file("clip.mp4"), EditFiles(folder.file("edits")), initial, returnEdit });
    }
    void load() { await(screen->_load()); }
    // Waits until every queued player operation has run.
    void settle()
    {
        ASSERT_TRUE(waitUntil([&] { return screen->seekToken() == 0; }));
    }
    QStringList logSinceMark()
    {
        QStringList since = player->log.mid(mark);
        mark = int(player->log.size());
        return since;
    }
};

MovieEditRef threeCuts()
{
    return std::make_shared<const MovieEdit>(10'000,
        std::vector<CutRef> { makeCut(0, 1000), makeCut(2000, 3000, 2, true), makeCut(5000, 6000, 0.5) });
}

} // namespace

TEST(MovieEditor, PlaysThroughEachCutAtItsSpeedAndVolumeAndRestartsFromTheEnd)
{
    Editor e(threeCuts());
    e.load();
    EXPECT_EQ(e.screen->length(), 1000 + 500 + 2000);

    // Play with the playhead at the end starts again from 0.
    await(e.screen->_seek(e.screen->length()));
    e.logSinceMark();
    e.screen->togglePlay();
    e.settle();
    EXPECT_EQ(e.screen->position(), 0);
    EXPECT_TRUE(e.screen->playing());
    EXPECT_EQ(e.logSinceMark(), QStringList({ "pause", "speed 1", "volume 1", "seek 0", "play" }));

    e.player->report(500);
    EXPECT_EQ(e.screen->position(), 500);
    // The end of cut 0: one jump to cut 1 at its speed, silent.
    e.player->report(1000);
    e.settle();
    EXPECT_EQ(e.logSinceMark(), QStringList({ "pause", "speed 2", "volume 0", "seek 2000", "play" }));
    EXPECT_EQ(e.screen->index(), 1);
    e.player->report(2500);
    EXPECT_EQ(e.screen->position(), 1000 + 250);
    e.player->report(3000);
    e.settle();
    EXPECT_EQ(e.logSinceMark(), QStringList({ "pause", "speed 0.5", "volume 1", "seek 5000", "play" }));
    // The end of the source (or of the last cut) stops at the edit's length.
    e.player->report(5600, true);
    e.settle();
    EXPECT_FALSE(e.screen->playing());
    EXPECT_EQ(e.screen->position(), e.screen->length());
    EXPECT_FALSE(e.logSinceMark().contains("play"));

    // Pause seeks to where the playhead is, without play.
    e.screen->togglePlay();
    e.settle();
    e.player->report(300);
    e.screen->togglePlay();
    e.settle();
    EXPECT_FALSE(e.screen->playing());
    EXPECT_EQ(e.screen->position(), 300);
    EXPECT_EQ(e.logSinceMark().last(), "seek 300");
}

TEST(MovieEditor, SeeksRequestedWhileThePlayerIsBusyReachItAsOnlyTheNewest)
{
    Editor e;
    e.load();
    e.player->holdSeeks = true;
    const int before = e.player->seeks();
    e.screen->seekTo(100);
    for (int i = 1; i <= 50; ++i)
        e.screen->seekTo(100 + i * 37);
    // The playhead follows every request at once; the player is still busy with the first.
    EXPECT_EQ(e.screen->position(), 100 + 50 * 37);
    EXPECT_EQ(e.player->seeks(), before + 1);
    e.player->release();
    ASSERT_TRUE(waitUntil([&] { return e.player->seeks() == before + 2; }));
    e.player->release();
    e.settle();
    EXPECT_EQ(e.player->seeks(), before + 2);
    EXPECT_EQ(e.player->log.last(), QString("seek %1").arg(100 + 50 * 37));
    // While a seek is pending, a position report from before the jump is ignored.
    e.player->holdSeeks = true;
    e.screen->togglePlay();
    e.player->report(50);
    EXPECT_EQ(e.screen->position(), 100 + 50 * 37);
    e.player->release();
    e.settle();
}

TEST(MovieEditor, HistoryKeepsEightyStepsAndANewEditEmptiesRedo)
{
    Editor e;
    e.load();
    const MovieEditRef opened = e.screen->edit();
    EXPECT_TRUE(e.screen->leavingIsFree());
    // Muting and unmuting gives the same content but another edit: leaving asks.
    e.screen->toggleMute();
    e.screen->toggleMute();
    EXPECT_FALSE(e.screen->leavingIsFree());
    e.screen->undo();
    e.screen->undo();
    EXPECT_EQ(e.screen->edit(), opened);
    EXPECT_TRUE(e.screen->leavingIsFree());
    EXPECT_EQ(e.screen->redoDepth(), 2u);

    for (int i = 0; i < 81; ++i)
        e.screen->toggleMute();
    EXPECT_EQ(e.screen->redoDepth(), 0u);
    EXPECT_EQ(e.screen->undoDepth(), 80u);
    for (int i = 0; i < 85; ++i)
        e.screen->undo();
    EXPECT_FALSE(e.screen->canUndo());
    EXPECT_EQ(e.screen->redoDepth(), 80u);
    EXPECT_NE(e.screen->edit(), opened); // the oldest step is gone
    e.screen->redo();
    EXPECT_EQ(e.screen->redoDepth(), 79u);
    // A grade slider pressed and let go without moving is no step, and keeps redo.
    e.screen->beginGradeDrag();
    e.screen->setGradeField("light", e.screen->edit()->grade().light);
    EXPECT_EQ(e.screen->redoDepth(), 79u);
    EXPECT_EQ(e.screen->undoDepth(), 1u);
    // Moved, the whole drag is one step.
    e.screen->beginGradeDrag();
    e.screen->setGradeField("light", 0.2);
    e.screen->setGradeField("light", 0.4);
    EXPECT_EQ(e.screen->undoDepth(), 2u);
    EXPECT_FALSE(e.screen->canRedo());
    e.screen->undo();
    e.screen->redo();
    e.screen->duplicate();
    EXPECT_FALSE(e.screen->canRedo());
    EXPECT_EQ(e.screen->cutCount(), 2);
    EXPECT_EQ(e.screen->index(), 1);
}

TEST(MovieEditor, TheTrimPanelAddsOneUndoStepOnlyWhenTheBoundsChanged)
{
    Editor e(threeCuts());
    e.load();
    await(e.screen->_seek(1200));
    const MovieEditRef before = e.screen->edit();

    e.screen->_showTrim();
    ASSERT_TRUE(e.screen->trimming());
    TrimPanel* panel = e.screen->trim();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(waitUntil([&] { return e.player->log.last() == "seek 2000"; })); // the cut's start
    panel->done();
    EXPECT_FALSE(e.screen->trimming());
    EXPECT_EQ(e.screen->edit(), before);
    EXPECT_EQ(e.screen->undoDepth(), 0u);

    e.screen->_showTrim();
    panel = e.screen->trim();
    panel->nudge(+1);
    EXPECT_EQ(panel->a(), 2033);
    ASSERT_TRUE(waitUntil([&] { return e.player->log.last() == "seek 2033"; }));
    panel->done();
    EXPECT_EQ(e.screen->undoDepth(), 1u);
    EXPECT_EQ(e.screen->edit()->cuts()[1]->a, 2033);
    e.settle();
    EXPECT_EQ(e.screen->position(), 1000); // the start of the trimmed cut

    // Leaving while trimming closes the panel, not the screen.
    e.screen->_showTrim();
    e.screen->trim()->nudge(+1);
    e.screen->leave();
    EXPECT_FALSE(e.screen->trimming());
    EXPECT_TRUE(e.screen->isOpen());
    EXPECT_EQ(e.screen->undoDepth(), 1u);
}

TEST(MovieEditor, LeavingAnUnchangedEditorClosesAtOnceAndAChangedOneAsks)
{
    {
        Editor e;
        e.load();
        e.screen->leave();
        EXPECT_FALSE(e.screen->isOpen());
        EXPECT_FALSE(e.screen->result().has_value());
    }
    Editor e;
    e.load();
    e.screen->toggleMute();
    const MovieEditRef changed = e.screen->edit();
    QSignalSpy questions(&e.dialogs, &Dialogs::questionRequested);
    auto answerWith = [&](int button) {
        e.screen->leave();
        ASSERT_EQ(questions.count(), 1);
        const auto question = questions.takeFirst();
        EXPECT_EQ(question.at(1).toString(), "Сохранить изменения?");
        EXPECT_EQ(question.at(2).toStringList(),
            QStringList({ "Продолжить монтаж", "Выйти без сохранения", "Сохранить" }));
        e.dialogs.answer(question.at(0).toInt(), button);
    };
    answerWith(0); // continue editing
    EXPECT_TRUE(e.screen->isOpen());
    EXPECT_EQ(e.screen->edit(), changed);
    EXPECT_FALSE(e.screen->asking());
    answerWith(1); // leave without saving
    EXPECT_FALSE(e.screen->isOpen());
    EXPECT_FALSE(e.screen->result().has_value());
}

TEST(MovieEditor, ApplyStoresAnUntouchedEditWithoutRenderingOrHandsTheEditBack)
{
    {
        Editor e;
        e.load();
        await(e.screen->_apply());
        ASSERT_TRUE(e.screen->result().has_value());
        EXPECT_TRUE(e.screen->result()->applied);
        const auto stored = EditFiles(e.folder.file("edits")).read();
        ASSERT_TRUE(stored.has_value());
        EXPECT_TRUE(stored->edit->isOriginal());
        EXPECT_FALSE(stored->preview.has_value()); // nothing was rendered
    }
    Editor e(nullptr, true);
    e.load();
    e.screen->toggleMute();
    const MovieEditRef muted = e.screen->edit();
    await(e.screen->_apply());
    ASSERT_TRUE(e.screen->result().has_value());
    EXPECT_EQ(e.screen->result()->edit, muted);
    EXPECT_FALSE(QFileInfo::exists(e.folder.file("edits")));
}

TEST(MovieEditor, WithoutHostPicturesTheEditorStaysUsableAndSaysSo)
{
    Editor e(nullptr, false, false);
    e.load();
    ASSERT_TRUE(e.screen->loaded());
    EXPECT_EQ(e.screen->message(), "Не удалось открыть видео.");
    EXPECT_EQ(e.screen->fps(), 30);
    await(e.screen->_seek(4000));
    e.screen->split();
    EXPECT_EQ(e.screen->cutCount(), 2);
    EXPECT_EQ(e.screen->index(), 1);

    Editor broken(nullptr, false, false);
    broken.player->failOpen = true;
    broken.load();
    EXPECT_FALSE(broken.screen->loaded());
    EXPECT_EQ(broken.screen->message(), "Не удалось открыть видео.");
    broken.screen->leave();
    ASSERT_TRUE(broken.screen->result().has_value());
    EXPECT_TRUE(broken.screen->result()->failedToOpen);
}
