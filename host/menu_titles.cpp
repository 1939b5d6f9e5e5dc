/*
 * Translates the menu bar by looking up each action's object name in a fixed table. localizeMenu
 * turns the language code into a column through languageIndex, then walks the menu tree and
 * replaces the titles it finds a row for. Because the lookup uses the object name and not the
 * shown text, the language can be switched any number of times, from any language to any other.
 * The table's column order and the numbers in languageIndex must change together.
 */
#include "menu_titles.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace reelwick::host {

// Returns a reference to one table, built on the first call and kept until the program ends.
// Callers may hold references to its titles, and localizeMenu compares iterators from two separate
// calls, which works because both calls give the same object.
const QHash<QString, std::array<QString, 4>>& menuTitles()
{
    // Columns: en, ru, de, zh. One row per menu item identifier, in menu order.
    static const QHash<QString, std::array<QString, 4>> titles = [] {
        // The rows are plain literals, turned into QStrings once below. A row whose identifier no
        // action carries does no harm: buildMenus creates no "services" item, so that row is not
        // looked up.
        static const struct {
            // Must equal the object name set in buildMenus, letter for letter. A mismatch raises
            // no error; the item just keeps its English title.
            const char* id;
            // The columns are addressed by position. A row with fewer than four titles would still
            // compile and leave null pointers at the end, which become empty menu titles.
            std::array<const char*, 4> titles;
        } rows[] = {
            { "about",
                { "About Reelwick Studio", "О программе Reelwick Studio", "Über Reelwick Studio",
                    "关于 Reelwick Studio" } },
            { "settings", { "Settings…", "Настройки…", "Einstellungen…", "设置…" } },
            { "services", { "Services", "Службы", "Dienste", "服务" } },
            { "hide",
                { "Hide Reelwick Studio", "Скрыть Reelwick Studio", "Reelwick Studio ausblenden",
                    "隐藏 Reelwick Studio" } },
            { "hideOthers", { "Hide Others", "Скрыть остальные", "Andere ausblenden", "隐藏其他" } },
            { "showAll", { "Show All", "Показать все", "Alle einblenden", "全部显示" } },
            { "quit",
                { "Quit Reelwick Studio", "Завершить Reelwick Studio", "Reelwick Studio beenden",
                    "退出 Reelwick Studio" } },
            { "editMenu", { "Edit", "Правка", "Bearbeiten", "编辑" } },
            { "undo", { "Undo", "Отменить", "Widerrufen", "撤销" } },
            { "redo", { "Redo", "Повторить", "Wiederholen", "重做" } },
            { "cut", { "Cut", "Вырезать", "Ausschneiden", "剪切" } },
            { "copy", { "Copy", "Скопировать", "Kopieren", "拷贝" } },
            { "paste", { "Paste", "Вставить", "Einsetzen", "粘贴" } },
            { "pasteAndMatchStyle",
                { "Paste and Match Style", "Вставить в текущем стиле", "Einsetzen und Stil anpassen",
                    "粘贴并匹配样式" } },
            { "delete", { "Delete", "Удалить", "Löschen", "删除" } },
            { "selectAll", { "Select All", "Выбрать всё", "Alles auswählen", "全选" } },
            { "findMenu", { "Find", "Поиск", "Suchen", "查找" } },
            { "find", { "Find…", "Найти…", "Suchen…", "查找…" } },
            { "findAndReplace",
                { "Find and Replace…", "Найти и заменить…", "Suchen und Ersetzen…", "查找与替换…" } },
            { "findNext", { "Find Next", "Найти далее", "Weitersuchen", "查找下一个" } },
            { "findPrevious", { "Find Previous", "Найти ранее", "Rückwärts suchen", "查找上一个" } },
            { "useSelectionForFind",
                { "Use Selection for Find", "Искать выделенное", "Auswahl suchen", "查找所选内容" } },
            { "jumpToSelection",
                { "Jump to Selection", "Перейти к выделению", "Zur Auswahl springen", "跳到选区" } },
            { "spellingMenu",
                { "Spelling and Grammar", "Правописание и грамматика", "Rechtschreibung und Grammatik",
                    "拼写和语法" } },
            { "showSpelling",
                { "Show Spelling and Grammar", "Показать правописание и грамматику",
                    "Rechtschreibung und Grammatik einblenden", "显示拼写和语法" } },
            { "checkDocument",
                { "Check Document Now", "Проверить документ", "Dokument jetzt prüfen", "立即检查文稿" } },
            { "checkSpellingWhileTyping",
                { "Check Spelling While Typing", "Проверять правописание при вводе",
                    "Rechtschreibung während der Eingabe prüfen", "输入时检查拼写" } },
            { "checkGrammar",
                { "Check Grammar With Spelling", "Проверять грамматику",
                    "Grammatik zusammen mit Rechtschreibung prüfen", "同时检查语法" } },
            { "correctSpelling",
                { "Correct Spelling Automatically", "Исправлять ошибки автоматически",
                    "Rechtschreibung automatisch korrigieren", "自动纠正拼写" } },
            { "substitutionsMenu", { "Substitutions", "Подстановки", "Ersetzungen", "替换" } },
            { "showSubstitutions",
                { "Show Substitutions", "Показать подстановки", "Ersetzungen einblenden", "显示替换" } },
            { "smartCopyPaste",
                { "Smart Copy/Paste", "Смарт-копирование и вставка", "Intelligentes Kopieren und Einsetzen",
                    "智能拷贝与粘贴" } },
            { "smartQuotes",
                { "Smart Quotes", "Смарт-кавычки", "Typografische Anführungszeichen", "智能引号" } },
            { "smartDashes", { "Smart Dashes", "Смарт-тире", "Intelligente Bindestriche", "智能破折号" } },
            { "smartLinks", { "Smart Links", "Смарт-ссылки", "Intelligente Links", "智能链接" } },
            { "dataDetectors", { "Data Detectors", "Распознавание данных", "Datenerkennung", "数据检测器" } },
            { "textReplacement", { "Text Replacement", "Замена текста", "Textersetzung", "文本替换" } },
            { "transformationsMenu", { "Transformations", "Преобразования", "Umwandlungen", "转换" } },
            { "upperCase", { "Make Upper Case", "В верхний регистр", "Großschreiben", "转换为大写" } },
            { "lowerCase", { "Make Lower Case", "В нижний регистр", "Kleinschreiben", "转换为小写" } },
            { "capitalize",
                { "Capitalize", "С прописной буквы", "Wortanfänge großschreiben", "首字母大写" } },
            { "speechMenu", { "Speech", "Речь", "Sprachausgabe", "语音" } },
            { "startSpeaking",
                { "Start Speaking", "Начать озвучивание", "Sprachausgabe starten", "开始朗读" } },
            { "stopSpeaking",
                { "Stop Speaking", "Остановить озвучивание", "Sprachausgabe stoppen", "停止朗读" } },
            { "viewMenu", { "View", "Вид", "Darstellung", "显示" } },
            { "enterFullScreen", { "Enter Full Screen", "На весь экран", "Vollbild ein", "进入全屏幕" } },
            { "windowMenu", { "Window", "Окно", "Fenster", "窗口" } },
            { "minimize", { "Minimize", "Свернуть", "Im Dock ablegen", "最小化" } },
            { "zoom", { "Zoom", "Увеличить", "Zoomen", "缩放" } },
            { "bringAllToFront",
                { "Bring All to Front", "Все окна на передний план", "Alle nach vorne bringen",
                    "将全部窗口移到最前" } },
            { "helpMenu", { "Help", "Справка", "Hilfe", "帮助" } },
        };
        // A hash keeps no order, so the menu order of the rows is for the reader and cannot be
        // recovered from the table.
        QHash<QString, std::array<QString, 4>> table;
        for (const auto& row : rows)
            table.insert(QString::fromLatin1(row.id),
                { QString::fromUtf8(row.titles[0]), QString::fromUtf8(row.titles[1]),
                    QString::fromUtf8(row.titles[2]), QString::fromUtf8(row.titles[3]) });
        return table;
    }();
    return titles;
}

