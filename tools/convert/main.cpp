// reelwick-convert: reads any project file the studio opens, prints it, or writes it as a package for
// another editor. Every failure prints one line and exits non-zero.
#include "timeline_json.h"

#include "core/errors.h"
#include "core/secure_random.h"
#include "interchange/edl.h"
#include "interchange/loss_notes.h"
#include "interchange/package.h"
#include "interchange/project_io.h"
#include "studio/language.h"
#include "render_command.h"
#include "version.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <unistd.h>

using namespace reelwick;
namespace fs = std::filesystem;

namespace {

// The destination names listed here are repeated in parse's message for a missing --to and in
// destinationNamed, whose map decides what is accepted. A new destination has to be added in all
// of them. The render formats are likewise repeated in parse and in renderTimeline.
const char* const usage = R"(Usage: reelwick-convert show FILE [--media DIR] [--fps F]
  or:  reelwick-convert pack FILE --to native|premiere|resolve|capcut|shotcut|kdenlive|otio|otioz|edl OUT [--timeline N] [--media DIR] [--fps F]
  or:  reelwick-convert render FILE OUT --format hevc|av1|ffv1|flac [--short-side N] [--fps F] [--quality high|normal] [--timeline N] [--media DIR]

Reads any project file the studio opens, prints its timelines, writes them as a package for another
editor, or renders them to a video file.

FILE is a .reelwick package, a ZIP exported for another editor, a Final Cut Pro 7 XML file, a
CapCut Desktop draft (draft_info.json / draft_content.json), a Shotcut or Kdenlive project (.mlt,
.kdenlive), an OpenTimelineIO file (.otio, .otioz) or a CMX 3600 EDL (.edl).

Commands:
  show          print the timelines read from FILE as one JSON array
  pack          write the timeline as a package for another editor at OUT
  render        render the timeline to a video file at OUT (Ctrl-C cancels and leaves OUT untouched)

Options:
  --to FORMAT   the editor to pack for: native (a .reelwick package), premiere, resolve, capcut,
                shotcut (a ZIP of an .mlt project and its media), kdenlive (a ZIP of a
                .kdenlive document and its media),
                otio (an OpenTimelineIO file naming the media where they are) or otioz (an
                OpenTimelineIO bundle with the media) or edl (a CMX 3600 list; a ZIP of one
                list per track when the timeline has more than one video or two audio tracks)
  --format F    the render's codec and container: hevc (MP4), av1 (WebM), ffv1 (lossless MKV) or flac (the sound alone)
  --short-side N
                the render's short side in pixels (default: the timeline's own size)
  --fps F       the frame rate of an EDL that does not say its own (drop-frame lists are 29.97);
                for render, also the render's frame rate, from 1 to 240 (default: the
                timeline's own rate)
  --quality Q   high (the default) or normal
  --timeline N  the timeline to use when FILE holds several (1 = the first, the default)
  --media DIR   look for media the file does not carry in DIR, by file name
  --strict      for show and pack: exit with status 3 when anything could not be carried (each
                loss is named on standard error either way)
  --help        print this help and exit
  --version     print the version and exit
)";

// A mistake in the command line, as opposed to a failure while working. main catches it ahead of
// std::exception, from which it also descends, and answers with status 2 and a pointer to --help
// instead of status 1.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What parse made of the command line. After parse returns, "to" is set for pack and "format" for
// render, so the later code dereferences them without a check. "output" stays empty for show, and
// "timeline" counts from 1.
struct Options {
    std::string command;
    std::string input;
    std::string output;
    std::optional<std::string> to;
    std::optional<std::string> mediaFolder;
    int timeline = 1;
    std::optional<std::string> format;
    std::optional<std::int64_t> shortSide;
    std::optional<double> fps;
    bool quality = true;
    bool strict = false;
};

