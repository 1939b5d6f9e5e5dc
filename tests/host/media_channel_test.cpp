/*
 * Exercises the host's message channels end to end: test media is made with FFmpeg, a request goes
 * through the messenger, and the reply and the files on disk are measured. Requests are built by
 * the small helpers at the top and sent by a fixture that turns the asynchronous reply into a
 * return value. Rendered results are judged by duration, stream, pixel or decoded checksum rather
 * than by file bytes, since encoders may write the same pictures differently. A few tests bypass
 * the channel and look at the computed preview times or FFmpeg arguments, where a wrong plan shows
 * more clearly than in a finished movie. Each test works in its own temporary folder, so ffmpeg,
 * ffprobe-style probing and pgrep are the outside tools it depends on.
 */
#include "graded_export.h"
#include "media_probe.h"
#include "movie_editor.h"
#include "project_documents.h"

#include "async.h"
#include "host_channels.h"
#include "media.h"
#include "temp_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace reelwick;
using namespace reelwick::host;
using reelwick::testing::decodedChecksums;
using reelwick::testing::firstStream;
using reelwick::testing::probe;
using reelwick::testing::TempFolder;

namespace {

// Adds blocking calls to the shared host fixture. The messenger, the document intake and the
// editor that the tests reach through it come from the base.
struct Channels : reelwick::testing::HostChannels {

    // Sends as the host side would and waits until the callback has filled in the reply, for at
    // most 120 seconds because an export has to finish within that time.
    Reply call(const QString& channel, const QString& method, Value argument = {})
    {
        std::optional<Reply> reply;
        messenger.send(
            Side::Host, channel, { method, std::move(argument) }, [&](const Reply& r) { reply = r; });
        EXPECT_TRUE(reelwick::testing::waitUntil([&] { return reply.has_value(); }, 120000));
        // A timeout has already been recorded as a failure; notImplemented stands in for the
        // missing reply so that the caller can go on without touching an empty optional.
        return reply.value_or(Reply::notImplemented());
    }
    Reply media(const QString& method, Value argument = {})
    {
        return call("studio/movie-editor", method, std::move(argument));
    }
};

// Builds the argument of "export". The matrix travels as a flat list of reals in row order, and a
// duration of 0 is what tests send when the edit's own length plays no part.
Value exportArgument(const QString& source, const QString& target, Value::List clips,
    const ColorMatrix& matrix = identityMatrix, std::int64_t duration = 0)
{
    Value::List numbers;
    for (double v : matrix)
        numbers.emplace_back(v);
    return Value(Value::Map { { "source", Value(source) }, { "target", Value(target) },
        { "duration", Value(duration) }, { "clips", Value(std::move(clips)) },
        { "matrix", Value(std::move(numbers)) } });
}

// One piece of the source, from a to b in milliseconds. It plays for (b - a) / speed, so cut(5000,
// 6000, 0.5) fills two seconds of the export.
Value cut(std::int64_t a, std::int64_t b, double speed, bool muted = false)
{
    return Value(Value::Map { { "a", Value(a) }, { "b", Value(b) }, { "speed", Value(speed) },
        { "muted", Value(muted) }, { "sourceMin", Value(std::int64_t(0)) } });
}

// The mean difference of two pictures' grey levels, 0 to 255.
double difference(const QImage& a, const QImage& b)
{
    double total = 0;
    // The bounds come from the first picture, so the second must be at least as large.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            total += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
    return total / (a.width() * a.height());
}

} // namespace

TEST(MediaChannel, FrameRates)
{
    TempFolder folder;
    Channels c;
    auto rate = [&](const QString& file) { return c.media("frameRate", Value(file)); };
    Reply pal = rate(reelwick::testing::makeMedia(folder.file("25.mp4"), { .seconds = 1, .audio = false }));
    ASSERT_EQ(pal.kind, Reply::Kind::Value);
    // Compared exactly, without a tolerance: a whole rate has to come back as that very number.
    EXPECT_EQ(*pal.value.asReal(), 25.0);
    Reply ntsc = rate(reelwick::testing::makeMedia(
        folder.file("2997.mp4"), { .seconds = 1, .rate = "29.97", .audio = false }));
    // This is 29.97 rounded to a 32-bit float and widened to a double again. The exact comparison
    // therefore fails if the rate is passed on in full double precision.
    EXPECT_EQ(*ntsc.value.asReal(), 29.969999313354492);
    // A file without pictures and a file that is no media at all both answer with a null value,
    // which is an ordinary reply and not an error.
    EXPECT_TRUE(rate(reelwick::testing::makeMedia(folder.file("a.m4a"), { .seconds = 1, .video = false }))
                    .value.isNull());
    EXPECT_TRUE(rate(folder.write("junk.mp4", "junk")).value.isNull());
    // A number where a path is expected counts as an unknown call.
    EXPECT_EQ(c.media("frameRate", Value(3)).kind, Reply::Kind::NotImplemented);
}

