// Reading MLT XML: the main tractor's tracks become lanes, playlist entries shots and blanks gaps.
// timewarp producers carry speed, volume and gain filters volume, a track's hide its switch. A
// transition between two entries keeps the cut at its middle; a sequence used as a clip is flattened
// where one of its tracks holds all it shows of the lane's kind; other transitions and filters, titles
// and deeper sequences are left out, each counted as a loss of its kind. Fades keep the shot's level.
// Numbers are read in the document's own locale, rates as any positive fraction.
#include "interchange/mlt.h"

#include "core/errors.h"
#include "core/numbers.h"
#include "core/time.h"
#include "core/utf8.h"
#include "interchange/xml_guard.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numeric>
#include <optional>
#include <pugixml.hpp>
#include <unordered_map>

namespace reelwick {

const char* const notMltMessage = "Выберите проект Shotcut или Kdenlive (.mlt, .kdenlive).";

namespace {

std::string trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// A property of an element: its <property name=…> child, else its attribute of that name.
std::string property(pugi::xml_node element, const char* name)
{
    for (pugi::xml_node child : element.children("property"))
        if (std::string_view(child.attribute("name").value()) == name) return child.text().get();
    return element.attribute(name).value();
}

bool isOn(pugi::xml_node element, const char* name)
{
    return std::atoi(property(element, name).c_str()) != 0;
}

// The largest frame count taken: far beyond any timeline at any rate.
constexpr std::int64_t frameLimit = std::int64_t(1) << 40;

// Whether a document's numbers have a decimal comma: MLT writes and reads them in the locale its
// root names (Shotcut under a Czech locale writes "0,7" and "00:01:21,440").
bool commaLocale(std::string name)
{
    if (name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0) return false;
    for (char& c : name)
        if (c == '-') c = '_';
    // The regions of these languages that write a point.
    for (const char* point : { "de_CH", "de_LI", "it_CH", "es_MX", "es_US", "es_PR", "es_DO", "es_GT", "es_HN",
             "es_NI", "es_PA", "es_SV", "pt_MO" })
        if (name.rfind(point, 0) == 0) return false;
    const std::string language = name.substr(0, name.find_first_of("_.@"));
    static const char* const comma[] = { "af", "az", "be", "bg", "bs", "ca", "cs", "da", "de", "el", "es",
        "et", "eu", "fi", "fo", "fr", "gl", "hr", "hu", "hy", "id", "is", "it", "ka", "kk", "ky", "lt", "lv",
        "mk", "mn", "nb", "nl", "nn", "no", "pl", "pt", "ro", "ru", "sk", "sl", "sq", "sr", "sv", "tr", "tt",
        "uk", "uz", "vi" };
    for (const char* each : comma)
        if (language == each) return true;
    return false;
}

class Clock {
public:
    Clock(std::int64_t numerator, std::int64_t denominator, bool decimalComma)
        : m_numerator(numerator)
        , m_denominator(denominator)
        , m_comma(decimalComma)
    {
    }

    double fps() const { return double(m_numerator) / double(m_denominator); }

    // A number as the document's locale writes it.
    std::optional<double> real(std::string_view raw) const
    {
        std::string text = trimmed(raw);
        if (m_comma) std::replace(text.begin(), text.end(), ',', '.');
        return parseDecimalReal(text);
    }

