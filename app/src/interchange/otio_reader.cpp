// Reading OpenTimelineIO: the tracks of a timeline's stack become lanes, clips shots, gaps gaps.
// Transitions keep the cut where the track puts it; a linear time warp is the shot's speed. A
// reference to a picture file is a still, an image sequence is a sequence, a solid colour generator a
// colour; other effects, freeze frames and generators are left out with a warning.
#include "interchange/otio.h"

#include "core/errors.h"
#include "core/json.h"
#include "core/numbers.h"
#include "core/utf8.h"

#include "core/time.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace reelwick {

const char* const notOtioMessage = "Выберите таймлайн OpenTimelineIO (.otio или .otioz).";

namespace {

// JSON text with the non-finite numbers OpenTimelineIO writes (NaN, Infinity, -Infinity) turned into
// null, so the strict parser takes it; strings are left alone.
std::string withoutNonFinite(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            out += c;
            // An escaped character is copied together with its backslash, so the quote in `\"`
            // does not end the string.
            if (c == '\\' && i + 1 < text.size())
                out += text[++i];
            else if (c == '"')
                inString = false;
            continue;
        }
        std::size_t replaced = 0;
        // At a minus sign only "-Infinity" can match, so the sign is replaced along with the word
        // and no "-null" is left behind.
        for (std::string_view token : { "NaN", "Infinity", "-Infinity" })
            if (text.substr(i, token.size()) == token) replaced = token.size();
        if (replaced) {
            out += "null";
            // The loop adds the last step itself: for "NaN" i moves by 2 here and by 1 there.
            i += replaced - 1;
            continue;
        }
        if (c == '"') inString = true;
        out += c;
    }
    return out;
}

// "Clip.2" → ("Clip", 2); an object without a schema gives an empty name.
std::pair<std::string, std::int64_t> schemaOf(const Json& object)
{
    if (!object.is_object()) return { "", 0 };
    auto found = object.find("OTIO_SCHEMA");
    if (found == object.end() || !found->is_string()) return { "", 0 };
    const std::string text = found->get<std::string>();
    // The last dot separates the version, so a name may contain dots itself. Without a dot, or
    // with a version that is not a number, the version is 0.
    const std::size_t dot = text.rfind('.');
    if (dot == std::string::npos) return { text, 0 };
    return { text.substr(0, dot), parseDecimalInteger(text.substr(dot + 1)).value_or(0) };
}

// Compares the name alone, so "Clip.1" and "Clip.2" are both a "Clip".
bool isSchema(const Json& object, const char* name)
{
    return schemaOf(object).first == name;
}

// Gives nullptr for a value of another kind too, so callers need a single test.
const Json* objectField(const Json& object, const char* key)
{
    const Json* value = fieldOrNull(object, key);
    return value && value->is_object() ? value : nullptr;
}

// The empty list is static because a reference to it is returned; callers can loop without
// checking whether the field is there.
const Json& listOrEmpty(const Json& object, const char* key)
{
    static const Json empty = Json::array();
    const Json* value = fieldOrNull(object, key);
    return value && value->is_array() ? *value : empty;
}

// A RationalTime in seconds with its rate; nullopt when it is absent, null or not a usable time.
struct Time {
    long double seconds;
    double rate;
};

// A value of 48 at rate 24 gives 2 seconds. The rate is kept because it may later become the frame
// rate of the timeline or of a medium.
std::optional<Time> timeOf(const Json* value)
{
    if (!value || !value->is_object()) return std::nullopt;
    const auto rate = numberField(*value, "rate");
    const auto count = numberField(*value, "value");
    if (!rate || !count || !std::isfinite(*rate) || *rate <= 0 || !std::isfinite(*count)) return std::nullopt;
    const long double seconds = (long double)(*count) / (long double)(*rate);
    // Far beyond any timeline: refused before any sum is formed.
    if (fabsl(seconds) > (long double)timeLimit / 1e6L) invalidTimeline();
    return Time { seconds, *rate };
}

struct Range {
    Time start;
    Time duration;
};

