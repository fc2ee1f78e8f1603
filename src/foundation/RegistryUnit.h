#pragma once
// The product's registry values (under the registry key of the program set, current user
// unless the caller asks for the local machine): among others the settings text "ini", the
// program path "Exec", the version "Ver" and the last client "LastSubscriber".
// The registry itself is the file-based one of platform/Registry.h.
#include "platform/Registry.h"

#include <QString>

namespace clavora {

// The program's registry object; used for reading.
class TRegistry2 : public platform::Registry {
public:
    using platform::Registry::Registry;
};

// Registry data types as readRegValue reports them.
constexpr int REG_NONE = platform::regNone;
constexpr int REG_SZ = platform::regString;
constexpr int REG_EXPAND_SZ = platform::regExpandString;
constexpr int REG_BINARY = platform::regBinary;
constexpr int REG_DWORD = platform::regInteger;

// Writes a string value under the product key, creating the key when missing. False when the
// program set has no registry key, the key cannot be opened (the machine hive is read-only
// for a user other than root) or the write fails; nothing raises.
bool writeRegString(bool inLocalMachine, const QString& name, const QString& value);
// The data type of the value (REG_NONE when the product key is empty, the key or the value is
// missing). value: the text of a string type; for REG_BINARY the bytes, each as one character
// of the same code (0-255); '' for every other type.
int readRegValue(bool inLocalMachine, const QString& name, QString& value);
// The text of a string value (REG_SZ or REG_EXPAND_SZ); '' for any other type or none.
void readRegString(QString& value, bool inLocalMachine, const QString& name);
QString readRegString(bool inLocalMachine, const QString& name);

} // namespace clavora
