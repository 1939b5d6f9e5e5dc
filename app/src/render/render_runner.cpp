#include "render/render_runner.h"

#include "core/errors.h"
#include "model/timeline.h"
#include "core/texts.h"
#include "platform/ffmpeg_runner.h"
#include "platform/messenger.h"
#include "platform/staging.h"
#include "platform/worker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <algorithm>
#include <coroutine>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace reelwick {

const char* const savingCancelledMessage = "Сохранение отменено.";
const char* const missingFramesMessage = "В секвенции «{0}» не найдено кадров: {1} ({2}).";

namespace {

// What a render needs of a still the system's image readers know, read from its header without
// decoding it: pictures, whether they are transparent, their depth. Nothing for other formats.
std::optional<SourceProbe> stillProbe(const QString& file)
{
    QImageReader reader(file);
    if (!reader.canRead()) return std::nullopt;
    const QImage::Format format = reader.imageFormat();
    if (format == QImage::Format_Invalid) return std::nullopt;
    const QPixelFormat pixel = QImage::toPixelFormat(format);
    SourceProbe probe;
    probe.video = true;
    probe.audio = false;
    probe.depth = pixel.bitsPerPixel() > 32 ? 16 : 8;
    probe.pixel = pixel.alphaUsage() == QPixelFormat::UsesAlpha || format == QImage::Format_Indexed8 ? "rgba" : "rgb24";
    return probe;
}

} // namespace

QCoro::Task<SourceProbe> probeSource(FFmpegRunner& runner, QString file)
{
    auto information = co_await runner.mediaInformation(file);
    SourceProbe probe = sourceProbe(information);
    // A container without an index of its key frames: they are read from its packets once.
    if (probe.video && !probe.seeksToKeyFrames) {
        const std::optional<QByteArray> packets = co_await runner.videoPackets(file);
        if (packets) probe.keyFrames = keyFramesIn(packets->toStdString());
    }
    co_return probe;
}

LocalRender::LocalRender(FFmpegRunner& runner, QObject* parent)
    : QObject(parent)
    , m_runner(runner)
{
}

namespace {
// The one-shot completion of an execution: resumes the waiting render once, with the success test.
struct Completion {
    std::shared_ptr<std::optional<bool>> result = std::make_shared<std::optional<bool>>();
    std::shared_ptr<std::coroutine_handle<>> waiting = std::make_shared<std::coroutine_handle<>>();

    void complete(bool success) const
    {
        if (result->has_value()) return;
        *result = success;
        if (*waiting) std::exchange(*waiting, nullptr).resume();
    }
    bool await_ready() const noexcept { return result->has_value(); }
    void await_suspend(std::coroutine_handle<> handle) const { *waiting = handle; }
    bool await_resume() const { return result->value_or(false); }
};
} // namespace

namespace {
// Longest graph passed as an argument; a longer one goes through a file.
constexpr qsizetype graphArgumentLimit = 64 * 1024;

// Files a render makes beside its output, removed when it is over, however it ends.
struct Debris {
    QStringList files;
    ~Debris()
    {
        for (const QString& file : files)
            QFile::remove(file);
    }
};

// The arguments as FFmpeg takes them. Linux refuses a single argument over 128 KiB, which the graph
// of many shots can pass: a long graph goes to FFmpeg as a file at `graphFile`.
QStringList argumentList(const std::vector<std::string>& arguments, const QString& graphFile, Debris& debris)
{
    QStringList list;
    for (const auto& argument : arguments)
        list << QString::fromStdString(argument);
    const qsizetype graphAt = list.indexOf(QStringLiteral("-filter_complex"));
    if (graphAt >= 0 && graphAt + 1 < list.size() && list[graphAt + 1].size() > graphArgumentLimit) {
        debris.files << graphFile;
        QFile script(graphFile);
        if (!script.open(QIODevice::WriteOnly) || script.write(list[graphAt + 1].toUtf8()) < 0
            || !script.flush())
            throw FileSystemError("cannot write the filter graph", graphFile.toStdString());
        list[graphAt] = QStringLiteral("-filter_complex_script");
        list[graphAt + 1] = graphFile;
    }
    return list;
}

// Appends a whole file to another.
void append(const QString& from, const QString& to)
{
    QFile in(from), out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Append))
        throw FileSystemError("cannot join the sound", to.toStdString());
    QByteArray block;
    while (!(block = in.read(1 << 20)).isEmpty())
        if (out.write(block) != block.size())
            throw FileSystemError("cannot join the sound", to.toStdString());
    if (in.error() != QFile::NoError || !out.flush())
        throw FileSystemError("cannot join the sound", to.toStdString());
}

