/*
 * Keeps one process-wide program set, starts programs through the platform launcher, switches the
 * process priority and swaps path prefixes and user names for placeholders and back. PgmSet()
 * builds the set on first use from the running executable's paths; title, version and registry key
 * stay empty until SetPgmIdentity is called, and again after ResetPgmSet. RunElevated and
 * RestartProgram prepare arguments and both end in RunProgram. The one-argument
 * ToDataPathPlaceholder reads DataPath from the shared set, while the priority helpers keep their
 * own separate static state.
 */
#include "foundation/ProcessUtilsUnit.h"
#include "platform/GlobalResets.h"

#include "platform/ProcessLauncher.h"
#include "platform/SystemInfo.h"

#include <QStandardPaths>

#include <algorithm>
#include <cerrno>

#include <sys/resource.h>

namespace clavora {

namespace {

// Works on a local set because PgmSet() is still constructing its static at this point; calling
// PgmSet() from here would re-enter that initialisation.
TPgmSet makeInitialPgmSet() {
    TPgmSet set;
    InitPgmSet(set);
    return set;
}

bool isDelimiter(QChar c) {
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

bool endsWithDelimiter(const QString& s) {
    return !s.isEmpty() && isDelimiter(s.back());
}

// Length of "*DataPath*" with both asterisks: 1 + 8 + 1.
constexpr qsizetype kPlaceholderLength = 10;

// baselineNice means something only once haveBaseline is true; it is read a single time, so later
// switches start from the same value and do not add up.
struct PriorityState {
    int priorityClass = kPriorityClassNormal;
    bool haveBaseline = false;
    int baselineNice = 0;
};

PriorityState& priorityState() {
    static PriorityState state;
    return state;
}

void applyPriorityClass(int priorityClass) {
    PriorityState& st = priorityState();
    // The state starts as normal, so SetNormalPriority before the first SetHighPriority makes no
    // system call at all.
    if (st.priorityClass == priorityClass) return;
    st.priorityClass = priorityClass;
    if (!st.haveBaseline) {
        // getpriority may return -1 as a genuine nice value, so failure shows only in errno, which
        // must be cleared first.
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, 0);
        st.baselineNice = errno == 0 ? nice : 0;
        st.haveBaseline = true;
    }
    // A lower nice value means a higher priority, and -20 is the lowest: a baseline of 0 gives
    // -10, one of -15 gives -20 and not -25. The class was recorded above, so CurrentPriorityClass
    // reports the requested class even when the system refuses.
    const int nice =
        priorityClass == kPriorityClassHigh ? std::max(-20, st.baselineNice - 10) : st.baselineNice;
    (void)setpriority(PRIO_PROCESS, 0, nice); // without the right to raise it, it stays
}

} // namespace

// --- program set -----------------------------------------------------------------------

TPgmSet& PgmSet() {
    static TPgmSet set = makeInitialPgmSet();
    return set;
}

void InitPgmSet(TPgmSet& set) {
    set.ExePath = platform::exePath();
    set.ExeFolder = platform::exeFolder();
    set.PgmFolder = set.ExeFolder;
}

void SetPgmIdentity(TPgmSet& set) {
    set.Title = kPgmTitle;
    set.Version = kPgmVersion;
    set.RegistryKey = kPgmRegistryKey;
}

void ResetPgmSet() {
    TPgmSet& set = PgmSet();
    // Assigns into the existing object, so references obtained earlier from PgmSet() stay valid;
    // DataPath and the identity fields become empty.
    set = TPgmSet();
    InitPgmSet(set);
}

void SetOutOfMemory() {
    PgmSet().OutOfMemory = true;
}

QString GetExeName() {
    return PgmSet().ExePath;
}

// --- starting programs -----------------------------------------------------------------

bool RunProgram(const QString& exe, const QStringList& params, int /*showCmd*/, bool wait) {
    if (exe.isEmpty()) return false;
    platform::LaunchRequest request;
    request.program = exe;
    request.arguments = params;
    // "/opt/app/run" gives "/opt/app/"; for a name without '/', lastIndexOf gives -1 and the
    // folder is empty.
    request.workingFolder = exe.left(exe.lastIndexOf(QLatin1Char('/')) + 1);
    request.wait = wait;
    return platform::processLauncher().launch(request);
}

QString ProgramCommandLine(const QString& exe, const QStringList& params) {
    QString cmd = QLatin1Char('"') + exe + QLatin1Char('"');
    for (const QString& p : params) AppendCmdParam(cmd, p);
    return cmd;
}

bool RunElevated(const QString& exe, const QStringList& params) {
    // The desktop's way to run one program with administrator rights: pkexec asks for them
    // through the session's authentication agent. Without it there is no way, and no start.
    if (exe.isEmpty()) return false;
    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    if (pkexec.isEmpty()) return false;
    // The program becomes the first argument of pkexec, so a true result speaks for the start of
    // pkexec and not for the user's consent.
    QStringList args{exe};
    args << params;
    return RunProgram(pkexec, args, kShowCmdNormal, false);
}

bool RestartProgram(TPgmSet& pgmSet, const QStringList& params, bool addMultistart) {
    if (pgmSet.ExePath.isEmpty()) InitPgmSet(pgmSet);
    QStringList args = params;
    if (addMultistart &&
        !params.join(QLatin1Char(' ')).contains(QLatin1String("multistart"), Qt::CaseInsensitive))
        args << QStringLiteral("multistart");
    return RunProgram(pgmSet.ExePath, args, kShowCmdNormal, false);
}

void AppendCmdParam(QString& cmdLine, const QString& param) {
    if (param.isEmpty()) return;
    cmdLine += QLatin1Char(' ');
    // A leading quote marks the parameter as already quoted; wrapping it again would double the
    // quotes.
    if (param.front() == QLatin1Char('"')) {
        cmdLine += param;
        return;
    }
    const bool needsQuotes =
        std::any_of(param.begin(), param.end(), [](QChar c) { return c.unicode() < 33; });
    if (needsQuotes)
        cmdLine += QLatin1Char('"') + param + QLatin1Char('"');
    else
        cmdLine += param;
}

// --- priority --------------------------------------------------------------------------

void SetHighPriority() {
    applyPriorityClass(kPriorityClassHigh);
}

void SetNormalPriority() {
    applyPriorityClass(kPriorityClassNormal);
}

int CurrentPriorityClass() {
    return priorityState().priorityClass;
}

// --- placeholders ----------------------------------------------------------------------

QString ToDataPathPlaceholder(const QString& path) {
    return ToDataPathPlaceholder(path, PgmSet().DataPath);
}

QString ToDataPathPlaceholder(const QString& path, const QString& dataPath) {
    if (dataPath.isEmpty()) return path;
    // The folder always ends in a delimiter, so that "/data/" never matches "/database/".
    const QString folder = endsWithDelimiter(dataPath) ? dataPath : dataPath + QLatin1Char('/');
    // The data folder itself without its trailing delimiter is shorter than folder and so comes
    // back unchanged.
    if (path.size() < folder.size()) return path;
    for (qsizetype i = 0; i < folder.size(); ++i) {
        const QChar a = folder.at(i);
        const QChar b = path.at(i);
        if (isDelimiter(a) && isDelimiter(b)) continue;
        if (a != b && a.toCaseFolded() != b.toCaseFolded()) return path;
    }
    return QStringLiteral("*DataPath*") + path.mid(folder.size() - 1);
}

bool HasDataPathPlaceholder(const QString& path) {
    return path.startsWith(QLatin1Char('*')) &&
           path.left(kPlaceholderLength).toUpper() == QLatin1String("*DATAPATH*");
}

QString ExpandDataPathPlaceholder(const QString& path, const QString& dataPath) {
    if (!HasDataPathPlaceholder(path)) return path;
    if (dataPath.isEmpty()) return QString();
    QString rest = path.mid(kPlaceholderLength);
    if (!rest.isEmpty() && isDelimiter(rest.front())) rest.remove(0, 1);
    if (rest.isEmpty()) return dataPath;
    return endsWithDelimiter(dataPath) ? dataPath + rest : dataPath + QLatin1Char('/') + rest;
}

QString GetWindowsUserName() {
    return platform::userName().left(256);
}

void ExpandUserNamePlaceholder(QString& s) {
    // Checked before the call so that the user name is looked up only for texts that can hold a
    // placeholder.
    if (!s.contains(QLatin1Char('*'))) return;
    ExpandUserNamePlaceholder(s, GetWindowsUserName());
}

void ExpandUserNamePlaceholder(QString& s, const QString& userName) {
    // Without a user name the placeholder stays in the text instead of being replaced by nothing.
    if (userName.isEmpty() || !s.contains(QLatin1Char('*'))) return;
    s.replace(QStringLiteral("*UserName*"), userName, Qt::CaseInsensitive);
}

namespace {
// The program set as at start.
const platform::GlobalResetRegistrar g_reset("foundation.ProcessUtilsUnit", [] {
    ResetPgmSet();
});
} // namespace

} // namespace clavora
