#include "playback/playback_plan.h"

#include "core/time.h"
#include "model/picture_runs.h"
#include "model/timeline_frames.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

namespace reelwick {

namespace {

// Needs a non-zero length: sounds are filtered for it, and an empty shot covers no frame, so no
// run holds it.
double speedOf(const Shot& shot) { return double(shot.span) / double(shot.length); }

// The frame's time on the canvas, exactly, rounded to the nearest microsecond.
std::int64_t frameStart(std::int64_t frame, std::int64_t num, std::int64_t den)
{
    const __int128 scaled = __int128(frame) * den * 1000000;
    // Adding half the divisor rounds to nearest: frame 1 at 30000/1001 is 33366.67, so 33367.
    return std::int64_t((scaled * 2 + num) / (2 * num));
}

// A shot's picture: its file, or its colour, or its numbered frames; at its speed.
PlaybackClip pictureOf(const Shot& shot, double fps)
{
    PlaybackClip clip;
    if (shot.medium->kind == MediumKind::colour)
        clip.colour = shot.medium->colour;
    else
        clip.file = *shot.medium->file;
    if (shot.medium->kind == MediumKind::sequence) {
        PlaybackFrames frames { shot.medium->firstFrame, shot.medium->frameCount };
        std::tie(frames.rateNum, frames.rateDen) = rationalRate(shot.medium->fps > 0 ? shot.medium->fps : fps);
        clip.frames = frames;
    }
    clip.speed = speedOf(shot);
    return clip;
}

// Whether `next` shows what `clip` would show on from its end: the same picture at the same speed,
// its source going on within a millisecond (a colour has no time of its own).
bool continues(const PlaybackClip& clip, const PlaybackClip& next)
{
    return clip.file == next.file && clip.colour == next.colour && clip.frames == next.frames
        && std::abs(clip.speed - next.speed) < 1e-9 && clip.start + clip.length == next.start
        && (clip.colour || std::llabs(clip.source + std::llround(double(clip.length) * clip.speed) - next.source) <= 1000);
}

// Opacity over canvas frames [from, to), going straight from `first` at the first to `final` at the
// last, each frame's held to its end: a picture whose time the engine moved within its frame (as it
// does to the first one after a seek) keeps its frame's opacity.
std::vector<PlaybackPoint> ramp(const std::function<std::int64_t(std::int64_t)>& at, std::int64_t from, std::int64_t to, double first, double final)
{
    if (first == final) return { { at(from), first }, { at(to) - 1, first } };
    std::vector<PlaybackPoint> points;
    for (std::int64_t frame = from; frame < to; ++frame) {
        const double value = to - from > 1 ? first + (final - first) * double(frame - from) / double(to - from - 1) : first;
        points.push_back({ at(frame), value });
        points.push_back({ at(frame + 1) - 1, value });
    }
    return points;
}

// The gain of a sound through its fades, as the render's fades shape it: straight, or along a
// quarter sine where the power is kept; a curve as points close enough to hear no difference.
std::vector<PlaybackPoint> soundEnvelope(const Shot& shot)
{
    if (shot.fadeIn.length <= 0 && shot.fadeOut.length <= 0) return {};
    const auto shape = [](FadeCurve curve, double along) {
        along = std::clamp(along, 0.0, 1.0);
        return curve == FadeCurve::equalPower ? std::sin(along * M_PI / 2) : along;
    };
    const std::int64_t end = shot.start + shot.length;
    const auto gain = [&](std::int64_t at) {
        double value = 1;
        if (shot.fadeIn.length > 0) value *= shape(shot.fadeIn.curve, double(at - shot.start) / double(shot.fadeIn.length));
        if (shot.fadeOut.length > 0) value *= shape(shot.fadeOut.curve, double(end - at) / double(shot.fadeOut.length));
        return value;
    };
    std::set<std::int64_t> moments { shot.start, end };
    const auto sample = [&](const Fade& fade, std::int64_t from) {
        const int steps = fade.curve == FadeCurve::equalPower ? 32 : 1;
        for (int i = 0; i <= steps; ++i)
            moments.insert(from + fade.length * i / steps);
    };
    if (shot.fadeIn.length > 0) sample(shot.fadeIn, shot.start);
    if (shot.fadeOut.length > 0) sample(shot.fadeOut, end - shot.fadeOut.length);
    std::vector<PlaybackPoint> points;
    for (std::int64_t at : moments)
        points.push_back({ at, gain(at) });
    return points;
}

} // namespace

PlaybackPlan playbackPlan(const EditTimeline& source)
{
    const EditTimeline timeline = exportTimeline(source, std::nullopt, std::nullopt);
    PlaybackPlan plan;
    plan.width = timeline.width;
    plan.height = timeline.height;
    std::tie(plan.rateNum, plan.rateDen) = rationalRate(timeline.fps);
    plan.duration = timeline.duration();
    const auto at = [&](std::int64_t frame) { return frameStart(frame, plan.rateNum, plan.rateDen); };

    // The clip of a shot over canvas frames [from, to), its opacity going from `first` at its
    // first frame to `last` at its last (none: given later); it continues the clip before it where
    // that shows the same picture up to here. Gives the clip's place in `clips`.
    auto place = [&](std::vector<PlaybackClip>& clips, const Shot& shot, std::int64_t from, std::int64_t to,
                     std::optional<std::pair<double, double>> opacity) {
        PlaybackClip clip = pictureOf(shot, timeline.fps);
        clip.start = at(from);
        clip.length = at(to) - clip.start;
        clip.source = shot.source + std::llround(double(std::max<std::int64_t>(clip.start - shot.start, 0)) * clip.speed);
        if (opacity) clip.envelope = ramp(at, from, to, opacity->first, opacity->second);
        for (auto before = clips.rbegin(); before != clips.rend(); ++before)
            if (continues(*before, clip)) {
                before->length = clip.start + clip.length - before->start;
                before->envelope.insert(before->envelope.end(), clip.envelope.begin(), clip.envelope.end());
                return std::size_t(clips.rend() - before - 1);
            }
        clips.push_back(std::move(clip));
        return clips.size() - 1;
    };

    // Over a dissolve's frames both shots play, one on a layer above the other; the upper one's
    // opacity follows its own weight in the mix, so that the engine's compositing of the two is the
    // render's mix. (The engine's own crossfade darkens the middle of the dissolve.)
    struct Dissolve {
        std::size_t outgoing, incoming;
        std::int64_t from, to; // canvas frames
        double first, final; // the incoming shot's weight at the first and the last
    };
    std::vector<Dissolve> dissolves;
    const std::int64_t frames = framesIn(plan.duration, timeline.fps);
    const std::vector<PictureRun> runs = pictureRuns(timeline, frames);
    for (const PictureRun& run : runs) {
        if (!run.shot || !isLocated(*run.shot->medium)) continue;
        if (!run.mix) {
            place(plan.pictures, *run.shot, run.from, run.to, std::pair { 1.0, 1.0 });
            continue;
        }
        const PictureMix& mix = *run.mix;
        const auto progress = [&](std::int64_t frame) { return std::clamp(double(frame - mix.start + mix.shift) / double(mix.length), 0.0, 1.0); };
        // What the shot's own weight is: it gives way to the colour, the other shot, or black.
        const auto shown = [&](std::int64_t frame) { return mix.towards ? 1 - progress(frame) : progress(frame); };
        if (mix.other && isLocated(*mix.other->medium)) {
            const std::size_t shot = place(plan.pictures, *run.shot, run.from, run.to, std::nullopt);
            const std::size_t other = place(plan.pictures, *mix.other, run.from, run.to, std::nullopt);
            // Before the cut the shown shot is the outgoing one, after it the incoming one.
            const auto [outgoing, incoming] = mix.towards ? std::pair { shot, other } : std::pair { other, shot };
            const double first = mix.towards ? progress(run.from) : shown(run.from);
            const double final = mix.towards ? progress(run.to - 1) : shown(run.to - 1);
            dissolves.push_back({ outgoing, incoming, run.from, run.to, first, final });
            continue;
        }
        // A fade or dip: the shot over black, or over the dip's colour.
        place(plan.pictures, *run.shot, run.from, run.to, std::pair { shown(run.from), shown(run.to - 1) });
        if ((mix.colour >> 8) != 0) {
            auto backdrop = std::make_shared<Medium>();
            backdrop->kind = MediumKind::colour;
            backdrop->colour = mix.colour;
            Shot plane;
            plane.medium = backdrop;
            plane.start = at(run.from);
            plane.length = plane.span = at(run.to) - plane.start;
            place(plan.backdrops, plane, run.from, run.to, std::pair { 1.0, 1.0 });
        }
    }
    // The shot a dissolve leads into lies on the other layer than the one it leads out of (the
    // dissolves come in time order, so the outgoing shot's layer is already its own); the upper one
    // fades (in, or out over the other).
    for (const Dissolve& dissolve : dissolves)
        plan.pictures[dissolve.incoming].layer = 1 - plan.pictures[dissolve.outgoing].layer;
    for (const Dissolve& dissolve : dissolves) {
        const bool incomingAbove = plan.pictures[dissolve.incoming].layer < plan.pictures[dissolve.outgoing].layer;
        PlaybackClip& upper = plan.pictures[incomingAbove ? dissolve.incoming : dissolve.outgoing];
        const auto points = incomingAbove ? ramp(at, dissolve.from, dissolve.to, dissolve.first, dissolve.final)
                                          : ramp(at, dissolve.from, dissolve.to, 1 - dissolve.first, 1 - dissolve.final);
        upper.envelope.insert(upper.envelope.end(), points.begin(), points.end());
    }
    for (std::vector<PlaybackClip>* clips : { &plan.pictures, &plan.backdrops }) {
        for (PlaybackClip& clip : *clips) {
            std::stable_sort(clip.envelope.begin(), clip.envelope.end(), [](const PlaybackPoint& x, const PlaybackPoint& y) { return x.at < y.at; });
            if (std::all_of(clip.envelope.begin(), clip.envelope.end(), [](const PlaybackPoint& point) { return point.value == 1; }))
                clip.envelope.clear();
        }
        std::stable_sort(clips->begin(), clips->end(), [](const PlaybackClip& x, const PlaybackClip& y) { return x.start < y.start; });
    }

    // Each sound, as the render hears it (run on and faded where it cross-fades), goes to the first
    // layer where it overlaps nothing.
    const auto pairs = stereoPairs(timeline);
    std::vector<HeardShot> heard = heardShots(timeline, [](const Shot& shot) {
        return shot.medium->file && shot.volume > 0 && shot.length > 0 && hasSound(*shot.medium);
    });
    std::stable_sort(heard.begin(), heard.end(), [](const HeardShot& a, const HeardShot& b) { return a.shot.start < b.shot.start; });
    std::vector<std::int64_t> layerEnds;
    for (const HeardShot& each : heard) {
        const Shot& shot = each.shot;
        PlaybackClip clip;
        clip.file = *shot.medium->file;
        clip.start = shot.start;
        clip.length = shot.length;
        clip.source = shot.source;
        clip.speed = speedOf(shot);
        clip.volume = shot.volume;
        clip.envelope = soundEnvelope(shot);
        if (const auto side = pairs.find(each.original); side != pairs.end())
            clip.side = side->second;
        else if (each.lane->audio)
            clip.channel = shot.channel;
        std::size_t layer = 0;
        while (layer < layerEnds.size() && layerEnds[layer] > shot.start)
            ++layer;
        if (layer == layerEnds.size()) {
            layerEnds.push_back(0);
            plan.sounds.emplace_back();
        }
        layerEnds[layer] = shot.start + shot.length;
        plan.sounds[layer].push_back(std::move(clip));
    }
    return plan;
}

std::pair<std::int64_t, std::int64_t> previewSize(
    std::int64_t width, std::int64_t height, std::int64_t maxWidth, std::int64_t maxHeight)
{
    if (width <= 0 || height <= 0) return { maxWidth, maxHeight };
    const double scale = std::min({ 1.0, double(maxWidth) / double(width), double(maxHeight) / double(height) });
    // 1080 × 1920 in 1280 × 720 scales to 405 × 720, then 406 × 720.
    auto even = [](double side) { return std::max<std::int64_t>(2, 2 * std::llround(side / 2)); };
    return { even(double(width) * scale), even(double(height) * scale) };
}

} // namespace reelwick
