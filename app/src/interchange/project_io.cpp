/*
 * Takes a project out to other programs and turns failures into text for the user. A format picked
 * in chooseFormat goes to saveExchange, which packs a private copy of the timeline in a staging
 * folder and renames the result to the chosen place. Names and extensions all derive from
 * destinationInfo, with one exception for cut lists that need a ZIP. fromMovie supplies a timeline
 * when there is only a movie and its edit, rendering into a folder of the caller's, such as one
 * from projectTemp, whatever other editors would not get as data.
 */
#include "interchange/project_io.h"

#include "core/errors.h"
#include "model/edit_files.h"
#include "interchange/edl.h"
#include "interchange/project_packages.h"
#include "platform/staging.h"
#include "core/texts.h"
#include "platform/dialogs.h"
#include "platform/file_panels.h"
#include "platform/messenger.h"
#include "platform/video_player.h"
#include "platform/worker.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>

namespace reelwick {

const char* const genericFailureMessage
    = "Не удалось прочитать или записать проект. Проверьте формат и свободное место.";

// The switch has no default, so a compiler that checks enumerations can point out a destination
// added without a row here. The empty strings after it serve only a value outside the enumeration.
DestinationInfo destinationInfo(Destination destination)
{
    switch (destination) {
    case Destination::native:
        return { "Reelwick Studio", "Единый файл .reelwick со всеми медиа", "reelwick" };
    case Destination::premiere:
        return { "Adobe Premiere Pro", "Final Cut Pro 7 XML + Media", "zip" };
    case Destination::resolve:
        return { "DaVinci Resolve", "Final Cut Pro 7 XML + Media", "zip" };
    case Destination::capcut:
        return { "CapCut Desktop", "CapCut Desktop draft + Media", "zip" };
    case Destination::otio:
        return { "OpenTimelineIO", "OTIO (.otio)", "otio" };
    case Destination::otioz:
        return { "OpenTimelineIO + Media", "OTIO + Media (.otioz)", "otioz" };
    case Destination::edl:
        return { "CMX 3600 EDL", "EDL (.edl)", "edl" };
    case Destination::shotcut:
        return { "Shotcut", "MLT XML + Media", "zip" };
    case Destination::kdenlive:
        return { "Kdenlive", "Kdenlive + Media", "zip" };
    }
    return { "", "", "" };
}

// The EDL answer depends on the content, so ask with the same timeline that will be packed;
// otherwise a ZIP could end up under the name of a plain list.
const char* fileExtension(const EditTimeline& timeline, Destination destination)
{
    // Lists that one EDL cannot hold go out as a ZIP of one list per lane.
    if (destination == Destination::edl && !fitsOneEdl(timeline)) return "zip";
    return destinationInfo(destination).extension;
}

// The suffix is measured in bytes and taken off the limit first. For Premiere it is " - Adobe
// Premiere Pro.zip", 25 bytes, and the project name is fitted into fileNameLimit minus 25. Native
// files carry no title, only ".reelwick".
QString suggestedFileName(const QString& projectName, Destination destination, const char* extension)
{
    const DestinationInfo info = destinationInfo(destination);
    if (!extension) extension = info.extension;
    const std::string suffix = destination == Destination::native
        ? std::string(".") + extension
        : std::string(" - ") + info.title + "." + extension;
    // The whole name must fit the file system, so a long project name gives way, not the suffix.
    const std::string base
        = fittedFileName("", fileName(projectName.toStdString()), fileNameLimit - suffix.size());
    return QString::fromStdString(base + suffix);
}

namespace {
// The size counts UTF-16 units, so 129 is the longest that passes. An empty message, as a
// FormatError thrown without text has, fails here and leads to the generic line.
bool showable(const QString& message)
{
    if (message.isEmpty() || message.size() >= 130 || message.contains('\n') || message.contains('\r'))
        return false;
    // One letter from А to я is enough, so a Russian sentence may hold Latin names. Ё and ё lie
    // outside this range and do not count by themselves.
    for (QChar c : message)
        if (c.unicode() >= 0x0410 && c.unicode() <= 0x044F) return true;
    return false;
}
} // namespace

// The check runs on the Russian source text, before tr: a translation need not contain Cyrillic
// letters and would fail it.
QString readableError(const std::exception& error)
{
    if (dynamic_cast<const FormatError*>(&error)) {
        QString message = QString::fromUtf8(error.what());
        if (showable(message)) return tr(message);
    }
    return tr(QString::fromUtf8(genericFailureMessage));
}

// Rethrowing is the way to get the type back out of the pointer. A null pointer, or something
// thrown that is not a std::exception, falls through to the generic line.
QString readableError(std::exception_ptr error)
{
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return readableError(failure);
    } catch (...) {
    }
    return tr(QString::fromUtf8(genericFailureMessage));
}

