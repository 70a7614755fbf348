// TIniFile and the IDE's file locations.
#include "uIniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {
QString gAppFolderForTests;
QString gRecoveryFolderForTests;

// Windows profile files compare section and key names without regard to case.
bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
}  // namespace

TIniFile::TIniFile(const QString& name) : fileName(name)
{
    if (fileName.isEmpty())
        return;
    QFile f(fileName);
    // A settings file is small; a huge one is not ours and is read as empty.
    constexpr qint64 kMaxBytes = 1 << 20;
    if (f.open(QIODevice::ReadOnly) && f.size() <= kMaxBytes)
        Parse(f.read(kMaxBytes));
}

void TIniFile::Parse(const QByteArray& bytes)
{
    sections.clear();
    sections.push_back({QString(), {}});
    QString text = QString::fromUtf8(bytes);
    // Byte-order marks in front of the first line are all dropped: one left there would hide the
    // first line's meaning now, but be dropped on the next read and give it a new one.
    while (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    const QStringList lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString& raw = lines[i];
        // The split leaves one empty piece after a final line break.
        if (i == lines.size() - 1 && raw.isEmpty())
            break;
        const QString line = raw.trimmed();
        if (line.startsWith('[')) {
            // A header without a name ("[]") would not be written back and its keys would join the
            // section before it on the next read: it is kept as a line like any other.
            const int close = line.indexOf(']');
            const QString name = close > 0 ? line.mid(1, close - 1).trimmed() : QString();
            if (!name.isEmpty()) {
                sections.push_back({name, {}});
                continue;
            }
        }
        const int eq = line.indexOf('=');
        if (eq > 0 && !line.startsWith(';')) {
            const QString key = line.left(eq).trimmed();
            if (!key.isEmpty()) {
                sections.back().entries.push_back({key, line.mid(eq + 1).trimmed()});
                continue;
            }
        }
        sections.back().entries.push_back({QString(), raw});
    }
}

const TIniFile::TEntry* TIniFile::find(const QString& section, const QString& key) const
{
    for (const TSection& s : sections) {
        if (!sameName(s.name, section) || s.name.isEmpty())
            continue;
        for (const TEntry& e : s.entries)
            if (!e.key.isEmpty() && sameName(e.key, key))
                return &e;
    }
    return nullptr;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const
{
    return find(section, key) != nullptr;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    const TEntry* e = find(section, key);
    return e ? e->value : def;
}

bool ParseIniInteger(const QString& text, int& value)
{
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith('-')) {
        negative = true;
        t.remove(0, 1);
    } else if (t.startsWith('+')) {
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith("0x", Qt::CaseInsensitive)) {
        base = 16;
        t.remove(0, 2);
    } else if (t.startsWith('$')) {
        base = 16;
        t.remove(0, 1);
    }
    if (t.isEmpty())
        return false;
    for (QChar c : t) {
        const bool digit = c.isDigit() && c.unicode() < 128;
        const bool hex = base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
        if (!digit && !hex)
            return false;
    }
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok, base);
    if (!ok)
        return false;
    // Hexadecimal values fill the 32 bits, as colours are written ("$FFFFFFFF" is -1).
    if (base == 16 && !negative && v <= 0xFFFFFFFFLL) {
        value = static_cast<int>(static_cast<quint32>(v));
        return true;
    }
    const qlonglong s = negative ? -v : v;
    if (s < INT_MIN || s > INT_MAX)
        return false;
    value = static_cast<int>(s);
    return true;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const
{
    const TEntry* e = find(section, key);
    int v = 0;
    return e && ParseIniInteger(e->value, v) ? v : def;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    return write(section, key, QString::number(value));
}

bool TIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    return write(section, key, value ? "1" : "0");
}

bool TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    // One line per value: line breaks would start a new key.
    QString v = value;
    v.replace('\r', ' ').replace('\n', ' ');
    return write(section, key, v.trimmed());
}

