/*
 * Tests start-up against real files in a temporary home, from `start_core` and the look-ups that
 * follow it to the whole headless program. `StartupTest` supplies options whose sync pass fails at
 * once and whose Discord and Project answers come from local fakes; single tests swap in a fake
 * `gh` on the PATH to have real child processes. Some tests run threads and signals for real, so
 * they wait for a condition with a deadline instead of a fixed sleep. Each test that gets a live
 * client shuts it down before it ends, which stops the client's threads while the home still
 * exists.
 */
#include "app/startup.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <cstdio>

#include <fcntl.h>

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include "app/noop_client.h"
#include "app/testing/eventually.h"
#include "app/testing/temp_home.h"
#include "integrations/github/testing/fake_gh.h"
#include "service/entities/testing/fake_project_client.h"
#include "integrations/http/testing/loopback_server.h"
#include "platform/secrets/memory_secret_backend.h"
#include "service/db/sqlite_store.h"
#include "service/secrets/secret_store.h"

namespace parvelo {
namespace {

using namespace std::chrono_literals;

constexpr const char* guilds_path = "/api/v10/users/@me/guilds";

/** A Project that answers only the "Purpose" options of "PVT_1". */
std::shared_ptr<testing_support::FakeProjectClient> purpose_project(
    std::expected<std::vector<SelectOption>, ProjectClientError> answer) {
    auto project = std::make_shared<testing_support::FakeProjectClient>();
    project->options = std::move(answer);
    return project;
}

// Reads in binary so that files can be compared byte for byte. A file that cannot be opened reads
// as empty.
std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Waits until the program has put its own handler in place of the default one. With no new action
// given, `sigaction` only reports the current one, so asking changes nothing. False after 20
// seconds tells the caller not to send the signal, which by default would kill the test process.
bool eventually_handled(int signal_number) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        struct sigaction current{};
        ::sigaction(signal_number, nullptr, &current);
        if (current.sa_handler != SIG_DFL) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

/** Standard error sent to a file while it lives, so a test can read it as the program runs. */
class StderrToFile {
public:
    // Flushes first, so text already buffered goes to the old target, and keeps a duplicate of the
    // old descriptor for the way back. After `dup2` the standard descriptor refers to the file by
    // itself, so the one from `open` can be closed.
    explicit StderrToFile(std::filesystem::path path) : path_(std::move(path)) {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (saved_ < 0 || fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) ADD_FAILURE() << "cannot redirect standard error";
        if (fd >= 0) ::close(fd);
    }
    // A copy would restore and close the same saved descriptor a second time.
    StderrToFile(const StderrToFile&) = delete;
    StderrToFile& operator=(const StderrToFile&) = delete;
    // What is still buffered belongs in the file, so it is flushed before the old descriptor is
    // put back.
    ~StderrToFile() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
    }

    [[nodiscard]] std::string text() const { return read_all(path_); }

private:
    std::filesystem::path path_;
    // Stays -1 if nothing was saved, and the destructor then has nothing to restore.
    int saved_ = -1;
};

// Holds the temporary home, the local servers and the fakes that each start-up test shares.
// Nothing is written or started until a test asks for it, so a test without `write_config` sees a
// first start.
class StartupTest : public ::testing::Test {
protected:
    StartupTest() { home.set_env("no_proxy", "127.0.0.1"); }

    // Written in binary, so a test can later compare the file with exactly this text.
    void write_config(const std::string& text) {
        std::filesystem::create_directories(home.parvelo_dir());
        std::ofstream(home.parvelo_dir() / "config.toml", std::ios::binary) << text;
    }

