/*
 * Finds the outside signing program of a signature pad through the machine hive and lists the
 * window titles on the desktop. signPadProgramPath picks the key by vendor, stringValue reads it,
 * and isUsableProgram has the last word, so a caller gets the absolute path of an executable file
 * or ''. Titles come from the source set with setWindowTitleSource, else from the X display.
 */
#include "platform/SignPadPrograms.h"

#include "platform/GlobalResets.h"
#include "platform/Registry.h"

#include <QDir>
#include <QFileInfo>

namespace clavora::platform {

namespace {

// Held inside a function so that it exists at its first use, even when another static asks for it
// during start-up.
WindowTitleSource& titleSource() {
    static WindowTitleSource s;
    return s;
}

const GlobalResetRegistrar kReset("SignPadPrograms", [] { titleSource() = nullptr; });

// '' stands for several cases alike: no such key, no such value, a value that is not text, or an
// empty text.
QString stringValue(const QString& key, const QString& name) {
    Registry reg(RegistryHive::LocalMachine);
    if (!reg.openKeyReadOnly(key)) return QString();
    RegistryValue value;
    if (!reg.readValue(name, value)) return QString();
    if (value.type != regString && value.type != regExpandString) return QString();
    return value.text;
}

// The name goes before the base: a usable eSignatureOffice below either base wins over
// eSignatureSuite.
QString stepOverPath() {
    for (const char* part : {"eSignatureOffice", "eSignatureSuite"}) {
        for (const char* base : {"SOFTWARE\\WOW6432Node\\StepOver", "SOFTWARE\\StepOver"}) {
            Registry reg(RegistryHive::LocalMachine);
            const QString baseKey = QString::fromLatin1(base);
            QString found;
            for (const QString& sub : reg.subKeyNames(baseKey))
                if (sub.contains(QLatin1String(part))) {
                    found = sub;
                    break;
                }
            if (found.isEmpty()) continue;
            const QString path = stringValue(baseKey + u'\\' + found, QStringLiteral("Path"));
            if (isUsableProgram(path)) return path;
            break; // the first key found decides for this name
        }
    }
    return QString();
}

} // namespace

bool isUsableProgram(const QString& path) {
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    return info.isAbsolute() && info.isFile() && info.isExecutable();
}

QString signPadProgramPath(SignPadVendor vendor) {
    QString path;
    switch (vendor) {
    case SignPadVendor::StepOver:
        return stepOverPath();
    case SignPadVendor::Wacom:
        path = stringValue(QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\WacomGSS_signpro.exe"), QString());
        break;
    case SignPadVendor::Signotec:
        path = stringValue(QStringLiteral("SOFTWARE\\signotec\\signoSign2"), QString());
        break;
    case SignPadVendor::PDoc: {
        const QString folder = stringValue(QStringLiteral("SOFTWARE\\WOW6432Node\\pDoc Signer"), QStringLiteral("Setup Path"));
        // The name without .exe is tried first, the one with .exe when that is no executable file.
        if (!folder.isEmpty()) path = QDir(folder).filePath(QStringLiteral("pDoc Signer"));
        if (!folder.isEmpty() && !isUsableProgram(path)) path = QDir(folder).filePath(QStringLiteral("pDoc Signer.exe"));
        break;
    }
    }
    return isUsableProgram(path) ? path : QString();
}

QStringList visibleWindowTitles() {
    if (titleSource()) return titleSource()();
    return x11WindowTitles(qgetenv("DISPLAY"));
}

WindowTitleSource setWindowTitleSource(WindowTitleSource source) {
    return std::exchange(titleSource(), std::move(source));
}

} // namespace clavora::platform
