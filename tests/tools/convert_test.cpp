#include "core/json.h"
#include "interchange/fcp7.h"
#include "interchange/mlt.h"
#include "interchange/package.h"

#include "async.h"
#include "media.h"
#include "temp_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <cmath>
#include <csignal>
#include <gtest/gtest.h>

using namespace reelwick;
using reelwick::testing::TempFolder;

namespace {

// The tests expect code 0 for success, 1 for a job that failed and 2 for a command line the tool
// does not accept.
struct Outcome {
    int code;
    QString out;
    QString error;
};

// Blocks until the tool ends, so it suits runs that finish by themselves; the interrupted render
// below starts its own process instead. The language decides that of the messages, which several
// tests compare word for word.
Outcome convert(const QStringList& arguments, const QString& language = "en_US.UTF-8")
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LANG", language);
    environment.insert("LC_ALL", language);
    // An inherited LANGUAGE can outrank LANG and LC_ALL when messages are chosen, and the run
    // would then speak the language of the developer's desktop.
    environment.remove("LANGUAGE");
    process.setProcessEnvironment(environment);
    // The tool is looked up relative to the test program, so the two must keep their places in the
    // build tree.
    process.start(QCoreApplication::applicationDirPath() + "/../tools/convert/reelwick-convert", arguments);
    process.waitForFinished(60000);
    return { process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
        QString::fromUtf8(process.readAllStandardError()) };
}

// The duration, size and rate are stated, not probed, so a file of four letters will do wherever
// nothing decodes it. Tests that render set the duration and size of the real clip afterwards.
MediumRef medium(const QString& file, const std::string& name)
{
    auto m = std::make_shared<Medium>();
    m->path = "file://" + file.toStdString();
    m->name = name;
    m->duration = 3'000'000;
    m->width = 640;
    m->height = 360;
    m->fps = 25;
    m->file = file.toStdString();
    return m;
}

// The shot lasts 1 s on the timeline but covers 2 s of its source, from 0.5 s on, so it plays at
// twice its speed. A format that lost the source span would show up as 1 s instead of 2 s.
Shot shot(MediumRef m, std::int64_t start, double volume = 1, std::int64_t channel = 1)
{
    return Shot { std::move(m), start, 1'000'000, 500'000, 2'000'000, channel, volume };
}

} // namespace

TEST(Convert, ShowPrintsTheTimelinesInAStableShape)
{
    TempFolder folder;
    auto a = medium(folder.write("a.mov", "AAAA"), "a.mov");
    auto take = medium(folder.write("take.mov", "TT"), "take.mov");
    EditTimeline t(
        "Show", 25, 640, 360, { Lane { false, { shot(a, 0) } }, Lane { true, { shot(a, 0, 0.5, 2) } } });
    t.grade = Grade { 0.25, 0.5, 0, -0.5 };
    t.warnings.add("Проверьте изменения скорости после переноса.");
    t.losses.add(Loss::title, 3);
    t.losses.add(Loss::speedChange);
    t.originals.set("take-1", take);
    writePackage(t, Destination::native, folder.file("p.reelwick").toStdString());

    Outcome run = convert({ "show", folder.file("p.reelwick") });
    ASSERT_EQ(run.code, 0) << run.error.toStdString();
    // Each loss on a line of its own, in the interface language, then the advice.
    EXPECT_EQ(run.error.toStdString(),
        "Titles: 3\nSpeed ramps, reverse and freeze frames: 1\nCheck the speed changes after the transfer.\n");
    EXPECT_EQ(convert({ "show", folder.file("p.reelwick"), "--strict" }).code, 3);
    EXPECT_EQ(convert({ "pack", folder.file("p.reelwick"), "--to", "otio", folder.file("p.otio"), "--strict" }).code, 3);
    EXPECT_TRUE(QFileInfo::exists(folder.file("p.otio"))) << "written, and said to be lossy";
    EXPECT_EQ(run.out.trimmed().toStdString(),
        R"([{"name":"Show","fps":25.0,"width":640,"height":360,"grade":{"light":0.5,"contrast":0.25,"saturation":0.0,"warmth":-0.5},)"
        R"("warnings":["Проверьте изменения скорости после переноса."],"losses":[{"kind":"title","count":3},{"kind":"speed_change","count":1}],)"
        R"("media":[{"path":"Media/1-a.mov","name":"a.mov","duration_us":3000000,"width":640,"height":360,"fps":25.0,"file":true},)"
        R"({"path":"Media/2-take.mov","name":"take.mov","duration_us":3000000,"width":640,"height":360,"fps":25.0,"file":true}],)"
        R"("originals":{"take-1":1},"tracks":[{"kind":"video","clips":[{"media":0,"start_us":0,"duration_us":1000000,)"
        R"("source_us":500000,"source_duration_us":2000000,"volume":1.0,"channel":1}]},{"kind":"audio","clips":[{"media":0,)"
        R"("start_us":0,"duration_us":1000000,"source_us":500000,"source_duration_us":2000000,"volume":0.5,"channel":2}]}]}])");
}

