#include "render/render.h"

#include "core/errors.h"
#include "core/numbers.h"
#include "render/filter_graph.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>

namespace reelwick {

namespace {

// A shot's source from `from` to the end of its span, as an input: a still is its one picture, and
// a sequence starts at the frame of `from`, its frames at the sequence's rate.
void appendInput(std::vector<std::string>& args, const Shot& shot, std::int64_t from)
{
    const Medium& medium = *shot.medium;
    const std::string length = secondsText(shot.source - from + shot.span);
    if (medium.kind == MediumKind::still) {
        args.insert(args.end(), { "-i", fileArgument(*medium.file) });
    } else if (medium.kind == MediumKind::sequence) {
        const std::int64_t first = medium.firstFrame + std::max<std::int64_t>(0, framesIn(from, medium.fps));
        args.insert(args.end(),
            { "-framerate", rateText(medium.fps), "-start_number", std::to_string(first), "-t", length, "-i",
                fileArgument(*medium.file) });
    } else {
        args.insert(args.end(), { "-ss", secondsText(from), "-t", length, "-i", fileArgument(*medium.file) });
    }
}

// Whether a shot's pictures come from an input: all but a colour's, which the graph makes.
bool readsPictures(const Shot& shot) { return shot.medium->kind != MediumKind::colour; }

// The chain that mixes a run's own pictures ([label]shown) with what `mix` names: the other shot of
// a dissolve, from an input `addInput` gives it, or a colour. The other segment is added to `chains`.
template <typename AddInput>
std::string mixWith(const GraphBasics& basics, const PictureMix& mix, std::int64_t from, std::int64_t to,
    const std::string& label, AddInput&& addInput, std::vector<std::string>& chains)
{
    const std::string other = label + "other";
    if (mix.other) {
        const Shot& shot = *mix.other;
        const std::string k = readsPictures(shot) ? addInput(shot, pictureSeek(shot, basics.probes.at(shot.medium))) : std::string();
        chains.push_back(basics.segment(from, to, &shot, k, other));
    } else {
        Shot colour;
        colour.medium = colourMedium(mix.colour, "Mix", basics.timeline.fps);
        colour.length = colour.span = 1;
        chains.push_back(basics.segment(from, to, &colour, "", other));
    }
    return basics.mixed(label + "shown", other, mix, from, to, label);
}

// A whole dissolve among the runs: its first run and how many it spans (the one before its cut and
// the one after, or one where it lies all on one side), the shot it leads out of and the one it
// leads into, each run on past the cut, over canvas frames [from, to).
struct Crossing {
    std::size_t count = 1;
    const Shot* outgoing = nullptr;
    const Shot* incoming = nullptr;
    std::int64_t from = 0, to = 0;
};

// The dissolves the runs hold whole, by their first run. A dissolve cut into by a shot on a lane
// above is mixed run by run instead.
std::map<std::size_t, Crossing> crossings(const std::vector<PictureRun>& runs)
{
    std::map<std::size_t, Crossing> found;
    const auto dissolving = [&](std::size_t i) { return runs[i].shot && runs[i].mix && runs[i].mix->other; };
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (!dissolving(i)) continue;
        const PictureMix& mix = *runs[i].mix;
        const std::int64_t end = mix.start + mix.length;
        if (runs[i].from != mix.start) continue;
        // Before the cut the run shows the outgoing shot, after it the incoming one.
        if (runs[i].to == end) {
            found[i] = mix.towards ? Crossing { 1, runs[i].shot, &*mix.other, mix.start, end }
                                   : Crossing { 1, &*mix.other, runs[i].shot, mix.start, end };
        } else if (mix.towards && i + 1 < runs.size() && dissolving(i + 1) && !runs[i + 1].mix->towards
            && runs[i + 1].from == runs[i].to && runs[i + 1].to == end && runs[i + 1].mix->start == mix.start
            && runs[i + 1].mix->length == mix.length) {
            found[i] = Crossing { 2, &*runs[i + 1].mix->other, &*mix.other, mix.start, end };
            ++i;
        }
    }
    return found;
}

// The runs a whole dissolve renders after its first one, which show in no chain of their own.
std::set<std::size_t> insideCrossings(const std::map<std::size_t, Crossing>& crossed)
{
    std::set<std::size_t> within;
    for (const auto& [first, crossing] : crossed)
        for (std::size_t n = 1; n < crossing.count; ++n)
            within.insert(first + n);
    return within;
}

// A whole dissolve as FFmpeg's cross-fade of its two shots, each a segment over its frames from an
// input `addInput` gives it: the incoming shot weighs (f - from) / (to - from) at canvas frame f.
template <typename AddInput>
std::string crossFaded(const GraphBasics& basics, const Crossing& crossing, const std::string& label, AddInput&& addInput,
    std::vector<std::string>& chains)
{
    for (const auto& [shot, part] : { std::pair { crossing.outgoing, "out" }, std::pair { crossing.incoming, "in" } }) {
        const std::string k = readsPictures(*shot) ? addInput(*shot, pictureSeek(*shot, basics.probes.at(shot->medium))) : std::string();
        chains.push_back(basics.segment(crossing.from, crossing.to, shot, k, label + part));
    }
    // Numbered frames in the canvas's own time base, which the cross-fade counts its progress in; out
    // in the canvas's pixel format, which the cross-fade may change (pieces are joined as raw frames).
    const auto [num, den] = rationalRate(basics.timeline.fps);
    const std::string base = "settb=" + std::to_string(den) + "/" + std::to_string(num) + ",setpts=N";
    const std::int64_t length = std::llround(double(crossing.to - crossing.from) * 1e6 / basics.timeline.fps);
    return "[" + label + "out]" + base + "[" + label + "outbase];[" + label + "in]" + base + "[" + label + "inbase];[" + label
        + "outbase][" + label + "inbase]xfade=transition=fade:duration=" + secondsText(length) + ":offset=0,format="
        + basics.pixfmt + "[" + label + "]";
}

// A shot on a video lane whose source has no pictures where it should.
void requirePictures(const Shot& shot, const SourceProbe& probe)
{
    if (hasPictures(*shot.medium) && readsPictures(shot) && !probe.video) throw FormatError(cannotOpenVideoMessage);
}

// A shot's span of its source as an input of a piece. Probing reads and decodes the first packets
// of every stream (an H.264 video's first seven pictures) to learn what a header that lists the streams
// already says; hundreds of shots opened for a long render pay it hundreds of times.
void appendPieceInput(
    std::vector<std::string>& args, const Shot& shot, const SourceProbe& probe, std::int64_t from)
{
    if (probe.headerListsStreams) args.insert(args.end(), { "-probesize", "32" });
    appendInput(args, shot, from);
}

// Splits [0, end) at some of the `cuts` into spans that each meet at most `limit` of the `ranges`
// (half-open, in the same unit; a cut is where a range begins); a span always reaches at least the next cut,
// so a place where more than `limit` ranges overlap gets a span of its own. The last span is open (end of
// -1).
std::vector<std::pair<std::int64_t, std::int64_t>> spans(
    const std::vector<std::pair<std::int64_t, std::int64_t>>& ranges, std::vector<std::int64_t> cuts,
    std::size_t limit)
{
    cuts.erase(
        std::remove_if(cuts.begin(), cuts.end(), [](std::int64_t cut) { return cut <= 0; }), cuts.end());
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    auto meeting = [&](std::int64_t from, std::int64_t to) {
        std::size_t count = 0;
        for (const auto& range : ranges)
            count += range.first < to && range.second > from;
        return count;
    };
    std::vector<std::pair<std::int64_t, std::int64_t>> result;
    std::int64_t from = 0;
    std::size_t next = 0;
    while (meeting(from, INT64_MAX) > limit && next < cuts.size()) {
        std::size_t end = next;
        while (end + 1 < cuts.size() && meeting(from, cuts[end + 1]) <= limit)
            ++end;
        result.emplace_back(from, cuts[end]);
        from = cuts[end];
        next = end + 1;
    }
    result.emplace_back(from, -1);
    return result;
}

} // namespace

