#pragma once
// The fixed keys and seeds of the data (log cipher, check values and id-bound codes) as
// settings of the data folder's ini, so that every workstation on that data folder uses the
// same ones. They obfuscate, they do not keep secrets; each has its built-in default. They
// follow the data folder: setDataFolder applies them anew whenever it is set or changed.
// The section marker is no such setting: it belongs to the program file and stays built in
// (SelfLoadSectionsUnit), so an ini line "SectionMarker" is ignored here.
//
// Numbers are written in decimal ("48") or in hexadecimal after "0x" ("0x6D2B79F5"); blanks
// around the value are ignored.
//
// The settings come in two sets: the log cipher, and the check value with the id-bound
// constant. A missing (or empty) value takes its built-in default. A malformed value (not a
// number, too large for its field, a shift above 31) makes its whole set take the built-in
// defaults, so that a set is never applied in part; each such value is recorded as a warning
// in the global status list.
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

// Reads the two sets from the store and applies them (setCryParams, setStrToolsParams).
// False when any value was malformed.
bool applyKeySettings(const TSettingsStore& store);
// The same from the data folder's ini (loaded first when it is not yet); false also when that
// file exists but cannot be read.
bool applyDataFolderKeySettings();
// The one way the data folder is set or changed (opening a client's database, switching
// client): the program set's DataPath becomes folder with a trailing '/' ('' for none), the
// data-folder ini follows it (IniPathsUnit) and its key settings are applied at once, so that
// nothing of the previous data folder enciphers or checks this one's data. The result is
// applyDataFolderKeySettings's.
bool setDataFolder(const QString& folder);

} // namespace clavora
