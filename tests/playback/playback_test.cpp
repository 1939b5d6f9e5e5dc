// Whole-cut playback: the plan a timeline becomes, and the engine playing it against the render.
#include "async.h"
#include "media.h"
#include "temp_folder.h"

#include "playback/engine_player.h"
#include "playback/playback_plan.h"
#include "render/render.h"

#include <QDir>
#include <QFile>
#include <QVideoFrame>
#include <QVideoSink>
#include <cmath>
#include <set>
#include <gtest/gtest.h>

using namespace reelwick;
using reelwick::testing::TempFolder;
using reelwick::testing::await;
using reelwick::testing::runFFmpeg;

namespace {

MediumRef medium(const std::string& name, std::optional<std::string> file = std::string("/media/x.mp4"))
{
    auto m = std::make_shared<Medium>();
    m->path = name;
    m->name = name;
    m->file = file ? std::optional<std::string>(*file == "/media/x.mp4" ? "/media/" + name : *file) : std::nullopt;
    return m;
}

Shot shot(MediumRef m, std::int64_t start, std::int64_t length, std::int64_t source = 0, double speed = 1, double volume = 1)
{
    return Shot { std::move(m), start, length, source, std::llround(double(length) * speed), 1, volume };
}

// An envelope's value at a moment, straight between its points (empty: 1), as the engine takes it.
double valueAt(const std::vector<PlaybackPoint>& envelope, std::int64_t at)
{
    if (envelope.empty()) return 1.0;
    auto next = std::lower_bound(envelope.begin(), envelope.end(), at, [](const PlaybackPoint& p, std::int64_t t) { return p.at < t; });
    if (next == envelope.begin()) return next->value;
    if (next == envelope.end()) return envelope.back().value;
    const auto before = std::prev(next);
    return before->value + (next->value - before->value) * double(at - before->at) / double(next->at - before->at);
}

} // namespace

