/*
 * Writes the FFmpeg filter graph of a render as text, piece by piece. The constructor settles what
 * the pieces share: canvas size, pixel format, length and stereo pairs. Pictures go through
 * `segment` for a run of canvas frames, through `mixed` where two segments blend, then `composed`
 * strings the runs together and `grade` colours a labelled picture. Sounds come from `sound` as a
 * chain without an output label, so that `placed`, which starts with a comma, can be appended. The
 * labels passed in must match those written by the piece before.
 */
#include "render/filter_graph.h"

#include "core/numbers.h"
#include "core/time.h"
#include "model/movie_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace reelwick {

namespace {

// Microseconds in a stream's time base, rounded as FFmpeg rounds them (halves away from zero).
std::int64_t inTimeBase(std::int64_t microseconds, std::int64_t num, std::int64_t den)
{
    // 128 bits hold the product of a long time and a fine time base. At 1/90000, 40,000 µs are
    // 3600 ticks. Negative times are mirrored because integer division cuts towards zero: at
    // 1/1000, -500 µs gives -1, as 500 gives 1.
    const __int128 b = den, c = __int128(num) * 1000000, half = c / 2, a = microseconds;
    return std::int64_t(a >= 0 ? (a * b + half) / c : -((-a * b + half) / c));
}

std::string fixed8(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.8f", value);
    return text;
}

// Whether a pixel format carries transparency: "rgba", "ya8", "yuva420p", "gbrap", a palette.
bool hasAlpha(const std::string& pixel)
{
    // Matched anywhere in the name, so "yuva420p10le" and "gbrap16le" count too.
    static const char* const marks[] = { "rgba", "argb", "bgra", "abgr", "ya8", "ya16", "yuva", "gbrap", "pal8" };
    for (const char* mark : marks)
        if (pixel.find(mark) != std::string::npos) return true;
    return false;
}

} // namespace

// Where to start reading so that the shot's first frame can be decoded. Key frames are chosen by
// presentation time but the answer is a decoding time, relative to the stream's start and no later
// than the shot's source. With a start of 0 and a source at 5,000,000, a key frame shown at
// 4,000,000 and decoded at 3,920,000 gives 3,920,000. -1 means that no such point lies past the
// beginning.
std::int64_t pictureSeek(const Shot& shot, const SourceProbe& probe)
{
    if (probe.seeksToKeyFrames || probe.keyFrames.empty() || probe.timeBaseNum <= 0) return shot.source;
    const std::int64_t at = shot.source + probe.startTime;
    std::int64_t seek = 0;
    for (const auto& [pts, dts] : probe.keyFrames)
        if (pts <= at) seek = std::max(seek, dts - probe.startTime);
    return seek > 0 ? std::min(seek, shot.source) : -1;
}

GraphBasics::GraphBasics(const EditTimeline& t, const ProbeMap& p)
    : timeline(t)
    , probes(p)
{
    // One medium deeper than 8 bits lifts the whole graph to 10, so all segments share a format
    // when they are joined.
    for (const auto& [medium, probe] : probes)
        tenBit = tenBit || probe.depth > 8;
    pixfmt = tenBit ? "yuv420p10le" : "yuv420p";
    W = std::to_string(timeline.width);
    H = std::to_string(timeline.height);
    total = secondsText(timeline.duration());
    pairs = stereoPairs(timeline);
}