    // A time value as MLT reads it: frames; "HH:MM:SS.mmm" a clock value counted into frames the way
    // MLT counts it; "HH:MM:SS:FF" SMPTE timecode (";" drop frame).
    std::optional<std::int64_t> frames(std::string_view raw) const
    {
        const std::string text = trimmed(raw);
        if (text.empty()) return std::nullopt;
        const bool clock = text.find(':') != std::string::npos || text.find(';') != std::string::npos;
        if (!clock) {
            auto whole = parseDecimalInteger(text);
            if (!whole) {
                auto real = this->real(text);
                if (!real || !std::isfinite(*real)) return std::nullopt;
                whole = roundedInt64(std::floor(*real));
            }
            if (!whole || *whole > frameLimit || *whole < -frameLimit) invalidTimeline();
            return whole;
        }
        std::vector<std::string> parts;
        std::size_t from = 0;
        bool drop = false;
        for (std::size_t i = 0; i <= text.size(); ++i)
            if (i == text.size() || text[i] == ':' || text[i] == ';') {
                if (i < text.size() && text[i] == ';') drop = true;
                parts.push_back(text.substr(from, i - from));
                from = i + 1;
            }
        if (parts.size() < 2 || parts.size() > 4) return std::nullopt;
        std::vector<double> values;
        for (const std::string& part : parts) {
            auto value = real(part);
            if (!value || !std::isfinite(*value) || *value < 0 || *value > 1e7) return std::nullopt;
            values.push_back(*value);
        }
        const double rate = fps();
        if (parts.size() == 4 || (parts.size() == 3 && parts.back().find('.') == std::string::npos && drop)) {
            // SMPTE: hours, minutes, seconds, frames at the rounded rate.
            const TimecodeLabel label { std::int64_t(values[0]), std::int64_t(values[1]), std::int64_t(values[2]),
                parts.size() == 4 ? std::int64_t(values[3]) : 0 };
            return labelFrames(label, timecodeBase(rate), drop);
        }
        // Clock: MLT floors the hours and minutes in frames and rounds the seconds.
        while (values.size() < 3)
            values.insert(values.begin(), 0);
        return std::int64_t(std::floor(rate * values[0] * 3600) + std::floor(rate * values[1] * 60)
            + std::lrint(rate * values[2]));
    }

    // The frame that starts nearest to a time (shots read from a document start on frames).
    std::int64_t frameAt(std::int64_t microseconds) const
    {
        return std::llround(double(microseconds) * fps() / 1e6);
    }

    // When frame `count` starts, in whole microseconds.
    std::int64_t microseconds(long double count) const
    {
        auto value = roundedInt64(double(count * 1e6L * m_denominator / m_numerator));
        if (!value || *value > timeLimit || *value < -timeLimit) invalidTimeline();
        return *value;
    }

private:
    std::int64_t m_numerator;
    std::int64_t m_denominator;
    bool m_comma;
};

class DocumentReader {
public:
    DocumentReader(pugi::xml_node root, const Clock& clock, EditTimeline& timeline)
        : m_root(root)
        , m_clock(clock)
        , m_timeline(timeline)
    {
        std::size_t order = 0;
        for (pugi::xml_node element : root.children()) {
            if (element.type() != pugi::node_element) continue;
            m_order[element.internal_object()] = order++;
            const std::string id = element.attribute("id").value();
            if (!id.empty() && !m_byId.count(id)) m_byId[id] = element;
        }
    }

    void read(pugi::xml_node main)
    {
        main = sequenceOf(main);
        for (pugi::xml_node track : main.children("track")) {
            // A track of no producer holds nothing (Shotcut writes one in place of its background).
            if (trimmed(track.attribute("producer").value()).empty()) continue;
            pugi::xml_node element = defined(track.attribute("producer").value(), main);
            if (std::optional<Track> read = trackOf(track, main))
                readLane(*read);
            else if (!isBackground(element))
                warn(Loss::unreadableClip);
        }
        for (pugi::xml_node transition : main.children("transition"))
            if (!isAutomatic(transition)) warn(Loss::transition);
        for (pugi::xml_node filter : main.children("filter"))
            if (!isInternal(filter)) warn(Loss::effect);
    }

private:
    void warn(Loss loss)
    {
        m_timeline.warnings.add(loss == Loss::speedChange ? checkSpeedWarning : checkEffectsWarning);
        m_timeline.losses.add(loss);
    }

    // Kdenlive since 23.04 keeps the cut in a sequence: the project tractor's one track is a tractor
    // whose own tracks are tractors. That sequence is the timeline; a project tractor of several
    // tracks is read as it is.
    pugi::xml_node sequenceOf(pugi::xml_node main) const
    {
        for (int depth = 0; depth < 4; ++depth) {
            pugi::xml_node only;
            int tracks = 0;
            for (pugi::xml_node track : main.children("track")) {
                pugi::xml_node element = defined(track.attribute("producer").value(), main);
                if (element && isBackground(element)) continue;
                only = element;
                ++tracks;
            }
            if (tracks != 1 || std::string_view(only.name()) != "tractor") return main;
            bool holdsTracks = false;
            for (pugi::xml_node inner : only.children("track"))
                holdsTracks = holdsTracks
                    || std::string_view(defined(inner.attribute("producer").value(), only).name()) == "tractor";
            if (!holdsTracks) return main;
            main = only;
        }
        return main;
    }

