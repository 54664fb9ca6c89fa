// The card menu's links: which addresses reach the system, and what the user
// sees when a launch fails or an address is refused.
#include "app/dashboard/cards/card_link_handlers.h"
#include "app/dashboard/testing/dashboard_fixture.h"
#include "app/dashboard/testing/recording_opener.h"
#include "common/testing/scoped_env.h"

#include <filesystem>
#include <fstream>

namespace parvelo {
namespace {

using namespace testing_support;

// Runs the card menu against a recording opener, so a test reads back what would have been
// launched or raised without starting anything.
class CardLinks : public Dashboard {
protected:
    // The opener is put in place after `start()` and before any click; a click that found none
    // would create the system's opener.
    void start_with_card() {
        auto ann = card("a", "ann", "Delivered");
        ann.discord_user_id = "80351110224678912";
        ann.shopify_order_id = "5001";
        ann.shopify_customer_id = "77";
        client_->cards = {ann};
        start();
        context_->link_opener = opener_;
    }
    // The card's row with one link field replaced, as a stale or tampered row would carry it.
    void set_field(RowText CardData::* field, const std::string& value) {
        // The row is copied, changed and written back whole, so its other fields stay as the
        // dashboard built them.
        auto row = window_->get_cards().at(0);
        row.*field = value;
        window_->set_cards_row(0, row);
    }

