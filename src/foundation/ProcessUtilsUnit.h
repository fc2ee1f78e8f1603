#pragma once
// The program set (where the program and its folders are, its identity, the data folder)
// and the process helpers: starting programs, restarting the program, priority, and the
// path placeholders "*DataPath*" and "*UserName*".
#include <QString>
#include <QStringList>

namespace clavora {

struct TPgmSet {
    QString ExePath;   // full path of the running program file
    QString ExeFolder; // its folder, with trailing '/'
    QString PgmFolder; // folder whose "System" sub-folder holds the system files
    QString CommWindowTitle;
    bool FirstInstance = false;
    bool LngFileInExeFolder = false;
    QString Title;
    QString Version;
    QString RegistryKey;
    QString DataPath;         // data folder of the open client database, with trailing '/'; '' until known
    bool OutOfMemory = false; // set by any guarded memory request that failed
};

// The program's identity.
inline const QString kPgmTitle = QStringLiteral("Clavora");
inline const QString kPgmVersion = QStringLiteral("2025-09");
// Below the registry hive; the emulated registry keeps the program's values under it.
inline const QString kPgmRegistryKey = QStringLiteral("\\Software\\TARVO\\Clavora");

// The one program set of the process; filled by InitPgmSet on first use.
TPgmSet& PgmSet();
// Fills ExePath, ExeFolder and PgmFolder from the running executable.
void InitPgmSet(TPgmSet& set);
// Gives the set the program's identity (Title, Version, RegistryKey); the start of the
// program does this before anything reads or writes a registry value.
void SetPgmIdentity(TPgmSet& set);
// Empties the program set and fills it again with InitPgmSet (for tests).
void ResetPgmSet();
// Marks that a guarded memory request failed.
void SetOutOfMemory();
inline void setOutOfMemoryFlag() {
    SetOutOfMemory();
}

// Keeps a copy of the program set and puts it back at the end of the scope (for tests).
class ScopedPgmSet {
public:
    ScopedPgmSet() : m_saved(PgmSet()) {}
    ~ScopedPgmSet() { PgmSet() = m_saved; }
    ScopedPgmSet(const ScopedPgmSet&) = delete;
    ScopedPgmSet& operator=(const ScopedPgmSet&) = delete;

private:
    TPgmSet m_saved;
};

// ExePath of the program set.
QString GetExeName();

// Window state asked for a started program; kept for the callers, it has no effect here.
constexpr int kShowCmdNormal = 5;

// Starts exe with the argument list (each entry one argument, never through a shell) in
// the folder of exe; with wait, returns only after it has ended. True when it was started;
// false at once for an empty exe.
bool RunProgram(const QString& exe, const QStringList& params, int showCmd = kShowCmdNormal,
                bool wait = false);
// The command line of such a start as text, for display and logs only.
QString ProgramCommandLine(const QString& exe, const QStringList& params);
// Starting with administrator rights is not available: always false, and the caller tells
// the user to run the step with administrator rights.
bool RunElevated(const QString& exe, const QStringList& params);
// Starts the program file again (filling pgmSet first when its ExePath is empty) without
// waiting. With addMultistart, "multistart" is added unless an argument already contains it
// (any letter case), so that the new instance does not hand itself over to this one.
// The current process goes on. True when the new instance was started.
bool RestartProgram(TPgmSet& pgmSet, const QStringList& params, bool addMultistart);
// Appends one parameter to a command line text (display only): nothing for an empty param;
// one blank, then the param in double quotes when it holds a blank or a character below 33,
// unless it already begins with a double quote.
void AppendCmdParam(QString& cmdLine, const QString& param);

// Priority classes of the process: normal is the nice value the process started with,
// high is 10 below it. A refusal of the system is ignored.
constexpr int kPriorityClassNormal = 32;
constexpr int kPriorityClassHigh = 128;
void SetHighPriority();
void SetNormalPriority();
int CurrentPriorityClass();

// Paths below the data folder written as "*DataPath*" + the rest from the folder's trailing
// delimiter on. The prefix is compared without regard to case, '\' and '/' counting alike;
// other paths come back unchanged. The first form uses DataPath of the program set.
QString ToDataPathPlaceholder(const QString& path);
QString ToDataPathPlaceholder(const QString& path, const QString& dataPath);
// True when the path begins with "*DataPath*" in any letter case.
bool HasDataPathPlaceholder(const QString& path);
// dataPath + the rest after the placeholder (one leading '/' or '\' dropped); '' when
// dataPath is empty. Paths without placeholder come back unchanged.
QString ExpandDataPathPlaceholder(const QString& path, const QString& dataPath);

// The login name of the process owner (at most 256 characters); '' when it cannot be read.
QString GetWindowsUserName();
// Replaces every "*UserName*" (any letter case) by the user name, when s holds a '*' and
// the user name is not empty.
void ExpandUserNamePlaceholder(QString& s);
void ExpandUserNamePlaceholder(QString& s, const QString& userName);

} // namespace clavora
