/*
 * Holds a movie edit as a list of cuts from one source plus a colour grade. Edits are immutable:
 * `move`, `split`, `replace` and `withGrade` build a new edit that shares the unchanged cuts, so
 * earlier edits can be kept for undo. Positions in the played movie are found by summing the
 * played lengths of the cuts. `json` and `read` are a pair, and `read` is where the ranges that
 * the other methods count on are enforced.
 */
#include "model/movie_edit.h"

#include "core/errors.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace reelwick {

const ColorMatrix identityMatrix { 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0 };

// Builds four rows of five: the weights of red, green, blue and alpha, then an offset on the 0 to
// 255 scale. The luma weights add up to 1, so saturation leaves greys alone, and at saturation -1
// each colour row is the same grey mix.
ColorMatrix colorMatrix(const Grade& grade)
{
    const double k = grade.contrast * 0.65 + 1;
    const double s = grade.saturation + 1;
    const double luma[3] = { 0.2126, 0.7152, 0.0722 };
    ColorMatrix m {};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            m[std::size_t(i * 5 + j)] = (luma[j] * (1 - s) + (i == j ? s : 0)) * k;
        m[std::size_t(i * 5 + 3)] = 0;
        // The (1 - k) / 2 term keeps mid grey fixed under contrast: at contrast 1, k is 1.65, and
        // 127.5 * 1.65 - 82.875 is 127.5 again. Warmth raises red, leaves green and lowers blue by
        // the same amount, 25.5 at full warmth.
        m[std::size_t(i * 5 + 4)]
            = (grade.light * 0.24 + (1 - k) / 2 + (1 - double(i)) * grade.warmth * 0.1) * 255;
    }
    m[18] = 1;
    return m;
}

std::int64_t Cut::playedLength() const
{
    // Rounded per cut, so 1000 at speed 1.5 plays for 667. Code that maps positions must sum these
    // rounded lengths, not divide a total.
    return std::llround(double(b - a) / speed);
}

CutRef Cut::withValues(std::optional<std::int64_t> newA, std::optional<std::int64_t> newB,
    std::optional<double> newSpeed, std::optional<bool> newMuted) const
{
    // Copies the whole cut first, so `sourceMin` and `sourceMax` carry over to the new one.
    auto cut = std::make_shared<Cut>(*this);
    if (newA) cut->a = *newA;
    if (newB) cut->b = *newB;
    if (newSpeed) cut->speed = *newSpeed;
    if (newMuted) cut->muted = *newMuted;
    return cut;
}

Json Cut::json() const
{
    Json object = Json::object();
    object["a"] = a;
    object["b"] = b;
    object["speed"] = double(speed);
    object["muted"] = muted;
    if (sourceMin) object["sourceMin"] = *sourceMin;
    if (sourceMax) object["sourceMax"] = *sourceMax;
    return object;
}

MovieEdit::MovieEdit(std::int64_t duration, std::vector<CutRef> cuts, Grade grade)
    : m_duration(duration)
    , m_cuts(std::move(cuts))
    , m_grade(grade)
{
}

MovieEditRef MovieEdit::original(std::int64_t duration)
{
    auto cut = std::make_shared<Cut>();
    cut->b = duration;
    return std::make_shared<const MovieEdit>(duration, std::vector<CutRef> { cut });
}

std::int64_t MovieEdit::length() const
{
    return startOf(m_cuts.size());
}

std::int64_t MovieEdit::startOf(std::size_t index) const
{
    std::int64_t total = 0;
    // An index past the end sums all cuts, which is how `length` gets its result.
    for (std::size_t i = 0; i < index && i < m_cuts.size(); ++i)
        total += m_cuts[i]->playedLength();
    return total;
}

// Gives the cut at a played position and the source time there. With cuts 0-1000 at speed 2 and
// 2000-3000 at speed 1, position 700 leaves 200 after the first cut's 500 and gives cut 1 at 2200.
std::pair<std::size_t, std::int64_t> MovieEdit::locate(std::int64_t position) const
{
    if (m_cuts.empty()) throw std::logic_error("empty timeline");
    std::int64_t rest = std::clamp<std::int64_t>(position, 0, length());
    for (std::size_t i = 0; i < m_cuts.size(); ++i) {
        const Cut& cut = *m_cuts[i];
        const std::int64_t played = cut.playedLength();
        // A position on a boundary belongs to the next cut, while the very end stays with the last
        // one. The cap at `b` absorbs rounding: 667 * 1.5 rounds to 1001 in a cut that ends at
        // 1000.
        if (rest < played || i + 1 == m_cuts.size())
            return { i, std::min<std::int64_t>(cut.b, cut.a + std::llround(double(rest) * cut.speed)) };
        rest -= played;
    }
    throw std::logic_error("unreachable");
}

bool MovieEdit::isOriginal() const
{
    if (!m_grade.isNeutral() || m_cuts.size() != 1) return false;
    const Cut& cut = *m_cuts[0];
    return cut.a == 0 && cut.b == m_duration && cut.speed == 1.0 && !cut.muted;
}