TEST(Convert, MediaFolderLocatesWhatALooseFileDidNotCarryAndPackWritesAPackage)
{
    TempFolder folder;
    auto a = medium(folder.write("media/clip one.mov", "AAAA"), "clip one.mov");
    EditTimeline t("Loose", 25, 640, 360, { Lane { false, { shot(a, 0) } } });
    // The XML names a path that does not exist, while the real file lies in the media folder under
    // the same name. The space in the name checks that it survives the XML and the search.
    folder.write(
        "Timeline.xml", QByteArray::fromStdString(writeXml(t, { { a, "/elsewhere/clip one.mov" } })));

    Outcome without = convert({ "show", folder.file("Timeline.xml") });
    ASSERT_EQ(without.code, 0);
    EXPECT_TRUE(without.out.contains(R"("file":false)"));
    Outcome with = convert({ "show", folder.file("Timeline.xml"), "--media", folder.file("media") });
    EXPECT_TRUE(with.out.contains(R"("file":true)"));

    // The tool does not create the output folder. The same command succeeds once the folder is
    // there, so the missing folder is what made it fail.
    Outcome packed = convert({ "pack", folder.file("Timeline.xml"), "--to", "capcut",
        folder.file("out/Draft.zip"), "--media", folder.file("media") });
    EXPECT_EQ(packed.code, 1) << "the output folder does not exist";
    QDir().mkpath(folder.file("out"));
    packed = convert({ "pack", folder.file("Timeline.xml"), "--to", "capcut", folder.file("out/Draft.zip"),
        "--media", folder.file("media") });
    ASSERT_EQ(packed.code, 0) << packed.error.toStdString();
    // Read back without --media: a file reported as present can only have come from inside the
    // package.
    Outcome back = convert({ "show", folder.file("out/Draft.zip") });
    ASSERT_EQ(back.code, 0);
    Json shown = readJson(back.out.toStdString());
    EXPECT_EQ(shown[0]["media"][0]["path"], "Media/1-clip one.mov");
    EXPECT_EQ(shown[0]["media"][0]["file"], true);
    // Hidden files are listed as well, so a temporary file left beside the result by either
    // attempt would fail this.
    EXPECT_EQ(QDir(folder.file("out")).entryList(QDir::Files | QDir::Hidden), QStringList { "Draft.zip" });
}

TEST(Convert, PacksForPipelinesAndAsksTheRateOfAListThatDoesNotSayIt)
{
    TempFolder folder;
    auto a = medium(folder.write("media/a.mov", "AAAA"), "a.mov");
    EditTimeline t("Pipeline", 25, 640, 360, { Lane { false, { shot(a, 0) } }, Lane { true, { shot(a, 0) } } });
    writePackage(t, Destination::native, folder.file("p.reelwick").toStdString());

    for (const QString format : { "otio", "otioz", "edl", "shotcut", "kdenlive" }) {
        // These two are written as a ZIP holding the project and its media; the other formats take
        // their own name as the file extension. The names differ per format, so no round reads the
        // result of another.
        const bool zipped = format == "shotcut" || format == "kdenlive";
        const QString out = folder.file(zipped ? "out-" + format + ".zip" : "out." + format);
        Outcome packed = convert({ "pack", folder.file("p.reelwick"), "--to", format, out });
        ASSERT_EQ(packed.code, 0) << format.toStdString() << packed.error.toStdString();
        // The rate is given for every format to keep one command line, though it is the EDL that
        // is refused without it, as the check after the loop shows.
        Outcome back = convert({ "show", out, "--fps", "25" });
        ASSERT_EQ(back.code, 0) << format.toStdString() << back.error.toStdString();
        Json shown = readJson(back.out.toStdString());
        // Kdenlive plays the sound of the picture's shot from a sound track of its own.
        EXPECT_EQ(shown[0]["tracks"].size(), format == "kdenlive" ? 3u : 2u) << format.toStdString();
        // The 1 s shot must still cover 2 s of source, so each format has to carry the speed in
        // its own way and the reader has to recover it.
        EXPECT_EQ(shown[0]["tracks"][0]["clips"][0]["source_duration_us"], 2'000'000) << format.toStdString();
        EXPECT_EQ(shown[0]["media"][0]["file"], true) << format.toStdString();
    }
    // The media the package carried were copied beside the loose files that name them.
    EXPECT_TRUE(QFileInfo::exists(folder.file("out Media/a.mov")));
    Outcome withoutRate = convert({ "show", folder.file("out.edl") });
    EXPECT_EQ(withoutRate.code, 1);
    EXPECT_EQ(withoutRate.error, "Give the frame rate of the EDL.\n");
    // No rate is given here either, yet the complaint is about the format: the content is checked
    // before the rate is asked for.
    Outcome german = convert({ "show", folder.write("x.edl", "no list here") }, "de_DE.UTF-8");
    EXPECT_EQ(german.error, "Wähle eine EDL im Format CMX 3600.\n");
}