TEST(MediaChannel, PreviewStripsTakeExactTimes)
{
    // The range is split into equal parts and each time is the middle of its part: 2000 ms in 10
    // parts gives steps of 200, so the first is 1000 + 100 and the last 3000 - 100.
    EXPECT_EQ(previewTimes(1000, 3000, 10),
        (std::vector<double> { 1100, 1300, 1500, 1700, 1900, 2100, 2300, 2500, 2700, 2900 }));
    // 2400 ms in 12 parts are again 200 ms each, so the ends are 100 and 2300. Neither the very
    // first nor the very last instant is asked for.
    EXPECT_DOUBLE_EQ(previewTimes(0, 2400, 12)[0], 100);
    EXPECT_DOUBLE_EQ(previewTimes(0, 2400, 12)[11], 2300);

    TempFolder folder;
    Channels c;
    QString clip = reelwick::testing::makeMedia(
        folder.file("clip.mp4"), { .seconds = 3, .width = 640, .height = 360, .audio = false });
    // The shape of the argument decides the count, not the method's name: a bare path gives 12
    // pictures and a map gives 10, even when the map leaves out start and end.
    for (const auto& [method, argument, count] :
        { std::tuple { "thumbnails", Value(clip), 12 }, std::tuple { "shotThumbnails", Value(clip), 12 },
            std::tuple { "shotThumbnails",
                Value(
                    Value::Map { { "path", Value(clip) }, { "start", Value(1000) }, { "end", Value(3000) } }),
                10 },
            std::tuple { "thumbnails", Value(Value::Map { { "path", Value(clip) } }), 10 } }) {
        Reply reply = c.media(method, argument);
        ASSERT_EQ(reply.kind, Reply::Kind::Value) << method;
        ASSERT_EQ(reply.value.asList()->size(), std::size_t(count)) << method;
        for (const Value& entry : *reply.value.asList()) {
            ASSERT_NE(entry.asBytes(), nullptr) << method;
            QImage picture = QImage::fromData(*entry.asBytes(), "JPG");
            // The 640 by 360 clip is scaled to a width of 144 with its proportions kept: 144 * 360
            // / 640 = 81.
            EXPECT_EQ(picture.width(), 144);
            EXPECT_EQ(picture.height(), 81);
        }
    }
    // An unreadable file still gives a strip of the full length with null in each place, so the
    // receiver can lay out its row without a special case.
    Reply broken = c.media("thumbnails", Value(folder.write("junk.mp4", "junk")));
    ASSERT_EQ(broken.value.asList()->size(), 12u);
    for (const Value& entry : *broken.value.asList())
        EXPECT_TRUE(entry.isNull());
    // A map must name a path; a start alone is not enough to answer.
    EXPECT_EQ(
        c.media("thumbnails", Value(Value::Map { { "start", Value(1) } })).kind, Reply::Kind::NotImplemented);
}

TEST(MediaChannel, PreviewsDecodeTheExactFrameNotTheNearestKeyFrame)
{
    // A clip whose frames show their own number: one key frame only, so seeking alone would give frame 0.
    TempFolder folder;
    QString clip = folder.file("numbers.mp4");
    // Frame N is painted with the level 5 * N. Ten frames a second for four seconds make 40
    // frames, so the brightest is 195 and no two frames share a level. Quantizer 0 keeps the
    // encoder from blurring neighbouring levels together.
    reelwick::testing::runFFmpeg({ "-f", "lavfi", "-i",
        "color=c=black:size=160x120:rate=10:duration=4,format=gray", "-vf", "geq=lum='N*5'", "-c:v",
        "libx264", "-preset", "ultrafast", "-qp", "0", "-g", "1000", "-pix_fmt", "yuv420p", clip });
    // Ten pictures over 0 to 4000 ms: parts of 400 ms, taken at their middles.
    auto pictures = previewPictures(clip, { 10, 0, 4000 });
    ASSERT_EQ(pictures.size(), 10u);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        ASSERT_TRUE(pictures[i].has_value());
        QImage image = QImage::fromData(*pictures[i], "JPG");
        // For i = 0 this is 200 / 100 = frame 2, level 10; for i = 9 it is 3800 / 100 = frame 38,
        // level 190.
        int expectedFrame = int((200 + 400 * i) / 100); // the frame shown at 200, 600, … 3800 ms
        // The tolerance of 3 leaves room for JPEG loss but is smaller than the step of 5 between
        // neighbours, so being one frame off fails.
        EXPECT_NEAR(qGray(image.pixel(image.width() / 2, image.height() / 2)), expectedFrame * 5, 3) << i;
    }
}

