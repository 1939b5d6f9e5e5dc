/*
 * Compares SHA-256 digests from three routes: sha256OfFile, which blocks, fileHash, which is
 * awaited, and BackgroundSha256, which is fed buffer by buffer. The expected values are known
 * digests or come from Qt's own hash over the same bytes. For the background hash the caller
 * repeats buffer, fill and submit, then asks for hex once at the end.
 */
#include "core/errors.h"
#include "core/sha256.h"
#include "interchange/file_hash.h"

#include "async.h"
#include "temp_folder.h"

#include <QCryptographicHash>
#include <QThread>
#include <gtest/gtest.h>

using namespace reelwick;
using reelwick::testing::TempFolder;

TEST(FileHash, MatchesKnownDigestsAcrossChunkBoundaries)
{
    TempFolder folder;
    EXPECT_EQ(sha256OfFile(folder.write("empty", {}).toStdString()),
        "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256OfFile(folder.write("abc", "abc").toStdString()),
        "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 1 MiB + 1 byte of 'a' crosses the read chunk boundary.
    QByteArray large((1 << 20) + 1, 'a');
    EXPECT_EQ(sha256OfFile(folder.write("large", large).toStdString()),
        QCryptographicHash::hash(large, QCryptographicHash::Sha256).toHex().toStdString());
}

TEST(FileHash, UnreadableFileRaisesTheFileSystemError)
{
    EXPECT_THROW(sha256OfFile("/nonexistent/clip.mov"), FileSystemError);
    // The awaited form must carry the same exception type back to the awaiting side, not lose it
    // on the thread that read the file.
    EXPECT_THROW(reelwick::testing::await(fileHash("/nonexistent/clip.mov")), FileSystemError);
}

TEST(FileHash, ResumesOnTheAwaitingThread)
{
    TempFolder folder;
    QString file = folder.write("abc", "abc");
    QThread* caller = QThread::currentThread();
    // The lambda captures nothing and takes its path by value, so what it needs lives in the
    // coroutine's own frame while it is suspended.
    auto check = [](QString path, QThread* expected) -> QCoro::Task<std::string> {
        std::string digest = co_await fileHash(path);
        if (QThread::currentThread() != expected) throw std::runtime_error("resumed on another thread");
        co_return digest;
    };
    EXPECT_EQ(reelwick::testing::await(check(file, caller)),
        "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(BackgroundHash, EqualsTheDigestOfEverySubmittedByteInOrder)
{
    // More chunks than buffers, of uneven sizes (some empty), each next buffer filled while earlier
    // ones may still be hashed: the digest covers exactly the bytes submitted, in their order.
    QByteArray all;
    BackgroundSha256 hash;
    for (int chunk = 0; chunk < 23; ++chunk) {
        unsigned char* buffer = hash.buffer();
        // Chunks 4, 9, 14 and 19 are empty; the others hold between 1 byte and a full buffer,
        // since the remainder is at most bufferSize - 1 before 1 is added.
        const std::size_t size = chunk % 5 == 4 ? 0 : (chunk * 7919u) % BackgroundSha256::bufferSize + 1;
        // The start value shifts by 31 from chunk to chunk, so chunks hashed out of order would
        // not give the expected digest.
        for (std::size_t i = 0; i < size; ++i)
            buffer[i] = static_cast<unsigned char>(chunk * 31 + i);
        // The bytes are copied before submit, because from then on the buffer belongs to the hash
        // and may be reused.
        all.append(reinterpret_cast<const char*>(buffer), qsizetype(size));
        hash.submit(size);
    }
    EXPECT_EQ(hash.hex(), QCryptographicHash::hash(all, QCryptographicHash::Sha256).toHex().toStdString());
    EXPECT_EQ(BackgroundSha256().hex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}
