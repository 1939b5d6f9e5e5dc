#include "single_instance.h"

#include "async.h"

#include <QDir>
#include <QUuid>
#include <gtest/gtest.h>

using namespace reelwick::host;

TEST(SingleInstance, ASecondStartHandsItsFilesToTheRunningStudio)
{
    const QString name = "reelwick-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    SingleInstance second(name);
    EXPECT_FALSE(second.handOver({ "a.reelwick" })) << "nobody runs yet";

    SingleInstance running(name);
    QStringList received;
    ASSERT_TRUE(running.listen([&](const QStringList& files) { received = files; }));
    EXPECT_TRUE(second.handOver({ "a.reelwick", "/tmp/b c.reelwick" }));
    ASSERT_TRUE(reelwick::testing::waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(
        received, (QStringList { QDir::current().absoluteFilePath("a.reelwick"), "/tmp/b c.reelwick" }));
}
