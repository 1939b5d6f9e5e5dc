// Renders of dissolves, dips and fades: the pictures and sound a mix means, whole or in pieces.
#include "platform/ffmpeg_runner.h"
#include "render/render_runner.h"

#include "async.h"
#include "host_channels.h"
#include "media.h"
#include "temp_folder.h"

#include <QImage>
#include <QProcess>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using namespace reelwick;
using reelwick::testing::await;
using reelwick::testing::decodedChecksums;
using reelwick::testing::TempFolder;

namespace {

constexpr std::int64_t s = 1'000'000;

MediumRef video(const QString& file, std::int64_t duration)
{
    auto m = std::make_shared<Medium>();
    m->path = m->name = QFileInfo(file).fileName().toStdString();
    m->file = file.toStdString();
    m->duration = duration;
    m->width = 320;
    m->height = 180;
    m->fps = 25;
    return m;
}

// A lossless video of one colour and a tone, four seconds long.
MediumRef solid(const TempFolder& folder, const QString& name, const QString& colour, int tone)
{
    return video(reelwick::testing::makeMedia(folder.file(name),
                     { .seconds = 4, .width = 320, .height = 180, .colour = colour, .tone = tone, .lossless = true }),
        4 * s);
}

struct Studio : reelwick::testing::HostChannels {
    FFmpegRunner runner;
};

QString render(Studio& studio, const EditTimeline& timeline, const QString& out, PieceLimits limits = { 100, 100, 100 })
{
    LocalRender job(studio.runner);
    job.setPieceLimits(limits);
    await(job.run(timeline, RenderFormat::archive, false, out, {}), 300000);
    return out;
}

// The colour in the middle of frame `n`, read back with exact rounding.
QColor colourOf(const TempFolder& folder, const QString& file, int n)
{
    const QString frame = folder.file("frame.png");
    QFile::remove(frame);
    reelwick::testing::runFFmpeg({ "-i", file, "-vf", "select=eq(n\\," + QString::number(n) + ")", "-frames:v", "1",
        "-sws_flags", "accurate_rnd+full_chroma_int+bitexact", frame });
    const QImage image(frame);
    return image.isNull() ? QColor() : image.pixelColor(160, 90);
}

void expectNear(QColor got, QColor expected, const std::string& what)
{
    EXPECT_NEAR(got.red(), expected.red(), 7) << what;
    EXPECT_NEAR(got.green(), expected.green(), 7) << what;
    EXPECT_NEAR(got.blue(), expected.blue(), 7) << what;
}

// The level of the sound from `from` to `to` seconds, in dB (-120 for silence).
double levelOf(const QString& file, double from, double to)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", { "-v", "error", "-i", file, "-vn", "-ss", QString::number(from), "-t", QString::number(to - from),
                               "-f", "f32le", "-ac", "1", "-ar", "48000", "-" });
    ffmpeg.waitForFinished(60000);
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    double sum = 0;
    for (float sample : samples)
        sum += double(sample) * double(sample);
    return samples.empty() || sum <= 0 ? -120 : std::max(-120.0, 10 * std::log10(sum / double(samples.size())));
}

} // namespace

