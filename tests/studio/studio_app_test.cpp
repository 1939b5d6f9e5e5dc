/*
 * Checks the studio's start, its page stack and its talk with the host, first against a recording
 * fake and finally in the real window. The host announces documents or asks for the settings over
 * two named channels; the studio answers an announcement by taking the queued paths and pushes a
 * page for each. In the other direction it reports its resolved language. Host handlers are
 * installed before the studio attaches, because the boot itself sends the language and takes
 * documents. Tests that expect nothing further to happen let the event loop run for a short while
 * before they look at the log or the pages.
 */
#include "studio/language.h"
#include "studio/studio_app.h"
#include "screens/project/project_file.h"
#include "main_window.h"
#include "project_documents.h"

#include "async.h"
#include "temp_folder.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace reelwick;
using reelwick::testing::TempFolder;
using reelwick::testing::waitUntil;

namespace {

// A host on the same channels as the real one, recording what the studio asks.
struct FakeHost {
    Messenger& messenger;
    QStringList log;
    // What the next take returns: a list of paths, or a null value when a test wants an empty
    // answer.
    Value queue = Value::texts({});
    // Read only by `install()`, so a test that leaves out a channel has to clear its flag before
    // booting.
    bool preferences = true;
    bool documents = true;

    explicit FakeHost(Messenger& m)
        : messenger(m)
    {
    }

    void install()
    {
        if (preferences)
            messenger.setHandler(
                Side::Host, "studio/preferences", [this](const MethodCall& call, const Responder& respond) {
                    // Logs the method with its text argument, as in "language:en". An argument
                    // that is not text shows up as "?".
                    log << call.method + ":"
                            + (call.argument.asText() ? *call.argument.asText() : QString("?"));
                    respond.success();
                });
        if (documents)
            messenger.setHandler(
                Side::Host, "studio/documents", [this](const MethodCall& call, const Responder& respond) {
                    log << call.method;
                    // The queue is emptied once it has been handed over, so a second take would
                    // get an empty list and could not open the same document twice.
                    respond.success(queue);
                    queue = Value::texts({});
                });
    }
    // Carries no paths. It only says that something is waiting, and the studio then asks for it
    // with its own "take" call.
    void announce() { messenger.send(Side::Studio, "studio/documents", { "available", {} }); }
    void show() { messenger.send(Side::Studio, "studio/preferences", { "show", {} }); }
};

struct RootFixture {
    TempFolder folder;
    QStringList system { "en-US" };
    // Declared before the app, which is built from both the profile and the messenger and must be
    // destroyed before them.
    LocalProfile profile { [this] { return folder.path(); }, [this] { return system; } };
    Messenger messenger;
    FakeHost host { messenger };
    StudioApp app { messenger, profile };

    // Names the pages from bottom to top and adds the path where a page has one, as in
    // "project=/tmp/a.reelwick".
    QStringList screens() const
    {
        QStringList names;
        for (const auto& page : app.navigator()->pages())
            names << page.screen
                    + (page.properties.contains("inbox") ? "=" + page.properties["inbox"].toString() : "");
        return names;
    }
    // Installs the host before attaching, since the boot already calls it. A failed ASSERT ends
    // only this function, not the test that called it.
    void boot()
    {
        host.install();
        app.attach();
        ASSERT_TRUE(waitUntil([&] { return app.ready(); }));
    }
};

} // namespace

TEST(StudioRoot, BootLoadsTheProfileSendsTheLanguageThenTakesDocumentsOnce)
{
    RootFixture f;
    f.host.queue = Value::texts({ "/tmp/inbox-1.reelwick" });
    f.host.install();
    f.app.attach();
    f.host.announce(); // while starting: must not be taken before the boot ends
    ASSERT_TRUE(waitUntil([&] { return f.app.ready(); }));
    ASSERT_TRUE(waitUntil([&] { return f.app.navigator()->depth() == 2; }));
    // The condition is never true, so this just runs the event loop for 100 ms. A second take
    // caused by the early announcement would reach the log in that time.
    waitUntil([] { return false; }, 100);
    // The first start writes a new profile, whose notices send the language again: harmless.
    EXPECT_EQ(f.host.log.first(), "language:en");
    EXPECT_EQ(f.host.log.count("take"), 1);
    EXPECT_EQ(f.host.log.last(), "take");
    EXPECT_EQ(f.screens(), (QStringList { "home", "project=/tmp/inbox-1.reelwick" }));
    EXPECT_EQ(f.profile.id().size(), 32);
}

TEST(StudioRoot, TwoPathsGiveTwoProjectPagesTheSecondOnTop)
{
    RootFixture f;
    f.boot();
    f.host.queue = Value::texts({ "/tmp/a.reelwick", "/tmp/b.reelwick" });
    f.host.announce();
    ASSERT_TRUE(waitUntil([&] { return f.app.navigator()->depth() == 3; }));
    EXPECT_EQ(f.screens(), (QStringList { "home", "project=/tmp/a.reelwick", "project=/tmp/b.reelwick" }));
}

TEST(StudioRoot, NullTakeOpensNothing)
{
    RootFixture f;
    f.boot();
    f.host.queue = Value();
    // The reply shows that the announcement was handled before the pages are compared.
    bool answered = false;
    f.messenger.send(Side::Studio, "studio/documents", { "available", {} },
        [&](const Reply& reply) { answered = reply.kind == Reply::Kind::Value; });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_EQ(f.screens(), QStringList { "home" });
}

