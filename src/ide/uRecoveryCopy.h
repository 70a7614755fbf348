// The recovery copy of the editor's unsaved text: written atomically into the user's data folder, so
// that a crash or a killed process costs the learner seconds of typing, not the last hour.
// Toolkit-free (files and POSIX locks only).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One copy as it lies in the folder.
struct TRecoveredText {
    std::string copyPath;        // the copy itself
    std::string fileName;        // the file the text belongs to; empty for a text never saved
    std::string caption;         // the name the window showed for the text
    std::int64_t writtenAt = 0;  // seconds since 1970 (UTC)
    std::string text;            // UTF-8, lines separated by "\n"
};

// Each window that writes a copy owns a name of its own in the folder, held by a lock on a file
// beside it for as long as the process lives: two windows never write the same copy, and a copy
// whose lock nobody holds is one whose window ended without removing it, which is what a crash
// leaves behind.
class TRecoveryCopy {
public:
    explicit TRecoveryCopy(std::string folder);
    // A normal end: this window's copy and its lock go.
    ~TRecoveryCopy();
    TRecoveryCopy(const TRecoveryCopy&) = delete;
    TRecoveryCopy& operator=(const TRecoveryCopy&) = delete;

    const std::string& Folder() const { return folder; }
    // This window's copy; empty until the first Write.
    const std::string& CopyPath() const { return copyPath; }

    // Replaces this window's copy by a new one (a temporary file renamed over it, so a copy is
    // always whole); false with a German reason, and the copy before stays as it was.
    bool Write(const std::string& fileName, const std::string& caption, const std::string& text, std::string& error,
               std::int64_t writtenAt = Now());
    // The text is saved or no longer modified: the copy goes (the name stays this window's).
    void Remove();

    // The copies of windows that ended without removing theirs, newest first. Each is claimed by
    // this window until Discard, so that another window starting now does not offer it too. A copy
    // older than its file (the file was saved after it) is dropped on the way; a copy that cannot be
    // read is left where it lies.
    std::vector<TRecoveredText> FindLeftOver();
    // Removes a left-over copy once it was offered, whether it was taken or declined.
    void Discard(const TRecoveredText& copy);

    static std::int64_t Now();
    // The copy's bytes, and reading them back (false for anything else).
    static std::string Format(const TRecoveredText& copy);
    static bool Parse(const std::string& bytes, TRecoveredText& copy);

private:
    bool claimName(std::string& error);
    void release(int& fd, const std::string& lockPath, bool removeFiles);

    std::string folder;
    std::string name;  // this window's name in the folder, once claimed
    std::string copyPath;
    int lockFd = -1;
    // Left-over copies claimed by this window: their lock file and its descriptor.
    std::map<std::string, int> claimed;
};