TEST(RenderTransitions, ADissolveMixesBothShotsAtItsCutAndFadesGoToAndFromBlack)
{
    TempFolder folder;
    Studio studio;
    const auto red = solid(folder, "red.mp4", "0xc02020", 440), green = solid(folder, "green.mp4", "0x20c040", 660);
    // Red from 0 to 2 s fading in over 10 frames, green from 2 s to 4 s fading out over 10; a
    // dissolve of 10 + 10 frames on the cut, from a second into each source.
    Shot a { red, 0, 2 * s, s, 2 * s, 1, 1 };
    a.fadeIn = Fade { 400'000 };
    Shot b { green, 2 * s, 2 * s, s, 2 * s, 1, 1 };
    b.transitionIn = Transition { TransitionKind::dissolve, 400'000, 400'000 };
    b.fadeOut = Fade { 400'000 };
    EditTimeline timeline("Dissolve", 25, 320, 180, { Lane { false, { a, b } } });
    const QString whole = render(studio, timeline, folder.file("whole.mkv"));

    const QColor r(0xc0, 0x20, 0x20), g(0x20, 0xc0, 0x40);
    auto mix = [&](double w) {
        return QColor(int(std::lround(r.red() * (1 - w) + g.red() * w)), int(std::lround(r.green() * (1 - w) + g.green() * w)),
            int(std::lround(r.blue() * (1 - w) + g.blue() * w)));
    };
    expectNear(colourOf(folder, whole, 0), Qt::black, "a fade from black starts black");
    expectNear(colourOf(folder, whole, 5), QColor(r.red() / 2, r.green() / 2, r.blue() / 2), "halfway in");
    expectNear(colourOf(folder, whole, 30), r, "red before the dissolve");
    expectNear(colourOf(folder, whole, 45), mix(0.25), "a quarter into the dissolve");
    expectNear(colourOf(folder, whole, 50), mix(0.5), "both, half each, at the cut");
    expectNear(colourOf(folder, whole, 55), mix(0.75), "three quarters in");
    expectNear(colourOf(folder, whole, 70), g, "green after it");
    expectNear(colourOf(folder, whole, 99), Qt::black, "a fade to black ends black");

    // In pieces of one shot each, every frame and sample is the same.
    const QString pieces = render(studio, timeline, folder.file("pieces.mkv"), { 1, 1, 1 });
    EXPECT_EQ(decodedChecksums(pieces, "v"), decodedChecksums(whole, "v"));
    EXPECT_EQ(decodedChecksums(pieces, "a"), decodedChecksums(whole, "a"));

    // The sound fades in and out with the picture and crosses from one tone to the other.
    EXPECT_LT(levelOf(whole, 0, 0.04), levelOf(whole, 1, 1.2) - 20) << "faded in";
    EXPECT_LT(levelOf(whole, 3.96, 4), levelOf(whole, 3, 3.2) - 20) << "faded out";
    EXPECT_GT(levelOf(whole, 1.98, 2.02), -40) << "both heard across the cut";
}

TEST(RenderTransitions, ADipGoesThroughItsColourAndAnEqualPowerCrossFadeKeepsTheLevel)
{
    TempFolder folder;
    Studio studio;
    const auto red = solid(folder, "red.mp4", "0xc02020", 440);
    auto tone = [&](const char* name, int hz) {
        auto m = video(reelwick::testing::makeMedia(folder.file(name), { .seconds = 4, .video = false, .tone = hz }), 4 * s);
        m->kind = MediumKind::sound;
        return m;
    };
    const auto low = tone("low.wav", 440), high = tone("high.wav", 660);
    Shot a { red, 0, 2 * s, s, 2 * s, 1, 0 };
    Shot b { red, 2 * s, 2 * s, s, 2 * s, 1, 0 };
    b.transitionIn = Transition { TransitionKind::dip, 400'000, 400'000, 0xffffffff };
    Shot first { low, 0, 2 * s, s, 2 * s, 1, 1 };
    Shot second { high, 2 * s, 2 * s, s, 2 * s, 1, 1 };
    second.transitionIn = Transition { TransitionKind::dissolve, 400'000, 400'000, 0x000000ff, FadeCurve::equalPower };
    EditTimeline timeline("Dip", 25, 320, 180, { Lane { false, { a, b } }, Lane { true, { first, second } } });
    const QString whole = render(studio, timeline, folder.file("whole.mkv"));
    expectNear(colourOf(folder, whole, 49), Qt::white, "the dip's colour on the last frame before the cut");
    expectNear(colourOf(folder, whole, 50), Qt::white, "and on the first after it");
    expectNear(colourOf(folder, whole, 30), QColor(0xc0, 0x20, 0x20), "the shot before the dip");
    // Two tones of one level, each at a quarter sine: the power stays the same across the cut.
    const double steady = levelOf(whole, 1, 1.4);
    EXPECT_NEAR(levelOf(whole, 1.8, 2.2), steady, 1.0);
    EXPECT_NEAR(levelOf(whole, 3, 3.4), steady, 0.5);
}