Options parse(const QStringList& arguments)
{
    Options options;
    std::vector<std::string> positional;
    for (int i = 1; i < arguments.size(); ++i) {
        const std::string argument = arguments[i].toStdString();
        // Takes the next argument by advancing the loop's own index, so that the loop does not see
        // the value again as an option or a positional word. The value is taken as it stands, even
        // when it begins with "--".
        auto value = [&]() -> std::string {
            if (i + 1 >= arguments.size()) throw UsageError(argument + " needs a value");
            return arguments[++i].toStdString();
        };
        if (argument == "--media")
            options.mediaFolder = value();
        else if (argument == "--strict")
            options.strict = true;
        else if (argument == "--to")
            options.to = value();
        else if (argument == "--format")
            options.format = value();
        else if (argument == "--short-side") {
            bool ok = false;
            options.shortSide = QString::fromStdString(value()).toLongLong(&ok);
            if (!ok || *options.shortSide < 1) throw UsageError("--short-side takes a number of pixels");
        } else if (argument == "--fps") {
            bool ok = false;
            options.fps = QString::fromStdString(value()).toDouble(&ok);
            if (!ok || !(*options.fps >= 1 && *options.fps <= 240))
                throw UsageError("--fps takes a frame rate from 1 to 240");
        } else if (argument == "--quality") {
            std::string quality = value();
            if (quality != "high" && quality != "normal") throw UsageError("--quality takes high or normal");
            options.quality = quality == "high";
        } else if (argument == "--timeline") {
            bool ok = false;
            options.timeline = QString::fromStdString(value()).toInt(&ok);
            // Just the lower bound can be judged here. Whether the file holds that many timelines
            // is known after reading it, and chosenTimeline checks that.
            if (!ok || options.timeline < 1) throw UsageError("--timeline takes a number from 1");
        } else if (argument.rfind("--", 0) == 0)
            throw UsageError("unknown option " + argument);
        else
            positional.push_back(argument);
    }
    if (positional.empty()) throw UsageError("no command given");
    options.command = positional[0];
    // Each branch checks the number of words before anything reads positional[1] or positional[2].
    // The names given to --to and --format are tested for presence alone; destinationNamed and
    // renderTimeline judge them once FILE has been read.
    if (options.command == "show") {
        if (positional.size() != 2) throw UsageError("show takes one FILE");
        if (options.to) throw UsageError("--to belongs to pack");
    } else if (options.command == "pack") {
        if (positional.size() != 3) throw UsageError("pack takes FILE and OUT");
        if (!options.to) throw UsageError("pack needs --to native|premiere|resolve|capcut|shotcut|kdenlive|otio|otioz|edl");
        options.output = positional[2];
    } else if (options.command == "render") {
        if (positional.size() != 3) throw UsageError("render takes FILE and OUT");
        if (!options.format) throw UsageError("render needs --format hevc|av1|ffv1|flac");
        options.output = positional[2];
    } else {
        throw UsageError("unknown command " + options.command);
    }
    options.input = positional[1];
    return options;
}

Destination destinationNamed(const std::string& name)
{
    static const std::map<std::string, Destination> names { { "native", Destination::native },
        { "premiere", Destination::premiere }, { "resolve", Destination::resolve },
        { "capcut", Destination::capcut }, { "otio", Destination::otio }, { "otioz", Destination::otioz },
        { "edl", Destination::edl }, { "shotcut", Destination::shotcut }, { "kdenlive", Destination::kdenlive } };
    // Names match exactly, including case. An unknown one is a usage error, so it ends with status
    // 2 like the mistakes parse finds.
    auto found = names.find(name);
    if (found == names.end()) throw UsageError("--to takes native, premiere, resolve, capcut, shotcut, kdenlive, otio, otioz or edl");
    return found->second;
}

// Media the file did not carry, looked up by file name in the given folder.
void locateMedia(std::vector<EditTimeline>& timelines, const fs::path& folder)
{
    // The path is written through the reference into the medium itself, so the shots that use the
    // medium see it without being touched. Media that already have a file are left as they are.
    for (EditTimeline& timeline : timelines)
        for (const MediumRef& medium : timeline.allMedia()) {
            if (medium->file) continue;
            // The medium's name is tried before its path, and the first that exists in the folder
            // wins. If neither does, the medium stays without a file, which is no error here.
            for (const std::string& name : { fileName(medium->name), fileName(medium->path) }) {
                fs::path candidate = folder / name;
                std::error_code error;
                // The error_code form makes a missing or unreadable candidate count as not found,
                // where the other form could throw and end the whole run. An empty name gives the
                // folder itself, which is no regular file and so does not match.
                if (fs::is_regular_file(candidate, error)) {
                    medium->file = fs::absolute(candidate).string();
                    break;
                }
            }
        }
}

// The partial package of a pack in progress, removed if the user interrupts.
char interruptedTemporary[4096];

