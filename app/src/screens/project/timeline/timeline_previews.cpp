/*
 * Makes pictures and sound peaks for media in the background and hands out whatever is ready. A
 * first request puts an entry in m_previews and queues make, which does its file reading, decoding
 * and reducing on workers and emits changed as each part arrives; asking again then finds more.
 * Since the object may be destroyed during a wait, make tests its guarded pointer after each one
 * and looks the entry up afresh. Once both parts are done, keep copies them to the cache folder,
 * where a later make reads them first.
 */
#include "screens/project/timeline/timeline_previews.h"

#include "platform/detached.h"
#include "platform/ffmpeg_runner.h"
#include "platform/messenger.h"
#include "platform/worker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>

namespace reelwick {

namespace {
const QString& editorChannel = channels::movieEditor;
// Has to stay a multiple of peaksPerSecond: 2000 / 50 gives 40 samples a peak, while a remainder
// would make the waveform drift from the picture.
constexpr int sampleRate = 2000; // enough for peaks every 20 ms
constexpr int pictureCount = 12; // what the host makes over a whole medium
constexpr int pictureHeight = 90; // of the pictures read from stills and sequences

QByteArray readAll(const QString& path)
{
    // A file that is missing or cannot be opened reads as empty, which the callers take as nothing
    // kept.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    // Written whole under another name first: a half-written cache file is never read.
    QFile file(path + QStringLiteral(".part"));
    // On a failed write the file already under the final name is left as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return;
    file.close();
    // QFile::rename does not replace an existing file, so the old one has to go first.
    QFile::remove(path);
    QFile::rename(file.fileName(), path);
}
} // namespace

std::vector<std::uint8_t> soundPeaks(const QByteArray& samples, int samplesPerPeak)
{
    std::vector<std::uint8_t> peaks;
    const auto* data = reinterpret_cast<const std::int16_t*>(samples.constData());
    // An odd byte at the end is dropped. The samples are read in the machine's own byte order.
    const std::size_t count = std::size_t(samples.size()) / 2;
    // samplesPerPeak must be above zero, or the loop would not advance. The last peak may cover
    // fewer samples.
    for (std::size_t from = 0; from < count; from += std::size_t(samplesPerPeak)) {
        int loudest = 0;
        for (std::size_t i = from; i < std::min(count, from + std::size_t(samplesPerPeak)); ++i)
            loudest = std::max(loudest, std::abs(int(data[i])));
        // Half of full scale, 16384, gives 127. The lowest sample, -32768, has no 16-bit opposite,
        // which is why the samples are widened to int before abs.
        peaks.push_back(std::uint8_t(std::min(255, loudest * 255 / 32767)));
    }
    return peaks;
}

TimelinePreviews::TimelinePreviews(Messenger& messenger, FFmpegRunner& runner, QObject* parent)
    : QObject(parent)
    , m_messenger(messenger)
    , m_runner(runner)
{
}

void TimelinePreviews::setFolders(QString cacheFolder, QString mediaFolder)
{
    m_cacheFolder = std::move(cacheFolder);
    m_mediaFolder = std::move(mediaFolder);
}

QString TimelinePreviews::cacheBase(const Medium& medium) const
{
    // An empty result means that nothing is read from or written to the cache for this medium.
    if (m_cacheFolder.isEmpty() || m_mediaFolder.isEmpty() || !medium.file) return {};
    const QFileInfo file(QString::fromStdString(*medium.file));
    // Just files directly in the media folder qualify, so the bare file name is enough to tell the
    // cached ones apart.
    if (file.absolutePath() != QFileInfo(m_mediaFolder).absoluteFilePath()) return {};
    return QDir(m_cacheFolder).filePath(file.fileName());
}

const MediumPreview* TimelinePreviews::preview(const MediumRef& medium)
{
    if (!medium || !medium->file) return nullptr;
    auto found = m_previews.find(medium.get());
    // The key is an address, which a new medium may reuse after the old one is freed; comparing
    // the locked weak pointer tells them apart.
    if (found != m_previews.end() && found->second.medium.lock() == medium) {
        // Tried on each request, since the folders may be set after the preview was made.
        keep(*medium, found->second);
        return &found->second.preview;
    }
    // Stored before the work is queued, so repaints in the meantime find the entry and do not
    // queue it again. std::map leaves its entries in place as others are added, so the returned
    // pointer survives that.
    m_previews[medium.get()] = Entry { medium, {}, {}, false };
    QPointer<TimelinePreviews> self(this);
    SerialQueue::Step step = [self, medium]() -> QCoro::Task<> {
        if (self) co_await self->make(medium);
    };
    startDetached(m_queue.append(std::move(step)), "Making the pictures and sound of a medium");
    return &m_previews[medium.get()].preview;
}

void TimelinePreviews::keep(const Medium& medium, Entry& entry)
{
    if (entry.kept || !entry.preview.picturesDone || !entry.preview.peaksDone) return;
    const QString base = cacheBase(medium);
    if (base.isEmpty()) return;
    // Set before the write begins: repaints would otherwise start it over and over. A write that
    // fails is not repeated for this entry.
    entry.kept = true;
    // One empty picture keeps the whole set out of the folder, because make accepts a complete set
    // or none.
    const bool complete = !entry.jpegs.empty()
        && std::none_of(entry.jpegs.begin(), entry.jpegs.end(), [](const QByteArray& jpeg) { return jpeg.isEmpty(); });
    std::vector<QByteArray> jpegs = complete ? entry.jpegs : std::vector<QByteArray>();
    const QByteArray peaks(
        reinterpret_cast<const char*>(entry.preview.peaks.data()), qsizetype(entry.preview.peaks.size()));
    // Written on a worker: this is asked while the timeline draws.
    auto write = [base, jpegs = std::move(jpegs), peaks] {
        QDir().mkpath(QFileInfo(base).absolutePath());
        for (std::size_t i = 0; i < jpegs.size(); ++i)
            if (!QFileInfo::exists(base + QStringLiteral(".%1.jpg").arg(i)))
                writeAll(base + QStringLiteral(".%1.jpg").arg(i), jpegs[i]);
        if (!peaks.isEmpty() && !QFileInfo::exists(base + QStringLiteral(".peaks")))
            writeAll(base + QStringLiteral(".peaks"), peaks);
    };
    startDetached(onWorker(std::move(write)), "Keeping the pictures and sound of a medium");
}

QCoro::Task<> TimelinePreviews::settle()
{
    // An empty step at the end of the queue finishes after those ahead of it. Writes started by
    // keep run outside the queue and are not waited for.
    SerialQueue::Step nothing = []() -> QCoro::Task<> { co_return; };
    QCoro::Task<> last = m_queue.append(std::move(nothing));
    co_await std::move(last);
}

QCoro::Task<> TimelinePreviews::make(MediumRef medium)
{
    QPointer<TimelinePreviews> self(this);
    const QString file = QString::fromStdString(*medium->file);
    const QString base = cacheBase(*medium);
    if (medium->kind == MediumKind::still || medium->kind == MediumKind::sequence) {
        // Pictures are read as they are: a still's one, a sequence's at the middles of equal slices.
        QStringList files;
        // For 120 frames starting at 1, the twelve slices are 10 frames long, and their middles
        // are frames 6, 16 and so on up to 116.
        if (medium->kind == MediumKind::still)
            files << file;
        else
            for (int i = 0; i < pictureCount; ++i)
                files << QString::fromStdString(sequenceFrame(*medium->file,
                    medium->firstFrame + std::int64_t((i + 0.5) * double(medium->frameCount) / pictureCount)));
        auto load = [files] {
            std::vector<QImage> pictures;
            for (const QString& one : files) {
                QImage picture(one);
                if (!picture.isNull()) picture = picture.scaledToHeight(pictureHeight, Qt::SmoothTransformation);
                pictures.push_back(std::move(picture));
            }
            // A single unreadable picture stays as a null image so the others keep their slices;
            // if none could be read, the list becomes empty.
            if (std::all_of(pictures.begin(), pictures.end(), [](const QImage& picture) { return picture.isNull(); }))
                pictures.clear();
            return pictures;
        };
        QCoro::Task<std::vector<QImage>> loading = onWorker(std::move(load));
        std::vector<QImage> pictures = co_await std::move(loading);
        if (!self) co_return;
        if (auto found = m_previews.find(medium.get()); found != m_previews.end()) {
            found->second.preview.pictures = std::move(pictures);
            found->second.preview.picturesDone = true;
            found->second.preview.peaksDone = true; // no sound
            found->second.kept = true; // nothing worth keeping: the pictures are at hand
            emit changed();
        }
        co_return;
    }

    // What an earlier session kept, read on a worker: all twelve pictures or none, and the peaks.
    struct Kept {
        std::vector<QByteArray> jpegs;
        QByteArray peaks;
    };
    auto readKept = [base] {
        Kept kept;
        if (base.isEmpty()) return kept;
        for (int i = 0; i < pictureCount; ++i) {
            QByteArray jpeg = readAll(base + QStringLiteral(".%1.jpg").arg(i));
            // A gap drops the pictures already read, and the host is asked for the full set.
            if (jpeg.isEmpty()) {
                kept.jpegs.clear();
                break;
            }
            kept.jpegs.push_back(std::move(jpeg));
        }
        kept.peaks = readAll(base + QStringLiteral(".peaks"));
        return kept;
    };
    QCoro::Task<Kept> reading = onWorker(std::move(readKept));
    Kept kept = co_await std::move(reading);
    if (!self) co_return;

    // Pictures: kept ones, else the host's.
    std::vector<QByteArray> jpegs = std::move(kept.jpegs);
    if (jpegs.empty()) {
        try {
            // Named arguments: g++ 12 destroys temporaries of a co_await expression twice.
            const QString method = QStringLiteral("thumbnails");
            const Value argument(file);
            // An entry in the answer that is not bytes becomes an empty one, which holds its
            // slice's position.
            QCoro::Task<Value> asking = m_messenger.call(Side::Host, editorChannel, method, argument);
            const Value answer = co_await std::move(asking);
            if (const Value::List* list = answer.asList())
                for (const Value& entry : *list)
                    jpegs.push_back(entry.asBytes() ? *entry.asBytes() : QByteArray());
        } catch (const std::exception&) {
            jpegs.clear(); // no pictures: the boxes stay plain
        }
    }
    // Copied into the worker, since the encoded bytes are needed again for the folder.
    auto decode = [jpegs] {
        std::vector<QImage> decoded;
        for (const QByteArray& jpeg : jpegs)
            decoded.push_back(QImage::fromData(jpeg, "JPG"));
        // A medium with no picture at all (sound only) has none to draw.
        if (std::all_of(decoded.begin(), decoded.end(), [](const QImage& picture) { return picture.isNull(); }))
            decoded.clear();
        return decoded;
    };
    QCoro::Task<std::vector<QImage>> decoding = onWorker(std::move(decode));
    std::vector<QImage> pictures = co_await std::move(decoding);
    if (!self) co_return;
    if (auto found = m_previews.find(medium.get()); found != m_previews.end()) {
        found->second.preview.pictures = std::move(pictures);
        // Set even when there are no pictures: it means that the asking is over. Pictures are
        // announced here without waiting for the slower sound.
        found->second.preview.picturesDone = true;
        found->second.jpegs = jpegs;
        emit changed();
    }

    // Sound: kept peaks, else decoded by ffmpeg at a low rate and reduced on a worker.
    QByteArray peaks = std::move(kept.peaks);
    if (peaks.isEmpty()) {
        // The folder and the raw file in it go away when this block is left, early returns
        // included, so the reducing has to be awaited inside it.
        QTemporaryDir work;
        const QString raw = work.filePath(QStringLiteral("sound.raw"));
        // The first audio stream, as one channel of raw 16-bit samples, is the form soundPeaks
        // reads. Without an audio stream ffmpeg fails and the peaks stay empty.
        const QStringList arguments { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), file,
            QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-ac"), QStringLiteral("1"),
            QStringLiteral("-ar"), QString::number(sampleRate), QStringLiteral("-f"), QStringLiteral("s16le"),
            QStringLiteral("-y"), raw };
        QCoro::Task<ReturnCode> running = m_runner.run(arguments);
        const ReturnCode code = co_await std::move(running);
        if (!self) co_return;
        if (code.isSuccess() && QFileInfo::exists(raw)) {
            auto reduce = [raw] { return soundPeaks(readAll(raw), sampleRate / peaksPerSecond); };
            QCoro::Task<std::vector<std::uint8_t>> reducing = onWorker(std::move(reduce));
            const std::vector<std::uint8_t> made = co_await std::move(reducing);
            if (!self) co_return;
            peaks = QByteArray(reinterpret_cast<const char*>(made.data()), qsizetype(made.size()));
        }
    }
    if (auto found = m_previews.find(medium.get()); found != m_previews.end()) {
        found->second.preview.peaks.assign(peaks.begin(), peaks.end());
        found->second.preview.peaksDone = true;
        // Both parts are done by now, so the folder is filled without waiting for the next repaint
        // to ask.
        keep(*medium, found->second);
        emit changed();
    }
}

} // namespace reelwick
