// Writing a Shotcut project: the profile at the exact rate, a black background track, one playlist
// per lane marked as Shotcut marks its tracks, a producer per shot (a timewarp one where the shot is
// retimed), volume as a filter in dB, lanes that are off hidden, the audio mix and video compositing
// Shotcut adds to every track, and the grade as FFmpeg's channel mixer on the whole picture.
#include "interchange/mlt.h"

#include "core/numbers.h"
#include "movie_edit.h"
#include "render/render.h"

#include <cmath>
#include <numeric>
#include <pugixml.hpp>
#include <sstream>

namespace reelwick {

namespace {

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

class ShotcutWriter {
public:
    ShotcutWriter(const EditTimeline& timeline, const MediaPaths& paths)
        : m_timeline(timeline)
        , m_paths(paths)
        , m_rate(rationalRate(timeline.fps))
    {
    }

    std::string write()
    {
        pugi::xml_node root = m_document.append_child("mlt");
        root.append_attribute("LC_NUMERIC") = "C";
        root.append_attribute("version") = "7.12.0";
        root.append_attribute("title") = m_timeline.name.c_str();
        root.append_attribute("producer") = "main_bin";
        writeProfile(root);

        pugi::xml_node bin = root.append_child("playlist");
        bin.append_attribute("id") = "main_bin";
        setProperty(bin, "xml_retain", "1");

        const std::int64_t total = std::max<std::int64_t>(1, frame(m_timeline.duration()));
        pugi::xml_node black = root.append_child("producer");
        black.append_attribute("id") = "black";
        black.append_attribute("in") = "0";
        black.append_attribute("out") = number(total - 1).c_str();
        setProperty(black, "length", number(total));
        setProperty(black, "eof", "pause");
        setProperty(black, "resource", "0");
        setProperty(black, "aspect_ratio", "1");
        setProperty(black, "mlt_service", "color");
        setProperty(black, "mlt_image_format", "rgba");
        setProperty(black, "set.test_audio", "0");
        pugi::xml_node background = root.append_child("playlist");
        background.append_attribute("id") = "background";
        pugi::xml_node fill = background.append_child("entry");
        fill.append_attribute("producer") = "black";
        fill.append_attribute("in") = "0";
        fill.append_attribute("out") = number(total - 1).c_str();

        // Pictures first, bottom to top, then sounds: later tracks are drawn over earlier ones.
        const auto pairs = stereoPairs(m_timeline);
        std::vector<std::pair<const Lane*, std::string>> tracks;
        int videoNumber = 0;
        int audioNumber = 0;
        for (bool audio : { false, true })
            for (const Lane& lane : m_timeline.lanes) {
                if (lane.audio != audio) continue;
                const std::string name = audio ? "A" + number(++audioNumber) : "V" + number(++videoNumber);
                tracks.emplace_back(&lane, writePlaylist(root, lane, name, pairs));
            }

        pugi::xml_node tractor = root.append_child("tractor");
        tractor.append_attribute("id") = "tractor0";
        tractor.append_attribute("title") = m_timeline.name.c_str();
        tractor.append_attribute("in") = "0";
        tractor.append_attribute("out") = number(total - 1).c_str();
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
            transition(tractor, "mix", 0, index, { { "always_active", "1" }, { "sum", "1" } });
            if (!lane->audio) {
                transition(tractor, "frei0r.cairoblend", below, index,
                    { { "always_active", "1" }, { "threads", "0" }, { "disable", below == 0 ? "1" : "0" } });
                below = index;
            }
        }
        if (!m_timeline.grade.isNeutral()) writeGrade(tractor);

        std::ostringstream out;
        m_document.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
        return out.str();
    }

private:
    std::int64_t frame(std::int64_t microseconds) const { return m_timeline.frame(microseconds); }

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

    void writeProfile(pugi::xml_node root)
    {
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
    }

