// The front end that screens and tools share around project files: what each exchange format is
// called, and the one conversion of any failure into a line for the user.
#pragma once

#include "interchange/package.h"
#include "model/movie_edit.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

namespace reelwick {

class Dialogs;
class FilePanels;
class Messenger;

struct DestinationInfo {
    const char* title; // shown as is
    const char* subtitle; // Russian source text, shown through tr
    const char* extension;
};
DestinationInfo destinationInfo(Destination destination);

// The extension of the file written for `timeline`: the destination's, or "zip" for lists that one
// EDL cannot hold.
const char* fileExtension(const EditTimeline& timeline, Destination destination);

// The suggested file name of a package: "Name.reelwick" or "Name - Adobe Premiere Pro.zip"; with
// `extension` in place of the destination's own.
QString suggestedFileName(const QString& projectName, Destination destination, const char* extension = nullptr);

extern const char* const genericFailureMessage;

// A format error with a short, single-line Russian message is shown translated; every other
// failure shows the generic text.
QString readableError(const std::exception& error);
QString readableError(std::exception_ptr error);

// Asks which exchange format to save to; the notes (translated) are shown above the list. With
// `carryingMedia`, only formats that hold their media are offered: a loose file would name media
// that live no longer than the caller's temporary folder.
QCoro::Task<std::optional<Destination>> chooseFormat(
    Dialogs& dialogs, QStringList notes = {}, bool carryingMedia = false);

// Save panel, staging folder from the host, package written there and renamed into place; the staging
// folder is removed in every case. False when the user dismissed the panel.
QCoro::Task<bool> saveExchange(
    FilePanels& panels, Messenger& messenger, const EditTimeline& timeline, Destination destination);

// The frame rate the host reads from a movie; 30 when it gives none usable or has no media service.
QCoro::Task<double> sourceFps(Messenger& messenger, QString file);

// A timeline of one movie and its edit (the untouched movie without one). For other editors the grade
// and every retimed cut are rendered into `folder` first ("graded.mp4", "retime-N.mp4").
QCoro::Task<EditTimeline> fromMovie(Messenger& messenger, QString name, QString movie, MovieEditRef edit,
    QString folder, Destination destination);

// A new, empty, uniquely named folder in the system's temporary folder; the caller owns it.
QString projectTemp();

} // namespace reelwick
