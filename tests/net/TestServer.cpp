// A small HTTP server on 127.0.0.1 for the tests: one connection at a time, closed after the reply.
#include "TestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace {

// A proxy named in the environment must not swallow the tests' local traffic.
const bool kLocalWithoutProxy = [] {
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    // Client libraries differ in which spelling they read, so both are set; the last argument 1
    // replaces a value already there.
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    return true;
}();

std::string Lower(std::string s) {
    // std::tolower takes only unsigned char values and EOF; a plain char may be negative for bytes
    // above 0x7F.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Port 0 leaves the choice to the kernel, and BoundPort then asks which number it gave. Port
    // and address go in network byte order.
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

std::uint16_t BoundPort(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

}  // namespace

std::string TSeenRequest::header(const std::string& name, bool* found) const {
    // The first match wins among repeated headers. A missing header and an empty one both give
    // empty text, so only `found` tells them apart.
    for (const auto& [k, v] : headers)
        if (Lower(k) == Lower(name)) {
            if (found) *found = true;
            return v;
        }
    if (found) *found = false;
    return {};
}

TTestServer::TTestServer(THandler handler) : iHandler(std::move(handler)) {
    iListen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(0);
    // The backlog of 8 holds clients that connect while another is being served.
    if (iListen < 0 || bind(iListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(iListen, 8) != 0)
        throw std::runtime_error("test server cannot listen");
    iPort = BoundPort(iListen);
    // Started last, so the thread finds iListen set; clients that connect before its first accept
    // wait in the backlog.
    iThread = std::thread([this] { run(); });
}

TTestServer::~TTestServer() {
    // Flag, join, close, in this order: closing first would leave run() polling a dead or reused
    // descriptor.
    iStop = true;
    iThread.join();
    close(iListen);
}

std::string TTestServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(iPort) + "/" + path;
}

std::vector<TSeenRequest> TTestServer::requests() const {
    std::lock_guard lock(iMutex);
    return iRequests;
}

std::string TTestServer::reply(int status, const std::string& body, const std::string& extraHeaders) {
    // A status from 300 up says Error, so 302 does too; the CR LF before the body ends the head.
    return "HTTP/1.1 " + std::to_string(status) + (status < 300 ? " OK" : " Error") + "\r\n" +
           "Content-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

std::uint16_t TTestServer::closedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(0);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const std::uint16_t port = BoundPort(fd);
    // Nothing called listen on this socket, so a connect to the port is refused as long as no
    // other process takes it.
    close(fd);
    return port;
}

void TTestServer::run() {
    while (!iStop) {
        pollfd p{iListen, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        const int fd = accept(iListen, nullptr, nullptr);
        if (fd < 0) continue;
        serve(fd);
        close(fd);
    }
}

// Reads one request (head and a Content-Length body), records it and answers.
void TTestServer::serve(int fd) {
    TSeenRequest req;
    std::size_t headEnd = std::string::npos;
    std::size_t need = std::string::npos;
    char buf[4096];
    while (!iStop) {
        // Example: "GET / HTTP/1.1" and an empty line give headEnd 14 and, without Content-Length,
        // need 18.
        if (headEnd != std::string::npos && req.raw.size() >= need) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        req.raw.append(buf, static_cast<std::size_t>(n));
        // No HTTP (a TLS greeting, say): record it and hang up at once.
        if (!std::isupper(static_cast<unsigned char>(req.raw[0]))) break;
        // Searching the whole text again finds an end of head that was split over two reads.
        if (headEnd == std::string::npos && (headEnd = req.raw.find("\r\n\r\n")) != std::string::npos) {
            std::size_t lineEnd = req.raw.find("\r\n");
            const std::string first = req.raw.substr(0, lineEnd);
            const std::size_t s1 = first.find(' '), s2 = first.rfind(' ');
            req.method = first.substr(0, s1);
            req.target = first.substr(s1 + 1, s2 - s1 - 1);
            req.version = first.substr(s2 + 1);
            // lineEnd stands on the CR LF before the next header; that of the last header is
            // headEnd itself, which ends the loop.
            while (lineEnd < headEnd) {
                const std::size_t next = req.raw.find("\r\n", lineEnd + 2);
                const std::string line = req.raw.substr(lineEnd + 2, next - lineEnd - 2);
                const std::size_t colon = line.find(':');
                std::size_t v = colon + 1;
                while (v < line.size() && line[v] == ' ') ++v;
                req.headers.emplace_back(line.substr(0, colon), line.substr(v));
                lineEnd = next;
            }
            const std::string length = req.header("Content-Length");
            need = headEnd + 4 + (length.empty() ? 0 : std::stoul(length));
        }
    }
    if (headEnd != std::string::npos) req.body = req.raw.substr(headEnd + 4);
    const bool isHttp = headEnd != std::string::npos && req.raw.size() >= need;
    {
        // Recorded before the handler runs, so a client that has its reply finds the request in
        // requests().
        std::lock_guard lock(iMutex);
        iRequests.push_back(req);
    }
    if (!isHttp) return;
    const std::string answer = iHandler(req);
    if (answer.empty()) {
        // Never answer: hold the line until the client gives up or the test ends.
        while (!iStop) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) > 0 && recv(fd, buf, sizeof buf, 0) <= 0) break;
        }
        return;
    }
    std::size_t sent = 0;
    while (sent < answer.size()) {
        // MSG_NOSIGNAL turns a client that hung up into an error return instead of a SIGPIPE that
        // would end the test process. send may take only part of the text, hence the loop.
        const ssize_t n = send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    shutdown(fd, SHUT_WR);
}
