// Writing MLT projects for Shotcut and Kdenlive. Both share the profile at the exact rate and in the
// colour space of the media, integer frame times, speed as timewarp producers, volume as a filter in
// dB, the mix and blend each editor puts on its tracks, and the grade as the render's colour matrix
// on the whole picture. They differ in how tracks, bin clips and producers are laid out.
#include "interchange/mlt.h"

#include "core/numbers.h"
#include "model/movie_edit.h"
#include "core/time.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <pugixml.hpp>
#include <sstream>

namespace reelwick {

namespace {

// How long a still or a colour lasts in the files we write: as long as any shot of it may.
constexpr std::int64_t endlessLength = std::int64_t(4) * 3600 * 1'000'000;

void setProperty(pugi::xml_node element, const char* name, const std::string& value)
{
    pugi::xml_node property = element.append_child("property");
    property.append_attribute("name") = name;
    property.text() = value.c_str();
}

std::string number(std::int64_t value)
{
    return std::to_string(value);
}

// A shot as a playlist holds it: the blank before it and its in and out in its producer's frames.
struct Placed {
    const Shot* shot;
    std::int64_t blank;
    std::int64_t in;
    std::int64_t out;
    double speed;
};

class MltWriter {
public:
    MltWriter(const EditTimeline& timeline, const MediaPaths& paths)
        : m_timeline(timeline)
        , m_paths(paths)
        , m_rate(rationalRate(timeline.fps))
        , m_total(std::max<std::int64_t>(1, timeline.frame(timeline.duration())))
        , m_pairs(stereoPairs(timeline))
    {
    }

protected:
    std::int64_t frame(std::int64_t microseconds) const { return m_timeline.frame(microseconds); }

    // Frames of a medium's producer at `speed`; a sequence's own frames.
    std::int64_t sourceLength(const Medium& medium, double speed) const
    {
        if (!hasEnd(medium)) return frame(endlessLength);
        if (medium.kind == MediumKind::sequence) return medium.frameCount;
        return std::max<std::int64_t>(1, std::llround(double(frame(medium.duration)) / speed));
    }

    // The speed as whole frames say it where the shot lies on frames (2, not 2.0000015 from times
    // rounded to microseconds), else as its times say it.
    double speedOf(const Shot& shot) const
    {
        const double exact = double(shot.span) / double(shot.length);
        const std::int64_t played = frame(shot.start + shot.length) - frame(shot.start);
        const std::int64_t consumed = frame(shot.source + shot.span) - frame(shot.source);
        if (played > 0 && consumed > 0) {
            const double framed = double(consumed) / double(played);
            if (std::fabs(framed - exact) <= exact * 1e-4) return framed;
        }
        return exact;
    }

    std::string pathOf(const MediumRef& medium) const
    {
        auto mapped = m_paths.find(medium);
        return mapped != m_paths.end() ? mapped->second : medium->path;
    }

    // The shots of a lane in order, without the right side of a stereo pair (its left plays the same
    // stereo source whole). A track plays one item at a time: an overlap is cut from the later
    // shot's head.
    std::vector<Placed> placed(const Lane& lane) const
    {
        std::vector<const Shot*> shots;
        for (const Shot& shot : lane.shots)
            if (!(m_pairs.count(&shot) && m_pairs.at(&shot) == 1)) shots.push_back(&shot);
        std::stable_sort(
            shots.begin(), shots.end(), [](const Shot* a, const Shot* b) { return a->start < b->start; });
        std::vector<Placed> out;
        std::int64_t cursor = 0;
        for (const Shot* shot : shots) {
            std::int64_t start = frame(shot->start);
            const std::int64_t end = frame(shot->start + shot->length);
            const std::int64_t skipped = std::max<std::int64_t>(0, cursor - start);
            start += skipped;
            if (end <= start) continue;
            const double speed = speedOf(*shot);
            // A timewarp producer counts frames of the sped-up picture.
            const std::int64_t in = std::llround(double(frame(shot->source)) / speed) + skipped;
            out.push_back({ shot, start - cursor, in, in + (end - start) - 1, speed });
            cursor = end;
        }
        return out;
    }

    // How long a shot fades in and out as saved: its own fades, and a dip to black on either of its
    // cuts as a fade to black and one from it, which is the same picture and sound.
    static std::pair<std::int64_t, std::int64_t> savedFades(const Lane& lane, const Shot& shot)
    {
        std::int64_t in = shot.fadeIn.length, out = shot.fadeOut.length;
        if (blackDip(shot.transitionIn)) in = std::max(in, shot.transitionIn->after);
        for (const Shot& next : lane.shots)
            if (next.start == shot.start + shot.length && blackDip(next.transitionIn)) out = std::max(out, next.transitionIn->before);
        return { in, out };
    }

