#pragma once
/** A small HTTP/1.1 server on 127.0.0.1 for the app's tests (Shopify orders,
 * Discord guilds). It answers GET requests from a table keyed by the exact
 * path (the part before "?"), records every request, and closes each
 * connection after its answer. Unknown paths get 404. Runs one thread from
 * construction until destruction.
 */
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace parvelo::testing_support {

struct StubRequest {
    std::string method;
    std::string target;  ///< path and query as sent
    std::string path;
    std::string query;
    std::map<std::string, std::string> headers;  ///< names lower-cased

    [[nodiscard]] std::optional<std::string> header(const std::string& lower_name) const {
        auto it = headers.find(lower_name);
        if (it == headers.end()) return std::nullopt;
        return it->second;
    }
};

struct StubResponse {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

class HttpStub {
public:
    using Handler = std::function<StubResponse(const StubRequest&)>;

    HttpStub();
    ~HttpStub();
    HttpStub(const HttpStub&) = delete;
    HttpStub& operator=(const HttpStub&) = delete;

    /** "http://127.0.0.1:{port}". */
    [[nodiscard]] std::string base_url() const;
    void on_get(std::string path, Handler handler);
    void on_get(std::string path, StubResponse response);

    [[nodiscard]] std::vector<StubRequest> requests() const;

private:
    void serve();
    void answer(int connection);

    int listener_ = -1;
    int port_ = 0;
    int wake_pipe_[2] = {-1, -1};
    mutable std::mutex mutex_;
    std::map<std::string, Handler> routes_;
    std::vector<StubRequest> requests_;
    std::thread thread_;
};

}  // namespace parvelo::testing_support
