// Saving a Discord user name: the handler's change to the card, the job against
// a loopback Discord and the fake gh (exact arguments), what its result does
// on the card (only after success), and the refusals that keep a peer's user
// id out of paths and URLs.
#include "app/dashboard/recipients/discord_handlers.h"

#include "app/dashboard/card_edits.h"
#include "app/dashboard/testing/dashboard_fixture.h"
#include "app/testing/eventually.h"
#include "app/testing/temp_home.h"
#include "integrations/github/gh_cli_client.h"
#include "integrations/github/testing/fake_gh.h"
#include "integrations/http/testing/loopback_server.h"
#include "platform/secrets/memory_secret_backend.h"
#include "service/db/sqlite_store.h"
#include "service/secrets/secret_store.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

#include <algorithm>

#include <nlohmann/json.hpp>

namespace parvelo {
namespace {

using namespace testing_support;
using gh_testing::FakeGh;
using nlohmann::json;
using parvelo::testing::CannedResponse;
using parvelo::testing::LoopbackServer;
using Args = std::vector<std::string>;

// Stored in SetUp behind the config's secret reference and expected back in the Authorization
// header as "Bot bot-token-1", so a match shows that the reference was resolved.
constexpr const char* kToken = "bot-token-1";
// Ends in a slash because the rules and the expected calls append the rest of the API path
// directly, for example "git/ref/heads/recipient-avatars".
constexpr const char* kRepo = "repos/Kestrova/ulvane-outgoing/";

// Encodes a real image, because the save test waits for the card's avatar to be decoded, which
// arbitrary bytes would not allow. The length also serves as the expected size of the cached file.
std::string png_bytes() {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Builds the argument list of one gh GraphQL call. Each variable gets its own -f in front, so
// {"projectId=PVT_1"} gives api, graphql, -f, query=..., -f, projectId=PVT_1. The tests compare
// whole lists, so the order of the variables counts.
Args graphql(std::string_view query, const Args& variables) {
    Args args{"api", "graphql", "-f", "query=" + std::string(query)};
    for (const auto& variable : variables) {
        args.push_back("-f");
        args.push_back(variable);
    }
    return args;
}

// Each Project write finds `gh` first, then asks for the field's id.
const Args locate{"--version"};
Args field_id_call() { return graphql(project_field_id_query, {"projectId=PVT_1"}); }
// The value goes in even when it is empty: update_call("F_sha", "") ends in "value=", which is how
// the tests recognise a field being cleared.
Args update_call(const std::string& field_id, const std::string& value) {
    return graphql(project_update_text_mutation, {"projectId=PVT_1", "itemId=PVTI_ada", "fieldId=" + field_id,
                                                  "value=" + value});
}

// Gives each Project field a different id. The update calls must carry the id that belongs to the
// field's name, so a value sent to the wrong field shows up in the compared argument lists.
const json fields_reply = json::parse(R"({"data":{"node":{"fields":{"nodes":[
    {"id":"F_name","name":"discord_username"},{"id":"F_uid","name":"discord_user_id"},
    {"id":"F_hash","name":"avatar_hash"},{"id":"F_sha","name":"avatar_gh_sha"}]}}}})");

// Puts a real SQLite store, an in-memory secret store, a loopback Discord and a fake gh under the
// Dashboard fixture. SetUp prepares those, a test then sets the replies and may change config_ or
// the stored row, and start_live builds the context from the result.
class DiscordSave : public Dashboard {
protected:
    void SetUp() override {
        Dashboard::SetUp();
        // The fake has to come first on the path, so that the lookup of gh finds it and not a
        // program installed on the machine.
        home_.prepend_path(gh_.bin_dir());
        auto opened = SqliteStore::open(home_.root() / "parvelo.db");
        ASSERT_TRUE(opened.has_value());
        store_ = *opened;
        // The item id is what the Project writes address: it comes back as "itemId=PVTI_ada" in
        // each update call.
        ASSERT_TRUE(store_->upsert_recipient(Recipient{.recipient_id = "Ada", .github_item_id = "PVTI_ada"}));
        ASSERT_TRUE(secrets_->set_secret("wincred:discord/bot", kToken));
        services_.secrets = secrets_;
        // The API and the picture host are the same loopback server, so the search and the picture
        // download land in one request list, in the order they were made.
        services_.endpoints = {.api_base = discord_.base_url(), .cdn_base = discord_.base_url()};
        // The values tie in with the rest of the fixture: PVT_1 is the project id in the gh calls,
        // the secret reference is the key stored above, and 900 is the guild in the search path
        // that member() answers.
        config_ = AppConfig{"shop", "", "PVT_1", {}, std::string("wincred:discord/bot"), std::string("900")};
    }