// Runs inside a signal, so it keeps to unlink and _exit, which are allowed there, and reads the
// path from a fixed array that needs no allocation. The status is the customary 128 + 2 for
// SIGINT, and SIGTERM gets the same one.
void onInterrupt(int)
{
    // An empty string means that no package is in progress.
    if (interruptedTemporary[0]) ::unlink(interruptedTemporary);
    ::_exit(130);
}

const EditTimeline& chosenTimeline(const Options& options, const std::vector<EditTimeline>& timelines)
{
    // With two timelines, --timeline 2 picks index 1 and --timeline 3 is refused. An empty list is
    // refused for any number, since parse lets nothing below 1 through. The result points into the
    // caller's vector, which has to outlive it.
    if (std::size_t(options.timeline) > timelines.size())
        throw UsageError("the file holds " + std::to_string(timelines.size()) + " timeline(s)");
    return timelines[std::size_t(options.timeline - 1)];
}

int render(const Options& options, const EditTimeline& timeline)
{
    // Filled by position, so the order must match the fields of RenderOptions. The format is set
    // because parse demands it for render.
    convert::RenderOptions render { *options.format, options.output, options.shortSide, options.fps,
        options.quality };
    try {
        return convert::renderTimeline(timeline, render);
    } catch (const std::invalid_argument& error) {
        // renderTimeline reports an unknown format name as invalid_argument. Turning it into a
        // usage error gives it status 2 and the pointer to --help.
        throw UsageError(error.what());
    }
}

// A list or a loose OpenTimelineIO file names its media where they lie. Media that FILE carried lie in
// the extraction folder, which goes away: they are copied into "<OUT name> Media" beside OUT first.
void keepCarriedMedia(const EditTimeline& timeline, const fs::path& extraction, const fs::path& output)
{
    const fs::path folder = output.parent_path() / (output.stem().string() + " Media");
    // Joining an empty name adds a closing separator. Without it, the prefix test below would take
    // files in "/tmp/ab" for files in "/tmp/a".
    const std::string inside = (extraction / "").string();
    for (const MediumRef& medium : timeline.media()) {
        // Media that lie elsewhere, such as those found through --media, outlive the run and keep
        // their place.
        if (!medium->file || medium->file->rfind(inside, 0) != 0) continue;
        // Created inside the loop so that a timeline with nothing to copy makes no folder.
        // Repeating the call for later media does no harm.
        fs::create_directories(folder);
        fs::path target = folder / fileName(medium->name);
        // A name already taken, by another medium or by an earlier run, is not overwritten: the
        // prefixes "2-", "3-" and so on are tried until one is free.
        for (int n = 2; fs::exists(target); ++n)
            target = folder / fittedFileName(std::to_string(n) + "-", fileName(medium->name));
        fs::copy_file(*medium->file, target);
        // The medium now names its copy, so the package written afterwards points at a file that
        // remains when the extraction folder is gone.
        medium->file = target.string();
    }
    if (fs::exists(folder)) std::fprintf(stderr, "Media copied to %s\n", folder.c_str());
}

// The status of a show or pack with --strict that could not carry everything.
constexpr int lossyStatus = 3;

// Prints each note on a line of standard error; whether there were any.
bool printNotes(const QStringList& notes)
{
    for (const QString& note : notes)
        std::fprintf(stderr, "%s\n", note.toStdString().c_str());
    return !notes.isEmpty();
}

