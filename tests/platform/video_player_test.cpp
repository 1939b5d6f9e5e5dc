#include "core/errors.h"
#include "platform/video_player.h"

#include "async.h"
#include "media.h"
#include "temp_folder.h"

#include <QSignalSpy>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>
#include <gtest/gtest.h>

using namespace reelwick;
using reelwick::testing::await;
using reelwick::testing::TempFolder;

TEST(VideoPlayer, OpensMeasuresPlaysAndRefusesWhatItCannotPlay)
{
    TempFolder folder;
    QString clip = reelwick::testing::makeMedia(
        folder.file("clip.mp4"), { .seconds = 1, .width = 320, .height = 240 });
    VideoPlayer player;
    await(player.open(clip));
    EXPECT_NEAR(double(player.duration()), 1'000'000, 50'000);
    EXPECT_EQ(player.pictureSize(), QSize(320, 240));
    QSignalSpy ended(&player, &VideoPlayer::reachedEnd);
    player.setSpeed(2.0);
    player.setVolume(0);
    player.play();
    ASSERT_TRUE(reelwick::testing::waitUntil([&] { return ended.count() > 0; }, 20000));

    VideoPlayer broken;
    EXPECT_THROW(await(broken.open(folder.write("junk.mp4", "junk"))), FormatError);
}

// A view can arrive before or after the player has opened, paused and sought (a page still being
// built, a busy machine): whatever the order, it shows the picture at the position, not black until
// the next seek. A seek to where the player already stands counts too: the player ignores it.
TEST(VideoPlayer, AViewShowsThePictureAtThePositionWhateverTheOrderOfSteps)
{
    TempFolder folder;
    QString clip = reelwick::testing::makeMedia(folder.file("clip.mp4"), { .seconds = 2, .width = 320, .height = 240 });
    struct Case {
        const char* steps; // v: view attached, o: open, b and e: begin an open and wait for its end,
                           // p: pause, s: seek
        qint64 target;
    } cases[] = {
        { "vops", 500 }, { "ovps", 500 }, { "opvs", 500 }, { "opsv", 500 }, { "vosp", 500 }, { "ospv", 500 },
        { "bveps", 500 }, { "bpvse", 500 }, { "opsv", 0 }, { "vops", 0 }, { "ovps", 0 }, { "bvpe", 0 },
    };
    for (const Case& c : cases)
        for (int delayMs : { 0, 400 }) {
            SCOPED_TRACE(std::string(c.steps) + " to " + std::to_string(c.target) + " ms, " + std::to_string(delayMs) + " ms between steps");
            VideoPlayer player;
            QVideoSink sink;
            std::optional<QCoro::Task<>> opening;
            for (const char* step = c.steps; *step; ++step) {
                switch (*step) {
                case 'b':
                    opening.emplace(player.open(clip));
                    break;
                case 'e':
                    await(std::move(*opening));
                    break;
                case 'v':
                    player.setVideoSink(&sink);
                    break;
                case 'o':
                    await(player.open(clip));
                    break;
                case 'p':
                    player.pause();
                    break;
                case 's':
                    player.seek(c.target);
                    break;
                }
                if (delayMs > 0) reelwick::testing::waitUntil([] { return false; }, delayMs);
            }
            // The picture the view shows is the one at the position.
            auto shown = [&] {
                const QVideoFrame frame = sink.videoFrame();
                return frame.isValid() && std::abs(frame.startTime() / 1000 - c.target) <= 40;
            };
            EXPECT_TRUE(reelwick::testing::waitUntil(shown, 10000))
                << "frame at " << (sink.videoFrame().isValid() ? sink.videoFrame().startTime() / 1000 : -1);
            EXPECT_EQ(sink.videoFrame().size(), QSize(320, 240));
            EXPECT_FALSE(player.playing());
            EXPECT_EQ(player.position(), c.target);
        }
}
