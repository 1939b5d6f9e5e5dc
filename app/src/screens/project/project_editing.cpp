// The project screen's edits: the selection and the playhead, trim, split, mute, grade, the hand
// edits of the timeline (edges, moves, removals), and undo and redo over all of them. Every edit is
// one undo step and is kept by the autosave.
#include "screens/project/project_file.h"

#include "core/errors.h"
#include "core/time.h"
#include "platform/dialogs.h"
#include "model/transition_edits.h"
#include "screens/project/project_edits.h"
#include "screens/project/project_texts.h"

#include <algorithm>
#include <cmath>

namespace reelwick {

using project_texts::changedMeanwhile;
using project_texts::seconds;
using project_texts::translated;

// ---- selection and playhead

std::vector<ShotPlace> ProjectFileScreen::selectedPlaces() const
{
    return m_timeline ? m_selection.places(*m_timeline) : std::vector<ShotPlace> {};
}

bool ProjectFileScreen::isSelected(ShotPlace place) const
{
    return m_selection.contains(place);
}

// Adds a shot to the selection or takes it out. An empty selection has no first shot to add to, so
// there the click becomes a plain select().
void ProjectFileScreen::toggleSelected(int lane, int shot)
{
    // Negative numbers are turned away before the casts below: -1 as std::size_t would be a huge
    // index.
    if (m_busy || !m_timeline || lane < 0 || shot < 0) return;
    const ShotPlace place { std::size_t(lane), std::size_t(shot) };
    if (!shotAt(*m_timeline, place)) return;
    if (!m_selection.first()) {
        select(lane, shot);
        return;
    }
    if (m_selection.toggle(place)) emit changed();
}

QString ProjectFileScreen::shotName(ShotPlace place) const
{
    const Shot* shot = m_timeline ? shotAt(*m_timeline, place) : nullptr;
    if (!shot) return {};
    // The times shown are the shot's start and end on the timeline, not in its medium: start
    // 2,000,000 and length 3,000,000 are shown as 2,000,000 to 5,000,000 µs, put into seconds.
    QString name = QString::fromStdString(shot->medium->name) + QStringLiteral(", ")
        + reelwick::tr(QStringLiteral("{0} – {1} с"), { seconds(shot->start), seconds(shot->start + shot->length) });
    // What the picture does at its ends, which the timeline draws.
    if (shot->transitionIn) name += QStringLiteral(", ") + reelwick::tr(QStringLiteral("наплыв {0} с"), { seconds(shot->transitionIn->length()) });
    if (shot->fadeIn.length > 0) name += QStringLiteral(", ") + reelwick::tr(QStringLiteral("появление {0} с"), { seconds(shot->fadeIn.length) });
    if (shot->fadeOut.length > 0) name += QStringLiteral(", ") + reelwick::tr(QStringLiteral("затухание {0} с"), { seconds(shot->fadeOut.length) });
    return name;
}

QString ProjectFileScreen::laneName(std::size_t lane) const
{
    if (!m_timeline || lane >= m_timeline->lanes.size()) return {};
    // Numbered within their kind, as editors name them: Video 1, Video 2, Audio 1.
    const bool audio = m_timeline->lanes[lane].audio;
    // The range ends one past the lane, so the lane counts itself and numbers begin at 1. With
    // lanes video, audio, video, the last one is video 2 and the middle one audio 1.
    const auto number = std::count_if(m_timeline->lanes.begin(), m_timeline->lanes.begin() + std::ptrdiff_t(lane) + 1,
        [&](const Lane& other) { return other.audio == audio; });
    return translated(audio ? "Аудио" : "Видео") + QStringLiteral(" · ") + QString::number(number);
}

QString ProjectFileScreen::playheadText() const
{
    // The playhead counts from the timeline's beginning, so its timecode start is added for
    // display. Without a timeline the text is computed at 25 frames a second.
    const std::int64_t origin = m_timeline ? m_timeline->timecodeStart.value_or(0) : 0;
    return QString::fromStdString(timecode(origin + playhead(), m_timeline ? m_timeline->fps : 25));
}

void ProjectFileScreen::setPlayhead(qint64 microseconds)
{
    m_viewer->setPlayhead(microseconds);
}

void ProjectFileScreen::stepPlayhead(int frames)
{
    m_viewer->stepPlayhead(frames);
}

void ProjectFileScreen::playheadToEnd()
{
    m_viewer->playheadToEnd();
}

// ---- undo and redo

bool ProjectFileScreen::edit(const std::function<bool()>& change)
{
    // The one way an edit becomes an undo step: the state is copied first, and recorded only when
    // `change` returns true. A change that returns false must leave the timeline as it found it,
    // since nothing is put back here.
    if (!m_timeline) return false;
    TimelineState before = stateOf(*m_timeline);
    if (!change()) return false;
    // A moved or trimmed shot keeps only the transitions and fades it still has room for.
    fitTransitions(*m_timeline);
    // Recorded after the transitions were fitted, so the edit and the fitting it caused are undone
    // together.
    m_history.record(std::move(before));
    markModified();
    return true;
}

void ProjectFileScreen::refreshSelection()
{
    // Places are indices, so after an edit or an undo they may name nothing. When refresh()
    // returns true a first place is taken to exist; otherwise the selection is emptied.
    if (m_timeline && m_selection.refresh(*m_timeline)) {
        run(_select(m_selection.first()->lane, m_selection.first()->index), "Showing the selected shot");
        return;
    }
    m_selection.clear();
    emit changed();
}

void ProjectFileScreen::stepHistory(bool back)
{
    // canUndo() or canRedo() is asked first because the step taken from the history below is
    // dereferenced without a check.
    if (!m_timeline || m_busy || !(back ? m_history.canUndo() : m_history.canRedo())) return;
    // The present state is handed to the history in exchange for the stored one, so that the
    // opposite step can come back to it.
    TimelineState now = stateOf(*m_timeline);
    std::optional<TimelineState> step = back ? m_history.undo(std::move(now)) : m_history.redo(std::move(now));
    restoreState(*m_timeline, std::move(*step));
    // Done here and not through edit(), which would record the undo as a new step. The restored
    // timeline still has to be loaded by the viewer and saved.
    markModified();
    refreshSelection();
}

void ProjectFileScreen::undo()
{
    stepHistory(true);
}

void ProjectFileScreen::redo()
{
    stepHistory(false);
}

// ---- the selected shot's controls

bool ProjectFileScreen::selectionMuted() const
{
    // A picture has no sound to be muted: its button offers to mute, and is off.
    const Shot* shot = selectedShot();
    // The first selected shot speaks for the whole selection, and a volume of exactly 0 is what
    // counts as muted.
    return shot && hasSound(*shot->medium) && shot->volume == 0;
}

bool ProjectFileScreen::selectionHasSound() const
{
    // A still, a colour or a sequence has none to mute.
    const Shot* shot = selectedShot();
    return shot && hasSound(*shot->medium);
}

bool ProjectFileScreen::canSplit() const
{
    const Shot* shot = selectedShot();
    // With nothing selected, the top shot under the playhead is the one to split; split() makes
    // the same choice.
    if (!shot && m_timeline) shot = [&]() -> const Shot* {
        const std::optional<ShotPlace> under = topShotAt(*m_timeline, playhead());
        return under ? shotAt(*m_timeline, *under) : nullptr;
    }();
    // Both halves need a frame, so the shot must last at least two: at 25 frames a second, 80,000
    // µs. A shot found here also means that there is a timeline to read the rate from.
    return shot && !m_busy && double(shot->length) >= 2'000'000.0 / m_timeline->fps;
}

QStringList ProjectFileScreen::filters() const
{
    QStringList names;
    for (const GradePreset& preset : gradePresets)
        names << translated(preset.name);
    return names;
}

QCoro::Task<> ProjectFileScreen::_trim()
{
    const Shot* shot = selectedShot();
    if (!shot || m_busy) co_return;
    const std::int64_t step = frameStep(*m_timeline);
    // A shot under two frames has nothing to give up, as a trim keeps at least one frame.
    if (shot->length < 2 * step) co_return;
    // The screen may be closed or destroyed while the dialog is open, so it is tested after the
    // wait, before its members are read.
    QPointer<ProjectFileScreen> self(this);
    // The place and a copy of the shot are kept over the wait; the pointer `shot` could dangle by
    // then if the lane's shots change.
    const auto [lane, index] = *m_selection.first();
    const Shot chosen = *shot;
    const QString title = translated("Обрезать");
    QCoro::Task<std::optional<ChosenRange>> dialog = m_services.dialogs.chooseRange(title, double(shot->length), double(step));
    const std::optional<ChosenRange> range = co_await whileAsking(std::move(dialog));
    if (!range || !self || !m_open || !m_timeline) co_return;
    // The trim belongs to the shot it was started on: if that shot changed meanwhile, nothing is cut.
    if (lane >= m_timeline->lanes.size() || index >= m_timeline->lanes[lane].shots.size()
        || !(m_timeline->lanes[lane].shots[index] == chosen)) {
        setMessage(translated(changedMeanwhile));
        co_return;
    }
    edit([&] {
        Shot& trimmed = m_timeline->lanes[lane].shots[index];
        trimShot(trimmed, snapTrim(*m_timeline, trimmed, range->from, range->to));
        return true;
    });
    // Selects the trimmed shot again, also when the user selected another one during the dialog.
    co_await _select(lane, index);
}

void ProjectFileScreen::split()
{
    if (!canSplit()) return;
    // The selected shot, else the top shot under the playhead.
    ShotPlace place;
    // canSplit() has just found one of these two shots, so neither dereference meets an empty
    // value.
    if (selectedShot()) place = *m_selection.first();
    else place = *topShotAt(*m_timeline, playhead());
    const Shot& shot = *shotAt(*m_timeline, place);
    // The cut falls under the playhead when it is inside the shot (else in its middle).
    std::optional<std::int64_t> position;
    // Turns the playhead into a position in the medium, scaled by the shot's speed. With start 10
    // s, source 4 s, span 6 s and length 3 s, a playhead at 11 s gives 4 + 1 × 6 ÷ 3 = 6 s.
    // splitPoint() turns this back into 1 s from the shot's start. On the very start or end it
    // stays empty, and the middle is taken.
    if (shot.start < playhead() && playhead() < shot.start + shot.length)
        position = shot.source
            + std::llround(double(playhead() - shot.start) * double(shot.span) / double(shot.length));
    const std::int64_t at = splitPoint(*m_timeline, shot, position);
    // A split changes the indices of the shots behind the cut, so the other selected places are
    // dropped and only the first is kept.
    if (edit([&] { return reelwick::split(m_timeline->lanes[place.lane].shots, place.index, at); }))
        m_selection.keepFirst();
}

void ProjectFileScreen::toggleMute()
{
    const Shot* shot = selectedShot();
    if (!shot || m_busy || !selectionHasSound()) return;
    // The first shot decides for all selected ones, so a mixed selection ends up alike. Unmuting
    // sets full volume: a shot at 0.4 goes to 0 and then to 1.
    const double volume = shot->volume > 0 ? 0 : 1;
    const std::vector<ShotPlace> places = selectedPlaces();
    edit([&] {
        for (const ShotPlace& place : places)
            m_timeline->lanes[place.lane].shots[place.index].volume = volume;
        return true;
    });
}

void ProjectFileScreen::chooseFilter(int index)
{
    if (!m_timeline || m_busy || index < 0 || std::size_t(index) >= gradePresets.size()) return;
    const Grade chosen = gradePresets[std::size_t(index)].grade;
    edit([&] {
        // Choosing the preset already in use makes no undo step and no save.
        if (m_timeline->grade == chosen) return false;
        m_timeline->grade = chosen;
        return true;
    });
}

// ---- dissolves and fades

std::optional<ShotPlace> ProjectFileScreen::dissolveCut() const
{
    // A dissolve belongs to the shot that comes in at the cut: the place returned is that shot's,
    // and its transitionIn is what the callers read and change.
    if (!m_timeline || m_busy || !selectedShot()) return std::nullopt;
    return nearestCut(*m_timeline, *m_selection.first(), playhead());
}

bool ProjectFileScreen::selectionDissolved() const
{
    const std::optional<ShotPlace> cut = dissolveCut();
    return cut && shotAt(*m_timeline, *cut)->transitionIn.has_value();
}

void ProjectFileScreen::toggleDissolve()
{
    const std::optional<ShotPlace> cut = dissolveCut();
    if (!cut) return;
    if (selectionDissolved()) {
        edit([&] {
            m_timeline->lanes[cut->lane].shots[cut->index].transitionIn.reset();
            return true;
        });
        return;
    }
    // dissolveCut() has already made sure of a timeline, so a false result here means that
    // addDissolve() found no room.
    if (!edit([&] { return addDissolve(*m_timeline, *cut, defaultDissolveLength); }))
        setMessage(translated("Для наплыва нет запаса: у обоих кадров нет материала за склейкой."));
}

void ProjectFileScreen::moveTransitionEdge(int lane, int shot, bool after, qint64 time)
{
    if (!m_timeline || m_busy || lane < 0 || shot < 0) return;
    const ShotPlace place { std::size_t(lane), std::size_t(shot) };
    const Shot* incoming = shotAt(*m_timeline, place);
    if (!incoming || !incoming->transitionIn) return;
    // A copy, because the shot is changed in place below. It lets a drag that ends where it began
    // leave no undo step.
    const Transition was = *incoming->transitionIn;
    edit([&] {
        reelwick::moveTransitionEdge(*m_timeline, place, after, time);
        const Shot& moved = m_timeline->lanes[place.lane].shots[place.index];
        // A transition that is gone after the move counts as a change too, and is tested first so
        // that the comparison never reads an empty value.
        return !moved.transitionIn || !(*moved.transitionIn == was);
    });
}

void ProjectFileScreen::toggleFade(bool tail)
{
    const Shot* shot = selectedShot();
    if (!shot || m_busy) return;
    // Read once from the first selected shot and applied to all: if that one fades, the fade is
    // removed from every selected shot, otherwise each gets the default length.
    const bool fades = (tail ? shot->fadeOut : shot->fadeIn).length > 0;
    const std::vector<ShotPlace> places = selectedPlaces();
    edit([&] {
        for (const ShotPlace& place : places)
            reelwick::setFade(*m_timeline, place, tail ? ShotEdge::tail : ShotEdge::head, fades ? 0 : defaultFadeLength);
        return true;
    });
}

void ProjectFileScreen::setFade(int lane, int shot, bool tail, qint64 length)
{
    if (!m_timeline || m_busy || lane < 0 || shot < 0) return;
    const ShotPlace place { std::size_t(lane), std::size_t(shot) };
    const Shot* faded = shotAt(*m_timeline, place);
    if (!faded) return;
    const Fade was = tail ? faded->fadeOut : faded->fadeIn;
    edit([&] {
        reelwick::setFade(*m_timeline, place, tail ? ShotEdge::tail : ShotEdge::head, length);
        const Shot& now = m_timeline->lanes[place.lane].shots[place.index];
        // The length asked for may not be the one that was set, so the result is compared with the
        // fade from before, not with `length`.
        return !((tail ? now.fadeOut : now.fadeIn) == was);
    });
}

// ---- edits by hand on the timeline

void ProjectFileScreen::trimEdge(int lane, int shot, bool tail, qint64 time)
{
    if (!m_timeline || m_busy || lane < 0 || shot < 0) return;
    const ShotPlace place { std::size_t(lane), std::size_t(shot) };
    if (!shotAt(*m_timeline, place)) return;
    // The new shot is worked out on a copy before edit() is called, so the change itself is a
    // comparison and an assignment, and an edge that did not move leaves no undo step.
    const Shot trimmed = trimmedEdge(*m_timeline, place, tail ? ShotEdge::tail : ShotEdge::head, time);
    const bool changed = edit([&] {
        Shot& target = m_timeline->lanes[place.lane].shots[place.index];
        if (target == trimmed) return false;
        target = trimmed;
        return true;
    });
    if (changed && isSelected(place)) refreshSelection();
}

bool ProjectFileScreen::moveShot(int lane, int shot, int toLane, qint64 start)
{
    if (!m_timeline || m_busy || lane < 0 || shot < 0 || toLane < 0) return false;
    const ShotPlace place { std::size_t(lane), std::size_t(shot) };
    // dropStart() decides where the shot may land, which can differ from the `start` asked for; no
    // landing refuses the move.
    const std::optional<std::int64_t> landing = dropStart(*m_timeline, place, std::size_t(toLane), start);
    if (!landing) return false;
    const Shot* moving = shotAt(*m_timeline, place);
    // A shot dropped where it already lies is a success without an undo step, so the caller does
    // not take it for a refusal.
    if (std::size_t(toLane) == place.lane && *landing == moving->start) return true;
    // Has to be asked before the move, as afterwards `place` may name another shot.
    const bool wasSelected = isSelected(place);
    ShotPlace moved = place;
    edit([&] {
        moved = reelwick::moveShot(*m_timeline, place, std::size_t(toLane), *landing);
        return true;
    });
    // The selection follows the shot that moved (indices in its lanes may have shifted).
    if (wasSelected)
        m_selection.setFirst(moved);
    else
        m_selection.clear();
    refreshSelection();
    return true;
}

void ProjectFileScreen::removeSelected(bool closeGap)
{
    if (!m_timeline || m_busy) return;
    // The places are collected before the edit and removed in one call, so that no index goes
    // stale halfway and one undo brings all the shots back.
    const std::vector<ShotPlace> places = selectedPlaces();
    if (places.empty()) return;
    edit([&] {
        removeShots(*m_timeline, places, closeGap);
        return true;
    });
    // The old places now name other shots or none, so they are dropped before the refresh could
    // select a neighbour by mistake.
    m_selection.clear();
    refreshSelection();
}

void ProjectFileScreen::toggleLane(int lane)
{
    if (!m_timeline || m_busy || lane < 0 || std::size_t(lane) >= m_timeline->lanes.size()) return;
    edit([&] {
        Lane& toggled = m_timeline->lanes[std::size_t(lane)];
        toggled.enabled = !toggled.enabled;
        return true;
    });
}

void ProjectFileScreen::selectNeighbourLane(int rows)
{
    if (!m_timeline || m_busy || m_timeline->lanes.empty()) return;
    // Lane indices in the order of their rows; the search below moves through rows and turns a row
    // back into a lane only to read it.
    const std::vector<std::size_t> order = laneRows(*m_timeline);
    std::ptrdiff_t row = -1;
    if (m_selection.first()) row = std::find(order.begin(), order.end(), m_selection.first()->lane) - order.begin();
    // With nothing selected, going down starts at the first row and going up at the last. After
    // the first jump it goes on one row at a time past empty lanes. With order {2, 0, 1}, lane 0
    // selected and `rows` 1, row 2 is tried, which is lane 1; if that is empty the selection
    // stays.
    for (std::ptrdiff_t next = row < 0 ? (rows > 0 ? 0 : std::ptrdiff_t(order.size()) - 1) : row + rows;
         next >= 0 && next < std::ptrdiff_t(order.size()); next += rows > 0 ? 1 : -1) {
        const Lane& lane = m_timeline->lanes[order[std::size_t(next)]];
        if (lane.shots.empty()) continue;
        // The shot under the playhead, else the one nearest to it.
        std::size_t best = 0;
        std::int64_t nearest = -1;
        for (std::size_t i = 0; i < lane.shots.size(); ++i) {
            const Shot& shot = lane.shots[i];
            // The end belongs to the next shot, hence the + 1: with the playhead at 1000, a shot
            // ending there is 1 away and one starting there is 0 away, so the later one wins.
            const std::int64_t distance = playhead() < shot.start ? shot.start - playhead()
                : playhead() >= shot.start + shot.length     ? playhead() - (shot.start + shot.length) + 1
                                                             : 0;
            // -1 stands for no shot measured yet. On equal distances the earlier shot stays.
            if (nearest < 0 || distance < nearest) {
                nearest = distance;
                best = i;
            }
        }
        // Goes through select(), which also drops the other selected shots.
        select(int(order[std::size_t(next)]), int(best));
        return;
    }
}

} // namespace reelwick
