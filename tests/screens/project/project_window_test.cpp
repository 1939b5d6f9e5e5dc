// The project screen in the real window under a display server: a ZIP with a Final Cut Pro 7
// timeline and its media opened from the home screen, edited with the mouse, kept by autosave,
// rendered, saved for Premiere, closed and opened again from the recent projects. Set
// REELWICK_SCREENSHOTS to a folder to keep pictures of the screens.
#include "core/texts.h"
#include "interchange/package.h"
#include "interchange/recent.h"
#include "platform/dialogs.h"
#include "platform/file_panels.h"
#include "screens/project/project_file.h"
#include "screens/project/timeline/timeline_previews.h"
#include "screens/project/timeline/timeline_view.h"

#include "media.h"
#include "studio_window.h"
#include "temp_folder.h"
#include "zip_builder.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>
#include <gtest/gtest.h>

using namespace reelwick;
using namespace reelwick::testing::window;
using reelwick::testing::await;
using reelwick::testing::TempFolder;
using reelwick::testing::waitUntil;

namespace {

// Scrolls the page so that an item inside it is on screen.
void reveal(QQuickItem* item)
{
    for (QQuickItem* parent = item ? item->parentItem() : nullptr; parent; parent = parent->parentItem()) {
        if (!parent->inherits("QQuickFlickable")) continue;
        auto* content = parent->property("contentItem").value<QQuickItem*>();
        const double y = item->mapToItem(content, QPointF(0, 0)).y();
        const double maxY = std::max(0.0, parent->property("contentHeight").toDouble() - parent->height());
        parent->setProperty("contentY", std::clamp(y - parent->height() / 3, 0.0, maxY));
        return;
    }
}

QQuickItem* inPage(const Window& w, const QString& name)
{
    QList<QQuickItem*> pending { w.top() };
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (!item) continue;
        if (item->objectName() == name && item->isVisible()) return item;
        pending << item->childItems();
    }
    return nullptr;
}

void clickInPage(Window& w, const QString& name)
{
    QQuickItem* target = inPage(w, name);
    ASSERT_NE(target, nullptr) << name.toStdString();
    reveal(target);
    ASSERT_TRUE(w.settle());
    // Items of the timeline are made anew once it rests: the one found before may be gone.
    target = inPage(w, name);
    ASSERT_NE(target, nullptr) << name.toStdString();
    w.click(target);
}

// A visible button of the window (dialogs and menus live in its overlay) whose text starts so.
QQuickItem* buttonStartingWith(const Window& w, const QString& text)
{
    QList<QQuickItem*> pending { w.window.view()->contentItem() };
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (item->isVisible() && item->inherits("QQuickAbstractButton")
            && item->property("text").toString().startsWith(text))
            return item;
        pending << item->childItems();
    }
    return nullptr;
}

// Drags with the left button from one point of the window to another in small steps.
void drag(Window& w, QPointF from, QPointF to)
{
    QTest::mousePress(w.window.view(), Qt::LeftButton, {}, from.toPoint());
    for (int step = 1; step <= 12; ++step)
        QTest::mouseMove(w.window.view(), (from + (to - from) * step / 12).toPoint(), 15);
    QTest::mouseRelease(w.window.view(), Qt::LeftButton, {}, to.toPoint(), 30);
}

// Drags a handle of the trim slider to a share of the slider's width.
void dragHandle(Window& w, const char* which, double share)
{
    QQuickItem* slider = w.item("trimSlider");
    ASSERT_NE(slider, nullptr);
    auto* handle = slider->property(which).value<QObject*>()->property("handle").value<QQuickItem*>();
    ASSERT_NE(handle, nullptr);
    const QPoint from = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
    const double left = slider->property("leftPadding").toDouble();
    const double usable = slider->width() - left - slider->property("rightPadding").toDouble();
    const QPoint to = slider->mapToScene(QPointF(left + usable * share, slider->height() / 2)).toPoint();
    drag(w, from, to);
}

std::string clipItem(const std::string& name, const std::string& path, int start, int end, const std::string& inside = "")
{
    return "<clipitem><start>" + std::to_string(start) + "</start><end>" + std::to_string(end) + "</end><in>0</in><out>"
        + std::to_string(end - start) + "</out><file id=\"" + name + "\"><name>" + name + "</name><pathurl>" + path
        + "</pathurl><rate><timebase>25</timebase></rate><duration>50</duration></file>" + inside + "</clipitem>";
}

QString fcp7Zip(const QString& path, const std::string& video, const std::string& audio, const QStringList& media)
{
    const std::string xml = "<?xml version=\"1.0\"?>\n<xmeml version=\"4\"><sequence><name>Interview</name><rate>"
                            "<timebase>25</timebase></rate><media><video><format><samplecharacteristics><width>320"
                            "</width><height>240</height></samplecharacteristics></format><track>"
        + video + "</track></video><audio><track>" + audio + "</track></audio></media></sequence></xmeml>";
    return reelwick::testing::timelineZip(path, xml, media);
}

