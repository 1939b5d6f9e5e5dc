/*
 * Renders small timelines with a real FFmpeg in a temporary folder, then probes or decodes the
 * results to check codecs, lengths, frames, samples and colours. Tests that call renderToFile
 * cover the whole export, with its staging folder and its cleaning up after success, failure or
 * cancel. Tests that build a LocalRender themselves set its piece limits before run, so that a
 * render in pieces can be held against one in a single pass. The archive format is lossless (ffv1
 * and pcm_f32le), which lets decoded checksums be compared for equality. Times are in
 * microseconds, and a failed render reaches the test as a FormatError thrown out of await.
 */
#include "core/errors.h"
#include "interchange/fcp7.h"
#include "model/movie_edit.h"
#include "movie_editor.h"
#include "platform/ffmpeg_runner.h"
#include "project_documents.h"
#include "render/render_runner.h"

#include "async.h"
#include "host_channels.h"
#include "media.h"
#include "temp_folder.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <tuple>
#include <utility>

using namespace reelwick;
using reelwick::testing::await;
using reelwick::testing::decodedChecksums;
using reelwick::testing::firstStream;
using reelwick::testing::probe;
using reelwick::testing::TempFolder;

namespace {

// Describes a file to the timeline without looking into it: the duration and size are the caller's
// word, and the frame rate is set to 25 whatever the file holds. Sound files are given a width and
// height of 0. One test relies on this to claim 5 s for a file of 4 s.
MediumRef medium(
    const QString& file, std::int64_t duration, std::int64_t width = 320, std::int64_t height = 240)
{
    auto m = std::make_shared<Medium>();
    m->path = file.toStdString();
    m->name = QFileInfo(file).fileName().toStdString();
    m->duration = duration;
    m->width = width;
    m->height = height;
    m->fps = 25;
    m->file = file.toStdString();
    return m;
}

// The base class brings the messenger that renderToFile takes, and is built before the runner and
// destroyed after it.
struct Studio : reelwick::testing::HostChannels {
    FFmpegRunner runner;
};

// The folder's name starts with a dot, so on Unix it is listed only with QDir::Hidden; without
// that flag the checks for leftovers would pass whatever was left.
QStringList stagingFolders(const QString& folder)
{
    return QDir(folder).entryList({ ".reelwick-staging-*" }, QDir::Dirs | QDir::Hidden);
}

// Awaits an export that must fail with `message`, then checks that the chosen file still holds the
// user's old file and that no staging folder is left in `folder`.
void expectFailureLeavesNothing(
    QCoro::Task<> task, const char* message, const QString& chosen, const QString& folder)
{
    // Only a FormatError counts as the expected failure. Another type of exception leaves this
    // function and fails the test by itself.
    try {
        await(std::move(task), 300000);
        ADD_FAILURE() << "the export did not fail";
    } catch (const FormatError& error) {
        EXPECT_STREQ(error.what(), message);
    }
    // A file that is gone fails the comparison too, because readAll on a file that did not open
    // returns nothing.
    QFile kept(chosen);
    kept.open(QIODevice::ReadOnly);
    EXPECT_EQ(kept.readAll(), "the user's old file");
    EXPECT_TRUE(stagingFolders(folder).isEmpty());
}

} // namespace