// Gives a position from 0 to 3 that localizeMenu uses without a further check, so a new language
// needs a new column as well as a new number. The match is exact and case-sensitive: "de" gives 2,
// while "de-DE" or "DE" falls through to 0, English.
int languageIndex(const QString& code)
{
    if (code == QLatin1String("ru")) return 1;
    if (code == QLatin1String("de")) return 2;
    if (code == QLatin1String("zh")) return 3;
    return 0;
}

// Works through one level of actions and calls itself for submenus, so passing the menu bar's
// actions covers the whole tree. With code "de", the action named "undo" gets column 2,
// "Widerrufen".
void localizeMenu(
    const QList<QAction*>& actions, const QString& code, const std::function<void(QAction*)>& settingsItem)
{
    const int index = languageIndex(code);
    for (QAction* action : actions) {
        // Separators and the unnamed application menu have an empty object name, find no row and
        // keep what they show.
        auto found = menuTitles().constFind(action->objectName());
        if (found != menuTitles().constEnd()) {
            const QString& title = (*found)[std::size_t(index)];
            action->setText(title);
            if (action->menu()) action->menu()->setTitle(title);
            // The callback runs again on each call of localizeMenu, so what it does must bear
            // repetition; MainWindow connects with Qt::UniqueConnection for that reason. It is
            // reached just for an action with a row in the table, so settingsItemId and the
            // "settings" row must stay equal. An empty std::function is skipped, since calling it
            // would throw.
            if (action->objectName() == QLatin1String(settingsItemId) && settingsItem) settingsItem(action);
        }
        // Outside the lookup on purpose: the application menu has no row of its own, yet the
        // Settings and Quit items inside it must be retitled.
        if (action->menu()) localizeMenu(action->menu()->actions(), code, settingsItem);
    }
}

} // namespace reelwick::host
