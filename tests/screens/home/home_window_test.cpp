// The home screen and the profile page in the real window, driven by clicks and typing.
#include "interchange/recent.h"
#include "studio/language.h"
#include "studio/studio_app.h"
#include "main_window.h"
#include "project_documents.h"

#include "async.h"
#include "studio_window.h"
#include "media.h"
#include "temp_folder.h"

#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <gtest/gtest.h>

using namespace reelwick;
using reelwick::testing::await;
using reelwick::testing::TempFolder;
using reelwick::testing::waitUntil;
using namespace reelwick::testing::window;


// From 540 pixels of header width the picture stands beside the text, and below that it stands
// above it. The control names are checked in both layouts.
TEST(HomeWindow, EveryControlIsNamedAndTheHeaderFollowsTheWidth)
{
    Window w;
    ASSERT_TRUE(waitUntil([&] { return w.studio()->ready(); }));
    QQuickItem* home = w.item("homePage");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(unnamedControls(home), QStringList {});
    QQuickItem* picture = w.item("entrancePicture");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(picture)->text(QAccessible::Name), "Кот Reelwick с камерой");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(w.item("profileButton"))->text(QAccessible::Name),
        "Личный кабинет");

    QQuickItem* header = w.item("projectHomeHeader");
    QQuickItem* text = w.item("entranceText");
    // Leaves less than a pixel for rounding: if the text ends at 300, the picture has to start
    // beyond 299. Both lambdas compare positions relative to the parent, so picture and text need
    // the same origin.
    auto sideBySide = [&] { return picture->x() > text->x() + text->width() - 1; };
    auto pictureAbove = [&] { return picture->y() + picture->height() <= text->y(); };
    ASSERT_TRUE(waitUntil([&] { return header->width() >= 540; }));
    EXPECT_TRUE(sideBySide());
    EXPECT_FALSE(pictureAbove());

    w.window.resize(520, 800);
    // The width and the new layout are awaited together, because the layout may settle a little
    // after the window has changed size.
    ASSERT_TRUE(waitUntil([&] { return header->width() < 540 && pictureAbove(); }));
    EXPECT_FALSE(sideBySide());
    EXPECT_EQ(unnamedControls(home), QStringList {});
}

TEST(HomeWindow, TheLanguageSheetChangesEveryTextAndTheMenuBarAtOnce)
{
    Window w;
    ASSERT_TRUE(waitUntil([&] { return w.studio()->ready(); }));
    // The same item is read again after the switch, so its text has to change in place, without
    // the page being built anew.
    QQuickItem* openVideo = w.item("openVideoButton");
    EXPECT_EQ(openVideo->property("text").toString(), "Открыть видео");

    w.click(w.item("studioMenuButton"));
    QObject* menu = w.root()->findChild<QObject*>("studioMenu");
    // In Qt Quick Controls a popup counts as opened only when its opening transition is over; a
    // click before that could miss the moving entry.
    ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }));
    w.click(w.item("menu-language"));
    QObject* sheet = w.root()->findChild<QObject*>("languageSheet");
    ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));
    EXPECT_EQ(sheet->property("selected").toInt(), 1) << "Russian carries the check mark";
    // Row 4 is German, as the "de" awaited below shows, so this number has to follow any change in
    // the order of the languages.
    w.click(w.item("sheetRow4"));

    ASSERT_TRUE(waitUntil([&] { return profile().language() == "de"; }));
    // Read without waiting: the page must already be in German when the profile reports the new
    // language. The menu bar is given time to follow.
    EXPECT_EQ(openVideo->property("text").toString(), "Video öffnen");
    ASSERT_TRUE(waitUntil([&] { return menuBarEntry(w.window, "editMenu")->text() == "Bearbeiten"; }));
    EXPECT_EQ(w.item("recentEmpty")->property("text").toString(),
        "Hier erscheinen die Projekte, die du auf diesem Gerät öffnest oder erstellst.");
    EXPECT_TRUE(waitUntil([&] { return !sheet->property("visible").toBool(); }));
    // Qt's own texts (standard buttons, built-in dialogs) follow too.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Abbrechen");
}

TEST(ProfileWindow, TypedNamesStopAt80CharactersAndAreSavedTrimmed)
{
    Window w;
    ASSERT_TRUE(waitUntil([&] { return w.studio()->ready(); }));
    w.click(w.item("profileButton"));
    ASSERT_TRUE(waitUntil([&] { return w.top() && w.top()->objectName() == "profilePage"; }));
    QQuickItem* page = w.top();
    EXPECT_EQ(unnamedControls(page), QStringList {});

    QQuickItem* name = page->findChild<QQuickItem*>("nameField");
    w.click(name);
    ASSERT_TRUE(waitUntil([&] { return name->hasActiveFocus(); }));
    // Emptied first, so that a name already in the field does not use up part of the limit.
    name->setProperty("text", "");
    // 92 characters are typed, the two leading spaces included, and 80 stay. The letter takes two
    // bytes in UTF-8, so a limit counted in bytes would stop at 41 characters: 2 spaces and 39
    // letters.
    type(w.window.view(), "  " + QString(90, QChar(u'ж')));
    EXPECT_EQ(name->property("text").toString().size(), 80);
    name->setProperty("text", "");
    type(w.window.view(), "   Мария   ");
    w.click(page->findChild<QQuickItem*>("saveProfileButton"));
    // The return to the home page marks the end of the save, so the profile is read only after it.
    ASSERT_TRUE(waitUntil([&] { return w.top() && w.top()->objectName() == "homePage"; }));
    EXPECT_EQ(profile().name(), "Мария");
}

