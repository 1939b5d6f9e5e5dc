// The parts the project screen is made of, each on its own: the selection, the viewer, the library's
// autosave, the missing media, the outgoing rules and the assistant.
#include "core/errors.h"
#include "interchange/edl.h"
#include "platform/detached.h"
#include "platform/ffmpeg_runner.h"
#include "screens/project/missing_media.h"
#include "screens/project/project_assistant.h"
#include "screens/project/project_autosave.h"
#include "screens/project/project_outgoing.h"
#include "screens/project/project_viewer.h"
#include "screens/project/shot_selection.h"

#include "async.h"
#include "media.h"
#include "scripted_cut_player.h"
#include "temp_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace reelwick;
using reelwick::testing::await;
using reelwick::testing::ScriptedCutPlayer;
using reelwick::testing::TempFolder;
using reelwick::testing::waitUntil;

namespace {

// Two lanes: video [0, 1 s) [1 s, 2 s) [2 s, 3 s), and video [0, 1 s); 25 fps.
EditTimeline twoLanes()
{
    auto medium = std::make_shared<Medium>();
    medium->path = medium->name = "a.mp4";
    medium->duration = 10'000'000;
    medium->width = 320;
    medium->height = 240;
    medium->fps = 25;
    medium->file = "/nowhere/a.mp4";
    auto shot = [&](std::int64_t start) { return Shot { medium, start, 1'000'000, 0, 1'000'000, 1, 1 }; };
    return EditTimeline("Parts", 25, 320, 240,
        { Lane { false, { shot(0), shot(1'000'000), shot(2'000'000) } }, Lane { false, { shot(0) } } });
}

} // namespace

TEST(ShotSelection, TheFirstShotLeadsOthersJoinAndLeaveAndAChangedTimelineLetsGoOfThem)
{
    EditTimeline timeline = twoLanes();
    ShotSelection selection;
    EXPECT_EQ(selection.firstShot(timeline), nullptr);
    // Added to nothing, a shot becomes the first one.
    EXPECT_TRUE(selection.toggle({ 0, 2 }));
    EXPECT_EQ(selection.first(), (ShotPlace { 0, 2 }));
    EXPECT_TRUE(selection.toggle({ 1, 0 }));
    EXPECT_TRUE(selection.toggle({ 0, 0 }));
    // The first shot cannot be taken out by a toggle.
    EXPECT_FALSE(selection.toggle({ 0, 2 }));
    EXPECT_EQ(selection.places(timeline), (std::vector<ShotPlace> { { 0, 2 }, { 0, 0 }, { 1, 0 } }));
    EXPECT_TRUE(selection.toggle({ 1, 0 }));
    EXPECT_FALSE(selection.contains({ 1, 0 }));
    EXPECT_TRUE(selection.contains({ 0, 0 }));

    // Moving the first shot keeps the others; selecting one shot alone lets go of them.
    selection.setFirst({ 0, 1 });
    EXPECT_EQ(selection.places(timeline), (std::vector<ShotPlace> { { 0, 1 }, { 0, 0 } }));
    selection.select({ 1, 0 });
    EXPECT_EQ(selection.places(timeline), (std::vector<ShotPlace> { { 1, 0 } }));

    // Places the timeline no longer holds are not selected shots, and a refresh forgets them.
    selection.select({ 0, 2 });
    selection.toggle({ 1, 0 });
    timeline.lanes[0].shots.pop_back();
    EXPECT_EQ(selection.firstShot(timeline), nullptr);
    EXPECT_EQ(selection.places(timeline), (std::vector<ShotPlace> { { 1, 0 } }));
    EXPECT_FALSE(selection.refresh(timeline));
    EXPECT_FALSE(selection.first());
    EXPECT_TRUE(selection.places(timeline).empty());
    selection.select({ 0, 1 });
    selection.toggle({ 1, 0 });
    EXPECT_TRUE(selection.refresh(timeline));
    EXPECT_EQ(selection.places(timeline), (std::vector<ShotPlace> { { 0, 1 } }));
}