void makePipe(const QString& path)
{
    if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
        throw FileSystemError("cannot make a pipe for the pieces", path.toStdString());
}

// The largest buffer an unprivileged process may give a pipe, at most `wanted` bytes.
int pipeBufferSize(int wanted)
{
    QFile limit(QStringLiteral("/proc/sys/fs/pipe-max-size"));
    if (!limit.open(QIODevice::ReadOnly)) return 0;
    bool ok = false;
    const int most = limit.readAll().trimmed().toInt(&ok);
    return ok ? std::min(wanted, most) : 0;
}

// The write end of a pipe that pieces write into one after another, held by the studio between
// them so that the encoder sees the end only when the last piece is done. Not inherited by any child.
class PipeHold {
public:
    explicit PipeHold(const QString& path)
    {
        makePipe(path);
        // Read and write: opening does not wait for a reader, and the encoder's reads block
        // rather than end while no piece is writing.
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        if (m_fd < 0) throw FileSystemError("cannot open a pipe for the pieces", path.toStdString());
        // A larger buffer than the usual 64 KiB (a sixth of a second of the sound) lets a piece
        // run ahead by seconds, so that the encoder does not wait while the next piece starts.
        if (const int size = pipeBufferSize(4 << 20); size > 0) ::fcntl(m_fd, F_SETPIPE_SZ, size);
    }
    ~PipeHold() { release(); }
    PipeHold(const PipeHold&) = delete;
    PipeHold& operator=(const PipeHold&) = delete;
    void release()
    {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};
} // namespace