TEST(StudioRoot, ShowPushesAProfilePageEachTimeAndOtherMethodsAreIgnored)
{
    RootFixture f;
    f.boot();
    f.host.show();
    f.host.show();
    Reply other;
    bool answered = false;
    f.messenger.send(Side::Studio, "studio/preferences", { "reset", Value(1) }, [&](const Reply& reply) {
        other = reply;
        answered = true;
    });
    ASSERT_TRUE(waitUntil([&] { return answered && f.app.navigator()->depth() == 3; }));
    EXPECT_EQ(f.screens(), (QStringList { "home", "profile", "profile" }));
    // An unknown method is answered with a null value and not with an error, and it adds no page
    // to the two from `show()`.
    EXPECT_EQ(other.kind, Reply::Kind::Value);
    EXPECT_TRUE(other.value.isNull());
}

TEST(StudioRoot, LanguageChangeRebuildsAndTellsTheHost)
{
    RootFixture f;
    f.boot();
    QSignalSpy rebuilt(&f.app, &StudioApp::frameRebuilt);
    // The setting was "system", resolved to English. Saving German changes the resolved language,
    // which rebuilds the frame and sends the host a new message.
    reelwick::testing::await(f.profile.save("", "de"));
    ASSERT_TRUE(waitUntil([&] { return f.host.log.contains("language:de"); }));
    EXPECT_GE(rebuilt.count(), 1);
    EXPECT_EQ(f.app.language(), "de");
}

TEST(StudioRoot, SystemLanguageChangeFollowsOnlyTheSystemSetting)
{
    RootFixture f;
    f.boot();
    f.system = { "zh-CN" };
    // Sending the event to the application object stands in for the user changing the system
    // language; the studio then reads the list again.
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
    ASSERT_TRUE(waitUntil([&] { return f.host.log.contains("language:zh"); }));

    reelwick::testing::await(f.profile.save("", "ru"));
    f.system = { "de-DE" };
    QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
    // Gives a wrong "language:de" time to arrive, so its absence from the log means something.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(f.profile.resolved(), "ru");
    EXPECT_FALSE(f.host.log.contains("language:de"));
}

TEST(StudioRoot, HostWithoutChannelsStillBoots)
{
    RootFixture f;
    f.host.preferences = false;
    f.host.documents = false;
    f.boot();
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(f.screens(), QStringList { "home" });
}

TEST(StudioRoot, UnusableProfileFolderStillBootsWithTheDefaults)
{
    TempFolder folder;
    // A folder below a regular file cannot be created, so the profile can be neither read nor
    // written. The boot goes on with the default setting, which follows the system: "de-AT"
    // resolves to "de".
    QString blocker = folder.write("blocker", "x");
    LocalProfile profile([&] { return blocker + "/inner"; }, [] { return QStringList { "de-AT" }; });
    Messenger messenger;
    FakeHost host(messenger);
    host.install();
    StudioApp app(messenger, profile);
    app.attach();
    ASSERT_TRUE(waitUntil([&] { return app.ready(); }));
    EXPECT_EQ(profile.resolved(), "de");
    EXPECT_TRUE(host.log.contains("language:de"));
}

TEST(StudioRoot, DetachRemovesTheHandlers)
{
    RootFixture f;
    f.boot();
    f.app.detach();
    EXPECT_FALSE(f.messenger.hasHandler(Side::Studio, "studio/documents"));
    EXPECT_FALSE(f.messenger.hasHandler(Side::Studio, "studio/preferences"));
}

TEST(StudioWindow, RealRootReachesReadyShowsHomeAndOpensAnArgumentDocument)
{
    TempFolder folder;
    // The extension is matched regardless of case, and the text file beside it is left out, so
    // just one project page opens.
    QString document = folder.write("Project.REELWICK", "package");
    folder.write("notes.txt", "words");

    Messenger messenger;
    host::ProjectDocuments documents;
    host::MainWindow window(messenger, documents);
    // The documents are opened before the window is shown, so they have to wait until the studio
    // has booted and takes them.
    documents.open({ document, folder.file("notes.txt") });
    window.show();

    ASSERT_TRUE(waitUntil([&] { return window.studio()->ready(); }));
    EXPECT_EQ(window.windowTitle(), "Reelwick Studio");
    QQuickItem* root = window.view()->rootObject();
    ASSERT_NE(root, nullptr);
    auto* pages = root->findChild<QObject*>("pages");
    ASSERT_NE(pages, nullptr);

    // The argument document is copied into the temporary folder and opened on top of home.
    ASSERT_TRUE(waitUntil([&] { return pages->property("depth").toInt() == 2; }));
    auto* top = pages->property("currentItem").value<QQuickItem*>();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->objectName(), "projectPage");
    QString inbox = top->property("inbox").toString();
    // The copy gets a fresh name of 36 upper-case hexadecimal digits and hyphens, and its
    // extension is lower case whatever the source had.
    EXPECT_TRUE(inbox.contains(QRegularExpression("/inbox-[0-9A-F-]{36}\\.reelwick$")))
        << inbox.toStdString();
    // The page opens it at once: this one is no package, so the page says so and the copy is gone.
    auto* screen = top->property("screen").value<ProjectFileScreen*>();
    ASSERT_NE(screen, nullptr);
    // Waits for the message and for the end of the work together, because the copy's removal is
    // checked right after.
    ASSERT_TRUE(waitUntil([&] { return !screen->message().isEmpty() && !screen->busy(); }));
    EXPECT_FALSE(screen->hasTimeline());
    EXPECT_FALSE(QFileInfo::exists(inbox));

    window.studio()->navigator()->pop();
    ASSERT_TRUE(waitUntil([&] { return pages->property("depth").toInt() == 1; }));
    EXPECT_EQ(pages->property("currentItem").value<QQuickItem*>()->objectName(), "homePage");
}