// Refusals come in two kinds with the same code. An argument of the wrong shape is refused with an
// empty message, an edit that does not suit its source with a text.
TEST(MediaChannel, ExportRefusesMalformedEdits)
{
    TempFolder folder;
    Channels c;
    QString source = folder.file("s.mp4");
    QString target = folder.file("t.mp4");
    // Rows of the matrix hold five numbers, so nineteen cannot fill them.
    Value::List nineteen;
    for (int i = 0; i < 19; ++i)
        nineteen.emplace_back(0.0);
    Value withNineteen(Value::Map { { "source", Value(source) }, { "target", Value(target) },
        { "clips", Value(Value::List { cut(0, 1000, 1) }) }, { "matrix", Value(nineteen) } });
    // The end of the cut arrives as text; it must not be converted to a number silently.
    Value textInClip = exportArgument(source, target,
        { Value(Value::Map { { "a", Value(0) }, { "b", Value("1000") }, { "speed", Value(1.0) } }) });
    // Element 4 is the offset of the first row. An infinite one has the right type and the right
    // place, so the values themselves have to be checked as well.
    ColorMatrix infinite = identityMatrix;
    infinite[4] = INFINITY;
    // The source has not been made yet, so these refusals must come from the argument alone. An
    // empty list of clips and a missing argument belong here too.
    for (const Value& bad : { withNineteen, exportArgument(source, target, {}), textInClip,
             exportArgument(source, target, { cut(0, 1000, 1) }, infinite), Value("not a map"), Value() }) {
        Reply reply = c.media("export", bad);
        EXPECT_EQ(reply.kind, Reply::Kind::Error);
        EXPECT_EQ(reply.code, "invalidEdit");
        EXPECT_TRUE(reply.message.isEmpty());
    }
    // From here the source is a real clip of two seconds, which leaves the cut itself as the
    // reason to refuse.
    reelwick::testing::makeMedia(source, { .seconds = 2 });
    // In turn: a speed that is not offered, a cut of no length, a start before zero, and a cut
    // lying wholly beyond the two seconds of the source.
    for (const Value& invalid :
        { cut(0, 1000, 1.25), cut(1000, 1000, 1), cut(-5, 1000, 1), cut(5000, 6000, 1) }) {
        Reply reply = c.media("export", exportArgument(source, target, { invalid }));
        EXPECT_EQ(reply.code, "invalidEdit");
        EXPECT_FALSE(reply.message.isEmpty());
    }
    // None of the refused requests may leave a file behind, since an existing target blocks a
    // later export.
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(c.media("rotate", Value(1)).kind, Reply::Kind::NotImplemented);
}

