/*
 * Drives the project screen, its library of recent projects and a few editing functions, mostly as
 * a user would, and checks what ends up on screen, in the library folder and among temporary
 * folders. A fixture supplies dialogs, panels, players and a relay that answer from preset fields,
 * so a test sets the answer first and then awaits the screen's coroutine. Media are small files
 * generated on the spot. Timeline times are whole microseconds, so one frame at 25 fps is 40'000;
 * the viewer and the movie editor count in milliseconds. Saves and closing finish later, so their
 * effects are read only after a wait.
 */
#include "core/errors.h"
#include "core/json.h"
#include "interchange/package.h"
#include "interchange/recent.h"
#include "platform/ffmpeg_runner.h"
#include "platform/navigator.h"
#include "screens/project/project_edits.h"
#include "screens/project/project_file.h"
#include "screens/project/project_intake.h"
#include "screens/project/timeline/timeline_previews.h"
#include "screens/render/render_dialog.h"
#include "bridge/snapshot.h"
#include "core/sha256.h"
#include "interchange/native_project.h"
#include "model/edit_history.h"

#include "answering_services.h"
#include "async.h"
#include "host_channels.h"
#include "http_server.h"
#include "media.h"
#include "scripted_cut_player.h"
#include "temp_folder.h"
#include "zip_builder.h"

#include <QDir>
#include <QImage>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace reelwick;
using reelwick::testing::AnsweringDialogs;
using reelwick::testing::AnsweringPanels;
using reelwick::testing::await;
using reelwick::testing::ScriptedCutPlayer;
using reelwick::testing::TempFolder;
using reelwick::testing::waitUntil;

namespace {

// Without a file the medium counts as missing, which is how tests get a project that cannot be
// played or kept. Duration, size and rate are only stated, not read from the file: a one-second
// clip may stand behind a medium that says 10 s, which gives edits source room to work with.
MediumRef medium(const std::string& name, std::optional<QString> file, std::int64_t duration = 10'000'000)
{
    auto m = std::make_shared<Medium>();
    m->path = "Media/" + name;
    m->name = name;
    m->duration = duration;
    m->width = 320;
    m->height = 240;
    m->fps = 25;
    if (file) m->file = file->toStdString();
    return m;
}

// The span, the stretch of source used, follows from length and speed: 3'000'000 on the timeline
// at speed 2 takes 6'000'000 of source. Tests that pass another speed rely on this rounding to
// whole microseconds.
Shot shot(MediumRef m, std::int64_t start, std::int64_t length, std::int64_t source = 0, double speed = 1,
    double volume = 1)
{
    return Shot { std::move(m), start, length, source, std::llround(double(length) * speed), 1, volume };
}

// A Final Cut Pro 7 XML document; each sequence lists clips of (file name, path URL, start, end) at 25 fps.
struct XmlClip {
    // Start and end are frames, not microseconds: a clip from 0 to 10 lasts 10 / 25 s, which is
    // 400'000 on the opened timeline.
    std::string name;
    std::string url;
    int start;
    int end;
};
// Names and URLs go into the text unescaped, so they must hold no XML special characters. The file
// id counts on across sequences, so two clips of the same name still get ids of their own, and
// each clip reads its source from frame 0 for as long as it lasts on the track.
std::string fcp7(const std::vector<std::pair<std::string, std::vector<XmlClip>>>& sequences,
    const std::string& extra = "")
{
    std::string text = "<?xml version=\"1.0\"?>\n<xmeml version=\"4\">";
    int id = 0;
    for (const auto& [name, clips] : sequences) {
        text += "<sequence><name>" + name + "</name><rate><timebase>25</timebase></rate><media><video><track>";
        for (const XmlClip& c : clips)
            text += "<clipitem><start>" + std::to_string(c.start) + "</start><end>" + std::to_string(c.end)
                + "</end><in>0</in><out>" + std::to_string(c.end - c.start) + "</out><file id=\"f"
                + std::to_string(++id) + "\"><name>" + c.name + "</name><pathurl>" + c.url
                + "</pathurl><rate><timebase>25</timebase></rate><duration>250</duration><media><video>"
                  "<samplecharacteristics><width>320</width><height>240</height></samplecharacteristics>"
                  "</video></media></file>"
                + extra + "</clipitem>";
        text += "</track></video></media></sequence>";
    }
    return text + "</xmeml>";
}

// A screen with scripted services: panels and dialogs answer by themselves, players are scripted,
// the library and the temporary folders live in a folder of the test.
struct Project : reelwick::testing::HostChannels {
    // The fixture's folder holds the media, the library and the redirected temporary folder
    // together. That lets a test search one tree for leftovers, and lets it count temporary
    // folders without seeing those of other programs.
    TempFolder folder;
    // Read before the constructor changes the variable, because members are initialised before the
    // constructor body runs; the destructor puts this value back so the next test starts from the
    // same environment.
    QByteArray previousTemp = qgetenv("TMPDIR");
    FFmpegRunner runner;
    Navigator navigator;
    AnsweringPanels panels;
    AnsweringDialogs dialogs;
    // Weak pointers let the fixture count players without keeping them alive: one that the screen
    // lets go of expires, and alivePlayers() drops accordingly.
    std::vector<std::weak_ptr<ScriptedCutPlayer>> players;
    // Copied into a player when it is made. To hold the seeks of a player that already exists, set
    // the field on the player itself, as the viewer test does.
    bool holdSeeks = false;
    // Left empty, the editor comes back with a default result, which stands for a user who leaves
    // it without finishing. The answer stays set between calls until a test resets it.
    std::optional<MovieEditorResult> editorAnswer;
    std::vector<MovieEditorRequest> editorRequests;
    reelwick::testing::HttpServer relay;
    std::optional<QString> relayToken;

    Project()
    {
        // The folder has to exist before the variable points to it, and both must happen before a
        // screen makes its working folder, or temporaryFolders() would look in the wrong place and
        // find nothing.
        QDir().mkpath(folder.file("tmp"));
        qputenv("TMPDIR", folder.file("tmp").toUtf8());
    }
    ~Project() { qputenv("TMPDIR", previousTemp); }

    QString projects() const { return folder.file("projects"); }
    RecentLibrary library() { return RecentLibrary(projects(), runner); }
    QStringList temporaryFolders() const { return QDir(folder.file("tmp")).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }

    int alivePlayers() const
    {
        return int(std::count_if(players.begin(), players.end(), [](const auto& p) { return !p.expired(); }));
    }
    // Null when no player was made yet or when the newest has already been destroyed, so waits
    // that use it check the pointer first.
    std::shared_ptr<ScriptedCutPlayer> lastPlayer() const { return players.empty() ? nullptr : players.back().lock(); }

    // A static function with the fixture as a parameter, not a capturing lambda, because a
    // coroutine keeps its parameters in its own frame while a lambda's captures die with the
    // lambda. The request is stored before the answer is picked, so a test can look at what the
    // screen asked for even when no answer was set.
    static QCoro::Task<MovieEditorResult> answerEditor(Project* self, MovieEditorRequest request)
    {
        self->editorRequests.push_back(request);
        MovieEditorResult result = self->editorAnswer.value_or(MovieEditorResult {});
        co_return result;
    }

    ProjectScreenServices services() { return services(panels, dialogs); }
    // The callbacks hold the fixture by pointer, so it has to outlive each screen built from them.
    // The relay address and the token are read when the screen asks, not now: a test can set the
    // token on an open screen and see the assistant become available. The overload takes other
    // panels and dialogs for tests that answer by hand.
    ProjectScreenServices services(FilePanels& panels, Dialogs& dialogs)
    {
        return { navigator, panels, dialogs, messenger, runner,
            [this] {
                auto player = std::make_shared<ScriptedCutPlayer>();
                player->holdSeeks = holdSeeks;
                players.push_back(player);
                return std::shared_ptr<CutPlayer>(player);
            },
            [this](MovieEditorRequest request) { return answerEditor(this, std::move(request)); }, {},
            [this] { return relay.url("/api/device/mcp/"); }, [this] { return relayToken; } };
    }

    std::unique_ptr<ProjectFileScreen> screen(ProjectScreenParameters parameters = {})
    {
        // A library is filled in only when the test gave neither a library nor a timeline. A
        // ready-made timeline therefore runs without one, which is the mode where nothing may be
        // written to the projects folder.
        if (parameters.library.isEmpty() && !parameters.timeline) parameters.library = projects();
        return std::make_unique<ProjectFileScreen>(services(), std::move(parameters));
    }

    // A library-mode screen holding `timeline`, opened from a native package of it.
    std::unique_ptr<ProjectFileScreen> opened(const EditTimeline& timeline)
    {
        // The package has a fixed name, so a second call in one test overwrites the first. This
        // does no harm to a project already opened, since the library holds its own copies of the
        // media by then.
        const QString package = folder.file("project.reelwick");
        writePackage(timeline, Destination::native, package.toStdString());
        auto s = screen();
        await(s->_open(package), 60000);
        return s;
    }

    void closeAndWait(ProjectFileScreen& s)
    {
        // Closing returns at once while the last save and the removal of the working folder go on.
        // Checks of the library or of leftover folders belong after isFinished(), and the long
        // limit leaves room for copying media on a slow machine.
        s.close();
        EXPECT_TRUE(waitUntil([&] { return s.isFinished(); }, 60000));
    }
};

ProjectScreenParameters readyMade(EditTimeline timeline, QString directory)
{
    ProjectScreenParameters parameters;
    parameters.timeline = std::move(timeline);
    parameters.directory = std::move(directory);
    return parameters;
}

ProjectScreenParameters fromInbox(QString inbox)
{
    ProjectScreenParameters parameters;
    parameters.inbox = std::move(inbox);
    return parameters;
}

EditTimeline threeShots(const QString& media)
{
    // Each shot's source equals its start, so the three together play the 2 s medium straight
    // through, cut at 0.4 s and 1 s. They share one medium, so the library stores one copy for all
    // three.
    auto m = medium("clip.mp4", media, 2'000'000);
    return EditTimeline("Three", 25, 320, 240,
        { Lane { false, { shot(m, 0, 400'000), shot(m, 400'000, 600'000, 400'000), shot(m, 1'000'000, 1'000'000, 1'000'000) } } });
}

// The assistant relay as the studio meets it: a project opened there, and `operations` handed out
// one a poll.
auto relayHandingOut(std::vector<Json>& operations)
{
    // The list is taken by reference, so an operation a test pushes after connecting is handed out
    // by a later poll. Each is erased as it is given, so it reaches the screen once; a poll on an
    // empty list and actions such as closing get a default answer.
    return [&operations](const reelwick::testing::HttpServer::Request& request) {
        const Json body = request.json();
        if (body["action"] == "open") return reelwick::testing::HttpServer::Answer { 200, R"({"project_id":"p"})" };
        if (body["action"] == "poll" && !operations.empty()) {
            const Json reply { { "operation", operations.front() } };
            operations.erase(operations.begin());
            return reelwick::testing::HttpServer::Answer { 200, QByteArray::fromStdString(writeJson(reply)) };
        }
        return reelwick::testing::HttpServer::Answer {};
    };
}

} // namespace