TEST(HomeWindow, RecentProjectsShowTheNewestFirstWithThumbnails)
{
    TempFolder folder;
    const QString media = reelwick::testing::makeMedia(folder.file("clip.mp4"), { .seconds = 1 });
    Window w;
    ASSERT_TRUE(waitUntil([&] { return w.studio()->ready(); }));
    // The library that the window itself lists, so a project saved here turns up in the running
    // home page.
    RecentLibrary library = RecentLibrary::current(w.studio()->ffmpeg());
    auto medium = std::make_shared<Medium>();
    medium->path = "clip.mp4";
    medium->name = "clip.mp4";
    medium->duration = 1'000'000;
    medium->width = 320;
    medium->height = 240;
    medium->fps = 25;
    medium->file = media.toStdString();
    EditTimeline timeline(
        "Свадьба", 25, 320, 240, { Lane { false, { Shot { medium, 0, 500'000, 0, 500'000, 1, 1 } } } });
    await(library.save("00000000000000000000000000000001", timeline), 60000);

    QQuickItem* row = nullptr;
    // The item is null until the row has been created. The lambda stores what it finds while
    // testing it, which is why the assignment has its own parentheses.
    ASSERT_TRUE(waitUntil([&] { return (row = w.item("recent-00000000000000000000000000000001")); }, 30000));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(row)->text(QAccessible::Name), "Свадьба");
    QQuickItem* thumbnail = nullptr;
    // The C++ class behind a QML Image is not public, so it is matched by class name, and the
    // source picks out the thumbnail among the row's images. If several match, the last one is
    // kept.
    for (QQuickItem* child : row->findChildren<QQuickItem*>())
        if (child->inherits("QQuickImage")
            && child->property("source").toString().startsWith("image://thumbnail/"))
            thumbnail = child;
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_TRUE(waitUntil([&] { return thumbnail->property("status").toInt() == 1; })) << "Image.Ready";

    w.click(row);
    ASSERT_TRUE(waitUntil([&] { return w.top() && w.top()->objectName() == "projectPage"; }));
    EXPECT_EQ(w.top()->property("recentId").toString(), "00000000000000000000000000000001");
}

TEST(HomeWindow, ReducedMotionShowsTheEntranceAtOnce)
{
    // What a desktop writes when the user turns animations off.
    const QString settings
        = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/gtk-3.0/settings.ini";
    // The folder may not exist yet, and opening the file would not create it. An existing folder
    // is no error.
    QDir().mkpath(QFileInfo(settings).absolutePath());
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Settings]\ngtk-enable-animations=false\n");
    // Closed before the window is built, so the text has left the buffer when the studio reads it.
    file.close();
    {
        // The inner scope destroys this window before the setting is removed and the second window
        // is built.
        Window w;
        EXPECT_TRUE(w.studio()->reducedMotion());
        QQuickItem* header = w.item("projectHomeHeader");
        ASSERT_NE(header, nullptr);
        // Without the fade the card is fully there from the first frame on.
        EXPECT_EQ(header->parentItem()->opacity(), 1.0);
        EXPECT_EQ(header->parentItem()->y(), 0.0);
    }
    // Without the file animations are on again, for the window below and for later tests that read
    // the same location.
    QFile::remove(settings);
    Window animated;
    EXPECT_FALSE(animated.studio()->reducedMotion());
    // Read right after construction, with no wait, because the fade would reach 1.0 in time.
    EXPECT_LT(animated.item("projectHomeHeader")->parentItem()->opacity(), 1.0) << "fading in";
}

TEST(StudioAccessibility, ControlsAnswerTheActionsAScreenReaderSendsAndTheKeyFieldIsANamedPasswordField)
{
    Window w;
    ASSERT_TRUE(waitUntil([&] { return w.studio()->ready(); }));
    // Checks that the action is offered before sending it, so a missing one fails by name. A
    // failed ASSERT leaves only this lambda, and the test itself goes on.
    auto act = [](QQuickItem* item, const QString& action) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
        ASSERT_NE(accessible, nullptr);
        ASSERT_NE(accessible->actionInterface(), nullptr);
        ASSERT_TRUE(accessible->actionInterface()->actionNames().contains(action)) << item->objectName().toStdString();
        accessible->actionInterface()->doAction(action);
    };
    // "Press" on the person button opens the profile, as a click would.
    act(w.item("profileButton"), QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(waitUntil([&] { return w.top() && w.top()->objectName() == "profilePage"; }));
    // The condition never holds, so this is a plain pause of 300 ms. It gives a second page opened
    // by the same press time to appear before the depth is counted.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(w.studio()->navigator()->depth(), 2) << "one press, one page";

    QQuickItem* key = w.top()->findChild<QQuickItem*>("accessKeyField");
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(key);
    EXPECT_EQ(field->text(QAccessible::Name), "Ключ доступа");
    EXPECT_EQ(field->role(), QAccessible::EditableText);
    EXPECT_TRUE(field->state().passwordEdit);
    key->setProperty("text", "secret-key");
    EXPECT_EQ(field->text(QAccessible::Value), "") << "a password is never read out";
    // Named in every language.
    await(profile().save(profile().name(), "de"));
    // `field` was fetched before the switch, so the same control has to answer with the new name.
    EXPECT_TRUE(waitUntil([&] { return field->text(QAccessible::Name) == "Zugriffsschlüssel"; }))
        << field->text(QAccessible::Name).toStdString();
    act(key, QAccessibleActionInterface::setFocusAction());
    EXPECT_TRUE(key->hasActiveFocus());

    // "Press" on the back button leaves, as a click would.
    act(w.top()->findChild<QQuickItem*>("backButton"), QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(waitUntil([&] { return w.top() && w.top()->objectName() == "homePage"; }));
}
