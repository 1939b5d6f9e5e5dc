/*
 * Holds the timeline's own operations and the helpers for the media it refers to: frame sequences,
 * plain colours and file kinds. Validation bounds the times so that later sums of start and
 * length, or source and span, stay within 64 bits. Splitting and transition fitting change shots
 * in place, and fitting is what brings fades and transitions back within limits after shots have
 * been shortened. Media are shared between shots and compared by identity, which the media lists,
 * cloning and stereo pairing rely on.
 */
#include "model/timeline.h"

#include "core/errors.h"
#include "core/secure_random.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

namespace reelwick {

const char* const invalidTimelineMessage = "Некорректный или пустой таймлайн.";
const char* const missingSourcesMessage = "Укажите исходные файлы.";

// Does not return: it throws, so callers can use it as the end of a failed check.
void invalidTimeline()
{
    throw FormatError(invalidTimelineMessage);
}
const char* const checkEffectsWarning
    = "Проверьте титры, переходы, эффекты и автоматизацию звука в исходном редакторе.";
const char* const checkSpeedWarning = "Проверьте изменения скорости после переноса.";

const std::array<GradePreset, 5> gradePresets { {
    { "Исходный", { 0.0, 0.0, 0.0, 0.0 } },
    { "Тёплый", { 0.05, 0.05, 0.12, 0.55 } },
    { "Холодный", { 0.12, 0.02, -0.08, -0.55 } },
    { "Кино", { 0.28, -0.06, -0.2, 0.04 } },
    { "Чёрно-белый", { 0.12, 0.0, -1.0, 0.0 } },
} };

EditTimeline::EditTimeline(
    std::string name, double fps, std::int64_t width, std::int64_t height, std::vector<Lane> lanes)
    : name(std::move(name))
    , fps(fps)
    , width(width)
    , height(height)
    , lanes(std::move(lanes))
{
}

// The pointers lead into the lanes' own vectors, so adding, removing or reordering shots makes
// them stale.
std::vector<const Shot*> EditTimeline::shots() const
{
    std::vector<const Shot*> all;
    for (const auto& lane : lanes)
        for (const auto& shot : lane.shots)
            all.push_back(&shot);
    return all;
}

namespace {
// Compares the references, not the contents: two separate media with the same path are both
// listed. The order of first appearance is kept.
void addOnce(std::vector<MediumRef>& list, const MediumRef& medium)
{
    if (std::find(list.begin(), list.end(), medium) == list.end()) list.push_back(medium);
}
} // namespace

std::vector<MediumRef> EditTimeline::media() const
{
    std::vector<MediumRef> list;
    for (const auto& lane : lanes)
        for (const auto& shot : lane.shots)
            addOnce(list, shot.medium);
    return list;
}

std::vector<MediumRef> EditTimeline::allMedia() const
{
    auto list = media();
    for (const auto& [key, medium] : originals)
        addOnce(list, medium);
    return list;
}

// The latest end of any shot, counted from zero, so leading and inner gaps are included. Without
// shots it is 0.
std::int64_t EditTimeline::duration() const
{
    std::int64_t end = 0;
    for (const auto& lane : lanes)
        for (const auto& shot : lane.shots)
            end = std::max(end, shot.start + shot.length);
    return end;
}

// Nearest frame, halves away from zero: at 25 fps, 60000 µs is 1.5 frames and gives 2.
std::int64_t EditTimeline::frame(std::int64_t microseconds) const
{
    return std::llround(double(microseconds) * fps / 1000000.0);
}

// Rounding to whole microseconds does not lose the frame: at 24 fps, frame 1 is at 41667 µs, which
// the conversion back rounds to 1 again.
std::int64_t EditTimeline::frameTime(std::int64_t number) const
{
    return std::llround(double(number) * 1'000'000.0 / fps);
}

// Gathers the checks into one verdict and throws once at the end. A timeline without shots fails
// too. Each medium is read without a null test, so shots and originals must already have theirs.
void EditTimeline::validate() const
{
    bool usable = std::isfinite(fps) && fps >= 1 && fps <= 240 && width >= 1 && height >= 1;
    bool anyShot = false;
    for (const MediumRef& medium : allMedia()) {
        if (medium->duration < -timeLimit || medium->duration > timeLimit) usable = false;
        if (medium->kind == MediumKind::sequence
            && (medium->frameCount < 1 || medium->frameCount > sequenceFrameLimit || medium->firstFrame < 0
                || medium->firstFrame > timeLimit || !(medium->fps > 0)))
            usable = false;
    }
    for (const auto& lane : lanes)
        for (const auto& shot : lane.shots) {
            anyShot = true;
            // A length and span of at least 1 let the speed be formed by division elsewhere. The
            // finite test is needed because NaN would pass the comparison with zero.
            if (shot.start < 0 || shot.source < 0 || shot.length < 1 || shot.span < 1
                || !std::isfinite(shot.volume) || shot.volume < 0)
                usable = false;
            // Each term is checked before the sum, which then cannot overflow.
            else if (shot.start > timeLimit || shot.length > timeLimit || shot.source > timeLimit
                || shot.span > timeLimit || shot.start + shot.length > timeLimit
                || shot.source + shot.span > timeLimit)
                usable = false;
        }
    if (!usable || !anyShot) invalidTimeline();
}

void EditTimeline::lose(Loss loss, std::int64_t count)
{
    // A count of zero or less leaves no warning, so importers can pass a tally without testing it
    // first.
    if (count < 1) return;
    warnings.add(loss == Loss::speedChange ? checkSpeedWarning : checkEffectsWarning);
    losses.add(loss, count);
}

// The plain copy still shares its media with this timeline, so each one is then duplicated.
// Changing a medium in the clone leaves the source timeline alone.
EditTimeline EditTimeline::clone() const
{
    EditTimeline copy = *this;
    std::map<const Medium*, MediumRef> copies;
    auto copyOf = [&](const MediumRef& medium) {
        // The lookup creates an empty entry the first time a medium is met and fills it below.
        // Later uses get that same copy, so shots and originals that shared a medium still share
        // one.
        MediumRef& made = copies[medium.get()];
        if (!made) made = std::make_shared<Medium>(*medium);
        return made;
    };
    for (Lane& lane : copy.lanes)
        for (Shot& shot : lane.shots)
            shot.medium = copyOf(shot.medium);
    InsertionOrderedMap<MediumRef> originalsCopy;
    for (const auto& [key, medium] : originals)
        originalsCopy.set(key, copyOf(medium));
    copy.originals = std::move(originalsCopy);
    return copy;
}

// Cuts a shot in two at a timeline offset from its own start, and returns false with nothing
// changed if either part would be empty. With source 500, length 1000 and span 2000, a cut at 300
// gives d = 600: the head has length 300 and span 600, the tail source 1100, length 700 and span
// 1400.
bool split(std::vector<Shot>& shots, std::size_t index, std::int64_t at)
{
    if (index >= shots.size()) return false;
    Shot& shot = shots[index];
    if (at <= 0 || at >= shot.length) return false;
    // The product of two long durations leaves the 64-bit range: form it in double precision.
    auto d = std::llround(double(at) * double(shot.span) / double(shot.length));
    // A very slow shot can have too little source to divide: with length 1000 and span 1, a cut at
    // 300 rounds to 0 and is refused.
    if (d <= 0 || d >= shot.span) return false;

    // Copied before the head is trimmed, so that the tail's values come from the whole shot and it
    // keeps the fade out.
    Shot second = shot;
    second.start = shot.start + at;
    second.length = shot.length - at;
    second.source = shot.source + d;
    second.span = shot.span - d;
    // The head keeps what leads in, the tail what leads out.
    second.transitionIn.reset();
    second.fadeIn = {};
    shot.fadeOut = {};
    shot.length = at;
    shot.span = d;
    // Must come last: the insertion may move the vector's storage, after which the reference to
    // the head is no longer valid.
    shots.insert(shots.begin() + std::ptrdiff_t(index) + 1, std::move(second));
    return true;
}

// Finds how far a transition may reach to each side of the cut, in timeline time. If the incoming
// shot has source 2000000 at speed 2, it can start at most 1000000 earlier. Conversion to an
// integer drops the fraction, so the room is not rounded up past the material.
TransitionRoom transitionRoom(const Shot& outgoing, const Shot& incoming)
{
    // Before the cut the incoming shot shows source from before its start; after it the outgoing
    // one shows source from after its end, each at its own speed.
    const double outSpeed = double(outgoing.span) / double(outgoing.length);
    const double inSpeed = double(incoming.span) / double(incoming.length);
    // The outgoing shot's own transition in holds its head.
    std::int64_t before = outgoing.length - (outgoing.transitionIn ? outgoing.transitionIn->after : 0);
    if (hasEnd(*incoming.medium)) before = std::min<std::int64_t>(before, std::int64_t(double(incoming.source) / inSpeed));
    std::int64_t after = incoming.length;
    if (hasEnd(*outgoing.medium))
        after = std::min<std::int64_t>(after,
            std::int64_t(double(std::max<std::int64_t>(0, outgoing.medium->duration - outgoing.source - outgoing.span)) / outSpeed));
    // A transition in that is longer than the outgoing shot would make the room negative, so both
    // sides stop at zero.
    return { std::max<std::int64_t>(0, before), std::max<std::int64_t>(0, after) };
}

// Trims fades and transitions to what the shots can hold, and drops transitions whose shots no
// longer touch. It sorts pointers, so the lane's own order stays as it was.
void fitTransitions(EditTimeline& timeline)
{
    for (Lane& lane : timeline.lanes) {
        // Shots in time order, to find the one each cut joins.
        std::vector<Shot*> ordered;
        for (Shot& shot : lane.shots)
            ordered.push_back(&shot);
        std::stable_sort(ordered.begin(), ordered.end(), [](const Shot* a, const Shot* b) { return a->start < b->start; });
        // Going forward in time matters: the room before a cut depends on the outgoing shot's own
        // transition, which has to be fitted already. A 3 s shot whose transition in takes 1 s
        // after its cut leaves 2 s for the next one.
        for (std::size_t i = 0; i < ordered.size(); ++i) {
            Shot& shot = *ordered[i];
            // The two fades are limited separately, so together they may still be longer than the
            // shot. The length must not be negative, since clamp needs ordered limits.
            shot.fadeIn.length = std::clamp<std::int64_t>(shot.fadeIn.length, 0, shot.length);
            shot.fadeOut.length = std::clamp<std::int64_t>(shot.fadeOut.length, 0, shot.length);
            if (!shot.transitionIn) continue;
            Shot* previous = i > 0 ? ordered[i - 1] : nullptr;
            if (!previous || previous->start + previous->length != shot.start) {
                shot.transitionIn.reset();
                continue;
            }
            Transition& transition = *shot.transitionIn;
            const TransitionRoom room = transitionRoom(*previous, shot);
            transition.before = std::clamp<std::int64_t>(transition.before, 0, room.before);
            transition.after = std::clamp<std::int64_t>(transition.after, 0, room.after);
            if (transition.length() <= 0) shot.transitionIn.reset();
        }
    }
}

// Matches channel 1 and channel 2 shots that play the same source range of one medium at the same
// time on different sound lanes. The left gets 0 and the right 1; a shot without a partner is
// missing from the result.
std::map<const Shot*, int> stereoPairs(const EditTimeline& timeline)
{
    using Key = std::tuple<const Medium*, std::int64_t, std::int64_t, std::int64_t, std::int64_t>;
    std::map<Key, std::vector<std::pair<const Shot*, std::size_t>>> lefts, rights;
    for (std::size_t laneIndex = 0; laneIndex < timeline.lanes.size(); ++laneIndex) {
        const Lane& lane = timeline.lanes[laneIndex];
        if (!lane.audio) continue;
        for (const Shot& shot : lane.shots) {
            if (shot.channel != 1 && shot.channel != 2) continue;
            const Key key { shot.medium.get(), shot.start, shot.length, shot.source, shot.span };
            (shot.channel == 1 ? lefts : rights)[key].push_back({ &shot, laneIndex });
        }
    }
    std::map<const Shot*, int> sides;
    for (auto& [key, left] : lefts) {
        auto right = rights.find(key);
        if (right == rights.end()) continue;
        // Each left takes the first unpaired right on another lane.
        std::vector<bool> taken(right->second.size(), false);
        for (const auto& [leftShot, leftLane] : left)
            for (std::size_t i = 0; i < right->second.size(); ++i) {
                // Marking a right as taken stops two lefts from sharing it: with lefts on lanes 0
                // and 1 and one right on lane 2, the left on lane 0 gets it and the other stays
                // unpaired.
                if (taken[i] || right->second[i].second == leftLane) continue;
                taken[i] = true;
                sides[leftShot] = 0;
                sides[right->second[i].first] = 1;
                break;
            }
    }
    return sides;
}

std::string projectId()
{
    return secureRandomHex(16);
}

} // namespace reelwick