TEST(MediaChannel, ExportPlaysCutsAtTheirSpeedsAndMutesWhatIsMuted)
{
    TempFolder folder;
    Channels c;
    QString source = reelwick::testing::makeMedia(folder.file("s.mp4"), { .seconds = 8 });
    QString target = folder.file("out.mp4");
    Reply reply = c.media(
        "export", exportArgument(source, target, { cut(0, 2000, 2.0), cut(5000, 6000, 0.5, true) }));
    // 2000 ms at double speed play for 1 s and 1000 ms at half speed for 2 s, hence the 3 seconds
    // expected below. The tolerance is a little over one frame at 25 frames a second.
    ASSERT_EQ(reply.kind, Reply::Kind::Value) << reply.message.toStdString();
    QJsonObject info = probe(target);
    EXPECT_NEAR(info["format"].toObject()["duration"].toString().toDouble(), 3.0, 0.045);
    EXPECT_TRUE(!firstStream(info, "audio").isEmpty());

    // The second cut is muted: its 2 seconds are silence.
    QProcess volume;
    // The muted cut fills 1.0 to 3.0 s of the export. Measuring 1.8 s from 1.1 stays a tenth of a
    // second clear of both edges, where sound of the first cut could leak in.
    volume.start("ffmpeg",
        { "-hide_banner", "-ss", "1.1", "-i", target, "-t", "1.8", "-af", "volumedetect", "-f", "null",
            "-" });
    volume.waitForFinished(60000);
    // FFmpeg writes its log, and with it the report of volumedetect, to standard error.
    QString report = QString::fromUtf8(volume.readAllStandardError());
    // This is what volumedetect reports when all 16-bit samples are zero; a track that is merely
    // quiet gives a higher figure.
    EXPECT_TRUE(report.contains("max_volume: -91.0 dB")) << report.right(300).toStdString();

    Reply again = c.media("export", exportArgument(source, target, { cut(0, 1000, 1) }));
    // The edit itself is fine here, so the code is "export" and not "invalidEdit". The file
    // already there is not overwritten.
    EXPECT_EQ(again.code, "export"); // the target exists
}

TEST(MediaChannel, TheGradeIsAppliedToEveryFrame)
{
    TempFolder folder;
    Channels c;
    QString red = folder.file("red.mp4");
    // Lossless, so that the colour going into the grade is not already shifted by the test clip's
    // own encoding.
    reelwick::testing::makeMedia(red, { .seconds = 1, .width = 64, .height = 64, .audio = false, .colour = "red", .lossless = true });
    // The black-and-white preset: contrast 0.12, saturation -1.
    ColorMatrix blackAndWhite = colorMatrix(Grade { 0.12, 0, -1, 0 });
    QString target = folder.file("grey.mp4");
    Reply reply = c.media("export", exportArgument(red, target, { cut(0, 1000, 1) }, blackAndWhite, 1000));
    ASSERT_EQ(reply.kind, Reply::Kind::Value) << reply.message.toStdString();
    QString frame = folder.file("frame.png");
    reelwick::testing::runFFmpeg({ "-ss", "0.5", "-i", target, "-frames:v", "1", frame });
    QImage image(frame);
    // The centre of the 64 by 64 picture, away from its edges.
    QRgb pixel = image.pixel(32, 32);
    // With the saturation at -1 the three channels must meet at one level. The tolerance covers
    // the conversion to video colours and back.
    EXPECT_NEAR(qRed(pixel), 48, 4);
    EXPECT_NEAR(qGreen(pixel), 48, 4);
    EXPECT_NEAR(qBlue(pixel), 48, 4);
    EXPECT_FALSE(!firstStream(probe(target), "audio")
                      .isEmpty()); // a source without sound gives an export without sound

    // White through the "Кино" preset stays as bright as the matrix says: the offset is summed before
    // the clamp (a clamp first made it 228, and every level above about 216 one flat grey).
    QString white = folder.file("white.mp4");
    reelwick::testing::makeMedia(white, { .seconds = 1, .width = 64, .height = 64, .audio = false, .colour = "white", .lossless = true });
    // The preset is taken by its position in the table. The expected levels are computed from the
    // same matrix, so they follow if its numbers change.
    const ColorMatrix film = colorMatrix(gradePresets[3].grade);
    QString filmTarget = folder.file("film.mp4");
    reply = c.media("export", exportArgument(white, filmTarget, { cut(0, 1000, 1) }, film, 1000));
    ASSERT_EQ(reply.kind, Reply::Kind::Value) << reply.message.toStdString();
    QString filmFrame = folder.file("film.png");
    reelwick::testing::runFFmpeg({ "-ss", "0.5", "-i", filmTarget, "-frames:v", "1", filmFrame });
    const QRgb bright = QImage(filmFrame).pixel(32, 32);
    const int got[3] = { qRed(bright), qGreen(bright), qBlue(bright) };
    for (int row = 0; row < 3; ++row) {
        // White has 255 in each channel, so a row gives the sum of its three colour factors times
        // 255, plus its offset. With factors summing to 1.1 and an offset of -20 that is 280.5 -
        // 20 = 260.5, clamped to 255; clamping before the offset would give 235.
        const double expected = std::clamp(
            (film[5 * row] + film[5 * row + 1] + film[5 * row + 2]) * 255 + film[5 * row + 4], 0.0, 255.0);
        EXPECT_NEAR(got[row], expected, 3) << "row " << row; // through 4:2:0 H.264 and back
    }
}

