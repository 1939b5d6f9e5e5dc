/*
 * Maps loss kinds to their stable names and back through one table, and keeps a tally that is
 * searched linearly, as it holds at most one entry per kind.
 */
#include "model/losses.h"

namespace reelwick {

namespace {

// A new kind needs a row here: without one `lossKey` writes it as "effect", and it is read back as
// that kind.
const std::pair<Loss, const char*> keys[] = {
    { Loss::title, "title" },
    { Loss::transition, "transition" },
    { Loss::wipe, "wipe" },
    { Loss::fade, "fade" },
    { Loss::effect, "effect" },
    { Loss::volumeKeyframes, "volume_keyframes" },
    { Loss::animation, "animation" },
    { Loss::speedChange, "speed_change" },
    { Loss::layeredSequence, "layered_sequence" },
    { Loss::unreadableClip, "unreadable_clip" },
    { Loss::hiddenClip, "hidden_clip" },
    { Loss::marker, "marker" },
    { Loss::movedOverlap, "moved_overlap" },
};

} // namespace

const char* lossKey(Loss loss)
{
    for (const auto& [each, key] : keys)
        if (each == loss) return key;
    return "effect";
}

std::optional<Loss> lossFromKey(std::string_view key)
{
    for (const auto& [each, name] : keys)
        if (key == name) return each;
    return std::nullopt;
}

void LossTally::add(Loss loss, std::int64_t count)
{
    // Keeps every held count above zero, so `empty` is true exactly when nothing was counted.
    if (count <= 0) return;
    for (auto& [each, held] : m_counts)
        if (each == loss) {
            held += count;
            return;
        }
    // Appending keeps the order of first counting, which the comparison of two tallies also
    // depends on.
    m_counts.emplace_back(loss, count);
}

void LossTally::add(const LossTally& other)
{
    for (const auto& [loss, count] : other)
        add(loss, count);
}

std::int64_t LossTally::count(Loss loss) const
{
    for (const auto& [each, held] : m_counts)
        if (each == loss) return held;
    return 0;
}

} // namespace reelwick
