// Reading a CapCut draft: video and audio tracks become lanes, segments shots, materials media (a
// photo material is a still, a sound file a sound).
// Text, sticker and effect tracks, reversed or hidden segments, keyframes, transitions, curve speeds
// and effects are left out, each counted by its kind.
#include "interchange/capcut.h"

#include "core/errors.h"
#include "core/json.h"
#include "core/numbers.h"
#include "core/utf8.h"

#include <optional>
#include <unordered_map>

namespace reelwick {

namespace {

// A number cut to an integer (towards zero), held within the 64-bit range.
std::int64_t truncated(const Json& value, const char* key)
{
    // The unsigned case is kept out here because an unsigned value also answers true to
    // is_number_integer, and one above INT64_MAX would not survive a signed read.
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        auto big = value.get<std::uint64_t>();
        // An unsigned value is compared before it is converted, so 9223372036854775808 becomes
        // INT64_MAX and does not turn negative.
        return big > std::uint64_t(INT64_MAX) ? INT64_MAX : std::int64_t(big);
    }
    if (!value.is_number_float()) throw TypeError(std::string("\"") + key + "\" is not a number");
    double real = value.get<double>();
    // As a double this literal rounds up to 2^63, so the >= catches the first value that no longer
    // fits. Both bounds must be tested before the cast below, which is undefined for a real
    // outside the 64-bit range.
    if (real >= 9223372036854775807.0) return INT64_MAX;
    if (real <= -9223372036854775808.0) return INT64_MIN;
    return std::int64_t(real);
}

std::int64_t truncatedOr(const Json& object, const char* key, std::int64_t fallback)
{
    // The fallback stands in only when fieldOrNull finds nothing; a field that is there with a
    // wrong kind still throws in truncated.
    const Json* value = fieldOrNull(object, key);
    return value ? truncated(*value, key) : fallback;
}

std::int64_t requiredTruncated(const Json& object, const char* key)
{
    const Json* value = fieldOrNull(object, key);
    if (!value) throw TypeError(std::string("\"") + key + "\" is missing");
    return truncated(*value, key);
}

// Any value in its ordinary text form: ids are texts in some drafts and numbers in others.
std::string asText(const Json& value)
{
    // A text is returned without its JSON quotes, so the id "12" and the number 12 give the same
    // key in the id maps.
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_float()) return formatReal(value.get<double>());
    return writeJson(value);
}

const Json& listOrEmpty(const Json& object, const char* key)
{
    // Static because the function returns a reference, which must outlive the call. In the other
    // case the reference points into the object passed in and lives only as long as that does.
    static const Json empty = Json::array();
    const Json* value = fieldOrNull(object, key);
    if (!value) return empty;
    if (!value->is_array()) throw TypeError(std::string("\"") + key + "\" is not a list");
    return *value;
}

bool isTrue(const Json& object, const char* key)
{
    // A missing or non-boolean field gives false here and in isFalse too, so neither is the
    // negation of the other: a segment without "visible" is not treated as hidden.
    auto found = object.find(key);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

bool isFalse(const Json& object, const char* key)
{
    auto found = object.find(key);
    return found != object.end() && found->is_boolean() && !found->get<bool>();
}

} // namespace