QCoro::Task<> LocalRender::run(const EditTimeline& timeline, RenderFormat format, bool quality, QString file,
    std::function<void(double)> onProgress)
{
    QPointer<LocalRender> self(this);
    m_stopping = false;
    auto snapshot = std::make_shared<const EditTimeline>(timeline);
    ProbeMap probes;
    std::vector<MediumRef> probed;
    for (const MediumRef& medium : snapshot->media()) {
        if (!isLocated(*medium)) throw FormatError(missingSourcesMessage);
        if (medium->kind == MediumKind::colour) {
            probes[medium] = SourceProbe { false, 8, "yuv420p", true }; // made by the graph: pictures, no sound
            continue;
        }
        if (medium->kind == MediumKind::sequence) {
            // Every frame is there, or the render says which are not.
            QStringList gone;
            int count = 0;
            for (std::int64_t n = 0; n < medium->frameCount; ++n)
                if (!QFileInfo::exists(QString::fromStdString(sequenceFrame(*medium->file, medium->firstFrame + n)))
                    && ++count <= 5)
                    gone << QString::number(medium->firstFrame + n);
            if (count > 5) gone << QStringLiteral("…");
            if (count > 0)
                throw FormatError(reelwick::tr(QString::fromUtf8(missingFramesMessage),
                    { QString::fromStdString(medium->name), QString::number(count), gone.join(QStringLiteral(", ")) })
                                      .toStdString());
        }
        if (medium->kind == MediumKind::still)
            if (std::optional<SourceProbe> still = stillProbe(QString::fromStdString(*medium->file))) {
                probes[medium] = *still;
                continue;
            }
        probed.push_back(medium);
    }
    // A few probes at a time: each reads and decodes the start of its file (a whole picture for a
    // still), which for hundreds of stills one after another would take longer than the render.
    constexpr std::size_t together = 6;
    for (std::size_t first = 0; first < probed.size(); first += together) {
        std::vector<QCoro::Task<SourceProbe>> running;
        for (std::size_t n = first; n < std::min(probed.size(), first + together); ++n) {
            const Medium& medium = *probed[n];
            // A sequence is probed by its first frame.
            const QString file = QString::fromStdString(
                medium.kind == MediumKind::sequence ? sequenceFrame(*medium.file, medium.firstFrame) : *medium.file);
            running.push_back(probeSource(m_runner, file));
        }
        // Every probe of the batch is awaited before a failure is told: none is left running.
        std::exception_ptr failure;
        for (std::size_t n = 0; n < running.size(); ++n) {
            try {
                SourceProbe probe = co_await std::move(running[n]);
                probes[probed[first + n]] = std::move(probe);
            } catch (...) {
                if (!failure) failure = std::current_exception();
            }
        }
        if (!self) co_return;
        if (failure) std::rethrow_exception(failure);
    }
    if (m_cancelled) throw FormatError(savingCancelledMessage);

    std::set<std::string> encoders;
    for (const QString& name : co_await m_runner.encoders())
        encoders.insert(name.toStdString());
    if (!self) co_return;
    const PieceFiles files { (file + QStringLiteral(".frames")).toStdString(),
        (file + QStringLiteral(".pictures-")).toStdString(), (file + QStringLiteral(".pieces")).toStdString(),
        (file + QStringLiteral(".sound")).toStdString(), (file + QStringLiteral(".piece")).toStdString() };
    const RenderPlan plan
        = renderPlan(*snapshot, probes, format, quality, file.toStdString(), encoders, files, m_limits);
    // Named, not a temporary: its destructor must run once, when the render is over.
    Debris debris;
    const QString graphFile = file + QStringLiteral(".graph");
    const double duration = double(snapshot->duration());
    // Named std::functions: awaited calls take named arguments (g++ 12 destroys temporaries of a
    // co_await expression twice).
    const std::function<void(double)> noProgress;
    const std::function<void(double)> progress = [onProgress, duration](double milliseconds) {
        if (onProgress) onProgress(std::clamp(milliseconds * 1000.0 / duration, 0.0, 1.0));
    };
    const auto failed = [this] {
        return FormatError(
            m_cancelled ? savingCancelledMessage : "Не удалось отрендерить видео в выбранном формате.");
    };

    if (!plan.whole.empty()) {
        const QStringList arguments = argumentList(plan.whole, graphFile, debris);
        const bool success = co_await step(arguments, progress);
        if (!self) co_return;
        if (!success || m_cancelled || QFileInfo(file).size() <= 0) throw failed();
        co_return;
    }
    debris.files << QString::fromStdString(files.frames) << QString::fromStdString(files.list);
    // The sound pieces, mixed one after another.
    const bool archive = !plan.joinList.empty();
    const QString sound = QString::fromStdString(files.sound);
    const QString soundPiece = QString::fromStdString(files.soundPiece);
    std::vector<QStringList> soundCommands;
    for (std::size_t n = 0; n < plan.soundPieces.size(); ++n)
        soundCommands.push_back(
            argumentList(plan.soundPieces[n], graphFile + QStringLiteral(".sound-%1").arg(n), debris));
    if (!soundCommands.empty()) debris.files << sound << soundPiece;

    // The encoder runs from the start and reads the pieces from named pipes as they are written.
    std::shared_ptr<PipeHold> framesPipe;
    std::function<void(std::size_t)> afterSoundPiece = [](std::size_t) {};
    if (archive) {
        // Each picture piece writes into a pipe of its own, which the encoder opens in turn and reads
        // to its end; the sound pieces write into one pipe that the studio holds open between them.
        // The pieces are never written to disk and the encoder ends with the last of them.
        for (std::size_t n = 0; n < plan.picturePieces.size(); ++n) {
            const QString pipe = QString::fromStdString(files.piece(n));
            debris.files << pipe;
            makePipe(pipe);
        }
        QFile list(QString::fromStdString(files.list));
        if (!list.open(QIODevice::WriteOnly) || list.write(QByteArray::fromStdString(plan.joinList)) < 0
            || !list.flush())
            throw FileSystemError("cannot write the list of pieces", files.list);
        list.close();
        if (!soundCommands.empty()) {
            auto soundPipe = std::make_shared<PipeHold>(sound);
            // The encoder sees the end of the sound as soon as the last piece of it is written.
            afterSoundPiece = [soundPipe, last = soundCommands.size() - 1](std::size_t n) {
                if (n == last) soundPipe->release();
            };
        }
    } else {
        // The lossy encoder reads the whole sound as it encodes the pictures: the sound comes first,
        // each piece appended to the sound file.
        if (!soundCommands.empty() && !QFile(sound).open(QIODevice::WriteOnly))
            throw FileSystemError("cannot write the sound", files.sound);
        const std::function<void(std::size_t)> appendPiece
            = [soundPiece, sound](std::size_t) { append(soundPiece, sound); };
        QCoro::Task<bool> soundDone = runInOrder(soundCommands, appendPiece);
        const bool sounded = co_await soundDone;
        if (!self) co_return;
        if (!sounded || m_cancelled) throw failed();
        soundCommands.clear();
        framesPipe = std::make_shared<PipeHold>(QString::fromStdString(files.frames));
    }
    Completion encoded;
    const QStringList encoderArguments = argumentList(plan.encoder, graphFile, debris);
    m_encoderId = m_runner.execute(
        encoderArguments,
        [this, self, encoded](std::int64_t, ReturnCode code) {
            // A piece writing into a pipe nobody reads any more would wait for ever.
            if (self) {
                m_encoderId.reset();
                stopRunning();
            }
            encoded.complete(code.isSuccess());
        },
        archive ? noProgress : progress);
    // The archive's sound is mixed alongside its pictures.
    QCoro::Task<bool> soundDone = runInOrder(soundCommands, afterSoundPiece);
    std::vector<QStringList> pictureCommands;
    for (std::size_t n = 0; n < plan.picturePieces.size(); ++n)
        pictureCommands.push_back(
            argumentList(plan.picturePieces[n], graphFile + QStringLiteral(".picture-%1").arg(n), debris));
    // No piece starts once the encoder has ended: nobody would read what it writes.
    const auto startPiece = [&](std::size_t n) -> std::optional<QCoro::Task<bool>> {
        if (n >= pictureCommands.size() || encoded.result->has_value()) return std::nullopt;
        return step(pictureCommands[n], archive ? progress : noProgress);
    };
    // An archive piece opens its sources while the piece before it renders, then waits at its pipe
    // until the encoder has read that piece to its end. The pieces of a lossy render share one pipe, so
    // each starts when the one before it has ended.
    std::optional<QCoro::Task<bool>> current = startPiece(0);
    bool pictured = true;
    for (std::size_t n = 0; n < pictureCommands.size() && pictured; ++n) {
        std::optional<QCoro::Task<bool>> next;
        if (archive) next = startPiece(n + 1);
        // The last piece may end after the encoder that read it to its end, which is no failure.
        bool success = false;
        if (current) success = co_await *current;
        if (!self) co_return;
        pictured = success && !m_cancelled;
        if (!archive && pictured) next = startPiece(n + 1);
        current = std::move(next);
    }
    if (!pictured) stopRunning();
    if (current) {
        // The next piece, started before this one failed, has been stopped.
        co_await *current;
        if (!self) co_return;
    }
    if (framesPipe) framesPipe->release();
    const bool sounded = co_await soundDone;
    if (!self) co_return;
    if (!sounded) stopRunning();
    const bool success = co_await encoded;
    if (!self) co_return;
    if (!pictured || !sounded || !success || m_cancelled) throw failed();
    if (QFileInfo(file).size() > 0) co_return;
    throw failed();
}