TEST(Convert, FailuresPrintOneLineAndLeaveNoPartialPackage)
{
    TempFolder folder;
    auto a = medium(folder.write("a.mov", "AAAA"), "a.mov");
    EditTimeline t("Fail", 25, 640, 360, { Lane { false, { shot(a, 0) } } });
    // The list lies where no file of the medium's name is either.
    folder.write("lists/T.xml", QByteArray::fromStdString(writeXml(t, { { a, "/gone/a.mov" } })));

    Outcome missing = convert(
        { "pack", folder.file("lists/T.xml"), "--to", "native", folder.file("out.reelwick") }, "ru_RU.UTF-8");
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.error, "Укажите исходные файлы.\n");
    EXPECT_EQ(QDir(folder.path()).entryList({ "*out*" }, QDir::Files | QDir::Hidden), QStringList());

    Outcome german = convert({ "show", folder.write("notes.txt", "plain") }, "de_DE.UTF-8");
    EXPECT_EQ(german.code, 1);
    EXPECT_EQ(german.error, "Benötigt wird ein unverschlüsselter JSON-Entwurf aus CapCut Desktop.\n");
    Outcome generic = convert({ "show", folder.file("nothing.zip") }, "en_GB.UTF-8");
    EXPECT_EQ(
        generic.error, "Couldn't read or write the project. Check the format and the free disk space.\n");
    // Two million levels in a member nobody reads: the message of a broken draft, not a crash.
    const QByteArray deep = "{\"unused\":" + QByteArray(2'000'000, '[') + "}";
    Outcome nested = convert({ "show", folder.write("draft_info.json", deep) }, "en_GB.UTF-8");
    EXPECT_EQ(nested.code, 1);
    EXPECT_EQ(nested.error, generic.error);

    Outcome usage = convert({ "pack", folder.file("T.xml"), folder.file("o.zip") });
    EXPECT_EQ(usage.code, 2);
    EXPECT_TRUE(usage.error.contains("--to")) << usage.error.toStdString();
    EXPECT_EQ(convert({ "frobnicate" }).code, 2);
    Outcome help = convert({ "--help" });
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains("reelwick-convert show FILE"));
}

TEST(Convert, RenderWritesTheVideoAndCtrlCLeavesNothing)
{
    TempFolder folder;
    reelwick::testing::makeMedia(folder.file("clip.mp4"), { .seconds = 20, .audio = false });
    auto clip = medium(folder.file("clip.mp4"), "clip.mp4");
    clip->duration = 20'000'000;
    clip->width = 320;
    clip->height = 240;
    EditTimeline short_(
        "Short", 25, 320, 240, { Lane { false, { Shot { clip, 0, 1'000'000, 0, 1'000'000, 1, 1 } } } });
    writePackage(short_, Destination::native, folder.file("short.reelwick").toStdString());
    Outcome rendered = convert({ "render", folder.file("short.reelwick"), folder.file("short.mkv"),
        "--format", "ffv1", "--short-side", "120" });
    ASSERT_EQ(rendered.code, 0) << rendered.error.toStdString();
    EXPECT_GT(QFileInfo(folder.file("short.mkv")).size(), 0);
    EXPECT_EQ(
        convert({ "render", folder.file("short.reelwick"), folder.file("x.mkv"), "--format", "mov" }).code,
        2);

    EditTimeline long_(
        "Long", 25, 320, 240, { Lane { false, { Shot { clip, 0, 20'000'000, 0, 20'000'000, 1, 0.5 } } } });
    writePackage(long_, Destination::native, folder.file("long.reelwick").toStdString());
    QProcess render;
    render.start(QCoreApplication::applicationDirPath() + "/../tools/convert/reelwick-convert",
        { "render", folder.file("long.reelwick"), folder.file("long.webm"), "--format", "av1" });
    ASSERT_TRUE(render.waitForStarted());
    ASSERT_TRUE(reelwick::testing::waitUntil(
        [&] {
            return !QDir(folder.path())
                        .entryList({ ".reelwick-staging-*" }, QDir::Dirs | QDir::Hidden)
                        .isEmpty();
        },
        30000));
    reelwick::testing::waitUntil([] { return false; }, 1500);
    ::kill(render.processId(), SIGINT);
    ASSERT_TRUE(render.waitForFinished(30000));
    EXPECT_EQ(render.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(render.readAllStandardError()).contains("Saving canceled."));
    EXPECT_FALSE(QFile::exists(folder.file("long.webm")));
    EXPECT_TRUE(
        QDir(folder.path()).entryList({ ".reelwick-staging-*" }, QDir::Dirs | QDir::Hidden).isEmpty());
}

