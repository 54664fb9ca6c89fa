// The settings handlers through the MainWindow facade (no view): a throw-away
// home for config.toml, the fake gh, an HTTPS loopback shop, a loopback
// Discord API, the in-memory keyring and a recording client builder.
#include "app/dashboard/settings/settings_handlers.h"

#include "app/core_startup.h"
#include "app/dashboard/new_client_work.h"
#include "app/dashboard/recipients/discord_handlers.h"
#include "app/dashboard/status_toast.h"
#include "app/dashboard/testing/dashboard_fixture.h"
#include "app/live_client.h"
#include "app/noop_client.h"
#include "app/testing/temp_home.h"
#include "integrations/github/testing/fake_gh.h"
#include "integrations/http/testing/loopback_server.h"
#include "platform/secrets/memory_secret_backend.h"
#include "service/db/sqlite_store.h"
#include "service/secrets/secret_store.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>

#include <algorithm>

#include <fstream>
#include <future>
#include <mutex>
#include <sstream>

namespace parvelo {
namespace {

using gh_testing::FakeGh;
using testing::CannedResponse;
using testing::LoopbackServer;
using testing::LoopbackTls;
using testing_support::FakeClient;
using testing_support::ManualTimers;
using testing_support::settle;
using testing_support::TempHome;

// A save has to resolve this form of the project through gh, so it leaves one entry in
// gh_.calls(). A node id such as PVT_direct is taken as it stands and leaves none.
const std::string project_url = "https://github.com/orgs/acme/projects/3";
// The answers set for this path decide the Shopify token test. It has to equal the path
// test_shopify_connection asks for, version part included, or the loopback shop's answers would
// never be reached.
const std::string shop_path = "/admin/api/2024-01/shop.json";
// Set on the backend to make keyring calls fail. Tests match just the start of the resulting
// dialog message, because the rest is the keyring's own text.
const platform::SecretBackendError locked{platform::SecretBackendError::Kind::Failure, "collection is locked"};
// The reply of the fake gh to the project look-up. Its id, PVT_acme3, is what a save with
// project_url must write as github_project_node_id.
const std::string found_project = R"({"data":{"organization":{"projectV2":{"id":"PVT_acme3"}}}})";

// Handlers run on the test's own thread when a raise_ method is called; what they hand to a job
// comes back later, so tests wait with settle for a visible change or with jobs_settled for the
// end of the jobs. A check that something did not happen needs the second, or it could pass before
// the job's result has arrived.
class SettingsHandlers : public ::testing::Test {
protected:
    void SetUp() override {
        gh_.set_rules(nlohmann::json::array({{{"prefix", {"api", "graphql"}}, {"stdout", found_project}}}));
        // The status depends on the header the probe sends: 200 for shpat_good and 401 for any
        // other token. A save therefore passes only if the typed token itself reached the shop.
        shop_.on_get(shop_path, [](const testing::RecordedRequest& request) {
            return CannedResponse{}.with_status(request.header("X-Shopify-Access-Token") == "shpat_good" ? 200 : 401);
        });
        // The first client has neither store nor configuration. take_discord_settings returns at
        // once for such a client, so a test about Discord settings reaching the running client
        // must first install one with a configuration.
        context_ = make_dashboard_context(*window_, first_client_, nullptr, std::nullopt,
                                          home_.root() / "archive_store.json");
        // The timers are driven by hand: a toast's delay is read from timers_.pending, and nothing
        // hides the toast until fire_all. No test has to wait out the real time.
        context_->start_timer = timers_.starter();
        context_->toast_timer = timers_.toast_timer();
        register_settings_handlers(*window_, context_, services());
    }

    // Each call returns a fresh set, so a test can change one service and register again; that
    // also gives the handlers a new session whose generation starts at 0. The lambdas capture the
    // fixture, which must outlive any job that runs them.
    [[nodiscard]] SettingsServices services() {
        SettingsServices services;
        services.secrets = secrets_;
        services.locate_gh = [this] { return std::optional<GhRunner>(GhRunner(gh_.gh_path().string())); };
        // The shop speaks HTTPS with the fixture's certificate, so the probe is given that
        // certificate file along with the address.
        services.shopify = ShopifyProbe{shop_.base_url(), LoopbackTls::fixture().cert_file};
        services.discord = DiscordEndpoints{discord_.base_url(), discord_.base_url()};
        // Runs on the save's job thread.
        services.build_client = [this](const AppConfig& config,
                                       SyncResultReceiver receiver) -> std::expected<CurrentClient, std::string> {
            // The wait blocks the job thread, which holds the session's building mutex at this
            // point. config.toml is already written by then, because finish_save starts the build
            // only after save_config succeeded.
            if (build_gate_) build_gate_->wait();
            // Run before the client is returned, so whatever the hook posts through the receiver
            // is held back by PostsHeldUntilInstalled. It goes to the window only after the
            // build's done callback has installed the client.
            if (during_build_) during_build_(receiver);
            // Builds append on a job thread while the test reads through built(), so both sides
            // take this mutex. It is taken after the gate, so a waiting build does not block a
            // call to built().
            std::lock_guard lock(built_mutex_);
            built_.push_back(config);
            return CurrentClient{std::make_shared<FakeClient>(), built_store_, config};
        };
        return services;
    }

    // Waits for the busy flag to fall, not for success: a refused save lowers it too, and one
    // refused before its job never raises it, so the wait ends at once. Follow-up work, such as
    // the guild look-up after the client is installed, may still be running when this returns.
    bool save_and_wait() {
        window_->raise_save_settings();
        return settle([this] { return !window_->get_settings_saving(); });
    }

