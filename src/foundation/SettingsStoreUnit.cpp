/*
 * Keeps settings as key=value lines in one string list and moves them between memory and an ini
 * file. value and setValue find a line by its name and split it at the first '=', so a value may
 * itself hold '='. loadFromFile fills the list and records path, time and state; saveToFile writes
 * the list to the recorded path.
 */
#include "foundation/SettingsStoreUnit.h"

#include "foundation/BasicsUnit.h"
#include "platform/Clock.h"

namespace clavora {

TSettingsStore::~TSettingsStore() = default;

QString TSettingsStore::value(const QString& key) const {
    if (key.isEmpty()) return QString();
    const int i = m_lines.indexOfName(TCodePageString(key));
    if (i < 0) return QString();
    const QString line = m_lines.getWide(i);
    return line.mid(line.indexOf(u'=') + 1);
}

bool TSettingsStore::setValue(const QString& key, const QString& value) {
    if (key.isEmpty()) return false;
    const int i = m_lines.indexOfName(TCodePageString(key));
    if (i < 0 && value.isEmpty()) return false;
    if (i >= 0) {
        if (value.isEmpty()) {
            m_lines.deleteAt(i);
            return true;
        }
        const QString line = m_lines.getWide(i);
        // Only a real difference counts as a change: for a line "Lang=DE", setting "DE" again
        // gives false.
        if (QStringView(line).mid(line.indexOf(u'=') + 1) == value) return false;
        // The line keeps the key as it was stored.
        m_lines.put(i, TCodePageString(line.left(line.indexOf(u'=') + 1) + value));
        return true;
    }
    m_lines.add(TCodePageString(key + u'=' + value));
    return true;
}

QString TSettingsStore::text() const {
    QString out;
    for (int i = 0; i < m_lines.count(); ++i) {
        out += m_lines.getWide(i);
        out += QLatin1String("\r\n");
    }
    return out;
}

TIniFileStore::~TIniFileStore() = default;

TStandardResult TIniFileStore::loadFromFile(const QString& path) {
    const QString file = path.isEmpty() ? fileName() : path;
    if (file.isEmpty()) return rParametersErr;
    setFileName(file);
    setLoadTime(platform::currentClock().monotonicMs());
    // Loading goes into a separate list, so a failed load leaves the present lines in place,
    // although file name and load time are already the new ones.
    TQStringList loaded;
    const TStandardResult r = loadFileToStringlist(file, &loaded, true, true, kCpAcp);
    setState(r == rFileNotFound ? ssFileMissing : ssLoadFailed);
    if (r == rOk) {
        lines().clear();
        lines().addStrings(loaded);
        setState(ssLoaded);
    }
    return r;
}

bool TIniFileStore::saveToFile() {
    if (fileName().isEmpty()) return false;
    TResultRec rec;
    return saveToFile_asAnsi_detourTMP(&lines(), fileName(), false, rec);
}

TRegistryIniStore::~TRegistryIniStore() = default;

} // namespace clavora