EditTimeline readDraft(std::string_view text)
{
    Json draft = readJson(text);
    if (!draft.is_object()) throw TypeError("a draft is a JSON object");
    auto tracks = draft.find("tracks");
    auto materials = draft.find("materials");
    // Checked before anything else is read, so that other JSON objects get a message saying which
    // file to choose. The later dereferences of tracks and materials rely on it.
    if (tracks == draft.end() || !tracks->is_array() || materials == draft.end() || !materials->is_object())
        throw FormatError("Выберите draft_info.json или draft_content.json.");

    static const Json noCanvas = Json::object();
    const Json* canvasValue = fieldOrNull(draft, "canvas_config");
    const Json& canvas = canvasValue ? *canvasValue : noCanvas;
    const Json* nameValue = fieldOrNull(draft, "name");
    if (nameValue && !nameValue->is_string()) throw TypeError("\"name\" is not a text");
    // Without a frame rate or canvas size the timeline gets 30 fps and 1920 by 1080.
    EditTimeline timeline(nameValue ? nameValue->get<std::string>() : "CapCut",
        numberField(draft, "fps").value_or(30), truncatedOr(canvas, "width", 1920),
        truncatedOr(canvas, "height", 1080));

    // Two indexes over the same media: the path map merges materials that name one file, the id
    // map resolves what segments refer to. Several ids can therefore share one Medium.
    std::unordered_map<std::string, MediumRef> mediaByPath;
    std::unordered_map<std::string, MediumRef> mediaById;
    // Videos go first, so a path found in both lists takes its name, kind and size from the video
    // entry.
    for (const char* list : { "videos", "audios" }) {
        for (const Json& material : listOrEmpty(*materials, list)) {
            const Json* path = fieldOrNull(material, "path");
            if (path && !path->is_string()) throw TypeError("\"path\" is not a text");
            // A material without a path gets no entry in mediaById, so a segment that refers to it
            // is counted as an unreadable clip below.
            if (!path || path->get<std::string>().empty()) continue;
            MediumRef& medium = mediaByPath[path->get<std::string>()];
            if (!medium) {
                medium = std::make_shared<Medium>();
                medium->path = path->get<std::string>();
                const Json* name = fieldOrNull(material, "material_name");
                if (!name) name = fieldOrNull(material, "name");
                medium->name = validUtf8(name ? asText(*name) : fileName(medium->path));
                const Json* type = fieldOrNull(material, "type");
                const bool photo = type && type->is_string() && type->get<std::string>() == "photo";
                // The kind has to be set before the duration, because hasEnd is asked about this
                // medium there.
                medium->kind = photo ? MediumKind::still : kindOfFile(medium->path);
                // A photo's duration is a placeholder of hours: a still has no end.
                medium->duration = hasEnd(*medium) ? truncatedOr(material, "duration", 0) : 0;
                medium->width = truncatedOr(material, "width", 0);
                medium->height = truncatedOr(material, "height", 0);
                medium->fps = timeline.fps;
            }
            auto id = material.find("id");
            // Done for repeated paths as well: the medium is reused, but each id still needs its
            // own entry.
            mediaById[asText(id == material.end() ? Json() : *id)] = medium;
        }
    }

    // What each extra material a segment refers to leaves out; none for a plain speed, which the
    // segment's ranges carry, and for the canvases, colours and channel maps drafts attach to every
    // segment.
    std::unordered_map<std::string, std::optional<Loss>> extraLoss;
    // An entry holding nullopt means "known, nothing lost", which differs from an id with no entry
    // at all; the segment loop counts the latter as an effect.
    for (const auto& [list, loss] : std::initializer_list<std::pair<const char*, std::optional<Loss>>> {
             { "transitions", Loss::transition }, { "material_animations", Loss::animation },
             { "video_effects", Loss::effect }, { "effects", Loss::effect }, { "audio_effects", Loss::effect },
             { "filters", Loss::effect }, { "canvases", std::nullopt }, { "sound_channel_mappings", std::nullopt },
             { "material_colors", std::nullopt }, { "vocal_separations", std::nullopt },
             { "placeholder_infos", std::nullopt }, { "beats", std::nullopt } })
        for (const Json& material : listOrEmpty(*materials, list)) {
            auto id = material.find("id");
            extraLoss[asText(id == material.end() ? Json() : *id)] = loss;
        }
    for (const Json& speed : listOrEmpty(*materials, "speeds")) {
        auto id = speed.find("id");
        // Only a speed with a curve is a loss.
        extraLoss[asText(id == speed.end() ? Json() : *id)]
            = fieldOrNull(speed, "curve_speed") ? std::optional<Loss>(Loss::speedChange) : std::nullopt;
    }

    for (const Json& track : *tracks) {
        const Json& segments = listOrEmpty(track, "segments");
        // Skipped before the type is looked at, so an empty track of an unsupported type adds no
        // loss.
        if (segments.empty()) continue;
        auto type = track.find("type");
        bool audio = type != track.end() && *type == "audio";
        if (!audio && !(type != track.end() && *type == "video")) {
            // Text tracks hold titles; sticker, effect and filter tracks what is laid over the picture.
            timeline.lose(type != track.end() && *type == "text" ? Loss::title : Loss::effect,
                std::int64_t(segments.size()));
            continue;
        }
        Lane lane { audio, {} };
        for (const Json& segment : segments) {
            if (!segment.is_object()) throw TypeError("a segment is a JSON object");
            auto materialId = segment.find("material_id");
            auto medium = materialId != segment.end() && materialId->is_string()
                ? mediaById.find(materialId->get<std::string>())
                : mediaById.end();
            auto sourceRange = segment.find("source_timerange");
            auto targetRange = segment.find("target_timerange");
            if (medium == mediaById.end() || sourceRange == segment.end() || !sourceRange->is_object()
                || targetRange == segment.end() || !targetRange->is_object() || isTrue(segment, "reverse")
                || isFalse(segment, "visible")) {
                // One loss per dropped segment, with the first matching reason winning: a segment
                // both reversed and hidden counts as a speed change only.
                timeline.lose(isTrue(segment, "reverse") ? Loss::speedChange
                        : isFalse(segment, "visible")    ? Loss::hiddenClip
                                                         : Loss::unreadableClip);
                continue;
            }
            // Keyframes do not drop the segment. It counts once as animation however many keyframe
            // lists it has, and the shot is still added.
            auto keyframes = segment.find("common_keyframes");
            if (keyframes != segment.end() && keyframes->is_array() && !keyframes->empty())
                timeline.lose(Loss::animation);
            if (auto extras = segment.find("extra_material_refs"); extras != segment.end() && extras->is_array())
                for (const Json& reference : *extras) {
                    // One that no list defines is of a kind not known: an effect.
                    const auto known = extraLoss.find(asText(reference));
                    // Each reference is counted on its own, so a segment with two filters adds two
                    // effect losses.
                    if (known == extraLoss.end())
                        timeline.lose(Loss::effect);
                    else if (known->second)
                        timeline.lose(*known->second);
                }
            Shot shot;
            shot.medium = medium->second;
            // The ranges are known to be objects by now, but a missing start or duration still
            // throws and fails the whole draft. Fractions are cut, so 1.9 becomes 1.
            shot.source = requiredTruncated(*sourceRange, "start");
            shot.span = requiredTruncated(*sourceRange, "duration");
            shot.start = requiredTruncated(*targetRange, "start");
            shot.length = requiredTruncated(*targetRange, "duration");
            if (hasEnd(*shot.medium)) {
                std::int64_t reach = 0;
                // Source and span may each be clamped to INT64_MAX, so a plain sum could overflow,
                // which is undefined for signed integers.
                if (__builtin_add_overflow(shot.source, shot.span, &reach))
                    throw FormatError(invalidTimelineMessage);
                // The medium is stretched to cover what its shots use: with a stated duration of
                // 5000 and a shot from 4000 spanning 2000, it becomes 6000. The Medium is shared,
                // so earlier shots of it see the new value too.
                shot.medium->duration = std::max(shot.medium->duration, reach);
            } else {
                // A still is the same at any time.
                shot.source = 0;
            }
            shot.volume = numberField(segment, "volume").value_or(1);
            shot.channel = 1;
            lane.shots.push_back(std::move(shot));
        }
        // A track whose segments were all left out adds no lane.
        if (!lane.shots.empty()) timeline.lanes.push_back(std::move(lane));
    }
    // Runs last because a medium's duration can still grow until the final segment has been read.
    timeline.validate();
    return timeline;
}

} // namespace reelwick
