// Renders of shots that are not parts of a video: stills, colours, image sequences, and sound alone.
#include "platform/ffmpeg_runner.h"
#include "render/render_runner.h"

#include "async.h"
#include "host_channels.h"
#include "media.h"
#include "temp_folder.h"

#include <QImage>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace reelwick;
using reelwick::testing::await;
using reelwick::testing::decodedChecksums;
using reelwick::testing::firstStream;
using reelwick::testing::probe;
using reelwick::testing::TempFolder;

namespace {

constexpr std::int64_t s = 1'000'000;

MediumRef medium(MediumKind kind, const QString& file, std::int64_t duration, std::int64_t width = 320,
    std::int64_t height = 240)
{
    auto m = std::make_shared<Medium>();
    m->kind = kind;
    m->path = m->name = QFileInfo(file).fileName().toStdString();
    m->duration = duration;
    m->width = width;
    m->height = height;
    m->fps = 25;
    if (!file.isEmpty()) m->file = file.toStdString();
    return m;
}

Shot shot(const MediumRef& m, std::int64_t start, std::int64_t length, std::int64_t source = 0)
{
    return Shot { m, start, length, source, length, 1, 1 };
}

QString solidPicture(const TempFolder& folder, const QString& name, QColor colour, int width = 640, int height = 480)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(folder.file(name)));
    return folder.file(name);
}

// The picture of a rendered file at a time, read back with exact rounding.
QImage frameAt(const TempFolder& folder, const QString& file, double seconds)
{
    const QString frame = folder.file("frame.png");
    QFile::remove(frame);
    reelwick::testing::runFFmpeg({ "-ss", QString::number(seconds), "-i", file, "-frames:v", "1", "-sws_flags",
        "accurate_rnd+full_chroma_int+bitexact", frame });
    return QImage(frame);
}

void expectColour(const QImage& image, QPoint at, QColor expected, const char* what)
{
    ASSERT_FALSE(image.isNull()) << what;
    const QColor got = image.pixelColor(at);
    EXPECT_NEAR(got.red(), expected.red(), 6) << what;
    EXPECT_NEAR(got.green(), expected.green(), 6) << what;
    EXPECT_NEAR(got.blue(), expected.blue(), 6) << what;
}

struct Studio : reelwick::testing::HostChannels {
    FFmpegRunner runner;
};

QString render(Studio& studio, const EditTimeline& timeline, RenderFormat format, const QString& out,
    PieceLimits limits = { 100, 100, 100 })
{
    LocalRender job(studio.runner);
    job.setPieceLimits(limits);
    await(job.run(timeline, format, false, out, {}), 300000);
    return out;
}

} // namespace

TEST(RenderKinds, AStillAColourAndASequenceShowWhereTheyLieWholeOrInPieces)
{
    TempFolder folder;
    Studio studio;
    // A 4:3 photo with a transparent half: fitted to the 16:9 frame between black bars, its clear
    // half black.
    QImage photo(400, 300, QImage::Format_ARGB32);
    photo.fill(QColor(220, 30, 30));
    for (int x = 200; x < 400; ++x)
        for (int y = 0; y < 300; ++y)
            photo.setPixelColor(x, y, QColor(0, 0, 255, 0));
    ASSERT_TRUE(photo.save(folder.file("photo.png")));
    const auto still = medium(MediumKind::still, folder.file("photo.png"), 0, 400, 300);
    auto colour = medium(MediumKind::colour, {}, 0);
    colour->colour = 0x2040c0ff;
    const auto video = medium(MediumKind::video,
        reelwick::testing::makeMedia(folder.file("green.mp4"), { .seconds = 2, .colour = "0x20c040" }), 2 * s);
    // Frames 101 to 110, each a grey ten levels lighter than the one before.
    for (int n = 0; n < 10; ++n)
        solidPicture(folder, QString("plate.%1.png").arg(101 + n, 4, 10, QChar('0')), QColor::fromRgb(60 + 10 * n, 60 + 10 * n, 60 + 10 * n), 320, 180);
    auto sequence = medium(MediumKind::sequence, folder.file("plate.%04d.png"), 10 * s / 25, 320, 180);
    sequence->firstFrame = 101;
    sequence->frameCount = 10;

    // The still from 0 to 2 s, interrupted by the video above it from 0.5 to 1 s; the colour from
    // 2 s; the video from 3 s; the sequence from its fourth frame at 4 s.
    EditTimeline timeline("Kinds", 25, 320, 180,
        { Lane { false,
              { shot(still, 0, 2 * s), shot(colour, 2 * s, 1 * s), shot(video, 3 * s, 1 * s),
                  shot(sequence, 4 * s, 6 * s / 25, 3 * s / 25) } },
            Lane { false, { shot(video, s / 2, s / 2) } } });
    const QString whole = render(studio, timeline, RenderFormat::archive, folder.file("whole.mkv"));
    // The photo is 240 × 180 in the middle: its red half from x = 40, its clear half from x = 160.
    for (const double at : { 0.2, 1.5, 1.96 }) {
        const QImage image = frameAt(folder, whole, at);
        expectColour(image, { 100, 90 }, QColor(220, 30, 30), "the photo's red half");
        expectColour(image, { 220, 90 }, Qt::black, "the photo's clear half");
        expectColour(image, { 20, 90 }, Qt::black, "a bar beside the photo");
    }
    expectColour(frameAt(folder, whole, 0.7), { 160, 90 }, QColor(0x20, 0xc0, 0x40), "the video above the still");
    expectColour(frameAt(folder, whole, 2.5), { 160, 90 }, QColor(0x20, 0x40, 0xc0), "the colour");
    expectColour(frameAt(folder, whole, 3.5), { 160, 90 }, QColor(0x20, 0xc0, 0x40), "the video");
    for (int n = 0; n < 6; ++n) {
        const int grey = 60 + 10 * (3 + n);
        // Reading from a time gives the first frame at or after it.
        expectColour(frameAt(folder, whole, 4 + n / 25.0 - 0.01), { 160, 90 }, QColor(grey, grey, grey),
            "the sequence's frames in order");
    }

    // In pieces of one shot each, every frame is the same.
    const QString pieces = render(studio, timeline, RenderFormat::archive, folder.file("pieces.mkv"), { 1, 1, 1 });
    const QStringList frames = decodedChecksums(whole, "v");
    EXPECT_EQ(frames.size(), 106);
    EXPECT_EQ(decodedChecksums(pieces, "v"), frames);

    // A frame gone: the render names it and writes nothing.
    QFile::remove(folder.file("plate.0106.png"));
    try {
        render(studio, timeline, RenderFormat::archive, folder.file("gone.mkv"));
        ADD_FAILURE() << "rendered without frame 106";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "В секвенции «plate.%04d.png» не найдено кадров: 1 (106).");
    }
    EXPECT_FALSE(QFileInfo::exists(folder.file("gone.mkv")));
}

