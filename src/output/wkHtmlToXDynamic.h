#pragma once
// The outside HTML-to-PDF converter: a headless browser that we start as a program (path and
// argument list) and drive over its debugging pipe (descriptors 3 and 4, NUL-ended JSON
// messages). It is found at a configured absolute path, which must name a regular file that
// nobody but its owner may change; it is tried once with "--version" before its first use and
// then counts as available for the rest of the run. A failed try leaves it unavailable, so
// the next conversion tries again (a converter installed meanwhile is taken without restart).
//
// Every run of the converter is private: a new temporary profile folder (removed afterwards),
// JavaScript off, every request other than local files refused, no name resolution and a
// proxy that leads nowhere, a time limit after which the whole process group is killed.
// Nothing is written into or loaded from the program or data folders.
#include "foundation/ErrorUnit.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class QIODevice;

namespace clavora {

// ---------------------------------------------------------------------------------------------
// Settings

inline const QString kDefaultHtmlToPdfConverter = QStringLiteral("/usr/bin/chromium");
// Registry value (machine first, then user) naming the converter's absolute path.
inline const QString kHtmlToPdfConverterRegValue = QStringLiteral("HtmlToPdfConverter");
constexpr int kDefaultConverterTimeoutMs = 60000;

// The converter path in force: the value set by setHtmlToPdfConverterPath, else the machine
// registry's, else the user registry's, else the default.
QString htmlToPdfConverterPath();
// Sets the path for this run ('' returns to the registry and the default); the converter
// counts as not yet tried afterwards.
void setHtmlToPdfConverterPath(const QString& path);
// Time limit of one converter run (start, each document, end).
int htmlToPdfConverterTimeoutMs();
void setHtmlToPdfConverterTimeoutMs(int ms);

// Why a converter path is refused.
enum TConverterFileCheck : int {
    cfOk = 0,
    cfNotAbsolute,
    cfMissing,
    cfNotRegularFile,
    cfWritableByOthers, // group or others may write the file
    cfNotExecutable,
    cfForeignOwner,     // the file belongs to neither the system nor the user
    cfUnsafeFolder,     // a folder on its way may be changed by others (or belongs to them)
};
TConverterFileCheck checkConverterFile(const QString& path);

// ---------------------------------------------------------------------------------------------
// Loading

// Checks the configured converter and tries it once with "--version". Ok: rec stays rOk and
// path names the converter. Refused file: rec rDLLNotFound with language-file phrase 67, a CR
// and the path as detail; a converter that does not answer: rDLLError with phrase 168. Each
// refusal is shown as an error box with that text.
bool loadDLLModule(QString& path, TResultRec& rec);
// Available (tried on the first call, and again on each call after a failure). A failure is
// logged in the status list (level 3, rDLLNotFound or rDLLError, "wkHtmlToXDynamic.initDLL()").
bool initDLL();
bool isDLLLoaded();
// The converter's path once loaded; ''.
QString loadedDLLPath();
// Why the last initDLL failed ('' after success).
const TResultRec& lastDLLError();
// Forgets the loaded converter: the next initDLL tries again (after a converter that failed
// to start).
void unloadDLL();

// ---------------------------------------------------------------------------------------------
// One converter run

// The page set-up of a PDF: A4, orientation, margins in millimetres, and a header (left and
// right) and footer (right) whose texts may hold the variables "[title]", "[date]", "[page]"
// and "[topage]"; all other text of them is shown as written (escaped).
struct TConverterPageSetup {
    bool landscape = false;
    double marginTopMm = 16;
    double marginRightMm = 15;
    double marginBottomMm = 16;
    double marginLeftMm = 22;
    QString headerLeft;
    QString headerRight;
    QString footerRight;
    double headerSpacingMm = 2;
    double footerSpacingMm = 2;
    int headerFontSizePt = 10;
    QString title; // stands for "[title]"
    QString date;  // stands for "[date]"
};

// The header and footer templates of the browser for a page set-up.
// The date a list's head shows for "[date]": none when the head carries the title and the title
// holds the date already, so that the head shows the date once.
QString headDateShown(const QString& headerLeft, const QString& headerRight, const QString& title,
                      const QString& date);
QString converterHeaderTemplate(const TConverterPageSetup& setup);
QString converterFooterTemplate(const TConverterPageSetup& setup);

// What made the last job of a session fail.
enum class TConverterFailure { None, Cancelled, TimedOut, Ended, Other };

class TConverterSession {
public:
    TConverterSession();
    ~TConverterSession(); // ends the converter and removes the profile
    TConverterSession(const TConverterSession&) = delete;
    TConverterSession& operator=(const TConverterSession&) = delete;

    // Starts the converter and opens a page on it.
    bool open(const QString& program, int timeoutMs);
    // Only starts the converter (it gets ready meanwhile); the page is opened with the first
    // job, or by finishOpen.
    bool start(const QString& program, int timeoutMs);
    bool finishOpen();
    // Asked about every 100 ms while the converter works; false cancels the job (error()
    // "cancelled"; the session is not to be used again).
    void setWaitHook(std::function<bool()> hook);
    // Loads a local HTML file and prints it to PDF bytes, or into a file (removed on failure).
    // The time limit grows with the file's size.
    bool convertFile(const QString& htmlFile, const TConverterPageSetup& setup, QByteArray& pdf);
    bool convertFileTo(const QString& htmlFile, const TConverterPageSetup& setup, const QString& pdfFile);
    // Asks the converter to end, then kills what is left.
    void close();
    // The converter runs with its page open.
    bool isOpen() const;
    // The converter runs (its page open or not yet).
    bool isRunning() const;
    const QString& error() const { return m_error; }
    TConverterFailure failure() const;
    // Requests refused during the last conversion (their addresses).
    const QStringList& blockedRequests() const { return m_blocked; }

private:
    bool convertToDevice(const QString& htmlFile, const TConverterPageSetup& setup, QIODevice& out);
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    QString m_error;
    QStringList m_blocked;
};

// Joins PDF files into one in the given order (through qpdf); one file is copied. False when
// a file is missing or the tool fails; the target is then left as it was (the result is made
// beside it and renamed over it only when whole).
bool mergePdfFiles(const QStringList& files, const QString& target, QString* error = nullptr);

} // namespace clavora