TEST(MediaChannel, StagingFoldersLieBesideTheChosenFile)
{
    TempFolder folder;
    Channels c;
    Reply reply = c.call("studio/export", "stagingDirectory", Value(folder.file("Movie.mp4")));
    ASSERT_EQ(reply.kind, Reply::Kind::Value);
    QString staging = *reply.value.asText();
    EXPECT_TRUE(QDir(staging).exists());
    EXPECT_TRUE(QDir(staging).isEmpty());
    // Equal device numbers mean that both folders are on one file system, where a finished movie
    // can be moved into place by a rename instead of a copy.
    struct stat chosen {
    }, made {};
    ::stat(folder.path().toUtf8().constData(), &chosen);
    ::stat(staging.toUtf8().constData(), &made);
    EXPECT_EQ(chosen.st_dev, made.st_dev);
    EXPECT_EQ(QFileInfo(staging).absolutePath(), folder.path());
    // Asking again for the same file gives another folder, so two exports to one name do not share
    // their working files.
    EXPECT_NE(
        c.call("studio/export", "stagingDirectory", Value(folder.file("Movie.mp4"))).value, reply.value);

    // Missing parent folders are not created on the way: the request fails with a text meant for
    // the user.
    Reply failed
        = c.call("studio/export", "stagingDirectory", Value(folder.file("missing/folder/Movie.mp4")));
    EXPECT_EQ(failed.code, "export");
    EXPECT_EQ(failed.message, "Не удалось подготовить папку для ролика.");
    EXPECT_EQ(c.call("studio/export", "stagingDirectory", Value(7)).kind, Reply::Kind::NotImplemented);
}

TEST(DocumentIntake, QueuesCopiesAndHandsThemOverOnce)
{
    TempFolder folder;
    Channels c;
    // Packages go as copies; other project files by their own path, where their media lie beside
    // them; files of other kinds not at all.
    c.documents.open({ folder.write("One.REELWICK", "1"), folder.write("two.reelwick", "2"),
        folder.write("three.zip", "3"), folder.file("gone.reelwick"), folder.write("cut.OTIO", "{}"),
        folder.write("notes.txt", "words") });
    // Six files go in and five entries come out: two copies, one failed copy and two files in
    // place. Only notes.txt leaves no trace. The wait is needed because the entries may arrive
    // after open has returned.
    ASSERT_TRUE(reelwick::testing::waitUntil([&] { return c.documents.queue().size() == 5; }));
    Reply first = c.call("studio/documents", "take");
    ASSERT_EQ(first.value.asList()->size(), 5u);
    QStringList names, inPlace;
    // An entry is either a map, whose "document" is the path of a file left in place, or plain
    // text, which is the path of a copy. Empty text stands for a copy that failed.
    for (const Value& path : *first.value.asList()) {
        if (const Value::Map* document = path.asMap()) {
            inPlace << *document->at("document").asText();
            continue;
        }
        names << *path.asText();
        // The copies lie outside the test's folder handling and are still there after the
        // handover, so whoever takes them has to remove them.
        if (!path.asText()->isEmpty()) QFile::remove(*path.asText());
    }
    // Files in place keep the order in which they were opened, and the ending is matched without
    // regard to case.
    EXPECT_EQ(inPlace, (QStringList { folder.file("three.zip"), folder.file("cut.OTIO") }));
    EXPECT_EQ(names.count(QString()), 1); // the copy that failed
    // A copy gets a fresh name with the ending in lower case, also when the original was
    // One.REELWICK, so two files of one name cannot collide.
    EXPECT_TRUE(names.filter(QRegularExpression("/inbox-[0-9A-F-]{36}\\.reelwick$")).size() == 2);
    // Taking empties the queue; a second take must not open the same documents again.
    EXPECT_TRUE(c.call("studio/documents", "take").value.asList()->empty());
    EXPECT_EQ(c.call("studio/documents", "give").kind, Reply::Kind::NotImplemented);
}

