/*
 * Checks the messenger that carries method calls between two sides, Host and Studio, over named
 * channels. Invoking a method on one side's channel runs the handler set on the other side, and
 * the responder handed to that handler brings back one reply: a value, an error or "not
 * implemented". The tests also fix the timing: replies arrive on the main thread, after the send
 * has returned, even when a worker thread gives them.
 */
#include "core/errors.h"
#include "platform/messenger.h"

#include "async.h"

#include <QThread>
#include <QtConcurrent/QtConcurrent>
#include <gtest/gtest.h>

using namespace reelwick;
using reelwick::testing::await;

namespace {
const QString channel = QStringLiteral("test/channel");
}

TEST(Messenger, EveryReplyKindReachesTheCaller)
{
    Messenger messenger;
    MethodChannel host(messenger, channel, Side::Host);
    MethodChannel studio(messenger, channel, Side::Studio);
    host.setHandler([](const MethodCall& call, const Responder& respond) {
        if (call.method == "echo")
            respond.success(call.argument);
        else if (call.method == "fail")
            respond.error("export", "Не удалось", Value("details"));
        else
            respond.notImplemented();
    });

    // Covers nesting, null and non-ASCII text. The two bytes are not valid UTF-8, so they would be
    // damaged if bytes were passed on as text.
    Value::Map map { { "list", Value(Value::List { Value(1), Value(2.5), Value("три"), Value(nullptr) }) },
        { "bytes", Value(QByteArray("\xff\xd8", 2)) }, { "flag", Value(true) } };
    EXPECT_EQ(await(studio.invoke("echo", Value(map))), Value(map));
    // A call without an argument reaches the handler as null and is echoed as such.
    EXPECT_TRUE(await(studio.invoke("echo")).isNull());
    try {
        await(studio.invoke("fail"));
        ADD_FAILURE() << "no error";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.code(), "export");
        EXPECT_STREQ(error.what(), "Не удалось");
    }
    EXPECT_THROW(await(studio.invoke("other")), NotImplementedError);
}

TEST(Messenger, ChannelWithoutHandlerIsNotImplementedAndSidesAreSeparate)
{
    Messenger messenger;
    MethodChannel studio(messenger, channel, Side::Studio);
    // A handler on the calling side itself does not answer its own calls.
    studio.setHandler([](const MethodCall&, const Responder& respond) { respond.success(Value(1)); });
    // A channel with no handler on the other side still gets a reply, so the caller is not left
    // waiting.
    EXPECT_THROW(await(studio.invoke("anything")), NotImplementedError);

    MethodChannel host(messenger, channel, Side::Host);
    host.setHandler([](const MethodCall&, const Responder& respond) { respond.success(Value(2)); });
    EXPECT_EQ(await(studio.invoke("anything")), Value(2));
    // Removing the handler is enough; the channel object itself still exists.
    host.removeHandler();
    EXPECT_THROW(await(studio.invoke("anything")), NotImplementedError);
}

TEST(Messenger, RepliesFromAWorkerThreadArriveOnTheMainThread)
{
    Messenger messenger;
    MethodChannel host(messenger, channel, Side::Host);
    MethodChannel studio(messenger, channel, Side::Studio);
    host.setHandler([](const MethodCall&, const Responder& respond) {
        (void)QtConcurrent::run([respond] {
            // The pause lets the handler return first, so the reply comes from a responder copied
            // into the worker.
            QThread::msleep(20);
            respond.success(Value(7));
        });
    });
    QThread* mainThread = QThread::currentThread();
    QThread* repliedOn = nullptr;
    bool got = false;
    // Sent directly rather than through invoke, because the callback can record which thread it
    // runs on.
    messenger.send(Side::Host, channel, { "work", {} }, [&](const Reply& reply) {
        repliedOn = QThread::currentThread();
        got = reply.kind == Reply::Kind::Value && reply.value == Value(7);
    });
    ASSERT_TRUE(reelwick::testing::waitUntil([&] { return repliedOn != nullptr; }));
    EXPECT_EQ(repliedOn, mainThread);
    EXPECT_TRUE(got);
}

TEST(Messenger, CallsAreAnsweredLaterNeverInsideTheSend)
{
    Messenger messenger;
    MethodChannel host(messenger, channel, Side::Host);
    host.setHandler([](const MethodCall&, const Responder& respond) { respond.success(); });
    bool replied = false;
    messenger.send(Side::Host, channel, { "now", {} }, [&](const Reply&) { replied = true; });
    // No events have been handled since the send, so a reply given inside it would already show
    // here. Callers may rely on finishing their own work first.
    EXPECT_FALSE(replied);
    ASSERT_TRUE(reelwick::testing::waitUntil([&] { return replied; }));
}

#ifndef QT_NO_DEBUG
TEST(MessengerDeathTest, ASecondReplyIsAProgrammingError)
{
    // The threadsafe style runs the test program again for the child process instead of only
    // forking, which matters when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Responder respond([](Reply) {});
    respond.success();
    EXPECT_DEATH(respond.success(), "answered twice");
}
#else
// Builds without Qt's debug checks don't stop on a second reply. The first one stands and the
// later error is ignored, so the callback runs once.
TEST(Messenger, ASecondReplyIsDropped)
{
    int delivered = 0;
    Responder respond([&](Reply) { ++delivered; });
    respond.success();
    respond.error("late");
    EXPECT_EQ(delivered, 1);
}
#endif
