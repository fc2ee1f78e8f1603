/*
 * Turns ini texts into the parameter records of the log cipher and the check values and installs
 * them. Each set starts from a default-constructed record in which a SetReader overwrites the
 * fields that have a valid text; the reader's ok() then decides whether that record or a fresh
 * default one is installed. The two sets are judged separately, so a bad value in one leaves the
 * other's settings in use.
 */
#include "foundation/KeySettingsUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/CryUnit.h"
#include "foundation/IniPathsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/StrToolsUnit.h"

#include <limits>
#include <optional>

namespace clavora {

namespace {

const QByteArray kWhere = "KeySettingsUnit.applyKeySettings()";

bool isDecimalDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
bool isHexDigit(char16_t c) {
    return isDecimalDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
bool allOf(QStringView s, bool (*pred)(char16_t)) {
    for (QChar c : s)
        if (!pred(c.unicode())) return false;
    return true;
}

// Decimal digits, or "0x" and hex digits; std::nullopt for anything else or above max.
std::optional<uint32_t> readNumber(const QString& text, uint32_t max) {
    QStringView s(text);
    int base = 10;
    if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        s = s.mid(2);
        base = 16;
        // The length limits keep the 64-bit conversion below from overflowing: eight hex digits
        // reach 0xFFFFFFFF, ten decimal digits 9999999999. The digit test is needed because
        // toULongLong would also take a leading "+".
        if (s.isEmpty() || s.size() > 8 || !allOf(s, isHexDigit)) return std::nullopt;
    } else if (s.isEmpty() || s.size() > 10 || !allOf(s, isDecimalDigit)) {
        return std::nullopt;
    }
    bool ok = false;
    const qulonglong v = s.toULongLong(&ok, base);
    // The caller's range is enforced here: with max 31, "31" passes and "32" or "0x20" does not.
    if (!ok || v > max) return std::nullopt;
    return static_cast<uint32_t>(v);
}

// Reads the values of one set; remembers whether any was malformed.
class SetReader {
public:
    explicit SetReader(const TSettingsStore& store) : m_store(store) {}

    // An empty text leaves field as it is, which is how a missing setting keeps its default. By
    // default max is the largest value of T, so the cast loses nothing.
    template <class T> void read(const QString& key, T& field, uint32_t max = std::numeric_limits<T>::max()) {
        const QString text = m_store.value(key).trimmed();
        if (text.isEmpty()) return;
        if (const std::optional<uint32_t> v = readNumber(text, max)) {
            field = static_cast<T>(*v);
            return;
        }
        malformed(key, text);
    }

    void malformed(const QString& key, const QString& text) {
        // Never set back to true, and reading goes on afterwards, so each malformed value of a set
        // gets its own warning.
        m_ok = false;
        addMsg(globalStatusList(), slWarning, rParametersErr, kWhere,
               TCodePageString(key + QStringLiteral(": \"") + text +
                               QStringLiteral("\" is not valid; the set keeps its built-in defaults")),
               m_store.fileName());
    }

    bool ok() const { return m_ok; }

private:
    // Held by reference: the store must outlive the reader.
    const TSettingsStore& m_store;
    bool m_ok = true;
};

bool applyCipherSet(const TSettingsStore& store) {
    TCryParams p;
    SetReader r(store);
    r.read(kLogCipherSeed1Setting, p.logSeed1);
    r.read(kLogCipherSeed2Setting, p.logSeed2);
    r.read(kLogCipherDefaultSeedSetting, p.defaultSeed);
    r.read(kLogCipherSecondSeedShiftSetting, p.secondSeedShift, 31); // the cipher shifts by 0..31 only
    r.read(kLogCipherKeyLengthAddendSetting, p.keyLengthAddend);
    r.read(kLogCipherCounterStartSetting, p.counterStart);
    r.read(kLogCipherColumnOffsetSetting, p.columnOffset);
    r.read(kLogCipherChainMaskSetting, p.chainMask);
    // Valid values read before or after the malformed one are already in p, so the whole record is
    // replaced.
    if (!r.ok()) p = TCryParams();
    // Setting the parameters keys the log cipher anew: only when they change.
    if (!(p == cryParams())) setCryParams(p);
    return r.ok();
}

bool applyCheckValueSet(const TSettingsStore& store) {
    TStrToolsParams p;
    SetReader r(store);
    r.read(kCheckValueStartSetting, p.checkStart);
    r.read(kCheckValueMaskSetting, p.checkMask);
    r.read(kIdBoundConstantSetting, p.idBoundConstant);
    setStrToolsParams(r.ok() ? p : TStrToolsParams());
    return r.ok();
}

} // namespace

bool applyKeySettings(const TSettingsStore& store) {
    // Both results are taken before they are combined; calling the functions inside the && would
    // skip the check values after a malformed cipher value.
    const bool cipherOk = applyCipherSet(store);
    const bool checkOk = applyCheckValueSet(store);
    return cipherOk && checkOk;
}

bool applyDataFolderKeySettings() {
    const TIniFileStore& store = getIniFileStore(true);
    const bool applied = applyKeySettings(store);
    return applied && store.state() != TSettingsStore::ssLoadFailed;
}

bool setDataFolder(const QString& folder) {
    // The path has to be stored first, because getIniFileStore picks the data folder's ini by it.
    PgmSet().DataPath = folder.isEmpty() ? QString() : FolderWithTrailingBackslash(folder);
    return applyDataFolderKeySettings();
}

} // namespace clavora
