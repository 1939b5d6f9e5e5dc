/*
 * Checks how the local profile is loaded, saved and turned into an interface language, and how
 * texts are looked up in that language. The fixture gives a profile a temporary folder and a list
 * of system languages, both read through callbacks, so a test can change the surroundings under a
 * live profile. Loading and saving are asynchronous and are awaited before the fields, the stored
 * file or the count of change notices are compared. The translation checks need no profile and
 * call the lookup directly.
 */
#include "core/errors.h"
#include "studio/language.h"

#include "async.h"
#include "temp_folder.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace reelwick;
using reelwick::testing::await;
using reelwick::testing::TempFolder;

namespace {
struct ProfileFixture {
    // The folder and the language list come before the profile because its callbacks read them.
    // The callbacks look at the current values, so assigning `system` later takes effect once the
    // profile resolves again.
    TempFolder folder;
    QStringList system { "fr-FR", "de-DE" };
    LocalProfile profile { [this] { return folder.path(); }, [this] { return system; } };
    int notices = 0;
    ProfileFixture()
    {
        QObject::connect(&profile, &LocalProfile::changed, [this] { ++notices; });
    }

    // Returns the raw bytes on disk, so tests can compare the exact form of the file and not just
    // the parsed fields.
    QByteArray fileText() const
    {
        QFile file(profile._file());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
};
} // namespace

TEST(LocalProfile, FirstStartWritesANewIdAndFollowsTheSystemLanguage)
{
    ProfileFixture f;
    EXPECT_EQ(f.profile.resolved(), "ru"); // before the first resolution
    await(f.profile.load());
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(f.profile.id()).hasMatch())
        << f.profile.id().toStdString();
    EXPECT_EQ(f.profile.name(), "");
    EXPECT_EQ(f.profile.language(), "system");
    EXPECT_EQ(f.profile.resolved(), "de"); // French is not offered; German is next
    // Compares the whole file, which fixes the key order and the compact form. The setting is
    // stored as "system", not as the "de" it resolved to.
    EXPECT_EQ(f.fileText(),
        QByteArray(R"({"id":")") + f.profile.id().toUtf8() + R"(","name":"","language":"system"})");
    EXPECT_FALSE(QFile::exists(f.profile._file() + ".tmp"));
}

TEST(LocalProfile, SystemWithoutAnOfferedLanguageFallsBackToEnglish)
{
    ProfileFixture f;
    f.system = { "fr-FR" };
    await(f.profile.load());
    EXPECT_EQ(f.profile.resolved(), "en");
    // The list is in order of preference: the first offered language wins, and script and region
    // are dropped, so "zh-Hans-CN" gives "zh" ahead of English. The new list counts only after
    // `systemChanged()`.
    f.system = { "zh-Hans-CN", "en-US" };
    f.profile.systemChanged();
    EXPECT_EQ(f.profile.resolved(), "zh");
}

TEST(LocalProfile, LoadKeepsAnExistingProfileAndItsId)
{
    ProfileFixture f;
    // The unknown key "extra" does not make the file count as broken.
    f.folder.write("profile.json",
        R"({"id":"00112233445566778899aabbccddeeff","name":"Аня","language":"en","extra":1})");
    await(f.profile.load());
    EXPECT_EQ(f.profile.id(), "00112233445566778899aabbccddeeff");
    EXPECT_EQ(f.profile.name(), "Аня");
    EXPECT_EQ(f.profile.resolved(), "en");
}

TEST(LocalProfile, BrokenProfileFilesAreReplacedWithFreshOnes)
{
    // Covers text that is no JSON, JSON that is no object, and objects whose id is not a string. A
    // readable language does not rescue a profile without a usable id.
    const char* broken[]
        = { "not json", "[1,2]", R"({"id":5,"name":"x"})", R"({"id":null,"language":"de"})" };
    for (const char* text : broken) {
        ProfileFixture f;
        f.folder.write("profile.json", text);
        await(f.profile.load());
        EXPECT_EQ(f.profile.id().size(), 32) << text;
        auto stored = QJsonDocument::fromJson(f.fileText()).object();
        EXPECT_EQ(stored["id"].toString(), f.profile.id()) << text;
    }
}

TEST(LocalProfile, UnknownLanguageSettingResolvesLikeSystem)
{
    ProfileFixture f;
    // The stored "fr" is kept as it is, but it is not offered, so the system list decides: French
    // is passed over there too and German is taken.
    f.folder.write("profile.json", R"({"id":"00112233445566778899aabbccddeeff","name":"","language":"fr"})");
    await(f.profile.load());
    EXPECT_EQ(f.profile.language(), "fr");
    EXPECT_EQ(f.profile.resolved(), "de");
}

TEST(LocalProfile, SaveTrimsTheNameAndAlwaysNotifies)
{
    ProfileFixture f;
    f.system = { "en-GB" };
    await(f.profile.load());
    ASSERT_EQ(f.profile.resolved(), "en");
    int before = f.notices;
    await(f.profile.save("  Маша  ", "en")); // same resolved language: one notice, from save
    EXPECT_EQ(f.notices, before + 1);
    EXPECT_EQ(f.profile.name(), "Маша");
    EXPECT_EQ(f.profile.resolved(), "en");
    EXPECT_TRUE(f.fileText().contains(R"("name":"Маша","language":"en")"));

    before = f.notices;
    await(f.profile.save("Маша", "zh")); // resolved changes: notice from the resolution and from save
    EXPECT_EQ(f.profile.resolved(), "zh");
    EXPECT_EQ(f.notices, before + 2);
}

TEST(LocalProfile, SystemChangeMattersOnlyForTheSystemSetting)
{
    ProfileFixture f;
    await(f.profile.load());
    ASSERT_EQ(f.profile.resolved(), "de");
    int before = f.notices;
    f.profile.systemChanged(); // nothing changed
    EXPECT_EQ(f.notices, before);
    f.system = { "ru-RU" };
    f.profile.systemChanged();
    EXPECT_EQ(f.profile.resolved(), "ru");
    EXPECT_EQ(f.notices, before + 1);

    // With a fixed language the system list no longer counts, so the later change to Chinese
    // leaves English in place.
    await(f.profile.save("", "en"));
    f.system = { "zh-CN" };
    f.profile.systemChanged();
    EXPECT_EQ(f.profile.resolved(), "en");
}

TEST(LocalProfile, AFailedWriteRaisesAndLeavesTheFieldsUnchanged)
{
    TempFolder folder;
    QString directory = folder.path();
    LocalProfile profile([&] { return directory; }, [] { return QStringList { "en" }; });
    await(profile.load());
    // A file where the profile folder should be makes every write fail.
    QString blocker = folder.write("blocker", "x");
    // The callback captured `directory` by reference, so this moves the already loaded profile to
    // a path below a regular file, where no folder can be created.
    directory = blocker + "/inner";
    EXPECT_THROW(await(profile.save("New", "de")), FileSystemError);
    EXPECT_EQ(profile.name(), "");
    EXPECT_EQ(profile.language(), "system");

    // A first load has to store its new id, so it meets the same write error as a save.
    LocalProfile blocked([&] { return blocker + "/inner"; }, [] { return QStringList { "en" }; });
    EXPECT_THROW(await(blocked.load()), FileSystemError);
}

TEST(Translate, LooksUpExactSourcesAndFillsPlaceholders)
{
    const QString clip = "Фрагмент {0} из {1}";
    EXPECT_EQ(translate("ru", clip, { 3, 7 }), "Фрагмент 3 из 7");
    EXPECT_EQ(translate("en", clip, { 3, 7 }), "Clip 3 of 7");
    EXPECT_EQ(translate("de", clip, { 3, 7 }), "Clip 3 von 7");
    EXPECT_EQ(translate("zh", clip, { 3, 7 }), "片段 3/7");
    // A placeholder without a matching argument stays in the text as written.
    EXPECT_EQ(translate("en", clip, { 3 }), "Clip 3 of {1}");
    EXPECT_EQ(translate("en", "Клипов: {0}", { qint64(12) }), "Clips: 12");
    // Placeholders are filled by number, not by position, and may repeat. With two arguments, {2}
    // has nothing to take.
    EXPECT_EQ(translate("en", "{1}-{0}-{1}-{2}", { "a", "b" }), "b-a-b-{2}");
    EXPECT_EQ(translate("en", "Файл с диска: {0}", { "x" }), "Файл с диска: x"); // no entry: Russian
    EXPECT_EQ(translate("en", "Недавние проекты "), "Недавние проекты "); // exact match only
    EXPECT_EQ(translate("en", "Недавние проекты"), "Recent projects");
    EXPECT_EQ(translate("fr", "Недавние проекты"), "Недавние проекты");
}