    // Call this after the store row and config_ are as the test wants them. Ada's card starts with
    // the name "old", which is what a refused or failed save has to bring back.
    void start_live() {
        auto ada = card("Ada", "Ada", "Delivered");
        ada.discord_username = "old";
        client_->cards = {ada, card("Bea", "Bea", "Delivered")};
        context_ = make_dashboard_context(*window_, client_, store_, config_, archive_path_);
        // Manual timers and the fixture's own clock go in before the first fill and the handlers,
        // so a deadline can be checked exactly and a timer fires when the test says so.
        context_->start_timer = timers_.starter();
        context_->toast_timer = timers_.toast_timer();
        context_->wall_clock = [this] { return now_; };
        quietly([&] { initial_fill(*context_); });
        register_discord_handlers(*window_, context_, services_);
    }

    // Answers the guild search with exactly one hit. Without an avatar the key is left out of the
    // user altogether, so the code under test has to cope with a missing key.
    void member(const std::string& id, const std::optional<std::string>& avatar) {
        json user = {{"id", id}, {"username", "ada"}};
        if (avatar) user["avatar"] = *avatar;
        discord_.on_get("/api/v10/guilds/900/members/search",
                        CannedResponse{}.with_body(json::array({{{"user", user}}}).dump()));
    }
    void gh_answers_everything() {
        // Scripts a full success. The lookup of the existing picture answers 404 with exit code 1,
        // so the upload must take that as "not there yet" and go on. The PUT then returns blob-1,
        // the value later expected as avatar_gh_sha in the store and in the F_sha update.
        gh_.set_rules(json::array({
            {{"has_substring", {"ProjectV2FieldCommon"}}, {"stdout", fields_reply.dump()}},
            {{"has_substring", {"updateProjectV2ItemFieldValue"}}, {"stdout", R"({"data":{}})"}},
            {{"args", {"api", std::string(kRepo) + "git/ref/heads/recipient-avatars"}},
             {"stdout", R"({"object":{"sha":"c0"}})"}},
            {{"args", {"api", std::string(kRepo) + "contents/avatars/4242.png?ref=recipient-avatars"}},
             {"exit", 1},
             {"stderr", "gh: Not Found (HTTP 404)"}},
            {{"prefix", {"api", "--method", "PUT"}}, {"stdout", R"({"content":{"sha":"blob-1"}})"}},
        }));
    }
    // Reads the card from the context's full list and not from the rows shown in the window. A
    // missing card gives an empty CardData, so a check for a name fails normally instead of
    // reading past the list.
    [[nodiscard]] CardData card_a() const {
        for (const auto& row : context_->card_list.all_cards) {
            if (row.card_id == "Ada") return row;
        }
        return {};
    }

    TempHome home_;
    FakeGh gh_;
    LoopbackServer discord_;
    std::shared_ptr<SqliteStore> store_;
    // Shared as const, yet SetUp can still store the token through it, because set_secret is
    // callable on a const store.
    std::shared_ptr<const SecretStore> secrets_ =
        std::make_shared<const SecretStore>(std::make_shared<platform::MemorySecretBackend>());
    DiscordServices services_;
    // Tests that need a different setup change this before start_live, as the case without a guild
    // does.
    std::optional<AppConfig> config_;
};