namespace {

// The sound of the whole timeline alone, one input a sounding shot, mixed; silence without any.
std::vector<std::string> soundArgs(const EditTimeline& timeline, const ProbeMap& probes, RenderFormat format,
    bool quality, const std::string& output, const std::set<std::string>& encoders)
{
    const GraphBasics basics(timeline, probes);
    std::vector<std::string> args = quietStart;
    std::vector<std::string> chains;
    std::string mixInputs;
    int input = 0;
    for (const HeardShot& heard : heardShots(timeline, [&](const Shot& shot) { return basics.sounds(shot); })) {
        const std::string k = std::to_string(input++);
        args.push_back("-vn");
        appendInput(args, heard.shot, heard.shot.source);
        chains.push_back(basics.sound(*heard.lane, heard.shot, k, heard.original)
            + placed(sampleAt(heard.shot.start), 0, totalSamples(timeline)) + "[s" + k + "]");
        mixInputs += "[s" + k + "]";
    }
    const std::string length = std::to_string(totalSamples(timeline));
    chains.push_back(input == 0 ? "anullsrc=r=48000:cl=stereo,atrim=end_sample=" + length + "[audio]"
                                : mixInputs + "amix=inputs=" + std::to_string(input)
                + ":normalize=0:dropout_transition=0,apad,atrim=end_sample=" + length + "[audio]");
    args.insert(args.end(), { "-filter_complex", joined(chains), "-map", "[audio]", "-t", basics.total });
    const auto encoding = encoderArgs(timeline, format, quality, false, false, encoders);
    args.insert(args.end(), encoding.begin(), encoding.end());
    args.push_back(fileArgument(output));
    return args;
}

} // namespace

