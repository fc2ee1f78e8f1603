/*
 * Holds the decisions behind the template editor and keeps one record, m_current, as the state
 * last loaded or stored. Loading fills that record and turns it into TEditorFields; on the way
 * back, collect() lays the edited fields over a copy of it, and comparing the two tells whether
 * there is anything to save. Closing first runs closeQuery(), which may fill in the fields and
 * only returns a decision, while saveIfChanged() does the writing and passes the stored record on
 * to the print order. Preview borrows the same print order for one output and then puts its state
 * back.
 */
#include "output/HtmlEditorLogicUnit.h"

#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Settings.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "output/OfficeConvertUnit.h"
#include "output/LinkedFilesUnit.h"
#include "output/OutputQuittungUnit.h"
#include "platform/MessagePump.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace clavora {

namespace {

QString tr(const char* german) { return TranslateText(QString::fromUtf8(german), kLangGerman).Text; }
QString trEn(const char* english) { return TranslateText(QString::fromUtf8(english), kLangEnglish).Text; }

// The editor shows lines ended by LF; the record keeps CR LF.
QString withCrLf(const QString& text) {
    // The order of the replacements matters: every line end becomes LF first, so an existing CR LF
    // does not grow to CR CR LF. For example "a\r\nb\rc\n" turns into "a\nb\nc\n" and then
    // "a\r\nb\r\nc\r\n". Running it on its own result changes nothing.
    QString s = text;
    s.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    return s.replace(QLatin1String("\n"), QLatin1String("\r\n"));
}

// Line ends are normalised before hashing, so the LF text of the editor and the CR LF text of the
// record give the same stamp. The mask clears the sign bit, which keeps the stamp from being
// negative.
int64_t stampOf(const QString& html) { return static_cast<int64_t>(qHash(withCrLf(html))) & 0x7fffffffffffffffll; }

QString expanded(const QString& name) {
    return HasDataPathPlaceholder(name) ? ExpandDataPathPlaceholder(name, PgmSet().DataPath) : name;
}

} // namespace

// A folder is returned as it is, a file gives its parent, and the file itself need not exist:
// "D:\Forms\a.docx" gives "D:/Forms" if that folder is there. Empty, relative or vanished places
// fall back to the data path.
QString THtmlEditorLogic::wordFileChooserFolder(const QString& shown) {
    QString path = expanded(shown.trimmed());
    path.replace(u'\\', u'/');
    const QFileInfo info(path);
    if (!path.isEmpty() && info.isAbsolute()) {
        const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
        if (QFileInfo(folder).isDir()) return folder;
    }
    return PgmSet().DataPath;
}

// Only the last suffix counts, in lower case: "Letter.DOTX" gives "Word (*.dotx)", and a source
// without a suffix gives "Word (*.docx)".
QString THtmlEditorLogic::wordTemplateSaveFilter(const QString& source) {
    const QString ext = QFileInfo(source).suffix().toLower();
    return QStringLiteral("Word (*.%1)").arg(ext.isEmpty() ? QStringLiteral("docx") : ext);
}

QString THtmlEditorLogic::defaultTemplateHtml(int32_t transType) {
    // The shipped template of the kind; a kind without one prints as a list page (its title
    // and its table), which every print order can fill.
    const QString text = loadTemplateHtml(static_cast<uint8_t>(transType));
    return text.trimmed().isEmpty() ? buildDefaultListPage() : text;
}

QString THtmlEditorLogic::htmlOrDefault(const QString& html) const {
    return html.trimmed().isEmpty() ? defaultTemplateHtml(m_order.transType) : html;
}