struct Snapshot {
    std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t, double>> shots;
    Grade grade;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};
Snapshot snapshot(const EditTimeline& t)
{
    Snapshot s;
    for (const Shot* shot : t.shots())
        s.shots.emplace_back(shot->start, shot->length, shot->source, shot->volume);
    s.grade = t.grade;
    return s;
}

// How many of a grid of points over an item show a colour rather than a grey.
int colouredPoints(const Window& w, QQuickItem* item)
{
    const QImage frame = w.window.view()->grabWindow();
    int coloured = 0;
    for (int i = 1; i < 8; ++i)
        for (int j = 1; j < 8; ++j) {
            const QPoint at = item->mapToScene(QPointF(item->width() * i / 8, item->height() * j / 8)).toPoint();
            const QColor c = frame.pixelColor(at);
            const int spread = std::max({ c.red(), c.green(), c.blue() }) - std::min({ c.red(), c.green(), c.blue() });
            if (spread > 40) ++coloured;
        }
    return coloured;
}

QObject* trimDialog(const Window& w)
{
    return w.root()->findChild<QObject*>("trimDialog");
}

ProjectFileScreen* screenOf(const Window& w)
{
    QQuickItem* top = w.top();
    return top && top->objectName() == "projectPage" ? top->property("screen").value<ProjectFileScreen*>() : nullptr;
}

} // namespace

