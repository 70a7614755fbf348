// HTTP client on libcurl's easy interface: the session is the easy handle, OpenRequest configures
// it, SendRequest (or EndRequest) performs the exchange, Read hands out the body received.
#include "uHttp.h"

#include <curl/curl.h>

#include <algorithm>
#include <istream>
#include <mutex>
#include <ostream>

namespace vexo {

namespace {

// Takes an HTTP exchange through fixed stages: Open, Connect, OpenRequest, a send, then Read or
// QueryInfo, which answer from the reply stored in memory. Their work runs inside Step, which
// turns error codes and exceptions into a bool and LastError. hSession, hConnect and hRequest
// record the stage reached. Close, Disconnect and CloseRequest go back by one stage each, calling
// the one below first, and a setter given a new value goes back as far as that value matters. A
// body can also be handed over in parts with SendRequestEx, Write and EndRequest; it is buffered
// and sent at EndRequest.
constexpr std::size_t kStreamChunk = 1025;
// Goes with the body SendRequest takes from iPostQuery; a body sent through EndRequest brings its
// own type or none.
constexpr const char* kFormHeader = "Content-Type: application/x-www-form-urlencoded";

CURL* Easy(void* h) { return static_cast<CURL*>(h); }

std::string Lower(std::string s) {
    // Changes A to Z alone and ignores the locale, so the bytes of UTF-8 characters pass
    // unchanged.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    // The length is tested first, so a text shorter than the prefix is simply no match.
    return s.size() >= prefix.size() && Lower(std::string(s.substr(0, prefix.size()))) == Lower(std::string(prefix));
}

// curl_global_init must run once per process before the first handle.
bool GlobalInit() {
    static std::once_flag once;
    // The result is kept for the whole process: after a failed start later calls get the same
    // failure and do not try again.
    static CURLcode rc = CURLE_FAILED_INIT;
    std::call_once(once, [] { rc = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return rc == CURLE_OK;
}

// A host name goes into a URL unescaped, so only the characters of a DNS name or an IPv4 address
// may pass; anything else ("user@host", blanks) could make the URL mean another server.
bool IsPlainHost(const std::string& host) {
    if (host.empty()) return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        // Capital letters are refused too, which works because setHostName stores the name in
        // lower case. A colon is refused as well, so a port cannot slip in with the name.
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    });
}

// Header text of SendRequestEx: one header a line, CR LF or LF.
std::vector<std::string> HeaderLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The "<=" lets the text behind the last line break take its turn: "A: 1\r\nB: 2" gives two
    // lines. If the text ends with a line break, that last piece is empty and dropped like other
    // blank lines.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Owns a header list for the length of one call, so the early returns in Perform release it too.
struct TSlist {
    curl_slist* list = nullptr;
    ~TSlist() { curl_slist_free_all(list); }
    bool add(const std::string& s) {
        curl_slist* next = curl_slist_append(list, s.c_str());
        // A failed append leaves the old list intact. Assigning the null result to list at once
        // would lose it, and the destructor could not free it.
        if (!next) return false;
        list = next;
        return true;
    }
};

}  // namespace

// ---- texts ------------------------------------------------------------------------------------

std::string HttpErrorText(std::int32_t code) {
    switch (code) {
    case 0: return {};
    case CURLE_UNSUPPORTED_PROTOCOL: return "Das Protokoll wird nicht unterstützt.";
    case CURLE_FAILED_INIT: return "Die HTTP-Bibliothek konnte nicht gestartet werden.";
    case CURLE_URL_MALFORMAT: return "Die Adresse ist ungültig.";
    case CURLE_COULDNT_RESOLVE_PROXY: return "Der Proxy-Server wurde nicht gefunden.";
    case CURLE_COULDNT_RESOLVE_HOST: return "Der Servername wurde nicht gefunden.";
    case CURLE_COULDNT_CONNECT: return "Keine Verbindung zum Server möglich.";
    case CURLE_WEIRD_SERVER_REPLY: return "Der Server hat eine ungültige Antwort gesendet.";
    case CURLE_OUT_OF_MEMORY: return "Nicht genügend Arbeitsspeicher.";
    case CURLE_OPERATION_TIMEDOUT: return "Zeitüberschreitung: Der Server hat nicht rechtzeitig geantwortet.";
    case CURLE_TOO_MANY_REDIRECTS: return "Zu viele Weiterleitungen.";
    case CURLE_GOT_NOTHING: return "Der Server hat keine Antwort gesendet.";
    case CURLE_SSL_CONNECT_ERROR: return "Die sichere Verbindung konnte nicht aufgebaut werden.";
    case CURLE_PEER_FAILED_VERIFICATION: return "Das Zertifikat des Servers ist nicht vertrauenswürdig.";
    case CURLE_SEND_ERROR: return "Fehler beim Senden der Daten.";
    case CURLE_RECV_ERROR: return "Fehler beim Empfangen der Daten.";
    case CURLE_FILESIZE_EXCEEDED:
    case heBodyTooLarge: return "Die Antwort des Servers ist zu groß.";
    case heNoSession: return "Es ist keine Sitzung geöffnet.";
    case heNoConnection: return "Es ist keine Verbindung geöffnet.";
    case heNoRequest: return "Es ist keine Anfrage geöffnet.";
    case heNotSent: return "Die Anfrage wurde noch nicht gesendet.";
    case heBadHost: return "Der Servername fehlt oder ist ungültig.";
    case heHeaderNotFound: return "Die Antwort enthält den gesuchten Kopfeintrag nicht.";
    case heBadInfoLevel: return "Diese Angabe kann nicht abgefragt werden.";
    case heStopped: return "Die Übertragung wurde abgebrochen.";
    case heStream: return "Der Datenstrom kann nicht gelesen oder geschrieben werden.";
    case heNotStreaming: return "Es wurde keine Anfrage zum Schreiben begonnen.";
    case heTooMuchData: return "Es wurden mehr Daten geschrieben als angekündigt.";
    case heIncompleteData: return "Es wurden weniger Daten geschrieben als angekündigt.";
    case heInternal: return "Interner Fehler bei der Übertragung.";
    default: break;
    }
    // Codes of libcurl without a text above get the library's own English wording; a code unknown
    // to both gives an empty text.
    if (code > 0 && code < CURL_LAST) return curl_easy_strerror(static_cast<CURLcode>(code));
    return {};
}

// Copies well-formed UTF-8 and puts U+FFFD in place of what is not, so the result is always valid
// UTF-8. A sequence that breaks off costs one replacement: E2 82 followed by "A" gives U+FFFD and
// "A".
std::string SanitizeUtf8(std::string_view s) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        // Length of the sequence and the range its second byte must lie in.
        int len = 0;
        // The narrower ranges below shut out overlong forms: E0 80 80 would be a three-byte
        // spelling of a zero, so after E0 the second byte must be at least A0.
        unsigned lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) len = 2;
        else if (b == 0xE0) { len = 3; lo = 0xA0; }
        else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) len = 3;
        else if (b == 0xED) { len = 3; hi = 0x9F; }  // no surrogates
        else if (b == 0xF0) { len = 4; lo = 0x90; }
        else if (b >= 0xF1 && b <= 0xF3) len = 4;
        else if (b == 0xF4) { len = 4; hi = 0x8F; }  // nothing above U+10FFFF
        // No sequence starts with this byte: it is a stray continuation byte (80 to BF), C0, C1 or
        // above F4. It is replaced alone.
        if (len == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 1; k < len; ++k, ++j) {
            if (j >= n) { ok = false; break; }
            const auto c = static_cast<unsigned char>(s[j]);
            const unsigned min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
            if (c < min || c > max) { ok = false; break; }
        }
        if (ok) out.append(s.substr(i, j - i));
        else out += kReplacement;
        // After an error j stands on the byte that did not fit. That byte is looked at again, as
        // it may begin a good character.
        i = j;
    }
    return out;
}