// Offline (no store): the name changes on every entry of the card and stays
// through the next filter pass; no job runs, so no "Saved" either.
TEST_F(Dashboard, OfflineSaveChangesTheCardOnly) {
    client_->cards = {card("Ada", "Ada", "Delivered"), card("Bea", "Bea", "Delivered")};
    start();
    quietly([&] { window_->raise_save_discord_username(row_of("Ada"), "ada"); });
    // Filtering again shows that the name was not merely painted on the visible rows: it has to
    // survive their being worked out anew.
    quietly([&] { apply_filters(*context_); });
    const auto& rows = window_->get_cards();
    EXPECT_EQ(rows[static_cast<std::size_t>(row_of("Ada"))].contact_label, "@ada");
    EXPECT_EQ(rows[static_cast<std::size_t>(row_of("Bea"))].contact_label, "No contact info");
    // An empty name is a valid save here too and takes the label back to the text for a card with
    // no contact.
    quietly([&] { window_->raise_save_discord_username(row_of("Ada"), ""); });
    EXPECT_EQ(window_->get_cards()[static_cast<std::size_t>(row_of("Ada"))].contact_label, "No contact info");
    // No state entry exists for the card at all, so there is nothing that could carry a "Saved"
    // mark.
    EXPECT_FALSE(window_->card_row_states()->has_state("Ada"));
    // Row 7 is beyond the two cards, so the handler has to check the index before using it.
    quietly([&] { window_->raise_save_discord_username(7, "nobody"); });  // no such row: nothing
    EXPECT_EQ(window_->get_cards().size(), 2U);
}

// The full success path. One raised callback leads to the card, the Project, the store, the disk
// cache and the avatar branch, and each of them is checked for the same user.
TEST_F(DiscordSave, SavedNameResolvesTheUserAndStoresTheAvatarEverywhere) {
    const std::string picture = png_bytes();
    member("4242", "ab12");
    discord_.on_get("/avatars/4242/ab12.png", CannedResponse{}.with_body(picture).with_content_type("image/png"));
    gh_answers_everything();
    start_live();
    const auto* states = window_->card_row_states();

    window_->raise_save_discord_username(row_of("Ada"), "ada");
    // At once: the name on the card, "Saved" not yet.
    EXPECT_EQ(card_a().discord_username, "ada");
    EXPECT_EQ(card_a().contact_label, "@ada");
    EXPECT_FALSE(states->state_of("Ada").detail_saved);

    ::testing::internal::CaptureStderr();
    // The picture is the end of the chain, so waiting for it lets the checks on the store, the
    // cache and the gh calls run on finished work. The log is captured first and printed if the
    // wait fails.
    const bool done = settle([&] { return card_a().avatar.decoded; });
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(done) << log;
    EXPECT_TRUE(states->state_of("Ada").detail_saved);
    EXPECT_TRUE(states->state_of("Ada").saved_timer_running);
    // The fixture's clock stands still, so the deadline is exact: the current time in milliseconds
    // plus 2000.
    EXPECT_EQ(states->state_of("Ada").saved_timer_deadline,
              duration_cast<milliseconds>(now_.time_since_epoch()).count() + 2000);
    EXPECT_FALSE(states->state_of("Bea").detail_saved);
    EXPECT_FALSE(window_->get_toast_visible());

    // The result has two layers, the outcome of the query and whether a row was found. Both are
    // tested before the row is read.
    const auto recipient = store_->get_recipient("Ada");
    ASSERT_TRUE(recipient && *recipient);
    EXPECT_EQ((*recipient)->discord_user_id, "4242");
    EXPECT_EQ((*recipient)->avatar_hash, "ab12");
    EXPECT_EQ((*recipient)->avatar_gh_sha, "blob-1");
    const auto cached = home_.parvelo_dir() / "avatars" / "4242.png";
    ASSERT_TRUE(std::filesystem::exists(cached));
    // Comparing the size shows that the downloaded bytes were written whole.
    EXPECT_EQ(std::filesystem::file_size(cached), picture.size());

    const auto requests = discord_.requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].header("Authorization"), "Bot bot-token-1");
    // The reply was registered for the path without a query, while the recorded target keeps it,
    // so the requested size can be checked here.
    EXPECT_EQ(requests[1].target, "/avatars/4242/ab12.png?size=256");

    // The order matters as much as the arguments. The name is written first, then the user id and
    // the hash, then the picture is uploaded, and the blob sha comes last because it is known only
    // from the upload's reply. The three branch calls share one lookup of gh, whereas each field
    // write does its own.
    EXPECT_EQ(gh_.normalized_arg_lists(),
              (std::vector<Args>{
                  locate, field_id_call(), update_call("F_name", "ada"),
                  locate, field_id_call(), update_call("F_uid", "4242"),
                  locate, field_id_call(), update_call("F_hash", "ab12"),
                  locate, {"api", std::string(kRepo) + "git/ref/heads/recipient-avatars"},
                  {"api", std::string(kRepo) + "contents/avatars/4242.png?ref=recipient-avatars"},
                  {"api", "--method", "PUT", std::string(kRepo) + "contents/avatars/4242.png", "--input",
                   "<file:avatar-upload-4242.json>"},
                  locate, field_id_call(), update_call("F_sha", "blob-1"),
              }));
}

