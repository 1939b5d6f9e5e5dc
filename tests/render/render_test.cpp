/*
 * Checks the FFmpeg command lines that are built from an edit timeline, a map of probe results, a
 * format and a set of encoder names. The helpers make invented media, shots and probes, and the
 * tests compare the resulting arguments as text, so exact spelling, order and rounding matter. The
 * tests go from a plain stream mapping through the filter graph to a plan of several processes,
 * and also cover the parsing of probe output, the export size and the refusals. Timeline and
 * source times are whole microseconds; frames, samples and time base ticks are derived from them.
 */
#include "core/errors.h"
#include "render/filter_graph.h"
#include "render/render.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace reelwick;

namespace {

using Args = std::vector<std::string>;
// The two sets steer the choice of HEVC encoder: this one offers only libx265, the other one
// libkvazaar and hevc_videotoolbox but no libx265. The remaining names are the same in both.
const std::set<std::string> debianEncoders { "libx265", "libaom-av1", "libopus", "aac", "ffv1", "pcm_f32le",
    "pcm_f64le" };
const std::set<std::string> fullEncoders { "libkvazaar", "hevc_videotoolbox", "libaom-av1", "libopus", "aac",
    "ffv1", "pcm_f32le", "pcm_f64le" };

// The duration is fixed at 10 s. Tests pass 0 for width and height to make a medium with sound
// alone. Keep the returned reference: the same one goes into the shots and serves as the key in
// the probe map.
MediumRef medium(
    const std::string& file, std::int64_t width = 1920, std::int64_t height = 1080, double fps = 25)
{
    auto m = std::make_shared<Medium>();
    m->path = file;
    m->name = file;
    m->duration = 10'000'000;
    m->width = width;
    m->height = height;
    m->fps = fps;
    m->file = "/media/" + file;
    return m;
}

// Start and length lie on the timeline, source and span in the medium, so the speed is span /
// length: 4'000'000 over 2'000'000 plays at 2.0. The channel is fixed at 1; a test that needs
// another one builds its Shot itself.
Shot shot(MediumRef m, std::int64_t start, std::int64_t length, std::int64_t source, std::int64_t span,
    double volume = 1)
{
    return Shot { std::move(m), start, length, source, span, 1, volume };
}

// The values are: has sound, bits per sample, pixel format, has a picture. Later fields keep their
// defaults, so tests about key frames, channels or header probing set those themselves.
SourceProbe eightBit(bool audio = true)
{
    return SourceProbe { audio, 8, "yuv420p", true };
}

// Looks only at the first occurrence, so it doesn't suit options that are repeated for each input,
// such as "-ss". A missing option and an option in last place both give an empty string.
std::string valueAfter(const Args& args, const std::string& option)
{
    auto found = std::find(args.begin(), args.end(), option);
    // The test for the end comes first because found + 1 may not be formed from the end iterator.
    return found == args.end() || found + 1 == args.end() ? "" : *(found + 1);
}

// Compares whole arguments: "[audio]" is found as the value of a "-map", not inside the text of a
// filter graph.
bool contains(const Args& args, const std::string& text)
{
    return std::find(args.begin(), args.end(), text) != args.end();
}

// Returns the text of a FormatError, or "no error" when the work returns normally, so one
// comparison checks both that it was refused and why. Exceptions of another type pass through and
// fail the test.
std::string message(const std::function<void()>& work)
{
    try {
        work();
    } catch (const FormatError& error) {
        return error.what();
    }
    return "no error";
}

} // namespace

