/*
 * Runs RecentLibrary against real files in temporary folders, looking at both what lands on disk
 * and what comes back through the library. A typical test wraps source files in Medium objects,
 * saves a timeline of shots under a fixed project id, then lists or reopens it. Media are shared
 * pointers, and a save repoints their file at the stored copy, so after save() an expression like
 * *a->file names the library's file and no longer the source. Several tests depend on that order:
 * they damage or delete the stored copy through the same pointer and then call open() or save()
 * again.
 */
#include "core/errors.h"
#include "core/json.h"
#include "interchange/fcp7.h"
#include "interchange/project_packages.h"
#include "interchange/recent.h"
#include "platform/ffmpeg_runner.h"

#include "async.h"
#include "media.h"
#include "temp_folder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <utime.h>

using namespace reelwick;
using reelwick::testing::await;
using reelwick::testing::TempFolder;

namespace {

// Ids are 32 lowercase hex digits; the bad-id test derives its rejected values from projectA.
const QString projectA = "0123456789abcdef0123456789abcdef";
const QString projectB = "fedcba9876543210fedcba9876543210";

// The numbers are fixed and not read from the file, so a four-byte text file can stand in for a
// clip. The path is the plain file name behind a prefix, with no percent-encoding of spaces.
MediumRef medium(const QString& file, const std::string& name)
{
    auto m = std::make_shared<Medium>();
    m->path = "file://" + file.toStdString();
    m->name = name;
    m->duration = 2'000'000;
    m->width = 320;
    m->height = 240;
    m->fps = 25;
    m->file = file.toStdString();
    return m;
}

// Uses the source range from 500'000 to 1'000'000, well inside the 2'000'000 duration that
// medium() declares. Shots placed at 0 and 500'000 therefore sit end to end.
Shot shot(MediumRef m, std::int64_t start)
{
    Shot s;
    s.medium = std::move(m);
    s.start = start;
    s.length = 500'000;
    s.source = 500'000;
    s.span = 500'000;
    return s;
}

// Sorted by name so that two listings can be compared directly. Subfolders are left out, so the
// frames of a stored sequence would not be counted here.
QStringList mediaFiles(const QString& projectFolder)
{
    return QDir(projectFolder + "/Media").entryList(QDir::Files, QDir::Name);
}

// Reads the manifest straight from disk, so a test sees what was stored and not what the library
// holds in memory.
Json manifestOf(const QString& projectFolder)
{
    QFile file(projectFolder + "/Reelwick.json");
    file.open(QIODevice::ReadOnly);
    QByteArray text = file.readAll();
    return readJson(std::string_view(text.constData(), std::size_t(text.size())));
}

// Member order matters: library is built from support and runner, so it has to come after them,
// and it is destroyed before them. The "projects" folder is only named here, not created, which
// the bad-id and listing tests check.
struct LibraryFixture {
    TempFolder sources;
    TempFolder support;
    FFmpegRunner runner;
    RecentLibrary library { support.file("projects"), runner };
};

} // namespace

