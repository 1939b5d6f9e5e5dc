// Runs the installed `ffmpeg` and `ffprobe` programs: argument lists (never a shell), a completion
// that comes exactly once however the process ends, progress statistics, cancel by execution id,
// the media information of a file, and the encoders the installed build offers.
#pragma once

#include "core/json.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QProcess;

namespace reelwick {

struct ReturnCode {
    bool normalExit = false;
    int exitStatus = -1;
    bool isSuccess() const { return normalExit && exitStatus == 0; }
};

class FFmpegRunner : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(std::int64_t executionId, ReturnCode code)>;
    // The output time reached so far, in milliseconds.
    using Statistics = std::function<void(double outputMilliseconds)>;

    explicit FFmpegRunner(QString ffmpeg = QStringLiteral("ffmpeg"),
        QString ffprobe = QStringLiteral("ffprobe"), QObject* parent = nullptr);
    ~FFmpegRunner() override;

    // Starts `ffmpeg` with the arguments as given (plus "-progress pipe:1" in front, for the
    // statistics) and returns the execution id at once. A program that cannot start completes with
    // a non-success code.
    std::int64_t execute(const QStringList& arguments, Completion completion, Statistics statistics = {});

    // Runs to the end and gives the return code.
    QCoro::Task<ReturnCode> run(QStringList arguments, Statistics statistics = {});

    // Stops an execution; its completion still comes, with a non-success code.
    void cancel(std::int64_t executionId);

    // The last lines FFmpeg wrote to its error output, for diagnostics.
    QString errorOutput(std::int64_t executionId) const;

    // ffprobe's JSON description of a file (format, streams, chapters), or nothing when the file
    // cannot be read.
    QCoro::Task<std::optional<Json>> mediaInformation(QString file);

    // ffprobe's list of the packets of a file's first video stream, one "pts_time,dts_time,flags"
    // line each, read without decoding; nothing when the file cannot be read.
    QCoro::Task<std::optional<QByteArray>> videoPackets(QString file);

    // Names of the encoders the installed ffmpeg offers; asked once per runner.
    QCoro::Task<QSet<QString>> encoders();

private:
    struct Execution;
    void finish(std::int64_t executionId, ReturnCode code);

    QString m_ffmpeg;
    QString m_ffprobe;
    std::int64_t m_nextId = 1;
    QHash<std::int64_t, Execution*> m_executions;
    QHash<std::int64_t, QString> m_finishedErrors;
    std::optional<QSet<QString>> m_encoders;
};

} // namespace reelwick