// An id above 0 is read from the database; 0 starts a new template from defaults. The fields
// returned and m_current describe the same state, which is the baseline for later comparisons.
TEditorFields THtmlEditorLogic::loadTemplate(int64_t templateItem) {
    m_current = TTemplateSolutionRec();
    m_current.id = templateItem;
    m_current.dsKind = m_order.orderKind;
    m_current.transType = m_order.transType;
    // The editor shows the template as the file has it now (another workstation may have
    // saved); a save writes only what is changed from here.
    if (templateItem > 0) {
        // The result of the reload is ignored, so when it fails the fields are read from what is
        // already in memory.
        if (mainDB().isLoaded()) (void)mainDB().reloadDB();
        readTemplateFields(m_current);
    }
    if (m_current.name.isEmpty()) m_current.name = tr("Eigene Vorlage");
    // Only a new template gets this suggestion. A usable form file of the order's kind switches it
    // to Word mode at once; otherwise it starts in HTML mode.
    if (templateItem == 0 && m_current.wordFileName.isEmpty()) {
        const QString file = getFormTemplateFile(m_order.orderKind, static_cast<TransferModeType>(m_order.transType));
        if (!file.isEmpty() && isWordFileUsable(file)) {
            m_current.wordFileName = ToDataPathPlaceholder(file);
            m_current.useWord = QStringLiteral("1");
        }
    }
    defaultMargins(m_current.margins);
    m_current.html = htmlOrDefault(m_current.html);
    // Trimmed because collect() trims too: a text that only passed through the editor must get the
    // same stamp again.
    m_current.htmlChangeStamp = stampOf(m_current.html.trimmed());

    TEditorFields f;
    f.name = m_current.name;
    f.wordMode = !m_current.useWord.isEmpty();
    f.wordFile = m_current.wordFileName;
    f.top = m_current.margins.top;
    f.right = m_current.margins.right;
    f.bottom = m_current.margins.bottom;
    f.left = m_current.margins.left;
    f.html = m_current.html;
    f.editorShown = !f.wordMode;
    f.changeStamp = m_current.htmlChangeStamp;
    return f;
}

// Starts from a copy of m_current, so whatever the editor does not show, such as the id, survives.
// It changes no state and can be called for a mere comparison.
TTemplateSolutionRec THtmlEditorLogic::collect(const TEditorFields& fields) const {
    TTemplateSolutionRec rec = m_current;
    rec.name = fields.name.trimmed();
    rec.dsKind = m_order.orderKind;
    rec.transType = m_order.transType;
    rec.useWord = fields.wordMode ? QStringLiteral("1") : QString();
    const QString file = expanded(fields.wordFile);
    // A path that is not absolute after expansion is stored as empty, so a half-typed file name
    // never reaches the record.
    rec.wordFileName = QFileInfo(file).isAbsolute() ? ToDataPathPlaceholder(file) : QString();
    setMarginTexts(rec.margins, marginNumber(fields.top), marginNumber(fields.right), marginNumber(fields.bottom),
                   marginNumber(fields.left));
    // The text is kept in both modes, so that switching to Word and back loses nothing.
    rec.html = withCrLf(fields.html.trimmed());
    rec.htmlChangeStamp = stampOf(rec.html);
    return rec;
}

bool THtmlEditorLogic::differsFromStored(const TEditorFields& fields) const {
    return !templateRecsEqual(collect(fields), m_current);
}

// True means that nothing is left to save, which includes an empty name, where nothing is written.
// A new template is stored even when it equals its defaults, because the comparison applies only
// to ids above 0.
bool THtmlEditorLogic::saveIfChanged(const TTemplateSolutionRec& rec) {
    if (rec.name.isEmpty()) return true;
    if (rec.id > 0 && templateRecsEqual(rec, m_current)) return true;
    TTemplateSolutionRec toStore = rec;
    // m_current goes along as the state the edit began from. On failure neither it nor the order
    // is touched, so the edit still counts as unsaved.
    if (!storeTemplateRec(toStore, &m_current)) return false;
    prepareTemplateRec(toStore);
    m_order.templateRec = toStore;
    m_current = toStore;
    return true;
}

