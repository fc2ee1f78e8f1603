/*
 * Hands a PDF to an installed signature pad program and watches for the signed file. The pad
 * setting is turned into a mask of the programs found, one of them is started without waiting for
 * it, and a separate polling call looks for the finished document. Program paths are cached in one
 * shared record that a global reset or an explicit call empties. Wacom gets its task through a
 * JSON job file, StepOver through arguments with a set file where one can be found or made, and
 * the other two through the plain path.
 */
#include "output/SignPadUnit.h"

#include "foundation/ErrorUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/SelfLoadSectionsUnit.h"
#include "platform/Clock.h"
#include "platform/GlobalResets.h"
#include "platform/MessagePump.h"
#include "platform/Presenter.h"
#include "platform/ProcessLauncher.h"
#include "platform/SignPadPrograms.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <array>

namespace clavora {

namespace {

using platform::SignPadVendor;

struct TPadPaths {
    // Indexed by the numeric value of the vendor, which therefore has to lie between 0 and 3; a
    // further vendor needs a larger array.
    std::array<QString, 4> paths;
};

TPadPaths& padPaths() {
    static TPadPaths p;
    return p;
}

// Registered during static initialisation. The lambda reaches the cache through a function-local
// static, so it does not depend on the order in which units are initialised.
const platform::GlobalResetRegistrar kReset("SignPadUnit", [] { padPaths() = TPadPaths(); });

// Cached while found; looked up again while empty, and dropped when the file has gone.
QString programOf(SignPadVendor vendor) {
    // A reference, so that the changes below go into the cache itself. A path that is no longer
    // usable is cleared and looked up again within the same call.
    QString& cached = padPaths().paths[static_cast<size_t>(vendor)];
    if (!cached.isEmpty() && !platform::isUsableProgram(cached)) cached.clear();
    if (cached.isEmpty()) cached = platform::signPadProgramPath(vendor);
    return cached;
}

bool start(const QString& program, const QStringList& arguments) {
    platform::LaunchRequest request;
    request.program = program;
    request.arguments = arguments;
    // As the launcher does not wait, a true result says nothing about the signing; that is what
    // waitForSignedPdf is for.
    request.wait = false;
    return platform::processLauncher().launch(request);
}

bool writeWhole(const QString& fileName, const QByteArray& data) {
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath())) return false;
    // QSaveFile writes to a temporary file and renames it at commit, so a failed write leaves an
    // existing target file untouched.
    QSaveFile file(fileName);
    // Unbuffered: a buffered write that fails at commit would still be renamed into place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString stepOverSetFolder() {
    QString documents;
    if (!GetDocumentsFolder(documents)) return QString();
    return QDir(documents).filePath(QStringLiteral("StepOver/SignatureSets"));
}

// Waits while a window of the StepOver program is open, asking the user to close it.
void waitForStepOverWindows() {
    // The titles are read afresh after each message, so the loop ends only when no window matches;
    // several open windows are named one at a time.
    for (;;) {
        QString open;
        for (const QString& title : platform::visibleWindowTitles())
            if (title.contains(QLatin1String("eSignatureOffice")) || title.contains(QLatin1String("eSignatureSuite"))) {
                open = title;
                break;
            }
        if (open.isEmpty()) return;
        QString text = GetLngTextFmt(298, open);
        // Keeps the message from being blank when text 298 comes back empty.
        if (text.isEmpty()) text = QStringLiteral("Please close the window \"%1\" first.").arg(open);
        platform::presenter().plainMessage(text);
    }
}

bool signWithStepOver(const QString& pdfFile, const QString& templateName, bool autoStart) {
    const QString program = programOf(SignPadVendor::StepOver);
    // Checked before the windows are, so that nobody is asked to close a program for a signing
    // that cannot start.
    if (pdfFile.isEmpty() || program.isEmpty()) return false;
    waitForStepOverWindows();
    return start(program, stepOverArguments(pdfFile, stepOverSetFile(templateName), autoStart));
}

bool signWithWacom(const QString& pdfFile) {
    const QString program = programOf(SignPadVendor::Wacom);
    if (pdfFile.isEmpty() || program.isEmpty()) return false;
    QString job;
    // The program learns the PDF's path only from the job file, so without a written job it is not
    // started.
    if (!writeWacomJob(pdfFile, &job)) return false;
    return start(program, {QStringLiteral("-apiFile"), job});
}

bool signWithPdfArgument(SignPadVendor vendor, const QString& pdfFile) {
    const QString program = programOf(vendor);
    if (pdfFile.isEmpty() || program.isEmpty()) return false;
    return start(program, {pdfFile});
}

} // namespace