TEST(RenderKinds, SoundAloneRendersUnderABlackPictureOrAsAFlac)
{
    TempFolder folder;
    Studio studio;
    const auto voice = medium(MediumKind::sound,
        reelwick::testing::makeMedia(folder.file("voice.wav"), { .seconds = 2, .video = false }), 2 * s, 0, 0);
    const auto bed = medium(MediumKind::sound,
        reelwick::testing::makeMedia(folder.file("bed.flac"), { .seconds = 3, .video = false, .tone = 220 }), 3 * s, 0, 0);
    const EditTimeline timeline("Podcast", 25, 320, 240,
        { Lane { true, { shot(voice, 0, 1500'000, 200'000), shot(voice, 2 * s, 500'000) } },
            Lane { true, { shot(bed, 0, 2500'000) } } });

    const QString video = render(studio, timeline, RenderFormat::hevc, folder.file("podcast.mp4"));
    const QJsonObject information = probe(video);
    EXPECT_EQ(firstStream(information, "video").value("width").toInt(), 320);
    EXPECT_FALSE(firstStream(information, "audio").isEmpty());
    EXPECT_NEAR(information.value("format").toObject().value("duration").toString().toDouble(), 2.5, 0.05);
    expectColour(frameAt(folder, video, 1), { 160, 120 }, Qt::black, "the picture under the sound");

    const QString flac = render(studio, timeline, RenderFormat::flac, folder.file("podcast.flac"));
    const QJsonObject sound = probe(flac);
    EXPECT_TRUE(firstStream(sound, "video").isEmpty());
    EXPECT_EQ(firstStream(sound, "audio").value("codec_name").toString(), "flac");
    EXPECT_EQ(firstStream(sound, "audio").value("sample_rate").toString(), "48000");
    EXPECT_NEAR(sound.value("format").toObject().value("duration").toString().toDouble(), 2.5, 0.001);
    // Mixed in pieces of one shot, every sample is the same.
    const QString pieces = render(studio, timeline, RenderFormat::flac, folder.file("pieces.flac"), { 1, 1, 1 });
    const QStringList samples = decodedChecksums(flac, "a");
    EXPECT_FALSE(samples.isEmpty());
    EXPECT_EQ(decodedChecksums(pieces, "a"), samples);

    // The sound of a video timeline alone.
    const auto clip = medium(MediumKind::video, reelwick::testing::makeMedia(folder.file("clip.mp4"), { .seconds = 1 }), s);
    const EditTimeline picture("Clip", 25, 320, 240, { Lane { false, { shot(clip, 0, s) } } });
    const QJsonObject clipSound = probe(render(studio, picture, RenderFormat::flac, folder.file("clip.flac")));
    EXPECT_TRUE(firstStream(clipSound, "video").isEmpty());
    EXPECT_NEAR(clipSound.value("format").toObject().value("duration").toString().toDouble(), 1, 0.001);
}
