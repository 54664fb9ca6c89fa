/*
 * Sends real requests through HttpClient to servers on the loopback interface and checks both
 * ends: what `get` returned and what the server recorded. A case usually registers a canned
 * answer, calls `get`, then reads the result; failures come back as values and are told apart by
 * their HttpError::Kind. Timing cases take steady_clock before and after the call and compare the
 * span with the configured limit, leaving room for slow machines. The text helpers for addresses
 * and durations are checked on fixed inputs without a server.
 */
#include "integrations/http/http_client.h"

#include "integrations/http/testing/loopback_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>

namespace parvelo {
namespace {

using testing::CannedResponse;
using testing::LoopbackServer;

// Opened in binary mode so that gzip bytes arrive unchanged where text mode would translate line
// ends. A file that cannot be opened yields an empty string rather than an error, so a missing
// fixture shows up in the caller's own checks.
std::string read_fixture(const std::string& name) {
    std::ifstream in(std::string(PARVELO_SOURCE_DIR) + "/integrations/http/tests/fixtures/" + name,
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(HttpClient, SendsGetWithExtraHeadersAndReturnsStatusLinkAndBody) {
    LoopbackServer server;
    // The mixed-case name shows that `read_header` lower-cases the name before comparing it with
    // "link".
    server.on_get("/things", CannedResponse{}.with_status(200).with_body(R"({"ok":true})").with_headers({{"LiNk", "<http://x/next>; rel=\"next\""}}));
    HttpClient client;
    auto response = client.get(server.base_url() + "/things?a=1&b=two",
                               {{"X-Shopify-Access-Token", "tok-123"}, {"Accept", "application/json"}});
    ASSERT_TRUE(response.has_value()) << response.error().message;
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, R"({"ok":true})");
    ASSERT_TRUE(response->link.has_value());
    EXPECT_EQ(*response->link, "<http://x/next>; rel=\"next\"");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1U);
    const auto& request = requests[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/things?a=1&b=two");
    EXPECT_EQ(request.header("X-Shopify-Access-Token"), "tok-123");
    // A header given by the caller must go out once; a second copy would still pass the value
    // check above.
    EXPECT_EQ(request.header_count("X-Shopify-Access-Token"), 1U);
    EXPECT_EQ(request.header("Accept"), "application/json");
    // The caller passed neither this header nor User-Agent: they come from the options `get` sets
    // on its handle, so a change to those settings must be matched here.
    EXPECT_EQ(request.header("Accept-Encoding"), "gzip");
    EXPECT_EQ(request.header("User-Agent"), "Parvelo/0.1.0");
    EXPECT_TRUE(request.body.empty());
}

TEST(HttpClient, AnswerWithoutLinkHeaderHasNoLink) {
    LoopbackServer server;
    server.on_get("/plain", CannedResponse{}.with_body("x"));
    HttpClient client;
    auto response = client.get(server.base_url() + "/plain");
    ASSERT_TRUE(response.has_value());
    // An absent header stays distinct from an empty one, which is why `link` is optional.
    EXPECT_FALSE(response->link.has_value());
}

TEST(HttpClient, SeveralLinkHeadersAreJoined) {
    LoopbackServer server;
    // The first header sets `link`, the second is appended after ", ", so the arrival order is
    // kept. The two spellings of the name count as one header.
    server.on_get("/two", CannedResponse{}.with_headers({{"link", "<a>; rel=\"previous\""}, {"Link", "<b>; rel=\"next\""}}));
    HttpClient client;
    auto response = client.get(server.base_url() + "/two");
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->link, "<a>; rel=\"previous\", <b>; rel=\"next\"");
}

TEST(HttpClient, DecodesGzipBodies) {
    LoopbackServer server;
    // Content-Encoding is what makes libcurl unpack the body; without it the compressed bytes
    // would be handed over as they are.
    server.on_get("/zipped", CannedResponse{}.with_body(read_fixture("hello.txt.gz")).with_content_type("application/octet-stream").with_headers({{"Content-Encoding", "gzip"}}));
    HttpClient client;
    auto response = client.get(server.base_url() + "/zipped");
    ASSERT_TRUE(response.has_value()) << response.error().message;
    EXPECT_EQ(response->body, "hello from a gzip body\n");
}

// A status the server answers with, and whether `get` must turn it into an error.
struct StatusCase {
    int status;
    bool is_error;
};

class HttpClientStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(HttpClientStatus, StatusesFromFourHundredAreErrorsNamingUrlAndCode) {
    LoopbackServer server;
    server.on_get("/s", CannedResponse{}.with_status(GetParam().status).with_body("{}"));
    HttpClient client;
    // The query is part of the address, so the message check below also proves that the address is
    // reported whole.
    const std::string url = server.base_url() + "/s?q=1";
    auto response = client.get(url, {{"Authorization", "Bot secret-token"}});
    // Successful statuses must leave here: calling `error()` on a result that holds a value is
    // undefined behaviour.
    if (!GetParam().is_error) {
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->status, GetParam().status);
        return;
    }
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().kind, HttpError::Kind::Status);
    EXPECT_EQ(response.error().status, GetParam().status);
    // Comparing the whole message, not a part of it, also rules out that the Authorization value
    // slipped in.
    EXPECT_EQ(response.error().message, url + ": status code " + std::to_string(GetParam().status));
}

