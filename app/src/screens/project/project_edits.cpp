/*
 * Does the arithmetic of trims and splits on whole frames, and converts between a timeline and a
 * movie edit. A shot takes `span` from its medium and shows it over `length`, so span ÷ length is
 * its speed; the functions keep that ratio when they change either. Timeline times are
 * microseconds and movie cuts milliseconds. A trim first goes through snapTrim, whose result
 * trimShot applies. Nothing is shared between calls.
 */
#include "screens/project/project_edits.h"

#include "model/timeline_edits.h"

#include <algorithm>
#include <cmath>

namespace reelwick {

std::int64_t frameStep(const EditTimeline& timeline)
{
    return timeline.frameTime(1);
}

TrimCut snapTrim(const EditTimeline& timeline, const Shot& shot, double from, double to)
{
    const std::int64_t step = frameStep(timeline);
    TrimCut cut;
    // The start stays a frame short of the end: at 25 frames a second, a shot of 1,000,000 µs
    // starts at 960,000 at the latest.
    cut.start = std::clamp<std::int64_t>(nearestFrameTime(timeline, std::llround(from)), 0, std::max<std::int64_t>(0, shot.length - step));
    cut.end = to == double(shot.length)
        ? shot.length
        : std::clamp<std::int64_t>(nearestFrameTime(timeline, std::llround(to)), std::min(cut.start + step, shot.length), shot.length);
    return cut;
}

void trimShot(Shot& shot, TrimCut cut)
{
    // Taken before span and length are overwritten; the length must not be 0. At speed 2, a cut
    // from 500,000 to 1,500,000 moves the source by 1,000,000 and leaves span 2,000,000 and length
    // 1,000,000.
    const double speed = double(shot.span) / double(shot.length);
    shot.source += std::llround(double(cut.start) * speed);
    shot.start += cut.start;
    shot.span = std::llround(double(cut.end - cut.start) * speed);
    shot.length = cut.end - cut.start;
}

std::int64_t splitPoint(
    const EditTimeline& timeline, const Shot& shot, std::optional<std::int64_t> playerPosition)
{
    std::int64_t offset = 0;
    if (playerPosition)
        offset = std::llround(double(*playerPosition - shot.source) / (double(shot.span) / double(shot.length)));
    const std::int64_t frames = std::max<std::int64_t>(timeline.frame(shot.length), 2);
    std::int64_t frame = timeline.frame(offset);
    // Frame 0 would leave an empty first half: of 10 frames, frame 0 or 12 becomes 5.
    if (frame < 1 || frame >= frames) frame = frames / 2;
    return timeline.frameTime(frame);
}

MovieEditRef singleEdit(const EditTimeline& timeline)
{
    if (timeline.lanes.size() != 1 || timeline.lanes.front().audio) return nullptr;
    const std::vector<MediumRef> media = timeline.media();
    // The movie editor cuts one video; a still, a sequence or a sound is not one.
    if (media.size() != 1 || !media.front()->file || media.front()->kind != MediumKind::video) return nullptr;
    std::vector<CutRef> cuts;
    std::int64_t expected = 0;
    for (const Shot& shot : timeline.lanes.front().shots) {
        // `expected` is the end of the shot before, so gaps and overlaps over 1000 µs are both
        // refused.
        if (std::llabs(shot.start - expected) > 1000) return nullptr;
        if (shot.volume != 0 && shot.volume != 1) return nullptr;
        // Checked before the length is divided by.
        if (shot.length <= 0) return nullptr;
        const double speed = double(shot.span) / double(shot.length);
        const double* matched = std::find_if(std::begin(editorSpeeds), std::end(editorSpeeds),
            [speed](double known) { return std::abs(speed - known) < 0.001; });
        if (matched == std::end(editorSpeeds)) return nullptr;
        const std::int64_t a = std::llround(double(shot.source) / 1000);
        const std::int64_t b = std::llround(double(shot.source + shot.span) / 1000);
        if (a >= b) return nullptr;
        auto cut = std::make_shared<Cut>();
        cut->a = a;
        cut->b = b;
        // The editor's own value is stored: a speed of 1.0004 becomes 1.0.
        cut->speed = *matched;
        cut->muted = shot.volume == 0;
        cuts.push_back(std::move(cut));
        expected = shot.start + shot.length;
    }
    return std::make_shared<const MovieEdit>(
        std::llround(double(media.front()->duration) / 1000), std::move(cuts), timeline.grade);
}

std::vector<Shot> shotsFromEdit(const MovieEdit& edit, const MediumRef& medium)
{
    std::vector<Shot> shots;
    std::int64_t start = 0;
    for (const CutRef& cut : edit.cuts()) {
        Shot shot;
        shot.medium = medium;
        shot.span = (cut->b - cut->a) * 1000;
        // A cut from 1000 to 3000 ms at speed 2 has span 2,000,000 and length 1,000,000 µs.
        shot.length = std::llround(double(shot.span) / cut->speed);
        shot.start = start;
        shot.source = cut->a * 1000;
        shot.volume = cut->muted ? 0 : 1;
        shot.channel = 1;
        start += shot.length;
        shots.push_back(std::move(shot));
    }
    return shots;
}

} // namespace reelwick