// The duration is required, while a missing start counts as zero at the duration's rate.
std::optional<Range> rangeOf(const Json* value)
{
    if (!value || !value->is_object()) return std::nullopt;
    auto start = timeOf(fieldOrNull(*value, "start_time"));
    auto duration = timeOf(fieldOrNull(*value, "duration"));
    if (!duration) return std::nullopt;
    if (!start) start = Time { 0, duration->rate };
    return Range { *start, *duration };
}

// Rounds to the nearest microsecond and refuses anything beyond `timeLimit` in either direction.
// Negative times within the limit pass.
std::int64_t microseconds(long double seconds)
{
    auto value = roundedInt64(double(seconds * 1e6L));
    if (!value || *value > timeLimit || *value < -timeLimit) invalidTimeline();
    return *value;
}

// An item counts as enabled unless it says false outright; a missing or non-boolean value leaves
// it on.
bool enabled(const Json& item)
{
    auto found = item.find("enabled");
    return found == item.end() || !found->is_boolean() || found->get<bool>();
}

// An empty string is treated like a missing one, so the fallback also covers names that are
// present but blank.
std::string textOr(const Json& object, const char* key, std::string fallback)
{
    const Json* value = fieldOrNull(object, key);
    if (!value || !value->is_string() || value->get<std::string>().empty()) return fallback;
    return validUtf8(value->get<std::string>());
}

class TimelineReader {
public:
    explicit TimelineReader(const Json& timeline)
        : m_timeline(timeline)
    {
    }

    std::optional<EditTimeline> read()
    {
        static const Json noMetadata = Json::object();
        const Json* metadata = objectField(m_timeline, "metadata");
        const Json* own = metadata ? objectField(*metadata, "reelwick") : nullptr;
        const Json& ours = own ? *own : noMetadata;

        const Json* stack = objectField(m_timeline, "tracks");
        if (!stack) return std::nullopt;
        lose(Loss::marker, std::int64_t(listOrEmpty(*stack, "markers").size()));
        for (const Json& track : listOrEmpty(*stack, "children")) {
            if (!isSchema(track, "Track")) {
                lose(Loss::unreadableClip);
                continue;
            }
            const Json* kind = fieldOrNull(track, "kind");
            const bool audio = kind && *kind == "Audio";
            if (!audio && !(kind && *kind == "Video")) {
                lose(Loss::unreadableClip);
                continue;
            }
            if (rangeOf(fieldOrNull(track, "source_range")) || !listOrEmpty(track, "effects").empty())
                lose(Loss::effect);
            lose(Loss::marker, std::int64_t(listOrEmpty(track, "markers").size()));
            Lane lane { audio, {} };
            lane.enabled = enabled(track);
            long double cursor = 0;
            m_transition.reset();
            lay(listOrEmpty(track, "children"), lane, cursor);
            if (!lane.shots.empty()) m_lanes.push_back(std::move(lane));
        }
        if (m_lanes.empty()) return std::nullopt;

        // The rate of the timeline: ours, the global start time's, or the first video clip's.
        double fps = numberField(ours, "fps").value_or(0);
        if (!(fps > 0)) {
            auto start = timeOf(fieldOrNull(m_timeline, "global_start_time"));
            fps = start ? start->rate : m_firstVideoRate.value_or(m_firstRate.value_or(24));
        }
        EditTimeline timeline(textOr(m_timeline, "name", "Timeline"), fps,
            integerField(ours, "width").value_or(1920), integerField(ours, "height").value_or(1080),
            std::move(m_lanes));
        if (const Json* grade = objectField(ours, "grade")) {
            timeline.grade.contrast = numberField(*grade, "contrast").value_or(0);
            timeline.grade.light = numberField(*grade, "light").value_or(0);
            timeline.grade.saturation = numberField(*grade, "saturation").value_or(0);
            timeline.grade.warmth = numberField(*grade, "warmth").value_or(0);
        }
        timeline.warnings = std::move(m_warnings);
        timeline.losses = std::move(m_losses);
        // Where the timeline's timecode starts (an hour in, as editors write it).
        if (auto start = timeOf(fieldOrNull(m_timeline, "global_start_time")); start && start->seconds > 0)
            timeline.timecodeStart = microseconds(start->seconds);
        timeline.validate();
        fitTransitions(timeline);
        return timeline;
    }

private:
    // Something left out, counted by its kind, with the advice that goes with it.
    void lose(Loss loss, std::int64_t count = 1)
    {
        if (count < 1) return;
        m_warnings.add(loss == Loss::speedChange ? checkSpeedWarning : checkEffectsWarning);
        m_losses.add(loss, count);
    }