bool THtmlEditorLogic::checkHtmlStructure(const QString& html) {
    bool visible = false;
    // Looks for a character above the space, so a text of blanks, tabs and line ends counts as
    // empty.
    for (const QChar c : html)
        if (c.unicode() > u' ') {
            visible = true;
            break;
        }
    if (!visible) return false;
    const QString lower = html.toLower();
    // The opening markers lack their ">" so that tags with attributes match, as in "<HTML
    // lang=..." after lowering. Only presence is tested, not order or nesting.
    for (const char* marker : {"<html", "</html>", "<body", "</body>"})
        if (!lower.contains(QLatin1String(marker))) return false;
    return true;
}

bool THtmlEditorLogic::checkHtmlStructureShown(const QString& html) {
    if (checkHtmlStructure(html)) return true;
    MsgError(GetLngTextCr(219));
    return false;
}

// Whole numbers from 0 to 99 pass, with blanks around them allowed; "", "7.5" and "100" do not.
bool THtmlEditorLogic::marginValid(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok && n >= 0 && n <= 99;
}

// Gives -1 for text that is not a whole number, but applies no range: "120" gives 120. Use
// marginValid() for the limits.
int32_t THtmlEditorLogic::marginNumber(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : -1;
}

// The cases run from worst to best and the first match wins: no full path, file missing, file
// outside the data folder, file inside it. The labels are text numbers, and 0 in label2 means that
// there is no second remark.
TWordFileInfo THtmlEditorLogic::wordFileInfo(const QString& fileName) {
    TWordFileInfo info;
    const QString path = expanded(fileName);
    if (path.isEmpty() || !QFileInfo(path).isAbsolute()) {
        info.label1 = 210;
        info.label2 = 211;
        info.showFolderEnabled = false;
        return info;
    }
    if (!QFileInfo(path).isFile()) {
        info.label1 = 215;
        info.label2 = 212;
        return info;
    }
    const QString data = PgmSet().DataPath;
    // The comparison ignores case, and an empty data path puts every file outside. This is the one
    // case that offers the move.
    if (data.isEmpty() || !path.startsWith(data, Qt::CaseInsensitive)) {
        info.label1 = 212;
        info.label2 = 213;
        info.moveEnabled = true;
        return info;
    }
    info.label1 = 216;
    info.label2 = isWordAvailable() && isWordFileUsable(path) ? 0 : 208;
    return info;
}

// A full path is kept even when its file is missing, so the user's choice is not silently
// replaced. Otherwise the order's form file is proposed, if there is one.
QString THtmlEditorLogic::wordFileForWordMode(const QString& shown) const {
    const QString path = expanded(shown);
    if (!path.isEmpty() && QFileInfo(path).isAbsolute()) return shown;
    const QString form =
        getFormTemplateFile(m_order.orderKind, static_cast<TransferModeType>(m_order.transType));
    return form.isEmpty() ? shown : ToDataPathPlaceholder(form);
}

// Returns the new place in placeholder form, or an empty string when nothing was moved. A missing
// source or an empty data path fails without a message; the later failures show one.
QString THtmlEditorLogic::moveWordFileIntoDataFolder(const QString& fileName) {
    const QString path = expanded(fileName);
    if (!QFileInfo(path).isFile() || PgmSet().DataPath.isEmpty()) return QString();
    const QString folder = QDir(PgmSet().DataPath).filePath(QStringLiteral("PrintTemplates"));
    const QString target = QDir(folder).filePath(QFileInfo(path).fileName());
    // A file of the same name is never overwritten: "D:/x/Letter.docx" stays where it is if
    // PrintTemplates already holds a Letter.docx.
    if (QFileInfo::exists(target)) {
        MsgError(GetLngTextCr(112) + QLatin1Char('\r') + target);
        return QString();
    }
    if (!QDir().mkpath(folder)) {
        MsgError(GetLngTextCr(56));
        return QString();
    }
    // A rename never replaces here: the target was free and a second look follows the copy.
    bool moved = !QFileInfo::exists(target) && QFile::rename(path, target);
    // The fallback copies, so the original stays in its place. moveWordFileAndSave() relies on
    // this difference when it has to undo the step.
    if (!moved) moved = copyFileNoReplace(path, target);
    if (!moved) {
        MsgError(GetLngTextCr(217));
        return QString();
    }
    // Adds the owner's write permission to those the file has, so a template that came read-only
    // can be edited in its new place.
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
    return ToDataPathPlaceholder(target);
}