QCoro::Task<bool> LocalRender::step(QStringList arguments, std::function<void(double)> statistics)
{
    QPointer<LocalRender> self(this);
    Completion completion;
    const std::int64_t id = m_runner.execute(
        arguments, [completion](std::int64_t, ReturnCode code) { completion.complete(code.isSuccess()); },
        std::move(statistics));
    m_running.insert(id);
    if (m_cancelled || m_stopping) m_runner.cancel(id);
    const bool success = co_await completion;
    if (self) m_running.remove(id);
    co_return success;
}

QCoro::Task<bool> LocalRender::runInOrder(
    std::vector<QStringList> commands, std::function<void(std::size_t)> afterEach)
{
    QPointer<LocalRender> self(this);
    const std::function<void(double)> noProgress;
    for (std::size_t n = 0; n < commands.size(); ++n) {
        if (m_cancelled || m_stopping) co_return false;
        const bool success = co_await step(commands[n], noProgress);
        if (!self) co_return false;
        if (!success) {
            stopRunning();
            co_return false;
        }
        try {
            afterEach(n);
        } catch (...) {
            stopRunning();
            throw;
        }
    }
    co_return true;
}

void LocalRender::stopRunning()
{
    m_stopping = true;
    for (const std::int64_t id : std::as_const(m_running))
        m_runner.cancel(id);
    if (m_encoderId) m_runner.cancel(*m_encoderId);
}