std::vector<std::string> renderArgs(const EditTimeline& timeline, const ProbeMap& probes, RenderFormat format,
    bool quality, const std::string& output, const std::set<std::string>& encoders)
{
    timeline.validate();
    if (format == RenderFormat::flac) return soundArgs(timeline, probes, format, quality, output, encoders);
    const GraphBasics basics(timeline, probes);
    std::vector<std::string> args = quietStart;
    args.insert(args.end(), { "-filter_complex_threads", "2" });
    const bool simple = passThrough(timeline);
    if (simple) {
        const MediumRef& medium = timeline.lanes[0].shots[0].medium;
        args.insert(args.end(), { "-i", fileArgument(*medium->file), "-map", "0:v:0", "-map", "0:a?" });
        if (format == RenderFormat::archive)
            args.insert(args.end(), { "-pix_fmt", "+" + probes.at(medium).pixel });
    } else {
        // One input per shot, seeked to the shot's source range: FFmpeg then holds no decoded frames
        // waiting for a shot's turn, whatever the order of the shots in their sources. A shot that a
        // shot above it interrupts is read once more for each later run, and the other shot of a
        // dissolve once more for the frames it mixes into.
        const auto runs = pictureRuns(timeline, framesIn(timeline.duration(), timeline.fps));
        const std::map<std::size_t, Crossing> crossed = crossings(runs);
        const std::set<std::size_t> within = insideCrossings(crossed);
        std::map<const Shot*, std::vector<std::size_t>> runsOf;
        for (std::size_t i = 0; i < runs.size(); ++i)
            if (runs[i].shot) runsOf[runs[i].shot].push_back(i);
        std::vector<std::string> chains;
        int input = 0, a = 0;
        std::string mixInputs;
        auto addInput = [&](const Shot& shot, std::int64_t from) {
            appendInput(args, shot, from);
            return std::to_string(input++);
        };
        // The input a shot's sound can share with its pictures: one that begins at the shot's start.
        std::map<const Shot*, std::string> sharedInput;
        std::map<const Shot*, std::vector<HeardShot>> heardOf;
        for (HeardShot& heard : heardShots(timeline, [&](const Shot& shot) { return basics.sounds(shot); }))
            heardOf[heard.original].push_back(std::move(heard));
        for (const Lane& lane : timeline.lanes) {
            for (const Shot& shot : lane.shots) {
                if (!lane.audio) requirePictures(shot, probes.at(shot.medium));
                const auto shown = runsOf.find(&shot);
                const std::int64_t seek = pictureSeek(shot, probes.at(shot.medium));
                for (std::size_t n = 0; shown != runsOf.end() && n < shown->second.size(); ++n) {
                    const std::size_t index = shown->second[n];
                    const PictureRun& run = runs[index];
                    const std::string label = "v" + std::to_string(index);
                    if (within.count(index)) continue;
                    if (const auto crossing = crossed.find(index); crossing != crossed.end()) {
                        chains.push_back(crossFaded(basics, crossing->second, label, addInput, chains));
                        continue;
                    }
                    std::string k;
                    if (readsPictures(shot)) {
                        k = addInput(shot, seek);
                        if (n == 0 && seek == shot.source) sharedInput[&shot] = k;
                    }
                    chains.push_back(basics.segment(run.from, run.to, &shot, k, run.mix ? label + "shown" : label));
                    if (run.mix) chains.push_back(mixWith(basics, *run.mix, run.from, run.to, label, addInput, chains));
                }
                // Its sound, sharing the pictures' input where both begin at the shot's start.
                for (const HeardShot& heard : heardOf[&shot]) {
                    const std::string label = "s" + std::to_string(++a);
                    const auto shared = sharedInput.find(&shot);
                    // A sound run on past its cut reads further than the pictures' input.
                    const bool same = heard.shot.start == shot.start && heard.shot.source == shot.source
                        && heard.shot.span == shot.span;
                    const std::string k
                        = same && shared != sharedInput.end() ? shared->second : addInput(heard.shot, heard.shot.source);
                    chains.push_back(basics.sound(lane, heard.shot, k, &shot)
                        + placed(sampleAt(heard.shot.start), 0, totalSamples(timeline)) + "[" + label + "]");
                    mixInputs += "[" + label + "]";
                }
            }
        }
        std::string labels;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            if (within.count(i)) continue;
            if (!runs[i].shot)
                chains.push_back(basics.segment(runs[i].from, runs[i].to, nullptr, "", "v" + std::to_string(i)));
            labels += "[v" + std::to_string(i) + "]";
        }
        chains.push_back(basics.composed(labels, runs.size() - within.size(), 0));
        std::string current = "composed";
        if (!timeline.grade.isNeutral()) {
            chains.push_back(basics.grade(current));
            current = "graded";
        }
        if (a > 0)
            chains.push_back(mixInputs + "amix=inputs=" + std::to_string(a)
                + ":normalize=0:dropout_transition=0,apad,atrim=duration=" + basics.total + "[audio]");
        args.insert(args.end(), { "-filter_complex", joined(chains), "-map", "[" + current + "]" });
        if (a > 0) args.insert(args.end(), { "-map", "[audio]" });
        args.insert(args.end(), { "-t", basics.total });
    }
    const auto encoding = encoderArgs(timeline, format, quality, basics.tenBit, simple, encoders);
    args.insert(args.end(), encoding.begin(), encoding.end());
    args.insert(args.end(), { "-fps_mode", "passthrough", fileArgument(output) });
    return args;
}

