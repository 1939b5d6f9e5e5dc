// Reading CMX 3600: events become shots on one picture lane and a sound lane per channel the list
// names (A3… and AUD lines, as Avid writes them), M2 lines speed, a dissolve a cut at its middle. The
// cut starts at the first event; the list's record time there is kept as the timeline's timecode.
#include "interchange/edl.h"

#include "core/numbers.h"
#include "core/time.h"
#include "core/utf8.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>

namespace reelwick {

const char* const notEdlMessage = "Выберите EDL в формате CMX 3600.";
const char* const edlRateMessage = "Укажите частоту кадров EDL.";

namespace {

// Changes bytes one for one, so an offset found in the result fits the original line too; readEdl
// relies on this for the title. The unsigned char parameter is needed because toupper is undefined
// for negative values other than EOF.
std::string upper(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return out;
}

std::string trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

std::vector<std::string> words(std::string_view line)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at])))
            ++at;
        const std::size_t from = at;
        while (at < line.size() && !std::isspace(static_cast<unsigned char>(line[at])))
            ++at;
        if (at > from) out.emplace_back(line.substr(from, at - from));
    }
    return out;
}

// Breaks at each \r or \n, so \r\n gives an extra empty line, which both callers pass over. The
// views point into `text`, which must outlive them.
std::vector<std::string_view> lines(std::string_view text)
{
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        out.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

struct Timecode {
    std::int64_t hours = 0, minutes = 0, seconds = 0, frames = 0;
    bool dropSeparator = false;
};

// "HH:MM:SS:FF", also with ";" or "." before the frames (drop frame); nothing for anything else.
std::optional<Timecode> timecodeOf(std::string_view text)
{
    std::int64_t fields[4];
    bool drop = false;
    // Each field has one to three digits; their ranges are left to Clock::frames. A separator
    // other than a colon, before any of the last three fields, sets the drop flag: 01:00:00;02
    // gives 1, 0, 0, 2 and true.
    for (int i = 0; i < 4; ++i) {
        std::size_t digits = 0;
        while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])))
            ++digits;
        if (digits == 0 || digits > 3) return std::nullopt;
        fields[i] = parseDecimalInteger(text.substr(0, digits)).value_or(0);
        text.remove_prefix(digits);
        if (i == 3) break;
        if (text.empty() || std::string_view(":;.,").find(text.front()) == std::string_view::npos)
            return std::nullopt;
        if (text.front() != ':') drop = true;
        text.remove_prefix(1);
    }
    if (!text.empty()) return std::nullopt;
    return Timecode { fields[0], fields[1], fields[2], fields[3], drop };
}

class Clock {
public:
    Clock(double fps, bool drop)
        : m_fps(fps)
        , m_base(timecodeBase(fps))
        , m_drop(drop)
    {
    }

    // The frame a timecode names.
    std::int64_t frames(const Timecode& code) const
    {
        if (code.minutes > 59 || code.seconds > 59 || code.frames >= m_base) invalidTimeline();
        return labelFrames({ code.hours, code.minutes, code.seconds, code.frames }, m_base, m_drop);
    }

    // Lengths on the record side are differences of converted absolute counts, not sums of rounded
    // frames. At 29.97 one frame is 33367 but three are 100100, not 100101, and two shots that
    // meet on a frame get the very same microsecond.
    std::int64_t microseconds(std::int64_t frames) const
    {
        auto value = roundedInt64(double((long double)frames * 1e6L / (long double)m_fps));
        if (!value || *value > timeLimit) invalidTimeline();
        return *value;
    }

    double fps() const { return m_fps; }

private:
    double m_fps;
    std::int64_t m_base;
    bool m_drop;
};

struct EventLine {
    std::string number;
    std::string reel;
    std::string channel;
    std::string transition;
    std::int64_t transitionFrames = 0;
    Timecode sourceIn, sourceOut, recordIn, recordOut;
    std::string clipName;
    std::string sourceFile;
    std::optional<double> speedFps;
    std::set<std::int64_t> extraChannels; // from AUD lines
};

// Which lanes a channel code reaches: the picture, and sound channels by number.
struct Reach {
    bool picture = false;
    std::set<std::int64_t> sound;
};

