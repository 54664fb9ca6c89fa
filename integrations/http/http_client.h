#pragma once
/** The one blocking HTTP(S) client the Shopify and Discord code talks through.
 *
 * It sends GET requests with extra headers over HTTP/1.1, on TLS 1.2 or later
 * for "https://" addresses, asks for gzip bodies, and checks server
 * certificates against the system's root authorities. One `HttpClient` keeps
 * its connection open between requests, so a caller that holds a client reuses
 * the connection; a caller that wants a fresh connection builds a new client.
 *
 * The caller gives the full address. Production code builds "https://"
 * addresses; tests aim the same code at a loopback server with "http://", or
 * with "https://" and the loopback certificate as `ca_file`.
 * Redirects are not followed: the request headers carry access tokens, and a
 * redirect must never carry them to another host.
 *
 * Every request has a connect time-out, a stall guard and a limit for the
 * whole transfer, so neither a dead network nor a server that trickles its
 * answer a few bytes at a time can block the caller forever; a caller may
 * give one request a shorter limit. A client given its owner's stop flag
 * also gives way to the stop, as a `gh` run does. Error texts name the
 * address and the cause, never a header value.
 *
 * A client is not shared between threads; build one per thread.
 */
#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parvelo {

struct HttpHeader {
    std::string name;
    std::string value;
};

struct HttpResponse {
    long status = 0;
    /** The "link" header, matched without regard to letter case; several are joined by ", ". */
    std::optional<std::string> link;
    std::string body;
};

struct HttpError {
    enum class Kind {
        /** No usable answer: a bad address, name resolution, connection, TLS or time-out failure. */
        Transport,
        /** The server answered with a status of 400 or above. */
        Status,
        /** The owner stopped: the request was not sent, or was cut off after the grace time.
         *  Callers treat it as "not done". */
        Stopped,
        /** The whole request outlived its limit (the client's `transfer_timeout`, or the
         *  request's own when that is shorter) before its answer was complete. */
        TimedOut,
    };
    Kind kind = Kind::Transport;
    /** The answer's status for `Status`, 0 otherwise. */
    long status = 0;
    /** "{url}: status code {n}" for `Status`; "{url}: {cause}" for `Transport`;
     *  "{url}: the program is stopping" for `Stopped`; "{url}: no full answer
     *  within {limit}" for `TimedOut`, the limit as "90 s" or "1500 ms". */
    std::string message;
};

struct HttpRequestOptions {
    /** Limit for the whole request (resolution, connection, sending, reading); the shorter of
     *  it and the client's `transfer_timeout` applies. */
    std::optional<std::chrono::milliseconds> timeout;
};

/** The default limit for one whole transfer. The largest answer the program
 *  reads is a page of 250 Shopify orders (one to two megabytes), which takes
 *  well under a minute even on a slow line; a transfer still running after
 *  this long is a server that holds or trickles its answer, and waiting on it
 *  would hold a sync pass for as long. */
inline constexpr std::chrono::milliseconds http_transfer_timeout{std::chrono::seconds(90)};

struct HttpClientSettings {
    std::chrono::milliseconds connect_timeout{std::chrono::seconds(15)};
    /** A transfer that moves no byte for this long is abandoned. */
    std::chrono::seconds stall_timeout{std::chrono::seconds(60)};
    /** Limit for every whole request of the client, however fast bytes trickle in. */
    std::chrono::milliseconds transfer_timeout{http_transfer_timeout};
    /** Root authorities to check server certificates against instead of the
     *  system's, as a PEM file; tests hand in their loopback certificate.
     *  Certificates are always checked; there is no way to turn that off. */
    std::optional<std::filesystem::path> ca_file{};
    /** The owner's stop flag. Once it is set no request starts, and one in
     *  flight gets `stop_grace` more before it is cut off; both end as `Stopped`. */
    std::shared_ptr<const std::atomic<bool>> stop{};
    std::chrono::milliseconds stop_grace{std::chrono::seconds(2)};
};

/** The cause in the message of `HttpError::Kind::Stopped`, the same words as a stopped `gh` run's. */
inline constexpr std::string_view http_stopped_cause = "the program is stopping";

class HttpClient {
public:
    HttpClient();
    explicit HttpClient(HttpClientSettings settings);
    ~HttpClient();
    HttpClient(HttpClient&& other) noexcept;
    HttpClient& operator=(HttpClient&& other) noexcept;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    /** One GET of `url` with `headers` added to the client's defaults; statuses of 400 and above are errors. */
    [[nodiscard]] std::expected<HttpResponse, HttpError> get(
        const std::string& url, const std::vector<HttpHeader>& headers = {},
        const HttpRequestOptions& options = {});

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/** Every byte other than A-Z, a-z, 0-9, "-", ".", "_" and "~" as "%" and two upper-case hex digits. */
[[nodiscard]] std::string percent_encode(std::string_view value);

/** A limit as a reader says it: "90 s" for whole seconds, "1500 ms" otherwise. */
[[nodiscard]] std::string duration_text(std::chrono::milliseconds limit);

/** "scheme://host:port" of an absolute http(s) address, lower-cased, with the default port filled in; none when it is not one. */
[[nodiscard]] std::optional<std::string> url_origin(std::string_view url);

}  // namespace parvelo
