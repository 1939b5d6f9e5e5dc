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

// A view can arrive after the player has opened and paused on its picture (a page still being
// built): it must show that picture, not stay black until the next seek.
TEST(VideoPlayer, AViewAttachedToAPausedPlayerShowsThePictureItStandsOn)
{
    TempFolder folder;
    QString clip = reelwick::testing::makeMedia(
        folder.file("clip.mp4"), { .seconds = 2, .width = 320, .height = 240 });
    VideoPlayer player;
    await(player.open(clip));
    player.pause();
    player.seek(500);
    QTest::qWait(1000);
    QVideoSink sink;
    player.setVideoSink(&sink);
    ASSERT_TRUE(reelwick::testing::waitUntil([&] { return sink.videoFrame().isValid(); }, 10000));
    EXPECT_EQ(sink.videoFrame().size(), QSize(320, 240));
    EXPECT_FALSE(player.playing());
    EXPECT_EQ(player.position(), 500);
}