namespace {

// The PSNR of one plane ("y", "u" or "v") of every frame of `first` against `second`; infinity where
// they are equal. Both are brought to 4:2:0 first, so their chroma planes are of one size.
// melt's render of a project file to lossless `out`, with its sound (float stereo at 48 kHz) or without.
::testing::AssertionResult meltRenders(const QString& project, const QString& out, bool sound)
{
    QStringList arguments { "-quiet", "xml:" + project, "-consumer", "avformat:" + out, "vcodec=ffv1" };
    arguments << (sound ? QStringList { "acodec=pcm_f32le", "ar=48000", "channels=2" } : QStringList { "an=1" });
    QProcess melt;
    melt.start("melt", arguments);
    if (!melt.waitForFinished(120000)) return ::testing::AssertionFailure() << "melt did not finish";
    if (melt.exitCode() != 0) return ::testing::AssertionFailure() << melt.readAllStandardError().toStdString();
    return ::testing::AssertionSuccess();
}

// The PSNR of one plane ("y", "u" or "v") of every frame of `first` against `second`; infinity where
// they are equal. Both are brought to 4:2:0 first, so their chroma planes are of one size.
std::vector<double> planePsnr(const QString& first, const QString& second, const QString& log, const QString& plane = "y")
{
    // A single plane reaches the psnr filter as a grey picture, so its log calls the value
    // "psnr_y" even when the plane is "u" or "v". That is why the loop below looks for that one
    // name.
    const QString pick = "format=yuv420p,extractplanes=" + plane;
    // The log path becomes part of the filter text, so it must not contain characters that ffmpeg
    // reads as separators there, such as a colon or a comma.
    reelwick::testing::runFFmpeg({ "-i", first, "-i", second, "-lavfi",
        "[0:v]" + pick + "[a];[1:v]" + pick + "[b];[a][b]psnr=stats_file=" + log, "-f", "null", "-" });
    QFile stats(log);
    stats.open(QIODevice::ReadOnly);
    std::vector<double> values;
    // The log has one line per frame with fields separated by spaces, so the values come out in
    // frame order. A log that cannot be read gives an empty list, which the callers' size checks
    // report.
    for (const QByteArray& line : stats.readAll().split('\n'))
        for (const QByteArray& field : line.split(' '))
            if (field.startsWith("psnr_y:")) {
                // Skips the seven characters of the field name: "psnr_y:48.13" leaves "48.13".
                const QByteArray value = field.mid(7);
                values.push_back(value == "inf" ? INFINITY : value.toDouble());
            }
    return values;
}

// Stereo 48 kHz samples of a file's sound.
std::vector<float> samples(const QString& file)
{
    QProcess ffmpeg;
    // Left and right samples alternate as 32-bit floats, whatever the file's own rate and
    // channels, so two files can be compared at the same offsets.
    ffmpeg.start("ffmpeg", { "-v", "error", "-i", file, "-f", "f32le", "-ac", "2", "-ar", "48000", "-" });
    ffmpeg.waitForFinished(120000);
    const QByteArray raw = ffmpeg.readAllStandardOutput();
    // One second is 48000 x 2 floats, or 384000 bytes. The division drops an incomplete last
    // float, and the copy below takes exactly as many bytes as the vector holds.
    std::vector<float> out(std::size_t(raw.size()) / sizeof(float));
    std::memcpy(out.data(), raw.constData(), out.size() * sizeof(float));
    return out;
}

// The level in dB of a tenth of a second of sound from `seconds`.
double level(const std::vector<float>& sound, double seconds)
{
    // Doubled after rounding down to a whole sample, so that the window starts on a left sample:
    // 0.5 s is sample 24000, float 48000.
    const std::size_t from = std::size_t(seconds * 48000) * 2;
    const std::size_t count = 4800 * 2;
    double sum = 0;
    // Samples past the end of the sound add nothing, but the sum is still divided by the full
    // count, so a file that ends early counts as silent there.
    for (std::size_t i = from; i < from + count && i < sound.size(); ++i)
        sum += double(sound[i]) * sound[i];
    // The tiny addend turns silence into -200 dB instead of minus infinity. Two silent stretches
    // can then be subtracted and compare as equal, where two infinities would give NaN.
    return 10 * std::log10(sum / double(count) + 1e-20);
}

} // namespace