// ---- life cycle -------------------------------------------------------------------------------

THttp::THttp() { Init(); }

THttp::THttp(const std::string& url) {
    Init();
    setURL(url);
}

THttp::~THttp() { Close(); }

// A non-empty iPostQuery is what makes a request a POST. OpenRequest asks this for the verb and
// SendRequest for the body, so iPostQuery should be set before OpenRequest and left alone until
// the send.
bool THttp::IsPost() const { return !iPostQuery.empty(); }

void THttp::Init() {
    // Closing first: clearing an open session's handle would leak it.
    Close();
    iAcceptTypes = "*/*";
    iAgent = "Pellamar over THTTP";
    iFileName.clear();
    iHostName.clear();
    iPort = 0;
    iPostQuery.clear();
    iProtokoll.clear();
    iUseCache = false;
    iInternalLastErrorMsg.clear();
    iIOT = iotPreconfig;
    iProxy.clear();
    iProxybyPass.clear();
    // For libcurl 0 means its built-in connect timeout here and no limit for the whole transfer
    // below; an iMaxBodySize of 0 lets a body of any size through.
    iConnectTimeoutMs = 0;
    iTimeoutMs = 0;
    iMaxBodySize = 0;
    LastError = 0;
}

// Runs one step: `body` answers 0 or an error code; nothing escapes as an exception.
template <class F> bool THttp::Step(const char* failText, F&& body) {
    std::int32_t err;
    try {
        err = body();
    } catch (...) {
        err = heInternal;
    }
    // Success clears LastError but leaves iInternalLastErrorMsg with the text of the last failure,
    // so LastError tells whether that text still applies.
    if (err == 0) {
        LastError = 0;
        return true;
    }
    LastError = err;
    iInternalLastErrorMsg = failText;
    return false;
}