    pugi::xml_node writeRoot()
    {
        pugi::xml_node root = m_document.append_child("mlt");
        root.append_attribute("LC_NUMERIC") = "C";
        root.append_attribute("version") = "7.12.0";
        root.append_attribute("title") = m_timeline.name.c_str();
        root.append_attribute("producer") = "main_bin";
        const auto width = m_timeline.width;
        const auto height = m_timeline.height;
        const std::int64_t divisor = std::gcd(width, height);
        pugi::xml_node profile = root.append_child("profile");
        profile.append_attribute("description") = "automatic";
        profile.append_attribute("width") = number(width).c_str();
        profile.append_attribute("height") = number(height).c_str();
        profile.append_attribute("progressive") = "1";
        profile.append_attribute("sample_aspect_num") = "1";
        profile.append_attribute("sample_aspect_den") = "1";
        profile.append_attribute("display_aspect_num") = number(width / divisor).c_str();
        profile.append_attribute("display_aspect_den") = number(height / divisor).c_str();
        profile.append_attribute("frame_rate_num") = number(m_rate.first).c_str();
        profile.append_attribute("frame_rate_den") = number(m_rate.second).c_str();
        // The colour space MLT assumes for untagged sources of this size, so pictures pass unconverted.
        profile.append_attribute("colorspace") = height < 720 ? "601" : "709";
        return root;
    }

    // The source of a shot: the file as it is, or a timewarp producer at the shot's speed. Frames
    // count the producer's own (sped-up) picture.
    void writeSource(pugi::xml_node producer, const MediumRef& medium, double speed)
    {
        const std::int64_t length = sourceLength(*medium, speed);
        producer.append_attribute("in") = "0";
        producer.append_attribute("out") = number(length - 1).c_str();
        setProperty(producer, "length", number(length));
        setProperty(producer, "eof", "pause");
        if (medium->kind == MediumKind::colour) {
            // MLT reads "#aarrggbb".
            char argb[16];
            std::snprintf(argb, sizeof argb, "#%08x", unsigned((medium->colour >> 8) | (medium->colour << 24)));
            setProperty(producer, "resource", argb);
            setProperty(producer, "mlt_service", "color");
            setProperty(producer, "mlt_image_format", "rgba");
            return;
        }
        const std::string path = pathOf(medium);
        if (medium->kind == MediumKind::still || medium->kind == MediumKind::sequence) {
            setProperty(producer, "resource", path);
            setProperty(producer, "mlt_service", "qimage");
            setProperty(producer, "ttl", "1");
            if (medium->kind == MediumKind::sequence) setProperty(producer, "begin", number(medium->firstFrame));
            return;
        }
        if (retimed(speed)) {
            setProperty(producer, "resource", formatReal(speed) + ":" + path);
            setProperty(producer, "mlt_service", "timewarp");
            setProperty(producer, "warp_speed", formatReal(speed));
            setProperty(producer, "warp_resource", path);
            setProperty(producer, "warp_pitch", "1");
        } else {
            setProperty(producer, "resource", path);
            setProperty(producer, "mlt_service", "avformat-novalidate");
        }
    }

    static bool retimed(double speed) { return std::fabs(speed - 1) > 1e-9; }

    // Volume as a filter in dB, silence as a gain of 0; nothing at full volume.
    static void writeVolume(pugi::xml_node owner, double volume, const char* editorId = nullptr)
    {
        if (volume == 1) return;
        pugi::xml_node filter = owner.append_child("filter");
        setProperty(filter, "mlt_service", "volume");
        if (editorId) setProperty(filter, "kdenlive_id", editorId);
        if (volume <= 0)
            setProperty(filter, "gain", "0");
        else
            setProperty(filter, "level", formatReal(20 * std::log10(volume)));
    }

    pugi::xml_node writeBlack(pugi::xml_node root, const char* id, std::int64_t length, const char* end)
    {
        pugi::xml_node black = root.append_child("producer");
        black.append_attribute("id") = id;
        black.append_attribute("in") = "0";
        black.append_attribute("out") = number(m_total - 1).c_str();
        setProperty(black, "length", number(length));
        setProperty(black, "eof", end);
        setProperty(black, "resource", id == std::string("black_track") ? "black" : "0");
        setProperty(black, "aspect_ratio", "1");
        setProperty(black, "mlt_service", "color");
        setProperty(black, "mlt_image_format", "rgba");
        setProperty(black, "set.test_audio", "0");
        return black;
    }

