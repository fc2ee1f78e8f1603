// One run of the headless converter over its debugging pipe.
#include "output/wkHtmlToXDynamic.h"
#include "output/PrintSettingsUnit.h"

#include "platform/PipeProcess.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>

#include <unistd.h>

namespace clavora {

namespace {

// A message is a piece of the PDF or a short answer; the whole document of a converter that
// does not send it in pieces stays below this.
constexpr qsizetype kMaxMessageBytes = 512 * 1024 * 1024;
// The PDF is read in pieces of this size.
constexpr int kStreamPieceBytes = 1024 * 1024;
// Each further 20 bytes of HTML give the converter one millisecond more (a list of 50,000
// keys, about 4 MB, some 3.5 minutes).
constexpr qint64 kBytesPerExtraMs = 20;

// The reasons a job ends that callers tell apart (failure()).
const QString kCancelledText = QStringLiteral("cancelled");
// The wait loops in await and convertToDevice store these texts as the error, and failure()
// compares against them by equality, so a wording changed in only one place would turn a time-out
// into Other.
const QString kTimedOutText = QStringLiteral("converter timed out");
const QString kEndedText = QStringLiteral("converter ended");

// The page set-up is in millimetres, while the print command takes inches, so each length is
// divided by this on its way out.
constexpr double kMmPerInch = 25.4;
constexpr double kA4WidthMm = 210.0;
constexpr double kA4HeightMm = 297.0;

// The escaped text with the page variables put in.
QString headerFooterText(const QString& text, const TConverterPageSetup& setup) {
    // Escaping has to come before the replacements: the page variables become span elements, which
    // would be shown as plain text if they were escaped afterwards. The title and the date are
    // escaped separately because they enter after that step. The browser itself fills the
    // pageNumber and totalPages spans on each printed page.
    QString s = htmlEscapeText(text);
    s.replace(QLatin1String("[title]"), htmlEscapeText(setup.title));
    s.replace(QLatin1String("[date]"), htmlEscapeText(setup.date));
    s.replace(QLatin1String("[page]"), QLatin1String("<span class=\"pageNumber\"></span>"));
    s.replace(QLatin1String("[topage]"), QLatin1String("<span class=\"totalPages\"></span>"));
    return s;
}

// The converter's own frame around the head (and the foot) keeps this much from the paper's
// edge; the box gives it back, so that it fills the margin exactly.
constexpr double kConverterEdgeMm = 4.0;

// Builds the inline style shared by head and foot. With the default set-up the head gets height
// 16.00mm, margin -4.0mm 0 0 0, align-items flex-end and padding-bottom 2.00mm; the foot mirrors
// this with a negative bottom margin, flex-start and padding-top. The arguments fill the markers
// by number and not by their place in the text, so %8 (the margin) comes last in the chain.
// Negative heights and spacings are raised to 0.
QString boxStyle(const TConverterPageSetup& setup, bool header) {
    const double spacing = header ? setup.headerSpacingMm : setup.footerSpacingMm;
    const double margin = header ? setup.marginTopMm : setup.marginBottomMm;
    // The box fills the margin; the text sits at the content's edge, spacing away from it, so
    // that the head never stands over the first line of a page (the repeated headings) nor the
    // page number over the last.
    return QStringLiteral(
               "font-family:Arial,Helvetica,sans-serif;font-size:%1pt;width:100%;box-sizing:border-box;"
               "height:%2mm;margin:%8;padding:0 %3mm 0 %4mm;display:flex;"
               "justify-content:space-between;align-items:%5;%6:%7mm;")
        .arg(setup.headerFontSizePt)
        .arg(std::max(0.0, margin), 0, 'f', 2)
        .arg(setup.marginRightMm, 0, 'f', 2)
        .arg(setup.marginLeftMm, 0, 'f', 2)
        .arg(header ? QStringLiteral("flex-end") : QStringLiteral("flex-start"))
        .arg(header ? QStringLiteral("padding-bottom") : QStringLiteral("padding-top"))
        .arg(std::max(0.0, spacing), 0, 'f', 2)
        .arg(header ? QStringLiteral("-%1mm 0 0 0").arg(kConverterEdgeMm, 0, 'f', 1)
                    : QStringLiteral("0 0 -%1mm 0").arg(kConverterEdgeMm, 0, 'f', 1));
}

} // namespace

QString headDateShown(const QString& headerLeft, const QString& headerRight, const QString& title,
                      const QString& date) {
    // Either side of the head counts, because both are printed on the same line.
    const bool titleInHead =
        headerLeft.contains(QLatin1String("[title]")) || headerRight.contains(QLatin1String("[title]"));
    // With a head of "[title]", the title "Stock Monday" and the date "Monday", the result is
    // empty; with the title "Stock" it is "Monday". If the head lacks "[title]", the date is kept
    // whatever the title holds.
    return titleInHead && !date.isEmpty() && title.contains(date) ? QString() : date;
}

QString converterHeaderTemplate(const TConverterPageSetup& setup) {
    // Works on a copy so that only the head loses its date; the caller's set-up, from which the
    // foot is built, keeps it.
    TConverterPageSetup shown = setup;
    shown.date = headDateShown(setup.headerLeft, setup.headerRight, setup.title, setup.date);
    // The three texts go in through one arg call, which replaces all markers in a single pass.
    // Chained calls would take a "%2" inside a title for a marker.
    return QStringLiteral("<div style=\"%1\"><span>%2</span><span>%3</span></div>")
        .arg(boxStyle(shown, true), headerFooterText(shown.headerLeft, shown),
             headerFooterText(shown.headerRight, shown));
}

QString converterFooterTemplate(const TConverterPageSetup& setup) {
    // The empty first span keeps the text on the right: space-between pushes the two spans to
    // opposite ends, and a single one would sit on the left.
    return QStringLiteral("<div style=\"%1\"><span></span><span>%2</span></div>")
        .arg(boxStyle(setup, false), headerFooterText(setup.footerRight, setup));
}

// ---------------------------------------------------------------------------------------------

struct TConverterSession::Impl {
    // Declared before the process, so that it is destroyed after it: members go in reverse order,
    // and the folder must outlive the program using it.
    std::unique_ptr<QTemporaryDir> profile;
    platform::PipeProcess process;
    int timeoutMs = kDefaultConverterTimeoutMs;
    // Numbers both the commands of send and the replies of handleEvent, so that an answer can be
    // told apart by its id alone.
    int nextId = 1;
    // The page's address on the pipe; empty until finishOpen has attached to the page, and again
    // after close(). isOpen() relies on that.
    QString sessionId;
    // Set by handleEvent, whichever loop happens to read the event; convertToDevice resets it
    // before each navigation.
    bool loadFired = false;
    bool attached = false; // the page is open (the start's handshake is done)
    // Points to the session's own list and is not owned here; it is null until start() sets it.
    QStringList* blocked = nullptr;
    QString error;

