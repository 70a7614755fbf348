// The update check's decision against replies of a server of the test's own on 127.0.0.1.
#include "TestServer.h"
#include "uUpdateCheck.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace vexo;

// A reply announces when it is a short plain text other than the given version: 1.9 counts as much
// as 2.1. Error statuses, an HTML page, blanks, more than one line or bytes beyond ASCII announce
// nothing.
TEST(UpdateCheck, DecidesOnTheReply) {
    struct Case {
        const char* what;
        int status;
        std::string body;
        bool announced;
    };
    const Case cases[] = {
        {"same version", 200, "2.0", false},
        {"same version with CR LF", 200, "2.0\r\n", false},
        {"higher version", 200, "2.1", true},
        {"lower version", 200, "1.9", true},
        {"other case counts as other", 200, "2.0B", true},
        {"HTML page", 200, "<html><body>2.1</body></html>", false},
        {"blank before HTML is not filtered", 200, " <html>", true},
        {"empty reply", 200, "", false},
        {"nothing but blanks", 200, " \r\n\t", false},
        {"404 with a plain-text body", 404, "2.1", false},
        {"500 with a plain-text body", 500, "Interner Fehler", false},
        {"other success status", 203, "2.1", true},
        {"moved to the version text", 302, "", true},
        {"binary garbage", 200, std::string("\x01\xff\xfe\x00" "2.1", 7), false},
        {"two lines", 200, "2.1\nmehr", false},
        {"a page of plain text", 200, std::string(65, 'x'), false},
        {"text beyond plain ASCII", 200, "2.1 f\xc3\xbcr Schulen", false},
        {"version with a word", 200, "2.1 beta", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTestServer server([&](const TSeenRequest& r) {
            // The 302 case sends the client to a second path that answers 2.1, so the expected
            // true shows that the redirect is followed.
            if (r.target == "/version.php" && c.status == 302)
                return TTestServer::reply(302, "", "Location: /neu/version.php\r\n");
            if (r.target == "/neu/version.php") return TTestServer::reply(200, "2.1");
            return TTestServer::reply(c.status, c.body);
        });
        EXPECT_EQ(IsNewVersionAnnounced(server.url("version.php"), "2.0"), c.announced);
        const auto seen = server.requests();
        // ASSERT stops here on an empty list, which seen[0] below could not stand. After a
        // redirect seen[0] is still the first request, the one to /version.php.
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen[0].method, "GET");
        EXPECT_EQ(seen[0].target, "/version.php");
        EXPECT_EQ(seen[0].header("Cache-Control"), "no-cache");
    }
}

TEST(UpdateCheck, BodyBound) {
    struct Case {
        std::size_t size;
        TUpdateBounds bounds;
        bool announced;
    };
    // 64 * 1024 bytes are the default bound and still accepted, one byte more is not; the last two
    // cases move the bound to 16.
    const Case cases[] = {
        {64 * 1024, {}, true},
        {64 * 1024 + 1, {}, false},
        {16, {5000, 10000, 16}, true},
        {17, {5000, 10000, 16}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        std::string body = "2.1";
        // Blanks pad "2.1" to the wanted size, so the version stays the same and only the length
        // decides.
        body.resize(c.size, ' ');
        TTestServer server([&](const TSeenRequest&) { return TTestServer::reply(200, body); });
        EXPECT_EQ(IsNewVersionAnnounced(server.url("version.php"), "2.0", c.bounds), c.announced);
    }
}

TEST(UpdateCheck, NoAnswerAnnouncesNothing) {
    const std::string refused = "http://127.0.0.1:" + std::to_string(TTestServer::closedPort()) + "/version.php";
    EXPECT_FALSE(IsNewVersionAnnounced(refused, "2.0"));

    // A server that takes the request and never answers is given up after the total time.
    TTestServer silent([](const TSeenRequest&) { return std::string(); });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(IsNewVersionAnnounced(silent.url("version.php"), "2.0", {1000, 1000, 64 * 1024}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    // One request and no more: the check does not try again after giving up. The server records a
    // request before its handler runs, so this one counts although no answer came.
    EXPECT_EQ(silent.requests().size(), 1u);
}

TEST(UpdateCheck, SkippedWithoutUrlOrVersion) {
    // This server would announce 2.1, so the false result and the empty request list show that a
    // missing version stops the check before it connects.
    TTestServer server([](const TSeenRequest&) { return TTestServer::reply(200, "2.1"); });
    EXPECT_FALSE(IsNewVersionAnnounced("", "2.0"));
    EXPECT_FALSE(IsNewVersionAnnounced(server.url("version.php"), ""));
    EXPECT_TRUE(server.requests().empty());
}

// A bare host gets https and the path; a given http stays, a closing slash is not doubled, and
// blanks give the empty URL that the check skips.
TEST(UpdateCheck, UrlFromTheHostSetting) {
    struct Case { std::string host, url; };
    const Case cases[] = {
        {"", ""},
        {"  ", ""},
        {"updates.example.org", "https://updates.example.org/version.php"},
        {"updates.example.org:8443/", "https://updates.example.org:8443/version.php"},
        {"http://intranet.local", "http://intranet.local/version.php"},
    };
    for (const auto& c : cases) EXPECT_EQ(UpdateUrl(c.host), c.url) << c.host;
}
