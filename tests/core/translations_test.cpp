/*
 * Checks the English, German and Chinese tables against a hand-kept list of interface texts, where
 * the Russian text itself is the key. The first test compares list and tables in both directions,
 * the second compares the placeholders within each entry, and the third pins a few whole
 * translations through the lookup function. A new interface text therefore needs a line in the
 * list, an entry in all three tables and new totals in the first test.
 */
#include "core/texts.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <iterator>

using namespace reelwick;

namespace {
// Every interface text of the studio, exactly as the screens write it.
const char* const interfaceTexts[] = {
    "Открыть",
    "Вверх",
    "Папка",
    "Места",
    "Имя",
    "Размер",
    "Изменён",
    "Имя файла",
    "Фильтр",
    "Заменить",
    "Файл «{0}» уже существует. Заменить его?",
    "Домашняя папка",
    "Файловая система",
    "Папка «{0}» не найдена.",
    "Нет доступа к папке «{0}».",
    "Файл «{0}» не найден.",
    "Введите имя файла.",
    "Выберите файл.",
    "{0} кадр/с",
    "Новая папка",
    "Имя новой папки",
    "Создать",
    "Введите имя папки.",
    "Не удалось создать папку «{0}».",
    "MCP ждёт соединения",
    "MCP подключён",
    "Premiere Pro и DaVinci Resolve — Final Cut Pro 7 XML. CapCut Desktop — draft_info.json или "
    "draft_content.json. Также можно открыть Shotcut и Kdenlive (.mlt, .kdenlive), OpenTimelineIO (.otio, .otioz), CMX 3600 EDL, .reelwick или ZIP из Reelwick Studio.",
    "Архив без потерь при кодировании. Файл может быть больше исходного.",
    "Только звук, без потерь.",
    "В секвенции «{0}» не найдено кадров: {1} ({2}).",
    "В EDL изображения, секвенции и цветные клипы, кроме чёрного, записываются только по имени: {0}.",
    "Видео, изображения и звук",
    "Добавить медиа",
    "Этот формат не переносит цветные клипы и секвенции изображений: сохраните проект в формате Reelwick.",
    "Ассистент получит название проекта, имена файлов и таймлайн. Медиа останутся на устройстве.",
    "Адрес сервиса",
    "Адрес сервиса должен начинаться с https:// (http:// — только для этого компьютера) и содержать имя сервера.",
    "Аудио",
    "Без звука",
    "В архиве нет монтажного проекта.",
    "Видео",
    "Видео сохранено.",
    "Включить звук",
    "Включить звук дорожки",
    "Влево",
    "Вправо",
    "Вся шкала",
    "Вход",
    "Выберите Final Cut Pro 7 XML (.xml).",
    "Выберите draft_info.json или draft_content.json.",
    "Выберите таймлайн",
    "Выбрать файл",
    "Выйти без сохранения",
    "Выключенные дорожки не попадут в проект CapCut.",
    "Выключить звук дорожки",
    "Выход",
    "Готово",
    "Длительность",
    "Для переноса настроек цвета используйте формат Reelwick.",
    "Для телефона и «Фото».",
    "Дублировать",
    "Единый файл .reelwick со всеми медиа",
    "Закрыть",
    "Закрыть без сохранения?",
    "Звук выключен",
    "Здесь появятся проекты, которые вы откроете или создадите на этом устройстве.",
    "Имя профиля",
    "Исходное",
    "Исходные файлы",
    "Исходный",
    "Кино",
    "Ключ доступа",
    "Клипов: {0}",
    "{0} – {1} с",
    "Компактное видео для веба.",
    "Конец фрагмента",
    "Контраст",
    "Кот Reelwick с камерой",
    "Личный кабинет",
    "Меню Студии",
    "Мой ИИ через MCP",
    "Монтаж",
    "Монтажная",
    "На кадр вперёд",
    "На кадр назад",
    "Назад",
    "Настройки",
    "Насыщенность",
    "Начало фрагмента",
    "Найдено исходных файлов: {0}.",
    "Не удалось открыть видео.",
    "Не удалось открыть список проектов.",
    "Не удалось отрендерить видео в выбранном формате.",
    "Не удалось применить монтаж. Проверьте свободное место.",
    "Не удалось прочитать или записать проект. Проверьте формат и свободное место.",
    "Не удалось сохранить видео.",
    "Не удалось сохранить настройки.",
    "Недавние проекты",
    "Некорректный или пустой таймлайн.",
    "Нет временной папки",
    "Новый проект",
    "Новый проект из медиа",
    "Выберите таймлайн OpenTimelineIO (.otio или .otioz).",
    "Выберите EDL в формате CMX 3600.",
    "Выберите проект Shotcut или Kdenlive (.mlt, .kdenlive).",
    "Укажите частоту кадров EDL.",
    "Частота кадров EDL",
    "В EDL одна видеодорожка и два звуковых канала: каждая дорожка записана в свой EDL внутри ZIP.",
    "Нужен открытый JSON-черновик CapCut Desktop.",
    "Обрезать",
    "Обрезать слева",
    "Обрезать справа",
    "Обрезка",
    "Отключить MCP",
    "Открыть видео",
    "Открыть нарезку по оригиналам",
    "Открыть проект",
    "Открыть проект…",
    "Отмена",
    "Отменить",
    "Пауза",
    "Повторить",
    "Повышенное качество",
    "Подключить",
    "Подключить своего ИИ",
    "Показать дорожку",
    "Предыдущий фрагмент",
    "Применить",
    "Проверьте изменения скорости после переноса.",
    "Проверьте титры, переходы, эффекты и автоматизацию звука в исходном редакторе.",
    "Продолжить монтаж",
    "Проект сохранён.",
    "Профиль",
    "Разделить",
    "Разрезать",
    "Разрешение",
    "Распакуйте ZIP в отдельную папку черновиков CapCut Desktop. Если потребуется, укажите файлы из Media.",
    "Распакуйте ZIP и импортируйте Timeline.xml. Если редактор запросит исходники, укажите папку Media.",
    "Редактор",
    "Рендер и экспорт…",
    "Руководство",
    "Проект изменился, пока было открыто окно. Повторите действие.",
    "Сеанс MCP завершён",
    "Скопировать адрес",
    "Скрыть дорожку",
    "Следующий фрагмент",
    "Слишком большой файл описания проекта.",
    "Скорость",
    "Смотреть",
    "Сохранение отменено.",
    "Сохранить",
    "Сохранить изменения?",
    "Сохранить проект как…",
    "Сохраняем изменения…",
    "Сохранить ролик",
    "Таймлайн",
    "Текст поста",
    "Температура",
    "Тёплый",
    "Увеличить шкалу",
    "Удалить",
    "Удерживайте фрагмент, чтобы переместить",
    "Укажите исходные файлы.",
    "Уменьшить шкалу",
    "Файл Reelwick повреждён или неполон.",
    "Фильтры",
    "Фрагмент",
    "Фрагмент {0} из {1}",
    "Холодный",
    "Хранилище ключей недоступно. Запустите службу секретов рабочего стола.",
    "Цветокоррекция",
    "Частота кадров",
    "Черновой монтаж по оригиналам. Титры и графика есть в контрольном ролике.",
    "Просмотр",
    "Чёрно-белый",
    "Шкала времени",
    "Экспорт ещё идёт. Прервать его и закрыть студию?",
    "Экспортировать",
    "Этот формат проекта требует другой версии Reelwick Studio.",
    "Язык интерфейса",
    "Язык системы",
    "Яркость",
};
} // namespace

