// The recovery copy: naming per window, atomic writing, finding what a crash left behind.
#include "uRecoveryCopy.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Saves a window's unsaved text to a copy on disk and finds the copies of windows that ended
// without removing theirs. The first Write claims a name by creating and locking a lock file; each
// Write then fills a temporary file and renames it over the copy. FindLeftOver tries the locks of
// other windows: one that can be taken belongs to a window that is gone, and it is held in
// `claimed` until Discard. Copies are found only through their lock files, so a copy has to be
// removed before its lock file.
const char* const kHeader = "BrixelBuilder Wiederherstellung 1";
const char* const kCopySuffix = ".kopie";
const char* const kLockSuffix = ".sperre";
const char* const kTempSuffix = ".neu";

std::string reasonOf(int err)
{
    switch (err) {
    case EACCES:
    case EPERM: return "keine Schreibrechte";
    case EROFS: return "der Datenträger ist schreibgeschützt";
    case ENOSPC:
    case EDQUOT: return "kein Platz mehr auf dem Datenträger";
    case ENOTDIR:
    case ENOENT:
    case EEXIST: return "der Ordner lässt sich nicht anlegen";
    default: return "Systemfehler " + std::to_string(err);
    }
}

// Header values on one line each.
std::string escape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        // The backslash is escaped as well, so that a backslash followed by an n in a path does
        // not come back as a line break.
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

std::string unescape(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        // Any character but n and r stands for itself, which turns a doubled backslash back into
        // one.
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

// Loops because write may take only part of the bytes. On false, errno holds the reason, which
// Write turns into its message.
bool writeAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so one is supplied; otherwise the message would be
            // built from a stale value.
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The lock is taken without waiting: held means its window is alive.
int lockFile(const std::string& path, int flags)
{
    // Read-only: flock needs no more, and a file open for writing would keep its disk from being
    // remounted read-only.
    const int fd = ::open(path.c_str(), flags | O_RDONLY | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        // close may change errno, and claimName tells a taken name (EEXIST) from a real failure by
        // it.
        errno = err;
        return -1;
    }
    // The lock lasts as long as this descriptor is open, so the caller has to keep it. The system
    // closes it when the process dies, however that happens.
    return fd;
}

}  // namespace

TRecoveryCopy::TRecoveryCopy(std::string folder_) : folder(std::move(folder_)) {}

TRecoveryCopy::~TRecoveryCopy()
{
    // The copy goes while the lock is still held, so no other window can claim it in between.
    Remove();
    release(lockFd, name.empty() ? std::string() : (fs::path(folder) / (name + kLockSuffix)).string(), true);
    // Copies claimed but not yet answered stay for the next start.
    for (auto& [lockPath, fd] : claimed) release(fd, lockPath, false);
}

std::int64_t TRecoveryCopy::Now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string TRecoveryCopy::Format(const TRecoveredText& c)
{
    // The text comes last and unescaped: after the blank line everything up to the end belongs to
    // it, line breaks included.
    return std::string(kHeader) + "\ndatei: " + escape(c.fileName) + "\ntitel: " + escape(c.caption) +
           "\nzeit: " + std::to_string(c.writtenAt) + "\n\n" + c.text;
}

// Expects the header lines in exactly the order Format writes them. It does not set copyPath, and
// after false `c` may be partly changed.
bool TRecoveryCopy::Parse(const std::string& bytes, TRecoveredText& c)
{
    std::size_t pos = 0;
    auto line = [&](std::string& out) {
        const std::size_t end = bytes.find('\n', pos);
        if (end == std::string::npos) return false;
        out = bytes.substr(pos, end - pos);
        pos = end + 1;
        return true;
    };
    auto field = [&](const char* key, std::string& value) {
        std::string l;
        const std::string prefix = std::string(key) + ": ";
        if (!line(l) || l.rfind(prefix, 0) != 0) return false;
        value = l.substr(prefix.size());
        return true;
    };
    std::string head, file, caption, time, blank;
    if (!line(head) || head != kHeader || !field("datei", file) || !field("titel", caption) || !field("zeit", time) ||
        !line(blank) || !blank.empty())
        return false;
    try {
        std::size_t used = 0;
        c.writtenAt = std::stoll(time, &used);
        // stoll stops at the first character that is no digit: "12x" gives 12 with `used` 2 of 3,
        // and is refused.
        if (used != time.size()) return false;
    } catch (...) {
        return false;
    }
    c.fileName = unescape(file);
    c.caption = unescape(caption);
    c.text = bytes.substr(pos);
    return true;
}

