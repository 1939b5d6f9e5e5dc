/*
 * Turns a timeline into the manifest's JSON text and turns a decoded manifest back into a
 * timeline. Media are numbered by their place in allMedia, and clips and originals refer to them
 * by that number, so in both directions the assets come before whatever points at them. Reading
 * first settles format, version and time unit, then builds a table of media by id, resolves
 * originals and clips through it, and ends with validate and fitTransitions. Failed checks end in
 * FormatError, so a caller gets a whole timeline or none.
 */
#include "interchange/native_project.h"

#include "core/errors.h"
#include "core/sha256.h"
#include "core/utf8.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

namespace reelwick {

const char* const manifestFileName = "Reelwick.json";
// Carried by the FormatError for a foreign format, version or time unit and for an unknown asset
// kind. Other refusals go through malformed(), which gives no message of its own.
const char* const newerFormatMessage = "Этот формат проекта требует другой версии Reelwick Studio.";

namespace {

// Used for both writing and reading, so the two stay in step. A new MediumKind needs an entry
// here: without one, kindName falls back to "video" and the asset would be read back as a video.
const std::pair<MediumKind, const char*> kindNames[] = { { MediumKind::video, "video" },
    { MediumKind::still, "still" }, { MediumKind::sequence, "sequence" }, { MediumKind::colour, "colour" },
    { MediumKind::sound, "sound" } };

const char* kindName(MediumKind kind)
{
    for (const auto& [known, name] : kindNames)
        if (known == kind) return name;
    return "video";
}

// "rrggbbaa", lowercase.
std::string colourText(std::uint32_t rgba)
{
    // Digits are filled from the last to the first, four bits at a time, so small values keep
    // their leading zeros: 0x000000ff gives "000000ff". readNative insists on exactly eight
    // digits.
    static const char digits[] = "0123456789abcdef";
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i, rgba >>= 4)
        text[std::size_t(i)] = digits[rgba & 15];
    return text;
}

} // namespace

// The newline follows the last digest too, and the order counts: the same frames in another order
// give another result. An empty list gives the digest of no bytes.
std::string sequenceDigest(const std::vector<std::string>& frameDigests)
{
    Sha256 digest;
    for (const std::string& frame : frameDigests) {
        digest.update(frame.data(), frame.size());
        digest.update("\n", 1);
    }
    return digest.hex();
}

