// Writing CMX 3600: events in record order from the timeline's timecode (else 01:00:00:00), reels made from media names, the full
// file in a comment so that the list finds its media again, speed as M2 lines.
#include "interchange/edl.h"

#include "core/time.h"
#include "model/overlaps.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

namespace reelwick {

// Turns a timeline into CMX 3600 text, returned as pairs of file name and contents. writeEdl asks
// fitsOneEdl whether the enabled lanes fit one list. If so, their shots go into it together;
// otherwise each enabled lane gets a list of its own, the case this message describes. Both ways
// gather Placed items, which only point at the timeline's shots, and hand them to listOf. That
// sorts them, names the reels through reelsOf and formats the events with a TimecodeWriter.
const char* const edlLanesWarning = "В EDL одна видеодорожка и два звуковых канала: каждая дорожка записана в "
                                    "свой EDL внутри ZIP.";

namespace {

// Timecodes of frame counts at the timeline's rate, in the editors' own form (drop frame at NTSC
// rates), and where a list's record times start: the timeline's own timecode, else an hour in.
class TimecodeWriter {
public:
    explicit TimecodeWriter(const EditTimeline& timeline)
        : m_timeline(timeline)
        , m_base(timecodeBase(timeline.fps))
        , m_drop(isDropFrameRate(timeline.fps))
    {
    }

    std::string text(std::int64_t frames) const { return timecode(m_timeline.frameTime(frames), m_timeline.fps); }
    bool drop() const { return m_drop; }
    std::int64_t start() const
    {
        return m_timeline.timecodeStart ? m_timeline.frame(*m_timeline.timecodeStart) : labelFrames({ 1, 0, 0, 0 }, m_base, m_drop);
    }

private:
    const EditTimeline& m_timeline;
    std::int64_t m_base;
    bool m_drop;
};

// Reels of up to eight letters and digits from the media's names, unique in the list.
std::map<const Medium*, std::string> reelsOf(const std::vector<MediumRef>& media)
{
    std::map<const Medium*, std::string> reels;
    // BL and AX have meanings of their own in edit lists (black and auxiliary), so no medium may
    // take them.
    std::set<std::string> taken { "BL", "AX" };
    for (const MediumRef& medium : media) {
        std::string stem = medium->name.substr(0, medium->name.rfind('.'));
        std::string reel;
        // Bytes from 0x80 up are dropped whatever the locale, so a name wholly in Cyrillic leaves
        // nothing and falls back to REEL.
        for (unsigned char c : stem)
            if (std::isalnum(c) && c < 0x80 && reel.size() < 8) reel += char(std::toupper(c));
        if (reel.empty()) reel = "REEL";
        // The number replaces the tail when the reel is full, keeping it within eight characters:
        // a second INTERVIE becomes INTERVI2, a third INTERVI3.
        for (int n = 2; taken.count(reel); ++n) {
            const std::string suffix = std::to_string(n);
            reel = reel.substr(0, std::min<std::size_t>(reel.size(), 8 - suffix.size())) + suffix;
        }
        taken.insert(reel);
        reels[medium.get()] = reel;
    }
    return reels;
}

struct Placed {
    const Shot* shot;
    const char* channel;
};

std::string listOf(const EditTimeline& timeline, const std::string& title, std::vector<Placed> placed)
{
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        return a.shot->start < b.shot->start;
    });
    std::vector<MediumRef> media;
    for (const Placed& item : placed)
        if (std::find(media.begin(), media.end(), item.shot->medium) == media.end())
            media.push_back(item.shot->medium);
    // Black is the list's own source, BL; other colours are named as any source.
    media.erase(std::remove_if(media.begin(), media.end(), [&](const MediumRef& medium) { return isBlack(*medium); }),
        media.end());
    const auto reels = reelsOf(media);
    const TimecodeWriter clock(timeline);