TEST(ProjectWindow, OpenEditKeepRenderSaveForPremiereAndReopenFromTheLibrary)
{
    TempFolder folder;
    const QString clip = reelwick::testing::makeMedia(folder.file("interview.mp4"), { .seconds = 2 });
    const std::string a = clipItem("interview.mp4", "Media/interview.mp4", 0, 50);
    const QString zip = fcp7Zip(folder.file("Interview.zip"), a,
        a.substr(0, a.size() - 11) + "<sourcetrack><mediatype>audio</mediatype><trackindex>1</trackindex></sourcetrack></clipitem>",
        { clip });

    Window w({ 1100, 880 });
    ASSERT_TRUE(waitUntil([&] { return w.studio()->ready(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.view()));

    // The empty state, while the open panel is up.
    answerNextPanel(w, zip);
    w.click(w.item("openProjectButton"));
    ASSERT_TRUE(waitUntil([&] { return screenOf(w) && screenOf(w)->hasTimeline() && !screenOf(w)->busy(); }, 60000));
    ProjectFileScreen* screen = screenOf(w);
    EXPECT_EQ(screen->message(), "");
    EXPECT_EQ(inPage(w, "projectTitle")->property("text").toString(), "Interview");
    // The timeline's items are made once it rests after the project arrives.
    ASSERT_TRUE(w.settle());
    ASSERT_NE(inPage(w, "shot-0-0"), nullptr);
    ASSERT_NE(inPage(w, "shot-1-0"), nullptr);
    ASSERT_TRUE(waitUntil([&] { return inPage(w, "playButton") != nullptr; }, 20000));
    EXPECT_EQ(unnamedControls(w.top()), QStringList {});
    keepScreenshot(w, "project-ru");

    // Trim the head of the video shot to a quarter, split it, mute the sound, grade it.
    clickInPage(w, "shot-0-0");
    ASSERT_TRUE(waitUntil([&] { return screen->selection() == std::pair<std::size_t, std::size_t>(0, 0) && screen->hasPlayer(); }));
    clickInPage(w, "trimButton");
    ASSERT_TRUE(waitUntil([&] { return trimDialog(w)->property("opened").toBool(); }));
    dragHandle(w, "first", 0.25);
    const QString range = w.item("trimRangeText")->property("text").toString();
    // Russian seconds: a decimal comma.
    EXPECT_TRUE(range.endsWith(" – 2,00 с")) << range.toStdString();
    const double from = QLocale(QLocale::Russian).toDouble(range.section(' ', 0, 0));
    EXPECT_NEAR(from, 0.5, 0.05);
    keepScreenshot(w, "trim-ru");
    w.click(w.item("trimApply"));
    // The kept part starts on the whole frame nearest to where the handle was let go.
    const std::int64_t head = std::llround(from * 25) * 40'000;
    ASSERT_TRUE(waitUntil([&] { return screen->timeline()->lanes[0].shots[0].start == head; }));
    EXPECT_EQ(screen->timeline()->lanes[0].shots[0].length, 2'000'000 - head);
    ASSERT_TRUE(waitUntil([&] { return screen->hasPlayer(); }));
    // The trim dialog has finished closing: a modal dialog takes every click until then.
    ASSERT_TRUE(waitUntil([&] { return !trimDialog(w)->property("visible").toBool(); }));
    ASSERT_TRUE(waitUntil([&] { return inPage(w, "splitButton") && inPage(w, "splitButton")->isEnabled(); }));
    clickInPage(w, "splitButton");
    ASSERT_TRUE(waitUntil([&] { return screen->timeline()->lanes[0].shots.size() == 2; }));
    clickInPage(w, "shot-1-0");
    ASSERT_TRUE(waitUntil([&] { return screen->selection() == std::pair<std::size_t, std::size_t>(1, 0) && screen->hasPlayer(); }));
    clickInPage(w, "muteButton");
    ASSERT_TRUE(waitUntil([&] { return screen->timeline()->lanes[1].shots[0].volume == 0; }));
    EXPECT_EQ(inPage(w, "muteButton")->property("text").toString(), "Включить звук");
    // The viewer shows the cut at the playhead: in the gap left by the trim it is black, inside
    // the shot the test picture. Black and white greys it at once.
    QQuickItem* picture = inPage(w, "gradedPicture");
    ASSERT_NE(picture, nullptr);
    // The viewer follows the edits as its player takes the new cut.
    EXPECT_TRUE(waitUntil([&] { return colouredPoints(w, picture) == 0; }, 20000)) << "the gap is black";
    screen->setPlayhead(1'000'000);
    ASSERT_TRUE(waitUntil([&] { return colouredPoints(w, picture) > 10; }, 20000)) << "the test picture is colourful";
    clickInPage(w, "filtersButton");
    ASSERT_TRUE(waitUntil([&] {
        QObject* menu = inPage(w, "filtersButton")->findChild<QObject*>("filtersMenu");
        return menu && menu->property("opened").toBool() && buttonStartingWith(w, "Чёрно-белый");
    }));
    w.click(buttonStartingWith(w, "Чёрно-белый"));
    ASSERT_TRUE(waitUntil([&] { return screen->timeline()->grade == gradePresets[4].grade; }));
    EXPECT_EQ(QString(gradePresets[4].name), "Чёрно-белый");
    EXPECT_TRUE(waitUntil([&] { return colouredPoints(w, picture) == 0; }, 10000)) << colouredPoints(w, picture);

    // The autosave keeps all of it in the library.
    RecentLibrary library = RecentLibrary::current(w.studio()->ffmpeg());
    const QString id = screen->recentId();
    const Snapshot edited = snapshot(*screen->timeline());
    ASSERT_TRUE(waitUntil([&] {
        try {
            return snapshot(await(library.open(id))) == edited;
        } catch (const std::exception&) {
            return false;
        }
    }, 30000));

    // Render to HEVC through the dialog.
    const QString rendered = folder.file("Interview.mp4");
    clickInPage(w, "renderButton");
    ASSERT_TRUE(waitUntil([&] { return w.top() && w.top()->objectName() == "renderPage"; }));
    answerNextPanel(w, rendered);
    w.click(w.item("exportButton"));
    ASSERT_TRUE(waitUntil([&] { return screenOf(w) != nullptr && QFileInfo::exists(rendered); }, 300000));
    const QJsonObject video = reelwick::testing::firstStream(reelwick::testing::probe(rendered), "video");
    EXPECT_EQ(video["codec_name"].toString(), "hevc");
    EXPECT_NEAR(reelwick::testing::probe(rendered)["format"].toObject()["duration"].toString().toDouble(), 2.0, 0.1);

    // Save for Premiere: a ZIP that reads back with the same shots.
    const QString premiere = folder.file("Interview - Adobe Premiere Pro.zip");
    clickInPage(w, "saveAsButton");
    // Clicked once the list stands still: while it opens it is still moving into place.
    ASSERT_TRUE(waitUntil([&] { return w.root()->findChild<QObject*>("listDialog")->property("opened").toBool(); }));
    answerNextPanel(w, premiere);
    w.click(buttonStartingWith(w, "Adobe Premiere Pro"));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(premiere) && !screen->busy(); }, 120000));
    EXPECT_EQ(screen->message(),
        "Распакуйте ZIP и импортируйте Timeline.xml. Если редактор запросит исходники, укажите папку Media.");
    QDir().mkpath(folder.file("readback"));
    const std::vector<EditTimeline> back = readPackage(premiere.toStdString(), folder.file("readback").toStdString());
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].lanes[0].shots.size(), 2u);
    EXPECT_EQ(back[0].lanes[0].shots[0].start, head);

    // Close (the edit is kept), find it on top of the recent projects with its picture, open it again.
    // The format list has finished closing: a modal dialog takes every click until then.
    ASSERT_TRUE(waitUntil([&] { return !w.root()->findChild<QObject*>("listDialog")->property("visible").toBool(); }));
    keepScreenshot(w, "project-edited-ru");
    clickInPage(w, "backButton");
    ASSERT_TRUE(waitUntil([&] { return w.top() && w.top()->objectName() == "homePage"; }, 30000))
        << screen->busy() << screen->modified() << screen->isOpen() << screen->message().toStdString();
    const QString entry = "recent-" + id;
    ASSERT_TRUE(waitUntil([&] { return w.item(entry) != nullptr; }, 30000));
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(library.folder(id) + "/thumbnail.jpg"); }, 30000));
    keepScreenshot(w, "home-with-project-ru");
    w.click(w.item(entry));
    ASSERT_TRUE(waitUntil([&] { return screenOf(w) && screenOf(w)->hasTimeline() && !screenOf(w)->busy(); }, 60000));
    EXPECT_EQ(snapshot(*screenOf(w)->timeline()), edited);
    clickInPage(w, "backButton");
    ASSERT_TRUE(waitUntil([&] { return w.top() && w.top()->objectName() == "homePage"; }, 30000));
}