// Builds the assets, originals and tracks first, then puts them into the manifest and checks its
// texts. A medium missing from `files`, or one whose size or hash is unset, ends in a standard
// library exception and not in an incomplete manifest.
std::string composeNative(const EditTimeline& timeline, const MediaPaths& paths, const StoredFiles& files)
{
    auto media = timeline.allMedia();
    // Keyed by the address of the medium, not by its path or name: shots that share one Medium
    // object share one asset.
    std::map<const Medium*, std::int64_t> ids;
    Json assets = Json::array();
    for (std::size_t i = 0; i < media.size(); ++i) {
        const MediumRef& medium = media[i];
        // The id is the position in `media`, so the third medium gets 2. Clips and originals below
        // look up this same number.
        ids[medium.get()] = std::int64_t(i);
        Json asset = Json::object();
        asset["id"] = std::int64_t(i);
        // A video is written as before, without a kind; a colour has no file.
        if (medium->kind != MediumKind::video) asset["kind"] = kindName(medium->kind);
        if (medium->kind != MediumKind::colour) asset["path"] = paths.at(medium);
        asset["name"] = medium->name;
        asset["duration"] = medium->duration;
        asset["width"] = medium->width;
        asset["height"] = medium->height;
        asset["fps"] = double(medium->fps);
        if (medium->kind == MediumKind::colour) asset["colour"] = colourText(medium->colour);
        if (medium->kind == MediumKind::sequence) {
            asset["firstFrame"] = medium->firstFrame;
            asset["frameCount"] = medium->frameCount;
        }
        if (medium->kind != MediumKind::colour) {
            // A colour never gets here, so it needs no entry in `files`. For the others, value()
            // throws when the size or hash is unset.
            const StoredFile& stored = files.at(medium);
            asset["bytes"] = stored.bytes.value();
            asset["sha256"] = stored.sha256.value();
        }
        assets.push_back(std::move(asset));
    }
    Json originals = Json::object();
    // at() throws for a medium that allMedia did not list, so no original can point at an id
    // without an asset.
    for (const auto& [key, medium] : timeline.originals)
        originals[key] = ids.at(medium.get());
    Json tracks = Json::array();
    for (const Lane& lane : timeline.lanes) {
        Json clips = Json::array();
        for (const Shot& shot : lane.shots) {
            Json clip = Json::object();
            clip["asset"] = ids.at(shot.medium.get());
            clip["start"] = shot.start;
            clip["length"] = shot.length;
            clip["source"] = shot.source;
            clip["span"] = shot.span;
            clip["volume"] = double(shot.volume);
            clip["channel"] = shot.channel;
            // Written only where there is one, so clips without read the same everywhere.
            if (const auto& transition = shot.transitionIn) {
                Json made = Json::object();
                made["kind"] = transitionKindKey(transition->kind);
                made["before"] = transition->before;
                made["after"] = transition->after;
                // Cuts off the first seven characters of colourKey's text. The reader puts "#"
                // before the rest and gives it to parseColour, so a change in the length of that
                // prefix must be matched here. Other transition kinds store no colour.
                if (transition->kind == TransitionKind::dip) made["colour"] = colourKey(transition->colour).substr(7);
                made["curve"] = curveKey(transition->curve);
                clip["transition"] = std::move(made);
            }
            // A fade of length 0 is left out together with its curve, and readNative then keeps
            // the defaults of Shot.
            for (const auto& [key, fade] : { std::pair<const char*, const Fade&> { "fadeIn", shot.fadeIn }, { "fadeOut", shot.fadeOut } })
                if (fade.length > 0) clip[key] = Json { { "length", fade.length }, { "curve", curveKey(fade.curve) } };
            clips.push_back(std::move(clip));
        }
        Json track = Json::object();
        track["type"] = lane.audio ? "audio" : "video";
        // Written only when off, so projects with every lane on read the same everywhere.
        if (!lane.enabled) track["enabled"] = false;
        track["clips"] = std::move(clips);
        tracks.push_back(std::move(track));
    }
    Json warnings = Json::array();
    for (const auto& text : timeline.warnings)
        warnings.push_back(text);

    Json manifest = Json::object();
    manifest["format"] = "studio.reelwick.project";
    manifest["version"] = 1;
    manifest["timeUnit"] = "microseconds";
    manifest["name"] = timeline.name;
    manifest["fps"] = double(timeline.fps);
    manifest["width"] = timeline.width;
    manifest["height"] = timeline.height;
    // The order is part of the format: light, contrast, saturation, warmth. readNative picks the
    // values by position.
    manifest["grade"] = Json::array(
        { timeline.grade.light, timeline.grade.contrast, timeline.grade.saturation, timeline.grade.warmth });
    // Anything but an object is replaced by an empty one, because readNative refuses a manifest
    // whose "project" is not an object.
    manifest["project"] = timeline.project.is_object() ? timeline.project : Json::object();
    manifest["warnings"] = std::move(warnings);
    if (timeline.timecodeStart) manifest["timecodeStart"] = *timeline.timecodeStart;
    // What the file it came from held that it does not, by kind: written only when there is some.
    if (!timeline.losses.empty()) {
        Json losses = Json::object();
        for (const auto& [loss, count] : timeline.losses)
            losses[lossKey(loss)] = count;
        manifest["losses"] = std::move(losses);
    }
    manifest["assets"] = std::move(assets);
    manifest["originals"] = std::move(originals);
    manifest["tracks"] = std::move(tracks);
    // A manifest its own reader would refuse is never written: the save fails instead.
    std::vector<std::string_view> texts { timeline.name };
    // The list holds views, so the strings must outlive the loop below; they belong to the
    // timeline, its media and `paths`. A colour has no path to look up.
    for (const MediumRef& medium : media) {
        texts.push_back(medium->name);
        if (medium->kind != MediumKind::colour) texts.push_back(paths.at(medium));
    }
    for (const auto& [key, medium] : timeline.originals)
        texts.push_back(key);
    for (const auto& text : timeline.warnings)
        texts.push_back(text);
    for (std::string_view text : texts)
        if (!isValidUtf8(text)) throw FormatError();
    return writeJson(manifest);
}