bool TRecoveryCopy::claimName(std::string& error)
{
    // A name once claimed serves all later writes.
    if (lockFd >= 0) return true;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        error = reasonOf(ec.value());
        return false;
    }
    // A name another window holds, or one a crashed window left (to be offered, not reused), is
    // passed over.
    const std::string base = "fenster-" + std::to_string(::getpid()) + "-";
    for (int n = 0; n < 1000; ++n) {
        const std::string candidate = base + std::to_string(n);
        const std::string lockPath = (fs::path(folder) / (candidate + kLockSuffix)).string();
        const int fd = lockFile(lockPath, O_CREAT | O_EXCL);
        if (fd >= 0) {
            lockFd = fd;
            name = candidate;
            copyPath = (fs::path(folder) / (candidate + kCopySuffix)).string();
            return true;
        }
        // Only a taken name is worth another number; any other error would meet the next candidate
        // too.
        if (errno != EEXIST) {
            error = reasonOf(errno);
            return false;
        }
    }
    error = reasonOf(EEXIST);
    return false;
}

bool TRecoveryCopy::Write(const std::string& fileName, const std::string& caption, const std::string& text,
                          std::string& error, std::int64_t writtenAt)
{
    std::string reason;
    if (!claimName(reason)) {
        error = "Die Wiederherstellungskopie lässt sich nicht schreiben (" + folder + "): " + reason + ".";
        return false;
    }
    // In the same folder as the copy, because rename replaces a file in one step only within one
    // file system.
    const std::string temp = (fs::path(folder) / (name + kTempSuffix)).string();
    const std::string bytes = Format({copyPath, fileName, caption, writtenAt, text});
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // The bytes must be on the disk before the rename, or a power failure could leave the copy's
    // name on incomplete contents.
    bool ok = fd >= 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    int err = errno;
    // An error from close counts only when nothing failed before, so that `err` keeps the first
    // cause.
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(temp.c_str(), copyPath.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        error = "Die Wiederherstellungskopie lässt sich nicht schreiben (" + folder + "): " + reasonOf(err) + ".";
    }
    return ok;
}

void TRecoveryCopy::Remove()
{
    if (!copyPath.empty()) ::unlink(copyPath.c_str());
}

void TRecoveryCopy::release(int& fd, const std::string& lockPath, bool removeFiles)
{
    if (fd < 0) return;
    if (removeFiles) {
        // The lock file goes while it is still held, so nobody takes a name that is on its way out.
        const std::string stem = lockPath.substr(0, lockPath.size() - std::string(kLockSuffix).size());
        ::unlink((stem + kTempSuffix).c_str());
        ::unlink(lockPath.c_str());
    }
    ::close(fd);
    // Marks the descriptor as released, so a second call does nothing.
    fd = -1;
}

std::vector<TRecoveredText> TRecoveryCopy::FindLeftOver()
{
    std::vector<TRecoveredText> found;
    std::error_code ec;
    // A folder that does not exist sets `ec`, and the result is simply empty.
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path lockPath = it->path();
        if (lockPath.extension() != kLockSuffix || lockPath.stem() == name || claimed.count(lockPath.string()))
            continue;
        const int fd = lockFile(lockPath.string(), 0);
        if (fd < 0) continue;  // its window is alive, or the file is not ours to lock
        fs::path copy = lockPath;
        copy.replace_extension(kCopySuffix);
        std::ifstream in(copy, std::ios::binary);
        if (!in) {
            // A window that ended before it wrote anything, or whose copy was removed.
            int owned = fd;
            release(owned, lockPath.string(), true);
            continue;
        }
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        TRecoveredText c;
        if (!Parse(bytes, c)) {
            ::close(fd);
            continue;
        }
        c.copyPath = copy.string();
        // Entered before the age check, because Discard releases only locks it finds in `claimed`.
        claimed[lockPath.string()] = fd;
        struct stat st {};
        // Both are whole seconds, and a tie keeps the copy: written at 1000, it is offered with a
        // file time of 1000 and dropped with 1001.
        if (!c.fileName.empty() && ::stat(c.fileName.c_str(), &st) == 0 && st.st_mtime > c.writtenAt) {
            Discard(c);  // saved after the copy was written: the file has the newer text
            continue;
        }
        found.push_back(std::move(c));
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const TRecoveredText& a, const TRecoveredText& b) { return a.writtenAt > b.writtenAt; });
    return found;
}

void TRecoveryCopy::Discard(const TRecoveredText& c)
{
    ::unlink(c.copyPath.c_str());
    fs::path lockPath = c.copyPath;
    lockPath.replace_extension(kLockSuffix);
    const auto it = claimed.find(lockPath.string());
    if (it == claimed.end()) return;
    // Release comes before erase, since both arguments refer into the map entry.
    release(it->second, it->first, true);
    claimed.erase(it);
}
