// The translations of every interface text, keyed by its Russian source exactly as the code writes it.
// Russian needs no table: its texts are shown as written.
#include "core/texts.h"

#include <QHash>
#include <cstddef>

namespace reelwick {

// This constant is also the key of the last row of `rows`, so the notice and its translations
// cannot drift apart: rewording it here changes both at once. Its three translations still have to
// be brought into line by hand. It stands before the table because the row refers to it by name.
// Being const at namespace scope, it is visible to other sources only through the extern
// declaration in the header included above.
const char* const assistantConnectFailed
    = "Не удалось подключить ИИ. Проверьте вход и подключение к интернету.";

namespace {

// One text in its four languages. Rows are filled by position and all columns have the same type,
// so two translations in swapped order compile without complaint and show up in the wrong
// language. A row with too few strings compiles too: the missing columns become null pointers,
// which turn into empty strings in the tables. `translate` finds such an entry and shows nothing,
// where a row left out altogether would have shown the Russian text.
struct Row {
    // The key, compared character by character with the text passed to `translate`, without
    // ignoring case, spaces or punctuation. "Открыть проект" and "Открыть проект…" are therefore
    // two rows, and a key spelled with "е" does not match a call spelled with "ё". A text reworded
    // at its call but not here raises no error: it simply appears in Russian in every language.
    // Texts with arguments are keyed with their placeholders unfilled, as in "Клипов: {0}".
    const char* ru;
    // Placeholders are filled by number and not by position, so a translation may put "{1}" before
    // "{0}" or use one twice. A number the call gives no argument for stays on screen as written,
    // and a number left out here loses that argument silently. Counts mostly follow a colon, as in
    // "Clips: {0}", because nothing in the lookup chooses between singular and plural: the same
    // string serves 1 and 5.
    const char* en;
    // The German texts address the user informally ("Wähle", "Du kannst"), which a new row has to
    // follow to match its neighbours. A translation that equals the English one is still written
    // out, as "In" is for "Вход": the lookup goes from Russian straight to German and has no step
    // through English, so a missing entry would show Russian.
    const char* de;
    // Chinese sometimes needs a distinction the other columns do not show: "Исходное" and
    // "Исходный" are both "Original" in English and German, but "原始" and "原片" here. Rows that look
    // like duplicates in one language are therefore not to be merged without comparing all the
    // columns. As the last column, this is the one left null when a row is a string short.
    const char* zh;
};

// clang-format off
const Row rows[] = {
    { "Вход", "In", "In", "入点" },
    { "Добавить наплыв", "Add dissolve", "Überblendung hinzufügen", "添加叠化" },
    { "Убрать наплыв", "Remove dissolve", "Überblendung entfernen", "移除叠化" },
    { "Появление", "Fade in", "Einblenden", "淡入" },
    { "Затухание", "Fade out", "Ausblenden", "淡出" },
    { "Для наплыва нет запаса: у обоих кадров нет материала за склейкой.", "No room for a dissolve: neither shot has source beyond the cut.", "Kein Platz für eine Überblendung: Keine der beiden Aufnahmen hat Material über den Schnitt hinaus.", "无法添加叠化：两个镜头在剪辑点之外都没有素材。" },
    { "наплыв {0} с", "dissolve {0} s", "Überblendung {0} s", "叠化 {0} 秒" },
    { "появление {0} с", "fade in {0} s", "Einblenden {0} s", "淡入 {0} 秒" },
    { "затухание {0} с", "fade out {0} s", "Ausblenden {0} s", "淡出 {0} 秒" },
    { "Титры: {0}", "Titles: {0}", "Titel: {0}", "字幕：{0}" },
    { "Переходы и затемнения не попадут в проекты CapCut: {0}; в Shotcut и Kdenlive попадут наплывы и затемнения.", "Transitions and fades are left out of CapCut projects: {0}; Shotcut and Kdenlive ones keep dissolves and fades.", "Übergänge und Blenden fehlen in CapCut-Projekten: {0}; Shotcut- und Kdenlive-Projekte behalten Überblendungen und Blenden.", "CapCut 项目中不包含转场和淡入淡出：{0} 个；Shotcut 和 Kdenlive 项目保留叠化和淡入淡出。" },
    { "Шторки и другие переходы (идут как наплыв): {0}", "Wipes and other transitions (played as dissolves): {0}", "Blenden mit Muster und andere Übergänge (als Überblendung gezeigt): {0}", "划像和其他转场（以叠化显示）：{0}" },
    { "Переходы (показаны склейкой): {0}", "Transitions (played as cuts): {0}", "Übergänge (als harter Schnitt gezeigt): {0}", "转场（以硬切显示）：{0}" },
    { "Затемнения и нарастания звука (клип идёт на своём уровне): {0}", "Fades (the clip plays at its own level): {0}", "Blenden (der Clip läuft auf seinem eigenen Pegel): {0}", "淡入淡出（片段按自身电平播放）：{0}" },
    { "Эффекты и фильтры: {0}", "Effects and filters: {0}", "Effekte und Filter: {0}", "效果和滤镜：{0}" },
    { "Ключевые кадры громкости (оставлен первый уровень): {0}", "Volume keyframes (kept at their first level): {0}", "Lautstärke-Keyframes (erster Pegel bleibt): {0}", "音量关键帧（保留第一个电平）：{0}" },
    { "Анимация по ключевым кадрам: {0}", "Keyframed animation: {0}", "Keyframe-Animationen: {0}", "关键帧动画：{0}" },
    { "Переменная скорость, реверс и стоп-кадры: {0}", "Speed ramps, reverse and freeze frames: {0}", "Geschwindigkeitsrampen, Rückwärts und Standbilder: {0}", "变速、倒放和定格：{0}" },
    { "Вложенные последовательности из нескольких дорожек: {0}", "Nested sequences of several tracks: {0}", "Verschachtelte Sequenzen aus mehreren Spuren: {0}", "多轨嵌套序列：{0}" },
    { "Клипы неизвестного вида (их место сохранено): {0}", "Clips of an unknown kind (their time is kept): {0}", "Clips unbekannter Art (ihre Zeit bleibt frei): {0}", "未知类型的片段（保留其时间）：{0}" },
    { "Скрытые клипы: {0}", "Hidden clips: {0}", "Ausgeblendete Clips: {0}", "隐藏的片段：{0}" },
    { "Маркеры: {0}", "Markers: {0}", "Marker: {0}", "标记：{0}" },
    { "Перекрывающиеся клипы перенесены на отдельные дорожки: {0}", "Overlapping clips moved to tracks of their own: {0}", "Überlappende Clips auf eigene Spuren verschoben: {0}", "重叠的片段已移到单独的轨道：{0}" },
    { "Звук выключен", "Muted", "Stumm", "已静音" },
    { "Скрыть дорожку", "Hide track", "Spur ausblenden", "隐藏轨道" },
    { "Показать дорожку", "Show track", "Spur einblenden", "显示轨道" },
    { "Выключить звук дорожки", "Mute track", "Spur stummschalten", "轨道静音" },
    { "Включить звук дорожки", "Unmute track", "Spur-Ton einschalten", "取消轨道静音" },
    { "Выключенные дорожки не попадут в проект CapCut.", "Tracks that are turned off are left out of a CapCut project.", "Ausgeschaltete Spuren fehlen im CapCut-Projekt.", "已关闭的轨道不会包含在 CapCut 项目中。" },
    { "Выход", "Out", "Out", "出点" },
    { "Длительность", "Duration", "Dauer", "时长" },
    { "Вся шкала", "Fit timeline", "Ganze Timeline", "显示整个时间线" },
    { "Таймлайн", "Timeline", "Timeline", "时间线" },
    { "Шкала времени", "Time ruler", "Zeitleiste", "时间标尺" },
    { "MCP ждёт соединения", "MCP is waiting for a connection", "MCP wartet auf eine Verbindung", "MCP 正在等待连接" },
    { "MCP подключён", "MCP connected", "MCP verbunden", "MCP 已连接" },
    { "Premiere Pro и DaVinci Resolve — Final Cut Pro 7 XML. CapCut Desktop — draft_info.json или draft_content.json. Также можно открыть Shotcut и Kdenlive (.mlt, .kdenlive), OpenTimelineIO (.otio, .otioz), CMX 3600 EDL, .reelwick или ZIP из Reelwick Studio.",
      "Premiere Pro and DaVinci Resolve: Final Cut Pro 7 XML. CapCut Desktop: draft_info.json or draft_content.json. You can also open Shotcut and Kdenlive (.mlt, .kdenlive), OpenTimelineIO (.otio, .otioz), a CMX 3600 EDL, a .reelwick file or a ZIP from Reelwick Studio.",
      "Premiere Pro und DaVinci Resolve: Final Cut Pro 7 XML. CapCut Desktop: draft_info.json oder draft_content.json. Du kannst auch Shotcut und Kdenlive (.mlt, .kdenlive), OpenTimelineIO (.otio, .otioz), eine CMX-3600-EDL, eine .reelwick-Datei oder ein ZIP aus Reelwick Studio öffnen.",
      "Premiere Pro 和 DaVinci Resolve：Final Cut Pro 7 XML。CapCut Desktop：draft_info.json 或 draft_content.json。也可以打开 Shotcut 和 Kdenlive（.mlt、.kdenlive）、OpenTimelineIO（.otio、.otioz）、CMX 3600 EDL，以及 Reelwick Studio 的 .reelwick 文件或 ZIP。" },
    { "Этот формат не переносит цветные клипы и секвенции изображений: сохраните проект в формате Reelwick.", "This format can't carry colour clips or image sequences: save the project in the Reelwick format.", "Dieses Format kann keine Farbclips und Bildsequenzen übernehmen: Speichere das Projekt im Reelwick-Format.", "此格式无法携带纯色片段和图像序列：请以 Reelwick 格式保存项目。" },
    { "Видео, изображения и звук", "Videos, pictures and sound", "Videos, Bilder und Ton", "视频、图片和声音" },
    { "Добавить медиа", "Add media", "Medien hinzufügen", "添加媒体" },
    { "В EDL изображения, секвенции и цветные клипы, кроме чёрного, записываются только по имени: {0}.", "An EDL names stills, image sequences and colour clips other than black by name only: {0}.", "Eine EDL nennt Standbilder, Bildsequenzen und Farbclips außer Schwarz nur beim Namen: {0}.", "EDL 只按名称记录静态图片、图像序列和黑色以外的纯色片段：{0} 个。" },
    { "В секвенции «{0}» не найдено кадров: {1} ({2}).", "Frames of the sequence “{0}” were not found: {1} ({2}).", "Bilder der Sequenz „{0}“ wurden nicht gefunden: {1} ({2}).", "序列“{0}”缺少 {1} 帧（{2}）。" },
    { "Только звук, без потерь.", "Sound only, lossless.", "Nur Ton, verlustfrei.", "仅音频，无损。" },
    { "Архив без потерь при кодировании. Файл может быть больше исходного.",
      "Lossless archive. The file may be larger than the original.",
      "Verlustfreies Archiv. Die Datei kann größer als das Original werden.",
      "无损归档。文件可能比原文件更大。" },
    { "Ассистент получит название проекта, имена файлов и таймлайн. Медиа останутся на устройстве.",
      "The assistant will receive the project name, the file names and the timeline. Your media stay on this device.",
      "Der Assistent erhält den Projektnamen, die Dateinamen und die Timeline. Die Medien bleiben auf diesem Gerät.",
      "助手将获得项目名称、文件名和时间线。媒体文件会保留在本设备上。" },
    { "Адрес сервиса", "Service address", "Dienstadresse", "服务地址" },
    { "Адрес сервиса должен начинаться с https:// (http:// — только для этого компьютера) и содержать имя сервера.",
      "The service address must start with https:// (http:// only for this computer) and include a server name.",
      "Die Dienstadresse muss mit https:// beginnen (http:// nur für diesen Computer) und einen Servernamen enthalten.",
      "服务地址必须以 https:// 开头（仅本机地址可用 http://），并包含服务器名称。" },
    { "Аудио", "Audio", "Audio", "音频" },
    { "Без звука", "Mute", "Stummschalten", "静音" },
    { "В архиве нет монтажного проекта.", "The archive contains no editing project.", "Das Archiv enthält kein Schnittprojekt.", "压缩包中没有剪辑项目。" },
    { "Видео", "Video", "Video", "视频" },
    { "Видео сохранено.", "Video saved.", "Video gespeichert.", "视频已保存。" },
    { "Включить звук", "Unmute", "Ton einschalten", "取消静音" },
    { "Влево", "Move left", "Nach links", "左移" },
    { "Вправо", "Move right", "Nach rechts", "右移" },
    { "Выберите Final Cut Pro 7 XML (.xml).", "Choose a Final Cut Pro 7 XML file (.xml).", "Wähle eine Final-Cut-Pro-7-XML-Datei (.xml).", "请选择 Final Cut Pro 7 XML 文件（.xml）。" },
    { "Выберите draft_info.json или draft_content.json.", "Choose draft_info.json or draft_content.json.", "Wähle draft_info.json oder draft_content.json.", "请选择 draft_info.json 或 draft_content.json。" },
    { "Выберите таймлайн", "Choose a timeline", "Timeline auswählen", "选择时间线" },
    { "Выбрать файл", "Choose file", "Datei auswählen", "选择文件" },
    { "Выйти без сохранения", "Leave without saving", "Ohne Speichern verlassen", "不保存并退出" },
    { "Готово", "Done", "Fertig", "完成" },
    { "Для переноса настроек цвета используйте формат Reelwick.", "Use the Reelwick format to keep color adjustments.", "Verwende das Reelwick-Format, um die Farbeinstellungen zu übernehmen.", "要保留调色设置，请使用 Reelwick 格式。" },
    { "Для телефона и «Фото».", "For phones and Photos.", "Für Smartphone und „Fotos“.", "适用于手机和“照片”。" },
    { "Дублировать", "Duplicate", "Duplizieren", "复制" },
    { "Экспорт ещё идёт. Прервать его и закрыть студию?", "An export is still running. Stop it and close the studio?", "Ein Export läuft noch. Abbrechen und das Studio schließen?", "导出仍在进行。要停止导出并关闭工作室吗？" },
    { "Единый файл .reelwick со всеми медиа", "A single .reelwick file with all media", "Eine einzige .reelwick-Datei mit allen Medien", "包含全部媒体的单个 .reelwick 文件" },
    { "Закрыть", "Close", "Schließen", "关闭" },
    { "Закрыть без сохранения?", "Close without saving?", "Ohne Speichern schließen?", "不保存就关闭吗？" },
    { "Здесь появятся проекты, которые вы откроете или создадите на этом устройстве.",
      "Projects you open or create on this device will appear here.",
      "Hier erscheinen die Projekte, die du auf diesem Gerät öffnest oder erstellst.",
      "你在本设备上打开或创建的项目会显示在这里。" },
    { "Имя профиля", "Profile name", "Profilname", "个人资料名称" },
    { "Исходное", "Original", "Original", "原始" },
    { "Исходные файлы", "Source files", "Quelldateien", "源文件" },
    { "Исходный", "Original", "Original", "原片" },
    { "Кино", "Cinema", "Kino", "电影" },
    { "Ключ доступа", "Access key", "Zugriffsschlüssel", "访问密钥" },
    { "Клипов: {0}", "Clips: {0}", "Clips: {0}", "片段数：{0}" },
    { "{0} – {1} с", "{0} – {1} s", "{0} – {1} s", "{0} – {1} 秒" },
    { "Компактное видео для веба.", "Compact video for the web.", "Kompaktes Video fürs Web.", "适合网页的小体积视频。" },
    { "Конец фрагмента", "Clip end", "Clip-Ende", "片段结尾" },
    { "Контраст", "Contrast", "Kontrast", "对比度" },
    { "Кот Reelwick с камерой", "The Reelwick cat with a camera", "Die Reelwick-Katze mit Kamera", "拿着摄像机的 Reelwick 猫" },
    { "Личный кабинет", "Account", "Konto", "个人中心" },
    { "Меню Студии", "Studio menu", "Studiomenü", "工作室菜单" },
    { "Мой ИИ через MCP", "My AI via MCP", "Meine KI über MCP", "通过 MCP 连接我的 AI" },
    { "Монтаж", "Edit", "Schnitt", "剪辑" },
    { "Монтажная", "Editing room", "Schnittraum", "剪辑工作室" },
    { "На кадр вперёд", "Next frame", "Nächstes Bild", "下一帧" },
    { "На кадр назад", "Previous frame", "Vorheriges Bild", "上一帧" },
    { "Назад", "Back", "Zurück", "返回" },
    { "Найдено исходных файлов: {0}.", "Source files found: {0}.", "Gefundene Quelldateien: {0}.", "已找到源文件：{0} 个。" },
    { "Настройки", "Settings", "Einstellungen", "设置" },
    { "Насыщенность", "Saturation", "Sättigung", "饱和度" },
    { "Начало фрагмента", "Clip start", "Clip-Anfang", "片段开头" },
    { "Не удалось открыть видео.", "Couldn't open the video.", "Das Video konnte nicht geöffnet werden.", "无法打开视频。" },
    { "Не удалось открыть список проектов.", "Couldn't open the project list.", "Die Projektliste konnte nicht geöffnet werden.", "无法打开项目列表。" },
    { "Не удалось отрендерить видео в выбранном формате.", "Couldn't render the video in the chosen format.", "Das Video konnte im gewählten Format nicht gerendert werden.", "无法以所选格式渲染视频。" },
    { "Не удалось применить монтаж. Проверьте свободное место.", "Couldn't apply the edit. Check the free disk space.", "Der Schnitt konnte nicht angewendet werden. Prüfe den freien Speicherplatz.", "无法应用剪辑。请检查可用空间。" },
    { "Не удалось прочитать или записать проект. Проверьте формат и свободное место.",
      "Couldn't read or write the project. Check the format and the free disk space.",
      "Das Projekt konnte nicht gelesen oder geschrieben werden. Prüfe das Format und den freien Speicherplatz.",
      "无法读取或写入项目。请检查格式和可用空间。" },
    { "Не удалось сохранить видео.", "Couldn't save the video.", "Das Video konnte nicht gespeichert werden.", "无法保存视频。" },
    { "Не удалось сохранить настройки.", "Couldn't save the settings.", "Die Einstellungen konnten nicht gespeichert werden.", "无法保存设置。" },
    { "Недавние проекты", "Recent projects", "Zuletzt geöffnete Projekte", "最近项目" },
    { "Некорректный или пустой таймлайн.", "Invalid or empty timeline.", "Ungültige oder leere Timeline.", "时间线无效或为空。" },
    { "Нет временной папки", "No temporary folder", "Kein temporärer Ordner", "没有临时文件夹" },
    { "Новый проект", "New project", "Neues Projekt", "新建项目" },
    { "Новый проект из медиа", "New project from media", "Neues Projekt aus Medien", "用媒体新建项目" },
    { "Выберите таймлайн OpenTimelineIO (.otio или .otioz).", "Choose an OpenTimelineIO timeline (.otio or .otioz).", "Wähle eine OpenTimelineIO-Timeline (.otio oder .otioz).", "请选择 OpenTimelineIO 时间线（.otio 或 .otioz）。" },
    { "Выберите EDL в формате CMX 3600.", "Choose a CMX 3600 EDL.", "Wähle eine EDL im Format CMX 3600.", "请选择 CMX 3600 格式的 EDL。" },
    { "Укажите частоту кадров EDL.", "Give the frame rate of the EDL.", "Gib die Bildrate der EDL an.", "请指定 EDL 的帧率。" },
    { "Частота кадров EDL", "EDL frame rate", "Bildrate der EDL", "EDL 帧率" },
    { "В EDL одна видеодорожка и два звуковых канала: каждая дорожка записана в свой EDL внутри ZIP.", "An EDL holds one video track and two audio channels: each track is written to its own EDL inside a ZIP.", "Eine EDL fasst eine Videospur und zwei Tonkanäle: Jede Spur wird als eigene EDL in ein ZIP geschrieben.", "EDL 只能容纳一条视频轨道和两个音频声道：每条轨道都会写入 ZIP 中各自的 EDL。" },
    { "Выберите проект Shotcut или Kdenlive (.mlt, .kdenlive).", "Choose a Shotcut or Kdenlive project (.mlt, .kdenlive).", "Wähle ein Shotcut- oder Kdenlive-Projekt (.mlt, .kdenlive).", "请选择 Shotcut 或 Kdenlive 项目（.mlt、.kdenlive）。" },
    { "Нужен открытый JSON-черновик CapCut Desktop.", "An unencrypted CapCut Desktop JSON draft is needed.", "Benötigt wird ein unverschlüsselter JSON-Entwurf aus CapCut Desktop.", "需要未加密的 CapCut Desktop JSON 草稿。" },
    { "Обрезать", "Trim", "Trimmen", "修剪" },
    { "Обрезать слева", "Trim start", "Anfang trimmen", "修剪开头" },
    { "Обрезать справа", "Trim end", "Ende trimmen", "修剪结尾" },
    { "Обрезка", "Trimming", "Zuschnitt", "裁剪" },
    { "Отключить MCP", "Disconnect MCP", "MCP trennen", "断开 MCP" },
    { "Открыть видео", "Open video", "Video öffnen", "打开视频" },
    { "Открыть нарезку по оригиналам", "Open rough cut from source files", "Rohschnitt aus den Quelldateien öffnen", "打开基于源文件的粗剪" },
    { "Открыть проект", "Open project", "Projekt öffnen", "打开项目" },
    { "Открыть проект…", "Open Project…", "Projekt öffnen…", "打开项目…" },
    { "Отмена", "Cancel", "Abbrechen", "取消" },
    { "Отменить", "Undo", "Rückgängig", "撤销" },
    { "Пауза", "Pause", "Pause", "暂停" },
    { "Повторить", "Redo", "Wiederholen", "重做" },
    { "Повышенное качество", "Higher quality", "Höhere Qualität", "更高画质" },
    { "Подключить", "Connect", "Verbinden", "连接" },
    { "Подключить своего ИИ", "Connect your AI", "Eigene KI verbinden", "连接你的 AI" },
    { "Предыдущий фрагмент", "Previous clip", "Vorheriger Clip", "上一个片段" },
    { "Применить", "Apply", "Anwenden", "应用" },
    { "Проверьте изменения скорости после переноса.", "Check the speed changes after the transfer.", "Prüfe nach der Übertragung die Geschwindigkeitsänderungen.", "迁移后请检查变速效果。" },
    { "Проверьте титры, переходы, эффекты и автоматизацию звука в исходном редакторе.",
      "Check titles, transitions, effects and audio automation in the original editor.",
      "Prüfe Titel, Übergänge, Effekte und Audioautomation im ursprünglichen Editor.",
      "请在原编辑器中检查字幕、转场、特效和音频自动化。" },
    { "Продолжить монтаж", "Continue editing", "Weiter schneiden", "继续剪辑" },
    { "Проект сохранён.", "Project saved.", "Projekt gespeichert.", "项目已保存。" },
    { "Профиль", "Profile", "Profil", "个人资料" },
    { "Разделить", "Split", "Teilen", "分割" },
    { "Разрезать", "Cut", "Schneiden", "剪断" },
    { "Разрешение", "Resolution", "Auflösung", "分辨率" },
    { "Распакуйте ZIP в отдельную папку черновиков CapCut Desktop. Если потребуется, укажите файлы из Media.",
      "Unpack the ZIP into a folder of its own among the CapCut Desktop drafts. If asked, point to the files in Media.",
      "Entpacke das ZIP in einen eigenen Ordner bei den CapCut-Desktop-Entwürfen. Gib bei Nachfrage die Dateien aus Media an.",
      "将 ZIP 解压到 CapCut Desktop 草稿目录下的单独文件夹中。如有提示，请指定 Media 中的文件。" },
    { "Распакуйте ZIP и импортируйте Timeline.xml. Если редактор запросит исходники, укажите папку Media.",
      "Unpack the ZIP and import Timeline.xml. If the editor asks for the source media, point it to the Media folder.",
      "Entpacke das ZIP und importiere Timeline.xml. Fragt der Editor nach den Quellmedien, gib den Ordner Media an.",
      "解压 ZIP 并导入 Timeline.xml。如果编辑器要求提供素材，请指定 Media 文件夹。" },
    { "Редактор", "Editor", "Editor", "编辑器" },
    { "Рендер и экспорт…", "Render and Export…", "Rendern und exportieren…", "渲染与导出…" },
    { "Руководство", "Guide", "Anleitung", "使用指南" },
    { "Проект изменился, пока было открыто окно. Повторите действие.",
      "The project changed while the dialog was open. Please try again.",
      "Das Projekt hat sich geändert, während der Dialog offen war. Bitte noch einmal versuchen.",
      "对话框打开期间项目已更改，请重试。" },
    { "Сеанс MCP завершён", "MCP session ended", "MCP-Sitzung beendet", "MCP 会话已结束" },
    { "Скопировать адрес", "Copy address", "Adresse kopieren", "复制地址" },
    { "Следующий фрагмент", "Next clip", "Nächster Clip", "下一个片段" },
    { "Слишком большой файл описания проекта.", "The project description file is too large.", "Die Projektbeschreibungsdatei ist zu groß.", "项目描述文件过大。" },
    { "Смотреть", "Watch", "Ansehen", "观看" },
    { "Просмотр", "Viewer", "Vorschau", "预览" },
    { "Сохранение отменено.", "Saving canceled.", "Speichern abgebrochen.", "已取消保存。" },
    { "Скорость", "Speed", "Geschwindigkeit", "速度" },
    { "Сохранить", "Save", "Speichern", "保存" },
    { "Сохранить изменения?", "Save changes?", "Änderungen speichern?", "保存更改吗？" },
    { "Сохранить проект как…", "Save Project As…", "Projekt speichern unter…", "项目另存为…" },
    { "Сохраняем изменения…", "Saving your changes…", "Änderungen werden gespeichert…", "正在保存更改…" },
    { "Сохранить ролик", "Save video", "Video speichern", "保存视频" },
    { "Текст поста", "Post text", "Beitragstext", "帖子文案" },
    { "Температура", "Temperature", "Temperatur", "色温" },
    { "Тёплый", "Warm", "Warm", "暖色" },
    { "Увеличить шкалу", "Zoom in", "Hineinzoomen", "放大时间轴" },
    { "Удалить", "Delete", "Löschen", "删除" },
    { "Удерживайте фрагмент, чтобы переместить", "Touch and hold a clip to move it", "Clip zum Verschieben gedrückt halten", "按住片段以调整顺序" },
    { "Укажите исходные файлы.", "Locate the source files.", "Gib die Quelldateien an.", "请指定源文件。" },
    { "Уменьшить шкалу", "Zoom out", "Herauszoomen", "缩小时间轴" },
    { "Файл Reelwick повреждён или неполон.", "The Reelwick file is damaged or incomplete.", "Die Reelwick-Datei ist beschädigt oder unvollständig.", "Reelwick 文件已损坏或不完整。" },
    { "Фильтры", "Filters", "Filter", "滤镜" },
    { "Фрагмент", "Clip", "Clip", "片段" },
    { "Фрагмент {0} из {1}", "Clip {0} of {1}", "Clip {0} von {1}", "片段 {0}/{1}" },
    { "Холодный", "Cool", "Kühl", "冷色" },
    { "Хранилище ключей недоступно. Запустите службу секретов рабочего стола.", "The key store is not available. Start your desktop's secret service.", "Der Schlüsselspeicher ist nicht verfügbar. Starte den Geheimnisdienst deines Desktops.", "密钥存储不可用。请启动桌面的密钥服务。" },
    { "Цветокоррекция", "Color correction", "Farbkorrektur", "调色" },
    { "Частота кадров", "Frame rate", "Bildrate", "帧率" },
    { "Черновой монтаж по оригиналам. Титры и графика есть в контрольном ролике.",
      "Rough cut from the source files. Titles and graphics are in the reference video.",
      "Rohschnitt aus den Quelldateien. Titel und Grafiken sind im Referenzvideo.",
      "基于源文件的粗剪。字幕和图形请见参考视频。" },
    { "Чёрно-белый", "Black and white", "Schwarzweiß", "黑白" },
    { "Экспортировать", "Export", "Exportieren", "导出" },
    { "Этот формат проекта требует другой версии Reelwick Studio.", "This project format needs a different version of Reelwick Studio.", "Dieses Projektformat erfordert eine andere Version von Reelwick Studio.", "此项目格式需要其他版本的 Reelwick Studio。" },
    { "Язык интерфейса", "Interface language", "Sprache der Oberfläche", "界面语言" },
    { "Язык системы", "System language", "Systemsprache", "跟随系统" },
    { "Яркость", "Brightness", "Helligkeit", "亮度" },
    { "Открыть", "Open", "Öffnen", "打开" },
    { "Вверх", "Up", "Nach oben", "向上" },
    { "Папка", "Folder", "Ordner", "文件夹" },
    { "Места", "Places", "Orte", "位置" },
    { "Имя", "Name", "Name", "名称" },
    { "Размер", "Size", "Größe", "大小" },
    { "Изменён", "Modified", "Geändert", "修改时间" },
    { "Имя файла", "File name", "Dateiname", "文件名" },
    { "Фильтр", "Filter", "Filter", "筛选" },
    { "Заменить", "Replace", "Ersetzen", "替换" },
    { "Файл «{0}» уже существует. Заменить его?", "“{0}” already exists. Do you want to replace it?", "„{0}“ ist bereits vorhanden. Möchtest du die Datei ersetzen?", "“{0}”已存在。要替换它吗？" },
    { "Домашняя папка", "Home", "Persönlicher Ordner", "主文件夹" },
    { "Файловая система", "File system", "Dateisystem", "文件系统" },
    { "Папка «{0}» не найдена.", "The folder “{0}” was not found.", "Der Ordner „{0}“ wurde nicht gefunden.", "找不到文件夹“{0}”。" },
    { "Нет доступа к папке «{0}».", "You don't have access to the folder “{0}”.", "Kein Zugriff auf den Ordner „{0}“.", "无权访问文件夹“{0}”。" },
    { "Файл «{0}» не найден.", "The file “{0}” was not found.", "Die Datei „{0}“ wurde nicht gefunden.", "找不到文件“{0}”。" },
    { "Введите имя файла.", "Type a file name.", "Gib einen Dateinamen ein.", "请输入文件名。" },
    { "Выберите файл.", "Choose a file.", "Wähle eine Datei aus.", "请选择一个文件。" },
    { "{0} кадр/с", "{0} fps", "{0} fps", "{0} 帧/秒" },
    { "Новая папка", "New folder", "Neuer Ordner", "新建文件夹" },
    { "Имя новой папки", "Name of the new folder", "Name des neuen Ordners", "新文件夹名称" },
    { "Создать", "Create", "Erstellen", "创建" },
    { "Введите имя папки.", "Type a folder name.", "Gib einen Ordnernamen ein.", "请输入文件夹名称。" },
    { "Не удалось создать папку «{0}».", "Couldn't create the folder “{0}”.", "Der Ordner „{0}“ konnte nicht erstellt werden.", "无法创建文件夹“{0}”。" },
    { assistantConnectFailed, "Couldn't connect your AI. Check that you're signed in and online.", "Die KI konnte nicht verbunden werden. Prüfe die Anmeldung und die Internetverbindung.", "无法连接 AI。请检查登录状态和网络连接。" },
};
// clang-format on

// Texts of Qt Quick's own open and save panel (shown where the desktop has none) that Qt's catalogues
// leave untranslated, by their English source.
struct QtPanelRow {
    // The key, and the reverse of `Row`, where Russian is the key: these texts start out in
    // English, so the lookup has to start from the English wording. It must equal the source text
    // exactly, capitals included: "File name" is found, "File Name" is not.
    const char* en;
    // Here Russian is a translation like the others, which is why `qtPanelTextTable` has a Russian
    // table and `translationTable` has none.
    const char* ru;
    // The strings are positional in this type as well, but the order differs from `Row`: English
    // comes first and Russian second. A row copied over from `rows` needs its first two strings
    // exchanged, or the German and Chinese tables get Russian keys that an English lookup never
    // matches.
    const char* de;
    const char* zh;
};
// Both texts also stand in `rows` with the same wording in all four languages. A change to one of
// them belongs in both tables, or the same label will read differently depending on which table it
// came from. The number of rows is deduced when the tables are built, so adding one needs no other
// edit.
const QtPanelRow qtPanelRows[] = {
    { "Filter", "Фильтр", "Filter", "筛选" },
    { "File name", "Имя файла", "Dateiname", "文件名" },
};

// One language's column of a table, keyed by its source column.
template <typename TableRow, std::size_t count>
QHash<QString, QString> buildTable(
    const TableRow (&table)[count], const char* TableRow::*source, const char* TableRow::*column)
{
    // The two member pointers choose the columns, so one function serves both row types and every
    // language. With `&Row::ru` and `&Row::de`, the row { "Вход", "In", "In", "入点" } adds "Вход"
    // with the value "In"; with `&Row::zh` the value is "入点". `insert` replaces the value of a key
    // it already holds, so if a source text is listed twice the later row wins without a warning.
    // Otherwise the order of the rows has no effect.
    QHash<QString, QString> built;
    for (const TableRow& row : table)
        built.insert(QString::fromUtf8(row.*source), QString::fromUtf8(row.*column));
    // The hash holds strings of its own, converted from UTF-8 into Qt's UTF-16, so lookups do not
    // touch the literals again. The conversion relies on the source being compiled with its
    // literals as UTF-8; in another encoding, keys and translations alike would come out garbled
    // and lookups would miss.
    return built;
}

} // namespace

// Gives the table for a language code, or nullptr when there is none. The pointer refers to a
// table that lives inside the function until the program ends, so the caller may keep it but must
// not delete it. It is null for English, whose texts are the keys themselves, so a caller has to
// test it before use.
const QHash<QString, QString>* qtPanelTextTable(const QString& language)
{
    // The first call builds all three tables, whichever language it asks for, and later calls only
    // compare the code. C++ guarantees that a local static is initialised once even when several
    // threads arrive together, and the tables are const afterwards, so reading them needs no lock.
    static const QHash<QString, QString> russian = buildTable(qtPanelRows, &QtPanelRow::en, &QtPanelRow::ru);
    static const QHash<QString, QString> german = buildTable(qtPanelRows, &QtPanelRow::en, &QtPanelRow::de);
    static const QHash<QString, QString> chinese = buildTable(qtPanelRows, &QtPanelRow::en, &QtPanelRow::zh);
    // The code must match exactly. "de" finds the German table, while "DE" or "de_DE" falls
    // through to nullptr, so a locale name has to be cut down to its language before it gets here.
    if (language == QLatin1String("ru")) return &russian;
    if (language == QLatin1String("de")) return &german;
    if (language == QLatin1String("zh")) return &chinese;
    return nullptr;
}

// The table `translate` searches on its way from the Russian source to the shown text. To add a
// language, give `Row` a new column, fill it in every row, and add both a static table and a
// comparison here; with the comparison missing, the new code is treated as unknown and shows
// Russian. `QtPanelRow` and `qtPanelTextTable` need the same additions for the panel texts.
const QHash<QString, QString>* translationTable(const QString& language)
{
    // All languages are built together on the first call, from the same rows but with a different
    // value column each. Changing the interface language later therefore rebuilds nothing: the
    // next call just returns another of these tables, and pointers handed out earlier stay valid.
    // The key column has to be `&Row::ru` in each, since `translate` looks up by the Russian text.
    static const QHash<QString, QString> english = buildTable(rows, &Row::ru, &Row::en);
    static const QHash<QString, QString> german = buildTable(rows, &Row::ru, &Row::de);
    static const QHash<QString, QString> chinese = buildTable(rows, &Row::ru, &Row::zh);
    if (language == QLatin1String("en")) return &english;
    if (language == QLatin1String("de")) return &german;
    if (language == QLatin1String("zh")) return &chinese;
    // Reached for "ru" and for any code without a table. `translate` then keeps its source text
    // and still fills the arguments: for "fr", "Клипов: {0}" with 3 gives "Клипов: 3". An unknown
    // language thus ends in readable Russian and not in an error or an empty label.
    return nullptr;
}

} // namespace reelwick