    // Returns a copy made under the lock, so the caller can look at it while another build
    // appends.
    [[nodiscard]] std::vector<AppConfig> built() {
        std::lock_guard lock(built_mutex_);
        return built_;
    }
    // Goes through save_config, as the handlers do, so both write the same file in the throw-away
    // home. The assertion sits in a helper: when it fails it ends the helper, and the test goes on
    // with a recorded failure.
    void write_config(const AppConfig& config) { ASSERT_TRUE(save_config(config).has_value()); }
    // Reads the raw text, not the parsed configuration, so a test can tell that a refused save
    // left the file exactly as it was. A file that is not there gives an empty string.
    [[nodiscard]] std::string config_text() const {
        std::ifstream in(home_.parvelo_dir() / "config.toml");
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // A keyring error and a missing secret both come back as nullopt. A test that set a failure on
    // the backend has to lift it first, or a token stored by mistake would look absent.
    [[nodiscard]] std::optional<std::string> stored(std::string_view reference) const {
        auto value = secrets_->get_secret(std::string(reference));
        return value ? std::optional(*value) : std::nullopt;
    }
    // Opening comes first because it overwrites the slug and URL from config.toml and clears the
    // Shopify token box, its editing flag, the busy flag and the message. Anything typed before it
    // would be lost; for the same reason tests set the editing flag after this call. The Discord
    // token box is left as it was.
    void fill_dialog(std::string slug, std::string url, std::string token = {}) {
        window_->raise_open_settings();
        window_->set_settings_store_slug(std::move(slug));
        window_->set_settings_project_url(std::move(url));
        window_->set_shopify_token_input(std::move(token));
    }

    // Members are destroyed in reverse order of declaration, so the home outlives the servers, the
    // window and the context declared after it.
    TempHome home_;
    FakeGh gh_;
    LoopbackServer shop_{LoopbackTls::fixture()};
    LoopbackServer discord_;
    // Kept beside the SecretStore that wraps it, so that tests can set failures and count calls
    // underneath the const store the handlers use.
    std::shared_ptr<platform::MemorySecretBackend> backend_ = std::make_shared<platform::MemorySecretBackend>();
    std::shared_ptr<const SecretStore> secrets_ = std::make_shared<const SecretStore>(backend_);
    std::unique_ptr<MainWindow> window_ = std::make_unique<MainWindow>();
    std::shared_ptr<DashboardContext> context_;
    ManualTimers timers_;
    // Tests compare the current client with this pointer to tell whether a new client was
    // installed or the old one kept.
    std::shared_ptr<FakeClient> first_client_ = std::make_shared<FakeClient>();
    /** The store the built clients hold; none unless a test opens one. */
    std::shared_ptr<SqliteStore> built_store_;
    /** When set, a build waits for it. */
    std::optional<std::shared_future<void>> build_gate_;
    /** When set, a build runs it with its client's receiver, as a sync thread started by the build does. */
    std::function<void(const SyncResultReceiver&)> during_build_;
    std::mutex built_mutex_;
    std::vector<AppConfig> built_;
};

// The token counts as configured by what the keyring holds, not by what the file says. The first
// half has a file that names the reference and an empty keyring, which gives false; the second has
// an empty reference and a stored token, which gives true.
TEST_F(SettingsHandlers, OpenFillsTheDialogFromTheConfigurationAndKeyring) {
    // The values are, in order, the store slug, the Shopify reference, the project node id, the
    // project URL, the Discord bot reference and the Discord guild id. The other configurations
    // written this way in the tests follow the same order.
    write_config({"my-store", "wincred:shopify/token", "PVT_x", std::nullopt, std::nullopt, std::nullopt});
    // These properties get stale values first, so the checks below show that opening resets them
    // and does not merely find them at their defaults.
    window_->set_settings_message("old");
    window_->set_settings_saving(true);
    window_->set_shopify_token_editing(true);
    window_->set_shopify_token_input("typed");
    window_->raise_open_settings();
    EXPECT_TRUE(window_->get_settings_open());
    EXPECT_EQ(window_->get_settings_store_slug(), "my-store");
    EXPECT_EQ(window_->get_settings_project_url(), "PVT_x");  // no URL stored: the node id stands in
    EXPECT_FALSE(window_->get_shopify_token_configured());
    EXPECT_FALSE(window_->get_shopify_token_editing());
    EXPECT_EQ(window_->get_shopify_token_input(), "");
    EXPECT_FALSE(window_->get_settings_saving());
    EXPECT_EQ(window_->get_settings_message(), "");

    ASSERT_TRUE(secrets_->set_secret("wincred:shopify/token", "shpat_good").has_value());
    write_config({"my-store", "", "PVT_x", project_url, std::nullopt, std::nullopt});
    window_->raise_open_settings();
    EXPECT_EQ(window_->get_settings_project_url(), project_url);
    EXPECT_TRUE(window_->get_shopify_token_configured());
}

TEST_F(SettingsHandlers, SaveWithATokenTestsStoresWritesAndReplacesTheClient) {
    // The file's Discord reference and guild are not in the dialog, so the save must carry them
    // over from the old file. Its slug, empty Shopify reference and node id must all be replaced.
    write_config({"old", "", "PVT_old", std::nullopt, "wincred:discord/bot-token", "g1"});
    fill_dialog("my-store", project_url, "shpat_good");
    window_->raise_save_settings();
    // The look-up and the shop test run off the UI thread, with the dialog busy.
    EXPECT_TRUE(window_->get_settings_saving());
    // finish_save_build closes the dialog, installs the client and shows the toast in one run on
    // the UI thread. Once the dialog is seen closed, the rest can be checked without another wait.
    ASSERT_TRUE(settle([this] { return !window_->get_settings_open(); }));

    EXPECT_EQ(stored("wincred:shopify/token"), "shpat_good");
    EXPECT_EQ(window_->get_shopify_token_input(), "");
    EXPECT_FALSE(window_->get_settings_saving());
    // The status 1 is connection_status::connecting, set by use_new_client. The fake client posts
    // no sync status, so nothing replaces it here.
    EXPECT_EQ(window_->get_connection_status(), 1);
    // The whole text is compared, so an added, dropped or reordered key fails too. The node id
    // comes from gh's reply, the Shopify reference is the fixed one, and the last two lines are
    // carried over.
    EXPECT_EQ(config_text(),
              "shopify_store_slug = \"my-store\"\n"
              "shopify_secret_ref = \"wincred:shopify/token\"\n"
              "github_project_node_id = \"PVT_acme3\"\n"
              "github_project_url = \"https://github.com/orgs/acme/projects/3\"\n"
              "discord_bot_secret_ref = \"wincred:discord/bot-token\"\n"
              "discord_guild_id = \"g1\"\n");
    ASSERT_EQ(built().size(), 1U);
    EXPECT_EQ(built()[0], load_config());
    const auto current = context_->current_client();
    EXPECT_EQ(current->config, load_config());
    EXPECT_TRUE(window_->get_toast_visible());
    EXPECT_EQ(window_->get_toast_text(), "Settings saved. Connecting...");
    EXPECT_FALSE(window_->get_toast_is_error());
    // One pending timer means the toast started a single countdown; the 3000 ms come from
    // saved_toast_time.
    ASSERT_EQ(timers_.pending.size(), 1U);
    EXPECT_EQ(timers_.pending[0].delay, std::chrono::milliseconds(3000));
    timers_.fire_all();
    EXPECT_FALSE(window_->get_toast_visible());
    // One gh run and one shop request are all the save needs. Discord is not asked, since no bot
    // token was typed and the file already has guild g1.
    EXPECT_EQ(gh_.calls().size(), 1U);
    EXPECT_EQ(shop_.request_count(), 1U);
}

TEST_F(SettingsHandlers, SaveWithoutATokenSkipsTheShopAndKeepsTheStoredOne) {
    ASSERT_TRUE(secrets_->set_secret("wincred:shopify/token", "shpat_old").has_value());
    fill_dialog("my-store", project_url);
    ASSERT_TRUE(window_->get_shopify_token_configured());
    // A token is stored and the editing flag is false, so handle_save_settings leaves input.token
    // unset whatever the box holds. That is why neither the shop nor the keyring sees this text.
    window_->set_shopify_token_input("typed but not replacing");
    ASSERT_TRUE(save_and_wait());
    EXPECT_FALSE(window_->get_settings_open());
    EXPECT_EQ(shop_.request_count(), 0U);
    EXPECT_EQ(stored("wincred:shopify/token"), "shpat_old");
    const auto config = load_config();
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(config->shopify_store_slug, "my-store");
    EXPECT_EQ(config->shopify_secret_ref, "wincred:shopify/token");
    EXPECT_EQ(config->discord_bot_secret_ref, std::nullopt);  // no file before: absent
    EXPECT_EQ(window_->get_shopify_token_input(), "");     // gone with the dialog

    // Replacing with the box left empty: no test, no store.
    fill_dialog("my-store", "PVT_direct");
    // Editing alone does not make a token: the typed text must be non-empty as well. The save then
    // goes on with the stored token.
    window_->set_shopify_token_editing(true);
    ASSERT_TRUE(save_and_wait());
    EXPECT_EQ(shop_.request_count(), 0U);
    EXPECT_EQ(load_config()->github_project_node_id, "PVT_direct");
    EXPECT_EQ(gh_.calls().size(), 1U);  // the node id needed no gh run
    EXPECT_EQ(built().size(), 2U);
}

// Each case breaks one step of a save, and the checks are the same for all: the dialog stays open
// with its message, the typed token stays, and neither the keyring nor the file has changed.
// Messages are compared by their start, because the keyring case ends in the backend's own text.
TEST_F(SettingsHandlers, EachFailureLeavesTheDialogOpenWithItsMessage) {
    // A file with known text has to exist beforehand, so that comparing the text after each case
    // shows whether a failed save wrote anything.
    write_config({"old", "", "PVT_old", std::nullopt, std::nullopt, std::nullopt});
    const std::string before = config_text();
    struct Case {
        std::string name;
        std::string slug;
        std::string url;
        std::string token;
        std::function<void()> arrange;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"slug empty", "", project_url, "", {}, "All fields are required"},
        {"url empty", "my-store", "", "", {}, "All fields are required"},
        {"url rejected", "my-store", "http://github.com/orgs/acme/projects/3", "", {},
         "Enter a GitHub project URL like https://github.com/orgs/MyOrg/projects/1"},
        {"gh fails", "my-store", project_url, "",
         [this] { gh_.set_rules(nlohmann::json::array({{{"exit", 1}, {"stderr", "no auth\n"}}})); },
         "gh CLI error: no auth"},
        {"project missing", "my-store", project_url, "",
         [this] { gh_.reply_always(R"({"data":{"organization":null}})"); },
         "Project not found. Check the URL and your gh CLI permissions."},
        {"token refused", "my-store", project_url, "shpat_wrong", {},
         "Invalid token \u2014 check your Shopify access token"},
        {"shop error", "my-store", project_url, "shpat_x",
         [this] { shop_.on_get(shop_path, CannedResponse{}.with_status(403)); }, "Shopify API error (403)"},
        {"keyring fails", "my-store", project_url, "shpat_good",
         [this] { backend_->set_failure(locked); },
         "Failed to save token: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Some cases replace the gh rules, the shop's answer or the keyring's state, so the
        // working set-up is restored at the start of each round.
        gh_.set_rules(nlohmann::json::array({{{"prefix", {"api", "graphql"}}, {"stdout", found_project}}}));
        shop_.on_get(shop_path, [](const testing::RecordedRequest& request) {
            return CannedResponse{}.with_status(request.header("X-Shopify-Access-Token") == "shpat_good" ? 200 : 401);
        });
        backend_->set_failure(std::nullopt);
        // The dialog is filled before the case's arrangement because opening reads the keyring.
        // With a locked keyring set first, the failure would meet the opening as well as the save.
        fill_dialog(c.slug, c.url, c.token);
        if (c.arrange) c.arrange();
        ASSERT_TRUE(save_and_wait());
        EXPECT_TRUE(window_->get_settings_open());
        EXPECT_TRUE(window_->get_settings_message().starts_with(c.message)) << window_->get_settings_message();
        EXPECT_EQ(window_->get_shopify_token_input(), c.token);  // the typed token stays for another try
        // Lifted before the token is looked up: stored() turns a keyring failure into nullopt, so
        // the next check would pass even if the token had been stored.
        backend_->set_failure(std::nullopt);
        EXPECT_EQ(stored("wincred:shopify/token"), std::nullopt);
        EXPECT_EQ(config_text(), before);
    }
    // A client is built only after config.toml has been saved, a step none of these cases reaches.
    // The connection status therefore keeps its starting value as well.
    EXPECT_TRUE(built().empty());
    EXPECT_EQ(window_->get_connection_status(), 0);
}

// finish_save stores the token before it writes the file, and a failed write does not take the
// token back. The user can save again without typing it once more, since the keyring already holds
// it.
TEST_F(SettingsHandlers, AConfigThatCannotBeWrittenKeepsTheStoredToken) {
    // A folder where the file should be: the rename into place fails.
    std::filesystem::create_directories(home_.parvelo_dir() / "config.toml");
    fill_dialog("my-store", project_url, "shpat_good");
    ASSERT_TRUE(save_and_wait());
    EXPECT_TRUE(window_->get_settings_open());
    EXPECT_TRUE(window_->get_settings_message().starts_with("Failed to save config: ")) << window_->get_settings_message();
    EXPECT_EQ(stored("wincred:shopify/token"), "shpat_good");
    // The failed write returns before build_client_in_background, so the window keeps its client.
    EXPECT_TRUE(built().empty());
}

TEST_F(SettingsHandlers, WhileASlowSaveRunsSavesAreIgnoredAndCancelDropsIt) {
    // The delay of 600 ms keeps the look-up running while the further saves and, in the second
    // part, the cancel arrive.
    gh_.set_rules(nlohmann::json::array(
        {{{"prefix", {"api", "graphql"}}, {"stdout", found_project}, {"sleep_ms", 600}}}));
    fill_dialog("my-store", project_url);
    window_->raise_save_settings();
    EXPECT_TRUE(window_->get_settings_saving());
    // Returns at the busy check, before the generation is raised. Were the generation raised
    // first, the running save's result would no longer match it and would be dropped.
    window_->raise_save_settings();
    window_->raise_save_settings();
    ASSERT_TRUE(settle([this] { return !window_->get_settings_open(); }));
    EXPECT_EQ(gh_.calls().size(), 1U);
    EXPECT_EQ(built().size(), 1U);

    // A save cancelled while its look-up runs changes nothing when it ends.
    std::filesystem::remove(home_.parvelo_dir() / "config.toml");
    fill_dialog("my-store", project_url, "shpat_good");
    window_->raise_save_settings();
    // Cancelling does not stop the job; it raises the generation. finish_save compares that number
    // before it touches the keyring or the file, so the answers arrive and are ignored.
    window_->raise_cancel_settings();
    EXPECT_FALSE(window_->get_settings_saving());
    // The second gh call shows that the cancelled save really ran. Waiting for the jobs as well
    // matters, because the checks below are all about things that must not happen.
    ASSERT_TRUE(settle([this] { return gh_.calls().size() == 2U; }));
    ASSERT_TRUE(testing_support::jobs_settled()) << "the cancelled save never ended";
    EXPECT_FALSE(window_->get_settings_open());
    EXPECT_EQ(load_config(), std::nullopt);
    EXPECT_EQ(stored("wincred:shopify/token"), std::nullopt);
    EXPECT_EQ(built().size(), 1U);
}

// The handler clears what was typed as a secret and leaves the rest alone: the slug and the
// message keep their values until the next opening resets the message and, if there is a file,
// refills the slug.
TEST_F(SettingsHandlers, CancelClosesAndForgetsTypedTokens) {
    fill_dialog("s", "u", "shpat_half");
    window_->set_shopify_token_editing(true);
    window_->set_discord_token_input("discord_half");
    window_->set_settings_message("kept");
    window_->raise_cancel_settings();
    EXPECT_FALSE(window_->get_settings_open());
    EXPECT_FALSE(window_->get_shopify_token_editing());
    EXPECT_EQ(window_->get_shopify_token_input(), "");
    EXPECT_EQ(window_->get_discord_token_input(), "");
    EXPECT_EQ(window_->get_settings_message(), "kept");
    EXPECT_EQ(window_->get_settings_store_slug(), "s");
}

TEST_F(SettingsHandlers, ClearShopifyTokenReplacesTheClientFromTheStoredConfiguration) {
    ASSERT_TRUE(secrets_->set_secret("wincred:shopify/token", "shpat_old").has_value());
    window_->raise_clear_shopify_token();  // no config.toml: the token goes, nothing else happens
    EXPECT_EQ(stored("wincred:shopify/token"), std::nullopt);
    EXPECT_EQ(window_->get_connection_status(), 0);
    EXPECT_TRUE(built().empty());

    // The reference stays in the file when the token is cleared. Only the secret behind it is
    // deleted, so the new client is built from this configuration unchanged.
    const AppConfig config{"my-store", "wincred:shopify/token", "PVT_x", std::nullopt, std::nullopt, std::nullopt};
    write_config(config);
    // The first clear deleted the token, so it is stored again to give the second clear something
    // to remove.
    ASSERT_TRUE(secrets_->set_secret("wincred:shopify/token", "shpat_old").has_value());
    window_->raise_open_settings();
    window_->set_shopify_token_editing(true);
    window_->set_shopify_token_input("x");
    window_->raise_clear_shopify_token();
    // The keyring and the dialog's properties change inside the handler itself, so these checks
    // need no wait. Only the client's build is a background job.
    EXPECT_EQ(stored("wincred:shopify/token"), std::nullopt);
    EXPECT_FALSE(window_->get_shopify_token_configured());
    EXPECT_FALSE(window_->get_shopify_token_editing());
    EXPECT_EQ(window_->get_shopify_token_input(), "");
    EXPECT_TRUE(window_->get_settings_open());
    // The client is built off the UI thread, then becomes the window's.
    ASSERT_TRUE(settle([this] { return context_->current_client()->client != first_client_; }));
    // use_new_client sets the status before it replaces the client, so the status is in place as
    // soon as the new client is seen.
    EXPECT_EQ(window_->get_connection_status(), 1);
    ASSERT_EQ(built().size(), 1U);
    EXPECT_EQ(built()[0], config);
    EXPECT_EQ(context_->current_client()->config, config);
    EXPECT_EQ(load_config(), config);  // not written
}

TEST_F(SettingsHandlers, AFailedDeleteKeepsTheTokenShownAsStored) {
    write_config({"my-store", "", "PVT_x", std::nullopt, "wincred:discord/bot-token", std::nullopt});
    ASSERT_TRUE(secrets_->set_secret("wincred:shopify/token", "shpat_old").has_value());
    window_->raise_open_settings();
    // Set by hand because handle_open_settings reads only the Shopify token's state; it does not
    // touch the Discord flag.
    window_->set_discord_token_configured(true);
    // The failure comes after the opening, which had to read the stored Shopify token to show it
    // as configured.
    backend_->set_failure(locked);

    window_->raise_clear_shopify_token();
    EXPECT_TRUE(window_->get_shopify_token_configured());
    EXPECT_TRUE(window_->get_settings_message().starts_with("Failed to clear token: "));
    EXPECT_TRUE(built().empty());

    // Both handlers begin their message with the same words, so the line is emptied. Otherwise the
    // first handler's message could satisfy the second check.
    window_->set_settings_message("");
    window_->raise_clear_discord_token();
    EXPECT_TRUE(window_->get_discord_token_configured());
    EXPECT_TRUE(window_->get_settings_message().starts_with("Failed to clear token: "));
    // The handler returns as soon as the delete fails, before it loads or writes the
    // configuration. The file must go on naming a token that is still stored.
    EXPECT_EQ(load_config()->discord_bot_secret_ref, "wincred:discord/bot-token");
}

// Discord takes the token: it is stored, and the check's own answer (the
// bot's guilds) gives the guild, with no second request.
TEST_F(SettingsHandlers, SaveDiscordTokenStoresItAndDetectsTheGuild) {
    struct Case {
        std::string name;
        CannedResponse guilds;
        // The guild expected in the file after the round: the first of the list, or none when the
        // bot is in no guild.
        std::optional<std::string> guild_id;
        std::string log;
    };
    const std::vector<Case> cases = {
        {"one guild", CannedResponse{}.with_body(R"([{"id":"11","name":"Shop"}])"), "11",
         "[discord] Auto-detected guild: Shop (11)\n"},
        {"three guilds",
         CannedResponse{}.with_body(R"([{"id":"21","name":"A"},{"id":"22","name":"B"},{"id":"23","name":"C"}])"), "21",
         "[discord] Bot is in 3 guilds, using first: A (21)\n"},
        {"no guild", CannedResponse{}.with_body("[]"), std::nullopt,
         "[discord] Bot is not in any guilds \u2014 guild_id not set\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew in each round without a reference or guild. The guild recorded by the round
        // before would otherwise count as already chosen, and the new answer would be ignored.
        write_config({"my-store", "", "PVT_x", std::nullopt, std::nullopt, std::nullopt});
        discord_.clear_requests();
        discord_.on_get("/api/v10/users/@me/guilds", c.guilds);
        window_->set_discord_token_configured(false);
        // The blanks at both ends show that the token is stored exactly as typed. Trimming it
        // anywhere on the way to the keyring would fail the check on the stored value.
        window_->set_discord_token_input(" bot token ");
        ::testing::internal::CaptureStderr();
        window_->raise_save_discord_token();
        // Nothing is stored before Discord has answered.
        EXPECT_FALSE(window_->get_discord_token_configured());
        EXPECT_EQ(stored("wincred:discord/bot-token"), std::nullopt);
        EXPECT_TRUE(testing_support::jobs_settled()) << "the token check never ended";
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(window_->get_discord_token_configured());
        EXPECT_EQ(window_->get_discord_token_input(), "");
        EXPECT_EQ(window_->get_settings_message(), "");
        // The output is searched, not compared whole, so other log lines do no harm. The search
        // for the token's text beside it makes sure the token itself is never written to the log.
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
        EXPECT_EQ(log.find("bot token"), std::string::npos) << log;
        EXPECT_EQ(stored("wincred:discord/bot-token"), " bot token ");  // stored with its blanks
        const auto config = load_config();
        EXPECT_EQ(config->discord_bot_secret_ref, "wincred:discord/bot-token");
        EXPECT_EQ(config->discord_guild_id, c.guild_id);
        // finish_save_discord_token hands the check's guild list straight to record_guild, so one
        // request serves both the check and the guild.
        ASSERT_EQ(discord_.request_count(), 1U);
        // The wire drops the trailing blank of a header value; the leading one stays.
        EXPECT_EQ(discord_.requests()[0].header("Authorization"), "Bot  bot token");
        // The next round begins by checking that nothing is stored before Discord has answered, so
        // this round's token has to go.
        ASSERT_TRUE(secrets_->delete_secret("wincred:discord/bot-token").has_value());
    }
}

// A token Discord does not take, by "Save Token" or with "Save Settings":
// the dialog says why, the working token stays in the keyring and
// `config.toml` keeps its reference and guild. The typed token stays in the
// box "Save Settings" leaves open, to be mended; "Save Token" closes its box,
// and the refused token leaves with it.
TEST_F(SettingsHandlers, ADiscordTokenDiscordDoesNotTakeKeepsTheWorkingOne) {
    struct Case {
        std::string name;
        std::optional<CannedResponse> guilds;  // none: Discord does not answer
        std::string message;
    };
    const std::vector<Case> cases = {
        {"refused", CannedResponse{}.with_status(401).with_body(R"({"message":"401: Unauthorized"})"),
         "Invalid token \u2014 check your Discord bot token"},
        {"forbidden", CannedResponse{}.with_status(403), "Invalid token \u2014 check your Discord bot token"},
        {"server error", CannedResponse{}.with_status(502), "Discord API error (502)"},
        {"no guild list", CannedResponse{}.with_body(R"({"guilds":[]})"), "Discord API error (unexpected answer)"},
        {"no answer", std::nullopt, "Connection error \u2014 could not reach Discord"},
    };
    const AppConfig configured{"my-store", "", "PVT_x", std::nullopt, "wincred:discord/bot-token", "g1"};
    // Both routes check the token with Discord before storing it, but end in different functions:
    // finish_save_discord_token for the first and finish_save for the second. What differs for the
    // user is whether the refused text stays in the box.
    for (const bool with_save_settings : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name + (with_save_settings ? " (Save Settings)" : " (Save Token)"));
            write_config(configured);
            const std::string before = config_text();
            ASSERT_TRUE(secrets_->set_secret("wincred:discord/bot-token", "working-token").has_value());
            if (c.guilds) {
                discord_.on_get("/api/v10/users/@me/guilds", *c.guilds);
            } else {
                // Aimed at a port nobody listens on any more.
                std::string closed;
                {
                    // The server takes a port and gives it up at the end of this block, which
                    // leaves an address that was just valid and now has no listener.
                    LoopbackServer gone;
                    closed = gone.base_url();
                }
                SettingsServices unanswered = services();
                unanswered.discord = DiscordEndpoints{closed, closed};
                register_settings_handlers(*window_, context_, std::move(unanswered));
            }
            // No Shopify token is typed, so with "Save Settings" the only checks are the project
            // look-up, which succeeds, and the Discord one. The message can then come only from
            // Discord.
            fill_dialog("my-store", project_url);
            window_->set_discord_token_configured(true);
            window_->set_discord_token_input("new-bad-token");
            ::testing::internal::CaptureStderr();
            if (with_save_settings) {
                ASSERT_TRUE(save_and_wait());
            } else {
                window_->raise_save_discord_token();
            }
            EXPECT_TRUE(testing_support::jobs_settled());
            const std::string log = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(window_->get_settings_message(), c.message);
            EXPECT_TRUE(window_->get_settings_open());
            EXPECT_FALSE(window_->get_settings_saving());
            // finish_save returns without touching the box. finish_save_discord_token empties it,
            // but only while it still holds the refused token, so a newer text typed meanwhile
            // would stay.
            EXPECT_EQ(window_->get_discord_token_input(), with_save_settings ? "new-bad-token" : "");
            EXPECT_TRUE(window_->get_discord_token_configured());  // the working one still is
            EXPECT_EQ(stored("wincred:discord/bot-token"), "working-token");
            EXPECT_EQ(config_text(), before);
            EXPECT_TRUE(built().empty());
            EXPECT_EQ(log.find("new-bad-token"), std::string::npos) << log;
            EXPECT_NE(log.find("[settings] Discord token not taken: "), std::string::npos) << log;
            // The case without an answer is the last of the first route. Without the usual
            // services put back, the second route would begin with every request aimed at the
            // closed port.
            if (!c.guilds) register_settings_handlers(*window_, context_, services());
        }
    }
}

// The user sets a guild in config.toml while Discord is asked for the bot's
// guilds, on either route that asks: the guild the user chose stays in the
// file, not the bot's first one.
TEST_F(SettingsHandlers, AGuildSetInTheFileWhileTheLookUpRunsStays) {
    struct Route {
        const char* name;
        std::function<void()> ask;
    };
    const AppConfig no_guild{"my-store", "", "PVT_x", std::nullopt, "wincred:discord/bot-token", std::nullopt};
    const std::vector<Route> routes = {
        {"a token saved in the dialog",
         [this] {
             window_->set_discord_token_input("tok");
             window_->raise_save_discord_token();
         }},
        {"start-up's look-up",
         [&] {
             ASSERT_TRUE(secrets_->set_secret("wincred:discord/bot-token", "tok"));
             // start_discord_guild_lookup takes no configuration argument, so the context's
             // current client is given one that names the token and has no guild.
             context_->replace_current_client({first_client_, nullptr, no_guild});
             start_discord_guild_lookup(*context_, secrets_, DiscordEndpoints{discord_.base_url(), discord_.base_url()});
         }},
    };
    // The file is edited while the request is being answered, so the change falls between the
    // start of the look-up and its result. The answer offers guild 11, but the handlers load the
    // file again before they write, find g7 there and leave it.
    discord_.on_get("/api/v10/users/@me/guilds", [](const testing::RecordedRequest&) {
        if (auto config = load_config()) {
            config->discord_guild_id = "g7";
            (void)save_config(*config);
        }
        return CannedResponse{}.with_body(R"([{"id":"11","name":"Shop"}])");
    });
    for (const auto& route : routes) {
        SCOPED_TRACE(route.name);
        // The round before left g7 in the file. It has to go, or the second route would start with
        // a guild already set and prove nothing.
        write_config(no_guild);
        discord_.clear_requests();
        ::testing::internal::CaptureStderr();
        route.ask();
        // The wait's result is not used here. The request count is asserted further down, after
        // the captured output has been given back, so a failure cannot leave the capture running.
        settle([this] { return discord_.request_count() == 1U; });
        EXPECT_TRUE(testing_support::jobs_settled()) << "the guild look-up never ended";
        (void)::testing::internal::GetCapturedStderr();
        ASSERT_EQ(discord_.request_count(), 1U);
        const auto config = load_config();
        ASSERT_TRUE(config);
        EXPECT_EQ(config->discord_guild_id, "g7");
        EXPECT_EQ(config->discord_bot_secret_ref, "wincred:discord/bot-token");
    }
}

// The steps build on each other: tok is stored, tok2 replaces it, tok3 fails in the keyring and
// tok4 is dropped by the cancel. The keyring must therefore still hold tok2 at the end.
TEST_F(SettingsHandlers, SaveDiscordTokenEdgeCases) {
    discord_.on_get("/api/v10/users/@me/guilds", CannedResponse{}.with_body(R"([{"id":"11","name":"Shop"}])"));
    // Empty input: nothing stored, nothing shown, Discord not asked.
    window_->raise_save_discord_token();
    ASSERT_TRUE(testing_support::jobs_settled());
    // The handler returns on an empty box before it reaches the keyring. The count of 0 also
    // relies on registering the handlers without reading any secret, so a read added there would
    // show up here.
    EXPECT_EQ(backend_->calls(), 0);
    EXPECT_FALSE(window_->get_toast_visible());
    EXPECT_EQ(discord_.request_count(), 0U);

    // No config.toml: stored and shown as configured, no file made.
    window_->set_discord_token_input("tok");
    window_->raise_save_discord_token();
    ASSERT_TRUE(testing_support::jobs_settled());
    EXPECT_EQ(stored("wincred:discord/bot-token"), "tok");
    EXPECT_TRUE(window_->get_discord_token_configured());
    EXPECT_FALSE(std::filesystem::exists(home_.parvelo_dir() / "config.toml"));

    // A guild already configured: the check's guilds leave it as it is.
    write_config({"my-store", "", "PVT_x", std::nullopt, std::nullopt, "g9"});
    window_->set_discord_token_input("tok2");
    window_->raise_save_discord_token();
    ASSERT_TRUE(testing_support::jobs_settled());
    EXPECT_EQ(load_config()->discord_bot_secret_ref, "wincred:discord/bot-token");
    EXPECT_EQ(load_config()->discord_guild_id, "g9");

    // A failed store: the dialog's message in the keyring's words, neither property changed.
    window_->raise_open_settings();
    // Set after the opening, which leaves the Discord flag alone. The flag is true from the
    // earlier stores, so without this line a failed store could not be told from a successful one.
    window_->set_discord_token_configured(false);
    window_->set_discord_token_input("tok3");
    backend_->set_failure(locked);
    window_->raise_save_discord_token();
    ASSERT_TRUE(testing_support::jobs_settled());
    EXPECT_FALSE(window_->get_discord_token_configured());
    // Discord took this token and only the keyring failed, so the box keeps it for another try. A
    // token refused by Discord is removed from the box instead.
    EXPECT_EQ(window_->get_discord_token_input(), "tok3");
    EXPECT_TRUE(window_->get_settings_message().starts_with("Failed to store Discord token: "))
        << window_->get_settings_message();
    EXPECT_EQ(window_->get_settings_message().find("SecretStoreError"), std::string::npos);
    EXPECT_EQ(window_->get_settings_message().find("tok3"), std::string::npos);
    // The three requests are those for tok, tok2 and tok3. The keyring's failure comes after the
    // check, so tok3 was still sent.
    EXPECT_EQ(discord_.request_count(), 3U);

    // The dialog cancelled while Discord is asked: nothing is stored.
    backend_->set_failure(std::nullopt);
    window_->raise_open_settings();
    window_->set_discord_token_input("tok4");
    window_->raise_save_discord_token();
    // The job took the generation when it started, and the cancel raises it.
    // finish_save_discord_token sees the difference and returns before set_secret, even though
    // Discord took the token.
    window_->raise_cancel_settings();
    ASSERT_TRUE(testing_support::jobs_settled());
    EXPECT_EQ(stored("wincred:discord/bot-token"), "tok2");
}

TEST_F(SettingsHandlers, ClearDiscordTokenRemovesTheReferenceAndKeepsTheGuild) {
    write_config({"my-store", "", "PVT_x", std::nullopt, "wincred:discord/bot-token", "g1"});
    ASSERT_TRUE(secrets_->set_secret("wincred:discord/bot-token", "tok").has_value());
    window_->set_discord_token_configured(true);
    // Clearing asks nobody on the network, so all of it happens inside the handler and the results
    // are checked without a wait.
    window_->raise_clear_discord_token();
    EXPECT_FALSE(window_->get_discord_token_configured());
    EXPECT_EQ(stored("wincred:discord/bot-token"), std::nullopt);
    EXPECT_EQ(load_config()->discord_bot_secret_ref, std::nullopt);
    EXPECT_EQ(load_config()->discord_guild_id, "g1");

    // Never stored: still cleared, the configuration saved without a reference.
    window_->set_discord_token_configured(true);
    // The keyring holds no such token by now. The flag still falls, which shows that deleting an
    // absent secret is not treated as a failure.
    window_->raise_clear_discord_token();
    EXPECT_FALSE(window_->get_discord_token_configured());

    // A later store, once Discord takes the token, keeps the guild.
    discord_.on_get("/api/v10/users/@me/guilds", CannedResponse{}.with_body(R"([{"id":"11","name":"Shop"}])"));
    window_->set_discord_token_input("tok2");
    window_->raise_save_discord_token();
    ASSERT_TRUE(testing_support::jobs_settled());
    EXPECT_EQ(load_config()->discord_guild_id, "g1");
    EXPECT_EQ(load_config()->discord_bot_secret_ref, "wincred:discord/bot-token");
    // The one request is the token check. Because the file still has guild g1, the list in its
    // answer is not used.
    EXPECT_EQ(discord_.request_count(), 1U);
}

TEST_F(SettingsHandlers, TheSlugIsCheckedOnEverySaveBeforeAnyRequest) {
    ASSERT_TRUE(secrets_->set_secret("wincred:shopify/token", "shpat_old").has_value());
    write_config({"old-store", "wincred:shopify/token", "PVT_old", std::nullopt, std::nullopt, std::nullopt});
    const std::string before = config_text();
    // The expected message quotes the slug exactly as typed, so a leading blank such as in '
    // my-store' stays visible to the user.
    const auto refused = [](const std::string& slug) {
        return "Invalid Shopify store slug '" + slug +
               "': use only lower-case letters, digits and '-', starting with a letter or digit";
    };
    struct Case {
        std::string slug;
        bool token_typed;
        std::string message;
    };
    const std::vector<Case> cases = {
        {" my-store", false, refused(" my-store")}, {" my-store", true, refused(" my-store")},
        {"My-Store", false, refused("My-Store")},   {"My-Store", true, refused("My-Store")},
        {" ", false, refused(" ")},                 {"my store", true, refused("my store")},
        {"", false, "All fields are required"},     {"", true, "All fields are required"},
    };
    // Called after fill_dialog, since opening clears both properties. The editing flag is needed
    // because a token is stored: without it the typed one would be ignored and the cases with a
    // token would test nothing more.
    const auto type_token = [this] {
        window_->set_shopify_token_editing(true);
        window_->set_shopify_token_input("shpat_good");
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.slug + (c.token_typed ? "' with a token" : "'"));
        fill_dialog(c.slug, project_url);
        if (c.token_typed) type_token();
        // An invalid slug is refused before the busy flag is raised and a job started, so the
        // message can be read straight after the call.
        window_->raise_save_settings();
        // Refused in the handler itself: no job, nothing busy.
        EXPECT_FALSE(window_->get_settings_saving());
        EXPECT_EQ(window_->get_settings_message(), c.message);
        EXPECT_TRUE(window_->get_settings_open());
        EXPECT_EQ(config_text(), before);
    }
    EXPECT_TRUE(gh_.calls().empty());
    EXPECT_EQ(shop_.request_count(), 0U);
    EXPECT_EQ(stored("wincred:shopify/token"), "shpat_old");

