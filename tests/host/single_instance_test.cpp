/*
 * Runs the hand-over between two SingleInstance objects that share one socket path, and the folder
 * check for such paths. One object listens, another calls handOver, and the file list reaches the
 * listener through its callback. The tests poll with waitUntil for that callback, because a true
 * result from handOver alone does not show that it has run.
 */
#include "single_instance.h"

#include "async.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace reelwick::host;

TEST(SingleInstance, ASecondStartHandsItsFilesToTheRunningStudio)
{
    QTemporaryDir folder;
    ::chmod(QFile::encodeName(folder.path()).constData(), 0700);
    const QString name = folder.filePath("instance");
    SingleInstance second(name);
    EXPECT_FALSE(second.handOver({ "a.reelwick" })) << "nobody runs yet";

    SingleInstance running(name);
    QStringList received;
    ASSERT_TRUE(running.listen([&](const QStringList& files) { received = files; }));
    EXPECT_TRUE(second.handOver({ "a.reelwick", "/tmp/b c.reelwick" }));
    ASSERT_TRUE(reelwick::testing::waitUntil([&] { return !received.isEmpty(); }));
    // The relative name comes back joined to the current directory, while the absolute one, space
    // included, is unchanged.
    EXPECT_EQ(
        received, (QStringList { QDir::current().absoluteFilePath("a.reelwick"), "/tmp/b c.reelwick" }));
}

TEST(SingleInstance, TheSocketLiesWhereOnlyThisUserCanReachIt)
{
    const QString name = SingleInstance::defaultName();
    ASSERT_FALSE(name.isEmpty());
    EXPECT_TRUE(SingleInstance::isPrivateFolder(QFileInfo(name).absolutePath())) << name.toStdString();

    QTemporaryDir scratch;
    const QString open = scratch.filePath("open");
    QDir().mkpath(open);
    ::chmod(QFile::encodeName(open).constData(), 0777);
    EXPECT_FALSE(SingleInstance::isPrivateFolder(open)) << "others may enter";
    const QString link = scratch.filePath("link");
    const QString closed = scratch.filePath("closed");
    QDir().mkpath(closed);
    ::chmod(QFile::encodeName(closed).constData(), 0700);
    EXPECT_TRUE(SingleInstance::isPrivateFolder(closed));
    // The link points at a folder that has just passed the check, so the refusal can only come
    // from its being a link.
    ASSERT_EQ(::symlink(QFile::encodeName(closed).constData(), QFile::encodeName(link).constData()), 0);
    EXPECT_FALSE(SingleInstance::isPrivateFolder(link)) << "a link could be swapped";

    // A start without files reaches the running studio too (it then comes to the front).
    const QString socket = closed + "/instance";
    SingleInstance running(socket);
    // Turns true only if the callback runs with an empty list, so an empty hand-over must still be
    // delivered.
    bool asked = false;
    ASSERT_TRUE(running.listen([&](const QStringList& files) { asked = files.isEmpty(); }));
    EXPECT_TRUE(SingleInstance(socket).handOver({}));
    EXPECT_TRUE(reelwick::testing::waitUntil([&] { return asked; }));
}
