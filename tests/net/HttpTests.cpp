// The HTTP client against a server of the test's own on 127.0.0.1.
#include "TestServer.h"
#include "uHttp.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace vexo;

namespace {

// Builds a handler that gives the same reply to every request. The lambda captures by value, so
// the handler keeps its own copies of the texts after the caller's temporaries are gone. A text in
// extra holds whole header lines, each with its own CRLF, as in "X-Info: 1\r\n".
TTestServer::THandler Always(int status, const std::string& body, const std::string& extra = "") {
    return [=](const TSeenRequest&) { return TTestServer::reply(status, body, extra); };
}

}  // namespace

TEST(HttpUrl, SettingAndReadingBack) {
    struct Case {
        std::string before, url;
        std::string protokoll, host;
        std::uint16_t port;
        std::string file, readBack;
    };
    // Protocol and host are expected in lower case and the file without its leading slash. Port 0
    // means that none was set, and URL() then leaves the port out. With no host at all, URL()
    // answers "invalid hostname" instead of an address.
    const Case cases[] = {
        {"", "https://Example.ORG:8443/a/b?c=1", "https", "example.org", 8443, "a/b?c=1",
         "https://example.org:8443/a/b?c=1"},
        {"", "HTTP://Host.Example/index.html", "http", "host.example", 0, "index.html",
         "http://host.example/index.html"},
        {"", "example.org/x", "", "example.org", 0, "x", "example.org/x"},
        // A port text that is no port number leaves the port as it was, and so does none.
        {"http://a.org:81/p", "http://b.org:zz/q", "http", "b.org", 81, "q", "http://b.org:81/q"},
        {"http://a.org:81/p", "http://b.org:99999/q", "http", "b.org", 81, "q", "http://b.org:81/q"},
        {"http://a.org:81/p", "ftp://b.org/q", "ftp", "b.org", 81, "q", "ftp://b.org:81/q"},
        // Without a path nothing changes.
        {"http://a.org:81/p", "https://b.org", "http", "a.org", 81, "p", "http://a.org:81/p"},
        {"http://a.org:81/p", "https://b.org/", "http", "a.org", 81, "p", "http://a.org:81/p"},
        {"", "", "", "", 0, "", "invalid hostname"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before + " -> " + c.url);
        THttp http(c.before);
        http.setURL(c.url);
        EXPECT_EQ(http.Protokoll(), c.protokoll);
        EXPECT_EQ(http.HostName(), c.host);
        EXPECT_EQ(http.Port(), c.port);
        EXPECT_EQ(http.FileName(), c.file);
        EXPECT_EQ(http.URL(), c.readBack);
    }
}

TEST(HttpUrl, ProtocolDefaultPort) {
    struct Case { std::string url; std::uint16_t port; };
    // An explicit port wins over the protocol. Without one, https gives 443, and both http and a
    // missing protocol give 80. Port() would still read 0 in those rows, because the default is
    // worked out only by ConnectPort().
    const Case cases[] = {
        {"http://h/x", 80}, {"https://h/x", 443}, {"h/x", 80}, {"https://h:8443/x", 8443}, {"http://h:8080/x", 8080},
    };
    for (const auto& c : cases) {
        THttp http(c.url);
        EXPECT_EQ(http.ConnectPort(), c.port) << c.url;
    }
}

