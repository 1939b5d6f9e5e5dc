/*
 * Drives project exchange end to end with scripted dialogs, file panels and host channels, plus
 * real files in temporary folders. The cases follow an export from the choice of format through
 * the save panel to the written file, then cover the frame rate query, temporary folders, rough
 * cuts, turning a movie and its edit into a timeline, and the text shown for an error.
 * Asynchronous results are run to completion with await before anything is checked. Timeline
 * values are in microseconds, while the cuts of a MovieEdit are in milliseconds.
 */
#include "core/errors.h"
#include "interchange/cloud_project.h"
#include "interchange/project_io.h"
#include "media.h"
#include "movie_editor.h"
#include "platform/dialogs.h"
#include "platform/file_panels.h"
#include "project_documents.h"

#include "answering_services.h"
#include "async.h"
#include "cuts.h"
#include "host_channels.h"
#include "temp_folder.h"

#include <QDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace reelwick;
using namespace reelwick::testing;
using reelwick::testing::await;
using reelwick::testing::TempFolder;

namespace {

// An empty file name leaves Medium::file unset, which describes a medium whose source has not been
// located. The default duration is 10 s.
MediumRef medium(const QString& file, const std::string& name, std::int64_t duration = 10'000'000)
{
    auto m = std::make_shared<Medium>();
    m->path = name;
    m->name = name;
    m->duration = duration;
    m->width = 640;
    m->height = 360;
    m->fps = 25;
    if (!file.isEmpty()) m->file = file.toStdString();
    return m;
}

} // namespace

TEST(ProjectExchange, ChooseFormatOffersEveryDestinationWithTheNotes)
{
    AnsweringDialogs dialogs;
    dialogs.answer = 2;
    // The scripted answer is a zero-based position in the offered entries, so 2 picks the third.
    // Inserting or reordering entries shifts what an answer means, which is why the order is
    // pinned below.
    EXPECT_EQ(await(chooseFormat(dialogs, { "Для переноса настроек цвета используйте формат Reelwick." })),
        Destination::resolve);
    EXPECT_EQ(dialogs.title, "Сохранить проект как…");
    EXPECT_EQ(dialogs.notes, QStringList { "Для переноса настроек цвета используйте формат Reelwick." });
    ASSERT_EQ(dialogs.entries.size(), 9);
    EXPECT_EQ(dialogs.entries[0].title, "Reelwick Studio");
    EXPECT_EQ(dialogs.entries[0].subtitle, "Единый файл .reelwick со всеми медиа");
    EXPECT_EQ(dialogs.entries[3].subtitle, "CapCut Desktop draft + Media");
    EXPECT_EQ(dialogs.entries[4].title, "Shotcut");
    EXPECT_EQ(dialogs.entries[5].title, "Kdenlive");
    EXPECT_EQ(dialogs.entries[6].title, "OpenTimelineIO");
    EXPECT_EQ(dialogs.entries[7].title, "OpenTimelineIO + Media");
    EXPECT_EQ(dialogs.entries[8].title, "CMX 3600 EDL");
    // With no answer the dialog counts as cancelled, and the result must stay empty instead of
    // falling back to some default destination.
    dialogs.answer.reset();
    EXPECT_EQ(await(chooseFormat(dialogs)), std::nullopt);
    // The part up to the slash is dropped and the colon becomes an underscore, so a project name
    // cannot add a folder to the suggested path.
    EXPECT_EQ(suggestedFileName("a/b:c", Destination::native), "b_c.reelwick");
    EXPECT_EQ(suggestedFileName("Cut", Destination::premiere), "Cut - Adobe Premiere Pro.zip");
    EXPECT_EQ(suggestedFileName("Cut", Destination::edl, "zip"), "Cut - CMX 3600 EDL.zip");
}