    // Options that keep start-up off the network. The pass always reports failure, which is why
    // the headless test expects "Disconnected", and there is no client for issues, so no edit can
    // be pushed. Tests change single fields of the result where they need the real thing.
    StartupOptions options() {
        StartupOptions result;
        result.secrets = secrets;
        result.discord = DiscordEndpoints{.api_base = discord.base_url(), .cdn_base = discord.base_url()};
        result.live.sync.poll_interval = 10ms;
        result.live.sync.build_clients = [](const AppConfig&, const GhRunnerOptions&) { return SyncClients{}; };
        result.live.sync.run_pass = [](const SyncPassInputs&, SyncSnapshotHolder&) {
            return SyncPassResult{.succeeded = false, .shopify_token_available = false, .error = "offline test"};
        };
        result.live.issues_client = [](const GhRunnerOptions&) -> std::expected<std::shared_ptr<const GhIssuesClient>, GhError> {
            return std::unexpected(GhError::transport("no gh here"));
        };
        // Copies the pointer as it is at this moment. A test that replaces `project` must do so
        // before it calls `options`, or the maker still gives the old one.
        result.project_client = [project = project](const GhRunnerOptions&) -> std::expected<ProjectClientPtr, GhError> {
            return project;
        };
        return result;
    }

    // Throws away what is posted, so no result ever reaches a UI thread. The tests look at the
    // core and the files instead.
    SyncResultReceiver receiver() {
        return {.post_to_ui = [](std::function<void()>) {}, .on_sync_complete = {}};
    }

