#include "platform/access_token.h"
#include "core/errors.h"
#include "studio/language.h"
#include "platform/notices.h"
#include "screens/profile/profile_screen.h"
#include "screens/menu/studio_menu.h"
#include "studio/service_settings.h"

#include "answering_services.h"
#include "async.h"
#include "temp_folder.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace reelwick;
using reelwick::testing::AnsweringDialogs;
using reelwick::testing::await;
using reelwick::testing::RecordingBrowser;
using reelwick::testing::TempFolder;

namespace {

// A profile and settings in a temporary folder that can be made unwritable.
struct Shell {
    TempFolder folder;
    QString place = folder.file("support");
    QStringList system { "en-GB" };
    LocalProfile profile { [this] { return place; }, [this] { return system; } };
    ServiceSettings settings { [this] { return place; } };
    AnsweringDialogs dialogs;
    Notices notices;
    QSignalSpy noticesShown { &notices, &Notices::shown };
    RecordingBrowser browser;
    // The desktop's secret store, which does not run here: a map in memory that may be missing.
    std::optional<QString> secret;
    bool secretStoreRuns = true;
    static QCoro::Task<std::optional<QString>> readSecret(Shell* self)
    {
        if (!self->secretStoreRuns) throw PlatformError("keychain", "no secret service");
        std::optional<QString> value = self->secret;
        co_return value;
    }
    static QCoro::Task<> writeSecret(Shell* self, QString token)
    {
        if (!self->secretStoreRuns) throw PlatformError("keychain", "no secret service");
        self->secret = token.isEmpty() ? std::nullopt : std::optional<QString>(token);
        co_return;
    }
    AccessToken token { { [this] { return readSecret(this); }, [this](QString t) { return writeSecret(this, t); } } };

    Shell() { await(profile.load()); }
    // Writing below a regular file fails.
    void breakFolder() { place = folder.write("blocker", "x") + "/support"; }
    QByteArray profileFile() const
    {
        QFile file(QDir(folder.file("support")).filePath("profile.json"));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
};

} // namespace

TEST(StudioMenu, EntriesShowTheResolvedLanguageAndTheSheetMarksTheSetting)
{
    Shell s;
    StudioMenu menu(s.profile, s.settings, s.dialogs, s.notices, s.browser);
    const QVariantList entries = menu.entries();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].toMap()["mark"].toString(), "🇬🇧");
    EXPECT_EQ(entries[0].toMap()["label"].toString(), "Interface language");
    EXPECT_EQ(entries[1].toMap()["label"].toString(), "Guide");
    EXPECT_EQ(entries[2].toMap()["value"].toString(), "mcp");

    s.dialogs.sheetAnswer = std::nullopt; // dismissed: nothing changes
    await(menu._chooseLanguage());
    EXPECT_EQ(s.dialogs.sheetSelected, 0);
    ASSERT_EQ(s.dialogs.sheetEntries.size(), 5);
    EXPECT_EQ(s.dialogs.sheetEntries[0].label, "System language");
    EXPECT_EQ(s.dialogs.sheetEntries[4].label, "Deutsch");
    EXPECT_EQ(s.profile.language(), "system");

    QSignalSpy entriesChanged(&menu, &StudioMenu::entriesChanged);
    s.dialogs.sheetAnswer = 4;
    await(menu._chooseLanguage());
    EXPECT_EQ(s.profile.language(), "de");
    EXPECT_EQ(s.profile.resolved(), "de");
    EXPECT_TRUE(s.profileFile().contains(R"("language":"de")"));
    EXPECT_GE(entriesChanged.size(), 1);
    EXPECT_EQ(menu.entries()[0].toMap()["mark"].toString(), "🇩🇪");

    s.dialogs.sheetAnswer = 0;
    await(menu._chooseLanguage());
    EXPECT_EQ(s.dialogs.sheetSelected, 4) << "the German setting carries the check mark";
    EXPECT_EQ(s.profile.language(), "system");
}

TEST(StudioMenu, AFailingSaveShowsTheNoticeAndKeepsTheProfile)
{
    Shell s;
    StudioMenu menu(s.profile, s.settings, s.dialogs, s.notices, s.browser);
    s.breakFolder();
    s.dialogs.sheetAnswer = 1;
    await(menu._chooseLanguage());
    EXPECT_EQ(s.profile.language(), "system");
    ASSERT_EQ(s.noticesShown.size(), 1);
    EXPECT_EQ(s.noticesShown[0][0].toString(), "Couldn't save the settings.");
    EXPECT_EQ(s.noticesShown[0][1].toInt(), 4000);
}

TEST(StudioMenu, PagesOpenUnderTheServiceAddressAndARefusalShowsTheAddress)
{
    Shell s;
    StudioMenu menu(s.profile, s.settings, s.dialogs, s.notices, s.browser);
    menu.choose("guide");
    menu.choose("mcp");
    EXPECT_EQ(s.browser.opened,
        (QList<QUrl> { QUrl("http://127.0.0.1:8790/docs/"), QUrl("http://127.0.0.1:8790/docs/mcp/") }));
    EXPECT_EQ(s.noticesShown.size(), 0);

    s.settings.save("https://relay.example.org/studio/");
    s.browser.accept = false;
    menu.choose("guide");
    ASSERT_EQ(s.noticesShown.size(), 1);
    EXPECT_EQ(s.noticesShown[0][0].toString(), "https://relay.example.org/studio/docs/");
    EXPECT_EQ(s.noticesShown[0][1].toInt(), 4000);
    EXPECT_TRUE(s.noticesShown[0][2].toBool()) << "the address must be selectable";
}