// ---- properties -------------------------------------------------------------------------------

void THttp::setAcceptTypes(const std::string& v) {
    if (v == iAcceptTypes) return;
    // The Accept header is fixed in OpenRequest, so an open request would not show the new value;
    // it has to be opened again. Setting the same value leaves the request open.
    CloseRequest();
    iAcceptTypes = v;
}

void THttp::setAgent(const std::string& v) {
    if (v == iAgent) return;
    // Goes back further than the other setters: after a new agent name Open, Connect and
    // OpenRequest are all needed again.
    Close();
    iAgent = v;
}

void THttp::setFileName(const std::string& v) {
    if (v == iFileName) return;
    CloseRequest();
    iFileName = v;
}

void THttp::setHostName(const std::string& v) {
    std::string lower = Lower(v);
    if (lower == iHostName) return;
    // Connect checks the host name, so dropping the connection makes sure that a new name is
    // checked before a request uses it.
    Disconnect();
    iHostName = std::move(lower);
}

void THttp::setPort(std::uint16_t v) {
    if (v == iPort) return;
    Disconnect();
    iPort = v;
}

void THttp::setProtokoll(const std::string& v) {
    // Lower case, because ConnectPort and OpenRequest compare with "https" exactly.
    std::string lower = Lower(v);
    if (lower == iProtokoll) return;
    Disconnect();
    iProtokoll = std::move(lower);
}

void THttp::setUseCache(bool v) {
    if (v == iUseCache) return;
    CloseRequest();
    iUseCache = v;
}

std::uint16_t THttp::ConnectPort() const {
    // Port 0 stands for "not set" and gives 443 for https and 80 for anything else, an empty
    // protocol included.
    if (iPort != 0) return iPort;
    return iProtokoll == "https" ? 443 : 80;
}

bool THttp::SplitUrl(const std::string& url, std::string& protocol, std::string& host,
                     std::string& port, std::string& path) {
    protocol.clear();
    host.clear();
    port.clear();
    path.clear();
    std::string rest = url;
    if (std::size_t p = rest.find("://"); p != std::string::npos) {
        protocol = rest.substr(0, p);
        rest.erase(0, p + 3);
    }
    if (std::size_t p = rest.find('/'); p != std::string::npos) {
        host = rest.substr(0, p);
        path = rest.substr(p + 1);
    }
    if (std::size_t p = host.find(':'); p != std::string::npos) {
        port = host.substr(p + 1);
        host.erase(p);
    }
    return !host.empty() && !path.empty();
}

