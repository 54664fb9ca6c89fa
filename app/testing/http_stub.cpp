/*
 * Serves canned HTTP answers over loopback sockets from one background thread. The constructor
 * binds, listens and reads back the port before it starts that thread, so base_url is usable as
 * soon as the object exists. The thread sleeps in poll on the listener and a wake pipe, and
 * finishes one connection before it accepts the next. Routes and recorded requests are shared with
 * the test's threads under one mutex, which is released before a handler runs.
 */
#include "app/testing/http_stub.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <stdexcept>

namespace parvelo::testing_support {
namespace {

std::string lower(std::string text) {
    // The cast matters because tolower is undefined for negative values, which a plain char above
    // 127 may be.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    // A value of blanks only becomes an empty string.
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

void write_all(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a peer that hung
        // up into an error return, where SIGPIPE would end the test process.
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace

HttpStub::HttpStub() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) throw std::runtime_error("http stub: socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, so several stubs can run side by side; getsockname
    // reads the choice back.
    address.sin_port = 0;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0) {
        throw std::runtime_error("http stub: cannot listen on 127.0.0.1");
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    if (::pipe(wake_pipe_) != 0) throw std::runtime_error("http stub: pipe failed");
    // Started last, since the thread reads the listener and the pipe without a lock.
    thread_ = std::thread([this] { serve(); });
}

HttpStub::~HttpStub() {
    // The byte ends a poll that has no time-out. The join must come before the closes, because the
    // thread uses these descriptors until it returns.
    const char byte = 'x';
    (void)!::write(wake_pipe_[1], &byte, 1);
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
    ::close(wake_pipe_[0]);
    ::close(wake_pipe_[1]);
}

std::string HttpStub::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void HttpStub::on_get(std::string path, Handler handler) {
    std::lock_guard lock(mutex_);
    // A second registration for the same path replaces the first, also while the server is
    // running.
    routes_[std::move(path)] = std::move(handler);
}

void HttpStub::on_get(std::string path, StubResponse response) {
    on_get(std::move(path), [response = std::move(response)](const StubRequest&) { return response; });
}

std::vector<StubRequest> HttpStub::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void HttpStub::serve() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        // The wake byte is looked at before the listener, so a waiting connection does not delay
        // the destructor.
        if ((fds[1].revents & POLLIN) != 0) return;
        if ((fds[0].revents & POLLIN) == 0) continue;
        const int connection = ::accept(listener_, nullptr, nullptr);
        if (connection < 0) continue;
        answer(connection);
        ::close(connection);
    }
}

void HttpStub::answer(int connection) {
    std::string data;
    char buffer[4096];
    while (data.find("\r\n\r\n") == std::string::npos) {
        pollfd fd{connection, POLLIN, 0};
        // A client silent for five seconds is dropped without an answer; otherwise it would hold
        // the only thread, and with it the destructor's join.
        if (::poll(&fd, 1, 5000) <= 0) return;
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        data.append(buffer, static_cast<std::size_t>(n));
    }

    StubRequest request;
    const auto head_end = data.find("\r\n\r\n");
    std::size_t line_end = data.find("\r\n");
    const std::string request_line = data.substr(0, line_end);
    const auto first_space = request_line.find(' ');
    const auto second_space = request_line.find(' ', first_space + 1);
    request.method = request_line.substr(0, first_space);
    request.target = request_line.substr(first_space + 1, second_space - first_space - 1);
    const auto question = request.target.find('?');
    request.path = request.target.substr(0, question);
    // "/a?x=1" gives path "/a" and query "x=1"; without a "?" the path is the whole target.
    request.query = question == std::string::npos ? std::string() : request.target.substr(question + 1);
    // line_end is the CRLF that closes the previous line. For "GET /a HTTP/1.1", "Host: x" and the
    // blank line it starts at 15, the header is read from 17, and next is 24, which equals
    // head_end and ends the loop.
    while (line_end < head_end) {
        const auto next = data.find("\r\n", line_end + 2);
        const std::string line = data.substr(line_end + 2, next - line_end - 2);
        const auto colon = line.find(':');
        if (colon != std::string::npos) request.headers[lower(line.substr(0, colon))] = trim(line.substr(colon + 1));
        line_end = next;
    }

    Handler handler;
    {
        std::lock_guard lock(mutex_);
        // Recorded before the answer goes out, so a client that has its reply finds its request in
        // requests().
        requests_.push_back(request);
        if (auto it = routes_.find(request.path); it != routes_.end() && request.method == "GET") {
            // Copied out under the lock and called after it, so a handler may itself call on_get
            // or requests() without a deadlock.
            handler = it->second;
        }
    }
    StubResponse response = handler ? handler(request) : StubResponse{404, R"({"errors":"Not Found"})", {}};
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " Stub\r\n";
    out += "Content-Type: application/json\r\n";
    out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    out += "Connection: close\r\n";
    for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
    out += "\r\n" + response.body;
    write_all(connection, out);
}

}  // namespace parvelo::testing_support
