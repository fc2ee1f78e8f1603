/*
 * Reads and writes named values under the key held in the program set, in the hive the caller
 * picks. Every access opens its own registry object and takes the key from PgmSet() anew, so
 * SetPgmIdentity has to run first: with an empty key, writes return false and reads report
 * REG_NONE. readRegString builds on readRegValue and filters by the type it returns.
 */
#include "foundation/RegistryUnit.h"

#include "foundation/ProcessUtilsUnit.h"

namespace clavora {

namespace {

platform::RegistryHive hiveOf(bool inLocalMachine) {
    return inLocalMachine ? platform::RegistryHive::LocalMachine : platform::RegistryHive::CurrentUser;
}

} // namespace

bool writeRegString(bool inLocalMachine, const QString& name, const QString& value) {
    const QString key = PgmSet().RegistryKey;
    if (key.isEmpty()) return false;
    platform::Registry reg(hiveOf(inLocalMachine));
    if (!reg.openKey(key, true)) return false;
    return reg.writeString(name, value);
}

int readRegValue(bool inLocalMachine, const QString& name, QString& value) {
    value.clear();
    const QString key = PgmSet().RegistryKey;
    if (key.isEmpty()) return REG_NONE;
    TRegistry2 reg(hiveOf(inLocalMachine));
    if (!reg.openKeyReadOnly(key)) return REG_NONE;
    platform::RegistryValue v;
    if (!reg.readValue(name, v)) return REG_NONE;
    switch (v.type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        value = v.text;
        break;
    case REG_BINARY:
        value = QString::fromLatin1(v.bytes);
        break;
    default:
        break;
    }
    return v.type;
}

void readRegString(QString& value, bool inLocalMachine, const QString& name) {
    const int type = readRegValue(inLocalMachine, name, value);
    // readRegValue also fills value for REG_BINARY, so that text has to be dropped here.
    if (type != REG_SZ && type != REG_EXPAND_SZ) value.clear();
}

QString readRegString(bool inLocalMachine, const QString& name) {
    QString value;
    readRegString(value, inLocalMachine, name);
    return value;
}

} // namespace clavora