    // The element with that id defined before `user`: MLT reads a document in one pass.
    pugi::xml_node defined(const std::string& id, pugi::xml_node user) const
    {
        auto found = m_byId.find(id);
        if (found == m_byId.end()) return {};
        pugi::xml_node top = user;
        while (top.parent() != m_root && top.parent())
            top = top.parent();
        auto definedAt = m_order.find(found->second.internal_object());
        auto usedAt = m_order.find(top.internal_object());
        if (definedAt == m_order.end() || usedAt == m_order.end() || definedAt->second >= usedAt->second)
            return {};
        return found->second;
    }

    static std::string service(pugi::xml_node element) { return property(element, "mlt_service"); }

    // The colour of a `color` producer: "#aarrggbb", "#rrggbb", "0x…" or a name as its resource.
    static std::optional<std::uint32_t> colourOf(pugi::xml_node producer)
    {
        const std::string kind = service(producer);
        if (kind != "color" && kind != "colour") return std::nullopt;
        return parseColour(property(producer, "resource"), true);
    }

    static bool isBackground(pugi::xml_node producer)
    {
        const std::string kind = service(producer);
        const std::string resource = property(producer, "resource");
        return kind == "color" || kind == "colour" || resource == "black" || producer.attribute("id").as_string() == std::string("black_track");
    }

    // Compositing and mixing that editors add to every track, and filters the loader adds to every
    // producer: they change nothing the user made.
    static bool isAutomatic(pugi::xml_node transition)
    {
        const std::string kind = service(transition);
        const bool everyTrack = isOn(transition, "always_active") || isOn(transition, "internal_added");
        return everyTrack
            && (kind == "mix" || kind == "qtblend" || kind == "frei0r.cairoblend" || kind == "movit.overlay"
                || kind == "composite" || kind == "affine");
    }

    static bool isInternal(pugi::xml_node filter) { return isOn(filter, "loader") || isOn(filter, "_loader"); }

    // A luma of a picture file is a wipe, which plays as a dissolve.
    static bool isWipe(pugi::xml_node transition) { return service(transition) == "luma" && !trimmed(property(transition, "resource")).empty(); }

    // How many frames a filter spans, from its `in` to its `out`.
    std::optional<std::int64_t> filterFrames(pugi::xml_node filter) const
    {
        const auto first = m_clock.frames(filter.attribute("in").value());
        const auto last = m_clock.frames(filter.attribute("out").value());
        if (!first || !last || *last < *first) return std::nullopt;
        return *last - *first + 1;
    }

    // One track of a tractor: a playlist, or Kdenlive's tractor of two playlists, with what it hides.
    struct Track {
        std::vector<pugi::xml_node> playlists;
        pugi::xml_node element;
        bool audio = false;
        bool pictureOff = false;
        bool soundOff = false;
    };

    std::optional<Track> trackOf(pugi::xml_node track, pugi::xml_node owner)
    {
        pugi::xml_node element = defined(track.attribute("producer").value(), owner);
        std::string hide = track.attribute("hide").value();
        std::string_view kind = element.name();
        Track read;
        read.element = element;
        if (kind == "playlist") {
            read.playlists.push_back(element);
        } else if (kind == "tractor" && !isBackground(element)) {
            // Kdenlive hides a track on the tracks of its own tractor.
            if (hide.empty()) hide = element.child("track").attribute("hide").value();
            for (pugi::xml_node inner : element.children("track")) {
                pugi::xml_node playlist = defined(inner.attribute("producer").value(), element);
                if (std::string_view(playlist.name()) == "playlist")
                    read.playlists.push_back(playlist);
                else
                    warn(Loss::unreadableClip);
            }
        } else {
            return std::nullopt;
        }
        const pugi::xml_node first = read.playlists.empty() ? pugi::xml_node() : read.playlists.front();
        read.audio = isOn(first, "shotcut:audio") || isOn(element, "kdenlive:audio_track");
        if (!read.audio && !isOn(first, "shotcut:video") && !isOn(element, "kdenlive:audio_track"))
            read.audio = hide == "video" || hide == "1";
        read.pictureOff = hide == "video" || hide == "1" || hide == "both" || hide == "3";
        read.soundOff = hide == "audio" || hide == "2" || hide == "both" || hide == "3";
        return read;
    }