    // Only writes the command and hands back its id; the answer has to be fetched with await. With
    // inSession the message is addressed to the attached page, otherwise to the browser as a
    // whole.
    bool send(const QString& method, const QJsonObject& params, bool inSession, int& id,
              const QDeadlineTimer& deadline) {
        QJsonObject msg{{QStringLiteral("id"), nextId}, {QStringLiteral("method"), method}};
        if (!params.isEmpty()) msg.insert(QStringLiteral("params"), params);
        if (inSession) msg.insert(QStringLiteral("sessionId"), sessionId);
        id = nextId++;
        if (!process.writeMessage(QJsonDocument(msg).toJson(QJsonDocument::Compact), deadline)) {
            error = QStringLiteral("converter does not take commands (%1)").arg(method);
            return false;
        }
        return true;
    }

    // Handles what the converter sends unasked. It is called while waiting for an answer as well
    // as while waiting for the page to load, since events can arrive during both.
    void handleEvent(const QJsonObject& msg, const QDeadlineTimer& deadline) {
        const QString method = msg.value(QStringLiteral("method")).toString();
        const QJsonObject params = msg.value(QStringLiteral("params")).toObject();
        if (method == QLatin1String("Page.loadEventFired")) {
            // Arrives only once Page.enable has been sent.
            loadFired = true;
        } else if (method == QLatin1String("Fetch.requestPaused")) {
            // A paused request stays on hold until it is answered, so each one gets a continue or
            // a fail command; without it the page would not finish loading.
            const QString url =
                params.value(QStringLiteral("request")).toObject().value(QStringLiteral("url")).toString();
            const QString scheme = QUrl(url).scheme().toLower();
            QJsonObject answer{{QStringLiteral("requestId"), params.value(QStringLiteral("requestId"))}};
            QString command = QStringLiteral("Fetch.continueRequest");
            // Works as a list of what is allowed: only "file" and "data" go on. An http address is
            // refused and noted, and so is an address without a scheme, which gives an empty
            // string here.
            if (scheme != QLatin1String("file") && scheme != QLatin1String("data")) {
                command = QStringLiteral("Fetch.failRequest");
                answer.insert(QStringLiteral("errorReason"), QStringLiteral("BlockedByClient"));
                if (blocked) blocked->append(url);
            }
            // The answer to this reply is not waited for. It carries an id that no await is
            // looking for and no method, so the reading loops drop it.
            QJsonObject reply{{QStringLiteral("id"), nextId++},
                              {QStringLiteral("method"), command},
                              {QStringLiteral("params"), answer}};
            // The reply goes back to the session that the event came from.
            const QString sid = msg.value(QStringLiteral("sessionId")).toString();
            if (!sid.isEmpty()) reply.insert(QStringLiteral("sessionId"), sid);
            process.writeMessage(QJsonDocument(reply).toJson(QJsonDocument::Compact), deadline);
        }
    }