// Coverage is checked both ways: each listed text must be found in each table, and the table's
// size then leaves no room for further entries. Changing the wording of a Russian text changes its
// key, so the list and the three tables have to change together.
TEST(Translations, EveryInterfaceTextHasAllThreeLanguages)
{
    // The fixed count guards the list itself. If the comma between two texts is lost, the compiler
    // joins them into one literal and the count drops to 181. The long text about Premiere Pro and
    // CapCut is joined this way on purpose and counts once.
    EXPECT_EQ(std::size(interfaceTexts), 182u);
    for (const char* language : { "en", "de", "zh" }) {
        const auto* table = translationTable(language);
        // The pointer is checked with ASSERT because the loop below goes through it; a language
        // without a table ends the test here.
        ASSERT_NE(table, nullptr) << language;
        for (const char* source : interfaceTexts) {
            auto found = table->constFind(QString::fromUtf8(source));
            // A missing key ends the test before the next line reads through the end iterator. An
            // entry that exists but is empty only counts as a failure, and the loop goes on to the
            // next text.
            ASSERT_NE(found, table->constEnd()) << language << ": " << source;
            EXPECT_FALSE(found->isEmpty()) << language << ": " << source;
        }
        // This text comes from a constant of the program and is not in the list above, so it is
        // looked up on its own and accounts for the one extra entry in the size below.
        EXPECT_TRUE(table->contains(QString::fromUtf8(assistantConnectFailed))) << language;
        // The 182 listed texts and the constant make 183. Since all of them were found by now, a
        // larger table holds a key that neither the list nor the constant has, such as the old
        // wording of a text that was changed.
        EXPECT_EQ(table->size(), 183) << language << ": an entry without a source text in the program";
    }
    // Russian has no table, as its texts are the keys; the last test shows that looking up "ru"
    // gives the source back.
    EXPECT_EQ(translationTable("ru"), nullptr);
}