// A change closes exactly what it invalidates, and only when the value really changes.
TEST(HttpProperties, ChangesCloseWhatTheyInvalidate) {
    struct Case {
        const char* what;
        std::function<void(THttp&)> change;
        // The states expected after the change, where true means still open. They nest: a request
        // needs its connection and a connection its session, so no row has a true to the right of
        // a false.
        bool session, connection, request;
    };
    // What a request is built from (file, accepted types, cache use) costs only the request. Host,
    // port and protocol cost the connection too, and the agent costs the session as well. The last
    // three rows close nothing: PostQuery leaves the open request alone, and the other two set a
    // value that is already there, with the host compared without regard to case.
    const Case cases[] = {
        {"FileName", [](THttp& h) { h.setFileName("other"); }, true, true, false},
        {"AcceptTypes", [](THttp& h) { h.setAcceptTypes("text/plain"); }, true, true, false},
        {"UseCache", [](THttp& h) { h.setUseCache(true); }, true, true, false},
        {"HostName", [](THttp& h) { h.setHostName("other.org"); }, true, false, false},
        {"Port", [](THttp& h) { h.setPort(8080); }, true, false, false},
        {"Protokoll", [](THttp& h) { h.setProtokoll("https"); }, true, false, false},
        {"Agent", [](THttp& h) { h.setAgent("Jemand"); }, false, false, false},
        {"PostQuery", [](THttp& h) { h.setPostQuery("a=1"); }, true, true, true},
        {"same host in other case", [](THttp& h) { h.setHostName("EXAMPLE.org"); }, true, true, true},
        {"same URL", [](THttp& h) { h.setURL("http://example.org/page"); }, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        THttp http("http://Example.ORG/page");
        // All three levels must be open before the change, or the rows that expect false would
        // pass without proving anything. Nothing is sent here: an unreachable server shows up only
        // in SendRequest, as the refused connection rows further down confirm.
        ASSERT_TRUE(http.Open() && http.Connect() && http.OpenRequest());
        c.change(http);
        EXPECT_EQ(http.IsOpen(), c.session);
        EXPECT_EQ(http.IsConnected(), c.connection);
        EXPECT_EQ(http.HasRequest(), c.request);
    }
}

TEST(HttpRequest, GetShapeAsTheServerSawIt) {
    struct Case {
        const char* what;
        bool useCache;
        std::string accept, agent;
        // Whether the two cache headers and the User-Agent header are expected in the request at
        // all.
        bool cacheHeaders, agentHeader;
    };
    const Case cases[] = {
        {"defaults", false, "*/*", "Pellamar over THTTP", true, true},
        {"cache allowed, own types, no agent", true, "text/plain", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A server for each row keeps its request list down to the one request of that row.
        TTestServer server(Always(200, "Inhalt"));
        THttpString http(server.url("dir/page.php?x=1"));
        http.setUseCache(c.useCache);
        http.setAcceptTypes(c.accept);
        http.setAgent(c.agent);
        std::string body;
        ASSERT_TRUE(http.Get(body)) << http.InternalLastErrorMsg() << ": " << http.LastErrorMsg();
        EXPECT_EQ(body, "Inhalt");
        EXPECT_EQ(http.LastError, 0);

        const auto seen = server.requests();
        // This has to be an ASSERT, because seen[0] below would read past the end of an empty
        // list.
        ASSERT_EQ(seen.size(), 1u);
        const TSeenRequest& r = seen[0];
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.target, "/dir/page.php?x=1");
        EXPECT_EQ(r.header("Host"), "127.0.0.1:" + std::to_string(server.port()));
        EXPECT_EQ(r.header("Accept"), c.accept);
        // The value alone can't tell a missing header from an empty one, since both compare equal
        // to "". The found flag makes that difference: an empty agent must leave the User-Agent
        // header out, not send it blank.
        bool found = false;
        EXPECT_EQ(r.header("User-Agent", &found), c.agent);
        EXPECT_EQ(found, c.agentHeader);
        EXPECT_EQ(r.header("Cache-Control", &found), c.cacheHeaders ? "no-cache" : "");
        EXPECT_EQ(found, c.cacheHeaders);
        EXPECT_EQ(r.header("Pragma", &found), c.cacheHeaders ? "no-cache" : "");
        EXPECT_EQ(found, c.cacheHeaders);
        EXPECT_TRUE(r.body.empty());
    }
}

// The session stays open between requests; a PostQuery turns the next one into a form POST.
TEST(HttpRequest, PostAfterGetOnTheSameSession) {
    TTestServer server(Always(200, "ok"));
    THttpString http(server.url("form.php"));
    std::string body;
    ASSERT_TRUE(http.Get(body));
    // The text is already percent-encoded and must go out unchanged; the server is expected to see
    // the very same characters as the body.
    http.setPostQuery("name=B%C3%A4r&x=1");
    ASSERT_TRUE(http.Get(body)) << http.LastErrorMsg();
    EXPECT_TRUE(http.IsOpen());
    EXPECT_TRUE(http.IsConnected());

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "GET");
    const TSeenRequest& post = seen[1];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.target, "/form.php");
    EXPECT_EQ(post.header("Content-Type"), "application/x-www-form-urlencoded");
    // The length counts the encoded characters: "name=" is 5, "B%C3%A4r" is 8 and "&x=1" is 4,
    // together 17.
    EXPECT_EQ(post.header("Content-Length"), "17");
    EXPECT_EQ(post.body, "name=B%C3%A4r&x=1");
    EXPECT_EQ(post.header("Cache-Control"), "no-cache");
}

