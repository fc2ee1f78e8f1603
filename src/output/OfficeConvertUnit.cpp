/*
 * Converts a document by running an outside office program on a copy in a temporary folder and
 * then moving the result to its target. convert first asks available, which checks the path from
 * program once and remembers the answer in the shared state until the program is set again or the
 * probe is reset. It then starts the process, waits in short slices while messages are handled,
 * and judges the run by the file it produced. The target is touched in the last step alone,
 * through copyReplacing, so earlier failures leave it as it was.
 */
#include "output/OfficeConvertUnit.h"

#include "platform/GlobalResets.h"
#include "platform/MessagePump.h"
#include "platform/PipeProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace clavora {

namespace {

struct TConverterState {
    QString configured;
    int probe = 0; // 0 not yet known, 1 not there, 2 there
};

TConverterState& state() {
    static TConverterState s;
    return s;
}

// Forgets the configured program along with the probe.
const platform::GlobalResetRegistrar kReset("OfficeConvertUnit", [] { state() = TConverterState(); });

// Copies through a temporary file beside the target: the target is replaced only when the
// whole copy was written.
bool copyReplacing(const QString& from, const QString& to, QString& error) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("The converted file cannot be read: %1").arg(from);
        return false;
    }
    QSaveFile out(to);
    // Unbuffered: a buffered write that fails at commit would still be renamed into place.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        error = QStringLiteral("The file cannot be written: %1").arg(to);
        return false;
    }
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        // A read error can leave the file short of its end; without this break the loop would go
        // round for ever on empty chunks.
        if (chunk.isEmpty() && in.error() != QFile::NoError) break;
        if (out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            error = QStringLiteral("The file cannot be written: %1").arg(to);
            return false;
        }
    }
    // After a read error commit is not reached, and the QSaveFile drops its temporary file as it
    // goes out of scope.
    if (in.error() != QFile::NoError || !out.commit()) {
        error = QStringLiteral("The file cannot be written: %1").arg(to);
        return false;
    }
    return true;
}

} // namespace

void setConverterProgram(const QString& program) {
    state().configured = program;
    // The old answer was about the former program.
    state().probe = 0;
}

void resetConverterProbe() { state().probe = 0; }

QString TOfficeConverter::program() {
    // Returned unchecked: available tests whether the path is absolute and names an executable
    // file.
    if (!state().configured.isEmpty()) return state().configured;
    for (const char* name : {"soffice", "libreoffice"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty()) return found;
    }
    return QString();
}

bool TOfficeConverter::available() {
    if (state().probe == 0) {
        const QString p = program();
        const QFileInfo info(p);
        state().probe = !p.isEmpty() && info.isAbsolute() && info.isFile() && info.isExecutable() ? 2 : 1;
    }
    return state().probe == 2;
}

QStringList TOfficeConverter::arguments(const QString& profileFolder, const QString& outFolder,
                                        const QString& format, const QString& source) {
    return {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profileFolder).toString(QUrl::FullyEncoded),
            QStringLiteral("--headless"),
            QStringLiteral("--invisible"),
            QStringLiteral("--nologo"),
            QStringLiteral("--norestore"),
            QStringLiteral("--nolockcheck"),
            QStringLiteral("--nodefault"),
            QStringLiteral("--convert-to"),
            format,
            QStringLiteral("--outdir"),
            outFolder,
            source};
}