    // Declared first, so it is destroyed last, after the members that may still use the
    // environment it set up.
    testing_support::TempHome home;
    testing::LoopbackServer discord;
    // Has to stay above `secrets`, whose initializer uses it; members are initialized in the order
    // they are declared.
    std::shared_ptr<platform::MemorySecretBackend> backend = std::make_shared<platform::MemorySecretBackend>();
    std::shared_ptr<const SecretStore> secrets = std::make_shared<const SecretStore>(backend);
    std::shared_ptr<testing_support::FakeProjectClient> project = purpose_project(std::vector<SelectOption>{
        {"opt1", "Creator", "RED"}, {"opt2", "Athlete", "BLUE"}});
};

TEST_F(StartupTest, NoConfigurationRunsOfflineAndTouchesNothing) {
    auto core = start_core(receiver(), options());
    ASSERT_TRUE(core);
    EXPECT_FALSE(core->config);
    EXPECT_FALSE(core->live_client);
    EXPECT_TRUE(std::dynamic_pointer_cast<NoopClient>(core->data_client));
    EXPECT_EQ(core->connection_status, 0);
    EXPECT_TRUE(project->options_asked().empty());
    EXPECT_EQ(discord.requests().size(), 0u);
    // Even an empty database would be a trace: without a configuration the store is not opened at
    // all.
    EXPECT_FALSE(std::filesystem::exists(home.parvelo_dir() / "parvelo.db"));
}

// Offline, but not "Not configured": the window names the file and why it
// did not read, and start-up leaves it as it is.
TEST_F(StartupTest, MalformedConfigurationRunsOfflineAndSaysWhy) {
    const std::string text = "shopify_store_slug = \"kestrova\"\n";  // node id missing
    write_config(text);
    // The file parses as TOML but lacks a required field. That must give a status of its own,
    // because the settings page is the remedy and the user's text must not be overwritten by the
    // start.
    auto core = start_core(receiver(), options());
    ASSERT_TRUE(core);
    EXPECT_FALSE(core->config);
    EXPECT_TRUE(std::dynamic_pointer_cast<NoopClient>(core->data_client));
    EXPECT_EQ(core->connection_status, connection_status::config_unreadable);
    EXPECT_TRUE(core->needs_settings());
    EXPECT_EQ(core->problem, "The settings file could not be read: " + (home.parvelo_dir() / "config.toml").string() +
                                 ": missing field `github_project_node_id`. Parvelo has left it as it is. Correct "
                                 "it and start Parvelo again, or enter the settings again: Save Settings keeps a "
                                 "copy of the old file as config.toml.bad before it writes a new one.");
    EXPECT_EQ(read_all(home.parvelo_dir() / "config.toml"), text);
    EXPECT_FALSE(std::filesystem::exists(home.parvelo_dir() / "parvelo.db"));
}

/** A `parvelo.db` that will not open, and what the window must say of it. */
struct DatabaseCase {
    const char* name;
    /** Makes the damaged file in the folder; gives the path the text names. */
    std::function<std::filesystem::path(const std::filesystem::path& folder)> damage;
    const char* says;
};

/** A database this program made, then changed by `sql` behind its back. */
std::filesystem::path made_then(const std::filesystem::path& folder, const std::string& sql) {
    const auto path = folder / "parvelo.db";
    {
        auto store = SqliteStore::open(path);
        EXPECT_TRUE(store) << store.error().debug_text();
        Card card;
        card.card_id = "alice";
        card.recipient_name = "alice";
        // Tests `store` again because EXPECT does not stop the function when opening failed.
        EXPECT_TRUE(store && (*store)->save_card(card));
    }
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    return path;
}

// A function with a static list, so the list is built on first use and exists when the test cases
// are generated. The order matters: the headless test takes entry 1, the random bytes.
const std::vector<DatabaseCase>& database_cases() {
    static const std::vector<DatabaseCase> cases{
        {"Truncated",
         [](const std::filesystem::path& folder) {
             // "SELECT 1" changes nothing; it is there to get a closed, valid database. Cut to
             // half its length, the file still begins like one but lacks its later pages.
             const auto path = made_then(folder, "SELECT 1");
             std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
             return path;
         },
         "The file is damaged or is not a Parvelo database"},
        {"RandomBytes",
         [](const std::filesystem::path& folder) {
             const auto path = folder / "parvelo.db";
             std::string bytes(64 * 1024, '\0');
             // A fixed seed gives the same bytes on every run, so a failure can be repeated. It
             // must not be 0, since shifts and XORs of 0 would yield nothing but zeros.
             std::uint32_t state = 0x2545F491u;
             for (auto& byte : bytes) {
                 state ^= state << 13;
                 state ^= state >> 17;
                 state ^= state << 5;
                 byte = static_cast<char>(state & 0xff);
             }
             std::ofstream(path, std::ios::binary) << bytes;
             return path;
         },
         "The file is damaged or is not a Parvelo database"},
        {"NewerVersion",
         [](const std::filesystem::path& folder) {
             // Adds a history row with a version above those this program knows. The error then
             // carries 41, which the text repeats.
             return made_then(folder,
                              "INSERT INTO schema_history VALUES (41, 'later', '2031-01-01T00:00:00Z', '7')");
         },
         "It was written by a newer version of Parvelo (database schema version 41; this version reads up to "},
        {"FolderInItsPlace",
         [](const std::filesystem::path& folder) {
             // A folder cannot be opened as a database file. The folder inside it makes it
             // non-empty, so a plain remove of the path would fail as well.
             std::filesystem::create_directories(folder / "parvelo.db" / "inside");
             return folder / "parvelo.db";
         },
         "Parvelo may not create or write files in "},
    };
    return cases;
}

// Maps each path under the folder to its content. Comparing two such maps shows changed bytes and
// also files that appeared or vanished, such as a journal left beside the database.
std::map<std::string, std::string> folder_bytes(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        files[entry.path().lexically_relative(folder).string()] = entry.is_regular_file() ? read_all(entry.path()) : "<folder>";
    }
    return files;
}

class StartupDatabaseTest : public StartupTest, public ::testing::WithParamInterface<DatabaseCase> {};

