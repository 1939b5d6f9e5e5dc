/*
 * Checks how EditFiles keeps one movie's edit in a folder: apply() renders a preview and writes
 * edit.json, and read() brings both back. The first test goes through apply() with a real rendered
 * clip, the second writes manifests by hand to see what read() accepts, and the last makes the
 * render fail and looks at what is left.
 */
#include "core/errors.h"
#include "model/edit_files.h"
#include "movie_editor.h"
#include "project_documents.h"

#include "async.h"
#include "cuts.h"
#include "host_channels.h"
#include "media.h"
#include "temp_folder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace reelwick;
using reelwick::testing::await;
using reelwick::testing::makeCut;
using reelwick::testing::TempFolder;

namespace {
using Host = reelwick::testing::HostChannels;
} // namespace

TEST(EditFiles, FolderPerVersionAndApplyKeepsOneManifestAndOnePreview)
{
    auto a = EditFiles::forVersion("/videos/a.mov", 42);
    EXPECT_NE(a.folder(), EditFiles::forVersion("/videos/a.mov", 43).folder());
    EXPECT_TRUE(a.folder().contains(QRegularExpression("/edits/[0-9a-f]{64}$"))) << a.folder().toStdString();

    TempFolder folder;
    Host host;
    QString source = reelwick::testing::makeMedia(folder.file("s.mp4"), { .seconds = 3 });
    EditFiles files(folder.file("edits/x"));
    // The folder does not exist yet, and read() answers with no value instead of throwing.
    EXPECT_FALSE(files.read().has_value());

    // The source lasts 3 seconds, here 3000. The range from 1000 to 2000 is left out, so this edit
    // differs from the original and needs a render.
    auto changed = std::make_shared<const MovieEdit>(
        3000, std::vector<CutRef> { makeCut(0, 1000, 2.0), makeCut(2000, 3000) });
    auto preview = await(files.apply(host.messenger, changed, source), 120000);
    ASSERT_TRUE(preview.has_value());
    EXPECT_TRUE(QFile::exists(*preview));
    auto stored = files.read();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->preview, preview);
    // Compared as JSON text because read() builds a new edit object.
    EXPECT_EQ(writeJson(stored->edit->json()), writeJson(changed->json()));

    // An untouched edit renders nothing, stores "preview": null and deletes the old preview.
    auto untouched = await(files.apply(host.messenger, MovieEdit::original(3000), source), 60000);
    EXPECT_FALSE(untouched.has_value());
    EXPECT_FALSE(QFile::exists(*preview));
    QFile manifest(files.manifest());
    manifest.open(QIODevice::ReadOnly);
    EXPECT_TRUE(manifest.readAll().endsWith(R"("preview":null})"));
    EXPECT_EQ(QDir(files.folder()).entryList(QDir::Files), QStringList { "edit.json" });
}

TEST(EditFiles, ReadNeverTrustsTheManifest)
{
    TempFolder folder;
    EditFiles files(folder.path());
    // The closing brace is missing on purpose: the loop adds a preview value and then the brace.
    const std::string edit
        = R"({"duration":10,"clips":[{"a":0,"b":10,"speed":1.0,"muted":false}],"color":[0,0,0,0])";
    // These files exist, so the .mov and the outside file are refused for their names, not for
    // being absent. preview-2.mp4 is the reverse: an acceptable name with no file behind it.
    folder.write("preview-1.mp4", "x");
    folder.write("preview-1.mov", "x");
    folder.write("../outside.mp4", "x");
    for (const auto& [preview, kept] : std::vector<std::pair<std::string, bool>> {
             { R"("preview-1.mp4")", true }, { R"("preview-1.mov")", false },
             { R"("../outside.mp4")", false }, { R"("/tmp/preview-1.mp4")", false },
             { R"("preview-2.mp4")", false }, { "null", false }, { "7", false } }) {
        folder.write("edit.json", QByteArray::fromStdString(edit + ",\"preview\":" + preview + "}"));
        auto stored = files.read();
        // A bad preview costs only the preview; the edit itself must still be read.
        ASSERT_TRUE(stored.has_value()) << preview;
        EXPECT_EQ(stored->preview.has_value(), kept) << preview;
    }
    // Here the edit is unusable, so the whole result is empty: text that is not JSON, an array at
    // the top, a duration given as a string, and a zero duration without clips.
    for (const char* broken :
        { "not json", "[1]", R"({"duration":"10"})", R"({"duration":0,"clips":[],"color":[]})" }) {
        folder.write("edit.json", broken);
        EXPECT_FALSE(files.read().has_value()) << broken;
    }
}

TEST(EditFiles, AFailedRenderLeavesTheOldEditAndCleansUp)
{
    TempFolder folder;
    Host host;
    EditFiles files(folder.path());
    auto changed = std::make_shared<const MovieEdit>(3000, std::vector<CutRef> { makeCut(0, 1000, 1.25) });
    EXPECT_THROW(await(files.apply(host.messenger, changed, folder.file("missing.mp4"))), PlatformError);
    // The folder started empty, so any file here, whether a manifest or a partial preview, would
    // come from the failed render.
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
}
