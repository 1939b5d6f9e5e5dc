// Texts the project screen's files share: an interface text in the chosen language, and seconds as
// shot rows write them.
#pragma once

#include "core/texts.h"

#include <QLocale>
#include <QString>
#include <cstdint>

namespace reelwick::project_texts {

inline const char* const changedMeanwhile = "Проект изменился, пока было открыто окно. Повторите действие.";

inline QString translated(const char* russian)
{
    return reelwick::tr(QString::fromUtf8(russian));
}

// In the interface language's digits and decimal separator ("1,50" in Russian and German).
inline QString seconds(std::int64_t microseconds)
{
    return QLocale().toString(double(microseconds) / 1'000'000, 'f', 2);
}

} // namespace reelwick::project_texts