void THttp::setURL(const std::string& url) {
    std::string protocol, host, port, path;
    // A URL that cannot be split changes nothing, and an open request stays as it is.
    if (!SplitUrl(url, protocol, host, port, path)) return;
    setProtokoll(protocol);
    setHostName(host);
    // Only a whole number that fits a port counts; anything else leaves the port as it was.
    if (!port.empty() && port.size() <= 5 &&
        std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // At most five digits get here, so stoul cannot overflow; 70000 is then turned away by the
        // range test.
        const unsigned long value = std::stoul(port);
        if (value <= 65535) setPort(static_cast<std::uint16_t>(value));
    }
    setFileName(path);
}

std::string THttp::URL() const {
    // An empty host gives this text, not an empty string, so the result cannot be tested for
    // emptiness.
    if (iHostName.empty()) return "invalid hostname";
    std::string url;
    if (!iProtokoll.empty()) url = iProtokoll + "://";
    url += iHostName;
    if (iPort != 0) url += ":" + std::to_string(iPort);
    if (!iFileName.empty()) url += "/" + iFileName;
    return url;
}

// ---- session, connection, request -------------------------------------------------------------

bool THttp::Open() {
    return Step("THttp.Open fehlgeschlagen", [&]() -> std::int32_t {
        // Opening twice keeps the existing handle and the proxy settings taken with it.
        if (hSession) return 0;
        if (!GlobalInit()) return CURLE_FAILED_INIT;
        hSession = curl_easy_init();
        if (!hSession) return CURLE_FAILED_INIT;
        // OpenRequest reads these copies. A change to iIOT, iProxy or iProxybyPass therefore takes
        // effect after Close and a new Open.
        iSessionIOT = iIOT;
        iSessionProxy = iProxy;
        iSessionByPass = iProxybyPass;
        return 0;
    });
}

// libcurl opens the TCP connection when the request is performed, so this step settles where
// the requests go; a refused or unreachable server fails SendRequest.
bool THttp::Connect() {
    return Step("THttp.Connect fehlgeschlagen", [&]() -> std::int32_t {
        if (hConnect) return 0;
        if (!hSession) return heNoSession;
        // The name was put in lower case by setHostName; an empty one fails here as well.
        if (!IsPlainHost(iHostName)) return heBadHost;
        hConnect = true;
        return 0;
    });
}