TEST(ProjectExchange, SaveExchangeWritesByRenameAndAlwaysRemovesTheStagingFolder)
{
    TempFolder folder;
    HostChannels host;
    Messenger& messenger = host.messenger;
    auto a = medium(folder.write("src/a.mov", "AAAA"), "a.mov");
    EditTimeline t(
        "Exchange", 25, 640, 360, { Lane { false, { Shot { a, 0, 1'000'000, 0, 1'000'000, 1, 1 } } } });
    AnsweringPanels panels;

    // No answer is set on the panel yet, so this is a cancelled save: it returns false without
    // throwing. The panel was still asked, and it recorded the suggested name, the label and the
    // extension.
    EXPECT_FALSE(await(saveExchange(panels, messenger, t, Destination::capcut)));
    EXPECT_EQ(panels.asked, (QStringList { "Exchange - CapCut Desktop.zip", "CapCut Desktop", "zip" }));

    panels.answer = folder.file("Exchange.reelwick");
    EXPECT_TRUE(await(saveExchange(panels, messenger, t, Destination::native)));
    EXPECT_TRUE(QFile::exists(folder.file("Exchange.reelwick")));

    // Without a file the medium cannot be packed. The panel already has a target by then, so the
    // failure comes after the user's choice and must leave nothing behind at that path.
    a->file.reset();
    panels.answer = folder.file("Missing.zip");
    try {
        await(saveExchange(panels, messenger, t, Destination::premiere));
        ADD_FAILURE();
    } catch (const FormatError& error) {
        EXPECT_STREQ(error.what(), "Укажите исходные файлы.");
    }
    EXPECT_FALSE(QFile::exists(folder.file("Missing.zip")));
    // Staging folders start with a dot, so QDir::Hidden is needed: without it the listing would be
    // empty on Unix even if a folder had been left there. The search runs beside the target, where
    // a final rename stays on one file system.
    EXPECT_TRUE(
        QDir(folder.path()).entryList({ ".reelwick-staging-*" }, QDir::Dirs | QDir::Hidden).isEmpty());
}

TEST(ProjectExchange, SourceFpsFallsBackTo30)
{
    // Plausible rates pass through, including the integer 25, while zero, 300, NaN and a null
    // value give 30. A new Messenger for each row keeps one row's handler from answering the next.
    for (const auto& [answer, expected] :
        std::vector<std::pair<Value, double>> { { Value(29.97), 29.97 }, { Value(0.0), 30 },
            { Value(300.0), 30 }, { Value(NAN), 30 }, { Value(), 30 }, { Value(25), 25 } }) {
        Messenger messenger;
        messenger.setHandler(Side::Host, "studio/movie-editor",
            [answer = answer](const MethodCall&, const Responder& respond) { respond.success(answer); });
        EXPECT_EQ(await(sourceFps(messenger, "/x.mov")), expected);
    }
    // An error reply and a channel with no handler end in the same fallback; neither may surface
    // as an exception.
    Messenger failing;
    failing.setHandler(Side::Host, "studio/movie-editor",
        [](const MethodCall&, const Responder& respond) { respond.error("broken"); });
    EXPECT_EQ(await(sourceFps(failing, "/x.mov")), 30);
    Messenger absent;
    EXPECT_EQ(await(sourceFps(absent, "/x.mov")), 30);
}

TEST(ProjectExchange, ProjectTempFoldersAreNewAndEmpty)
{
    // Both folders exist before either is removed, so different names cannot come from one being
    // deleted and its name reused. The caller has to remove them.
    QString one = projectTemp();
    QString two = projectTemp();
    EXPECT_NE(one, two);
    EXPECT_TRUE(QDir(one).exists());
    EXPECT_TRUE(QDir(one).isEmpty());
    QDir(one).removeRecursively();
    QDir(two).removeRecursively();
}