    static void writeTransition(pugi::xml_node tractor, const char* service, int under, int over,
        std::initializer_list<std::pair<const char*, const char*>> properties)
    {
        pugi::xml_node transition = tractor.append_child("transition");
        setProperty(transition, "a_track", number(under));
        setProperty(transition, "b_track", number(over));
        setProperty(transition, "mlt_service", service);
        for (const auto& [name, value] : properties)
            setProperty(transition, name, value);
    }

    // The render's colour matrix on the composed picture, as one expression per channel of FFmpeg's
    // geq: the matrix and its offset summed before the one clamp, as the render does. (FFmpeg's
    // channel mixer carries the offset on the alpha channel, which MLT does not hand it.)
    void writeGrade(pugi::xml_node tractor)
    {
        if (m_timeline.grade.isNeutral()) return;
        const ColorMatrix m = colorMatrix(m_timeline.grade);
        pugi::xml_node filter = tractor.append_child("filter");
        setProperty(filter, "mlt_service", "avfilter.geq");
        const char* channels[3] = { "av.r", "av.g", "av.b" };
        for (std::size_t i = 0; i < 3; ++i) {
            const double offset = m[5 * i + 3] * 255 + m[5 * i + 4];
            setProperty(filter, channels[i],
                "clip(" + formatReal(m[5 * i]) + "*r(X,Y)+" + formatReal(m[5 * i + 1]) + "*g(X,Y)+"
                    + formatReal(m[5 * i + 2]) + "*b(X,Y)+" + formatReal(offset) + ",0,255)");
        }
    }

    // The same grade in effects Kdenlive offers (it drops geq): the saturation as a channel mixer and
    // the contrast, light and warmth as levels. The mixer keeps grey grey (its rows sum to one), so
    // the two commute but for where each clamps. A mixer that lowers saturation keeps every value
    // inside black to white, so it goes first and the levels clamp once, as the render does; one that
    // raises it goes last, after levels that shift by what it will add.
    void writeEditorGrade(pugi::xml_node tractor)
    {
        const Grade& grade = m_timeline.grade;
        if (grade.isNeutral()) return;
        const double k = grade.contrast * 0.65 + 1;
        const double s = grade.saturation + 1;
        const double lift = grade.light * 0.24 + (1 - k) / 2;
        const double warmth[3] = { grade.warmth * 0.1, 0, -grade.warmth * 0.1 };
        const double luma[3] = { 0.2126, 0.7152, 0.0722 };
        auto mixer = [&] {
            if (s == 1) return;
            pugi::xml_node filter = tractor.append_child("filter");
            setProperty(filter, "mlt_service", "avfilter.colorchannelmixer");
            setProperty(filter, "kdenlive_id", "avfilter.colorchannelmixer");
            const char* names[3] = { "r", "g", "b" };
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    setProperty(filter, (std::string("av.") + names[i] + names[j]).c_str(),
                        formatReal(luma[j] * (1 - s) + (i == j ? s : 0)));
        };
        if (s <= 1) {
            mixer();
            writeLevels(tractor, { k, k, k }, { lift + warmth[0], lift, lift + warmth[2] });
            return;
        }
        // The warmth before the mixer, undone by it: the inverse of a saturation s is 1/s.
        const double warmthLuma = luma[0] * warmth[0] + luma[2] * warmth[2];
        std::array<double, 3> shift {};
        for (int i = 0; i < 3; ++i)
            shift[std::size_t(i)] = lift + warmth[i] / s + (1 - 1 / s) * warmthLuma;
        writeLevels(tractor, { k, k, k }, shift);
        mixer();
    }

