// The studio's real window for tests that use it as a person would: find controls by name, click
// them, type, and read what screen readers are told.
#pragma once

#include "studio/studio_app.h"
#include "main_window.h"
#include "studio/language.h"
#include "project_documents.h"
#include "platform/file_panels.h"
#include "screens/project/project_file.h"
#include "screens/project/timeline/timeline_view.h"

#include "async.h"

#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <optional>
#include <gtest/gtest.h>

namespace reelwick::testing::window {

// The studio starts in Russian, and a screen reader is attached: controls report their names.
struct RussianWithScreenReader {
    RussianWithScreenReader()
    {
        QAccessible::setActive(true);
        await(profile().save(profile().name(), "ru"));
    }
};

struct Window : RussianWithScreenReader {
    Messenger messenger;
    host::ProjectDocuments documents;
    host::MainWindow window { messenger, documents };
    Window(QSize size = { 1100, 800 })
    {
        window.resize(size);
        window.show();
        window.activateWindow();
        window.view()->requestActivate();
    }
    StudioApp* studio() const { return window.studio(); }
    QQuickItem* root() const { return window.view()->rootObject(); }
    // Searches what the window shows: menus and sheets live in its overlay, and the rows that a
    // repeater makes are only children of their visual parent.
    QQuickItem* item(const QString& name) const
    {
        QList<QQuickItem*> pending { window.view()->contentItem() };
        while (!pending.isEmpty()) {
            QQuickItem* item = pending.takeFirst();
            if (item->objectName() == name) return item;
            pending << item->childItems();
        }
        return nullptr;
    }
    // The page on top, once the stack has finished moving it into place.
    QQuickItem* top() const
    {
        QObject* pages = root()->findChild<QObject*>("pages");
        if (pages->property("busy").toBool()) return nullptr;
        return pages->property("currentItem").value<QQuickItem*>();
    }
    // Whether a dialog, sheet or panel is fading in or out (it takes clicks until it is gone).
    bool popupMoving() const
    {
        const QList<QObject*> objects = root()->findChildren<QObject*>();
        return std::any_of(objects.begin(), objects.end(), [](QObject* object) {
            return object->inherits("QQuickPopup") && object->property("visible").toBool()
                && object->property("opacity").toDouble() < 1;
        });
    }
    // Waits until what the window shows has come to rest after a change: the page stack still, no
    // dialog moving, the timeline's items made for what it shows, and two frames drawn since. False
    // after 10 s.
    bool settle() const
    {
        QQuickView* view = window.view();
        const bool still = waitUntil([&] {
            if (!top() || popupMoving()) return false;
            const QList<TimelineView*> timelines = top()->findChildren<TimelineView*>();
            return std::all_of(timelines.begin(), timelines.end(), [](TimelineView* t) { return t->itemsCurrent(); });
        }, 10000);
        if (!still) return false;
        int frames = 0;
        const QMetaObject::Connection counting = QObject::connect(view, &QQuickWindow::frameSwapped, view, [&] { ++frames; });
        const bool drawn = waitUntil([&] {
            view->update();
            return frames >= 2;
        }, 10000);
        QObject::disconnect(counting);
        return drawn;
    }
    // A press and release at the middle of a visible item, as the mouse would do it.
    // A person clicks once a panel or dialog that is fading out has gone (until then it takes the
    // click).
    void click(QQuickItem* target) const
    {
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(waitUntil([&] { return !popupMoving(); }, 10000));
        ASSERT_TRUE(target->isVisible()) << target->objectName().toStdString();
        const QPointF middle = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window.view(), Qt::LeftButton, {}, middle.toPoint());
    }
};

// Answers the next open or save panel of the studio with `path` (nothing: dismissed), once it has
// opened, as a person choosing there would, and closes it. A panel told to close while it is still
// fading in stays open in Qt 6.4, over the page.
inline void answerNextPanel(Window& w, std::optional<QString> path)
{
    FilePanels* panels = w.studio()->filePanels();
    auto* once = new QObject(panels);
    auto answer = [&w, panels, path, once](int request, const QString& panelName) {
        once->deleteLater();
        auto* poll = new QTimer(panels);
        poll->setInterval(20);
        auto since = std::make_shared<QElapsedTimer>();
        since->start();
        QObject::connect(poll, &QTimer::timeout, panels, [&w, panels, path, request, panelName, poll, since] {
            QObject* shown = nullptr;
            for (QObject* panel : w.root()->findChildren<QObject*>(panelName))
                if (panel->property("visible").toBool() && !panel->property("answered").toBool()) shown = panel;
            // The desktop's own panel (no "opened") is answered at once; the studio's once it shows,
            // or after a person's look at it.
            const QVariant opened = shown ? shown->property("opened") : QVariant();
            if (opened.isValid() && !opened.toBool() && since->elapsed() < 2000) return;
            poll->deleteLater();
            poll->stop();
            // The answer first: closing the panel answers too, as dismissed, and only the first counts.
            panels->answer(request, path.value_or(QString()));
            if (shown) QMetaObject::invokeMethod(shown, "close");
        });
        poll->start();
    };
    QObject::connect(panels, &FilePanels::openRequested, once, [answer](int request) { answer(request, "openPanel"); });
    QObject::connect(panels, &FilePanels::saveRequested, once, [answer](int request) { answer(request, "savePanel"); });
}

// Saves what the window shows as <name>.png in the folder REELWICK_SCREENSHOTS names (if any).
inline void keepScreenshot(const Window& w, const QString& name)
{
    const QString folder = qEnvironmentVariable("REELWICK_SCREENSHOTS");
    if (folder.isEmpty()) return;
    // The picture a person would see: no panel or dialog caught halfway through fading.
    w.settle();
    QDir().mkpath(folder);
    w.window.view()->grabWindow().save(folder + "/" + name + ".png");
}

inline bool isControl(const QQuickItem* item)
{
    // The text a drop-down shows is part of the drop-down, which carries the name.
    if (item->parentItem() && item->parentItem()->inherits("QQuickComboBox")) return false;
    return item->inherits("QQuickAbstractButton") || item->inherits("QQuickTextField")
        || item->inherits("QQuickComboBox");
}

// Every visible control below `page` that a screen reader could not name.
inline QStringList unnamedControls(QQuickItem* page)
{
    QStringList unnamed;
    QList<QQuickItem*> pending { page };
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (!item->isVisible()) continue;
        pending << item->childItems();
        if (!isControl(item)) continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
        if (!accessible || accessible->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << QString::fromLatin1(item->metaObject()->className()) + " " + item->objectName();
    }
    return unnamed;
}

// Types text into the focused field of the window, one key at a time.
inline void type(QWindow* window, const QString& text)
{
    for (QChar character : text)
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(character), Qt::NoModifier);
}

inline QAction* menuBarEntry(host::MainWindow& window, const QString& id)
{
    for (QAction* action : window.menuBar()->actions())
        if (action->objectName() == id) return action;
    return nullptr;
}


} // namespace reelwick::testing::window
