/*
 * Turns transitions and fades into what a renderer needs: frame runs with a mix for the picture,
 * and lengthened shots with fades for the sound. Both results start from the same lookup of which
 * shot leads into which across a cut, so picture and sound agree on what counts as a transition.
 * The picture path takes the segments of shown shots, cuts them at the frames where mixes begin or
 * end, then picks at most one mix for each piece. The results point into the timeline passed in,
 * which must stay alive and unmodified while they are used.
 */
#include "model/picture_runs.h"

#include "core/time.h"
#include "model/timeline_frames.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace reelwick {

namespace {

// Source time used per unit of timeline time: a span of 4 s played in 2 s gives 2. The length must
// not be zero.
double speedOf(const Shot& shot) { return double(shot.span) / double(shot.length); }

// The shot as it runs `extra` µs on past its end: the source after it, at its speed.
Shot ranOn(const Shot& shot, std::int64_t extra)
{
    Shot made = shot;
    made.span += std::llround(double(extra) * speedOf(shot));
    made.length += extra;
    return made;
}

// The shot as it starts `extra` µs earlier: the source before it, at its speed.
Shot startedEarlier(const Shot& shot, std::int64_t extra)
{
    // At speed 2, an extra of 500000 moves the source back by 1000000 and adds as much to the
    // span, so the shot still ends at the same source time and the same timeline time. The source
    // goes below zero unless the extra was first held to the room before the shot, as
    // fitTransitions does.
    Shot made = shot;
    const std::int64_t source = std::llround(double(extra) * speedOf(shot));
    made.source -= source;
    made.span += source;
    made.start -= extra;
    made.length += extra;
    return made;
}

// For each shot a transition leads into, the shot it leads out of on its lane.
std::map<const Shot*, const Shot*> transitionsOf(const EditTimeline& timeline, bool audio)
{
    std::map<const Shot*, const Shot*> from;
    for (const Lane& lane : timeline.lanes) {
        if (lane.audio != audio) continue;
        std::vector<const Shot*> ordered;
        for (const Shot& shot : lane.shots)
            ordered.push_back(&shot);
        std::stable_sort(ordered.begin(), ordered.end(), [](const Shot* a, const Shot* b) { return a->start < b->start; });
        // Two shots must touch exactly. After a gap or an overlap the shot gets no entry, and the
        // callers then treat its transition as absent and may use its own fade instead.
        for (std::size_t i = 1; i < ordered.size(); ++i)
            if (ordered[i]->transitionIn && ordered[i - 1]->start + ordered[i - 1]->length == ordered[i]->start)
                from[ordered[i]] = ordered[i - 1];
    }
    return from;
}

} // namespace

