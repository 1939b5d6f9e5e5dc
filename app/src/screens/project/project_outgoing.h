// What leaves the project screen, as plain rules: the notes shown before a save, the message after it,
// and the export an assistant asks for by name.
#pragma once

#include "interchange/package.h"
#include "model/timeline.h"
#include "render/encoders.h"

#include <QString>
#include <QStringList>
#include <variant>

namespace reelwick {

// Stills, sequences and colours other than black that an edit decision list names only by name.
inline const char* const edlByNameNote
    = "В EDL изображения, секвенции и цветные клипы, кроме чёрного, записываются только по имени: {0}.";

// What the timeline holds that some formats leave behind: its own warnings, a grade, lanes turned
// off, more lanes than one edit decision list carries, shots a list names only by name.
QStringList saveNotes(const EditTimeline& timeline);
// The message after a save to `destination`: where to unpack a package that other editors import.
const char* savedMessage(Destination destination);

// The export an assistant names: "hevc", "av1" and "ffv1" render; "reelwick", "premiere", "resolve",
// "otio", "otioz", "edl", "shotcut" and "kdenlive" save; any other text saves for CapCut.
std::variant<RenderFormat, Destination> assistantExport(const QString& format);

} // namespace reelwick