TEST(MediaChannel, ACutEndingAtTheEditsDurationRunsToTheTrueEndOfTheTrack)
{
    TempFolder folder;
    Channels c;
    QString source = reelwick::testing::makeMedia(folder.file("s.mp4"), { .seconds = 2, .audio = false });
    // The edit says 1960 ms long; the track is 2000 ms. A cut to 1960 (= the edit's duration) keeps
    // the last frames, a cut to 1960 with another duration stops there.
    Reply toEnd = c.media("export",
        exportArgument(source, folder.file("end.mp4"), { cut(1000, 1960, 1) }, identityMatrix, 1960));
    ASSERT_EQ(toEnd.kind, Reply::Kind::Value) << toEnd.message.toStdString();
    // The same cut with another duration in the edit, so the 1960 is taken literally and 1960 -
    // 1000 = 960 ms remain.
    Reply cutShort = c.media("export",
        exportArgument(source, folder.file("short.mp4"), { cut(1000, 1960, 1) }, identityMatrix, 5000));
    ASSERT_EQ(cutShort.kind, Reply::Kind::Value);
    // The two results differ by 0.04 s, one frame at 25 a second. A tolerance of 0.02 keeps either
    // from passing as the other.
    EXPECT_NEAR(
        probe(folder.file("end.mp4"))["format"].toObject()["duration"].toString().toDouble(), 1.0, 0.02);
    EXPECT_NEAR(
        probe(folder.file("short.mp4"))["format"].toObject()["duration"].toString().toDouble(), 0.96, 0.02);
}

TEST(MediaChannel, AFileThatStartsLaterThanZeroIsCutFromItsFirstFrame)
{
    TempFolder folder;
    Channels c;
    // FFmpeg writes MPEG-TS starting at 1.4 s, as cameras write AVCHD.
    const QString source = folder.file("camera.ts");
    reelwick::testing::makeMedia(source, { .seconds = 3, .width = 64, .height = 64 });
    // Checks the premise: if the file started at zero, the rest of the test would pass without
    // proving anything.
    ASSERT_GT(probe(source)["format"].toObject()["start_time"].toString().toDouble(), 1.0);

    const QString target = folder.file("cut.mp4");
    Reply reply
        = c.media("export", exportArgument(source, target, { cut(0, 1000, 1) }, identityMatrix, 3000));
    ASSERT_EQ(reply.kind, Reply::Kind::Value) << reply.message.toStdString();
    EXPECT_NEAR(probe(target)["format"].toObject()["duration"].toString().toDouble(), 1.0, 0.1);

    // The first frame of the cut is the first frame of the file, not the one 1.4 s later.
    auto frameAt = [&](const QString& file, const QString& name) {
        const QString png = folder.file(name);
        reelwick::testing::runFFmpeg({ "-i", file, "-frames:v", "1", png });
        return QImage(png);
    };
    const QImage first = frameAt(source, "first.png"), got = frameAt(target, "got.png");
    QImage later;
    {
        const QString png = folder.file("later.png");
        // Picture 35 at 25 a second lies 35 / 25 = 1.4 s after the first. It is what the export
        // would begin with if the file's start time were mistaken for a place in the pictures.
        reelwick::testing::runFFmpeg({ "-i", source, "-vf", "select=eq(n\\,35)", "-frames:v", "1", png });
        later = QImage(png);
    }

    // Up to four grey levels on average are put down to encoding.
    EXPECT_LT(difference(first, got), 4.0);
    EXPECT_GT(difference(later, got), difference(first, got) + 4.0) << "the pictures tell the two apart";
}

