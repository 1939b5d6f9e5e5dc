// The render dialog's controller: format, size, frame rate and quality choices, then the export of
// the timeline to a file the user picks, with progress and cancel. The QML view only binds to it.
#pragma once

#include "render/render.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <qcoro/qcorotask.h>

namespace reelwick {

class FFmpegRunner;
class FilePanels;
class LocalRender;
class Messenger;
class Navigator;

class RenderDialog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened with showRender")
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QStringList formats READ formats CONSTANT)
    Q_PROPERTY(int formatIndex READ formatIndex WRITE setFormatIndex NOTIFY choicesChanged)
    Q_PROPERTY(QString description READ description NOTIFY choicesChanged)
    Q_PROPERTY(QStringList resolutions READ resolutions NOTIFY textsChanged)
    Q_PROPERTY(int resolutionIndex READ resolutionIndex WRITE setResolutionIndex NOTIFY choicesChanged)
    Q_PROPERTY(QStringList frameRates READ frameRates NOTIFY textsChanged)
    Q_PROPERTY(int frameRateIndex READ frameRateIndex WRITE setFrameRateIndex NOTIFY choicesChanged)
    Q_PROPERTY(bool quality READ quality WRITE setQuality NOTIFY choicesChanged)
    Q_PROPERTY(bool qualityVisible READ qualityVisible NOTIFY choicesChanged)
    // The format has pictures: its size and rate can be chosen.
    Q_PROPERTY(bool picturesVisible READ picturesVisible NOTIFY choicesChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)

public:
    RenderDialog(EditTimeline timeline, RenderFormat initial, Messenger& messenger, FFmpegRunner& runner,
        FilePanels& panels, QObject* parent = nullptr);

    QString title() const;
    QStringList formats() const;
    int formatIndex() const { return int(m_format); }
    void setFormatIndex(int index);
    QString description() const;
    QStringList resolutions() const;
    int resolutionIndex() const;
    void setResolutionIndex(int index);
    QStringList frameRates() const;
    int frameRateIndex() const;
    void setFrameRateIndex(int index);
    bool quality() const { return m_quality; }
    void setQuality(bool quality);
    bool qualityVisible() const { return m_format != RenderFormat::archive && m_format != RenderFormat::flac; }
    bool picturesVisible() const { return m_format != RenderFormat::flac; }
    bool busy() const { return m_busy; }
    double progress() const { return m_progress; }
    QString message() const { return m_message; }

    std::optional<std::int64_t> shortSide() const { return m_shortSide; }
    std::optional<double> frameRateChoice() const { return m_frameRate; }

    Q_INVOKABLE void exportVideo();
    // Cancels a running render; closes the dialog when idle.
    Q_INVOKABLE void cancel();

    // The page's view shows the dialog and lets go of it; the dialog outlives a view that is still
    // leaving the screen.
    Q_INVOKABLE void viewAttached() { m_viewShown = true; }
    Q_INVOKABLE void viewGone();
    // Goes once both its page has closed and its view is gone.
    void release();

    // Shown progress moves in steps of more than 0.005.
    void showProgress(double value);

signals:
    void textsChanged();
    void choicesChanged();
    void stateChanged();
    void progressChanged();
    void closed(bool rendered);

private:
    QCoro::Task<> runExport();
    std::vector<std::int64_t> sideChoices() const;
    std::vector<int> rateChoices() const;

    EditTimeline m_timeline;
    RenderFormat m_format;
    Messenger& m_messenger;
    FFmpegRunner& m_runner;
    FilePanels& m_panels;
    std::optional<std::int64_t> m_shortSide;
    std::optional<double> m_frameRate;
    bool m_quality = true;
    bool m_busy = false;
    double m_progress = 0;
    QString m_message;
    QPointer<LocalRender> m_job;
    bool m_viewShown = false;
    bool m_released = false;
};

// Shows the dialog over the navigator's top page; true when a file was rendered and moved into place.
QCoro::Task<bool> showRender(Navigator& navigator, const EditTimeline& timeline, Messenger& messenger,
    FFmpegRunner& runner, FilePanels& panels, RenderFormat initial = RenderFormat::hevc);

} // namespace reelwick