TEST(PlaybackPlan, PicturesAreTheRendersRunsAndSoundsAreLayersThatNeverOverlap)
{
    auto a = medium("a.mp4"), b = medium("b.mp4"), c = medium("c.mp4"), lost = medium("lost.mp4", std::nullopt);
    EditTimeline t("Cut", 25, 1920, 1080,
        { Lane { false, { shot(a, 0, 2'000'000, 1'000'000), shot(b, 2'000'000, 2'000'000, 0, 2), shot(lost, 5'000'000, 1'000'000) } },
            Lane { false, { shot(c, 1'000'000, 500'000, 3'000'000) } },
            Lane { false, { shot(c, 0, 6'000'000) }, false }, // hidden
            Lane { true, { shot(a, 0, 3'000'000, 0, 1, 0.5), shot(b, 3'000'000, 1'000'000, 0, 1, 0) } } });
    const PlaybackPlan plan = playbackPlan(t);
    EXPECT_EQ(plan.width, 1920);
    EXPECT_EQ(plan.duration, 6'000'000);
    EXPECT_EQ(std::make_pair(plan.rateNum, plan.rateDen), std::make_pair(std::int64_t(25), std::int64_t(1)));

    // The higher lane cuts into the lower one, whose run after it resumes as far into its source;
    // runs begin on whole frames (c ends at 1.5 s, between frames 37 and 38, so frame 37 is still
    // c's); the hidden lane shows nowhere, and the shot whose file is lost plays black.
    struct Picture {
        std::string file;
        std::int64_t start, length, source;
        double speed;
    };
    const std::vector<Picture> expected {
        { "/media/a.mp4", 0, 1'000'000, 1'000'000, 1 },
        { "/media/c.mp4", 1'000'000, 520'000, 3'000'000, 1 },
        { "/media/a.mp4", 1'520'000, 480'000, 2'520'000, 1 },
        { "/media/b.mp4", 2'000'000, 2'000'000, 0, 2 },
    };
    ASSERT_EQ(plan.pictures.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(plan.pictures[i].file, expected[i].file);
        EXPECT_EQ(plan.pictures[i].start, expected[i].start);
        EXPECT_EQ(plan.pictures[i].length, expected[i].length);
        EXPECT_EQ(plan.pictures[i].source, expected[i].source);
        EXPECT_DOUBLE_EQ(plan.pictures[i].speed, expected[i].speed);
    }

    // Every shot with volume is heard once, the silent one not at all, the hidden lane's not at all;
    // sounds that play at once are on different layers.
    std::vector<std::pair<std::string, std::int64_t>> heard;
    for (const auto& layer : plan.sounds) {
        for (std::size_t i = 1; i < layer.size(); ++i)
            EXPECT_LE(layer[i - 1].start + layer[i - 1].length, layer[i].start);
        for (const PlaybackClip& clip : layer)
            heard.push_back({ clip.file, clip.start });
    }
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard,
        (std::vector<std::pair<std::string, std::int64_t>> {
            { "/media/a.mp4", 0 }, { "/media/a.mp4", 0 }, { "/media/b.mp4", 2'000'000 }, { "/media/c.mp4", 1'000'000 } }));
    EXPECT_EQ(plan.sounds.size(), 3u) << "a, a's sound lane and c play at once at 1.2 s";
}

TEST(PlaybackPlan, StereoPairsKeepTheirSideAndAudioLanesTheirChannel)
{
    auto v = medium("v.mov");
    EditTimeline t("Cut", 30000.0 / 1001, 1280, 720,
        { Lane { false, { shot(v, 0, 1'000'000) } }, Lane { true, { Shot { v, 0, 1'000'000, 0, 1'000'000, 1, 1 } } },
            Lane { true, { Shot { v, 0, 1'000'000, 0, 1'000'000, 2, 1 } } },
            Lane { true, { Shot { v, 2'000'000, 1'000'000, 0, 1'000'000, 2, 0.25 } } } });
    const PlaybackPlan plan = playbackPlan(t);
    EXPECT_EQ(std::make_pair(plan.rateNum, plan.rateDen), std::make_pair(std::int64_t(30000), std::int64_t(1001)));
    std::vector<std::tuple<std::int64_t, int, std::int64_t, double>> sounds;
    for (const auto& layer : plan.sounds)
        for (const PlaybackClip& clip : layer)
            sounds.push_back({ clip.start, clip.side, clip.channel, clip.volume });
    std::sort(sounds.begin(), sounds.end());
    EXPECT_EQ(sounds,
        (std::vector<std::tuple<std::int64_t, int, std::int64_t, double>> {
            { 0, -1, 1, 1 }, { 0, 0, 1, 1 }, { 0, 1, 1, 1 }, { 2'000'000, -1, 2, 0.25 } }));
}

// A dissolve is two pictures overlapping over its frames, each run on past the cut; a fade and a
// dip fade the picture's opacity over their frames (a dip over a plane of its colour); the sounds
// of a dissolve overlap on two layers, each faded, equal power where asked.
TEST(PlaybackPlan, DissolvesOverlapAndFadesAndDipsShapeOpacityAndGain)
{
    auto a = medium("a.mp4"), b = medium("b.mp4"), c = medium("c.mp4");
    for (const MediumRef& m : { a, b, c })
        m->duration = 10'000'000;
    Lane lane { false, { shot(a, 0, 2'000'000, 2'000'000), shot(b, 2'000'000, 2'000'000, 2'000'000), shot(c, 4'000'000, 2'000'000, 2'000'000) } };
    lane.shots[0].fadeIn = Fade { 400'000 };
    lane.shots[1].transitionIn = Transition { TransitionKind::dissolve, 400'000, 400'000, 0x000000ff, FadeCurve::equalPower };
    lane.shots[2].transitionIn = Transition { TransitionKind::dip, 200'000, 200'000, 0xffffffff };
    EditTimeline t("Cut", 25, 320, 240, { lane });
    const PlaybackPlan plan = playbackPlan(t);

    // a, from black over frames 0–9 (black weighs 1 − f/10), lies over b, which starts early at
    // 1.6 s: over the dissolve's frames 40–59 a gives way to b beneath it; b dips to white over
    // frames 95–99, and c comes in from white over 100–104.
    struct Picture {
        std::string file;
        std::int64_t start, length, source;
        int layer;
        std::vector<std::pair<int, double>> opacity; // at frames
    };
    const std::vector<Picture> expected {
        { "/media/a.mp4", 0, 2'400'000, 2'000'000, 0, { { 0, 0 }, { 5, 0.5 }, { 9, 0.9 }, { 20, 1 }, { 40, 1 }, { 50, 0.5 }, { 59, 0.05 } } },
        { "/media/b.mp4", 1'600'000, 2'400'000, 1'600'000, 1, { { 40, 1 }, { 59, 1 }, { 94, 1 }, { 95, 0.8 }, { 99, 0 } } },
        { "/media/c.mp4", 4'000'000, 2'000'000, 2'000'000, 0, { { 100, 0 }, { 104, 0.8 }, { 105, 1 }, { 149, 1 } } },
    };
    ASSERT_EQ(plan.pictures.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(plan.pictures[i].file, expected[i].file);
        EXPECT_EQ(plan.pictures[i].start, expected[i].start);
        EXPECT_EQ(plan.pictures[i].length, expected[i].length);
        EXPECT_EQ(plan.pictures[i].source, expected[i].source);
        EXPECT_EQ(plan.pictures[i].layer, expected[i].layer);
        // Anywhere within its frame, a picture has its frame's opacity.
        for (const auto& [frame, opacity] : expected[i].opacity)
            for (std::int64_t within : { 0, 39'999 }) {
                SCOPED_TRACE("frame " + std::to_string(frame) + " +" + std::to_string(within) + " µs");
                EXPECT_NEAR(valueAt(plan.pictures[i].envelope, frame * 40'000 + within), opacity, 1e-9);
            }
    }
    ASSERT_EQ(plan.backdrops.size(), 1u);
    EXPECT_EQ(plan.backdrops[0].colour, 0xffffffffu);
    EXPECT_EQ(plan.backdrops[0].start, 3'800'000);
    EXPECT_EQ(plan.backdrops[0].length, 400'000);

    // The sounds: a fades in; a and b overlap over the dissolve, each fading along a quarter sine
    // (half way, both at √½); b fades out into the dip's silence, c in from it.
    ASSERT_EQ(plan.sounds.size(), 2u);
    auto gainAt = [](const PlaybackClip& clip, std::int64_t at) { return valueAt(clip.envelope, at); };
    const PlaybackClip& first = plan.sounds[0][0];
    const PlaybackClip& second = plan.sounds[1][0];
    EXPECT_EQ(std::make_pair(first.start, first.length), std::make_pair(std::int64_t(0), std::int64_t(2'400'000)));
    EXPECT_EQ(std::make_pair(second.start, second.length), std::make_pair(std::int64_t(1'600'000), std::int64_t(2'400'000)));
    EXPECT_NEAR(gainAt(first, 200'000), 0.5, 1e-6);
    EXPECT_NEAR(gainAt(first, 2'000'000), M_SQRT1_2, 1e-3);
    EXPECT_NEAR(gainAt(second, 2'000'000), M_SQRT1_2, 1e-3);
    EXPECT_NEAR(gainAt(second, 3'900'000), 0.5, 1e-6);
    EXPECT_NEAR(gainAt(plan.sounds[0][1], 4'100'000), 0.5, 1e-6);
}

TEST(PlaybackPlan, PreviewSizeKeepsTheAspectWithEvenSides)
{
    EXPECT_EQ(previewSize(1920, 1080, 1280, 720), std::make_pair(std::int64_t(1280), std::int64_t(720)));
    EXPECT_EQ(previewSize(640, 480, 1280, 720), std::make_pair(std::int64_t(640), std::int64_t(480)));
    EXPECT_EQ(previewSize(1080, 1920, 1280, 720), std::make_pair(std::int64_t(406), std::int64_t(720)));
    EXPECT_EQ(previewSize(4096, 2160, 1280, 720), std::make_pair(std::int64_t(1280), std::int64_t(676)));
}

namespace {

// A timeline rendered to the lossless archive, as the studio renders it.
QString renderArchive(const EditTimeline& timeline, TempFolder& folder)
{
    ProbeMap probes;
    for (const MediumRef& m : timeline.media()) {
        if (m->kind == MediumKind::colour) {
            probes[m] = SourceProbe { false, 8, "yuv420p", true };
            continue;
        }
        const std::string file = m->kind == MediumKind::sequence ? sequenceFrame(*m->file, m->firstFrame) : *m->file;
        QProcess ffprobe;
        ffprobe.start("ffprobe", { "-v", "error", "-print_format", "json", "-show_format", "-show_streams", "-show_chapters",
                                     QString::fromStdString(file) });
        ffprobe.waitForFinished(60000);
        probes[m] = sourceProbe(Json::parse(ffprobe.readAllStandardOutput().toStdString()));
    }
    const QString out = folder.file("render.mkv");
    QStringList arguments;
    for (const std::string& argument : renderArgs(timeline, probes, RenderFormat::archive, false, out.toStdString(), {}))
        arguments << QString::fromStdString(argument);
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", QStringList { "-hide_banner", "-loglevel", "error", "-y" } + arguments);
    EXPECT_TRUE(ffmpeg.waitForFinished(180000) && ffmpeg.exitCode() == 0) << ffmpeg.readAllStandardError().toStdString();
    return out;
}

// A cut of colour-coded sources: a moving test picture (440 Hz), a green one (660 Hz) on a lane
// above, a blue one (880 Hz), music (330 Hz) on a lane of its own; a retimed shot, a gap, a muted shot.
struct Cut {
    TempFolder folder;
    EditTimeline timeline { "Cut", 25, 320, 240 };

    // `colour` empty: the moving test picture.
    static MediumRef made(const QString& path, const QString& colour, int tone, double seconds, bool video = true)
    {
        reelwick::testing::makeMedia(path, { .seconds = seconds, .video = video, .colour = colour, .tone = tone });
        auto m = std::make_shared<Medium>();
        m->name = m->path = QFileInfo(path).fileName().toStdString();
        m->file = path.toStdString();
        return m;
    }

    Cut()
    {
        auto moving = made(folder.file("moving.mp4"), "", 440, 6);
        auto green = made(folder.file("green.mp4"), "0x20c040", 660, 4);
        auto blue = made(folder.file("blue.mp4"), "0x2040d0", 880, 4);
        auto music = made(folder.file("music.m4a"), "", 330, 6, false);
        timeline.lanes = {
            Lane { false, { shot(moving, 0, 2'000'000, 1'000'000), shot(moving, 2'000'000, 1'000'000, 0, 2), shot(blue, 3'000'000, 1'000'000),
                              shot(moving, 5'000'000, 1'000'000, 4'000'000, 1, 0) } },
            Lane { false, { shot(green, 500'000, 500'000, 1'000'000) } },
            Lane { true, { shot(music, 0, 4'500'000, 0, 1, 0.5) } },
        };
        timeline.validate();
    }

    QString render() { return renderArchive(timeline, folder); }
};

// Frame `n` of a file as RGBA bytes.
QByteArray renderedFrame(const QString& file, int n)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", { "-hide_banner", "-loglevel", "error", "-i", file, "-vf", QString("select=eq(n\\,%1)").arg(n), "-frames:v",
                               "1", "-f", "rawvideo", "-pix_fmt", "rgba", "-" });
    ffmpeg.waitForFinished(60000);
    return ffmpeg.readAllStandardOutput();
}

QByteArray frameBytes(const QVideoFrame& shown)
{
    QVideoFrame frame(shown);
    if (!frame.map(QVideoFrame::ReadOnly)) return {};
    QByteArray bytes;
    for (int y = 0; y < frame.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(frame.bits(0) + y * frame.bytesPerLine(0)), frame.width() * 4);
    frame.unmap();
    return bytes;
}

// Peak signal to noise ratio of two RGBA pictures of one size, over their colours, in dB.
double psnr(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size() || a.isEmpty()) return 0;
    double sum = 0;
    std::size_t count = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (i % 4 == 3) continue;
        const double d = double(std::uint8_t(a[i])) - double(std::uint8_t(b[i]));
        sum += d * d;
        ++count;
    }
    const double mse = sum / double(count);
    return mse == 0 ? 100 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Interleaved stereo float samples of a file's sound at 48 kHz.
std::vector<float> soundOf(const QString& file)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", { "-hide_banner", "-loglevel", "error", "-i", file, "-vn", "-f", "f32le", "-ac", "2", "-ar", "48000", "-" });
    ffmpeg.waitForFinished(60000);
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

// The level of both channels over 100 ms around `at` µs, in dB (−120 for silence).
double levelAt(const std::vector<float>& samples, std::int64_t at)
{
    const std::size_t centre = std::size_t(at * 48 / 1000) * 2, half = 4800;
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t i = centre - half; i < centre + half && i < samples.size(); ++i, ++count)
        sum += double(samples[i]) * double(samples[i]);
    return count && sum > 0 ? std::max(-120.0, 10 * std::log10(sum / double(count))) : -120.0;
}

// The sound of a plan played from its start to its end, as fast as the engine goes.
std::vector<float> playedSound(const PlaybackPlan& plan, TempFolder& folder)
{
    const QString wave = folder.file("played.wav");
    {
        EngineCutPlayer player(EngineOptions {
            .audioSink = "audioconvert ! audio/x-raw,format=F32LE,channels=2,rate=48000 ! wavenc ! filesink location=\"" + wave + "\"",
            .sync = false });
        await(player.load(plan));
        await(player.play(1));
        EXPECT_TRUE(reelwick::testing::waitUntil([&] { return !player.playing(); }, 60000));
        EXPECT_EQ(player.position(), plan.duration);
    }
    return soundOf(wave);
}

} // namespace

TEST(EnginePlayer, TheViewerShowsAndPlaysWhatTheRenderWrites)
{
    Cut cut;
    const QString rendered = cut.render();
    const PlaybackPlan plan = playbackPlan(cut.timeline);

    // Paused at sampled frames (right after each cut, mid-shot, in the gap), the picture is the
    // render's frame there.
    {
        EngineCutPlayer player(EngineOptions { .audioSink = "fakesink", .sync = false });
        QVideoSink sink;
        player.setVideoSink(&sink);
        await(player.load(plan));
        for (int n : { 5, 13, 20, 25, 30, 50, 65, 75, 80, 112, 126, 140, 148 }) {
            SCOPED_TRACE("frame " + std::to_string(n));
            const int before = player.framesShown();
            await(player.seek(std::int64_t(n) * 40'000 + 10'000));
            ASSERT_TRUE(reelwick::testing::waitUntil([&] { return player.framesShown() > before; }));
            EXPECT_GT(psnr(frameBytes(sink.videoFrame()), renderedFrame(rendered, n)), 35.0);
        }
    }

    // Played to its end, the sound of each moment is the render's mix there, within 1 dB; the
    // muted shot and the gap are silent.
    const std::vector<float> played = playedSound(plan, cut.folder), expected = soundOf(rendered);
    for (std::int64_t at : { 250'000, 750'000, 1'500'000, 2'500'000, 3'500'000, 4'200'000 }) {
        SCOPED_TRACE("at " + std::to_string(at));
        EXPECT_GT(levelAt(expected, at), -40.0);
        EXPECT_NEAR(levelAt(played, at), levelAt(expected, at), 1.0);
    }
    for (std::int64_t at : { 4'750'000, 5'500'000 }) {
        SCOPED_TRACE("silent at " + std::to_string(at));
        EXPECT_LT(levelAt(expected, at), -60.0);
        EXPECT_LT(levelAt(played, at), -60.0);
    }
}

TEST(EnginePlayer, TheViewerShowsStillsColoursAndSequencesAsTheRenderWritesThem)
{
    Cut cut;
    QImage card(320, 240, QImage::Format_RGB32);
    card.fill(QColor(200, 40, 60));
    ASSERT_TRUE(card.save(cut.folder.file("card.png")));
    // Ten frames numbered from 7, each a shade brighter, at 10 a second: a 40 ms frame of the cut
    // shows frame 7 + its time × 10.
    ASSERT_TRUE(QDir().mkpath(cut.folder.file("plate")));
    for (int n = 0; n < 10; ++n) {
        QImage frame(320, 240, QImage::Format_RGB32);
        frame.fill(QColor(20 + n * 22, 200 - n * 15, 90));
        ASSERT_TRUE(frame.save(cut.folder.file(QStringLiteral("plate/p.%1.png").arg(7 + n, 3, 10, QLatin1Char('0')))));
    }
    auto plate = std::make_shared<Medium>();
    plate->kind = MediumKind::sequence;
    plate->name = plate->path = "plate";
    plate->file = cut.folder.file("plate/p.%03d.png").toStdString();
    plate->firstFrame = 7;
    plate->frameCount = 10;
    plate->fps = 10;
    plate->duration = 1'000'000;
    auto still = std::make_shared<Medium>();
    still->kind = MediumKind::still;
    still->name = still->path = "card.png";
    still->file = cut.folder.file("card.png").toStdString();
    auto colour = std::make_shared<Medium>();
    colour->kind = MediumKind::colour;
    colour->colour = 0x3060c0ff;
    colour->name = colour->path = "Blue";
    const MediumRef blue = cut.timeline.lanes[0].shots[2].medium;
    EditTimeline timeline("Kinds", 25, 320, 240,
        { Lane { false,
            { shot(still, 0, 1'000'000), shot(colour, 1'000'000, 1'000'000), shot(blue, 2'000'000, 1'000'000),
                shot(plate, 3'000'000, 800'000, 200'000) } } });
    const QString rendered = renderArchive(timeline, cut.folder);
    const PlaybackPlan plan = playbackPlan(timeline);
    ASSERT_EQ(plan.pictures.size(), 4u);
    EXPECT_EQ(plan.pictures[1].colour, 0x3060c0ffu);
    EXPECT_EQ(plan.pictures[3].frames, (PlaybackFrames { 7, 10, 10, 1 }));
    EXPECT_TRUE(plan.sounds.empty() || plan.sounds.front().size() == 1u) << "only the video is heard";

    EngineCutPlayer player(EngineOptions { .audioSink = "fakesink", .sync = false });
    QVideoSink sink;
    player.setVideoSink(&sink);
    await(player.load(plan));
    for (int n : { 3, 24, 30, 49, 60, 76, 80, 87, 94 }) {
        SCOPED_TRACE("frame " + std::to_string(n));
        const int before = player.framesShown();
        await(player.seek(std::int64_t(n) * 40'000 + 10'000));
        ASSERT_TRUE(reelwick::testing::waitUntil([&] { return player.framesShown() > before; }));
        const QByteArray shown = frameBytes(sink.videoFrame());
        EXPECT_GT(psnr(shown, renderedFrame(rendered, n)), 35.0)
            << int(std::uint8_t(shown[0])) << " " << int(std::uint8_t(shown[1])) << " " << int(std::uint8_t(shown[2]));
    }
}

namespace {

constexpr std::int64_t shortShot = 320'000; // eight frames

// Eight short shots of one source, each from another place in it, later shots from earlier places.
EditTimeline shortShots(TempFolder& folder)
{
    auto source = Cut::made(folder.file("source.mp4"), "", 440, 8);
    EditTimeline timeline("Short shots", 25, 320, 240);
    Lane lane;
    for (int i = 0; i < 8; ++i)
        lane.shots.push_back(shot(source, i * shortShot, shortShot, std::int64_t(7 - i) * 880'000));
    timeline.lanes = { lane };
    timeline.validate();
    return timeline;
}

} // namespace

// Played in time, as the viewer plays: shots open on their own first pictures. (Late pictures are
// still dropped when the machine falls behind, so one cut in seven may miss it under load.)
TEST(EnginePlayer, InTimeShotsOpenOnTheirFirstPicture)
{
    TempFolder folder;
    const EditTimeline timeline = shortShots(folder);

    EngineCutPlayer player(EngineOptions { .audioSink = "fakesink sync=true" });
    QVideoSink sink;
    player.setVideoSink(&sink);
    std::set<std::int64_t> shown;
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, &sink, [&] {
        if (player.playing()) shown.insert(player.lastFrameTime());
    });
    await(player.load(playbackPlan(timeline)));
    await(player.play(1));
    ASSERT_TRUE(reelwick::testing::waitUntil([&] { return !player.playing(); }, 30000));
    std::vector<int> missed;
    for (int i = 1; i < 8; ++i)
        if (!shown.count(i * shortShot)) missed.push_back(i);
    EXPECT_LE(missed.size(), 1u) << "shots opened without their first picture: " << ::testing::PrintToString(missed);
}

// Played past a cut, paused, sent back into the shot before and played again: the engine had
// already moved on to the next shot, and a second later the picture shown is still within two
// frames of the sound's clock.
TEST(EnginePlayer, PictureKeepsWithTheSoundAfterASeekBackOverACut)
{
    TempFolder folder;
    const EditTimeline timeline = shortShots(folder);
    EngineCutPlayer player(EngineOptions { .audioSink = "fakesink sync=true" });
    QVideoSink sink;
    player.setVideoSink(&sink);
    await(player.load(playbackPlan(timeline)));
    for (const auto& [shotNumber, back] : { std::pair { 3, 40'000 }, { 1, 120'000 }, { 2, 40'000 } }) {
        SCOPED_TRACE("back " + std::to_string(back) + " µs before shot " + std::to_string(shotNumber + 1));
        const std::int64_t cut = (shotNumber + 1) * shortShot;
        await(player.seek(shotNumber * shortShot + 40'000));
        await(player.play(1));
        ASSERT_TRUE(reelwick::testing::waitUntil([&] { return player.lastFrameTime() >= cut + 80'000; }));
        await(player.pause());
        await(player.seek(cut - back));
        await(player.play(1));
        reelwick::testing::waitUntil([] { return false; }, 1000);
        ASSERT_TRUE(player.playing());
        EXPECT_LT(std::abs(player.position() - player.lastFrameTime()), 80'000)
            << "clock at " << player.position() << " µs, picture at " << player.lastFrameTime() << " µs";
        await(player.pause());
    }
}

// A shot on a sound lane plays the sound the render picks: its file's second sound, or one
// channel of the first sound where the file has only one.
TEST(EnginePlayer, ASoundLanePlaysTheFilesSoundItsChannelPicks)
{
    TempFolder folder;
    auto made = [&](const QString& name, const QStringList& arguments) {
        runFFmpeg(arguments + QStringList { folder.file(name) });
        return medium(name.toStdString(), folder.file(name).toStdString());
    };
    // Two sounds 20 dB apart; four channels at levels far apart.
    auto two = made("two.mka", { "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=3", "-f", "lavfi", "-i",
                                     "sine=frequency=880:sample_rate=48000:duration=3,volume=0.1", "-map", "0", "-map", "1", "-c:a", "flac" });
    auto four = made("four.wav", { "-f", "lavfi", "-i",
                                       "aevalsrc=0.5*sin(2*PI*300*t)|0.05*sin(2*PI*500*t)|0.2*sin(2*PI*700*t)|0.01*sin(2*PI*900*t):s=48000:d=3" });
    EditTimeline timeline("Sounds", 25, 320, 240);
    Lane sounds { true, { shot(two, 0, 1'000'000), shot(two, 1'000'000, 1'000'000), shot(four, 2'000'000, 1'000'000) } };
    sounds.shots[1].channel = 2;
    sounds.shots[2].channel = 3;
    // The render wants a picture; its own sound is not heard.
    auto picture = Cut::made(folder.file("picture.mp4"), "", 440, 3);
    timeline.lanes = { Lane { false, { shot(picture, 0, 3'000'000, 0, 1, 0) } }, sounds };
    timeline.validate();

    const std::vector<float> expected = soundOf(renderArchive(timeline, folder));
    const std::vector<float> played = playedSound(playbackPlan(timeline), folder);
    // The fixture tells the picks apart: the second sound is 20 dB under the first.
    ASSERT_GT(levelAt(expected, 500'000) - levelAt(expected, 1'500'000), 15.0);
    for (std::int64_t at : { 500'000, 1'500'000, 2'500'000 }) {
        SCOPED_TRACE("at " + std::to_string(at));
        EXPECT_NEAR(levelAt(played, at), levelAt(expected, at), 1.0);
    }
}

// Dissolves, dips and fades play as the render writes them: a red shot from black dissolving into a
// green one, which dips to white into a blue one that fades to black; their sounds cross-fade.
TEST(EnginePlayer, DissolvesDipsAndFadesPlayAsTheRenderWritesThem)
{
    TempFolder folder;
    auto red = Cut::made(folder.file("red.mp4"), "0xd02020", 440, 4);
    auto green = Cut::made(folder.file("green.mp4"), "0x20c040", 660, 4);
    auto blue = Cut::made(folder.file("blue.mp4"), "0x2040d0", 880, 4);
    for (const MediumRef& m : { red, green, blue })
        m->duration = 4'000'000;
    Lane lane { false, { shot(red, 0, 1'200'000, 500'000), shot(green, 1'200'000, 1'200'000, 1'000'000), shot(blue, 2'400'000, 1'200'000, 1'000'000) } };
    lane.shots[0].fadeIn = Fade { 400'000 };
    lane.shots[1].transitionIn = Transition { TransitionKind::dissolve, 400'000, 400'000, 0x000000ff, FadeCurve::equalPower };
    lane.shots[2].transitionIn = Transition { TransitionKind::dip, 200'000, 200'000, 0xffffffff };
    lane.shots[2].fadeOut = Fade { 400'000 };
    EditTimeline timeline("Transitions", 25, 320, 240, { lane });
    timeline.validate();
    fitTransitions(timeline);
    ASSERT_EQ(timeline.lanes[0].shots[1].transitionIn->length() + timeline.lanes[0].shots[2].transitionIn->length(), 1'200'000);
    const QString rendered = renderArchive(timeline, folder);
    const PlaybackPlan plan = playbackPlan(timeline);
    {
        EngineCutPlayer player(EngineOptions { .audioSink = "fakesink", .sync = false });
        QVideoSink sink;
        player.setVideoSink(&sink);
        await(player.load(plan));
        for (int n : { 0, 4, 9, 15, 20, 24, 29, 30, 34, 39, 45, 54, 55, 59, 60, 63, 70, 80, 84, 89 }) {
            SCOPED_TRACE("frame " + std::to_string(n));
            const int before = player.framesShown();
            await(player.seek(std::int64_t(n) * 40'000 + 10'000));
            ASSERT_TRUE(reelwick::testing::waitUntil([&] { return player.framesShown() > before; }));
            const QByteArray shown = frameBytes(sink.videoFrame());
            const QByteArray expected = renderedFrame(rendered, n);
            EXPECT_GT(psnr(shown, expected), 35.0) << "shown " << int(std::uint8_t(shown[0])) << " " << int(std::uint8_t(shown[1])) << " "
                                                   << int(std::uint8_t(shown[2])) << ", rendered " << int(std::uint8_t(expected[0])) << " "
                                                   << int(std::uint8_t(expected[1])) << " " << int(std::uint8_t(expected[2]));
        }
    }
    const std::vector<float> played = playedSound(plan, folder), expected = soundOf(rendered);
    for (std::int64_t at : { 200'000, 600'000, 1'000'000, 1'200'000, 1'400'000, 2'000'000, 2'900'000, 3'300'000 }) {
        SCOPED_TRACE("at " + std::to_string(at));
        EXPECT_GT(levelAt(expected, at), -40.0);
        EXPECT_NEAR(levelAt(played, at), levelAt(expected, at), 1.0);
    }
}