    // Levels that make each channel `scale` × itself + `shift` (0 to 1), clamped: the inputs that land
    // inside black to white, mapped onto where they land.
    void writeLevels(pugi::xml_node tractor, std::array<double, 3> scale, std::array<double, 3> shift)
    {
        pugi::xml_node filter = tractor.append_child("filter");
        setProperty(filter, "mlt_service", "avfilter.colorlevels");
        setProperty(filter, "kdenlive_id", "avfilter.colorlevels");
        const char* names[3] = { "r", "g", "b" };
        for (int i = 0; i < 3; ++i) {
            const double from = std::clamp(-shift[i] / scale[i], 0.0, 1.0);
            const double to = std::clamp((1 - shift[i]) / scale[i], 0.0, 1.0);
            const std::string channel = std::string("av.") + names[i];
            setProperty(filter, (channel + "imin").c_str(), formatReal(from));
            setProperty(filter, (channel + "imax").c_str(), formatReal(to));
            setProperty(filter, (channel + "omin").c_str(), formatReal(scale[i] * from + shift[i]));
            setProperty(filter, (channel + "omax").c_str(), formatReal(scale[i] * to + shift[i]));
        }
    }

    std::string text()
    {
        std::ostringstream out;
        m_document.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
        return out.str();
    }

    const EditTimeline& m_timeline;
    const MediaPaths& m_paths;
    std::pair<std::int64_t, std::int64_t> m_rate;
    std::int64_t m_total;
    std::map<const Shot*, int> m_pairs; // the sides of stereo pairs
    pugi::xml_document m_document;
};

// Shotcut: a black background playlist, one playlist per lane marked as Shotcut marks its tracks,
// a producer of its own for every shot, every picture laid over the picture track below it.
class ShotcutWriter : MltWriter {
public:
    using MltWriter::MltWriter;