// An empty `cuts` removes the cut at `index`, and an index past the end changes nothing. Removing
// the only cut leaves an edit on which `locate` throws and which `read` refuses.
MovieEditRef MovieEdit::replace(std::size_t index, std::vector<CutRef> cuts) const
{
    std::vector<CutRef> result;
    for (std::size_t i = 0; i < m_cuts.size(); ++i) {
        if (i == index)
            result.insert(result.end(), cuts.begin(), cuts.end());
        else
            result.push_back(m_cuts[i]);
    }
    return std::make_shared<const MovieEdit>(m_duration, std::move(result), m_grade);
}

std::optional<MovieEditRef> MovieEdit::move(std::size_t index, std::int64_t target) const
{
    if (target < 0 || target >= std::int64_t(m_cuts.size()) || index >= m_cuts.size()) return std::nullopt;
    std::vector<CutRef> result = m_cuts;
    CutRef moved = result[index];
    result.erase(result.begin() + std::ptrdiff_t(index));
    // `target` counts places after the removal: moving 0 to 2 in A, B, C gives B, C, A.
    result.insert(result.begin() + target, moved);
    return std::make_shared<const MovieEdit>(m_duration, std::move(result), m_grade);
}

std::optional<MovieEditRef> MovieEdit::split(std::size_t index, std::int64_t sourceTime) const
{
    if (index >= m_cuts.size()) return std::nullopt;
    const Cut& cut = *m_cuts[index];
    // Both parts must keep at least 100 of source time, so 0-1000 cannot be split at 950. A time
    // outside the cut gives a negative difference and is refused as well.
    if (sourceTime - cut.a < 100 || cut.b - sourceTime < 100) return std::nullopt;
    return replace(index, { cut.withValues(std::nullopt, sourceTime), cut.withValues(sourceTime) });
}

MovieEditRef MovieEdit::withGrade(const Grade& grade) const
{
    return std::make_shared<const MovieEdit>(m_duration, m_cuts, grade);
}

Json MovieEdit::json() const
{
    Json clips = Json::array();
    for (const CutRef& cut : m_cuts)
        clips.push_back(cut->json());
    Json object = Json::object();
    object["duration"] = m_duration;
    object["clips"] = std::move(clips);
    object["color"] = Json::array({ m_grade.light, m_grade.contrast, m_grade.saturation, m_grade.warmth });
    return object;
}

// A missing field or wrong type throws TypeError at once; values of the right type but out of
// range only clear `valid` and end in FormatError after all cuts are read. Cuts may overlap or
// repeat source ranges.
MovieEditRef MovieEdit::read(const Json& object)
{
    auto duration = integerField(object, "duration");
    if (!duration) throw TypeError("\"duration\" is missing");
    auto clips = object.find("clips");
    auto color = object.find("color");
    if (clips == object.end() || !clips->is_array()) throw TypeError("\"clips\" is not a list");
    if (color == object.end() || !color->is_array()) throw TypeError("\"color\" is not a list");
    std::vector<double> values;
    for (const Json& value : *color) {
        if (!value.is_number()) throw TypeError("a colour value is not a number");
        values.push_back(value.get<double>());
    }
    std::vector<CutRef> cuts;
    bool valid = *duration > 0 && !clips->empty() && values.size() == 4;
    for (const Json& clip : *clips) {
        auto cut = std::make_shared<Cut>();
        auto a = integerField(clip, "a");
        auto b = integerField(clip, "b");
        auto speed = numberField(clip, "speed");
        auto muted = clip.find("muted");
        if (!a || !b || !speed) throw TypeError("a cut lacks a, b or speed");
        if (muted == clip.end() || !muted->is_boolean()) throw TypeError("\"muted\" is not a boolean");
        cut->a = *a;
        cut->b = *b;
        cut->speed = *speed;
        cut->muted = muted->get<bool>();
        cut->sourceMin = integerField(clip, "sourceMin");
        cut->sourceMax = integerField(clip, "sourceMax");
        // Without stored bounds a cut may use the whole source. With bounds 200 and 800, a cut
        // starting at 100 is refused.
        const std::int64_t lo = cut->sourceMin.value_or(0);
        const std::int64_t hi = cut->sourceMax.value_or(*duration);
        // Exact comparison works because these four speeds have exact binary values.
        const bool allowedSpeed
            = cut->speed == 0.5 || cut->speed == 1.0 || cut->speed == 1.5 || cut->speed == 2.0;
        if (!(0 <= lo && lo <= cut->a && cut->b <= hi && hi <= *duration && 0 <= cut->a && cut->a < cut->b
                && cut->b <= *duration && allowedSpeed))
            valid = false;
        cuts.push_back(std::move(cut));
    }
    // NaN needs the finite test, as it would pass the comparison with 1.
    for (double value : values)
        if (!std::isfinite(value) || std::fabs(value) > 1) valid = false;
    // The played lengths are summed by `startOf` and `length`: their total must stay far inside
    // the 64-bit range, whatever the number of cuts.
    long double played = 0;
    for (const CutRef& cut : cuts)
        played += (static_cast<long double>(cut->b) - cut->a) / cut->speed;
    if (*duration > editTimeLimit || played > editTimeLimit) valid = false;
    if (!valid) throw FormatError();
    // The list stores light before contrast, as `json` writes it, so the first two values change
    // places here.
    return std::make_shared<const MovieEdit>(
        *duration, std::move(cuts), Grade { values[1], values[0], values[2], values[3] });
}

} // namespace reelwick