// A retimed shot, a second shot, a separate music lane and a grade go together through each
// format. The first shot plays 2 s of source in 1 s of timeline, so its speed is doubled.
TEST(Render, AMixedTimelineInEveryFormat)
{
    TempFolder folder;
    Studio studio;
    QString clip = reelwick::testing::makeMedia(folder.file("clip.mp4"), { .seconds = 3 });
    QString red = folder.file("red.mp4");
    reelwick::testing::makeMedia(red, { .colour = "red", .lossless = true });
    QString music = reelwick::testing::makeMedia(folder.file("music.m4a"), { .seconds = 3, .video = false });
    auto a = medium(clip, 3'000'000), r = medium(red, 2'000'000), m = medium(music, 3'000'000, 0, 0);
    EditTimeline timeline("Mixed", 25, 320, 240,
        { Lane { false,
              { Shot { a, 0, 1'000'000, 0, 2'000'000, 1, 1 },
                  Shot { r, 1'000'000, 1'000'000, 0, 1'000'000, 1, 0 } } },
            Lane { true, { Shot { m, 0, 2'000'000, 0, 2'000'000, 1, 0.5 } } } });
    // The grey of 48 checked at the end follows from these values and the red of the second shot;
    // change them together.
    timeline.grade = Grade { 0.12, 0, -1, 0 };

    // Each format maps to the codec names, picture first and sound second, that ffprobe must
    // report.
    const std::map<RenderFormat, std::pair<QString, QString>> expected { { RenderFormat::hevc,
                                                                             { "hevc", "aac" } },
        { RenderFormat::av1, { "av1", "opus" } }, { RenderFormat::archive, { "ffv1", "pcm_f32le" } } };
    for (const auto& [format, codecs] : expected) {
        // The name carries the number of the enum value, and the check after the loop opens
        // out-2.mkv. It therefore needs archive to stay number 2 and to keep the extension mkv.
        QString chosen
            = folder.file(QString("out-%1.%2").arg(int(format)).arg(renderFormatInfo(format).extension));
        std::vector<double> progress;
        await(renderToFile(studio.messenger, studio.runner, timeline, format, false, std::nullopt,
                  std::nullopt, chosen, [&](double share) { progress.push_back(share); }),
            300000);
        QJsonObject info = probe(chosen);
        EXPECT_EQ(firstStream(info, "video")["codec_name"].toString(), codecs.first);
        EXPECT_EQ(firstStream(info, "video")["width"].toInt(), 320);
        EXPECT_EQ(firstStream(info, "video")["height"].toInt(), 240);
        EXPECT_EQ(firstStream(info, "audio")["codec_name"].toString(), codecs.second);
        // The tolerance is just over one frame: 1 / 25 s is 0.040 s.
        EXPECT_NEAR(info["format"].toObject()["duration"].toString().toDouble(), 2.0, 0.041)
            << codecs.first.toStdString();
        // This has to stop the test, since max_element on an empty vector gives an end iterator
        // that must not be dereferenced.
        ASSERT_FALSE(progress.empty());
        EXPECT_LE(*std::max_element(progress.begin(), progress.end()), 1.0);
        EXPECT_TRUE(stagingFolders(folder.path()).isEmpty());
    }
    // The red shot through the black-and-white grade comes out grey at the level the matrix gives.
    QString frame = folder.file("frame.png");
    // 1.5 s is the middle of the red shot, which lies from 1 s to 2 s, and pixel (160, 120) below
    // is the middle of the 320 × 240 picture.
    reelwick::testing::runFFmpeg({ "-ss", "1.5", "-i", folder.file("out-2.mkv"), "-frames:v", "1", frame });
    QImage image(frame);
    EXPECT_NEAR(qRed(image.pixel(160, 120)), 48, 6);
    EXPECT_NEAR(qGreen(image.pixel(160, 120)), 48, 6);
    EXPECT_NEAR(qBlue(image.pixel(160, 120)), 48, 6);
}

// Two cases on one timeline: a source without sound must give a file with no audio stream at all,
// not a silent one, and a medium without a file must be refused with a message for the user.
TEST(Render, NoSoundWhereNoShotHasSoundAndMissingSources)
{
    TempFolder folder;
    Studio studio;
    QString silent
        = reelwick::testing::makeMedia(folder.file("silent.mp4"), { .seconds = 1, .audio = false });
    auto s = medium(silent, 1'000'000);
    EditTimeline timeline(
        "Silent", 25, 320, 240, { Lane { false, { Shot { s, 0, 1'000'000, 0, 1'000'000, 1, 1 } } } });
    QString chosen = folder.file("silent.mkv");
    await(renderToFile(studio.messenger, studio.runner, timeline, RenderFormat::archive, true, std::nullopt,
              std::nullopt, chosen, {}),
        120000);
    EXPECT_TRUE(firstStream(probe(chosen), "audio").isEmpty());

    // The shot in the timeline shares this Medium through its MediumRef, so clearing the file here
    // is enough; the timeline need not be built again.
    s->file.reset();
    try {
        await(renderToFile(studio.messenger, studio.runner, timeline, RenderFormat::hevc, true, std::nullopt,
            std::nullopt, folder.file("x.mp4"), {}));
        ADD_FAILURE();
    } catch (const FormatError& error) {
        EXPECT_STREQ(error.what(), "Укажите исходные файлы.");
    }
    // Checked after one success and one refusal, so neither may leave a staging folder behind.
    EXPECT_TRUE(stagingFolders(folder.path()).isEmpty());
}