// The user is found, but the Project refuses the name: the card and the
// panel go back to the name on record, the toast names the failure in the
// window's words (gh's own text goes to the log), and no user id is recorded.
TEST_F(DiscordSave, AFailedWriteShowsWhatFailedAndRecordsNoUser) {
    // The user can be found, so the only thing that can fail in this test is the write to the
    // Project.
    member("4242", std::nullopt);
    // The field lookup comes before the update, so failing it is enough to stop the write, and no
    // rule for the update is needed.
    gh_.set_rules(json::array({{{"has_substring", {"ProjectV2FieldCommon"}}, {"exit", 1},
                                {"stderr", "HTTP 502: Bad Gateway. Please include `FAKE:0001` when reporting this issue."}}}));
    start_live();
    ::testing::internal::CaptureStderr();
    window_->raise_save_discord_username(row_of("Ada"), "ada");
    // The toast alone does not prove that the job has ended. Waiting for the jobs as well makes
    // the list of gh calls final before it is compared.
    const bool done = settle([&] { return window_->get_toast_visible(); }) && testing_support::jobs_settled();
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(done) << log;
    EXPECT_EQ(window_->get_toast_text(), "Could not save the Discord username: GitHub did not answer.");
    EXPECT_TRUE(window_->get_toast_is_error());
    // The card took the name "ada" when the save was raised, so finding "old" here means that the
    // failure put it back.
    EXPECT_EQ(card_a().discord_username, "old");
    EXPECT_EQ(card_a().contact_label, "@old");
    EXPECT_FALSE(window_->card_row_states()->state_of("Ada").detail_saved);
    EXPECT_NE(log.find("[discord] GH write-back FAILED: fetch_field_id error: "), std::string::npos) << log;
    // The request code from gh's error text must be in the log, while the toast checked above
    // carries only the window's own wording.
    EXPECT_NE(log.find("FAKE:0001"), std::string::npos) << log;
    // The name's write was the job's last gh run: no id went anywhere.
    EXPECT_EQ(gh_.normalized_arg_lists(), (std::vector<Args>{locate, field_id_call()}));
    EXPECT_EQ((*store_->get_recipient("Ada"))->discord_user_id, std::nullopt);
}