uint32_t detectInstalledPads() {
    uint32_t mask = 0;
    if (!programOf(SignPadVendor::StepOver).isEmpty()) mask |= spStepOver;
    if (!programOf(SignPadVendor::Wacom).isEmpty()) mask |= spWacom;
    if (!programOf(SignPadVendor::Signotec).isEmpty()) mask |= spSignotec;
    if (!programOf(SignPadVendor::PDoc).isEmpty()) mask |= spPDoc;
    return mask;
}

// 0 switches signing off, and 2 to 5 each stand for one program. A chosen program that is not
// found gives 0, with no other put in its place; 1 and every unlisted number take whatever is
// installed.
uint32_t padsForSetting(int32_t setting) {
    switch (setting) {
    case 0:
        return 0;
    case 2:
        return programOf(SignPadVendor::Wacom).isEmpty() ? 0u : uint32_t(spWacom);
    case 3:
        return programOf(SignPadVendor::StepOver).isEmpty() ? 0u : uint32_t(spStepOver);
    case 4:
        return programOf(SignPadVendor::Signotec).isEmpty() ? 0u : uint32_t(spSignotec);
    case 5:
        return programOf(SignPadVendor::PDoc).isEmpty() ? 0u : uint32_t(spPDoc);
    default:
        return detectInstalledPads();
    }
}

bool anyPadAvailable() { return padsForSetting(kSignPadSetting) != 0; }

void forgetSignPadPrograms() { padPaths() = TPadPaths(); }

bool signPdf(const QString& pdfFile, const QString& templateName, bool autoStart) {
    const uint32_t mask = padsForSetting(kSignPadSetting);
    // With several programs found, the order of these tests ranks them: a mask of Wacom and PDoc
    // goes to Wacom. When the chosen one fails, the next is not tried.
    if (mask & spStepOver) return signWithStepOver(pdfFile, templateName, autoStart);
    if (mask & spWacom) return signWithWacom(pdfFile);
    if (mask & spSignotec) return signWithPdfArgument(SignPadVendor::Signotec, pdfFile);
    if (mask & spPDoc) return signWithPdfArgument(SignPadVendor::PDoc, pdfFile);
    return false;
}

TSignWait waitForSignedPdf(const QString& pdfFile, qint64 timeLimitMs, const std::function<bool()>& cancelled) {
    const QString target = signedPdfName(pdfFile);
    platform::Clock& clock = platform::currentClock();
    // A negative limit counts as 0, and the file is still looked at once. The monotonic clock
    // keeps a change of the system time from altering the wait.
    const qint64 end = clock.monotonicMs() + std::max<qint64>(0, timeLimitMs);
    for (;;) {
        QFile f(target);
        if (f.open(QIODevice::ReadOnly)) {
            const qint64 size = f.size();
            const QByteArray head = f.read(5);
            // The file may exist before it is fully written, so it counts as signed only with the
            // PDF mark at its start and the end mark within its last 1024 bytes. For 5000 bytes
            // the search starts at 3976, for 600 bytes at 0. A file that cannot be opened yet is
            // simply tried again.
            if (size > 8 && head == "%PDF-" && f.seek(std::max<qint64>(0, size - 1024)) && f.readAll().contains("%%EOF"))
                return TSignWait::Signed;
        }
        // Asked after the file test, so a document completed at the last moment counts as signed
        // even when the user has cancelled or the time is up.
        if (cancelled && cancelled()) return TSignWait::Cancelled;
        if (clock.monotonicMs() >= end) return TSignWait::TimedOut;
        // The limit is not checked during the pause, so the call can overrun it: with 1000 ms to
        // go by and 900 gone, it ends at about 1150.
        platform::waitWithMessages(250);
    }
}

QString jsonEscape(const QString& text, bool escapeSolidus) {
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '/': out += escapeSolidus ? QLatin1String("\\/") : QLatin1String("/"); break;
        case '\b': out += QLatin1String("\\b"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\f': out += QLatin1String("\\f"); break;
        case '\r': out += QLatin1String("\\r"); break;
        default:
            if (u < 0x20) out += QStringLiteral("\\u%1").arg(static_cast<int>(u), 4, 16, QLatin1Char('0'));
            else out += c;
        }
    }
    return out;
}

