// What the timeline draws inside its shots: pictures across each medium (the host's preview
// pictures, taken at the middles of equal slices of the medium) and a waveform of its sound (peaks
// every 20 ms). Both are made once per medium in the background, one medium at a time, and kept in
// a folder beside the project (when the project has one) so the next opening finds them ready.
#pragma once

#include "model/timeline.h"
#include "platform/serial_queue.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace reelwick {

class FFmpegRunner;
class Messenger;

struct MediumPreview {
    std::vector<QImage> pictures; // at the middles of equal slices of the medium
    std::vector<std::uint8_t> peaks; // loudest sample of each 20 ms, 0–255
    bool picturesDone = false;
    bool peaksDone = false;
};

// Peaks of each `samplesPerPeak` 16-bit mono samples, scaled to 0–255.
std::vector<std::uint8_t> soundPeaks(const QByteArray& samples, int samplesPerPeak);

class TimelinePreviews : public QObject {
    Q_OBJECT
public:
    static constexpr int peaksPerSecond = 50;

    TimelinePreviews(Messenger& messenger, FFmpegRunner& runner, QObject* parent = nullptr);

    // The folder that keeps what was made, and the folder whose media it is kept for (previews of a
    // medium elsewhere are made again next time).
    void setFolders(QString cacheFolder, QString mediaFolder);

    // What is ready for `medium` so far; asks for the rest unless it is on its way.
    const MediumPreview* preview(const MediumRef& medium);
    // Waits until nothing is being made (for tests and benchmarks).
    QCoro::Task<> settle();

signals:
    void changed();

private:
    struct Entry {
        std::weak_ptr<Medium> medium;
        MediumPreview preview;
        std::vector<QByteArray> jpegs; // as the host made them, for the folder
        bool kept = false; // in the folder beside the project
    };

    QCoro::Task<> make(MediumRef medium);
    QString cacheBase(const Medium& medium) const;
    // Writes what is made for a medium beside the project once the medium is the project's own copy.
    void keep(const Medium& medium, Entry& entry);

    Messenger& m_messenger;
    FFmpegRunner& m_runner;
    QString m_cacheFolder;
    QString m_mediaFolder;
    std::map<const Medium*, Entry> m_previews;
    SerialQueue m_queue;
};

} // namespace reelwick