TEST(Convert, MeltPlaysAShotcutProjectAsTheStudioRendersIt)
{
    TempFolder folder;
    const QString clipFile = reelwick::testing::makeMedia(folder.file("clip.mp4"), { .seconds = 4 });
    const QString musicFile
        = reelwick::testing::makeMedia(folder.file("music.m4a"), { .seconds = 4, .video = false });
    auto clip = medium(clipFile, "clip.mp4");
    clip->duration = 4'000'000;
    clip->width = 320;
    clip->height = 240;
    auto music = medium(musicFile, "music.m4a");
    music->duration = 4'000'000;
    auto at = [](double seconds) { return std::int64_t(std::llround(seconds * 1e6)); };
    auto cut = [&](MediumRef m, double start, double length, double source, double span, double volume) {
        return Shot { std::move(m), at(start), at(length), at(source), at(span), 1, volume };
    };
    EditTimeline timeline("Melt", 25, 320, 240);
    // A cut, a gap, a shot at twice its speed; a higher lane over the lower one; music at half its
    // level, then a lane that is muted; the picture graded.
    timeline.lanes.push_back(Lane { false,
        { cut(clip, 0, 1, 0, 1, 1), cut(clip, 1.4, 1, 2, 1, 0), cut(clip, 2.4, 1, 0, 2, 0) } });
    timeline.lanes.push_back(Lane { false, { cut(clip, 0.4, 0.8, 3.2, 0.8, 0) } });
    timeline.lanes.push_back(Lane { true, { cut(music, 0, 2, 0, 2, 0.5) } });
    timeline.lanes.push_back(Lane { true, { cut(music, 2, 1, 0, 1, 1) }, false });
    const MediaPaths paths { { clip, clipFile.toStdString() }, { music, musicFile.toStdString() } };
    for (const bool shotcut : { true, false })
        for (const Grade grade : { Grade {}, Grade { 0.2, 0.1, -0.3, 0.15 }, Grade { -0.2, -0.1, 0.3, -0.15 } }) {
            SCOPED_TRACE(std::string(shotcut ? "Shotcut" : "Kdenlive") + (grade.isNeutral() ? "" : ", saturation " + std::to_string(grade.saturation)));
            timeline.grade = grade;
            writePackage(timeline, Destination::native, folder.file("p.reelwick").toStdString());
            Outcome rendered
                = convert({ "render", folder.file("p.reelwick"), folder.file("ours.mkv"), "--format", "ffv1" });
            ASSERT_EQ(rendered.code, 0) << rendered.error.toStdString();
            const std::string project = shotcut ? writeShotcut(timeline, paths) : writeKdenlive(timeline, paths);
            folder.write("project.xml", QByteArray::fromStdString(project));
            ASSERT_TRUE(meltRenders(folder.file("project.xml"), folder.file("melt.mkv"), true));

            const std::vector<double> psnr
                = planePsnr(folder.file("melt.mkv"), folder.file("ours.mkv"), folder.file("psnr.log"));
            ASSERT_EQ(psnr.size(), 85u) << "3.4 s at 25 fps in both";
            for (std::size_t frame = 0; frame < psnr.size(); ++frame) {
                // Where Shotcut shows one lane, the luma is the render's. A picture laid over another (in
                // Kdenlive every picture, over the black track) is blended through 8-bit RGB, which may
                // round a level by one. The grade is the same matrix, applied in 8-bit RGB by melt and
                // in 16 bits by the render: a level or two apart.
                const bool laid = !shotcut || (frame >= 10 && frame < 30);
                if (!grade.isNeutral())
                    EXPECT_GE(psnr[frame], 44) << "frame " << frame;
                else if (laid)
                    EXPECT_GE(psnr[frame], 48) << "frame " << frame;
                else
                    EXPECT_TRUE(std::isinf(psnr[frame])) << "frame " << frame << ": " << psnr[frame] << " dB";
            }

            // Colour: melt keeps pictures in 4:2:2 inside, so even an untouched frame comes back with
            // its chroma a little softened (about 35 dB against the source, which the render keeps
            // exactly). A warmth or tint written wrongly would fall far below these.
            for (const char* plane : { "u", "v" }) {
                const std::vector<double> chroma
                    = planePsnr(folder.file("melt.mkv"), folder.file("ours.mkv"), folder.file("psnr.log"), plane);
                ASSERT_EQ(chroma.size(), 85u);
                for (std::size_t frame = 0; frame < chroma.size(); ++frame)
                    EXPECT_GE(chroma[frame], grade.isNeutral() ? 33 : 37) << plane << " of frame " << frame;
            }

            const std::vector<float> ours = samples(folder.file("ours.mkv"));
            const std::vector<float> theirs = samples(folder.file("melt.mkv"));
            for (double seconds : { 0.2, 0.5, 1.1, 1.6, 2.2, 2.6, 3.0 }) {
                EXPECT_NEAR(level(theirs, seconds), level(ours, seconds), 1.0) << seconds << " s";
                if (seconds > 2) EXPECT_LT(level(theirs, seconds), -60) << "the muted lane at " << seconds << " s";
            }
        }
}

