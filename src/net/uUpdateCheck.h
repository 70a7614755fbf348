// The update check: asks the update endpoint for the newest version text and compares it.
#pragma once

#include <cstdint>
#include <string>

namespace vexo {

// Limits of one check, so that a slow or hostile server cannot hold up the start.
struct TUpdateBounds {
    long ConnectTimeoutMs = 5000;
    long TimeoutMs = 10000;
    std::uint64_t MaxBodySize = 64 * 1024;
};

// The build's update host (empty: no check); the settings file may name another.
std::string DefaultUpdateHost();

// The endpoint's address for a host ("name", "name:port", optionally with "http://" or
// "https://" in front); empty for an empty host. A bare host is asked over https.
std::string UpdateUrl(const std::string& host);

// True when the endpoint at `url` announces a version other than `version`. Skipped (false) when
// either is empty; any failure, an unsuccessful status or an HTML reply announces nothing.
bool IsNewVersionAnnounced(const std::string& url, const std::string& version,
                           const TUpdateBounds& bounds = {});

}  // namespace vexo