// 399 and 400 stand on the two sides of the `status >= 400` test in `get`: 399 comes back as an
// ordinary response, 400 as an error.
INSTANTIATE_TEST_SUITE_P(Statuses, HttpClientStatus,
                         ::testing::Values(StatusCase{200, false}, StatusCase{201, false}, StatusCase{399, false},
                                           StatusCase{400, true}, StatusCase{401, true}, StatusCase{404, true},
                                           StatusCase{500, true}));

TEST(HttpClient, RedirectIsNotFollowed) {
    LoopbackServer server;
    LoopbackServer elsewhere;
    elsewhere.on_get("/steal", CannedResponse{}.with_body("got it"));
    // The target is a second server on its own port, so following the redirect would show up in
    // that server's request count.
    server.on_get("/moved", CannedResponse{}.with_status(302).with_headers({{"Location", elsewhere.base_url() + "/steal"}}));
    HttpClient client;
    auto response = client.get(server.base_url() + "/moved", {{"X-Shopify-Access-Token", "tok"}});
    ASSERT_TRUE(response.has_value());
    // A 302 is below 400 and so counts as success; a caller that cares about redirects has to look
    // at the status itself.
    EXPECT_EQ(response->status, 302);
    EXPECT_EQ(elsewhere.request_count(), 0U);
}

TEST(HttpClient, UnreachableServerIsTransportErrorNamingUrl) {
    int closed_port = 0;
    {
        LoopbackServer gone;
        // The port is copied out because the server's lifetime ends with this block; the request
        // below then finds nobody to answer it.
        closed_port = gone.port();
    }
    HttpClient client;
    const std::string url = "http://127.0.0.1:" + std::to_string(closed_port) + "/x";
    auto response = client.get(url, {{"Authorization", "Bot secret-token"}});
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().kind, HttpError::Kind::Transport);
    EXPECT_EQ(response.error().status, 0);
    // The cause after the address is libcurl's own text, which may differ between builds, so the
    // test pins just the prefix.
    EXPECT_TRUE(response.error().message.starts_with(url + ": ")) << response.error().message;
    EXPECT_EQ(response.error().message.find("secret-token"), std::string::npos);
}

TEST(HttpClient, RefusesOtherSchemesAndMalformedAddresses) {
    HttpClient client;
    // The first two are refused by the "http,https" protocol list, the last two because libcurl
    // cannot use them as an address. Both ways end as Transport, not as a kind of their own.
    for (const std::string url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "not a url", ""}) {
        auto response = client.get(url);
        ASSERT_FALSE(response.has_value()) << url;
        EXPECT_EQ(response.error().kind, HttpError::Kind::Transport) << url;
    }
}

