// TIniFile: the settings file (sections in brackets, one key=value per line) and where the IDE
// keeps its files: the settings, the "Code" folder and the debug code.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class TIniFile {
public:
    // Reads the file once; a missing or unreadable file is an empty one.
    explicit TIniFile(const QString& fileName);

    QString FileName() const { return fileName; }

    // Whole numbers in decimal, or hexadecimal after "0x" or "$"; anything else (missing, empty,
    // not a number, out of range) gives the default.
    int ReadInteger(const QString& section, const QString& key, int def) const;
    // A number, where any value other than 0 is true.
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    bool ValueExists(const QString& section, const QString& key) const;

    // Each write goes to disk at once (replacing the file as a whole, so a failed write leaves the
    // old file). False when the file cannot be written; the value is kept in memory regardless.
    bool WriteInteger(const QString& section, const QString& key, int value);
    bool WriteBool(const QString& section, const QString& key, bool value);
    bool WriteString(const QString& section, const QString& key, const QString& value);

    // The file's text as it would be written.
    QString Text() const;
    // Replaces the content by a parsed text (what the constructor does with the file's bytes).
    void Parse(const QByteArray& bytes);

private:
    struct TEntry {
        QString key;    // empty for a comment or any other line kept as it stands
        QString value;  // the value, or the whole line for kept lines
    };
    struct TSection {
        QString name;
        std::vector<TEntry> entries;
    };
    const TEntry* find(const QString& section, const QString& key) const;
    bool write(const QString& section, const QString& key, const QString& value);

    QString fileName;
    // Lines before the first section header are kept in a section without a name.
    std::vector<TSection> sections;
};

// Parses a settings integer: decimal, "0x…" or "$…" hexadecimal, surrounding blanks allowed.
bool ParseIniInteger(const QString& text, int& value);

// The folder the IDE counts as its own: the executable's folder, or the one set for tests.
QString AppFolder();
// Lets tests stand a temporary folder in for the executable's folder (empty: the real one).
void SetAppFolderForTests(const QString& folder);
// The executable's base name ("brixelbuilder"), for the settings file's name.
QString AppBaseName();

// Whether the IDE runs as a portable copy: its folder is writable and is no installation's "bin"
// (one with "../share/brixelbuilder"), so settings and files live next to the executable.
// Otherwise they live in the user's configuration folder.
bool IsPortable();
// The settings file: "<folder>/<base name>.ini" by the rule above.
QString SettingsFilePath();
// The folder for the learner's programs, where the open and save dialogs start: "Code" next to a
// portable copy; for an installed copy "BrixelBuilder" in the user's documents folder.
QString CodeFolder();
// The shipped examples: "Code" next to the executable when it holds any, else the shared data
// folder of an installation ("<prefix>/share/brixelbuilder/Code").
QString ExamplesFolder();
// "debugcode.vc" by the same rule as the settings file.
QString DebugCodePath();
// Where the recovery copies of unsaved texts go: the user's data folder, or the one set for tests.
QString RecoveryFolder();
void SetRecoveryFolderForTests(const QString& folder);
