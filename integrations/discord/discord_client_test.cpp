/*
 * Runs the Discord client against a local HTTP server that gives canned answers and records
 * requests, so both what is sent and what comes back can be checked. The usual path is to register
 * an answer for the guild or search path, make the call with endpoints_for, then compare the
 * result and the recorded target and headers. Tables of cases drive the failure texts, the token
 * check and the name matching. Two rules run through many of them: the token stays out of error
 * texts, and refused input reaches no server.
 */
#include "integrations/discord/discord_client.h"

#include "integrations/http/testing/loopback_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

namespace parvelo {
namespace {

using testing::CannedResponse;
using testing::LoopbackServer;

// Failure tests search error texts for this value, so it must not occur in a URL or message by
// chance.
constexpr const char* kToken = "bot.token-XYZ";
constexpr const char* kGuildsPath = "/api/v10/users/@me/guilds";
// Tests that need a search answer must use guild 123456, because the answer is registered for that
// path; the query is not part of the match.
constexpr const char* kSearchPath = "/api/v10/guilds/123456/members/search";

// The address is stored as text in the endpoints, so they stay usable after the server is gone,
// which the token check relies on.
DiscordEndpoints endpoints_for(const LoopbackServer& server) {
    return DiscordEndpoints{.api_base = server.base_url(), .cdn_base = server.base_url()};
}

// The avatar is passed as JSON rather than text so that cases can give null, a number or "" as
// well as a hash.
nlohmann::json member(const std::string& id, const std::string& username, nlohmann::json avatar) {
    return {{"nick", nullptr}, {"user", {{"id", id}, {"username", username}, {"avatar", std::move(avatar)}}}};
}

TEST(ListBotGuilds, SendsTheBotTokenAndReadsGuildsInOrder) {
    LoopbackServer server;
    // The middle three elements each fail a test of the parser: no name, a numeric id, not an
    // object. They drop out without an error, and the others keep their order.
    server.on_get(kGuildsPath, CannedResponse{}.with_body(R"([
        {"id": "1", "name": "First", "owner": false},
        {"id": "2"},
        {"id": 3, "name": "Numeric id"},
        "not an object",
        {"id": "4", "name": "Fourth"}])"));
    auto guilds = list_bot_guilds(kToken, endpoints_for(server));
    ASSERT_TRUE(guilds.has_value()) << guilds.error();
    EXPECT_EQ(*guilds, (std::vector<DiscordGuild>{{"1", "First"}, {"4", "Fourth"}}));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].target, kGuildsPath);
    EXPECT_EQ(requests[0].header("Authorization"), std::string("Bot ") + kToken);
    // The value check above would not show a header that was sent twice.
    EXPECT_EQ(requests[0].header_count("Authorization"), 1U);
}

TEST(ListBotGuilds, NoGuildsIsAnEmptySuccess) {
    LoopbackServer server;
    server.on_get(kGuildsPath, CannedResponse{}.with_body("[]"));
    auto guilds = list_bot_guilds(kToken, endpoints_for(server));
    ASSERT_TRUE(guilds.has_value());
    EXPECT_TRUE(guilds->empty());
}

struct FailureCase {
    std::string name;
    CannedResponse answer;
    std::string guilds_error_prefix;
    std::string search_error_prefix;  // empty: the search gives no member, no error
};

class DiscordFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(DiscordFailures, GiveTheirOwnTextsWithoutTheToken) {
    LoopbackServer server;
    server.on_get(kGuildsPath, GetParam().answer);
    server.on_get(kSearchPath, GetParam().answer);

    auto guilds = list_bot_guilds(kToken, endpoints_for(server));
    ASSERT_FALSE(guilds.has_value());
    EXPECT_TRUE(guilds.error().starts_with(GetParam().guilds_error_prefix)) << guilds.error();
    EXPECT_EQ(guilds.error().find(kToken), std::string::npos);

