#include "model/overlaps.h"

#include <algorithm>
#include <map>

namespace reelwick {

namespace {

// The times a run of shots plays, start to end, none overlapping.
class Run {
public:
    bool fits(const Shot& shot) const
    {
        const std::int64_t end = shot.start + shot.length;
        auto after = m_spans.lower_bound(shot.start);
        if (after != m_spans.end() && after->first < end) return false;
        if (after != m_spans.begin() && std::prev(after)->second > shot.start) return false;
        return true;
    }
    void add(const Shot& shot)
    {
        m_spans[shot.start] = shot.start + shot.length;
        shots.push_back(shot);
    }
    std::vector<Shot> shots;

private:
    std::map<std::int64_t, std::int64_t> m_spans;
};

} // namespace

EditTimeline withoutOverlaps(const EditTimeline& timeline, std::int64_t* moved)
{
    EditTimeline dealt = timeline;
    dealt.lanes.clear();
    std::int64_t count = 0;
    for (const Lane& lane : timeline.lanes) {
        // In the lane's order, each shot to the lowest run where it fits: a later shot, which shows
        // over an earlier one, lands above it.
        std::vector<Run> runs(1);
        for (const Shot& shot : lane.shots) {
            auto run = std::find_if(runs.begin(), runs.end(), [&](const Run& taken) { return taken.fits(shot); });
            if (run == runs.end()) run = runs.insert(runs.end(), Run {});
            if (run != runs.begin()) ++count;
            run->add(shot);
        }
        for (std::size_t i = 0; i < runs.size(); ++i) {
            Lane made = lane;
            made.shots = std::move(runs[i].shots);
            // Moved shots in time order; the lane itself keeps its own order.
            if (i > 0)
                std::stable_sort(made.shots.begin(), made.shots.end(), [](const Shot& a, const Shot& b) { return a.start < b.start; });
            dealt.lanes.push_back(std::move(made));
        }
    }
    if (moved) *moved = count;
    return dealt;
}

} // namespace reelwick
