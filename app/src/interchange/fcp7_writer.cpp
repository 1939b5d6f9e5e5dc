// Writing Final Cut Pro 7 XML: one sequence; video lanes, audio lanes, then two channel tracks per video
// lane with sound; linked clip items per shot, speed as Time Remap, volume as Audio Levels.
#include "interchange/fcp7.h"

#include "core/numbers.h"
#include "core/time.h"
#include "core/uri.h"

#include <cctype>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace reelwick {

namespace {

// A small element tree, serialised with two spaces per level and text-only elements on one line.
struct Element {
    std::string name;
    // A vector and not a map, so attributes appear in the order they were added.
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
    std::vector<Element> children;

    explicit Element(std::string elementName, std::string elementText = {})
        : name(std::move(elementName))
        , text(std::move(elementText))
    {
    }
    // The reference points into `children` and holds until the next `add` to the same parent,
    // which may move the elements. Finish one child before adding its sibling.
    Element& add(Element child)
    {
        children.push_back(std::move(child));
        return children.back();
    }
    Element& add(std::string childName, std::string childText = {})
    {
        return add(Element(std::move(childName), std::move(childText)));
    }
    // Returns the element itself, so an attribute can be chained onto the result of `add`.
    Element& attribute(std::string key, std::string value)
    {
        attributes.emplace_back(std::move(key), std::move(value));
        return *this;
    }
};

// Only characters XML 1.0 allows are written: control characters other than tab, line feed and
// carriage return, and U+FFFE and U+FFFF, are left out (editors refuse a file that has them).
void escapeInto(std::string& out, const std::string& text, bool attribute)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The cast matters: where char is signed, the bytes of UTF-8 sequences are negative and
        // would be dropped as control characters.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
        // U+FFFE and U+FFFF are the bytes EF BF BE and EF BF BF. Adding 2 here and 1 in the loop
        // header passes over the three of them.
        if (text.compare(i, 2, "\xEF\xBF") == 0 && i + 2 < text.size()
            && (text[i + 2] == '\xBE' || text[i + 2] == '\xBF')) {
            i += 2;
            continue;
        }
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            // A quotation mark ends a value only inside an attribute; in element text it can stand
            // as it is.
            out += attribute ? "&quot;" : "\"";
            break;
        default:
            out += c;
        }
    }
}

// Writes an element and its children depth first, so the document's order is the order in which
// the tree was built. An element with children has its own `text` left out.
void serialise(std::string& out, const Element& element, int depth)
{
    out.append(std::size_t(depth) * 2, ' ');
    out += '<';
    out += element.name;
    for (const auto& [key, value] : element.attributes) {
        out += ' ';
        out += key;
        out += "=\"";
        escapeInto(out, value, true);
        out += '"';
    }
    if (element.children.empty() && element.text.empty()) {
        out += "/>\n";
        return;
    }
    out += '>';
    if (element.children.empty()) {
        // Text stays on the line of its tags, since a line break or indent would become part of
        // the value.
        escapeInto(out, element.text, false);
    } else {
        out += '\n';
        for (const auto& child : element.children)
            serialise(out, child, depth + 1);
        out.append(std::size_t(depth) * 2, ' ');
    }
    out += "</" + element.name + ">\n";
}

std::string integer(std::int64_t value)
{
    return std::to_string(value);
}