RenderPlan renderPlan(const EditTimeline& timeline, const ProbeMap& probes, RenderFormat format, bool quality,
    const std::string& output, const std::set<std::string>& encoders, const PieceFiles& files,
    PieceLimits limits)
{
    timeline.validate();
    RenderPlan plan;
    std::size_t shots = 0;
    for (const Lane& lane : timeline.lanes)
        shots += lane.shots.size();
    const std::int64_t frameCount = framesIn(timeline.duration(), timeline.fps);
    const auto runs = pictureRuns(timeline, frameCount);
    const std::map<std::size_t, Crossing> crossed = crossings(runs);
    const std::set<std::size_t> within = insideCrossings(crossed);
    // A dissolve reads both its shots once more, and one pass opens every input at once: what
    // counts is how many pictures are read.
    std::size_t reads = 0;
    for (std::size_t i = 0; i < runs.size(); ++i)
        if (!within.count(i)) reads += (runs[i].shot ? 1 : 0) + (runs[i].mix && runs[i].mix->other ? 1 : 0);
    if (passThrough(timeline) || std::max(shots, reads) <= limits.wholeShots) {
        plan.whole = renderArgs(timeline, probes, format, quality, output, encoders);
        return plan;
    }
    const GraphBasics basics(timeline, probes);
    const double fps = timeline.fps;
    const std::int64_t mixEnd = totalSamples(timeline);

    // Pictures: spans of whole frames, each composed of the runs that show in it; a run of
    // a shot is one input.
    std::vector<std::pair<std::int64_t, std::int64_t>> frameRanges, sampleRanges;
    std::vector<std::int64_t> frameCuts, sampleCuts;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].shot) frameRanges.push_back({ runs[i].from, runs[i].to });
        // A piece never begins inside a dissolve.
        if (!within.count(i)) frameCuts.push_back(runs[i].from);
    }
    for (const Lane& lane : timeline.lanes)
        for (const Shot& shot : lane.shots)
            if (!lane.audio) requirePictures(shot, probes.at(shot.medium));
    const std::vector<HeardShot> sounding = heardShots(timeline, [&](const Shot& shot) { return basics.sounds(shot); });
    for (const HeardShot& heard : sounding) {
        const std::int64_t first = sampleAt(heard.shot.start);
        sampleRanges.push_back({ first, first + sampleAt(heard.shot.length) + 48 });
        sampleCuts.push_back(first);
    }

    if (format == RenderFormat::flac && sounding.empty()) {
        plan.whole = soundArgs(timeline, probes, format, quality, output, encoders);
        return plan;
    }
    for (auto [from, to] : spans(frameRanges, frameCuts, limits.pictureShots)) {
        if (format == RenderFormat::flac || from >= frameCount) break;
        if (to < 0 || to > frameCount) to = frameCount;
        std::vector<std::string> args = quietStart;
        args.insert(args.end(), { "-filter_complex_threads", "2" });
        std::vector<std::string> chains;
        std::string labels;
        int input = 0;
        std::size_t count = 0;
        // One decoding thread per shot rather than one per core and one more: a piece opens all its
        // shots at once and each thread holds frames of its own, while the shots play one after
        // another. Two threads render no sooner and hold 100 MiB more for 12 shots.
        auto addInput = [&](const Shot& shot, std::int64_t seek) {
            args.insert(args.end(), { "-threads", "1" });
            appendPieceInput(args, shot, probes.at(shot.medium), seek);
            return std::to_string(input++);
        };
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const PictureRun& run = runs[i];
            if (run.from >= to || run.to <= from || within.count(i)) continue;
            const std::string label = "v" + std::to_string(count++);
            labels += "[" + label + "]";
            if (const auto crossing = crossed.find(i); crossing != crossed.end()) {
                chains.push_back(crossFaded(basics, crossing->second, label, addInput, chains));
                continue;
            }
            const Shot* shot = run.shot;
            const std::string k = shot && readsPictures(*shot) ? addInput(*shot, pictureSeek(*shot, probes.at(shot->medium))) : std::string();
            const std::int64_t first = std::max(from, run.from), last = std::min(to, run.to);
            chains.push_back(basics.segment(first, last, shot, k, run.mix ? label + "shown" : label));
            if (run.mix) chains.push_back(mixWith(basics, *run.mix, first, last, label, addInput, chains));
        }
        chains.push_back(basics.composed(labels, count, from));
        std::string current = "composed";
        if (!timeline.grade.isNeutral()) {
            chains.push_back(basics.grade(current));
            current = "graded";
        }
        args.insert(args.end(), { "-filter_complex", joined(chains), "-map", "[" + current + "]" });
        if (format == RenderFormat::archive) {
            // Raw frames in NUT, which the encoder's list of pieces opens without being told their size.
            const std::string piece = files.piece(plan.picturePieces.size());
            args.insert(args.end(),
                { "-c:v", "rawvideo", "-f", "nut", "-fps_mode", "passthrough", fileArgument(piece) });
            plan.joinList
                += "file '" + ffconcatQuoted(std::filesystem::path(piece).filename().string()) + "'\n";
            plan.joinList += "duration " + formatReal(double(to - from) / fps) + "\n";
        } else {
            args.insert(args.end(),
                { "-f", "rawvideo", "-pix_fmt", basics.pixfmt, "-fps_mode", "passthrough",
                    fileArgument(files.frames) });
        }
        plan.picturePieces.push_back(std::move(args));
    }
    if (!plan.joinList.empty()) plan.joinList = "ffconcat version 1.0\n" + plan.joinList;

    // Sound: spans of whole samples. A shot that began in an earlier span is played again from its
    // start and its samples before the span are dropped, so every sample equals the one-pass mix.
    if (!sounding.empty()) {
        for (const auto& [from, open] : spans(sampleRanges, sampleCuts, limits.soundShots)) {
            const std::int64_t to = open < 0 ? mixEnd : std::min(open, mixEnd);
            std::vector<std::string> args = quietStart;
            std::vector<std::string> chains;
            std::string mixInputs;
            int input = 0;
            for (std::size_t i = 0; i < sounding.size(); ++i) {
                const auto [first, end] = sampleRanges[i];
                if (first >= to || end <= from) continue;
                const HeardShot& heard = sounding[i];
                const std::string k = std::to_string(input++);
                // Only the sound is decoded. The pictures are still probed when the file is opened,
                // unless its header lists its streams.
                args.push_back("-vn");
                appendPieceInput(args, heard.shot, probes.at(heard.shot.medium), heard.shot.source);
                chains.push_back(basics.sound(*heard.lane, heard.shot, k, heard.original) + placed(first, from, to - from)
                    + "[s" + k + "]");
                mixInputs += "[s" + k + "]";
            }
            const std::string length = std::to_string(std::max<std::int64_t>(to - from, 0));
            chains.push_back(input == 0 ? "anullsrc=r=48000:cl=stereo,atrim=end_sample=" + length + "[audio]"
                                        : mixInputs + "amix=inputs=" + std::to_string(input)
                        + ":normalize=0:dropout_transition=0,apad,atrim=end_sample=" + length + "[audio]");
            // The archive's sound pieces write one after another into the pipe its encoder reads; the
            // lossy formats' pieces are appended to the sound file one by one.
            args.insert(args.end(),
                { "-filter_complex", joined(chains), "-map", "[audio]", "-c:a", "pcm_f32le", "-f", "f32le",
                    fileArgument(format == RenderFormat::archive ? files.sound : files.soundPiece) });
            plan.soundPieces.push_back(std::move(args));
            if (to >= mixEnd) break;
        }
    }

    plan.encoder = quietStart;
    if (format == RenderFormat::flac) {
        plan.encoder.insert(plan.encoder.end(),
            { "-f", "f32le", "-ar", "48000", "-ac", "2", "-i", fileArgument(files.sound), "-map", "0:a", "-t",
                basics.total });
        const auto encoding = encoderArgs(timeline, format, quality, false, false, encoders);
        plan.encoder.insert(plan.encoder.end(), encoding.begin(), encoding.end());
        plan.encoder.push_back(fileArgument(output));
        return plan;
    }
    if (format == RenderFormat::archive)
        // A frame is megabytes raw and the encoder is slower than the pieces: FFmpeg's usual queue of
        // eight read-ahead frames would only hold memory.
        plan.encoder.insert(plan.encoder.end(),
            { "-thread_queue_size", "2", "-f", "concat", "-safe", "0", "-i", fileArgument(files.list) });
    else
        plan.encoder.insert(plan.encoder.end(),
            { "-f", "rawvideo", "-pix_fmt", basics.pixfmt, "-video_size", basics.W + "x" + basics.H,
                "-framerate", rateText(fps), "-i", fileArgument(files.frames) });
    if (!sounding.empty())
        plan.encoder.insert(plan.encoder.end(),
            { "-f", "f32le", "-ar", "48000", "-ac", "2", "-i", fileArgument(files.sound) });
    plan.encoder.insert(plan.encoder.end(), { "-map", "0:v" });
    if (!sounding.empty()) plan.encoder.insert(plan.encoder.end(), { "-map", "1:a" });
    plan.encoder.insert(plan.encoder.end(), { "-t", basics.total });
    const auto encoding = encoderArgs(timeline, format, quality, basics.tenBit, false, encoders);
    plan.encoder.insert(plan.encoder.end(), encoding.begin(), encoding.end());
    plan.encoder.insert(plan.encoder.end(), { "-fps_mode", "passthrough", fileArgument(output) });
    return plan;
}

} // namespace reelwick
