/*
 * Checks that edit timelines survive being packed into archives and edit formats and read back,
 * and that damaged, oversized or misleading input is refused. Fixtures write tiny media files into
 * a temporary folder and build a timeline over them. The tests send that timeline through
 * writePackage and readPackage, or through their awaited forms packProject and unpackProject, then
 * compare shots, media files and the contents of the output folder. Archives that the writers
 * would not produce are assembled entry by entry with ZipBuilder, or patched in place after
 * writing. Failures are compared as text through messageOf, so the expected strings cover both the
 * kind of exception and its message. The last test leaves archives aside and checks the tally of
 * what a save drops.
 */
#include "core/errors.h"
#include "interchange/capcut.h"
#include "interchange/edl.h"
#include "interchange/fcp7.h"
#include "interchange/package.h"
#include "interchange/project_packages.h"
#include "model/overlaps.h"

#include "async.h"
#include "temp_folder.h"
#include "zip_builder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <set>
#include <gtest/gtest.h>

using namespace reelwick;
using reelwick::testing::await;
using reelwick::testing::TempFolder;
using reelwick::testing::ZipBuilder;

namespace {

// Times are in microseconds, so the medium lasts 2 s, or 50 frames of 40'000 at 25 fps. Nothing
// here opens the file, so a caller may pass a path that does not exist or a numbered frame
// pattern.
MediumRef medium(const QString& file, const std::string& name)
{
    auto m = std::make_shared<Medium>();
    m->path = "file://" + file.toStdString();
    m->name = name;
    m->duration = 2'000'000;
    m->width = 640;
    m->height = 360;
    m->fps = 25;
    m->file = file.toStdString();
    return m;
}

// Source range and timeline length are equal, so the shot plays from the start of its medium at
// normal speed. Tests that need a later in point change `source` afterwards.
Shot shot(MediumRef m, std::int64_t start, std::int64_t length = 1'000'000, double volume = 1)
{
    Shot s;
    s.medium = std::move(m);
    s.start = start;
    s.length = length;
    s.source = 0;
    s.span = length;
    s.volume = volume;
    return s;
}

// Turns the outcome of `work` into one comparable string. The prefix tells a FormatError from any
// other standard exception, so a test that expects "format: ..." also fails when the right words
// arrive in the wrong type.
std::string messageOf(const std::function<void()>& work)
{
    // The FormatError handler has to come first, because handlers are tried in order and the
    // general one below would otherwise be able to take it.
    try {
        work();
    } catch (const FormatError& error) {
        return std::string("format: ") + error.what();
    } catch (const std::exception& error) {
        return std::string("other: ") + error.what();
    }
    return "no error";
}

// Everything under `root`: a read must never write outside its extraction folder.
QStringList filesUnder(const QString& root)
{
    QStringList files;
    // Hidden and System are included so that dot files and special files are listed too; without
    // them a stray file could go unnoticed. Directories are not reported, so an empty folder
    // counts as nothing written.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    // The iterator promises no order, and callers compare the result with a fixed list.
    files.sort();
    return files;
}

// Includes the prefix added by messageOf, so a comparison with it also requires a FormatError.
const std::string damaged = "format: Файл Reelwick повреждён или неполон.";

// Members are initialised in the order they are declared: `work` must come first because the media
// write their files into it, and `timeline` must follow the media it refers to. Medium `a` is used
// by two shots but counts as one medium, and `take` is used by no shot at all.
struct PackageFixture {
    TempFolder work;
    MediumRef a = medium(work.write("src/a.mov", "AAAAAAAA"), "Interview.mov");
    MediumRef b = medium(work.write("src/b.wav", "BBBB"), "voice.wav");
    MediumRef take = medium(work.write("src/take.mov", "TTT"), "take.mov");
    EditTimeline timeline { "Package", 25, 640, 360,
        { Lane { false, { shot(a, 0), shot(a, 1'000'000) } },
            Lane { true, { shot(b, 0, 2'000'000, 0.5) } } } };
    // Registers `take` as an original only, which is what separates allMedia(), with three media,
    // from the two media of the shots.
    PackageFixture() { timeline.originals.set("take-1", take); }
    // Creates the folder before returning its path, so it can be passed straight to a reader as an
    // extraction folder.
    QString folder(const QString& name) const
    {
        QDir().mkpath(work.file(name));
        return work.file(name);
    }
};

} // namespace

// The order of allMedia() is fixed by the file names: media of the shots first, in lane order,
// then the originals.
TEST(Packages, NativeRoundTripExtractsVerifiedMediaInAllMediaOrder)
{
    PackageFixture f;
    QString package = f.work.file("Project.reelwick");
    await(packProject(f.timeline, Destination::native, package));
    auto timelines = await(unpackProject(package, f.folder("out")));
    ASSERT_EQ(timelines.size(), 1u);
    const EditTimeline& t = timelines[0];
    EXPECT_EQ(t.name, "Package");
    ASSERT_EQ(t.lanes.size(), 2u);
    // Compares pointers, not contents: two shots of one medium must still share a single Medium
    // object after reading.
    EXPECT_EQ(t.lanes[0].shots[0].medium, t.lanes[0].shots[1].medium);
    EXPECT_EQ(t.lanes[1].shots[0].volume, 0.5);
    auto media = t.allMedia();
    ASSERT_EQ(media.size(), 3u);
    // Two numberings meet here. Entries inside the package count from 1 ("Media/1-Interview.mov"),
    // while the extracted files count from 0 ("native-0-Interview.mov").
    EXPECT_EQ(*media[0]->file, f.work.file("out/native-0-Interview.mov").toStdString());
    EXPECT_EQ(*media[1]->file, f.work.file("out/native-1-voice.wav").toStdString());
    EXPECT_EQ(*media[2]->file, f.work.file("out/native-2-take.mov").toStdString());
    EXPECT_EQ(media[0]->path, "Media/1-Interview.mov");
    // Reads the bytes of the medium that no shot uses, which proves that originals travel with
    // their content and not just as a name in the manifest.
    QFile copy(QString::fromStdString(*media[2]->file));
    copy.open(QIODevice::ReadOnly);
    EXPECT_EQ(copy.readAll(), "TTT");
    // The same package read as ".zip" (a manifest decides, not the extension), in capitals too.
    QFile::copy(package, f.work.file("Copy.ZIP"));
    EXPECT_EQ(await(unpackProject(f.work.file("Copy.ZIP"), f.folder("out2"))).size(), 1u);
}