namespace reelwick {

// Fills the first %d or %0Nd with the number: "shot_%04d.png" and 7 give "shot_0007.png". A double
// %% becomes a single one, and any other use of % is copied as it stands.
std::string sequenceFrame(const std::string& pattern, std::int64_t number)
{
    std::string result;
    bool done = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            result += pattern[i];
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            result += '%';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        std::size_t width = 0;
        // Stops reading digits once the width reaches 100, which keeps it below 1000 however many
        // digits the pattern has.
        while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && width < 100)
            width = width * 10 + std::size_t(pattern[j++] - '0');
        if (done || j >= pattern.size() || pattern[j] != 'd') {
            result += pattern[i];
            continue;
        }
        // Zeros are added before the sign, so -7 at width 4 becomes "-0007", and padding is with
        // zeros even if the pattern has no leading 0.
        std::string digits = std::to_string(number < 0 ? -number : number);
        if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
        result += (number < 0 ? "-" : "") + digits;
        done = true;
        i = j;
    }
    return result;
}

std::string colourKey(std::uint32_t rgba)
{
    char key[32];
    std::snprintf(key, sizeof key, "colour:%08x", unsigned(rgba));
    return key;
}

MediumRef colourMedium(std::uint32_t rgba, std::string name, double fps)
{
    auto medium = std::make_shared<Medium>();
    medium->kind = MediumKind::colour;
    medium->colour = rgba;
    // The key stands in for a file path, so two media of the same colour have equal paths whatever
    // their names.
    medium->path = colourKey(rgba);
    medium->name = std::move(name);
    medium->fps = fps;
    return medium;
}

