// What a reader or writer could not carry, named by kind and counted, so that a note can say "3
// titles, 2 fades" rather than "some things were not carried".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace reelwick {

enum class Loss {
    title, // titles and text
    transition, // transitions left out: played as a cut
    wipe, // wipes, pushes and other transitions, played as a dissolve of their length
    fade, // fades in and out, played at the shot's level
    effect, // filters and effects
    volumeKeyframes, // kept at their first level
    animation, // other keyframed moves
    speedChange, // ramps, reverse and freeze frames
    layeredSequence, // a sequence of several tracks used as a clip, which one lane cannot hold
    unreadableClip, // a clip of a kind the studio does not know; its time is kept
    hiddenClip, // a clip the other editor hides
    marker,
    movedOverlap, // a shot that overlapped another, moved to a lane of its own
};

// A stable name, as files and the command line write it ("title", "moved_overlap").
const char* lossKey(Loss loss);
std::optional<Loss> lossFromKey(std::string_view key);

// Kinds in the order first counted, each with its count.
class LossTally {
public:
    void add(Loss loss, std::int64_t count = 1);
    void add(const LossTally& other);
    std::int64_t count(Loss loss) const;
    bool empty() const { return m_counts.empty(); }
    const std::vector<std::pair<Loss, std::int64_t>>& counts() const { return m_counts; }
    auto begin() const { return m_counts.begin(); }
    auto end() const { return m_counts.end(); }

    friend bool operator==(const LossTally&, const LossTally&) = default;

private:
    std::vector<std::pair<Loss, std::int64_t>> m_counts;
};

} // namespace reelwick
