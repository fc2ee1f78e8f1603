/*
 * Locates the program's ini file, reads and writes settings in it and in the registry, and derives
 * the data folder from them. A lookup goes from getOptionOrIniValue through the start options to
 * getIniFileStore, which loads a store on first use and calls findIniFile when the program store
 * has no file name yet. The stores and the flag for an ini in the program folder live in one
 * shared object; findIniFile sets the flag and getDataFolder reads it to decide whether it may
 * create the folder. Installed roots and session modes are kept apart from that object, so they
 * outlive a reset of the stores.
 */
#include "foundation/IniPathsUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/RegistryUnit.h"
#include "platform/Clock.h"
#include "platform/GlobalResets.h"

#include <QDir>
#include <QFileInfo>
#include <memory>
#include <utility>

namespace clavora {

namespace {

const QString kIniName = QStringLiteral("Clavora.ini");
const QString kAppDataSub = QStringLiteral("Tarvo/Clavora/");

struct IniGlobals {
    TIniFileStore dataFolderIni;
    TIniFileStore programIni;
    TRegistryIniStore machineRegistry;
    TRegistryIniStore userRegistry;
    bool iniInProgramFolder = false;
};

// Held by pointer so that ResetIniStores can replace all stores and the flag in one step.
std::unique_ptr<IniGlobals>& globalsPtr() {
    static std::unique_ptr<IniGlobals> g = std::make_unique<IniGlobals>();
    return g;
}

IniGlobals& globals() {
    return *globalsPtr();
}

std::optional<TIniRoots>& installedRoots() {
    static std::optional<TIniRoots> roots;
    return roots;
}

TIniSessionModes& sessionModes() {
    static TIniSessionModes modes;
    return modes;
}

bool inSandbox() {
    const TIniSessionModes& m = sessionModes();
    // A mode function that is not set counts as mode off, so it is tested before the call.
    return m.Sandbox && m.Sandbox();
}

bool inTimeTravel() {
    const TIniSessionModes& m = sessionModes();
    return m.TimeTravel && m.TimeTravel();
}

bool isDataPathKey(const QString& key) {
    return key.compare(QLatin1String("DATAPATH"), Qt::CaseInsensitive) == 0;
}

bool isPathKey(const QString& key) {
    return isDataPathKey(key) || key.compare(QLatin1String("DOCPATH"), Qt::CaseInsensitive) == 0;
}

// Without leading and trailing blanks and control characters.
QString trimBlanksAndControls(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 32) ++b;
    while (e > b && s.at(e - 1).unicode() <= 32) --e;
    return s.mid(b, e - b);
}

// The folder part of a path, with its trailing delimiter; '' without one.
QString folderOf(const QString& path) {
    qsizetype d = path.size() - 1;
    while (d >= 0 && !isPathDelimiter(path.at(d))) --d;
    // Without a delimiter d ends at -1 and left(0) gives the empty string.
    return path.left(d + 1);
}

// The path with the extension of its file name replaced (or added).
QString changeFileExt(const QString& path, const QString& ext) {
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        const QChar c = path.at(i);
        // Stops at the file name, so a dot in a folder name is not taken for an extension:
        // "/opt/v1.2/clavora" becomes "/opt/v1.2/clavora.ini", while "/opt/clavora.exe" becomes
        // "/opt/clavora.ini".
        if (isPathDelimiter(c)) break;
        if (c == u'.') return path.left(i) + ext;
    }
    return path + ext;
}

// A path value of an ini file: trimmed, one pair of enclosing quotes removed, trimmed again,
// "*UserName*" expanded, '\' read as a delimiter and made absolute against baseFolder.
QString iniPathValue(const QString& stored, const QString& baseFolder) {
    // With baseFolder "/opt/app/", the stored value "Data\Shop", quotes included, loses its
    // quotes, becomes Data/Shop and ends as /opt/app/Data/Shop. The second trim removes blanks
    // that stood inside the quotes.
    QString v = trimBlanksAndControls(stored);
    if (v.size() >= 2 && v.front() == u'"' && v.back() == u'"')
        v = trimBlanksAndControls(v.mid(1, v.size() - 2));
    ExpandUserNamePlaceholder(v);
    v = StoredPathToLocal(v);
    MakePathAbsolute(baseFolder, v);
    return v;
}

