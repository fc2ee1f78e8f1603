#pragma once
// Signing a receipt PDF on a signature pad: the pad's own signing program gets the PDF; the
// person signs there and the program writes the signed copy beside it (the PDF's name with
// ".out.pdf" appended). We pick the program, prepare its input files and start it with an
// argument list (each path one argument, never a command line glued from strings); the wait
// for the signed copy is bounded and can be cancelled.
//
// Choice: StepOver before Wacom before signotec before pDoc Signer. With no program
// configured (the normal case) no pad is offered.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace clavora {

enum TSignPadBits : uint32_t { spWacom = 4, spStepOver = 8, spSignotec = 16, spPDoc = 32 };

// 0 none, 1 automatic, 2 Wacom, 3 StepOver, 4 signotec, 5 pDoc Signer. Always automatic.
constexpr int32_t kSignPadSetting = 1;

// The program paths are looked up on first use and kept; an empty result is looked up again.
uint32_t detectInstalledPads();
uint32_t padsForSetting(int32_t setting);
bool anyPadAvailable();
void forgetSignPadPrograms();

// Hands the PDF to the chosen pad program; false when there is none, a file it needs cannot
// be written, or it does not start. templateName: the English name of the transaction kind
// ("Issuance", "Return", ...).
[[nodiscard]] bool signPdf(const QString& pdfFile, const QString& templateName, bool autoStart);

// The copy the pad program writes.
inline QString signedPdfName(const QString& pdfFile) { return pdfFile + QStringLiteral(".out.pdf"); }

enum class TSignWait { Signed, Cancelled, TimedOut };
// Waits on the clock seam, letting messages run, until the signed copy is there and whole
// (it begins with "%PDF-" and holds "%%EOF" at its end), the time limit has passed or
// cancelled() answers true.
TSignWait waitForSignedPdf(const QString& pdfFile, qint64 timeLimitMs, const std::function<bool()>& cancelled);

// The parts, open for tests.
// Characters from the blank up copied except '"', '\' and (with escapeSolidus) '/'; the usual
// short escapes; other control characters as \u and four hex digits.
QString jsonEscape(const QString& text, bool escapeSolidus);
// The Wacom job for a PDF: UTF-8, lines ended by CR LF except the last.
QByteArray wacomJobText(const QString& pdfFile);
// The job file's place: <local application data>/Wacom/Clavora.json.
QString wacomJobFile();
// Writes the job through a temporary file; false when the folder or the file cannot be written.
[[nodiscard]] bool writeWacomJob(const QString& pdfFile, QString* jobFile = nullptr);
// The StepOver program's arguments; setFile may be empty.
QStringList stepOverArguments(const QString& pdfFile, const QString& setFile, bool autoStart);
// The StepOver signature set for a transaction kind: "Clavora <kind>.sss" when there,
// else "Clavora.sss", made from the system file when missing; '' when there is none.
QString stepOverSetFile(const QString& templateName);
[[nodiscard]] bool tryMakeSSSFile(const QString& target);

} // namespace clavora
