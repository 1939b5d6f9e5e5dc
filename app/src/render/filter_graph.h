// The pieces of FFmpeg filter graphs a render is built from: each shot's pictures fitted into the
// canvas at its time, its sound at its speed and volume placed in the mix, and the grade.
#pragma once

#include "model/timeline.h"
#include "model/picture_runs.h"
#include "render/probe.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace reelwick {

// Where an input of a shot's pictures begins, in microseconds of its source (as the shot's
// `source`): the shot's own start in a container that seeks to key frames; elsewhere the decoding
// time of the last key frame at or before it, so that the decoder begins on a key frame and the
// graph drops the pictures before the shot. A decoder started between key frames would give the
// shot's first pictures late or not at all. From the very beginning it is -1 µs: FFmpeg counts an
// MPEG-TS read from 0 with its sound unused from its first picture instead of its start.
std::int64_t pictureSeek(const Shot& shot, const SourceProbe& probe);

// What every graph of a timeline shares: its size, pixel format, total length and stereo pairs.
struct GraphBasics {
    const EditTimeline& timeline;
    const ProbeMap& probes;
    bool tenBit = false;
    std::string pixfmt, W, H, total;
    std::map<const Shot*, int> pairs;

    GraphBasics(const EditTimeline& t, const ProbeMap& p);

    // The canvas frames [from, to) of a segment, from `input` for a shot. Each frame shows the
    // shot's latest picture at or before the frame's time (the shot fitted into the frame and
    // placed at its time on the timeline), and its last picture to its end; black without a shot,
    // and black where the source has no picture for the shot at all (it lies past the end of the
    // source's pictures), so that every later frame keeps its time.
    // Every segment is exactly to - from frames in the canvas format, numbered from 0.
    std::string segment(std::int64_t from, std::int64_t to, const Shot* shot, const std::string& input,
        const std::string& label) const;

    // Keeps the shot's span of what its input of pictures gives: from the shot's start (the input's
    // first picture, or the first at or after the start when the input begins at an earlier key
    // frame) to its end, as an input seeked to the shot's start would keep them.
    std::string sourceTrim(const Shot& shot) const;

    // The segments one after another, as canvas frames numbered from `from`.
    std::string composed(const std::string& labels, std::size_t count, std::int64_t from) const;

    bool sounds(const Shot& shot) const { return probes.at(shot.medium).audio && shot.volume > 0; }

    // The shot's sound from its first sample, at its speed and volume, "length" long, faded in and
    // out as it says; what places it on the timeline is added by the caller. `original` is the
    // timeline's own shot where `shot` is one made from it to be heard (a side of a stereo pair is
    // known by it).
    std::string sound(const Lane& lane, const Shot& shot, const std::string& input, const Shot* original = nullptr) const;

    // The run [from, to) of `shown` mixed with `other` (both segments of that run), weighed as `mix`
    // says for each frame.
    std::string mixed(const std::string& shown, const std::string& other, const PictureMix& mix, std::int64_t from,
        std::int64_t to, const std::string& label) const;

    // The offset rides in the alpha column on frames with an opaque alpha, so it is summed with the
    // matrix before the one clamp at the end; a separate step after the mixer would clamp first and
    // turn highlights grey.
    std::string grade(const std::string& under) const;
};

// The sample of the 48 kHz mix at a time.
std::int64_t sampleAt(std::int64_t microseconds);
// The samples of the mix: the timeline's duration at 48 kHz, rounded as FFmpeg rounds it.
std::int64_t totalSamples(const EditTimeline& timeline);
// Places a shot's sound that begins at sample `first` of the timeline into a mix of `length` samples
// from sample `from`. Every input of the mix is exactly as long as the mix: the mixer then never sees
// one input end before the others, which can cost the ending input its last samples.
std::string placed(std::int64_t first, std::int64_t from, std::int64_t length);

// Filter chains joined into one graph.
std::string joined(const std::vector<std::string>& chains);

// One or more comma-separated atempo filters for a speed factor.
std::string _tempo(double factor);

} // namespace reelwick
