#include "integrations/http/http_client.h"

#include "common/text/case.h"
#include "common/text/trim.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <mutex>
#include <optional>

namespace parvelo {
namespace {

constexpr const char* kUserAgent = "Parvelo/0.1.0";

void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// RFC 9110 token characters: anything else in a header name would let a caller
// smuggle a second header or break the request line.
bool is_header_name(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
    return std::all_of(name.begin(), name.end(), [&](char c) {
        const auto u = static_cast<unsigned char>(c);
        return std::isalnum(u) != 0 || extra.find(c) != std::string_view::npos;
    });
}

// CR and LF would end the header line early and start a new, caller-chosen one.
bool is_header_value(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

struct Transfer {
    HttpResponse response;
    const std::atomic<bool>* stop = nullptr;
    std::chrono::milliseconds grace{0};
    /** When the stop was first seen; the transfer is cut off `grace` later. */
    std::optional<std::chrono::steady_clock::time_point> stop_deadline;
    bool cut_off = false;
};

// libcurl calls this often while bytes move and about once a second while
// none do (a held answer, a slow connect), so a stop is seen within a second.
int check_stop(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    if (transfer->stop == nullptr || !transfer->stop->load()) return 0;
    const auto now = std::chrono::steady_clock::now();
    if (!transfer->stop_deadline) transfer->stop_deadline = now + transfer->grace;
    if (now < *transfer->stop_deadline) return 0;
    transfer->cut_off = true;
    return 1;
}

size_t write_body(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    transfer->response.body.append(data, size * count);
    return size * count;
}

size_t read_header(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    // A status line starts the headers of a new answer (after "100 Continue", say);
    // only the final answer's headers count.
    if (line.starts_with("HTTP/")) {
        transfer->response.link.reset();
        return line.size();
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) {
        return line.size();
    }
    if (ascii_lower(trim_ascii_space(line.substr(0, colon))) == "link") {
        const auto value = trim_ascii_space(line.substr(colon + 1));
        auto& link = transfer->response.link;
        if (link) {
            // Several headers of one name mean the same as one comma-joined header.
            link->append(", ").append(value);
        } else {
            link = std::string(value);
        }
    }
    return line.size();
}

HttpError transport_error(const std::string& url, std::string_view cause) {
    return HttpError{HttpError::Kind::Transport, 0, url + ": " + std::string(cause)};
}

HttpError stopped_error(const std::string& url) {
    return HttpError{HttpError::Kind::Stopped, 0, url + ": " + std::string(http_stopped_cause)};
}

HttpError timed_out_error(const std::string& url, std::chrono::milliseconds limit) {
    return HttpError{HttpError::Kind::TimedOut, 0, url + ": no full answer within " + duration_text(limit)};
}

}  // namespace

struct HttpClient::Impl {
    CURL* handle = nullptr;
    HttpClientSettings settings;