    void readLane(const Track& track)
    {
        Lane lane { track.audio, {} };
        lane.enabled = track.audio ? !track.soundOff : !track.pictureOff;
        for (pugi::xml_node playlist : track.playlists)
            readPlaylist(playlist, lane, !track.audio && track.soundOff, true);
        readMixes(track.element, lane);
        // Kdenlive's two playlists of a track hold its shots in turns: in time order again.
        std::stable_sort(lane.shots.begin(), lane.shots.end(), [](const Shot& a, const Shot& b) { return a.start < b.start; });
        for (pugi::xml_node filter : track.element.children("filter"))
            if (!isInternal(filter)) warn(Loss::effect);
        if (!lane.shots.empty()) m_timeline.lanes.push_back(std::move(lane));
    }

    // A sequence used as a clip (frames `from` to `from + length` of it, at frame `at` of the lane)
    // becomes the shots of its one track of the lane's kind that is on. A sequence with several such
    // tracks is composed of them, which one lane cannot hold: false, and the caller leaves it out.
    bool flatten(pugi::xml_node sequence, Lane& lane, std::int64_t from, std::int64_t length, std::int64_t at, bool silent)
    {
        std::optional<Track> chosen;
        int matching = 0;
        for (pugi::xml_node track : sequence.children("track")) {
            std::optional<Track> read = trackOf(track, sequence);
            if (!read || read->audio != lane.audio || (lane.audio ? read->soundOff : read->pictureOff)) continue;
            // Editors give a sequence tracks the user never filled: they show nothing.
            if (std::none_of(read->playlists.begin(), read->playlists.end(),
                    [](pugi::xml_node playlist) { return bool(playlist.child("entry")); }))
                continue;
            ++matching;
            chosen = std::move(read);
        }
        if (matching != 1) return false;
        Lane inner { lane.audio, {} };
        for (pugi::xml_node playlist : chosen->playlists)
            readPlaylist(playlist, inner, silent || (!chosen->audio && chosen->soundOff), false);
        for (pugi::xml_node owner : { sequence, chosen->element })
            for (pugi::xml_node filter : owner.children("filter"))
                if (!isInternal(filter)) warn(Loss::effect);
        for (pugi::xml_node transition : sequence.children("transition"))
            if (!isAutomatic(transition)) warn(Loss::transition);
        for (Shot shot : inner.shots) {
            const std::int64_t startFrame = m_clock.frameAt(shot.start);
            const std::int64_t endFrame = m_clock.frameAt(shot.start + shot.length);
            const std::int64_t first = std::max(startFrame, from);
            const std::int64_t last = std::min(endFrame, from + length);
            if (first >= last) continue;
            // What the clip leaves out of the shot's head is left out of its source, at its speed.
            const double speed = double(shot.span) / double(shot.length);
            shot.source += std::llround(double(m_clock.microseconds(first) - m_clock.microseconds(startFrame)) * speed);
            shot.start = m_clock.microseconds(first - from + at);
            shot.length = m_clock.microseconds(last - from + at) - shot.start;
            shot.span = std::max<std::int64_t>(1, std::llround(double(shot.length) * speed));
            shot.medium->duration = std::max(shot.medium->duration, shot.source + shot.span);
            lane.shots.push_back(std::move(shot));
        }
        return true;
    }

