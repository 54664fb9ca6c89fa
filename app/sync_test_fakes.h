#pragma once
// Test doubles for the sync tests: a fake `gh` written as a small shell script
// into the test's own folder (it records every argument list and the body file
// it was handed, and answers from per-command rules), and a one-request-per-
// connection HTTP server on 127.0.0.1 standing in for the Shopify shop.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "integrations/github/issues_client.h"

namespace parvelo::sync_test {

/** One recorded `gh` run: its arguments and the text of the file it was given, if any. */
struct GhCall {
    std::vector<std::string> args;
    std::optional<std::string> body_file_text;
};

/**
 * Commands are keyed "issue-create", "issue-comment", "issue-edit-body",
 * "issue-edit-title", "issue-list", "api-id" (database id) and "api-subissues".
 * A key without a rule exits 97, so an unexpected call fails loudly.
 */
class FakeGh {
public:
    explicit FakeGh(std::filesystem::path folder) : dir_(std::move(folder)) {
        std::filesystem::create_directories(dir_ / "calls");
        std::filesystem::create_directories(dir_ / "rules");
        std::filesystem::create_directories(dir_ / "count");
        const auto script = dir_ / "gh";
        std::ofstream out(script);
        out << "#!/bin/sh\n"
               "dir='" << dir_.string() << "'\n"
               "[ \"$1\" = \"--version\" ] && { echo 'gh version 2.0.0 (fake)'; exit 0; }\n"
               "key=\"$1-$2\"\n"
               "case \"$1\" in api) case \"$2\" in *sub_issues) key=api-subissues;; *) key=api-id;; esac;; esac\n"
               "if [ \"$key\" = issue-edit ]; then key=issue-edit-body; for a in \"$@\"; do\n"
               "  [ \"$a\" = --title ] && key=issue-edit-title; done; fi\n"
               "f=$(mktemp \"$dir/calls/$(date +%s%N).XXXXXX\")\n"
               "next=''\n"
               "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$f\"\n"
               "  [ \"$next\" = 1 ] && cp \"$a\" \"$f.body\"\n"
               "  next=''; [ \"$a\" = --body-file ] && next=1; done\n"
               "i=0; while ! mkdir \"$dir/count/$key.$i\" 2>/dev/null; do i=$((i+1)); done\n"
               "r=\"$dir/rules/$key\"; [ -f \"$r.$i.exit\" ] && r=\"$r.$i\"\n"
               "if [ ! -f \"$r.exit\" ]; then echo \"fake gh: no rule for $key\" >&2; exit 97; fi\n"
               "[ -f \"$r.out\" ] && cat \"$r.out\"\n"
               "[ -f \"$r.err\" ] && cat \"$r.err\" >&2\n"
               "exit $(cat \"$r.exit\")\n";
        out.close();
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }

    [[nodiscard]] std::filesystem::path path() const { return dir_ / "gh"; }

    /** Every call of `key` answers so (`nth` limits the answer to its nth call, counting from 0). */
    void answer(const std::string& key, int exit_status, const std::string& out = {}, const std::string& err = {},
                std::optional<int> nth = std::nullopt) {
        const auto base = dir_ / "rules" / (nth ? key + "." + std::to_string(*nth) : key);
        write(base.string() + ".exit", std::to_string(exit_status));
        write(base.string() + ".out", out);
        write(base.string() + ".err", err);
    }

    /** The calls so far, oldest first (each run's file starts with its start time in ns). */
    [[nodiscard]] std::vector<GhCall> calls() const {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir_ / "calls")) {
            if (entry.path().extension() != ".body") files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        std::vector<GhCall> result;
        for (const auto& file : files) {
            GhCall call;
            std::stringstream text(read(file));
            for (std::string arg; std::getline(text, arg, '\0');) call.args.push_back(arg);
            if (const auto body = file.string() + ".body"; std::filesystem::exists(body)) call.body_file_text = read(body);
            result.push_back(std::move(call));
        }
        return result;
    }

    /** The calls without the body-file path, which changes with every run. */
    [[nodiscard]] std::vector<std::vector<std::string>> arg_lists() const {
        std::vector<std::vector<std::string>> lists;
        for (auto call : calls()) {
            for (std::size_t i = 0; i + 1 < call.args.size(); ++i) {
                if (call.args[i] == "--body-file") call.args[i + 1] = "<body-file>";
            }
            lists.push_back(std::move(call.args));
        }
        return lists;
    }

    [[nodiscard]] std::shared_ptr<const GhIssuesClient> client() const {
        return std::make_shared<const GhIssuesClient>(GhRunner(path().string()));
    }

private:
    static void write(const std::string& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
    }
    static std::string read(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream data;
        data << in.rdbuf();
        return data.str();
    }

    std::filesystem::path dir_;
};

/** A canned HTTP answer. */
struct HttpAnswer {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

/** What the server received: the request target and the Shopify token header. */
struct HttpSeen {
    std::string target;
    std::string token;
};

/** Answers each GET (one per connection, then closed) from a handler of the request target. */
class TinyHttpServer {
public:
    explicit TinyHttpServer(std::function<HttpAnswer(const std::string& target)> handler)
        : handler_(std::move(handler)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 16);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~TinyHttpServer() {
        stopping_ = true;
        thread_.join();
        ::close(listener_);
    }
    TinyHttpServer(const TinyHttpServer&) = delete;
    TinyHttpServer& operator=(const TinyHttpServer&) = delete;

    [[nodiscard]] std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    [[nodiscard]] std::vector<HttpSeen> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    void serve() {
        while (!stopping_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0) continue;
            const int connection = ::accept(listener_, nullptr, nullptr);
            if (connection < 0) continue;
            answer(connection);
            ::close(connection);
        }
    }

    void answer(int connection) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const auto n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        const auto first_space = request.find(' ');
        const auto second_space = request.find(' ', first_space + 1);
        HttpSeen seen{request.substr(first_space + 1, second_space - first_space - 1), {}};
        std::string lowered = request;
        std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (const auto at = lowered.find("\r\nx-shopify-access-token:"); at != std::string::npos) {
            const auto start = request.find_first_not_of(" ", at + 25);
            seen.token = request.substr(start, request.find("\r\n", start) - start);
        }
        {
            std::lock_guard lock(mutex_);
            seen_.push_back(seen);
        }
        const auto reply = handler_(seen.target);
        std::string response = "HTTP/1.1 " + std::to_string(reply.status) + " Canned\r\nContent-Type: application/json\r\n" +
                               "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n";
        for (const auto& [name, value] : reply.headers) response += name + ": " + value + "\r\n";
        response += "\r\n" + reply.body;
        std::size_t sent = 0;
        while (sent < response.size()) {
            const auto n = ::send(connection, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    }

    std::function<HttpAnswer(const std::string&)> handler_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<HttpSeen> seen_;
};

}  // namespace parvelo::sync_test