// Writes exactly `to - from` frames, numbered from 0, whatever the source delivers; joining and
// blending rely on that count.
std::string GraphBasics::segment(std::int64_t from, std::int64_t to, const Shot* shot, const std::string& input,
    const std::string& label) const
{
    const std::string frames = std::to_string(to - from);
    const std::string black = "color=c=black:s=" + W + "x" + H + ":r=" + rateText(timeline.fps)
        + ",format=" + pixfmt + ",trim=end_frame=" + frames;
    if (!shot) return black + "[" + label + "]";
    const Medium& medium = *shot->medium;
    if (medium.kind == MediumKind::colour) {
        char hex[16];
        // The shift drops the alpha byte: 0xff8000ff becomes 0xff8000.
        std::snprintf(hex, sizeof hex, "0x%06x", unsigned(medium.colour >> 8));
        return "color=c=" + std::string(hex) + ":s=" + W + "x" + H + ":r=" + rateText(timeline.fps) + ",format="
            + pixfmt + ",trim=end_frame=" + frames + ",setpts=N[" + label + "]";
    }
    // A picture fitted into the canvas, as every shot is.
    const std::string fit = "scale=w=" + W + ":h=" + H + ":force_original_aspect_ratio=decrease:force_divisible_by=2";
    // Centres the fitted picture: 640 × 480 on 1920 × 1080 becomes 1440 × 1080 with 240 black
    // columns on each side.
    const std::string pad = ",pad=" + W + ":" + H + ":(ow-iw)/2:(oh-ih)/2,setsar=1,format=" + pixfmt;
    if (medium.kind == MediumKind::still) {
        // The one picture, fitted once, then repeated: it is decoded and scaled once however long
        // the shot is. One with transparent parts (a logo) is laid on black, so they show black.
        const std::string held = ",trim=end_frame=1,loop=loop=" + std::to_string(to - from - 1) + ":size=1:start=0,setpts=N[" + label + "]";
        if (!hasAlpha(probes.at(shot->medium).pixel)) return "[" + input + ":v:0]" + fit + pad + held;
        return "[" + input + ":v:0]" + fit + ",setsar=1[" + label + "still];color=c=black:s=" + W + "x" + H + ":r="
            + rateText(timeline.fps) + ",trim=end_frame=1[" + label + "ground];[" + label + "ground][" + label
            + "still]overlay=x=(W-w)/2:y=(H-h)/2:format=auto,format=" + pixfmt + held;
    }
    // Times are divided by the speed and moved to the shot's place: at rate 2, a frame one second
    // in shows half a second after the start. Rounding up keeps a frame from showing early: at 25
    // fps, one due at 50 ms lands on canvas frame 2. After `fps` a tick is one frame, so the trim
    // takes canvas frame numbers. The last frame is repeated if the source runs short, and the
    // black behind it covers a source that gave no frame at all.
    const double rate = double(shot->span) / double(shot->length);
    return "[" + input + ":v:0]" + sourceTrim(*shot) + ",setpts=(PTS-STARTPTS)/" + formatReal(rate) + "+"
        + secondsText(shot->start) + "/TB," + fit + pad + ",fps=fps=" + rateText(timeline.fps)
        + ":round=up,trim=start_pts=" + std::to_string(from) + ":end_pts=" + std::to_string(to)
        + ",tpad=stop=-1:stop_mode=clone[" + label + "shot];" + black + "[" + label + "black];[" + label
        + "shot][" + label + "black]concat=n=2:v=1:a=0,trim=end_frame=" + frames + ",setpts=N[" + label
        + "]";
}

std::string GraphBasics::sourceTrim(const Shot& shot) const
{
    const SourceProbe& probe = probes.at(shot.medium);
    const std::int64_t seek = pictureSeek(shot, probe);
    // The input already begins at the shot's first frame, so its own length is enough.
    if (seek == shot.source) return "trim=start=" + secondsText(0) + ":end=" + secondsText(shot.span);
    const auto ticks = [&probe](std::int64_t microseconds) {
        return inTimeBase(microseconds, probe.timeBaseNum, probe.timeBaseDen);
    };
    // Each position is rounded to ticks before subtracting, as the stream's own stamps are, so the
    // cut falls on a frame's stamp. With a start of 0 at 1/90000, source 5,000,000 and seek
    // 3,920,000 give 450000 - 352800 = 97200.
    const std::int64_t first = ticks(shot.source + probe.startTime) - ticks(seek + probe.startTime);
    return "trim=start_pts=" + std::to_string(first)
        + ":end_pts=" + std::to_string(first + ticks(shot.span));
}

std::string GraphBasics::composed(const std::string& labels, std::size_t count, std::int64_t from) const
{
    // The time base is one frame long (1001/30000 at 29.97), so the stamps are canvas frame
    // numbers starting at `from`.
    const auto [num, den] = rationalRate(timeline.fps);
    return labels + "concat=n=" + std::to_string(count) + ":v=1:a=0,settb=" + std::to_string(den) + "/"
        + std::to_string(num) + ",setpts=N+" + std::to_string(from) + "[composed]";
}

std::string GraphBasics::mixed(const std::string& shown, const std::string& other, const PictureMix& mix,
    std::int64_t from, std::int64_t to, const std::string& label) const
{
    // The blend filter counts the run's frames from 1.
    const std::string progress = "(N+" + std::to_string(from - mix.start + mix.shift - 1) + ")/" + std::to_string(mix.length);
    // The weight belongs to `other`: it grows when the mix goes towards it and shrinks otherwise.
    // With `from` 110, start 100, shift 0 and length 20, the first frame gets (1+9)/20, one half.
    const std::string weight = mix.towards ? progress : "(1-" + progress + ")";
    // Held to the run's frames: the blend would otherwise repeat a last frame while waiting on the end
    // of the other input.
    return "[" + shown + "][" + other + "]blend=all_expr='A*(1-" + weight + ")+B*" + weight
        + "':shortest=1,trim=end_frame=" + std::to_string(to - from) + ",setpts=N[" + label + "]";
}

