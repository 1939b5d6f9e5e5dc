#include "platform/ffmpeg_runner.h"

#include "platform/process_end.h"
#include "platform/suspend.h"
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <coroutine>

namespace reelwick {

namespace {
constexpr qsizetype keptErrorBytes = 16 * 1024;
constexpr int terminateGraceMs = 3000;

// FFmpeg's environment, with glibc asked to back large allocations with huge pages. A 1080p frame
// is 3 MiB and FFV1's output buffer 300 MiB; with 4 KiB pages every fresh buffer costs hundreds of
// page faults, which on a virtual machine take longer than encoding the frame (a render in pieces
// starts many processes, each faulting its buffers in anew).
QProcessEnvironment ffmpegEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString hugePages = QStringLiteral("glibc.malloc.hugetlb=1");
    const QString tunables = environment.value(QStringLiteral("GLIBC_TUNABLES"));
    if (!tunables.contains(QStringLiteral("glibc.malloc.hugetlb")))
        environment.insert(QStringLiteral("GLIBC_TUNABLES"),
            tunables.isEmpty() ? hugePages : tunables + QLatin1Char(':') + hugePages);
    return environment;
}
}

struct FFmpegRunner::Execution {
    QProcess* process = nullptr;
    Completion completion;
    Statistics statistics;
    QByteArray pendingOutput;
    QByteArray errors;
    bool finished = false;
};

FFmpegRunner::FFmpegRunner(QString ffmpeg, QString ffprobe, QObject* parent)
    : QObject(parent)
    , m_ffmpeg(std::move(ffmpeg))
    , m_ffprobe(std::move(ffprobe))
{
}

FFmpegRunner::~FFmpegRunner()
{
    for (Execution* execution : std::as_const(m_executions)) {
        execution->process->disconnect();
        execution->process->kill();
        execution->process->waitForFinished(1000);
        delete execution;
    }
}

std::int64_t FFmpegRunner::execute(const QStringList& arguments, Completion completion, Statistics statistics)
{
    const std::int64_t id = m_nextId++;
    auto* execution = new Execution;
    execution->completion = std::move(completion);
    execution->statistics = std::move(statistics);
    execution->process = new QProcess(this);
    m_executions.insert(id, execution);
    QProcess* process = execution->process;

    connect(process, &QProcess::readyReadStandardOutput, this, [this, id] {
        Execution* execution = m_executions.value(id);
        if (!execution) return;
        execution->pendingOutput += execution->process->readAllStandardOutput();
        qsizetype newline;
        while ((newline = execution->pendingOutput.indexOf('\n')) >= 0) {
            QByteArray line = execution->pendingOutput.left(newline).trimmed();
            execution->pendingOutput.remove(0, newline + 1);
            // "-progress" reports the output time in microseconds as "out_time_us=…".
            if (line.startsWith("out_time_us=") && execution->statistics) {
                bool ok = false;
                qint64 microseconds = line.mid(12).toLongLong(&ok);
                if (ok) execution->statistics(double(microseconds) / 1000.0);
            }
        }
    });
    connect(process, &QProcess::readyReadStandardError, this, [this, id] {
        Execution* execution = m_executions.value(id);
        if (!execution) return;
        execution->errors += execution->process->readAllStandardError();
        if (execution->errors.size() > keptErrorBytes)
            execution->errors = execution->errors.right(keptErrorBytes);
    });
    connect(process, &QProcess::finished, this, [this, id](int exitCode, QProcess::ExitStatus status) {
        finish(id, ReturnCode { status == QProcess::NormalExit, exitCode });
    });
    connect(process, &QProcess::errorOccurred, this, [this, id](QProcess::ProcessError error) {
        // Only a failed start has no "finished" to follow.
        if (error == QProcess::FailedToStart) finish(id, ReturnCode { false, -1 });
    });

    QStringList withProgress { QStringLiteral("-progress"), QStringLiteral("pipe:1") };
    withProgress += arguments;
    static const QProcessEnvironment environment = ffmpegEnvironment();
    process->setProcessEnvironment(environment);
    process->start(m_ffmpeg, withProgress, QIODevice::ReadWrite);
    // FFmpeg reads commands from its input; give it none.
    process->closeWriteChannel();
    return id;
}