TEST(ProjectScreen, ASecondTimelineIsOpenedOnlyByChoiceAndADismissedChoiceLeavesNothing)
{
    Project p;
    // One clip serves both sequences. The second sequence runs 20 frames, 800'000 microseconds,
    // against 10 frames for the first, so the duration checked later tells which of the two was
    // opened.
    const QString clip = reelwick::testing::makeMedia(p.folder.file("a.mp4"), { .seconds = 1 });
    const QString xml = reelwick::testing::timelineZip(p.folder.file("two.zip"),
        fcp7({ { "First", { { "a.mp4", "Media/a.mp4", 0, 10 } } }, { "Second", { { "a.mp4", "Media/a.mp4", 0, 20 } } } }),
        { clip });
    p.panels.openAnswer = xml;

    auto s = p.screen();
    // The dialogs have no answer set yet, so the chooser is dismissed. The checks after it show
    // this is treated as a change of mind and not a failure: no message, no busy state, no
    // unpacked folder left and the title still inviting the user to open something.
    await(s->_open(std::nullopt), 60000);
    EXPECT_EQ(p.dialogs.title, "Выберите таймлайн");
    ASSERT_EQ(p.dialogs.entries.size(), 2);
    EXPECT_EQ(p.dialogs.entries[1].title, "Second");
    EXPECT_FALSE(s->hasTimeline());
    EXPECT_EQ(s->message(), "");
    EXPECT_FALSE(s->busy());
    EXPECT_EQ(p.temporaryFolders(), QStringList {});
    EXPECT_EQ(s->title(), "Открыть проект…");

    // The same screen is used again after the dismissed choice, which also shows that the first
    // attempt left it able to open a file. The answer is an index into the offered timelines, so 1
    // means the second.
    p.dialogs.answer = 1;
    await(s->_open(std::nullopt), 60000);
    ASSERT_TRUE(s->hasTimeline());
    EXPECT_EQ(s->title(), "Second") << s->message().toStdString();
    EXPECT_EQ(s->timeline()->duration(), 800'000);
    EXPECT_EQ(p.temporaryFolders().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(xml)) << "a file the user chose stays";
    // Opened means kept: the library has it at once.
    EXPECT_EQ(await(p.library().open(s->recentId())).name, "Second");
    p.closeAndWait(*s);
    EXPECT_EQ(p.temporaryFolders(), QStringList {});
}

TEST(ProjectScreen, AListThatDoesNotSayItsRateOpensAtTheRateTheUserChooses)
{
    Project p;
    QDir().mkpath(p.folder.file("lists"));
    reelwick::testing::makeMedia(p.folder.file("lists/clip.mp4"), { .seconds = 2 });
    // The event runs from 00:00:00:00 to 00:00:01:00, one second at whichever whole rate is
    // chosen, and the list itself names none. The medium lies in the same folder as the list,
    // which is the only way it can be found, since the list gives just its file name.
    const QString list = p.folder.write("lists/Cut.edl",
        "TITLE: Cut\n001  CLIP  V  C  00:00:00:00 00:00:01:00 01:00:00:00 01:00:01:00\n"
        "* FROM CLIP NAME: clip.mp4\n");
    p.panels.openAnswer = list;

    auto s = p.screen();
    await(s->_open(std::nullopt), 60000);
    EXPECT_EQ(p.dialogs.title, "Частота кадров EDL");
    ASSERT_EQ(p.dialogs.sheetEntries.size(), 5);
    EXPECT_EQ(p.dialogs.sheetEntries[0].label, "23.976");
    EXPECT_EQ(p.dialogs.sheetEntries[3].label, "29.97");
    EXPECT_EQ(p.dialogs.sheetEntries[p.dialogs.sheetSelected].label, "25");
    EXPECT_FALSE(s->hasTimeline()) << "dismissing the question opens nothing";
    EXPECT_EQ(s->message(), "");
    EXPECT_EQ(p.temporaryFolders(), QStringList {});

    // Index 1 in the list of rates is 24, the one after 23.976. It differs from the preselected 25
    // on purpose, so the check on the timeline's rate cannot pass by the default alone.
    p.dialogs.sheetAnswer = 1;
    await(s->_open(std::nullopt), 60000);
    ASSERT_TRUE(s->hasTimeline()) << s->message().toStdString();
    EXPECT_EQ(s->timeline()->fps, 24);
    EXPECT_EQ(s->timeline()->duration(), 1'000'000);
    EXPECT_TRUE(s->missing().isEmpty()) << "the medium beside the list is found";
    p.closeAndWait(*s);
}

TEST(ProjectScreen, ADocumentFromTheDesktopIsDeletedWhateverTheOutcome)
{
    Project p;
    const QString clip = reelwick::testing::makeMedia(p.folder.file("a.mp4"), { .seconds = 1 });
    const QString good = reelwick::testing::timelineZip(p.folder.file("inbox/good.zip"), fcp7({ { "Cut", { { "a.mp4", "Media/a.mp4", 0, 10 } } } }), { clip });
    // The document breaks off in the middle of an element, so reading it fails. It must fail after
    // the intake has taken it, to show that the file is deleted on the error path as well.
    const QString bad = p.folder.write("inbox/bad.xml", "<xmeml><sequence>");

    auto opened = p.screen(fromInbox(good));
    opened->start();
    // Waiting for both conditions matters: the timeline can be there while the open is still
    // finishing, and the deletion is checked right after this.
    ASSERT_TRUE(waitUntil([&] { return opened->hasTimeline() && !opened->busy(); }, 60000));
    EXPECT_FALSE(QFileInfo::exists(good));

    auto failed = p.screen(fromInbox(bad));
    // The second argument marks the file as handed over by the desktop, and so as one to delete.
    // The next case opens an equally broken file without it, and that file must still be there
    // afterwards.
    await(failed->_open(bad, true), 60000);
    EXPECT_FALSE(failed->hasTimeline());
    EXPECT_FALSE(failed->message().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(bad));

    // A project file opened where it lies (given on the command line) stays, whatever the outcome.
    const QString kept = p.folder.write("kept.xml", "<xmeml><sequence>");
    auto inPlace = p.screen();
    await(inPlace->_open(kept), 60000);
    EXPECT_FALSE(inPlace->message().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(kept));

    // The host could not copy the document: the failure shows and nothing is deleted.
    auto empty = p.screen();
    await(empty->_open(QString()), 60000);
    EXPECT_FALSE(empty->hasTimeline());
    EXPECT_FALSE(empty->message().isEmpty());
    EXPECT_FALSE(empty->busy());
    EXPECT_TRUE(QFileInfo::exists(clip));
    // Screens without a timeline are closed and awaited as well, since the last check wants no
    // temporary folder left by any of the four.
    p.closeAndWait(*opened);
    p.closeAndWait(*failed);
    p.closeAndWait(*empty);
    p.closeAndWait(*inPlace);
    EXPECT_EQ(p.temporaryFolders(), QStringList {});
}

TEST(ProjectScreen, ThreeVideosBecomeTakesBackToBackAndOneUnreadableVideoLeavesNoProject)
{
    Project p;
    // The first video differs in size and rate from the default ones on purpose. The new project
    // takes its name, frame size and rate from it, so the checks below would fail if another of
    // the three decided them.
    const QString first = reelwick::testing::makeMedia(p.folder.file("holiday.mov"), { .seconds = 1, .width = 352, .height = 288, .rate = "30" });
    const QString second = reelwick::testing::makeMedia(p.folder.file("b.mp4"), { .seconds = 0.5 });
    const QString third = reelwick::testing::makeMedia(p.folder.file("c.mp4"), { .seconds = 0.8 });
    p.panels.filesAnswer = QStringList { first, second, third };

    auto s = p.screen();
    await(s->_create(), 120000);
    ASSERT_TRUE(s->hasTimeline()) << s->message().toStdString();
    const EditTimeline& t = *s->timeline();
    EXPECT_EQ(t.name, "holiday.mov");
    EXPECT_EQ(t.width, 352);
    EXPECT_EQ(t.height, 288);
    EXPECT_NEAR(t.fps, 30, 0.01);
    EXPECT_TRUE(s->modified());
    ASSERT_EQ(t.lanes.size(), 1u);
    ASSERT_EQ(t.lanes[0].shots.size(), 3u);
    // The cursor adds up the lengths read so far, so each take must begin exactly where the one
    // before it ends. Generated media rarely last exactly what was asked for, which is why starts
    // are compared with the measured lengths and not with 1 s, 0.5 s and 0.8 s.
    std::int64_t cursor = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const Shot& shot = t.lanes[0].shots[i];
        EXPECT_EQ(shot.medium->path, "take-" + std::to_string(i));
        EXPECT_EQ(shot.start, cursor);
        EXPECT_EQ(shot.length, shot.medium->duration);
        // Kept in the library at once: the shot plays from the project's own copy from then on.
        EXPECT_EQ(QFileInfo(QString::fromStdString(*shot.medium->file)).absolutePath(),
            QDir(p.projects()).filePath(s->recentId() + "/Media"));
        cursor += shot.length;
    }
    // The working folder holds the takes under the key of the take followed by the user's file
    // name. The index keeps two videos of the same name apart.
    EXPECT_EQ(QDir(s->directory()).entryList({ "take-*" }, QDir::Files).size(), 3);
    EXPECT_EQ(QDir(s->directory()).entryList({ "take-1-b.mp4" }, QDir::Files).size(), 1);
    EXPECT_NEAR(double(t.lanes[0].shots[1].length), 500'000, 60'000);
    EXPECT_EQ(t.lanes[0].shots[0].medium->name, "holiday.mov");
    EXPECT_NE(t.originals.find("take-2"), nullptr);
    EXPECT_FALSE(s->offersEditor()) << "three takes are three media";
    EXPECT_EQ(await(p.library().open(s->recentId())).shots().size(), 3u);
    p.closeAndWait(*s);

    const QString broken = p.folder.write("broken.mp4", "not a video");
    // The unreadable file sits between two good ones, so the first has already been taken in when
    // the failure comes. The whole project is given up all the same, and its working folder goes
    // too.
    p.panels.filesAnswer = QStringList { first, broken, third };
    auto failed = p.screen();
    await(failed->_create(), 120000);
    EXPECT_FALSE(failed->hasTimeline());
    EXPECT_EQ(failed->message(), "Не удалось открыть видео.");
    EXPECT_FALSE(failed->busy());
    EXPECT_EQ(p.temporaryFolders(), QStringList {});
}

