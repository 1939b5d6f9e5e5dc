/*
 * Checks the export dialog on its own and inside the real studio window, along with the save panel
 * and the list dialog of the same window. The direct tests build a dialog from a synthetic
 * timeline and drive its setters, export and cancel calls. The window tests boot a shown studio,
 * start a coroutine that waits for an answer, find the QML object by its object name and act on
 * it, then wait for the coroutine to store its result. Rendering and page changes finish
 * asynchronously, so their outcomes are polled through the event loop rather than read at once.
 */
#include "render/render_runner.h"
#include "studio/studio_app.h"
#include "main_window.h"
#include "movie_editor.h"
#include "platform/ffmpeg_runner.h"
#include "platform/file_panels.h"
#include "project_documents.h"
#include "screens/render/render_dialog.h"

#include "answering_services.h"
#include "async.h"
#include "host_channels.h"
#include "media.h"
#include "temp_folder.h"

#include <QQuickItem>
#include <QQuickView>
#include <QLocale>
#include <QSignalSpy>
#include <QAccessible>
#include <gtest/gtest.h>

using namespace reelwick;
using reelwick::testing::AnsweringPanels;
using reelwick::testing::TempFolder;
using reelwick::testing::waitUntil;

namespace {

// Builds a cut with one lane holding one shot that plays its whole medium at the timeline's own
// size and rate. Both ranges of the shot come from the same product, so 20 seconds gives
// 20'000'000 for each. The default path suits tests that export nothing; a test that renders has
// to pass a real clip at least as long as `seconds`.
EditTimeline timeline(std::int64_t width, std::int64_t height, double fps,
    const QString& file = "/nowhere.mov", std::int64_t seconds = 1)
{
    auto m = std::make_shared<Medium>();
    m->name = "clip.mov";
    m->path = "clip.mov";
    m->duration = seconds * 1'000'000;
    m->width = width;
    m->height = height;
    m->fps = fps;
    m->file = file.toStdString();
    return EditTimeline("My cut", fps, width, height,
        { Lane { false, { Shot { m, 0, seconds * 1'000'000, 0, seconds * 1'000'000, 1, 0.5 } } } });
}

// The real window with the studio in it, shown and booted.
struct ShownStudio {
    // The window is constructed from the messenger and the documents, so both are declared before
    // it and destroyed after it.
    Messenger messenger;
    host::ProjectDocuments documents;
    host::MainWindow window { messenger, documents };
    ShownStudio() { window.show(); }
    // Runs the event loop until the boot ends and returns false on a timeout. Callers assert on it
    // before they look up pages or dialogs.
    bool ready()
    {
        return waitUntil([&] { return window.studio()->ready(); });
    }
};

// The surroundings a dialog needs without a window. While `panels.answer` is unset, a save request
// behaves as if the user had dismissed the panel.
struct Services : reelwick::testing::HostChannels {
    FFmpegRunner runner;
    AnsweringPanels panels;
};

} // namespace

TEST(RenderDialog, ResolutionAndFrameRateChoicesFollowTheTimeline)
{
    Services s;
    // Rates are written as the interface language writes numbers: the studio sets it as the default.
    const QLocale before;
    // The default locale is shared by the whole process, so it is put back after the loop. The
    // checks in between are EXPECTs, which carry on after a failure and so still reach the line
    // that restores it.
    QLocale::setDefault(QLocale(QLocale::Russian));
    struct Case {
        // Besides the source, only choices strictly below it are expected. A short side of 1080
        // leaves 720p and 480p, while 360 leaves none. The rate 30000 / 1001 is about 29.97, so 24
        // and 25 remain but 30 does not.
        std::int64_t width, height;
        double fps;
        QStringList resolutions, rates;
    } cases[] = {
        { 1920, 1080, 25, { "Исходное · 1920 × 1080", "720p", "480p" },
            { "Исходное · 25,00 кадр/с", "24 кадр/с" } },
        { 3840, 2160, 30000.0 / 1001, { "Исходное · 3840 × 2160", "1440p", "1080p", "720p", "480p" },
            { "Исходное · 29,97 кадр/с", "24 кадр/с", "25 кадр/с" } },
        { 640, 360, 60, { "Исходное · 640 × 360" },
            { "Исходное · 60,00 кадр/с", "24 кадр/с", "25 кадр/с", "30 кадр/с", "50 кадр/с" } },
    };
    for (const auto& c : cases) {
        RenderDialog dialog(
            timeline(c.width, c.height, c.fps), RenderFormat::hevc, s.messenger, s.runner, s.panels);
        EXPECT_EQ(dialog.resolutions(), c.resolutions);
        EXPECT_EQ(dialog.frameRates(), c.rates);
    }
    QLocale::setDefault(before);
    RenderDialog dialog(timeline(3840, 2160, 30), RenderFormat::archive, s.messenger, s.runner, s.panels);
    EXPECT_EQ(dialog.formats(), (QStringList { "HEVC · MP4", "AV1 · WebM", "FFV1 · MKV", "FLAC" }));
    EXPECT_FALSE(dialog.qualityVisible());
    EXPECT_EQ(dialog.description(), "Архив без потерь при кодировании. Файл может быть больше исходного.");
    // Index 0 is the source, so at 2160 lines index 2 is the second smaller size, after 1440p. At
    // 30 frames per second, index 2 likewise skips 24 and lands on 25.
    dialog.setResolutionIndex(2);
    dialog.setFrameRateIndex(2);
    EXPECT_EQ(dialog.shortSide(), 1080);
    EXPECT_EQ(dialog.frameRateChoice(), 25.0);
    // The source size is reported as no value rather than as 2160, which keeps "leave it alone"
    // distinct from a chosen size.
    dialog.setResolutionIndex(0);
    EXPECT_EQ(dialog.shortSide(), std::nullopt);
    dialog.setFormatIndex(1);
    EXPECT_TRUE(dialog.qualityVisible());
    EXPECT_TRUE(dialog.picturesVisible());
    // The sound alone has no pictures to size and no quality to choose.
    dialog.setFormatIndex(3);
    EXPECT_FALSE(dialog.picturesVisible());
    EXPECT_FALSE(dialog.qualityVisible());
    EXPECT_EQ(dialog.description(), "Только звук, без потерь.");
    // Four formats make 3 the last valid index. An index of 4 is ignored and the earlier choice
    // stays.
    dialog.setFormatIndex(4);
    EXPECT_EQ(dialog.formatIndex(), 3);
}

