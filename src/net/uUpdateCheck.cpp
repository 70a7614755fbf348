// The update check on top of the HTTP client.
#include "uUpdateCheck.h"

#include "uHttp.h"

#include <string_view>

#ifndef BB_UPDATE_HOST
#define BB_UPDATE_HOST ""
#endif

namespace vexo {

namespace {

// Blanks and control characters count as blank, at both ends.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// The endpoint answers with a version number: one short line of printable text. Anything else
// (binary data, a page of text) is no announcement, whatever it differs from.
bool LooksLikeVersion(std::string_view s) {
    constexpr size_t kMaxVersionLength = 64;
    if (s.empty() || s.size() > kMaxVersionLength) return false;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < ' ' || c > '~') return false;
    }
    return true;
}

}  // namespace

std::string DefaultUpdateHost() { return BB_UPDATE_HOST; }

std::string UpdateUrl(const std::string& host) {
    std::string base(Trim(host));
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (base.empty()) return {};
    if (base.find("://") == std::string::npos) base = "https://" + base;
    return base + "/version.php";
}

bool IsNewVersionAnnounced(const std::string& url, const std::string& version,
                           const TUpdateBounds& bounds) {
    if (url.empty() || version.empty()) return false;
    try {
        THttpString http;
        http.setURL(url);
        http.setConnectTimeout(bounds.ConnectTimeoutMs);
        http.setTimeout(bounds.TimeoutMs);
        http.setMaxBodySize(bounds.MaxBodySize);
        std::string status, reply;
        if (!(http.Open() && http.Connect() && http.OpenRequest() && http.SendRequest())) return false;
        // An error page, whatever it says, is no version text.
        if (!http.QueryInfo(status, qiStatusCode) || status.size() != 3 || status[0] != '2') return false;
        if (!http.Read(reply)) return false;
        // An HTML page never counts, nor does a reply that holds nothing but blanks.
        if (reply.empty() || reply.front() == '<') return false;
        const std::string_view announced = Trim(reply);
        return LooksLikeVersion(announced) && announced != version;
    } catch (...) {
        return false;
    }
}

}  // namespace vexo