    // Lays the items of a track one after another from `cursor` (seconds), which ends after them.
    void lay(const Json& children, Lane& lane, long double& cursor)
    {
        for (const Json& item : children) {
            const std::string schema = schemaOf(item).first;
            if (schema == "Transition") {
                // A transition takes no time of its own: the cut stays where the track puts it, and
                // the clip after it takes it in. One of another kind than a dissolve plays as one.
                m_transition = transitionOf(item);
                if (textOr(item, "transition_type", "SMPTE_Dissolve") != "SMPTE_Dissolve" && m_transition->kind != TransitionKind::dip)
                    lose(Loss::wipe);
            } else if (schema == "Gap") {
                m_transition.reset();
                cursor += durationOf(item);
            } else if (schema == "Clip") {
                readClip(item, lane, cursor);
            } else if ((schema == "Track" || schema == "Stack") && isPlain(item, lane)) {
                // A track's items follow on; a stack of one item is that item.
                lay(listOrEmpty(item, "children"), lane, cursor);
            } else {
                lose(Loss::layeredSequence);
                cursor += durationOf(item);
            }
        }
    }

    // A nested composition that reads as a run of the lane's own items: untrimmed, without effects,
    // and, for a stack, holding a single item (a track of the lane's kind, or a clip or gap).
    bool isPlain(const Json& composition, const Lane& lane) const
    {
        // A trim, an effect or a disabled state would change what the inner items show, and `lay`
        // carries none of these down to them.
        if (rangeOf(fieldOrNull(composition, "source_range")) || !listOrEmpty(composition, "effects").empty()
            || !enabled(composition))
            return false;
        const std::string schema = schemaOf(composition).first;
        const Json& children = listOrEmpty(composition, "children");
        // A track that does not state its kind is taken to match the lane.
        auto sameKind = [&](const Json& track) {
            const Json* kind = fieldOrNull(track, "kind");
            return !kind || *kind == (lane.audio ? "Audio" : "Video");
        };
        if (schema == "Track") return sameKind(composition);
        if (children.size() != 1) return false;
        // An inner track must itself be plain, or its trim or effects would be lost without a
        // warning.
        const std::string inner = schemaOf(children.front()).first;
        if (inner == "Track") return sameKind(children.front()) && isPlain(children.front(), lane);
        return inner == "Clip" || inner == "Gap";
    }

    // How long an item lasts in its parent, in seconds.
    long double durationOf(const Json& item) const
    {
        // An item's own trim decides first. Otherwise a clip lasts as long as its medium's
        // available range, a stack as long as its longest child, and anything else the sum of its
        // children. A stack of a 4 second clip and a track of 3 and 2 seconds lasts 5.
        if (auto range = rangeOf(fieldOrNull(item, "source_range"))) return range->duration.seconds;
        const std::string schema = schemaOf(item).first;
        if (schema == "Clip") {
            const Json* reference = activeReference(item);
            auto available = reference ? rangeOf(fieldOrNull(*reference, "available_range")) : std::nullopt;
            return available ? available->duration.seconds : 0;
        }
        long double total = 0;
        for (const Json& child : listOrEmpty(item, "children")) {
            // Transitions overlap their neighbours and add no time, just as in `lay`.
            if (isSchema(child, "Transition")) continue;
            const long double length = durationOf(child);
            total = schema == "Stack" ? std::max(total, length) : total + length;
        }
        return total;
    }