    std::string write()
    {
        pugi::xml_node root = writeRoot();
        pugi::xml_node bin = root.append_child("playlist");
        bin.append_attribute("id") = "main_bin";
        setProperty(bin, "xml_retain", "1");
        writeBlack(root, "black", m_total, "pause");
        pugi::xml_node background = root.append_child("playlist");
        background.append_attribute("id") = "background";
        pugi::xml_node fill = background.append_child("entry");
        fill.append_attribute("producer") = "black";
        fill.append_attribute("in") = "0";
        fill.append_attribute("out") = number(m_total - 1).c_str();

        // Pictures first, bottom to top, then sounds: later tracks are drawn over earlier ones.
        std::vector<std::pair<const Lane*, std::string>> tracks;
        int videoNumber = 0;
        int audioNumber = 0;
        for (bool audio : { false, true })
            for (const Lane& lane : m_timeline.lanes) {
                if (lane.audio != audio) continue;
                const std::string name = audio ? "A" + number(++audioNumber) : "V" + number(++videoNumber);
                tracks.emplace_back(&lane, writePlaylist(root, lane, name));
            }

        pugi::xml_node tractor = root.append_child("tractor");
        tractor.append_attribute("id") = "tractor0";
        tractor.append_attribute("title") = m_timeline.name.c_str();
        tractor.append_attribute("in") = "0";
        tractor.append_attribute("out") = number(m_total - 1).c_str();
        setProperty(tractor, "shotcut", "1");
        setProperty(tractor, "shotcut:projectAudioChannels", "2");
        setProperty(tractor, "shotcut:projectFolder", "0");
        tractor.append_child("track").append_attribute("producer") = "background";
        for (const auto& [lane, id] : tracks) {
            pugi::xml_node track = tractor.append_child("track");
            track.append_attribute("producer") = id.c_str();
            // An audio track never shows; a lane that is off neither shows nor sounds.
            if (!lane->enabled)
                track.append_attribute("hide") = "both";
            else if (lane->audio)
                track.append_attribute("hide") = "video";
        }
        // Every track's sound is summed into the background's; every picture is laid over the picture
        // track below it, the bottom one over nothing (its blend off), as Shotcut composes.
        int index = 0;
        int below = 0;
        for (const auto& [lane, id] : tracks) {
            ++index;
            writeTransition(tractor, "mix", 0, index, { { "always_active", "1" }, { "sum", "1" } });
            if (!lane->audio) {
                writeTransition(tractor, "frei0r.cairoblend", below, index,
                    { { "always_active", "1" }, { "threads", "0" }, { "disable", below == 0 ? "1" : "0" } });
                below = index;
            }
        }
        writeGrade(tractor);
        return text();
    }

private:
    std::string writePlaylist(pugi::xml_node root, const Lane& lane, const std::string& name)
    {
        const std::vector<Placed> items = placed(lane);
        std::vector<std::string> producers;
        for (const Placed& item : items) {
            // Files play through chains; retimed files, pictures and colours through producers.
            const bool chain = !retimed(item.speed) && hasSound(*item.shot->medium);
            const std::string id = (chain ? "chain" : "producer") + number(m_producers++);
            pugi::xml_node producer = root.append_child(chain ? "chain" : "producer");
            producer.append_attribute("id") = id.c_str();
            writeSource(producer, item.shot->medium, item.speed);
            setProperty(producer, "shotcut:caption", item.shot->medium->name);
            writeVolume(producer, item.shot->volume);
            producers.push_back(id);
        }
        // A dissolve between two shots that meet, at their own speed, is a transition as Shotcut makes
        // one: the outgoing entry ends where it begins, a small tractor of both shots' frames over it
        // (a luma and a mix), and the incoming entry starts where it ends.
        std::vector<std::string> transitions(items.size());
        std::vector<std::int64_t> transitionFrames(items.size());
        std::vector<Placed> entries = items;
        for (std::size_t i = 1; i < items.size(); ++i) {
            const Shot& shot = *items[i].shot;
            if (!shot.transitionIn || shot.transitionIn->kind != TransitionKind::dissolve || items[i].blank > 0
                || retimed(items[i].speed) || retimed(items[i - 1].speed))
                continue;
            const std::int64_t before = frame(shot.start) - frame(shot.start - shot.transitionIn->before);
            const std::int64_t after = frame(shot.start + shot.transitionIn->after) - frame(shot.start);
            if (before + after <= 0 || entries[i - 1].out - before < entries[i - 1].in || entries[i].in + after > entries[i].out)
                continue;
            const std::string tractorId = "transition" + number(m_transitions++);
            pugi::xml_node tractor = root.append_child("tractor");
            tractor.append_attribute("id") = tractorId.c_str();
            tractor.append_attribute("in") = "0";
            tractor.append_attribute("out") = number(before + after - 1).c_str();
            setProperty(tractor, "shotcut:transition", "lumaMix");
            pugi::xml_node outgoing = tractor.append_child("track");
            outgoing.append_attribute("producer") = producers[i - 1].c_str();
            outgoing.append_attribute("in") = number(items[i - 1].out - before + 1).c_str();
            outgoing.append_attribute("out") = number(items[i - 1].out + after).c_str();
            pugi::xml_node incoming = tractor.append_child("track");
            incoming.append_attribute("producer") = producers[i].c_str();
            incoming.append_attribute("in") = number(items[i].in - before).c_str();
            incoming.append_attribute("out") = number(items[i].in + after - 1).c_str();
            writeTransition(tractor, "luma", 0, 1, { { "factory", "loader" }, { "softness", "0" } });
            writeTransition(tractor, "mix", 0, 1, { { "start", "-1" }, { "accepts_blanks", "1" } });
            // Each over the whole tractor.
            for (pugi::xml_node transition : tractor.children("transition")) {
                transition.append_attribute("in") = "0";
                transition.append_attribute("out") = number(before + after - 1).c_str();
            }
            entries[i - 1].out -= before;
            entries[i].in += after;
            transitions[i] = tractorId;
            transitionFrames[i] = before + after;
        }
        pugi::xml_node playlist = root.append_child("playlist");
        const std::string id = "playlist" + number(m_playlists++);
        playlist.append_attribute("id") = id.c_str();
        setProperty(playlist, lane.audio ? "shotcut:audio" : "shotcut:video", "1");
        setProperty(playlist, "shotcut:name", name);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].blank > 0)
                playlist.append_child("blank").append_attribute("length") = number(entries[i].blank).c_str();
            if (!transitions[i].empty()) {
                pugi::xml_node entry = playlist.append_child("entry");
                entry.append_attribute("producer") = transitions[i].c_str();
                entry.append_attribute("in") = "0";
                entry.append_attribute("out") = number(transitionFrames[i] - 1).c_str();
            }
            pugi::xml_node entry = playlist.append_child("entry");
            entry.append_attribute("producer") = producers[i].c_str();
            entry.append_attribute("in") = number(entries[i].in).c_str();
            entry.append_attribute("out") = number(entries[i].out).c_str();
            // A fade where the entry holds the shot's end (a dissolve there holds it otherwise).
            const auto [fadeIn, fadeOut] = savedFades(lane, *items[i].shot);
            writeFades(entry, entries[i], entries[i].in == items[i].in ? frame(fadeIn) : 0,
                entries[i].out == items[i].out ? frame(fadeOut) : 0, lane.audio);
        }
        return id;
    }

    // Fades as Shotcut's own filters on an entry, over its frames from its head and to its tail: the
    // picture from and to black (on a video track, whose sound fades too), the sound in from and out
    // to −60 dB; keyframes count from the entry's first frame.
    void writeFades(pugi::xml_node entry, const Placed& placed, std::int64_t in, std::int64_t out, bool audio)
    {
        const std::int64_t length = placed.out - placed.in + 1;
        const auto fade = [&](std::int64_t frames, bool tail, bool sound) {
            frames = std::min(frames, length);
            if (frames <= 0) return;
            pugi::xml_node filter = entry.append_child("filter");
            filter.append_attribute("in") = number(placed.in).c_str();
            filter.append_attribute("out") = number(placed.out).c_str();
            setProperty(filter, "mlt_service", sound ? "volume" : "brightness");
            setProperty(filter, "shotcut:filter",
                sound ? (tail ? "fadeOutVolume" : "fadeInVolume") : (tail ? "fadeOutBrightness" : "fadeInBrightness"));
            if (!sound) setProperty(filter, "alpha", "1");
            const char* full = sound ? "0" : "1";
            const char* none = sound ? "-60" : "0";
            const std::string first = number(tail ? length - frames : 0), last = number(tail ? length - 1 : frames - 1);
            setProperty(filter, "level", first + "=" + (tail ? full : none) + ";" + last + "=" + (tail ? none : full));
            setProperty(filter, tail ? "shotcut:animOut" : "shotcut:animIn", number(frames));
        };
        for (const bool sound : { false, true }) {
            if (!sound && audio) continue;
            fade(in, false, sound);
            fade(out, true, sound);
        }
    }

    int m_playlists = 0;
    int m_producers = 0;
    int m_transitions = 0;
};