TEST(MediaChannel, ACutBackIntoMpegTsStartsOnItsOwnPictures)
{
    TempFolder folder;
    Channels c;
    // MPEG-TS with a key frame every 3 s: a reading that begins between two of them decodes nothing
    // before the second.
    const QString source = folder.file("camera.ts");
    // 75 pictures at 25 a second put the key frames 3 s apart.
    reelwick::testing::makeMedia(source, { .seconds = 8, .width = 64, .height = 64, .extra = { "-g", "75" } });
    const QString target = folder.file("back.mp4");
    // The second cut goes back to 5.2 s, between the key frames at 3 s and 6 s.
    Reply reply = c.media("export",
        exportArgument(source, target, { cut(5800, 6300, 1), cut(5200, 5700, 1) }, identityMatrix, 8000));
    ASSERT_EQ(reply.kind, Reply::Kind::Value) << reply.message.toStdString();
    // Two cuts of 500 ms each. Had the second one decoded nothing up to the next key frame, the
    // export would come out shorter or show other pictures.
    EXPECT_NEAR(probe(target)["format"].toObject()["duration"].toString().toDouble(), 1.0, 0.1);
    // Its pictures are those of 5.2 s on: the export's frame at 0.7 s is the source's at 5.4 s,
    // picture 134 (the pictures start 0.02 s after the file), and not the one after the next key frame.
    auto pictureOf = [&](const QString& file, int number, const QString& name) {
        const QString png = folder.file(name);
        // The filter counts decoded pictures from 0. The comma inside the expression is escaped
        // because a bare one would separate two filters.
        reelwick::testing::runFFmpeg(
            { "-i", file, "-vf", QStringLiteral("select=eq(n\\,%1)").arg(number), "-frames:v", "1", png });
        return QImage(png);
    };
    // Picture 17 of the export is at 17 / 25 = 0.68 s, which is 0.18 s into the second cut and so
    // 5.38 s in the source: 134 / 25 + 0.02. Picture 151 is at 6.06 s, just behind the key frame
    // at 6 s.
    const QImage got = pictureOf(target, 17, "got.png"), wanted = pictureOf(source, 134, "wanted.png"),
                 later = pictureOf(source, 151, "later.png");
    EXPECT_LT(difference(wanted, got), 4.0);
    // Without this margin a clip whose pictures all look alike would pass.
    EXPECT_GT(difference(later, got), difference(wanted, got) + 4.0) << "the pictures tell the two apart";
}

TEST(MediaChannel, AnExportHoldsNoPoolThreadAndStopsWithTheHost)
{
    TempFolder folder;
    // Thirty seconds played at half speed make a minute of graded 720p video, long enough that the
    // export is still running when the checks below are made.
    const QString source = reelwick::testing::makeMedia(
        folder.file("long.mp4"), { .seconds = 30, .width = 1280, .height = 720 });
    const QString target = folder.file("out.mp4");
    // Held by pointer so that the host can be destroyed in the middle of the export.
    auto channels = std::make_unique<Channels>();
    std::optional<Reply> reply;
    // Sent straight through the messenger, because the fixture's own call would wait for the reply
    // and the export would be over.
    channels->messenger.send(Side::Host, "studio/movie-editor",
        { "export",
            exportArgument(source, target, { cut(0, 30000, 0.5) }, colorMatrix(Grade { 0.12, 0, -1, 0 })) },
        [&](const Reply& r) { reply = r; });
    ASSERT_TRUE(reelwick::testing::waitUntil([&] { return channels->editor.runningExports() == 1; }, 20000));
    // The target has to exist before the host goes away; otherwise its absence at the end would
    // not show that it was removed.
    ASSERT_TRUE(reelwick::testing::waitUntil([&] { return QFileInfo::exists(target); }, 20000));
    // ffmpeg works in its own process; no thread of the shared pool waits for it.
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
    EXPECT_FALSE(reply.has_value());

    // Destroying the host must itself end ffmpeg and delete the partial file: the checks that
    // follow do not wait or try again.
    channels.reset();
    QProcess children;
    // Restricted to children of this process, so an ffmpeg that someone else runs on the machine
    // does not disturb the result. No output means that no child matched.
    children.start("pgrep", { "-P", QString::number(QCoreApplication::applicationPid()), "ffmpeg" });
    children.waitForFinished(5000);
    EXPECT_TRUE(children.readAllStandardOutput().trimmed().isEmpty()) << "ffmpeg was stopped";
    EXPECT_FALSE(QFileInfo::exists(target)) << "no partial file stays";
}

