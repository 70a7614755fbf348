// HTTP client: one exchange at a time over a session that keeps its connection, on libcurl.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace vexo {

class THttp;

// Progress of a stream transfer: bytes so far, the expected total; setting `stop` ends the transfer
// (the step then fails).
using TOnProgress =
    std::function<void(THttp& Sender, std::uint64_t step, std::uint64_t max, bool& stop)>;

// What QueryInfo can answer, numbered as HTTP request libraries commonly number them.
enum THttpInfo : std::uint32_t {
    qiContentType = 1,
    qiContentLength = 5,
    qiVersion = 18,
    qiStatusCode = 19,
    qiStatusText = 20,
    qiRawHeadersCrLf = 22,
    qiLocation = 33,
};

// Access types for `IOT`.
enum THttpAccess : std::int32_t {
    iotPreconfig = 0,  // the system's settings (proxy from the environment)
    iotDirect = 1,     // never a proxy
    iotProxy = 3,      // `Proxy`, bypassed for the hosts in `ProxyByPass`
};

// Error codes of the client's own next to libcurl's (whose codes stay far below these).
enum THttpError : std::int32_t {
    heNoSession = 1000,
    heNoConnection,
    heNoRequest,
    heNotSent,
    heBadHost,
    heHeaderNotFound,
    heBadInfoLevel,
    heBodyTooLarge,
    heStopped,
    heStream,
    heNotStreaming,
    heTooMuchData,
    heIncompleteData,
    heInternal,
};

// The German message for a code in LastError; empty for 0 and for codes nobody knows.
std::string HttpErrorText(std::int32_t code);

// Replaces every ill-formed UTF-8 sequence by U+FFFD (one per maximal ill-formed part).
std::string SanitizeUtf8(std::string_view bytes);

class THttp {
public:
    THttp();
    explicit THttp(const std::string& url);
    virtual ~THttp();
    THttp(const THttp&) = delete;
    THttp& operator=(const THttp&) = delete;

    // True when `PostQuery` is not empty.
    virtual bool IsPost() const;
    // Closes what is open and sets every property to its default.
    virtual void Init();

    // ---- the steps: each answers true or false, sets LastError, never throws ------------------

    bool Open();
    bool Connect();
    bool OpenRequest();
    bool SendRequest();
    // Starts a request whose body follows through Write; `DataSize` bytes are announced.
    bool SendRequestEx(const std::string& Header, std::uint64_t DataSize);
    bool Write(std::string_view s, std::uint64_t& BytesTotalWritten);
    bool Write(std::istream& sm, std::uint64_t& BytesTotalWritten, const TOnProgress& OnProgress = {});
    // Sends what SendRequestEx and Write prepared and receives the reply.
    bool EndRequest();
    // The answer always comes whole: a buffer that is too small is retried with the needed size.
    bool QueryInfo(std::string& response, std::uint32_t InfoLevel, std::uint32_t bufferSize = 1024);
    // Hands out the body received and not yet read.
    bool Read(std::string& response);
    // `BytesTotal` goes in as the expected size (for OnProgress) and comes out as the byte count.
    bool Read(std::ostream& sm, std::uint64_t& BytesTotal, const TOnProgress& OnProgress = {});
    bool CloseRequest();
    bool Disconnect();
    bool Close();

    std::string LastErrorMsg() const { return HttpErrorText(LastError); }
    const std::string& InternalLastErrorMsg() const { return iInternalLastErrorMsg; }

    // ---- properties; setters close what a change invalidates -----------------------------------