// The ini file named by the registry value "Exec" of one hive, when it exists.
QString iniBesideRegisteredProgram(bool inLocalMachine) {
    const QString exec = StoredPathToLocal(readRegString(inLocalMachine, QStringLiteral("Exec")));
    if (exec.isEmpty()) return QString();
    const QString path = changeFileExt(exec, QStringLiteral(".ini"));
    return FileExistsA(path) ? path : QString();
}

} // namespace

// --- roots, modes and the stores -----------------------------------------------------------

TIniRoots IniRoots() {
    // Installed roots replace the computed ones as a whole, even where a field is empty. Otherwise
    // the roots are worked out anew on each call, and a special folder that is not found stays
    // empty.
    if (const std::optional<TIniRoots>& r = installedRoots()) return *r;
    TIniRoots roots;
    roots.ExeFolder = PgmSet().ExeFolder;
    QString folder;
    if (GetSpecialFolderPath(folder, CSIDL_APPDATA))
        roots.AppDataFolder = FolderWithTrailingBackslash(folder);
    if (GetSpecialFolderPath(folder, CSIDL_COMMON_APPDATA))
        roots.CommonAppDataFolder = FolderWithTrailingBackslash(folder);
    return roots;
}

std::optional<TIniRoots> SetIniRoots(std::optional<TIniRoots> roots) {
    // Hands back the previous setting so that a caller can restore it; nullopt returns to the
    // computed roots.
    return std::exchange(installedRoots(), std::move(roots));
}

TIniSessionModes SetIniSessionModes(TIniSessionModes modes) {
    return std::exchange(sessionModes(), std::move(modes));
}

TIniFileStore& DataFolderIniStore() {
    return globals().dataFolderIni;
}

TIniFileStore& ProgramIniStore() {
    return globals().programIni;
}

TRegistryIniStore& MachineRegistryStore() {
    return globals().machineRegistry;
}

TRegistryIniStore& UserRegistryStore() {
    return globals().userRegistry;
}

bool IniInProgramFolder() {
    return globals().iniInProgramFolder;
}

void SetIniInProgramFolder(bool on) {
    globals().iniInProgramFolder = on;
}

void ResetIniStores() {
    // Destroys the old stores, so a reference obtained from one of the store accessors before this
    // call must not be used after it.
    globalsPtr() = std::make_unique<IniGlobals>();
}

// --- the ini file ---------------------------------------------------------------------------

QString findIniFile() {
    // The first hit wins: program folder, application data, common application data, then the ini
    // beside the program registered for the user, and last the one registered for the machine. An
    // empty result means that there is no ini file.
    const TIniRoots roots = IniRoots();
    if (!roots.ExeFolder.isEmpty()) {
        const QString path = FolderWithTrailingBackslash(roots.ExeFolder) + kIniName;
        if (FileExistsA(path)) {
            SetIniInProgramFolder(true);
            return path;
        }
    }
    for (const QString& base : {roots.AppDataFolder, roots.CommonAppDataFolder}) {
        if (base.isEmpty()) continue; // a special folder that is not known
        const QString path = FolderWithTrailingBackslash(base) + kAppDataSub + kIniName;
        if (FileExistsA(path)) return path;
    }
    SetIniInProgramFolder(false);
    QString path = iniBesideRegisteredProgram(false);
    if (path.isEmpty()) path = iniBesideRegisteredProgram(true);
    return path;
}

QString iniFolder() {
    const QString path = findIniFile();
    return path.isEmpty() ? QString() : folderOf(path);
}