TEST(RenderDialog, ProgressRedrawsInHalfPercentSteps)
{
    Services s;
    RenderDialog dialog(timeline(640, 360, 25), RenderFormat::hevc, s.messenger, s.runner, s.panels);
    QSignalSpy redraws(&dialog, &RenderDialog::progressChanged);
    // A thousand calls move the progress by 0.1 percent each, so a redraw for every half percent
    // comes to about 200. The lower bound leaves room for rounding: if a step took six calls
    // instead of five, there would still be 166.
    for (int i = 1; i <= 1000; ++i)
        dialog.showProgress(i * 0.001);
    EXPECT_GE(redraws.count(), 150);
    EXPECT_LE(redraws.count(), 200);
}

TEST(RenderDialog, DismissedPanelCancelAndClose)
{
    TempFolder folder;
    Services s;
    // Twenty seconds of video keep the render going beyond the first percent, where it is
    // cancelled below.
    QString clip = reelwick::testing::makeMedia(
        folder.file("long.mp4"), { .seconds = 20, .width = 640, .height = 360, .audio = false });
    RenderDialog dialog(timeline(640, 360, 25, clip, 20), RenderFormat::av1, s.messenger, s.runner, s.panels);
    QSignalSpy closed(&dialog, &RenderDialog::closed);

    dialog.exportVideo(); // the panel is dismissed: idle again, no message
    ASSERT_TRUE(waitUntil([&] { return !dialog.busy(); }));
    EXPECT_TRUE(dialog.message().isEmpty());
    // The suggested name joins the timeline's name with the extension of the chosen format; the
    // format's label and bare extension follow.
    EXPECT_EQ(s.panels.asked, (QStringList { "My cut.webm", "AV1 · WebM", "webm" }));

    s.panels.answer = folder.file("out.webm");
    dialog.exportVideo();
    // The dialog is busy as soon as the call returns, before the event loop has run again.
    EXPECT_TRUE(dialog.busy());
    // Progress above one percent shows that encoding is under way, so the cancel below hits a
    // running render and not the save panel.
    ASSERT_TRUE(waitUntil([&] { return dialog.progress() > 0.01; }, 120000));
    dialog.cancel(); // cancels the render, does not close
    // Stopping takes time, and the message and the missing file are only meaningful once the
    // dialog is idle again.
    ASSERT_TRUE(waitUntil([&] { return !dialog.busy(); }, 60000));
    EXPECT_EQ(dialog.message(), "Сохранение отменено.");
    EXPECT_EQ(closed.count(), 0);
    EXPECT_FALSE(QFile::exists(folder.file("out.webm")));
    dialog.cancel(); // idle: closes
    ASSERT_EQ(closed.count(), 1);
    // The signal's argument tells whether a video was saved; here the only render was cancelled.
    EXPECT_FALSE(closed.first().first().toBool());
}