TEST(SourceAssembly, BuildsARoughCutOverTheOriginals)
{
    // Neither medium has a file, so the rough cut must come from timeline data alone. The take
    // claims 1 s while the beats below reach 3.5 s into it.
    auto master = medium("", "master", 4'000'000);
    auto take = medium("", "take-1", 1'000'000);
    EditTimeline t(
        "Cloud", 25, 1080, 1920, { Lane { false, { Shot { master, 0, 4'000'000, 0, 4'000'000, 1, 1 } } } });
    t.originals.set("take-1", take);
    // Beats give source ranges in seconds: 1 to 3 is 2 s and 0.5 to 3.5 is 3 s, 5 s in total. A
    // missing speed counts as normal speed.
    t.project = readJson(
        R"({"assembly":{"recipe":{"beats":[{"src":"A","a":1,"b":3},{"src":"A","a":0.5,"b":3.5,"speed":1}]},"sources":{"A":"take-1"}}})");
    auto rough = sourceAssembly(t);
    ASSERT_TRUE(rough.has_value());
    ASSERT_EQ(rough->lanes.size(), 2u);
    // Beats are laid end to end, so the second starts where the 2 s of the first finish. These
    // shots are silent, and the master sits in the lane after them.
    EXPECT_EQ(rough->lanes[0].shots[0].start, 0);
    EXPECT_EQ(rough->lanes[0].shots[1].start, 2'000'000);
    EXPECT_EQ(rough->lanes[0].shots[0].volume, 0);
    EXPECT_EQ(rough->lanes[1].shots[0].length, 4'000'000); // 5 s limited to the master's 4 s
    EXPECT_EQ(rough->lanes[1].shots[0].span, 4'000'000);
    EXPECT_EQ(rough->lanes[0].shots[0].medium->duration, 3'500'000); // raised to the furthest beat
    EXPECT_EQ(take->duration, 1'000'000); // the open project's media are not touched
    EXPECT_EQ(rough->project["sourceAssembly"], true);
    EXPECT_EQ(rough->warnings.texts(), std::vector<std::string> { roughCutWarning });
    EXPECT_TRUE(rough->grade.isNeutral());
    EXPECT_NO_THROW(rough->validate());

    // Each entry breaks one thing: a source that is not listed, a range of zero length, a speed of
    // zero, no beats, and a recipe that is an array. The answer must be an empty result, not an
    // exception.
    for (const char* assembly :
        { R"({"recipe":{"beats":[{"src":"B","a":1,"b":3}]},"sources":{"A":"take-1"}})",
            R"({"recipe":{"beats":[{"src":"A","a":2,"b":2}]},"sources":{"A":"take-1"}})",
            R"({"recipe":{"beats":[{"src":"A","a":1,"b":2,"speed":0}]},"sources":{"A":"take-1"}})",
            R"({"recipe":{"beats":[]},"sources":{"A":"take-1"}})", R"({"recipe":[],"sources":{}})" }) {
        t.project = Json::object();
        t.project["assembly"] = readJson(assembly);
        EXPECT_FALSE(sourceAssembly(t).has_value()) << assembly;
    }
}

namespace {
using MovieHost = HostChannels;

} // namespace

