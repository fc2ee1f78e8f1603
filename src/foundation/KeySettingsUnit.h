#pragma once
// The fixed keys and seeds (log cipher, check values and id-bound codes, section markers) as
// settings of the data folder's ini, so that every workstation on that data folder uses the
// same ones. They obfuscate, they do not keep secrets; each has its built-in default.
//
// Numbers are written in decimal ("48") or in hexadecimal after "0x" ("0x6D2B79F5"); blanks
// around the value are ignored. "SectionMarker" keeps its own form: four hex digits, delimiter
// then key ("B76D").
//
// The settings come in three sets: the log cipher, the check value with the id-bound constant,
// and the section marker. A missing (or empty) value takes its built-in default. A malformed
// value (not a number, too large for its field, a shift above 31, a refused marker pair) makes
// its whole set take the built-in defaults, so that a set is never applied in part; each such
// value is recorded as a warning in the global status list.
#include "foundation/SettingsStoreUnit.h"

#include <QString>

namespace clavora {

// The log cipher (TCryParams).
inline const QString kLogCipherSeed1Setting = QStringLiteral("LogCipherSeed1");
inline const QString kLogCipherSeed2Setting = QStringLiteral("LogCipherSeed2");
inline const QString kLogCipherDefaultSeedSetting = QStringLiteral("LogCipherDefaultSeed");
inline const QString kLogCipherSecondSeedShiftSetting = QStringLiteral("LogCipherSecondSeedShift"); // 0..31
inline const QString kLogCipherKeyLengthAddendSetting = QStringLiteral("LogCipherKeyLengthAddend");
inline const QString kLogCipherCounterStartSetting = QStringLiteral("LogCipherCounterStart");
inline const QString kLogCipherColumnOffsetSetting = QStringLiteral("LogCipherColumnOffset");
inline const QString kLogCipherChainMaskSetting = QStringLiteral("LogCipherChainMask");
// The check value and the id-bound coded strings (TStrToolsParams).
inline const QString kCheckValueStartSetting = QStringLiteral("CheckValueStart");
inline const QString kCheckValueMaskSetting = QStringLiteral("CheckValueMask");
inline const QString kIdBoundConstantSetting = QStringLiteral("IdBoundConstant");
// The section marker: kSectionMarkerSettingName of SelfLoadSectionsUnit ("SectionMarker").

// Reads the three sets from the store and applies them (setCryParams, setStrToolsParams,
// the section marker key). False when any value was malformed.
bool applyKeySettings(const TSettingsStore& store);
// The same from the data folder's ini (loaded first when it is not yet); false also when that
// file exists but cannot be read. Called whenever the data folder is set or changed.
bool applyDataFolderKeySettings();

} // namespace clavora