    std::shared_ptr<RecordingOpener> opener_ = std::make_shared<RecordingOpener>();
};

TEST_F(CardLinks, TheCardsOwnLinksOpenAndDiscordIsRaised) {
    start_with_card();
    window_->raise_view_order(0);
    window_->raise_view_customer(0);
    window_->raise_open_discord_dm_clicked(0);
    // The raise is the last step of the Discord job, so once it is recorded the deep link is in
    // the opened list as well.
    ASSERT_TRUE(settle([&] { return opener_->raised_now().size() == 1; }));
    // The order is fixed: both Shopify pages open within their clicks, before the job for the
    // Discord link is started.
    EXPECT_EQ(opener_->opened_now(), (std::vector<std::string>{"https://admin.shopify.com/store/shop/orders/5001",
                                                               "https://admin.shopify.com/store/shop/customers/77",
                                                               "discord://-/users/80351110224678912"}));
    EXPECT_EQ(opener_->raised_now(), (std::vector<std::string>{"Discord"}));
    EXPECT_FALSE(window_->get_toast_visible());
}

TEST_F(CardLinks, OnlyHttpsAddressesWithAHostReachTheSystem) {
    struct Case {
        const char* address;
        bool opens;
    };
    const std::vector<Case> cases{
        {"https://admin.shopify.com/store/shop/orders/5001", true},
        {"https://example.com", true},
        {"http://admin.shopify.com/store/shop/orders/5001", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"HTTPS://admin.shopify.com/x", true},  // the scheme is case-blind
        {"https:///orders/1", false},
        {"https:admin.shopify.com", false},
        {"https://admin.shopify.com/a b", false},
        {"https://admin.shopify.com/x\n--flag", false},
        {"admin.shopify.com/store/shop", false},
        {"-https://example.com", false},
    };
    start_with_card();
    for (const auto& c : cases) {
        // The list and the toast are reset for each address, so a result left by the case before
        // cannot pass for this one.
        opener_->opened.clear();
        window_->set_toast_visible(false);
        set_field(&CardData::shopify_order_url, c.address);
        // The order page opens on the UI thread, so the result can be read right after the click
        // without `settle`.
        window_->raise_view_order(0);
        EXPECT_EQ(opener_->opened.size(), c.opens ? 1U : 0U) << c.address;
        if (c.opens) {
            EXPECT_FALSE(window_->get_toast_visible()) << c.address;
        } else {
            EXPECT_TRUE(window_->get_toast_is_error()) << c.address;
            EXPECT_EQ(window_->get_toast_text(), "Failed to open Shopify URL: only https addresses are opened")
                << c.address;
        }
    }
}

TEST_F(CardLinks, OnlyAnAllDigitDiscordIdMakesADeepLink) {
    start_with_card();
    // In turn: a trailing letter, a path, a blank, a sign, digits outside ASCII, and 21 digits,
    // one more than the longest id.
    for (const char* id : {"80351110224678912x", "../../settings", "123 456", "-1", "١٢٣", "123456789012345678901"}) {
        window_->set_toast_visible(false);
        set_field(&CardData::discord_user_id, id);
        window_->raise_open_discord_dm_clicked(0);
        // The id is refused before a job is started, so an empty list here is final and needs no
        // waiting.
        EXPECT_TRUE(opener_->opened.empty()) << id;
        EXPECT_EQ(window_->get_toast_text(), "Failed to open Discord DM: not a Discord user id") << id;
    }
    EXPECT_TRUE(opener_->raised.empty());
}

// A Discord user id is a 64-bit number: up to 20 digits, the largest one included.
TEST_F(CardLinks, ADiscordIdOfUpToTwentyDigitsMakesADeepLink) {
    struct Case {
        std::string id;
        bool opens;
    };
    // 18446744073709551615 is 2^64 - 1 and has 20 digits; the last case adds a zero, which makes
    // 21.
    const std::vector<Case> cases{
        {"1", true},
        {"18446744073709551615", true},
        {"184467440737095516150", false},
    };
    start_with_card();
    for (const auto& c : cases) {
        {
            // The launch of the case before has ended: its window was raised.
            std::lock_guard lock(opener_->mutex);
            opener_->opened.clear();
            // A raise left over from the previous case would satisfy the `settle` below at once,
            // before this id's job had run.
            opener_->raised.clear();
        }
        window_->set_toast_visible(false);
        set_field(&CardData::discord_user_id, c.id);
        window_->raise_open_discord_dm_clicked(0);
        if (c.opens) {
            // The deep link is launched by a job, which raises Discord once it has opened.
            ASSERT_TRUE(settle([&] { return opener_->raised_now().size() == 1; })) << c.id;
            EXPECT_EQ(opener_->opened_now(), (std::vector<std::string>{"discord://-/users/" + c.id})) << c.id;
            EXPECT_FALSE(window_->get_toast_visible()) << c.id;
        } else {
            EXPECT_TRUE(opener_->opened.empty()) << c.id;
            EXPECT_EQ(window_->get_toast_text(), "Failed to open Discord DM: not a Discord user id") << c.id;
        }
    }
}

TEST_F(CardLinks, EmptyFieldsOpenNothingAndSayNothing) {
    start_with_card();
    // All three fields are emptied before the first click, so each handler meets its own empty
    // field.
    for (auto field : {&CardData::discord_user_id, &CardData::shopify_order_url, &CardData::shopify_customer_url}) {
        set_field(field, "");
    }
    window_->raise_open_discord_dm_clicked(0);
    window_->raise_view_order(0);
    window_->raise_view_customer(0);
    window_->raise_view_customer(4);  // no such row
    // Neither an empty field nor row 4, which does not exist, gets as far as starting a job, so
    // nothing can arrive later.
    EXPECT_TRUE(opener_->opened.empty());
    EXPECT_FALSE(window_->get_toast_visible());
}

TEST_F(CardLinks, ADeepLinkWithoutHandlerFallsBackToTheWebPage) {
    start_with_card();
    opener_->failing_schemes = {"discord"};
    window_->raise_open_discord_dm_clicked(0);
    // The recorder lists failed launches too, so a refused deep link and the page after it make
    // two entries.
    ASSERT_TRUE(settle([&] { return opener_->opened_now().size() == 2; }));
    EXPECT_EQ(opener_->opened_now(), (std::vector<std::string>{"discord://-/users/80351110224678912",
                                                               "https://discord.com/users/80351110224678912"}));
    EXPECT_TRUE(opener_->raised_now().empty()) << "no window is looked for after the web page opened";
    EXPECT_FALSE(window_->get_toast_visible());

    {
        // The lock is needed because the opener is shared with job threads, which may read the
        // failing schemes.
        std::lock_guard lock(opener_->mutex);
        opener_->failing_schemes = {"discord", "https"};
    }
    window_->raise_open_discord_dm_clicked(0);
    ASSERT_TRUE(settle([&] { return window_->get_toast_visible(); }));
    // Two launches from the first click and two from this one; the toast comes after both have
    // failed, so the count is complete.
    EXPECT_EQ(opener_->opened_now().size(), 4U);
    EXPECT_EQ(window_->get_toast_text(), "Failed to open Discord DM: no handler");
    EXPECT_TRUE(window_->get_toast_is_error());
    // This link opens within the click, so its error has replaced the Discord toast by the next
    // line.
    window_->raise_view_customer(0);
    EXPECT_EQ(window_->get_toast_text(), "Failed to open Shopify URL: no handler");
}

// The system's opener against a stand-in xdg-open on PATH that records each
// address and takes only the schemes it is told to.
TEST_F(CardLinks, TheSystemOpenerReadsTheLaunchersExitStatusAndFallsBack) {
    const auto bin = dir_ / "bin";
    std::filesystem::create_directories(bin);
    const auto log = dir_ / "launched.txt";
    const auto script = bin / "xdg-open";
    {
        std::ofstream out(script);
        out << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log.string() << "'\n"
            << "case \"$1\" in \"$(cat '" << (dir_ / "takes").string() << "'):\"*) exit 0 ;; esac\nexit 4\n";
    }
    // The script needs the execute permission, or it could not be started as xdg-open.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const auto takes = [&](const char* scheme) { std::ofstream(dir_ / "takes") << scheme; };
    // Reading removes the log, so each check sees only the launches since the one before.
    const auto launched = [&] {
        std::ifstream in(log);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        std::filesystem::remove(log);
        return lines;
    };
    testing_support::ScopedEnv path("PATH", bin.string() + ":" + std::getenv("PATH"));
    const auto opener = system_link_opener();
    const std::string deep = "discord://-/users/80351110224678912";
    const std::string web = "https://discord.com/users/80351110224678912";

    takes("discord");
    EXPECT_TRUE(open_discord_dm(*opener, "80351110224678912"));
    EXPECT_EQ(launched(), (std::vector<std::string>{deep}));

    // The deep link now exits 4 and the web page 0: the call succeeds, with both addresses logged
    // in that order.
    takes("https");
    EXPECT_TRUE(open_discord_dm(*opener, "80351110224678912"));
    EXPECT_EQ(launched(), (std::vector<std::string>{deep, web}));

    takes("none");
    const auto failed = open_discord_dm(*opener, "80351110224678912");
    ASSERT_FALSE(failed);
    // Both launches exit 4, and the error carries the prefix once, followed by the text of the web
    // page's launch.
    EXPECT_EQ(failed.error(), "Failed to open Discord DM: xdg-open exited with status 4");
    EXPECT_EQ(launched(), (std::vector<std::string>{deep, web}));

    // Through the menu: the job's verdict comes back as the error toast.
    start_with_card();
    // Set after `start_with_card()`, which installs the recording opener; `takes` still says
    // "none", so both launches fail again.
    context_->link_opener = opener;
    window_->raise_open_discord_dm_clicked(0);
    // The toast is posted from the job after two real processes have ended, so the test has to
    // wait for it.
    ASSERT_TRUE(settle([&] { return window_->get_toast_visible(); }));
    EXPECT_EQ(window_->get_toast_text(), "Failed to open Discord DM: xdg-open exited with status 4");
    EXPECT_TRUE(window_->get_toast_is_error());
}

}  // namespace
}  // namespace parvelo
