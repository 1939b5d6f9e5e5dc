// Reading Final Cut Pro 7 XML: sequences become timelines, tracks lanes, clip items shots; the time
// remap and audio levels effects become speed and volume; anything else is dropped with a warning.
#include "interchange/fcp7.h"

#include "core/errors.h"
#include "core/numbers.h"
#include "core/time.h"
#include "core/utf8.h"
#include "interchange/xml_guard.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <pugixml.hpp>
#include <unordered_map>

namespace reelwick {

namespace {

constexpr double premiereTicksPerMicrosecond = 254016;


pugi::xml_node child(pugi::xml_node element, const char* name)
{
    return element ? element.child(name) : pugi::xml_node();
}

// The concatenated text of every text node below the element, in document order.
std::string textOf(pugi::xml_node element)
{
    std::string text;
    if (!element) return text;
    pugi::xml_node node = element.first_child();
    while (node && node != element) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) text += node.value();
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node != element && !node.next_sibling())
            node = node.parent();
        if (node != element) node = node.next_sibling();
    }
    return text;
}

std::optional<std::string> childText(pugi::xml_node element, const char* name)
{
    pugi::xml_node found = child(element, name);
    if (!found) return std::nullopt;
    return textOf(found);
}

std::optional<std::int64_t> number(pugi::xml_node element, const char* name)
{
    auto text = childText(element, name);
    return text ? parseDecimalInteger(*text) : std::nullopt;
}

