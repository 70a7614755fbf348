// Fuzz target: the settings file. Any bytes parse; every read the IDE does gives a value; what the
// IDE writes back (to memory and to a real file) reads back the same at the next start.
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "uIniFile.h"

namespace {

// Section "main": what the window reads at its first show, with the defaults it hands over (a
// current size or visibility stands in for the ones taken from the window).
struct TMainKey {
    const char* key;
    int def;
};
const TMainKey kMainKeys[] = {
    {"left", 0},          {"top", 0},           {"width", 900},        {"height", 700},
    {"state", 0},         {"panelleft", 250},   {"panelmodule", 120},  {"panelmessages", 150},
    {"showtoolbar", 1},   {"paste", 100},       {"showprogrambar", 1}, {"search4update", 1},
};
const char* const kEditorKeys[] = {
    "AltSetsColumnMode", "AutoIndent",       "AutoSizeMaxScrollWidth", "DisableScrollArrows",
    "DragDropEditing",   "DropFiles",        "EnhanceHomeKey",         "EnhanceEndKey",
    "GroupUndo",         "HalfPageScroll",   "HideShowScrollbars",     "KeepCaretX",
    "NoCaret",           "NoSelection",      "RightMouseMovesCursor",  "ScrollByOneLess",
    "ScrollHintFollows", "ScrollPastEof",    "ScrollPastEol",          "ShowScrollHint",
    "ShowSpecialChars",  "SmartTabDelete",   "SmartTabs",              "SpecialLineDefaultFg",
    "TabIndent",         "TabsToSpaces",     "TrimTrailingSpaces",
};

struct TReading {
    std::vector<int> ints;
    std::vector<bool> bools;
    std::vector<QString> strings;
    bool operator==(const TReading&) const = default;
};

TReading ReadAll(const TIniFile& ini) {
    TReading r;
    for (const TMainKey& k : kMainKeys) {
        const int v = ini.ReadInteger("main", k.key, k.def);
        // A value that is there and a number does not depend on the default.
        int parsed = 0;
        if (ini.ValueExists("main", k.key) && ParseIniInteger(ini.ReadString("main", k.key, ""), parsed) &&
            (ini.ReadInteger("main", k.key, k.def + 1) != v || parsed != v))
            std::abort();
        r.ints.push_back(v);
        r.bools.push_back(ini.ReadBool("main", k.key, k.def != 0));
        r.strings.push_back(ini.ReadString("main", k.key, "-"));
    }
    // Never written by the window: where the update check and the web site point.
    for (const char* k : {"updatehost", "infourl"}) {
        r.bools.push_back(ini.ValueExists("main", k));
        r.strings.push_back(ini.ReadString("main", k, "-"));
    }
    for (const char* k : kEditorKeys) {
        r.bools.push_back(ini.ReadBool("editor", k, true));
        r.strings.push_back(ini.ReadString("editor", k, "-"));
    }
    for (const QString& s : r.strings)
        if (s.contains('\n') || s.contains('\r')) std::abort();
    return r;
}

QString ScratchFile() {
    static const QString path = [] {
        const QString dir = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        return dir + QStringLiteral("/fuzz-settings-%1.ini").arg(getpid());
    }();
    static const bool removedAtExit = (std::atexit([] { QFile::remove(path); }) == 0);
    (void)removedAtExit;
    return path;
}

// A broken promise of the reader: a finding.
void Fail(const QByteArray&) {
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Qt's warnings (a file without a name cannot be opened) would flood the fuzzer's output.
    static const bool quiet = (qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {}), true);
    (void)quiet;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    TIniFile ini{QString()};
    ini.Parse(bytes);
    const TReading first = ReadAll(ini);

    // The text as written parses to the same readings, and writing it again changes nothing more.
    const QString text = ini.Text();
    TIniFile again{QString()};
    again.Parse(text.toUtf8());
    if (ReadAll(again) != first) return Fail(bytes), 0;
    TIniFile third{QString()};
    third.Parse(again.Text().toUtf8());
    if (third.Text() != again.Text()) return Fail(bytes), 0;

    // Without a file name a write fails, yet the value is kept.
    for (const char* k : kEditorKeys) {
        if (ini.WriteBool("editor", k, k[0] == 'S')) std::abort();
        if (ini.ReadBool("editor", k, k[0] != 'S') != (k[0] == 'S')) std::abort();
    }

    // The window's life: the file as the learner left it is read, the window writes section "main"
    // back when it closes (all keys but "search4update"), and the next start reads the same.
    const QString path = ScratchFile();
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        f.write(bytes);
    }
    TIniFile onDisk(path);
    const TReading before = ReadAll(onDisk);
    if (before != first) std::abort();
    for (std::size_t i = 0; i < std::size(kMainKeys); ++i) {
        if (QString(kMainKeys[i].key) == "search4update") continue;
        if (!onDisk.WriteInteger("main", kMainKeys[i].key, before.ints[i] ^ 1)) std::abort();
    }
    const TIniFile next(path);
    for (std::size_t i = 0; i < std::size(kMainKeys); ++i) {
        const int expected = QString(kMainKeys[i].key) == "search4update" ? before.ints[i] : (before.ints[i] ^ 1);
        if (next.ReadInteger("main", kMainKeys[i].key, kMainKeys[i].def) != expected) return Fail(bytes), 0;
    }
    if (next.Text() != onDisk.Text()) return Fail(bytes), 0;
    return 0;
}