// "V", "A", "A2", "A12", "AA", "B", and those joined by "/" ("AA/V", "A2/V"); "NONE" reaches nothing.
std::optional<Reach> reachOf(const std::string& channel)
{
    Reach reach;
    const std::string code = upper(channel);
    if (code == "NONE") return reach;
    std::size_t from = 0;
    while (from <= code.size()) {
        const std::size_t slash = std::min(code.find('/', from), code.size());
        const std::string part = code.substr(from, slash - from);
        if (part == "V") {
            reach.picture = true;
        } else if (part == "B") {
            reach.picture = true;
            reach.sound.insert(1);
        } else if (part == "A") {
            reach.sound.insert(1);
        } else if (part == "AA") {
            reach.sound.insert({ 1, 2 });
        } else if (part.size() > 1 && part[0] == 'A') {
            const auto number = parseDecimalInteger(part.substr(1));
            if (!number || *number < 1 || *number > 99 || !std::isdigit(static_cast<unsigned char>(part[1])))
                return std::nullopt;
            reach.sound.insert(*number);
        } else {
            return std::nullopt;
        }
        from = slash + 1;
    }
    return reach;
}

// These codes are followed by a frame count, which moves the timecodes one word to the right. A
// wipe needs something after the W, as in W001.
bool isTransition(const std::string& code)
{
    const std::string text = upper(code);
    return text == "D" || text == "K" || text == "KB" || (text.size() > 1 && text[0] == 'W');
}

