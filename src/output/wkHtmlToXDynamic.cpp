#include "output/wkHtmlToXDynamic.h"

#include "foundation/BasicsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/RegistryUnit.h"
#include "platform/GlobalResets.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace clavora {

namespace {

struct TLoaderState {
    QString pathSetting; // '' : registry, then default
    int timeoutMs = kDefaultConverterTimeoutMs;
    bool loaded = false;
    QString loadedPath;
    TResultRec lastError;
};

TLoaderState& state() {
    static TLoaderState s;
    return s;
}

const platform::GlobalResetRegistrar kReset("wkHtmlToXDynamic", [] { state() = TLoaderState(); });

constexpr int kProbeTimeoutMs = 20000;

// The first line the converter writes for "--version" within the time limit; '' when it does
// not start, fails or stays silent.
QString probeConverter(const QString& path, int timeoutMs) {
    QProcess probe;
    probe.setProgram(path);
    probe.setArguments({QStringLiteral("--version")});
    probe.setStandardInputFile(QProcess::nullDevice());
    probe.start();
    if (!probe.waitForStarted(timeoutMs)) return QString();
    if (!probe.waitForFinished(timeoutMs)) {
        probe.kill();
        probe.waitForFinished(2000);
        return QString();
    }
    if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) return QString();
    return QString::fromLocal8Bit(probe.readAllStandardOutput()).section(u'\n', 0, 0).trimmed();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Settings

QString htmlToPdfConverterPath() {
    if (!state().pathSetting.isEmpty()) return state().pathSetting;
    for (const bool machine : {true, false}) {
        const QString value = readRegString(machine, kHtmlToPdfConverterRegValue).trimmed();
        if (!value.isEmpty()) return value;
    }
    return kDefaultHtmlToPdfConverter;
}

void setHtmlToPdfConverterPath(const QString& path) {
    state().pathSetting = path;
    unloadDLL();
}

int htmlToPdfConverterTimeoutMs() {
    return state().timeoutMs;
}

void setHtmlToPdfConverterTimeoutMs(int ms) {
    state().timeoutMs = ms > 0 ? ms : kDefaultConverterTimeoutMs;
}

TConverterFileCheck checkConverterFile(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isAbsolute()) return cfNotAbsolute;
    // The file that would run: a link is followed to its target, which is what is checked.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return cfMissing;
    if (!S_ISREG(st.st_mode)) return cfNotRegularFile;
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return cfWritableByOthers;
    if (!(st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))) return cfNotExecutable;
    // What runs is the file the path leads to: it and every folder above it belong to the
    // system or to the user, and no one else may write there (a shared folder with the sticky
    // bit, such as /tmp, lets no one replace another's entries).
    const uid_t me = ::geteuid();
    const auto ownOrSystem = [me](const struct stat& s) { return s.st_uid == 0 || s.st_uid == me; };
    if (!ownOrSystem(st)) return cfForeignOwner;
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty()) return cfMissing;
    for (QString folder = QFileInfo(real).absolutePath();; folder = QFileInfo(folder).absolutePath()) {
        struct stat fs {};
        if (::stat(QFile::encodeName(folder).constData(), &fs) != 0 || !S_ISDIR(fs.st_mode)) return cfUnsafeFolder;
        if (!ownOrSystem(fs)) return cfUnsafeFolder;
        if ((fs.st_mode & (S_IWGRP | S_IWOTH)) && !(fs.st_mode & S_ISVTX)) return cfUnsafeFolder;
        if (folder == u"/") break;
    }
    return cfOk;
}

// ---------------------------------------------------------------------------------------------
// Loading

bool loadDLLModule(QString& path, TResultRec& rec) {
    rec = TResultRec();
    rec.FunctionName = QStringLiteral("loadDLLModule()");
    path = htmlToPdfConverterPath();
    rec.FileName = path;
    // Each refusal is shown here, at every try: a converter set right meanwhile is taken by the
    // next one.
    if (checkConverterFile(path) != cfOk) {
        rec.Code = rDLLNotFound;
        rec.Detail = GetLngText(67) + u'\r' + path;
        MsgError(rec.Detail);
        return false;
    }
    if (probeConverter(path, std::min(kProbeTimeoutMs, state().timeoutMs)).isEmpty()) {
        rec.Code = rDLLError;
        rec.Detail = GetLngStrRecById(168).Text + u'\r' + path;
        MsgError(rec.Detail);
        return false;
    }
    return true;
}

bool initDLL() {
    TLoaderState& s = state();
    if (s.loaded) return true;
    QString path;
    TResultRec rec;
    if (!loadDLLModule(path, rec)) {
        s.lastError = rec;
        addMsg(globalStatusList(), slError, rec.Code, "wkHtmlToXDynamic.initDLL()",
               TCodePageString(rec.Detail), path);
        return false;
    }
    s.loaded = true;
    s.loadedPath = path;
    s.lastError = TResultRec();
    return true;
}

bool isDLLLoaded() {
    return state().loaded;
}

QString loadedDLLPath() {
    return state().loaded ? state().loadedPath : QString();
}

const TResultRec& lastDLLError() {
    return state().lastError;
}

void unloadDLL() {
    state().loaded = false;
    state().loadedPath.clear();
}

// ---------------------------------------------------------------------------------------------
// Merging

bool mergePdfFiles(const QStringList& files, const QString& target, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (files.isEmpty() || target.isEmpty()) return fail(QStringLiteral("no files"));
    for (const QString& f : files)
        if (!QFileInfo(f).isFile()) return fail(QStringLiteral("missing: ") + f);
    // The joined file is made beside the target and takes its place in one step only when it
    // is whole: a document of that name stays as it was when the copy or the join fails.
    const QString joined = target + QStringLiteral(".part");
    QFile::remove(joined);
    const auto replaceTarget = [&]() {
        if (std::rename(QFile::encodeName(joined).constData(), QFile::encodeName(target).constData()) == 0)
            return true;
        QFile::remove(joined);
        return fail(QStringLiteral("cannot replace ") + target);
    };
    if (files.size() == 1) {
        if (!QFile::copy(files.first(), joined)) {
            QFile::remove(joined);
            return fail(QStringLiteral("cannot copy"));
        }
        return replaceTarget();
    }
    // Only from the system's own program folders, never from the search path of the user.
    const QString qpdf = QStandardPaths::findExecutable(
        QStringLiteral("qpdf"),
        {QStringLiteral("/usr/bin"), QStringLiteral("/bin"), QStringLiteral("/usr/local/bin")});
    if (qpdf.isEmpty()) return fail(QStringLiteral("qpdf not found"));
    QStringList args{QStringLiteral("--empty"), QStringLiteral("--pages")};
    args += files;
    args << QStringLiteral("--") << joined;
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(qpdf, args);
    if (!p.waitForStarted(10000)) return fail(QStringLiteral("qpdf did not start"));
    if (!p.waitForFinished(htmlToPdfConverterTimeoutMs())) {
        p.kill();
        p.waitForFinished(2000);
        QFile::remove(joined);
        return fail(QStringLiteral("qpdf timed out"));
    }
    // 3: finished with warnings, the file is written.
    const bool ok = p.exitStatus() == QProcess::NormalExit && (p.exitCode() == 0 || p.exitCode() == 3) &&
                    QFileInfo(joined).size() > 0;
    if (!ok) {
        QFile::remove(joined);
        return fail(QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
    }
    return replaceTarget();
}

} // namespace clavora
