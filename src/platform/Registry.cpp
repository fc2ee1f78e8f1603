/*
 * Keeps registry keys and typed values in one text file per hive. Reads parse the whole file
 * afresh, without a lock; changes go through changeHive, which takes a lock file, reads, alters
 * and replaces the hive file. A Registry object remembers the path of its open key and not its
 * contents, so the key can change or vanish between two calls. A key must be opened before its
 * values are used, and with openKey before they are changed.
 */
#include "platform/Registry.h"

#include "platform/MessagePump.h"
#include "platform/OsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>
#include <unistd.h>
#include <utility>
#include <vector>

namespace clavora::platform {

namespace {

// A static inside the function is built on first use, so the order in which source files
// initialise their globals does not matter. Empty means the default files.
std::optional<RegistryFiles>& installedFiles() {
    static std::optional<RegistryFiles> files;
    return files;
}

// --- the document ------------------------------------------------------------------------

struct RegKey {
    // The full path, without outer backslashes. Keys form a flat list, so a parent need not have
    // an entry.
    QString path;
    // Kept in file order. Names are unique regardless of case, because indexOf is asked before
    // anything is added.
    std::vector<std::pair<QString, RegistryValue>> values;

    int indexOf(const QString& name) const {
        for (size_t i = 0; i < values.size(); ++i)
            if (values[i].first.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
        return -1;
    }
};

struct RegDoc {
    std::vector<RegKey> keys;