namespace {

// A timeline of every kind: a still, a colour, a sequence of three frames (7 to 9) and a sound.
struct KindsFixture {
    TempFolder work;
    MediumRef still = medium(work.write("src/logo.png", "PNG"), "logo.png");
    MediumRef colour = std::make_shared<Medium>();
    // Uses file() and not write(), because the path is a pattern that stands for several files and
    // never exists under that literal name.
    MediumRef sequence = medium(work.file("src/plates/plate.%03d.exr"), "plate");
    MediumRef sound = medium(work.write("src/vo.wav", "WAVE"), "vo.wav");
    EditTimeline timeline { "Kinds", 25, 640, 360, {} };
    KindsFixture()
    {
        still->kind = MediumKind::still;
        colour->kind = MediumKind::colour;
        colour->colour = 0x10203080;
        colour->name = "Slug";
        sequence->kind = MediumKind::sequence;
        sequence->firstFrame = 7;
        sequence->frameCount = 3;
        // Frame n holds n copies of its own digit: 007 is seven "7"s, 008 eight "8"s and 009 nine
        // "9"s. Frames thus differ in both size and content, so a swapped or dropped frame shows
        // up when they are read back.
        for (int n = 7; n <= 9; ++n)
            work.write(QString("src/plates/plate.%1.exr").arg(n, 3, 10, QChar('0')), QByteArray(n, char('0' + n)));
        sound->kind = MediumKind::sound;
        // The sequence shot lasts 120'000 microseconds, exactly its three frames at 25 fps.
        timeline.lanes = { Lane { false, { shot(still, 0), shot(colour, 1'000'000), shot(sequence, 2'000'000, 120'000) } },
            Lane { true, { shot(sound, 0) } } };
    }
};

} // namespace

TEST(Packages, EveryKindOfMediumTravelsInANativePackageAndADamagedFrameIsRefused)
{
    KindsFixture f;
    const QString package = f.work.file("Kinds.reelwick");
    await(packProject(f.timeline, Destination::native, package));
    QDir().mkpath(f.work.file("out"));
    const auto timelines = await(unpackProject(package, f.work.file("out")));
    ASSERT_EQ(timelines.size(), 1u);
    const auto media = timelines[0].media();
    ASSERT_EQ(media.size(), 4u);
    EXPECT_EQ(media[0]->kind, MediumKind::still);
    EXPECT_EQ(media[1]->kind, MediumKind::colour);
    EXPECT_EQ(media[1]->colour, 0x10203080u);
    EXPECT_FALSE(media[1]->file) << "a colour has no file";
    EXPECT_EQ(media[3]->kind, MediumKind::sound);
    const Medium& plates = *media[2];
    EXPECT_EQ(plates.kind, MediumKind::sequence);
    EXPECT_EQ(plates.firstFrame, 7);
    EXPECT_EQ(plates.frameCount, 3);
    // The still is number 1 and the sequence number 2, although the sequence is third in the list:
    // the colour between them has no file and uses up no number.
    EXPECT_EQ(plates.path, "Media/2-plate/plate.%03d.exr") << "numbered among the media with files";
    for (int n = 7; n <= 9; ++n) {
        QFile frame(QString::fromStdString(sequenceFrame(*plates.file, n)));
        ASSERT_TRUE(frame.open(QIODevice::ReadOnly)) << n;
        EXPECT_EQ(frame.readAll(), QByteArray(n, char('0' + n)));
    }

    // One frame changed inside the package (same size): the package is refused, and so is one
    // that lacks a frame.
    const std::pair<QByteArray, QByteArray> faults[] = { { "88888888", "xxxxxxxx" }, { "plate.008.exr", "plate.00x.exr" } };
    int n = 0;
    // Both replacements are as long as what they replace, so the sizes and offsets recorded in the
    // archive stay right and only the content or the name is wrong. The search for "88888888" can
    // find frame 8 because media are stored uncompressed.
    for (const auto& [from, to] : faults) {
        // The counter is raised here and reused below, so the first fault gets broken-1.reelwick
        // and folder broken-1, the second broken-2, and neither sees the other's leftovers.
        const QString broken = f.work.file(QString("broken-%1.reelwick").arg(++n));
        QFile::copy(package, broken);
        ZipBuilder::patch(broken, from, to);
        QDir().mkpath(f.work.file(QString("broken-%1").arg(n)));
        EXPECT_EQ(messageOf([&] { await(unpackProject(broken, f.work.file(QString("broken-%1").arg(n)))); }), damaged)
            << from.toStdString();
    }
}

TEST(Packages, OtherFormatsNameWhatTheyCannotCarry)
{
    KindsFixture f;
    EXPECT_EQ(messageOf([&] { await(packProject(f.timeline, Destination::capcut, f.work.file("k.zip"))); }),
        std::string("format: ") + kindsNotCarriedMessage);
    // The refusal must leave no file at the destination, not even an empty archive.
    EXPECT_FALSE(QFileInfo::exists(f.work.file("k.zip")));
}

TEST(Packages, EntriesAreTextsFirstThenStoredMedia)
{
    PackageFixture f;
    QString package = f.work.file("p.reelwick");
    // Calls the writer directly and not through packProject, so a failure surfaces here without
    // the asynchronous wrapper.
    writePackage(f.timeline, Destination::native, package.toStdString());
    int error = 0;
    // Local headers agree with the central directory, and every entry reads back with its CRC.
    zip_t* zip = zip_open(package.toStdString().c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    ASSERT_NE(zip, nullptr) << error;
    std::vector<std::string> names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        names.push_back(zip_get_name(zip, zip_uint64_t(i), 0));
        zip_stat_t stat;
        zip_stat_index(zip, zip_uint64_t(i), 0, &stat);
        // Entry 0 is the manifest, whose compression is left open; the entries after it are media
        // and must be stored.
        if (i > 0) {
            EXPECT_EQ(stat.comp_method, ZIP_CM_STORE) << names.back();
        }
        zip_file_t* entry = zip_fopen_index(zip, zip_uint64_t(i), 0);
        ASSERT_NE(entry, nullptr);
        char buffer[4096];
        zip_int64_t got = 0;
        // The data is thrown away; reading to the end is what makes libzip check the CRC. It then
        // returns 0 for a good entry and a negative value for a mismatch, which the next check
        // catches.
        while ((got = zip_fread(entry, buffer, sizeof buffer)) > 0) { }
        EXPECT_EQ(got, 0) << names.back() << ": " << zip_file_strerror(entry);
        zip_fclose(entry);
    }
    // Closes the archive without writing anything back, which suits one that was opened only to be
    // read.
    zip_discard(zip);
    EXPECT_EQ(names,
        (std::vector<std::string> {
            "Reelwick.json", "Media/1-Interview.mov", "Media/2-voice.wav", "Media/3-take.mov" }));

    // Other editors get the media of the shots only.
    writePackage(f.timeline, Destination::premiere, f.work.file("p.zip").toStdString());
    zip = zip_open(f.work.file("p.zip").toStdString().c_str(), ZIP_RDONLY, &error);
    // Three entries are the XML plus the two media of the shots; `take` is left out, whereas the
    // native package above carries it.
    EXPECT_EQ(zip_get_num_entries(zip, 0), 3);
    EXPECT_STREQ(zip_get_name(zip, 0, 0), "Timeline.xml");
    zip_discard(zip);
    writePackage(f.timeline, Destination::capcut, f.work.file("c.zip").toStdString());
    zip = zip_open(f.work.file("c.zip").toStdString().c_str(), ZIP_RDONLY, &error);
    // Two of the six entries are the media of the shots, which leaves four for the draft's own
    // texts.
    EXPECT_EQ(zip_get_num_entries(zip, 0), 6);
    EXPECT_STREQ(zip_get_name(zip, 0, 0), "draft_info.json");
    zip_discard(zip);

    // A medium that cannot be read leaves the file that was there, and no partial archive.
    const auto takeFile = *f.take->file;
    // Points the medium at a directory: the path exists but cannot be read as a file, so the write
    // fails on the medium itself. The timeline shares this Medium object, so it sees the change.
    f.take->file = f.work.path().toStdString();
    EXPECT_THROW(writePackage(f.timeline, Destination::native, package.toStdString()), FileSystemError);
    f.take->file = takeFile;
    // Reading the earlier package again shows that the failed write to the same path did not
    // truncate or replace it.
    EXPECT_EQ(readPackage(package.toStdString(), f.folder("again").toStdString()).size(), 1u);
    // Looks for temporary files by their prefix; the Hidden flag is required because the name
    // starts with a dot.
    EXPECT_EQ(QDir(f.work.path()).entryList({ ".reelwick-*" }, QDir::Files | QDir::Hidden), QStringList {});

    // Copies the pointer and not the Medium, so clearing the file here also clears it for the
    // timeline that is about to be written.
    auto noFile = f.take;
    noFile->file.reset();
    EXPECT_EQ(messageOf([&] {
        writePackage(f.timeline, Destination::native, f.work.file("x.reelwick").toStdString());
    }),
        "format: Укажите исходные файлы.");
}

TEST(Packages, ADamagedNativePackageIsRefused)
{
    PackageFixture f;
    QString package = f.work.file("p.reelwick");
    writePackage(f.timeline, Destination::native, package.toStdString());
    QString flipped = f.work.file("flipped.reelwick");
    QFile::copy(package, flipped);
    ZipBuilder::patch(flipped, "AAAAAAAA", "AAAAAAAB"); // one media byte, same size
    EXPECT_EQ(messageOf([&] { readPackage(flipped.toStdString(), f.folder("a").toStdString()); }), damaged);

    // Holds a medium but no Reelwick.json. With the .reelwick extension this is reported as a
    // damaged package and not as an archive without a project.
    ZipBuilder withoutManifest(f.work.file("empty.reelwick"));
    withoutManifest.add("Media/1-a.mov", "x");
    withoutManifest.close();
    EXPECT_EQ(messageOf([&] {
        readPackage(f.work.file("empty.reelwick").toStdString(), f.folder("b").toStdString());
    }),
        damaged);

    // A manifest that is a link, and media entries that are links or lie about their size.
    auto manifestText = [&] {
        // Only the copy loses its originals, so the manifest lists two media, and the archives
        // built below need just those two entries to be complete.
        auto t = f.timeline;
        t.originals = {};
        writePackage(t, Destination::native, f.work.file("m.reelwick").toStdString());
        int error = 0;
        zip_t* zip = zip_open(f.work.file("m.reelwick").toStdString().c_str(), ZIP_RDONLY, &error);
        zip_file_t* file = zip_fopen(zip, "Reelwick.json", 0);
        // A single read into 64 KiB is enough for this small manifest; the buffer is then cut to
        // the number of bytes actually read, so no padding zeros end up in the JSON.
        QByteArray text(1 << 16, '\0');
        text.resize(zip_fread(file, text.data(), zip_uint64_t(text.size())));
        zip_fclose(file);
        zip_discard(zip);
        return text;
    }();
    {
        // Four variants around one valid manifest, each with a single thing wrong, so that a
        // refusal can be traced to its cause. Passing true as the third argument of add makes the
        // entry a link.
        ZipBuilder link(f.work.file("link.reelwick"));
        link.add("Reelwick.json", manifestText, true)
            .add("Media/1-Interview.mov", "AAAAAAAA")
            .add("Media/2-voice.wav", "BBBB");
        link.close();
        ZipBuilder mediaLink(f.work.file("medialink.reelwick"));
        mediaLink.add("Reelwick.json", manifestText)
            .add("Media/1-Interview.mov", "AAAAAAAA", true)
            .add("Media/2-voice.wav", "BBBB");
        mediaLink.close();
        // The manifest records 8 bytes for the first medium and the entry has 4, so the entry is
        // well formed as ZIP data and wrong only against the manifest.
        ZipBuilder shorter(f.work.file("short.reelwick"));
        shorter.add("Reelwick.json", manifestText)
            .add("Media/1-Interview.mov", "AAAA")
            .add("Media/2-voice.wav", "BBBB");
        shorter.close();
        ZipBuilder missing(f.work.file("missing.reelwick"));
        missing.add("Reelwick.json", manifestText).add("Media/2-voice.wav", "BBBB");
        missing.close();
    }
    for (const char* name : { "link.reelwick", "medialink.reelwick", "short.reelwick", "missing.reelwick" })
        EXPECT_EQ(
            messageOf([&] { readPackage(f.work.file(name).toStdString(), f.folder("c").toStdString()); }),
            damaged)
            << name;
}

TEST(Packages, ExportedZipsResolveMediaOnlyBesideTheTimeline)
{
    PackageFixture f;
    // Writes a real timeline XML in which the medium's path is replaced by `pathurl`, so the cases
    // differ in that path alone.
    auto xml = [&](const std::string& pathurl) {
        EditTimeline t("X", 25, 640, 360, { Lane { false, { shot(f.a, 0) } } });
        return QByteArray::fromStdString(writeXml(t, { { f.a, pathurl } }));
    };
    ZipBuilder zip(f.work.file("Export.zip"));
    zip.add("__MACOSX/Project/._Timeline.xml", "garbage")
        .add("Project/Timeline.xml", xml("Media/1-a b.mov"))
        .add("Project/Media/1-a b.mov", "VIDEO")
        .add("Project/Other.XML", xml("./Media/../Media/1-a b.mov"))
        .add("Project/Url.xml", xml("file:///Users/x/Project/Media/1-a b.mov"))
        .add("Project/Absolute.xml", xml("/Users/x/Project/Media/1-a b.mov"))
        .add("Project/Outside.xml", xml("../secret.mov"))
        .add("secret.mov", "SECRET");
    zip.close();
    auto timelines = readPackage(f.work.file("Export.zip").toStdString(), f.folder("out").toStdString());
    // Six entries end in .xml, in either case, and five are read: the one under __MACOSX is
    // skipped, and its "garbage" must not cause an error either.
    ASSERT_EQ(timelines.size(), 5u);
    const std::string extracted = f.work.file("out/0-1-a b.mov").toStdString();
    // The path is taken relative to the folder of the timeline: "Media/1-a b.mov" in
    // Project/Timeline.xml means the entry "Project/Media/1-a b.mov". The leading "0-" of the
    // extracted name is a counter that starts at zero.
    EXPECT_EQ(timelines[0].media()[0]->file, extracted);
    EXPECT_EQ(timelines[1].media()[0]->file, extracted); // the same entry, extracted once
    // A file URL and an absolute path stay unresolved, even though both end like an entry that is
    // in the archive.
    EXPECT_FALSE(timelines[2].media()[0]->file.has_value());
    EXPECT_FALSE(timelines[3].media()[0]->file.has_value());
    // "../secret.mov" from Project/ would lead to an entry that does exist at the top of the
    // archive; it stays unresolved because it lies above the timeline's own folder.
    EXPECT_FALSE(timelines[4].media()[0]->file.has_value());
    // Confirms that the unresolved media were not extracted either, since secret.mov would be
    // listed here.
    EXPECT_EQ(filesUnder(f.work.file("out")), QStringList { "0-1-a b.mov" });
}

TEST(Packages, DraftZipsIgnoreTimelinesFolders)
{
    PackageFixture f;
    auto files = writeDraft(f.timeline, { { f.a, "Media/1-Interview.mov" }, { f.b, "Media/2-voice.wav" } });
    ZipBuilder zip(f.work.file("Draft.zip"));
    // Packs the texts exactly as the draft writer returns them, including its copy under
    // "Timelines/", so reader and writer are tested against each other.
    for (const auto& [name, text] : files)
        zip.add(name, QByteArray::fromStdString(text));
    zip.add("Media/1-Interview.mov", "AAAAAAAA").add("Media/2-voice.wav", "BBBB");
    zip.close();
    auto timelines = readPackage(f.work.file("Draft.zip").toStdString(), f.folder("out").toStdString());
    ASSERT_EQ(timelines.size(), 1u); // the copy under "Timelines/" is not read
    EXPECT_EQ(timelines[0].media().size(), 2u);
    EXPECT_EQ(filesUnder(f.work.file("out")), (QStringList { "0-1-Interview.mov", "1-2-voice.wav" }));
}

TEST(Packages, LimitsAndLooseFiles)
{
    PackageFixture f;
    ZipBuilder many(f.work.file("many.zip"));
    // 65 tiny descriptions get the same refusal as one oversized description, so their number is
    // limited as well as their size.
    for (int i = 0; i < 65; ++i)
        many.add("t" + std::to_string(i) + ".xml", "<xmeml/>");
    many.close();
    EXPECT_EQ(
        messageOf([&] { readPackage(f.work.file("many.zip").toStdString(), f.folder("o").toStdString()); }),
        "format: Слишком большой файл описания проекта.");
    ZipBuilder none(f.work.file("none.zip"));
    // The draft lies under "Timelines/", where drafts are not looked for, so the archive counts as
    // having no project although a draft file name is present.
    none.add("readme.txt", "hello").add("Timelines/draft_info.json", "{}");
    none.close();
    EXPECT_EQ(
        messageOf([&] { readPackage(f.work.file("none.zip").toStdString(), f.folder("o").toStdString()); }),
        "format: В архиве нет монтажного проекта.");

    // The content is a meaningless "x", so the name alone has to bring up the advice to choose an
    // XML; "a.PRPROJ" shows that capitals make no difference.
    for (const char* name : { "a.drp", "a.PRPROJ", "a.drt", "a.fcpxml" })
        EXPECT_EQ(messageOf([&] {
            readPackage(f.work.write(name, "x").toStdString(), f.folder("o").toStdString());
        }),
            "format: Выберите Final Cut Pro 7 XML (.xml).");
    // An extension without special treatment falls through to the draft reader, hence a message
    // about JSON for a text file.
    EXPECT_EQ(messageOf([&] {
        readPackage(f.work.write("notes.txt", "plain").toStdString(), f.folder("o").toStdString());
    }),
        "format: Нужен открытый JSON-черновик CapCut Desktop.");
    // A loose manifest is just JSON: it goes to the draft reader.
    EXPECT_EQ(messageOf([&] {
        readPackage(f.work.write("Reelwick.json", R"({"format":"studio.reelwick.project"})").toStdString(),
            f.folder("o").toStdString());
    }),
        "format: Выберите draft_info.json или draft_content.json.");
    QString big = f.work.file("big.xml");
    QFile file(big);
    file.open(QIODevice::WriteOnly);
    // One byte over the limit, reached by resizing and not by writing text, so the file must be
    // refused for its size and not for its content.
    file.resize(descriptionLimit + 1);
    file.close();
    EXPECT_EQ(messageOf([&] { readPackage(big.toStdString(), f.folder("o").toStdString()); }),
        "format: Слишком большой файл описания проекта.");
    // The bytes FF and FE never occur in valid UTF-8, so the text cannot be decoded. The outcome
    // still has to be a FormatError and not some other exception.
    EXPECT_EQ(messageOf([&] {
        readPackage(
            f.work.write("bad.xml", "<xmeml>\xff\xfe</xmeml>").toStdString(), f.folder("o").toStdString());
    }),
        "format: ");
}

TEST(Packages, HostileArchivesNeverWriteOutsideTheFolder)
{
    PackageFixture f;
    auto xml = [&](const std::string& pathurl) {
        EditTimeline t("X", 25, 640, 360, { Lane { false, { shot(f.a, 0) } } });
        return QByteArray::fromStdString(writeXml(t, { { f.a, pathurl } }));
    };
    // `build` writes the archive to the path it is given, and `what` names the case in failure
    // messages.
    struct Case {
        const char* what;
        std::function<void(const QString&)> build;
        std::string expected; // "" = whatever happens, nothing lands outside; "fails" = some error
    } cases[] = {
        { "dot-dot entry",
            [&](const QString& p) {
                ZipBuilder z(p);
                // The path and the entry name the same place: "Media/.." returns to the top and
                // the next ".." leaves it, so both stand for "../evil.mov".
                z.add("T.xml", xml("Media/../../evil.mov")).add("../evil.mov", "E");
                z.close();
            },
            "" },
        { "absolute entry",
            [&](const QString& p) {
                ZipBuilder z(p);
                z.add("T.xml", xml("Media/x.mov")).add("/tmp/evil.mov", "E").add("Media/x.mov", "X");
                z.close();
            },
            "" },
        { "backslashes",
            [&](const QString& p) {
                ZipBuilder z(p);
                // "%5C" is a percent-encoded backslash, so the decoded path equals the entry name.
                // A reader that treats backslashes as separators would climb two levels from
                // Media.
                z.add("T.xml", xml("Media/..%5C..%5Cevil.mov")).add("Media/..\\..\\evil.mov", "E");
                z.close();
            },
            "" },
        { "link",
            [&](const QString& p) {
                ZipBuilder z(p);
                // For a link entry the data is the target path, so a reader that recreated the
                // link would point outside the folder.
                z.add("T.xml", xml("Media/x.mov")).add("Media/x.mov", "/etc/passwd", true);
                z.close();
            },
            "" },
        // An empty medium is one like any other: the writers pack them, so the readers take them.
        { "empty media",
            [&](const QString& p) {
                ZipBuilder z(p);
                z.add("T.xml", xml("Media/x.mov")).add("Media/x.mov", "");
                z.close();
            },
            "no error" },
        { "duplicate names",
            [&](const QString& p) {
                ZipBuilder z(p);
                z.add("T.xml", xml("Media/x.mov")).add("Media/x.mov", "FIRST").add("Media/y.mov", "OTHER");
                z.close();
                // Turns the second entry's name into the first one's. Both names are 11 characters
                // long, so the archive's structure stays intact while one name now leads to
                // "FIRST" and to "OTHER".
                ZipBuilder::patch(p, "Media/y.mov", "Media/x.mov");
            },
            "" },
        { "not a zip",
            [&](const QString& p) {
                QFile z(p);
                z.open(QIODevice::WriteOnly);
                // Begins with the signature of a ZIP local header, so a check of the first four
                // bytes would accept it; the failure has to come from opening the archive.
                z.write("PK\3\4 this is not really a zip");
            },
            "fails" },
        { "many tiny entries",
            [&](const QString& p) {
                ZipBuilder z(p);
                z.add("T.xml", xml("Media/x.mov"));
                // None of the 20000 entries is the medium that the timeline names, so extracting
                // by reference writes none of them.
                for (int i = 0; i < 20000; ++i)
                    z.add("Media/" + std::to_string(i), "x");
                z.close();
            },
            "" },
        { "size that lies",
            [&](const QString& p) {
                ZipBuilder z(p);
                z.add("T.xml", xml("Media/x.mov")).add("Media/x.mov", "0123456789");
                z.close();
                // ZIP headers hold the compressed and the uncompressed size side by side as
                // little-endian 32-bit numbers. The medium is 10 bytes, so 0a 00 00 00 appears
                // twice, and both become 11. The explicit length of 8 is needed because the bytes
                // contain zeros, which would otherwise end the string.
                ZipBuilder::patch(p, QByteArray("\x0a\x00\x00\x00\x0a\x00\x00\x00", 8),
                    QByteArray("\x0b\x00\x00\x00\x0b\x00\x00\x00", 8));
            },
            "fails" },
    };
    for (const auto& c : cases) {
        // A new sandbox for each case, so files left by one archive cannot be blamed on the next.
        TempFolder sandbox;
        QString archive = sandbox.file("in.zip");
        c.build(archive);
        QDir().mkpath(sandbox.file("out"));
        std::string outcome
            = messageOf([&] { readPackage(archive.toStdString(), sandbox.file("out").toStdString()); });
        if (c.expected == "fails") {
            EXPECT_NE(outcome, "no error") << c.what;
        } else if (!c.expected.empty()) {
            EXPECT_EQ(outcome, c.expected) << c.what;
        }
        // Lists the whole sandbox and not just "out", because a file that escaped by one level
        // would lie beside that folder. The archive itself belongs there and is taken off the
        // list.
        QStringList files = filesUnder(sandbox.path());
        files.removeAll("in.zip");
        for (const QString& file : files)
            EXPECT_TRUE(file.startsWith("out/")) << c.what << ": " << file.toStdString();
        // This is where "../evil.mov" lands when it is resolved from "out".
        EXPECT_FALSE(QFile::exists(sandbox.file("evil.mov"))) << c.what;
    }
}

TEST(Packages, NamesAtTheFileSystemLimitPackAndUnpackInEveryFormat)
{
    PackageFixture f;
    std::string russian, chinese;
    // "ж" takes 2 bytes in UTF-8 and "视" takes 3, so 123 and 82 of them both make 246 bytes, or
    // 250 with the extension. That is within the usual limit of 255, but a prefix such as
    // "native-0-" brings it to 259, so the extracted name has to be shortened.
    for (int i = 0; i < 123; ++i)
        russian += "ж";
    for (int i = 0; i < 82; ++i)
        chinese += "视";
    f.a->name = russian + ".mov";
    f.b->name = chinese + ".wav";
    for (Destination destination : { Destination::native, Destination::premiere, Destination::capcut }) {
        // The native package is named .zip as well; its manifest still has it read as native.
        const QString package = f.work.file(QString("Long-%1.zip").arg(int(destination)));
        await(packProject(f.timeline, destination, package));
        const QString out = f.folder(QString("out-%1").arg(int(destination)));
        auto timelines = await(unpackProject(package, out));
        ASSERT_EQ(timelines.size(), 1u) << int(destination);
        for (const MediumRef& m : timelines[0].allMedia()) {
            ASSERT_TRUE(m->file.has_value()) << m->name;
            const std::string name = std::filesystem::path(*m->file).filename().string();
            // size() counts bytes, which is what the file system limits, and not characters.
            EXPECT_LE(name.size(), 255u) << name;
            EXPECT_TRUE(QFile::exists(QString::fromStdString(*m->file)));
        }
        if (destination == Destination::native) {
            // Only the file on disk is shortened: the manifest keeps the medium's full name.
            EXPECT_EQ(timelines[0].allMedia()[0]->name, russian + ".mov");
            EXPECT_EQ(timelines[0].allMedia()[1]->name, chinese + ".wav");
        }
    }
    // "clip.mov" is 8 bytes, so prefixes of 0, 1 and 10 bytes give 8, 9 and 18, the last cut to
    // 12. The limit holds even when the prefix alone nearly fills it.
    for (std::size_t size : { 0u, 1u, 10u })
        EXPECT_EQ(fittedFileName(std::string(size, 'p'), "clip.mov", 12).size(),
            std::min<std::size_t>(size + 8, 12));
    // Prefix and extension take 2 + 4 of the 12 bytes, and the remaining 6 hold three letters of 2
    // bytes. With 11 bytes there is room for 5, so two letters fit and the result is 10 bytes
    // long.
    EXPECT_EQ(fittedFileName("1-", "жжжжж.mov", 12), "1-жжж.mov");
    EXPECT_EQ(fittedFileName("1-", "жжжжж.mov", 11), "1-жж.mov") << "never half a character";
    // Without an extension to keep, the end of the name is cut: 2 bytes of prefix and 8 of the
    // name.
    EXPECT_EQ(fittedFileName("1-", "name-without-extension", 10), "1-name-wit");
    EXPECT_EQ(fittedFileName("", "short.mov"), "short.mov");
}

TEST(Packages, ABombIsRefusedBeforeItsMediaAreWritten)
{
    TempFolder work;
    // 64 MiB of zeros that deflate to about 64 KiB, with a manifest that tells the truth about them.
    const QByteArray zeros(64 << 20, '\0');
    // The hash is computed from the real data, so neither a wrong checksum nor a wrong size can be
    // what causes the refusal.
    const std::string hash
        = QCryptographicHash::hash(zeros, QCryptographicHash::Sha256).toHex().toStdString();
    // Written by hand to match the entry exactly: 67108864 bytes is 64 << 20. If the size of the
    // zeros changes, this number must change with it.
    const std::string manifest
        = R"({"format":"studio.reelwick.project","version":1,"timeUnit":"microseconds",)"
          R"("name":"Bomb","fps":25.0,"width":640,"height":360,"grade":[0,0,0,0],"project":{},)"
          R"("warnings":[],"assets":[{"id":0,"path":"Media/1-zeros.mov","name":"zeros.mov",)"
          R"("duration":1000000,"width":640,"height":360,"fps":25.0,"bytes":67108864,"sha256":")"
        + hash
        + R"("}],"originals":{},"tracks":[{"type":"video","clips":[{"asset":0,"start":0,"length":1000000,)"
          R"("source":0,"span":1000000,"volume":1.0,"channel":1}]}]})";
    const QString package = work.file("Bomb.reelwick");
    ZipBuilder bomb(package);
    // The fourth argument has the entry deflated and not stored; stored zeros would make an
    // archive of 64 MiB and nothing would expand.
    bomb.add("Reelwick.json", QByteArray::fromStdString(manifest))
        .add("Media/1-zeros.mov", zeros, false, true);
    bomb.close();
    // Guards the test itself: unless the archive is under 1 MiB, the data was not compressed and
    // the checks below would prove nothing about expansion.
    ASSERT_LT(QFileInfo(package).size(), 1 << 20);

    QDir().mkpath(work.file("out"));
    EXPECT_EQ(
        messageOf([&] { readPackage(package.toStdString(), work.file("out").toStdString()); }), damaged);
    EXPECT_EQ(filesUnder(work.file("out")), QStringList {}) << "nothing was written";

    // The same media in an export for another editor are refused the same way.
    const QString exported = work.file("Bomb.zip");
    ZipBuilder other(exported);
    other
        .add("Timeline.xml",
            "<?xml version=\"1.0\"?><xmeml "
            "version=\"4\"><sequence><rate><timebase>25</timebase></rate><media><video>"
            "<track><clipitem><start>0</start><end>25</end><file "
            "id=\"f\"><pathurl>Media/zeros.mov</pathurl></file>"
            "</clipitem></track></video></media></sequence></xmeml>")
        .add("Media/zeros.mov", zeros, false, true);
    other.close();
    QDir().mkpath(work.file("out2"));
    // Accepts any error, because an export has no manifest to be damaged. The empty folder checked
    // next is the stronger requirement.
    EXPECT_NE(
        messageOf([&] { readPackage(exported.toStdString(), work.file("out2").toStdString()); }), "no error");
    EXPECT_EQ(filesUnder(work.file("out2")), QStringList {});
}

TEST(Packages, ALooseXmlFindsItsMediaWhereTheyLieOrElseBesideIt)
{
    TempFolder work;
    auto there = medium(work.write("elsewhere/there.mov", "T"), "there.mov");
    auto beside = medium(work.write("project/beside.mov", "B"), "beside.mov");
    // Uses file() and not write(), so this medium exists nowhere on disk.
    auto gone = medium(work.file("gone.mov"), "gone.mov");
    EditTimeline t("Loose", 25, 640, 360, { Lane { false, { shot(there, 0), shot(beside, 1'000'000), shot(gone, 2'000'000) } } });
    // The three paths cover the order of the search: the first is valid as it stands, the second
    // is wrong but a file of that name lies in the XML's folder, and the third is found in neither
    // place.
    const QString xml = work.write("project/Cut.xml",
        QByteArray::fromStdString(writeXml(t, { { there, *there->file }, { beside, "/moved/away/beside.mov" }, { gone, "/moved/gone.mov" } })));
    // The extraction folder is never created, since a loose XML has nothing to unpack and its
    // media are used where they lie.
    const auto timelines = await(unpackProject(xml, work.file("unused")));
    const auto media = timelines.at(0).media();
    ASSERT_EQ(media.size(), 3u);
    EXPECT_EQ(media[0]->file, *there->file) << "where its path points";
    EXPECT_EQ(media[1]->file, work.file("project/beside.mov").toStdString()) << "beside the list";
    EXPECT_FALSE(media[2]->file) << "left to be located";
}

TEST(Packages, EveryFormatKeepsShotsThatOverlapInALane)
{
    // Overlaps as a dissolve read as a cut leaves them, on a picture lane and a sound lane.
    TempFolder work;
    auto a = medium(work.write("media/a.mov", "AAAA"), "a.mov");
    auto b = medium(work.write("media/b.mov", "BBBB"), "b.mov");
    // Ten seconds of material, so every shot below stays within its medium.
    a->duration = b->duration = 10'000'000;
    EditTimeline timeline("Overlaps", 25, 640, 360,
        { Lane { false, { shot(a, 0, 2'000'000, 0), shot(b, 1'000'000, 2'000'000, 0), shot(a, 2'400'000, 1'600'000, 0) } },
            Lane { true, { shot(a, 0, 2'000'000), shot(b, 1'200'000, 800'000) } } });
    // A multiset of start and length ignores lanes and order, which a format may change to make
    // room for overlaps, yet still notices a lost or doubled shot.
    std::multiset<std::pair<std::int64_t, std::int64_t>> placed;
    for (const Shot* each : timeline.shots())
        placed.insert({ each->start, each->length });
    std::int64_t moved = 0;
    // On the picture lane the shots cover 0 to 2 s, 1 to 3 s and 2.4 to 4 s: moving the middle one
    // is enough, as the third starts after the first has ended. On the sound lane the second shot
    // starts at 1.2 s, inside the first. That makes two moves.
    withoutOverlaps(timeline, &moved);
    EXPECT_EQ(moved, 2);

    for (Destination destination : { Destination::premiere, Destination::resolve, Destination::capcut,
             Destination::shotcut, Destination::kdenlive, Destination::otio, Destination::edl }) {
        SCOPED_TRACE(int(destination));
        // The extension depends on the timeline as well as on the destination: edits that fit one
        // list are saved as .edl, otherwise as a ZIP of several lists.
        const std::string extension = destination == Destination::otio ? ".otio"
            : destination == Destination::edl && fitsOneEdl(timeline) ? ".edl"
                                                                        : ".zip";
        const auto output = work.fsPath("out-" + std::to_string(int(destination)) + extension);
        writePackage(timeline, destination, output);
        const auto folder = work.fsPath("read-" + std::to_string(int(destination)));
        std::filesystem::create_directories(folder);
        // Collected across all the timelines that come back, since a ZIP of lists is read as one
        // timeline for each list.
        std::multiset<std::pair<std::int64_t, std::int64_t>> read;
        for (const EditTimeline& back : readPackage(output, folder, ReadOptions { 25.0 })) {
            // Each list of a ZIP of lists starts at its own first record time, an hour in.
            const std::int64_t offset = destination == Destination::edl ? *back.timecodeStart - 3'600'000'000 : 0;
            // 3'600'000'000 microseconds is one hour. A list whose first record time is 1 h 1 s
            // gives an offset of 1'000'000, so its shot at 0 is compared as starting at 1 s, its
            // place in the full timeline.
            for (const Shot* each : back.shots())
                read.insert({ offset + each->start, each->length });
        }
        EXPECT_EQ(read, placed) << "every shot, where it was";
    }
}

TEST(Packages, AProjectMovesThroughEveryFormatAndBackWithEveryShot)
{
    // Each format read back is saved to every other and read again: no shot is lost on the way.
    TempFolder work;
    auto a = medium(work.write("media/a.mov", "AAAA"), "a.mov");
    auto voice = medium(work.write("media/voice.wav", "WWWW"), "voice.wav");
    a->duration = voice->duration = 10'000'000;
    voice->kind = MediumKind::sound;
    // A sound has no picture size, so the helper's 640 by 360 is cleared.
    voice->width = voice->height = 0;
    // A dissolve of 4 + 4 frames into the second shot, which starts 2 s into its source.
    Shot dissolved = shot(a, 1'000'000, 2'000'000, 0);
    // Starting 2 s into a 10 s medium leaves material ahead of the in point, and the first shot
    // uses only its first second, so both sides of the cut have frames for the dissolve.
    dissolved.source = 2'000'000;
    dissolved.transitionIn = Transition { TransitionKind::dissolve, 160'000, 160'000 };
    // The last picture fades out over 10 frames.
    Shot fading = shot(a, 4'000'000, 1'000'000, 0);
    fading.fadeOut = Fade { 400'000 };
    const EditTimeline timeline("Through", 25, 640, 360,
        { Lane { false, { shot(a, 0, 1'000'000, 0), dissolved, fading } },
            Lane { true, { shot(voice, 0, 3'000'000), shot(a, 3'000'000, 2'000'000) } } });
    // The formats whose saves keep a dissolve, and a fade.
    auto keepsDissolves = [](Destination destination) { return destination != Destination::capcut; };
    auto keepsFades = [](Destination destination) { return destination != Destination::capcut && destination != Destination::edl; };
    // Nine formats give nine first saves and 81 second ones, the pairs of a format with itself
    // included.
    const Destination all[] = { Destination::native, Destination::premiere, Destination::resolve, Destination::capcut,
        Destination::shotcut, Destination::kdenlive, Destination::otio, Destination::otioz, Destination::edl };
    auto extension = [](Destination destination) {
        return destination == Destination::native ? ".reelwick"
            : destination == Destination::otio    ? ".otio"
            : destination == Destination::otioz   ? ".otioz"
            : destination == Destination::edl     ? ".edl"
                                                  : ".zip";
    };
    // Gives every save its own file name and folder, so no read can pick up the media of an
    // earlier step.
    int step = 0;
    // Writes `from` as `destination` and reads it back.
    auto through = [&](const EditTimeline& from, Destination destination) {
        const std::string name = "step-" + std::to_string(++step);
        const auto output = work.fsPath(name + extension(destination));
        writePackage(from, destination, output);
        std::filesystem::create_directories(work.fsPath(name));
        std::vector<EditTimeline> read = readPackage(output, work.fsPath(name), ReadOptions { 25.0 });
        // ASSERT_EQ is not possible here: it returns without a value, and this lambda returns a
        // timeline.
        EXPECT_EQ(read.size(), 1u);
        return read.front();
    };
    for (Destination first : all) {
        // The first save is made once and reused for all nine second formats, so `once` must stay
        // unchanged in the inner loop.
        const EditTimeline once = through(timeline, first);
        for (Destination second : all) {
            SCOPED_TRACE(std::to_string(int(first)) + " then " + std::to_string(int(second)));
            const EditTimeline twice = through(once, second);
            // Counts shots over all lanes, so a format may add or reorder lanes but must bring
            // back all five shots.
            EXPECT_EQ(twice.shots().size(), timeline.shots().size());
            // The picture lane (Kdenlive lists its sound tracks first).
            const auto pictures = std::find_if(twice.lanes.begin(), twice.lanes.end(), [](const Lane& lane) { return !lane.audio; });
            ASSERT_NE(pictures, twice.lanes.end());
            // Both formats have to keep dissolves: once the first has dropped it, the second
            // cannot bring it back.
            if (keepsDissolves(first) && keepsDissolves(second)) {
                const auto kept = std::find_if(pictures->shots.begin(), pictures->shots.end(),
                    [](const Shot& each) { return each.transitionIn.has_value(); });
                // Must stop the test, since the iterator is dereferenced right after. The start is
                // compared as well, so a dissolve that ended up on another shot does not pass.
                ASSERT_NE(kept, pictures->shots.end()) << "the dissolve is kept";
                EXPECT_EQ(kept->transitionIn, dissolved.transitionIn);
                EXPECT_EQ(kept->start, dissolved.start);
            }
            if (keepsFades(first) && keepsFades(second)) {
                const auto faded = std::find_if(pictures->shots.begin(), pictures->shots.end(),
                    [](const Shot& each) { return each.fadeOut.length > 0; });
                ASSERT_NE(faded, pictures->shots.end()) << "the fade is kept";
                EXPECT_EQ(faded->fadeOut.length, fading.fadeOut.length);
                EXPECT_EQ(faded->start, fading.start);
            }
            // Catches a format that keeps the shot but loses the link to its media file after two
            // moves.
            for (const MediumRef& medium : twice.media())
                EXPECT_TRUE(medium->file) << medium->name << " is found again";
        }
    }
}

// What a save leaves out of the dissolves, dips and fades, by the editor it is for: Shotcut and
// Kdenlive keep dissolves, fades and dips through black (Shotcut no fade where a dissolve holds the
// shot's end), an edit list dissolves only, CapCut none; the others keep all of them.
TEST(SavingLosses, EachEditorLeavesOutTheTransitionsAndFadesItCannotHold)
{
    // No such file is needed: losses are worked out from the timeline alone, and nothing is
    // written or opened.
    auto m = medium("/media/a.mp4", "a.mp4");
    Lane lane { false, { shot(m, 0), shot(m, 1'000'000), shot(m, 2'000'000), shot(m, 3'000'000) } };
    lane.shots[1].transitionIn = Transition { TransitionKind::dissolve, 200'000, 200'000 };
    // The fourth value gives the dip a colour of its own. Without it, as on the last shot, the dip
    // goes through black, which some editors can hold as a pair of fades.
    lane.shots[2].transitionIn = Transition { TransitionKind::dip, 200'000, 200'000, 0xffffffff };
    lane.shots[2].fadeOut = Fade { 400'000 };
    lane.shots[1].fadeIn = Fade { 200'000 }; // where the dissolve holds its head
    lane.shots[3].transitionIn = Transition { TransitionKind::dip, 200'000, 200'000 }; // through black: fades
    const EditTimeline timeline("Ends", 25, 640, 360, { lane });
    struct Case {
        Destination destination;
        std::int64_t transitions, fades;
    };
    // The timeline has three transitions (a dissolve, a coloured dip, a black dip) and two fades.
    // CapCut loses all five. Shotcut loses the coloured dip and the fade in under the dissolve,
    // Kdenlive only the coloured dip. An edit list loses both dips and both fades, and the other
    // three lose nothing.
    for (const Case& c : { Case { Destination::capcut, 3, 2 }, Case { Destination::shotcut, 1, 1 }, Case { Destination::kdenlive, 1, 0 },
             Case { Destination::edl, 2, 2 }, Case { Destination::premiere, 0, 0 }, Case { Destination::otio, 0, 0 },
             Case { Destination::native, 0, 0 } }) {
        SCOPED_TRACE(int(c.destination));
        const LossTally losses = savingLosses(timeline, c.destination);
        EXPECT_EQ(losses.count(Loss::transition), c.transitions);
        EXPECT_EQ(losses.count(Loss::fade), c.fades);
    }
}