// A name Discord does not know, or cannot be asked about, is refused before
// anything is written: the card, the row and the Project keep the user before.
TEST_F(DiscordSave, ANameDiscordCannotConfirmIsRefusedAndNothingChanges) {
    // Each case pairs one search reply with two texts: the exact toast for the user and a fragment
    // of the more detailed log line.
    struct Case {
        const char* name;
        std::string username;
        CannedResponse search;
        std::string toast;
        std::string logged;
    };
    const std::vector<Case> cases{
        {"unknown", "nobody_zz", CannedResponse{}.with_body("[]"),
         "Could not save the Discord username: nobody in the Discord server has that name.",
         "Discord resolution failed: Discord user 'nobody_zz' not found in guild"},
        {"refused token", "ada", CannedResponse{}.with_status(401).with_body(R"({"message":"401: Unauthorized"})"),
         "Could not save the Discord username: Discord did not answer.", "Discord resolution failed: Guild search failed: "},
        {"id not digits", "ada", CannedResponse{}.with_body(R"([{"user":{"id":"../1","username":"ada"}}])"),
         "Could not save the Discord username: Discord's answer could not be used.",
         "Discord resolution failed: Discord returned a user id that is not all digits"},
    };
    // The row starts with a complete earlier user, so clearing or replacing even one of the four
    // values would be noticed.
    ASSERT_TRUE(store_->upsert_recipient(Recipient{.recipient_id = "Ada", .github_item_id = "PVTI_ada",
                                                   .discord_username = "old", .discord_user_id = "1111",
                                                   .avatar_hash = "cd34", .avatar_gh_sha = "sha-old"}));
    gh_answers_everything();
    start_live();
    // start_live gives the card a name but no user id, so it is added here to make the card agree
    // with the stored row.
    edit_cards(*context_, "Ada", [](CardData& c) { c.discord_user_id = "1111"; });
    // Compared as a whole after each case, which covers every field that Recipient's equality
    // looks at and not just the Discord ones.
    const Recipient before = **store_->get_recipient("Ada");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        discord_.on_get("/api/v10/guilds/900/members/search", c.search);
        // The toast of the case before would otherwise still be visible and end the wait below at
        // once, before this save had produced anything.
        window_->set_toast_visible(false);
        // Taken before the save starts: its job logs on its own thread, maybe before the next line runs.
        ::testing::internal::CaptureStderr();
        window_->raise_save_discord_username(row_of("Ada"), c.username);
        const bool shown = settle([&] { return window_->get_toast_visible(); }) && testing_support::jobs_settled();
        const std::string log = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(shown) << log;
        EXPECT_EQ(window_->get_toast_text(), c.toast);
        EXPECT_TRUE(window_->get_toast_is_error());
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_EQ(card_a().discord_username, "old");
        EXPECT_EQ(card_a().contact_label, "@old");
        EXPECT_EQ(card_a().discord_user_id, "1111");
        EXPECT_FALSE(window_->card_row_states()->state_of("Ada").detail_saved);
        EXPECT_EQ(**store_->get_recipient("Ada"), before);
        // Not even the lookup of gh has run: the name must be confirmed by Discord before the
        // Project is approached.
        EXPECT_TRUE(gh_.calls().empty());
    }
    // Hidden by the toast's own timer after its 5 s.
    const auto toast = std::find_if(timers_.pending.begin(), timers_.pending.end(),
                                    [](const ManualTimers::Pending& timer) { return timer.toast; });
    // Other timers may be pending too, so the toast's is picked by its flag. The iterator may be
    // read only once it is known to point at an entry.
    ASSERT_NE(toast, timers_.pending.end());
    EXPECT_EQ(toast->delay, std::chrono::milliseconds(5000));
    // Time does not pass by itself here, so firing the pending timers stands for the five seconds
    // going by.
    timers_.fire_all();
    EXPECT_FALSE(window_->get_toast_visible());
}

// An empty name names nobody, and a name saved with no bot to look it up
// names nobody known: the user before leaves the row, the Project and the card.
TEST_F(DiscordSave, ANameWithoutAKnownUserClearsTheUserBefore) {
    // In both cases the name itself is saved. They differ in the toast: an empty name is a
    // complete success and shows none, while a name that could not be looked up is saved with an
    // error toast.
    struct Case {
        const char* name;
        std::string username;
        bool has_guild;
        std::optional<std::string> toast;
    };
    const std::vector<Case> cases{
        {"empty name", "", true, std::nullopt},
        {"no guild to ask", "ada", false,
         "Discord username saved without its Discord user: no Discord bot is set in Settings to look it up."},
    };
    gh_answers_everything();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(store_->upsert_recipient(Recipient{.recipient_id = "Ada", .github_item_id = "PVTI_ada",
                                                       .discord_username = "old", .discord_user_id = "1111",
                                                       .avatar_hash = "cd34", .avatar_gh_sha = "sha-old"}));
        // This changes the shared config for good, so the case without a guild has to stay last or
        // later ones would lose theirs as well.
        if (!c.has_guild) config_->discord_guild_id.reset();
        // Run for each case, so each starts with a new context and with the card named "old"
        // again.
        start_live();
        // Both the id and a decoded picture have to be there beforehand, or finding them empty
        // afterwards would prove nothing.
        edit_cards(*context_, "Ada", [](CardData& card) {
            card.discord_user_id = "1111";
            card.avatar = UiImage{"file:///old.png", true};
        });
        // The argument lists are compared exactly. Without this the second case would also see the
        // twelve gh calls of the first.
        gh_.clear_calls();
        discord_.clear_requests();
        window_->set_toast_visible(false);
        ::testing::internal::CaptureStderr();
        window_->raise_save_discord_username(row_of("Ada"), c.username);
        // The card was given "1111" just above, so an empty id can only come from this save.
        // Waiting for the jobs then makes sure that no gh call is still to come.
        const bool done = settle([&] { return card_a().discord_user_id.empty(); }) && testing_support::jobs_settled();
        const std::string log = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(done) << log;
        EXPECT_EQ(card_a().discord_username, c.username);
        EXPECT_FALSE(card_a().avatar.decoded);
        EXPECT_TRUE(card_a().avatar.source.empty());
        EXPECT_TRUE(window_->card_row_states()->state_of("Ada").detail_saved);
        const Recipient after = **store_->get_recipient("Ada");
        EXPECT_EQ(after.discord_user_id, std::nullopt);
        EXPECT_EQ(after.avatar_hash, std::nullopt);
        EXPECT_EQ(after.avatar_gh_sha, std::nullopt);
        // Clearing is done by writing empty text to the three user fields, after the name. The
        // branch is not touched: no call deletes the old picture there.
        EXPECT_EQ(gh_.normalized_arg_lists(),
                  (std::vector<Args>{locate, field_id_call(), update_call("F_name", c.username),
                                     locate, field_id_call(), update_call("F_uid", ""),
                                     locate, field_id_call(), update_call("F_hash", ""),
                                     locate, field_id_call(), update_call("F_sha", "")}));
        // Neither case may ask Discord: one has no name to search for, the other no guild to
        // search in.
        EXPECT_TRUE(discord_.requests().empty());
        EXPECT_EQ(window_->get_toast_visible(), c.toast.has_value());
        if (c.toast) {
            EXPECT_EQ(window_->get_toast_text(), *c.toast);
            EXPECT_TRUE(window_->get_toast_is_error());
        }
    }
}

