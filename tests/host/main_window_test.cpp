#include "main.h"
#include "main_window.h"
#include "menu_titles.h"
#include "project_documents.h"

#include "async.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

using namespace reelwick;
using namespace reelwick::host;

namespace {
QAction* findAction(const QList<QAction*>& actions, const QString& id)
{
    for (QAction* action : actions) {
        if (action->objectName() == id) return action;
        if (action->menu())
            if (QAction* inner = findAction(action->menu()->actions(), id)) return inner;
    }
    return nullptr;
}

Reply send(Messenger& messenger, const QString& method, Value argument)
{
    std::optional<Reply> reply;
    messenger.send(Side::Host, "studio/preferences", { method, std::move(argument) },
        [&](const Reply& r) { reply = r; });
    EXPECT_TRUE(reelwick::testing::waitUntil([&] { return reply.has_value(); }));
    return reply.value_or(Reply::notImplemented());
}
} // namespace

TEST(MainWindow, InitialFrameFitsAndCentres)
{
    EXPECT_EQ(MainWindow::initialFrame(QRect(0, 0, 1280, 800)), QRect(0, 0, 1280, 800));
    EXPECT_EQ(MainWindow::initialFrame(QRect(0, 0, 2560, 1440)), QRect(620, 290, 1320, 860));
    EXPECT_EQ(menuTitles().size(), 51);
    EXPECT_EQ(languageIndex("de"), 2);
    EXPECT_EQ(languageIndex("fr"), 0);
}

TEST(MainWindow, MenusFollowTheInterfaceLanguageAndSettingsAsksForTheProfile)
{
    Messenger messenger;
    ProjectDocuments documents;
    MainWindow window(messenger, documents);
    ASSERT_TRUE(reelwick::testing::waitUntil([&] { return window.studio()->ready(); }));
    QList<QAction*> actions = window.menuBar()->actions();

    EXPECT_EQ(send(messenger, "language", Value("de")).kind, Reply::Kind::Value);
    EXPECT_EQ(findAction(actions, "editMenu")->text(), "Bearbeiten");
    EXPECT_EQ(findAction(actions, "editMenu")->menu()->title(), "Bearbeiten");
    EXPECT_EQ(findAction(actions, "settings")->text(), "Einstellungen…");
    EXPECT_EQ(findAction(actions, "quit")->text(), "Reelwick Studio beenden");

    EXPECT_EQ(send(messenger, "language", Value("fr")).kind, Reply::Kind::Value);
    EXPECT_EQ(findAction(actions, "editMenu")->text(), "Edit");
    EXPECT_EQ(findAction(actions, "minimize")->text(), "Minimize");

    EXPECT_EQ(send(messenger, "language", Value(3)).kind, Reply::Kind::NotImplemented);
    EXPECT_EQ(send(messenger, "other", Value("de")).kind, Reply::Kind::NotImplemented);
    EXPECT_EQ(findAction(actions, "editMenu")->text(), "Edit");

    // An item without a known identifier keeps its title inside a retitled menu.
    QAction* extra = findAction(actions, "editMenu")->menu()->addAction("Custom");
    send(messenger, "language", Value("zh"));
    EXPECT_EQ(extra->text(), "Custom");
    EXPECT_EQ(findAction(actions, "editMenu")->text(), "编辑");

    int before = window.studio()->navigator()->depth();
    findAction(actions, "settings")->trigger();
    ASSERT_TRUE(
        reelwick::testing::waitUntil([&] { return window.studio()->navigator()->depth() == before + 1; }));
    EXPECT_EQ(window.studio()->navigator()->pages().last().screen, "profile");
}
