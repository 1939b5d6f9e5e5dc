// The edit timeline: the one in-memory form of a project (lanes of shots over shared media, one
// colour grade), its validity rule, and the small helpers every storage format shares.
// Plain C++; touched only on the UI thread. Times are whole microseconds.
#pragma once

#include "core/json.h"
#include "model/losses.h"
#include "model/transitions.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace reelwick {

// What a medium holds. A still and a colour have no end: a shot of them may be any length.
enum class MediumKind {
    video, // pictures, with or without sound
    still, // one picture (PNG, JPEG, TIFF, WebP, BMP, a one-frame EXR or DPX)
    sequence, // numbered pictures, one a frame, at `fps`
    colour, // a plane of `colour`; no file
    sound, // sound alone
};

// A media file used by shots. Shared: two media are the same only when they are the same object.
struct Medium {
    std::string path; // reference key inside the project ("Media/clip.mov", a pathurl, "master", …)
    std::string name; // file name shown to the user and used for a stored copy
    std::int64_t duration = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    double fps = 0;
    // Absolute local path, once located. For a sequence, its frames' pattern: the run of digits of a
    // frame's number written as FFmpeg writes it ("plate.%04d.exr").
    std::optional<std::string> file;
    MediumKind kind = MediumKind::video;
    std::uint32_t colour = 0x000000ff; // a colour's red, green, blue and alpha, 0xRRGGBBAA
    std::int64_t firstFrame = 0; // a sequence's first frame number
    std::int64_t frameCount = 0; // and how many frames it has
};

// A still or a colour: a shot of it can be any length and trims freely.
inline bool hasEnd(const Medium& medium)
{
    return medium.kind != MediumKind::still && medium.kind != MediumKind::colour;
}
// Whether the medium can be shown or rendered: its file is known, or it needs none (a colour).
inline bool isLocated(const Medium& medium) { return medium.kind == MediumKind::colour || medium.file.has_value(); }
// Whether the medium has pictures: all but sound.
inline bool hasPictures(const Medium& medium) { return medium.kind != MediumKind::sound; }
// Whether the medium can have sound: a video or a sound; pictures and colours have none.
inline bool hasSound(const Medium& medium) { return medium.kind == MediumKind::video || medium.kind == MediumKind::sound; }
// Black, whatever its transparency: the colour lists and backgrounds name on their own.
inline bool isBlack(const Medium& medium) { return medium.kind == MediumKind::colour && (medium.colour >> 8) == 0; }
// The file of frame `number` of a sequence's pattern ("%04d" → 0042).
std::string sequenceFrame(const std::string& pattern, std::int64_t number);
// The most frames a sequence may have: a day at 60 frames a second.
constexpr std::int64_t sequenceFrameLimit = 5'184'000;
// The files of a sequence's frames, in order.
std::vector<std::string> sequenceFiles(const Medium& sequence);
// A colour as formats write it, 0xRRGGBBAA: "#rgb", "#rrggbb", "#rrggbbaa" or "0xrrggbbaa" (with
// `alphaFirst`, "#aarrggbb" as MLT reads it), or a name (black, white, red, green, blue, yellow,
// grey). Nothing when it is none of these.
std::optional<std::uint32_t> parseColour(std::string_view text, bool alphaFirst = false);
// The kind a file's extension says, for a file with no other word on it: a still for a picture
// format, sound for a sound format, else a video.
MediumKind kindOfFile(std::string_view fileName);

using MediumRef = std::shared_ptr<Medium>;

// A colour medium at a timeline's rate, referred to as "colour:rrggbbaa": readers share one per colour.
MediumRef colourMedium(std::uint32_t rgba, std::string name, double fps);
std::string colourKey(std::uint32_t rgba);

// Where each medium lies inside a package ("Media/1-clip.mov"), keyed by identity.
using MediaPaths = std::map<MediumRef, std::string>;

struct Shot {
    MediumRef medium;
    std::int64_t start = 0; // place on the timeline
    std::int64_t length = 0; // duration on the timeline
    std::int64_t source = 0; // offset inside the medium
    std::int64_t span = 0; // source duration consumed; span / length is the speed
    std::int64_t channel = 1; // source audio track, 1-based
    double volume = 1; // linear gain, 0 = silent
    // The transition into this shot from the one that ends where it starts on its lane.
    std::optional<Transition> transitionIn;
    Fade fadeIn, fadeOut; // at its head and its tail

    friend bool operator==(const Shot&, const Shot&) = default;
};

struct Lane {
    bool audio = false;
    std::vector<Shot> shots;
    // Off: a video lane hidden, an audio lane muted. An off lane is left out of renders and of
    // formats that cannot mark it.
    bool enabled = true;
};

struct Grade {
    double contrast = 0;
    double light = 0;
    double saturation = 0;
    double warmth = 0;

    bool isNeutral() const { return contrast == 0 && light == 0 && saturation == 0 && warmth == 0; }
    friend bool operator==(const Grade&, const Grade&) = default;
};

struct GradePreset {
    const char* name; // Russian source text, shown through tr
    Grade grade;
};

extern const std::array<GradePreset, 5> gradePresets;