    // `topLevel`: a playlist of the timeline's own tracks, whose sequences used as clips are flattened
    // (theirs are not: one level, as the editors nest).
    void readPlaylist(pugi::xml_node playlist, Lane& lane, bool silent, bool topLevel)
    {
        std::int64_t cursor = 0;
        std::int64_t lead = 0; // frames the next shot starts early: the second half of a transition
        std::optional<std::size_t> previous; // the shot a transition right after would lengthen
        std::optional<Transition> leading; // the transition the next shot is led into by
        for (pugi::xml_node item : playlist.children()) {
            const std::string_view name = item.name();
            if (name == "blank") {
                cursor += m_clock.frames(item.attribute("length").value()).value_or(0);
                previous.reset();
                leading.reset();
                lead = 0;
                continue;
            }
            if (name != "entry") {
                if (name == "filter" && !isInternal(item)) warn(Loss::effect);
                continue;
            }
            pugi::xml_node producer = defined(item.attribute("producer").value(), playlist);
            const std::optional<std::int64_t> in = m_clock.frames(item.attribute("in").value());
            const std::optional<std::int64_t> out = m_clock.frames(item.attribute("out").value());
            const std::int64_t from = in.value_or(m_clock.frames(producer.attribute("in").value()).value_or(0));
            const std::int64_t to = out.value_or(m_clock.frames(producer.attribute("out").value()).value_or(from - 1));
            const std::int64_t length = to - from + 1;
            if (length < 1) continue;
            if (!producer) {
                // Unknown, or defined only after its use, which MLT cannot read either: its time stays.
                warn(Loss::unreadableClip);
                cursor += length;
                previous.reset();
                leading.reset();
                lead = 0;
                continue;
            }
            if (std::string_view(producer.name()) == "tractor") {
                // A transition between two entries: the cut stays at its middle. Any other tractor
                // is a sequence used as a clip.
                const bool transition = !property(producer, "shotcut:transition").empty() && previous;
                if (!transition && topLevel && flatten(producer, lane, from, length, cursor, silent)) {
                    previous.reset();
                    leading.reset();
                    lead = 0;
                    cursor += length;
                    continue;
                }
                bool wipe = false;
                for (pugi::xml_node inner : producer.children("transition"))
                    wipe = wipe || isWipe(inner);
                if (!transition)
                    warn(Loss::layeredSequence);
                else if (wipe)
                    warn(Loss::wipe);
                if (transition) {
                    const std::int64_t half = length / 2;
                    const std::int64_t cut = m_clock.frameAt(lane.shots[*previous].start + lane.shots[*previous].length) + half;
                    extend(lane.shots[*previous], half);
                    lead = length - half;
                    leading = Transition { TransitionKind::dissolve, m_clock.microseconds(cut) - m_clock.microseconds(cut - half),
                        m_clock.microseconds(cut + lead) - m_clock.microseconds(cut) };
                } else {
                    lead = 0;
                    leading.reset();
                }
                previous.reset();
                cursor += length;
                continue;
            }
            // Titles and generated pictures are no medium: their time stays.
            if (const std::string made = service(producer);
                made == "kdenlivetitle" || made == "qtext" || made == "webvfx" || made == "count" || made == "noise") {
                warn(made == "count" || made == "noise" ? Loss::unreadableClip : Loss::title);
                cursor += length;
                previous.reset();
                leading.reset();
                lead = 0;
                continue;
            }
            // Shotcut's background playlist and Kdenlive's black track lie under every picture; a
            // colour clip the user placed is a shot of its colour.
            if (isBackground(producer)
                && (std::string_view(playlist.attribute("id").value()) == "background" || !colourOf(producer))) {
                cursor += length;
                previous.reset();
                leading.reset();
                lead = 0;
                continue;
            }
            lane.shots.push_back(shotOf(producer, item, cursor - lead, std::max<std::int64_t>(0, from - lead), length + lead, silent));
            lane.shots.back().transitionIn = std::exchange(leading, std::nullopt);
            previous = lane.shots.size() - 1;
            lead = 0;
            cursor += length;
        }
    }