QCoro::Task<std::optional<Destination>> chooseFormat(Dialogs& dialogs, QStringList notes, bool carryingMedia)
{
    QStringList shown;
    for (const QString& note : notes)
        shown << tr(note);
    QList<ListEntry> entries;
    std::vector<Destination> all;
    // This order is the order on screen. `entries` is built from `all` one for one, so the chosen
    // index is valid for both; filter here and not in the second loop.
    for (Destination destination : { Destination::native, Destination::premiere, Destination::resolve,
             Destination::capcut, Destination::shotcut, Destination::kdenlive, Destination::otio, Destination::otioz, Destination::edl })
        if (!carryingMedia || carriesMedia(destination)) all.push_back(destination);
    for (Destination destination : all) {
        const DestinationInfo info = destinationInfo(destination);
        entries.append({ QString::fromUtf8(info.title), tr(QString::fromUtf8(info.subtitle)) });
    }
    const QString title = tr(QStringLiteral("Сохранить проект как…"));
    auto chosen = co_await dialogs.chooseFromList(title, shown, entries);
    if (!chosen || *chosen < 0 || std::size_t(*chosen) >= all.size()) co_return std::nullopt;
    co_return all[*chosen];
}

QCoro::Task<bool> saveExchange(
    FilePanels& panels, Messenger& messenger, const EditTimeline& timeline, Destination destination)
{
    // Taken before the first suspension: the project can change while the panel is open, and the
    // name, the extension and the package must describe the same state. The caller's reference is
    // not used after this line.
    auto copy = std::make_shared<const EditTimeline>(timeline.clone());
    const DestinationInfo info = destinationInfo(destination);
    const char* fileType = fileExtension(*copy, destination);
    const QString suggested = suggestedFileName(QString::fromStdString(copy->name), destination, fileType);
    const QString label = QString::fromUtf8(info.title);
    const QString extension = QString::fromLatin1(fileType);
    auto chosen = co_await panels.save(suggested, label, extension);
    if (!chosen) co_return false;
    const QString target = *chosen;
    const QString staging = co_await macExportDirectory(messenger, target);
    // A coroutine cannot co_await inside a catch handler, so the failure is kept, the staging
    // folder is removed on the worker, and only then is the failure thrown again.
    std::exception_ptr failure;
    try {
        const QString package = QDir(staging).filePath(QStringLiteral("project.zip"));
        co_await packProject(*copy, destination, package);
        // The target appears in one step, so a failed packing leaves a file already there
        // untouched. std::rename does not work across file systems, so the staging folder has to
        // lie on the target's volume.
        if (std::rename(QFile::encodeName(package).constData(), QFile::encodeName(target).constData()) != 0)
            throw FileSystemError("cannot move the package into place", target.toStdString());
    } catch (...) {
        failure = std::current_exception();
    }
    auto remove = [staging] { QDir(staging).removeRecursively(); };
    co_await onWorker(std::move(remove));
    if (failure) std::rethrow_exception(failure);
    co_return true;
}

QCoro::Task<double> sourceFps(Messenger& messenger, QString file)
{
    const QString& channel = channels::movieEditor;
    const QString method = QStringLiteral("frameRate");
    try {
        Value answer = co_await messenger.call(Side::Host, channel, method, Value(file));
        // The host may answer with a real or an integer, and both are taken. 29.97 and 25 pass; 0,
        // 1000 or an infinite value end at the fallback of 30, as do the two caught errors. Other
        // exceptions go on to the caller.
        std::optional<double> rate;
        if (const auto* real = answer.asReal()) rate = *real;
        if (const auto* integer = answer.asInt()) rate = double(*integer);
        if (rate && std::isfinite(*rate) && *rate >= 1 && *rate <= 240) co_return *rate;
    } catch (const NotImplementedError&) {
    } catch (const PlatformError&) {
    }
    co_return 30.0;
}

