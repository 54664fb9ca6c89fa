#pragma once
/** A small HTTP server on 127.0.0.1 for tests of the HTTP clients.
 *
 * It listens on a free port from construction until destruction, answers
 * each request from a route table keyed by method and exact raw path, and
 * records every request it receives (raw target, path, query, headers, body)
 * so a test can check the exact wire form. Unrouted requests get 404.
 *
 * A canned answer may carry a delay, or trickle its body a few bytes at a
 * time; the destructor cuts both short, so a time-out test does not have to
 * wait for a slow answer to finish.
 *
 * `LoopbackServer(LoopbackTls::fixture())` serves HTTPS instead, with the
 * self-signed certificate for 127.0.0.1 in integrations/http/tests/fixtures;
 * a client trusts it only when handed `LoopbackTls::fixture().cert_file` as
 * its CA file.
 *
 * Link with the CMake target `parvelo_loopback_server`.
 */
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace parvelo::testing {

struct RecordedRequest {
    std::string method;
    /** The request target exactly as sent: path and query, still percent-encoded. */
    std::string target;
    /** The part of `target` before "?". */
    std::string path;
    /** The part of `target` after "?", "" when there is none. */
    std::string query;
    /** Header names compare without regard to letter case. */
    httplib::Headers headers;
    std::string body;
    /** The peer's port: equal ports on two requests mean one reused connection. */
    int remote_port = -1;

    [[nodiscard]] std::optional<std::string> header(const std::string& name) const {
        auto it = headers.find(name);
        if (it == headers.end()) {
            return std::nullopt;
        }
        return it->second;
    }
    [[nodiscard]] std::size_t header_count(const std::string& name) const { return headers.count(name); }
};

struct CannedResponse {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    /** Extra headers, in order (e.g. {"Link", "<...>; rel=\"next\""}). */
    std::vector<std::pair<std::string, std::string>> headers;
    /** Wait this long before answering. */
    std::chrono::milliseconds delay{0};
    /** When not 0, the body goes out this many bytes at a time, `trickle_every` apart
     *  (fast enough for any stall guard, far too slow for a whole-transfer limit). */
    std::size_t trickle_bytes = 0;
    std::chrono::milliseconds trickle_every{0};

    // Chained setters, so tests can spell an answer in one expression.
    [[nodiscard]] CannedResponse with_status(int value) const { auto copy = *this; copy.status = value; return copy; }
    [[nodiscard]] CannedResponse with_body(std::string value) const { auto copy = *this; copy.body = std::move(value); return copy; }
    [[nodiscard]] CannedResponse with_content_type(std::string value) const {
        auto copy = *this;
        copy.content_type = std::move(value);
        return copy;
    }
    [[nodiscard]] CannedResponse with_headers(std::vector<std::pair<std::string, std::string>> value) const {
        auto copy = *this;
        copy.headers = std::move(value);
        return copy;
    }
    [[nodiscard]] CannedResponse with_delay(std::chrono::milliseconds value) const {
        auto copy = *this;
        copy.delay = value;
        return copy;
    }
    [[nodiscard]] CannedResponse with_trickle(std::size_t bytes, std::chrono::milliseconds every) const {
        auto copy = *this;
        copy.trickle_bytes = bytes;
        copy.trickle_every = every;
        return copy;
    }
};

using LoopbackHandler = std::function<CannedResponse(const RecordedRequest&)>;

/** The certificate and key an HTTPS loopback server presents. */
struct LoopbackTls {
    std::filesystem::path cert_file;
    std::filesystem::path key_file;

    /** The fixture pair for 127.0.0.1 (needs PARVELO_SOURCE_DIR, which every test has). */
    [[nodiscard]] static LoopbackTls fixture() {
        const std::filesystem::path folder =
            std::filesystem::path(PARVELO_SOURCE_DIR) / "integrations" / "http" / "tests" / "fixtures";
        return {folder / "self_signed_cert.pem", folder / "self_signed_key.pem"};
    }
};

class LoopbackServer {
public:
    LoopbackServer() : server_(std::make_unique<httplib::Server>()) { start(); }

    explicit LoopbackServer(const LoopbackTls& tls)
        : server_(std::make_unique<httplib::SSLServer>(tls.cert_file.c_str(), tls.key_file.c_str())),
          scheme_("https") {
        if (!server_->is_valid()) {
            throw std::runtime_error("loopback server: cannot load " + tls.cert_file.string());
        }
        start();
    }

    ~LoopbackServer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        server_->stop();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    [[nodiscard]] int port() const { return port_; }
    /** "http://127.0.0.1:{port}" ("https://" with TLS), without a trailing "/". */
    [[nodiscard]] std::string base_url() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_); }

    /** Routes `method` requests whose raw path is exactly `path`; a later route for the same key replaces it. */
    void on(std::string method, std::string path, LoopbackHandler handler) {
        std::lock_guard lock(mutex_);
        routes_[{std::move(method), std::move(path)}] = std::move(handler);
    }
    void on_get(std::string path, LoopbackHandler handler) { on("GET", std::move(path), std::move(handler)); }
    void on_get(std::string path, CannedResponse response) {
        on_get(std::move(path), [response = std::move(response)](const RecordedRequest&) { return response; });
    }

    [[nodiscard]] std::vector<RecordedRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    [[nodiscard]] std::size_t request_count() const {
        std::lock_guard lock(mutex_);
        return requests_.size();
    }
    /** Waits until `count` requests have come in (their handlers may still run) or `limit` has passed; says whether they came. */
    [[nodiscard]] bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, limit, [this, count] { return requests_.size() >= count; });
    }
    void clear_requests() {
        std::lock_guard lock(mutex_);
        requests_.clear();
    }