// The window opens offline and says what failed, where, and what to do; no
// byte of the folder changes, the damaged file included.
TEST_P(StartupDatabaseTest, ADatabaseThatWillNotOpenIsSaidAndLeftAsItIs) {
    write_config("shopify_store_slug = \"kestrova\"\ngithub_project_node_id = \"PVT_1\"\n");
    const auto path = GetParam().damage(home.parvelo_dir());
    // Taken after the damage and before the start, so the comparison at the end covers what
    // start-up did and nothing else.
    const auto before = folder_bytes(home.parvelo_dir());

    auto core = start_core(receiver(), options());
    ASSERT_TRUE(core) << core.error();
    EXPECT_FALSE(core->live_client);
    EXPECT_FALSE(core->config);
    EXPECT_TRUE(std::dynamic_pointer_cast<NoopClient>(core->data_client));
    EXPECT_EQ(core->connection_status, connection_status::database_unavailable);
    // The settings were read without trouble, so sending the user to them would not help, though
    // `config` is empty here as well.
    EXPECT_FALSE(core->needs_settings()) << "the settings are not what is wrong";
    EXPECT_TRUE(core->problem.starts_with("The local database could not be opened: " + path.string() + ". "))
        << core->problem;
    EXPECT_NE(core->problem.find(GetParam().says), std::string::npos) << core->problem;
    EXPECT_TRUE(core->problem.ends_with("Parvelo has not changed the file; until it opens, nothing is saved or synced."))
        << core->problem;
    // Released before the folder is compared, so that anything written on release would show up
    // too.
    core->data_client.reset();
    EXPECT_EQ(folder_bytes(home.parvelo_dir()), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartupDatabaseTest, ::testing::ValuesIn(database_cases()),
                         [](const ::testing::TestParamInfo<DatabaseCase>& param) { return std::string(param.param.name); });

// Without a window, whoever started the program hears it and the status
// says it failed; the file stays as it was.
TEST_F(StartupTest, TheHeadlessProgramEndsOnADatabaseThatWillNotOpen) {
    write_config("shopify_store_slug = \"kestrova\"\ngithub_project_node_id = \"PVT_1\"\n");
    const auto path = database_cases()[1].damage(home.parvelo_dir());
    const auto before = read_all(path);
    // GoogleTest runs the statement in a child process, so the exit does not end the test program.
    // The child sees the files written above, and its standard error is matched against the
    // pattern; 101 is the status expected of a fatal exit.
    EXPECT_EXIT((void)run_headless(options()), ::testing::ExitedWithCode(101),
                "The local database could not be opened: .*parvelo\\.db\\. The file is damaged");
    EXPECT_EQ(read_all(path), before);
}

// The badge starts from the queue as start-up finds it.
TEST_F(StartupTest, TheQueuedEditsAreCountedAtStart) {
    write_config("shopify_store_slug = \"kestrova\"\ngithub_project_node_id = \"PVT_1\"\n");
    {
        // Fills the queue as an earlier run would have, and closes the store before start-up opens
        // the same file.
        auto store = SqliteStore::open(home.parvelo_dir() / "parvelo.db");
        ASSERT_TRUE(store) << store.error().debug_text();
        for (const char* id : {"alice", "bob", "carol"}) {
            ASSERT_TRUE((*store)->enqueue_pending_edit("card", id, "UpdateCardBody", R"({"issue_number":1,"body":"b"})"));
        }
    }
    auto core = start_core(receiver(), options());
    ASSERT_TRUE(core) << core.error();
    ASSERT_TRUE(core->live_client);
    // The count is a field of the core, read while starting. It needs no closure to run, which is
    // just as well as this receiver drops them.
    EXPECT_EQ(core->pending_edit_count, 3);
    core->live_client->shutdown();
}

// The core of start-up waits on no network: the "Purpose" options and the
// Discord guild are separate steps, which the window runs in the background.
TEST_F(StartupTest, LiveStartSaysConnectingAndLeavesTheNetworkLookUpsOut) {
    // A stored token and no guild id is the state in which the guild look-up has work to do, so
    // the zero requests below show that `start_core` leaves it out and not that there was nothing
    // to ask.
    ASSERT_TRUE(secrets->set_secret("wincred:discord/bot-token", "bot-secret"));
    write_config("shopify_store_slug = \"kestrova\"\ngithub_project_node_id = \"PVT_1\"\n"
                 "discord_bot_secret_ref = \"wincred:discord/bot-token\"\n");
    auto core = start_core(receiver(), options());
    ASSERT_TRUE(core) << core.error();
    ASSERT_TRUE(core->live_client);
    // The core holds the live client under two types; both pointers must name the same object.
    EXPECT_EQ(core->data_client, std::static_pointer_cast<DataClient>(core->live_client));
    EXPECT_EQ(core->connection_status, 1);
    EXPECT_TRUE(core->discord_token_configured);
    EXPECT_TRUE(project->options_asked().empty());
    EXPECT_EQ(discord.requests().size(), 0u);
    EXPECT_FALSE(core->config->discord_guild_id);

    // The step the window would run later, called by hand: it asks the Project once, for the field
    // "Purpose" of the configured node.
    EXPECT_EQ(fetch_purpose_options(*core->config, options().project_client, core->live_client->gh_options()),
              (std::vector<SelectOption>{{"opt1", "Creator", "RED"}, {"opt2", "Athlete", "BLUE"}}));
    EXPECT_EQ(project->options_asked(), (std::vector<std::pair<std::string, std::string>>{{"PVT_1", "Purpose"}}));
    core->live_client->shutdown();
}

TEST_F(StartupTest, FailedPurposeFetchIsLoggedAndEmptyNodeIdSkipsIt) {
    // Replaced before `options` is called below, so that the maker hands out this failing project.
    project = purpose_project(std::unexpected(ProjectClientError::transport("boom")));
    AppConfig config;
    config.shopify_store_slug = "kestrova";
    config.github_project_node_id = "PVT_1";
    ::testing::internal::CaptureStderr();
    const auto fetched = fetch_purpose_options(config, options().project_client, {});
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fetched.empty());
    EXPECT_NE(log.find("[startup] Failed to fetch Purpose options: Transport(\"boom\")\n"), std::string::npos) << log;

    config.github_project_node_id.clear();
    // The result is empty both when the fetch fails and when it is skipped, so the number of
    // questions asked is what tells the two apart.
    const auto calls_before = project->options_asked().size();
    EXPECT_TRUE(fetch_purpose_options(config, options().project_client, {}).empty());
    EXPECT_EQ(project->options_asked().size(), calls_before);
}