    // A dissolve is written as lists write it: the outgoing event ends where the dissolve starts, and
    // the incoming one is a D event from there, after a line of no length of the outgoing source. The
    // list cannot say where in the dissolve the cut lies: readers place it at the middle. Shots at
    // their own speed only, as a list's dissolve knows none.
    std::map<const Shot*, std::pair<const Placed*, std::int64_t>> dissolveFrom; // incoming: outgoing, frames before
    std::map<const Shot*, std::int64_t> endsEarly; // outgoing: frames before the cut
    std::map<std::pair<std::string, std::int64_t>, const Placed*> endingAt; // by channel and end
    for (const Placed& item : placed)
        endingAt.emplace(std::make_pair(std::string(item.channel), item.shot->start + item.shot->length), &item);
    for (const Placed& incoming : placed) {
        const Shot& shot = *incoming.shot;
        if (!shot.transitionIn || shot.span != shot.length || isBlack(*shot.medium)) continue;
        const auto found = endingAt.find({ std::string(incoming.channel), shot.start });
        if (found == endingAt.end()) continue;
        const Placed& outgoing = *found->second;
        if (outgoing.shot->span != outgoing.shot->length || isBlack(*outgoing.shot->medium)) continue;
        const std::int64_t before = timeline.frame(shot.start) - timeline.frame(shot.start - shot.transitionIn->before);
        dissolveFrom[&shot] = { &outgoing, before };
        endsEarly[outgoing.shot] = before;
    }

    std::string out = "TITLE: " + title + "\r\n";
    out += clock.drop() ? "FCM: DROP FRAME\r\n" : "FCM: NON-DROP FRAME\r\n";
    int number = 0;
    for (const Placed& item : placed) {
        const Shot& shot = *item.shot;
        const bool black = isBlack(*shot.medium);
        const std::string reel = black ? "BL" : reels.at(shot.medium.get());
        const auto early = endsEarly.find(&shot);
        const std::int64_t cutBack = early == endsEarly.end() ? 0 : early->second;
        const auto dissolve = dissolveFrom.find(&shot);
        const std::int64_t before = dissolve == dissolveFrom.end() ? 0 : dissolve->second.second;
        const std::int64_t recordIn = timeline.frame(shot.start) - before;
        const std::int64_t recordOut = timeline.frame(shot.start + shot.length) - cutBack;
        if (recordOut <= recordIn) continue;
        const std::int64_t sourceIn = black ? 0 : timeline.frame(shot.source) - before;
        const std::int64_t sourceOut = black ? recordOut - recordIn : timeline.frame(shot.source + shot.span) - cutBack;
        char line[160];
        if (dissolve != dissolveFrom.end()) {
            const Shot& outgoing = *dissolve->second.first->shot;
            const std::int64_t outgoingEnd = timeline.frame(outgoing.source + outgoing.span) - before;
            const std::int64_t frames = timeline.frame(shot.start + shot.transitionIn->after) - recordIn;
            ++number;
            std::snprintf(line, sizeof line, "%03d  %-8s %-5s C        %s %s %s %s\r\n", number,
                reels.at(outgoing.medium.get()).c_str(), item.channel, clock.text(outgoingEnd).c_str(),
                clock.text(outgoingEnd).c_str(), clock.text(clock.start() + recordIn).c_str(),
                clock.text(clock.start() + recordIn).c_str());
            out += line;
            std::snprintf(line, sizeof line, "%03d  %-8s %-5s D    %03lld %s %s %s %s\r\n", number, reel.c_str(),
                item.channel, (long long)frames, clock.text(sourceIn).c_str(), clock.text(sourceOut).c_str(),
                clock.text(clock.start() + recordIn).c_str(), clock.text(clock.start() + recordOut).c_str());
            out += line;
            out += "* FROM CLIP NAME: " + outgoing.medium->name + "\r\n";
            out += "* TO CLIP NAME: " + shot.medium->name + "\r\n";
            out += "* SOURCE FILE: " + (shot.medium->file ? *shot.medium->file : shot.medium->name) + "\r\n";
            continue;
        }
        std::snprintf(line, sizeof line, "%03d  %-8s %-5s C        %s %s %s %s\r\n", ++number, reel.c_str(),
            item.channel, clock.text(sourceIn).c_str(), clock.text(sourceOut).c_str(),
            clock.text(clock.start() + recordIn).c_str(), clock.text(clock.start() + recordOut).c_str());
        out += line;
        // Whole frames on both sides: a span a microsecond off the length is no change of speed.
        if (sourceOut - sourceIn != recordOut - recordIn) {
            // The source's rate as exactly as it reads back (FFF.F, with more places where a tenth
            // would change the speed: 14.985015 is half speed at 29.97).
            const double sourceFps = double(shot.span) / double(shot.length) * timeline.fps;
            char rate[32];
            std::snprintf(rate, sizeof rate, "%010.6f", sourceFps);
            std::string written = rate;
            while (written.back() == '0' && written[written.size() - 2] != '.')
                written.pop_back();
            std::snprintf(line, sizeof line, "M2   %-8s %s    %s\r\n", reel.c_str(), written.c_str(),
                clock.text(sourceIn).c_str());
            out += line;
        }
        if (black) continue;
        out += "* FROM CLIP NAME: " + shot.medium->name + "\r\n";
        out += "* SOURCE FILE: " + (shot.medium->file ? *shot.medium->file : shot.medium->name) + "\r\n";
    }
    return out;
}