// An error status is a reply like any other for the client; QueryInfo tells it.
TEST(HttpReply, StatusHeadersAndBody) {
    TTestServer server(Always(404, "nicht da", "X-Info: 1\r\n"));
    THttp http(server.url("fehlt"));
    // The single steps stand in for Get so that the headers can be queried between sending and
    // reading. Each step needs the one before it, and && stops at the first that fails. The 404
    // must not make SendRequest fail.
    ASSERT_TRUE(http.Open() && http.Connect() && http.OpenRequest() && http.SendRequest());

    struct Case { std::uint32_t level; std::string answer; };
    const Case cases[] = {
        {qiStatusCode, "404"}, {qiStatusText, "Error"}, {qiVersion, "HTTP/1.1"},
        {qiContentType, "text/plain"}, {qiContentLength, "8"},
    };
    for (const auto& c : cases) {
        std::string answer;
        EXPECT_TRUE(http.QueryInfo(answer, c.level));
        EXPECT_EQ(answer, c.answer) << c.level;
    }
    // The raw block starts with the status line, keeps the server's own headers, and ends with the
    // CRLF of the last header followed by the CRLF of the empty line.
    std::string raw;
    ASSERT_TRUE(http.QueryInfo(raw, qiRawHeadersCrLf, 4));
    EXPECT_EQ(raw.rfind("HTTP/1.1 404 Error\r\n", 0), 0u);
    EXPECT_NE(raw.find("\r\nX-Info: 1\r\n"), std::string::npos);
    EXPECT_EQ(raw.substr(raw.size() - 4), "\r\n\r\n");

    // Filled beforehand to show that a failed query empties the answer rather than leaving the old
    // text in it.
    std::string missing = "x";
    EXPECT_FALSE(http.QueryInfo(missing, qiLocation));
    EXPECT_EQ(missing, "");
    EXPECT_EQ(http.InternalLastErrorMsg(), "THttp.QueryInfo fehlgeschlagen");
    EXPECT_EQ(http.LastError, heHeaderNotFound);

    std::string body;
    ASSERT_TRUE(http.Read(body));
    // The failed query above left heHeaderNotFound in LastError, so this also shows that a
    // successful step sets it back to 0.
    EXPECT_EQ(http.LastError, 0);
    EXPECT_EQ(body, "nicht da");
    ASSERT_TRUE(http.Read(body));  // all handed out already
    EXPECT_EQ(body, "");
}

TEST(HttpReply, FollowsARedirect) {
    // Only /alt redirects and any other target gets the final text, so the handler can't send the
    // client round in a loop.
    TTestServer server([](const TSeenRequest& r) {
        if (r.target == "/alt") return TTestServer::reply(302, "", "Location: /neu\r\n");
        return TTestServer::reply(200, "angekommen");
    });
    THttpString http(server.url("alt"));
    std::string body;
    ASSERT_TRUE(http.Get(body));
    EXPECT_EQ(body, "angekommen");
    // Two requests show that the client fetched the new address itself, within the one call of
    // Get.
    EXPECT_EQ(server.requests().size(), 2u);
}

// A body sent in parts, and a reply read into a stream in chunks with progress.
TEST(HttpStream, WriteInPartsAndReadWithProgress) {
    const std::string big(3000, 'x');
    TTestServer server(Always(200, big));
    THttp http(server.url("upload"));
    // Makes the request a POST. The text itself isn't sent: the body the server sees below
    // consists only of the parts written.
    http.setPostQuery("upload");
    ASSERT_TRUE(http.Open() && http.Connect() && http.OpenRequest());
    // The body length is announced before any of it is written: 6 bytes of "hallo " and 6 of
    // "welt!!" make 12. Writing more fails in Write and writing less fails in EndRequest, as the
    // failure rows below show.
    ASSERT_TRUE(http.SendRequestEx("Content-Type: text/plain\r\nX-Teil: 1", 12));
    std::uint64_t written = 0;
    ASSERT_TRUE(http.Write("hallo ", written));
    EXPECT_EQ(written, 6u);
    std::istringstream rest("welt!!");
    std::vector<std::uint64_t> steps;
    // Notes the position of each progress call. The stop flag is left untouched, so the transfer
    // runs to its end.
    auto record = [&](THttp&, std::uint64_t step, std::uint64_t, bool&) { steps.push_back(step); };
    ASSERT_TRUE(http.Write(rest, written, record));
    // The count belongs to this call alone and isn't a running total, which would be 12.
    EXPECT_EQ(written, 6u);
    // Progress is reported once at 0, before anything has moved, and again after the only chunk.
    EXPECT_EQ(steps, (std::vector<std::uint64_t>{0, 6}));
    ASSERT_TRUE(http.EndRequest()) << http.LastErrorMsg();

    std::ostringstream out;
    std::uint64_t total = big.size();
    steps.clear();
    ASSERT_TRUE(http.Read(out, total, record));
    EXPECT_EQ(total, big.size());
    EXPECT_EQ(out.str(), big);
    // Reading goes in chunks of 1025 bytes: 3000 bytes make two full chunks, up to 2050, and a
    // last one of 950. The call at 0 comes first here too.
    EXPECT_EQ(steps, (std::vector<std::uint64_t>{0, 1025, 2050, 3000}));

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].body, "hallo welt!!");
    EXPECT_EQ(seen[0].header("Content-Type"), "text/plain");
    EXPECT_EQ(seen[0].header("X-Teil"), "1");
}