TEST_F(StartupTest, MissingGuildIsTakenFromTheBotsFirstGuildAndSaved) {
    ASSERT_TRUE(secrets->set_secret("wincred:discord/bot-token", "bot-secret"));
    // Two guilds are offered so that the choice of the first, 111, is visible.
    discord.on_get(guilds_path,
                   testing::CannedResponse{}.with_body(R"([{"id":"111","name":"First"},{"id":"222","name":"Second"}])"));
    write_config("shopify_store_slug = \"kestrova\"\ngithub_project_node_id = \"PVT_1\"\n"
                 "discord_bot_secret_ref = \"wincred:discord/bot-token\"\n");
    auto config = load_config();
    ASSERT_TRUE(config);
    ::testing::internal::CaptureStderr();
    // Changes `config` in place and also saves it. The test checks the object and then reads the
    // file again, as either could be forgotten without the other noticing.
    complete_discord_guild(*config, *secrets, options().discord);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[discord] Auto-detected guild: First (111)\n"), std::string::npos) << log;
    EXPECT_EQ(config->discord_guild_id, std::optional<std::string>("111"));
    const auto saved = load_config();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->discord_guild_id, std::optional<std::string>("111"));
    const auto requests = discord.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("authorization"), std::optional<std::string>("Bot bot-secret"));
}