QByteArray wacomJobText(const QString& pdfFile) {
    // Backslashes in a Windows path would break the JSON unescaped. For a.pdf the output becomes
    // a.pdf.out.pdf; a change of that suffix must keep to the name signedPdfName gives, as
    // waitForSignedPdf looks for that one.
    const QString p = jsonEscape(pdfFile, false);
    const QStringList lines = {
        QStringLiteral("{ \"file\": {"),
        QStringLiteral("\"input\": {"),
        QStringLiteral("\"filesystem\": \"") + p + QStringLiteral("\","),
        QStringLiteral("\"http_get\": null"),
        QStringLiteral("},"),
        QStringLiteral("\"output\": {"),
        QStringLiteral("\"filesystem\": \"") + p + QStringLiteral(".out.pdf\","),
        QStringLiteral("\"http_post\": null"),
        QStringLiteral("},"),
        QStringLiteral("\"authentication\": {"),
        QStringLiteral("\"pdf_user_password\": null,"),
        QStringLiteral("\"http_user\": null,"),
        QStringLiteral("\"http_password\": null"),
        QStringLiteral("}"),
        QStringLiteral("},"),
        QStringLiteral("\"configuration\": {"),
        QStringLiteral("\"show_annotate\": true,"),
        QStringLiteral("\"show_manual_signature\": true,"),
        QStringLiteral("\"error_handler_url\": null,"),
        QStringLiteral("\"process_text_tags\": false"),
        QStringLiteral("},"),
        QStringLiteral("\"initials\": null }"),
    };
    // Commas and braces are part of the lines themselves, so adding or removing a line means
    // checking its neighbours' commas.
    return lines.join(QStringLiteral("\r\n")).toUtf8();
}

QString wacomJobFile() {
    QString folder;
    if (!GetSpecialFolderPath(folder, CSIDL_LOCAL_APPDATA)) return QString();
    // The name is fixed, so each new job replaces the one before.
    return QDir(folder).filePath(QStringLiteral("Wacom/Clavora.json"));
}

bool writeWacomJob(const QString& pdfFile, QString* jobFile) {
    const QString job = wacomJobFile();
    if (job.isEmpty()) return false;
    const bool ok = writeWhole(job, wacomJobText(pdfFile));
    platform::messagePump().processMessages();
    // The caller's string is set only after a successful write; passing no pointer is allowed.
    if (ok && jobFile) *jobFile = job;
    return ok;
}

QStringList stepOverArguments(const QString& pdfFile, const QString& setFile, bool autoStart) {
    QStringList args{QStringLiteral("-pdf=") + pdfFile};
    // Autosave is asked for only together with a set file. For x.pdf with s.sss and automatic
    // start the arguments are -pdf=x.pdf, -sss=s.sss, -autosave and -autostartsig.
    if (!setFile.isEmpty()) args << QStringLiteral("-sss=") + setFile << QStringLiteral("-autosave");
    if (autoStart) args << QStringLiteral("-autostartsig");
    return args;
}

QString stepOverSetFile(const QString& templateName) {
    const QString folder = stepOverSetFolder();
    // The folder must already exist: writeWhole would otherwise create it when the common file is
    // made. An empty result makes stepOverArguments leave the set file out.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return QString();
    if (!templateName.isEmpty()) {
        // The template's own set goes before the common one: for a template named Lease, "Clavora
        // Lease.sss" is tried first, then "Clavora.sss", which is made if it is not there.
        const QString own = QDir(folder).filePath(QStringLiteral("Clavora ") + templateName + QStringLiteral(".sss"));
        if (QFileInfo(own).isFile()) return own;
    }
    const QString common = QDir(folder).filePath(QStringLiteral("Clavora.sss"));
    if (QFileInfo(common).isFile() || tryMakeSSSFile(common)) return common;
    return QString();
}

bool tryMakeSSSFile(const QString& target) {
    QByteArray data;
    const QString systemFile = QDir(PgmSet().PgmFolder).filePath(QStringLiteral("System/StepOver.sss"));
    // A file in the program folder takes precedence; an unreadable one and an empty one both lead
    // to the built-in section.
    if (ReadFileToString(data, systemFile) != rOk) data.clear();
    if (data.isEmpty()) {
        TResultRec rec;
        QByteArray section;
        extractSection(rec, "MiscSysFiles", true, section);
        if (!rec.ok()) {
            rec.FunctionName = QStringLiteral("tryMakeSSSFile()");
            ShowResultRec(rec);
            return false;
        }
        // An entry that is found but empty counts as missing, so no empty set file is written.
        // This ends without a message, unlike a section that fails to load.
        if (!findSectionFileEntry(section, QStringLiteral("System\\StepOver.sss"), data) || data.isEmpty()) return false;
    }
    const bool ok = writeWhole(target, data);
    platform::messagePump().processMessages();
    return ok;
}

} // namespace clavora