TEST(RenderDialog, ShowRenderOpensTheDialogPageAndReturnsTheResult)
{
    TempFolder folder;
    ShownStudio shown;
    ASSERT_TRUE(shown.ready());
    Messenger& messenger = shown.messenger;
    host::MainWindow& window = shown.window;
    StudioApp* studio = window.studio();
    QString clip = reelwick::testing::makeMedia(folder.file("clip.mp4"), { .seconds = 1 });
    AnsweringPanels panels;
    panels.answer = folder.file("Rendered.mkv");

    // Stays empty while the dialog is open, so "no answer yet" differs from an answer of false.
    std::optional<bool> result;
    // The coroutine reaches its captures through the lambda object, so the lambda is a named local
    // that outlives the task. Calling a temporary lambda would leave the captures dangling after
    // the first suspension.
    auto run = [&]() -> QCoro::Task<> {
        result = co_await showRender(*studio->navigator(), timeline(320, 240, 25, clip), messenger,
            studio->ffmpeg(), panels, RenderFormat::archive);
    };
    auto task = run();
    auto* pages = window.view()->rootObject()->findChild<QObject*>("pages");
    // Depth 2 means the home page with the render page on top.
    ASSERT_TRUE(waitUntil([&] { return pages->property("depth").toInt() == 2; }));
    auto* page = pages->property("currentItem").value<QQuickItem*>();
    ASSERT_EQ(page->objectName(), "renderPage");
    EXPECT_FALSE(page->findChild<QQuickItem*>("qualitySwitch")->isVisible());
    EXPECT_EQ(page->findChild<QQuickItem*>("formatList")->property("currentText").toString(), "FFV1 · MKV");

    QMetaObject::invokeMethod(page->findChild<QQuickItem*>("exportButton"), "clicked");
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 120000));
    EXPECT_TRUE(*result);
    EXPECT_TRUE(QFile::exists(folder.file("Rendered.mkv")));
    // The result and the page's departure are separate events, so the depth is waited for as well.
    EXPECT_TRUE(waitUntil([&] { return pages->property("depth").toInt() == 1; }));
}

TEST(FilePanels, TheQmlSavePanelAnswersTheRequest)
{
    ShownStudio shown;
    ASSERT_TRUE(shown.ready());
    host::MainWindow& window = shown.window;
    StudioApp* studio = window.studio();

    for (bool accept : { true, false }) {
        // The outer optional tells whether the request was answered at all, the inner one whether
        // a path was chosen. A rejected panel therefore gives a filled outer value holding
        // nullopt.
        std::optional<std::optional<QString>> result;
        auto ask = [&]() -> QCoro::Task<> {
            result = co_await studio->filePanels()->save("Cut.mkv", "FFV1 · MKV", "mkv");
        };
        auto task = ask();
        // The panel that answers this request (the one before may still be on its way out).
        QObject* panel = nullptr;
        // In the second round the tree can hold two objects named "savePanel". Only one that is
        // visible and not yet answered can belong to the current request.
        ASSERT_TRUE(waitUntil([&] {
            for (QObject* shown : window.view()->rootObject()->findChildren<QObject*>("savePanel"))
                if (shown->property("visible").toBool() && !shown->property("answered").toBool()) panel = shown;
            return panel != nullptr;
        }));
        EXPECT_TRUE(panel->property("selectedFile").toUrl().toString().endsWith("/Cut.mkv"));
        if (accept) {
            QMetaObject::invokeMethod(panel, "accept");
        } else {
            QMetaObject::invokeMethod(panel, "reject");
        }
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        if (accept) {
            ASSERT_TRUE(result->has_value());
            // The caller gets a plain absolute path, although the panel itself holds a URL.
            EXPECT_TRUE(QDir::isAbsolutePath(**result));
            EXPECT_TRUE((*result)->endsWith("/Cut.mkv")) << (*result)->toStdString();
        } else {
            EXPECT_EQ(*result, std::nullopt);
        }
    }
}

TEST(Dialogs, TheQmlListDialogShowsTheEntriesAndAnswers)
{
    ShownStudio shown;
    ASSERT_TRUE(shown.ready());
    host::MainWindow& window = shown.window;
    StudioApp* studio = window.studio();
    QObject* dialog = window.view()->rootObject()->findChild<QObject*>("listDialog");
    ASSERT_NE(dialog, nullptr);

    std::optional<std::optional<int>> result;
    const QStringList notes { "A note" };
    const QList<ListEntry> entries { { "One", "first" }, { "Two", "second" } };
    auto ask = [&]() -> QCoro::Task<> {
        result = co_await studio->dialogs()->chooseFromList("Title", notes, entries);
    };
    auto task = ask();
    ASSERT_TRUE(waitUntil([&] { return dialog->property("visible").toBool(); }));
    EXPECT_EQ(dialog->property("title").toString(), "Title");
    EXPECT_EQ(dialog->property("entries").toList().size(), 2);
    // The answer carries the request number read from the dialog, which ties it to the question
    // being shown. Index 1 picks the second entry, "Two".
    QMetaObject::invokeMethod(
        studio->dialogs(), "answer", Q_ARG(int, dialog->property("request").toInt()), Q_ARG(int, 1));
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, std::optional<int>(1));
}