QString THtmlEditorLogic::defaultWordTemplateFile() const {
    const QString form = getFormTemplateFile(m_order.orderKind, static_cast<TransferModeType>(m_order.transType));
    if (!form.isEmpty() && QFileInfo(form).isFile()) return form;
    return getDefaultTemplateFile(static_cast<uint8_t>(m_order.transType), true, true);
}

// The source is looked up before the target is tested, so a missing template is reported even when
// no target was chosen. An empty result means that nothing was saved.
QString THtmlEditorLogic::saveDefaultWordTemplateAs(const QString& target) const {
    const QString source = defaultWordTemplateFile();
    if (source.isEmpty()) {
        MsgError(TranslateText(QStringLiteral("Druckvorlage nicht gefunden"), kLangGerman).Text);
        return QString();
    }
    if (target.isEmpty()) return QString();
    QString name = target;
    const QString ext = QFileInfo(source).suffix();
    // The source's suffix is appended, not exchanged: for a docx source "Letter.doc" becomes
    // "Letter.doc.docx", while "Letter.DOCX" stays. The content is copied unconverted, so the
    // suffix has to fit it.
    if (QFileInfo(name).suffix().compare(ext, Qt::CaseInsensitive) != 0) name += u'.' + ext;
    if (!copyReplacingWhole(source, name)) {
        MsgError(GetLngTextCr(218));
        return QString();
    }
    return name;
}

// Moves the file first and then stores the record that points to it. The return value is the path
// the editor has to show, whether or not the move succeeded.
QString THtmlEditorLogic::moveWordFileAndSave(const TEditorFields& fields) {
    const QString before = fields.wordFile;
    const QString moved = moveWordFileIntoDataFolder(before);
    if (moved.isEmpty()) return before;
    TEditorFields after = fields;
    after.wordFile = moved;
    if (saveIfChanged(collect(after))) return moved;
    const QString from = expanded(moved);
    const QString back = expanded(before);
    // Moved: it goes back; copied (the original stayed): the copy goes.
    if (QFileInfo::exists(back) ? QFile::remove(from) : QFile::rename(from, back)) return before;
    // It cannot go back: the template still shows where the file now lies.
    return moved;
}

// QSaveFile writes to a temporary file and puts it in place only on commit, so an existing target
// keeps its old content if reading or writing fails midway.
bool THtmlEditorLogic::copyReplacingWhole(const QString& from, const QString& to) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QSaveFile out(to);
    // Unbuffered: a buffered write that fails at commit would still be renamed into place.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        // An empty chunk alone is no failure; only together with a read error does it stop the
        // copy. A short write also stops it.
        if ((chunk.isEmpty() && in.error() != QFile::NoError) || out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            return false;
        }
    }
    return out.commit();
}

// OK skips the question, and a Yes then passes the same checks as OK. The fields are changed in
// place, so the caller must save from them after CloseAndSave.
TCloseDecision THtmlEditorLogic::closeQuery(int result, TEditorFields& fields) {
    bool save = false;
    // After a deletion there is nothing left to compare or save, and asking could bring the
    // deleted template back.
    if (m_deleted) return TCloseDecision::Close;
    if (result != 1) {
        // Closed otherwise than by OK (the close box, Cancel, Escape): a changed template is
        // thrown away only on the user's No; Cancel of the question keeps the editor open.
        if (!differsFromStored(fields)) return TCloseDecision::Close;
        const int answer = AskYesNoCancel(trEn("Save changes?"));
        if (answer == platform::mrNo) return TCloseDecision::Close;
        if (answer != platform::mrYes) return TCloseDecision::Refuse;
        save = true;
    }
    if (fields.name.trimmed().isEmpty()) {
        MsgError(GetLngTextCr(89));
        return TCloseDecision::Refuse;
    }
    if (!fields.wordMode) {
        // An emptied editor is filled with the default page before the check, so clearing the text
        // means a return to the default and not an error.
        fields.html = htmlOrDefault(fields.html);
        if (!checkHtmlStructureShown(fields.html)) return TCloseDecision::Refuse;
    }
    (void)save;
    return TCloseDecision::CloseAndSave;
}

