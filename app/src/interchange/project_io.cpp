#include "interchange/project_io.h"

#include "core/errors.h"
#include "language.h"

namespace reelwick {

const char* const genericFailureMessage = "Не удалось прочитать или записать проект. Проверьте формат и свободное место.";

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
    }
    return { "", "", "" };
}

QString suggestedFileName(const QString& projectName, Destination destination)
{
    QString base = QString::fromStdString(fileName(projectName.toStdString()));
    DestinationInfo info = destinationInfo(destination);
    if (destination == Destination::native) return base + "." + info.extension;
    return base + " - " + info.title + "." + info.extension;
}

namespace {
bool showable(const QString& message)
{
    if (message.isEmpty() || message.size() >= 130 || message.contains('\n') || message.contains('\r')) return false;
    for (QChar c : message)
        if (c.unicode() >= 0x0410 && c.unicode() <= 0x044F) return true;
    return false;
}
} // namespace

QString readableError(const std::exception& error)
{
    if (dynamic_cast<const FormatError*>(&error)) {
        QString message = QString::fromUtf8(error.what());
        if (showable(message)) return tr(message);
    }
    return tr(QString::fromUtf8(genericFailureMessage));
}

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

} // namespace reelwick