TEST(ProjectViewer, SeeksCollapseIntoTheNewestAndAnEngineThatCannotPlayBackwardsStepsAFrameBack)
{
    std::optional<EditTimeline> timeline = twoLanes();
    std::shared_ptr<ScriptedCutPlayer> player;
    ProjectViewer viewer([&] { return player = std::make_shared<ScriptedCutPlayer>(); },
        [&]() -> const EditTimeline* { return timeline ? &*timeline : nullptr; });
    viewer.scheduleLoad();
    ASSERT_TRUE(waitUntil([&] { return viewer.ready(); }));
    EXPECT_EQ(player->log, QStringList { "load 3000" });

    // Three moves of the playhead while the engine is still busy with the first: two seeks in all.
    player->holdSeeks = true;
    viewer.setPlayhead(500'000);
    viewer.setPlayhead(1'000'000);
    viewer.setPlayhead(9'000'000); // held at the end of the cut
    EXPECT_EQ(viewer.playhead(), 3'000'000);
    player->release();
    ASSERT_TRUE(waitUntil([&] { return player->seeks() == 2; }));
    player->release();
    QCoreApplication::processEvents();
    EXPECT_EQ(player->log.mid(1), (QStringList { "seek 500", "seek 3000" }));
    player->holdSeeks = false;

    // L plays, L again plays twice as fast; K pauses; J on this engine steps back one frame.
    viewer.setPlayhead(1'000'000);
    viewer.shuttle(1);
    ASSERT_TRUE(waitUntil([&] { return viewer.playing(); }));
    viewer.shuttle(1);
    ASSERT_TRUE(waitUntil([&] { return player->playRate == 2; }));
    player->report(1'200);
    EXPECT_EQ(viewer.playhead(), 1'200'000) << "the playhead follows the picture";
    viewer.shuttle(0);
    ASSERT_TRUE(waitUntil([&] { return !viewer.playing(); }));
    viewer.shuttle(-1);
    ASSERT_TRUE(waitUntil([&] { return viewer.playhead() == 1'160'000; }));

    // A shorter cut takes the playhead back to its new end.
    timeline->lanes[0].shots.pop_back();
    viewer.setPlayhead(2'500'000);
    timeline->lanes[0].shots.pop_back();
    viewer.scheduleLoad();
    ASSERT_TRUE(waitUntil([&] { return player->log.last() == "load 1000"; }));
    EXPECT_EQ(viewer.playhead(), 1'000'000);

    // Closed, it lets go of its player and loads nothing more.
    viewer.close();
    EXPECT_FALSE(viewer.ready());
    viewer.scheduleLoad();
    QCoreApplication::processEvents();
    EXPECT_EQ(player->log.last(), "load 1000");
}

TEST(ProjectAutosave, ARunOfEditsSavesTheLatestTimelineAndSettlingWaitsForTheOpening)
{
    TempFolder folder;
    FFmpegRunner runner;
    const QString clip = reelwick::testing::makeMedia(folder.file("a.mp4"), { .seconds = 1 });
    std::optional<EditTimeline> timeline = twoLanes();
    for (const MediumRef& medium : timeline->allMedia())
        medium->file = clip.toStdString();
    const RecentLibrary library(folder.file("projects"), runner);
    const QString id(32, QLatin1Char('a'));
    ProjectAutosave autosave(library, id,
        { [&]() -> const EditTimeline* { return timeline ? &*timeline : nullptr; }, [] { return std::vector<MediumRef> {}; } });
    EXPECT_FALSE(autosave.pending());
    QStringList failures;
    QObject::connect(&autosave, &ProjectAutosave::failed, [&](const QString& message) { failures << message; });

    // Edits close together: one save, of the timeline as the last edit left it.
    for (int i = 0; i < 2; ++i) {
        timeline->lanes[0].shots.pop_back();
        autosave.schedule();
    }
    EXPECT_TRUE(autosave.pending());
    ASSERT_TRUE(waitUntil([&] { return !autosave.pending(); }, 30000));
    ASSERT_EQ(failures, QStringList {});
    RecentLibrary reader(folder.file("projects"), runner);
    EXPECT_EQ(await(reader.open(id)).shots().size(), 2u);
    // The medium now points at its stored copy, so the next save copies nothing.
    EXPECT_TRUE(QString::fromStdString(*timeline->allMedia()[0]->file).startsWith(folder.file("projects")));

    // While a project is being opened, settling waits for it; a waiting edit is saved at once.
    bool settled = false;
    {
        ProjectAutosave::Opening opening(&autosave);
        timeline->lanes[1].shots[0].volume = 0;
        autosave.schedule();
        reelwick::startDetached(
            [](ProjectAutosave& autosave, bool& settled) -> QCoro::Task<> {
                co_await autosave.settle();
                settled = true;
            }(autosave, settled),
            "Settling");
        QTest::qWait(100);
        EXPECT_FALSE(settled);
    }
    ASSERT_TRUE(waitUntil([&] { return settled; }, 30000));
    EXPECT_EQ(await(reader.open(id)).lanes[1].shots[0].volume, 0);
}

TEST(ProjectAutosave, WithoutALibraryOrWithAMediumNotFoundNothingIsSaved)
{
    TempFolder folder;
    const QString id(32, QLatin1Char('a'));
    std::optional<EditTimeline> timeline = twoLanes();
    timeline->allMedia()[0]->file.reset();
    ProjectAutosave none(std::nullopt, id, { [&]() -> const EditTimeline* { return &*timeline; }, [] { return std::vector<MediumRef> {}; } });
    none.schedule();
    EXPECT_FALSE(none.pending());
    EXPECT_FALSE(none.enabled());
    EXPECT_THROW(none.library(), FormatError);

    FFmpegRunner runner;
    ProjectAutosave unlocated(RecentLibrary(folder.file("projects"), runner), id,
        { [&]() -> const EditTimeline* { return &*timeline; }, [] { return std::vector<MediumRef> {}; } });
    await(unlocated.remember());
    EXPECT_FALSE(QDir(folder.file("projects")).exists(id)) << "nothing written";
}

TEST(MissingMedia, OnePickLocatesTheOthersBesideItByNameOrByTheFileNameOfTheirPath)
{
    TempFolder folder;
    for (const char* name : { "found.mov", "b-on-disk.mov", "cut.mov" })
        folder.write(QString("beside/") + name, "x");
    QDir(folder.path()).mkpath("beside/folder.mov");
    auto medium = [](std::string name, std::string path) {
        auto made = std::make_shared<Medium>();
        made->name = std::move(name);
        made->path = std::move(path);
        made->duration = 1'000'000;
        return made;
    };
    const std::vector<MediumRef> media { medium("picked.mov", "/old/picked.mov"), medium("cut.mov", "/old/cut.mov"),
        medium("b", "/old/b-on-disk.mov"), medium("folder.mov", "/old/folder.mov"), medium("away.mov", "/old/away.mov"),
        medium("../beside/found.mov", "/old/x") };
    EditTimeline timeline("Missing", 25, 320, 240, { Lane { false, {} } });
    for (std::size_t index = 0; index < media.size(); ++index)
        timeline.lanes[0].shots.push_back(Shot { media[index], std::int64_t(index) * 1'000'000, 1'000'000, 0, 1'000'000, 1, 1 });
    ASSERT_EQ(missingNames(timeline),
        (QStringList { "picked.mov", "cut.mov", "b", "folder.mov", "away.mov", "../beside/found.mov" }));

    const QString picked = folder.write("beside/picked-here.mov", "x");
    EXPECT_EQ(relinkBeside(timeline, media[0], picked), 3);
    EXPECT_EQ(media[0]->file, picked.toStdString());
    EXPECT_EQ(media[1]->file, folder.file("beside/cut.mov").toStdString()) << "by its name";
    EXPECT_EQ(media[2]->file, folder.file("beside/b-on-disk.mov").toStdString()) << "by its path's file name";
    // A folder of the name is not a medium, and a name that climbs out of the folder is not followed.
    EXPECT_EQ(missingNames(timeline), (QStringList { "folder.mov", "away.mov", "../beside/found.mov" }));
}

TEST(ProjectOutgoing, TheNotesBeforeASaveNameWhatSomeFormatsLeaveBehind)
{
    EditTimeline plain = twoLanes();
    plain.lanes.pop_back();
    EXPECT_TRUE(saveNotes(plain).isEmpty());

    EditTimeline full = twoLanes();
    full.warnings.add("Переходы не перенесены.");
    full.grade.light = 0.2;
    full.lanes[1].enabled = false;
    full.lanes.push_back(Lane { false, {} });
    EXPECT_EQ(saveNotes(full),
        (QStringList { "Переходы не перенесены.", "Для переноса настроек цвета используйте формат Reelwick.",
            "Выключенные дорожки не попадут в проект CapCut.", QString::fromUtf8(edlLanesWarning) }));
}

TEST(ProjectOutgoing, AnAssistantsExportRendersOrSavesAsItNamesAndAnyOtherNameSavesForCapCut)
{
    using Target = std::variant<RenderFormat, Destination>;
    const std::pair<const char*, Target> cases[] = {
        { "hevc", RenderFormat::hevc },
        { "av1", RenderFormat::av1 },
        { "ffv1", RenderFormat::archive },
        { "reelwick", Destination::native },
        { "premiere", Destination::premiere },
        { "resolve", Destination::resolve },
        { "otioz", Destination::otioz },
        { "kdenlive", Destination::kdenlive },
        { "HEVC", Destination::capcut },
        { "", Destination::capcut },
    };
    for (const auto& [format, target] : cases)
        EXPECT_EQ(assistantExport(format), target) << format;
    EXPECT_EQ(std::string(savedMessage(Destination::otio)), "Проект сохранён.");
    EXPECT_NE(std::string(savedMessage(Destination::capcut)), std::string(savedMessage(Destination::premiere)));
}

TEST(ProjectAssistant, OffersItselfOnlyWithATokenAndStaysQuietAfterItsEnd)
{
    std::optional<QString> token;
    ProjectAssistant assistant([] { return QUrl("http://127.0.0.1:1/"); }, [&] { return token; });
    EXPECT_FALSE(assistant.available());
    token = "key";
    EXPECT_TRUE(assistant.available());
    EXPECT_FALSE(assistant.connected());
    EXPECT_EQ(assistant.status(), "MCP");
    EXPECT_EQ(assistant.sharedMedia(), nullptr);

    // Nothing listens there: the start fails, and the session it made says it waits.
    EditTimeline timeline = twoLanes();
    int changes = 0;
    QObject::connect(&assistant, &ProjectAssistant::changed, [&] { ++changes; });
    EXPECT_ANY_THROW(await(assistant.start(
        &timeline, [] { return true; }, []() -> QCoro::Task<> { co_return; },
        [](QString) -> QCoro::Task<bool> { co_return false; })));
    EXPECT_FALSE(assistant.connected());
    ASSERT_NE(assistant.share(), nullptr);
    assistant.end();
    EXPECT_EQ(assistant.share(), nullptr);
    const int before = changes;
    QTest::qWait(50);
    EXPECT_EQ(changes, before);
}