// A card without a recipient: the save is refused at once, before any job,
// so nothing reaches Discord, the avatar branch or the Project.
TEST_F(DiscordSave, ASaveOnACardWithoutARecipientReachesNeitherDiscordNorGh) {
    // Discord and gh are both ready to answer, so their silence at the end means that they were
    // not asked, not that a request failed.
    member("4242", "ab12");
    gh_answers_everything();
    start_live();
    CardSnapshot order;
    // This id belongs to an order nobody is assigned to, so there is no recipient row or Project
    // item that a name could be written to.
    order.card_id = "unassigned:order:7";
    order.recipient_name = "Bea Cole";
    order.unassigned_customer_name = "Bea Cole";
    order.is_unassigned = true;
    client_->cards.push_back(order);
    // The card was added after start_live had filled the dashboard, so a second fill is needed
    // before it has a row.
    quietly([&] { initial_fill(*context_); });
    ASSERT_NE(row_of("unassigned:order:7"), -1);
    // Puts the typed name into the row's state first, so that the check for empty text further
    // down shows the refusal taking it out.
    ASSERT_TRUE(window_->card_row_states()->set_text("unassigned:order:7", "discord_username_opened", "ada"));

    quietly([&] { window_->raise_save_discord_username(row_of("unassigned:order:7"), "ada"); });
    EXPECT_EQ(window_->get_toast_text(), "Not saved: pick a recipient for this card first.");
    EXPECT_TRUE(window_->get_toast_is_error());
    EXPECT_EQ(window_->get_cards()[static_cast<std::size_t>(row_of("unassigned:order:7"))].contact_label,
              "No contact info");
    EXPECT_EQ(window_->card_row_states()->text("unassigned:order:7", "discord_username_opened"), "");
    // No job was started: nothing reaches a peer, now or a little later.
    EXPECT_FALSE(settle([&] { return !discord_.requests().empty() || !gh_.calls().empty(); }, 500));
}