std::string GraphBasics::sound(const Lane& lane, const Shot& shot, const std::string& input, const Shot* original) const
{
    const SourceProbe& probe = probes.at(shot.medium);
    const double rate = double(shot.span) / double(shot.length);
    // `channel` picks the source's sound: one side of a stereo pair, another audio stream, or
    // one channel of the first stream; channel 1 alone is the first stream.
    std::string stream = "a:0";
    std::string pick;
    // Pairs are found by the shot's address, so a changed copy must come with its `original`.
    const auto side = pairs.find(original ? original : &shot);
    if (lane.audio && side == pairs.end() && shot.channel > 1) {
        // Separate streams win over channels. Channel 3 is stream a:2 if there are three or more,
        // else the third channel of the first stream, sent to both sides before the stereo
        // conversion could mix it away; with neither, the first stream plays.
        if (probe.audioStreams >= shot.channel)
            stream = "a:" + std::to_string(shot.channel - 1);
        else if (probe.channels >= shot.channel)
            pick = "pan=stereo|c0=c" + std::to_string(shot.channel - 1) + "|c1=c"
                + std::to_string(shot.channel - 1) + ",";
    }
    std::string filters = "[" + input + ":" + stream + "]" + pick + "atrim=start=" + secondsText(0)
        + ":end=" + secondsText(shot.span) + ",asetpts=PTS-STARTPTS";
    if (std::fabs(rate - 1) > 0.00001) filters += "," + _tempo(rate);
    filters += ",aresample=48000,aformat=sample_fmts=fltp:channel_layouts=stereo";
    // The side not named in `pan` is silent.
    if (side != pairs.end()) filters += side->second == 0 ? ",pan=stereo|c0=c0" : ",pan=stereo|c1=c1";
    filters += ",volume=" + formatReal(shot.volume);
    // Equal power keeps a cross-fade as loud as its shots (a quarter sine each way); linear halves it
    // at its middle.
    auto curve = [](FadeCurve shape) { return shape == FadeCurve::equalPower ? "qsin" : "tri"; };
    // Follows the tempo change, so fades are measured in timeline time.
    if (shot.fadeIn.length > 0)
        filters += ",afade=t=in:st=0:d=" + secondsText(shot.fadeIn.length) + ":curve=" + curve(shot.fadeIn.curve);
    if (shot.fadeOut.length > 0)
        filters += ",afade=t=out:st=" + secondsText(shot.length - shot.fadeOut.length) + ":d="
            + secondsText(shot.fadeOut.length) + ":curve=" + curve(shot.fadeOut.curve);
    return filters + ",atrim=duration=" + secondsText(shot.length);
}

std::string GraphBasics::grade(const std::string& under) const
{
    const ColorMatrix m = colorMatrix(timeline.grade);
    const char letters[3] = { 'r', 'g', 'b' };
    std::string mixer;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            mixer += std::string(mixer.empty() ? "" : ":") + letters[i] + letters[j] + "="
                + formatReal(m[std::size_t(5 * i + j)]);
        // An opaque picture's alpha is 1, so its coefficient serves as the constant: an offset of
        // 51 on the 0 to 255 scale adds 0.2.
        mixer += std::string(":") + letters[i]
            + "a=" + formatReal(m[std::size_t(5 * i + 3)] + m[std::size_t(5 * i + 4)] / 255);
    }
    return "[" + under + "]format=gbrap16le,colorchannelmixer=" + mixer + ",format=" + pixfmt
        + "[graded]";
}

std::int64_t sampleAt(std::int64_t microseconds)
{
    return *roundedInt64(double(microseconds) * 48000.0 / 1000000.0);
}

std::int64_t totalSamples(const EditTimeline& timeline)
{
    const std::int64_t total = timeline.duration();
    // Whole milliseconds and the rest are converted apart, in integers, rounding only the rest:
    // 1,000,500 µs gives 48000 + 24 samples.
    return total / 1000 * 48 + (total % 1000 * 48 + 500) / 1000;
}

// Fits a sound beginning at sample `first` into a window of `length` samples from `from`. A later
// sound is delayed on all channels, an earlier one loses its head: first 0 and from 4800 cut 4800
// samples. Padding, then trimming, makes the length exact either way.
std::string placed(std::int64_t first, std::int64_t from, std::int64_t length)
{
    const std::string n = std::to_string(length);
    return (first >= from ? ",adelay=" + std::to_string(first - from) + "S:all=1"
                          : ",atrim=start_sample=" + std::to_string(from - first))
        + ",apad=whole_len=" + n + ",atrim=end_sample=" + n;
}

std::string joined(const std::vector<std::string>& chains)
{
    std::string graph;
    for (const auto& chain : chains)
        graph += (graph.empty() ? "" : ";") + chain;
    return graph;
}

// Splits the speed into steps from 0.5 to 2, the range where `atempo` works without skipping
// samples: 5 becomes 2, 2, 1.25 and 0.2 becomes 0.5, 0.5, 0.8. The factor must be above zero, as
// doubling has to bring it up to 0.5.
std::string _tempo(double factor)
{
    std::vector<double> parts;
    while (factor > 2) {
        parts.push_back(2.0);
        factor /= 2;
    }
    while (factor < 0.5) {
        parts.push_back(0.5);
        factor *= 2;
    }
    parts.push_back(factor);
    std::string text;
    for (double part : parts)
        text += (text.empty() ? "" : ",") + std::string("atempo=") + fixed8(part);
    return text;
}

} // namespace reelwick