namespace {

// Marked noreturn so that callers can go on to use a value right after the check that guards it,
// as field() does with its iterator.
[[noreturn]] void malformed()
{
    throw FormatError();
}

// For keys that must be there. A key holding null is found and returned; the type checks of the
// callers refuse it. Optional keys are looked up with find or fieldOrNull instead.
const Json& field(const Json& object, const char* key)
{
    auto found = object.find(key);
    if (found == object.end()) malformed();
    return *found;
}

// An integer within the signed 64-bit range; 5.0 is a real, not an integer.
bool isInteger(const Json& value)
{
    // Both signed and unsigned values count as integers to the JSON library, hence the second
    // test: 9223372036854775807 passes and 9223372036854775808 does not.
    return value.is_number_integer()
        && !(value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX));
}

// Call it only after isInteger has passed: a larger unsigned value would not keep its value in the
// cast.
std::int64_t asInteger(const Json& value)
{
    return value.is_number_unsigned() ? std::int64_t(value.get<std::uint64_t>()) : value.get<std::int64_t>();
}

// Negative numbers pass, so a field with a lower bound needs its own check at the call.
std::int64_t integer(const Json& object, const char* key)
{
    const Json& value = field(object, key);
    if (!isInteger(value)) malformed();
    return asInteger(value);
}

// A curve as written ("linear", "equal_power"); absent is linear.
FadeCurve curveOf(const Json* value)
{
    if (!value) return FadeCurve::linear;
    // A value that is not a string, or a name curveFromKey does not know, is refused and does not
    // fall back to linear.
    const std::optional<FadeCurve> curve = value->is_string() ? curveFromKey(value->get<std::string>()) : std::nullopt;
    if (!curve) malformed();
    return *curve;
}

// Whole numbers are accepted as well, so 25 reads as 25.0. The range is left to the caller.
double number(const Json& object, const char* key)
{
    const Json& value = field(object, key);
    if (!value.is_number()) malformed();
    return value.get<double>();
}

// The reference points into the JSON object, so it is valid only while the manifest lives and is
// unchanged; readNative copies what it keeps.
const std::string& text(const Json& object, const char* key)
{
    const Json& value = field(object, key);
    if (!value.is_string()) malformed();
    return value.get_ref<const std::string&>();
}

// An empty list passes; a missing one does not.
const Json& list(const Json& object, const char* key)
{
    const Json& value = field(object, key);
    if (!value.is_array()) malformed();
    return value;
}

// "Media/<file>"; a sequence's frames lie in a folder of their own, "Media/<folder>/<pattern>".
bool isAssetPath(const std::string& path, bool sequence = false)
{
    // "Media/" is six characters, so a size of 6 means no file name follows. The search for a
    // further slash starts at index 6, just behind the prefix. Without `sequence`, "Media/a.mov"
    // passes and "Media/b/a.mov" does not.
    if (path.rfind("Media/", 0) != 0 || path.size() == 6 || path.find('\\') != std::string::npos) return false;
    const std::size_t slash = path.find('/', 6);
    if (!sequence) return slash == std::string::npos;
    // Needs exactly one more slash, with text on both sides, and a folder other than "." or "..".
    // In "Media/plate/p.%04d.exr" the slash is at 11 and passes; "Media//p" has it at 6 and is
    // refused, as is "Media/a/b/c" for its second slash.
    return slash != std::string::npos && slash > 6 && slash + 1 < path.size() && path.find('/', slash + 1) == std::string::npos
        && path.compare(6, 3, "../") != 0 && path.compare(6, slash - 6, "..") != 0 && path.compare(6, slash - 6, ".") != 0;
}

// Uppercase digits are refused, so a digest has one spelling in a manifest.
bool isSha256(const std::string& hash)
{
    return hash.size() == 64 && hash.find_first_not_of("0123456789abcdef") == std::string::npos;
}

} // namespace