    // Where the clip has a map of references, the active key picks one; a key that is not in the
    // map gives nullptr and does not fall back to the single `media_reference`.
    static const Json* activeReference(const Json& clip)
    {
        if (const Json* references = objectField(clip, "media_references")) {
            const std::string key = textOr(clip, "active_media_reference_key", "DEFAULT_MEDIA");
            auto found = references->find(key);
            return found != references->end() && found->is_object() ? &*found : nullptr;
        }
        return objectField(clip, "media_reference");
    }

    // A Transition's offsets before and after its cut; a dissolve unless ours says a dip.
    Transition transitionOf(const Json& item) const
    {
        Transition made;
        const auto before = timeOf(fieldOrNull(item, "in_offset"));
        const auto after = timeOf(fieldOrNull(item, "out_offset"));
        made.before = before && before->seconds > 0 ? microseconds(before->seconds) : 0;
        made.after = after && after->seconds > 0 ? microseconds(after->seconds) : 0;
        const Json* metadata = objectField(item, "metadata");
        const Json* ours = metadata ? objectField(*metadata, "reelwick") : nullptr;
        if (ours) {
            made.kind = transitionKindFromKey(textOr(*ours, "kind", "")).value_or(TransitionKind::dissolve);
            made.curve = curveFromKey(textOr(*ours, "curve", "")).value_or(FadeCurve::linear);
            if (auto colour = parseColour("#" + textOr(*ours, "colour", ""), false)) made.colour = *colour;
        }
        return made;
    }

    void readClip(const Json& clip, Lane& lane, long double& cursor)
    {
        // A transition right before this clip leads into it; any other item in between ends it.
        std::optional<Transition> leading = std::exchange(m_transition, std::nullopt);
        const Json* reference = activeReference(clip);
        const auto available = reference ? rangeOf(fieldOrNull(*reference, "available_range")) : std::nullopt;
        auto range = rangeOf(fieldOrNull(clip, "source_range"));
        if (!range) range = available;
        if (!range) {
            lose(Loss::unreadableClip);
            return;
        }
        const long double from = cursor;
        cursor += range->duration.seconds;
        const std::string kind = reference ? schemaOf(*reference).first : "";
        const std::string clipName = textOr(clip, "name", "");
        lose(Loss::marker, std::int64_t(listOrEmpty(clip, "markers").size()));
        std::string path;
        Medium made; // what the reference says of its medium beyond its path
        if (kind == "ExternalReference") {
            path = textOr(*reference, "target_url", "");
            made.kind = kindOfFile(path);
        }
        // A reference that names no file (hand-made files leave "target_url" empty) is a medium to
        // locate by the clip's name, as a missing one is.
        if (kind == "MissingReference" || (kind == "ExternalReference" && path.empty())) {
            path = clipName.empty() ? textOr(*reference, "name", "") : clipName;
            made.kind = kindOfFile(path);
        } else if (kind == "ImageSequenceReference") {
            path = sequencePattern(*reference, made);
        } else if (kind == "GeneratorReference") {
            const std::optional<std::uint32_t> colour = solidColour(*reference);
            if (colour) {
                made.kind = MediumKind::colour;
                made.colour = *colour;
                path = colourKey(*colour);
            }
        }
        if (path.empty()) {
            lose(Loss::unreadableClip);
            return;
        }
        if (!enabled(clip) && !lane.audio) {
            lose(Loss::hiddenClip);
            return;
        }

        double speed = 1;
        for (const Json& effect : listOrEmpty(clip, "effects")) {
            const std::string schema = schemaOf(effect).first;
            if (schema == "LinearTimeWarp") {
                const auto scalar = numberField(effect, "time_scalar");
                if (scalar && std::isfinite(*scalar) && *scalar > 0)
                    speed *= *scalar;
                else
                    lose(Loss::speedChange);
            } else if (schema == "FreezeFrame") {
                lose(Loss::speedChange);
            } else {
                lose(Loss::effect);
            }
        }

        Shot shot;
        shot.medium = mediumFor(path, reference ? *reference : clip, clipName, available, range->start.rate, made);
        shot.start = microseconds(from);
        shot.length = microseconds(cursor) - shot.start;
        if (shot.length < 1) return;
        // A still or a colour is the same at any time.
        shot.source = hasEnd(*shot.medium) ? microseconds(range->start.seconds - (available ? available->start.seconds : 0)) : 0;
        const auto span = roundedInt64(double(shot.length) * speed);
        if (!span || *span > timeLimit) invalidTimeline();
        shot.span = *span;
        std::int64_t reach = 0;
        if (__builtin_add_overflow(shot.source, shot.span, &reach)) invalidTimeline();
        if (!available && hasEnd(*shot.medium)) shot.medium->duration = std::max(shot.medium->duration, reach);
        if (shot.medium->kind == MediumKind::sequence && shot.medium->frameCount == 0 && shot.medium->fps > 0)
            shot.medium->frameCount = std::max<std::int64_t>(1, framesIn(shot.medium->duration, shot.medium->fps));

        static const Json noMetadata = Json::object();
        const Json* metadata = objectField(clip, "metadata");
        const Json* own = metadata ? objectField(*metadata, "reelwick") : nullptr;
        const Json& ours = own ? *own : noMetadata;
        const double volume = numberField(ours, "volume").value_or(1);
        shot.volume = !enabled(clip) ? 0 : std::isfinite(volume) && volume >= 0 ? volume : 1;
        shot.channel = std::max<std::int64_t>(1, integerField(ours, "channel").value_or(1));
        for (const auto& [key, fade] : { std::pair<const char*, Fade&> { "fade_in", shot.fadeIn }, { "fade_out", shot.fadeOut } })
            if (const Json* written = objectField(ours, key)) {
                const double seconds = numberField(*written, "seconds").value_or(0);
                if (std::isfinite(seconds) && seconds > 0 && seconds < double(timeLimit) / 1e6) fade.length = microseconds(seconds);
                fade.curve = curveFromKey(textOr(*written, "curve", "")).value_or(FadeCurve::linear);
            }

        if (!lane.audio) {
            const double rate = range->duration.rate;
            if (!m_firstVideoRate) m_firstVideoRate = rate;
        }
        if (!m_firstRate) m_firstRate = range->duration.rate;
        shot.transitionIn = leading;
        lane.shots.push_back(std::move(shot));
    }