    // Kdenlive's mixes: a transition of a track's own tractor over the frames where the shot after a
    // cut (on the track's other playlist) overlaps the one before it, the cut `kdenlive:mixcut` frames
    // in. Each becomes the dissolve on that cut, the shots meeting there.
    void readMixes(pugi::xml_node tractor, Lane& lane)
    {
        if (std::string_view(tractor.name()) != "tractor") return;
        for (pugi::xml_node transition : tractor.children("transition")) {
            const std::string kind = service(transition);
            if (kind != "luma" && kind != "mix") continue;
            const std::optional<std::int64_t> in = m_clock.frames(transition.attribute("in").value());
            const std::optional<std::int64_t> out = m_clock.frames(transition.attribute("out").value());
            if (!in || !out || *out < *in) continue;
            Shot* incoming = nullptr;
            Shot* outgoing = nullptr;
            for (Shot& shot : lane.shots)
                if (m_clock.frameAt(shot.start) == *in) incoming = &shot;
            for (Shot& shot : lane.shots)
                if (&shot != incoming && m_clock.frameAt(shot.start + shot.length) == *out + 1) outgoing = &shot;
            if (!incoming || !outgoing) {
                warn(Loss::transition);
                continue;
            }
            const std::int64_t cut = std::clamp(
                *in + m_clock.frames(property(transition, "kdenlive:mixcut")).value_or((*out + 1 - *in) / 2), *in, *out + 1);
            extend(*outgoing, cut - (*out + 1));
            startLater(*incoming, cut - *in);
            incoming->transitionIn = Transition { TransitionKind::dissolve, m_clock.microseconds(cut) - m_clock.microseconds(*in),
                m_clock.microseconds(*out + 1) - m_clock.microseconds(cut) };
            if (isWipe(transition)) warn(Loss::wipe);
        }
    }

    // Starts a shot `frames` later, its source as far on at its own speed.
    void startLater(Shot& shot, std::int64_t frames)
    {
        const double speed = double(shot.span) / double(shot.length);
        const std::int64_t startFrame = m_clock.frameAt(shot.start) + frames;
        const std::int64_t endFrame = m_clock.frameAt(shot.start + shot.length);
        const std::int64_t moved = m_clock.microseconds(startFrame) - shot.start;
        shot.start += moved;
        shot.source += std::llround(double(moved) * speed);
        shot.length = m_clock.microseconds(endFrame) - shot.start;
        shot.span = std::max<std::int64_t>(1, std::llround(double(shot.length) * speed));
    }

    // Lengthens a shot by `frames` at its end, at its own speed.
    void extend(Shot& shot, std::int64_t frames)
    {
        const double speed = double(shot.span) / double(shot.length);
        const std::int64_t startFrame = m_clock.frameAt(shot.start);
        const std::int64_t endFrame = m_clock.frameAt(shot.start + shot.length) + frames;
        shot.length = m_clock.microseconds(endFrame) - m_clock.microseconds(startFrame);
        shot.span = std::max<std::int64_t>(1, std::llround(double(shot.length) * speed));
        shot.medium->duration = std::max(shot.medium->duration, shot.source + shot.span);
    }

