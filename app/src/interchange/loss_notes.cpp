/*
 * Turns the record of what a reader had to leave out into lines for the interface. `timelineNotes`
 * starts from the list that `lossNotes` makes, one line per entry of the tally, and adds the
 * timeline's warnings after it. Both kinds of text go through `tr`; a loss first gets its pattern
 * from `noteOf`, where {0} marks the place of the count. Nothing is kept between calls, and empty
 * input gives an empty list.
 */
#include "interchange/loss_notes.h"

#include "core/texts.h"

namespace reelwick {

namespace {

// A count after a label reads in every language without plural forms.
const char* noteOf(Loss loss)
{
    switch (loss) {
    case Loss::title:
        return "Титры: {0}";
    case Loss::transition:
        return "Переходы (показаны склейкой): {0}";
    case Loss::wipe:
        return "Шторки и другие переходы (идут как наплыв): {0}";
    case Loss::fade:
        return "Затемнения и нарастания звука (клип идёт на своём уровне): {0}";
    case Loss::effect:
        return "Эффекты и фильтры: {0}";
    case Loss::volumeKeyframes:
        return "Ключевые кадры громкости (оставлен первый уровень): {0}";
    case Loss::animation:
        return "Анимация по ключевым кадрам: {0}";
    case Loss::speedChange:
        return "Переменная скорость, реверс и стоп-кадры: {0}";
    case Loss::layeredSequence:
        return "Вложенные последовательности из нескольких дорожек: {0}";
    case Loss::unreadableClip:
        return "Клипы неизвестного вида (их место сохранено): {0}";
    case Loss::hiddenClip:
        return "Скрытые клипы: {0}";
    case Loss::marker:
        return "Маркеры: {0}";
    case Loss::movedOverlap:
        return "Перекрывающиеся клипы перенесены на отдельные дорожки: {0}";
    }
    // Reached by a value that matches no case, which then gets the general note for effects.
    return "Эффекты и фильтры: {0}";
}

} // namespace

QStringList lossNotes(const LossTally& losses)
{
    QStringList notes;
    for (const auto& [loss, count] : losses)
        notes << tr(QString::fromUtf8(noteOf(loss)), { QVariant::fromValue(qlonglong(count)) });
    return notes;
}

QStringList timelineNotes(const EditTimeline& timeline)
{
    QStringList notes = lossNotes(timeline.losses);
    for (const std::string& text : timeline.warnings)
        notes << tr(QString::fromStdString(text));
    return notes;
}

} // namespace reelwick
