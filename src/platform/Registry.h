#pragma once
// The registry of the program, kept in two text files instead of a system registry:
//   current user:  $XDG_CONFIG_HOME/Tarvo/Clavora/registry-user.ini
//   local machine: <first of $XDG_CONFIG_DIRS>/Tarvo/Clavora/registry-machine.ini
// The machine file is read-only unless the process runs as root.
//
// A file holds keys (Windows key paths such as "\Software\TARVO\Clavora") with typed values.
// Key paths and value names match without regard to letter case; a leading or trailing '\'
// of a key path does not count. The file is UTF-8 text:
//
//   [Software\TARVO\Clavora]
//   "Exec"=sz:"/opt/clavora/Clavora"
//   "ini"=sz:"Lng=de\r\nWindowState=2\r\n"
//   "Count"=dword:0000002a
//   "Blob"=hex:01,ff
//   "Odd"=hex(7):41,00
//
// Strings escape '\', '"', CR, LF, tab and other control characters (\xHH). Lines that do not
// read are skipped; a file larger than kMaxRegistryFileBytes is not read (and not written
// over). Every write reads the file anew, changes it and replaces it as a whole (write to a
// temporary file, then rename), under a lock file so that two processes do not lose each
// other's changes.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

namespace clavora::platform {

enum class RegistryHive { CurrentUser, LocalMachine };

// Data types numbered as the Windows registry numbers them.
enum RegistryType : int {
    regNone = 0,
    regString = 1,       // REG_SZ
    regExpandString = 2, // REG_EXPAND_SZ
    regBinary = 3,       // REG_BINARY
    regInteger = 4,      // REG_DWORD
};

struct RegistryValue {
    int type = regNone;
    QString text;       // regString and regExpandString
    quint32 number = 0; // regInteger
    QByteArray bytes;   // regBinary and every other type

    static RegistryValue string(const QString& s) { return RegistryValue{regString, s, 0, {}}; }
    static RegistryValue integer(quint32 n) { return RegistryValue{regInteger, {}, n, {}}; }
    static RegistryValue binary(const QByteArray& b, int type = regBinary) {
        return RegistryValue{type, {}, 0, b};
    }
};

constexpr qint64 kMaxRegistryFileBytes = 8 * 1024 * 1024;

// Where the two hives live.
struct RegistryFiles {
    QString userFile;
    QString machineFile; // '' when there is no machine hive
    bool machineWritable = false;
};

// From the XDG folders of the environment; the machine hive is writable for root only.
RegistryFiles defaultRegistryFiles();
// The files in use: those installed by setRegistryFiles, else the default ones.
RegistryFiles registryFiles();
// Installs other files (std::nullopt: the default ones again); returns the previous setting.
std::optional<RegistryFiles> setRegistryFiles(std::optional<RegistryFiles> files);

class ScopedRegistryFiles {
public:
    explicit ScopedRegistryFiles(const RegistryFiles& files) : m_prev(setRegistryFiles(files)) {}
    ~ScopedRegistryFiles() { setRegistryFiles(m_prev); }
    ScopedRegistryFiles(const ScopedRegistryFiles&) = delete;
    ScopedRegistryFiles& operator=(const ScopedRegistryFiles&) = delete;

private:
    std::optional<RegistryFiles> m_prev;
};

// Access to one key of one hive, in the manner of a registry object: open a key, then read
// or write its values. Nothing is cached: every read looks at the file.
class Registry {
public:
    explicit Registry(RegistryHive hive = RegistryHive::CurrentUser) : m_hive(hive) {}
    virtual ~Registry() = default;

    RegistryHive hive() const { return m_hive; }
    QString hiveFile() const;
    // Machine hive: writable for root only (or as installed); the user hive always is.
    bool hiveWritable() const;

    // True when the key exists; it is then open for reading.
    bool openKeyReadOnly(const QString& keyPath);
    // Opens the key for writing, creating it (and the file) when canCreate. False when the hive
    // is read-only, the key is missing and canCreate is not set, or the file cannot be written.
    bool openKey(const QString& keyPath, bool canCreate);
    void closeKey();
    bool keyOpen() const { return m_open; }
    QString currentPath() const { return m_path; }

    bool keyExists(const QString& keyPath) const;
    // The names of the keys directly below keyPath, in the order of the file, each once.
    QStringList subKeyNames(const QString& keyPath) const;
    bool valueExists(const QString& name) const;
    // The value of the open key; false (and an empty value) when no key is open or the value
    // is missing.
    bool readValue(const QString& name, RegistryValue& value) const;
    // Write into the key opened for writing; false when none is or the file cannot be written.
    bool writeValue(const QString& name, const RegistryValue& value);
    bool writeString(const QString& name, const QString& value) {
        return writeValue(name, RegistryValue::string(value));
    }
    bool writeInteger(const QString& name, quint32 value) {
        return writeValue(name, RegistryValue::integer(value));
    }
    bool writeBinary(const QString& name, const QByteArray& value) {
        return writeValue(name, RegistryValue::binary(value));
    }
    // True when the value was there and is gone.
    bool deleteValue(const QString& name);

private:
    RegistryHive m_hive;
    QString m_path;
    bool m_open = false;
    bool m_writable = false;
};

} // namespace clavora::platform
