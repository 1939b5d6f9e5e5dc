// The movie editor in the real window under a display server: opened from the home screen on a
// generated clip, cut, retimed, muted, graded and applied with the mouse, the files it writes checked
// with ffprobe. Set REELWICK_SCREENSHOTS to a folder to keep pictures of the screens.
#include "platform/file_panels.h"
#include "screens/movie_editor/movie_editor.h"

#include "media.h"
#include "studio_window.h"
#include "temp_folder.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QLocale>
#include <QTimer>
#include <gtest/gtest.h>

using namespace reelwick;
using namespace reelwick::testing::window;
using reelwick::testing::await;
using reelwick::testing::TempFolder;
using reelwick::testing::waitUntil;

namespace {

// The colour the window shows at the middle of an item.
QColor colourAt(const Window& w, QQuickItem* item)
{
    const QPointF middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    return w.window.view()->grabWindow().pixelColor(middle.toPoint());
}

bool isRed(const QColor& c)
{
    return c.red() > 180 && c.green() < 70 && c.blue() < 70;
}
bool isGrey(const QColor& c)
{
    return c.red() > 30 && std::abs(c.red() - c.green()) < 12 && std::abs(c.green() - c.blue()) < 12;
}

// The loudest sample of the sound in [from, to) seconds, in dB.
double loudest(const QString& file, double from, double to)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
        { "-hide_banner", "-ss", QString::number(from), "-t", QString::number(to - from), "-i", file, "-vn", "-af",
            "volumedetect", "-f", "null", "-" });
    ffmpeg.waitForFinished(60000);
    const auto found
        = QRegularExpression("max_volume: (-?[0-9.]+|-inf) dB").match(QString::fromUtf8(ffmpeg.readAllStandardError()));
    if (!found.hasMatch()) return -1000;
    return found.captured(1) == "-inf" ? -1000 : found.captured(1).toDouble();
}

double durationOf(const QString& file)
{
    return reelwick::testing::probe(file)["format"].toObject()["duration"].toString().toDouble();
}

QQuickItem* itemWithText(const Window& w, const QString& text)
{
    QList<QQuickItem*> pending { w.window.view()->contentItem() };
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (item->isVisible() && item->property("text").toString() == text
            && item->inherits("QQuickAbstractButton"))
            return item;
        pending << item->childItems();
    }
    return nullptr;
}

} // namespace