bool THttp::OpenRequest() {
    // Closing first allows calling this again on an open request, for example to repeat it with
    // another iPostQuery.
    if (!CloseRequest()) return false;
    return Step("THttp.OpenRequest fehlgeschlagen", [&]() -> std::int32_t {
        if (!hConnect) return heNoConnection;
        CURL* h = Easy(hSession);
        // A fresh configuration; the handle keeps its live connections for reuse.
        curl_easy_reset(h);
        const bool secure = iProtokoll == "https";
        // Any protocol other than "https" is sent as http, and the port is written out even when
        // it is the usual one.
        const std::string url = std::string(secure ? "https" : "http") + "://" + iHostName + ":" +
                                std::to_string(ConnectPort()) + "/" + iFileName;
        // libcurl copies string options, so the local url may end with this block.
        CURLcode rc = curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        // After a first failure the remaining options are left out and its code is the one
        // reported. The option call is variadic, so numbers must be passed as long, hence the 1L
        // and 10L.
        auto set = [&](CURLoption o, auto v) {
            if (rc == CURLE_OK) rc = curl_easy_setopt(h, o, v);
        };
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects are followed like a browser does, but never from https down to http.
        set(CURLOPT_FOLLOWLOCATION, 1L);
        set(CURLOPT_MAXREDIRS, 10L);
        set(CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
        // An empty agent is not set, and libcurl then sends no User-Agent header.
        if (!iAgent.empty()) set(CURLOPT_USERAGENT, iAgent.c_str());
        // The empty proxy text switches proxies off, even those named in the environment. With
        // iotPreconfig neither branch runs and libcurl's own rules hold.
        if (iSessionIOT == iotDirect) {
            set(CURLOPT_PROXY, "");
        } else if (iSessionIOT == iotProxy) {
            // libcurl separates the hosts by commas, so "a;b c" becomes "a,b,c".
            std::string bypass = iSessionByPass;
            std::replace(bypass.begin(), bypass.end(), ';', ',');
            std::replace(bypass.begin(), bypass.end(), ' ', ',');
            set(CURLOPT_PROXY, iSessionProxy.c_str());
            set(CURLOPT_NOPROXY, bypass.c_str());
        }
        if (rc != CURLE_OK) return rc;

        // The verb stays fixed until the request is opened again; Perform goes by it, not by
        // iPostQuery.
        iVerb = IsPost() ? "POST" : "GET";
        // "Accept:" with nothing behind it sends no Accept header at all.
        iRequestHeaders = {"Accept: " + iAcceptTypes};
        if (iAcceptTypes.empty()) iRequestHeaders[0] = "Accept:";
        if (!iUseCache) {
            iRequestHeaders.push_back("Cache-Control: no-cache");
            iRequestHeaders.push_back("Pragma: no-cache");
        }
        // Set last, so a failed configuration leaves no open request and a send answers
        // heNoRequest.
        hRequest = true;
        return 0;
    });
}

void THttp::DropResponse() {
    iSent = false;
    iStatus = 0;
    iHeaderLines.clear();
    iBody.clear();
    // clear alone would keep the memory of a large body.
    iBody.shrink_to_fit();
    iReadPos = 0;
    // Both flags must be down before the next transfer, or Perform would blame it for the failure
    // of an earlier one.
    iBodyTooLarge = false;
    iCallbackFailed = false;
}

std::size_t THttp::OnBody(char* data, std::size_t size, std::size_t n, void* self) {
    auto* http = static_cast<THttp*>(self);
    const std::size_t bytes = size * n;
    // libcurl is C code and no exception may pass through it. An error is noted in a flag instead,
    // and returning fewer bytes than were given makes libcurl abort the transfer.
    try {
        // Counted as the data arrives, because a server need not announce a length. The limit
        // itself is allowed: with 8 bytes stored and a limit of 10, 2 more pass and 3 stop the
        // transfer.
        if (http->iMaxBodySize != 0 && http->iBody.size() + bytes > http->iMaxBodySize) {
            http->iBodyTooLarge = true;
            return 0;
        }
        http->iBody.append(data, bytes);
        return bytes;
    } catch (...) {
        http->iCallbackFailed = true;
        return 0;
    }
}

std::size_t THttp::OnHeader(char* data, std::size_t size, std::size_t n, void* self) {
    auto* http = static_cast<THttp*>(self);
    const std::size_t bytes = size * n;
    try {
        std::string line(data, bytes);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        // Every reply of a redirect chain starts anew with its status line.
        if (StartsWithNoCase(line, "HTTP/")) http->iHeaderLines.clear();
        // The blank line that ends the headers is dropped. After the clearing above, the status
        // line is entry 0, on which QueryInfo and FindHeader rely.
        if (!line.empty()) http->iHeaderLines.push_back(std::move(line));
        // The full count, not the length of the trimmed line; a smaller one would count as an
        // error.
        return bytes;
    } catch (...) {
        http->iCallbackFailed = true;
        return 0;
    }
}

// Performs the configured request with an optional body and receives the reply.
std::int32_t THttp::Perform(const std::string* body, const std::vector<std::string>& extraHeaders) {
    // Makes a repeated send on the same request start without the old reply.
    DropResponse();
    CURL* h = Easy(hSession);
    TSlist headers;
    for (const auto& s : iRequestHeaders)
        if (!headers.add(s)) return CURLE_OUT_OF_MEMORY;
    for (const auto& s : extraHeaders)
        if (!headers.add(s)) return CURLE_OUT_OF_MEMORY;
    // No waiting for "100 Continue" before a body.
    if (!headers.add("Expect:")) return CURLE_OUT_OF_MEMORY;

    CURLcode rc = curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);
    auto set = [&](CURLoption o, auto v) {
        if (rc == CURLE_OK) rc = curl_easy_setopt(h, o, v);
    };
    // With a body the verb is kept, as a custom one if it is not POST. The size is set before the
    // data because COPYPOSTFIELDS copies that many bytes; without it the copy would end at the
    // first zero byte.
    if (body) {
        if (iVerb == "POST") set(CURLOPT_POST, 1L);
        else set(CURLOPT_CUSTOMREQUEST, iVerb.c_str());
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        set(CURLOPT_COPYPOSTFIELDS, body->c_str());
    } else if (iVerb == "GET") {
        set(CURLOPT_HTTPGET, 1L);
    } else {
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        set(CURLOPT_COPYPOSTFIELDS, "");
    }
    set(CURLOPT_WRITEFUNCTION, &THttp::OnBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    set(CURLOPT_HEADERFUNCTION, &THttp::OnHeader);
    set(CURLOPT_HEADERDATA, static_cast<void*>(this));
    set(CURLOPT_CONNECTTIMEOUT_MS, iConnectTimeoutMs);
    set(CURLOPT_TIMEOUT_MS, iTimeoutMs);
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(iMaxBodySize));
    // Blocks until the reply is complete or the transfer fails; OnBody and OnHeader are called
    // from inside.
    if (rc == CURLE_OK) rc = curl_easy_perform(h);
    // The list dies with this function; the handle must not keep pointing at it.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));

    if (rc != CURLE_OK) {
        // The flags are read before DropResponse clears them. They come before rc because libcurl
        // reports a stopped callback just as a write error, which would hide the cause.
        const bool tooLarge = iBodyTooLarge || rc == CURLE_FILESIZE_EXCEEDED;
        const bool failed = iCallbackFailed;
        DropResponse();
        if (tooLarge) return heBodyTooLarge;
        if (failed) return heInternal;
        return rc;
    }
    // A status such as 404 or 500 is no error here: the exchange succeeded, and the caller learns
    // the number through QueryInfo.
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    iStatus = status;
    iSent = true;
    return 0;
}

