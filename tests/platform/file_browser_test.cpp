/*
 * Checks the file browser, a list model that shows one folder at a time and backs both open and
 * save panels. Setting the folder or the extensions rebuilds the rows; rows are then selected by
 * index, and resolve turns typed text, or the selection when nothing is typed, into an answer. An
 * answer is a map with an action and a path, a list of paths or an error message. The tests work
 * on real files in a temporary folder, and the expected rows depend on exactly those names.
 */
#include "platform/file_browser.h"

#include "temp_folder.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace reelwick;
using reelwick::testing::TempFolder;

namespace {

// Reads the rows through the model's own roles, in the order a view would show them.
QStringList names(const FileBrowser& browser)
{
    QStringList shown;
    for (int row = 0; row < browser.rowCount(); ++row)
        shown << browser.data(browser.index(row), FileBrowser::NameRole).toString();
    return shown;
}

// An answer of `resolve` or `makeFolder`: its action, and its path (or its message, for an error).
void expectAnswer(const QVariantMap& answer, const QString& action, const QString& pathOrMessage)
{
    EXPECT_EQ(answer.value("action").toString(), action);
    // An error carries its text under another key than a path does, so the expected action decides
    // which one is read.
    EXPECT_EQ(answer.value(action == "error" ? "message" : "path").toString(), pathOrMessage);
}

// A folder as a user's videos folder looks: clips of two types, other files, folders, hidden entries.
struct VideosFolder {
    TempFolder folder;
    VideosFolder()
    {
        // Each name has a purpose: A.MOV tests case, clip10 and clip9 test number order, and the
        // ones with a leading dot must stay out of the list.
        for (const char* name : { "b.mp4", "A.MOV", "clip10.mp4", "clip9.mp4", "notes.txt", ".hidden.mp4" })
            folder.write(QString::fromUtf8(name), "x");
        // Not of the types listed for opening, but the save cases need it as a file that would be
        // replaced.
        folder.write("Cut.mkv", "an earlier render");
        for (const char* name : { "zeta", "Alpha", ".cache" })
            QDir(folder.path()).mkdir(QString::fromUtf8(name));
    }
};

} // namespace

TEST(FileBrowser, ListsFoldersFirstThenTheFilesOfItsTypesInNaturalOrder)
{
    VideosFolder videos;
    FileBrowser browser;
    // Extensions match whatever their case: MOV here and mov in the selection test both find
    // A.MOV.
    browser.setExtensions({ "mp4", "MOV" });
    // The path is tidied before it is stored, so the detour through zeta leaves no trace in
    // folder().
    browser.setFolder(videos.folder.path() + "/zeta/..");

    EXPECT_EQ(browser.folder(), videos.folder.path());
    // Numbers inside names compare by value, so clip9 comes before clip10, which plain text order
    // would reverse.
    EXPECT_EQ(names(browser), QStringList({ "Alpha", "zeta", "A.MOV", "b.mp4", "clip9.mp4", "clip10.mp4" }));
    EXPECT_TRUE(browser.data(browser.index(0), FileBrowser::IsFolderRole).toBool());
    EXPECT_EQ(browser.data(browser.index(0), FileBrowser::SizeRole).toString(), "");
    EXPECT_FALSE(browser.data(browser.index(3), FileBrowser::SizeRole).toString().isEmpty());
    EXPECT_EQ(browser.data(browser.index(3), FileBrowser::PathRole).toString(), videos.folder.file("b.mp4"));
    EXPECT_TRUE(browser.problem().isEmpty());

    // No extensions means no filter, not an empty list. Hidden entries stay hidden all the same.
    // Cut.mkv landing after the clips shows that case is ignored: by character code it would come
    // before b.mp4.
    browser.setExtensions({});
    EXPECT_EQ(names(browser),
        QStringList(
            { "Alpha", "zeta", "A.MOV", "b.mp4", "clip9.mp4", "clip10.mp4", "Cut.mkv", "notes.txt" }));

    browser.up();
    EXPECT_EQ(browser.folder(), QDir(videos.folder.path() + "/..").absolutePath());
    browser.setFolder("/");
    EXPECT_FALSE(browser.canGoUp());
    // At the root, going up is allowed and does nothing.
    browser.up();
    EXPECT_EQ(browser.folder(), "/");
}

TEST(FileBrowser, AFolderThatIsGoneShowsNothingAndSaysSo)
{
    VideosFolder videos;
    FileBrowser browser;
    // A good folder is shown first, so rows left over from it would be noticed when the next one
    // turns out to be missing.
    browser.setFolder(videos.folder.path());
    browser.setFolder(videos.folder.file("gone"));
    EXPECT_EQ(browser.rowCount(), 0);
    EXPECT_EQ(browser.problem(), QString("Папка «%1» не найдена.").arg(videos.folder.file("gone")));
    // The message belongs to the last folder asked for, so a folder that can be read clears it.
    browser.setFolder(videos.folder.path());
    EXPECT_TRUE(browser.problem().isEmpty());
}