QCoro::Task<EditTimeline> fromMovie(Messenger& messenger, QString name, QString movie, MovieEditRef edit,
    QString folder, Destination destination)
{
    std::int64_t duration = 0;
    QSize picture;
    {
        // The player lives only while the movie is measured.
        auto player = std::make_unique<VideoPlayer>();
        co_await player->open(movie);
        // The edit counts in units a thousand times coarser than the player and the timeline. A
        // player duration of 10000999 becomes 10000 here and 10000000 in the medium, so the
        // remainder is dropped.
        duration = player->duration() / 1000;
        picture = player->pictureSize();
    }
    if (!edit) edit = MovieEdit::original(duration);
    const double fps = co_await sourceFps(messenger, movie);

    EditTimeline timeline(name.toStdString(), fps, picture.width(), picture.height(), { Lane { false, {} } });
    QString source = movie;
    // A native project keeps the grade as data. For the others the whole movie is rendered once
    // and `source` moves to the result, so the master and every retimed cut read graded pictures.
    // The single cut runs to the full duration, which keeps the edit's positions valid in the
    // graded copy.
    if (destination == Destination::native) {
        timeline.grade = edit->grade();
    } else if (!edit->grade().isNeutral()) {
        auto whole = std::make_shared<Cut>();
        whole->b = duration;
        auto graded
            = std::make_shared<const MovieEdit>(duration, std::vector<CutRef> { whole }, edit->grade());
        const QString target = QDir(folder).filePath(QStringLiteral("graded.mp4"));
        co_await renderEdit(messenger, graded, source, target);
        source = target;
    }
    auto master = std::make_shared<Medium>();
    master->path = "master";
    master->name = "Master.mp4";
    master->duration = duration * 1000;
    master->width = timeline.width;
    master->height = timeline.height;
    master->fps = fps;
    master->file = source.toStdString();

    std::int64_t position = 0;
    for (std::size_t i = 0; i < edit->cuts().size(); ++i) {
        const Cut& cut = *edit->cuts()[i];
        // A cut that reaches the edit's own end is stretched or shortened to the measured end.
        // With an edit of 10000 and a movie of 10040, a last cut ending at 10000 ends at 10040.
        // Other ends are only limited to the movie, and a cut left without length is refused
        // below.
        const std::int64_t end
            = std::clamp<std::int64_t>(cut.b == edit->duration() ? duration : cut.b, 0, duration);
        const std::int64_t start = cut.a;
        if (start >= end) throw FormatError(invalidTimelineMessage);
        const std::int64_t sourceLength = (end - start) * 1000;
        // 4000 units of movie at speed 2 give a sourceLength of 4000000 and a length of 2000000.
        // In a native project the shot keeps both numbers, and their ratio is the speed.
        const std::int64_t length = std::llround(double(sourceLength) / cut.speed);
        Shot shot { master, position, length, start * 1000, sourceLength, 1, cut.muted ? 0.0 : 1.0 };
        if (cut.speed != 1.0 && destination != Destination::native) {
            // Other editors get the speed burned in.
            auto retimedCut = std::make_shared<Cut>(cut);
            retimedCut->a = start;
            retimedCut->b = end;
            // The shot above already carries the muting, so the rendered file keeps its sound.
            retimedCut->muted = false;
            // No grade is passed, because `source` is already the graded copy; passing it would
            // apply the grade twice.
            auto retimed = std::make_shared<const MovieEdit>(duration, std::vector<CutRef> { retimedCut });
            const QString target = QDir(folder).filePath(QStringLiteral("retime-%1.mp4").arg(i));
            co_await renderEdit(messenger, retimed, source, target);
            auto medium = std::make_shared<Medium>();
            medium->path = "retime-" + std::to_string(i);
            medium->name = "Retime-" + std::to_string(i + 1) + ".mp4";
            medium->duration = length;
            medium->width = timeline.width;
            medium->height = timeline.height;
            medium->fps = fps;
            medium->file = target.toStdString();
            // The rendered file holds just this cut at its final speed, so the shot starts at 0
            // and its span equals its length. Leaving the old start or span would retime it again.
            shot.medium = medium;
            shot.source = 0;
            shot.span = length;
        }
        timeline.lanes[0].shots.push_back(std::move(shot));
        // Adding the rounded length, the same one the shot got, keeps the shots back to back
        // without gaps or overlaps.
        position += length;
    }
    timeline.validate();
    co_return timeline;
}

QString projectTemp()
{
    QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("reelwick-project-XXXXXX")));
    if (!folder.isValid())
        throw FileSystemError("cannot create a temporary folder", QDir::tempPath().toStdString());
    // QTemporaryDir deletes its folder when it is destroyed, which would happen on return.
    folder.setAutoRemove(false);
    return folder.path();
}

} // namespace reelwick