bool THttp::SendRequest() {
    return Step("THttp.SendRequest fehlgeschlagen", [&]() -> std::int32_t {
        if (!hRequest) return heNoRequest;
        // Gives up a body begun with SendRequestEx; Write and EndRequest then answer
        // heNotStreaming.
        iStreaming = false;
        if (IsPost()) return Perform(&iPostQuery, {kFormHeader});
        return Perform(nullptr, {});
    });
}

bool THttp::SendRequestEx(const std::string& Header, std::uint64_t DataSize) {
    return Step("THttp.SendRequestEx fehlgeschlagen", [&]() -> std::int32_t {
        if (!hRequest) return heNoRequest;
        // Nothing is sent yet, but the old reply goes now, so Read and QueryInfo answer heNotSent
        // until EndRequest has succeeded.
        DropResponse();
        iStreamHeaders = HeaderLines(Header);
        // Without a type of its own the body goes out untyped, not as form data.
        const bool typed = std::any_of(iStreamHeaders.begin(), iStreamHeaders.end(),
                                       [](const std::string& s) { return StartsWithNoCase(s, "Content-Type:"); });
        if (!typed) iStreamHeaders.push_back("Content-Type:");
        iStreamSize = DataSize;
        iStreamBody.clear();
        iStreaming = true;
        return 0;
    });
}

bool THttp::Write(std::string_view s, std::uint64_t& BytesTotalWritten) {
    BytesTotalWritten = 0;
    return Step("THttp.Write fehlgeschlagen", [&]() -> std::int32_t {
        if (!iStreaming) return heNotStreaming;
        // All or nothing: with 10 bytes announced and 8 buffered, a piece of 3 is refused whole
        // and a piece of 2 still fits.
        if (iStreamBody.size() + s.size() > iStreamSize) return heTooMuchData;
        iStreamBody.append(s);
        BytesTotalWritten = s.size();
        return 0;
    });
}