// A translation that loses or renumbers a placeholder would show a text without its value or with
// the wrong one. This test walks the tables and not the list, so it covers the extra constant as
// well.
TEST(Translations, KeepThePlaceholdersOfTheirSource)
{
    // Matches a number in braces, such as {0} or {12}. Being static, it can be used in the lambda
    // below without a capture.
    static const QRegularExpression placeholder("\\{\\d+\\}");
    auto placeholders = [](const QString& text) {
        QStringList found;
        auto matches = placeholder.globalMatch(text);
        while (matches.hasNext())
            found << matches.next().captured(0);
        // Word order differs between languages, so only the set of placeholders has to agree, not
        // their order: "{1} … {0}" and "{0} … {1}" both give {0}, {1}. Repeats are kept, so using
        // {0} twice for a source that has it once fails.
        found.sort();
        return found;
    };
    for (const char* language : { "en", "de", "zh" }) {
        const auto* table = translationTable(language);
        // The key is the Russian source and the value its translation, so each entry brings both
        // sides of the comparison.
        for (auto it = table->constBegin(); it != table->constEnd(); ++it)
            EXPECT_EQ(placeholders(it.value()), placeholders(it.key()))
                << language << ": " << it.key().toStdString();
    }
}

TEST(Translations, TellingRows)
{
    // One row gives the same text in all four languages. The columns are plain UTF-8 literals and
    // are decoded with fromUtf8 before they are compared.
    struct Row {
        const char *ru, *en, *de, *zh;
    } rows[] = {
        { "Меню Студии", "Studio menu", "Studiomenü", "工作室菜单" },
        { "Язык системы", "System language", "Systemsprache", "跟随系统" },
        { "Удерживайте фрагмент, чтобы переместить", "Touch and hold a clip to move it",
            "Clip zum Verschieben gedrückt halten", "按住片段以调整顺序" },
        { "Для переноса настроек цвета используйте формат Reelwick.",
            "Use the Reelwick format to keep color adjustments.",
            "Verwende das Reelwick-Format, um die Farbeinstellungen zu übernehmen.",
            "要保留调色设置，请使用 Reelwick 格式。" },
        { "Закрыть без сохранения?", "Close without saving?", "Ohne Speichern schließen?",
            "不保存就关闭吗？" },
    };
    // These go through translate() and not the tables, so they also cover how a language code
    // leads to its table. A column swapped between two languages would pass the tests above but
    // fail here.
    for (const auto& row : rows) {
        EXPECT_EQ(translate("en", row.ru), QString::fromUtf8(row.en));
        EXPECT_EQ(translate("de", row.ru), QString::fromUtf8(row.de));
        EXPECT_EQ(translate("zh", row.ru), QString::fromUtf8(row.zh));
        EXPECT_EQ(translate("ru", row.ru), QString::fromUtf8(row.ru));
    }
}