// An event line: "NNN REEL CHAN TRANS [FRAMES] SRC_IN SRC_OUT REC_IN REC_OUT".
std::optional<EventLine> eventOf(const std::vector<std::string>& parts)
{
    // A cut has at least eight words and a transition nine; words past the timecodes are ignored.
    // A mismatch returns nothing, so callers treat the line as not an event instead of failing.
    if (parts.size() < 8) return std::nullopt;
    if (!std::all_of(parts[0].begin(), parts[0].end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    EventLine line;
    line.number = parts[0];
    line.reel = parts[1];
    line.channel = parts[2];
    line.transition = upper(parts[3]);
    std::size_t next = 4;
    if (isTransition(line.transition)) {
        if (parts.size() < 9) return std::nullopt;
        auto frames = parseDecimalInteger(parts[4]);
        if (!frames || *frames < 0 || *frames > 100'000) return std::nullopt;
        line.transitionFrames = *frames;
        next = 5;
    } else if (line.transition != "C") {
        return std::nullopt;
    }
    if (parts.size() < next + 4) return std::nullopt;
    Timecode* codes[] = { &line.sourceIn, &line.sourceOut, &line.recordIn, &line.recordOut };
    for (std::size_t i = 0; i < 4; ++i) {
        auto code = timecodeOf(parts[next + i]);
        if (!code) return std::nullopt;
        *codes[i] = *code;
    }
    return line;
}

// A comment that names a clip or a file, written without its "*" by some lists.
bool isNameComment(const std::string& comment)
{
    return comment.rfind("FROM CLIP NAME", 0) == 0 || comment.rfind("TO CLIP NAME", 0) == 0
        || comment.rfind("SOURCE FILE", 0) == 0;
}

std::string afterColon(std::string_view comment)
{
    const std::size_t colon = comment.find(':');
    return colon == std::string_view::npos ? std::string() : trimmed(comment.substr(colon + 1));
}

} // namespace

std::optional<double> edlRate(std::string_view text)
{
    bool drop = false;
    bool past30 = false;
    for (std::string_view line : lines(text)) {
        const std::string head = upper(trimmed(line));
        if (head.rfind("FCM:", 0) == 0) {
            const std::string mode = trimmed(head.substr(4));
            if (mode.rfind("DROP", 0) == 0) drop = true;
            continue;
        }
        const std::vector<std::string> parts = words(line);
        if (auto event = eventOf(parts)) {
            for (const Timecode& code : { event->sourceIn, event->sourceOut, event->recordIn, event->recordOut }) {
                drop = drop || code.dropSeparator;
                past30 = past30 || code.frames >= 30;
            }
        }
    }
    if (!drop) return std::nullopt;
    return ntscRate(past30 ? 60 : 30);
}

EditTimeline readEdl(std::string_view text, std::optional<double> fps, const std::string& fallbackName)
{
    bool drop = false;
    std::string title;
    std::vector<EventLine> events;
    bool anything = false;
    for (std::string_view raw : lines(text)) {
        const std::string line = trimmed(raw);
        if (line.empty()) continue;
        const std::string head = upper(line);
        if (head.rfind("TITLE:", 0) == 0) {
            title = validUtf8(trimmed(line.substr(6)));
            anything = true;
        } else if (head.rfind("FCM:", 0) == 0) {
            drop = trimmed(head.substr(4)).rfind("DROP", 0) == 0;
            anything = true;
        } else if (const std::string comment = trimmed(head.front() == '*' ? head.substr(1) : head);
                   head.front() == '*' || isNameComment(comment)) {
            if (events.empty()) continue;
            const std::string text = trimmed(head.front() == '*' ? line.substr(1) : line);
            // One line may carry both names of a dissolve: "FROM CLIP NAME: a  * TO CLIP NAME: b".
            const std::size_t to = comment.find("TO CLIP NAME", comment.rfind("FROM CLIP NAME", 0) == 0 ? 14 : 0);
            const std::string first = to == std::string::npos || to == 0 ? text : trimmed(text.substr(0, to));
            std::string clean = first;
            while (!clean.empty() && clean.back() == '*')
                clean = trimmed(clean.substr(0, clean.size() - 1));
            if (comment.rfind("FROM CLIP NAME", 0) == 0) {
                // Under a dissolve, the clip it comes from is the event's first line.
                EventLine* from = &events.back();
                if (isTransition(from->transition) && events.size() > 1
                    && events[events.size() - 2].number == from->number)
                    from = &events[events.size() - 2];
                if (from->clipName.empty()) from->clipName = validUtf8(afterColon(clean));
            } else if (comment.rfind("SOURCE FILE", 0) == 0) {
                events.back().sourceFile = validUtf8(afterColon(clean));
            }
            if (to != std::string::npos) events.back().clipName = validUtf8(afterColon(text.substr(to)));
        } else if (head.rfind("AUD", 0) == 0 && !events.empty()) {
            // More sound channels of the event above: "AUD 3 4".
            const std::vector<std::string> parts = words(line);
            for (std::size_t i = 1; i < parts.size(); ++i)
                if (const auto channel = parseDecimalInteger(parts[i]); channel && *channel >= 1 && *channel <= 99)
                    for (auto event = events.rbegin(); event != events.rend() && event->number == events.back().number; ++event)
                        event->extraChannels.insert(*channel);
        } else if (head.rfind("M2", 0) == 0) {
            const std::vector<std::string> parts = words(line);
            if (parts.size() < 3) continue;
            auto speed = parseDecimalReal(parts[2]);
            // The speed belongs to the latest line of the current event with that reel.
            for (auto event = events.rbegin(); event != events.rend(); ++event) {
                if (event->number != events.back().number) break;
                if (event->reel == parts[1]) {
                    event->speedFps = speed.value_or(0);
                    break;
                }
            }
        } else if (auto event = eventOf(words(line))) {
            drop = drop || event->recordIn.dropSeparator;
            events.push_back(std::move(*event));
            anything = true;
        }
    }
    if (!anything || events.empty()) throw FormatError(notEdlMessage);

    if (!fps) fps = edlRate(text);
    if (!fps) throw EdlRateNeeded();
    const Clock clock(*fps, drop);

    EditTimeline timeline(title.empty() ? fallbackName : title, *fps, 1920, 1080);
    // The cut starts at the earliest event, wherever the list starts (01:00:00:00, or a countdown at
    // 00:59:45:00); that record time is the timeline's timecode.
    std::int64_t base = INT64_MAX;
    for (const EventLine& event : events)
        base = std::min(base, clock.frames(event.recordIn));
    timeline.timecodeStart = clock.microseconds(base);

    Lane picture { false, {} };
    std::map<std::int64_t, Lane> sounds; // by channel
    std::map<std::string, MediumRef> media;
    // A reel is one source: the name any of its events gives holds for those that give none.
    std::map<std::string, std::string> reelNames;
    for (const EventLine& event : events) {
        std::string& named = reelNames[event.reel];
        if (!event.sourceFile.empty())
            named = event.sourceFile;
        else if (named.empty())
            named = event.clipName;
    }
    for (std::size_t index = 0; index < events.size(); ++index) {
        const EventLine& event = events[index];
        const std::int64_t recordIn = clock.frames(event.recordIn) - base;
        const std::int64_t recordOut = clock.frames(event.recordOut) - base;
        const std::string reel = upper(event.reel);
        if (recordOut <= recordIn) continue;
        std::optional<Reach> reach = reachOf(event.channel);
        if (!reach) {
            timeline.lose(Loss::unreadableClip);
            continue;
        }
        reach->sound.insert(event.extraChannels.begin(), event.extraChannels.end());
        if (reel == "BL" || reel == "BLK" || reel == "BLACK") {
            // Black, as the list's own source: a black shot where it shows pictures.
            if (!reach->picture) continue;
            MediumRef& black = media["colour:black"];
            if (!black) {
                black = colourMedium(0x000000ff, "Black", *fps);
                black->path = "colour:black"; // the list's own name for it, whatever its reel says
            }
            Shot shot;
            shot.medium = black;
            shot.start = clock.microseconds(recordIn);
            shot.length = clock.microseconds(recordOut) - shot.start;
            shot.span = shot.length;
            shot.volume = 0;
            picture.shots.push_back(std::move(shot));
            continue;
        }

        double speed = 1;
        if (event.speedFps) {
            // Exactly the rate the line says.
            speed = *event.speedFps / *fps;
            if (!(speed > 0) || !std::isfinite(speed)) {
                timeline.lose(Loss::speedChange);
                speed = 1;
            }
        }

        // A dissolve's cut lies at its middle: the outgoing shot runs on to it. A wipe or a key is
        // played as a dissolve.
        std::int64_t lead = 0;
        if (isTransition(event.transition)) {
            if (upper(event.transition) != "D") timeline.lose(Loss::wipe);
            lead = std::min(event.transitionFrames / 2, recordOut - recordIn - 1);
        }

        const std::string& ofReel = reelNames[event.reel];
        const std::string key = !event.sourceFile.empty() ? event.sourceFile
            : !event.clipName.empty()                     ? event.clipName
            : !ofReel.empty()                             ? ofReel
                                                          : event.reel;
        MediumRef& medium = media[key];
        if (!medium) {
            medium = std::make_shared<Medium>();
            medium->path = key;
            medium->name = validUtf8(fileName(key));
            medium->fps = *fps;
            // A source file that is a picture is a still.
            if (kindOfFile(key) == MediumKind::still) medium->kind = MediumKind::still;
        }
        Shot shot;
        shot.medium = medium;
        shot.start = clock.microseconds(recordIn + lead);
        shot.length = clock.microseconds(recordOut) - shot.start;
        shot.source = clock.microseconds(clock.frames(event.sourceIn) + lead);
        // Counted in frames, as the list counts, so that whole frames of source stay whole.
        auto span = roundedInt64(double((long double)(recordOut - recordIn - lead) * speed * 1e6L / *fps));
        if (!span || *span > timeLimit) invalidTimeline();
        shot.span = *span;
        std::int64_t reach_ = 0;
        if (__builtin_add_overflow(shot.source, shot.span, &reach_)) invalidTimeline();
        if (hasEnd(*medium)) {
            medium->duration = std::max(medium->duration, reach_);
        } else {
            // A picture is the same at every time.
            shot.source = 0;
            shot.span = shot.length;
        }

        // The dissolve runs from the event's record in for its frames: the cut at its middle, the
        // incoming source before it, the outgoing source after it (which the list says is there).
        std::optional<Transition> dissolve;
        if (lead > 0) {
            const std::int64_t end = std::min(recordIn + event.transitionFrames, recordOut);
            dissolve = Transition { TransitionKind::dissolve, clock.microseconds(recordIn + lead) - clock.microseconds(recordIn),
                clock.microseconds(end) - clock.microseconds(recordIn + lead) };
        }
        auto place = [&](Lane& lane, std::int64_t channel) {
            bool joined = false;
            if (lead > 0) {
                // The shot this one dissolves from ends where the dissolve starts.
                const std::int64_t cutStart = clock.microseconds(recordIn);
                for (auto previous = lane.shots.rbegin(); previous != lane.shots.rend(); ++previous)
                    if (previous->start + previous->length == cutStart) {
                        const double outgoingSpeed = double(previous->span) / double(previous->length);
                        previous->length = shot.start - previous->start;
                        previous->span = std::max<std::int64_t>(
                            1, roundedInt64(double(previous->length) * outgoingSpeed).value_or(previous->span));
                        previous->medium->duration = std::max<std::int64_t>(previous->medium->duration,
                            previous->source + previous->span + std::llround(double(dissolve->after) * outgoingSpeed));
                        joined = true;
                        break;
                    }
            }
            Shot placed = shot;
            if (joined) placed.transitionIn = dissolve;
            placed.channel = channel;
            placed.volume = lane.audio ? 1 : 0;
            lane.shots.push_back(std::move(placed));
        };
        if (reach->picture) place(picture, 1);
        // Channel n of the record is the source's channel n.
        for (const std::int64_t channel : reach->sound) {
            Lane& lane = sounds.try_emplace(channel, Lane { true, {} }).first->second;
            place(lane, channel);
        }
    }
    if (!picture.shots.empty()) timeline.lanes.push_back(std::move(picture));
    for (auto& [channel, lane] : sounds)
        timeline.lanes.push_back(std::move(lane));
    timeline.validate();
    fitTransitions(timeline);
    return timeline;
}

} // namespace reelwick