// Cancels a running render in three situations: a single pass, pieces for a lossy format, and
// pieces for the archive format. In each the file the user chose to overwrite must keep its old
// content.
TEST(Render, CancelLeavesTheChosenPathUntouched)
{
    TempFolder folder;
    Studio studio;
    QString clip = reelwick::testing::makeMedia(
        folder.file("long.mp4"), { .seconds = 30, .width = 640, .height = 480 });
    auto c = medium(clip, 30'000'000, 640, 480);
    // One long shot renders in one pass; twelve shots in reverse order render in pieces of four.
    Lane cuts { false, {} };
    // Shot i takes its source from (11 - i) × 2.5 s, so the first shot starts at 27.5 s and the
    // last at 0. Together they fill the same 30 s as the single shot.
    for (int i = 0; i < 12; ++i)
        cuts.shots.push_back(Shot { c, i * 2'500'000LL, 2'500'000, (11 - i) * 2'500'000LL, 2'500'000, 1, 1 });
    const Lane single { false, { Shot { c, 0, 30'000'000, 0, 30'000'000, 1, 0.5 } } };
    const std::vector<std::tuple<Lane, RenderFormat, QString>> cases { { single, RenderFormat::av1, "keep.webm" },
        { cuts, RenderFormat::av1, "keep.webm" }, { cuts, RenderFormat::archive, "keep.mkv" } };
    for (const auto& [lane, format, name] : cases) {
        EditTimeline timeline("Long", 25, 640, 480, { lane });
        // The old content is written afresh for each case, so a case that damaged the file cannot
        // affect the next one.
        QString chosen = folder.write(name, "the user's old file");
        // The two callbacks share these variables by reference. That holds because the task is
        // awaited within the same turn of the loop, while they are still alive.
        LocalRender* running = nullptr;
        bool cancelled = false;
        auto task = renderToFile(
            studio.messenger, studio.runner, timeline, format, true, std::nullopt, std::nullopt, chosen,
            [&](double share) {
                // Waiting until 2% is done makes the cancel hit a render that is under way. The
                // flag keeps later progress reports from cancelling again. If the threshold were
                // never met, the export would succeed and the helper would report that it did not
                // fail.
                if (share > 0.02 && running && !cancelled) {
                    cancelled = true;
                    running->cancel();
                }
            },
            [&](LocalRender* render) {
                // The callback can also be handed a null pointer, which clears running so that the
                // progress callback no longer touches the job. With limits of four, the twelve
                // shots make three pieces, while the single shot stays whole.
                running = render;
                if (render) render->setPieceLimits({ 4, 4, 4 });
            });
        expectFailureLeavesNothing(std::move(task), "Сохранение отменено.", chosen, folder.path());
    }
}

// The failure has to come from a later piece, after an earlier one has already been rendered. It
// is tried with a lossless and a lossy format, and neither may touch the chosen file.
TEST(Render, APieceThatCannotReadItsSourceFailsTheRenderAndLeavesNothing)
{
    TempFolder folder;
    Studio studio;
    const QString kept = reelwick::testing::makeMedia(folder.file("first.mp4"), { .seconds = 4 });
    const QString spoilt = folder.file("second.mp4");
    // Four shots of each file in pieces of four: the second piece reads only the second file, which
    // stops being a video while the first piece renders.
    const MediumRef first = medium(kept, 4'000'000), second = medium(spoilt, 4'000'000);
    Lane cuts { false, {} };
    // Within each file the shots run backwards, from 3 s, 2 s, 1 s and 0. Shots 0 to 3 use the
    // first file and shots 4 to 7 the second, so the change of file falls exactly on the join of
    // the two pieces.
    for (int i = 0; i < 8; ++i)
        cuts.shots.push_back(
            Shot { i < 4 ? first : second, i * 1'000'000LL, 1'000'000, (3 - i % 4) * 1'000'000LL, 1'000'000, 1, 1 });
    EditTimeline timeline("Spoilt", 25, 320, 240, { cuts });
    for (const auto& [format, name] :
        { std::pair { RenderFormat::archive, "out.mkv" }, std::pair { RenderFormat::hevc, "out.mp4" } }) {
        // QFile::copy refuses to overwrite, and the round before left plain text under this name,
        // so the file must go before a good copy can be made.
        QFile::remove(spoilt);
        ASSERT_TRUE(QFile::copy(kept, spoilt));
        const QString chosen = folder.write(name, "the user's old file");
        bool spoiling = true;
        auto task = renderToFile(
            studio.messenger, studio.runner, timeline, format, false, std::nullopt, std::nullopt, chosen,
            [&](double) {
                // The exchange lets only the first progress report through, so the file is
                // overwritten once. The test needs that report to come before the second piece
                // opens its source.
                if (!std::exchange(spoiling, false)) return;
                QFile file(spoilt);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write("not a video any more");
            },
            [&](LocalRender* render) {
                if (render) render->setPieceLimits({ 4, 4, 4 });
            });
        expectFailureLeavesNothing(
            std::move(task), "Не удалось отрендерить видео в выбранном формате.", chosen, folder.path());
        // If no progress came, the second file was never spoilt and the failure awaited above
        // could not have had the intended cause.
        EXPECT_FALSE(spoiling) << "no progress was reported";
    }
}

