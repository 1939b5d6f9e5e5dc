#include "render/render_runner.h"

#include "core/errors.h"
#include "interchange/native_project.h"
#include "language.h"
#include "platform/ffmpeg_runner.h"
#include "platform/messenger.h"
#include "platform/worker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <coroutine>
#include <cstdio>

namespace reelwick {

const char* const savingCancelledMessage = "Сохранение отменено.";

QCoro::Task<SourceProbe> probeSource(FFmpegRunner& runner, QString file)
{
    auto information = co_await runner.mediaInformation(file);
    co_return sourceProbe(information);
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
} // namespace

QCoro::Task<> LocalRender::run(const EditTimeline& timeline, RenderFormat format, bool quality, QString file,
    std::function<void(double)> onProgress)
{
    QPointer<LocalRender> self(this);
    auto snapshot = std::make_shared<const EditTimeline>(timeline);
    ProbeMap probes;
    for (const MediumRef& medium : snapshot->media()) {
        if (!medium->file) throw FormatError(missingSourcesMessage);
        const QString source = QString::fromStdString(*medium->file);
        probes[medium] = co_await probeSource(m_runner, source);
        if (!self) co_return;
    }
    if (m_cancelled) throw FormatError(savingCancelledMessage);

    Completion completion;
    std::set<std::string> encoders;
    for (const QString& name : co_await m_runner.encoders())
        encoders.insert(name.toStdString());
    if (!self) co_return;
    const auto arguments = renderArgs(*snapshot, probes, format, quality, file.toStdString(), encoders);
    QStringList list;
    for (const auto& argument : arguments)
        list << QString::fromStdString(argument);
    // Linux refuses a single argument over 128 KiB, which the graph of a few hundred shots passes:
    // a long graph goes to FFmpeg as a file beside the output.
    QString graphFile;
    const qsizetype graphAt = list.indexOf(QStringLiteral("-filter_complex"));
    if (graphAt >= 0 && graphAt + 1 < list.size() && list[graphAt + 1].size() > graphArgumentLimit) {
        graphFile = file + QStringLiteral(".graph");
        QFile script(graphFile);
        if (!script.open(QIODevice::WriteOnly) || script.write(list[graphAt + 1].toUtf8()) < 0
            || !script.flush())
            throw FileSystemError("cannot write the filter graph", graphFile.toStdString());
        list[graphAt] = QStringLiteral("-filter_complex_script");
        list[graphAt + 1] = graphFile;
    }
    struct RemoveWhenDone {
        QString file;
        ~RemoveWhenDone()
        {
            if (!file.isEmpty()) QFile::remove(file);
        }
    };
    // Named, not a temporary: its destructor must run once, when the render is over.
    const RemoveWhenDone graphCleanup { graphFile };
    const double duration = double(snapshot->duration());
    m_executionId = m_runner.execute(
        list, [completion](std::int64_t, ReturnCode code) { completion.complete(code.isSuccess()); },
        [onProgress, duration](double milliseconds) {
            if (onProgress) onProgress(std::clamp(milliseconds * 1000.0 / duration, 0.0, 1.0));
        });
    if (m_cancelled) cancel();

    const bool success = co_await completion;
    if (!self) co_return;
    QFileInfo output(file);
    if (success && !m_cancelled && output.exists() && output.size() > 0) co_return;
    throw FormatError(
        m_cancelled ? savingCancelledMessage : "Не удалось отрендерить видео в выбранном формате.");
}

void LocalRender::cancel()
{
    m_cancelled = true;
    if (m_executionId) m_runner.cancel(*m_executionId);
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
    }
    return { "", "" };
}

QCoro::Task<QString> macExportDirectory(Messenger& messenger, QString chosenPath)
{
    const QString channel = QStringLiteral("studio/export");
    const QString method = QStringLiteral("stagingDirectory");
    Value folder = co_await messenger.call(Side::Host, channel, method, Value(chosenPath));
    if (!folder.asText() || folder.asText()->isEmpty())
        throw FileSystemError(
            tr(QStringLiteral("Нет временной папки")).toStdString(), chosenPath.toStdString());
    co_return *folder.asText();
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
