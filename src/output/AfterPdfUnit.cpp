/*
 * Settles what becomes of a PDF or Word document once it has been written: filed, renamed, copied,
 * opened or deleted. afterPdfOutput is the entry; it handles the cases that need no question and
 * otherwise runs TAfterPDFFrame in a modal window. The frame's buttons call TAfterPdfLogic, which
 * holds the rules and keeps its state in the print order, above all in pdfFile, pdfIsTemporary and
 * pdfChanged. keep and remove return an action result that finish turns into closing the window,
 * while copying, opening and renaming leave it open. A frame must be given setOrder before it is
 * measured and shown, because its texts and its choice of buttons are set there.
 */
#include "output/AfterPdfUnit.h"

#include "domain/UnitCV100DataFolder.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "output/OutputQuittungUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/PrintSettingsUnit.h"
#include "platform/MemoryAdvice.h"
#include "platform/MessagePump.h"
#include "platform/Presenter.h"
#include "shell/BasicsWinUnit.h"
#include "shell/BitmapFiltersUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/WindowFrameUnit.h"
#include "shell/ButtonRowUnit.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/ZoomUnit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>

namespace clavora {

namespace {
// When set, it is asked instead of the file dialogs; one chooser serves the whole program.
TPdfSaveChooser g_pdfChooser;

// Takes the German text itself as the key, for sentences that are not fetched by number through
// GetLngTextCr.
QString tr7(const QString& german) {
    return TranslateText(GlobalLngEnv(), german, kLangGerman).Text;
}

// Asks before a file is replaced; true when it may be.
bool mayReplace(const QString& path) {
    if (!QFileInfo::exists(path)) return true;
    return AskYesNoDefaultNo(tr7(QStringLiteral("Die Datei gibt es schon. Ersetzen?")) + QLatin1Char('\r') +
                             path) == platform::mrYes;
}

// Copies whole or not at all: the target is written beside itself and replaces the old one in
// one step; the source's date is kept.
bool copyWhole(const QString& source, const QString& target) {
    // The source is read completely before the target is touched, so an unreadable source leaves
    // an existing target as it was.
    QByteArray bytes;
    if (ReadFileToString(bytes, source) != rOk) return false;
    TResultRec rec;
    if (!writeWholeFile(target, bytes, rec)) return false;
    // Setting the time needs an open file, and ReadWrite opens it without emptying it, which
    // WriteOnly alone would do. If this opening fails the copy still counts as done, only with a
    // newer date.
    QFile f(target);
    if (f.open(QIODevice::ReadWrite))
        f.setFileTime(QFileInfo(source).lastModified(), QFileDevice::FileModificationTime);
    return true;
}

void showCopyError(const QString& source, const QString& target) {
    MsgError(ResultText(rCannotCopyFile) + QStringLiteral("\rFrom: ") + source + QStringLiteral("\rTo: ") +
             target);
}

bool isWordFile(const QString& path) {
    return path.endsWith(QStringLiteral(".docx"), Qt::CaseInsensitive);
}

// A Word document is offered as one, under its own name; a PDF in the PDF dialog.
TSaveTarget chooseSaveTarget(const QString& suggested, bool word) {
    // The chooser takes precedence for Word documents too. An empty path in the result stands for
    // a cancelled choice, which copyPdfWithDialog checks first.
    if (g_pdfChooser) return g_pdfChooser(suggested);
    QFileDialog* dialog = word ? getWordSaveDialog(suggested) : getPdfSaveDialog(suggested);
    if (!dialog || !executeCommonDialog(dialog) || dialog->selectedFiles().isEmpty()) return {};
    // The dialog has asked about replacing an existing file.
    return {dialog->selectedFiles().first(), !dialog->testOption(QFileDialog::DontConfirmOverwrite)};
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Name helpers

QString stripGuidFromName(const QString& name) {
    // Removes the first braced group of GUID length together with the blanks on both sides of it.
    // A "{" without a "}" at the right distance is passed over and the search goes on behind it.
    for (qsizetype open = name.indexOf(QLatin1Char('{')); open >= 0;
         open = name.indexOf(QLatin1Char('{'), open + 1)) {
        // A GUID has 36 characters between its braces, so the closing one stands 37 places after
        // the opening one. In "Rechnung {...}.pdf" the opening brace is at 9 and the closing one
        // at 46; with the blank at 8 removed too, "Rechnung.pdf" remains. Only the distance is
        // tested, not the characters between.
        const qsizetype close = open + 37;
        if (close >= name.size() || name.at(close) != u'}') continue;
        qsizetype from = open;
        while (from > 0 && name.at(from - 1).unicode() <= 32) --from;
        qsizetype to = close + 1;
        while (to < name.size() && name.at(to).unicode() <= 32) ++to;
        return name.left(from) + name.mid(to);
    }
    return name;
}

// The extension comes with its dot, so at most five characters may follow it: ".docx" passes with
// a size of 5. Blanks and characters beyond 127 rule it out, which keeps the ". 15" of "Nr. 15"
// part of the name.
bool isPlausibleExtension(const QString& ext) {
    if (ext.isEmpty() || ext.size() > 6 || ext == QLatin1String(".")) return false;
    for (QChar c : ext)
        if (c.unicode() < 33 || c.unicode() > 127) return false;
    return true;
}

TFileNameParts splitFileExt(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place does not count, so ".pdf" alone is a base name without an extension and
    // the base is not left empty.
    if (dot > 0 && isPlausibleExtension(name.mid(dot))) return {name.left(dot), name.mid(dot)};
    return {name, QString()};
}

// Joins base, GUID and extension, as in "Rechnung {...}.pdf"; an extension already in the name
// wins over defaultExt. Without a GUID an empty name gives an empty result, which applyRename
// treats as invalid. With a GUID an empty name still gives a usable one, and the trimming removes
// the blank in front.
QString makeDocumentFileName(const QString& name, const QString& guidText, const QString& defaultExt) {
    TFileNameParts parts = splitFileExt(name);
    if (parts.ext.isEmpty()) parts.ext = defaultExt;
    if (guidText.isEmpty()) return parts.base.isEmpty() ? QString() : parts.base + parts.ext;
    return (parts.base + QLatin1Char(' ') + guidText + parts.ext).trimmed();
}

QString wholeWordsPrefix(const QString& text, int maxChars) {
    const QString t = text.trimmed();
    if (t.size() <= maxChars) return t;
    // The kept file's name holds 50 characters of the name: it ends at a blank, never inside
    // "15000".
    const qsizetype blank = t.lastIndexOf(u' ', maxChars);
    // The search starts at index maxChars itself, so a word ending exactly at the bound is kept
    // whole. "Rechnung 15000" gives "Rechnung" for 10 as well as for 8. A single word longer than
    // the bound has no blank to end at and is cut hard.
    return (blank > 0 ? t.left(blank) : t.left(maxChars)).trimmed();
}

// Shortens a document's name but saves the kind word at its end, which a plain cut would lose
// first. With maxChars 20 and the kind "Invoice", "Miller Hardware Invoice" leaves 12 characters
// for the rest; that becomes "Miller", and the result is "Miller Invoice".
QString keptDocumentName(const QString& baseName, const QDate& documentDate, const QString& kindWord,
                         int maxChars) {
    QString base = baseName.trimmed();
    const QString date = documentDate.isValid() ? documentDate.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    // Only the document's own date is taken off, and only when a blank follows it; another date at
    // the start stays part of the name.
    if (!date.isEmpty() && base.startsWith(date + u' ')) base = base.mid(date.size() + 1).trimmed();
    const QString kind = kindWord.trimmed();
    // Without a kind word, without room for at least one character beside it, or when the name
    // does not end in it as a separate word, the name is simply shortened from the end.
    if (kind.isEmpty() || kind.size() + 1 >= maxChars || !base.endsWith(u' ' + kind))
        return wholeWordsPrefix(base, maxChars);
    const QString rest = wholeWordsPrefix(base.left(base.size() - kind.size() - 1), maxChars - kind.size() - 1);
    return rest.isEmpty() ? kind : rest + u' ' + kind;
}

bool openDocumentFile(const QString& path) {
    // A folder fails this test as well as a missing file, so only files reach openLocalFile.
    if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
    return openLocalFile(path);
}

// Returns the chooser set before, so that a caller can put it back afterwards. While none is set,
// chooseSaveTarget uses the dialogs.
TPdfSaveChooser setPdfSaveChooser(TPdfSaveChooser chooser) {
    TPdfSaveChooser prev = std::move(g_pdfChooser);
    g_pdfChooser = std::move(chooser);
    return prev;
}

// False covers a cancelled dialog, a refused replacement and a failed copy alike; only the failed
// copy shows a message. An empty suggestion means the source's own file name.
bool copyPdfWithDialog(const QString& source, const QString& suggested, bool deleteSource) {
    if (source.isEmpty()) return false;
    // The source decides between the Word and the PDF dialog, not the suggested name. Choosing the
    // source itself as target ends here, since with deleteSource the file would otherwise be
    // copied onto itself and then deleted.
    const TSaveTarget target =
        chooseSaveTarget(suggested.isEmpty() ? QFileInfo(source).fileName() : suggested, isWordFile(source));
    // Names are compared exactly: "a.pdf" and "A.pdf" are two files here.
    if (target.path.isEmpty() || target.path == source) return false;
    if (!target.overwriteConfirmed && !mayReplace(target.path)) return false;
    if (!copyWhole(source, target.path)) {
        showCopyError(source, target.path);
        return false;
    }
    // Comes last, so that the source goes only once the whole copy stands.
    if (deleteSource) DeleteFileNowOrLater(source);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The rules

TAfterPdfLogic::TAfterPdfLogic(TPrintOrder& order) : notInSandbox(outputNotInSandbox), m_order(order) {}

int32_t TAfterPdfLogic::infoPhrase() const {
    // Numbers of the two information texts. setOrder also uses 85 as the mark of a temporary
    // document when it words the Word variants.
    return m_order.pdfIsTemporary ? 85 : 86;
}

bool TAfterPdfLogic::namePanelVisible() const {
    // A temporary document has no name worth showing or changing until it is filed, so renaming is
    // offered for stored ones only.
    return !m_order.pdfIsTemporary;
}

bool TAfterPdfLogic::isWordDocument() const {
    // Either sign is enough: the output format of the order or the extension of the file.
    return m_order.outputFormat == 2 || m_order.pdfFile.endsWith(QStringLiteral(".docx"), Qt::CaseInsensitive);
}

bool TAfterPdfLogic::keepVisible() const {
    return !(m_order.pdfIsTemporary && m_order.transType == 10);
}

QString TAfterPdfLogic::copyCaption() const {
    return m_order.pdfIsTemporary ? QStringLiteral("Speichern unter ...")
                                  : QStringLiteral("Kopieren nach ...");
}

QString TAfterPdfLogic::shownName() const {
    // The GUID is hidden from the user here; applyRename adds it again from the order, so a rename
    // does not lose it.
    return stripGuidFromName(QFileInfo(m_order.pdfFile).fileName());
}

QString TAfterPdfLogic::folder() const {
    return QFileInfo(m_order.pdfFile).absolutePath();
}

// Once pdfChanged is set it stays set and the file is not looked at again. Only rFileTimeChanged
// counts as a change; for other results of the comparison, the flag stays false.
bool TAfterPdfLogic::changeTest() {
    if (!m_order.pdfChanged) {
        TFileStamp now;
        if (CompareFileStamp(m_order.pdfFile, m_order.pdfStamp, now) == rFileTimeChanged)
            m_order.pdfChanged = true;
    }
    return m_order.pdfChanged;
}

// Files the document and points the order at the filed copy. An empty result means nothing was
// filed and leaves the dialog open, so the user can try again or choose another button.
TAfterPdfLogic::TActionResult TAfterPdfLogic::keep() {
    if (m_order.pdfFile.isEmpty() || !notInSandbox()) return {};
    // A temporary PDF and a stored one alike are filed in the year's documents folder.
    const QString source = m_order.pdfToShow();
    // Only a temporary document is checked for changes and, with outcome 4 and no change found,
    // asked about. Both happen before the order is given a GUID or a time.
    if (m_order.pdfIsTemporary) {
        if (!QFileInfo(source).isFile()) return {};
        changeTest();
        if (m_order.outcome == 4 && !m_order.pdfChanged && AskYesNo(GetLngTextCr(291)) != platform::mrYes)
            return {};
    }
    // GUID and time are set once and stay in the order, so a second attempt after a refusal or a
    // failed copy works with the same values.
    if (m_order.documentGuid.isNull()) m_order.documentGuid = QUuid::createUuid();
    if (!m_order.documentTime.isValid()) m_order.documentTime = QDateTime::currentDateTime();
    const QString number =
        m_order.hasValuesSampler() ? m_order.valuesSampler().documentNumberText() : QString();
    const QString name =
        keptDocumentName(m_order.documentBaseName, m_order.documentTime.date(), transferModeWord(m_order.transType));
    const TDocumentFilePath target = makeDocumentFilePath(number, name,
                                                          m_order.documentTime,
                                                          m_order.documentGuid, m_order.outputFormat == 2);
    if (target.path.isEmpty()) {
        MsgError(GetLngTextCr(169) + QLatin1Char('\r') + yearDocumentsFolder(false, false));
        return {};
    }
    // File names differ by case here: only the very same file is already kept.
    if (QFileInfo(target.path).absoluteFilePath() == QFileInfo(m_order.pdfFile).absoluteFilePath()) {
        m_order.pdfIsTemporary = false;
        return {true, kResultOk};
    }
    if (!mayReplace(target.path)) return {};
    // Filing a receipt enters it into the holder line of every key it names: the wait sign
    // stands from here on (the questions are behind), over the window the dialog stands in.
    struct TFilingWait {
        TShellServices* services = shellServices();
        explicit TFilingWait(QWidget* over) {
            if (services) services->holdWaitMessage(over);
        }
        ~TFilingWait() {
            if (services) services->releaseWaitMessage();
        }
    } const wait(waitWindow);
    if (!copyWhole(source, target.path)) {
        showCopyError(source, target.path);
        return {};
    }
    DeleteFileNowOrLater(source);
    // When pdfToShow named another file than pdfFile, such as a signed copy, that file is what was
    // filed, and the one it was made from goes too.
    if (source != m_order.pdfFile) DeleteFileNowOrLater(m_order.pdfFile);
    m_order.pdfFile = target.path;
    m_order.pdfIsTemporary = false;
    // Called after the path and the temporary mark are set, because it is handed the order and
    // must find the filed document in it.
    if (m_order.dataObject) m_order.dataObject->doAction(1, &m_order);
    return {true, kResultOk};
}

// Deletes the document and the signed copy, if there is one. The question, with No as its default,
// comes only when the document was changed or the outcome is 4; otherwise both go at once.
TAfterPdfLogic::TActionResult TAfterPdfLogic::remove() {
    if (m_order.pdfFile.isEmpty()) return {};
    if (m_order.pdfIsTemporary) changeTest();
    const QString shown = m_order.pdfToShow(); // sets pdfChanged when a signed copy exists
    if ((m_order.pdfChanged || m_order.outcome == 4) &&
        AskYesNoDefaultNo(GetLngTextCr(292)) != platform::mrYes)
        return {};
    DeleteFileNowOrLater(shown);
    if (shown != m_order.pdfFile) DeleteFileNowOrLater(m_order.pdfFile);
    // An empty pdfFile tells whoever reads the order later that there is no document any more;
    // keep and remove do nothing from then on.
    m_order.pdfFile.clear();
    return {true, kResultClosed};
}

// The result says whether editing is over, not whether the file has a new name. An empty or
// unchanged name and a rename refused by the system give true, and renameCancel then shows the
// name still in force. False, for an invalid name or a refused replacement, leaves the field open
// for another try.
bool TAfterPdfLogic::applyRename(const QString& text) {
    const QString name = text.trimmed();
    if (name.isEmpty()) return true;
    const QString braced =
        m_order.documentGuid.isNull() ? QString() : m_order.documentGuid.toString(QUuid::WithBraces);
    const QString newName = IsValidFileName(name)
                                ? makeDocumentFileName(name, braced.toUpper(),
                                                       isWordDocument() ? QStringLiteral(".docx")
                                                                        : QStringLiteral(".pdf"))
                                : QString();
    // The name is checked twice, as typed and again once the GUID and extension are added. An
    // empty newName stands for a failed first check.
    if (newName.isEmpty() || !IsValidFileName(newName)) {
        MsgError(GetLngTextCr(201));
        return false;
    }
    const QString newPath = folder() + QLatin1Char('/') + newName;
    // Has to come before mayReplace, which would find the document itself and ask whether to
    // replace it.
    if (newPath == m_order.pdfFile) return true;
    if (!mayReplace(newPath)) return false;
    // rename(2) replaces in one step; the signed copy goes along under the new name.
    const QString signedCopy = m_order.pdfFile + QStringLiteral(".out.pdf");
    if (std::rename(QFile::encodeName(m_order.pdfFile).constData(), QFile::encodeName(newPath).constData()) !=
        0) {
        MsgError(GetLngTextCr(96));
        return true;
    }
    if (QFileInfo(signedCopy).isFile())
        std::rename(QFile::encodeName(signedCopy).constData(),
                    QFile::encodeName(newPath + QStringLiteral(".out.pdf")).constData());
    // Set only after the rename succeeded, so the order does not name a file that is not there.
    m_order.pdfFile = newPath;
    return true;
}

// Builds the name offered for saving. Without a base name it is the day and the title: 5 March
// 2024 with "Rechnung 7" gives "2024-03-05 Rechnung 7.pdf". The extension is taken from the
// written file and put in lower case.
QString TAfterPdfLogic::saveAsName() const {
    QString base = m_order.documentBaseName.trimmed();
    if (base.isEmpty()) {
        const QDate day = m_order.documentTime.isValid() ? m_order.documentTime.date() : QDate::currentDate();
        QString title = m_order.hasValuesSampler() ? m_order.valuesSampler().title.simplified() : QString();
        if (title.isEmpty()) title = printDocumentName(m_order.transType);
        base = day.toString(QStringLiteral("yyyy-MM-dd")) + (title.isEmpty() ? QString() : u' ' + title);
    }
    base = safeDocumentBaseName(base);
    const QString ext = QFileInfo(m_order.pdfFile).suffix();
    return ext.isEmpty() ? base : base + u'.' + ext.toLower();
}

// A stored document passes an empty suggestion, for which copyPdfWithDialog offers the file's own
// name. The source is never deleted here, so the document stays available to the other buttons.
bool TAfterPdfLogic::copyTo() {
    const QString source = m_order.pdfToShow();
    QString suggestion;
    if (m_order.pdfIsTemporary) {
        // A temporary document's file name is a bare number: the document's name is offered.
        suggestion = saveAsName();
        if (!m_order.saveAsFolder.isEmpty()) suggestion = m_order.saveAsFolder + QLatin1Char('/') + suggestion;
    }
    return copyPdfWithDialog(source, suggestion, false);
}

bool TAfterPdfLogic::openFile() {
    return openDocumentFile(m_order.pdfToShow());
}

bool TAfterPdfLogic::openFolder() {
    return showFileInExplorer(m_order.pdfToShow());
}

// ---------------------------------------------------------------------------------------------
// The dialog

TAfterPDFFrame::TAfterPDFFrame(TPrintOrder& order, QWidget* parent) : TContentFrame(parent), m_logic(order) {
    setObjectName(QStringLiteral("AfterPDFFrame"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xE8, 0xE8, 0xE8));
    setPalette(pal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    TopPanel = new QWidget(this);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    auto* top = new QVBoxLayout(TopPanel);
    top->setContentsMargins(zoomX(40), zoomY(20), zoomX(40), zoomY(30));
    InfoLabel = new QLabel(TopPanel);
    InfoLabel->setObjectName(QStringLiteral("InfoLabel"));
    InfoLabel->setWordWrap(true);
    top->addWidget(InfoLabel);
    layout->addWidget(TopPanel);

    NamePanel = new QWidget(this);
    NamePanel->setObjectName(QStringLiteral("NamePanel"));
    auto* name = new QVBoxLayout(NamePanel);
    name->setContentsMargins(zoomX(40), zoomY(12), zoomX(40), zoomY(12));
    auto* nameRow = new QHBoxLayout;
    FnEd = new QLineEdit(NamePanel);
    FnEd->setObjectName(QStringLiteral("FnEd"));
    FnEd->setReadOnly(true);
    RenameBtn = new QPushButton(QStringLiteral("Umbenennen ..."), NamePanel);
    RenameBtn->setObjectName(QStringLiteral("RenameBtn"));
    RenameCancelBtn = new QPushButton(QStringLiteral("Abbrechen"), NamePanel);
    RenameCancelBtn->setObjectName(QStringLiteral("RenameCancelBtn"));
    RenameCancelBtn->hide();
    nameRow->addWidget(FnEd, 1);
    nameRow->addWidget(RenameBtn);
    nameRow->addWidget(RenameCancelBtn);
    name->addLayout(nameRow);
    auto* folderRow = new QHBoxLayout;
    FolderEd = new QLineEdit(NamePanel);
    FolderEd->setObjectName(QStringLiteral("FolderEd"));
    FolderEd->setReadOnly(true);
    OpenFolderBtn = new QPushButton(QStringLiteral("Ordner \u00F6ffnen"), NamePanel);
    OpenFolderBtn->setObjectName(QStringLiteral("OpenFolderBtn"));
    folderRow->addWidget(FolderEd, 1);
    folderRow->addWidget(OpenFolderBtn);
    name->addLayout(folderRow);
    layout->addWidget(NamePanel);

    ActionPanel = new QWidget(this);
    ActionPanel->setObjectName(QStringLiteral("ActionPanel"));
    // Copy and open on the left, keep, close and delete at the right; a narrow window continues
    // the row on a next line, every button whole.
    auto* actions = new TWrapRowLayout(ActionPanel, zoomX(6), zoomY(6));
    actions->setContentsMargins(zoomX(40), zoomY(16), zoomX(40), zoomY(16));
    CopyToBtn = new QPushButton(QStringLiteral("Kopieren nach ..."), ActionPanel);
    CopyToBtn->setObjectName(QStringLiteral("CopyToBtn"));
    OpenFileBtn = new QPushButton(QStringLiteral("PDF nochmal \u00F6ffnen"), ActionPanel);
    OpenFileBtn->setObjectName(QStringLiteral("OpenFileBtn"));
    KeepBtn = new QPushButton(QStringLiteral("PDF behalten"), ActionPanel);
    KeepBtn->setObjectName(QStringLiteral("KeepBtn"));
    KeepBtn->setDefault(true);
    // Where Keep is not offered (a list's temporary PDF), a plain Close leaves the PDF as it is,
    // so that neither Enter nor the only button at hand deletes it.
    CloseBtn = new QPushButton(QStringLiteral("Schlie\u00DFen"), ActionPanel);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    // Hidden until setOrder decides, which shows either this button or KeepBtn, not both.
    CloseBtn->hide();
    DeleteBtn = new QPushButton(QStringLiteral("PDF l\u00F6schen"), ActionPanel);
    DeleteBtn->setObjectName(QStringLiteral("DeleteBtn"));
    actions->addWidget(CopyToBtn);
    actions->addWidget(OpenFileBtn);
    actions->addRightWidget(KeepBtn);
    actions->addRightWidget(CloseBtn);
    actions->addRightWidget(DeleteBtn);
    layout->addWidget(ActionPanel);

    for (QWidget* panel : {TopPanel, NamePanel, ActionPanel}) createGradientImage(panel, zoomY(100));

    connect(KeepBtn, &QPushButton::clicked, this, [this] {
        // Read at the click and not in the constructor: the frame is built before it is put into a
        // window, and until then window() would not return the dialog.
        m_logic.waitWindow = window();
        finish(m_logic.keep(), true);
    });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { finish(m_logic.remove(), false); });
    // Closes with the same result as a deletion but leaves the files and the order untouched.
    connect(CloseBtn, &QPushButton::clicked, this, [this] {
        if (TWindowFrame* w = host()) w->closeWith(kResultClosed);
    });
    connect(RenameBtn, &QPushButton::clicked, this, [this] { renameClick(); });
    connect(RenameCancelBtn, &QPushButton::clicked, this, [this] { renameCancel(); });
    // The results are dropped on purpose: after copying or opening the dialog stays, as the
    // document's fate is still undecided.
    connect(CopyToBtn, &QPushButton::clicked, this, [this] { (void)m_logic.copyTo(); });
    connect(OpenFileBtn, &QPushButton::clicked, this, [this] { (void)m_logic.openFile(); });
    connect(OpenFolderBtn, &QPushButton::clicked, this, [this] { (void)m_logic.openFolder(); });
    RegisterFormTranslator(this);
}

// Fits texts, buttons and fields to the order. afterPdfOutput calls it before it measures the
// frame, since the length of the information text and the visible panels decide the size.
void TAfterPDFFrame::setOrder() {
    // A list's temporary PDF has no "PDF behalten": the text names what is there instead.
    // A list written as a Word document is named as such, not as a PDF.
    const QString info =
        !m_logic.keepVisible()
            ? (m_logic.isWordDocument()
                   ? tr7(QStringLiteral("Das Word-Dokument wurde erstellt. Mit \"Speichern unter ...\" legen "
                                        "Sie eine Kopie ab; sonst wird es beim Beenden des Programms gel\u00F6scht."))
                   : tr7(QStringLiteral("Das PDF-Dokument wurde erstellt. Mit \"Speichern unter ...\" legen "
                                        "Sie eine Kopie ab; sonst wird es beim Beenden des Programms gel\u00F6scht.")))
        : m_logic.isWordDocument()
            ? (m_logic.infoPhrase() == 85
                   ? tr7(QStringLiteral("Das Word-Dokument wurde erstellt. Mit \"Dokument behalten\" wird es im "
                                        "Dokumentenordner abgelegt, sonst beim Beenden des Programms gel\u00F6scht."))
                   : tr7(QStringLiteral("Das Word-Dokument ist gespeichert. Sie k\u00F6nnen es umbenennen, kopieren, "
                                        "\u00F6ffnen oder l\u00F6schen.")))
        : m_logic.infoPhrase() == 85 ? GetLngTextCr(85)
                                     : GetLngTextCr(86);
    // The numbered texts separate lines by CR, while a QLabel breaks them at LF.
    InfoLabel->setText(QString(info).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    NamePanel->setVisible(m_logic.namePanelVisible());
    KeepBtn->setVisible(m_logic.keepVisible());
    CloseBtn->setVisible(!m_logic.keepVisible());
    // The default goes with the visible one of the two buttons, so Enter never means deleting.
    KeepBtn->setDefault(m_logic.keepVisible());
    CloseBtn->setDefault(!m_logic.keepVisible());
    SetComponentText(CopyToBtn, m_logic.copyCaption(), kLangGerman);
    // A Word document's buttons name a document, never a PDF.
    const bool word = m_logic.isWordDocument();
    SetComponentText(DeleteBtn, word ? QStringLiteral("Dokument l\u00F6schen") : QStringLiteral("PDF l\u00F6schen"),
                     kLangGerman);
    SetComponentText(OpenFileBtn,
                     word ? QStringLiteral("Dokument nochmal \u00F6ffnen") : QStringLiteral("PDF nochmal \u00F6ffnen"),
                     kLangGerman);
    SetComponentText(KeepBtn, word ? QStringLiteral("Dokument behalten") : QStringLiteral("PDF behalten"),
                     kLangGerman);
    FnEd->setText(m_logic.shownName());
    FolderEd->setText(m_logic.folder());
    adjustSize();
}

// One button with two meanings, told apart by the field's read-only state: the first click opens
// the name for editing, the second takes it over.
void TAfterPDFFrame::renameClick() {
    if (FnEd->isReadOnly()) {
        FnEd->setReadOnly(false);
        FnEd->setStyleSheet(QStringLiteral("background: #FFFFE0;"));
        FnEd->setFocus();
        SetComponentText(RenameBtn, QStringLiteral("\u00DCbernehmen"), kLangGerman);
        RenameCancelBtn->show();
        // While editing, Enter must take over the name and not file the document, so the default
        // moves to RenameBtn until renameCancel moves it back.
        KeepBtn->setDefault(false);
        RenameBtn->setDefault(true);
        return;
    }
    if (m_logic.applyRename(FnEd->text())) renameCancel();
}

// Ends the editing after a successful rename as well as after a cancelled one. Name and folder are
// read from the order again, which shows the new name in the first case and drops the typed text
// in the second.
void TAfterPDFFrame::renameCancel() {
    // Comes before RenameCancelBtn is hidden; Qt passes the focus of a control being hidden on to
    // the next one, wherever that is.
    KeepBtn->setFocus();
    FnEd->setReadOnly(true);
    FnEd->setStyleSheet(QString());
    FnEd->setText(m_logic.shownName());
    FolderEd->setText(m_logic.folder());
    SetComponentText(RenameBtn, QStringLiteral("Umbenennen ..."), kLangGerman);
    RenameCancelBtn->hide();
    RenameBtn->setDefault(false);
    KeepBtn->setDefault(true);
}

void TAfterPDFFrame::keyPressEvent(QKeyEvent* event) {
    // While a name is edited, Esc ends the editing (the rename's Cancel button), not the dialog.
    if (event->key() == Qt::Key_Escape && !FnEd->isReadOnly()) {
        renameCancel();
        event->accept();
        return;
    }
    // Esc means Close only where that button is offered; in the other cases the key goes on to the
    // base class.
    if (event->key() == Qt::Key_Escape && !CloseBtn->isHidden()) {
        CloseBtn->click();
        event->accept();
        return;
    }
    TContentFrame::keyPressEvent(event);
}

// Closes the window with the action's result, or does nothing when the action was refused or
// failed. With no window around the frame, only a kept document raises a message.
void TAfterPDFFrame::finish(const TAfterPdfLogic::TActionResult& r, bool kept) {
    if (!r.close) return;
    if (TWindowFrame* w = host()) {
        w->closeWith(r.windowResult);
    } else if (kept) {
        MsgError(QStringLiteral("Err #384\rTAfterPDFFrame.WindowFrame = ") +
                 QString::number(reinterpret_cast<quintptr>(parentWidget())));
    }
}

// Asks isHidden and not isVisible: the window is not on screen yet when this is called, and
// isVisible would be false for every button. The result is the button setOrder made the default,
// and DeleteBtn only when both others are hidden.
QPushButton* afterPdfFocusButton(const TAfterPDFFrame& frame) {
    if (!frame.KeepBtn->isHidden()) return frame.KeepBtn;
    return frame.CloseBtn->isHidden() ? frame.DeleteBtn : frame.CloseBtn;
}

void finishWrittenPrint() {
    platform::returnFreedMemory();
}

void afterPdfOutput(TPrintOrder& order, TContentForm* form) {
    // Stands before the early returns, so memory is given back for exports and for prints without
    // a dialog too.
    finishWrittenPrint();
    // An export is not asked about: it is marked with outcome 1 and shown in its folder.
    if (!order.exportFile.isEmpty()) {
        order.outcome = 1;
        showFileInExplorer(order.exportFile);
        return;
    }
    if (order.outputMode == 3 || order.pdfFile.isEmpty()) return;
    if (!QFileInfo(order.pdfFile).isFile()) {
        // The order named a file that is not there; clearing it keeps later code from working with
        // it.
        order.pdfFile.clear();
        return;
    }
    // A moment for the viewer the document was handed to, before the dialog comes up.
    platform::waitWithMessages(50);
    // A QPointer becomes null when the window is destroyed elsewhere, for instance during the
    // modal run; the delete at the end then does nothing.
    QPointer<TWindowFrame> window = form ? form->newWindowFrame(false) : new TWindowFrame(nullptr);
    if (!window) return;
    window->FootPanel->hide();
    auto* frame = new TAfterPDFFrame(order);
    frame->setOrder();
    window->setContent(frame, true);
    window->setTitle(QStringLiteral("Dokument speichern?"), kLangGerman);
    zoomForm(window, 1);
    // The window takes the width the buttons need at this zoom and the height the wrapped
    // information text then needs, in the middle of the program's window.
    const int width = std::max(frame->sizeHint().width(), zoomX(560));
    QLayout* layout = frame->layout();
    // The information text and the button row both wrap, so the height depends on the width
    // chosen. The plain size hint serves only a layout that cannot answer for a width.
    const int height = layout && layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                             : frame->sizeHint().height();
    window->setContentSize(width, height);
    window->centerInParent();
    window->showModal(afterPdfFocusButton(*frame));
    delete window.data();
}

} // namespace clavora
