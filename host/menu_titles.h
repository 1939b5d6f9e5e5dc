// The titles of the menu bar in the four interface languages, keyed by the fixed identifier (object
// name) each menu item carries, and the retitling of a menu tree.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <array>
#include <functional>

class QAction;

namespace reelwick::host {

inline constexpr const char* settingsItemId = "settings";

// 51 rows; columns en, ru, de, zh.
const QHash<QString, std::array<QString, 4>>& menuTitles();

// The column of a language code; any code not listed selects English.
int languageIndex(const QString& code);

// Retitles every item whose identifier is in the table, and the submenu it opens, recursively.
// `settingsItem` is called for the Settings item so that the caller can wire it.
void localizeMenu(const QList<QAction*>& actions, const QString& code,
    const std::function<void(QAction*)>& settingsItem = {});

} // namespace reelwick::host