TEST(HttpClient, HeaderValueWithLineBreakIsRefusedWithoutEchoingIt) {
    LoopbackServer server;
    server.on_get("/h", CannedResponse{});
    HttpClient client;
    // `is_header_value` rejects the CR and LF before the handle is touched, so nothing is sent and
    // the server's count stays 0. The error names the header, while "abc" from its value must not
    // appear.
    auto response = client.get(server.base_url() + "/h", {{"Authorization", "Bot abc\r\nX-Evil: 1"}});
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().kind, HttpError::Kind::Transport);
    EXPECT_NE(response.error().message.find("Authorization"), std::string::npos);
    EXPECT_EQ(response.error().message.find("abc"), std::string::npos);
    EXPECT_EQ(server.request_count(), 0U);
}

TEST(HttpClient, KeptClientReusesItsConnection) {
    LoopbackServer server;
    server.on_get("/a", CannedResponse{}.with_body("1"));
    HttpClient client;
    ASSERT_TRUE(client.get(server.base_url() + "/a").has_value());
    ASSERT_TRUE(client.get(server.base_url() + "/a").has_value());
    HttpClient fresh;
    ASSERT_TRUE(fresh.get(server.base_url() + "/a").has_value());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3U);
    // The client's port identifies the TCP connection. `curl_easy_reset` keeps open connections,
    // so the first two requests share a port; `fresh` has its own handle and must connect anew.
    EXPECT_EQ(requests[0].remote_port, requests[1].remote_port);
    EXPECT_NE(requests[1].remote_port, requests[2].remote_port);
}

TEST(HttpClient, RequestTimeOutCutsASlowAnswerShort) {
    LoopbackServer server;
    server.on_get("/slow", CannedResponse{}.with_body("late").with_delay(std::chrono::seconds(3)));
    HttpClient client;
    const auto started = std::chrono::steady_clock::now();
    // The one-second limit is shorter than the client's default of 90 s, so it applies. The upper
    // bound of 2.5 s below stays under the server's 3 s delay, which proves that the call did not
    // simply wait for the answer.
    auto response = client.get(server.base_url() + "/slow", {}, HttpRequestOptions{.timeout = std::chrono::seconds(1)});
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().kind, HttpError::Kind::TimedOut);
    EXPECT_EQ(response.error().message, server.base_url() + "/slow: no full answer within 1 s");
    EXPECT_LT(took, std::chrono::milliseconds(2500));

    // Without a time-out of its own the same client waits for the answer.
    server.on_get("/slowish", CannedResponse{}.with_body("ok").with_delay(std::chrono::milliseconds(300)));
    // This also shows that a handle whose last transfer timed out can be used again.
    auto waited = client.get(server.base_url() + "/slowish");
    ASSERT_TRUE(waited.has_value()) << waited.error().message;
    EXPECT_EQ(waited->body, "ok");
}

TEST(HttpClient, StallGuardEndsATransferThatMovesNothing) {
    LoopbackServer server;
    server.on_get("/stall", CannedResponse{}.with_body("late").with_delay(std::chrono::seconds(3)));
    // The whole-transfer limit keeps its default of 90 s. libcurl reports the stall with the same
    // time-out code, but after a second or so, far from 90 s, so `get` classifies it as Transport
    // instead of TimedOut.
    HttpClient client(HttpClientSettings{.connect_timeout = std::chrono::seconds(1), .stall_timeout = std::chrono::seconds(1)});
    const auto started = std::chrono::steady_clock::now();
    auto response = client.get(server.base_url() + "/stall");
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().kind, HttpError::Kind::Transport) << "a stall is no whole-transfer limit";
    // Just under the 3 s delay: a later end could mean that the answer, not the guard, finished
    // the transfer.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2900));
}

// A server that sends a few bytes now and then never trips the stall guard;
// the whole transfer still ends at the shorter of the client's limit and the
// request's own.
struct TrickleCase {
    // Used as the suffix of the generated test name, so it must be unique and made of characters
    // GoogleTest accepts there.
    const char* name;
    std::chrono::milliseconds client_limit;
    // Unset leaves the client's limit in force.
    std::optional<std::chrono::milliseconds> request_limit;
    // The limit expected to win, spelled as `duration_text` writes it.
    const char* cause;
};