TEST(MovieEditorWindow, CutRetimeMuteGradeAndApplyFromTheHomeScreen)
{
    TempFolder folder;
    const QString clip = folder.file("Red.mp4");
    reelwick::testing::runFFmpeg({ "-f", "lavfi", "-i", "color=c=red:size=320x240:rate=25:duration=2", "-f", "lavfi",
        "-i", "sine=frequency=440:sample_rate=48000:duration=2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
        "yuv420p", "-c:a", "aac", clip });

    Window w({ 1100, 860 });
    ASSERT_TRUE(waitUntil([&] { return w.studio()->ready(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.view()));
    answerNextPanel(w, clip);
    w.click(w.item("openVideoButton"));
    ASSERT_TRUE(waitUntil([&] { return w.top() && w.top()->objectName() == "movieEditorPage"; }, 20000))
        << w.studio()->navigator()->depth() << " " << w.studio()->home()->message().toStdString();
    auto* editor = w.top()->property("editor").value<MovieEditorScreen*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(waitUntil([&] { return editor->loaded() && !editor->thumbnails().isEmpty(); }, 30000));
    EXPECT_EQ(editor->message(), "");
    EXPECT_EQ(unnamedControls(w.top()), QStringList {});

    // The neutral grade shows the red source as red; black and white shows grey.
    QQuickItem* picture = w.item("gradedPicture");
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(waitUntil([&] { return isRed(colourAt(w, picture)); }, 20000)) << colourAt(w, picture).name().toStdString();
    keepScreenshot(w, "editor-ru");
    w.click(w.item("colorModeChip"));
    ASSERT_TRUE(waitUntil([&] { return itemWithText(w, "Чёрно-белый") != nullptr; }));
    w.click(itemWithText(w, "Чёрно-белый"));
    EXPECT_TRUE(waitUntil([&] { return isGrey(colourAt(w, picture)); }, 10000)) << colourAt(w, picture).name().toStdString();
    keepScreenshot(w, "colour-ru");
    w.click(w.item("undoButton"));
    EXPECT_TRUE(waitUntil([&] { return isRed(colourAt(w, picture)); }, 10000));
    w.click(w.item("cutModeChip"));

    // Split in the middle, then play the second half twice as fast without sound.
    ASSERT_TRUE(waitUntil([&] { return w.item("positionSlider") != nullptr; }));
    w.click(w.item("positionSlider"));
    ASSERT_TRUE(waitUntil([&] { return editor->seekToken() == 0 && editor->position() > 500; }));
    const std::int64_t splitAt = editor->position();
    ASSERT_TRUE(editor->inside());
    w.click(w.item("splitButton"));
    ASSERT_TRUE(waitUntil([&] { return editor->cutCount() == 2 && editor->index() == 1; }));
    w.click(w.item("speedList"));
    auto* speeds = w.item("speedList")->property("popup").value<QObject*>();
    ASSERT_TRUE(waitUntil([&] { return speeds->property("opened").toBool(); }));
    w.click(itemWithText(w, QLocale().toString(2.0, 'f', 1) + "×"));
    ASSERT_TRUE(waitUntil([&] { return editor->edit()->cuts()[1]->speed == 2.0; }));
    ASSERT_TRUE(waitUntil([&] { return !speeds->property("visible").toBool(); }));
    w.click(w.item("muteButton"));
    ASSERT_TRUE(waitUntil([&] { return editor->edit()->cuts()[1]->muted; }));
    EXPECT_EQ(w.item("fragmentText")->property("text").toString(), "Фрагмент 2 из 2");

    w.click(w.item("trimButton"));
    ASSERT_TRUE(waitUntil([&] { return w.item("trimDoneButton") != nullptr; }));
    keepScreenshot(w, "trim-ru");
    // The same screens in English, switched while the editor is open.
    await(profile().save(profile().name(), "en"));
    ASSERT_TRUE(waitUntil([&] { return w.item("trimCancelButton")->property("text").toString() == "Cancel"; }));
    keepScreenshot(w, "trim-en");
    w.click(w.item("trimCancelButton"));
    ASSERT_TRUE(waitUntil([&] { return !editor->trimming() && w.item("splitButton") != nullptr; }));
    EXPECT_EQ(w.item("fragmentText")->property("text").toString(), "Clip 2 of 2");
    keepScreenshot(w, "editor-en");
    EXPECT_EQ(editor->edit()->cuts()[1]->a, editor->edit()->cuts()[0]->b); // cancel changed nothing

    // Apply renders the preview and returns home with it.
    w.click(w.item("applyButton"));
    ASSERT_TRUE(waitUntil([&] { return w.studio()->home()->hasResult() && !w.studio()->home()->busy(); }, 120000));
    ASSERT_TRUE(waitUntil([&] { return w.top() && w.top()->objectName() == "homePage"; }));
    const QString preview = *w.studio()->home()->result();
    EXPECT_EQ(w.studio()->home()->name(), "Red-Reelwick.mp4");
    if (!qEnvironmentVariable("REELWICK_SCREENSHOTS").isEmpty())
        QFile::copy(preview, qEnvironmentVariable("REELWICK_SCREENSHOTS") + "/preview.mp4");
    const double expected = (splitAt + std::llround((2000 - splitAt) / 2.0)) / 1000.0;
    EXPECT_NEAR(durationOf(preview), expected, 0.04 + 0.025); // a frame, and an audio packet
    const double cutSeconds = splitAt / 1000.0;
    EXPECT_GT(loudest(preview, 0, cutSeconds - 0.1), -30);
    EXPECT_LT(loudest(preview, cutSeconds + 0.1, expected), -80);

    // "Save video" writes that preview where the user chose.
    const QString saved = folder.file("saved.mp4");
    answerNextPanel(w, saved);
    w.click(w.item("saveVideoButton"));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(saved) && !w.studio()->home()->busy(); }, 60000));
    EXPECT_NEAR(durationOf(saved), durationOf(preview), 0.001);
    EXPECT_FALSE(reelwick::testing::firstStream(reelwick::testing::probe(saved), "video").isEmpty());
}