// Keys it does not look for are ignored. The order of the steps matters: the table of media must
// be complete before originals and clips are resolved.
EditTimeline readNative(const Json& manifest)
{
    if (!manifest.is_object()) malformed();
    // A missing key or a value of another type counts as a mismatch, so it leads to the message
    // about another version and not to malformed().
    auto textIs = [&](const char* key, const char* expected) {
        auto found = manifest.find(key);
        return found != manifest.end() && found->is_string() && *found == expected;
    };
    auto version = manifest.find("version");
    // Neither 1.0 nor "1" counts as version 1; isInteger must come first, as asInteger relies on
    // it.
    bool versionOne = version != manifest.end() && isInteger(*version) && asInteger(*version) == 1;
    if (!textIs("format", "studio.reelwick.project") || !versionOne || !textIs("timeUnit", "microseconds"))
        throw FormatError(newerFormatMessage);

    EditTimeline timeline(text(manifest, "name"), number(manifest, "fps"), integer(manifest, "width"),
        integer(manifest, "height"));

    const Json& grade = list(manifest, "grade");
    if (grade.size() != 4) malformed();
    double values[4];
    for (std::size_t i = 0; i < 4; ++i) {
        if (!grade[i].is_number()) malformed();
        values[i] = grade[i].get<double>();
        // The bounds are inclusive: -1 and 1 pass, 1.01 does not. isfinite is needed because a NaN
        // compares false with everything and would slip past the second test.
        if (!std::isfinite(values[i]) || std::fabs(values[i]) > 1) malformed();
    }
    // The list has light before contrast while Grade takes contrast first, so the first two are
    // swapped: [0.1, 0.2, 0, 0] is light 0.1 and contrast 0.2.
    timeline.grade = Grade { values[1], values[0], values[2], values[3] };

    const Json& project = field(manifest, "project");
    if (!project.is_object()) malformed();
    timeline.project = project;

    for (const Json& warning : list(manifest, "warnings")) {
        if (!warning.is_string()) malformed();
        timeline.warnings.add(warning.get<std::string>());
    }
    if (const Json* start = fieldOrNull(manifest, "timecodeStart")) {
        // An unsigned value beyond the signed range turns negative in get, so the test for less
        // than 0 refuses it too. 0 and timeLimit itself are allowed.
        if (!start->is_number_integer() || start->get<std::int64_t>() < 0 || start->get<std::int64_t>() > timeLimit)
            malformed();
        timeline.timecodeStart = start->get<std::int64_t>();
    }
    if (const Json* losses = fieldOrNull(manifest, "losses")) {
        if (!losses->is_object()) malformed();
        // A kind this version does not know is dropped: a newer studio may name more.
        for (const auto& [key, count] : losses->items()) {
            // The count is checked before the kind is looked up, so a bad count is refused even
            // under an unknown kind.
            if (!count.is_number_integer() || count.get<std::int64_t>() < 0) malformed();
            if (const std::optional<Loss> loss = lossFromKey(key)) timeline.losses.add(*loss, count.get<std::int64_t>());
        }
    }

    std::unordered_map<std::int64_t, MediumRef> byId;
    // Two assets may not name the same path; a second insert of it fails and the manifest is
    // refused.
    std::set<std::string> seenPaths;
    for (const Json& asset : list(manifest, "assets")) {
        if (!asset.is_object()) malformed();
        auto medium = std::make_shared<Medium>();
        // Without the key, the medium keeps the default kind of Medium, which has to be video,
        // since composeNative leaves the key out for that kind.
        if (auto kind = asset.find("kind"); kind != asset.end()) {
            if (!kind->is_string()) malformed();
            const auto known = std::find_if(std::begin(kindNames), std::end(kindNames),
                [&](const auto& entry) { return *kind == entry.second; });
            if (known == std::end(kindNames)) throw FormatError(newerFormatMessage);
            medium->kind = known->first;
        }
        std::int64_t id = integer(asset, "id");
        // A repeated id would otherwise replace the earlier medium and move its clips to the later
        // one. Ids need not start at 0 or follow on from each other.
        if (byId.count(id)) malformed();
        if (medium->kind == MediumKind::colour) {
            const std::string& colour = text(asset, "colour");
            // stoul alone would also take leading spaces, a sign or "0x". Eight plain digits rule
            // those out and fit 32 bits: "ff8000ff" becomes 0xff8000ff.
            if (colour.size() != 8 || colour.find_first_not_of("0123456789abcdef") != std::string::npos) malformed();
            medium->colour = std::uint32_t(std::stoul(colour, nullptr, 16));
        } else {
            const std::string& path = text(asset, "path");
            if (!isAssetPath(path, medium->kind == MediumKind::sequence) || !seenPaths.insert(path).second)
                malformed();
            // Size and hash are checked for their form and then dropped: Medium does not receive
            // them, and they are not compared with any file here.
            if (integer(asset, "bytes") < 0) malformed();
            if (!isSha256(text(asset, "sha256"))) malformed();
            medium->path = path;
        }
        if (medium->kind == MediumKind::sequence) {
            medium->firstFrame = integer(asset, "firstFrame");
            medium->frameCount = integer(asset, "frameCount");
            // Frame numbering may start at 0, but there must be at least one frame and at most
            // sequenceFrameLimit.
            if (medium->firstFrame < 0 || medium->frameCount <= 0 || medium->frameCount > sequenceFrameLimit) malformed();
        }
        medium->name = text(asset, "name");
        medium->duration = integer(asset, "duration");
        medium->width = integer(asset, "width");
        medium->height = integer(asset, "height");
        medium->fps = number(asset, "fps");
        byId[id] = std::move(medium);
    }
    // Returns a shared reference, so clips with the same asset id share one Medium and are written
    // as one asset again. An id without an asset is refused.
    auto mediumOf = [&](const Json& reference) {
        if (!isInteger(reference)) malformed();
        auto found = byId.find(asInteger(reference));
        if (found == byId.end()) malformed();
        return found->second;
    };

    auto originals = manifest.find("originals");
    // Unlike the lists of assets and tracks, "originals" may be absent or null, which leaves the
    // timeline without any.
    if (originals != manifest.end() && !originals->is_null()) {
        if (!originals->is_object()) malformed();
        for (const auto& [key, reference] : originals->items())
            timeline.originals.set(key, mediumOf(reference));
    }

    for (const Json& track : list(manifest, "tracks")) {
        if (!track.is_object()) malformed();
        auto type = track.find("type");
        if (type == track.end() || !(*type == "audio" || *type == "video")) malformed();
        Lane lane { *type == "audio", {} };
        // An absent key keeps the default of Lane, which has to be on, since composeNative writes
        // the key only for a lane that is off.
        if (auto enabled = track.find("enabled"); enabled != track.end()) {
            if (!enabled->is_boolean()) malformed();
            lane.enabled = enabled->get<bool>();
        }
        for (const Json& clip : list(track, "clips")) {
            if (!clip.is_object()) malformed();
            Shot shot;
            shot.medium = mediumOf(field(clip, "asset"));
            shot.start = integer(clip, "start");
            shot.length = integer(clip, "length");
            shot.source = integer(clip, "source");
            shot.span = integer(clip, "span");
            shot.channel = integer(clip, "channel");
            shot.volume = number(clip, "volume");
            if (const Json* transition = fieldOrNull(clip, "transition")) {
                if (!transition->is_object()) malformed();
                Transition read;
                const Json* kind = fieldOrNull(*transition, "kind");
                const std::optional<TransitionKind> named
                    = kind && kind->is_string() ? transitionKindFromKey(kind->get<std::string>()) : std::nullopt;
                // A missing kind, one that is not a string and an unknown name all end here.
                if (!named) malformed();
                read.kind = *named;
                read.before = integer(*transition, "before");
                read.after = integer(*transition, "after");
                if (read.before < 0 || read.after < 0) malformed();
                if (const Json* colour = fieldOrNull(*transition, "colour")) {
                    // Puts back the "#" that is not stored. A colour is read for any kind of
                    // transition, and without one the default of Transition stays.
                    const auto parsed = colour->is_string() ? parseColour("#" + colour->get<std::string>(), false) : std::nullopt;
                    if (!parsed) malformed();
                    read.colour = *parsed;
                }
                read.curve = curveOf(fieldOrNull(*transition, "curve"));
                shot.transitionIn = read;
            }
            // The pairs hold references to the shot's own fades, so the assignments below change
            // the shot although the pair itself is const.
            for (const auto& [key, fade] : { std::pair<const char*, Fade&> { "fadeIn", shot.fadeIn }, { "fadeOut", shot.fadeOut } })
                if (const Json* read = fieldOrNull(clip, key)) {
                    if (!read->is_object()) malformed();
                    fade.length = integer(*read, "length");
                    if (fade.length < 0) malformed();
                    fade.curve = curveOf(fieldOrNull(*read, "curve"));
                }
            lane.shots.push_back(std::move(shot));
        }
        timeline.lanes.push_back(std::move(lane));
    }
    // Runs once the lanes are complete and before fitTransitions, so transitions are fitted on a
    // timeline that has passed its checks.
    timeline.validate();
    // Held to what the shots allow, as any reader's.
    fitTransitions(timeline);
    return timeline;
}

} // namespace reelwick
