/*
 * Selections are kept as lane and index, not as pointers, so lookups take the current timeline and
 * test the place against it.
 */
#include "screens/project/shot_selection.h"

#include <algorithm>

namespace reelwick {

std::optional<ShotPlace> firstShotPlace(const EditTimeline& timeline)
{
    for (std::size_t lane = 0; lane < timeline.lanes.size(); ++lane)
        if (!timeline.lanes[lane].shots.empty()) return ShotPlace { lane, 0 };
    return std::nullopt;
}

const Shot* ShotSelection::firstShot(const EditTimeline& timeline) const
{
    return m_first ? shotAt(timeline, *m_first) : nullptr;
}

bool ShotSelection::contains(ShotPlace place) const
{
    return m_first == place || m_others.count(place) > 0;
}

std::vector<ShotPlace> ShotSelection::places(const EditTimeline& timeline) const
{
    std::vector<ShotPlace> places;
    if (firstShot(timeline)) places.push_back(*m_first);
    // setFirst can name a place that m_others holds too, so the search keeps that shot from being
    // listed twice.
    for (const ShotPlace& place : m_others)
        if (shotAt(timeline, place) && std::find(places.begin(), places.end(), place) == places.end())
            places.push_back(place);
    return places;
}

void ShotSelection::select(ShotPlace place)
{
    m_first = place;
    m_others.clear();
}

bool ShotSelection::toggle(ShotPlace place)
{
    if (!m_first) {
        select(place);
        return true;
    }
    if (*m_first == place) return false;
    // erase returns 0 when the place was not in the set, and then it is added.
    if (!m_others.erase(place)) m_others.insert(place);
    return true;
}

void ShotSelection::clear()
{
    m_first.reset();
    m_others.clear();
}

bool ShotSelection::refresh(const EditTimeline& timeline)
{
    // After an edit the same lane and index may name another shot, so the others cannot be carried
    // over.
    m_others.clear();
    if (firstShot(timeline)) return true;
    m_first.reset();
    return false;
}

} // namespace reelwick