    // The pointer leads into keys and is invalid after the next push_back.
    RegKey* find(const QString& path) {
        for (RegKey& k : keys)
            if (k.path.compare(path, Qt::CaseInsensitive) == 0) return &k;
        return nullptr;
    }
};

QString normalizeKeyPath(const QString& keyPath) {
    qsizetype b = 0, e = keyPath.size();
    while (b < e && keyPath.at(b) == u'\\') ++b;
    while (e > b && keyPath.at(e - 1) == u'\\') --e;
    return keyPath.mid(b, e - b);
}

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// Line breaks must be escaped because parseDocument splits the file at newlines before it looks at
// quotes. readQuoted undoes each form written here.
void appendQuoted(QString& out, const QString& s) {
    out += u'"';
    for (QChar c : s) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            // Other control characters get two hex digits: 0x1B is written as \x1b.
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
}

// Reads a quoted text starting at pos (which holds the opening '"'); pos ends behind the
// closing quote. False for a text that does not read.
bool readQuoted(const QString& line, qsizetype& pos, QString& out) {
    out.clear();
    if (pos >= line.size() || line.at(pos) != u'"') return false;
    ++pos;
    while (pos < line.size()) {
        const QChar c = line.at(pos++);
        if (c == u'"') return true;
        if (c != u'\\') {
            out += c;
            continue;
        }
        // A backslash at the end of the line has nothing to escape, so the text is refused.
        if (pos >= line.size()) return false;
        const QChar e = line.at(pos++);
        switch (e.unicode()) {
        case '\\':
            out += u'\\';
            break;
        case '"':
            out += u'"';
            break;
        case 'r':
            out += u'\r';
            break;
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        case 'x': {
            if (pos + 2 > line.size()) return false;
            const int h = hexDigit(line.at(pos)), l = hexDigit(line.at(pos + 1));
            if (h < 0 || l < 0) return false;
            out += QChar(static_cast<char16_t>(h * 16 + l));
            pos += 2;
            break;
        }
        // An unknown escape refuses the whole text rather than keeping a guess.
        default:
            return false;
        }
    }
    return false;
}

// Empty text is a valid empty value. Otherwise each part needs exactly two digits: "01, ff" gives
// two bytes, while "1,ff" or a trailing comma fails.
bool readHexBytes(QStringView text, QByteArray& out) {
    out.clear();
    if (text.trimmed().isEmpty()) return true;
    for (QStringView part : text.split(u',')) {
        part = part.trimmed();
        if (part.size() != 2) return false;
        const int h = hexDigit(part.at(0)), l = hexDigit(part.at(1));
        if (h < 0 || l < 0) return false;
        out += static_cast<char>(h * 16 + l);
    }
    return true;
}

// One "name"=type:data line; false when it does not read.
bool parseValueLine(const QString& line, QString& name, RegistryValue& value) {
    qsizetype pos = 0;
    if (!readQuoted(line, pos, name)) return false;
    if (pos >= line.size() || line.at(pos) != u'=') return false;
    ++pos;
    // The search starts behind the name, so colons in the name do not count; colons after this one
    // belong to the data.
    const qsizetype colon = line.indexOf(u':', pos);
    if (colon < 0) return false;
    const QString tag = line.mid(pos, colon - pos).trimmed().toLower();
    const QStringView data = QStringView(line).mid(colon + 1).trimmed();
    value = RegistryValue();
    if (tag == QLatin1String("sz") || tag == QLatin1String("expand")) {
        qsizetype p = 0;
        const QString rest = data.toString();
        // The closing quote must be the last character; anything behind it refuses the line.
        if (!readQuoted(rest, p, value.text) || p != rest.size()) return false;
        value.type = tag == QLatin1String("sz") ? regString : regExpandString;
        return true;
    }
    if (tag == QLatin1String("dword")) {
        // Eight hex digits are 32 bits, so n cannot overflow. For "ff" it becomes 15, then 15 * 16
        // + 15 = 255.
        if (data.isEmpty() || data.size() > 8) return false;
        quint32 n = 0;
        for (QChar c : data) {
            const int d = hexDigit(c);
            if (d < 0) return false;
            n = n * 16 + static_cast<quint32>(d);
        }
        value.type = regInteger;
        value.number = n;
        return true;
    }
    if (tag == QLatin1String("hex")) {
        value.type = regBinary;
        return readHexBytes(data, value.bytes);
    }
    if (tag.startsWith(QLatin1String("hex(")) && tag.endsWith(u')')) {
        bool ok = false;
        // Takes what stands between the brackets: "hex(11)" has 7 characters, so 2 are taken from
        // position 4, giving 11.
        const int type = tag.mid(4, tag.size() - 5).toInt(&ok);
        // The types with a form of their own are not taken as raw bytes.
        if (!ok || type < 0 || (type >= regString && type <= regInteger)) return false;
        value.type = type;
        return readHexBytes(data, value.bytes);
    }
    return false;
}

void parseDocument(const QString& text, RegDoc& doc) {
    doc.keys.clear();
    // Points into doc.keys. It is set again right after each push_back, which may move the
    // elements.
    RegKey* current = nullptr;
    const QStringList lines = text.split(u'\n');
    for (QString line : lines) {
        // Trimming also removes the \r of files with Windows line ends; blanks inside quotes are
        // unaffected.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            const QString path = normalizeKeyPath(line.mid(1, line.size() - 2));
            // A section that appears twice, in whatever case, goes on filling the first entry.
            current = doc.find(path);
            if (!current) {
                doc.keys.push_back(RegKey{path, {}});
                current = &doc.keys.back();
            }
            continue;
        }
        // Value lines before the first section belong to no key and are passed over.
        if (!current) continue;
        QString name;
        RegistryValue value;
        // Lines that do not read, like comment lines, leave no trace in doc, so the next write of
        // the hive does not contain them.
        if (!parseValueLine(line, name, value)) continue;
        // Of two lines with the same name the later value wins, in the place of the earlier one.
        const int i = current->indexOf(name);
        if (i >= 0)
            current->values[static_cast<size_t>(i)].second = value;
        else
            current->values.emplace_back(name, value);
    }
}

QString hexList(const QByteArray& bytes) {
    QString s;
    s.reserve(bytes.size() * 3);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i) s += u',';
        // The cast makes a byte such as 0xFF print as the number ff, not as a character or a
        // negative value.
        s += QStringLiteral("%1").arg(static_cast<unsigned char>(bytes.at(i)), 2, 16, QLatin1Char('0'));
    }
    return s;
}

// Writes the forms that parseValueLine reads; a change to one needs the same change in the other.
QByteArray serialize(const RegDoc& doc) {
    QString out = QStringLiteral("; Clavora registry\n");
    for (const RegKey& k : doc.keys) {
        out += u'[' + k.path + QLatin1String("]\n");
        for (const auto& [name, v] : k.values) {
            appendQuoted(out, name);
            out += u'=';
            switch (v.type) {
            case regString:
            case regExpandString:
                out += v.type == regString ? QLatin1String("sz:") : QLatin1String("expand:");
                appendQuoted(out, v.text);
                break;
            case regInteger:
                // Padded to eight digits: 255 is written as dword:000000ff.
                out += QStringLiteral("dword:%1").arg(v.number, 8, 16, QLatin1Char('0'));
                break;
            case regBinary:
                out += QLatin1String("hex:") + hexList(v.bytes);
                break;
            // Types without a form of their own keep their number in the tag, so they survive a
            // read and a write.
            default:
                out += QStringLiteral("hex(%1):").arg(v.type) + hexList(v.bytes);
                break;
            }
            out += u'\n';
        }
    }
    return out.toUtf8();
}