// Returns the store for the data folder or the program, loading it when it is not loaded yet. The
// reference stays valid until ResetIniStores.
TIniFileStore& getIniFileStore(bool dataFolderIni) {
    TIniFileStore& store = dataFolderIni ? DataFolderIniStore() : ProgramIniStore();
    QString path;
    if (dataFolderIni) {
        // The store follows the data folder: after a change it holds nothing of the previous
        // folder's ini and reads (and writes) the new one's.
        const QString dataPath = PgmSet().DataPath;
        if (!dataPath.isEmpty()) path = FolderWithTrailingBackslash(dataPath) + kIniName;
        if (store.fileName() != path) {
            store.lines().clear();
            store.setFileName(path);
            store.setState(TSettingsStore::ssNotLoaded);
        }
    }
    // Must come after the check of the data folder above, or a store loaded from the previous
    // folder would be returned.
    if (store.state() == TSettingsStore::ssLoaded) return store;
    // Only a program store without a name needs the search. When no path is found either, nothing
    // is loaded and the name stays empty, which setIniValue takes as the sign of a new file.
    if (!dataFolderIni && store.fileName().isEmpty()) path = findIniFile();
    if (!path.isEmpty() || !store.fileName().isEmpty()) store.loadFromFile(path);
    // A missing file counts as loaded, so it is not looked for again on each access.
    if (store.state() == TSettingsStore::ssFileMissing) store.setState(TSettingsStore::ssLoaded);
    return store;
}

QString getProgramIniFileName() {
    // Called for its side effect: loading the store runs the search for the file. The result is
    // still empty when none was found.
    if (ProgramIniStore().fileName().isEmpty()) getIniFileStore(false);
    return ProgramIniStore().fileName();
}

// --- values -----------------------------------------------------------------------------------

QString getOptionOrIniValue(bool dataFolderIni, const QString& key) {
    if (key.isEmpty()) return QString();
    const bool pathKey = isPathKey(key);
    QString value = PgmParams().getParamValue(key);
    if (!value.isEmpty()) {
        // An option always wins over the ini files.
        if (pathKey) {
            ExpandUserNamePlaceholder(value);
            // A relative path in an option is based on the program folder, one in an ini file on
            // the folder of that ini.
            MakePathAbsolute(IniRoots().ExeFolder, value);
        }
        return value;
    }
    // DataPath is read from the program ini even when the data folder's ini is asked for, because
    // that ini can only be located once the data folder is known.
    const TIniFileStore& store = getIniFileStore(dataFolderIni && !isDataPathKey(key));
    value = store.value(key);
    if (pathKey && !value.isEmpty()) value = iniPathValue(value, folderOf(store.fileName()));
    return value;
}

bool setIniValue(bool dataFolderIni, const QString& key, const QString& value) {
    if (key.isEmpty()) return false;
    // Reports success without writing, so callers go on as usual in a sandbox or time-travel view.
    if (inSandbox() || inTimeTravel()) return true;
    const bool dataPathKey = isDataPathKey(key);
    TIniFileStore& store = getIniFileStore(dataFolderIni && !dataPathKey);
    if (store.value(key) == value) return true;
    const bool newFile = store.fileName().isEmpty();
    if (newFile) {
        // The first DataPath written creates the program ini beside the program.
        if (!dataPathKey) return false;
    } else if (store.state() != TSettingsStore::ssLoaded && store.state() != TSettingsStore::ssFileMissing) {
        return false; // a store whose file could not be read is not written over
    }
    // Memory changes only together with the file: on a failed write the store keeps what
    // the file holds.
    TQStringList before;
    before.addStrings(store.lines());
    store.setValue(key, value);
    if (newFile) store.setFileName(FolderWithTrailingBackslash(IniRoots().ExeFolder) + kIniName);
    if (store.saveToFile()) return true;
    store.lines().clear();
    store.lines().addStrings(before);
    // Without its name the store counts as new again, so a later attempt takes the same path as
    // this one.
    if (newFile) store.setFileName(QString());
    return false;
}

// --- registry ---------------------------------------------------------------------------------

namespace {

void readRegistryStore(TRegistryIniStore& store, bool inLocalMachine) {
    store.setFileName(QStringLiteral("ini"));
    // The single registry value "ini" holds the text of a whole ini file, which is split into the
    // store's lines here.
    const QString text = readRegString(inLocalMachine, QStringLiteral("ini"));
    store.lines().setText(text.toUtf8(), kCpUtf8);
    store.setState(TSettingsStore::ssLoaded);
    store.setLoadTime(platform::currentClock().monotonicMs());
}

} // namespace