// A map that remembers the order in which keys were first set.
template <typename Value> class InsertionOrderedMap {
public:
    void set(const std::string& key, Value value)
    {
        for (auto& entry : m_entries)
            if (entry.first == key) {
                entry.second = std::move(value);
                return;
            }
        m_entries.emplace_back(key, std::move(value));
    }
    const Value* find(const std::string& key) const
    {
        for (const auto& entry : m_entries)
            if (entry.first == key) return &entry.second;
        return nullptr;
    }
    bool empty() const { return m_entries.empty(); }
    std::size_t size() const { return m_entries.size(); }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

private:
    std::vector<std::pair<std::string, Value>> m_entries;
};

// Texts in the order first added, each held once.
class WarningSet {
public:
    void add(const std::string& text)
    {
        for (const auto& held : m_texts)
            if (held == text) return;
        m_texts.push_back(text);
    }
    bool empty() const { return m_texts.empty(); }
    std::size_t size() const { return m_texts.size(); }
    const std::vector<std::string>& texts() const { return m_texts; }
    auto begin() const { return m_texts.begin(); }
    auto end() const { return m_texts.end(); }

private:
    std::vector<std::string> m_texts;
};

class EditTimeline {
public:
    EditTimeline(
        std::string name, double fps, std::int64_t width, std::int64_t height, std::vector<Lane> lanes = {});

    std::string name;
    double fps;
    std::int64_t width;
    std::int64_t height;
    std::vector<Lane> lanes;
    Grade grade;
    Json project = Json::object(); // carried through unchanged
    InsertionOrderedMap<MediumRef> originals;
    WarningSet warnings;
    LossTally losses; // what the file it came from held that the timeline does not
    // The timecode of the timeline's start, µs, where the file it came from says one (an edit list's
    // first record time): the ruler counts from it and lists are written from it.
    std::optional<std::int64_t> timecodeStart;

    // Counts `count` of `loss` and adds the advice that goes with it to `warnings`.
    void lose(Loss loss, std::int64_t count = 1);

    // All shots: lanes in order, shots in list order.
    std::vector<const Shot*> shots() const;
    // Media of the shots, each once (by identity), in order of first use.
    std::vector<MediumRef> media() const;
    // `media` followed by the originals not already listed.
    std::vector<MediumRef> allMedia() const;
    // The latest end over all shots; 0 without shots.
    std::int64_t duration() const;
    // Frame number of a time, halves rounded away from zero.
    std::int64_t frame(std::int64_t microseconds) const;
    // When frame `number` starts, in microseconds, rounded to the nearest.
    std::int64_t frameTime(std::int64_t number) const;
    // Throws FormatError(invalidTimelineMessage) unless the timeline is usable: a sane rate and size,
    // at least one shot, and every time within `timeLimit`, so no sum of times can overflow.
    void validate() const;
    // A copy with copies of its media (shared among its shots as in the original), for work on
    // another thread.
    EditTimeline clone() const;
};

extern const char* const invalidTimelineMessage;
// Throws FormatError(invalidTimelineMessage): what a reader does with a time or a count no timeline
// can hold.
[[noreturn]] void invalidTimeline();
// A medium whose file is not known (a document named one that was not found).
extern const char* const missingSourcesMessage; // "Укажите исходные файлы."

// Notes readers add to `warnings` for what a timeline cannot hold.
extern const char* const checkEffectsWarning;
extern const char* const checkSpeedWarning;

// Holds every transition and fade of the timeline to what its shots allow, and drops those that
// cannot be: a transition needs the shot before it to end where its shot starts on the lane, lasts
// no longer than either shot, uses only source that lies beyond the cut on each side (a still or a
// colour has any), and never overlaps the next cut's transition; a fade lasts no longer than its
// shot. Readers call it once a timeline is read, edits after each change.
void fitTransitions(EditTimeline& timeline);

// How far a transition on the cut between `outgoing` and `incoming` may reach before and after it,
// in µs, by the rules above.
struct TransitionRoom {
    std::int64_t before = 0, after = 0;
};
TransitionRoom transitionRoom(const Shot& outgoing, const Shot& incoming);

// Divides shots[index] at `at` microseconds after its start; the second half is inserted right after
// it. Leaves the list unchanged (and returns false) when the cut falls outside the shot or on either
// end of its source span.
bool split(std::vector<Shot>& shots, std::size_t index, std::int64_t at);

// The latest time (µs) a timeline may hold, about 285 years: every start plus length and source plus
// span stays below it, so sums and differences of times never leave the 64-bit range.
constexpr std::int64_t timeLimit = std::int64_t(1) << 53;

// Shots of audio lanes that carry the two channels of one stereo source: the same medium and range
// on two lanes, one on channel 1 and one on channel 2 (as Premiere and Resolve write the sound of a
// video). Maps each of them to its side, 0 for left (channel 1) and 1 for right (channel 2).
std::map<const Shot*, int> stereoPairs(const EditTimeline& timeline);

// A safe file name from a path, URL or file name; "Media" when nothing usable is left.
std::string fileName(std::string_view text);

// The longest name a file may have on the common Linux file systems, in bytes.
constexpr std::size_t fileNameLimit = 255;

// `prefix` + `name` as a name of at most `limit` bytes: the name is shortened at a character
// boundary before its extension, which is kept (".mov" stays, however long the rest was).
std::string fittedFileName(
    const std::string& prefix, const std::string& name, std::size_t limit = fileNameLimit);

// A new project id: 32 lowercase hexadecimal characters from a secure random source.
std::string projectId();

} // namespace reelwick