bool THttp::Write(std::istream& sm, std::uint64_t& BytesTotalWritten, const TOnProgress& OnProgress) {
    BytesTotalWritten = 0;
    return Step("THttp.Write( Stream) fehlgeschlagen", [&]() -> std::int32_t {
        if (!iStreaming) return heNotStreaming;
        // An end-of-file state from earlier reading would make the seeks fail. The stream must be
        // seekable and is taken from its beginning, wherever it stood.
        sm.clear();
        sm.seekg(0, std::ios::end);
        const std::streamoff end = sm.tellg();
        sm.seekg(0, std::ios::beg);
        if (end < 0 || !sm) return heStream;
        const auto size = static_cast<std::uint64_t>(end);
        bool stop = false;
        if (OnProgress) OnProgress(*this, 0, size, stop);
        char buffer[kStreamChunk];
        while (!stop && BytesTotalWritten < size) {
            // The last piece is the rest: 2500 bytes go as 1025, 1025 and 450.
            const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(kStreamChunk, size - BytesTotalWritten));
            sm.read(buffer, static_cast<std::streamsize>(chunk));
            // The stream gave less than its measured size.
            if (static_cast<std::size_t>(sm.gcount()) != chunk) return heStream;
            if (iStreamBody.size() + chunk > iStreamSize) return heTooMuchData;
            iStreamBody.append(buffer, chunk);
            BytesTotalWritten += chunk;
            if (OnProgress) OnProgress(*this, BytesTotalWritten, size, stop);
        }
        // Pieces taken before a stop or an error stay in the buffer, and BytesTotalWritten tells
        // how much that was.
        return stop ? heStopped : 0;
    });
}

bool THttp::EndRequest() {
    return Step("THttp.EndRequest fehlgeschlagen", [&]() -> std::int32_t {
        if (!iStreaming) return heNotStreaming;
        // Cleared before the size test, so after a failure the body has to be begun again with
        // SendRequestEx.
        iStreaming = false;
        // A body shorter than announced would leave the server waiting for the rest.
        if (iStreamBody.size() != iStreamSize) return heIncompleteData;
        const std::string body = std::move(iStreamBody);
        // A moved-from string has no certain content, so it is emptied explicitly.
        iStreamBody.clear();
        return Perform(&body, iStreamHeaders);
    });
}

bool THttp::FindHeader(std::string_view name, std::string& value) const {
    // Starts behind the status line. If a header occurs more than once, the first one counts;
    // without a match value is left untouched.
    for (std::size_t i = 1; i < iHeaderLines.size(); ++i) {
        const std::string& line = iHeaderLines[i];
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || Lower(line.substr(0, colon)) != Lower(std::string(name))) continue;
        // Blanks and tabs around the value are cut: "Content-Type:  text/html " gives "text/html".
        std::size_t start = colon + 1;
        while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
        std::size_t stop = line.size();
        while (stop > start && (line[stop - 1] == ' ' || line[stop - 1] == '\t')) --stop;
        value = line.substr(start, stop - start);
        return true;
    }
    return false;
}

bool THttp::QueryInfo(std::string& response, std::uint32_t InfoLevel, std::uint32_t /*bufferSize*/) {
    response.clear();
    return Step("THttp.QueryInfo fehlgeschlagen", [&]() -> std::int32_t {
        if (!hRequest) return heNoRequest;
        if (!iSent) return heNotSent;
        const std::string status = iHeaderLines.empty() ? std::string() : iHeaderLines.front();
        // The two blanks part the status line: "HTTP/1.1 404 Not Found" gives the version
        // "HTTP/1.1" and the text "Not Found". Without a second blank there is no status text, and
        // asking for it fails.
        const std::size_t sp1 = status.find(' ');
        const std::size_t sp2 = sp1 == std::string::npos ? std::string::npos : status.find(' ', sp1 + 1);
        switch (InfoLevel) {
        case qiStatusCode: response = std::to_string(iStatus); return 0;
        case qiVersion:
            if (sp1 == std::string::npos) return heHeaderNotFound;
            response = status.substr(0, sp1);
            return 0;
        case qiStatusText:
            if (sp2 == std::string::npos) return heHeaderNotFound;
            response = status.substr(sp2 + 1);
            return 0;
        case qiRawHeadersCrLf:
            for (const auto& line : iHeaderLines) response += line + "\r\n";
            response += "\r\n";
            return 0;
        case qiContentType: return FindHeader("Content-Type", response) ? 0 : heHeaderNotFound;
        case qiContentLength: return FindHeader("Content-Length", response) ? 0 : heHeaderNotFound;
        case qiLocation: return FindHeader("Location", response) ? 0 : heHeaderNotFound;
        default: return heBadInfoLevel;
        }
    });
}