TEST(Convert, ASequenceUsedAsAClipRendersAsMeltPlaysIt)
{
    TempFolder folder;
    const QString clipFile = reelwick::testing::makeMedia(folder.file("clip.mp4"), { .seconds = 4 });
    // Frames 10 to 60 of a sequence (a shot at twice its speed, then the clip from 2 s), then the clip.
    const std::string clip = clipFile.toStdString();
    const std::string project = R"(<?xml version="1.0" encoding="utf-8"?>
<mlt LC_NUMERIC="C"><profile width="320" height="240" frame_rate_num="25" frame_rate_den="1" progressive="1"
  sample_aspect_num="1" sample_aspect_den="1" display_aspect_num="4" display_aspect_den="3" colorspace="601"/>
<producer id="fast"><property name="mlt_service">timewarp</property><property name="resource">2:)" + clip + R"(</property></producer>
<chain id="clip"><property name="resource">)" + clip + R"(</property></chain>
<playlist id="inside"><entry producer="fast" in="0" out="29"/><entry producer="clip" in="50" out="89"/></playlist>
<tractor id="sequence"><track producer="inside"/></tractor>
<playlist id="pictures"><entry producer="sequence" in="10" out="59"/><entry producer="clip" in="0" out="9"/></playlist>
<tractor id="main"><track producer="pictures"/></tractor>
</mlt>)";
    folder.write("nested.mlt", QByteArray::fromStdString(project));
    ASSERT_TRUE(meltRenders(folder.file("nested.mlt"), folder.file("melt.mkv"), false));
    Outcome rendered = convert({ "render", folder.file("nested.mlt"), folder.file("ours.mkv"), "--format", "ffv1" });
    ASSERT_EQ(rendered.code, 0) << rendered.error.toStdString();

    const std::vector<double> psnr = planePsnr(folder.file("melt.mkv"), folder.file("ours.mkv"), folder.file("psnr.log"));
    ASSERT_EQ(psnr.size(), 60u);
    // Another frame of the test picture is far below this; the same frame is equal or a level apart.
    for (std::size_t frame = 0; frame < psnr.size(); ++frame)
        EXPECT_GE(psnr[frame], 48) << "frame " << frame;
}