// Every failed step answers false with its own text and an error code; nothing throws.
TEST(HttpFailure, StepsReportTheirOwnText) {
    // The 100 bytes matter for the row that sets the bound to 99.
    TTestServer server(Always(200, std::string(100, 'x')));
    const std::string refused = "http://127.0.0.1:" + std::to_string(TTestServer::closedPort()) + "/x";
    // Stops at the first progress call, so the transfer has to end as a failure of the stream call
    // it was passed to.
    const auto stopAtOnce = [](THttp&, std::uint64_t, std::uint64_t, bool& stop) { stop = true; };
    struct Case {
        const char* what;
        std::function<bool(THttpString&)> steps;
        std::string text;
    };
    // In each chain the last step that runs is the one meant to fail. The expected text names that
    // step, so an earlier step failing by mistake shows up as a wrong text. In the first row Get
    // passes Open without a host and fails in Connect.
    const Case cases[] = {
        {"fresh object, no host", [](THttpString& h) { std::string r; return h.Get(r); }, "THttp.Connect fehlgeschlagen"},
        {"host with a user part", [&](THttpString& h) { h.setURL(server.url("x")); h.setHostName("user@evil.org"); std::string r; return h.Get(r); },
         "THttp.Connect fehlgeschlagen"},
        {"connect before open", [&](THttpString& h) { h.setURL(server.url("x")); return h.Connect(); }, "THttp.Connect fehlgeschlagen"},
        {"request before connect", [&](THttpString& h) { h.setURL(server.url("x")); return h.Open() && h.OpenRequest(); },
         "THttp.OpenRequest fehlgeschlagen"},
        {"send before request", [&](THttpString& h) { h.setURL(server.url("x")); return h.Open() && h.Connect() && h.SendRequest(); },
         "THttp.SendRequest fehlgeschlagen"},
        {"read before send", [&](THttpString& h) { h.setURL(server.url("x")); std::string r;
             return h.Open() && h.Connect() && h.OpenRequest() && h.Read(r); }, "THttp.Read fehlgeschlagen"},
        {"query before send", [&](THttpString& h) { h.setURL(server.url("x")); std::string r;
             return h.Open() && h.Connect() && h.OpenRequest() && h.QueryInfo(r, qiStatusCode); }, "THttp.QueryInfo fehlgeschlagen"},
        {"refused connection", [&](THttpString& h) { h.setURL(refused); std::string r; return h.Get(r); }, "THttp.SendRequest fehlgeschlagen"},
        {"body over the set bound", [&](THttpString& h) { h.setURL(server.url("x")); h.setMaxBodySize(99); std::string r; return h.Get(r); },
         "THttp.SendRequest fehlgeschlagen"},
        {"write without SendRequestEx", [&](THttpString& h) { h.setURL(server.url("x")); std::uint64_t n;
             return h.Open() && h.Connect() && h.OpenRequest() && h.Write("a", n); }, "THttp.Write fehlgeschlagen"},
        {"write more than announced", [&](THttpString& h) { h.setURL(server.url("x")); std::uint64_t n;
             // Three bytes against two announced: Write itself must refuse, without waiting for
             // EndRequest.
             return h.Open() && h.Connect() && h.OpenRequest() && h.SendRequestEx("", 2) && h.Write("abc", n); }, "THttp.Write fehlgeschlagen"},
        {"end with less than announced", [&](THttpString& h) { h.setURL(server.url("x")); std::uint64_t n;
             // Three bytes of five announced: Write accepts them, and only EndRequest can tell
             // that the rest is missing.
             return h.Open() && h.Connect() && h.OpenRequest() && h.SendRequestEx("", 5) && h.Write("abc", n) && h.EndRequest(); },
         "THttp.EndRequest fehlgeschlagen"},
        {"stream write stopped", [&](THttpString& h) { h.setURL(server.url("x")); std::uint64_t n; std::istringstream in("abc");
             return h.Open() && h.Connect() && h.OpenRequest() && h.SendRequestEx("", 3) && h.Write(in, n, stopAtOnce); },
         "THttp.Write( Stream) fehlgeschlagen"},
        {"stream read stopped", [&](THttpString& h) { h.setURL(server.url("x")); std::uint64_t n = 0; std::ostringstream out;
             const bool ok = h.Open() && h.Connect() && h.OpenRequest() && h.SendRequest() && h.Read(out, n, stopAtOnce);
             // Folds a second check into the result: after a stopped read the count must be 0. Any
             // other value turns the answer into true and fails the row.
             return ok || n != 0; }, "THttp.Read( Stream) fehlgeschlagen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new client for each row, so that no error text or open handle carries over from the
        // row before.
        THttpString http;
        EXPECT_FALSE(c.steps(http));
        EXPECT_EQ(http.InternalLastErrorMsg(), c.text);
        EXPECT_NE(http.LastError, 0);
        EXPECT_FALSE(http.LastErrorMsg().empty());
    }
    // Steps that fail before SendRequest send nothing: only the two rows that sent a request arrived.
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST(HttpFailure, MessagesForNetworkFaults) {
    TTestServer server(Always(200, std::string(100, 'x')));
    // An empty message stands for success, and the checks below derive both the result of Get and
    // the state of the body from it.
    struct Case { const char* what; std::string url; std::uint64_t maxBody; std::string message; };
    const Case cases[] = {
        {"refused", "http://127.0.0.1:" + std::to_string(TTestServer::closedPort()) + "/x", 0,
         "Keine Verbindung zum Server möglich."},
        {"too large", server.url("x"), 99, "Die Antwort des Servers ist zu groß."},
        {"exactly at the bound", server.url("x"), 100, ""},
    };
    // The bound is inclusive: the 100-byte reply passes with a bound of 100 and fails with 99. A
    // reply that is too large must leave the body empty, not cut off at the bound.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        THttpString http(c.url);
        http.setMaxBodySize(c.maxBody);
        std::string body;
        EXPECT_EQ(http.Get(body), c.message.empty());
        EXPECT_EQ(http.LastErrorMsg(), c.message);
        EXPECT_EQ(body.empty(), !c.message.empty());
    }
}

// https really speaks TLS: against a plain server the handshake fails before any HTTP is sent.
TEST(HttpFailure, HttpsDoesNotFallBackToPlainText) {
    TTestServer server(Always(200, "unsicher"));
    THttpString http("https://127.0.0.1:" + std::to_string(server.port()) + "/x");
    http.setTimeout(5000);
    std::string body;
    EXPECT_FALSE(http.Get(body));
    EXPECT_EQ(http.InternalLastErrorMsg(), "THttp.SendRequest fehlgeschlagen");
    EXPECT_EQ(body, "");
    // The server records what arrived even when it isn't HTTP. The method stays empty because no
    // request line could be read, and the raw bytes show what the client sent instead.
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "");
    ASSERT_FALSE(seen[0].raw.empty());
    EXPECT_EQ(seen[0].raw[0], '\x16');  // a TLS handshake record
}