// A user without a custom avatar takes the place of one with: the picture,
// the avatar hash and its blob sha of the user before go everywhere.
TEST_F(DiscordSave, AUserWithoutAnAvatarLeavesNoneOfTheUserBefore) {
    // The earlier user has an avatar hash and a blob sha, and the new one has neither. Values left
    // behind would pair the new id with the old picture.
    ASSERT_TRUE(store_->upsert_recipient(Recipient{.recipient_id = "Ada", .github_item_id = "PVTI_ada",
                                                   .discord_username = "old", .discord_user_id = "1111",
                                                   .avatar_hash = "cd34", .avatar_gh_sha = "sha-old"}));
    // The reply has no avatar key, so a user is found but there is no hash to build a picture
    // address from.
    member("4242", std::nullopt);
    gh_answers_everything();
    start_live();
    edit_cards(*context_, "Ada", [](CardData& card) {
        card.discord_user_id = "1111";
        card.avatar = UiImage{"file:///old.png", true};
    });
    ::testing::internal::CaptureStderr();
    window_->raise_save_discord_username(row_of("Ada"), "ada");
    // Waits for the new id and not for a picture, since none will arrive. The card goes from
    // "1111" to "4242" when the result is applied.
    const bool done = settle([&] { return card_a().discord_user_id == "4242"; }) && testing_support::jobs_settled();
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(done) << log;
    EXPECT_TRUE(card_a().avatar.source.empty());
    EXPECT_FALSE(window_->get_toast_visible());
    const Recipient after = **store_->get_recipient("Ada");
    EXPECT_EQ(after.discord_user_id, "4242");
    EXPECT_EQ(after.avatar_hash, std::nullopt);
    EXPECT_EQ(after.avatar_gh_sha, std::nullopt);
    // The hash and the sha are still written, as empty text, so the Project drops the old values.
    // No branch call appears between them, as there is no picture to upload.
    EXPECT_EQ(gh_.normalized_arg_lists(),
              (std::vector<Args>{locate, field_id_call(), update_call("F_name", "ada"),
                                 locate, field_id_call(), update_call("F_uid", "4242"),
                                 locate, field_id_call(), update_call("F_hash", ""),
                                 locate, field_id_call(), update_call("F_sha", "")}));
    ASSERT_EQ(discord_.requests().size(), 1U);  // the search; no picture to fetch
}

// "Saved" shows once the name is in the Project, while the user's picture
// is still being fetched; the picture follows.
TEST_F(DiscordSave, SavedShowsBeforeTheAvatarWork) {
    // Shared with the reply handler, which runs on the server's side and may outlive this
    // function's locals if the test ends early. It is atomic because the two sides use it from
    // different threads.
    auto release = std::make_shared<std::atomic<bool>>(false);
    member("4242", "ab12");
    const std::string picture = png_bytes();
    // Holds the picture reply until the flag is set, which keeps the job between the name's write
    // and the avatar work for as long as the test needs.
    discord_.on_get("/avatars/4242/ab12.png", [release, picture](const parvelo::testing::RecordedRequest&) {
        (void)eventually([&] { return release->load(); });
        return CannedResponse{}.with_body(picture).with_content_type("image/png");
    });
    gh_answers_everything();
    start_live();
    ::testing::internal::CaptureStderr();
    window_->raise_save_discord_username(row_of("Ada"), "ada");
    // The outcome is kept and asserted further down. Asserting here would leave the test with the
    // picture still held and the capture of stderr still open.
    const bool saved = settle([&] { return window_->card_row_states()->state_of("Ada").detail_saved; });
    // The picture is still held: the card has none yet.
    EXPECT_FALSE(card_a().avatar.decoded);
    release->store(true);
    const bool pictured = settle([&] { return card_a().avatar.decoded; }) && testing_support::jobs_settled();
    (void)::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(saved);
    ASSERT_TRUE(pictured);
    EXPECT_EQ(card_a().discord_user_id, "4242");
    EXPECT_EQ((*store_->get_recipient("Ada"))->discord_username, "ada");
    EXPECT_EQ((*store_->get_recipient("Ada"))->discord_user_id, "4242");
    // The save writes several Project fields but asks for one sync in total, not one for each
    // field.
    EXPECT_EQ(client_->sync_requests, 1);
}

// Calls the functions that apply a job's result directly, as if the card had been removed while
// the job was running. Each must find the card by its id first and do nothing when it is gone.
TEST_F(DiscordSave, AResultForACardThatWentWritesNothing) {
    start_live();
    const DiscordUsernameJob job{"ada", "Ada", "Ada", "old", nullptr, {}, {}, {}};
    // Takes out Ada's card after the job was made, which leaves Bea's as the only one that a wrong
    // match could change.
    context_->card_list.all_cards.erase_if([](const CardData& c) { return c.card_id == "Ada"; });
    // Refusal, failed write, successful write, found user and failed user are applied in turn, so
    // both the good and the bad outcomes meet the missing card.
    apply_discord_refusal(*context_, job, "Could not save the Discord username: Discord did not answer.");
    apply_discord_write(*context_, job, std::string("update_field_text error: x"));
    apply_discord_write(*context_, job, std::nullopt);
    apply_discord_identity(*context_, job, DiscordIdentity{"4242", home_.root() / "a.png"});
    apply_discord_identity(*context_, job, std::unexpected(std::string("SQLite update discord_user_id: x")));
    // Three of the five results carry an error, yet no toast may show for a card that is no longer
    // there.
    EXPECT_FALSE(window_->get_toast_visible());
    // Marking the card as saved would have created a state entry under its id, so none may exist.
    EXPECT_FALSE(window_->card_row_states()->has_state("Ada"));
    EXPECT_EQ(context_->card_list.all_cards.size(), 1U);
    EXPECT_EQ(context_->card_list.all_cards[0].card_id, "Bea");
}