    const std::string& AcceptTypes() const { return iAcceptTypes; }
    void setAcceptTypes(const std::string& v);
    const std::string& Agent() const { return iAgent; }
    void setAgent(const std::string& v);
    const std::string& FileName() const { return iFileName; }
    void setFileName(const std::string& v);
    const std::string& HostName() const { return iHostName; }
    void setHostName(const std::string& v);
    std::uint16_t Port() const { return iPort; }
    void setPort(std::uint16_t v);
    const std::string& PostQuery() const { return iPostQuery; }
    void setPostQuery(const std::string& v) { iPostQuery = v; }
    const std::string& Protokoll() const { return iProtokoll; }
    void setProtokoll(const std::string& v);
    bool UseCache() const { return iUseCache; }
    void setUseCache(bool v);
    // Access type, proxy and bypass list take effect at the next Open.
    std::int32_t IOT() const { return iIOT; }
    void setIOT(std::int32_t v) { iIOT = v; }
    const std::string& Proxy() const { return iProxy; }
    void setProxy(const std::string& v) { iProxy = v; }
    const std::string& ProxyByPass() const { return iProxybyPass; }
    void setProxyByPass(const std::string& v) { iProxybyPass = v; }

    std::string URL() const;
    void setURL(const std::string& url);

    // Bounds of a transfer, applied when it starts; 0 means none (the library's default for the
    // connect time).
    long ConnectTimeout() const { return iConnectTimeoutMs; }
    void setConnectTimeout(long ms) { iConnectTimeoutMs = ms; }
    long Timeout() const { return iTimeoutMs; }
    void setTimeout(long ms) { iTimeoutMs = ms; }
    std::uint64_t MaxBodySize() const { return iMaxBodySize; }
    void setMaxBodySize(std::uint64_t bytes) { iMaxBodySize = bytes; }

    // What is open right now.
    bool IsOpen() const { return hSession != nullptr; }
    bool IsConnected() const { return hConnect; }
    bool HasRequest() const { return hRequest; }
    // The port Connect uses: `Port`, or the protocol's default when it is 0.
    std::uint16_t ConnectPort() const;

    // Splits protocol, host, port text and path (without the leading "/"); false unless both
    // host and path are non-empty.
    static bool SplitUrl(const std::string& url, std::string& protocol, std::string& host,
                         std::string& port, std::string& path);

    // 0 after each successful step, the error code after a failed one.
    std::int32_t LastError = 0;

private:
    template <class F> bool Step(const char* failText, F&& body);
    std::int32_t Perform(const std::string* body, const std::vector<std::string>& extraHeaders);
    void DropResponse();
    static std::size_t OnBody(char* data, std::size_t size, std::size_t n, void* self);
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t n, void* self);
    bool FindHeader(std::string_view name, std::string& value) const;

    void* hSession = nullptr;  // the easy handle
    bool hConnect = false;
    bool hRequest = false;

    std::string iAcceptTypes;
    std::string iAgent;
    std::string iFileName;
    std::string iHostName;
    std::uint16_t iPort = 0;
    std::string iPostQuery;
    std::string iProtokoll;
    bool iUseCache = false;
    std::string iInternalLastErrorMsg;
    std::int32_t iIOT = iotPreconfig;
    std::string iProxy;
    std::string iProxybyPass;
    long iConnectTimeoutMs = 0;
    long iTimeoutMs = 0;
    std::uint64_t iMaxBodySize = 0;

    // Taken at Open: a session keeps the settings it was opened with.
    std::int32_t iSessionIOT = iotPreconfig;
    std::string iSessionProxy;
    std::string iSessionByPass;

    // The request as OpenRequest configured it.
    std::string iVerb;
    std::vector<std::string> iRequestHeaders;

    // A body announced by SendRequestEx and collected by Write.
    bool iStreaming = false;
    std::vector<std::string> iStreamHeaders;
    std::uint64_t iStreamSize = 0;
    std::string iStreamBody;

    // The reply of the request.
    bool iSent = false;
    long iStatus = 0;
    std::vector<std::string> iHeaderLines;  // status line first, without line breaks
    std::string iBody;
    std::size_t iReadPos = 0;
    bool iBodyTooLarge = false;
    bool iCallbackFailed = false;
};

// Adds the one-call GET.
class THttpString : public THttp {
public:
    using THttp::THttp;
    // Open, Connect, OpenRequest, SendRequest, Read, CloseRequest; the session and connection
    // stay open. The body comes as the bytes received.
    bool Get(std::string& response);
    // The same, with the body checked as UTF-8 (ill-formed sequences replaced).
    bool GetUTF8(std::string& response);
};

}  // namespace vexo
