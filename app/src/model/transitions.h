// Dissolves between shots that meet on a lane, and fades at a shot's ends. A transition belongs to
// the shot it leads into and sits on the cut: `before` it the incoming shot shows source from before
// its start, `after` it the outgoing shot shows source from after its end, so a lane's length never
// changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace reelwick {

// How a fade or transition eases: straight, or keeping the power (a sound that stays as loud).
enum class FadeCurve { linear, equalPower };

enum class TransitionKind {
    dissolve, // a picture dissolve, or a sound cross-fade on a sound lane
    dip, // through a colour: out to it, then in from it
};

struct Transition {
    TransitionKind kind = TransitionKind::dissolve;
    std::int64_t before = 0; // µs before the cut
    std::int64_t after = 0; // µs after it
    std::uint32_t colour = 0x000000ff; // of a dip, 0xRRGGBBAA
    FadeCurve curve = FadeCurve::linear;

    std::int64_t length() const { return before + after; }
    friend bool operator==(const Transition&, const Transition&) = default;
};

// A fade from black (or silence) at a shot's head, or to it at its tail.
struct Fade {
    std::int64_t length = 0; // µs; 0: none
    FadeCurve curve = FadeCurve::linear;

    friend bool operator==(const Fade&, const Fade&) = default;
};

// Whether a transition dips through black: a fade out to it and a fade in from it.
inline bool blackDip(const std::optional<Transition>& transition)
{
    return transition && transition->kind == TransitionKind::dip && (transition->colour >> 8) == 0;
}

// The names files write them by: "linear", "equal_power"; "dissolve", "dip".
inline const char* curveKey(FadeCurve curve) { return curve == FadeCurve::equalPower ? "equal_power" : "linear"; }
inline std::optional<FadeCurve> curveFromKey(std::string_view key)
{
    if (key == "linear") return FadeCurve::linear;
    if (key == "equal_power") return FadeCurve::equalPower;
    return std::nullopt;
}
inline const char* transitionKindKey(TransitionKind kind) { return kind == TransitionKind::dip ? "dip" : "dissolve"; }
inline std::optional<TransitionKind> transitionKindFromKey(std::string_view key)
{
    if (key == "dissolve") return TransitionKind::dissolve;
    if (key == "dip") return TransitionKind::dip;
    return std::nullopt;
}

} // namespace reelwick