// False when the file exists but cannot be read or is too large; a missing file is empty.
bool readDocument(const QString& fileName, RegDoc& doc) {
    doc.keys.clear();
    if (fileName.isEmpty()) return false;
    QFile f(fileName);
    // Counts as success with no keys, which lets the first change create the file.
    if (!f.exists()) return true;
    const qint64 size = f.size();
    if (size > kMaxRegistryFileBytes || !f.open(QIODevice::ReadOnly)) return false;
    // One byte more than expected tells a file that grew meanwhile.
    const QByteArray data = f.read(size + 1);
    if (data.size() > kMaxRegistryFileBytes) return false;
    parseDocument(QString::fromUtf8(data), doc);
    return true;
}

bool writeDocument(const QString& fileName, const RegDoc& doc) {
    // QSaveFile writes a temporary file and renames it on commit, so readers, which take no lock,
    // see either the old hive or the new one.
    QSaveFile f(fileName);
    // Unbuffered: a buffered save file can report a commit whose last write failed (a short
    // file put in place); unbuffered, the short write is seen here.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    const QByteArray data = serialize(doc);
    if (f.write(data) != data.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

// Holds the lock file of a hive file while a change is read, made and written.
class HiveLock {
public:
    explicit HiveLock(const QString& fileName) {
        const QFileInfo fi(fileName);
        // The folder has to exist before the lock file can be created in it.
        if (!QDir().mkpath(fi.absolutePath())) return;
        // A separate file is locked because the commit replaces the hive file itself, and a lock
        // on that would stay with the replaced one.
        const QString lockName = fileName + QStringLiteral(".lock");
        // Another process holds the lock only for the moment of one write.
        for (int attempt = 0; attempt < 40; ++attempt) {
            if (m_file.open(lockName, FileAccess::ReadWrite, FileShare::DenyAll, FileCreate::OpenAlways)) {
                m_locked = true;
                return;
            }
            // Any other failure would not pass by waiting, so it gives up at once.
            if (!m_file.lockRefused()) return;
            // 40 attempts with 50 ms each make about 2 seconds before the lock is given up.
            waitWithMessages(50);
        }
    }
    bool locked() const { return m_locked; }

private:
    OsFile m_file;
    bool m_locked = false;
};

// Reads the hive, lets change alter it and writes it back; false when any step fails.
template <typename Change> bool changeHive(const QString& fileName, Change change) {
    if (fileName.isEmpty()) return false;
    HiveLock lock(fileName);
    if (!lock.locked()) return false;
    RegDoc doc;
    // Read only once the lock is held, so that the change builds on the last write of another
    // process instead of undoing it.
    if (!readDocument(fileName, doc)) return false;
    // change may clear this to succeed without a rewrite; when it returns false, the file stays as
    // it was.
    bool write = true;
    if (!change(doc, write)) return false;
    return !write || writeDocument(fileName, doc);
}

} // namespace

RegistryFiles defaultRegistryFiles() {
    RegistryFiles f;
    const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Without a config folder userFile stays empty, and the user hive can be neither read nor
    // written.
    if (!home.isEmpty()) f.userFile = home + QStringLiteral("/Tarvo/Clavora/registry-user.ini");
    // Only the first folder counts: "/etc/a:/etc/b" gives /etc/a. An unset or empty variable falls
    // back to /etc/xdg.
    const QStringList dirs = qEnvironmentVariable("XDG_CONFIG_DIRS").split(u':', Qt::SkipEmptyParts);
    const QString common = dirs.isEmpty() ? QStringLiteral("/etc/xdg") : dirs.first();
    f.machineFile = common + QStringLiteral("/Tarvo/Clavora/registry-machine.ini");
    // Only a process running with root's effective user ID may change the machine hive by default.
    f.machineWritable = ::geteuid() == 0;
    return f;
}

RegistryFiles registryFiles() {
    const std::optional<RegistryFiles>& f = installedFiles();
    return f ? *f : defaultRegistryFiles();
}

std::optional<RegistryFiles> setRegistryFiles(std::optional<RegistryFiles> files) {
    // Hands back the previous setting so that a caller can restore it; nullopt returns to the
    // defaults.
    return std::exchange(installedFiles(), std::move(files));
}

QString Registry::hiveFile() const {
    const RegistryFiles f = registryFiles();
    return m_hive == RegistryHive::CurrentUser ? f.userFile : f.machineFile;
}

bool Registry::hiveWritable() const {
    // Tells only that there is a path. Missing file permissions show later, when changeHive fails.
    if (m_hive == RegistryHive::CurrentUser) return !hiveFile().isEmpty();
    const RegistryFiles f = registryFiles();
    return f.machineWritable && !f.machineFile.isEmpty();
}

bool Registry::keyExists(const QString& keyPath) const {
    RegDoc doc;
    // Needs an entry of its own: with only Software\App in the file, Software does not exist here,
    // though subKeyNames lists it under the root. An unreadable hive also gives false.
    return readDocument(hiveFile(), doc) && doc.find(normalizeKeyPath(keyPath)) != nullptr;
}

QStringList Registry::subKeyNames(const QString& keyPath) const {
    QStringList names;
    RegDoc doc;
    if (!readDocument(hiveFile(), doc)) return names;
    const QString base = normalizeKeyPath(keyPath);
    // The closing backslash keeps the base Soft from matching Software\App.
    const QString prefix = base.isEmpty() ? QString() : base + u'\\';
    for (const RegKey& k : doc.keys) {
        if (!k.path.startsWith(prefix, Qt::CaseInsensitive) || k.path.size() == prefix.size()) continue;
        // Takes the next path part alone: below Software, the path Software\App\View gives App,
        // even when Software\App has no entry.
        const QString name = k.path.mid(prefix.size()).section(u'\\', 0, 0);
        if (!name.isEmpty() && !names.contains(name, Qt::CaseInsensitive)) names << name;
    }
    return names;
}

bool Registry::openKeyReadOnly(const QString& keyPath) {
    // Closing first means that a failed open leaves no key open, not the former one.
    closeKey();
    if (!keyExists(keyPath)) return false;
    m_path = normalizeKeyPath(keyPath);
    // m_writable stays false from closeKey, so writeValue and deleteValue refuse this key.
    m_open = true;
    return true;
}

bool Registry::openKey(const QString& keyPath, bool canCreate) {
    closeKey();
    // Refuses even an existing key when the hive is read-only; openKeyReadOnly is the way to read
    // there.
    if (!hiveWritable()) return false;
    const QString path = normalizeKeyPath(keyPath);
    if (!keyExists(path)) {
        if (!canCreate) return false;
        const bool made = changeHive(hiveFile(), [&](RegDoc& doc, bool& write) {
            // Looked up again under the lock, since another process may have made the key after
            // keyExists; then nothing is written and the open still succeeds.
            write = doc.find(path) == nullptr;
            if (write) doc.keys.push_back(RegKey{path, {}});
            return true;
        });
        if (!made) return false;
    }
    m_path = path;
    m_open = true;
    m_writable = true;
    return true;
}

void Registry::closeKey() {
    m_path.clear();
    m_open = false;
    m_writable = false;
}

bool Registry::valueExists(const QString& name) const {
    RegistryValue v;
    return readValue(name, v);
}

bool Registry::readValue(const QString& name, RegistryValue& value) const {
    // Cleared first, so a failed read leaves a default value and not the caller's old one.
    value = RegistryValue();
    if (!m_open) return false;
    RegDoc doc;
    if (!readDocument(hiveFile(), doc)) return false;
    const RegKey* k = doc.find(m_path);
    if (!k) return false;
    const int i = k->indexOf(name);
    if (i < 0) return false;
    value = k->values[static_cast<size_t>(i)].second;
    return true;
}

bool Registry::writeValue(const QString& name, const RegistryValue& value) {
    if (!m_open || !m_writable) return false;
    return changeHive(hiveFile(), [&](RegDoc& doc, bool&) {
        RegKey* k = doc.find(m_path);
        if (!k) {
            // A key removed since it was opened is made again by the write.
            doc.keys.push_back(RegKey{m_path, {}});
            k = &doc.keys.back();
        }
        const int i = k->indexOf(name);
        if (i >= 0)
            k->values[static_cast<size_t>(i)].second = value;
        else
            k->values.emplace_back(name, value);
        return true;
    });
}

bool Registry::deleteValue(const QString& name) {
    if (!m_open || !m_writable) return false;
    return changeHive(hiveFile(), [&](RegDoc& doc, bool&) {
        RegKey* k = doc.find(m_path);
        const int i = k ? k->indexOf(name) : -1;
        // A missing value makes changeHive return false before anything is written.
        if (i < 0) return false;
        k->values.erase(k->values.begin() + i);
        return true;
    });
}

} // namespace clavora::platform
