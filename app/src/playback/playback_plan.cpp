#include "playback/playback_plan.h"

#include "core/time.h"
#include "model/timeline_frames.h"

#include <algorithm>
#include <cmath>

namespace reelwick {

namespace {

double speedOf(const Shot& shot) { return double(shot.span) / double(shot.length); }

// The frame's time on the canvas, exactly, rounded to the nearest microsecond.
std::int64_t frameStart(std::int64_t frame, std::int64_t num, std::int64_t den)
{
    const __int128 scaled = __int128(frame) * den * 1000000;
    return std::int64_t((scaled * 2 + num) / (2 * num));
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

    const std::int64_t frames = framesIn(plan.duration, timeline.fps);
    for (const PictureSegment& segment : pictureSegments(timeline, frames)) {
        if (!segment.shot || !isLocated(*segment.shot->medium)) continue;
        const Shot& shot = *segment.shot;
        PlaybackClip clip;
        if (shot.medium->kind == MediumKind::colour)
            clip.colour = shot.medium->colour;
        else
            clip.file = *shot.medium->file;
        if (shot.medium->kind == MediumKind::sequence) {
            PlaybackFrames frames { shot.medium->firstFrame, shot.medium->frameCount };
            std::tie(frames.rateNum, frames.rateDen) = rationalRate(shot.medium->fps > 0 ? shot.medium->fps : timeline.fps);
            clip.frames = frames;
        }
        clip.start = frameStart(segment.from, plan.rateNum, plan.rateDen);
        clip.length = frameStart(segment.to, plan.rateNum, plan.rateDen) - clip.start;
        clip.speed = speedOf(shot);
        // A run that begins after the shot's start shows its source from as far in.
        clip.source = shot.source + std::llround(double(std::max<std::int64_t>(clip.start - shot.start, 0)) * clip.speed);
        plan.pictures.push_back(std::move(clip));
    }

    const auto pairs = stereoPairs(timeline);
    // Each sound goes to the first layer where it overlaps nothing.
    std::vector<std::int64_t> layerEnds;
    std::vector<const Shot*> heard;
    std::vector<const Lane*> laneOf;
    for (const Lane& lane : timeline.lanes)
        for (const Shot& shot : lane.shots)
            if (shot.medium->file && shot.volume > 0 && shot.length > 0 && hasSound(*shot.medium)) {
                heard.push_back(&shot);
                laneOf.push_back(&lane);
            }
    std::vector<std::size_t> order(heard.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return heard[a]->start < heard[b]->start; });
    for (std::size_t i : order) {
        const Shot& shot = *heard[i];
        PlaybackClip clip;
        clip.file = *shot.medium->file;
        clip.start = shot.start;
        clip.length = shot.length;
        clip.source = shot.source;
        clip.speed = speedOf(shot);
        clip.volume = shot.volume;
        if (const auto side = pairs.find(&shot); side != pairs.end())
            clip.side = side->second;
        else if (laneOf[i]->audio)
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
    auto even = [](double side) { return std::max<std::int64_t>(2, 2 * std::llround(side / 2)); };
    return { even(double(width) * scale), even(double(height) * scale) };
}

} // namespace reelwick