TEST(MediaChannel, AnEditThatGoesBackReadsTheSourceAgainAndLastsAsLongAsItPlays)
{
    TempFolder folder;
    Channels c;
    const QString source = reelwick::testing::makeMedia(folder.file("s.mp4"), { .seconds = 8 });
    // Forward cuts share one reading from the start; each cut that goes back gets its own.
    const Value::List clips { cut(5000, 6040, 1), cut(1000, 2520, 2.0), cut(3000, 3500, 0.5, true),
        cut(3600, 4000, 1.5), cut(240, 1000, 1) };
    // Only the plan is looked at first; nothing is written to this target.
    const auto request = exportRequest(exportArgument(source, folder.file("unused.mp4"), clips));
    ASSERT_TRUE(request.has_value());
    const QStringList arguments = exportArguments(*request, *sourceTracks(source));
    // Going back means starting before the end of the cut before: 1000 lies before 6040 and 240
    // before 4000, while 3000 and 3600 lie ahead of 2520 and 3500. That makes 1 + 2 readings.
    EXPECT_EQ(arguments.count("-i"), 3) << "one reading, then one for each cut that goes back";
    EXPECT_EQ(arguments.count("-ss"), 0) << "cuts within the first 2 s are read from the beginning";

    const QString target = folder.file("out.mp4");
    Reply reply = c.media("export", exportArgument(source, target, clips));
    ASSERT_EQ(reply.kind, Reply::Kind::Value) << reply.message.toStdString();
    // 1.04 + 1.52 / 2 + 0.5 / 0.5 + 0.4 / 1.5 + 0.76 s, each cut whole frames at 25 fps.
    const QJsonObject info = probe(target);
    // File and video stream are measured separately, so pictures that end before the file does are
    // noticed too.
    EXPECT_NEAR(info["format"].toObject()["duration"].toString().toDouble(), 3.88, 0.045);
    EXPECT_NEAR(firstStream(info, "video")["duration"].toString().toDouble(), 3.88, 0.045);

    // A cut that goes back later in the source seeks to a whole second before it.
    const auto later
        = exportRequest(exportArgument(source, target, { cut(6000, 7000, 1), cut(4500, 5000, 1) }));
    const QStringList seeking = exportArguments(*later, *sourceTracks(source));
    ASSERT_EQ(seeking.count("-i"), 2);
    // Times after a seek count from the point sought: with a reading that starts at 3 s, the cut
    // from 4.5 to 5 s becomes 1.5 to 2 s of the second input.
    EXPECT_EQ(seeking[seeking.indexOf("-ss") + 1], "3.000000");
    EXPECT_TRUE(
        seeking[seeking.indexOf("-filter_complex") + 1].contains("[1:v:0]trim=start=1.500000:end=2.000000"));
}

TEST(MediaChannel, AnEditThatGoesBackOftenRendersInPiecesLikeOnePass)
{
    TempFolder folder;
    Channels c;
    const QString source = reelwick::testing::makeMedia(folder.file("s.mp4"), { .seconds = 8 });
    // Twelve cuts, each further back than the one before: twelve readings of the source, more than
    // one piece takes. One is retimed and one muted; the edit is graded.
    Value::List clips;
    // The cuts are 400 ms long and start 600 ms before one another: 7400 to 7800, then 6800 to
    // 7200, down to 800 to 1200 for i = 11.
    for (int i = 0; i < 12; ++i)
        clips.push_back(cut(7400 - i * 600, 7800 - i * 600, i == 3 ? 2.0 : 1.0, i == 5));
    const ColorMatrix grade = colorMatrix(Grade { 0.12, 0.05, -0.3, 0.2 });
    const auto request = exportRequest(exportArgument(source, folder.file("pieces.mp4"), clips, grade));
    ASSERT_TRUE(request.has_value());
    const auto tracks = sourceTracks(source);
    // Makes sure that the edit really takes the path in pieces; otherwise the comparison below
    // would set one pass against another.
    ASSERT_GT(exportSteps(*request, *tracks).commands.size(), 2u) << "the edit renders in pieces";

    Reply reply = c.media("export", exportArgument(source, folder.file("pieces.mp4"), clips, grade));
    ASSERT_EQ(reply.kind, Reply::Kind::Value) << reply.message.toStdString();
    // The reference: the same request with another target, rendered by a single ffmpeg command.
    ExportRequest whole = *request;
    whole.target = folder.file("whole.mp4");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", exportArguments(whole, *tracks));
    ASSERT_TRUE(ffmpeg.waitForFinished(120000));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();

    const QStringList frames = decodedChecksums(whole.target, "v");
    EXPECT_EQ(frames.size(), 11 * 10 + 5); // eleven cuts of 0.4 s and one of 0.2 s at 25 frames a second
    // Comparing decoded frames in order catches a picture lost, repeated or graded differently at
    // a join, which the duration alone could hide.
    EXPECT_EQ(decodedChecksums(folder.file("pieces.mp4"), "v"), frames);
    EXPECT_EQ(decodedChecksums(folder.file("pieces.mp4"), "a"), decodedChecksums(whole.target, "a"));
    // The working files are named after the target, so hidden and visible ones beginning with its
    // name must be gone.
    EXPECT_EQ(QDir(folder.path()).entryList({ "pieces.mp4.*" }, QDir::Files | QDir::Hidden), QStringList {});
}