// One shot that runs from 0 over the whole source, at speed 1 and volume 1, on a timeline of the
// source's own size and rate needs no filters: the streams are mapped directly. The "?" in "0:a?"
// lets FFmpeg go on when the source has no sound.
TEST(RenderArgs, PassThroughForOneUntouchedSource)
{
    auto m = medium("a.mov");
    EditTimeline t("T", 25, 1920, 1080, { Lane { false, { shot(m, 0, 10'000'000, 0, 10'000'000) } } });
    ProbeMap probes { { m, eightBit() } };
    EXPECT_EQ(renderArgs(t, probes, RenderFormat::archive, true, "/out/a.mkv", debianEncoders),
        (Args { "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-filter_complex_threads", "2", "-i",
            "file:/media/a.mov", "-map", "0:v:0", "-map", "0:a?", "-pix_fmt", "+yuv420p", "-c:v", "ffv1",
            "-level", "3", "-slicecrc", "1", "-c:a", "pcm_f64le", "-fps_mode", "passthrough",
            "file:/out/a.mkv" }));
    // The first seven arguments are the common switches up to "-filter_complex_threads 2",
    // compared in full above, so the slice begins at "-i". The flag false gives preset fast, qp 26
    // and 192k; true gives medium, 20 and 256k below.
    Args hevc = renderArgs(t, probes, RenderFormat::hevc, false, "/out/a.mp4", fullEncoders);
    EXPECT_EQ(Args(hevc.begin() + 7, hevc.end()),
        (Args { "-i", "file:/media/a.mov", "-map", "0:v:0", "-map", "0:a?", "-c:v", "libkvazaar",
            "-kvazaar-params", "preset=fast,qp=26", "-pix_fmt", "yuv420p", "-tag:v", "hvc1", "-c:a", "aac",
            "-b:a", "192k", "-movflags", "+faststart", "-fps_mode", "passthrough", "file:/out/a.mp4" }));
    // Without kvazaar: x265 with the same preset and quantiser.
    Args x265 = renderArgs(t, probes, RenderFormat::hevc, true, "/out/a.mp4", debianEncoders);
    EXPECT_EQ(valueAfter(x265, "-c:v"), "libx265");
    EXPECT_EQ(valueAfter(x265, "-preset"), "medium");
    EXPECT_EQ(valueAfter(x265, "-x265-params"), "qp=20");
    EXPECT_EQ(valueAfter(x265, "-b:a"), "256k");

    t.lanes[0].shots[0].volume = 0.5; // any change means the filter graph
    Args graph = renderArgs(t, probes, RenderFormat::archive, true, "/out/a.mkv", debianEncoders);
    EXPECT_TRUE(contains(graph, "-filter_complex"));
    // The graph converts sound to 32-bit float samples (fltp), so its output is stored as
    // pcm_f32le, where the direct mapping used pcm_f64le.
    EXPECT_EQ(valueAfter(graph, "-c:a"), "pcm_f32le");
    // The comma belongs to the search: without it a longer number such as 0.55 would match too.
    EXPECT_NE(valueAfter(graph, "-filter_complex").find("volume=0.5,"), std::string::npos);
}