class HttpClientTrickle : public ::testing::TestWithParam<TrickleCase> {};

TEST_P(HttpClientTrickle, ATricklingAnswerEndsAtTheWholeTransferLimit) {
    using namespace std::chrono_literals;
    const auto& c = GetParam();
    LoopbackServer server;
    // 4 bytes every 50 ms: a thousand bytes would take over twelve seconds.
    server.on_get("/trickle", CannedResponse{}.with_body(std::string(1000, 'x')).with_trickle(4, 50ms));
    // Four bytes every 50 ms is about 80 bytes a second, well above the stall guard's threshold of
    // 1 byte a second, so the guard stays quiet even at one second.
    HttpClient client(HttpClientSettings{.stall_timeout = 1s, .transfer_timeout = c.client_limit});
    const auto started = std::chrono::steady_clock::now();
    const auto response = client.get(server.base_url() + "/trickle", {}, HttpRequestOptions{.timeout = c.request_limit});
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(response.has_value()) << "the whole body came in";
    EXPECT_EQ(response.error().kind, HttpError::Kind::TimedOut);
    EXPECT_EQ(response.error().message, server.base_url() + "/trickle: no full answer within " + c.cause);
    // Slightly below the smallest limit in the table, 700 ms, to allow for clock differences. The
    // upper bound is far from the twelve seconds the full body needs.
    EXPECT_GE(took, 650ms) << "ended before the limit";
    EXPECT_LT(took, 5s);
}

// Covers the ways the minimum in `get` can fall: no request limit gives 700 ms, 60 s against 1 s
// gives the request's, and 1 s against 60 s gives the client's. 700 ms is no whole second, so it
// is printed in milliseconds, while 1000 ms becomes "1 s".
INSTANTIATE_TEST_SUITE_P(
    Limits, HttpClientTrickle,
    ::testing::Values(TrickleCase{"ClientLimit", std::chrono::milliseconds(700), std::nullopt, "700 ms"},
                      TrickleCase{"ShorterRequestLimit", std::chrono::seconds(60), std::chrono::seconds(1), "1 s"},
                      TrickleCase{"ShorterClientLimit", std::chrono::seconds(1), std::chrono::seconds(60), "1 s"}),
    [](const ::testing::TestParamInfo<TrickleCase>& param) { return std::string(param.param.name); });

TEST(HttpClient, ASlowAnswerWithinTheLimitIsReadWhole) {
    using namespace std::chrono_literals;
    LoopbackServer server;
    const std::string body = "0123456789abcdefghij";
    // Twenty bytes in pieces of five arrive as four pieces. No character repeats, so a piece lost
    // or swapped while `write_body` appends would change the result.
    server.on_get("/slow", CannedResponse{}.with_body(body).with_trickle(5, 50ms));
    HttpClient client(HttpClientSettings{.transfer_timeout = 20s});
    const auto response = client.get(server.base_url() + "/slow");
    ASSERT_TRUE(response.has_value()) << response.error().message;
    EXPECT_EQ(response->body, body);
}

TEST(DurationText, WholeSecondsInSecondsTheRestInMilliseconds) {
    using namespace std::chrono_literals;
    EXPECT_EQ(duration_text(90s), "90 s");
    // 1500 leaves a remainder of 500 when divided by 1000, so it stays in milliseconds instead of
    // being rounded to seconds.
    EXPECT_EQ(duration_text(1500ms), "1500 ms");
    EXPECT_EQ(duration_text(http_transfer_timeout), "90 s");
}