// Kdenlive (document version 1.04, which 22.12 writes and later versions upgrade): a bin clip with
// `kdenlive:id` per medium, a timewarp producer per medium and speed, each track a tractor of two
// playlists, sound tracks below picture tracks, the sound of picture shots on sound tracks of its own
// (a Kdenlive picture track plays no sound).
class KdenliveWriter : MltWriter {
public:
    using MltWriter::MltWriter;

    std::string write()
    {
        pugi::xml_node root = writeRoot();
        std::vector<MediumRef> media = m_timeline.media();
        for (std::size_t n = 0; n < media.size(); ++n) {
            const std::string id = "producer" + number(std::int64_t(n));
            pugi::xml_node producer = root.append_child("producer");
            producer.append_attribute("id") = id.c_str();
            writeSource(producer, media[n], 1);
            writeClipProperties(producer, media[n], n);
            m_clips[media[n]] = { id, n };
        }
        pugi::xml_node bin = root.append_child("playlist");
        bin.append_attribute("id") = "main_bin";
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now().time_since_epoch());
        setProperty(bin, "kdenlive:docproperties.version", "1.04");
        setProperty(bin, "kdenlive:docproperties.kdenliveversion", "22.12.3");
        setProperty(bin, "kdenlive:docproperties.documentid", number(now.count()));
        setProperty(bin, "kdenlive:docproperties.audioChannels", "2");
        setProperty(bin, "xml_retain", "1");
        for (const MediumRef& medium : media) {
            pugi::xml_node entry = bin.append_child("entry");
            entry.append_attribute("producer") = m_clips.at(medium).first.c_str();
            entry.append_attribute("in") = "0";
            entry.append_attribute("out") = number(sourceLength(*medium, 1) - 1).c_str();
        }
        writeBlack(root, "black_track", 2147483647, "continue");

        // Sounds at the bottom: the sound lanes, then the sound of picture lanes; pictures above,
        // bottom to top.
        std::vector<std::pair<Lane, bool>> tracks; // lane, audio
        for (const Lane& lane : m_timeline.lanes)
            if (lane.audio) tracks.emplace_back(lane, true);
        for (const Lane& lane : m_timeline.lanes) {
            if (lane.audio) continue;
            Lane sound { true, {}, lane.enabled };
            for (const Shot& shot : lane.shots)
                if (shot.volume > 0) sound.shots.push_back(shot);
            if (!sound.shots.empty()) tracks.emplace_back(std::move(sound), true);
        }
        for (const Lane& lane : m_timeline.lanes)
            if (!lane.audio) tracks.emplace_back(lane, false);

        std::vector<std::string> tractors;
        for (const auto& [lane, audio] : tracks)
            tractors.push_back(writeTrack(root, lane));