// Writes the package under a temporary name beside OUT and renames it when complete, so a failure
// or an interrupt leaves an existing OUT as it was. It returns 0 or throws. The extraction folder
// must still exist, because media may be read from it.
int pack(const Options& options, const EditTimeline& timeline, const fs::path& extraction)
{
    Destination destination = destinationNamed(*options.to);
    // Made absolute so that a bare file name also has a parent folder, on which the media folder
    // and the temporary name are built.
    fs::path output = fs::absolute(options.output);
    // Lists that one EDL cannot hold are a ZIP, and are named so.
    if (destination == Destination::edl && !fitsOneEdl(timeline) && output.extension() == ".edl") {
        output.replace_extension(".zip");
        std::fprintf(stderr, "Writing %s: the timeline needs one list per track\n", output.filename().c_str());
    }
    if (!carriesMedia(destination)) keepCarriedMedia(timeline, extraction, output);
    // It sits in OUT's own folder because a rename cannot cross file systems. The random part
    // keeps two runs with the same OUT from writing to one file.
    const fs::path temporary
        = output.parent_path() / ("." + output.filename().string() + "." + secureRandomHex(8) + ".part");
    // The path is stored before the handlers are installed, so a signal that reaches them finds
    // the complete name.
    std::snprintf(interruptedTemporary, sizeof interruptedTemporary, "%s", temporary.c_str());
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);

    if (destination == Destination::edl && !fitsOneEdl(timeline))
        std::fprintf(stderr, "%s\n", tr(QString::fromUtf8(edlLanesWarning)).toStdString().c_str());
    printNotes(lossNotes(savingLosses(timeline, destination)));
    const bool terminal = ::isatty(STDERR_FILENO);
    int shown = -1;
    auto progress = [&](double share) {
        int percent = int(share * 100);
        // Called far more often than the number changes, so a repeated percentage is dropped:
        // 0.421 and 0.428 both give 42. Starting from -1 lets 0% be printed. When standard error
        // is not a terminal, nothing is shown.
        if (!terminal || percent == shown) return;
        shown = percent;
        std::fprintf(stderr, "\rPacking %s… %3d%%", output.filename().c_str(), percent);
    };
    try {
        writePackage(timeline, destination, temporary, progress);
        fs::rename(temporary, output);
    } catch (...) {
        // A failed removal must not replace the exception being handled, which holds the real
        // reason. The line break then ends the progress line, so that main's message starts on a
        // line of its own.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        if (terminal && shown >= 0) std::fprintf(stderr, "\n");
        throw;
    }
    // The temporary name no longer exists after the rename, so the handler has nothing left to
    // remove.
    interruptedTemporary[0] = 0;
    if (terminal && shown >= 0) std::fprintf(stderr, "\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Reelwick"));
    QCoreApplication::setApplicationName(QStringLiteral("Reelwick Studio"));
    const QStringList arguments = QCoreApplication::arguments();
    // Looked for before parse, so that help and version work at any position and beside arguments
    // that parse would refuse.
    if (arguments.contains("--help") || arguments.contains("-h")) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (arguments.contains("--version")) {
        std::printf("reelwick-convert %s\n", version);
        return 0;
    }
    // Messages follow the interface language of the studio's profile; nothing is written.
    try {
        // An unreadable profile is no reason to stop, since it is read here for the language of
        // messages.
        profile().readFile();
    } catch (const std::exception&) {
    }
    profile().systemChanged();

    try {
        Options options = parse(arguments);
        // Holds what readPackage unpacks and is deleted when this block is left, by return or by
        // exception. Whatever needs the carried media has to finish inside it.
        QTemporaryDir extraction;
        if (!extraction.isValid()) throw FileSystemError("no temporary folder", "");
        std::vector<EditTimeline> timelines
            = readPackage(options.input, extraction.path().toStdString(), ReadOptions { options.fps });
        // Done before the commands part ways, so show also reports the media found in the folder
        // as present.
        if (options.mediaFolder) locateMedia(timelines, *options.mediaFolder);
        if (options.command == "render") return render(options, chosenTimeline(options, timelines));
        if (options.command == "pack") {
            const EditTimeline& timeline = chosenTimeline(options, timelines);
            // Named once the package is written: a failure prints its one line alone.
            const int status = pack(options, timeline, extraction.path().toStdString());
            const bool lost = printNotes(timelineNotes(timeline));
            return status == 0 && lost && options.strict ? lossyStatus : status;
        }
        // An array even for a single timeline, so scripts can read one shape. It goes to standard
        // output while the notes go to standard error, which keeps the JSON parseable.
        Json out = Json::array();
        bool lost = false;
        for (const EditTimeline& timeline : timelines) {
            out.push_back(convert::describe(timeline));
            // printNotes stands on the left because || skips its right side once the left is true.
            // The other way round, the notes of later timelines would be lost after the first
            // loss.
            lost = printNotes(timelineNotes(timeline)) || lost;
        }
        std::printf("%s\n", writeJson(out).c_str());
        return lost && options.strict ? lossyStatus : 0;
    } catch (const UsageError& error) {
        std::fprintf(stderr, "reelwick-convert: %s (see --help)\n", error.what());
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", readableError(error).toStdString().c_str());
        return 1;
    }
}