TEST(FromMovie, NativeKeepsSpeedsAndGradeOthersGetThemRendered)
{
    TempFolder folder;
    MovieHost host;
    QString movie = reelwick::testing::makeMedia(
        folder.file("movie.mp4"), { .seconds = 3, .width = 320, .height = 240 });

    // A null edit means the whole movie: one shot at full volume, with the size and rate of the
    // file.
    EditTimeline whole = await(
        fromMovie(host.messenger, "Whole", movie, nullptr, folder.path(), Destination::premiere), 60000);
    ASSERT_EQ(whole.lanes.size(), 1u);
    ASSERT_EQ(whole.lanes[0].shots.size(), 1u);
    EXPECT_EQ(whole.lanes[0].shots[0].length, 3'000'000);
    EXPECT_EQ(whole.lanes[0].shots[0].volume, 1);
    EXPECT_EQ(whole.width, 320);
    EXPECT_EQ(whole.fps, 25);
    EXPECT_EQ(whole.lanes[0].shots[0].medium->name, "Master.mp4");

    // The first cut plays 2 s of source at double speed and so fills 1 s; the second keeps its 1 s
    // at normal speed and is muted.
    auto edit = std::make_shared<const MovieEdit>(
        3000, std::vector<CutRef> { makeCut(0, 2000, 2.0), makeCut(2000, 3000, 1, true) });
    EditTimeline native
        = await(fromMovie(host.messenger, "Native", movie, edit, folder.path(), Destination::native), 60000);
    // The native format keeps speed as the ratio of span to length, here 2,000,000 to 1,000,000,
    // so nothing is rendered. The check for retime-0.mp4 has to come before the Premiere
    // conversion, which writes that file into the same folder.
    EXPECT_EQ(native.lanes[0].shots[0].span, 2 * native.lanes[0].shots[0].length);
    EXPECT_EQ(native.lanes[0].shots[1].volume, 0);
    EXPECT_FALSE(QFile::exists(folder.file("retime-0.mp4")));

    EditTimeline premiere = await(
        fromMovie(host.messenger, "Premiere", movie, edit, folder.path(), Destination::premiere), 120000);
    // The speed is now baked into the rendered file, so span equals length; a ratio of 2 here
    // would speed the shot up twice. The displayed name counts from 1, the path from 0.
    const Shot& retimed = premiere.lanes[0].shots[0];
    EXPECT_EQ(retimed.medium->name, "Retime-1.mp4");
    EXPECT_EQ(retimed.medium->path, "retime-0");
    EXPECT_EQ(retimed.span, retimed.length);
    EXPECT_EQ(retimed.length, 1'000'000);
    EXPECT_TRUE(QFile::exists(folder.file("retime-0.mp4")));
    EXPECT_EQ(premiere.lanes[0].shots[1].medium->name, "Master.mp4");

    // Each conversion works in a fresh folder, as the screens give it.
    TempFolder work;
    auto graded = edit->withGrade(Grade { 0.1, 0, -0.5, 0.2 });
    EditTimeline capcut
        = await(fromMovie(host.messenger, "CapCut", movie, graded, work.path(), Destination::capcut), 180000);
    // Colour is rendered into the media, so the timeline's own grade must be neutral or it would
    // be applied a second time. Even the shot at normal speed then points at graded.mp4 instead of
    // the master.
    EXPECT_TRUE(QFile::exists(work.file("graded.mp4")));
    EXPECT_TRUE(capcut.grade.isNeutral());
    EXPECT_EQ(*capcut.lanes[0].shots[1].medium->file, work.file("graded.mp4").toStdString());
    EditTimeline nativeGraded
        = await(fromMovie(host.messenger, "N", movie, graded, folder.path(), Destination::native), 60000);
    EXPECT_EQ(nativeGraded.grade, graded->grade());
}

TEST(ReadableError, ShowsShortRussianFormatMessagesAndTheGenericTextOtherwise)
{
    const QString generic = "Не удалось прочитать или записать проект. Проверьте формат и свободное место.";
    // A message is shown only when it comes from a FormatError and is a short, single line of
    // Russian. No fixed list is involved, as the unknown text in the second row shows. The row of
    // 130 letters ends in a Cyrillic one, so its length is what rules it out. Russian text in
    // other exception types, and a thrown int, still give the generic message.
    struct Case {
        std::exception_ptr error;
        QString shown;
    } cases[] = {
        { std::make_exception_ptr(FormatError("Файл Reelwick повреждён или неполон.")),
            "Файл Reelwick повреждён или неполон." },
        { std::make_exception_ptr(FormatError("Некий новый текст")), "Некий новый текст" },
        { std::make_exception_ptr(FormatError("")), generic },
        { std::make_exception_ptr(FormatError("XML: Start-end tags mismatch")), generic },
        { std::make_exception_ptr(FormatError("Первая строка\nвторая")), generic },
        { std::make_exception_ptr(FormatError(std::string(130, 'x') + "я")), generic },
        { std::make_exception_ptr(FileSystemError("Нет временной папки", "")), generic },
        { std::make_exception_ptr(TypeError("ключ")), generic },
        { std::make_exception_ptr(42), generic },
    };
    for (const auto& c : cases)
        EXPECT_EQ(readableError(c.error), c.shown);
}