void FFmpegRunner::finish(std::int64_t executionId, ReturnCode code)
{
    Execution* execution = m_executions.value(executionId);
    if (!execution || execution->finished) return;
    execution->finished = true;
    m_executions.remove(executionId);
    execution->errors += execution->process->readAllStandardError();
    m_finishedErrors.insert(executionId, QString::fromUtf8(execution->errors.right(keptErrorBytes)));
    execution->process->deleteLater();
    Completion completion = std::move(execution->completion);
    delete execution;
    // Delivered from the event loop so that a caller never sees its completion inside `execute`.
    QTimer::singleShot(0, this, [completion, executionId, code] {
        if (completion) completion(executionId, code);
    });
}

QCoro::Task<ReturnCode> FFmpegRunner::run(QStringList arguments, Statistics statistics)
{
    ReturnCode code;
    Suspend waiting { [&](std::coroutine_handle<> resume) {
        execute(
            arguments,
            [&code, resume](std::int64_t, ReturnCode result) {
                code = result;
                resume.resume();
            },
            statistics);
    } };
    co_await waiting;
    co_return code;
}

void FFmpegRunner::cancel(std::int64_t executionId)
{
    Execution* execution = m_executions.value(executionId);
    if (!execution) return;
    QPointer<QProcess> process = execution->process;
    if (process->state() == QProcess::NotRunning) {
        finish(executionId, ReturnCode { false, -1 });
        return;
    }
    process->terminate();
    QTimer::singleShot(terminateGraceMs, process, [process] {
        if (process && process->state() != QProcess::NotRunning) process->kill();
    });
}

QString FFmpegRunner::errorOutput(std::int64_t executionId) const
{
    if (const Execution* execution = m_executions.value(executionId))
        return QString::fromUtf8(execution->errors);
    return m_finishedErrors.value(executionId);
}

QCoro::Task<std::optional<Json>> FFmpegRunner::mediaInformation(QString file)
{
    QProcess process;
    QStringList arguments { "-v", "error", "-print_format", "json", "-show_format", "-show_streams",
        "-show_chapters",
        // "file:" keeps a name that begins with "-" or holds a colon from being read as anything else.
        "file:" + file };
    process.start(m_ffprobe, arguments);
    process.closeWriteChannel();
    // g++ 12 destroys an awaiter built inside the co_await expression twice: name it first.
    ProcessEnd end { process };
    if (!co_await end) co_return std::nullopt;
    QByteArray output = process.readAllStandardOutput();
    try {
        Json information = readJson(std::string_view(output.constData(), std::size_t(output.size())));
        if (!information.is_object()) co_return std::nullopt;
        co_return information;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QByteArray>> FFmpegRunner::videoPackets(QString file)
{
    QProcess process;
    process.start(m_ffprobe,
        { "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time,dts_time,flags", "-of",
            "csv=p=0", "file:" + file });
    process.closeWriteChannel();
    ProcessEnd end { process };
    if (!co_await end) co_return std::nullopt;
    co_return process.readAllStandardOutput();
}

QCoro::Task<QSet<QString>> FFmpegRunner::encoders()
{
    if (m_encoders) {
        // A copy: QCoro's co_return of an lvalue moves from it, which would empty the cache.
        QSet<QString> cached = *m_encoders;
        co_return cached;
    }
    QSet<QString> names;
    QProcess process;
    process.start(m_ffmpeg, { "-hide_banner", "-encoders" });
    process.closeWriteChannel();
    ProcessEnd end { process };
    if (co_await end) {
        // Lines look like " V....D libx265              libx265 H.265 / HEVC (codec hevc)".
        const auto lines = process.readAllStandardOutput().split('\n');
        bool table = false;
        for (const QByteArray& line : lines) {
            if (line.trimmed().startsWith("------")) {
                table = true;
                continue;
            }
            const auto fields = line.simplified().split(' ');
            if (table && fields.size() >= 2 && fields[0].size() == 6)
                names.insert(QString::fromUtf8(fields[1]));
        }
    }
    m_encoders = names;
    co_return names;
}

} // namespace reelwick