TRegistryIniStore& getRegistryStore(bool inLocalMachine) {
    TRegistryIniStore& store = inLocalMachine ? MachineRegistryStore() : UserRegistryStore();
    // The registry text is kept for less than kRegistryStoreMaxAgeMs and then read again, so
    // changes by other instances show up after a while. The absolute difference also expires a
    // load time that lies far ahead of the clock.
    const qint64 now = platform::currentClock().monotonicMs();
    if (store.state() == TSettingsStore::ssLoaded && store.hasLoadTime() &&
        qAbs(now - store.loadTime()) < kRegistryStoreMaxAgeMs)
        return store;
    readRegistryStore(store, inLocalMachine);
    return store;
}

QString getRegistryValue(const QString& key) {
    return getRegistryStore(false).value(key);
}

bool setRegistryValue(const QString& key, const QString& value) {
    if (inSandbox() || inTimeTravel()) return true; // a sandbox or time-travel view writes nothing
    // Read afresh so that a value another instance wrote meanwhile is not written over.
    TRegistryIniStore& store = UserRegistryStore();
    // Bypasses the age check of getRegistryStore, since even a recent copy may lack another
    // instance's change, and the whole text is written back below.
    readRegistryStore(store, false);
    if (!store.setValue(key, value)) return true; // the value is there already
    return writeRegString(false, QStringLiteral("ini"), store.text());
}

// --- data folder ------------------------------------------------------------------------------

QString getDataFolder(bool create) {
    QString folder = getOptionOrIniValue(false, QStringLiteral("DataPath"));
    if (folder.isEmpty()) return QString();
    folder = FolderWithTrailingBackslash(folder);
    // Without create the folder is only named; whether it exists is not checked.
    if (!create) return folder;
    // A data folder named by an application-data or registry ini is never created.
    if (!IniInProgramFolder() && !QFileInfo(folder).isDir()) return QString();
    // mkpath also succeeds when the folder exists already.
    if (QDir().mkpath(folder)) return folder;
    const QString text = QStringLiteral("Cannot create DATA folder");
    addMsg(globalStatusList(), slError, rCannotCreateFolder, QByteArray(), TCodePageString(text), folder);
    MsgError(text + u'\r' + folder);
    return QString();
}

// Resolves relative start options against the current folder. It has to run before the options are
// read through getOptionOrIniValue, which bases a DataPath that is still relative on the program
// folder.
void makeStartOptionPathsAbsolute(TPgmParams& params, const QString& currentFolder) {
    if (currentFolder.isEmpty()) return;
    for (const QString& key : {QStringLiteral("DataPath"), QStringLiteral("DataFile")}) {
        QString value = trimBlanksAndControls(params.getParamValue(key));
        if (value.isEmpty()) continue;
        ExpandUserNamePlaceholder(value);
        value = StoredPathToLocal(value);
        if (IsAbsolutePath(value)) continue;
        const QString absolute = QDir::cleanPath(QDir(currentFolder).absoluteFilePath(value));
        // A path that does not exist below the current folder is left as given. With the current
        // folder /home/shop, the DataPath "books" becomes /home/shop/books/ only if that exists.
        if (!QFileInfo::exists(absolute)) continue;
        // cleanPath drops a trailing delimiter, so a folder gets it back here; DataFile names a
        // file and goes without.
        params.ParamReplaceValue(key, isDataPathKey(key) ? FolderWithTrailingBackslash(absolute) : absolute,
                                 false);
    }
}

// Looks beside the ini file, or in the program folder when there is no ini. Data/ is tried before
// DemoData/, so real data wins over the demo, and a folder counts only if it holds Data.ada.
QString getDefaultDataFolder() {
    QString root = iniFolder();
    if (root.isEmpty()) root = IniRoots().ExeFolder;
    if (root.isEmpty()) return QString();
    root = FolderWithTrailingBackslash(root);
    for (const QString& sub : {QStringLiteral("Data/"), QStringLiteral("DemoData/")})
        if (FileExistsA(root + sub + QStringLiteral("Data.ada"))) return root + sub;
    return QString();
}

namespace {
// Stores read anew on next use.
const platform::GlobalResetRegistrar g_reset("foundation.IniPathsUnit", [] {
    // Installed roots and session modes are not touched by this reset; they are changed only
    // through their own setters.
    ResetIniStores();
});
} // namespace

} // namespace clavora