// The frame rate of an element, or the fallback when it has no "rate".
double rateOf(pugi::xml_node element, double fallback)
{
    pugi::xml_node rate = child(element, "rate");
    if (!rate) return fallback;
    std::int64_t timebase = number(rate, "timebase").value_or(0);
    if (timebase < 1 || timebase > 240) invalidTimeline();
    std::string ntsc = childText(rate, "ntsc").value_or("");
    std::transform(
        ntsc.begin(), ntsc.end(), ntsc.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return ntsc == "TRUE" ? ntscRate(timebase) : double(timebase);
}

std::int64_t microseconds(std::int64_t frames, double rate)
{
    auto value = roundedInt64(double(frames) * 1000000.0 / rate);
    if (!value) invalidTimeline();
    return *value;
}

std::int64_t roundedOrFail(double value)
{
    auto rounded = roundedInt64(value);
    if (!rounded) throw FormatError();
    return *rounded;
}

bool isFalse(pugi::xml_node element, const char* name)
{
    return childText(element, name) == "FALSE";
}

// Names in the file are compared in lower case: editors write "Cross Dissolve", "start-black" and
// "audiolevels" in either.
std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The colour an effect's "color" parameter holds, 0xRRGGBBAA; black without one.
std::uint32_t colourParameter(pugi::xml_node effect)
{
    std::uint32_t colour = 0x000000ff;
    for (pugi::xml_node parameter : effect.children("parameter")) {
        const std::string id = lowered(childText(parameter, "parameterid").value_or(""));
        if (id != "color" && id != "colour") continue;
        pugi::xml_node value = child(parameter, "value");
        auto channel = [&](const char* name, std::int64_t otherwise) {
            return std::uint32_t(std::clamp<std::int64_t>(number(value, name).value_or(otherwise), 0, 255));
        };
        colour = channel("red", 0) << 24 | channel("green", 0) << 16 | channel("blue", 0) << 8 | channel("alpha", 255);
    }
    return colour;
}

class SequenceReader {
public:
    SequenceReader(pugi::xml_node sequence, const std::unordered_map<std::string, pugi::xml_node>& files)
        : m_sequence(sequence)
        , m_files(files)
    {
    }

    // The timeline of the sequence, or nullopt when no clip item gave a shot.
    std::optional<EditTimeline> read()
    {
        m_rate = rateOf(m_sequence, 30);
        std::string name = childText(m_sequence, "name").value_or("Timeline");
        pugi::xml_node format
            = child(child(child(child(m_sequence, "media"), "video"), "format"), "samplecharacteristics");
        EditTimeline timeline(
            name, m_rate, number(format, "width").value_or(1920), number(format, "height").value_or(1080));
        m_timeline = &timeline;

        bool anyShot = false;
        for (const char* kind : { "video", "audio" }) {
            for (pugi::xml_node track : child(child(m_sequence, "media"), kind).children("track")) {
                Lane lane { std::string_view(kind) == "audio", {} };
                bool trackDisabled = isFalse(track, "enabled");
                for (pugi::xml_node item : track.children()) {
                    std::string_view itemName = item.name();
                    if (item.type() != pugi::node_element) continue;
                    if (itemName == "clipitem") {
                        const std::size_t before = lane.shots.size();
                        readClip(item, lane, trackDisabled, transitionCut(neighbour(item, false)),
                            transitionCut(neighbour(item, true)));
                        // A transition right before the clip leads into it; one from black before it or
                        // to black after it is its fade.
                        if (lane.shots.size() > before) {
                            Shot& shot = lane.shots.back();
                            if (const auto in = fadeOf(neighbour(item, false), "start-black"))
                                shot.fadeIn = *in;
                            else
                                shot.transitionIn = transitionOf(neighbour(item, false));
                            if (const auto out = fadeOf(neighbour(item, true), "end-black")) shot.fadeOut = *out;
                        }
                    }
                    else if (itemName == "generatoritem")
                        readGenerator(item, lane, trackDisabled);
                    else if (itemName == "transitionitem" && !playsAsItself(item))
                        timeline.lose(Loss::wipe);
                }
                if (!lane.shots.empty()) {
                    anyShot = true;
                    timeline.lanes.push_back(std::move(lane));
                }
            }
        }
        m_timeline = nullptr;
        if (!anyShot) return std::nullopt;
        timeline.validate();
        fitTransitions(timeline);
        return timeline;
    }

private:
    // The element right before (or after) an item of a track.
    static pugi::xml_node neighbour(pugi::xml_node item, bool after)
    {
        pugi::xml_node next = after ? item.next_sibling() : item.previous_sibling();
        while (next && next.type() != pugi::node_element)
            next = after ? next.next_sibling() : next.previous_sibling();
        return next;
    }

    // The sequence frame where the cut under a transition lies: at its start, its end, or its middle
    // (a whole frame, as editors place it), as its alignment says. Nothing for anything that is not
    // a transition with both bounds.
    std::optional<std::int64_t> transitionCut(pugi::xml_node item) const
    {
        if (!item || std::string_view(item.name()) != "transitionitem") return std::nullopt;
        auto start = number(item, "start");
        auto end = number(item, "end");
        if (!start || !end || *start < 0 || *end < *start) return std::nullopt;
        const std::string alignment = lowered(childText(item, "alignment").value_or("center"));
        if (alignment == "start" || alignment == "start-black") return *start;
        if (alignment == "end" || alignment == "end-black") return *end;
        return *start + (*end - *start) / 2;
    }

    // A transitionitem's effect by its name and id, in lower case ("cross dissolve cross dissolve").
    static std::string effectName(pugi::xml_node item)
    {
        pugi::xml_node effect = child(item, "effect");
        return lowered(childText(effect, "name").value_or("") + " " + childText(effect, "effectid").value_or(""));
    }

    // Whether a transitionitem is a dissolve, a dip or a cross fade, which the studio plays as such.
    static bool playsAsItself(pugi::xml_node item)
    {
        const std::string name = effectName(item);
        return name.find("dissolve") != std::string::npos || name.find("cross fade") != std::string::npos
            || name.find("crossfade") != std::string::npos || name.find("dip") != std::string::npos;
    }

    // The fade a transitionitem from or to black is (its `alignment`), over its frames; +3 dB keeps
    // the power.
    std::optional<Fade> fadeOf(pugi::xml_node item, std::string_view alignment) const
    {
        if (!item || std::string_view(item.name()) != "transitionitem") return std::nullopt;
        const std::string written = lowered(childText(item, "alignment").value_or(""));
        const auto start = number(item, "start"), end = number(item, "end");
        if (written != alignment || !start || !end || *start < 0 || *end <= *start) return std::nullopt;
        Fade fade { microseconds(*end, m_rate) - microseconds(*start, m_rate) };
        if (effectName(item).find("+3") != std::string::npos) fade.curve = FadeCurve::equalPower;
        return fade;
    }

    // The transition a transitionitem is, its two sides measured from its cut: a dip where its effect
    // says so (Dip to Color Dissolve, Dip to Black), a cross fade of +3 dB keeping the power.
    std::optional<Transition> transitionOf(pugi::xml_node item) const
    {
        const std::optional<std::int64_t> cut = transitionCut(item);
        if (!cut) return std::nullopt;
        const std::int64_t start = *number(item, "start"), end = *number(item, "end");
        Transition made;
        made.before = microseconds(*cut, m_rate) - microseconds(start, m_rate);
        made.after = microseconds(end, m_rate) - microseconds(*cut, m_rate);
        const std::string name = effectName(item);
        if (name.find("dip") != std::string::npos) {
            made.kind = TransitionKind::dip;
            made.colour = colourParameter(child(item, "effect"));
        }
        if (name.find("+3") != std::string::npos) made.curve = FadeCurve::equalPower;
        return made;
    }

    // A clip edge inside a transition is written as -1: the cut is taken from the transition, or else
    // from the clip's own length (out − in at its speed). `previousCut` and `nextCut` are the cuts of
    // the transitions right before and after the clip.
    void readClip(pugi::xml_node clip, Lane& lane, bool trackDisabled,
        std::optional<std::int64_t> previousCut, std::optional<std::int64_t> nextCut)
    {
        WarningSet& warnings = m_timeline->warnings;
        pugi::xml_node file = child(clip, "file");
        if (!file || !file.child("pathurl")) {
            auto found = file ? m_files.find(file.attribute("id").value()) : m_files.end();
            file
                = (file && file.attribute("id") && found != m_files.end()) ? found->second : pugi::xml_node();
        }
        std::string path = file ? childText(file, "pathurl").value_or("") : "";
        if (path.empty()) {
            m_timeline->lose(Loss::unreadableClip);
            return;
        }
        if (clip.child("sequence")) {
            m_timeline->lose(Loss::layeredSequence);
            return;
        }
        double clipRate = rateOf(clip, rateOf(file, m_rate));
        double mediumRate = rateOf(file, clipRate);
        MediumRef medium = mediumFor(path, file, mediumRate);
        // A picture held on the timeline: editors write it retimed to 0 (a freeze), from any frame.
        const bool still = medium->kind == MediumKind::still;

        double speed = 1;
        double level = 1;
        for (pugi::xml_node filter : clip.children("filter")) {
            for (pugi::xml_node effect : filter.children("effect")) {
                auto effectId = childText(effect, "effectid");
                if (effectId) effectId = lowered(*effectId);
                for (pugi::xml_node parameter : effect.children("parameter")) {
                    auto valueText = childText(parameter, "value");
                    auto value = valueText ? parseDecimalReal(*valueText) : std::nullopt;
                    if (!value) continue;
                    auto parameterId = childText(parameter, "parameterid");
                    if (effectId == "timeremap" && parameterId == "speed" && *value > 0) speed = *value / 100;
                    if (effectId == "audiolevels" && parameterId == "level" && *value >= 0) level = *value;
                }
                if (effectId == "timeremap") {
                    if (!still) warnings.add(checkSpeedWarning);
                }
                else if (effectId != "audiolevels")
                    m_timeline->lose(Loss::effect);
            }
        }

        const std::int64_t start = number(clip, "start").value_or(-2);
        const std::int64_t end = number(clip, "end").value_or(-2);
        // Both edges as sequence frames, so that every shot spans whole frames as the file does.
        std::optional<std::int64_t> from = start >= 0 ? std::optional(start)
            : start == -1                             ? previousCut
                                                      : std::nullopt;
        std::optional<std::int64_t> to = end >= 0 ? std::optional(end) : end == -1 ? nextCut : std::nullopt;
        const auto in = number(clip, "in");
        const auto out = number(clip, "out");
        if ((!from || !to) && (start == -1 || end == -1) && in && out && *out > *in) {
            const std::int64_t ownLength
                = roundedOrFail((double(*out) - double(*in)) / clipRate * m_rate / speed);
            std::int64_t edge = 0;
            if (!from && to && !__builtin_sub_overflow(*to, ownLength, &edge)) from = edge;
            if (!to && from && !__builtin_add_overflow(*from, ownLength, &edge)) to = edge;
        }
        if (!from || !to || *from < 0 || *to <= *from) {
            m_timeline->lose(Loss::unreadableClip);
            return;
        }
        Shot shot;
        shot.medium = medium;
        shot.start = microseconds(*from, m_rate);
        shot.length = microseconds(*to, m_rate) - shot.start;

        if (auto ticks = number(clip, "pproTicksIn"))
            shot.source = roundedOrFail(double(*ticks) / premiereTicksPerMicrosecond);
        else
            shot.source
                = roundedOrFail(double(microseconds(number(clip, "in").value_or(0), clipRate)) * speed);
        shot.span = roundedOrFail(double(shot.length) * speed);
        if (still) {
            shot.source = 0;
            shot.span = shot.length;
        }

        std::int64_t reach = 0;
        if (__builtin_add_overflow(shot.source, shot.span, &reach)) invalidTimeline();
        if (!still) medium->duration = std::max(medium->duration, reach);

        bool clipDisabled = trackDisabled || isFalse(clip, "enabled");
        shot.volume = !lane.audio || clipDisabled ? 0 : level;
        shot.channel = number(child(clip, "sourcetrack"), "trackindex").value_or(1);
        if (!lane.audio && clipDisabled) {
            m_timeline->lose(Loss::hiddenClip);
            return;
        }
        lane.shots.push_back(std::move(shot));
    }

    // A colour matte or a slug: a shot of its colour. Other generators (bars, text) are left out.
    void readGenerator(pugi::xml_node item, Lane& lane, bool trackDisabled)
    {
        pugi::xml_node effect = child(item, "effect");
        const std::string kind = lowered(childText(effect, "effectid").value_or(childText(effect, "name").value_or("")));
        const bool slug = kind == "slug";
        if (lane.audio || trackDisabled || isFalse(item, "enabled")
            || !(slug || kind == "color" || kind == "colour" || kind == "color solid" || kind == "solid color"
                || kind == "matte")) {
            // Text generators are titles; bars, tone and the rest clips of a kind not known.
            const bool text = kind.find("text") != std::string::npos || kind.find("title") != std::string::npos
                || kind.find("lower 3rd") != std::string::npos || kind.find("crawl") != std::string::npos
                || kind.find("typewriter") != std::string::npos;
            const bool hidden = !lane.audio && (trackDisabled || isFalse(item, "enabled"));
            m_timeline->lose(hidden ? Loss::hiddenClip : text ? Loss::title : Loss::unreadableClip);
            return;
        }
        const auto from = number(item, "start");
        const auto to = number(item, "end");
        if (!from || !to || *from < 0 || *to <= *from) {
            m_timeline->lose(Loss::unreadableClip);
            return;
        }
        const std::uint32_t colour = slug ? 0x000000ff : colourParameter(effect);
        auto& medium = m_media[colourKey(colour)];
        if (!medium) medium = colourMedium(colour, validUtf8(childText(item, "name").value_or(slug ? "Slug" : "Color")), m_rate);
        Shot shot;
        shot.medium = medium;
        shot.start = microseconds(*from, m_rate);
        shot.length = microseconds(*to, m_rate) - shot.start;
        shot.span = shot.length;
        shot.volume = 0;
        lane.shots.push_back(std::move(shot));
    }

    MediumRef mediumFor(const std::string& path, pugi::xml_node file, double rate)
    {
        auto& medium = m_media[path];
        if (medium) return medium;
        medium = std::make_shared<Medium>();
        medium->path = path;
        medium->kind = kindOfFile(path);
        auto name = childText(file, "name");
        // A percent-decoded name may hold bytes that are not UTF-8: made valid once, here, so the
        // manifest, the stored copy and a package entry all carry the same name.
        medium->name = validUtf8(name ? *name : fileName(path));
        medium->duration = microseconds(number(file, "duration").value_or(0), rate);
        pugi::xml_node picture = child(child(child(file, "media"), "video"), "samplecharacteristics");
        medium->width = number(picture, "width").value_or(0);
        medium->height = number(picture, "height").value_or(0);
        medium->fps = rate;
        return medium;
    }

    pugi::xml_node m_sequence;
    const std::unordered_map<std::string, pugi::xml_node>& m_files;
    double m_rate = 30;
    EditTimeline* m_timeline = nullptr;
    std::unordered_map<std::string, MediumRef> m_media;
};

// One pass over the whole tree (without recursion: documents may nest deeply): the file table by id,
// and the sequences that do not lie inside a clip item.
void collect(pugi::xml_node root, std::unordered_map<std::string, pugi::xml_node>& files,
    std::vector<pugi::xml_node>& sequences)
{
    auto isClipItem = [](pugi::xml_node node) { return std::string_view(node.name()) == "clipitem"; };
    std::size_t openClipItems = 0;
    pugi::xml_node node = root;
    for (;;) {
        if (node.type() == pugi::node_element) {
            std::string_view name = node.name();
            if (name == "file" && node.attribute("id") && node.child("pathurl"))
                files[node.attribute("id").value()] = node;
            else if (name == "sequence" && openClipItems == 0)
                sequences.push_back(node);
        }
        if (node.first_child()) {
            if (isClipItem(node)) ++openClipItems;
            node = node.first_child();
            continue;
        }
        while (node != root && !node.next_sibling()) {
            node = node.parent();
            if (isClipItem(node)) --openClipItems;
        }
        if (node == root) return;
        node = node.next_sibling();
    }
}

} // namespace

std::vector<EditTimeline> readXml(std::string_view text)
{
    if (declaresEntity(text)) throw FormatError();

    pugi::xml_document document;
    // Only the predefined and numeric character references are decoded; a document type
    // declaration is skipped, never followed.
    auto parsed = document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) throw FormatError(std::string("XML: ") + parsed.description());
    pugi::xml_node root = document.document_element();
    if (std::string_view(root.name()) != "xmeml") throw FormatError("Выберите Final Cut Pro 7 XML (.xml).");

    std::unordered_map<std::string, pugi::xml_node> files;
    std::vector<pugi::xml_node> sequences;
    collect(root, files, sequences);

    std::vector<EditTimeline> timelines;
    for (pugi::xml_node sequence : sequences) {
        if (!sequence.child("media")) continue;
        if (auto timeline = SequenceReader(sequence, files).read()) timelines.push_back(std::move(*timeline));
    }
    if (timelines.empty()) invalidTimeline();
    return timelines;
}

} // namespace reelwick