    explicit Impl(HttpClientSettings s) : settings(s) {
        init_curl_once();
        handle = curl_easy_init();
    }
    ~Impl() {
        if (handle != nullptr) {
            curl_easy_cleanup(handle);
        }
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
};

HttpClient::HttpClient() : HttpClient(HttpClientSettings{}) {}

HttpClient::HttpClient(HttpClientSettings settings) : impl_(std::make_unique<Impl>(settings)) {}

HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&& other) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&& other) noexcept = default;

std::expected<HttpResponse, HttpError> HttpClient::get(const std::string& url,
                                                       const std::vector<HttpHeader>& headers,
                                                       const HttpRequestOptions& options) {
    if (!impl_ || impl_->handle == nullptr) {
        return std::unexpected(transport_error(url, "HTTP client could not be initialised"));
    }
    for (const auto& header : headers) {
        // The value may be a token: name the header, never its value.
        if (!is_header_name(header.name) || !is_header_value(header.value)) {
            return std::unexpected(transport_error(url, "invalid request header '" + header.name + "'"));
        }
    }

    const auto& stop = impl_->settings.stop;
    if (stop && stop->load()) return std::unexpected(stopped_error(url));

    CURL* curl = impl_->handle;
    // A reset keeps the handle's open connections, so reuse still works.
    curl_easy_reset(curl);

    curl_slist* header_list = nullptr;
    for (const auto& header : headers) {
        // "Name;" is curl's way to send a header with an empty value.
        const std::string line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
        curl_slist* next = curl_slist_append(header_list, line.c_str());
        if (next == nullptr) {
            curl_slist_free_all(header_list);
            return std::unexpected(transport_error(url, "out of memory"));
        }
        header_list = next;
    }

    Transfer transfer;
    transfer.stop = stop.get();
    transfer.grace = impl_->settings.stop_grace;
    std::array<char, CURL_ERROR_SIZE> error_buffer{};

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Verification stays on; a caller-given file only replaces whose roots count.
    if (impl_->settings.ca_file) curl_easy_setopt(curl, CURLOPT_CAINFO, impl_->settings.ca_file->c_str());
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
    // Time-outs must not raise signals: requests run on several threads at once.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(impl_->settings.connect_timeout.count()));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(impl_->settings.stall_timeout.count()));
    // The stall guard alone lets a server that sends a byte now and then hold
    // the caller for ever: every request also has a limit for the whole of it.
    const auto limit = std::max(std::chrono::milliseconds(1),
                                std::min(impl_->settings.transfer_timeout,
                                         options.timeout.value_or(impl_->settings.transfer_timeout)));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, read_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer.data());
    if (stop) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, check_stop);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }

    const auto started = std::chrono::steady_clock::now();
    const CURLcode code = curl_easy_perform(curl);
    const auto took = std::chrono::steady_clock::now() - started;

    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // The handle outlives this call; leave it pointing at nothing of ours.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 1L);
    curl_slist_free_all(header_list);

    if (code == CURLE_ABORTED_BY_CALLBACK && transfer.cut_off) return std::unexpected(stopped_error(url));
    // libcurl gives one code for the connect time-out, the stall guard and the
    // whole limit; only the whole limit is reached this late. Its own clock
    // counts whole milliseconds from a moment after ours started, so it may
    // end a hair before ours reaches the limit.
    constexpr auto clock_slack = std::chrono::milliseconds(20);
    if (code == CURLE_OPERATION_TIMEDOUT && took + clock_slack >= limit) {
        return std::unexpected(timed_out_error(url, limit));
    }
    if (code != CURLE_OK) {
        const std::string cause = error_buffer[0] != '\0' ? std::string(error_buffer.data())
                                                          : std::string(curl_easy_strerror(code));
        return std::unexpected(transport_error(url, cause));
    }
    if (status >= 400) {
        return std::unexpected(
            HttpError{HttpError::Kind::Status, status, url + ": status code " + std::to_string(status)});
    }
    transfer.response.status = status;
    return std::move(transfer.response);
}

std::string duration_text(std::chrono::milliseconds limit) {
    if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + " s";
    return std::to_string(limit.count()) + " ms";
}

std::string percent_encode(std::string_view value) {
    constexpr std::string_view hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) != 0 && u < 0x80) {
            out.push_back(c);
        } else if (c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(hex[u >> 4U]);
            out.push_back(hex[u & 0x0FU]);
        }
    }
    return out;
}

std::optional<std::string> url_origin(std::string_view url) {
    if (url.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    init_curl_once();
    CURLU* parsed = curl_url();
    if (parsed == nullptr) {
        return std::nullopt;
    }
    const std::string text(url);
    std::optional<std::string> origin;
    if (curl_url_set(parsed, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            const std::string scheme_text = ascii_lower(scheme);
            if (scheme_text == "http" || scheme_text == "https") {
                origin = scheme_text + "://" + ascii_lower(host) + ":" + port;
            }
        }
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(parsed);
    return origin;
}

}  // namespace parvelo