TEST(RecentLibrary, FirstSaveCopiesAndThumbnailsSecondSaveDoesNothingAgain)
{
    LibraryFixture f;
    QString clip = reelwick::testing::makeMedia(f.sources.file("clip one.mp4"));
    QString sound = reelwick::testing::makeMedia(f.sources.file("voice.m4a"), { .video = false });
    auto video = medium(clip, "clip one.mp4");
    auto voice = medium(sound, "voice.m4a");
    // Three shots over two media: the video is used twice, and the voice is both in a lane and
    // among the originals. Two copies on disk therefore show that sharing is recognised by medium,
    // not by shot.
    EditTimeline t("Saved", 25, 320, 240,
        { Lane { true, { shot(voice, 0) } }, Lane { false, { shot(video, 0), shot(video, 500'000) } } });
    t.originals.set("take-1", voice);

    QSignalSpy changes(&RecentLibrary::changes(), &LibraryChanges::changed);
    await(f.library.save(projectA, t));
    const QString folder = f.library.folder(projectA);
    QStringList copies = mediaFiles(folder);
    ASSERT_EQ(copies.size(), 2); // each medium once, however many shots use it
    EXPECT_TRUE(copies.filter(QRegularExpression("^[0-9a-f]{32}-clip one\\.mp4$")).size() == 1)
        << copies.join(",").toStdString();
    EXPECT_TRUE(QFile::exists(folder + "/thumbnail.jpg"));
    // Neither half-made thumbnails nor temporary files may remain once save() has finished.
    EXPECT_TRUE(QDir(folder).entryList({ "thumb-*", "*.tmp" }, QDir::Files).isEmpty());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(QString::fromStdString(*video->file).left(folder.size()), folder);
    EXPECT_EQ(QString::fromStdString(*voice->file).left(folder.size()), folder);

    // Change a stored copy behind the library's back: a second save must not hash it again.
    Json first = manifestOf(folder);
    {
        // ReadWrite keeps the existing contents, so four bytes change at offset 100 while name and
        // length stay the same. The inner scope closes the file, which puts the change on disk
        // before the next save.
        QFile copy(QString::fromStdString(*video->file));
        copy.open(QIODevice::ReadWrite);
        copy.seek(100);
        copy.write("XXXX");
    }
    // With the picture gone, a thumbnail found after the second save could only have been made by
    // that save.
    QFile::remove(folder + "/thumbnail.jpg");
    // The new name proves the second save did write a manifest, while the assets in it must equal
    // the first ones.
    t.name = "Saved again";
    await(f.library.save(projectA, t));
    EXPECT_EQ(mediaFiles(folder), copies);
    EXPECT_FALSE(QFile::exists(folder + "/thumbnail.jpg")); // made only with the first manifest
    Json second = manifestOf(folder);
    EXPECT_EQ(second["assets"], first["assets"]);
    EXPECT_EQ(second["name"], "Saved again");
    EXPECT_EQ(changes.count(), 2);

    EditTimeline opened = await(f.library.open(projectA));
    EXPECT_EQ(opened.name, "Saved again");
    EXPECT_EQ(opened.allMedia().size(), 2u);
    // Lane 1 is the video lane, so this compares the reopened clip with the stored copy that
    // save() assigned to video.
    EXPECT_EQ(*opened.lanes[1].shots[0].medium->file, *video->file);
}

TEST(RecentLibrary, AudioOnlyProjectsHaveNoThumbnailAndMissingFilesAreRefused)
{
    LibraryFixture f;
    QString sound = reelwick::testing::makeMedia(f.sources.file("voice.m4a"), { .video = false });
    auto voice = medium(sound, "voice.m4a");
    EditTimeline t("Audio", 25, 320, 240, { Lane { true, { shot(voice, 0) } } });
    await(f.library.save(projectA, t));
    EXPECT_FALSE(QFile::exists(f.library.folder(projectA) + "/thumbnail.jpg"));

    auto gone = medium(sound, "gone.mov");
    // The medium still has its path and name; the absent file alone must make the save fail.
    gone->file.reset();
    EditTimeline missing("Missing", 25, 320, 240, { Lane { false, { shot(gone, 0) } } });
    // The message is checked as well as the type, hence try and catch. ADD_FAILURE is reached only
    // when nothing is thrown.
    try {
        await(f.library.save(projectB, missing));
        ADD_FAILURE();
    } catch (const FormatError& error) {
        EXPECT_STREQ(error.what(), "Укажите исходные файлы.");
    }
    // projectB was never saved before, so a manifest here could only come from the refused save.
    EXPECT_FALSE(QFile::exists(f.library.folder(projectB) + "/Reelwick.json"));
}

TEST(RecentLibrary, OpenNeedsEveryCopyButDoesNotCheckTheirContents)
{
    LibraryFixture f;
    auto a = medium(f.sources.write("a.mov", "aaaa"), "a.mov");
    auto b = medium(f.sources.write("b.mov", "bbbb"), "b.mov");
    EditTimeline t("Open", 25, 320, 240, { Lane { false, { shot(a, 0), shot(b, 500'000) } } });
    await(f.library.save(projectA, t));
    // a->file already names the library's copy, which shrinks from four bytes to one.
    QFile::resize(QString::fromStdString(*a->file), 1); // truncated: still opens
    EXPECT_EQ(await(f.library.open(projectA)).shots().size(), 2u);
    QFile::remove(QString::fromStdString(*b->file));
    try {
        await(f.library.open(projectA));
        ADD_FAILURE();
    } catch (const FormatError& error) {
        EXPECT_STREQ(error.what(), "Файл Reelwick повреждён или неполон.");
    }
}

TEST(RecentLibrary, AColourIsKeptWithoutAFileAndASequenceAsItsFramesInAFolderOfItsOwn)
{
    LibraryFixture f;
    auto colour = std::make_shared<Medium>();
    colour->kind = MediumKind::colour;
    colour->colour = 0xff8000ff;
    colour->name = "Orange";
    // Writes p_01.png to p_03.png, zero-padded to two digits to match the %02d pattern below. The
    // frames are 1, 2 and 3 bytes long, so no two have the same contents.
    for (int n = 1; n <= 3; ++n)
        f.sources.write(QString("plates/p_%1.png").arg(n, 2, 10, QChar('0')), QByteArray(n, 'p'));
    // For a sequence the file is a pattern, not the name of a file that exists.
    auto plates = medium(f.sources.file("plates/p_%02d.png"), "p");
    plates->kind = MediumKind::sequence;
    plates->firstFrame = 1;
    plates->frameCount = 3;
    EditTimeline t("Kinds", 25, 320, 240, { Lane { false, { shot(colour, 0), shot(plates, 500'000) } } });
    await(f.library.save(projectA, t));
    // The sequence now plays from its stored frames, which the next save finds stored.
    const QString stored = QString::fromStdString(*plates->file);
    EXPECT_TRUE(stored.startsWith(f.library.folder(projectA) + "/Media/")) << stored.toStdString();
    EXPECT_TRUE(stored.endsWith("/p_%02d.png"));
    EXPECT_FALSE(colour->file);
    await(f.library.save(projectA, t));
    EXPECT_EQ(QString::fromStdString(*plates->file), stored);

    const EditTimeline opened = await(f.library.open(projectA));
    const auto media = opened.media();
    ASSERT_EQ(media.size(), 2u);
    EXPECT_EQ(media[0]->kind, MediumKind::colour);
    EXPECT_EQ(media[0]->colour, 0xff8000ffu);
    EXPECT_EQ(media[1]->kind, MediumKind::sequence);
    EXPECT_EQ(media[1]->frameCount, 3);
    EXPECT_EQ(QString::fromStdString(*media[1]->file), stored);
    // A frame gone: the project cannot open.
    QFile::remove(QString::fromStdString(sequenceFrame(stored.toStdString(), 2)));
    EXPECT_THROW(await(f.library.open(projectA)), FormatError);
}

// The cases are uppercase letters, 31 digits, 33 digits, a climbing path and an empty id. The
// climbing path is 3 + 29 = 32 characters long, so a length check alone would let it through.
TEST(RecentLibrary, FolderRefusesBadIdsBeforeTouchingFiles)
{
    LibraryFixture f;
    for (QString id : { projectA.toUpper(), projectA.left(31), projectA + "0",
             QString("../") + projectA.left(29), QString() })
        EXPECT_THROW(f.library.folder(id), FormatError) << id.toStdString();
    EXPECT_THROW(await(f.library.open("../../etc")), FormatError);
    // Still absent after the refused calls, so none of them created the library folder.
    EXPECT_FALSE(QFile::exists(f.support.file("projects")));
    EXPECT_EQ(f.library.folder(projectA), f.support.file("projects/" + projectA));
}

TEST(RecentLibrary, ListSkipsJunkAndSortsNewestFirst)
{
    LibraryFixture f;
    EXPECT_TRUE(await(f.library.list()).empty()); // no projects folder yet
    auto a = medium(f.sources.write("a.mov", "aaaa"), "a.mov");
    EditTimeline t("Older", 25, 320, 240, { Lane { false, { shot(a, 0), shot(a, 500'000) } } });
    await(f.library.save(projectA, t));
    EditTimeline u("Newer", 25, 320, 240, { Lane { false, { shot(a, 0) } } });
    await(f.library.save(projectB, u));
    // Make the first project's manifest clearly older.
    struct utimbuf old {
        1000000000, 1000000000
    };
    utime(QFile::encodeName(f.library.folder(projectA) + "/Reelwick.json").constData(), &old);

    // Four kinds of junk: a plain file, a manifest cut off in the middle, a folder with no
    // manifest, and valid JSON with a version that is not accepted. list() must pass over them
    // without throwing.
    f.support.write("projects/not-a-folder.txt", "junk");
    f.support.write("projects/broken/Reelwick.json", "{\"format\":");
    f.support.write("projects/empty-folder/.keep", "");
    f.support.write(
        "projects/wrong-version/Reelwick.json", "{\"format\":\"studio.reelwick.project\",\"version\":9}");

    auto entries = await(f.library.list());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].title, "Newer");
    EXPECT_EQ(entries[0].id, projectB);
    EXPECT_EQ(entries[0].clips, 1);
    EXPECT_EQ(entries[1].title, "Older");
    // Clips counts shots, not media: this project uses one medium twice.
    EXPECT_EQ(entries[1].clips, 2);
    EXPECT_FALSE(entries[1].thumbnail.has_value()); // "a.mov" is no video: ffmpeg made no picture
}

TEST(RecentLibrary, KillingASaveAtAnyMomentLeavesEveryListedProjectOpenable)
{
    // A helper process saves the same project over and over; killing it at any moment must leave a
    // library that lists the project and opens it with every medium in place.
    LibraryFixture f;
    QString media = f.sources.write("a.mov", QByteArray(256 * 1024, 'a'));
    // The seed goes into the trace so that a failing run reports which delays it drew.
    const unsigned seed = std::random_device {}();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    for (int round = 0; round < 50; ++round) {
        QProcess saver;
        saver.start(QCoreApplication::applicationDirPath() + "/library_saver",
            { f.support.file("projects"), projectA, media });
        ASSERT_TRUE(saver.waitForStarted());
        // In the first round this waits up to 20 seconds for the first complete save. Later rounds
        // find the manifest already there and go straight on, so the kill can also land while the
        // helper is starting.
        ASSERT_TRUE(reelwick::testing::waitUntil(
            [&] { return QFile::exists(f.library.folder(projectA) + "/Reelwick.json"); }, 20000));
        // The condition is never true, so this simply waits out its timeout, from 0 to 249 ms.
        reelwick::testing::waitUntil([] { return false; }, int(random() % 250));
        // kill() gives the helper no chance to tidy up, and waiting for its end ensures nothing is
        // still writing when the library is read.
        saver.kill();
        saver.waitForFinished();
        const std::vector<RecentEntry> listed = await(f.library.list());
        ASSERT_EQ(listed.size(), 1u) << "round " << round;
        for (const RecentEntry& entry : listed) {
            EditTimeline opened = await(f.library.open(entry.id));
            EXPECT_GE(opened.shots().size(), 1u) << "round " << round;
            // A medium without a file becomes an empty path of size 0, so it fails the comparison
            // instead of throwing.
            for (const MediumRef& m : opened.allMedia())
                EXPECT_EQ(QFileInfo(QString::fromStdString(m->file.value_or(""))).size(), 256 * 1024);
        }
    }
}

TEST(RecentLibrary, NamesAtTheFileSystemLimitAreSavedAndReopenedWithTheirFullName)
{
    LibraryFixture f;
    // With its extension a name takes 250 bytes, which fits the limit of 255. A prefix of 32
    // digits and a dash, as on other copies, would make it 283, so the stored name has to be
    // shortened while its extension is kept.
    std::string russian, chinese;
    for (int i = 0; i < 123; ++i)
        russian += "ж"; // 246 bytes
    for (int i = 0; i < 82; ++i)
        chinese += "视"; // 246 bytes
    russian += ".mov";
    chinese += ".mp4";
    auto first = medium(f.sources.write("a.mov", "AAAA"), russian);
    auto second = medium(f.sources.write("b.mp4", "BBBB"), chinese);
    EditTimeline t("Long", 25, 320, 240, { Lane { false, { shot(first, 0), shot(second, 500'000) } } });

    await(f.library.save(projectA, t));
    for (const QString& stored : mediaFiles(f.library.folder(projectA))) {
        EXPECT_LE(stored.toUtf8().size(), 255) << stored.toStdString();
        EXPECT_TRUE(stored.endsWith(".mov") || stored.endsWith(".mp4")) << stored.toStdString();
        EXPECT_TRUE(QString::fromUtf8(stored.toUtf8()) == stored) << "cut on a character boundary";
    }
    EditTimeline opened = await(f.library.open(projectA));
    ASSERT_EQ(opened.allMedia().size(), 2u);
    // The full name has to come from the manifest, since the name on disk was cut.
    EXPECT_EQ(opened.allMedia()[0]->name, russian);
    EXPECT_EQ(opened.allMedia()[1]->name, chinese);
}

TEST(RecentLibrary, EmptyMediaAndNamesThatWereNotUtf8AreSavedOnceAndReadBack)
{
    LibraryFixture f;
    // An export that names its file only by a percent-encoded Latin-1 path.
    const std::string xml
        = "<?xml version=\"1.0\"?><xmeml version=\"4\"><sequence><name>Cut</name>"
          "<rate><timebase>25</timebase></rate><media><video><track><clipitem><start>0</start>"
          "<end>25</end><in>0</in><out>25</out><file id=\"f1\"><pathurl>caf%E9.mov</pathurl>"
          "<duration>50</duration></file></clipitem></track></video></media></sequence></xmeml>";
    EditTimeline t = readXml(xml).at(0);
    MediumRef cafe = t.lanes[0].shots[0].medium;
    EXPECT_EQ(cafe->name, "caf\uFFFD.mov") << "made valid once, where it enters";
    // Built as a std::string and written through std::ofstream because a QString would not carry
    // the lone E9 byte through unchanged. The dot ends the hex escape.
    cafe->file = (f.sources.path() + "/").toStdString() + "caf\xE9.mov"; // the file keeps its bytes
    {
        std::ofstream out(*cafe->file, std::ios::binary);
        out << "CAFE";
    }
    auto silence = medium(f.sources.write("empty.wav", ""), "empty.wav");
    // Added as the last lane, which is why the empty file is at index 1 in allMedia() below.
    t.lanes.push_back(Lane { true, { shot(silence, 0) } });

    await(f.library.save(projectA, t));
    const QStringList copies = mediaFiles(f.library.folder(projectA));
    ASSERT_EQ(copies.size(), 2);
    EditTimeline opened = await(f.library.open(projectA));
    ASSERT_EQ(opened.allMedia().size(), 2u);
    EXPECT_EQ(opened.allMedia()[0]->name, "caf\uFFFD.mov");
    EXPECT_EQ(std::filesystem::file_size(*opened.allMedia()[1]->file), 0u);

    // Saving the reopened project finds every stored copy: nothing is copied or hashed again.
    await(f.library.save(projectA, opened));
    EXPECT_EQ(mediaFiles(f.library.folder(projectA)), copies);

    const QString package = f.sources.file("Project.reelwick");
    await(packProject(opened, Destination::native, package));
    QDir().mkpath(f.sources.file("out"));
    auto unpacked = await(unpackProject(package, f.sources.file("out")));
    ASSERT_EQ(unpacked.size(), 1u);
    // The zero-length file must also survive being packed and unpacked, not just being stored.
    EXPECT_EQ(std::filesystem::file_size(*unpacked[0].allMedia()[1]->file), 0u);
}
