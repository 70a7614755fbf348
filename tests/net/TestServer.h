// A small HTTP server on 127.0.0.1 for the tests: records each request and replies as told.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct TSeenRequest {
    std::string method, target, version;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string raw;  // everything received, also when it was no HTTP at all
    // The value of a header (name in any case); `found` tells whether it was there.
    std::string header(const std::string& name, bool* found = nullptr) const;
};

class TTestServer {
public:
    // Answers the raw reply bytes for a request; an empty text means: never answer.
    using THandler = std::function<std::string(const TSeenRequest&)>;

    explicit TTestServer(THandler handler);
    ~TTestServer();

    std::uint16_t port() const { return iPort; }
    std::string url(const std::string& path) const;
    std::vector<TSeenRequest> requests() const;

    // A complete reply with status, body and optional extra header lines (each ending in CR LF).
    static std::string reply(int status, const std::string& body, const std::string& extraHeaders = "");
    // A port on 127.0.0.1 where nothing listens.
    static std::uint16_t closedPort();

private:
    void run();
    void serve(int fd);

    THandler iHandler;
    int iListen = -1;
    std::uint16_t iPort = 0;
    std::atomic<bool> iStop{false};
    mutable std::mutex iMutex;
    std::vector<TSeenRequest> iRequests;
    std::thread iThread;
};