    // Reads until the answer to id arrives (events on the way are handled).
    bool await(int id, QJsonObject& result, const QDeadlineTimer& deadline) {
        // Messages are taken in the order they arrive. If command 5 is awaited and a request is
        // paused meanwhile, the event is answered as number 6, and the loop goes on past the
        // answer to 6 until 5 is there.
        for (;;) {
            const std::optional<QByteArray> raw = process.readMessage(deadline, kMaxMessageBytes);
            if (!raw) {
                // A cancelled wait is tested first, so it is reported as cancelled even if the
                // time limit has run out as well. What is neither cancelled nor timed out counts
                // as an ended converter.
                error = process.waitCancelled() ? kCancelledText
                        : deadline.hasExpired() ? kTimedOutText
                                                : kEndedText;
                return false;
            }
            const QJsonObject msg = QJsonDocument::fromJson(*raw).object();
            if (msg.contains(QStringLiteral("id")) && msg.value(QStringLiteral("id")).toInt() == id) {
                // The converter refused the command; its own message becomes the error text.
                if (msg.contains(QStringLiteral("error"))) {
                    error = msg.value(QStringLiteral("error"))
                                .toObject()
                                .value(QStringLiteral("message"))
                                .toString();
                    return false;
                }
                result = msg.value(QStringLiteral("result")).toObject();
                return true;
            }
            if (msg.contains(QStringLiteral("method"))) handleEvent(msg, deadline);
        }
    }