    // The save without a token runs first and asks the shop nothing; the second one tests and
    // stores shpat_good. That accounts for the single shop request and the two built clients
    // counted below.
    for (const bool token_typed : {false, true}) {
        SCOPED_TRACE(token_typed ? "valid with a token" : "valid");
        fill_dialog("my-store-2", project_url);
        if (token_typed) type_token();
        ASSERT_TRUE(save_and_wait());
        EXPECT_FALSE(window_->get_settings_open());
        EXPECT_EQ(load_config()->shopify_store_slug, "my-store-2");
    }
    EXPECT_EQ(stored("wincred:shopify/token"), "shpat_good");
    EXPECT_EQ(shop_.request_count(), 1U);
    EXPECT_EQ(built().size(), 2U);
}

TEST_F(SettingsHandlers, AToastShownWhileTheSavedToastShowsGetsItsFullTime) {
    // A node id needs no gh run, which leaves the save with nothing to look up before it writes
    // the file.
    fill_dialog("my-store", "PVT_direct");
    ASSERT_TRUE(save_and_wait());
    ASSERT_EQ(window_->get_toast_text(), "Settings saved. Connecting...");
    // Both toasts are shown with the context's toast_timer, so the new one must replace the
    // countdown of the saved one. If the 3000 ms countdown were left pending, it would hide this
    // toast before its own 5000 ms were over.
    show_status_toast(context_->window, "Archived Ada. Undo?", {.has_undo = true}, context_->toast_timer);
    // The toast's one timer now counts the Undo toast's 5 s; nothing else is left to hide it sooner.
    ASSERT_EQ(timers_.pending.size(), 1U);
    EXPECT_EQ(timers_.pending[0].delay, std::chrono::milliseconds(5000));
    EXPECT_TRUE(window_->get_toast_visible());
    EXPECT_TRUE(window_->get_toast_has_undo());
    timers_.fire_all();
    EXPECT_FALSE(window_->get_toast_visible());
    EXPECT_FALSE(window_->get_toast_has_undo());
}

// The program's own client builder over a database that will not open: the
// error is the dialog's, and the window goes on with the client it had.
TEST_F(SettingsHandlers, ADatabaseThatWillNotOpenKeepsTheOldClient) {
    // A window and context of its own, because the fixture's are registered with a builder that
    // cannot fail this way. Leaving build_client unset makes with_defaults supply the one that
    // creates a LiveClient.
    MainWindow window;
    auto context = make_dashboard_context(window, first_client_, nullptr, std::nullopt,
                                          home_.root() / "other_archive_store.json");
    context->toast_timer = timers_.toast_timer();
    SettingsServices services;
    services.secrets = secrets_;
    register_settings_handlers(window, context, std::move(services));
    std::filesystem::create_directories(home_.parvelo_dir() / "parvelo.db");  // a folder where the file goes

    window.raise_open_settings();
    window.set_settings_store_slug("my-store");
    // No gh locator was set in these services, so the project is given as a node id, which needs
    // none.
    window.set_settings_project_url("PVT_direct");
    window.raise_save_settings();
    ASSERT_TRUE(settle([&] { return !window.get_settings_saving(); }));
    EXPECT_TRUE(window.get_settings_open());
    EXPECT_TRUE(window.get_settings_message().starts_with("Failed to open SQLite database: "))
        << window.get_settings_message();
    // The error takes the place of a client, and finish_save_build returns before use_new_client.
    // The old client and the starting status therefore stay. The dialog is still open for the same
    // save, so the error goes to its message line and not to a toast.
    EXPECT_EQ(context->current_client()->client, first_client_);
    EXPECT_EQ(window.get_connection_status(), 0);
    EXPECT_FALSE(window.get_toast_visible());

    // Clearing the Shopify token builds a client the same way.
    window.set_settings_message("");
    ASSERT_TRUE(secrets_->set_secret("wincred:shopify/token", "shpat_old").has_value());
    // The failed save had already written config.toml before its build, so the clear finds a
    // configuration and goes on to build a client from it.
    window.raise_clear_shopify_token();
    ASSERT_TRUE(settle([&] { return !window.get_settings_message().empty(); }));
    EXPECT_TRUE(window.get_settings_message().starts_with("Failed to open SQLite database: "));
    EXPECT_TRUE(window.get_settings_open());
    EXPECT_EQ(context->current_client()->client, first_client_);
}

TEST_F(SettingsHandlers, ASaveCancelledWhileItsClientIsBuiltStillInstallsIt) {
    std::promise<void> release;
    // A shared future can be waited on by more than one build and stays ready once released, so
    // later builds would pass straight through.
    build_gate_ = release.get_future().share();
    // The build goes on however the test ends.
    std::shared_ptr<void> released(nullptr, [&release](void*) { release.set_value(); });
    fill_dialog("my-store", "PVT_direct");
    window_->raise_save_settings();
    // The home starts without a file, so a configuration that loads shows that finish_save has
    // written it. A cancel before that point would have dropped the save; this one comes after it.
    ASSERT_TRUE(settle([] { return load_config().has_value(); }));  // written; the build waits
    window_->raise_cancel_settings();
    EXPECT_FALSE(window_->get_settings_open());
    EXPECT_FALSE(window_->get_settings_saving());
    // Letting go of the last reference runs the deleter, which fulfils the promise and lets the
    // build continue. The same deleter runs if an assertion ends the test earlier.
    released.reset();
    // The file names the new settings, so the running client must follow them.
    ASSERT_TRUE(settle([this] { return context_->current_client()->client != first_client_; }));
    // finish_save_build compares the generation only to decide whether the dialog is its own to
    // close. The client is installed whatever the number says, so that file and running client
    // agree.
    EXPECT_EQ(context_->current_client()->config, load_config());
    EXPECT_EQ(window_->get_connection_status(), 1);
    EXPECT_EQ(window_->get_toast_text(), "Settings saved. Connecting...");
    EXPECT_FALSE(window_->get_settings_open());
}

// A client's sync thread starts while the client is built, and its first pass
// can end before the build does: "Connecting..." then shows only until that
// pass's own status, and never stays over it.
TEST_F(SettingsHandlers, AFirstPassEndedBeforeTheBuildStillSaysHowItWent) {
    // Every change is recorded, because the last status alone would not show whether
    // "Connecting..." appeared first or came back afterwards.
    std::vector<std::int32_t> shown;
    QObject::connect(window_.get(), &MainWindow::connection_status_changed,
                     [this, &shown] { shown.push_back(window_->get_connection_status()); });
    const std::vector<std::int32_t> first_statuses = {connection_status::connected, connection_status::disconnected,
                                                      connection_status::gh_signed_out};
    for (const std::int32_t first : first_statuses) {
        SCOPED_TRACE(first);
        shown.clear();
        during_build_ = [first](const SyncResultReceiver& receiver) {
            // The callback is copied into the posted work, since the receiver is only a reference
            // that belongs to the build and the work runs after the build has ended.
            receiver.post_to_ui([on_sync_status = receiver.on_sync_status, first] { on_sync_status(first); });
        };
        fill_dialog("my-store", "PVT_direct");
        ASSERT_TRUE(save_and_wait());
        EXPECT_FALSE(window_->get_settings_open());
        ASSERT_TRUE(testing_support::jobs_settled());
        // Released posts go through the window's event queue, so the queue is emptied once more
        // after the jobs have ended and before the status is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(window_->get_connection_status(), first);
        // The sequence is connecting from use_new_client, then the held post. Each round starts
        // from a status other than connecting, so both steps show as changes. Without the hold,
        // the pass's status would come first and connecting would stay over it.
        EXPECT_EQ(shown, (std::vector<std::int32_t>{connection_status::connecting, first}));
        EXPECT_EQ(window_->get_toast_text(), "Settings saved. Connecting...");
    }
}

TEST_F(SettingsHandlers, ADiscordTokenTypedBeforeSaveSettingsIsStoredWithIt) {
    discord_.on_get("/api/v10/users/@me/guilds", CannedResponse{}.with_body(R"([{"id":"11","name":"Shop"}])"));
    fill_dialog("my-store", "PVT_direct");
    // Typed after the opening and never sent with "Save Token". The save takes whatever the
    // Discord box holds when it starts, whether or not another token is configured.
    window_->set_discord_token_input("typed-bot");
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(save_and_wait());
    EXPECT_FALSE(window_->get_settings_open());
    EXPECT_EQ(stored("wincred:discord/bot-token"), "typed-bot");
    EXPECT_TRUE(window_->get_discord_token_configured());
    EXPECT_EQ(window_->get_discord_token_input(), "");
    EXPECT_EQ(load_config()->discord_bot_secret_ref, "wincred:discord/bot-token");
    // finish_save stores the token but does not use the check's guild list. The guild comes from a
    // further look-up that finish_save_build starts once the client is installed, so it needs a
    // wait of its own.
    const bool found = settle([this] { return load_config()->discord_guild_id == std::optional<std::string>("11"); });
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(found) << log;
    // record_guild saves the file and updates the running client in the same run on the UI thread,
    // so once the file shows the guild the client has it too.
    EXPECT_EQ(context_->current_client()->config->discord_guild_id, "11");
    EXPECT_EQ(log.find("typed-bot"), std::string::npos) << log;

    // A token the keyring refuses stops the save with its text.
    std::filesystem::remove(home_.parvelo_dir() / "config.toml");
    fill_dialog("my-store", "PVT_direct");
    window_->set_discord_token_input("second-bot");
    backend_->set_failure(locked);
    ASSERT_TRUE(save_and_wait());
    EXPECT_TRUE(window_->get_settings_open());
    EXPECT_TRUE(window_->get_settings_message().starts_with("Failed to store Discord token: "))
        << window_->get_settings_message();
    EXPECT_EQ(window_->get_discord_token_input(), "second-bot");
    EXPECT_EQ(load_config(), std::nullopt);
    EXPECT_EQ(built().size(), 1U);
}

TEST_F(SettingsHandlers, AStoredOrClearedDiscordTokenReachesTheRunningClient) {
    const AppConfig config{"my-store", "wincred:shopify/token", "PVT_x", std::nullopt, std::nullopt, std::nullopt};
    write_config(config);
    // The current client needs a configuration for the new reference and guild to be merged into.
    // It is no LiveClient, so taking on a bot starts no avatar sync here.
    context_->replace_current_client({first_client_, nullptr, config});
    discord_.on_get("/api/v10/users/@me/guilds", CannedResponse{}.with_body(R"([{"id":"11","name":"Shop"}])"));
    window_->set_discord_token_input("tok");
    ::testing::internal::CaptureStderr();
    window_->raise_save_discord_token();
    EXPECT_TRUE(settle([this] { return context_->current_client()->config->discord_guild_id.has_value(); }));
    EXPECT_EQ(context_->current_client()->config->discord_bot_secret_ref, "wincred:discord/bot-token");
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_EQ(context_->current_client()->config->discord_guild_id, "11");
    EXPECT_EQ(context_->current_client()->client, first_client_);  // the same client, no new pass
    EXPECT_TRUE(built().empty());

    window_->raise_clear_discord_token();
    // Taken as a copy, since the context hands out its current client anew after each change. Only
    // the reference was reset in it; the guild and the other settings are kept.
    const auto cleared = context_->current_client()->config;
    ASSERT_TRUE(cleared.has_value());
    EXPECT_EQ(cleared->discord_bot_secret_ref, std::nullopt);
    EXPECT_EQ(cleared->discord_guild_id, "11");
    EXPECT_EQ(cleared->shopify_store_slug, "my-store");
}

// A new user's first run: "Save Token" while there is no configuration, then
// "Save Settings": the reference is written, the guild found, a Discord name
// resolves at once, and a restart finds the token configured.
TEST_F(SettingsHandlers, AFirstRunDiscordTokenIsKeptAndUsed) {
    std::filesystem::create_directories(home_.parvelo_dir());
    auto opened = SqliteStore::open(home_.parvelo_dir() / "parvelo.db");
    ASSERT_TRUE(opened.has_value());
    // Clients built later carry this store, which is what lets the Discord name saved at the end
    // reach a recipient's record. The fixture's builder would otherwise return a client without a
    // store.
    built_store_ = *opened;
    ASSERT_TRUE(built_store_->upsert_recipient(Recipient{.recipient_id = "Ada", .github_item_id = "PVTI_ada"}));
    // A card for the same recipient as the stored one, so that row 0 in the window is Ada when the
    // name is saved below.
    first_client_->cards = {testing_support::card("Ada", "Ada", "Delivered")};
    ::testing::internal::CaptureStderr();
    initial_fill(*context_);
    register_discord_handlers(
        *window_, context_, DiscordServices{secrets_, DiscordEndpoints{discord_.base_url(), discord_.base_url()}},
        [](SqliteStore&, const AppConfig&, const std::string&, const std::string&,
           const std::string&) -> std::expected<void, std::string> { return {}; });
    // One answer serves two requests: the token check made now and the guild look-up that follows
    // the first "Save Settings".
    discord_.on_get("/api/v10/users/@me/guilds", CannedResponse{}.with_body(R"([{"id":"11","name":"Shop"}])"));
    discord_.on_get("/api/v10/guilds/11/members/search",
                    CannedResponse{}.with_body(R"([{"user":{"id":"4242","username":"ada"}}])"));

    window_->raise_open_settings();
    window_->set_discord_token_input("bot-secret");
    window_->raise_save_discord_token();
    EXPECT_TRUE(settle([this] { return window_->get_discord_token_configured(); }));
    EXPECT_FALSE(std::filesystem::exists(home_.parvelo_dir() / "config.toml"));

    fill_dialog("my-store", project_url);
    ASSERT_TRUE(save_and_wait());
    EXPECT_FALSE(window_->get_settings_open());
    // The first save had no earlier file to take the reference from. finish_save writes it because
    // the keyring already holds a token under the fixed reference.
    EXPECT_EQ(load_config()->discord_bot_secret_ref, "wincred:discord/bot-token");
    // The client the test starts with has no configuration, so its presence is checked before the
    // guild is read from it.
    const bool found = settle([this] {
        const auto current = context_->current_client();
        return current->config && current->config->discord_guild_id == std::optional<std::string>("11");
    });
    ASSERT_TRUE(found) << ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(load_config()->discord_guild_id, "11");

    window_->raise_save_discord_username(0, "ada");
    // "Saved" shows once the name is in the Project; the user's look-up in
    // the guild is the rest of the save's job.
    const bool resolved = settle([this] { return window_->card_row_states()->state_of("Ada").detail_saved; }) &&
                          testing_support::jobs_settled();
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(resolved) << log;
    EXPECT_FALSE(window_->get_toast_text().starts_with("Could not save the Discord username")) << log;
    // The id 4242 exists only in the member search of guild 11. Finding it in the store shows that
    // the new client's guild and token were used for the look-up.
    EXPECT_EQ((*built_store_->get_recipient("Ada"))->discord_user_id, "4242");
    EXPECT_EQ(log.find("bot-secret"), std::string::npos) << log;

    // The restart uses the same home and keyring but replaces what would reach outside: the sync
    // pass reports a failure, and the issue and project clients cannot be made. What start_core
    // returns about Discord can then come only from the file and the keyring.
    StartupOptions restart;
    restart.secrets = secrets_;
    restart.discord = DiscordEndpoints{discord_.base_url(), discord_.base_url()};
    restart.live.sync.build_clients = [](const AppConfig&, const GhRunnerOptions&) { return SyncClients{}; };
    restart.live.sync.run_pass = [](const SyncPassInputs&, SyncSnapshotHolder&) {
        return SyncPassResult{.succeeded = false, .shopify_token_available = false, .error = "offline test"};
    };
    restart.live.issues_client = [](const GhRunnerOptions&)
        -> std::expected<std::shared_ptr<const GhIssuesClient>, GhError> { return std::unexpected(GhError::transport("no gh")); };
    restart.project_client = [](const GhRunnerOptions&) -> std::expected<ProjectClientPtr, GhError> {
        return std::unexpected(GhError::transport("no gh"));
    };
    auto core = start_core({.post_to_ui = [](std::function<void()>) {}, .on_sync_complete = {}}, restart);
    ASSERT_TRUE(core.has_value()) << core.error();
    EXPECT_TRUE(core->discord_token_configured);
    EXPECT_EQ(core->config->discord_bot_secret_ref, "wincred:discord/bot-token");
    EXPECT_EQ(core->config->discord_guild_id, "11");
    // Stopped before the test returns, so that the client's threads do not outlive the home and
    // the keyring they were started with.
    if (core->live_client) core->live_client->shutdown();
}

// Through the real dialog: a bot token Discord refuses, typed and saved with
// "Save Token", is said on the dialog's message line, and the working token
// stays stored and shown as configured.
TEST_F(SettingsHandlers, ARefusedDiscordTokenIsSaidInTheRealDialog) {
    // Qt takes this setting only before the first QQuickWindow is made, so it precedes the
    // window's creation. Software rendering lets the test run without a graphics driver.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QQmlEngine engine;
    auto created = MainWindow::create(engine);
    ASSERT_TRUE(created.has_value()) << created.error();
    MainWindow& window = **created;
    QQuickWindow* view = window.quick_window();
    write_config({"my-store", "", "PVT_x", std::nullopt, "wincred:discord/bot-token", "g1"});
    const std::string before = config_text();
    ASSERT_TRUE(secrets_->set_secret("wincred:discord/bot-token", "working-token").has_value());
    discord_.on_get("/api/v10/users/@me/guilds",
                    CannedResponse{}.with_status(401).with_body(R"({"message":"401: Unauthorized"})"));
    auto context = make_dashboard_context(window, std::make_shared<NoopClient>(), nullptr, std::nullopt,
                                          home_.root() / "archive_store.json");
    register_settings_handlers(window, context, services());
    view->show();
    view->requestActivate();
    // Typed keys go to the item with focus in the active window, so the window must be active
    // before any typing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    window.set_discord_token_configured(true);
    window.raise_open_settings();
    // Walks the tree of visual children, which also reaches items that have no parent in the
    // QObject tree. If two items carry the same name, the last one visited is returned; with none,
    // the result is null.
    const auto find = [&](const char* name) {
        QQuickItem* found = nullptr;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName() == QLatin1String(name)) found = item;
            for (QQuickItem* child : item->childItems()) walk(child);
        };
        walk(view->contentItem());
        return found;
    };
    // An item may appear only after the click before it, so this waits until the item exists, is
    // visible and has a width. The click then lands on its centre, in scene coordinates.
    const auto click = [&](const char* name) {
        QQuickItem* target = nullptr;
        ASSERT_TRUE(settle([&] { return (target = find(name)) != nullptr && target->isVisible() && target->width() > 0; }))
            << name;
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    };
    // A token is shown as configured, so the box for a new one has to be opened with this button
    // first.
    click("discord_change_token_button");
    click("discord_token_input");
    for (const char c : std::string("new-bad-token")) QTest::keyClick(view, c);
    // Checks that the keys reached the window's property, since that is what the handler reads. If
    // they went elsewhere, the box would count as empty and nothing would be checked.
    ASSERT_EQ(window.get_discord_token_input(), "new-bad-token");
    ::testing::internal::CaptureStderr();
    click("save_token_button");
    ASSERT_TRUE(testing_support::jobs_settled());
    const std::string log = ::testing::internal::GetCapturedStderr();
    QQuickItem* line = nullptr;
    ASSERT_TRUE(settle([&] { return (line = find("settings_message_line")) != nullptr && line->isVisible(); })) << log;
    EXPECT_EQ(line->property("text").toString(), QString::fromUtf8("Invalid token \u2014 check your Discord bot token"));
    // PARVELO_SETTINGS_PNG=file saves the dialog with its message, for a look.
    if (const QByteArray out = qgetenv("PARVELO_SETTINGS_PNG"); !out.isEmpty()) {
        view->grabWindow().save(QString::fromLocal8Bit(out));
    }
    QQuickItem* panel = find("settings_panel");
    ASSERT_NE(panel, nullptr);
    // The message's rectangle is moved into the panel's coordinates, so the comparisons with the
    // panel's size show whether the message lies inside it at the left, the right and the bottom.
    const QRectF shown = line->mapRectToItem(panel, line->boundingRect());
    EXPECT_GE(shown.left(), 0);
    EXPECT_LE(shown.right(), panel->width());
    EXPECT_LE(shown.bottom(), panel->height());
    EXPECT_NE(find("token_configured_note"), nullptr);
    EXPECT_TRUE(window.get_discord_token_configured());
    EXPECT_EQ(stored("wincred:discord/bot-token"), "working-token");
    EXPECT_EQ(config_text(), before);
    EXPECT_EQ(log.find("new-bad-token"), std::string::npos) << log;
}