// A template that was never stored has no id above 0 and cannot be deleted. False also covers the
// user's No and a failed deletion.
bool THtmlEditorLogic::deleteTemplate() {
    if (m_current.id <= 0) return false;
    if (AskYesNoDefaultNo(ReplacePlaceholders(tr("Soll die Druckvorlage \"%1\" gel\u00F6scht werden?"),
                                              {m_current.name})) != platform::mrYes)
        return false;
    if (!mainDB().deleteItemWithLocks(m_current.id)) return false;
    // The order lets go of the template only if it is the one deleted; another template chosen
    // there stays.
    if (m_order.templateRec.id == m_current.id) m_order.templateRec = TTemplateSolutionRec();
    m_deleted = true;
    return true;
}

// Shows the fields as they stand, without storing them; m_current stays as it is.
bool THtmlEditorLogic::preview(TEditorFields& fields) {
    if (!m_order.onOutput) return false;
    TTemplateSolutionRec rec = collect(fields);
    if (!fields.wordMode) {
        fields.html = htmlOrDefault(fields.html);
        // collect() ran before the default was filled in, so the record has to take the text
        // again.
        rec.html = withCrLf(fields.html.trimmed());
        if (!checkHtmlStructureShown(fields.html)) return false;
    }
    platform::messagePump().processMessages();
    const TTemplateSolutionRec savedTemplate = m_order.templateRec;
    const int32_t savedMode = m_order.outputMode;
    // Resolved as a print resolves it: without the office converter a Word template is
    // previewed from its HTML text; a Word file that is gone is named.
    resolveTemplateSource(rec, static_cast<uint8_t>(m_order.transType), fields.wordMode && isWordAvailable(), true,
                          true, true);
    if (rec.sourceKind == 7) {
        MsgError(TranslateText(QStringLiteral("Druckvorlage nicht gefunden:"), kLangGerman).Text + u'\r' +
                 rec.wordFilePath);
        return false;
    }
    // The preview's document is its own: the order's file, outcome and number state are given
    // back, so that the print that may follow makes and numbers its document anew.
    struct TKept {
        QString pdfFile, baseName;
        bool temporary, zeroNumber;
        int32_t outcome, transType;
        QDateTime time;
    };
    // Copied before the first change to these members, because the output works on the order
    // itself and may alter them.
    const TKept kept{m_order.pdfFile, m_order.documentBaseName, m_order.pdfIsTemporary,
                     m_order.valuesSampler().zeroDocumentNumber, m_order.outcome, m_order.transType,
                     m_order.documentTime};
    m_order.pdfFile.clear();
    m_order.pdfIsTemporary = false;
    m_order.templateRec = rec;
    m_order.ownMargins = true;
    m_order.outputMode = 3;
    const TStandardResult r = m_order.onOutput(m_order);
    platform::waitWithMessages(200);
    // From here the order is put back whatever the output returned, so a failed preview leaves no
    // trace of its template or mode in the next print.
    m_order.outputMode = savedMode;
    m_order.templateRec = savedTemplate;
    m_order.ownMargins = false;
    m_order.pdfFile = kept.pdfFile;
    m_order.documentBaseName = kept.baseName;
    m_order.pdfIsTemporary = kept.temporary;
    m_order.valuesSampler().zeroDocumentNumber = kept.zeroNumber;
    m_order.outcome = kept.outcome;
    m_order.transType = kept.transType;
    m_order.documentTime = kept.time;
    return r <= rOk;
}

} // namespace clavora