namespace {
// The RMS level (dB) of each channel of a file's sound, as FFmpeg's astats measures it.
std::vector<double> channelLevels(const QString& file)
{
    // FFmpeg writes the measurements to its error output, which is why that stream is read.
    // measure_overall=none drops the summary over all channels; with it, a stereo file would yield
    // three levels instead of two. If FFmpeg fails, the list comes back empty and the caller's
    // check of its size catches that.
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
        { "-hide_banner", "-nostats", "-i", file, "-af", "astats=measure_overall=none", "-f", "null", "-" });
    ffmpeg.waitForFinished(120000);
    std::vector<double> levels;
    static const QRegularExpression rms("RMS level dB: (-?[0-9.]+|-inf)");
    auto matches = rms.globalMatch(QString::fromUtf8(ffmpeg.readAllStandardError()));
    while (matches.hasNext()) {
        const QString value = matches.next().captured(1);
        // Silence counts as -200 dB, a finite number, so that two silent channels differ by 0;
        // subtracting -inf from -inf would give NaN.
        levels.push_back(value == "-inf" ? -200.0 : value.toDouble());
    }
    return levels;
}
} // namespace

// Compares the sound of a timeline with that of the same timeline written to Premiere's XML and
// read back, channel by channel. Both are rendered to the archive format, so lossy encoding does
// not blur the levels.
TEST(Render, AStereoPairFromAnotherEditorSoundsLikeTheOriginal)
{
    TempFolder folder;
    Studio studio;
    // Left and right differ in pitch and loudness, so a doubled or swapped side shows.
    const QString source = folder.file("stereo.mp4");
    // The amplitudes 0.5 and 0.1 are a factor of five apart, which is about 14 dB. The higher bit
    // rate keeps the AAC encoding from shifting these levels much.
    reelwick::testing::runFFmpeg({ "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-f",
        "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*440*t)|0.1*sin(2*PI*660*t):s=48000:d=2", "-c:v", "libx264",
        "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "256k", source });
    auto clip = medium(source, 2'000'000);
    EditTimeline original(
        "Stereo", 25, 320, 240, { Lane { false, { Shot { clip, 0, 2'000'000, 0, 2'000'000, 1, 1 } } } });

    // Through a Premiere project: the video lane's sound comes back as two channel lanes.
    EditTimeline premiere = readXml(writeXml(original, { { clip, "Media/1-stereo.mp4" } })).at(0);
    // One lane for the picture and one for each of the two sound channels.
    ASSERT_EQ(premiere.lanes.size(), 3u);
    // The project names the medium Media/1-stereo.mp4, a path that does not exist here, so the
    // media read back are pointed at the real source before rendering.
    for (const MediumRef& m : premiere.allMedia())
        m->file = source.toStdString();

    // Index 0 is the original and index 1 the one read back; the size of this list also numbers
    // the output files.
    std::vector<std::vector<double>> levels;
    for (const EditTimeline* timeline : { &original, &premiere }) {
        const QString out = folder.file(QString("out-%1.mkv").arg(levels.size()));
        await(renderToFile(studio.messenger, studio.runner, *timeline, RenderFormat::archive, false,
                  std::nullopt, std::nullopt, out, {}),
            300000);
        levels.push_back(channelLevels(out));
        // The comparison below indexes both channels, so a file with another number of them must
        // end the test here.
        ASSERT_EQ(levels.back().size(), 2u) << out.toStdString();
    }
    // Half a decibel is far below the faults looked for: a doubled side is 6 dB louder, and
    // swapped sides are about 14 dB off.
    for (std::size_t channel = 0; channel < 2; ++channel)
        EXPECT_NEAR(levels[1][channel], levels[0][channel], 0.5) << "channel " << channel + 1;
    // The comparison above would also pass if both renders mixed left and right into the same
    // sound, so the distance between the sides is checked on its own.
    EXPECT_GT(levels[0][0] - levels[0][1], 10.0) << "the sides stay apart";
}

// Renders a strip of greys through each preset that changes the picture and compares the pixels
// with values worked out from colorMatrix, so the render and the matrix cannot drift apart.
TEST(Render, EveryPresetGradesWhiteAndGreysAsTheColourMatrixSays)
{
    TempFolder folder;
    Studio studio;
    // Six bands from black to white, wide enough that chroma subsampling does not touch their middles.
    // A 10-bit source renders to 10 bits, fine enough that YUV steps stay far below 1/255.
    const int levels[] = { 0, 64, 128, 192, 230, 255 };
    // 384 pixels in six bands make 64 pixels a band, so x / 64 picks the level: x = 200 falls in
    // band 3, level 192.
    QImage bands(384, 64, QImage::Format_RGB32);
    for (int x = 0; x < bands.width(); ++x)
        for (int y = 0; y < bands.height(); ++y)
            bands.setPixel(x, y, qRgb(levels[x / 64], levels[x / 64], levels[x / 64]));
    ASSERT_TRUE(bands.save(folder.file("bands.png")));
    const QString source = folder.file("bands.mkv");
    // Looping the still for 1 s at 25 frames a second gives a video whose frames are all alike, so
    // the moment a frame is read from does not matter.
    reelwick::testing::runFFmpeg({ "-loop", "1", "-i", folder.file("bands.png"), "-t", "1", "-r", "25",
        "-c:v", "ffv1", "-pix_fmt", "yuv444p10le", source });
    auto clip = medium(source, 1'000'000, 384, 64);

    for (const GradePreset& preset : gradePresets) {
        if (preset.grade.isNeutral()) continue;
        EditTimeline timeline(
            "Graded", 25, 384, 64, { Lane { false, { Shot { clip, 0, 1'000'000, 0, 1'000'000, 1, 0 } } } });
        timeline.grade = preset.grade;
        const QString out = folder.file("graded.mkv");
        // Each preset writes to the same name. Removing the old file keeps a render that wrote
        // nothing from being judged by the picture of the preset before.
        QFile::remove(out);
        await(renderToFile(studio.messenger, studio.runner, timeline, RenderFormat::archive, false,
                  std::nullopt, std::nullopt, out, {}),
            120000);
        const QString frame = folder.file("frame.png");
        QFile::remove(frame);
        // Read back with exact rounding, so that only the render's own error is measured.
        reelwick::testing::runFFmpeg({ "-ss", "0.5", "-i", out, "-frames:v", "1", "-sws_flags",
            "accurate_rnd+full_chroma_int+bitexact", frame });
        const QImage image(frame);
        ASSERT_FALSE(image.isNull());
        // The matrix has five numbers for each output channel, stored row by row: the shares of
        // red, green, blue and alpha, then an offset on the scale of 0 to 255. Green's row, for
        // example, starts at m[5].
        const ColorMatrix m = colorMatrix(preset.grade);
        for (int band = 0; band < 6; ++band) {
            // Reads the middle of a band: band 2 is sampled at x = 160, 32 pixels from either
            // edge.
            const QRgb pixel = image.pixel(band * 64 + 32, 32);
            const int got[3] = { qRed(pixel), qGreen(pixel), qBlue(pixel) };
            for (int row = 0; row < 3; ++row) {
                const double v = levels[band];
                // The source is grey, so red, green and blue all equal v and their shares can be
                // added first. Alpha is full, hence the 255. The limit to 0..255 is applied once,
                // to the finished sum.
                const double expected = std::clamp((m[5 * row] + m[5 * row + 1] + m[5 * row + 2]) * v
                        + m[5 * row + 3] * 255 + m[5 * row + 4],
                    0.0, 255.0);
                // The way through YUV and back alone moves a level by up to 1/255; the clamp before the
                // offset this guards against moved white by 27.
                EXPECT_NEAR(got[row], expected, 1.5)
                    << preset.name << " level " << levels[band] << " row " << row;
            }
        }
    }
}

// Linux takes at most 128 KiB in a single command-line argument, so a filter graph of this size
// has to reach FFmpeg in another way.
TEST(Render, AGraphLongerThanOneArgumentStillRenders)
{
    TempFolder folder;
    Studio studio;
    const QString clip
        = reelwick::testing::makeMedia(folder.file("tiny.mp4"), { .seconds = 1, .width = 32, .height = 32 });
    auto m = medium(clip, 1'000'000, 32, 32);
    // 600 shots of one frame each, with sound: a graph of several hundred KiB.
    Lane lane { false, {} };
    // Each shot lasts one frame of 40 ms and i % 25 walks through the 25 frames of the 1 s source
    // again and again. 600 × 0.04 s gives the 24 s expected below.
    for (int i = 0; i < 600; ++i)
        lane.shots.push_back(Shot { m, i * 40'000, 40'000, (i % 25) * 40'000, 40'000, 1, 1 });
    EditTimeline timeline("Many", 25, 32, 32, { lane });
    const QString out = folder.file("many.mkv");
    await(renderToFile(studio.messenger, studio.runner, timeline, RenderFormat::archive, false, std::nullopt,
              std::nullopt, out, {}),
        600000);
    const QJsonObject info = probe(out);
    EXPECT_NEAR(info["format"].toObject()["duration"].toString().toDouble(), 24.0, 0.041);
    // No file with .graph in its name may stay beside the output.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).filter(".graph"), QStringList {});
    EXPECT_TRUE(stagingFolders(folder.path()).isEmpty());
}

namespace {
// The mean PSNR of one file's pictures against another's, in dB (1000 when they are equal).
double psnr(const QString& file, const QString& reference)
{
    // The psnr filter compares the first input with the second and reports to the error output.
    // Without a match, as when FFmpeg fails, the result is -1, which fails a check for a minimum.
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
        { "-hide_banner", "-nostats", "-i", file, "-i", reference, "-lavfi", "psnr", "-f", "null", "-" });
    ffmpeg.waitForFinished(120000);
    static const QRegularExpression average("average:([0-9.]+|inf)");
    const auto match = average.match(QString::fromUtf8(ffmpeg.readAllStandardError()));
    if (!match.hasMatch()) return -1;
    return match.captured(1) == "inf" ? 1000 : match.captured(1).toDouble();
}
} // namespace

// Renders one deliberately awkward timeline in a single pass and in pieces, and expects the same
// pictures and sound from both. The sources differ in size, frame rate, container, start time and
// key frames, because each of these can shift a piece by a frame where it seeks into a file.
TEST(Render, PiecesOfALongRenderJoinWithoutAChangedFrameOrSample)
{
    TempFolder folder;
    Studio studio;
    auto a = medium(reelwick::testing::makeMedia(folder.file("a.mp4"), { .seconds = 4 }), 4'000'000);
    auto b = medium(reelwick::testing::makeMedia(
                        folder.file("b.mp4"), { .seconds = 3, .width = 160, .height = 90, .rate = "30" }),
        3'000'000, 160, 90);
    auto music
        = medium(reelwick::testing::makeMedia(folder.file("music.m4a"), { .seconds = 5, .video = false }),
            5'000'000, 0, 0);
    // B-frames, open groups of pictures and a start at 0.278 s (the sound's priming; the pictures
    // begin at 0.3 s), as cameras and phones write MP4.
    const QString cameraFile = folder.file("c.mp4");
    reelwick::testing::makeMedia(cameraFile, { .seconds = 4, .tone = 330,
        .extra = { "-preset", "medium", "-bf", "3", "-g", "12", "-x264-params", "open-gop=1", "-output_ts_offset", "0.3" } });
    auto c = medium(cameraFile, 4'000'000);
    // MPEG-TS starts at 1.4 s and has one key frame.
    auto d = medium(reelwick::testing::makeMedia(folder.file("d.ts"), { .seconds = 2 }), 2'000'000);
    // Shots in reverse source order, one retimed, some starting between frames; a second lane over
    // several cuts and music under all of them, so that shots run across the joins of the pieces.
    EditTimeline timeline("Pieces", 25, 320, 240,
        { Lane { false,
              { Shot { a, 0, 1'000'000, 3'000'000, 1'000'000, 1, 1 },
                  Shot { a, 1'000'000, 1'000'000, 2'000'000, 1'000'000, 1, 0.7 },
                  Shot { b, 2'000'000, 1'000'000, 0, 1'500'000, 1, 1 },
                  Shot { a, 3'000'000, 810'000, 500'000, 810'000, 1, 1 },
                  Shot { a, 3'810'000, 1'000'000, 0, 1'000'000, 1, 1 },
                  Shot { c, 4'810'000, 700'000, 2'330'000, 700'000, 1, 1 },
                  Shot { c, 5'510'000, 600'000, 1'010'000, 600'000, 1, 1 },
                  Shot { d, 6'110'000, 500'000, 300'000, 500'000, 1, 1 },
                  Shot { c, 6'610'000, 400'000, 0, 400'000, 1, 1 } } },
            Lane { false, { Shot { b, 1'500'000, 1'200'000, 1'000'000, 1'200'000, 1, 0.5 } } },
            Lane { true, { Shot { music, 200'000, 4'500'000, 0, 4'500'000, 1, 0.5 } } } });
    // A grade is set so that the pieces have to be graded exactly as the whole is.
    timeline.grade = Grade { 0.12, 0.05, -0.3, 0.2 };

    // Uses LocalRender directly, since the piece limits must be set before run. The format
    // defaults to archive, the one whose frames can be compared exactly.
    auto render = [&](const QString& name, PieceLimits limits, RenderFormat format = RenderFormat::archive) {
        LocalRender job(studio.runner);
        job.setPieceLimits(limits);
        const QString out = folder.file(name);
        await(job.run(timeline, format, false, out, {}), 300000);
        return out;
    };
    // The timeline has eleven shots over three lanes, so limits of 100 never cut it, while limits
    // of 2 cut it many times.
    const QString whole = render("whole.mkv", PieceLimits { 100, 100, 100 });
    const QString pieces = render("pieces.mkv", PieceLimits { 2, 2, 2 });
    const QStringList wholeFrames = decodedChecksums(whole, "v");
    EXPECT_EQ(wholeFrames.size(), 175); // 7.01 s at 25 frames a second: 175.25 frames, rounded
    EXPECT_EQ(decodedChecksums(pieces, "v"), wholeFrames);
    const QStringList wholeSound = decodedChecksums(whole, "a");
    // Two empty lists would be equal, so the sound must first be shown to exist.
    EXPECT_FALSE(wholeSound.isEmpty());
    EXPECT_EQ(decodedChecksums(pieces, "a"), wholeSound);
    // A lossy format: the pieces feed one encoder, whose pictures match those of one pass.
    const QString wholeHevc = render("whole.mp4", PieceLimits { 100, 100, 100 }, RenderFormat::hevc);
    const QString piecesHevc = render("pieces.mp4", PieceLimits { 2, 2, 2 }, RenderFormat::hevc);
    EXPECT_EQ(decodedChecksums(piecesHevc, "v").size(), 175);
    // Lossy pictures are compared by closeness instead of checksum. A frame out of place at a join
    // would pull the mean down, and psnr's -1 for a failed comparison fails here as well.
    EXPECT_GT(psnr(piecesHevc, wholeHevc), 50.0);
    // Nothing of the pieces is left beside the outputs.
    EXPECT_EQ(QDir(folder.path()).entryList({ "pieces.*.*" }, QDir::AllEntries | QDir::System | QDir::Hidden),
        QStringList {});
}

// Size, frame rate and picture are left unchanged by this timeline, so the output's checksums can
// be matched directly against those of the source and show which source picture each frame holds.
TEST(Render, EachFrameShowsTheLatestPictureOfItsShotAndNoCutFlashesBlack)
{
    TempFolder folder;
    Studio studio;
    auto a = medium(reelwick::testing::makeMedia(folder.file("a.mp4"), { .seconds = 4 }), 4'000'000);
    const QStringList source = decodedChecksums(folder.file("a.mp4"), "v");
    ASSERT_EQ(source.size(), 100);
    // The cut falls between frames: the first shot's last picture (2.80 s) is at 0.80 s, the second
    // shot's first (0 s) at 0.81 s, one hundredth before the frame at 0.84 s.
    EditTimeline timeline("Between", 25, 320, 240,
        { Lane { false,
            { Shot { a, 0, 810'000, 2'000'000, 810'000, 1, 1 },
                Shot { a, 810'000, 1'000'000, 0, 1'000'000, 1, 1 } } } });
    LocalRender job(studio.runner);
    const QString out = folder.file("between.mkv");
    await(job.run(timeline, RenderFormat::archive, false, out, {}), 120000);
    const QStringList frames = decodedChecksums(out, "v");
    // 1.81 s at 25 frames a second is 45.25 frames, rounded to 45.
    ASSERT_EQ(frames.size(), 45);
    // The shot starts at 2 s in its source, which is picture 50. Frame 20, at 0.80 s, shows
    // picture 70 from 2.80 s.
    for (int n = 0; n <= 20; ++n)
        EXPECT_EQ(frames[n], source[50 + n]) << "frame " << n;
    // Frame 21 (0.84 s) shows the second shot's picture of 0.81 s, not the one of 0.85 s.
    for (int n = 21; n < 45; ++n)
        EXPECT_EQ(frames[n], source[n - 21]) << "frame " << n;
}

// The middle shot asks for 4.2 s to 4.6 s of a file whose pictures end at 4 s. It must still take
// up its ten frames, or the shot after it would move forward.
TEST(Render, AShotPastTheEndOfItsSourcesPicturesIsBlackAndLaterShotsKeepTheirTime)
{
    TempFolder folder;
    Studio studio;
    // The file holds 4 s of pictures; its recorded length says 5 s, as a relinked, shorter file does.
    auto a = medium(reelwick::testing::makeMedia(folder.file("a.mp4"), { .seconds = 4 }), 5'000'000);
    const QStringList source = decodedChecksums(folder.file("a.mp4"), "v");
    ASSERT_EQ(source.size(), 100);
    EditTimeline timeline("Past the end", 25, 320, 240,
        { Lane { false,
            { Shot { a, 0, 400'000, 0, 400'000, 1, 1 },
                Shot { a, 400'000, 400'000, 4'200'000, 400'000, 1, 1 },
                Shot { a, 800'000, 400'000, 1'000'000, 400'000, 1, 1 } } } });
    // Run once with the default limits and once with a piece for each shot, where the middle piece
    // has no picture at all to render.
    for (const PieceLimits limits : { PieceLimits {}, PieceLimits { 1, 1, 1 } }) {
        LocalRender job(studio.runner);
        job.setPieceLimits(limits);
        const QString out = folder.file("past.mkv");
        await(job.run(timeline, RenderFormat::archive, false, out, {}), 120000);
        const QStringList frames = decodedChecksums(out, "v");
        ASSERT_EQ(frames.size(), 30) << "pieces of " << limits.pictureShots;
        for (int n = 0; n < 10; ++n)
            EXPECT_EQ(frames[n], source[n]) << "frame " << n;
        // The shot with no picture: ten frames of one plain picture, neither of its neighbours.
        for (int n = 10; n < 20; ++n) {
            // Ten equal frames rule out a picture from a neighbouring shot still running here, as
            // the source's pictures move.
            EXPECT_EQ(frames[n], frames[10]) << "frame " << n;
            EXPECT_FALSE(source.contains(frames[n])) << "frame " << n;
        }
        // The third shot starts at 1 s in its source, picture 25, and must still begin at frame
        // 20, which is 0.8 s.
        for (int n = 20; n < 30; ++n)
            EXPECT_EQ(frames[n], source[25 + n - 20]) << "frame " << n;
        const QString still = folder.file("still.png");
        // The same name serves both rounds, so the old picture must not survive a failed read.
        QFile::remove(still);
        reelwick::testing::runFFmpeg({ "-ss", "0.5", "-i", out, "-frames:v", "1", still });
        const QImage picture(still);
        ASSERT_FALSE(picture.isNull());
        EXPECT_LE(qGray(picture.pixel(160, 120)), 1) << "the plain picture is black";
    }
}

// Seeking in such a file tends to land on a key frame, so a shot that starts between two of them
// shows whether the render goes on to the right picture.
TEST(Render, ShotsOfMpegTsStartOnTheirOwnPictureBetweenKeyFrames)
{
    TempFolder folder;
    Studio studio;
    // MPEG-TS as cameras write it: key frames every 12 pictures (0.48 s), starting at 1.4 s; one
    // without B-frames, one with them.
    const QString plain = folder.file("plain.ts"), reordered = folder.file("reordered.ts");
    // x264's ultrafast preset writes no B-frames and medium does, so the second file stores its
    // pictures in another order than it shows them.
    for (const auto& [file, preset] : { std::pair { plain, "ultrafast" }, std::pair { reordered, "medium" } })
        reelwick::testing::makeMedia(file, { .seconds = 4, .extra = { "-preset", preset, "-g", "12" } });
    for (const QString& file : { plain, reordered }) {
        const QStringList source = decodedChecksums(file, "v");
        ASSERT_EQ(source.size(), 100);
        // The pictures start 0.021 s after the container: the one at or after 0.3 s is picture 7, the
        // one at or after 2.2 s picture 55; neither is a key frame.
        auto ts = medium(file, 4'000'000);
        EditTimeline timeline("TS", 25, 320, 240,
            { Lane { false,
                { Shot { ts, 0, 600'000, 300'000, 600'000, 1, 1 },
                    Shot { ts, 600'000, 400'000, 2'200'000, 400'000, 1, 1 } } } });
        for (const PieceLimits limits : { PieceLimits {}, PieceLimits { 1, 1, 1 } }) {
            LocalRender job(studio.runner);
            job.setPieceLimits(limits);
            const QString out = folder.file("ts.mkv");
            await(job.run(timeline, RenderFormat::archive, false, out, {}), 120000);
            const QStringList frames = decodedChecksums(out, "v");
            ASSERT_EQ(frames.size(), 25) << file.toStdString();
            // Picture 7 lies at 0.021 + 7 × 0.04 = 0.301 s, 1 ms after the shot's start at 0.3 s,
            // and must already fill frame 0 in place of black.
            for (int n = 0; n < 15; ++n)
                EXPECT_EQ(frames[n], source[7 + n]) << file.toStdString() << " frame " << n;
            // Picture 55 lies at 0.021 + 55 × 0.04 = 2.221 s. The ten frames run to picture 64 and
            // so cross the key frame at 60.
            for (int n = 15; n < 25; ++n)
                EXPECT_EQ(frames[n], source[55 + n - 15]) << file.toStdString() << " frame " << n;
            EXPECT_FALSE(decodedChecksums(out, "a").isEmpty());
        }
    }
}

// Cancels at the earliest moment possible, before there is any FFmpeg work to stop, so the request
// has to be remembered until the render would begin.
TEST(Render, ACancelWhileTheStagingFolderIsMadeStopsTheRender)
{
    TempFolder folder;
    Studio studio;
    const QString clip = reelwick::testing::makeMedia(folder.file("clip.mp4"), { .seconds = 1 });
    auto m = medium(clip, 1'000'000);
    EditTimeline timeline(
        "Stopped", 25, 320, 240, { Lane { false, { Shot { m, 0, 500'000, 0, 500'000, 1, 1 } } } });
    const QString out = folder.file("stopped.mkv");
    LocalRender* job = nullptr;
    // The callback may be called again or with null; testing job as well makes the cancel happen
    // once and keeps the first pointer for the check below.
    std::function<void(LocalRender*)> onJob = [&](LocalRender* render) {
        if (render && !job) {
            job = render;
            render->cancel(); // Ctrl-C as soon as the render exists
        }
    };
    auto task = renderToFile(studio.messenger, studio.runner, timeline, RenderFormat::archive, false,
        std::nullopt, std::nullopt, out, {}, onJob);
    // A QCoro task starts running when it is called, up to its first wait, so the callback must
    // already have been called here, before anything is awaited.
    EXPECT_NE(job, nullptr) << "the job is known before the staging folder is asked for";
    try {
        await(std::move(task), 60000);
        ADD_FAILURE() << "rendered after a cancel";
    } catch (const FormatError& error) {
        EXPECT_STREQ(error.what(), "Сохранение отменено.");
    }
    // Nothing stood at this path before the render, so its absence shows that the cancelled job
    // wrote no output.
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_TRUE(stagingFolders(folder.path()).isEmpty());
}