TEST(ProjectWindow, EmptyStateWarningsAMissingMediumAndTheTrimDialogInRussianAndGerman)
{
    if (qEnvironmentVariable("REELWICK_SCREENSHOTS").isEmpty()) GTEST_SKIP() << "pictures only";
    TempFolder folder;
    const QString clip = reelwick::testing::makeMedia(folder.file("interview.mp4"), { .seconds = 2 });
    const std::string effect = "<filter><effect><effectid>GaussianBlur</effectid></effect></filter>";
    const QString zip = fcp7Zip(folder.file("Warnings.zip"),
        clipItem("interview.mp4", "Media/interview.mp4", 0, 50, effect)
            + clipItem("B-Roll Harbour at Dawn.mov", "file:///Volumes/Archive/B-Roll%20Harbour%20at%20Dawn.mov", 50, 100),
        "", { clip });
    Window w({ 1100, 880 });
    ASSERT_TRUE(waitUntil([&] { return w.studio()->ready(); }));
    for (const char* language : { "ru", "de" }) {
        await(profile().save(profile().name(), language));
        answerNextPanel(w, std::nullopt);
        w.click(w.item("openProjectButton"));
        ASSERT_TRUE(waitUntil([&] { return screenOf(w) && !screenOf(w)->busy() && inPage(w, "chooseFileButton"); }))
            << (w.top() ? w.top()->objectName().toStdString() : "moving") << language;
        ASSERT_TRUE(w.settle());
        EXPECT_EQ(unnamedControls(w.top()), QStringList {});
        keepScreenshot(w, QString("project-empty-") + language);
        answerNextPanel(w, zip);
        clickInPage(w, "chooseFileButton");
        ASSERT_TRUE(waitUntil([&] { return screenOf(w)->hasTimeline() && !screenOf(w)->busy(); }, 60000));
        ASSERT_TRUE(w.settle());
        EXPECT_EQ(unnamedControls(w.top()), QStringList {});
        keepScreenshot(w, QString("project-warnings-") + language);
        clickInPage(w, "trimButton");
        ASSERT_TRUE(waitUntil([&] { return trimDialog(w)->property("opened").toBool(); }));
        dragHandle(w, "second", 0.6);
        ASSERT_TRUE(w.settle());
        keepScreenshot(w, QString("trim-dialog-") + language);
        w.click(w.item("trimCancel"));
        ASSERT_TRUE(waitUntil([&] { return !trimDialog(w)->property("visible").toBool(); }));
        // The missing medium keeps the project out of the library: leaving asks.
        screenOf(w)->chooseFilter(3);
        clickInPage(w, "backButton");
        ASSERT_TRUE(waitUntil([&] { return w.root()->findChild<QObject*>("questionDialog")->property("opened").toBool(); }));
        keepScreenshot(w, QString("close-question-") + language);
        w.click(w.item("questionButton1"));
        ASSERT_TRUE(waitUntil([&] { return w.top() && w.top()->objectName() == "homePage"; }, 30000));
        ASSERT_TRUE(waitUntil([&] { return !w.root()->findChild<QObject*>("questionDialog")->property("visible").toBool(); }));
        // The profile page with the assistant's key field (no secret store runs here).
        w.click(w.item("profileButton"));
        ASSERT_TRUE(waitUntil([&] { return w.top() && w.top()->objectName() == "profilePage"; }));
        ASSERT_TRUE(w.settle());
        keepScreenshot(w, QString("profile-") + language);
        clickInPage(w, "backButton");
        ASSERT_TRUE(waitUntil([&] { return w.top() && w.top()->objectName() == "homePage"; }));
    }
}

namespace {
// A clip of `source` seconds 0.. at 25 fps, placed at frames [start, end).
std::string laneClip(int start, int end, int in, const std::string& inside = "")
{
    return "<clipitem><start>" + std::to_string(start) + "</start><end>" + std::to_string(end) + "</end><in>"
        + std::to_string(in) + "</in><out>" + std::to_string(in + end - start)
        + "</out><file id=\"clip\"><name>clip.mp4</name><pathurl>Media/clip.mp4</pathurl><rate><timebase>25"
          "</timebase></rate><duration>150</duration></file>"
        + inside + "</clipitem>";
}


// Whether a point of the window shows a shot's box (its colour, pictures or waveform) rather than
// the dark lane behind it.
bool boxColour(const QImage& frame, QPointF at)
{
    const QColor c = frame.pixelColor(at.toPoint());
    return std::max({ c.red(), c.green(), c.blue() }) > 70;
}
} // namespace

