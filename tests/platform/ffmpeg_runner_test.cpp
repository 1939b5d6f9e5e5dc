/*
 * Runs the real ffmpeg and ffprobe programs through the runner, so both must be installed, with
 * the lavfi input and the ffv1 and aac encoders. A run is started with two callbacks, and the test
 * then waits, within a time limit, for what they record. The rule behind the first three tests is
 * that a run completes exactly once, whether it succeeds, fails, can't be started or is cancelled.
 */
#include "platform/ffmpeg_runner.h"

#include "async.h"
#include "media.h"
#include "temp_folder.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace reelwick;
using reelwick::testing::await;
using reelwick::testing::TempFolder;
using reelwick::testing::waitUntil;

namespace {
// Completions are counted rather than flagged, so that a second one would show.
struct Outcome {
    int completions = 0;
    ReturnCode code;
    std::vector<double> statistics;
};

// The callbacks hold a reference to outcome, so it must live until the run has completed. The id
// returned is what cancel and errorOutput expect.
std::int64_t start(FFmpegRunner& runner, const QStringList& arguments, Outcome& outcome)
{
    return runner.execute(
        arguments,
        [&outcome](std::int64_t, ReturnCode code) {
            ++outcome.completions;
            outcome.code = code;
        },
        [&outcome](double milliseconds) { outcome.statistics.push_back(milliseconds); });
}
} // namespace

TEST(FFmpegRunner, CompletesOnceWithSuccessAndReportsOutputTime)
{
    TempFolder folder;
    FFmpegRunner runner;
    Outcome outcome;
    QString out = folder.file("out.mkv");
    start(runner,
        { "-hide_banner", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=3", "-c:v", "ffv1",
            out },
        outcome);
    ASSERT_TRUE(waitUntil([&] { return outcome.completions > 0; }, 60000));
    // The condition is never true, so this simply waits 100 ms and gives a stray second completion
    // the time to arrive.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(outcome.completions, 1);
    EXPECT_TRUE(outcome.code.isSuccess());
    ASSERT_FALSE(outcome.statistics.empty());
    // Statistics report the position reached in the output, in milliseconds, so the last one is
    // close to the 3 s of the clip.
    EXPECT_NEAR(outcome.statistics.back(), 3000, 100);
    EXPECT_GT(QFileInfo(out).size(), 0);
}

TEST(FFmpegRunner, FailuresAndAMissingProgramCompleteWithoutSuccess)
{
    TempFolder folder;
    FFmpegRunner runner;
    Outcome failed;
    std::int64_t id = start(runner, { "-i", folder.file("missing.mov"), folder.file("out.mp4") }, failed);
    ASSERT_TRUE(waitUntil([&] { return failed.completions > 0; }, 30000));
    // ffmpeg did start and ended by itself with an error, so a normal exit alone does not mean
    // success.
    EXPECT_TRUE(failed.code.normalExit);
    EXPECT_FALSE(failed.code.isSuccess());
    // The error output can still be asked for after the run has ended.
    EXPECT_TRUE(runner.errorOutput(id).contains("missing.mov"));

    FFmpegRunner absent("/nonexistent/ffmpeg", "/nonexistent/ffprobe");
    Outcome notStarted;
    start(absent, { "-version" }, notStarted);
    // A program that can't be started is reported through the same completion callback, so callers
    // need no second path for it.
    ASSERT_TRUE(waitUntil([&] { return notStarted.completions > 0; }, 10000));
    EXPECT_EQ(notStarted.completions, 1);
    EXPECT_FALSE(notStarted.code.isSuccess());
    EXPECT_EQ(await(absent.mediaInformation(folder.file("x.mp4"))), std::nullopt);
    EXPECT_TRUE(await(absent.encoders()).isEmpty());
}

TEST(FFmpegRunner, CancelStopsTheRunAndTheCompletionStillComes)
{
    TempFolder folder;
    FFmpegRunner runner;
    Outcome outcome;
    // A realtime-paced source: an hour of output unless it is cancelled.
    std::int64_t id = start(runner,
        { "-re", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=3600", "-f", "null", "-" },
        outcome);
    // A first report proves that ffmpeg is working, so the cancel hits a run in progress and not
    // one still starting.
    ASSERT_TRUE(waitUntil([&] { return !outcome.statistics.empty(); }, 30000));
    runner.cancel(id);
    ASSERT_TRUE(waitUntil([&] { return outcome.completions > 0; }, 10000));
    EXPECT_FALSE(outcome.code.isSuccess());
    runner.cancel(id); // a second cancel of a finished execution is harmless
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(outcome.completions, 1);
}

TEST(FFmpegRunner, MediaInformationAndEncoders)
{
    TempFolder folder;
    // The file name starts with a hyphen, the mark of an option on a command line.
    QString clip = reelwick::testing::makeMedia(folder.file("-clip.mp4"), { .seconds = 1 });
    FFmpegRunner runner;
    auto information = await(runner.mediaInformation(clip));
    ASSERT_TRUE(information.has_value());
    const Json& streams = (*information)["streams"];
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0]["codec_type"], "video");
    EXPECT_EQ(streams[0]["width"], 320);
    EXPECT_EQ(streams[1]["codec_type"], "audio");

    // A file that exists but holds no media gives the same empty answer as a failed query.
    folder.write("junk.mp4", "not a video at all");
    EXPECT_EQ(await(runner.mediaInformation(folder.file("junk.mp4"))), std::nullopt);

    auto encoders = await(runner.encoders());
    EXPECT_TRUE(encoders.contains("ffv1"));
    EXPECT_TRUE(encoders.contains("aac"));
    // ffmpeg prints a line of dashes between the legend and its list of encoders, and that line
    // must not be taken for a name.
    EXPECT_FALSE(encoders.contains("------"));
    // Asked again and again, the answer comes from the cache and stays the same.
    EXPECT_EQ(await(runner.encoders()), encoders);
    EXPECT_EQ(await(runner.encoders()), encoders);
}