// Calls the resolution itself, without the window or a job, to check the exact error text of each
// step that can refuse.
TEST_F(DiscordSave, ResolutionRefusesAnIdThatIsNotDigitsAndReportsEachFailure) {
    struct Case {
        const char* name;
        std::function<void(AppConfig&)> configure;
        std::optional<json> user;  // none: no member found
        std::string error;
    };
    // The first two cases lack a setting, the third finds no member and the last two get unusable
    // values. In "bad hash" the id 77 is fine, yet it must not be recorded either, so both values
    // have to be checked before the first write.
    const std::vector<Case> cases{
        {"no token", [](AppConfig& c) { c.discord_bot_secret_ref.reset(); }, std::nullopt,
         "No Discord bot token configured"},
        {"no guild", [](AppConfig& c) { c.discord_guild_id.reset(); }, std::nullopt, "No Discord guild ID configured"},
        {"no member", [](AppConfig&) {}, std::nullopt, "Discord user 'Ada' not found in guild"},
        {"path in id", [](AppConfig&) {}, json{{"id", "../../x"}, {"username", "ada"}, {"avatar", "ab"}},
         "Discord returned a user id that is not all digits"},
        {"bad hash", [](AppConfig&) {}, json{{"id", "77"}, {"username", "ada"}, {"avatar", "../x"}},
         "Discord returned an avatar hash that is not hexadecimal"},
    };
    gh_answers_everything();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works on its own copy, so a setting removed for one is back for the next.
        AppConfig config = *config_;
        c.configure(config);
        // A case without a user gives an empty array, which is a successful search with no hits
        // and not a failed request.
        const json hits = c.user ? json::array({{{"user", *c.user}}}) : json::array();
        discord_.on_get("/api/v10/guilds/900/members/search", CannedResponse{}.with_body(hits.dump()));
        gh_.clear_calls();
        std::expected<std::optional<std::filesystem::path>, std::string> resolved;
        quietly([&] {
            resolved = resolve_discord_user(*store_, config, services_, "Ada", "Ada", write_recipient_project_text);
        });
        ASSERT_FALSE(resolved.has_value());
        EXPECT_EQ(resolved.error(), c.error);
        // Nothing was recorded, cached or sent to the branch.
        EXPECT_EQ((*store_->get_recipient("Ada"))->discord_user_id, std::nullopt);
        // Even the folder must be missing, so the refusal has to come before the cache is
        // prepared.
        EXPECT_FALSE(std::filesystem::exists(home_.parvelo_dir() / "avatars"));
        // Field calls are allowed here, branch calls are not. The locate list has one element and
        // is compared first, so args[1] is read only for longer lists. A branch call would have a
        // "repos/..." path or "--method" in that place and fail.
        for (const auto& args : gh_.normalized_arg_lists()) {
            EXPECT_TRUE(args == locate || args[1] == "graphql") << args.back();
        }
    }
    // The branch itself refuses the id too.
    std::expected<void, std::string> uploaded;
    quietly([&] {
        // With "1/2" the slash would turn the file name into a folder and a file, avatars/1/2.png.
        // The picture x.png is not created in this test, so an error about the id also shows that
        // the id is checked before the file is read.
        uploaded = upload_avatar_to_branch(*store_, *config_, "1/2", home_.root() / "x.png", "Ada",
                                           write_recipient_project_text);
    });
    EXPECT_EQ(uploaded, std::unexpected(std::string("Discord user id is not all digits")));
}

}  // namespace
}  // namespace parvelo