// Pins the whole graph for shots that overlap on two picture lanes, with a sound lane below them.
// The starts at 0.5 s and 1.5 s are chosen to fall on half frames at 25 fps, which brings out the
// rounding.
TEST(RenderArgs, FilterGraphOfTwoLanesWithSpeedDelayAndGrade)
{
    auto a = medium("a.mov");
    auto b = medium("-b.mov", 1280, 720);
    auto music = medium("music.wav", 0, 0);
    // The first shot plays 4 s of source in 2 s, hence "/2.0" and atempo=2. The second has volume
    // 0, so it gets an input and a picture but no sound chain. Its speed of 1.000005 still has to
    // show in setpts.
    EditTimeline t("T", 25, 1920, 1080,
        { Lane { false,
              { shot(a, 0, 2'000'000, 1'000'000, 4'000'000),
                  shot(b, 1'500'000, 1'000'000, 0, 1'000'005, 0) } },
            Lane { false, { shot(a, 500'000, 1'000'000, 0, 1'000'000) } },
            Lane { true, { shot(music, 1'500'000, 1'000'000, 0, 1'000'000, 0.8) } } });
    // The -1 takes out the colour: the red, green and blue rows get equal weights, so the result
    // is grey. They are the Rec. 709 luma weights times 1.078, as in 0.2126 * 1.078 = 0.2291828,
    // and the offset is 0.5 - 0.5 * 1.078 = -0.039. The offset is applied through the opaque alpha
    // plane, which is why the graph switches to gbrap16le. The digits are compared as printed, so
    // even reordering the arithmetic can change the last ones.
    t.grade = Grade { 0.12, 0, -1, 0 };
    ProbeMap probes { { a, eightBit() }, { b, eightBit() },
        { music, SourceProbe { true, 8, "yuv420p", false } } };
    Args args = renderArgs(t, probes, RenderFormat::av1, false, "/out/x.webm", debianEncoders);

    // One seeked input per shot; a name beginning with "-" reaches FFmpeg as a file.
    EXPECT_EQ(Args(args.begin() + 7, args.begin() + 31),
        (Args { "-ss", "1.000000", "-t", "4.000000", "-i", "file:/media/a.mov", "-ss", "0.000000", "-t",
            "1.000005", "-i", "file:/media/-b.mov", "-ss", "0.000000", "-t", "1.000000", "-i",
            "file:/media/a.mov", "-ss", "0.000000", "-t", "1.000000", "-i", "file:/media/music.wav" }));
    // Cuts are rounded up to whole frames: 0.5 s is 12.5 frames and becomes 13, 1.5 s is 37.5 and
    // becomes 38, and the end at 2.5 s is 62.5 and becomes 63. The segments are therefore 13, 25
    // and 25 frames long, and each starts where the one before it ends.
    const std::string graph = valueAfter(args, "-filter_complex");
    // The picture is a run of segments, each the top shot where it plays: "a" up to frame 13, the
    // upper lane's shot to frame 38, then "-b.mov", which hides the rest of "a". Each is followed by
    // black, shown only where its source has no picture at all.
    const std::string expected
        = "[0:v:0]trim=start=0.000000:end=4.000000,setpts=(PTS-STARTPTS)/2.0+0.000000/"
          "TB,scale=w=1920:h=1080:force_original_aspect_ratio=decrease:force_divisible_by=2,pad=1920:1080:("
          "ow-iw)/2:(oh-ih)/2,setsar=1,format=yuv420p,fps=fps=25/"
          "1:round=up,trim=start_pts=0:end_pts=13,tpad=stop=-1:stop_mode=clone[v0shot];"
          "color=c=black:s=1920x1080:r=25/1,format=yuv420p,trim=end_frame=13[v0black];"
          "[v0shot][v0black]concat=n=2:v=1:a=0,trim=end_frame=13,setpts=N[v0];"
          "[0:a:0]atrim=start=0.000000:end=4.000000,asetpts=PTS-STARTPTS,atempo=2.00000000,aresample=48000,"
          "aformat=sample_fmts=fltp:channel_layouts=stereo,volume=1.0,atrim=duration=2.000000,adelay=0S:all="
          "1,apad=whole_len=120000,atrim=end_sample=120000[s1];"
          "[1:v:0]trim=start=0.000000:end=1.000005,setpts=(PTS-STARTPTS)/1.000005+1.500000/"
          "TB,scale=w=1920:h=1080:force_original_aspect_ratio=decrease:force_divisible_by=2,pad=1920:1080:("
          "ow-iw)/2:(oh-ih)/2,setsar=1,format=yuv420p,fps=fps=25/"
          "1:round=up,trim=start_pts=38:end_pts=63,tpad=stop=-1:stop_mode=clone[v2shot];"
          "color=c=black:s=1920x1080:r=25/1,format=yuv420p,trim=end_frame=25[v2black];"
          "[v2shot][v2black]concat=n=2:v=1:a=0,trim=end_frame=25,setpts=N[v2];"
          "[2:v:0]trim=start=0.000000:end=1.000000,setpts=(PTS-STARTPTS)/1.0+0.500000/"
          "TB,scale=w=1920:h=1080:force_original_aspect_ratio=decrease:force_divisible_by=2,pad=1920:1080:("
          "ow-iw)/2:(oh-ih)/2,setsar=1,format=yuv420p,fps=fps=25/"
          "1:round=up,trim=start_pts=13:end_pts=38,tpad=stop=-1:stop_mode=clone[v1shot];"
          "color=c=black:s=1920x1080:r=25/1,format=yuv420p,trim=end_frame=25[v1black];"
          "[v1shot][v1black]concat=n=2:v=1:a=0,trim=end_frame=25,setpts=N[v1];"
          "[2:a:0]atrim=start=0.000000:end=1.000000,asetpts=PTS-STARTPTS,aresample=48000,aformat=sample_fmts="
          "fltp:channel_layouts=stereo,volume=1.0,atrim=duration=1.000000,adelay=24000S:all=1,apad=whole_len="
          "120000,atrim=end_sample=120000[s2];"
          "[3:a:0]atrim=start=0.000000:end=1.000000,asetpts=PTS-STARTPTS,aresample=48000,aformat=sample_fmts="
          "fltp:channel_layouts=stereo,volume=0.8,atrim=duration=1.000000,adelay=72000S:all=1,apad=whole_len="
          "120000,atrim=end_sample=120000[s3];"
          "[v0][v1][v2]concat=n=3:v=1:a=0,settb=1/25,setpts=N+0[composed];"
          "[composed]format=gbrap16le,colorchannelmixer=rr=0.22918280000000002:rg=0.7709855999999999:rb=0."
          "0778316:"
          "ra=-0.039000000000000035:gr=0.22918280000000002:gg=0.7709855999999999:gb=0.0778316:"
          "ga=-0.039000000000000035:br=0.22918280000000002:bg=0.7709855999999999:bb=0.0778316:"
          "ba=-0.039000000000000035,format=yuv420p[graded];"
          "[s1][s2][s3]amix=inputs=3:normalize=0:dropout_transition=0,apad,atrim=duration=2.500000[audio]";
    // Chains are written in input order but joined in timeline order: input 1 makes [v2] and input
    // 2 makes [v1]. Being hidden affects only the picture, so the first shot still sounds for its
    // full 2 s. Sound is placed by samples at 48 kHz: 0.5 s is 24000, 1.5 s is 72000, and the
    // whole 2.5 s is 120000.
    EXPECT_EQ(graph, expected);
    // The last 27 arguments are the part after the graph. "-t 2.500000" keeps all 63 frames, as
    // the last one, number 62, begins at 2.48 s. With libaom, "-b:v 0" makes "-crf" a constant
    // quality setting.
    EXPECT_EQ(Args(args.end() - 27, args.end()),
        (Args { "-map", "[graded]", "-map", "[audio]", "-t", "2.500000", "-c:v", "libaom-av1", "-cpu-used",
            "7", "-row-mt", "1", "-threads", "4", "-b:v", "0", "-crf", "30", "-pix_fmt", "yuv420p", "-c:a",
            "libopus", "-b:a", "128k", "-fps_mode", "passthrough", "file:/out/x.webm" }));
}

// One 10-bit source among 8-bit ones is enough to make the output 10-bit. HEVC is then given a bit
// rate, not the quantiser of the 8-bit case.
TEST(RenderArgs, TenBitSourcesAndHevcBitRates)
{
    auto a = medium("a.mov");
    auto deep = medium("deep.mov");
    EditTimeline t("T", 25, 1920, 1080,
        { Lane { false,
            { shot(a, 0, 1'000'000, 0, 1'000'000), shot(deep, 1'000'000, 1'000'000, 0, 1'000'000) } } });
    ProbeMap probes { { a, eightBit() }, { deep, SourceProbe { true, 10, "yuv420p10le", true } } };
    // For the 8-bit source the same encoder set led to libkvazaar; this render takes
    // hevc_videotoolbox, which is fed p010le.
    Args hardware = renderArgs(t, probes, RenderFormat::hevc, true, "o.mp4", fullEncoders);
    EXPECT_EQ(valueAfter(hardware, "-c:v"), "hevc_videotoolbox");
    EXPECT_EQ(valueAfter(hardware, "-pix_fmt"), "p010le");
    // The rate follows pixels per second: 1920 * 1080 * 25 = 51'840'000, times 0.16 gives
    // 8'294'400. With the flag false the factor is 0.1, which gives the 5'184'000 below.
    EXPECT_EQ(valueAfter(hardware, "-b:v"), "8294400");
    EXPECT_NE(
        valueAfter(hardware, "-filter_complex").find("setsar=1,format=yuv420p10le,fps="), std::string::npos);
    Args software = renderArgs(t, probes, RenderFormat::hevc, false, "o.mp4", debianEncoders);
    EXPECT_EQ(valueAfter(software, "-c:v"), "libx265");
    EXPECT_EQ(valueAfter(software, "-profile:v"), "main10");
    EXPECT_EQ(valueAfter(software, "-pix_fmt"), "yuv420p10le");
    EXPECT_EQ(valueAfter(software, "-b:v"), "5184000");

    // 320 * 240 * 25 * 0.16 would be 307'200, so the lower limit of 500'000 applies.
    EditTimeline small("S", 25, 320, 240, { Lane { false, { shot(deep, 0, 1'000'000, 0, 1'000'000) } } });
    EXPECT_EQ(valueAfter(renderArgs(small, probes, RenderFormat::hevc, true, "o.mp4", fullEncoders), "-b:v"),
        "500000");
    // 7680 * 4320 * 120 * 0.16 would be about 637 million, so the upper limit of 180'000'000
    // applies.
    EditTimeline huge("H", 120, 7680, 4320, { Lane { false, { shot(deep, 0, 1'000'000, 0, 1'000'000) } } });
    EXPECT_EQ(valueAfter(renderArgs(huge, probes, RenderFormat::hevc, true, "o.mp4", fullEncoders), "-b:v"),
        "180000000");
}

TEST(RenderArgs, MpegTsPicturesAreReadFromTheKeyFrameBeforeTheShot)
{
    // A camera's MPEG-TS: the container starts at 1.4 s, key frames every 0.48 s from 1.42 s, the
    // first decoded before the container's start.
    const SourceProbe ts = sourceProbe(readJson(R"({"streams":[{"codec_type":"video","time_base":"1/90000"},
        {"codec_type":"audio"}],"format":{"format_name":"mpegts","start_time":"1.400000"}})"));
    EXPECT_FALSE(ts.seeksToKeyFrames);
    EXPECT_EQ(ts.startTime, 1'400'000);
    EXPECT_EQ(std::pair(ts.timeBaseNum, ts.timeBaseDen), std::pair(std::int64_t(1), std::int64_t(90000)));
    SourceProbe probe = ts;
    // Each row holds presentation time, decoding time and flags. Only rows with K are kept, as
    // pairs in microseconds, and a decoding time of N/A is replaced by the presentation time, as
    // in the last pair.
    probe.keyFrames = keyFramesIn("1.421333,1.381333,K_\n1.501333,1.421333,__\n1.941333,1.901333,K_\n"
                                  "2.421333,N/A,K_\n2.461333,2.421333,__\n");
    EXPECT_EQ(probe.keyFrames,
        (std::vector<std::pair<std::int64_t, std::int64_t>> {
            { 1'421'333, 1'381'333 }, { 1'941'333, 1'901'333 }, { 2'421'333, 2'421'333 } }));
    // Shot positions count from the container's start, key frame times from the time base's zero.
    // The 1.4 s must be added before they are compared: 0.3 s becomes 1.7 s and 0.6 s becomes 2.0
    // s.
    auto a = medium("a.mts", 320, 240);
    // Shots from 0.3 s (before the second key frame) and from 0.6 s (after it).
    EditTimeline t("T", 25, 320, 240,
        { Lane { false,
            { shot(a, 0, 500'000, 300'000, 500'000), shot(a, 500'000, 500'000, 600'000, 500'000) } } });
    const Args args
        = renderArgs(t, { { a, probe } }, RenderFormat::archive, false, "/out/x.mkv", debianEncoders);
    // Each shot's pictures begin at its key frame's decoding time (from the container's very
    // beginning for the first); its sound at its own start, from an input of its own.
    const std::vector<std::string> seeks { "-0.000001", "0.300000", "0.501333", "0.600000" };
    std::vector<std::string> found;
    // Gathers the values of all "-ss" options, one for each input.
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "-ss") found.push_back(args[i + 1]);
    EXPECT_EQ(found, seeks);
    // The picture's trim must drop what lies between the key frame and the shot: 153000 - 126000 =
    // 27000 ticks and 180000 - 171120 = 8880 ticks. Both windows are 45000 ticks long, which is
    // 0.5 s at 90000 per second. The sound inputs already start at the shot, so their trim begins
    // at 0.
    const std::string graph = valueAfter(args, "-filter_complex");
    // 1.7 s is 153000 ticks from the time base's zero, 1.399999 s 126000 (rounded); 2.0 s 180000,
    // 1.901333 s 171120.
    EXPECT_NE(graph.find("[0:v:0]trim=start_pts=27000:end_pts=72000,"), std::string::npos) << graph;
    EXPECT_NE(graph.find("[2:v:0]trim=start_pts=8880:end_pts=53880,"), std::string::npos) << graph;
    EXPECT_NE(graph.find("[1:a:0]atrim=start=0.000000:end=0.500000"), std::string::npos) << graph;
    EXPECT_NE(graph.find("[3:a:0]atrim=start=0.000000:end=0.500000"), std::string::npos) << graph;
}

// Sound is mixed only from shots whose source has a sound stream and whose volume isn't 0. Here
// one shot fails the first condition and the other fails the second, so there is neither a mix nor
// a sound output to map.
TEST(RenderArgs, SoundOnlyWhereThereIsSoundAndRefusals)
{
    auto silent = medium("silent.mov");
    auto voice = medium("voice.wav", 0, 0);
    EditTimeline t("T", 25, 1920, 1080,
        { Lane { false, { shot(silent, 0, 1'000'000, 0, 1'000'000, 0.7) } },
            Lane { true, { shot(voice, 0, 1'000'000, 0, 1'000'000, 0) } } });
    ProbeMap probes { { silent, eightBit(false) }, { voice, SourceProbe { true, 8, "yuv420p", false } } };
    Args args = renderArgs(t, probes, RenderFormat::hevc, false, "o.mp4", debianEncoders);
    EXPECT_EQ(valueAfter(args, "-filter_complex").find("amix"), std::string::npos);
    EXPECT_FALSE(contains(args, "[audio]"));

    EditTimeline audioOnly(
        "A", 25, 1920, 1080, { Lane { true, { shot(voice, 0, 1'000'000, 0, 1'000'000) } } });
    // Sound alone plays under a black picture.
    Args sound = renderArgs(audioOnly, probes, RenderFormat::hevc, false, "o.mp4", debianEncoders);
    EXPECT_NE(valueAfter(sound, "-filter_complex").find("color=c=black:s=1920x1080"), std::string::npos);
    EXPECT_TRUE(contains(sound, "[audio]"));
    // The same voice shot that is accepted on a sound lane is refused on a picture lane, because
    // its probe reports no picture.
    EditTimeline soundOnVideo(
        "V", 25, 1920, 1080, { Lane { false, { shot(voice, 0, 1'000'000, 0, 1'000'000) } } });
    EXPECT_EQ(message([&] {
        renderArgs(soundOnVideo, probes, RenderFormat::hevc, false, "o.mp4", debianEncoders);
    }),
        "Не удалось открыть видео.");
    // A timeline without lanes is refused with a message of its own. The texts are compared
    // exactly, so rewording them means changing these tests.
    EditTimeline empty("E", 25, 1920, 1080);
    EXPECT_EQ(message([&] { renderArgs(empty, probes, RenderFormat::hevc, false, "o.mp4", debianEncoders); }),
        "Некорректный или пустой таймлайн.");
}

TEST(RenderHelpers, TempoSecondsProbesAndExportSize)
{
    // A factor outside 0.5 to 2 is split into steps within that range whose product is the factor:
    // 2 * 2 * 1.25 = 5 and 0.5 * 0.5 * 0.8 = 0.2. An exact product such as 2 * 2 = 4 gets no extra
    // step of 1.
    EXPECT_EQ(_tempo(5), "atempo=2.00000000,atempo=2.00000000,atempo=1.25000000");
    EXPECT_EQ(_tempo(0.2), "atempo=0.50000000,atempo=0.50000000,atempo=0.80000000");
    EXPECT_EQ(_tempo(4), "atempo=2.00000000,atempo=2.00000000");
    EXPECT_EQ(secondsText(3'500'000), "3.500000");

    // Streams are found by their type, not their position: the sound comes first here. With no
    // bits_per_raw_sample the depth is read from the pixel format's name.
    SourceProbe deep = sourceProbe(
        readJson(R"({"streams":[{"codec_type":"audio"},{"codec_type":"video","pix_fmt":"yuv420p10le"}]})"));
    EXPECT_EQ(deep.depth, 10);
    EXPECT_TRUE(deep.audio);
    // When bits_per_raw_sample is given, it wins over the 12 in the format's name.
    EXPECT_EQ(
        sourceProbe(
            readJson(
                R"({"streams":[{"codec_type":"video","pix_fmt":"yuv422p12le","bits_per_raw_sample":"8"}]})"))
            .depth,
        8);
    EXPECT_EQ(
        sourceProbe(readJson(R"({"streams":[{"codec_type":"video","pix_fmt":"gbrp12le"}]})")).depth, 12);
    // Without a picture stream the pixel format and depth fall back to 8-bit yuv420p, so a source
    // of sound alone doesn't raise the output's depth.
    SourceProbe sound = sourceProbe(readJson(R"({"streams":[{"codec_type":"audio"}]})"));
    EXPECT_FALSE(sound.video);
    EXPECT_EQ(sound.pixel, "yuv420p");
    EXPECT_EQ(sound.depth, 8);
    EXPECT_FALSE(sound.headerListsStreams);
    // The answer comes from the container's name, so an empty stream list is enough here. A
    // missing format section, as in the probe above, counts as false.
    EXPECT_TRUE(sourceProbe(readJson(R"({"streams":[],"format":{"format_name":"mov,mp4,m4a,3gp,3g2,mj2"}})"))
            .headerListsStreams);
    EXPECT_FALSE(
        sourceProbe(readJson(R"({"streams":[],"format":{"format_name":"mpegts"}})")).headerListsStreams);
    EXPECT_EQ(message([] { sourceProbe(std::nullopt); }), "Не удалось открыть видео.");

    EditTimeline uhd(
        "U", 25, 3840, 2160, { Lane { false, { shot(medium("a.mov"), 0, 1'000'000, 0, 1'000'000) } } });
    uhd.grade = Grade { 0.1, 0, 0, 0 };
    // Rate and height are optional, and an absent one keeps the timeline's own. The width follows
    // the height: 3840 * 1080 / 2160 = 1920. Shots go on referring to the same media, and the
    // grade is carried over.
    EditTimeline hd = exportTimeline(uhd, std::nullopt, 1080);
    EXPECT_EQ(hd.width, 1920);
    EXPECT_EQ(hd.height, 1080);
    EXPECT_EQ(hd.fps, 25);
    EXPECT_EQ(hd.grade, uhd.grade);
    EXPECT_EQ(hd.lanes[0].shots[0].medium, uhd.lanes[0].shots[0].medium);
    // A height above the timeline's own doesn't enlarge the picture: 4000 is asked for and 2160
    // lines remain, while the new rate is still applied.
    EditTimeline same = exportTimeline(uhd, 50.0, 4000);
    EXPECT_EQ(same.width, 3840);
    EXPECT_EQ(same.fps, 50);
    // Both sides must come out even, because 4:2:0 formats store colour at half the width and half
    // the height. The odd 361 is rounded up to 362.
    EditTimeline odd = exportTimeline(EditTimeline("O", 25, 1000, 563, uhd.lanes), std::nullopt, 361);
    EXPECT_EQ(odd.width % 2, 0);
    EXPECT_EQ(odd.height, 362);

    // A hidden or muted lane is left out; with nothing left the render is refused.
    EditTimeline lanes("L", 25, 320, 240, { uhd.lanes[0], uhd.lanes[0], Lane { true, uhd.lanes[0].shots } });
    lanes.lanes[1].enabled = false;
    lanes.lanes[2].enabled = false;
    const EditTimeline shown = exportTimeline(lanes, std::nullopt, std::nullopt);
    // An assertion that stops the test here, since the next line reads the first lane.
    ASSERT_EQ(shown.lanes.size(), 1u);
    EXPECT_FALSE(shown.lanes[0].audio);
    lanes.lanes[0].enabled = false;
    EXPECT_EQ(message([&] { exportTimeline(lanes, std::nullopt, std::nullopt).validate(); }),
        "Некорректный или пустой таймлайн.");
}

// Channels are counted across a source's sound streams. The last two numbers of each probe are
// streams and channels: { 2, 1 } puts channel 2 in the second stream (a:1), while { 1, 2 } makes
// it the right side (c1) of the only stream.
TEST(RenderArgs, ChannelsPickTheSoundTheyName)
{
    auto video = std::make_shared<Medium>(Medium { "v.mov", "v.mov", 2'000'000, 320, 240, 25, "/v.mov" });
    auto multi = std::make_shared<Medium>(Medium { "m.mov", "m.mov", 2'000'000, 0, 0, 25, "/m.mov" });
    auto stereo = std::make_shared<Medium>(Medium { "s.wav", "s.wav", 2'000'000, 0, 0, 25, "/s.wav" });
    // Sets the channel, which the shared helper fixes at 1.
    auto onChannel = [](MediumRef m, std::int64_t start, std::int64_t channel) {
        return Shot { std::move(m), start, 500'000, 0, 500'000, channel, 1 };
    };
    // At 0 s two lanes play channels 1 and 2 of the same source over the same span, which makes
    // them a pair: each fills only its own side of the mix. The channel 2 shot at 1 s has no
    // partner, so it is copied to both sides.
    EditTimeline t("Channels", 25, 320, 240,
        { Lane { false, { shot(video, 0, 2'000'000, 0, 2'000'000, 0) } },
            Lane { true,
                { onChannel(stereo, 0, 1), onChannel(multi, 500'000, 2), onChannel(stereo, 1'000'000, 2) } },
            Lane { true, { onChannel(stereo, 0, 2) } } });
    ProbeMap probes { { video, eightBit(false) }, { multi, SourceProbe { true, 8, "yuv420p", false, 2, 1 } },
        { stereo, SourceProbe { true, 8, "yuv420p", false, 1, 2 } } };
    const std::string graph
        = valueAfter(renderArgs(t, probes, RenderFormat::archive, true, "/out.mkv", {}), "-filter_complex");
    EXPECT_NE(graph.find("[1:a:0]atrim"), std::string::npos) << "left half of a pair";
    EXPECT_NE(graph.find("pan=stereo|c0=c0,volume"), std::string::npos) << graph;
    EXPECT_NE(graph.find("[2:a:1]atrim"), std::string::npos) << "channel 2 of a source with two streams";
    EXPECT_NE(graph.find("[3:a:0]pan=stereo|c0=c1|c1=c1,atrim"), std::string::npos) << "a lone right channel";
    EXPECT_NE(graph.find("pan=stereo|c1=c1,volume"), std::string::npos) << "right half of the pair";
}

TEST(RenderPlan, LongTimelinesSplitIntoPiecesOfBoundedSize)
{
    auto a = medium("a.mov");
    auto music = medium("music.wav", 0, 0);
    // Twelve shots of 2 s in reverse source order over a piece of music that runs under all of them.
    Lane cuts { false, {} };
    // Shot 0 reads from 22 s and shot 11 from 0 s, so no shot goes on in the source where the one
    // before it ended.
    for (int i = 0; i < 12; ++i)
        cuts.shots.push_back(shot(a, i * 2'000'000LL, 2'000'000, (11 - i) * 2'000'000LL, 2'000'000));
    EditTimeline t(
        "T", 25, 1920, 1080, { cuts, Lane { true, { shot(music, 0, 24'000'000, 0, 24'000'000, 0.5) } } });
    SourceProbe mov = eightBit();
    mov.headerListsStreams = true;
    ProbeMap probes { { a, mov }, { music, SourceProbe { true, 8, "yuv420p", false } } };
    // In order: the pipe for raw frames of lossy formats, the prefix of the numbered picture
    // pipes, the list that joins those, the sound the encoder reads, and the output of a lossy
    // plan's sound pieces. The names come from here and not from the output path, so the lossy
    // plan below still uses x.mkv names.
    const PieceFiles files { "/out/x.mkv.frames", "/out/x.mkv.pictures-", "/out/x.mkv.pieces",
        "/out/x.mkv.sound", "/out/x.mkv.piece" };
    auto inputs = [](const Args& args) { return std::count(args.begin(), args.end(), "-i"); };

    // The timeline needs 13 inputs, twelve cuts and the music, which is within limits of 20. The
    // plan is then the single ordinary command, with no pieces.
    const RenderPlan small = renderPlan(
        t, probes, RenderFormat::archive, false, "/out/x.mkv", debianEncoders, files, { 20, 20, 20 });
    EXPECT_EQ(small.whole, renderArgs(t, probes, RenderFormat::archive, false, "/out/x.mkv", debianEncoders));
    EXPECT_TRUE(small.picturePieces.empty() && small.soundPieces.empty());

    // With limits of 4 the twelve picture shots fall into three pieces of four. Each covers 4 * 2
    // s = 8 s, which is 200 frames.
    const RenderPlan plan = renderPlan(
        t, probes, RenderFormat::archive, false, "/out/x.mkv", debianEncoders, files, { 4, 4, 4 });
    EXPECT_TRUE(plan.whole.empty());
    ASSERT_EQ(plan.picturePieces.size(), 3u);
    std::vector<std::string> spans;
    for (std::size_t n = 0; n < plan.picturePieces.size(); ++n) {
        const Args& piece = plan.picturePieces[n];
        EXPECT_EQ(inputs(piece), 4);
        // The MOV's header lists its streams: its shots open without probing.
        EXPECT_EQ(std::count(piece.begin(), piece.end(), "-probesize"), 4);
        // Raw frames, into a pipe of the piece's own.
        EXPECT_EQ(piece.back(), "file:/out/x.mkv.pictures-" + std::to_string(n) + ".nut");
        EXPECT_EQ(valueAfter(piece, "-c:v"), "rawvideo");
        const std::string graph = valueAfter(piece, "-filter_complex");
        // From the first frame the piece numbers to the end of its last segment.
        const std::size_t from = graph.find("setpts=N+") + 9, last = graph.rfind("end_pts=") + 8;
        spans.push_back(graph.substr(from, graph.find("[composed]") - from) + "-"
            + graph.substr(last, graph.find(',', last) - last));
    }
    // The spans follow one another from the first frame to the last, each beginning at a cut.
    EXPECT_EQ(spans, (std::vector<std::string> { "0-200", "200-400", "400-600" }));
    // The names carry no directory because the concat demuxer resolves them against the place of
    // the list itself. Each duration is 200 frames / 25 = 8 s.
    EXPECT_EQ(plan.joinList,
        "ffconcat version 1.0\nfile 'x.mkv.pictures-0.nut'\nduration 8.0\nfile 'x.mkv.pictures-1.nut'\n"
        "duration 8.0\nfile 'x.mkv.pictures-2.nut'\nduration 8.0\n");
    // The music is in every sound piece; each piece is as long as its span and ends at the mix's end.
    std::int64_t samples = 0;
    // The music takes one of the four inputs in each sound piece, which leaves room for three
    // cuts. Sound is therefore divided at other places than the pictures, and the pieces are
    // checked by their total length and not by their number.
    for (const Args& piece : plan.soundPieces) {
        EXPECT_LE(inputs(piece), 4);
        EXPECT_TRUE(contains(piece, "file:/media/music.wav"));
        // The WAV is probed as always; the MOV's shots are not.
        EXPECT_EQ(std::count(piece.begin(), piece.end(), "-probesize"), inputs(piece) - 1);
        EXPECT_EQ(piece.back(), "file:/out/x.mkv.sound"); // the pipe the encoder reads
        const std::string graph = valueAfter(piece, "-filter_complex");
        // The last end_sample is the piece's length in samples. The sum must be exactly 24 s at 48
        // kHz, or sound and picture would drift apart at the joins.
        samples += std::stoll(graph.substr(graph.rfind("end_sample=") + 11));
    }
    EXPECT_EQ(samples, 24 * 48000);
    // Raw f32le has no header, so sample format, rate and channel count must stand before its
    // "-i". "-safe 0" lets the concat demuxer accept file names it would otherwise reject.
    EXPECT_EQ(plan.encoder,
        (Args { "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-thread_queue_size", "2", "-f",
            "concat", "-safe", "0", "-i", "file:/out/x.mkv.pieces", "-f", "f32le", "-ar", "48000", "-ac", "2",
            "-i", "file:/out/x.mkv.sound", "-map", "0:v", "-map", "1:a", "-t", "24.000000", "-c:v", "ffv1",
            "-level", "3", "-slicecrc", "1", "-c:a", "pcm_f32le", "-fps_mode", "passthrough",
            "file:/out/x.mkv" }));

    // Lossy formats: the pieces write raw frames into the pipe that the one encoder reads.
    const RenderPlan lossy
        = renderPlan(t, probes, RenderFormat::hevc, false, "/out/x.mp4", debianEncoders, files, { 4, 4, 4 });
    EXPECT_EQ(lossy.picturePieces.size(), 3u);
    // Raw frames have no header either, so the pieces can follow one another in a single pipe and
    // no list is needed.
    EXPECT_TRUE(lossy.joinList.empty());
    for (const Args& piece : lossy.picturePieces) {
        EXPECT_EQ(valueAfter(piece, "-f"), "rawvideo");
        EXPECT_EQ(piece.back(), "file:/out/x.mkv.frames");
    }
    for (const Args& piece : lossy.soundPieces)
        EXPECT_EQ(piece.back(), "file:/out/x.mkv.piece");
    // Skips the five common switches; there is no "-filter_complex_threads" because the encoder
    // has no graph. Size, pixel format and rate must be given for the raw frames, and they have to
    // agree with what the pieces write.
    EXPECT_EQ(Args(lossy.encoder.begin() + 5, lossy.encoder.begin() + 29),
        (Args { "-f", "rawvideo", "-pix_fmt", "yuv420p", "-video_size", "1920x1080", "-framerate", "25/1",
            "-i", "file:/out/x.mkv.frames", "-f", "f32le", "-ar", "48000", "-ac", "2", "-i",
            "file:/out/x.mkv.sound", "-map", "0:v", "-map", "1:a", "-t", "24.000000" }));
    EXPECT_EQ(valueAfter(lossy.encoder, "-c:v"), "libx265");
}