        pugi::xml_node main = root.append_child("tractor");
        main.append_attribute("id") = ("tractor" + number(m_tractors++)).c_str();
        main.append_attribute("in") = "0";
        main.append_attribute("out") = number(m_total - 1).c_str();
        main.append_child("track").append_attribute("producer") = "black_track";
        for (const std::string& id : tractors)
            main.append_child("track").append_attribute("producer") = id.c_str();
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            const int index = int(i) + 1;
            writeTransition(main, "mix", 0, index,
                { { "kdenlive_id", "mix" }, { "internal_added", "237" }, { "always_active", "1" },
                    { "accepts_blanks", "1" }, { "sum", "1" } });
            if (!tracks[i].second)
                writeTransition(main, "frei0r.cairoblend", 0, index,
                    { { "version", "0.1" }, { "always_active", "1" }, { "internal_added", "237" } });
        }
        writeEditorGrade(main);
        return text();
    }

private:
    void writeClipProperties(pugi::xml_node producer, const MediumRef& medium, std::size_t n)
    {
        setProperty(producer, "kdenlive:clipname", medium->name);
        setProperty(producer, "kdenlive:folderid", "-1");
        setProperty(producer, "kdenlive:clip_type", "0");
        setProperty(producer, "kdenlive:id", number(std::int64_t(n) + 2));
    }

    // The producer a shot plays: the bin clip, or one timewarp producer per medium and speed.
    std::string producerFor(pugi::xml_node root, const MediumRef& medium, double speed, pugi::xml_node before)
    {
        const auto& [clipId, n] = m_clips.at(medium);
        if (!retimed(speed)) return clipId;
        const std::string key = clipId + "@" + formatReal(speed);
        auto found = m_warped.find(key);
        if (found != m_warped.end()) return found->second;
        const std::string id = clipId + "_" + number(std::int64_t(m_warped.size()));
        // Defined before the playlist that uses it: MLT reads a document in one pass.
        pugi::xml_node producer = root.insert_child_before("producer", before);
        producer.append_attribute("id") = id.c_str();
        writeSource(producer, medium, speed);
        writeClipProperties(producer, medium, n);
        m_warped[key] = id;
        return id;
    }

    // A shot on one of a track's two playlists, over frames [start, end) of the timeline.
    struct Layered {
        Placed item;
        int playlist = 0;
        std::int64_t start = 0, end = 0;
    };

    // A dissolve between two shots that meet is a mix, as Kdenlive makes it: the shot it leads into
    // lies on the track's other playlist from the dissolve's start, the one it leads out of runs on
    // to its end, and a transition of the track's tractor mixes them over those frames.
    struct Mix {
        std::int64_t in = 0, out = 0, cut = 0; // frames; `out` inclusive
        bool intoFirst = false; // the shot led into is on the first playlist
    };

    // A shot's fades as Kdenlive's own effects on its entry, over the entry's frames at the shot's
    // head and tail (a mix may have lengthened the entry beyond them): from and to black on a
    // picture track, in and out on a sound track.
    void writeFades(pugi::xml_node entry, const Layered& shot, const Lane& lane)
    {
        const bool audio = lane.audio;
        const Shot& faded = *shot.item.shot;
        const auto [fadeIn, fadeOut] = savedFades(lane, faded);
        const std::int64_t head = shot.item.in + (frame(faded.start) - shot.start);
        const std::int64_t tail = shot.item.out - (shot.end - frame(faded.start + faded.length));
        const auto fade = [&](std::int64_t length, bool out) {
            const std::int64_t frames = std::min(frame(length), tail - head + 1);
            if (frames <= 0) return;
            pugi::xml_node filter = entry.append_child("filter");
            filter.append_attribute("in") = number(out ? tail - frames + 1 : head).c_str();
            filter.append_attribute("out") = number(out ? tail : head + frames - 1).c_str();
            setProperty(filter, "mlt_service", audio ? "volume" : "brightness");
            setProperty(filter, "kdenlive_id", audio ? (out ? "fadeout" : "fadein") : (out ? "fade_to_black" : "fade_from_black"));
            setProperty(filter, audio ? "gain" : "start", out ? "1" : "0");
            setProperty(filter, "end", out ? "0" : "1");
        };
        fade(fadeIn, false);
        fade(fadeOut, true);
    }

    std::string writeTrack(pugi::xml_node root, const Lane& lane)
    {
        std::vector<Layered> layered;
        std::vector<Mix> mixes;
        std::int64_t cursor = 0;
        for (const Placed& item : placed(lane)) {
            Layered shot { item, 0, cursor + item.blank, cursor + item.blank + (item.out - item.in + 1) };
            cursor = shot.end;
            const std::optional<Transition>& into = item.shot->transitionIn;
            if (into && into->kind == TransitionKind::dissolve && item.blank == 0 && !layered.empty()) {
                Layered& outgoing = layered.back();
                const std::int64_t before = shot.start - frame(item.shot->start - into->before);
                const std::int64_t after = frame(item.shot->start + into->after) - shot.start;
                if (before + after > 0 && shot.item.in >= before) {
                    shot.playlist = 1 - outgoing.playlist;
                    shot.item.in -= before;
                    outgoing.item.out += after;
                    outgoing.end += after;
                    mixes.push_back({ shot.start - before, shot.start + after - 1, shot.start, shot.playlist == 0 });
                    shot.start -= before;
                }
            }
            layered.push_back(shot);
        }

        pugi::xml_node playlists[2];
        for (pugi::xml_node& playlist : playlists) {
            playlist = root.append_child("playlist");
            playlist.append_attribute("id") = ("playlist" + number(m_playlists++)).c_str();
            if (lane.audio) setProperty(playlist, "kdenlive:audio_track", "1");
        }
        std::int64_t cursors[2] = { 0, 0 };
        for (const Layered& shot : layered) {
            pugi::xml_node playlist = playlists[shot.playlist];
            std::int64_t& cursor = cursors[shot.playlist];
            if (shot.start > cursor)
                playlist.append_child("blank").append_attribute("length") = number(shot.start - cursor).c_str();
            pugi::xml_node entry = playlist.append_child("entry");
            entry.append_attribute("producer") = producerFor(root, shot.item.shot->medium, shot.item.speed, playlists[0]).c_str();
            entry.append_attribute("in") = number(shot.item.in).c_str();
            entry.append_attribute("out") = number(shot.item.out).c_str();
            setProperty(entry, "kdenlive:id", number(std::int64_t(m_clips.at(shot.item.shot->medium).second) + 2));
            if (lane.audio) writeVolume(entry, shot.item.shot->volume, "volume");
            writeFades(entry, shot, lane);
            cursor = shot.end;
        }
        pugi::xml_node tractor = root.append_child("tractor");
        const std::string id = "tractor" + number(m_tractors++);
        tractor.append_attribute("id") = id.c_str();
        tractor.append_attribute("in") = "0";
        if (lane.audio) setProperty(tractor, "kdenlive:audio_track", "1");
        setProperty(tractor, "kdenlive:trackheight", "67");
        setProperty(tractor, "kdenlive:timeline_active", "1");
        setProperty(tractor, "kdenlive:collapsed", "0");
        const char* hide = !lane.enabled ? "both" : lane.audio ? "video" : "audio";
        for (pugi::xml_node playlist : playlists) {
            pugi::xml_node track = tractor.append_child("track");
            track.append_attribute("hide") = hide;
            track.append_attribute("producer") = playlist.attribute("id").value();
        }
        for (const Mix& mix : mixes) {
            pugi::xml_node transition = tractor.append_child("transition");
            transition.append_attribute("in") = number(mix.in).c_str();
            transition.append_attribute("out") = number(mix.out).c_str();
            const char* service = lane.audio ? "mix" : "luma";
            setProperty(transition, "a_track", "0");
            setProperty(transition, "b_track", "1");
            setProperty(transition, "mlt_service", service);
            setProperty(transition, "kdenlive_id", service);
            setProperty(transition, "kdenlive:mixcut", number(mix.cut - mix.in));
            // The mix goes from the first playlist to the second, or back where the shot led into
            // lies on the first.
            setProperty(transition, "reverse", mix.intoFirst ? "1" : "0");
            if (lane.audio) {
                setProperty(transition, "start", "-1");
                setProperty(transition, "accepts_blanks", "1");
            } else {
                setProperty(transition, "softness", "0");
            }
        }
        return id;
    }

    std::map<MediumRef, std::pair<std::string, std::size_t>> m_clips;
    std::map<std::string, std::string> m_warped;
    int m_playlists = 0;
    int m_tractors = 0;
};

} // namespace

std::string writeShotcut(const EditTimeline& timeline, const MediaPaths& paths)
{
    return ShotcutWriter(timeline, paths).write();
}

std::string writeKdenlive(const EditTimeline& timeline, const MediaPaths& paths)
{
    return KdenliveWriter(timeline, paths).write();
}

} // namespace reelwick