TEST(ServiceSettings, OnlyHttpsAddressesWithAHostAreTakenAndPlainHttpOnlyForThisMachine)
{
    struct Case {
        const char* text;
        const char* stored; // nullptr: refused
    } cases[] = {
        { "http://127.0.0.1:8790", "http://127.0.0.1:8790" },
        { "  https://relay.example.org/base/  ", "https://relay.example.org/base" },
        { "HTTPS://Relay.Example.org", "https://relay.example.org" },
        { "http://localhost:8790/", "http://localhost:8790" },
        { "http://[::1]:8790", "http://[::1]:8790" },
        { "http://127.0.0.2", "http://127.0.0.2" },
        // The key would cross the network in the clear.
        { "http://relay.example.org", nullptr },
        { "http://192.168.1.20:8790", nullptr },
        { "http://127.0.0.1.example.org", nullptr },
        { "ftp://relay.example.org", nullptr },
        { "relay.example.org", nullptr },
        { "http://", nullptr },
        { "https://user:secret@relay.example.org", nullptr },
        { "https://relay.example.org/?a=1", nullptr },
        { "", nullptr },
    };
    for (const Case& c : cases) {
        const auto stored = normalizeServiceAddress(QString::fromUtf8(c.text));
        if (c.stored) {
            ASSERT_TRUE(stored.has_value()) << c.text;
            EXPECT_EQ(*stored, c.stored) << c.text;
        } else {
            EXPECT_FALSE(stored.has_value()) << c.text << " -> " << stored.value_or("").toStdString();
        }
    }
}

TEST(ProfileScreen, SavesTheTrimmedNameTheLanguageAndTheAddressInTheirOwnFiles)
{
    Shell s;
    ProfileScreen screen(s.profile, s.settings, s.browser, s.notices, s.token);
    QSignalSpy done(&screen, &ProfileScreen::done);
    EXPECT_EQ(screen.endpoint(), "http://127.0.0.1:8790/mcp");

    screen.setName(QString(81, QChar(u'я')));
    EXPECT_EQ(screen.name().size(), 80);
    screen.setName("  Аня  ");
    screen.setLanguageIndex(2); // English
    screen.setServiceAddress("https://relay.example.org/");
    await(screen._save());
    EXPECT_EQ(done.size(), 1);
    EXPECT_EQ(s.profile.name(), "Аня");
    EXPECT_EQ(s.profile.language(), "en");
    EXPECT_EQ(screen.endpoint(), "https://relay.example.org/mcp");

    const QJsonObject stored = QJsonDocument::fromJson(s.profileFile()).object();
    EXPECT_EQ(stored.keys(), (QStringList { "id", "language", "name" }));
    ServiceSettings reread { [&] { return s.folder.file("support"); } };
    reread.load();
    EXPECT_EQ(reread.baseAddress(), "https://relay.example.org");

    screen.copyEndpoint();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://relay.example.org/mcp");
    screen.openAssistantHelp();
    EXPECT_EQ(s.browser.opened.last(), QUrl("https://relay.example.org/docs/mcp/"));
}

TEST(ProfileScreen, RefusedAddressesAndFailingSavesKeepEverythingAsItWas)
{
    Shell s;
    ProfileScreen screen(s.profile, s.settings, s.browser, s.notices, s.token);
    QSignalSpy done(&screen, &ProfileScreen::done);
    screen.setName("Новое имя");

    for (const char* refused : { "relay.example.org", "http://relay.example.org" }) {
        screen.setServiceAddress(refused);
        await(screen._save());
        EXPECT_EQ(screen.message(),
            "The service address must start with https:// (http:// only for this computer) and include a server name.")
            << refused;
    }
    EXPECT_FALSE(screen.saving());
    EXPECT_EQ(s.profile.name(), "");

    screen.setServiceAddress("http://127.0.0.1:9000");
    s.breakFolder();
    await(screen._save());
    EXPECT_EQ(screen.message(), "Couldn't save the settings.");
    EXPECT_FALSE(screen.saving());
    EXPECT_EQ(s.profile.name(), "");
    EXPECT_EQ(s.settings.baseAddress(), "http://127.0.0.1:8790");
    EXPECT_EQ(done.size(), 0);
    EXPECT_EQ(screen.name(), "Новое имя") << "the edits stay for another try";
}

TEST(ProfileScreen, TheAccessKeyGoesOnlyToTheSecretStore)
{
    Shell s;
    ProfileScreen screen(s.profile, s.settings, s.browser, s.notices, s.token);
    QSignalSpy done(&screen, &ProfileScreen::done);
    EXPECT_FALSE(screen.keyStored());
    screen.setAccessKey("  relay-key-123  ");
    await(screen._save());
    EXPECT_EQ(done.size(), 1);
    EXPECT_EQ(s.secret, "relay-key-123");
    EXPECT_EQ(s.token.value(), "relay-key-123");
    EXPECT_TRUE(screen.keyStored());
    EXPECT_EQ(screen.accessKey(), "") << "the field does not keep the key";
    EXPECT_FALSE(s.profileFile().contains("relay-key")) << "never in the profile";

    // Without a running store: one clear line, and nothing of the page is saved.
    s.secretStoreRuns = false;
    ProfileScreen again(s.profile, s.settings, s.browser, s.notices, s.token);
    again.setName("Другое имя");
    again.setAccessKey("other-key");
    await(again._save());
    EXPECT_EQ(again.message(), "The key store is not available. Start your desktop's secret service.");
    EXPECT_EQ(s.profile.name(), "");
    EXPECT_EQ(s.secret, "relay-key-123");
    await(s.token.load());
    EXPECT_FALSE(s.token.present());
    EXPECT_EQ(again.keyProblem(), "The key store is not available. Start your desktop's secret service.");
}