    Shot shotOf(pugi::xml_node producer, pugi::xml_node entry, std::int64_t start, std::int64_t in,
        std::int64_t length, bool silent)
    {
        std::string resource = property(producer, "resource");
        double speed = 1;
        if (service(producer) == "timewarp") {
            std::string warped = property(producer, "warp_resource");
            std::string speedText = property(producer, "warp_speed");
            const std::size_t colon = resource.find(':');
            if (colon != std::string::npos) {
                if (speedText.empty()) speedText = resource.substr(0, colon);
                if (warped.empty()) warped = resource.substr(colon + 1);
            }
            resource = warped;
            const double read = m_clock.real(speedText).value_or(0);
            if (std::isfinite(read) && read > 0)
                speed = read;
            else
                warn(Loss::speedChange);
        }
        for (pugi::xml_node link : producer.children("link"))
            if (!isInternal(link)) warn(Loss::speedChange);

        double gain = 1;
        std::optional<std::int64_t> fadeInFrames, fadeOutFrames;
        for (pugi::xml_node owner : { producer, entry })
            for (pugi::xml_node filter : owner.children("filter")) {
                if (isInternal(filter)) continue;
                const std::string kind = service(filter);
                // A fade changes the level over time, and is never a mute: the shot keeps its level and
                // fades over the filter's frames (Kdenlive's fade in and from black at the clip's head,
                // out and to black at its tail).
                // Shotcut's fades: over the frames its filter animates in or out.
                const std::string shotcutName = property(filter, "shotcut:filter");
                if (shotcutName == "fadeInBrightness" || shotcutName == "fadeOutBrightness" || shotcutName == "fadeInVolume"
                    || shotcutName == "fadeOutVolume" || shotcutName == "fadeInMovit" || shotcutName == "fadeOutMovit") {
                    const bool out = shotcutName.rfind("fadeOut", 0) == 0;
                    std::optional<std::int64_t> frames = m_clock.frames(property(filter, out ? "shotcut:animOut" : "shotcut:animIn"));
                    // Older files fade over the filter's own frames.
                    if (!frames || *frames <= 0) frames = filterFrames(filter);
                    if (frames && *frames > 0)
                        (out ? fadeOutFrames : fadeInFrames) = std::max(*frames, (out ? fadeOutFrames : fadeInFrames).value_or(0));
                    else
                        warn(Loss::fade);
                    continue;
                }
                const std::string editorName = property(filter, "kdenlive_id");
                if (editorName == "fadein" || editorName == "fadeout" || editorName == "fade_from_black"
                    || editorName == "fade_to_black" || (kind == "volume" && !property(filter, "end").empty())) {
                    const auto frames = filterFrames(filter);
                    const bool out = editorName == "fadeout" || editorName == "fade_to_black";
                    if (frames && editorName.rfind("fade", 0) == 0)
                        (out ? fadeOutFrames : fadeInFrames) = *frames;
                    else
                        warn(Loss::fade);
                    continue;
                }
                if (kind == "volume" && property(filter, "level").empty()) {
                    // Linear, or in dB where it says so.
                    std::string linear = trimmed(property(filter, "gain"));
                    const bool decibel = linear.size() > 2 && (linear.substr(linear.size() - 2) == "dB" || linear.substr(linear.size() - 2) == "db");
                    const auto value = m_clock.real(decibel ? linear.substr(0, linear.size() - 2) : linear);
                    if (value && std::isfinite(*value) && (decibel || *value >= 0))
                        gain *= decibel ? std::pow(10.0, *value / 20) : *value;
                } else if (kind == "volume") {
                    std::string level = property(filter, "level");
                    if (level.find('=') != std::string::npos) {
                        // Keyframes: the first level holds, the rest is left out.
                        warn(Loss::volumeKeyframes);
                        level = level.substr(level.find('=') + 1, level.find(';') - level.find('=') - 1);
                    }
                    const auto decibels = m_clock.real(level);
                    if (decibels && std::isfinite(*decibels)) gain *= std::pow(10.0, *decibels / 20);
                } else if (kind == "gain") {
                    const auto linear = m_clock.real(property(filter, "gain"));
                    if (linear && std::isfinite(*linear) && *linear >= 0) gain *= *linear;
                } else if (kind != "audiolevel") {
                    warn(Loss::effect);
                }
            }

        // A colour has no file; stills and sequences are pictures of their own kind.
        const std::optional<std::uint32_t> colour = isBackground(producer) ? colourOf(producer) : std::nullopt;
        if (colour) resource = colourKey(*colour);
        MediumRef& medium = m_media[resource];
        if (!medium && colour) {
            std::string name = validUtf8(property(producer, "shotcut:caption").empty() ? property(producer, "kdenlive:clipname")
                                                                                    : property(producer, "shotcut:caption"));
            medium = colourMedium(*colour, name.empty() ? "Colour" : name, m_clock.fps());
        }
        if (!medium) {
            medium = std::make_shared<Medium>();
            const std::string kind = service(producer);
            medium->kind = kind == "qimage" || kind == "pixbuf" ? MediumKind::still : kindOfFile(resource);
            // A picture producer over a numbered pattern is a sequence, from its "begin" frame, each
            // picture held for "ttl" frames.
            if (medium->kind == MediumKind::still && resource.find('%') != std::string::npos
                && sequenceFrame(resource, 1) != resource) {
                medium->kind = MediumKind::sequence;
                medium->firstFrame = std::max<std::int64_t>(0, std::atoll(property(producer, "begin").c_str()));
                const std::int64_t ttl = std::max<std::int64_t>(1, std::atoll(property(producer, "ttl").c_str()));
                if (ttl > 1) warn(Loss::speedChange);
                medium->fps = m_clock.fps();
                const auto frames = m_clock.frames(property(producer, "length"));
                medium->frameCount = std::clamp<std::int64_t>(frames.value_or(1), 1, sequenceFrameLimit + 1);
            }
            const std::string root = m_root.attribute("root").value();
            const bool relative = !resource.empty() && resource.front() != '/' && resource.find("://") == std::string::npos;
            medium->path = relative && !root.empty() ? root + "/" + resource : resource;
            medium->name = validUtf8(fileName(resource));
            medium->fps = m_clock.fps();
            const std::string lengthText = property(producer, "length");
            if (auto frames = m_clock.frames(lengthText); frames && *frames > 0)
                medium->duration = m_clock.microseconds((long double)*frames * speed);
        }
        Shot shot;
        shot.medium = medium;
        shot.start = m_clock.microseconds(start);
        shot.length = m_clock.microseconds(start + length) - shot.start;
        shot.source = m_clock.microseconds((long double)in * speed);
        const auto span = roundedInt64(double(shot.length) * speed);
        if (!span || *span > timeLimit) invalidTimeline();
        shot.span = std::max<std::int64_t>(1, *span);
        std::int64_t reach = 0;
        if (__builtin_add_overflow(shot.source, shot.span, &reach)) invalidTimeline();
        if (!hasEnd(*medium)) {
            // A still or a colour is the same at every time.
            shot.source = 0;
            shot.span = shot.length;
        } else {
            medium->duration = std::max(medium->duration, reach);
        }
        shot.volume = silent ? 0 : std::isfinite(gain) ? gain : 1;
        if (fadeInFrames) shot.fadeIn = Fade { m_clock.microseconds(*fadeInFrames) };
        if (fadeOutFrames) shot.fadeOut = Fade { m_clock.microseconds(*fadeOutFrames) };
        return shot;
    }