    MediumRef mediumFor(const std::string& path, const Json& reference, const std::string& clipName,
        const std::optional<Range>& available, double clipRate, const Medium& made)
    {
        MediumRef& medium = m_media[path];
        if (medium) return medium;
        medium = std::make_shared<Medium>(made);
        medium->path = path;
        const std::string fallback = clipName.empty() ? fileName(path) : clipName;
        medium->name = isSchema(reference, "ExternalReference") ? validUtf8(fileName(path))
            : made.kind == MediumKind::colour                    ? textOr(reference, "name", clipName.empty() ? "Colour" : clipName)
                                                                 : textOr(reference, "name", fallback);
        if (medium->name.empty()) medium->name = validUtf8(fallback);
        if (!(medium->fps > 0)) medium->fps = available ? available->duration.rate : clipRate;
        if (available && hasEnd(*medium)) medium->duration = microseconds(available->duration.seconds);
        if (medium->kind == MediumKind::sequence && available && medium->fps > 0) {
            // A count past the limit leaves the timeline invalid, as any time past its limit does.
            const double frames = double(available->duration.seconds) * medium->fps;
            medium->frameCount = !(frames <= double(sequenceFrameLimit)) ? sequenceFrameLimit + 1
                                                                         : std::max<std::int64_t>(1, std::llround(frames));
        }
        if (medium->kind == MediumKind::sequence && medium->frameCount > 0)
            medium->duration = std::llround(double(medium->frameCount) * 1'000'000 / medium->fps);
        return medium;
    }