TEST(HttpClient, ClientsOnSeveralThreadsWorkAtOnce) {
    LoopbackServer server;
    // Echoing the query lets a thread recognise its own answer; a mix-up between clients would
    // give a different body.
    server.on_get("/n", [](const testing::RecordedRequest& request) {
        return CannedResponse{}.with_body(request.query);
    });
    std::vector<std::thread> threads;
    // Sized before the threads start and never resized. A thread writes just its own element, so
    // no lock is needed.
    std::vector<int> ok(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Built inside the thread because a client must not be shared. Building several at
            // once also exercises the one-time libcurl initialisation.
            HttpClient client;
            for (int i = 0; i < 5; ++i) {
                const std::string query = std::to_string(t) + "-" + std::to_string(i);
                auto response = client.get(server.base_url() + "/n?" + query);
                if (response && response->body == query) {
                    ++ok[static_cast<std::size_t>(t)];
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(ok, std::vector<int>(4, 5));
}

TEST(HttpClient, ServerCertificateIsCheckedAgainstTheSystemRoots) {
    const std::string fixtures = std::string(PARVELO_SOURCE_DIR) + "/integrations/http/tests/fixtures/";
    // Self-signed, so no system root vouches for it and the handshake has to fail.
    httplib::SSLServer tls((fixtures + "self_signed_cert.pem").c_str(), (fixtures + "self_signed_key.pem").c_str());
    ASSERT_TRUE(tls.is_valid());
    bool reached = false;
    tls.Get("/secret", [&](const httplib::Request&, httplib::Response& res) {
        reached = true;
        res.set_content("{}", "application/json");
    });
    // Binding before the thread starts makes the port known here; `listen_after_bind` then blocks
    // in its own thread until `stop`.
    const int port = tls.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { tls.listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!tls.is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!tls.is_running()) {
        tls.stop();
        // FAIL returns from the test, and destroying a thread that is still joinable would
        // terminate the whole program.
        serving.join();
        FAIL() << "the TLS server never started listening";
    }
    HttpClient client;
    auto response = client.get("https://127.0.0.1:" + std::to_string(port) + "/secret",
                               {{"X-Shopify-Access-Token", "tok"}});
    // Stopped and joined before the first assertion that can return early, for the same reason as
    // above. The join also makes reading `reached` free of a race with the server.
    tls.stop();
    serving.join();
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().kind, HttpError::Kind::Transport);
    // Tells a rejected certificate from other Transport failures, such as a refused connection.
    EXPECT_NE(response.error().message.find("certificate"), std::string::npos) << response.error().message;
    // The check fails during the handshake, before the request and its token are sent.
    EXPECT_FALSE(reached);
}

TEST(HttpClient, TrustsALoopbackCertificateOnlyWhenGivenItsCaFile) {
    testing::LoopbackServer server(testing::LoopbackTls::fixture());
    server.on_get("/shop.json", testing::CannedResponse{}.with_body("{}"));

    // The same server without `ca_file`: the system roots apply and the fixture certificate is
    // refused.
    auto untrusted = HttpClient().get(server.base_url() + "/shop.json");
    ASSERT_FALSE(untrusted.has_value());
    EXPECT_EQ(untrusted.error().kind, HttpError::Kind::Transport);

    HttpClient trusting(HttpClientSettings{.ca_file = testing::LoopbackTls::fixture().cert_file});
    auto response = trusting.get(server.base_url() + "/shop.json", {{"X-Shopify-Access-Token", "tok"}});
    ASSERT_TRUE(response.has_value()) << response.error().message;
    EXPECT_EQ(response->status, 200);
    // Two attempts were made but one request arrived, so the refused client sent none.
    ASSERT_EQ(server.request_count(), 1U);
    EXPECT_EQ(server.requests()[0].header("X-Shopify-Access-Token"), "tok");
}

TEST(PercentEncode, KeepsUnreservedBytesAndEncodesTheRest) {
    // Encoding works byte by byte: "&" is 0x26 and becomes "%26", and the two UTF-8 bytes of "é"
    // become "%C3%A9". A space gives "%20", not "+". The last case passes its length because a
    // plain literal would end at the zero byte.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"par-velo", "par-velo"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a&b=c", "a%26b%3Dc"},
        {"x y+z#", "x%20y%2Bz%23"},
        {"/?%", "%2F%3F%25"},
        {"caf\xC3\xA9", "caf%C3%A9"},
        {std::string("\0\n", 2), "%00%0A"},
    };
    for (const auto& [raw, encoded] : cases) {
        EXPECT_EQ(percent_encode(raw), encoded) << raw;
    }
}

TEST(UrlOrigin, NormalisesSchemeHostAndPort) {
    // Origins can be compared as text because case is folded and the default port is written out:
    // the first two spellings give the same result. The part before "@" is user information, so
    // the host is what follows it. A path without a scheme, another scheme and empty input give
    // none.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"https://Shop.myshopify.com/admin?x=1", "https://shop.myshopify.com:443"},
        {"HTTPS://shop.myshopify.com:443/", "https://shop.myshopify.com:443"},
        {"http://127.0.0.1:8080/a", "http://127.0.0.1:8080"},
        {"http://127.0.0.1/a", "http://127.0.0.1:80"},
        {"https://user@evil.example/shop.myshopify.com", "https://evil.example:443"},
        {"/admin/api/2024-01/orders.json", std::nullopt},
        {"ftp://host/x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [url, origin] : cases) {
        EXPECT_EQ(url_origin(url), origin) << url;
    }
}

// A held answer must not hold its owner's stop: the transfer gives way within
// the grace, as a `gh` run does, with the stopped kind callers treat as not done.
TEST(HttpClientStop, ATransferInFlightEndsWithinTheGraceOfTheStop) {
    using namespace std::chrono_literals;
    LoopbackServer server;
    server.on_get("/held", CannedResponse{}.with_body("late").with_delay(60s));
    // Shared with the client's settings, which see it as const: the client reads the flag and the
    // test alone sets it.
    const auto stop = std::make_shared<std::atomic<bool>>(false);
    HttpClient client(HttpClientSettings{.stop = stop, .stop_grace = 200ms});
    std::chrono::steady_clock::time_point stopped_at;
    bool reached = false;
    // `get` blocks this thread until the transfer ends, so the stop has to come from another one.
    std::thread stopper([&] {
        // Once the request is in the server's hands; a request that never
        // comes is stopped all the same, so that the test ends and says so.
        reached = server.wait_for_requests(1, 20s);
        // Taken before the flag is set. The client counts its grace from when it first sees the
        // flag, which is later, so the measured span cannot come out shorter than the grace.
        stopped_at = std::chrono::steady_clock::now();
        stop->store(true);
    });
    const auto response = client.get(server.base_url() + "/held");
    const auto ended = std::chrono::steady_clock::now();
    // Joined before any assertion can return, and before `reached` and `stopped_at` are read,
    // since the other thread writes both.
    stopper.join();
    ASSERT_TRUE(reached) << "the request never reached the server";
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().kind, HttpError::Kind::Stopped);
    EXPECT_EQ(response.error().message, server.base_url() + "/held: the program is stopping");
    // libcurl looks at the flag about once a second while nothing moves.
    EXPECT_LT(ended - stopped_at, 5s);
    EXPECT_GE(ended - stopped_at, 200ms) << "the grace was not given";
}

TEST(HttpClientStop, NoRequestStartsOnceTheStopIsSet) {
    LoopbackServer server;
    server.on_get("/never", CannedResponse{}.with_body("x"));
    // Already set when `get` is called, so `get` returns before it prepares the handle and no
    // connection is made.
    const auto stop = std::make_shared<std::atomic<bool>>(true);
    HttpClient client(HttpClientSettings{.stop = stop});
    const auto response = client.get(server.base_url() + "/never");
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().kind, HttpError::Kind::Stopped);
    EXPECT_EQ(server.request_count(), 0U);

    // A flag that stays down changes nothing.
    const auto idle = std::make_shared<std::atomic<bool>>(false);
    // With a flag present libcurl calls `check_stop` during the transfer; it returns 0 while the
    // flag is down, which lets the transfer go on.
    HttpClient unstopped(HttpClientSettings{.stop = idle});
    const auto answered = unstopped.get(server.base_url() + "/never");
    ASSERT_TRUE(answered.has_value()) << answered.error().message;
    EXPECT_EQ(answered->body, "x");
}

}  // namespace
}  // namespace parvelo
