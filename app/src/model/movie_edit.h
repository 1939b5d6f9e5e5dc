// The movie edit: one source video, an ordered list of cuts (each a source range at one of four
// speeds, with or without sound) and one grade. Immutable values compared by identity: every edit
// returns a new value. Also the colour matrix of a grade, shared by previews, renders and exports.
#pragma once

#include "core/json.h"
#include "model/timeline.h"

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace reelwick {

using ColorMatrix = std::array<double, 20>;

// The longest source or edit (ms) that a movie edit may describe: the timeline's limit.
constexpr std::int64_t editTimeLimit = timeLimit / 1000;

// Rows r, g, b, alpha; columns r, g, b, alpha, offset (0 to 255 scale). Evaluated in double precision
// in one fixed order so that every consumer gets the same numbers.
ColorMatrix colorMatrix(const Grade& grade);
extern const ColorMatrix identityMatrix;

struct Cut;
using CutRef = std::shared_ptr<const Cut>;

struct Cut {
    std::int64_t a = 0; // ms, inclusive
    std::int64_t b = 0; // ms, exclusive
    double speed = 1.0;
    bool muted = false;
    std::optional<std::int64_t> sourceMin;
    std::optional<std::int64_t> sourceMax;

    // round((b − a) ÷ speed), halves away from zero.
    std::int64_t playedLength() const;
    CutRef withValues(std::optional<std::int64_t> newA = {}, std::optional<std::int64_t> newB = {},
        std::optional<double> newSpeed = {}, std::optional<bool> newMuted = {}) const;
    Json json() const;
};

class MovieEdit;
using MovieEditRef = std::shared_ptr<const MovieEdit>;

class MovieEdit {
public:
    MovieEdit(std::int64_t duration, std::vector<CutRef> cuts, Grade grade = {});

    std::int64_t duration() const { return m_duration; }
    const std::vector<CutRef>& cuts() const { return m_cuts; }
    const Grade& grade() const { return m_grade; }

    static MovieEditRef original(std::int64_t duration);
    std::int64_t length() const;
    std::int64_t startOf(std::size_t index) const;
    // The cut and source time that play at an edit position; the end of a cut belongs to the next.
    std::pair<std::size_t, std::int64_t> locate(std::int64_t position) const;
    bool isOriginal() const;

    MovieEditRef replace(std::size_t index, std::vector<CutRef> cuts) const;
    std::optional<MovieEditRef> move(std::size_t index, std::int64_t target) const;
    std::optional<MovieEditRef> split(std::size_t index, std::int64_t sourceTime) const;
    MovieEditRef withGrade(const Grade& grade) const;

    Json json() const;
    // Throws TypeError for a value of the wrong kind and FormatError (empty) for an unusable edit.
    static MovieEditRef read(const Json& object);

private:
    std::int64_t m_duration;
    std::vector<CutRef> m_cuts;
    Grade m_grade;
};

} // namespace reelwick