// Needed because `std::to_string` takes no 128-bit integer. Digits come out last first, so each
// goes in at the front; the loop runs at least once, which makes zero "0".
std::string wideInteger(__int128 value)
{
    bool negative = value < 0;
    // Negated as unsigned, because the smallest negative value has no positive counterpart in the
    // signed type.
    unsigned __int128 magnitude = negative ? -(unsigned __int128)value : (unsigned __int128)value;
    std::string digits;
    do {
        digits.insert(digits.begin(), char('0' + int(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude);
    return negative ? "-" + digits : digits;
}

std::int64_t roundedFrames(double value)
{
    // A value that has no whole number in 64 bits becomes frame 0 and not an error.
    return roundedInt64(value).value_or(0);
}

bool isNtsc(double fps)
{
    // 23.976 lies 0.024 from 24 and counts as NTSC; 25, or a rate like 24.004, lies within the
    // tolerance and counts as whole.
    return std::fabs(fps - double(roundedFrames(fps))) > 0.005;
}

Element rateElement(double fps)
{
    Element rate("rate");
    rate.add("timebase", integer(roundedFrames(fps)));
    rate.add("ntsc", isNtsc(fps) ? "TRUE" : "FALSE");
    return rate;
}

// The rate a reader takes from `rateElement(fps)`: the whole timebase, or the NTSC rate below it.
// Every frame number is counted at this rate, so that it means the same time when read back, also
// for rates that are neither whole nor NTSC (29.87 is written, and read, as 29.97).
double writtenRate(double fps)
{
    const std::int64_t timebase = roundedFrames(fps);
    return isNtsc(fps) ? ntscRate(timebase) : double(timebase);
}

// Callers pass both ends of a shot as positions on the timeline, so shots that touch share a frame
// number. At 25 fps two shots of 1,015,000 microseconds end at 25.375 and 50.75, written as 25 and
// 51; rounding their lengths would give 25 twice and leave the second a frame short.
std::int64_t framesAt(double fps, std::int64_t microseconds)
{
    return roundedFrames(double(microseconds) * writtenRate(fps) / 1000000.0);
}

Element pictureCharacteristics(double fps, std::int64_t width, std::int64_t height)
{
    Element characteristics("samplecharacteristics");
    characteristics.add(rateElement(fps));
    characteristics.add("width", integer(width));
    characteristics.add("height", integer(height));
    characteristics.add("pixelaspectratio", "square");
    characteristics.add("fielddominance", "none");
    return characteristics;
}

// A medium's length in its frames at `rate`; a still or a colour, which has none, four hours.
std::int64_t lengthInFrames(const Medium& medium, double rate)
{
    const double duration = hasEnd(medium) ? double(medium.duration) : 4.0 * 3600 * 1000000;
    // Rounded up, so that a partial last frame counts: 10.01 s at 25 fps is 250.25 frames, written
    // as 251. The four hours of a still are 360000 frames at that rate.
    return roundedFrames(std::ceil(duration * writtenRate(rate) / 1000000.0));
}

// One track of the output. `number` counts from 1 separately for video and audio, and a shot's
// place in `shots` plus one is the clip index used in ids and links.
struct Track {
    bool audio;
    int number;
    // Points into the timeline's own lanes. The two channel tracks of a video lane hold the same
    // pointers, which is how their clips are found to belong together.
    std::vector<const Shot*> shots;
    int channel; // 1 or 2 on a channel track of a video lane; 0 on a lane of the timeline
    bool enabled = true; // a lane that is off: hidden video, muted sound
};

// Where one clip item of a shot stands. A shot has one of these for each track it appears on.
struct Link {
    bool audio;
    int track;
    int clip;
};

// The second clip of audio track 3 is "a-3-2". The prefix keeps ids apart, since video and audio
// tracks are both numbered from 1. Items and the links to them must both take their ids from here.
std::string clipId(bool audio, int track, int clip)
{
    return std::string(audio ? "a-" : "v-") + std::to_string(track) + "-" + std::to_string(clip);
}

// The constructor plans tracks and links before anything is written, because the first clip
// already names clips on later tracks. `write` then builds the element tree and serialises it. It
// is meant to run once per object: `m_written` remembers the files already described, so a second
// run would give bare references to them.
class DocumentWriter {
public:
    DocumentWriter(const EditTimeline& timeline, const MediaPaths& paths)
        : m_timeline(timeline)
        , m_paths(paths)
    {
        auto media = timeline.media();
        // Ids go by the medium's address, so shots that share a medium object share a file id.
        for (std::size_t i = 0; i < media.size(); ++i)
            m_fileIds[media[i].get()] = "file-" + std::to_string(i + 1);
        planTracks();
    }

    std::string write()
    {
        Element root("xmeml");
        root.attribute("version", "5");
        Element& sequence = root.add("sequence").attribute("id", "sequence-1");
        sequence.add("name", m_timeline.name);
        sequence.add("duration", integer(framesAt(m_timeline.fps, m_timeline.duration())));
        sequence.add(rateElement(m_timeline.fps));
        Element& media = sequence.add("media");
        Element& video = media.add("video");
        video.add("format").add(pictureCharacteristics(m_timeline.fps, m_timeline.width, m_timeline.height));
        // Video comes before audio both here and in the output. A medium's full file element is
        // written where it is first used, and later uses refer back to it by id.
        for (const Track& track : m_video)
            video.add(trackElement(track));
        // This `add` may move the video element, so `video` must not be used after it.
        Element& audio = media.add("audio");
        audio.add("numOutputChannels", "2");
        for (const Track& track : m_audio)
            audio.add(trackElement(track));

        std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>\n";
        serialise(out, root, 0);
        return out;
    }

private:
    // Audio lanes are numbered before the channel tracks. With one video lane that has sound and
    // one audio lane, the audio lane is audio track 1, and the channels of the video lane are
    // tracks 2 and 3.
    void planTracks()
    {
        for (const Lane& lane : m_timeline.lanes) {
            if (lane.audio) continue;
            Track track { false, int(m_video.size()) + 1, {}, 0, lane.enabled };
            for (const Shot& shot : lane.shots)
                track.shots.push_back(&shot);
            m_video.push_back(std::move(track));
        }
        for (const Lane& lane : m_timeline.lanes) {
            if (!lane.audio) continue;
            Track track { true, int(m_audio.size()) + 1, {}, 0, lane.enabled };
            for (const Shot& shot : lane.shots)
                track.shots.push_back(&shot);
            m_audio.push_back(std::move(track));
        }
        for (const Lane& lane : m_timeline.lanes) {
            if (lane.audio) continue;
            std::vector<const Shot*> sounding;
            // A muted shot, or one whose medium has no sound, gets no clip on the channel tracks.
            // Clip indexes there can therefore differ from those on the video track.
            for (const Shot& shot : lane.shots)
                if (shot.volume > 0 && hasSound(*shot.medium))
                    sounding.push_back(&shot);
            if (sounding.empty()) continue;
            // Both tracks take the lane's switch, so turning off a video lane also silences its
            // sound.
            for (int channel : { 1, 2 })
                m_audio.push_back(Track { true, int(m_audio.size()) + 1, sounding, channel, lane.enabled });
        }
        // Runs last, when track numbers and clip places are final. If the first shot of a lane is
        // silent and the second sounds, the second may be linked as v-1-2, a-1-1 and a-2-1.
        for (const auto* tracks : { &m_video, &m_audio })
            for (const Track& track : *tracks)
                for (std::size_t i = 0; i < track.shots.size(); ++i)
                    m_links[track.shots[i]].push_back(Link { track.audio, track.number, int(i) + 1 });
    }

    Element trackElement(const Track& track)
    {
        Element element("track");
        for (std::size_t i = 0; i < track.shots.size(); ++i) {
            // A transition between the two clips of its cut.
            const Shot& shot = *track.shots[i];
            // The neighbour is the previous shot on this track, not on the lane: on a channel
            // track a silent shot is missing, so the cut may have nothing to dissolve from. The
            // shot's own fade in, if it has one, is written then.
            const bool dissolvedIn = shot.transitionIn && i > 0 && track.shots[i - 1]->start + track.shots[i - 1]->length == shot.start;
            // The same test seen from the outgoing shot. Where the next shot dissolves in, this
            // one's fade out is left out, so the cut does not get two transitions.
            const bool dissolvedOut = i + 1 < track.shots.size() && track.shots[i + 1]->transitionIn
                && shot.start + shot.length == track.shots[i + 1]->start;
            if (dissolvedIn)
                element.add(transitionItem(track, shot));
            else if (shot.fadeIn.length > 0)
                element.add(fadeItem(track, shot, false));
            // The index counts clips and not the transitions between them, as `planTracks` counts
            // them for the links.
            element.add(clipItem(track, shot, int(i) + 1));
            // Fades as Premiere writes them: a transition from black before the clip, to black after it.
            if (!dissolvedOut && shot.fadeOut.length > 0) element.add(fadeItem(track, shot, true));
        }
        element.add("enabled", track.enabled ? "TRUE" : "FALSE");
        element.add("locked", "FALSE");
        return element;
    }

    // An effect's "color" parameter, 0xRRGGBBAA as Premiere writes one: its four channels.
    static void addColour(Element& effect, std::uint32_t colour)
    {
        Element& parameter = effect.add("parameter");
        parameter.add("parameterid", "color");
        parameter.add("name", "Color");
        Element& value = parameter.add("value");
        // 0x336699ff gives alpha 255, red 51, green 102 and blue 153. Red needs no mask, as the
        // shift leaves just the top byte.
        value.add("alpha", integer(colour & 0xff));
        value.add("red", integer(colour >> 24));
        value.add("green", integer((colour >> 16) & 0xff));
        value.add("blue", integer((colour >> 8) & 0xff));
    }

    // As Premiere writes a transition: its bounds on the sequence, where its cut lies in them, and the
    // effect (a cross dissolve, a dip to a colour, a cross fade of 0 or +3 dB on sound).
    Element transitionItem(const Track& track, const Shot& shot)
    {
        // The shot must have a transition; `trackElement` checks that before calling.
        const Transition& transition = *shot.transitionIn;
        Element item("transitionitem");
        // For a cut at 4 s with 400,000 microseconds on either side, at 25 fps, the bounds are
        // frames 90 and 110.
        item.add("start", integer(framesAt(m_timeline.fps, shot.start - transition.before)));
        item.add("end", integer(framesAt(m_timeline.fps, shot.start + transition.after)));
        // A transition with time on both sides of the cut is "center", even if the sides are
        // unequal.
        item.add("alignment", transition.before == 0 ? "start" : transition.after == 0 ? "end" : "center");
        item.add(rateElement(m_timeline.fps));
        addTransitionEffect(item, track, !track.audio && transition.kind == TransitionKind::dip, transition.curve, transition.colour);
        return item;
    }

    // A fade in (or out, `tail`) as a transition from (or to) black over the clip's first (or last) frames.
    Element fadeItem(const Track& track, const Shot& shot, bool tail)
    {
        // For a shot from 2 s to 6 s at 25 fps, a fade of one second runs over frames 50 to 75 at
        // the head, or 125 to 150 at the tail.
        const Fade& fade = tail ? shot.fadeOut : shot.fadeIn;
        const std::int64_t end = shot.start + shot.length;
        Element item("transitionitem");
        item.add("start", integer(framesAt(m_timeline.fps, tail ? end - fade.length : shot.start)));
        item.add("end", integer(framesAt(m_timeline.fps, tail ? end : shot.start + fade.length)));
        item.add("alignment", tail ? "end-black" : "start-black");
        item.add(rateElement(m_timeline.fps));
        // With `dip` false the colour is not written; the alignment is what names the black.
        addTransitionEffect(item, track, false, fade.curve, 0x000000ff);
        return item;
    }

    // The effect of a transition: a cross dissolve, a dip to a colour, or a cross fade of 0 or +3 dB
    // on sound.
    void addTransitionEffect(Element& item, const Track& track, bool dip, FadeCurve curve, std::uint32_t colour)
    {
        Element& effect = item.add("effect");
        // The curve matters for sound alone. A picture effect uses its name as its id too, while
        // the cross fades have ids of their own.
        const char* name = track.audio ? (curve == FadeCurve::equalPower ? "Cross Fade (+3dB)" : "Cross Fade (0dB)")
            : dip                      ? "Dip to Color Dissolve"
                                       : "Cross Dissolve";
        effect.add("name", name);
        effect.add("effectid", track.audio ? (curve == FadeCurve::equalPower ? "KGAudioTransCrossFade3dB" : "KGAudioTransCrossFade0dB") : name);
        effect.add("effectcategory", track.audio ? "Crossfade" : "Dissolve");
        effect.add("effecttype", "transition");
        effect.add("mediatype", track.audio ? "audio" : "video");
        if (dip) addColour(effect, colour);
    }

    // A medium without a rate of its own (a still, a colour) runs at the timeline's.
    double rateOf(const Medium& medium) const { return medium.fps > 0 ? medium.fps : m_timeline.fps; }

    // A colour as Premiere writes a colour matte: a generator item of the colour.
    Element generatorItem(const Track& track, const Shot& shot, int clip)
    {
        const Medium& medium = *shot.medium;
        Element item("generatoritem");
        item.attribute("id", clipId(track.audio, track.number, clip));
        item.add("name", medium.name);
        item.add("enabled", "TRUE");
        item.add("duration", integer(lengthInFrames(medium, m_timeline.fps)));
        item.add(rateElement(m_timeline.fps));
        item.add("start", integer(framesAt(m_timeline.fps, shot.start)));
        item.add("end", integer(framesAt(m_timeline.fps, shot.start + shot.length)));
        // A colour looks the same at any time, so the item starts at 0 whatever the shot's source
        // position is.
        item.add("in", "0");
        item.add("out", integer(framesAt(m_timeline.fps, shot.length)));
        Element& effect = item.add("effect");
        effect.add("name", "Color");
        effect.add("effectid", "Color");
        effect.add("effectcategory", "Matte");
        effect.add("effecttype", "generator");
        effect.add("mediatype", "video");
        addColour(effect, medium.colour);
        return item;
    }

    Element clipItem(const Track& track, const Shot& shot, int clip)
    {
        const Medium& medium = *shot.medium;
        // A colour leaves here, before the file, filters and links: its generator item carries
        // none of them.
        if (medium.kind == MediumKind::colour) return generatorItem(track, shot, clip);
        // Source time per timeline time: 4 s of source shown in 2 s is speed 2. Differences of up
        // to 0.001 are treated as normal speed, and a still is not retimed.
        double speed = double(shot.span) / double(shot.length);
        bool retimed = std::fabs(speed - 1) > 0.001 && hasEnd(medium);
        // `in` and `out` count frames of the clip after retiming. With a source from 4 s to 8 s at
        // 25 fps and speed 2, they are 50 and 100, which is the 2 s the shot takes on the
        // timeline.
        double divisor = retimed ? speed : 1;

        Element item("clipitem");
        item.attribute("id", clipId(track.audio, track.number, clip));
        item.add("name", medium.name);
        item.add("enabled", "TRUE");
        item.add("duration", integer(lengthInFrames(medium, rateOf(medium))));
        item.add(rateElement(rateOf(medium)));
        // The clip's duration, `in` and `out` are in the medium's frames, while `start` and `end`
        // below are in the sequence's.
        const double sourceRate = writtenRate(rateOf(medium));
        item.add("start", integer(framesAt(m_timeline.fps, shot.start)));
        item.add("end", integer(framesAt(m_timeline.fps, shot.start + shot.length)));
        item.add("in", integer(roundedFrames(double(shot.source) * sourceRate / 1000000.0 / divisor)));
        item.add("out",
            integer(roundedFrames(double(shot.source + shot.span) * sourceRate / 1000000.0 / divisor)));
        // One microsecond is 254016 ticks. The product would pass 64 bits after some 420 days,
        // hence the cast before multiplying and adding. Ticks give the plain source time and are
        // not divided by the speed.
        item.add("pproTicksIn", wideInteger(__int128(shot.source) * 254016));
        item.add("pproTicksOut", wideInteger((__int128(shot.source) + shot.span) * 254016));
        item.add(fileElement(shot.medium));

        if (track.audio) {
            Element& source = item.add("sourcetrack");
            source.add("mediatype", "audio");
            // A channel track picks channel 1 or 2 of the file; a lane of the timeline has 0 there
            // and uses the channel its shot names.
            source.add("trackindex", integer(track.channel ? track.channel : shot.channel));
        }
        if (retimed) {
            Element& effect = item.add("filter").add("effect");
            effect.add("name", "Time Remap");
            effect.add("effectid", "timeremap");
            effect.add("effectcategory", "motion");
            effect.add("effecttype", "motion");
            effect.add("mediatype", track.audio ? "audio" : "video");
            Element& speedParameter = effect.add("parameter");
            speedParameter.add("parameterid", "speed");
            // The speed is a percentage, so 2 is written as 200.
            speedParameter.add("value", formatReal(speed * 100));
            Element& reverse = effect.add("parameter");
            reverse.add("parameterid", "reverse");
            reverse.add("value", "FALSE");
        }
        // The level is a linear factor, and 1 needs no filter. The picture item of the same shot
        // does not carry it. A shot on an audio lane can be at 0, since `planTracks` drops silent
        // shots for video lanes alone.
        if (track.audio && shot.volume != 1) {
            Element& effect = item.add("filter").add("effect");
            effect.add("name", "Audio Levels");
            effect.add("effectid", "audiolevels");
            effect.add("effecttype", "audiolevels");
            effect.add("mediatype", "audio");
            Element& level = effect.add("parameter");
            level.add("parameterid", "level");
            level.add("value", formatReal(shot.volume));
        }
        // Looked up by the shot's address, so `shot` must be the timeline's own object and not a
        // copy. The list includes this item itself.
        for (const Link& link : m_links[&shot]) {
            Element& element = item.add("link");
            element.add("linkclipref", clipId(link.audio, link.track, link.clip));
            element.add("mediatype", link.audio ? "audio" : "video");
            element.add("trackindex", integer(link.track));
            element.add("clipindex", integer(link.clip));
        }
        return item;
    }

    Element fileElement(const MediumRef& medium)
    {
        Element file("file");
        file.attribute("id", m_fileIds[medium.get()]);
        // The first call for a medium records it and goes on to the full description; later calls
        // return an element with just the id.
        if (!m_written.insert(medium.get()).second) return file;

        file.add("name", medium->name);
        // A medium not listed in the paths keeps the path it came with.
        auto path = m_paths.find(medium);
        file.add("pathurl", percentEncodedPath(path != m_paths.end() ? path->second : medium->path));
        file.add(rateElement(rateOf(*medium)));
        file.add("duration", integer(lengthInFrames(*medium, rateOf(*medium))));
        Element& media = file.add("media");
        // Without a width there is no picture to describe, as with a sound file.
        if (medium->width > 0)
            media.add("video").add(pictureCharacteristics(rateOf(*medium), medium->width, medium->height));
        // A picture has no sound.
        if (medium->kind == MediumKind::still) return file;
        Element& audio = media.add("audio");
        Element& characteristics = audio.add("samplecharacteristics");
        characteristics.add("depth", "16");
        characteristics.add("samplerate", "48000");
        // Two channels, to match the track indexes 1 and 2 that the channel tracks refer to.
        audio.add("channelcount", "2");
        return file;
    }

    // Both are references, so the timeline and the paths must outlive the writer and stay
    // unchanged while it works.
    const EditTimeline& m_timeline;
    const MediaPaths& m_paths;
    std::unordered_map<const Medium*, std::string> m_fileIds;
    std::vector<Track> m_video;
    std::vector<Track> m_audio;
    std::unordered_map<const Shot*, std::vector<Link>> m_links;
    std::unordered_set<const Medium*> m_written;
};

} // namespace

// Makes a new writer for each call, so every document describes its files in full again.
std::string writeXml(const EditTimeline& timeline, const MediaPaths& paths)
{
    return DocumentWriter(timeline, paths).write();
}

} // namespace reelwick
