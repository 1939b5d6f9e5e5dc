// One render job (probe every source, build the arguments, run FFmpeg, report progress, check the
// result; cancellable at any moment) and the export around it: render into a staging folder beside
// the chosen file, then move the file into place.
#pragma once

#include "render/render.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace reelwick {

class FFmpegRunner;
class Messenger;

extern const char* const savingCancelledMessage; // "Сохранение отменено."
// A sequence whose frames are not all there: its name, how many are missing, the first of them.
extern const char* const missingFramesMessage;

QCoro::Task<SourceProbe> probeSource(FFmpegRunner& runner, QString file);

class LocalRender : public QObject {
    Q_OBJECT
public:
    explicit LocalRender(FFmpegRunner& runner, QObject* parent = nullptr);

    // Completes when the output file exists and is not empty; otherwise throws FormatError
    // ("Сохранение отменено." after a cancel).
    QCoro::Task<> run(const EditTimeline& timeline, RenderFormat format, bool quality, QString file,
        std::function<void(double)> onProgress);
    void cancel();

    bool cancelled() const { return m_cancelled; }
    // How many shots one FFmpeg process may take up; tests make pieces small.
    void setPieceLimits(PieceLimits limits) { m_limits = limits; }

private:
    // Runs one FFmpeg command to its end; true when it succeeded.
    QCoro::Task<bool> step(QStringList arguments, std::function<void(double)> statistics);
    // Runs commands one after another, `afterEach` with the index of every one that succeeded, until
    // one fails or the render stops; true when all succeeded. What `afterEach` throws comes out of the
    // task.
    QCoro::Task<bool> runInOrder(
        std::vector<QStringList> commands, std::function<void(std::size_t)> afterEach);
    // Stops every running command of this render, the encoder too, without counting as the user's
    // cancel.
    void stopRunning();

    FFmpegRunner& m_runner;
    QSet<std::int64_t> m_running; // commands started by `step` that have not ended
    // The encoder of a render in pieces while it runs; apart from `m_running`, as it outlives the
    // pieces it reads.
    std::optional<std::int64_t> m_encoderId;
    PieceLimits m_limits;
    bool m_cancelled = false;
    bool m_stopping = false; // one part of a render in pieces failed: the others stop too
};

// The file extension and save-panel label of a format.
struct RenderFormatInfo {
    const char* extension;
    const char* label;
};
RenderFormatInfo renderFormatInfo(RenderFormat format);

// Renders into a staging folder and moves the file to `chosenPath`; the staging folder is removed in
// every case. `started` receives the job so that a Cancel button can reach it.
QCoro::Task<> renderToFile(Messenger& messenger, FFmpegRunner& runner, const EditTimeline& timeline,
    RenderFormat format, bool quality, std::optional<double> fps, std::optional<std::int64_t> shortSide,
    QString chosenPath, std::function<void(double)> onProgress,
    std::function<void(LocalRender*)> started = {});

} // namespace reelwick