TEST(ProjectScreen, PicturesVideosAndSoundsMakeAProjectAndMoreAreAddedAtThePlayheadAsOneStep)
{
    Project p;
    QImage card(640, 360, QImage::Format_RGB32);
    card.fill(Qt::darkCyan);
    ASSERT_TRUE(card.save(p.folder.file("card.png")));
    const QString video = reelwick::testing::makeMedia(p.folder.file("shot.mp4"), { .seconds = 1, .rate = "30" });
    const QString voice = reelwick::testing::makeMedia(p.folder.file("voice.wav"), { .seconds = 1.5, .video = false });
    // The still comes first and the video second, yet the project takes the video's rate and size:
    // a picture has no rate to give, and its 640 wide frame is not used when there is a video.
    p.panels.filesAnswer = QStringList { p.folder.file("card.png"), video, voice };

    auto s = p.screen();
    await(s->_create(), 120000);
    ASSERT_TRUE(s->hasTimeline()) << s->message().toStdString();
    // The reference stays good through the edits below because the screen changes its timeline in
    // place. References to lanes or shots inside it do not have that guarantee across an undo.
    const EditTimeline& t = *s->timeline();
    EXPECT_NEAR(t.fps, 30, 0.01) << "the video's rate";
    EXPECT_EQ(t.width, 320);
    ASSERT_EQ(t.lanes.size(), 2u);
    ASSERT_EQ(t.lanes[0].shots.size(), 2u);
    EXPECT_EQ(t.lanes[0].shots[0].medium->kind, MediumKind::still);
    EXPECT_EQ(t.lanes[0].shots[0].length, stillLength);
    EXPECT_EQ(t.lanes[0].shots[1].start, stillLength);
    EXPECT_TRUE(t.lanes[1].audio);
    EXPECT_EQ(t.lanes[1].shots[0].medium->kind, MediumKind::sound);
    EXPECT_EQ(t.lanes[1].shots[0].start, 0);
    EXPECT_NEAR(double(t.lanes[1].shots[0].length), 1'500'000, 30'000);

    // Add media at 2 s with the picture lane selected: a still and a sound, as one step.
    await(s->_select(0, 0));
    // At 2 s the picture lane still has a shot, so the still cannot go there and gets a lane of
    // its own at index 1, which pushes the sound lane to index 2. The first sound ends near 1.5 s,
    // so that lane has room for the second, which starts where the still ends.
    s->setPlayhead(2'000'000);
    const std::size_t depth = s->undoDepth();
    p.panels.filesAnswer = QStringList { p.folder.file("card.png"), voice };
    await(s->_addMedia(std::nullopt, std::nullopt, std::nullopt), 120000);
    EXPECT_EQ(s->message(), "");
    // Two files give one step, so a single undo takes both away together.
    EXPECT_EQ(s->undoDepth(), depth + 1);
    ASSERT_EQ(t.lanes.size(), 3u) << "the picture lane is busy at 2 s: a new one on top";
    EXPECT_EQ(t.lanes[1].shots[0].start, 2'000'000);
    EXPECT_EQ(t.lanes[1].shots[0].medium->kind, MediumKind::still);
    EXPECT_EQ(t.lanes[2].shots.size(), 2u) << "the sound after the still, on the sound lane with room";
    EXPECT_EQ(t.lanes[2].shots[1].start, 2'000'000 + stillLength);
    EXPECT_EQ(s->selection(), (std::optional<std::pair<std::size_t, std::size_t>> { { 1, 0 } }));
    EXPECT_FALSE(s->selectionHasSound()) << "a still has no sound to mute";
    const QString copy = QString::fromStdString(*t.lanes[1].shots[0].medium->file);
    EXPECT_TRUE(QFileInfo::exists(copy));

    // A file that is no medium adds nothing.
    p.panels.filesAnswer = QStringList { p.folder.file("card.png"), p.folder.write("notes.txt", "words") };
    await(s->_addMedia(std::nullopt, std::nullopt, std::nullopt), 120000);
    EXPECT_EQ(s->message(), "Не удалось открыть видео.");
    EXPECT_EQ(s->undoDepth(), depth + 1);
    EXPECT_EQ(t.shots().size(), 5u);

    // A drop lands where it is dropped; undo takes the added shots away again.
    s->dropMedia({ QUrl::fromLocalFile(video) }, 0, 9'000'000);
    // A drop returns no task to await, so the test polls until the shot is there and the screen is
    // idle.
    ASSERT_TRUE(waitUntil([&] { return !s->busy() && t.shots().size() == 6u; }, 60000));
    EXPECT_EQ(t.lanes[0].shots.back().start, 9'000'000);
    // The first undo takes away the dropped video and the second the still and the sound, leaving
    // the 3 shots the project was made of. The redo then brings back only the pair, hence 5 shots
    // in the stored copy.
    s->undo();
    s->undo();
    EXPECT_EQ(t.shots().size(), 3u);
    EXPECT_EQ(t.lanes.size(), 2u);
    // Kept in the library, the added medium's copy too, once saved.
    s->redo();
    p.closeAndWait(*s);
    const EditTimeline stored = await(p.library().open(s->recentId()));
    EXPECT_EQ(stored.shots().size(), 5u);
}

TEST(ProjectScreen, EditsCloseTogetherGiveOneSaveAfterTheLastAndClosingSavesBeforeTheFolderGoes)
{
    Project p;
    const QString clip = reelwick::testing::makeMedia(p.folder.file("a.mp4"), { .seconds = 1 });
    auto s = p.opened(threeShots(clip));
    ASSERT_TRUE(s->hasTimeline()) << s->message().toStdString();
    const QString work = s->directory();

    QElapsedTimer clock;
    std::vector<qint64> saves;
    // Connected after the project is open, so the save made by opening is not in the list. The
    // screen is the context object, which ends the connection together with it.
    QObject::connect(&RecentLibrary::changes(), &LibraryChanges::changed, s.get(), [&] { saves.push_back(clock.elapsed()); });
    clock.start();
    qint64 lastEdit = 0;
    for (int i = 0; i < 3; ++i) {
        // A condition that is never true turns the wait into a pause that still lets timers and
        // saves run. The 200 ms between edits is well below the delay before a save, so each edit
        // has to push the save back.
        if (i > 0) waitUntil([] { return false; }, 200);
        s->toggleMute();
        lastEdit = clock.elapsed();
    }
    waitUntil([] { return false; }, 1500);
    ASSERT_EQ(saves.size(), 1u);
    // The save must come at least 640 ms after the last edit, not after the first. Three toggles
    // in a row end muted, so the volume of 0 read from the library below shows that the save holds
    // the last state.
    EXPECT_GE(saves[0] - lastEdit, 640);
    EXPECT_EQ(await(p.library().open(s->recentId())).lanes[0].shots[0].volume, 0);

    // An edit right before closing still reaches the library, and the folder goes only after it.
    s->toggleMute();
    s->close();
    // Checked straight after close(), before events run again. The folder must still be there
    // because the closing save may copy from it; it goes only when the screen reports that it has
    // finished.
    EXPECT_TRUE(QDir(work).exists());
    ASSERT_TRUE(waitUntil([&] { return s->isFinished(); }, 60000));
    EXPECT_FALSE(QDir(work).exists());
    EXPECT_EQ(await(p.library().open(s->recentId())).lanes[0].shots[0].volume, 1);
}

TEST(ProjectScreen, EverySaveKeepsOneCopyPerMediumWhereverTheProjectCameFrom)
{
    Project p;
    const QString a = reelwick::testing::makeMedia(p.folder.file("a.mp4"), { .seconds = 1 });
    const QString b = reelwick::testing::makeMedia(p.folder.file("b.mp4"), { .seconds = 1 });
    const QString c = reelwick::testing::makeMedia(p.folder.file("c.mp4"), { .seconds = 1 });
    // Builds a new timeline with new media objects for each call, so a save that changes where a
    // medium's file lies cannot leak into another use.
    auto threeMedia = [&] {
        return EditTimeline("Three", 25, 320, 240,
            { Lane { false, { shot(medium("a.mp4", a), 0, 400'000), shot(medium("b.mp4", b), 400'000, 400'000),
                                shot(medium("c.mp4", c), 800'000, 400'000) } } });
    };
    const std::string xml = fcp7({ { "Cut", { { "a.mp4", "Media/a.mp4", 0, 10 }, { "b.mp4", "Media/b.mp4", 10, 20 } } } });
    const QString package = p.folder.file("three.reelwick");
    writePackage(threeMedia(), Destination::native, package.toStdString());
    const QString zip = reelwick::testing::timelineZip(p.folder.file("cut.zip"), xml, { a, b });

    // Chosen in the open panel: a document handed over by the desktop would be deleted after opening.
    auto chosen = [&](const QString& file) {
        p.panels.openAnswer = file;
        auto s = p.screen();
        await(s->_open(std::nullopt), 60000);
        return s;
    };
    // The ways a project can come into the library, each as a function that returns a screen
    // already holding it. The checks afterwards are the same for all, so a new way of opening
    // needs only one more entry here.
    struct Origin {
        const char* what;
        std::function<std::unique_ptr<ProjectFileScreen>()> open;
    };
    const std::vector<Origin> origins {
        { "a .reelwick package", [&] { return chosen(package); } },
        { "a ZIP of Final Cut Pro 7 XML", [&] { return chosen(zip); } },
        { "videos", [&] {
             p.panels.filesAnswer = QStringList { a, b, c };
             auto s = p.screen();
             await(s->_create(), 120000);
             return s;
         } },
        { "a loose XML whose media were located", [&] {
             const QString loose = p.folder.write("loose.xml", QByteArray::fromStdString(fcp7({ { "Loose",
                 { { "a.mp4", "file:///old/a.mp4", 0, 10 }, { "b.mp4", "file:///old/b.mp4", 10, 20 } } } })));
             // The XML names files in a folder that does not exist, so the project opens with both
             // media missing. Choosing a.mp4 for the first also finds b.mp4 beside it, and only
             // then can the library keep the project.
             auto s = chosen(loose);
             p.panels.openAnswer = a;
             await(s->_relink(0));
             return s;
         } },
        { "the recent list", [&] {
             auto first = chosen(package);
             const QString id = first->recentId();
             // The first screen has to finish before the project is opened from the list, so that
             // the second one reads what the closing save wrote.
             p.closeAndWait(*first);
             ProjectScreenParameters parameters;
             parameters.recentId = id;
             auto s = p.screen(parameters);
             await(s->_openRecent(id), 60000);
             return s;
         } },
    };
    for (const Origin& origin : origins) {
        SCOPED_TRACE(origin.what);
        auto s = origin.open();
        ASSERT_TRUE(s->hasTimeline()) << s->message().toStdString();
        ASSERT_TRUE(s->missing().isEmpty());
        const QDir media(QDir(p.projects()).filePath(s->recentId() + "/Media"));
        // Hidden files count as well, so a partly written copy under a hidden name would show up
        // as a change in the list.
        const auto stored = [&] { return media.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot); };
        // Saves now, without waiting for the autosave's delay, so the steps of this test follow
        // each other without pauses.
        await(s->autosave().remember());
        const QStringList first = stored();
        EXPECT_EQ(first.size(), qsizetype(s->timeline()->allMedia().size()));
        // After the first save each medium points to the library's copy and no longer to the file
        // it came from. This is what lets later saves find the copy in place and copy nothing.
        for (const MediumRef& m : s->timeline()->allMedia())
            EXPECT_EQ(QFileInfo(QString::fromStdString(*m->file)).absolutePath(), media.absolutePath()) << m->name;
        // Edits and saves after the first: the same files, nothing copied again.
        for (int i = 0; i < 3; ++i) {
            s->toggleMute();
            await(s->autosave().remember());
            EXPECT_EQ(stored(), first) << "after save " << i + 2;
        }
        p.closeAndWait(*s);
        EXPECT_EQ(stored(), first) << "after the closing save";
    }
}

TEST(RecentLibrary, ASaveRemovesCopiesItsManifestNoLongerNames)
{
    Project p;
    const QString a = reelwick::testing::makeMedia(p.folder.file("a.mp4"), { .seconds = 1 });
    const QString b = reelwick::testing::makeMedia(p.folder.file("b.mp4"), { .seconds = 1 });
    RecentLibrary library = p.library();
    const std::string id = projectId();
    EditTimeline two("Two", 25, 320, 240, { Lane { false, { shot(medium("a.mp4", a), 0, 400'000), shot(medium("b.mp4", b), 400'000, 400'000) } } });
    // The save changes where the media of the timeline point: the check at the end compares the
    // medium's file with the path of the copy in the library.
    await(library.save(QString::fromStdString(id), two));
    const QDir media(QDir(p.projects()).filePath(QString::fromStdString(id) + "/Media"));
    ASSERT_EQ(media.entryList(QDir::Files).size(), 2);
    // A copy a failed save left, and a medium the timeline dropped, go with the next good save.
    QFile::copy(a, media.filePath("0123-left-behind.mp4"));
    // Only the second shot uses b.mp4, so removing the shot leaves that medium unnamed. There is
    // no open screen here and so no undo history to keep its copy, which is why the next save may
    // delete it.
    two.lanes[0].shots.pop_back();
    await(library.save(QString::fromStdString(id), two));
    const QStringList left = media.entryList(QDir::Files);
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(media.filePath(left[0]).toStdString(), *two.lanes[0].shots[0].medium->file);
    EXPECT_EQ(await(library.open(QString::fromStdString(id))).shots().size(), 1u);
}

TEST(ProjectScreen, AnAssistantsEditWaitsWhileADialogOfTheScreenIsOpenAndATrimKeepsToItsShot)
{
    Project p;
    const QString clip = reelwick::testing::makeMedia(p.folder.file("a.mp4"), { .seconds = 2 });
    const QString package = p.folder.file("three.reelwick");
    writePackage(threeShots(clip), Destination::native, package.toStdString());
    // Dialogs and panels that stay open until the test answers them, as a user would.
    Dialogs dialogs;
    // Panels and dialogs come before the screen, so they are destroyed after it. The screen holds
    // them for its whole life through its services.
    FilePanels panels;
    p.relayToken = QString("key");
    ProjectFileScreen s(p.services(panels, dialogs), ProjectScreenParameters { .library = p.projects() });
    await(s._open(package), 60000);
    ASSERT_TRUE(s.hasTimeline());
    ASSERT_TRUE(waitUntil([&] { return !s.busy(); }));
    ASSERT_TRUE(s.canApply());

    int request = -1;
    // One slot serves three signals: whichever kind of dialog opens, its id lands here. It has to
    // be set back to -1 before each opening, or the wait below would be satisfied by the id of the
    // dialog before.
    auto remember = [&request](int id) { request = id; };
    QObject::connect(&dialogs, &Dialogs::rangeRequested, &s, [&](int id) { remember(id); });
    QObject::connect(&dialogs, &Dialogs::listRequested, &s, [&](int id) { remember(id); });
    QObject::connect(&dialogs, &Dialogs::questionRequested, &s, [&](int id) { remember(id); });
    struct Case {
        const char* what;
        std::function<void()> open;
        std::function<void(int)> dismiss;
    };
    // Each case pairs an opening with the dismissal that fits its kind of dialog. An answer of -1
    // stands for closing a list or a question without choosing.
    const std::vector<Case> cases {
        { "the trim dialog", [&] { s.trim(); }, [&](int id) { dialogs.dismissRange(id); } },
        { "the format chooser of Save as", [&] { s.save(); }, [&](int id) { dialogs.answer(id, -1); } },
        { "the assistant's consent", [&] { s.mcp(); }, [&](int id) { dialogs.answer(id, -1); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        request = -1;
        c.open();
        ASSERT_TRUE(waitUntil([&] { return request >= 0; }));
        EXPECT_FALSE(s.canApply()) << "an edit must not land under an open dialog";
        c.dismiss(request);
        EXPECT_TRUE(waitUntil([&] { return s.canApply(); }));
    }

    // A trim whose shot changed while its dialog was open cuts nothing and says why.
    const Shot before = s.timeline()->lanes[0].shots[0];
    request = -1;
    s.trim();
    ASSERT_TRUE(waitUntil([&] { return request >= 0; }));
    // Muting changes the shot while the trim dialog shows the old one. The range chosen there no
    // longer belongs to what is on the timeline, so it is refused with a message and the length
    // stays 400'000.
    s.toggleMute();
    dialogs.answerRange(request, 100'000, 300'000);
    ASSERT_TRUE(waitUntil([&] { return !s.message().isEmpty(); }));
    EXPECT_EQ(s.message(), "Проект изменился, пока было открыто окно. Повторите действие.");
    EXPECT_EQ(s.timeline()->lanes[0].shots[0].length, before.length);
    // Unchanged, it trims.
    request = -1;
    s.trim();
    ASSERT_TRUE(waitUntil([&] { return request >= 0; }));
    dialogs.answerRange(request, 100'000, 300'000);
    EXPECT_TRUE(waitUntil([&] { return s.timeline()->lanes[0].shots[0].length < before.length; }));
    p.closeAndWait(s);
}

TEST(ProjectScreen, AProjectOpenedWhereADamagedOneFailedGetsItsOwnPlaceInTheLibrary)
{
    Project p;
    const QString clip = reelwick::testing::makeMedia(p.folder.file("a.mp4"), { .seconds = 2 });
    auto first = p.opened(threeShots(clip));
    const QString damaged = first->recentId();
    p.closeAndWait(*first);
    const QDir project(QDir(p.projects()).filePath(damaged));
    // Only the media copies go; the manifest stays. The project is thus still listed, but opening
    // it fails because the files it names are gone.
    for (const QString& copy : QDir(project.filePath("Media")).entryList(QDir::Files))
        QFile::remove(project.filePath("Media/" + copy));
    QFile manifest(project.filePath("Reelwick.json"));
    manifest.open(QIODevice::ReadOnly);
    // Kept byte for byte, so the comparison at the end notices even a rewrite of the manifest that
    // says the same thing.
    const QByteArray stored = manifest.readAll();
    manifest.close();

    ProjectScreenParameters parameters;
    parameters.recentId = damaged;
    auto s = p.screen(parameters);
    await(s->_openRecent(damaged), 60000);
    EXPECT_EQ(s->message(), "Файл Reelwick повреждён или неполон.");
    ASSERT_FALSE(s->hasTimeline());

    // Another file opened in the same screen is a new project: the damaged one stays as it was.
    p.panels.openAnswer = reelwick::testing::timelineZip(
        p.folder.file("other.zip"), fcp7({ { "Other", { { "a.mp4", "Media/a.mp4", 0, 10 } } } }), { clip });
    await(s->_open(std::nullopt), 60000);
    ASSERT_TRUE(s->hasTimeline()) << s->message().toStdString();
    // The screen was started for the damaged project's id. If it went on using that id, saving the
    // new project would overwrite the damaged one, so it must take a new one.
    EXPECT_NE(s->recentId(), damaged);
    p.closeAndWait(*s);
    manifest.open(QIODevice::ReadOnly);
    EXPECT_EQ(manifest.readAll(), stored);
    const std::vector<RecentEntry> listed = await(p.library().list());
    // Both are listed, the damaged one too: a failed open does not take a project off the list.
    EXPECT_EQ(listed.size(), 2u);
}

TEST(ProjectScreen, LeavingAskedForOnlyWhenTheProjectCannotBeKept)
{
    Project p;
    const QString clip = reelwick::testing::makeMedia(p.folder.file("a.mp4"), { .seconds = 1 });

    // Located media: leaving a modified project saves it and closes without a question.
    auto kept = p.opened(threeShots(clip));
    kept->toggleMute();
    kept->requestClose();
    ASSERT_TRUE(waitUntil([&] { return !kept->isOpen(); }, 30000));
    EXPECT_TRUE(p.dialogs.questions.isEmpty());

    // A missing medium: the project cannot be kept, so leaving asks; "Отмена" stays.
    const QString xml = p.folder.write("missing.xml",
        QByteArray::fromStdString(fcp7({ { "Gone", { { "gone.mov", "file:///nowhere/gone.mov", 0, 25 } } } })));
    auto missing = p.screen();
    await(missing->_open(xml), 60000);
    ASSERT_TRUE(missing->hasTimeline());
    EXPECT_EQ(missing->missing(), QStringList { "gone.mov" });
    missing->toggleMute();
    // Answer 0 is the button that stays and answer 1 the one that leaves. The questions add up
    // over the whole test: one here, a second when the same screen is asked to close again, a
    // third from the ready-made timeline further down.
    p.dialogs.questionAnswer = 0;
    await(missing->_leave());
    EXPECT_EQ(p.dialogs.questions, QStringList { "Закрыть без сохранения?" });
    EXPECT_TRUE(missing->isOpen());
    p.dialogs.questionAnswer = 1;
    missing->requestClose();
    ASSERT_TRUE(waitUntil([&] { return missing->isFinished(); }, 30000));
    EXPECT_THROW(await(p.library().open(missing->recentId())), std::exception) << "never written to the library";

    // A ready-made timeline is the caller's: nothing in the library, its folder stays, and leaving
    // after an edit asks.
    const QString given = p.folder.file("given");
    QDir().mkpath(given);
    auto ready = p.screen(readyMade(threeShots(clip), given));
    ready->chooseFilter(1);
    ready->requestClose();
    ASSERT_TRUE(waitUntil([&] { return p.dialogs.questions.size() == 3; }, 10000));
    // The answer is still 1 from the screen before, so the question is accepted and the screen
    // closes. Its folder was given by the caller, so unlike a working folder of the screen's own
    // it must outlive the close.
    ASSERT_TRUE(waitUntil([&] { return ready->isFinished(); }, 30000));
    EXPECT_TRUE(QDir(given).exists());
    EXPECT_FALSE(QDir(p.projects()).exists() && QDir(p.projects()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).contains(ready->recentId()));
}

TEST(ProjectScreen, TheViewerPlaysTheWholeCutFromThePlayheadAndFollowsEveryEdit)
{
    Project p;
    const QString clip = reelwick::testing::makeMedia(p.folder.file("a.mp4"), { .seconds = 1 });
    const QString given = p.folder.file("given");
    auto s = p.screen(readyMade(threeShots(clip), given));
    ASSERT_TRUE(waitUntil([&] { return s->hasPlayer(); }));
    EXPECT_EQ(p.alivePlayers(), 1);
    auto player = p.lastPlayer();
    ASSERT_EQ(player.get(), s->player());
    // The plan is worked out afresh from the timeline and compared as a whole, so the test need
    // not spell out what a plan contains.
    EXPECT_EQ(player->plan, playbackPlan(*s->timeline()));
    // Choosing shots does not touch the viewer: it shows the cut at the playhead.
    const QStringList before = player->log;
    s->select(0, 1);
    s->select(0, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(player->log, before);

    // Space plays from the playhead; the playhead follows the picture; Space pauses where it is.
    s->setPlayhead(500'000);
    ASSERT_TRUE(waitUntil([&] { return player->positionUs == 500'000; }));
    await(s->_playPause());
    EXPECT_TRUE(s->playing());
    EXPECT_EQ(player->log.last(), "play 1");
    // The player reports milliseconds while the playhead counts microseconds, so 920 becomes
    // 920'000. Pausing must leave the playhead there, because later steps count from it.
    player->report(920);
    EXPECT_EQ(s->playhead(), 920'000);
    await(s->_playPause());
    EXPECT_FALSE(s->playing());
    EXPECT_EQ(s->playhead(), 920'000);

    // L plays, L again twice as fast, K pauses, J steps back a frame (this engine cannot play backwards).
    s->shuttle(1);
    ASSERT_TRUE(waitUntil([&] { return player->log.last() == "play 1"; }));
    s->shuttle(1);
    ASSERT_TRUE(waitUntil([&] { return player->log.last() == "play 2"; }));
    s->shuttle(0);
    ASSERT_TRUE(waitUntil([&] { return !s->playing(); }));
    s->shuttle(-1);
    // One frame back from 920'000 at 25 fps is 880'000. The player reported nothing while it was
    // shuttled, so the playhead had not moved in the meantime.
    ASSERT_TRUE(waitUntil([&] { return s->playhead() == 880'000; }));
    ASSERT_TRUE(waitUntil([&] { return player->positionUs == 880'000; }));

    // Played to the end, it stops there; Space again starts over.
    await(s->_playPause());
    // The second argument says the player has reached its end. The duration is turned into
    // milliseconds for the report, and the playhead must land exactly on the end and not a frame
    // short of it.
    player->report(s->timeline()->duration() / 1000, true);
    EXPECT_FALSE(s->playing());
    EXPECT_EQ(s->playhead(), s->timeline()->duration());
    await(s->_playPause());
    EXPECT_EQ(player->positionUs, 0);
    EXPECT_EQ(s->playhead(), 0);
    await(s->_playPause());

    // Rapid seeks while the engine is slow collapse into the newest.
    player->holdSeeks = true;
    // The first of the four seeks goes out at once and is held. The next three only replace one
    // another while it is pending, so after the release exactly one more follows, for 400 ms: two
    // seeks in all instead of four.
    const int seeksBefore = player->seeks();
    for (std::int64_t at : { 100'000, 200'000, 300'000, 400'000 })
        s->setPlayhead(at);
    ASSERT_TRUE(waitUntil([&] { return player->seeks() == seeksBefore + 1; }));
    player->release();
    ASSERT_TRUE(waitUntil([&] { return player->seeks() == seeksBefore + 2; }));
    EXPECT_EQ(player->log.last(), "seek 400");
    player->holdSeeks = false;
    player->release();

    // An edit reaches the viewer as a new plan: a muted shot is not heard.
    const qsizetype loads = player->log.filter("load").size();
    s->select(0, 0);
    s->toggleMute();
    ASSERT_TRUE(waitUntil([&] { return player->log.filter("load").size() > loads; }));
    EXPECT_EQ(player->plan, playbackPlan(*s->timeline()));
    EXPECT_EQ(p.alivePlayers(), 1) << "one player for the screen's life";
    s->close();
}

TEST(ProjectScreen, TrimSplitMuteAndFilterChangeTheTimelineInPlace)
{
    Project p;
    const QString clip = reelwick::testing::makeMedia(p.folder.file("a.mp4"), { .seconds = 1 });
    auto m = medium("clip.mp4", clip);
    // The second shot runs at speed 2 from 1 s into the source, so its 3 s on the timeline use 6 s
    // of it. The third lasts a single frame, and the empty second lane is there to show how lanes
    // are numbered.
    EditTimeline t("Edit", 25, 320, 240,
        { Lane { false, { shot(m, 0, 2'000'000), shot(m, 2'000'000, 3'000'000, 1'000'000, 2), shot(m, 5'000'000, 40'000) } },
            Lane { false, {} }, Lane { true, { shot(m, 0, 4'520'000) } } });
    auto s = p.screen(readyMade(t, p.folder.path()));

    ASSERT_EQ(s->timeline()->lanes.size(), 3u);
    EXPECT_EQ(s->laneName(0), "Видео · 1");
    EXPECT_EQ(s->laneName(1), "Видео · 2");
    EXPECT_EQ(s->laneName(2), "Аудио · 1") << "numbered within its kind";
    EXPECT_EQ(s->shotName({ 2, 0 }), "clip.mp4, 0.00 – 4.52 с"); // seconds in the interface language

    // Trimming the head of the second shot by 1 s leaves a gap; the source moves at the shot's speed.
    await(s->_select(0, 1));
    // The range is counted from the shot's own start. Cutting the first second moves its start
    // from 2 s to 3 s, and at speed 2 moves its source from 1 s to 3 s, leaving 2 s on the
    // timeline and 4 s of source.
    p.dialogs.rangeAnswer = ChosenRange { 1'000'000, 3'000'000 };
    await(s->_trim());
    // The dialog is given two numbers, the shot's length and the shortest length allowed, which is
    // one frame. They are appended at each call, so the list still having two entries after the
    // one-frame shot shows that no second dialog opened.
    EXPECT_EQ(p.dialogs.rangeAsked, (QList<double> { 3'000'000, 40'000 }));
    // A reference into the timeline, which holds here because this test makes no undo. It follows
    // the split as well, where the list grows from 3 shots to 4.
    const auto& shots = s->timeline()->lanes[0].shots;
    EXPECT_EQ(shots[1].start, 3'000'000);
    EXPECT_EQ(shots[1].length, 2'000'000);
    EXPECT_EQ(shots[1].source, 3'000'000);
    EXPECT_EQ(shots[1].span, 4'000'000);
    EXPECT_EQ(shots[2].start, 5'000'000) << "the next shot does not move";
    EXPECT_TRUE(s->modified());

    // A one-frame shot: trimming asks nothing and splitting is off.
    await(s->_select(0, 2));
    EXPECT_FALSE(s->canSplit());
    await(s->_trim());
    EXPECT_EQ(p.dialogs.rangeAsked.size(), 2);

    // The playhead on the first frame splits in the middle.
    await(s->_select(0, 0));
    ASSERT_TRUE(s->canSplit());
    s->split();
    ASSERT_EQ(shots.size(), 4u);
    EXPECT_EQ(shots[0].length, 1'000'000);
    EXPECT_EQ(shots[1].start, 1'000'000);

    // Mute and unmute: 1.5 becomes 0 and then 1; the viewer follows.
    s->timeline();
    // Written straight into the timeline and past the history, since the test needs a volume that
    // muting and unmuting alone never gives. It shows that unmuting goes to 1 and does not bring
    // back the 1.5 from before.
    const_cast<Shot&>(shots[0]).volume = 1.5;
    s->toggleMute();
    EXPECT_EQ(shots[0].volume, 0);
    EXPECT_TRUE(s->selectionMuted());
    s->toggleMute();
    EXPECT_EQ(shots[0].volume, 1);
    EXPECT_TRUE(waitUntil([&] { return p.lastPlayer() && p.lastPlayer()->plan == playbackPlan(*s->timeline()); }));

    s->chooseFilter(2);
    EXPECT_EQ(s->timeline()->grade, gradePresets[2].grade);
    EXPECT_EQ(s->filters().size(), int(gradePresets.size()));
    s->close();
}

TEST(ProjectScreen, HandEditsAreUndoStepsThatTheLibraryKeeps)
{
    Project p;
    const QString clip = reelwick::testing::makeMedia(p.folder.file("a.mp4"), { .seconds = 1 });
    auto m = medium("clip.mp4", clip);
    // Video 1: [0, 2 s) and [3 s, 5 s); video 2: [1 s, 2 s); audio: [0, 2 s).
    const EditTimeline t("Edit", 25, 320, 240,
        { Lane { false, { shot(m, 0, 2'000'000), shot(m, 3'000'000, 2'000'000, 2'000'000) } },
            Lane { false, { shot(m, 1'000'000, 1'000'000, 4'000'000) } }, Lane { true, { shot(m, 0, 2'000'000) } } });
    auto s = p.opened(t);
    ASSERT_TRUE(s->hasTimeline()) << s->message().toStdString();
    // Start and end of each shot on a lane, copied out. The copy in `first` thus keeps the state
    // before the edits and can be compared after the undos.
    auto spans = [&](std::size_t lane) {
        std::vector<std::pair<std::int64_t, std::int64_t>> out;
        for (const Shot& shot : s->timeline()->lanes[lane].shots)
            out.emplace_back(shot.start, shot.start + shot.length);
        return out;
    };
    using Spans = std::vector<std::pair<std::int64_t, std::int64_t>>;
    const Spans first = spans(0);

    // The tail of the first shot out past the next shot stops at it; then three frames back in.
    s->trimEdge(0, 0, true, 9'000'000);
    EXPECT_EQ(spans(0)[0], (std::pair<std::int64_t, std::int64_t>(0, 3'000'000)));
    // Three frames of 40'000 back from 3'000'000 is 2'880'000, which leaves a small gap before the
    // next shot. That gap must survive the ripple delete below.
    s->trimEdge(0, 0, true, 3'000'000 - 3 * 40'000);
    EXPECT_EQ(s->undoDepth(), 2u);
    // Video 2's shot onto video 1's gap; onto the audio lane it is refused and nothing changes.
    EXPECT_FALSE(s->moveShot(1, 0, 2, 5'000'000));
    EXPECT_EQ(s->undoDepth(), 2u);
    EXPECT_TRUE(s->moveShot(1, 0, 0, 9'000'000));
    EXPECT_EQ(spans(0), (Spans { { 0, 2'880'000 }, { 3'000'000, 5'000'000 }, { 9'000'000, 10'000'000 } }));
    EXPECT_TRUE(spans(1).empty());
    // The selected shot is removed and the gap it leaves closes.
    s->select(0, 1);
    // Removing the shot from 3 s to 5 s moves what follows by its 2 s, from 9 s to 7 s. Only the
    // place of the removed shot closes: the gaps that were there before, after 2.88 s and before 9
    // s, are not taken up.
    s->removeSelected(true);
    EXPECT_EQ(spans(0), (Spans { { 0, 2'880'000 }, { 7'000'000, 8'000'000 } }));
    EXPECT_FALSE(s->hasSelection());
    EXPECT_EQ(s->undoDepth(), 4u);
    // Nothing announces the autosave here, so the library is read again and again until it shows
    // the edit or the time runs out.
    ASSERT_TRUE(waitUntil([&] {
        return await(p.library().open(s->recentId())).lanes[0].shots.size() == 2;
    }, 10000));

    // Undo walks back through all of them, redo forward again; the library follows.
    for (int i = 0; i < 4; ++i)
        s->undo();
    EXPECT_FALSE(s->canUndo());
    EXPECT_EQ(spans(0), first);
    EXPECT_EQ(spans(1), (Spans { { 1'000'000, 2'000'000 } }));
    ASSERT_TRUE(waitUntil([&] { return await(p.library().open(s->recentId())).lanes[1].shots.size() == 1; }, 10000));
    // Two of the four steps come back, the two trims, and two stay to be redone. The split that
    // follows is made from there, which is what drops them.
    s->redo();
    s->redo();
    EXPECT_EQ(spans(0)[0], (std::pair<std::int64_t, std::int64_t>(0, 2'880'000)));
    EXPECT_TRUE(s->canRedo());
    // A new edit drops what could be redone.
    s->setPlayhead(1'000'000);
    s->select(0, 0);
    s->split();
    EXPECT_FALSE(s->canRedo());
    EXPECT_EQ(spans(0)[0], (std::pair<std::int64_t, std::int64_t>(0, 1'000'000))) << "split at the playhead";
    EXPECT_EQ(s->playheadText(), "00:00:01:00");
    // Muting the audio lane is an undo step of its own, and the library keeps it.
    s->toggleLane(2);
    EXPECT_FALSE(s->timeline()->lanes[2].enabled);
    ASSERT_TRUE(waitUntil([&] { return !await(p.library().open(s->recentId())).lanes[2].enabled; }, 10000));
    s->undo();
    EXPECT_TRUE(s->timeline()->lanes[2].enabled);
    s->timeline()->validate();
    p.closeAndWait(*s);
}

// The dissolve button works on the cut nearest the playhead at an end of the selected shot; a fade
// button on every selected shot; each is one undo step the library keeps, and the shot's name says
// what its ends do.
TEST(ProjectScreen, DissolvesAndFadesAreAddedAndTakenOffAsUndoSteps)
{
    Project p;
    const QString clip = reelwick::testing::makeMedia(p.folder.file("a.mp4"), { .seconds = 1 });
    auto m = medium("clip.mp4", clip);
    // Video 1: a [0, 2 s) from 1 s, b [2 s, 4 s) from 0 (nothing before its start), c [4 s, 6 s) from 5 s.
    const EditTimeline t("Ends", 25, 320, 240,
        { Lane { false, { shot(m, 0, 2'000'000, 1'000'000), shot(m, 2'000'000, 2'000'000, 0), shot(m, 4'000'000, 2'000'000, 5'000'000) } } });
    auto s = p.opened(t);
    ASSERT_TRUE(s->hasTimeline()) << s->message().toStdString();
    // Looked up afresh: an undo puts back lanes of its own.
    const auto shots = [&](std::size_t i) -> const Shot& { return s->timeline()->lanes[0].shots[i]; };

    // b selected, the playhead nearer its tail: the cut into c; then nearer its head: the cut into
    // b, where all of it goes after the cut (b has nothing before its start).
    s->select(0, 1);
    // The selected shot runs from 2 s to 4 s, so 3.6 s is 0.4 s from its tail and 1.6 s from its
    // head: the cut at 4 s is meant. The dissolve is stored on the shot that comes in, here the
    // third.
    s->setPlayhead(3'600'000);
    ASSERT_TRUE(s->canDissolve());
    EXPECT_FALSE(s->selectionDissolved());
    s->toggleDissolve();
    ASSERT_TRUE(shots(2).transitionIn);
    // A dissolve of 1 s is 25 frames, which cannot be halved: 12 frames go before the cut and 13
    // after it, 480'000 and 520'000.
    EXPECT_EQ(shots(2).transitionIn->before, 480'000);
    EXPECT_EQ(shots(2).transitionIn->after, 520'000);
    EXPECT_TRUE(s->selectionDissolved());
    s->setPlayhead(2'400'000);
    EXPECT_FALSE(s->selectionDissolved());
    s->toggleDissolve();
    ASSERT_TRUE(shots(1).transitionIn);
    EXPECT_EQ(shots(1).transitionIn->before, 0);
    // Before the cut the incoming shot would need source ahead of its start, and it begins at 0.
    // The whole second therefore goes after the cut, where the outgoing shot has source to spare:
    // it stops at 3 s of a medium of 10 s.
    EXPECT_EQ(shots(1).transitionIn->after, 1'000'000);
    // The decimal mark follows the interface language, so both a comma and a point are accepted.
    EXPECT_TRUE(s->shotName({ 0, 1 }).endsWith(QString::fromUtf8(", наплыв 1,00 с")) || s->shotName({ 0, 1 }).endsWith(QString::fromUtf8(", наплыв 1.00 с")))
        << s->shotName({ 0, 1 }).toStdString();
    // Its edge dragged out past the cut takes what room the source has; the button takes it off.
    s->moveTransitionEdge(0, 1, true, 2'600'000);
    EXPECT_EQ(shots(1).transitionIn->after, 600'000);
    s->toggleDissolve();
    EXPECT_FALSE(shots(1).transitionIn);
    // Two dissolves added, one edge moved and one dissolve taken off make 4 steps. Selecting shots
    // and moving the playhead add none.
    EXPECT_EQ(s->undoDepth(), 4u);

    // Fades on both selected shots; the handle drags one to a frame.
    s->toggleSelected(0, 0);
    s->toggleFade(false);
    // Half a second, on the nearest frame (12.5 frames round up).
    EXPECT_EQ(shots(0).fadeIn.length, 520'000);
    EXPECT_EQ(shots(1).fadeIn.length, 520'000);
    EXPECT_TRUE(s->selectionFadesIn());
    // 810'000 is 20.25 frames and goes to the nearest whole frame, 20, which is 800'000.
    s->setFade(0, 0, true, 810'000);
    EXPECT_EQ(shots(0).fadeOut.length, 800'000);
    EXPECT_EQ(s->undoDepth(), 6u);
    ASSERT_TRUE(waitUntil([&] {
        const EditTimeline kept = await(p.library().open(s->recentId()));
        return kept.lanes[0].shots[0].fadeOut.length == 800'000 && kept.lanes[0].shots[2].transitionIn.has_value();
    }, 10000));

    // Undo walks them back one at a time.
    s->undo();
    EXPECT_EQ(shots(0).fadeOut.length, 0);
    s->undo();
    EXPECT_EQ(shots(0).fadeIn.length, 0);
    EXPECT_EQ(shots(1).fadeIn.length, 0);
    // The third undo reaches back past the fades to the step that took the dissolve off, so the
    // dissolve is on the second shot again.
    s->undo();
    EXPECT_TRUE(shots(1).transitionIn);
    p.closeAndWait(*s);
}

// A cut where neither shot has source beyond it takes no dissolve: the screen says why.
TEST(ProjectScreen, ADissolveWithoutSourceBeyondTheCutIsRefusedWithAReason)
{
    Project p;
    const QString clip = reelwick::testing::makeMedia(p.folder.file("a.mp4"), { .seconds = 1 });
    // The medium lasts 4 s. The first shot uses its second half up to the very end and the second
    // starts at 0, so there is no source after the one or before the other.
    auto m = medium("clip.mp4", clip, 4'000'000);
    const EditTimeline t("Tight", 25, 320, 240, { Lane { false, { shot(m, 0, 2'000'000, 2'000'000), shot(m, 2'000'000, 2'000'000, 0) } } });
    auto s = p.opened(t);
    s->select(0, 1);
    s->setPlayhead(2'000'000);
    // The button is on because there is a cut to work on; whether the source suffices is found out
    // only when it is pressed. The refusal shows as a message and leaves nothing to undo.
    ASSERT_TRUE(s->canDissolve());
    s->toggleDissolve();
    EXPECT_FALSE(s->timeline()->lanes[0].shots[1].transitionIn);
    EXPECT_FALSE(s->canUndo());
    EXPECT_NE(s->message().indexOf(QString::fromUtf8("нет запаса")), -1) << s->message().toStdString();
    p.closeAndWait(*s);
}

TEST(ProjectScreen, PicturesAndWaveformsKeptBesideTheProjectAreReadWhenItOpensAgain)
{
    Project p;
    const QString clip = reelwick::testing::makeMedia(p.folder.file("a.mp4"), { .seconds = 1 });
    auto first = p.opened(threeShots(clip));
    ASSERT_TRUE(first->hasTimeline()) << first->message().toStdString();
    const QString id = first->recentId();
    p.closeAndWait(*first);

    // What an earlier session kept for the library's copy of the medium.
    auto reopen = [&] {
        ProjectScreenParameters parameters;
        parameters.recentId = id;
        auto s = p.screen(parameters);
        await(s->_openRecent(id), 60000);
        return s;
    };
    auto s = reopen();
    const MediumRef medium = s->timeline()->lanes[0].shots[0].medium;
    // The kept previews carry the file name of the library's copy of the medium, with a number or
    // "peaks" added. A medium whose file is not such a copy has no place there.
    const QString base = p.library().folder(id) + "/Previews/" + QFileInfo(QString::fromStdString(*medium->file)).fileName();
    QDir().mkpath(QFileInfo(base).absolutePath());
    for (int i = 0; i < 12; ++i) {
        QImage picture(32, 24, QImage::Format_RGB32);
        // Each picture gets its own shade of red, 20 more than the one before, so the last, at
        // 220, can be told from the rest. JPEG does not keep colours exactly, hence the check for
        // more than 180.
        picture.fill(QColor(i * 20, 0, 0));
        picture.save(base + QString(".%1.jpg").arg(i), "JPG");
    }
    QFile peaks(base + ".peaks");
    ASSERT_TRUE(peaks.open(QIODevice::WriteOnly));
    peaks.write(QByteArray(50, char(200)));
    peaks.close();

    // Without the host's pictures (none answers here), the kept ones are drawn; the sound's peaks too.
    s->previews().preview(medium);
    await(s->previews().settle(), 60000);
    const MediumPreview* preview = s->previews().preview(medium);
    ASSERT_EQ(preview->pictures.size(), 12u);
    EXPECT_GT(preview->pictures[11].pixelColor(16, 12).red(), 180);
    EXPECT_EQ(preview->peaks, std::vector<std::uint8_t>(50, 200));

    // A medium that is not the project's own copy is made afresh and nothing is kept for it.
    const EditTimeline elsewhere = threeShots(clip);
    auto ready = p.screen(readyMade(elsewhere, p.folder.path()));
    ready->previews().preview(ready->timeline()->lanes[0].shots[0].medium);
    await(ready->previews().settle(), 60000);
    EXPECT_NEAR(double(ready->previews().preview(ready->timeline()->lanes[0].shots[0].medium)->peaks.size()), 50, 2)
        << "a second of sound, 50 peaks";
    QStringList keptPeaks;
    for (QDirIterator found(p.folder.path(), { "*.peaks" }, QDir::Files, QDirIterator::Subdirectories); found.hasNext();)
        keptPeaks << found.next();
    EXPECT_EQ(keptPeaks, QStringList { base + ".peaks" });
    ready->close();
    p.closeAndWait(*s);
}

TEST(ProjectEdits, SnappingTrimsAndSplitsToWholeFrames)
{
    // These functions work on the timeline's numbers alone; the test makes no file at this path.
    auto m = medium("a.mov", QString("/a.mov"));
    EditTimeline t("T", 25, 320, 240, { Lane { false, { shot(m, 0, 2'000'000) } } });
    const Shot& s = t.lanes[0].shots[0];
    struct Case {
        double from, to;
        std::int64_t start, end;
    } cases[] = {
        { 0, 2'000'000, 0, 2'000'000 }, // untouched
        { 30'000, 1'010'000, 40'000, 1'000'000 }, // nearest frames
        { 1'995'000, 2'000'000, 1'960'000, 2'000'000 }, // at least one frame is kept
        { 500'000, 510'000, 520'000, 560'000 }, // an end before start + one frame moves out
    };
    for (const Case& c : cases) {
        const TrimCut cut = snapTrim(t, s, c.from, c.to);
        EXPECT_EQ(cut.start, c.start) << c.from;
        EXPECT_EQ(cut.end, c.end) << c.to;
    }
    EXPECT_EQ(splitPoint(t, s, std::nullopt), 1'000'000);
    // A cut on the first frame would leave nothing before it, and a playhead outside the shot
    // gives no place to cut. Both fall back to the middle, as does having no playhead at all.
    EXPECT_EQ(splitPoint(t, s, 0), 1'000'000) << "first frame";
    EXPECT_EQ(splitPoint(t, s, 600'000), 600'000);
    EXPECT_EQ(splitPoint(t, s, 5'000'000), 1'000'000) << "outside";
}

TEST(ProjectEdits, OnlyAPlainCutListOfOneVideoGoesToTheMovieEditorAndComesBack)
{
    auto m = medium("a.mov", QString("/a.mov"), 10'000'000);
    auto timeline = [&](std::vector<Shot> shots) { return EditTimeline("T", 25, 320, 240, { Lane { false, std::move(shots) } }); };

    // The second shot starts 500 microseconds late, far less than a frame, and is still taken as
    // joining the first. A gap of a whole second, as in the first refusal below, is not.
    MovieEditRef edit = singleEdit(timeline({ shot(m, 0, 1'000'000, 2'000'000), shot(m, 1'000'500, 500'000, 0, 2, 0) }));
    ASSERT_TRUE(edit);
    // The edit's duration is that of the whole medium, 10 s in milliseconds, and not the sum of
    // its cuts, because the cuts are positions in that medium.
    EXPECT_EQ(edit->duration(), 10'000);
    ASSERT_EQ(edit->cuts().size(), 2u);
    EXPECT_EQ(edit->cuts()[0]->a, 2000);
    EXPECT_EQ(edit->cuts()[0]->b, 3000);
    EXPECT_EQ(edit->cuts()[1]->speed, 2);
    EXPECT_TRUE(edit->cuts()[1]->muted);

    EXPECT_FALSE(singleEdit(timeline({ shot(m, 1'000'000, 1'000'000) }))) << "a gap at the head";
    // A speed of 1.25 is refused although 2 was taken above, so not every speed can go to the
    // editor and come back.
    EXPECT_FALSE(singleEdit(timeline({ shot(m, 0, 1'000'000, 0, 1.25) })));
    // A cut only knows whether it is muted, so a volume between silent and full would be lost on
    // the way and the project is not offered.
    EXPECT_FALSE(singleEdit(timeline({ shot(m, 0, 1'000'000, 0, 1, 0.5) })));
    EXPECT_FALSE(singleEdit(timeline({ shot(medium("b.mov", std::nullopt), 0, 1'000'000) }))) << "missing";
    auto card = medium("card.png", QString("/card.png"), 0);
    card->kind = MediumKind::still;
    EXPECT_FALSE(singleEdit(timeline({ shot(card, 0, 1'000'000) }))) << "a still is no video to cut";
    EXPECT_FALSE(singleEdit(timeline({ shot(m, 0, 1'000'000), shot(medium("b.mov", QString("/b.mov")), 1'000'000, 1'000'000) })));

    auto first = std::make_shared<Cut>();
    first->a = 1000;
    first->b = 2000;
    auto second = std::make_shared<Cut>();
    second->a = 4000;
    second->b = 5000;
    second->speed = 0.5;
    second->muted = true;
    // Going back, a cut's place in the source becomes the shot's source and span, and its speed
    // sets how long it lasts. The second cut takes 1 s of source at half speed, so it fills 2 s of
    // the timeline, starting where the first one ends.
    const std::vector<Shot> back = shotsFromEdit(MovieEdit(10'000, { first, second }), m);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].start, 1'000'000);
    EXPECT_EQ(back[1].length, 2'000'000);
    EXPECT_EQ(back[1].source, 4'000'000);
    EXPECT_EQ(back[1].span, 1'000'000);
    EXPECT_EQ(back[1].volume, 0);
    EXPECT_EQ(back[0].volume, 1);
}

TEST(ProjectScreen, TheMovieEditorEditsAOneVideoProjectInPlace)
{
    Project p;
    const QString clip = reelwick::testing::makeMedia(p.folder.file("a.mp4"), { .seconds = 1 });
    auto m = medium("a.mp4", clip, 1'000'000);
    auto s = p.screen({ .timeline = EditTimeline("One", 25, 320, 240, { Lane { false, { shot(m, 0, 1'000'000) } } }),
        .directory = p.folder.path() });
    ASSERT_TRUE(s->offersEditor());
    auto first = std::make_shared<Cut>();
    // Cuts from 0 to 400 and from 600 to 1000 leave out the middle 200 ms. On the timeline they
    // stand back to back, so the second shot starts at 400'000 even though its source starts at
    // 600 ms.
    first->b = 400;
    auto second = std::make_shared<Cut>();
    second->a = 600;
    second->b = 1000;
    second->muted = true;
    const Grade noir = gradePresets[1].grade;
    p.editorAnswer = MovieEditorResult { true, std::make_shared<const MovieEdit>(1000, std::vector<CutRef> { first, second }, noir) };
    await(s->_editor());
    ASSERT_EQ(p.editorRequests.size(), 1u);
    // The editor is asked to hand back its cuts instead of making a finished file, since the
    // screen turns them into shots again.
    EXPECT_TRUE(p.editorRequests[0].returnEdit);
    EXPECT_EQ(p.editorRequests[0].source, clip);
    const auto& shots = s->timeline()->lanes[0].shots;
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[1].start, 400'000);
    EXPECT_EQ(shots[1].volume, 0);
    EXPECT_EQ(s->timeline()->grade, noir);
    EXPECT_TRUE(s->modified());

    // Leaving the editor without a result changes nothing.
    p.editorAnswer.reset();
    await(s->_editor());
    EXPECT_EQ(s->timeline()->lanes[0].shots.size(), 2u);
    s->close();
}

TEST(ProjectScreen, OnePickLocatesEveryMissingMediumInThatFolder)
{
    Project p;
    const QString xml = p.folder.write("moved.xml",
        QByteArray::fromStdString(fcp7({ { "Moved",
            { { "a.mov", "file:///old/a.mov", 0, 25 }, { "b.mov", "file:///old/b.mov", 25, 50 },
                { "c.mov", "file:///old/c.mov", 50, 75 }, { "d.mov", "file:///old/d.mov", 75, 100 } } } })));
    QDir().mkpath(p.folder.file("found"));
    for (const char* name : { "a.mov", "b.mov", "c.mov" })
        reelwick::testing::makeMedia(p.folder.file(QString("found/") + name), { .seconds = 1 });
    QDir().mkpath(p.folder.file("found/d.mov")); // a folder of that name is no medium

    auto s = p.screen();
    await(s->_open(xml), 60000);
    ASSERT_EQ(s->missing(), (QStringList { "a.mov", "b.mov", "c.mov", "d.mov" }));
    p.panels.openAnswer = p.folder.file("found/b.mov");
    // The choice is made for the second medium, yet a.mov and c.mov are found as well, by name, in
    // the folder of the chosen file. That gives the 3 in the message.
    await(s->_relink(1));
    EXPECT_EQ(s->missing(), QStringList { "d.mov" });
    EXPECT_EQ(s->message(), "Найдено исходных файлов: 3.");
    // The medium points to the place where it was found and not to a copy in the library, since
    // the project still lacks d.mov and cannot be kept there yet.
    EXPECT_EQ(*s->timeline()->lanes[0].shots[0].medium->file, p.folder.file("found/a.mov").toStdString());
    EXPECT_TRUE(s->modified());
    s->close();
}

TEST(ProjectScreen, SavingAsAsksForSourcesCarriesTheColourNoteAndClearsModifiedInTheNativeFormat)
{
    Project p;
    const QString clip = reelwick::testing::makeMedia(p.folder.file("a.mp4"), { .seconds = 1 });
    const QString xml = p.folder.write("gone.xml",
        QByteArray::fromStdString(fcp7({ { "Gone", { { "gone.mov", "file:///nowhere/gone.mov", 0, 25 } } } })));
    auto missing = p.screen();
    await(missing->_open(xml), 60000);
    // Picks the first format on offer and stays set for the second save further down. Here the
    // choice does not matter: a project with missing media is turned away with a message.
    p.dialogs.answer = 0;
    await(missing->_save());
    EXPECT_EQ(missing->message(), "Укажите исходные файлы.");
    missing->close();

    auto s = p.opened(threeShots(clip));
    // A colour filter is what makes the note about colour appear when saving; the plain timeline
    // has none. It also leaves the project modified, so that the save has something to clear.
    s->chooseFilter(1);
    p.panels.answer = p.folder.file("out/Three.reelwick");
    QDir().mkpath(p.folder.file("out"));
    await(s->_save(), 60000);
    EXPECT_TRUE(p.dialogs.notes.contains("Для переноса настроек цвета используйте формат Reelwick."))
        << p.dialogs.notes.join("|").toStdString();
    EXPECT_EQ(s->message(), "Проект сохранён.");
    EXPECT_FALSE(s->modified());
    EXPECT_TRUE(QFileInfo(p.folder.file("out/Three.reelwick")).size() > 0);
    // Leaving now closes without a question.
    s->requestClose();
    // Read at once, without waiting, since there is nothing to ask about. Only the cleaning up
    // takes longer and is awaited.
    EXPECT_FALSE(s->isOpen());
    EXPECT_TRUE(waitUntil([&] { return s->isFinished(); }, 30000));
}

TEST(ProjectScreen, TheRoughCutOpensOverThisScreensFolderWithoutTheLibrary)
{
    Project p;
    const QString clip = reelwick::testing::makeMedia(p.folder.file("a.mp4"), { .seconds = 1 });
    auto master = medium("master.mp4", clip, 4'000'000);
    auto take = medium("take.mp4", clip, 1'000'000);
    EditTimeline t("Cloud", 25, 320, 240, { Lane { false, { shot(master, 0, 4'000'000) } } });
    t.originals.set("take-1", take);
    // The recipe names its source as A, and the sources lead from A to the original stored under
    // take-1. The rough cut can be offered only because this chain ends at a medium the timeline
    // has.
    t.project = readJson(R"({"assembly":{"recipe":{"beats":[{"src":"A","a":0,"b":1}]},"sources":{"A":"take-1"}}})");
    const QString work = p.folder.file("work");
    QDir().mkpath(work);
    auto s = p.screen(readyMade(t, work));
    ASSERT_TRUE(s->offersAssembly());
    EXPECT_EQ(s->originals(), QStringList { "take.mp4" });

    bool returned = false;
    // The coroutine ends only when the rough cut is left, so it cannot be awaited here. The lambda
    // captures nothing and takes pointers, because captures would be gone once the lambda is,
    // while parameters live on in the coroutine.
    auto openRoughCut = [](ProjectFileScreen* screen, bool* returned) -> QCoro::Task<> {
        co_await screen->_assembly();
        *returned = true;
    };
    openRoughCut(s.get(), &returned);
    // Checked without a wait: the coroutine runs at once up to its first suspension, and by then
    // the page has been pushed.
    ASSERT_EQ(p.navigator.depth(), 2);
    auto* rough = p.navigator.pages().last().properties["screen"].value<ProjectFileScreen*>();
    ASSERT_NE(rough, nullptr);
    EXPECT_FALSE(rough->libraryEnabled());
    EXPECT_FALSE(rough->offersAssembly()) << "a rough cut offers no rough cut of itself";
    EXPECT_EQ(rough->directory(), work);
    p.navigator.pop();
    ASSERT_TRUE(waitUntil([&] { return returned; }));
    EXPECT_TRUE(QDir(work).exists()) << "the folder stays the first screen's";

    // A project without a usable assembly says so.
    t.project = readJson(R"({"assembly":{"recipe":{"beats":[]},"sources":{}}})");
    auto plain = p.screen(readyMade(t, work));
    await(plain->_assembly());
    EXPECT_EQ(plain->message(), "Некорректный или пустой таймлайн.");
    EXPECT_EQ(p.navigator.depth(), 1);
}

TEST(ProjectScreen, TheAssistantConnectsAfterConsentAppliesOnlyWhenIdleAndExportsAsAsked)
{
    Project p;
    const QString clip = reelwick::testing::makeMedia(p.folder.file("a.mp4"), { .seconds = 1 });
    auto s = p.opened(threeShots(clip));
    EXPECT_FALSE(s->assistantAvailable()) << "no key, no assistant";
    p.relayToken = "key";
    EXPECT_TRUE(s->assistantAvailable());
    EXPECT_EQ(s->assistantStatus(), "MCP");

    // Refused consent connects nothing; a relay that fails says so.
    p.dialogs.questionAnswer = 0;
    await(s->_mcp());
    // Refusing has to stop before the first request, because opening a project on the relay
    // already sends its name and timeline.
    EXPECT_TRUE(p.relay.requests.empty());
    EXPECT_EQ(p.dialogs.questionTexts.last(),
        "Ассистент получит название проекта, имена файлов и таймлайн. Медиа останутся на устройстве.");
    p.dialogs.questionAnswer = 1;
    p.relay.respond = [](const auto&) { return reelwick::testing::HttpServer::Answer { 500 }; };
    await(s->_mcp());
    EXPECT_FALSE(s->assistantConnected());
    EXPECT_EQ(s->message(), "Не удалось подключить ИИ. Проверьте вход и подключение к интернету.");

    std::vector<Json> operations;
    p.relay.respond = relayHandingOut(operations);
    await(s->_mcp());
    ASSERT_TRUE(s->assistantConnected());
    EXPECT_EQ(s->assistantStatus(), "MCP подключён");

    // The assistant mutes everything and greys the picture; the project takes it up and keeps it.
    SharedMedia seen = s->share()->sharedMedia();
    Json snapshot = mcpSnapshot(*s->timeline(), seen);
    for (Json& c : snapshot["tracks"][0]["clips"])
        c["volume"] = 0.0;
    // The revision is taken from a fresh snapshot of the timeline as it stands, not from the
    // altered copy. It tells the screen which state the edit was made for; the altered tracks
    // travel only in the arguments.
    operations.push_back(Json { { "id", "op" }, { "revision", revision(mcpSnapshot(*s->timeline(), seen)) },
        { "name", "apply_timeline" }, { "arguments", Json { { "grade", { 0, 0, -1, 0 } }, { "tracks", snapshot["tracks"] } } } });
    await(s->share()->_poll());
    EXPECT_EQ(s->timeline()->lanes[0].shots[1].volume, 0);
    EXPECT_TRUE(s->modified());
    // Read without a wait: once the poll has been worked through, the edit is in the library too.
    // The third number of the grade is the saturation, and -1 takes out all colour.
    EXPECT_EQ(await(p.library().open(s->recentId())).grade.saturation, -1);

    // Busy or covered by another page: the operation waits on the relay.
    s->setPage(p.navigator.push("project"));
    EXPECT_TRUE(s->canApply());
    p.navigator.push("render");
    EXPECT_FALSE(s->canApply());
    p.navigator.pop();

    // "ffv1" opens the render dialog on the lossless archive.
    bool exported = true;
    auto exporting = [](ProjectFileScreen* screen, bool* result) -> QCoro::Task<> { *result = co_await screen->onExport("ffv1"); };
    exporting(s.get(), &exported);
    ASSERT_EQ(p.navigator.pages().last().screen, "render");
    auto* dialog = p.navigator.pages().last().properties["dialog"].value<RenderDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->formatIndex(), int(RenderFormat::archive));
    dialog->cancel();
    ASSERT_TRUE(waitUntil([&] { return !exported; }));

    // The same action that connects also disconnects when a connection exists, and tells the relay
    // with a last request.
    await(s->_mcp());
    EXPECT_FALSE(s->assistantConnected());
    EXPECT_EQ(p.relay.requests.back().json()["action"], "close");
    s->close();
}

namespace {

// A shot as the library and the screen both tell it.
std::vector<std::string> shotsOf(const EditTimeline& timeline)
{
    // Each shot becomes a line of text, so a failed comparison shows readable shots. Only the
    // lane, name, start, length, source and volume are compared; a change to fades or speed alone
    // would need another field here.
    std::vector<std::string> shots;
    for (std::size_t lane = 0; lane < timeline.lanes.size(); ++lane)
        for (const Shot& shot : timeline.lanes[lane].shots)
            shots.push_back(std::to_string(lane) + " " + shot.medium->name + " " + std::to_string(shot.start) + "+"
                + std::to_string(shot.length) + " from " + std::to_string(shot.source) + " at "
                + std::to_string(shot.volume));
    return shots;
}

// The library's copy of an open project against the screen: its manifest names exactly the shots on
// screen, every file it names is there with its size and SHA-256, and "Media" holds nothing else but
// copies of media that an undo or redo can still bring back.
void expectLibraryAgrees(const Project& p, const ProjectFileScreen& s)
{
    const QDir folder(QDir(p.projects()).filePath(s.recentId()));
    QFile file(folder.filePath("Reelwick.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Json manifest = readJson(file.readAll().toStdString());
    EXPECT_EQ(shotsOf(readNative(manifest)), shotsOf(*s.timeline()));
    // The file names that may be in "Media", gathered first from the manifest and then from the
    // history. The folder must match the set exactly, so both a file too many and one too few are
    // reported.
    std::set<QString> expected;
    for (const Json& asset : manifest["assets"]) {
        const QString stored = folder.filePath(QString::fromStdString(asset["path"].get<std::string>()));
        expected.insert(QFileInfo(stored).fileName());
        ASSERT_TRUE(QFileInfo(stored).isFile()) << stored.toStdString();
        EXPECT_EQ(QFileInfo(stored).size(), asset["bytes"].get<std::int64_t>());
        EXPECT_EQ(sha256OfFile(stored.toStdString()), asset["sha256"].get<std::string>());
    }
    for (const MediumRef& medium : s.reachableMedia())
        if (medium->file && QFileInfo(QString::fromStdString(*medium->file)).absolutePath() == folder.filePath("Media"))
            expected.insert(QFileInfo(QString::fromStdString(*medium->file)).fileName());
    // Folders are listed too, so that one left behind in "Media" fails the comparison just as a
    // stray file would.
    const QStringList media = QDir(folder.filePath("Media")).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_EQ(std::set<QString>(media.begin(), media.end()), expected);
}

// A save now, as the autosave makes it a moment after each step, then the check.
void saveAndCheck(const Project& p, ProjectFileScreen& s, const std::string& step)
{
    SCOPED_TRACE(step);
    // An edit may still be copying or applying. Saving only when the screen is idle makes sure
    // that the manifest and the screen are compared in the same state.
    ASSERT_TRUE(waitUntil([&] { return !s.busy(); }, 20000));
    try {
        await(s.autosave().remember(), 60000);
    } catch (const std::exception& failure) {
        // Noted as a failure and not thrown on, so the comparison still runs and shows what the
        // failed save left in the folder.
        ADD_FAILURE() << "the save failed: " << failure.what();
    }
    expectLibraryAgrees(p, s);
}

// Red then green on the first video lane, red again on the second; each colour its own medium.
EditTimeline redAndGreen(const QString& red, const QString& green)
{
    // The red medium is used on both lanes, the green one on the first only. Deleting green leaves
    // its copy needed by the undo alone, while red stays named by the second lane even when its
    // first shot goes.
    auto r = medium("red.mp4", red, 1'000'000);
    auto g = medium("green.mp4", green, 1'200'000);
    return EditTimeline("Two", 25, 320, 240,
        { Lane { false, { shot(r, 0, 1'000'000), shot(g, 1'000'000, 1'000'000) } },
            Lane { false, { shot(r, 3'000'000, 500'000) } } });
}

// Connects the screen's assistant to the test relay, which hands the screen `operations` one a poll.
void connectAssistant(Project& p, ProjectFileScreen& s, std::vector<Json>& operations)
{
    p.relayToken = "key";
    // The connection asks for consent first, and this answer gives it. It stays set for later
    // questions in the same test.
    p.dialogs.questionAnswer = 1;
    p.relay.respond = relayHandingOut(operations);
    await(s._mcp());
    ASSERT_TRUE(s.assistantConnected());
}

} // namespace

TEST(ProjectScreen, EveryStepOfTheHistoryStaysReachableThroughSavesAndTheLibraryAgreesWithTheScreen)
{
    Project p;
    const QString red = reelwick::testing::makeMedia(p.folder.file("red.mp4"), { .seconds = 1 });
    const QString green = reelwick::testing::makeMedia(p.folder.file("green.mp4"), { .seconds = 1.2 });
    struct Sequence {
        const char* what;
        bool oneVideo; // a plain cut list of the red video alone, for the movie editor
        std::function<void(Project&, ProjectFileScreen&)> edit;
    };
    const std::vector<Sequence> sequences {
        { "delete", false, [](Project&, ProjectFileScreen& s) {
             s.select(0, 1);
             s.removeSelected(false);
         } },
        { "ripple delete", false, [](Project&, ProjectFileScreen& s) {
             s.select(0, 0);
             s.removeSelected(true);
         } },
        { "split, then delete both halves", false, [](Project&, ProjectFileScreen& s) {
             // 1.4 s lies inside the green shot, which runs from 1 s to 2 s. The split makes it
             // the shots at index 1 and 2, and both have to be selected to delete all of it.
             s.setPlayhead(1'400'000);
             s.select(0, 1);
             s.split();
             s.select(0, 1);
             s.toggleSelected(0, 2);
             s.removeSelected(false);
         } },
        { "trim, then delete", false, [](Project&, ProjectFileScreen& s) {
             s.trimEdge(0, 1, true, 1'400'000);
             s.select(0, 1);
             s.removeSelected(true);
         } },
        { "move to the other lane, then delete", false, [](Project&, ProjectFileScreen& s) {
             // The other lane already has a shot at 3 s, so the one moved to 5 s comes second
             // there and is selected at index 1.
             ASSERT_TRUE(s.moveShot(0, 1, 1, 5'000'000));
             s.select(1, 1);
             s.removeSelected(false);
         } },
        { "delete, undo, and an edit that drops the redo", false, [](Project&, ProjectFileScreen& s) {
             s.select(0, 1);
             s.removeSelected(false);
             // The delete could now be redone. Deleting the red shot instead drops that redo, so
             // the only way to the green medium is again the timeline itself.
             s.undo();
             s.select(0, 0);
             s.removeSelected(false);
         } },
        { "the movie editor's hand-back", true, [](Project& p, ProjectFileScreen& s) {
             auto cut = std::make_shared<Cut>();
             // Keeps 400 ms out of the middle of the video, so both shots of the fixture are
             // replaced by a single shorter one.
             cut->a = 200;
             cut->b = 600;
             p.editorAnswer = MovieEditorResult { true, std::make_shared<const MovieEdit>(1000, std::vector<CutRef> { cut }) };
             await(s._editor());
         } },
        { "an assistant's edit that removed shots, after a hand delete", false, [](Project& p, ProjectFileScreen& s) {
             s.select(0, 1);
             s.removeSelected(false);
             std::vector<Json> operations;
             connectAssistant(p, s, operations);
             ASSERT_TRUE(waitUntil([&] { return s.canApply(); }, 20000));
             SharedMedia seen = s.share()->sharedMedia();
             Json snapshot = mcpSnapshot(*s.timeline(), seen);
             // Empties the second lane. With green deleted by hand before, a single red shot is
             // left on the timeline, while the green copy can still be wanted by the history.
             snapshot["tracks"][1]["clips"] = Json::array();
             operations.push_back(Json { { "id", "op" }, { "revision", revision(mcpSnapshot(*s.timeline(), seen)) },
                 { "name", "apply_timeline" }, { "arguments", Json { { "grade", snapshot["grade"] }, { "tracks", snapshot["tracks"] } } } });
             // The share polls by itself too: whichever poll comes first takes the edit.
             await(s.share()->_poll());
             ASSERT_TRUE(waitUntil([&] { return s.timeline()->lanes[1].shots.empty() && !s.busy(); }, 20000)) << writeJson(snapshot) << " " << s.message().toStdString();
         } },
    };
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.what);
        EditTimeline fixture = redAndGreen(red, green);
        if (sequence.oneVideo) {
            fixture.lanes.resize(1);
            // Two cuts of the same red video, back to back, with the second lane removed. This is
            // the shape the movie editor accepts; a second medium or a second lane would keep it
            // from being offered.
            fixture.lanes[0].shots[1] = shot(fixture.lanes[0].shots[0].medium, 1'000'000, 500'000, 500'000);
        }
        auto s = p.opened(fixture);
        ASSERT_TRUE(s->hasTimeline()) << s->message().toStdString();
        const std::vector<std::string> before = shotsOf(*s->timeline());
        // Checked before the first edit as well, so a difference that was there from the opening
        // is not blamed on the sequence.
        saveAndCheck(p, *s, "opened");
        sequence.edit(p, *s);
        saveAndCheck(p, *s, "edited");
        const std::vector<std::string> edited = shotsOf(*s->timeline());
        int steps = 0;
        // A save follows each single undo, not just the last, because a save is the moment when
        // copies are removed. A copy dropped too early would show as a missing file at the step
        // that brings its medium back.
        for (; s->canUndo(); ++steps) {
            s->undo();
            saveAndCheck(p, *s, "undo " + std::to_string(steps + 1));
        }
        while (s->canRedo()) {
            s->redo();
            saveAndCheck(p, *s, "redo");
        }
        // Undoing everything and redoing it has to end in the same shots. The second walk back
        // then shows that the saves made during the redo kept the copies that the earlier states
        // need.
        EXPECT_EQ(shotsOf(*s->timeline()), edited);
        while (s->canUndo()) {
            s->undo();
            saveAndCheck(p, *s, "undo again");
        }
        if (!sequence.oneVideo && std::string(sequence.what).find("assistant") == std::string::npos)
            EXPECT_EQ(shotsOf(*s->timeline()), before) << "undone to the start";

        // With the history gone, the library keeps what the last timeline names and nothing else.
        const QString id = s->recentId();
        const QString mediaFolder = QDir(p.projects()).filePath(id + "/Media");
        // Counted before closing. Closing ends the history, so the copies kept only for an undo go
        // with the last save, and just the media named by the timeline remain.
        const std::size_t named = s->timeline()->allMedia().size();
        p.closeAndWait(*s);
        EXPECT_EQ(std::size_t(QDir(mediaFolder).entryList(QDir::Files).size()), named);
    }
}

TEST(ProjectScreen, ACopyOnlyAnUndoCouldReachGoesOnceTheHistoryLetsGoOfIt)
{
    Project p;
    const QString red = reelwick::testing::makeMedia(p.folder.file("red.mp4"), { .seconds = 1 });
    const QString green = reelwick::testing::makeMedia(p.folder.file("green.mp4"), { .seconds = 1.2 });
    auto s = p.opened(redAndGreen(red, green));
    ASSERT_TRUE(s->hasTimeline()) << s->message().toStdString();
    const QDir media(QDir(p.projects()).filePath(s->recentId() + "/Media"));
    s->select(0, 1);
    s->removeSelected(false);
    saveAndCheck(p, *s, "green deleted");
    ASSERT_EQ(media.entryList(QDir::Files).size(), 2) << "kept for the undo";

    // Eighty later steps: the delete falls off the history, and the next save lets its copy go.
    for (std::size_t i = 0; i < EditHistory::depth; ++i)
        s->toggleLane(1);
    saveAndCheck(p, *s, "the delete fell off");
    EXPECT_EQ(media.entryList(QDir::Files).size(), 1);

    p.closeAndWait(*s);

    // A session that ends without its closing save (a crash) leaves the kept copy; reopening the
    // project brings every medium it names, and only the copy no timeline names is gone.
    auto crashed = p.opened(redAndGreen(red, green));
    const QString id = crashed->recentId();
    crashed->select(0, 1);
    crashed->removeSelected(false);
    saveAndCheck(p, *crashed, "green deleted before the crash");
    const QDir left(QDir(p.projects()).filePath(id + "/Media"));
    ASSERT_EQ(left.entryList(QDir::Files).size(), 2);
    // Destroys the screen without close(), so there is no closing save and no tidying. The library
    // stays as the last save left it: a manifest that names red alone, and the green copy that was
    // kept for the undo.
    crashed.reset();
    ProjectScreenParameters again;
    again.recentId = id;
    auto reopened = p.screen(again);
    await(reopened->_openRecent(id), 60000);
    ASSERT_TRUE(reopened->hasTimeline()) << reopened->message().toStdString();
    EXPECT_EQ(reopened->timeline()->allMedia().size(), 1u);
    // The check comes before another save is asked for. Opening the project is enough to clear
    // away the copy that the new, empty history cannot reach.
    EXPECT_EQ(left.entryList(QDir::Files).size(), 1);
    expectLibraryAgrees(p, *reopened);
    p.closeAndWait(*reopened);
}