bool THttp::Read(std::string& response) {
    response.clear();
    return Step("THttp.Read fehlgeschlagen", [&]() -> std::int32_t {
        if (!hRequest) return heNoRequest;
        if (!iSent) return heNotSent;
        // Hands out what has not been read yet, so a second call succeeds with an empty text. The
        // stream version moves the same iReadPos, so this can also fetch the rest after a stopped
        // one.
        response.assign(iBody, iReadPos);
        iReadPos = iBody.size();
        return 0;
    });
}

bool THttp::Read(std::ostream& sm, std::uint64_t& BytesTotal, const TOnProgress& OnProgress) {
    // BytesTotal works both ways: the caller's value is just passed on to OnProgress as the
    // expected size, then it is replaced by the bytes written.
    const std::uint64_t expected = BytesTotal;
    BytesTotal = 0;
    std::uint64_t sum = 0;
    const bool ok = Step("THttp.Read( Stream) fehlgeschlagen", [&]() -> std::int32_t {
        if (!hRequest) return heNoRequest;
        if (!iSent) return heNotSent;
        sm.clear();
        sm.seekp(0, std::ios::beg);
        if (!sm) return heStream;
        bool stop = false;
        if (OnProgress) OnProgress(*this, 0, expected, stop);
        while (!stop && iReadPos < iBody.size()) {
            const std::size_t chunk = std::min(kStreamChunk, iBody.size() - iReadPos);
            sm.write(iBody.data() + iReadPos, static_cast<std::streamsize>(chunk));
            if (!sm) return heStream;
            // Moves on after a successful write, so a piece that failed is offered again by the
            // next Read.
            iReadPos += chunk;
            sum += chunk;
            if (OnProgress) OnProgress(*this, sum, expected, stop);
        }
        return stop ? heStopped : 0;
    });
    // After a stop or an error BytesTotal stays 0, although part of the body may have been
    // written.
    if (ok) BytesTotal = sum;
    return ok;
}

bool THttp::CloseRequest() {
    return Step("THttp.CloseRequest Fehlgeschlagen", [&]() -> std::int32_t {
        // Without an open request this succeeds and, through Step, sets LastError to 0, as does a
        // setter that calls it.
        if (!hRequest) return 0;
        DropResponse();
        iStreaming = false;
        iStreamHeaders.clear();
        iStreamBody.clear();
        iStreamSize = 0;
        iRequestHeaders.clear();
        iVerb.clear();
        hRequest = false;
        return 0;
    });
}

bool THttp::Disconnect() {
    if (!CloseRequest()) return false;
    return Step("THttp.Disconnect fehlgeschlagen", [&]() -> std::int32_t {
        // Just the flag: live network connections stay with the handle until Close.
        hConnect = false;
        return 0;
    });
}

bool THttp::Close() {
    if (!Disconnect()) return false;
    return Step("THttp.Close fehlgeschlagen", [&]() -> std::int32_t {
        if (hSession) curl_easy_cleanup(Easy(hSession));
        // Null marks the session as closed, so a second Close, such as the one in the destructor,
        // does not free the handle again.
        hSession = nullptr;
        return 0;
    });
}

// ---- one-call GET ------------------------------------------------------------------------------

bool THttpString::Get(std::string& response) {
    response.clear();
    // The chain stops at the first failure, which keeps its code in LastError. The request may
    // then stay open, and the next Get closes it in OpenRequest. After success the reply is gone,
    // so QueryInfo answers heNoRequest.
    return Open() && Connect() && OpenRequest() && SendRequest() && Read(response) && CloseRequest();
}

bool THttpString::GetUTF8(std::string& response) {
    // The body is decoded whole, so a character split between two network chunks stays intact.
    std::string raw;
    const bool ok = Get(raw);
    // A failed transfer gives an empty text, not a part of the body.
    response = ok ? SanitizeUtf8(raw) : std::string();
    return ok;
}

}  // namespace vexo