    pugi::xml_node m_root;
    const Clock& m_clock;
    EditTimeline& m_timeline;
    std::unordered_map<std::string, pugi::xml_node> m_byId;
    std::unordered_map<const void*, std::size_t> m_order;
    std::map<std::string, MediumRef> m_media;
};

} // namespace

std::vector<EditTimeline> readMlt(std::string_view text)
{
    if (declaresEntity(text)) throw FormatError();
    pugi::xml_document document;
    auto parsed = document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) throw FormatError(notMltMessage);
    pugi::xml_node root = document.document_element();
    if (std::string_view(root.name()) != "mlt") throw FormatError(notMltMessage);

    pugi::xml_node profile = root.child("profile");
    std::int64_t numerator = parseDecimalInteger(profile.attribute("frame_rate_num").value()).value_or(25);
    std::int64_t denominator = parseDecimalInteger(profile.attribute("frame_rate_den").value()).value_or(1);
    // Any positive fraction is a rate, unreduced as Shotcut's automatic profile writes it
    // (60000000/1000000); frames are counted at it exactly.
    if (numerator < 1 || denominator < 1) invalidTimeline();
    const std::int64_t common = std::gcd(numerator, denominator);
    numerator /= common;
    denominator /= common;
    if (numerator > std::int64_t(1) << 31 || denominator > std::int64_t(1) << 31 || numerator > denominator * 1000
        || numerator * 1000 < denominator)
        invalidTimeline();
    const Clock clock(numerator, denominator, commaLocale(root.attribute("LC_NUMERIC").value()));

    pugi::xml_node main;
    for (pugi::xml_node tractor : root.children("tractor"))
        main = tractor;
    if (!main) invalidTimeline();
    std::string name = trimmed(root.attribute("title").value());
    if (name.empty()) name = trimmed(property(main, "title"));
    EditTimeline timeline(validUtf8(name.empty() ? "MLT" : name), clock.fps(),
        parseDecimalInteger(profile.attribute("width").value()).value_or(1920),
        parseDecimalInteger(profile.attribute("height").value()).value_or(1080));
    DocumentReader(root, clock, timeline).read(main);
    timeline.validate();
    fitTransitions(timeline);
    std::vector<EditTimeline> result;
    result.push_back(std::move(timeline));
    return result;
}

} // namespace reelwick