TEST(MovieEditorWindow, TheStripTakesTapsAndHoldsWhileTheEditPlays)
{
    TempFolder folder;
    const QString clip = reelwick::testing::makeMedia(folder.file("Long.mp4"), { .seconds = 12 });
    Window w({ 1100, 860 });
    ASSERT_TRUE(waitUntil([&] { return w.studio()->ready(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.view()));
    answerNextPanel(w, clip);
    w.click(w.item("openVideoButton"));
    ASSERT_TRUE(waitUntil([&] { return w.top() && w.top()->objectName() == "movieEditorPage"; }, 20000));
    auto* editor = w.top()->property("editor").value<MovieEditorScreen*>();
    ASSERT_TRUE(waitUntil([&] { return editor->loaded(); }, 30000));
    // Three cuts of four seconds.
    for (double at : { 4000.0, 8000.0 }) {
        editor->seekTo(at);
        ASSERT_TRUE(waitUntil([&] { return editor->seekToken() == 0 && editor->position() == std::int64_t(at); }));
        editor->split();
    }
    ASSERT_EQ(editor->cutCount(), 3);
    const CutRef first = editor->edit()->cuts()[0];

    // The edit plays, and position reports arrive every 40 ms whatever the player does.
    QTimer reports;
    QObject::connect(&reports, &QTimer::timeout, editor, [editor] { emit editor->positionChanged(); });
    reports.start(40);
    editor->seekTo(0);
    editor->togglePlay();
    ASSERT_TRUE(waitUntil([&] { return editor->playing(); }, 10000));

    const std::int64_t playedFrom = editor->position();
    ASSERT_TRUE(waitUntil([&] { return editor->position() > playedFrom + 200; }, 10000)) << "the playhead moves";

    // A tap as a finger makes it, a tenth of a second long, on the third tile moves the playhead there.
    QQuickItem* third = w.item("cutTile2");
    ASSERT_NE(third, nullptr);
    const QPoint tap = third->mapToScene(QPointF(third->width() / 2, third->height() / 2)).toPoint();
    QTest::mousePress(w.window.view(), Qt::LeftButton, {}, tap);
    waitUntil([] { return false; }, 150);
    QTest::mouseRelease(w.window.view(), Qt::LeftButton, {}, tap);
    EXPECT_TRUE(waitUntil([&] { return editor->index() == 2; }, 5000)) << "index " << editor->index();
    // The tap paused there; playing again, the playhead moves while the first tile is held.
    waitUntil([&] { return editor->seekToken() == 0; }, 5000);
    editor->seekTo(0);
    editor->togglePlay();
    ASSERT_TRUE(waitUntil([&] { return editor->playing() && editor->position() > 200; }, 10000));

    // Holding the first tile and dragging it past the others puts it last.
    QQuickItem* tile = w.item("cutTile0");
    ASSERT_NE(tile, nullptr);
    const QPoint start = tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2)).toPoint();
    const int end = int(w.item("cutStrip")->mapToScene(QPointF(w.item("cutStrip")->width() - 5, 0)).x());
    QTest::mousePress(w.window.view(), Qt::LeftButton, {}, start);
    waitUntil([] { return false; }, 700);
    for (int x = start.x(); x <= end; x += 20)
        QTest::mouseMove(w.window.view(), QPoint(x, start.y()), 10);
    QTest::mouseRelease(w.window.view(), Qt::LeftButton, {}, QPoint(end, start.y()));
    EXPECT_TRUE(waitUntil([&] { return editor->edit()->cuts().back() == first; }, 5000));
    reports.stop();
}