bool TIniFile::write(const QString& section, const QString& key, const QString& value)
{
    TSection* target = nullptr;
    for (TSection& s : sections)
        if (!s.name.isEmpty() && sameName(s.name, section)) {
            target = &s;
            break;
        }
    if (!target) {
        sections.push_back({section, {}});
        target = &sections.back();
    }
    bool done = false;
    for (TEntry& e : target->entries)
        if (!e.key.isEmpty() && sameName(e.key, key)) {
            e.value = value;
            done = true;
            break;
        }
    if (!done) {
        // New keys follow the section's last key, ahead of any blank lines that close it.
        auto pos = target->entries.end();
        while (pos != target->entries.begin() && (pos - 1)->key.isEmpty() && (pos - 1)->value.trimmed().isEmpty())
            --pos;
        target->entries.insert(pos, {key, value});
    }
    if (fileName.isEmpty())
        return false;
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = Text().toUtf8();
    // Flushed first: on a full disk commit alone reports success and leaves an empty file.
    return f.write(bytes) == bytes.size() && f.flush() && f.commit();
}

QString TIniFile::Text() const
{
    QString out;
    for (const TSection& s : sections) {
        if (!s.name.isEmpty()) {
            // Sections after the first are set apart by a blank line.
            if (&s != &sections[1] && !out.isEmpty() && !out.endsWith("\r\n\r\n"))
                out += "\r\n";
            out += "[" + s.name + "]\r\n";
        }
        for (const TEntry& e : s.entries)
            out += (e.key.isEmpty() ? e.value : e.key + "=" + e.value) + "\r\n";
    }
    return out;
}

QString AppFolder()
{
    if (!gAppFolderForTests.isEmpty())
        return gAppFolderForTests;
    return QCoreApplication::applicationDirPath();
}

void SetAppFolderForTests(const QString& folder)
{
    gAppFolderForTests = folder;
}

QString AppBaseName()
{
    const QString path = QCoreApplication::applicationFilePath();
    const QString base = path.isEmpty() ? QString() : QFileInfo(path).completeBaseName();
    return base.isEmpty() ? QStringLiteral("brixelbuilder") : base;
}

bool IsPortable()
{
    // An installed copy has its shared data beside its "bin" folder. It stays installed even for
    // a user who may write into "bin" (root), so nothing is ever written next to system programs.
    if (QFileInfo(AppFolder() + "/../share/brixelbuilder").isDir())
        return false;
    // Only a real attempt tells (access rights, read-only mounts): create and drop a file.
    QTemporaryFile probe(AppFolder() + "/.writetest-XXXXXX");
    return probe.open();
}

namespace {
QString UserFolder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + "/.config/brixelbuilder";
    QDir().mkpath(dir);
    return dir;
}

QString OwnFolder()
{
    return IsPortable() ? AppFolder() : UserFolder();
}
}  // namespace

QString SettingsFilePath()
{
    return OwnFolder() + "/" + AppBaseName() + ".ini";
}

QString CodeFolder()
{
    if (IsPortable())
        return AppFolder() + "/Code";
    // An installed copy keeps the learner's programs where the learner looks for documents, not in
    // the hidden configuration folder.
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return docs.isEmpty() ? UserFolder() + "/Code" : docs + "/BrixelBuilder";
}

QString ExamplesFolder()
{
    const QString local = AppFolder() + "/Code";
    if (!QDir(local).entryList({"*.vc", "*.bxc"}, QDir::Files).isEmpty())
        return local;
    return QDir::cleanPath(AppFolder() + "/../share/brixelbuilder/Code");
}

QString DebugCodePath()
{
    return OwnFolder() + "/debugcode.vc";
}

QString RecoveryFolder()
{
    if (!gRecoveryFolderForTests.isEmpty())
        return gRecoveryFolderForTests;
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + "/.local/share/BrixelBuilder";
    return dir + "/Wiederherstellung";
}

void SetRecoveryFolderForTests(const QString& folder)
{
    gRecoveryFolderForTests = folder;
}