    std::string writePlaylist(pugi::xml_node root, const Lane& lane, const std::string& name,
        const std::map<const Shot*, int>& pairs)
    {
        std::vector<const Shot*> shots;
        for (const Shot& shot : lane.shots)
            // The right side of a stereo pair is the same stereo source as its left: one plays both.
            if (!(pairs.count(&shot) && pairs.at(&shot) == 1)) shots.push_back(&shot);
        std::stable_sort(shots.begin(), shots.end(), [](const Shot* a, const Shot* b) { return a->start < b->start; });

        std::int64_t cursor = 0;
        std::vector<std::tuple<std::int64_t, std::string, std::int64_t, std::int64_t>> items; // blank, id, in, out
        for (const Shot* shot : shots) {
            std::int64_t start = frame(shot->start);
            const std::int64_t end = frame(shot->start + shot->length);
            // A track plays one item at a time: an overlap is cut from the later shot's head.
            const std::int64_t skipped = std::max<std::int64_t>(0, cursor - start);
            start += skipped;
            if (end <= start) continue;
            const std::string id = writeProducer(root, *shot, lane.audio || shot->volume > 0);
            const double speed = speedOf(*shot);
            const std::int64_t in = std::llround(double(frame(shot->source)) / speed) + skipped;
            items.emplace_back(start - cursor, id, in, in + (end - start) - 1);
            cursor = end;
        }
        pugi::xml_node playlist = root.append_child("playlist");
        const std::string id = "playlist" + number(m_playlists++);
        playlist.append_attribute("id") = id.c_str();
        setProperty(playlist, lane.audio ? "shotcut:audio" : "shotcut:video", "1");
        setProperty(playlist, "shotcut:name", name);
        for (const auto& [blank, producer, in, out] : items) {
            if (blank > 0) playlist.append_child("blank").append_attribute("length") = number(blank).c_str();
            pugi::xml_node entry = playlist.append_child("entry");
            entry.append_attribute("producer") = producer.c_str();
            entry.append_attribute("in") = number(in).c_str();
            entry.append_attribute("out") = number(out).c_str();
        }
        return id;
    }

    // A producer of its own for each shot, as Shotcut gives every clip on the timeline.
    std::string writeProducer(pugi::xml_node root, const Shot& shot, bool audible)
    {
        auto mapped = m_paths.find(shot.medium);
        const std::string path = mapped != m_paths.end() ? mapped->second : shot.medium->path;
        const double speed = speedOf(shot);
        const bool retimed = std::fabs(speed - 1) > 1e-6;
        const std::string id = (retimed ? "producer" : "chain") + number(m_producers++);
        pugi::xml_node producer = root.append_child(retimed ? "producer" : "chain");
        producer.append_attribute("id") = id.c_str();
        const std::int64_t length
            = std::max<std::int64_t>(1, std::llround(double(frame(shot.medium->duration)) / speed));
        producer.append_attribute("out") = number(length - 1).c_str();
        setProperty(producer, "length", number(length));
        setProperty(producer, "eof", "pause");
        if (retimed) {
            setProperty(producer, "resource", formatReal(speed) + ":" + path);
            setProperty(producer, "mlt_service", "timewarp");
            setProperty(producer, "warp_speed", formatReal(speed));
            setProperty(producer, "warp_resource", path);
            setProperty(producer, "warp_pitch", "1");
        } else {
            setProperty(producer, "resource", path);
            setProperty(producer, "mlt_service", "avformat-novalidate");
        }
        setProperty(producer, "shotcut:caption", shot.medium->name);
        if (!audible || shot.volume != 1) {
            pugi::xml_node filter = producer.append_child("filter");
            setProperty(filter, "mlt_service", "volume");
            if (!audible || shot.volume <= 0)
                setProperty(filter, "gain", "0");
            else
                setProperty(filter, "level", formatReal(20 * std::log10(shot.volume)));
        }
        return id;
    }

    static void transition(pugi::xml_node tractor, const char* service, int under, int over,
        std::initializer_list<std::pair<const char*, const char*>> properties)
    {
        pugi::xml_node transition = tractor.append_child("transition");
        setProperty(transition, "a_track", number(under));
        setProperty(transition, "b_track", number(over));
        setProperty(transition, "mlt_service", service);
        for (const auto& [name, value] : properties)
            setProperty(transition, name, value);
    }

    // The render's channel mixer, on the composed picture.
    void writeGrade(pugi::xml_node tractor)
    {
        const ColorMatrix m = colorMatrix(m_timeline.grade);
        pugi::xml_node filter = tractor.append_child("filter");
        setProperty(filter, "mlt_service", "avfilter.colorchannelmixer");
        const char letters[3] = { 'r', 'g', 'b' };
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                setProperty(filter, (std::string("av.") + letters[i] + letters[j]).c_str(),
                    formatReal(m[std::size_t(5 * i + j)]));
            setProperty(filter, (std::string("av.") + letters[i] + "a").c_str(),
                formatReal(m[std::size_t(5 * i + 3)] + m[std::size_t(5 * i + 4)] / 255));
        }
    }

    const EditTimeline& m_timeline;
    const MediaPaths& m_paths;
    std::pair<std::int64_t, std::int64_t> m_rate;
    pugi::xml_document m_document;
    int m_playlists = 0;
    int m_producers = 0;
};

} // namespace

std::string writeShotcut(const EditTimeline& timeline, const MediaPaths& paths)
{
    return ShotcutWriter(timeline, paths).write();
}

} // namespace reelwick