    bool call(const QString& method, const QJsonObject& params, bool inSession, QJsonObject& result,
              const QDeadlineTimer& deadline) {
        // Sending and waiting share one deadline, so a slow write leaves less time for the answer.
        int id = 0;
        return send(method, params, inSession, id, deadline) && await(id, result, deadline);
    }
    bool call(const QString& method, const QJsonObject& params, bool inSession,
              const QDeadlineTimer& deadline) {
        // For commands of which only success matters.
        QJsonObject ignored;
        return call(method, params, inSession, ignored, deadline);
    }
};

TConverterSession::TConverterSession() : m_impl(std::make_unique<Impl>()) {}

TConverterSession::~TConverterSession() {
    // Ends the process and removes its profile while all members still exist.
    close();
}

bool TConverterSession::open(const QString& program, int timeoutMs) {
    return start(program, timeoutMs) && finishOpen();
}

bool TConverterSession::start(const QString& program, int timeoutMs) {
    Impl& d = *m_impl;
    // handleEvent reports refused addresses straight into the list that blockedRequests() returns.
    d.blocked = &m_blocked;
    d.timeoutMs = timeoutMs > 0 ? timeoutMs : kDefaultConverterTimeoutMs;
    // On a repeated start the assignment also deletes the previous temporary folder.
    d.profile = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/clavora-pdf-XXXXXX"));
    if (!d.profile->isValid()) {
        m_error = QStringLiteral("no temporary profile folder");
        return false;
    }
    // The browser's data goes into a subfolder of the temporary folder and its log beside it, so
    // removing that one folder clears away both.
    QStringList args{
        QStringLiteral("--headless"),
        QStringLiteral("--remote-debugging-pipe"),
        QStringLiteral("--user-data-dir=") + d.profile->path() + QStringLiteral("/profile"),
        QStringLiteral("--no-first-run"),
        QStringLiteral("--no-default-browser-check"),
        QStringLiteral("--disable-gpu"),
        QStringLiteral("--disable-extensions"),
        QStringLiteral("--disable-sync"),
        QStringLiteral("--disable-background-networking"),
        QStringLiteral("--disable-component-update"),
        QStringLiteral("--disable-default-apps"),
        QStringLiteral("--disable-breakpad"),
        QStringLiteral("--disable-dev-shm-usage"),
        QStringLiteral("--mute-audio"),
        QStringLiteral("--hide-scrollbars"),
        // No name resolves and every connection would go to a port where nothing listens.
        QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND"),
        QStringLiteral("--proxy-server=http://127.0.0.1:9"),
        QStringLiteral("--proxy-bypass-list=<-loopback>"),
    };
    // The browser refuses its sandbox to root; only then it runs without.
    if (::geteuid() == 0) args << QStringLiteral("--no-sandbox");
    args << QStringLiteral("about:blank");
    // Returns without talking to the converter, so the caller can prepare its document while the
    // browser gets ready. The handshake is left to finishOpen.
    if (!d.process.start(program, args, d.profile->path() + QStringLiteral("/converter.log"))) {
        m_error = d.process.error();
        return false;
    }
    d.attached = false;
    return true;
}

bool TConverterSession::finishOpen() {
    Impl& d = *m_impl;
    // The handshake is done once per start. A later call only tells whether the process still
    // runs.
    if (d.attached) return isOpen();
    if (!d.process.running()) {
        // Keeps the reason that a failed start() has left, if there is one.
        if (m_error.isEmpty()) m_error = QStringLiteral("converter not started");
        return false;
    }
    // One time limit for the whole handshake, separate from that of the document which follows.
    const QDeadlineTimer deadline(d.timeoutMs);
    QJsonObject created, attached;
    // The steps are chained through ok: after the first failure nothing more is sent, and d.error
    // still holds the reason of the step that failed.
    bool ok = d.call(QStringLiteral("Target.createTarget"),
                     {{QStringLiteral("url"), QStringLiteral("about:blank")}}, false, created, deadline);
    // In flat mode the page's messages travel on the same pipe, marked with a sessionId field,
    // which is what send and handleEvent work with.
    ok = ok && d.call(QStringLiteral("Target.attachToTarget"),
                      {{QStringLiteral("targetId"), created.value(QStringLiteral("targetId"))},
                       {QStringLiteral("flatten"), true}},
                      false, attached, deadline);
    // Has to be stored before the next calls, which address the page by it.
    if (ok) d.sessionId = attached.value(QStringLiteral("sessionId")).toString();
    ok = ok && !d.sessionId.isEmpty();
    ok = ok && d.call(QStringLiteral("Emulation.setScriptExecutionDisabled"),
                      {{QStringLiteral("value"), true}}, true, deadline);
    // The pattern "*" makes every request of the page pause and come to handleEvent. This must be
    // in force before the first navigation, or files would load unchecked.
    ok = ok && d.call(QStringLiteral("Fetch.enable"),
                      {{QStringLiteral("patterns"),
                        QJsonArray{QJsonObject{{QStringLiteral("urlPattern"), QStringLiteral("*")}}}}},
                      true, deadline);
    // Switches on the page's events; without it the load event never comes and a conversion would
    // wait until its time limit.
    ok = ok && d.call(QStringLiteral("Page.enable"), {}, true, deadline);
    if (!ok) {
        // The text is copied before close(), because close() sends a command of its own that can
        // overwrite d.error.
        m_error = d.error.isEmpty() ? QStringLiteral("converter did not open a page") : d.error;
        close();
        return false;
    }
    d.attached = true;
    return true;
}

void TConverterSession::setWaitHook(std::function<bool()> hook) {
    // The hook belongs to the process object, which exists from construction on, so it can be set
    // before start().
    m_impl->process.setWaitHook(std::move(hook));
}

bool TConverterSession::convertFile(const QString& htmlFile, const TConverterPageSetup& setup,
                                    QByteArray& pdf) {
    pdf.clear();
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    // The bytes are written directly into pdf, so a failed job can leave part of a document there;
    // it is cleared below.
    const bool ok = convertToDevice(htmlFile, setup, buffer);
    buffer.close();
    if (!ok) pdf.clear();
    return ok;
}

bool TConverterSession::convertFileTo(const QString& htmlFile, const TConverterPageSetup& setup,
                                      const QString& pdfFile) {
    // Opening empties an existing file of this name before the conversion begins, and a failure
    // then removes it.
    QFile file(pdfFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = QStringLiteral("cannot write ") + pdfFile;
        return false;
    }
    // QFile buffers what is written, so a full disk may show only at the flush; that is why the
    // flush counts towards success.
    const bool ok = convertToDevice(htmlFile, setup, file) && file.flush();
    file.close();
    if (!ok) QFile::remove(pdfFile);
    return ok;
}

bool TConverterSession::convertToDevice(const QString& htmlFile, const TConverterPageSetup& setup,
                                        QIODevice& out) {
    Impl& d = *m_impl;
    // Both results describe the latest job only, so they are cleared before anything can fail.
    m_blocked.clear();
    m_error.clear();
    // isOpen() is asked as well because the process may have ended just after the handshake.
    if (!finishOpen() || !isOpen()) {
        if (m_error.isEmpty()) m_error = QStringLiteral("converter not open");
        return false;
    }
    // A long document takes the converter longer: the time limit grows with its size (a user
    // who does not want to wait cancels).
    const qint64 htmlBytes = QFileInfo(htmlFile).size();
    // A file of 4,000,000 bytes adds 200,000 ms to the default 60,000, which makes 260 seconds.
    // This one deadline covers navigating, loading, printing and fetching the pieces.
    const QDeadlineTimer deadline(d.timeoutMs + std::max<qint64>(0, htmlBytes) / kBytesPerExtraMs);
    // Must be reset before the navigation: the load event can already be read while call() waits
    // for the answer. A reset after it would lose the event, and the loop below would run into the
    // time limit.
    d.loadFired = false;
    QJsonObject nav;
    // The address is fully encoded, so that a blank or "#" in the file name stays part of the
    // path: "a b.html" is sent as "a%20b.html".
    if (!d.call(QStringLiteral("Page.navigate"),
                {{QStringLiteral("url"), QUrl::fromLocalFile(htmlFile).toString(QUrl::FullyEncoded)}}, true,
                nav, deadline)) {
        m_error = d.error;
        return false;
    }
    // A page that cannot be loaded is not a protocol error: the command is answered normally, with
    // the reason in this field.
    if (nav.contains(QStringLiteral("errorText"))) {
        m_error = nav.value(QStringLiteral("errorText")).toString();
        return false;
    }
    // Skipped when the event came with the navigation. Otherwise paused requests have to be
    // answered here too, since the load event waits for the page's images and styles.
    while (!d.loadFired) {
        const std::optional<QByteArray> raw = d.process.readMessage(deadline, kMaxMessageBytes);
        if (!raw) {
            m_error = d.process.waitCancelled() ? kCancelledText
                      : deadline.hasExpired()   ? kTimedOutText
                                                : kEndedText;
            return false;
        }
        const QJsonObject msg = QJsonDocument::fromJson(*raw).object();
        if (msg.contains(QStringLiteral("method"))) d.handleEvent(msg, deadline);
    }
    // Both orientations end in the same paper size: landscape sets 297 by 210 and portrait 210 by
    // 297, and the min and max below give about 8.27 by 11.69 inches for either.
    const double w = setup.landscape ? kA4HeightMm : kA4WidthMm;
    const double h = setup.landscape ? kA4WidthMm : kA4HeightMm;
    // The page is given in its portrait size; the orientation turns it.
    QJsonObject params{
        {QStringLiteral("landscape"), setup.landscape},
        {QStringLiteral("printBackground"), true},
        {QStringLiteral("paperWidth"), std::min(w, h) / kMmPerInch},
        {QStringLiteral("paperHeight"), std::max(w, h) / kMmPerInch},
        {QStringLiteral("marginTop"), setup.marginTopMm / kMmPerInch},
        {QStringLiteral("marginRight"), setup.marginRightMm / kMmPerInch},
        {QStringLiteral("marginBottom"), setup.marginBottomMm / kMmPerInch},
        {QStringLiteral("marginLeft"), setup.marginLeftMm / kMmPerInch},
        {QStringLiteral("preferCSSPageSize"), false},
        {QStringLiteral("displayHeaderFooter"), true},
        {QStringLiteral("headerTemplate"), converterHeaderTemplate(setup)},
        {QStringLiteral("footerTemplate"), converterFooterTemplate(setup)},
        // The PDF comes in pieces: a long list never stands whole in a message.
        {QStringLiteral("transferMode"), QStringLiteral("ReturnAsStream")},
    };
    QJsonObject printed;
    if (!d.call(QStringLiteral("Page.printToPDF"), params, true, printed, deadline)) {
        m_error = d.error;
        return false;
    }
    // Names the stream from which the PDF is fetched; it is empty when the document came inside
    // the answer itself.
    const QString stream = printed.value(QStringLiteral("stream")).toString();
    bool ok = true;
    qint64 written = 0;
    QByteArray head;
    if (stream.isEmpty()) {
        // A converter that answers with the whole document at once.
        const QByteArray pdf =
            QByteArray::fromBase64(printed.value(QStringLiteral("data")).toString().toLatin1());
        head = pdf.left(4);
        ok = out.write(pdf) == pdf.size();
        written = pdf.size();
    } else {
        // Ends at the end of the stream or at the first failed write. A lost converter leaves the
        // function at once.
        for (bool eof = false; ok && !eof;) {
            QJsonObject piece;
            if (!d.call(QStringLiteral("IO.read"),
                        {{QStringLiteral("handle"), stream}, {QStringLiteral("size"), kStreamPieceBytes}},
                        true, piece, deadline)) {
                m_error = d.error;
                return false;
            }
            const QString data = piece.value(QStringLiteral("data")).toString();
            // The converter says for each piece whether it is base64; taking one form for the
            // other would spoil the PDF.
            const QByteArray bytes = piece.value(QStringLiteral("base64Encoded")).toBool()
                                         ? QByteArray::fromBase64(data.toLatin1())
                                         : data.toUtf8();
            // Collects the first four bytes even over several pieces: if the first holds only
            // "%PD", one byte is taken from the next.
            if (head.size() < 4) head += bytes.left(4 - head.size());
            ok = out.write(bytes) == bytes.size();
            written += bytes.size();
            // The last piece may still carry data, so the flag is looked at after writing. An
            // empty piece ends the loop too, or a converter that never reports the end would keep
            // it going until the deadline.
            eof = piece.value(QStringLiteral("eof")).toBool() || (bytes.isEmpty() && data.isEmpty());
        }
        (void)d.call(QStringLiteral("IO.close"), {{QStringLiteral("handle"), stream}}, true, deadline);
    }
    if (!ok) {
        m_error = QStringLiteral("cannot write the PDF");
        return false;
    }
    // Checked only after everything is written, so the bytes are already in the device;
    // convertFile clears them and convertFileTo removes the file.
    if (written < 4 || head != "%PDF") {
        m_error = QStringLiteral("converter gave no PDF");
        return false;
    }
    return true;
}

TConverterFailure TConverterSession::failure() const {
    // Works from the text alone, so it also describes a failed start or handshake. Texts that came
    // from the converter itself fall under Other.
    if (m_error.isEmpty()) return TConverterFailure::None;
    if (m_error == kCancelledText) return TConverterFailure::Cancelled;
    if (m_error == kTimedOutText) return TConverterFailure::TimedOut;
    if (m_error == kEndedText) return TConverterFailure::Ended;
    return TConverterFailure::Other;
}

bool TConverterSession::isOpen() const {
    // A converter that has been started but has no page yet is running without being open.
    return m_impl->process.running() && !m_impl->sessionId.isEmpty();
}

bool TConverterSession::isRunning() const {
    return m_impl->process.running();
}

void TConverterSession::close() {
    Impl& d = *m_impl;
    // Asks for an orderly end first and kills if the command cannot be written or the process does
    // not exit in time. Both steps share at most 500 ms, or the session's own limit if that is
    // shorter.
    if (d.process.running()) {
        // The profile is thrown away: a short grace time, then the kill.
        const QDeadlineTimer deadline(std::min(d.timeoutMs, 500));
        // Required by send but not used: the answer is not awaited, only the exit is.
        int id = 0;
        if (!d.send(QStringLiteral("Browser.close"), {}, false, id, deadline) ||
            !d.process.waitForExit(deadline))
            d.process.kill();
    }
    d.process.kill(); // the helpers it may have left
    // With the session id and the flag reset, isOpen() is false and a later start() goes through
    // the whole handshake again.
    d.sessionId.clear();
    d.attached = false;
    // Comes last: a converter still running could write into the folder while it is being removed.
    d.profile.reset();
}

} // namespace clavora