TConvertResult TOfficeConverter::convert(const QString& source, const QString& target,
                                         std::chrono::milliseconds timeLimit) {
    TConvertResult result;
    if (!available()) {
        result.errorText = QStringLiteral("The office converter is not installed.");
        return result;
    }
    if (!QFileInfo(source).isFile()) {
        result.errorText = QStringLiteral("File not found: %1").arg(source);
        return result;
    }
    const QString ext = QFileInfo(target).suffix().toLower();
    QString format;
    // The part before the colon is the extension of the file to be made, the rest names the export
    // filter. The produced file is later looked for under the same extension.
    if (ext == QLatin1String("pdf")) format = QStringLiteral("pdf:writer_pdf_Export");
    else if (ext == QLatin1String("docx")) format = QStringLiteral("docx:MS Word 2007 XML");
    else {
        result.errorText = QStringLiteral("No conversion to .%1.").arg(ext);
        return result;
    }
    // Removed with all its content on every return below, the log and the profile included.
    QTemporaryDir work;
    if (!work.isValid()) {
        result.errorText = QStringLiteral("No temporary folder for the conversion.");
        return result;
    }
    const QString inFolder = work.filePath(QStringLiteral("in"));
    const QString outFolder = work.filePath(QStringLiteral("out"));
    const QString profile = work.filePath(QStringLiteral("profile"));
    if (!QDir().mkpath(inFolder) || !QDir().mkpath(outFolder) || !QDir().mkpath(profile)) {
        result.errorText = QStringLiteral("No temporary folder for the conversion.");
        return result;
    }
    // The converter sees a copy with a plain name: no name of the user's reaches its options.
    const QString sourceExt = QFileInfo(source).suffix().toLower();
    // A source "Offer 7.RTF" becomes "in/document.rtf"; one without an extension is taken for a
    // DOCX.
    const QString input = inFolder + QStringLiteral("/document.") + (sourceExt.isEmpty() ? QStringLiteral("docx") : sourceExt);
    if (!QFile::copy(source, input)) {
        result.errorText = QStringLiteral("The file cannot be read: %1").arg(source);
        return result;
    }

    // Declared after the temporary folder, so it is destroyed before the folder is removed.
    platform::PipeProcess process;
    if (!process.start(program(), arguments(profile, outFolder, format, input), work.filePath(QStringLiteral("log.txt")))) {
        result.errorText = QStringLiteral("The office converter cannot be started: %1").arg(process.error());
        return result;
    }
    QDeadlineTimer deadline(timeLimit);
    bool ended = false;
    while (!ended && !deadline.hasExpired()) {
        // Waits at most 200 ms at a time, and less when less is left: with 50 ms to go it waits
        // 50. A time limit of zero skips the loop and counts as timed out.
        ended = process.waitForExit(QDeadlineTimer(std::min<qint64>(200, std::max<qint64>(0, deadline.remainingTime()))));
        if (!ended) platform::messagePump().processMessages();
    }
    if (!ended) {
        process.kill();
        result.timedOut = true;
        result.errorText = QStringLiteral("The office converter did not finish in time and was stopped.");
        return result;
    }
    const QString produced = outFolder + QStringLiteral("/document.") + ext;
    // The file decides, not the exit code, which goes into the message alone. An empty file counts
    // as none.
    if (!QFileInfo(produced).isFile() || QFileInfo(produced).size() == 0) {
        QFile log(work.filePath(QStringLiteral("log.txt")));
        QString detail;
        if (log.open(QIODevice::ReadOnly)) detail = QString::fromLocal8Bit(log.read(2000)).trimmed();
        // The log text is put in last, so that a "%1" inside it is not taken for a place to fill.
        result.errorText = QStringLiteral("The office converter made no file (exit code %1). %2")
                               .arg(process.exitCode())
                               .arg(detail);
        return result;
    }
    if (!copyReplacing(produced, target, result.errorText)) return result;
    result.ok = true;
    return result;
}

bool isWordAvailable() {
    return TOfficeConverter::available();
}

bool isWordFileUsable(const QString& fileName) {
    // Goes by the extension alone, in any case of letters; the file itself is not opened or looked
    // for.
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == QLatin1String("docx") || ext == QLatin1String("dotx")) return true;
    if (ext == QLatin1String("doc") || ext == QLatin1String("rtf")) return TOfficeConverter::available();
    return false;
}

} // namespace clavora