std::vector<std::string> sequenceFiles(const Medium& sequence)
{
    std::vector<std::string> files;
    // Without a pattern there is nothing to list. Otherwise the numbers run on from the first
    // frame: first 5 and count 3 give 5, 6 and 7.
    if (!sequence.file) return files;
    for (std::int64_t n = 0; n < sequence.frameCount; ++n)
        files.push_back(sequenceFrame(*sequence.file, sequence.firstFrame + n));
    return files;
}

// Accepts a known name, or 3, 6 or 8 hex digits after # or 0x, and returns red, green, blue, alpha
// from the high byte down. Anything else gives no value.
std::optional<std::uint32_t> parseColour(std::string_view text, bool alphaFirst)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    static const std::pair<const char*, std::uint32_t> names[] = { { "black", 0x000000ff }, { "white", 0xffffffff },
        { "red", 0xff0000ff }, { "green", 0x00ff00ff }, { "blue", 0x0000ffff }, { "yellow", 0xffff00ff },
        { "grey", 0x808080ff }, { "gray", 0x808080ff }, { "transparent", 0x00000000 } };
    for (const auto& [name, value] : names)
        if (lower == name) return value;
    std::string_view digits = lower;
    const bool hash = digits.rfind('#', 0) == 0;
    if (hash)
        digits.remove_prefix(1);
    else if (digits.rfind("0x", 0) == 0)
        digits.remove_prefix(2);
    else
        return std::nullopt;
    // With this test and the length test below, the conversion to a number gets exactly eight hex
    // digits and cannot throw.
    if (digits.empty() || digits.find_first_not_of("0123456789abcdef") != std::string_view::npos) return std::nullopt;
    std::string hex(digits);
    // Each short digit is doubled and the result made opaque: "#f80" becomes ff8800 and then
    // ff8800ff.
    if (hex.size() == 3) hex = { hex[0], hex[0], hex[1], hex[1], hex[2], hex[2] };
    if (hex.size() == 6) hex += "ff";
    if (hex.size() != 8) return std::nullopt;
    std::uint32_t value = std::uint32_t(std::stoul(hex, nullptr, 16));
    // Moves a leading alpha to the end: "#80ff0000" becomes ff000080. The view still has the
    // digits as written, so shorter forms, whose alpha was added last, are not rotated; neither
    // are 0x values.
    if (alphaFirst && hash && digits.size() == 8) value = (value << 8) | (value >> 24);
    return value;
}

// Judges by the text after the last dot, ignoring ASCII case, so "Clip.PNG" is a still. A missing
// or unlisted extension counts as video.
MediumKind kindOfFile(std::string_view fileName)
{
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos) return MediumKind::video;
    std::string extension(fileName.substr(dot + 1));
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    static const char* const stills[] = { "png", "jpg", "jpeg", "tif", "tiff", "webp", "bmp", "exr", "dpx", "tga" };
    static const char* const sounds[] = { "wav", "aif", "aiff", "mp3", "aac", "m4a", "flac", "opus", "ogg", "oga" };
    for (const char* still : stills)
        if (extension == still) return MediumKind::still;
    for (const char* sound : sounds)
        if (extension == sound) return MediumKind::sound;
    return MediumKind::video;
}

} // namespace reelwick