std::vector<PictureRun> pictureRuns(const EditTimeline& timeline, std::int64_t frameCount)
{
    const double fps = timeline.fps;
    auto frameOf = [&](std::int64_t microseconds) { return std::clamp<std::int64_t>(firstFrameFrom(microseconds, fps), 0, frameCount); };
    const auto from = transitionsOf(timeline, false);
    std::map<const Shot*, const Shot*> into;
    for (const auto& [incoming, outgoing] : from)
        into[outgoing] = incoming;

    // Every frame where a mix begins or ends divides the runs there.
    std::set<std::int64_t> bounds;
    // A bound from one lane can also divide a run shown from another. The mix stays right, because
    // its start and length are canvas frames and not offsets into the run.
    for (const Lane& lane : timeline.lanes) {
        if (lane.audio) continue;
        for (const Shot& shot : lane.shots) {
            if (shot.fadeIn.length > 0) bounds.insert({ frameOf(shot.start), frameOf(shot.start + shot.fadeIn.length) });
            if (shot.fadeOut.length > 0)
                bounds.insert({ frameOf(shot.start + shot.length - shot.fadeOut.length), frameOf(shot.start + shot.length) });
            if (from.count(&shot)) {
                const Transition& transition = *shot.transitionIn;
                bounds.insert({ frameOf(shot.start - transition.before), frameOf(shot.start), frameOf(shot.start + transition.after) });
            }
        }
    }

    std::vector<PictureRun> runs;
    for (const PictureSegment& segment : pictureSegments(timeline, frameCount)) {
        // Starting strictly after the segment's first frame and stopping before its last bound
        // avoids empty runs: a segment of 0 to 100 with bounds 0, 10, 90 and 100 gives 0–10, 10–90
        // and 90–100.
        std::vector<std::int64_t> cuts { segment.from };
        for (auto at = bounds.upper_bound(segment.from); at != bounds.end() && *at < segment.to; ++at)
            cuts.push_back(*at);
        cuts.push_back(segment.to);
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
            PictureRun run { segment.shot, cuts[i], cuts[i + 1], std::nullopt };
            const Shot* shot = segment.shot;
            if (shot) {
                const std::int64_t first = frameOf(shot->start), end = frameOf(shot->start + shot->length);
                // The cuts above leave each run wholly inside or wholly outside a mix's range.
                // Requiring a < b drops ranges that round to no frames, so no mix gets a length of
                // zero to divide by.
                const auto within = [&](std::int64_t a, std::int64_t b) { return run.from >= a && run.to <= b && a < b; };
                // The first matching case wins: the transition in, then the transition out, then
                // the shot's own fades. An entry in either map also means that the incoming shot
                // has a transition to read.
                const auto leading = from.find(shot);
                const auto trailing = into.find(shot);
                if (leading != from.end() && within(first, frameOf(shot->start + shot->transitionIn->after))) {
                    // After the cut: the incoming shot over the outgoing one run on, or in from a dip's colour.
                    const Transition& transition = *shot->transitionIn;
                    // Both sides of a dissolve count from the same begin over the same length, so
                    // the weight carries on across the cut. With begin 240, cut 250 and finish
                    // 265, the outgoing shot weighs 1 - 10/25 = 0.6 at frame 250, while the
                    // incoming one had reached 9/25 = 0.36 at frame 249.
                    const std::int64_t begin = frameOf(shot->start - transition.before);
                    const std::int64_t finish = frameOf(shot->start + transition.after);
                    if (transition.kind == TransitionKind::dip)
                        run.mix = PictureMix { std::nullopt, transition.colour, false, first, finish - first, 0 };
                    else
                        run.mix = PictureMix { ranOn(*leading->second, transition.after), 0, false, begin, finish - begin, 0 };
                } else if (trailing != into.end()
                    && within(frameOf(shot->start + shot->length - trailing->second->transitionIn->before), end)) {
                    // Before the cut: the outgoing shot under the incoming one started early, or out to a dip's colour.
                    const Transition& transition = *trailing->second->transitionIn;
                    const std::int64_t begin = frameOf(shot->start + shot->length - transition.before);
                    const std::int64_t finish = frameOf(shot->start + shot->length + transition.after);
                    if (transition.kind == TransitionKind::dip)
                        run.mix = PictureMix { std::nullopt, transition.colour, true, begin, end - begin, 1 };
                    else
                        run.mix = PictureMix { startedEarlier(*trailing->second, transition.before), 0, true, begin, finish - begin, 0 };
                } else if (shot->fadeIn.length > 0 && within(first, frameOf(shot->start + shot->fadeIn.length))) {
                    run.mix = PictureMix { std::nullopt, 0x000000ff, false, first, frameOf(shot->start + shot->fadeIn.length) - first, 0 };
                } else if (shot->fadeOut.length > 0 && within(frameOf(shot->start + shot->length - shot->fadeOut.length), end)) {
                    // The shift of 1 makes the last frame fully black: over 10 frames the weight
                    // goes from 0.1 to 1. A fade in has no shift, so its first frame is the fully
                    // black one.
                    const std::int64_t begin = frameOf(shot->start + shot->length - shot->fadeOut.length);
                    run.mix = PictureMix { std::nullopt, 0x000000ff, true, begin, end - begin, 1 };
                }
            }
            runs.push_back(std::move(run));
        }
    }
    return runs;
}

// Works out each shot as heard by lengthening it across its dissolves and replacing the fade at
// any end that has a transition. The filter sees the timeline's own shot, before any change, and a
// shot keeps its transition's fade even if its partner is filtered out.
std::vector<HeardShot> heardShots(const EditTimeline& timeline, const std::function<bool(const Shot&)>& sounds)
{
    // A dissolve on a sound lane is a cross-fade; one on a picture lane fades the shots' own sound
    // the same way.
    std::map<const Shot*, const Shot*> from = transitionsOf(timeline, true);
    // A lane is either sound or picture, so no shot is in both maps and nothing is overwritten.
    for (const auto& [incoming, outgoing] : transitionsOf(timeline, false))
        from[incoming] = outgoing;
    std::map<const Shot*, const Shot*> into;
    for (const auto& [incoming, outgoing] : from)
        into[outgoing] = incoming;

    std::vector<HeardShot> heard;
    for (const Lane& lane : timeline.lanes)
        for (const Shot& shot : lane.shots) {
            if (!sounds(shot)) continue;
            Shot made = shot;
            if (auto leading = from.find(&shot); leading != from.end() && shot.transitionIn->kind == TransitionKind::dissolve) {
                const Transition& transition = *shot.transitionIn;
                // For a cut at 10 s with 0.4 s before and 0.6 s after, the incoming sound starts
                // at 9.6 s and the outgoing one ends at 10.6 s, each fading for the full second in
                // which they overlap.
                made = startedEarlier(made, transition.before);
                made.fadeIn = Fade { transition.length(), transition.curve };
            } else if (leading != from.end()) {
                made.fadeIn = Fade { shot.transitionIn->after, shot.transitionIn->curve }; // in from a dip's silence
            }
            if (auto trailing = into.find(&shot); trailing != into.end()) {
                const Transition& transition = *trailing->second->transitionIn;
                if (transition.kind == TransitionKind::dissolve) {
                    made = ranOn(made, transition.after);
                    made.fadeOut = Fade { transition.length(), transition.curve };
                } else {
                    made.fadeOut = Fade { transition.before, transition.curve }; // out to a dip's silence
                }
            }
            heard.push_back({ &lane, &shot, std::move(made) });
        }
    return heard;
}

} // namespace reelwick