// With a Discord bot reference, start-up starts the avatar-sync pass on the
// live client's store; it fills the cache from the branch and stops with the client.
TEST_F(StartupTest, DiscordConfigurationStartsTheAvatarSyncThatStopsWithTheClient) {
    {
        // The store is opened before `write_config` has run, so the folder has to be made here.
        std::filesystem::create_directories(home.parvelo_dir());
        auto store = SqliteStore::open(home.parvelo_dir() / "parvelo.db");
        ASSERT_TRUE(store);
        ASSERT_TRUE((*store)->upsert_recipient(Recipient{.recipient_id = "Ada", .discord_user_id = "11"}));
        ASSERT_TRUE((*store)->upsert_recipient(Recipient{.recipient_id = "Bea", .discord_user_id = "22"}));
    }
    gh_testing::FakeGh gh;
    home.prepend_path(gh.bin_dir());
    const std::string branch_file = "repos/Kestrova/ulvane-outgoing/contents/avatars/";
    // The first picture answers at once, and its base64 content is the "ABC" checked at the end.
    // The second sleeps for 30 seconds, so the pass is sure to be in the middle of its work when
    // the client is shut down.
    gh.set_rules(nlohmann::json::array(
        {{{"args", {"api", branch_file + "11.png?ref=recipient-avatars"}},
          {"stdout", R"({"content":"QUJD","sha":"s11"})"}},
         {{"args", {"api", branch_file + "22.png?ref=recipient-avatars"}}, {"sleep_ms", 30000}, {"stdout", "{}"}}}));
    write_config("shopify_store_slug = \"kestrova\"\ngithub_project_node_id = \"PVT_1\"\n"
                 "discord_bot_secret_ref = \"wincred:discord/bot-token\"\ndiscord_guild_id = \"900\"\n");
    ::testing::internal::CaptureStderr();
    auto core = start_core(receiver(), options());
    ASSERT_TRUE(core);
    const auto cached = home.parvelo_dir() / "avatars" / "11.png";
    // Waits for the first picture in the cache and for enough `gh` calls, so that shutdown does
    // not come before the pass has got going.
    EXPECT_TRUE(testing_support::eventually([&] { return std::filesystem::exists(cached) && gh.calls().size() >= 3; }));
    EXPECT_FALSE(core->live_client->avatar_sync_finished());  // waiting on the slow branch
    const auto before = std::chrono::steady_clock::now();
    core->live_client->shutdown();
    ::testing::internal::GetCapturedStderr();
    // Ten seconds is far less than the 30 of the sleeping run, so staying below it shows that the
    // run was cut off and not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
    EXPECT_TRUE(core->live_client->avatar_sync_finished());
    EXPECT_EQ(read_all(cached), "ABC");
    EXPECT_FALSE(std::filesystem::exists(home.parvelo_dir() / "avatars" / "22.png"));
}

// `avatar_sync_finished` is also true when no pass was started, so it cannot prove much by itself;
// the empty list of `gh` calls is what shows that nothing ran.
TEST_F(StartupTest, WithoutADiscordBotNoAvatarSyncStarts) {
    gh_testing::FakeGh gh;
    home.prepend_path(gh.bin_dir());
    write_config("shopify_store_slug = \"kestrova\"\ngithub_project_node_id = \"PVT_1\"\n");
    ::testing::internal::CaptureStderr();
    auto core = start_core(receiver(), options());
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(core);
    EXPECT_TRUE(core->live_client->avatar_sync_finished());
    core->live_client->shutdown();
    EXPECT_TRUE(gh.calls().empty());
}

// One state of token, file and Discord answer in which no guild is filled in. `guild_line` is
// added to the end of the configuration, and `requests` says how often Discord may be asked.
struct GuildCase {
    const char* name;
    bool token_stored;
    const char* guild_line;  // present in config.toml
    int status;
    const char* body;
    const char* expected_log;  // "" for none
    std::size_t requests;
};

class GuildStepTest : public StartupTest, public ::testing::WithParamInterface<GuildCase> {};

TEST_P(GuildStepTest, LeavesTheFileAloneWithoutAGuild) {
    const auto& c = GetParam();
    if (c.token_stored) {
        ASSERT_TRUE(secrets->set_secret("wincred:discord/bot-token", "bot-secret"));
    }
    discord.on_get(guilds_path, testing::CannedResponse{}.with_status(c.status).with_body(c.body));
    const std::string text = std::string("shopify_store_slug = \"kestrova\"\ngithub_project_node_id = \"PVT_1\"\n"
                                         "discord_bot_secret_ref = \"wincred:discord/bot-token\"\n") +
                             c.guild_line;
    write_config(text);
    auto config = load_config();
    ASSERT_TRUE(config);
    ::testing::internal::CaptureStderr();
    complete_discord_guild(*config, *secrets, options().discord);
    const std::string log = ::testing::internal::GetCapturedStderr();
    // The file is compared as text, since a save would write it anew even if the settings meant
    // the same.
    EXPECT_EQ(read_all(home.parvelo_dir() / "config.toml"), text) << "config.toml was rewritten";
    EXPECT_EQ(discord.requests().size(), c.requests);
    if (*c.expected_log != '\0') {
        EXPECT_NE(log.find(c.expected_log), std::string::npos) << log;
    }
    EXPECT_EQ(log.find("[discord] Auto-detected"), std::string::npos);
    // The guild must be set exactly when the file had a line for it: the step neither invents one
    // nor removes one.
    EXPECT_EQ(config->discord_guild_id.has_value(), *c.guild_line != '\0');
}