TEST(FileBrowser, SelectsFilesOnlyAndAnswersThemInListOrder)
{
    VideosFolder videos;
    FileBrowser browser;
    browser.setExtensions({ "mp4", "mov" });
    browser.setFolder(videos.folder.path());
    // Rows: Alpha, zeta, A.MOV, b.mp4, clip9.mp4, clip10.mp4.
    browser.selectOnly(0);
    EXPECT_EQ(browser.selectedCount(), 0) << "a folder is opened, never selected";

    // selectOnly replaces the selection and toggle adds to it. Row 5 is chosen before row 2, yet
    // the paths come back in row order.
    browser.selectOnly(5);
    browser.toggle(2);
    EXPECT_EQ(browser.selectedPaths(),
        QStringList({ videos.folder.file("A.MOV"), videos.folder.file("clip10.mp4") }));
    EXPECT_TRUE(browser.data(browser.index(2), FileBrowser::SelectedRole).toBool());
    // This deselects row 5 but also makes it the row a run starts from. Extending to row 4
    // therefore selects 4 and 5, and A.MOV drops out because a run replaces the selection.
    browser.toggle(5);
    EXPECT_EQ(browser.selectedPaths(), QStringList({ videos.folder.file("A.MOV") }));

    // A run from the last row chosen (Shift), upwards and downwards.
    browser.extendTo(4);
    EXPECT_EQ(browser.selectedPaths(),
        QStringList({ videos.folder.file("clip9.mp4"), videos.folder.file("clip10.mp4") }));
    browser.selectOnly(4);
    browser.extendTo(2);
    EXPECT_EQ(browser.selectedPaths(),
        QStringList(
            { videos.folder.file("A.MOV"), videos.folder.file("b.mp4"), videos.folder.file("clip9.mp4") }));

    // Nothing typed: the files selected are the answer of an open panel.
    const QVariantMap chosen = browser.resolve("", false, "");
    // Selected files come back under paths, as a list, whereas a typed name gives a single path.
    EXPECT_EQ(chosen.value("action"), "files");
    EXPECT_EQ(chosen.value("paths").toStringList(), browser.selectedPaths());

    // Showing the same folder again counts as another listing and clears the selection too.
    browser.setFolder(videos.folder.path());
    EXPECT_EQ(browser.selectedCount(), 0) << "another listing starts without a selection";
}

TEST(FileBrowser, ATypedNameOrPathMeansWhatItSays)
{
    VideosFolder videos;
    const QString here = videos.folder.path();
    FileBrowser browser;
    browser.setFolder(here);
    // A hidden file can be opened by typing its name, although it is not listed. When saving,
    // another type's extension is just part of the name, so b.mp4 becomes b.mp4.mkv, while
    // Final.MKV already has the right one, whatever its case. A name that is an existing folder
    // asks to show that folder, even when saving.
    struct Case {
        QString typed;
        bool saving;
        const char* action;
        QString path; // or the message of an error
    } cases[] = {
        // Opening: relative to the folder shown, absolute, home, a folder to show.
        { "b.mp4", false, "file", here + "/b.mp4" },
        { "  b.mp4 ", false, "file", here + "/b.mp4" },
        { ".hidden.mp4", false, "file", here + "/.hidden.mp4" },
        { here + "/A.MOV", false, "file", here + "/A.MOV" },
        { "zeta", false, "folder", here + "/zeta" },
        { "zeta/..", false, "folder", here },
        { "~", false, "folder", QDir::homePath() },
        { "missing.mp4", false, "error", "Файл «" + here + "/missing.mp4» не найден." },
        { "", false, "error", "Выберите файл." },
        // Saving: the format's extension is added unless the name has it; a file there is replaced
        // only once the user agrees; the folder must exist.
        { "Final", true, "file", here + "/Final.mkv" },
        { "Final.MKV", true, "file", here + "/Final.MKV" },
        { "b.mp4", true, "file", here + "/b.mp4.mkv" },
        { "Cut", true, "replace", here + "/Cut.mkv" },
        { "Cut.mkv", true, "replace", here + "/Cut.mkv" },
        { "zeta", true, "folder", here + "/zeta" },
        { "zeta/", true, "folder", here + "/zeta" },
        { "zeta/Final", true, "file", here + "/zeta/Final.mkv" },
        { "nowhere/Final", true, "error", "Папка «" + here + "/nowhere» не найдена." },
        { "nowhere/", true, "error", "Папка «" + here + "/nowhere» не найдена." },
        { " ", true, "error", "Введите имя файла." },
    };
    // All cases share one browser, so resolving must only answer and not move: after zeta, the
    // later names are still looked up from here.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + (c.saving ? " (saving)" : " (opening)"));
        expectAnswer(browser.resolve(c.typed, c.saving, "mkv"), c.action, c.path);
    }
}

TEST(FileBrowser, MakesAFolderWhereTheUserAsks)
{
    VideosFolder videos;
    const QString here = videos.folder.path();
    FileBrowser browser;
    browser.setFolder(here);
    // The order counts: the second Exports finds the folder that the first one made. Missing
    // parents are made as well, as for 2026/December, but a file of that name is an error.
    struct Case {
        QString typed;
        const char* action;
        QString path; // or the message of an error
    } cases[] = {
        { " Exports ", "folder", here + "/Exports" },
        { "Exports", "folder", here + "/Exports" }, // made already: shown
        { "2026/December", "folder", here + "/2026/December" },
        { "b.mp4", "error", "Не удалось создать папку «" + here + "/b.mp4»." },
        { "", "error", "Введите имя папки." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        expectAnswer(browser.makeFolder(c.typed), c.action, c.path);
        // The action is a plain C string, so it is turned into a QString first; otherwise == would
        // compare addresses.
        if (QString(c.action) == "folder") EXPECT_TRUE(QFileInfo(c.path).isDir());
    }
}
