#pragma once
// Settings kept outside the databases: ini text of key "=" value lines, held in memory. The
// text lives either in an ini file (TIniFileStore) or in the registry value "ini"
// (TRegistryIniStore). Keys match without regard to letter case.
#include "foundation/ErrorUnit.h"
#include "foundation/SLUnit.h"

#include <QString>
#include <QtGlobal>
#include <cstdint>

namespace clavora {

class TSettingsStore {
public:
    enum TStoreState : int32_t {
        ssNotLoaded = 0,
        ssFileMissing = 1, // the ini file does not exist
        ssLoadFailed = 2,
        ssLoaded = 3,
    };

    TSettingsStore() = default;
    virtual ~TSettingsStore();
    TSettingsStore(const TSettingsStore&) = delete;
    TSettingsStore& operator=(const TSettingsStore&) = delete;

    virtual bool falseByDefault() const { return false; }
    virtual bool isFlagClear() const { return m_flag == 0; }

    int32_t state() const { return m_state; }
    void setState(int32_t state) { m_state = state; }
    // The moment of the last load on the monotonic clock (platform::Clock::monotonicMs);
    // hasLoadTime() is false until the first load.
    bool hasLoadTime() const { return m_hasLoadTime; }
    qint64 loadTime() const { return m_loadTime; }
    void setLoadTime(qint64 monotonicMs) {
        m_loadTime = monotonicMs;
        m_hasLoadTime = true;
    }
    // The settings as key "=" value lines in their stored order.
    TQStringList& lines() { return m_lines; }
    const TQStringList& lines() const { return m_lines; }
    // File store: the ini file's full path; registry store: "ini".
    const QString& fileName() const { return m_fileName; }
    void setFileName(const QString& name) { m_fileName = name; }

    // The text after the first '=' of the key's line ('' when there is none).
    QString value(const QString& key) const;
    // Sets key "=" value; an empty value removes the key's line. True when the lines changed.
    bool setValue(const QString& key, const QString& value);
    // The lines as one text, each line followed by CR LF.
    QString text() const;

private:
    int32_t m_state = ssNotLoaded;
    uint8_t m_flag = 0; // never set
    bool m_hasLoadTime = false;
    qint64 m_loadTime = 0;
    TQStringList m_lines;
    QString m_fileName;
};

class TIniFileStore final : public TSettingsStore {
public:
    ~TIniFileStore() override;

    // Loads the ini file (byte-order mark honoured, Windows-1252 without one). An empty path
    // means the store's file name (rParametersErr, nothing changed, when that is empty too);
    // a non-empty path becomes the file name. State: 3 loaded, 1 file missing, else 2; the
    // lines are replaced only on rOk. Returns the loader's result.
    TStandardResult loadFromFile(const QString& path = QString());
    // Writes all lines to the file name, replacing the file as a whole only once the new one
    // is complete. False when there is no file name or the file cannot be written.
    bool saveToFile();
};

class TRegistryIniStore final : public TSettingsStore {
public:
    ~TRegistryIniStore() override;
};

} // namespace clavora
