/*
 * Writes archives with ZipStreamWriter and reads them back with two separate readers, libzip and
 * the unzip program. Each pass uses one Zip64 setting, adds a text entry, a large file and an
 * empty one, replaces the text in place, finishes the archive and compares names and contents. The
 * text goes in first with a dummy hash and gets its final value once the files are written, so the
 * order of the calls matters.
 */
#include "core/errors.h"
#include "interchange/zip_writer.h"

#include "temp_folder.h"

#include <QCryptographicHash>
#include <QProcess>
#include <gtest/gtest.h>
#include <map>
#include <zip.h>

using namespace reelwick;
using reelwick::testing::TempFolder;

namespace {
// Every entry of an archive, read by libzip after its consistency check of local headers against the
// central directory; reading to the end verifies each entry's CRC.
std::map<std::string, std::string> entries(const QString& archive)
{
    int error = 0;
    zip_t* zip = zip_open(archive.toStdString().c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!zip) throw std::runtime_error("libzip refuses the archive: " + std::to_string(error));
    std::map<std::string, std::string> result;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_file_t* file = zip_fopen_index(zip, zip_uint64_t(i), 0);
        std::string content;
        char buffer[65536];
        zip_int64_t got = 0;
        while ((got = zip_fread(file, buffer, sizeof buffer)) > 0)
            content.append(buffer, std::size_t(got));
        // zip_fread gives 0 at the end and -1 on an error such as a CRC mismatch; the loop ends on
        // both, and this check tells them apart.
        if (got < 0) throw std::runtime_error(zip_file_strerror(file));
        zip_fclose(file);
        result[zip_get_name(zip, zip_uint64_t(i), 0)] = content;
    }
    zip_discard(zip);
    return result;
}
} // namespace

TEST(ZipWriter, StoredEntriesReadBackWithAndWithoutZip64Records)
{
    TempFolder folder;
    const QByteArray large(3 << 20, 'x');
    const QString big = folder.write("big.mov", large);
    const QString empty = folder.write("empty.wav", {});
    for (auto zip64 : { ZipStreamWriter::Zip64::whereNeeded, ZipStreamWriter::Zip64::always }) {
        const QString archive = folder.file(QString("out-%1.zip").arg(int(zip64)));
        {
            // The inner scope destroys the writer before the archive is opened for reading.
            ZipStreamWriter zip(archive.toStdString(), zip64);
            const std::size_t manifest = zip.addText("Reelwick.json", "{\"sha256\":\"0000\"}");
            const CopiedFile copied = zip.addFile("Media/1-Интервью.mov", big.toStdString(), true);
            EXPECT_EQ(copied.bytes, large.size());
            EXPECT_EQ(copied.sha256,
                QCryptographicHash::hash(large, QCryptographicHash::Sha256).toHex().toStdString());
            EXPECT_EQ(zip.addFile("Media/2-empty.wav", empty.toStdString(), true).bytes, 0);
            // A replacement of another length is refused: 2 bytes cannot stand in for 17. The next
            // call swaps 17 bytes for 17 and shows that the writer is still usable after the
            // refusal.
            EXPECT_THROW(zip.rewriteText(manifest, "{}"), FileSystemError);
            zip.rewriteText(manifest, "{\"sha256\":\"beef\"}");
            zip.finish();
        }
        EXPECT_EQ(entries(archive),
            (std::map<std::string, std::string> { { "Reelwick.json", "{\"sha256\":\"beef\"}" },
                { "Media/1-Интервью.mov", large.toStdString() }, { "Media/2-empty.wav", "" } }));
        // Info-ZIP, a reader of its own, tests every entry too.
        QProcess unzip;
        unzip.start("unzip", { "-tq", archive });
        ASSERT_TRUE(unzip.waitForFinished(60000));
        EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().toStdString();
    }
}