// The first run as the user sees it: the real window over an empty home, the
// fields typed into, a wrong token refused, the right one saved, and the first
// pass of the LiveClient the save built reaching the window.
TEST_F(SettingsHandlers, FirstRunThroughTheRealWindow) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QQmlEngine engine;
    auto created = MainWindow::create(engine);
    ASSERT_TRUE(created.has_value()) << created.error();
    MainWindow& window = **created;
    QQuickWindow* view = window.quick_window();
    // These services name no gh locator, so gh is found through the search path. The fake one is
    // put in front before any handler runs, and for the whole test.
    gh_testing::ScopedPathPrepend path(gh_.bin_dir());
    auto context = make_dashboard_context(window, std::make_shared<NoopClient>(), nullptr, std::nullopt,
                                          home_.root() / "archive_store.json");
    SettingsServices services;
    services.secrets = secrets_;
    services.shopify = ShopifyProbe{shop_.base_url(), LoopbackTls::fixture().cert_file};
    register_settings_handlers(window, context, std::move(services));  // the LiveClient builder of the program

    // Opened by its property and not through handle_open_settings, so the fields hold what the
    // window started with.
    window.set_settings_open(true);
    view->show();
    view->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    const auto type_into = [&](const char* name, const std::string& text) {
        QQuickItem* field = nullptr;
        std::function<void(QQuickItem*)> find = [&](QQuickItem* item) {
            if (item->objectName() == QLatin1String(name)) field = item;
            for (QQuickItem* child : item->childItems()) find(child);
        };
        find(view->contentItem());
        ASSERT_NE(field, nullptr) << name;
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                          field->mapToScene(QPointF(field->width() / 2, field->height() / 2)).toPoint());
        // Selects the whole field first, so that the typed text replaces what is there. The token
        // field needs this on its second use, when it still holds shpat_wrong.
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        for (const char c : text) QTest::keyClick(view, c);
    };
    type_into("store_slug_field", "my-store");
    type_into("project_url_field", project_url);
    type_into("shopify_token_field", "shpat_wrong");
    // The dialog's fields must write back into these properties, because the save reads its input
    // from them and not from the items on the screen.
    EXPECT_EQ(window.get_settings_store_slug(), "my-store");
    EXPECT_EQ(window.get_settings_project_url(), project_url);

    window.settings_save_clicked();
    ASSERT_TRUE(settle([&] { return !window.get_settings_saving(); }));
    EXPECT_EQ(window.get_settings_message(), "Invalid token \u2014 check your Shopify access token");
    EXPECT_EQ(stored("wincred:shopify/token"), std::nullopt);
    EXPECT_EQ(load_config(), std::nullopt);

    // Only the token is typed again. A refused save leaves the slug, the URL and the token box as
    // they were.
    type_into("shopify_token_field", "shpat_good");
    // The first pass can land in the very turn of the event loop that closes
    // the dialog, so the window's statuses are kept as they change.
    std::vector<std::int32_t> shown;
    QObject::connect(&window, &MainWindow::connection_status_changed,
                     [&] { shown.push_back(window.get_connection_status()); });
    window.settings_save_clicked();
    ASSERT_TRUE(settle([&] { return !window.get_settings_open(); }));
    EXPECT_EQ(stored("wincred:shopify/token"), "shpat_good");
    const auto config = load_config();
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(config->shopify_store_slug, "my-store");
    EXPECT_EQ(config->shopify_secret_ref, "wincred:shopify/token");
    EXPECT_EQ(config->github_project_node_id, "PVT_acme3");
    EXPECT_EQ(config->github_project_url, project_url);
    // The cast succeeds only for a LiveClient, which shows that the default builder from
    // with_defaults made the client now in use.
    const auto live = std::dynamic_pointer_cast<LiveClient>(context->current_client()->client);
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(context->current_client()->store, live->store());
    EXPECT_EQ(context->current_client()->config, config);
    // "Connecting..." until the new client's first pass says how it went.
    EXPECT_TRUE(settle([&] { return window.get_connection_status() != 1; }));
    // Exactly two changes are allowed: connecting, then the first pass's result. A result that
    // arrived before the install, or a connecting status set over it, would give another sequence.
    ASSERT_EQ(shown.size(), 2U);
    EXPECT_EQ(shown[0], 1);
    EXPECT_EQ(shown[1], window.get_connection_status());
    // Ends the client's threads while the window, the context and the throw-away home still exist.
    live->shutdown();
}

}  // namespace
}  // namespace parvelo