void LocalRender::cancel()
{
    m_cancelled = true;
    stopRunning();
}

RenderFormatInfo renderFormatInfo(RenderFormat format)
{
    switch (format) {
    case RenderFormat::hevc:
        return { "mp4", "HEVC · MP4" };
    case RenderFormat::av1:
        return { "webm", "AV1 · WebM" };
    case RenderFormat::archive:
        return { "mkv", "FFV1 · MKV" };
    case RenderFormat::flac:
        return { "flac", "FLAC" };
    }
    return { "", "" };
}

QCoro::Task<> renderToFile(Messenger& messenger, FFmpegRunner& runner, const EditTimeline& timeline,
    RenderFormat format, bool quality, std::optional<double> fps, std::optional<std::int64_t> shortSide,
    QString chosenPath, std::function<void(double)> onProgress, std::function<void(LocalRender*)> started)
{
    auto exported = std::make_shared<EditTimeline>(exportTimeline(timeline, fps, shortSide));
    const QString fileName = QString::fromStdString(
        fittedFileName("", reelwick::fileName(exported->name) + "." + renderFormatInfo(format).extension));
    QString staging;
    std::exception_ptr failure;
    // On the heap: a QObject living in a coroutine frame across waits is one g++ 12 may destroy twice.
    auto render = std::make_unique<LocalRender>(runner);
    // The job is known before the first wait, so a cancel while the staging folder is being made
    // (Ctrl-C in the command-line tool, say) reaches it.
    if (started) started(render.get());
    try {
        staging = co_await macExportDirectory(messenger, chosenPath);
        const QString output = QDir(staging).filePath(fileName);
        if (render->cancelled()) throw FormatError(savingCancelledMessage);
        co_await render->run(*exported, format, quality, output, onProgress);
        if (started) started(nullptr);
        if (std::rename(QFile::encodeName(output).constData(), QFile::encodeName(chosenPath).constData())
            != 0)
            throw FileSystemError("cannot move the video into place", chosenPath.toStdString());
    } catch (...) {
        if (started) started(nullptr);
        failure = std::current_exception();
    }
    if (!staging.isEmpty()) {
        auto remove = [staging] { QDir(staging).removeRecursively(); };
        co_await onWorker(std::move(remove));
    }
    if (failure) std::rethrow_exception(failure);
}

} // namespace reelwick