    // The pattern of an image sequence's frames ("…/plate.%04d.exr"), with its first frame and rate in
    // `made`; empty when the reference names no frames.
    std::string sequencePattern(const Json& reference, Medium& made)
    {
        std::string base = textOr(reference, "target_url_base", "");
        const std::string prefix = textOr(reference, "name_prefix", "");
        const std::string suffix = textOr(reference, "name_suffix", "");
        if (base.empty() && prefix.empty()) return {};
        if (!base.empty() && base.back() != '/') base += '/';
        const std::int64_t padding = std::clamp<std::int64_t>(integerField(reference, "frame_zero_padding").value_or(0), 0, 12);
        if (integerField(reference, "frame_step").value_or(1) != 1) lose(Loss::speedChange);
        made.kind = MediumKind::sequence;
        made.firstFrame = integerField(reference, "start_frame").value_or(1);
        made.fps = numberField(reference, "rate").value_or(0);
        // A "%" in the names themselves is written "%%", so only the frame number is a mark.
        auto escaped = [](const std::string& text) {
            std::string out;
            for (char c : text)
                out += c == '%' ? std::string("%%") : std::string(1, c);
            return out;
        };
        return escaped(base + prefix) + "%0" + std::to_string(padding) + "d" + escaped(suffix);
    }

    // The colour of a solid colour generator: "#rrggbb" and the like, a name, or 3 or 4 numbers from
    // 0 to 1; black when it says none. Nothing for other generators.
    std::optional<std::uint32_t> solidColour(const Json& reference)
    {
        std::string kind = textOr(reference, "generator_kind", "");
        for (char& c : kind)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (kind != "solidcolor" && kind != "solidcolour" && kind != "color" && kind != "colour" && kind != "black")
            return std::nullopt;
        const Json* parameters = objectField(reference, "parameters");
        const Json* colour = parameters ? fieldOrNull(*parameters, "color") : nullptr;
        if (!colour && parameters) colour = fieldOrNull(*parameters, "colour");
        if (!colour || colour->is_null()) return 0x000000ff;
        if (colour->is_string()) return parseColour(colour->get<std::string>());
        if (colour->is_array() && (colour->size() == 3 || colour->size() == 4)) {
            std::uint32_t value = 0;
            for (std::size_t i = 0; i < 4; ++i) {
                double channel = 1;
                if (i < colour->size()) {
                    if (!(*colour)[i].is_number()) return std::nullopt;
                    channel = (*colour)[i].get<double>();
                }
                value = (value << 8) | std::uint32_t(std::lround(std::clamp(channel, 0.0, 1.0) * 255));
            }
            return value;
        }
        return std::nullopt;
    }

    const Json& m_timeline;
    std::vector<Lane> m_lanes;
    WarningSet m_warnings;
    LossTally m_losses;
    std::optional<Transition> m_transition; // read, waiting for the clip it leads into
    // Keyed by path and shared by the lanes, so picture and sound from one file refer to one
    // Medium.
    std::unordered_map<std::string, MediumRef> m_media;
    std::optional<double> m_firstVideoRate;
    std::optional<double> m_firstRate;
};

} // namespace

std::vector<EditTimeline> readOtio(std::string_view text)
{
    Json document;
    try {
        // Text that is not valid JSON gets the message asking for an OpenTimelineIO file, not a
        // parser error.
        document = readJson(withoutNonFinite(text));
    } catch (const FormatError&) {
        throw FormatError(notOtioMessage);
    }
    // These point into `document`, which therefore has to stay alive and unchanged until the loop
    // below is done.
    std::vector<const Json*> timelines;
    const std::string schema = schemaOf(document).first;
    if (schema == "Timeline") {
        timelines.push_back(&document);
    } else if (schema == "SerializableCollection") {
        // Just the direct children are looked at; a collection inside a collection is not opened.
        for (const Json& child : listOrEmpty(document, "children"))
            if (isSchema(child, "Timeline")) timelines.push_back(&child);
    } else {
        throw FormatError(notOtioMessage);
    }
    std::vector<EditTimeline> result;
    try {
        for (const Json* timeline : timelines)
            if (auto read = TimelineReader(*timeline).read()) result.push_back(std::move(*read));
    } catch (const TypeError&) {
        // A value of the wrong kind where the format has a number or an object.
        invalidTimeline();
    }
    // Reached when no timeline had a shot, or when a collection held no timeline.
    if (result.empty()) invalidTimeline();
    return result;
}

} // namespace reelwick