// Text for one line of the list: no line breaks.
std::string singleLine(std::string text)
{
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return text;
}

} // namespace

bool fitsOneEdl(const EditTimeline& timeline)
{
    // Counted as written: shots that overlap in a lane take lanes of their own.
    int pictures = 0;
    int sounds = 0;
    for (const Lane& lane : withoutOverlaps(timeline).lanes)
        if (lane.enabled) ++(lane.audio ? sounds : pictures);
    return pictures <= 1 && sounds <= 2;
}

std::vector<std::pair<std::string, std::string>> writeEdl(const EditTimeline& timeline)
{
    const std::string name = fileName(timeline.name);
    // A line break in the name would otherwise split the TITLE line in two.
    const std::string title = singleLine(timeline.name);
    std::vector<std::pair<std::string, std::string>> lists;
    // Picture shots are all kept; shots of a sound lane are dropped at volume 0. The channel is
    // filled in by the caller.
    auto audible = [](const Lane& lane) {
        std::vector<Placed> placed;
        for (const Shot& shot : lane.shots)
            if (!lane.audio || shot.volume > 0) placed.push_back({ &shot, "" });
        return placed;
    };
    if (fitsOneEdl(timeline)) {
        std::vector<Placed> all;
        int sounds = 0;
        for (const Lane& lane : timeline.lanes) {
            if (!lane.enabled) continue;
            // Only sound lanes advance the counter: the first becomes A, the second A2. fitsOneEdl
            // has ruled out a third.
            const char* channel = !lane.audio ? "V" : sounds++ == 0 ? "A" : "A2";
            for (Placed item : audible(lane)) {
                item.channel = channel;
                all.push_back(item);
            }
        }
        lists.emplace_back(fittedFileName("", name + ".edl"), listOf(timeline, title, std::move(all)));
        return lists;
    }
    int pictures = 0;
    int sounds = 0;
    for (const Lane& lane : timeline.lanes) {
        if (!lane.enabled) continue;
        const std::string label = lane.audio ? "A" + std::to_string(++sounds) : "V" + std::to_string(++pictures);
        std::vector<Placed> placed = audible(lane);
        for (Placed& item : placed)
            item.channel = lane.audio ? "A" : "V";
        // Each call names reels afresh, so reels are unique within one list, not across the lists.
        lists.emplace_back(fittedFileName("", name + " - " + label + ".edl"),
            listOf(timeline, title + " " + label, std::move(placed)));
    }
    return lists;
}

} // namespace reelwick