// The first two rows reach Discord and get no usable guild. The last two must not send a request:
// one has no stored token to send, the other already has a guild line in its file.
INSTANTIATE_TEST_SUITE_P(
    Cases, GuildStepTest,
    ::testing::Values(GuildCase{"BotInNoGuild", true, "", 200, "[]", "[discord] Bot is not in any guilds\n", 1},
                      GuildCase{"DiscordFails", true, "", 500, "{}", "[discord] Guild auto-detect failed: ", 1},
                      GuildCase{"TokenMissingIsQuiet", false, "", 200, "[]", "", 0},
                      GuildCase{"EmptyGuildCountsAsPresent", true, "discord_guild_id = \"\"\n", 200, "[]", "", 0}),
    [](const ::testing::TestParamInfo<GuildCase>& param) { return std::string(param.param.name); });

TEST_F(StartupTest, HeadlessProgramReportsEachPassAndStopsCleanlyOnSigterm) {
    write_config("shopify_store_slug = \"kestrova\"\ngithub_project_node_id = \"PVT_1\"\n");
    auto headless = options();
    headless.live.sync.max_polls = 2;  // passes every 20 ms, so several are reported
    const std::string pass_line = "[headless] Sync pass finished: Disconnected, 0 cards (0 unassigned)\n";
    std::string log;
    int status = -1;
    {
        // Lives longer than the program's thread, which is joined inside this block, so everything
        // the program logs ends up in the file.
        const StderrToFile captured(home.root() / "stderr.log");
        // The program runs on a second thread because `run_headless` does not return until a
        // signal arrives, and this thread has to send it.
        std::thread program(
            [&status, headless = std::move(headless)]() mutable { status = run_headless(std::move(headless)); });
        // Signal only once the program's handler is in place, else SIGTERM ends the test;
        // and only once a pass was reported, which is what this test is after.
        const bool handled = eventually_handled(SIGTERM);
        const bool reported =
            handled && testing_support::eventually([&] { return captured.text().find(pass_line) != std::string::npos; },
                                                   20s);
        // Sent to the whole process, so either thread may take it; the handler just stores an
        // atomic number, and that works from both.
        if (handled) ::kill(::getpid(), SIGTERM);
        program.join();
        log = captured.text();
        // Checked after the join, because leaving the test with a thread still joinable would
        // terminate the process. The join also makes `status` and `log` final before they are
        // read.
        ASSERT_TRUE(handled);
        EXPECT_TRUE(reported) << log;
    }
    EXPECT_EQ(status, 0);
    // The two options are the fake project's Creator and Athlete, fetched in line before the loop
    // starts.
    EXPECT_NE(log.find("[headless] Connecting...: 0 cards in the local cache, 2 purpose options\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find(pass_line), std::string::npos) << log;
    EXPECT_NE(log.find("[headless] Stopped\n"), std::string::npos) << log;
}

// The window is closed while the sync pass waits on a `gh` that hangs and the
// flusher pushes a queued edit through another: what the program does after
// its event loop ends must be over within a few seconds, not after the runs'
// two-minute limit, and the edit whose push was cut off stays queued, its
// retry count untouched, for the next start.
TEST_F(StartupTest, ClosingTheWindowDuringAPassStopsWithinSecondsAndKeepsQueuedEdits) {
    gh_testing::FakeGh gh;
    home.prepend_path(gh.bin_dir());
    // Both runs sleep for 60 seconds: the query for the project's items, which the sync pass waits
    // on, and the edit of issue 42, which the flusher pushes.
    const auto hangs = nlohmann::json::array({
        {{"prefix", {"api", "graphql"}}, {"has_substring", {"items(first"}}, {"sleep_ms", 60000}},
        {{"prefix", {"issue", "edit", "42"}}, {"sleep_ms", 60000}},
    });
    gh.set_rules(hangs);
    write_config("shopify_store_slug = \"kestrova\"\ngithub_project_node_id = \"PVT_1\"\n");
    {
        auto store = SqliteStore::open(home.parvelo_dir() / "parvelo.db");
        ASSERT_TRUE(store) << store.error().debug_text();
        ASSERT_TRUE((*store)->enqueue_pending_edit("card", "alice", "UpdateCardTitle",
                                                   R"({"issue_number":42,"title":"t"})"));
    }
    auto live = options();
    // Puts the real client builder and the real pass in place of the offline ones, since the stop
    // flag in the runner options has to reach actual child processes.
    live.live.sync.build_clients = [secrets = secrets](const AppConfig& config, const GhRunnerOptions& runner) {
        return build_sync_clients(config, *secrets, runner);
    };
    live.live.sync.run_pass = run_sync_pass;
    live.live.issues_client = nullptr;  // `gh` from PATH, as the program finds it
    // A short interval gets the flusher to the queued edit soon, while the pass is still hanging.
    live.live.flush_interval = 20ms;

    auto core = start_core(receiver(), std::move(live));
    ASSERT_TRUE(core) << core.error();
    ASSERT_TRUE(core->live_client);
    // True once both kinds of run have been seen. This configuration names no Discord bot, so no
    // avatar sync adds `api` calls of its own.
    const auto hanging = [&gh] {
        bool pass = false;
        bool push = false;
        for (const auto& call : gh.calls()) {
            pass = pass || (call.args.size() > 1 && call.args[0] == "api");
            push = push || (call.args.size() > 1 && call.args[0] == "issue" && call.args[1] == "edit");
        }
        return pass && push;
    };
    ASSERT_TRUE(testing_support::eventually(hanging)) << "the pass and the push never reached gh";

    const auto closed = std::chrono::steady_clock::now();
    core->live_client->shutdown();  // what the program does once `run` has returned
    // Five seconds against runs that sleep for 60 means that both were stopped and neither was
    // waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - closed, 5s) << "the program lingered after its window closed";

    // Opened afresh after the shutdown, so the test sees what the next start would find in the
    // file.
    auto store = SqliteStore::open(home.parvelo_dir() / "parvelo.db");
    ASSERT_TRUE(store) << store.error().debug_text();
    auto edits = (*store)->list_pending_edits();
    ASSERT_TRUE(edits) << edits.error().debug_text();
    ASSERT_EQ(edits->size(), 1u) << "the cut-off push lost its edit";
    EXPECT_EQ(edits->front().edit_type, "UpdateCardTitle");
    // A raised count would move the edit closer to the limit of 15 at which it is given up, just
    // because the window was closed at a bad time.
    EXPECT_EQ(edits->front().retry_count, 0) << "a push cut off by closing is no failed attempt";
    EXPECT_FALSE(edits->front().last_attempted_at.has_value());
    auto cards = (*store)->load_cards();
    ASSERT_TRUE(cards);
    EXPECT_TRUE(cards->empty()) << "the stopped pass wrote nothing";
}

TEST(HeadlessEventLoopTest, RunsPostedClosuresInOrderAndDropsAfterClose) {
    HeadlessEventLoop loop;
    std::vector<int> ran;
    std::thread poster([&loop, &ran] {
        for (int i = 0; i < 3; ++i) loop.post([&ran, i] { ran.push_back(i); });
    });
    // With the poster joined, all three closures are queued before the loop runs, so the order can
    // be checked. `ran` needs no lock, as the closures run on this thread.
    poster.join();
    // Runs the three closures and then waits out the 50 ms, since nobody closes the loop.
    loop.run_for(50ms);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    loop.close();
    loop.post([&ran] { ran.push_back(9); });
    // Returns without waiting because the loop is closed, and the size shows that the late closure
    // was dropped.
    loop.run_for(10ms);
    EXPECT_EQ(ran.size(), 3u);
}

}  // namespace
}  // namespace parvelo