TEST(Convert, MeltPlaysStillsColoursAndSequencesAsTheStudioRendersThem)
{
    TempFolder folder;
    // Flat pictures: a 4:3 card on a 4:3 canvas, and frames 5 to 14 of a sequence a grey each.
    QImage card(320, 240, QImage::Format_RGB32);
    card.fill(QColor(200, 60, 40));
    ASSERT_TRUE(card.save(folder.file("card.png")));
    QDir().mkpath(folder.file("plates"));
    for (int n = 5; n < 15; ++n) {
        QImage frame(320, 240, QImage::Format_RGB32);
        frame.fill(QColor::fromRgb(40 + 15 * (n - 5), 40 + 15 * (n - 5), 40 + 15 * (n - 5)));
        ASSERT_TRUE(frame.save(folder.file(QString("plates/p.%1.png").arg(n, 3, 10, QChar('0')))));
    }
    auto still = std::make_shared<Medium>();
    still->kind = MediumKind::still;
    still->name = still->path = "card.png";
    still->file = folder.file("card.png").toStdString();
    still->width = 320;
    still->height = 240;
    auto colour = std::make_shared<Medium>();
    colour->kind = MediumKind::colour;
    colour->colour = 0x30a050ff;
    colour->name = colour->path = "Green";
    auto plates = std::make_shared<Medium>();
    plates->kind = MediumKind::sequence;
    plates->name = plates->path = "plates";
    plates->file = folder.file("plates/p.%03d.png").toStdString();
    plates->firstFrame = 5;
    plates->frameCount = 10;
    plates->fps = 25;
    plates->duration = 400'000;
    // The card for 1 s, the colour for 0.6 s, then frames 7 to 14 of the sequence.
    EditTimeline timeline("Kinds", 25, 320, 240,
        { Lane { false, { Shot { still, 0, 1'000'000, 0, 1'000'000, 1, 1 }, Shot { colour, 1'000'000, 600'000, 0, 600'000, 1, 1 },
                            Shot { plates, 1'600'000, 320'000, 80'000, 320'000, 1, 1 } } } });
    const MediaPaths paths { { still, *still->file }, { plates, *plates->file } };
    writePackage(timeline, Destination::native, folder.file("p.reelwick").toStdString());
    Outcome rendered = convert({ "render", folder.file("p.reelwick"), folder.file("ours.mkv"), "--format", "ffv1" });
    ASSERT_EQ(rendered.code, 0) << rendered.error.toStdString();
    for (const bool shotcut : { true, false }) {
        SCOPED_TRACE(shotcut ? "Shotcut" : "Kdenlive");
        folder.write("project.xml", QByteArray::fromStdString(shotcut ? writeShotcut(timeline, paths) : writeKdenlive(timeline, paths)));
        ASSERT_TRUE(meltRenders(folder.file("project.xml"), folder.file("melt.mkv"), false));
        const std::vector<double> psnr = planePsnr(folder.file("melt.mkv"), folder.file("ours.mkv"), folder.file("psnr.log"));
        ASSERT_EQ(psnr.size(), 48u) << "1.92 s at 25 fps in both";
        // Flat pictures through RGB and back: a level apart at most. A wrong colour, picture or
        // frame of the sequence is far below.
        for (std::size_t frame = 0; frame < psnr.size(); ++frame)
            EXPECT_GE(psnr[frame], 40) << "frame " << frame;
    }
}

namespace {

// Four seconds of a red picture with a 440 Hz tone and of a green one with 660 Hz, as media.
std::pair<MediumRef, MediumRef> redAndGreen(TempFolder& folder)
{
    auto made = [&](const char* name, const char* colour, int tone) {
        auto m = medium(reelwick::testing::makeMedia(folder.file(name), { .seconds = 4, .colour = colour, .tone = tone }), name);
        m->duration = 4'000'000;
        m->width = 320;
        m->height = 240;
        return m;
    };
    return { made("red.mp4", "0xc02020", 440), made("green.mp4", "0x20c040", 660) };
}

} // namespace

TEST(Convert, MeltPlaysShotcutAndKdenliveDissolvesAsTheStudioRendersThem)
{
    TempFolder folder;
    const auto [red, green] = redAndGreen(folder);
    // A dissolve of 8 + 8 frames at 2 s, each shot from a second into its source; the sound crosses too.
    Shot a { red, 0, 2'000'000, 1'000'000, 2'000'000, 1, 1 };
    Shot b { green, 2'000'000, 1'000'000, 1'000'000, 1'000'000, 1, 1 };
    b.transitionIn = Transition { TransitionKind::dissolve, 320'000, 320'000 };
    EditTimeline timeline("Dissolve", 25, 320, 240, { Lane { false, { a, b } } });
    writePackage(timeline, Destination::native, folder.file("p.reelwick").toStdString());
    Outcome rendered = convert({ "render", folder.file("p.reelwick"), folder.file("ours.mkv"), "--format", "ffv1" });
    ASSERT_EQ(rendered.code, 0) << rendered.error.toStdString();

    const MediaPaths paths { { red, red->file->c_str() }, { green, green->file->c_str() } };
    for (const bool shotcut : { true, false }) {
        SCOPED_TRACE(shotcut ? "Shotcut" : "Kdenlive");
        // Shotcut: a transition tractor between the shots; Kdenlive: a mix of the track's two playlists.
        const std::string project = shotcut ? writeShotcut(timeline, paths) : writeKdenlive(timeline, paths);
        EXPECT_NE(project.find(shotcut ? "shotcut:transition" : "kdenlive:mixcut"), std::string::npos);
        const EditTimeline back = readMlt(project).front();
        ASSERT_GE(back.lanes.size(), 1u);
        const Lane& pictures = *std::find_if(back.lanes.begin(), back.lanes.end(), [](const Lane& lane) { return !lane.audio; });
        ASSERT_EQ(pictures.shots.size(), 2u);
        EXPECT_EQ(pictures.shots[1].transitionIn, b.transitionIn) << "read back on its cut";
        EXPECT_EQ(pictures.shots[0].start + pictures.shots[0].length, 2'000'000);
        EXPECT_EQ(pictures.shots[1].source, 1'000'000);
        folder.write("project.mlt", QByteArray::fromStdString(project));
        ASSERT_TRUE(meltRenders(folder.file("project.mlt"), folder.file("melt.mkv"), true));
        const std::vector<double> psnr = planePsnr(folder.file("melt.mkv"), folder.file("ours.mkv"), folder.file("psnr.log"));
        ASSERT_EQ(psnr.size(), 75u);
        for (std::size_t frame = 0; frame < psnr.size(); ++frame)
            EXPECT_GE(psnr[frame], 40) << "frame " << frame;
    }
}

// Fades at a shot's ends, and a dissolve between two shots, saved for Shotcut and Kdenlive as their
// own fade filters and dissolves: they read back as they were, and melt renders the cut as the studio
// does. Their fades scale the brightness rather than mixing with black, so over a fade's frames melt
// goes from black to the picture (or back) by its own curve; every other frame is the studio's.
TEST(Convert, MeltPlaysShotcutAndKdenliveFadesAsTheirOwnAndTheRestAsTheStudioRendersIt)
{
    TempFolder folder;
    const auto [red, green] = redAndGreen(folder);
    // Red from black over 10 frames, into green by a dissolve of 8 + 8 frames, green to black over 12.
    Shot a { red, 0, 2'000'000, 1'000'000, 2'000'000, 1, 1 };
    a.fadeIn = Fade { 400'000 };
    Shot b { green, 2'000'000, 1'600'000, 1'000'000, 1'600'000, 1, 1 };
    b.transitionIn = Transition { TransitionKind::dissolve, 320'000, 320'000 };
    b.fadeOut = Fade { 480'000 };
    EditTimeline timeline("Fades", 25, 320, 240, { Lane { false, { a, b } } });
    writePackage(timeline, Destination::native, folder.file("p.reelwick").toStdString());
    Outcome rendered = convert({ "render", folder.file("p.reelwick"), folder.file("ours.mkv"), "--format", "ffv1" });
    ASSERT_EQ(rendered.code, 0) << rendered.error.toStdString();

    const MediaPaths paths { { red, red->file->c_str() }, { green, green->file->c_str() } };
    for (const bool shotcut : { true, false }) {
        SCOPED_TRACE(shotcut ? "Shotcut" : "Kdenlive");
        const std::string project = shotcut ? writeShotcut(timeline, paths) : writeKdenlive(timeline, paths);
        const EditTimeline back = readMlt(project).front();
        EXPECT_TRUE(back.losses.empty()) << "nothing left out";
        for (const Lane& lane : back.lanes) {
            SCOPED_TRACE(lane.audio ? "sound" : "picture");
            ASSERT_EQ(lane.shots.size(), 2u);
            EXPECT_EQ(lane.shots[0].fadeIn, a.fadeIn);
            EXPECT_EQ(lane.shots[1].fadeOut, b.fadeOut);
            EXPECT_EQ(lane.shots[1].transitionIn, b.transitionIn);
        }
        const QString saved = folder.file(shotcut ? "project.mlt" : "project.kdenlive");
        folder.write(QFileInfo(saved).fileName(), QByteArray::fromStdString(project));
        ASSERT_TRUE(meltRenders(saved, folder.file("melt.mkv"), false));
        const std::vector<double> psnr = planePsnr(folder.file("melt.mkv"), folder.file("ours.mkv"), folder.file("psnr.log"));
        ASSERT_EQ(psnr.size(), 90u);
        // The red of the middle of every frame melt wrote.
        QProcess middle;
        middle.start("ffmpeg", { "-v", "error", "-i", folder.file("melt.mkv"), "-vf", "crop=2:2:159:119,scale=1:1", "-f", "rawvideo",
                                   "-pix_fmt", "rgb24", "-" });
        ASSERT_TRUE(middle.waitForFinished(60000));
        const QByteArray pixels = middle.readAllStandardOutput();
        ASSERT_EQ(pixels.size(), 90 * 3);
        const auto redAt = [&](int frame) { return int(std::uint8_t(pixels[frame * 3])); };
        for (int frame = 0; frame < 90; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            if (frame < 10) {
                // From black up to the red, never back.
                EXPECT_LE(redAt(frame), frame == 0 ? 4 : 200);
                if (frame > 0) EXPECT_GT(redAt(frame), redAt(frame - 1));
            } else if (frame >= 78) {
                // From the green down to black.
                if (frame > 78) EXPECT_LE(redAt(frame), redAt(frame - 1) + 1);
                if (frame == 89) EXPECT_LE(redAt(frame), 4);
            } else {
                EXPECT_GE(psnr[std::size_t(frame)], 40);
            }
        }
    }
}