TEST(HttpUtf8, GetUtf8ReplacesIllFormedSequences) {
    const std::string fffd = "\xEF\xBF\xBD";
    // The stream test above shows chunks of 1025 bytes. After 1024 letters only the first of the
    // sign's three bytes fits into the first chunk, so the conversion has to carry it over to the
    // next one. Judging each chunk on its own would put replacement characters in place of the
    // sign.
    const std::string across = std::string(1024, 'a') + "\xE2\x82\xAC" + "b";  // the euro sign spans 1025
    struct Case { const char* what; std::string body, text; };
    // A sequence that starts well and breaks off becomes one replacement, so the two bytes E2 82
    // give a single one. Where the second byte already rules the sequence out, or the lead byte is
    // never valid, each byte gets its own: two for C0 AF, three for ED A0 80, four for F4 90 80
    // 80. The literal "a\xFF" "b" is split because the hex escape would otherwise take in the b.
    const Case cases[] = {
        {"valid", "B\xC3\xA4r \xF0\x9F\x98\x80", "B\xC3\xA4r \xF0\x9F\x98\x80"},
        {"stray byte", "a\xFF" "b", "a" + fffd + "b"},
        {"cut sequence", "a\xE2\x82", "a" + fffd},
        {"overlong", "\xC0\xAF", fffd + fffd},
        {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
        {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"character across a chunk border", across, across},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTestServer server(Always(200, c.body));
        THttpString http(server.url("t"));
        std::string text, raw;
        ASSERT_TRUE(http.GetUTF8(text));
        EXPECT_EQ(text, c.text);
        // A second request on the same client, so the two calls can be compared on the same reply.
        ASSERT_TRUE(http.Get(raw));  // the plain Get hands out the bytes untouched
        EXPECT_EQ(raw, c.body);
    }
}
