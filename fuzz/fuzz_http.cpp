// Fuzz target: URL splitting of the HTTP client, and reading a reply: the bytes after the first
// line are what a loopback server answers to every request, including the update check's.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "uHttp.h"
#include "uTextCodec.h"
#include "uUpdateCheck.h"

using namespace vexo;

namespace {

std::mutex gMutex;
std::string gReply;
std::uint16_t gPort = 0;

// Reads the request head, answers the current reply bytes and closes.
void Serve(int fd) {
    timeval tv{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
    }
    std::string reply;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        reply = gReply;
    }
    std::size_t sent = 0;
    while (sent < reply.size()) {
        const ssize_t n = send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    shutdown(fd, SHUT_WR);
    close(fd);
}

void StartServer() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd, 64) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        std::abort();
    gPort = ntohs(addr.sin_port);
    std::thread([fd] {
        for (;;) {
            const int c = accept(fd, nullptr, nullptr);
            if (c >= 0) Serve(c);
        }
    }).detach();
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

void CheckUrl(const std::string& url) {
    std::string protocol, host, port, path;
    THttp http;
    http.setURL(url);
    if (THttp::SplitUrl(url, protocol, host, port, path) && !protocol.empty()) {
        // The address the client rebuilds names the same host and path. (Without a protocol the
        // rebuilt text has no "://" of its own, so one inside the path would be read as its end.)
        std::string p2, h2, port2, path2;
        if (!THttp::SplitUrl(http.URL(), p2, h2, port2, path2) || h2 != Lower(host) || path2 != path)
            std::abort();
    }
    UpdateUrl(url);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartServer();
    // Every request, and every redirect wherever it points, goes to the loopback server.
    const std::string proxy = "http://127.0.0.1:" + std::to_string(gPort);
    setenv("http_proxy", proxy.c_str(), 1);
    setenv("https_proxy", proxy.c_str(), 1);
    setenv("HTTPS_PROXY", proxy.c_str(), 1);
    setenv("ALL_PROXY", proxy.c_str(), 1);
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::size_t eol = all.find('\n');
    const std::string url(all.substr(0, eol));
    const std::string_view reply = eol == std::string_view::npos ? std::string_view() : all.substr(eol + 1);
    CheckUrl(url);

    const std::string sanitized = SanitizeUtf8(reply);
    TTextEncoding enc;
    DecodeText(sanitized, enc);
    if (enc != TTextEncoding::utf8 && enc != TTextEncoding::utf8Bom) std::abort();

    {
        std::lock_guard<std::mutex> lock(gMutex);
        gReply.assign(reply);
    }
    const std::string local = "http://127.0.0.1:" + std::to_string(gPort) + "/version.php";
    THttpString http(local);
    http.setConnectTimeout(500);
    http.setTimeout(500);
    http.setMaxBodySize(64 * 1024);
    if (http.Open() && http.Connect() && http.OpenRequest() && http.SendRequest()) {
        std::string info;
        for (std::uint32_t level : std::initializer_list<std::uint32_t>{qiContentType, qiContentLength, qiVersion, qiStatusCode, qiStatusText,
                                    qiRawHeadersCrLf, qiLocation, 99u})
            http.QueryInfo(info, level);
        std::string body;
        http.Read(body);
        if (http.Read(body) && !body.empty()) std::abort();  // the body is handed out once
    } else if (http.LastErrorMsg().empty()) {
        // Every failure comes with a text for the user.
        std::abort();
    }
    http.Close();

    TUpdateBounds bounds;
    bounds.ConnectTimeoutMs = 500;
    bounds.TimeoutMs = 500;
    IsNewVersionAnnounced(local, "2.0", bounds);
    return 0;
}