TEST(RenderDialog, ADialogThatClosesUnderAnotherPageLeavesWithIt)
{
    ShownStudio shown;
    ASSERT_TRUE(shown.ready());
    StudioApp* studio = shown.window.studio();
    Navigator& navigator = *studio->navigator();
    AnsweringPanels panels;
    std::optional<bool> result;
    auto run = [&]() -> QCoro::Task<> {
        result = co_await showRender(
            navigator, timeline(320, 240, 25), shown.messenger, studio->ffmpeg(), panels);
    };
    auto task = run();
    auto* pages = shown.window.view()->rootObject()->findChild<QObject*>("pages");
    ASSERT_TRUE(waitUntil([&] { return pages->property("depth").toInt() == 2; }));
    // Read while the render page is still the last one; once the settings open, the last page is
    // theirs.
    auto* dialog = navigator.pages().last().properties["dialog"].value<RenderDialog*>();
    ASSERT_NE(dialog, nullptr);
    // Becomes null when the dialog is destroyed, which lets the end of the test check that the
    // dialog was really deleted.
    QPointer<RenderDialog> watched(dialog);

    // The settings open over the dialog, then the dialog closes underneath them.
    studio->showProfile();
    ASSERT_TRUE(waitUntil([&] { return pages->property("depth").toInt() == 3; }));
    dialog->cancel();
    // Cancelling an idle dialog closes it, and the waiting coroutine gets its answer while the
    // page is still covered.
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_EQ(navigator.depth(), 3) << "the page above stays as it is";

    // One pop takes the depth from 3 to 1, because the closed dialog's page must not come back
    // into view.
    navigator.pop();
    EXPECT_EQ(navigator.depth(), 1) << "the closed dialog leaves with the page that covered it";
    EXPECT_TRUE(waitUntil([&] { return pages->property("depth").toInt() == 1; }));
    EXPECT_EQ(pages->property("currentItem").value<QQuickItem*>()->objectName(), "homePage");
    EXPECT_TRUE(waitUntil([&] { return watched.isNull(); }));
}

TEST(RenderDialog, AScreenReaderChoosesTheFormatTogglesQualityAndExports)
{
    TempFolder folder;
    ShownStudio shown;
    ASSERT_TRUE(shown.ready());
    StudioApp* studio = shown.window.studio();
    QString clip = reelwick::testing::makeMedia(folder.file("clip.mp4"), { .seconds = 1 });
    AnsweringPanels panels;
    panels.answer = folder.file("Rendered.mp4");
    std::optional<bool> result;
    auto run = [&]() -> QCoro::Task<> {
        result = co_await showRender(*studio->navigator(), timeline(320, 240, 25, clip), shown.messenger, studio->ffmpeg(),
            panels, RenderFormat::hevc);
    };
    auto task = run();
    auto* pages = shown.window.view()->rootObject()->findChild<QObject*>("pages");
    // Besides the depth, this waits until the stack is no longer busy with its transition, so the
    // controls are acted on in a settled page.
    ASSERT_TRUE(waitUntil([&] { return pages->property("depth").toInt() == 2 && !pages->property("busy").toBool(); }));
    auto* page = pages->property("currentItem").value<QQuickItem*>();
    // Acts through the accessibility interface, as a screen reader does, instead of emitting the
    // control's signal. A failed ASSERT in here leaves only the lambda, not the test.
    auto act = [](QQuickItem* item, const QString& action) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
        ASSERT_NE(accessible, nullptr);
        ASSERT_NE(accessible->actionInterface(), nullptr);
        accessible->actionInterface()->doAction(action);
    };
    QQuickItem* quality = page->findChild<QQuickItem*>("qualitySwitch");
    ASSERT_TRUE(quality->isVisible());
    QObject* dialog = page->property("dialog").value<QObject*>();
    const bool before = dialog->property("quality").toBool();
    act(quality, QAccessibleActionInterface::toggleAction());
    EXPECT_NE(dialog->property("quality").toBool(), before) << "the dialog heard the toggle, not just the switch";
    QQuickItem* formats = page->findChild<QQuickItem*>("formatList");
    act(formats, QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(waitUntil([&] { return formats->property("popup").value<QObject*>()->property("opened").toBool(); }));
    // The popup is closed again so that it does not lie open over the page when the export button
    // is pressed.
    QMetaObject::invokeMethod(formats->property("popup").value<QObject*>(), "close");

    act(page->findChild<QQuickItem*>("exportButton"), QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 120000));
    EXPECT_TRUE(*result);
    EXPECT_TRUE(QFile::exists(folder.file("Rendered.mp4")));
}