TEST(ProjectWindow, TheTimelineDrawsShotsInTimeAndEditsThemByHand)
{
    TempFolder folder;
    const QString clip = reelwick::testing::makeMedia(folder.file("clip.mp4"), { .seconds = 6 });
    // Video 1: [0, 2 s) and [3 s, 5 s); video 2: [1 s, 2 s); audio 1: [0, 2 s).
    const std::string sound = "<sourcetrack><mediatype>audio</mediatype><trackindex>1</trackindex></sourcetrack>";
    const std::string xml = "<?xml version=\"1.0\"?>\n<xmeml version=\"4\"><sequence><name>Lanes</name><rate><timebase>25"
                            "</timebase></rate><media><video><format><samplecharacteristics><width>320</width><height>240"
                            "</height></samplecharacteristics></format><track>"
        + laneClip(0, 50, 0) + laneClip(75, 125, 50) + "</track><track>" + laneClip(25, 50, 100)
        + "</track></video><audio><track>" + laneClip(0, 50, 0, sound) + "</track></audio></media></sequence></xmeml>";
    const QString zip = reelwick::testing::timelineZip(folder.file("Lanes.zip"), xml, { clip });

    Window w({ 1100, 880 });
    ASSERT_TRUE(waitUntil([&] { return w.studio()->ready(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.view()));
    answerNextPanel(w, zip);
    w.click(w.item("openProjectButton"));
    ASSERT_TRUE(waitUntil([&] { return screenOf(w) && screenOf(w)->hasTimeline() && !screenOf(w)->busy(); }, 60000));
    ProjectFileScreen* screen = screenOf(w);
    ASSERT_EQ(screen->timeline()->lanes.size(), 3u);
    auto* timeline = qobject_cast<TimelineView*>(inPage(w, "timeline"));
    ASSERT_NE(timeline, nullptr);
    ASSERT_TRUE(waitUntil([&] { return inPage(w, "shot-1-0") != nullptr; }));
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(unnamedControls(w.top()), QStringList {});

    // The pictures and the waveform of the medium are made once and kept beside the project.
    await(screen->previews().settle(), 60000);
    const MediumPreview* preview = screen->previews().preview(screen->timeline()->lanes[0].shots[0].medium);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->pictures.size(), 12u);
    EXPECT_NEAR(double(preview->peaks.size()), 6.0 * TimelinePreviews::peaksPerSecond, 2);
    EXPECT_GT(*std::max_element(preview->peaks.begin(), preview->peaks.end()), 20) << "the test tone is heard";
    // Kept once the medium is the library's own copy, as the timeline next draws it.
    const QDir kept(RecentLibrary::current(w.studio()->ffmpeg()).folder(screen->recentId()) + "/Previews");
    EXPECT_TRUE(waitUntil([&] {
        screen->previews().preview(screen->timeline()->lanes[0].shots[0].medium);
        return kept.entryList({ "*.jpg" }, QDir::Files).size() == 12 && kept.entryList({ "*.peaks" }, QDir::Files).size() == 1;
    }, 30000)) << kept.entryList().join(' ').toStdString();
    ASSERT_TRUE(w.settle());

    // Rows from the top: video 2, video 1, audio 1. Every box is where its times say; gaps are empty.
    const double laneHeight = timeline->geometry().layout().laneHeight;
    auto rowMiddle = [&](int row) { return timeline->geometry().rowTop(std::size_t(row)) + laneHeight / 2; };
    auto at = [&](std::int64_t time, int row) { return timeline->mapToScene(QPointF(timeline->xOf(time), rowMiddle(row))); };
    const QImage frame = w.window.view()->grabWindow();
    struct Sample {
        std::int64_t time;
        int row;
        bool box;
    };
    const Sample samples[] = { { 500'000, 0, false }, { 1'500'000, 0, true }, { 2'500'000, 0, false },
        { 1'000'000, 1, true }, { 2'500'000, 1, false }, { 4'000'000, 1, true }, { 5'400'000, 1, false },
        { 1'900'000, 2, true }, { 2'200'000, 2, false } };
    for (const Sample& sample : samples)
        EXPECT_EQ(boxColour(frame, at(sample.time, sample.row)), sample.box) << sample.time << " on row " << sample.row;
    if (::testing::Test::HasFailure()) keepScreenshot(w, "timeline-failed-ru");
    keepScreenshot(w, "timeline-ru");

    // The tail of video 1's first shot dragged ten frames later: the library keeps the longer shot.
    const double frameWidth = timeline->pixelsPerSecond() / 25;
    const QPointF tail = at(2'000'000, 1) - QPointF(2, 0);
    drag(w, tail, tail + QPointF(10 * frameWidth, 0));
    ASSERT_TRUE(waitUntil([&] { return screen->timeline()->lanes[0].shots[0].length == 2'400'000; }))
        << screen->timeline()->lanes[0].shots[0].length;
    RecentLibrary library = RecentLibrary::current(w.studio()->ffmpeg());
    auto stored = [&] {
        try {
            return std::optional(await(library.open(screen->recentId())));
        } catch (const std::exception&) {
            return std::optional<EditTimeline>();
        }
    };
    ASSERT_TRUE(waitUntil([&] {
        const auto kept = stored();
        return kept && kept->lanes[0].shots[0].length == 2'400'000;
    }, 30000));

    // Video 2's shot dragged down onto video 1 after its last shot; undo puts it back.
    drag(w, at(1'500'000, 0), at(6'500'000, 1));
    ASSERT_TRUE(waitUntil([&] { return screen->timeline()->lanes[1].shots.empty(); }));
    ASSERT_EQ(screen->timeline()->lanes[0].shots.size(), 3u);
    EXPECT_EQ(screen->timeline()->lanes[0].shots[2].start, 6'000'000);
    clickInPage(w, "undoButton");
    ASSERT_TRUE(waitUntil([&] { return screen->timeline()->lanes[1].shots.size() == 1; }));
    EXPECT_EQ(screen->timeline()->lanes[1].shots[0].start, 1'000'000);
    EXPECT_EQ(screen->timeline()->lanes[0].shots[0].length, 2'400'000) << "only the move is undone";

    // The keyboard, as the focused timeline gets it (a window without a window manager is never the
    // active one): the playhead a frame on, then to the end.
    auto key = [&](Qt::Key pressed) {
        QKeyEvent event(QEvent::KeyPress, pressed, Qt::NoModifier);
        QCoreApplication::sendEvent(timeline, &event);
    };
    key(Qt::Key_Right);
    EXPECT_EQ(screen->playheadText(), "00:00:00:01");
    key(Qt::Key_End);
    EXPECT_EQ(screen->playhead(), 5'000'000);

    // The audio lane muted with its button: the render lasts as long as the cut and has no sound.
    clickInPage(w, "laneToggle-2");
    ASSERT_TRUE(waitUntil([&] { return !screen->timeline()->lanes[2].enabled; }));
    ASSERT_TRUE(waitUntil([&] { return inPage(w, "laneToggle-2")->property("tip").toString() == "Включить звук дорожки"; }));
    const QString rendered = folder.file("Lanes.mp4");
    clickInPage(w, "renderButton");
    ASSERT_TRUE(waitUntil([&] { return w.top() && w.top()->objectName() == "renderPage"; }));
    answerNextPanel(w, rendered);
    w.click(w.item("exportButton"));
    ASSERT_TRUE(waitUntil([&] { return screenOf(w) != nullptr && QFileInfo::exists(rendered); }, 300000));
    EXPECT_NEAR(reelwick::testing::probe(rendered)["format"].toObject()["duration"].toString().toDouble(), 5.0, 0.1);
    EXPECT_TRUE(reelwick::testing::firstStream(reelwick::testing::probe(rendered), "audio").isEmpty());

    // Pictures of the editor in the four languages.
    if (!qEnvironmentVariable("REELWICK_SCREENSHOTS").isEmpty())
        for (const char* language : { "en", "de", "zh" }) {
            await(profile().save(profile().name(), language));
            ASSERT_TRUE(w.settle());
            EXPECT_EQ(unnamedControls(w.top()), QStringList {});
            keepScreenshot(w, QString("timeline-") + language);
        }
}

TEST(ProjectWindow, StillsColoursAndSoundsAreDrawnAsWhatTheyAreInEnglishAndGerman)
{
    TempFolder folder;
    QImage card(320, 240, QImage::Format_RGB32);
    card.fill(QColor(220, 40, 40));
    ASSERT_TRUE(card.save(folder.file("card.png")));
    const QString voice = reelwick::testing::makeMedia(folder.file("voice.wav"), { .seconds = 3, .video = false });
    const QString clip = reelwick::testing::makeMedia(folder.file("clip.mp4"), { .seconds = 2, .colour = "0x2040c0" });
    auto medium = [](MediumKind kind, const QString& file, std::int64_t duration) {
        auto m = std::make_shared<Medium>();
        m->kind = kind;
        m->name = m->path = QFileInfo(file).fileName().toStdString();
        m->file = file.toStdString();
        m->duration = duration;
        m->width = 320;
        m->height = 240;
        m->fps = 25;
        return m;
    };
    auto still = medium(MediumKind::still, folder.file("card.png"), 0);
    auto video = medium(MediumKind::video, clip, 2'000'000);
    auto sound = medium(MediumKind::sound, voice, 3'000'000);
    auto colour = std::make_shared<Medium>();
    colour->kind = MediumKind::colour;
    colour->colour = 0x20c0a0ff;
    colour->name = colour->path = "Teal";
    // Video 1: the card [0, 2 s), the teal [2 s, 3 s), the clip [3 s, 5 s); audio: the voice [0, 3 s).
    EditTimeline timeline("Kinds", 25, 320, 240,
        { Lane { false, { Shot { still, 0, 2'000'000, 0, 2'000'000, 1, 0 }, Shot { colour, 2'000'000, 1'000'000, 0, 1'000'000, 1, 0 },
                            Shot { video, 3'000'000, 2'000'000, 0, 2'000'000, 1, 0 } } },
            Lane { true, { Shot { sound, 0, 3'000'000, 0, 3'000'000, 1, 1 } } } });
    const QString package = folder.file("Kinds.reelwick");
    writePackage(timeline, Destination::native, package.toStdString());

    Window w({ 1100, 880 });
    ASSERT_TRUE(waitUntil([&] { return w.studio()->ready(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.view()));
    for (const char* language : { "en", "de" }) {
        await(profile().save(profile().name(), language));
        ASSERT_TRUE(w.settle());
        answerNextPanel(w, package);
        w.click(w.item("openProjectButton"));
        ASSERT_TRUE(waitUntil([&] { return screenOf(w) && screenOf(w)->hasTimeline() && !screenOf(w)->busy(); }, 60000))
            << (screenOf(w) ? screenOf(w)->message().toStdString() : "no project page");
        ProjectFileScreen* screen = screenOf(w);
        auto* view = qobject_cast<TimelineView*>(inPage(w, "timeline"));
        ASSERT_NE(view, nullptr);
        await(screen->previews().settle(), 60000);
        ASSERT_TRUE(w.settle());
        EXPECT_EQ(unnamedControls(w.top()), QStringList {});
        EXPECT_NE(inPage(w, "addMediaButton"), nullptr);

        // Rows from the top: video 1, audio. Low in a box, below its name: the card's red, the teal,
        // the clip's blue; the voice's waveform in white over the sound box.
        const double laneHeight = view->geometry().layout().laneHeight;
        auto at = [&](std::int64_t time, int row, double down) {
            return view->mapToScene(QPointF(view->xOf(time), view->geometry().rowTop(std::size_t(row)) + laneHeight * down)).toPoint();
        };
        const QImage frame = w.window.view()->grabWindow();
        const auto near = [](QColor got, QColor want) {
            return std::abs(got.red() - want.red()) < 40 && std::abs(got.green() - want.green()) < 40
                && std::abs(got.blue() - want.blue()) < 40;
        };
        EXPECT_TRUE(near(frame.pixelColor(at(1'000'000, 0, 0.75)), QColor(220, 40, 40))) << "the card";
        EXPECT_TRUE(near(frame.pixelColor(at(2'500'000, 0, 0.75)), QColor(0x20, 0xc0, 0xa0))) << "the teal";
        EXPECT_TRUE(near(frame.pixelColor(at(4'000'000, 0, 0.75)), QColor(0x20, 0x40, 0xc0))) << "the clip";
        int white = 0;
        for (std::int64_t t = 200'000; t < 2'800'000; t += 100'000)
            white += frame.pixelColor(at(t, 1, 0.5)).lightness() > 180;
        EXPECT_GT(white, 10) << "the voice's waveform";
        // The card is selected: a picture has no sound to mute.
        EXPECT_EQ(screen->selection(), (std::optional<std::pair<std::size_t, std::size_t>> { { 0, 0 } }));
        EXPECT_FALSE(inPage(w, "muteButton")->property("enabled").toBool());
        keepScreenshot(w, QString("project-kinds-") + language);
        clickInPage(w, "backButton");
        ASSERT_TRUE(waitUntil([&] { return screenOf(w) == nullptr && w.item("openProjectButton"); }, 30000));
    }
}

namespace {
// An interface text as a language shows it.
QString translatedText(const char* language, const char* russian)
{
    return translationTable(language)->value(QString::fromUtf8(russian));
}
} // namespace

// A dissolve put on a cut with its key, drawn over the cut; a fade dragged out of the selected
// shot's top corner by its handle; both undone with the button; in English and Chinese.
TEST(ProjectWindow, ADissolveKeyAndAFadeHandleEditTheCutsEndsInEnglishAndChinese)
{
    TempFolder folder;
    auto medium = [&](const char* name, const char* colour) {
        const QString file = reelwick::testing::makeMedia(folder.file(name), { .seconds = 4, .colour = colour });
        auto m = std::make_shared<Medium>();
        m->name = m->path = name;
        m->file = file.toStdString();
        m->duration = 4'000'000;
        m->width = 320;
        m->height = 240;
        m->fps = 25;
        return m;
    };
    auto red = medium("red.mp4", "0xc02020"), blue = medium("blue.mp4", "0x2040c0");
    // Video 1: red [0, 2 s) from 1 s, blue [2 s, 4 s) from 1 s: a second of source beyond the cut each side.
    const EditTimeline timeline("Ends", 25, 320, 240,
        { Lane { false, { Shot { red, 0, 2'000'000, 1'000'000, 2'000'000, 1, 1 }, Shot { blue, 2'000'000, 2'000'000, 1'000'000, 2'000'000, 1, 1 } } } });
    const QString package = folder.file("Ends.reelwick");
    writePackage(timeline, Destination::native, package.toStdString());

    Window w({ 1100, 880 });
    ASSERT_TRUE(waitUntil([&] { return w.studio()->ready(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.view()));
    for (const char* language : { "en", "zh" }) {
        SCOPED_TRACE(language);
        await(profile().save(profile().name(), language));
        ASSERT_TRUE(w.settle());
        answerNextPanel(w, package);
        w.click(w.item("openProjectButton"));
        ASSERT_TRUE(waitUntil([&] { return screenOf(w) && screenOf(w)->hasTimeline() && !screenOf(w)->busy(); }, 60000));
        ProjectFileScreen* screen = screenOf(w);
        auto* view = qobject_cast<TimelineView*>(inPage(w, "timeline"));
        ASSERT_NE(view, nullptr);
        await(screen->previews().settle(), 60000);
        ASSERT_TRUE(w.settle());
        const auto shots = [&](std::size_t i) -> const Shot& { return screen->timeline()->lanes[0].shots[i]; };

        // Blue selected, the playhead just past the cut: D puts a second's dissolve across it.
        screen->select(0, 1);
        screen->setPlayhead(2'200'000);
        ASSERT_TRUE(w.settle());
        EXPECT_EQ(inPage(w, "dissolveButton")->property("text").toString(), translatedText(language, "Добавить наплыв"));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &press);
        ASSERT_TRUE(shots(1).transitionIn);
        EXPECT_EQ(shots(1).transitionIn->length(), 1'000'000);
        ASSERT_TRUE(waitUntil([&] { return inPage(w, "dissolveButton")->property("text").toString() == translatedText(language, "Убрать наплыв"); }));
        // The viewer shows the mix there: about a third red, two thirds blue.
        QQuickItem* viewer = inPage(w, "viewer");
        ASSERT_NE(viewer, nullptr);
        const QPoint middle = viewer->mapToScene(QPointF(viewer->width() / 2, viewer->height() / 2)).toPoint();
        const auto mixed = [&] {
            const QColor shown = w.window.view()->grabWindow().pixelColor(middle);
            return std::abs(shown.red() - 83) < 25 && std::abs(shown.blue() - 141) < 25;
        };
        EXPECT_TRUE(waitUntil(mixed, 20000)) << qPrintable(w.window.view()->grabWindow().pixelColor(middle).name());

        // The fade out's handle at blue's top right corner, dragged half a second in.
        const double laneHeight = view->geometry().layout().laneHeight;
        const double top = view->geometry().rowTop(0) + 3;
        auto at = [&](std::int64_t time, double y) { return view->mapToScene(QPointF(view->xOf(time), y)); };
        const double halfSecond = view->pixelsPerSecond() / 2;
        drag(w, at(4'000'000, top + 5) - QPointF(3, 0), at(4'000'000, top + 5) - QPointF(3 + halfSecond, 0));
        ASSERT_TRUE(waitUntil([&] { return shots(1).fadeOut.length > 0; }));
        EXPECT_NEAR(double(shots(1).fadeOut.length), 500'000, 80'000);
        EXPECT_TRUE(inPage(w, "fadeOutButton")->property("checked").toBool());
        ASSERT_TRUE(w.settle());
        EXPECT_EQ(unnamedControls(w.top()), QStringList {});

        // Drawn: a light band over the cut's lower half, lighter than either shot; the fade's corner
        // darker than the shot's middle.
        const QImage frame = w.window.view()->grabWindow();
        const auto lightness = [&](std::int64_t time, double y) { return frame.pixelColor(at(time, y).toPoint()).lightness(); };
        const double lower = top + laneHeight * 0.8, upper = top + 8;
        EXPECT_GT(lightness(2'250'000, lower), lightness(3'000'000, lower) + 20) << "the dissolve's band";
        EXPECT_LT(lightness(3'950'000, upper + 4), lightness(3'000'000, upper + 4)) << "the fade's shade";
        EXPECT_TRUE(waitUntil(mixed, 20000)) << "the viewer after the fade's edit";
        keepScreenshot(w, QString("project-dissolve-") + language);

        // Each was one step: two undos take both away.
        clickInPage(w, "undoButton");
        ASSERT_TRUE(waitUntil([&] { return shots(1).fadeOut.length == 0; }));
        EXPECT_TRUE(shots(1).transitionIn);
        clickInPage(w, "undoButton");
        ASSERT_TRUE(waitUntil([&] { return !shots(1).transitionIn; }));
        clickInPage(w, "backButton");
        ASSERT_TRUE(waitUntil([&] { return screenOf(w) == nullptr && w.item("openProjectButton"); }, 30000));
    }
}