    auto found = search_guild_members(kToken, "123456", "ana", endpoints_for(server));
    // An object is an error for the guild listing but simply no member for the search, so this
    // branch expects success with nothing found.
    if (GetParam().search_error_prefix.empty()) {
        ASSERT_TRUE(found.has_value()) << found.error();
        EXPECT_FALSE(found->has_value());
    } else {
        ASSERT_FALSE(found.has_value());
        EXPECT_TRUE(found.error().starts_with(GetParam().search_error_prefix)) << found.error();
        EXPECT_EQ(found.error().find(kToken), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DiscordFailures,
    ::testing::Values(
        FailureCase{"Unauthorized", CannedResponse{}.with_status(401).with_body(R"({"message": "401: Unauthorized"})"),
                    "Discord guilds API failed: http://", "Discord API request failed: http://"},
        FailureCase{"ServerError", CannedResponse{}.with_status(502).with_body("bad gateway"),
                    "Discord guilds API failed: ", "Discord API request failed: "},
        FailureCase{"NotJson", CannedResponse{}.with_body("<html>").with_content_type("text/html"),
                    "Failed to parse guilds response: Failed to read JSON: ",
                    "Failed to parse Discord response: Failed to read JSON: "},
        FailureCase{"Object", CannedResponse{}.with_body(R"({"guilds": []})"), "Expected array from guilds endpoint",
                    ""}),
    [](const auto& case_info) { return case_info.param.name; });

// The plain tests here share the suite name with the parameterised ones without a clash, since
// those run as Answers/DiscordFailures.
TEST(DiscordFailures, StatusErrorNamesTheFullUrlAndCode) {
    LoopbackServer server;
    server.on_get(kSearchPath, CannedResponse{}.with_status(401));
    auto found = search_guild_members(kToken, "123456", "a b", endpoints_for(server));
    ASSERT_FALSE(found.has_value());
    EXPECT_EQ(found.error(), "Discord API request failed: " + server.base_url() + kSearchPath +
                                 "?query=a%20b&limit=10: status code 401");
}

// Every call ends at the endpoints' whole-transfer limit, however the host
// trickles its answer, with the limit in the call's own failure text.
TEST(DiscordFailures, ATricklingAnswerEndsAtTheTransferLimit) {
    using namespace std::chrono_literals;
    LoopbackServer server;
    // At 4 bytes every 50 ms the 4000 spaces need about 50 s, far past the limit set below.
    const auto trickle = CannedResponse{}.with_body(std::string(4000, ' ')).with_trickle(4, 50ms);
    server.on_get(kGuildsPath, trickle);
    server.on_get(kSearchPath, trickle);
    auto endpoints = endpoints_for(server);
    endpoints.transfer_timeout = 700ms;

    const auto started = std::chrono::steady_clock::now();
    auto guilds = list_bot_guilds(kToken, endpoints);
    auto found = search_guild_members(kToken, "123456", "ana", endpoints);
    // Two calls of 700 ms each make about 1.4 s; 5 s leaves room for a slow machine yet is far
    // below one full transfer.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    ASSERT_FALSE(guilds.has_value());
    EXPECT_EQ(guilds.error(),
              "Discord guilds API failed: " + server.base_url() + kGuildsPath + ": no full answer within 700 ms");
    ASSERT_FALSE(found.has_value());
    EXPECT_TRUE(found.error().ends_with("?query=ana&limit=10: no full answer within 700 ms")) << found.error();
}

TEST(DiscordFailures, UnreachableHostIsARequestFailure) {
    int closed_port = 0;
    {
        LoopbackServer gone;
        // The port is read while the server lives. Leaving the block closes it, so the later
        // connection attempt finds nobody listening.
        closed_port = gone.port();
    }
    const DiscordEndpoints endpoints{.api_base = "http://127.0.0.1:" + std::to_string(closed_port), .cdn_base = ""};
    auto guilds = list_bot_guilds(kToken, endpoints);
    ASSERT_FALSE(guilds.has_value());
    EXPECT_TRUE(guilds.error().starts_with("Discord guilds API failed: ")) << guilds.error();
}

struct TokenCheckCase {
    std::string name;
    std::optional<CannedResponse> answer;  // none: nobody listens
    std::string token;
    std::optional<DiscordTokenError::Kind> refusal;  // none: the token is taken
    long status;
    std::size_t requests;
};

class TokenCheck : public ::testing::TestWithParam<TokenCheckCase> {};

TEST_P(TokenCheck, TellsATokenDiscordTakesFromEachReasonItDoesNot) {
    const auto& c = GetParam();
    // Held in an optional so that a case can shut the server down halfway; in_place is needed
    // because a plain optional starts empty.
    std::optional<LoopbackServer> server(std::in_place);
    DiscordEndpoints endpoints = endpoints_for(*server);
    if (c.answer) {
        server->on_get(kGuildsPath, *c.answer);
    } else {
        server.reset();  // its port now refuses connections
    }
    auto checked = check_bot_token(c.token, endpoints);
    if (!c.refusal) {
        ASSERT_TRUE(checked.has_value()) << checked.error().text;
        EXPECT_EQ(*checked, (std::vector<DiscordGuild>{{"7", "Shop"}}));
    } else {
        ASSERT_FALSE(checked.has_value());
        EXPECT_EQ(checked.error().kind, *c.refusal);
        EXPECT_EQ(checked.error().status, c.status);
        EXPECT_EQ(checked.error().text.find(c.token), std::string::npos) << checked.error().text;
    }
    // Without a server there is no record to look at, so the request count of the Unreachable case
    // is not compared.
    if (server) {
        EXPECT_EQ(server->request_count(), c.requests);
        if (c.requests > 0) {
            EXPECT_EQ(server->requests()[0].header("Authorization"), "Bot " + c.token);
        }
    }
}

// The status is 0 when no answer was received: nobody listening, or a token refused before
// sending. LineBreak registers a valid empty list, so if its token were sent the check would
// succeed and the case would fail. NotAList keeps 200, as the answer was good HTTP but held no
// array.
INSTANTIATE_TEST_SUITE_P(
    Answers, TokenCheck,
    ::testing::Values(
        TokenCheckCase{"Taken", CannedResponse{}.with_body(R"([{"id":"7","name":"Shop"}])"), kToken, std::nullopt, 0, 1},
        TokenCheckCase{"Unauthorized", CannedResponse{}.with_status(401).with_body(R"({"message":"401: Unauthorized"})"),
                       kToken, DiscordTokenError::Kind::Refused, 401, 1},
        TokenCheckCase{"Forbidden", CannedResponse{}.with_status(403), kToken, DiscordTokenError::Kind::Refused, 403, 1},
        TokenCheckCase{"ServerError", CannedResponse{}.with_status(502), kToken, DiscordTokenError::Kind::Failed, 502, 1},
        TokenCheckCase{"NotAList", CannedResponse{}.with_body(R"({"guilds":[]})"), kToken,
                       DiscordTokenError::Kind::Failed, 200, 1},
        TokenCheckCase{"Unreachable", std::nullopt, kToken, DiscordTokenError::Kind::Unreachable, 0, 0},
        TokenCheckCase{"LineBreak", CannedResponse{}.with_body("[]"), "abc\r\nX-Evil: 1",
                       DiscordTokenError::Kind::Refused, 0, 0}),
    [](const auto& case_info) { return case_info.param.name; });

TEST(SearchGuildMembers, QueryIsPercentEncodedAndLimitStaysTen) {
    LoopbackServer server;
    server.on_get(kSearchPath, CannedResponse{}.with_body("[]"));
    auto found = search_guild_members(kToken, "123456", "a&limit=100#x+y z", endpoints_for(server));
    ASSERT_TRUE(found.has_value()) << found.error();
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1U);
    // The characters with a meaning in a query are encoded: & to %26, = to %3D, # to %23, + to
    // %2B, and the space to %20. The typed limit=100 thus stays part of the name, and the real
    // limit remains 10.
    EXPECT_EQ(requests[0].target, std::string(kSearchPath) + "?query=a%26limit%3D100%23x%2By%20z&limit=10");
    EXPECT_EQ(requests[0].header("Authorization"), std::string("Bot ") + kToken);
}

TEST(SearchGuildMembers, GuildIdMustBeDigitsAndNothingIsSentOtherwise) {
    LoopbackServer server;
    // No answer is registered, as none of these may be sent. "12/../../users/@me" shows the
    // reason: put into the path, it could lead to another endpoint.
    for (const std::string guild : {"", "12/../../users/@me", "12?x=1", "abc", "12 3", "-1"}) {
        auto found = search_guild_members(kToken, guild, "ana", endpoints_for(server));
        ASSERT_FALSE(found.has_value()) << guild;
        EXPECT_TRUE(found.error().starts_with("Discord API request failed: invalid guild id")) << found.error();
    }
    EXPECT_EQ(server.request_count(), 0U);
}

TEST(SearchGuildMembers, TokenWithLineBreakIsRefusedWithoutEchoingIt) {
    LoopbackServer server;
    server.on_get(kGuildsPath, CannedResponse{}.with_body("[]"));
    // list_bot_guilds has no check of its own for control characters, so this refusal comes from
    // the HTTP client underneath, whose text must not quote the token either.
    auto guilds = list_bot_guilds("abc\r\nX-Evil: 1", endpoints_for(server));
    ASSERT_FALSE(guilds.has_value());
    EXPECT_EQ(guilds.error().find("abc"), std::string::npos) << guilds.error();
    EXPECT_EQ(server.request_count(), 0U);
}

struct MatchCase {
    std::string name;
    nlohmann::json answer;
    std::string wanted;
    std::optional<DiscordMember> expected;
};

class SearchMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(SearchMatch, FindsTheWholeUserNameIgnoringCase) {
    LoopbackServer server;
    server.on_get(kSearchPath, CannedResponse{}.with_body(GetParam().answer.dump()));
    auto found = search_guild_members(kToken, "123456", GetParam().wanted, endpoints_for(server));
    ASSERT_TRUE(found.has_value()) << found.error();
    EXPECT_EQ(*found, GetParam().expected);
}

// FirstMatchWins traces the walk: "anabel" differs from "ana", "ANA" lowers to it and returns id
// 11, and id 12 is not reached. The two StopsTheWalk cases put a valid match second to show that a
// malformed hit before it hides it. In UnicodeCase the first letter is C3 84 in one name and C3 A4
// in the other, which ASCII lowering would leave unequal.
INSTANTIATE_TEST_SUITE_P(
    Members, SearchMatch,
    ::testing::Values(
        MatchCase{"CaseDiffers", nlohmann::json::array({member("11", "Ana.Lee", "abc123")}), "ana.LEE",
                  DiscordMember{"11", "Ana.Lee", "abc123"}},
        MatchCase{"PrefixDoesNotMatch", nlohmann::json::array({member("11", "ana_lee", "abc")}), "ana", std::nullopt},
        MatchCase{"FirstMatchWins",
                  nlohmann::json::array({member("10", "anabel", "a"), member("11", "ANA", "b"), member("12", "ana", "c")}),
                  "ana", DiscordMember{"11", "ANA", "b"}},
        MatchCase{"NullAvatar", nlohmann::json::array({member("11", "ana", nullptr)}), "ana",
                  DiscordMember{"11", "ana", std::nullopt}},
        MatchCase{"EmptyAvatar", nlohmann::json::array({member("11", "ana", "")}), "ana",
                  DiscordMember{"11", "ana", std::nullopt}},
        MatchCase{"NumericAvatar", nlohmann::json::array({member("11", "ana", 5)}), "ana",
                  DiscordMember{"11", "ana", std::nullopt}},
        MatchCase{"FirstLacksUserStopsTheWalk",
                  nlohmann::json::array({nlohmann::json{{"nick", "ana"}}, member("11", "ana", "a")}), "ana",
                  std::nullopt},
        MatchCase{"NumericIdStopsTheWalk",
                  nlohmann::json::array({nlohmann::json{{"user", {{"id", 5}, {"username", "x"}}}}, member("11", "ana", "a")}),
                  "ana", std::nullopt},
        MatchCase{"NicknameDoesNotMatch",
                  nlohmann::json::array({nlohmann::json{{"nick", "ana"}, {"user", {{"id", "11"}, {"username", "zed"}}}}}),
                  "ana", std::nullopt},
        MatchCase{"UnicodeCase", nlohmann::json::array({member("11", "\xC3\x84RGER", "f")}), "\xC3\xA4rger",
                  DiscordMember{"11", "\xC3\x84RGER", "f"}},
        MatchCase{"NotAnArray", nlohmann::json{{"members", nlohmann::json::array()}}, "ana", std::nullopt}),
    [](const auto& case_info) { return case_info.param.name; });

TEST(DiscordId, OnlyDigits) {
    EXPECT_TRUE(is_discord_id("0"));
    // Ids are handled as text, so 18 digits raise no question of number range.
    EXPECT_TRUE(is_discord_id("123456789012345678"));
    // The last entry is the UTF-8 form of an Arabic-Indic digit: a digit in Unicode, but not one
    // of the ASCII 0-9.
    for (const std::string id : {"", "12a", " 12", "1/2", "-1", "1.0", "\xD9\xA1"}) {
        EXPECT_FALSE(is_discord_id(id)) << id;
    }
}

}  // namespace
}  // namespace parvelo
