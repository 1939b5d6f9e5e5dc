// Tiny media files made by the real ffmpeg from its test sources, for tests that need real video.
#pragma once

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace reelwick::testing {

struct MediaSpec {
    double seconds = 2;
    int width = 320;
    int height = 240;
    QString rate = "25";
    bool video = true;
    bool audio = true;
    // The picture: FFmpeg's moving test picture, or one colour ("red", "0x20c040").
    QString colour {};
    int tone = 440; // the sound: a sine at this many Hz
    // Pictures coded without loss at full chroma (yuv444p), for tests that read colours back.
    bool lossless = false;
    // Further output options (key frame spacing, a start offset, another preset), before the file.
    QStringList extra {};
};

inline void runFFmpeg(const QStringList& arguments)
{
    QProcess process;
    process.start("ffmpeg", QStringList { "-hide_banner", "-loglevel", "error", "-y" } + arguments);
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        throw std::runtime_error("ffmpeg failed: " + process.readAllStandardError().toStdString());
}

// Writes an H.264/AAC file (or only one of the two) to `path`; the container follows its extension,
// and so does the sound's codec where AAC does not fit it.
inline QString makeMedia(const QString& path, const MediaSpec& spec = {})
{
    QStringList arguments;
    const QString duration = QString::number(spec.seconds);
    const QString size = QString("size=%1x%2:rate=%3:duration=%4").arg(spec.width).arg(spec.height).arg(spec.rate, duration);
    if (spec.video)
        arguments << "-f" << "lavfi" << "-i"
                  << (spec.colour.isEmpty() ? "testsrc2=" + size : "color=c=" + spec.colour + ":" + size);
    if (spec.audio)
        arguments << "-f" << "lavfi" << "-i"
                  << QString("sine=frequency=%1:sample_rate=48000:duration=%2").arg(spec.tone).arg(duration);
    if (spec.video && spec.lossless)
        arguments << "-c:v" << "libx264" << "-qp" << "0" << "-pix_fmt" << "yuv444p";
    else if (spec.video)
        arguments << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-pix_fmt" << "yuv420p";
    // The sound's codec suits its container: PCM in WAV and AIFF, FLAC in FLAC, else AAC.
    const QString extension = QFileInfo(path).suffix().toLower();
    const QString soundCodec = extension == "wav" ? "pcm_s16le"
        : extension == "aif" || extension == "aiff" ? "pcm_s16be"
        : extension == "flac"                       ? "flac"
                                                    : "aac";
    if (spec.audio) arguments << "-c:a" << soundCodec;
    arguments << spec.extra << path;
    runFFmpeg(arguments);
    return path;
}

// One line per decoded frame, or per block of 4800 samples, of a file's first video ("v") or audio
// ("a") stream, in order: its size and the checksum of its content. The containers' own timestamps
// are left out: those of sound blocks are rounded to milliseconds and differ with the blocks' sizes.
inline QStringList decodedChecksums(const QString& file, const QString& stream)
{
    QProcess ffmpeg;
    QStringList arguments { "-hide_banner", "-loglevel", "error", "-i", file, "-map", "0:" + stream + ":0" };
    if (stream == "a")
        arguments << "-af"
                  << "asetnsamples=n=4800:p=0";
    ffmpeg.start("ffmpeg", arguments + QStringList { "-f", "framemd5", "-" });
    ffmpeg.waitForFinished(120000);
    QStringList lines;
    for (const QString& line : QString::fromUtf8(ffmpeg.readAllStandardOutput()).split('\n'))
        if (!line.startsWith('#') && !line.isEmpty()) lines << line.section(',', -2).simplified();
    return lines;
}

// ffprobe's description of a file (format and streams).
inline QJsonObject probe(const QString& file)
{
    QProcess ffprobe;
    ffprobe.start(
        "ffprobe", { "-v", "error", "-print_format", "json", "-show_format", "-show_streams", file });
    ffprobe.waitForFinished(60000);
    return QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
}

// The first stream of a codec type ("video", "audio"); empty when there is none.
inline QJsonObject firstStream(const QJsonObject& information, const QString& type)
{
    for (const auto& stream : information["streams"].toArray())
        if (stream.toObject()["codec_type"].toString() == type) return stream.toObject();
    return {};
}

} // namespace reelwick::testing