private:
    void start() {
        // Short keep-alive so that stopping never waits long on an idle connection.
        server_->set_keep_alive_timeout(2);
        auto dispatch = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
        server_->Get(".*", dispatch);
        server_->Post(".*", dispatch);
        server_->Put(".*", dispatch);
        server_->Patch(".*", dispatch);
        server_->Delete(".*", dispatch);
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ <= 0) {
            throw std::runtime_error("loopback server: cannot bind 127.0.0.1");
        }
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!server_->is_running()) {
            if (std::chrono::steady_clock::now() > deadline) {
                server_->stop();
                thread_.join();
                throw std::runtime_error("loopback server: never started listening");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        RecordedRequest recorded;
        recorded.method = req.method;
        recorded.target = req.target;
        const auto question = req.target.find('?');
        recorded.path = req.target.substr(0, question);
        recorded.query = question == std::string::npos ? std::string() : req.target.substr(question + 1);
        recorded.headers = req.headers;
        recorded.body = req.body;
        recorded.remote_port = req.remote_port;

        LoopbackHandler handler;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(recorded);
            arrived_.notify_all();
            auto it = routes_.find({recorded.method, recorded.path});
            if (it != routes_.end()) {
                handler = it->second;
            }
        }
        if (!handler) {
            res.status = 404;
            res.set_content("{\"message\":\"Not Found\"}", "application/json");
            return;
        }
        CannedResponse answer = handler(recorded);
        if (answer.delay.count() > 0) {
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, answer.delay, [this] { return stopping_; });
        }
        res.status = answer.status;
        for (const auto& [name, value] : answer.headers) {
            res.set_header(name, value);
        }
        if (answer.trickle_bytes == 0) {
            res.set_content(answer.body, answer.content_type);
            return;
        }
        // The provider runs on the server's worker thread, which the server's
        // stop joins before this object goes: `this` outlives it.
        auto body = std::make_shared<const std::string>(std::move(answer.body));
        res.set_content_provider(
            body->size(), answer.content_type,
            [this, body, bytes = answer.trickle_bytes, every = answer.trickle_every](
                std::size_t offset, std::size_t, httplib::DataSink& sink) {
                {
                    std::unique_lock lock(mutex_);
                    if (wake_.wait_for(lock, every, [this] { return stopping_; })) return false;
                }
                return sink.write(body->data() + offset, std::min(bytes, body->size() - offset));
            });
    }

    std::unique_ptr<httplib::Server> server_;
    std::string scheme_ = "http";
    std::thread thread_;
    int port_ = -1;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    mutable std::condition_variable arrived_;
    bool stopping_ = false;
    std::map<std::pair<std::string, std::string>, LoopbackHandler> routes_;
    std::vector<RecordedRequest> requests_;
};

}  // namespace parvelo::testing
