/*
 * Edits one print template, either as a reference to a Word file or as HTML source with coloured
 * text and line numbers. The frame holds only controls: loadTemplate fills them from the logic
 * object, fields() collects them again, and the logic decides about saving, deleting, previewing
 * and moving files. The radio buttons drive showWordMode, which swaps the panels and sizes the
 * window. showHtmlEditor puts the frame into a modal window, loads the template once the frame
 * sits there, and lets the close query decide whether the edited fields are saved.
 */
#include "output/HtmlEditorFrameUnit.h"

#include "domain/UnitCV100Settings.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "output/OfficeConvertUnit.h"
#include "output/OutputQuittungUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ButtonRowUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/WindowFrameUnit.h"
#include "shell/ZoomUnit.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QVBoxLayout>

namespace clavora {

namespace {

QString tr(const char* german) { return TranslateText(QString::fromUtf8(german), kLangGerman).Text; }

// Works on its own copy of the text and turns each carriage return into a line feed, the line
// break that the labels here are given.
QString lines(QString text) { return text.replace(u'\r', u'\n'); }

// The texts of the Word file's information lines by their phrase numbers.
QString wordInfoText(int id) {
    // A number that is not listed, such as one standing for no message, gives an empty text, and
    // the label then shows nothing.
    switch (id) {
    case 208: return lines(GetLngTextCr(208));
    case 210: return lines(GetLngTextCr(210));
    case 211: return lines(GetLngTextCr(211));
    case 212: return lines(GetLngTextCr(212));
    case 213: return lines(GetLngTextCr(213));
    case 215: return lines(GetLngTextCr(215));
    case 216: return lines(GetLngTextCr(216));
    default: return QString();
    }
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QLabel* label(QWidget* parent, const char* name, const QString& caption) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QFrame* panel(QWidget* parent, const char* name) {
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    return f;
}

// A text made at run time in the language in use: the form translator keeps it as it is.
void setComposed(QWidget* form, QLabel* label, const QString& text) {
    // The translator is told first, with the mark for composed text; the label gets its text in
    // either case, also when the form has no translator.
    if (TFormTranslator* t = GlobalLngEnv()->findFormTranslator(form)) t->setComponentText(label, text, kLangComposed, false);
    label->setText(text);
}

// The template's name: wide enough for a usual name beside the buttons, narrower where the
// window is.
class TNameEdit final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    // Only the preferred width is raised, not the minimum, so the layout can still shrink the box.
    // With an average character of 7 pixels it asks for at least 224.
    QSize sizeHint() const override {
        QSize size = QLineEdit::sizeHint();
        size.setWidth(std::max(size.width(), fontMetrics().averageCharWidth() * 32));
        return size;
    }
};

// The strip beside the source text. It draws nothing itself but hands its paint event to the
// editor, because the position of the visible blocks comes from protected members of
// QPlainTextEdit. The editor is its parent and therefore outlives it.
class TGutter : public QWidget {
public:
    explicit TGutter(TSourceEditor* editor) : QWidget(editor), m_editor(editor) {}
    QSize sizeHint() const override { return QSize(m_editor->gutterWidth(), 0); }

protected:
    void paintEvent(QPaintEvent* event) override { m_editor->paintGutter(event); }

private:
    TSourceEditor* m_editor;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Colours

THtmlHighlighter::THtmlHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

// Qt calls this for one line at a time, so the patterns cannot match across lines; only comments
// carry over, by the block state. Where matches overlap, the later setFormat wins, which makes the
// order of the passes a rule: an entity inside a quoted value gets the entity colour, a
// placeholder covers both, and a comment covers everything.
void THtmlHighlighter::highlightBlock(const QString& text) {
    QTextCharFormat tag, attribute, value, comment, entity, placeholder;
    tag.setForeground(QColor(0x00, 0x00, 0x80));
    tag.setFontWeight(QFont::Bold);
    attribute.setForeground(QColor(0x80, 0x00, 0x80));
    value.setForeground(QColor(0x00, 0x60, 0x00));
    comment.setForeground(QColor(0x80, 0x80, 0x80));
    comment.setFontItalic(true);
    entity.setForeground(QColor(0xA0, 0x50, 0x00));
    placeholder.setForeground(QColor(0xC0, 0x00, 0x00));
    placeholder.setFontWeight(QFont::Bold);

    // Matches the opening bracket with the tag name and, separately, the closing bracket, so the
    // attributes between them stay free for the next two patterns.
    static const QRegularExpression tagRe(QStringLiteral("</?[A-Za-z][A-Za-z0-9:-]*|/?>"));
    // The name is captured on its own: the space before it and the equals sign after it belong to
    // the match but keep the normal colour.
    static const QRegularExpression attrRe(QStringLiteral("\\s([A-Za-z_:][A-Za-z0-9_:.-]*)\\s*="));
    // Both quotes have to be on the same line; a value that runs on to the next line is not
    // coloured.
    static const QRegularExpression valueRe(QStringLiteral("\"[^\"]*\"|'[^']*'"));
    static const QRegularExpression entityRe(QStringLiteral("&[A-Za-z0-9#]+;"));
    // What the filler replaces: "<!name .../>" tags (not the document type), and the older
    // "#Name#" placeholders it still knows.
    static const QRegularExpression placeholderRe(QStringLiteral("<!([A-Za-z][A-Za-z0-9_.:-]*)[^<>]*>"));
    // The pattern alone is too wide, as other text can stand between two number signs; the lookup
    // in the pass below decides which matches count.
    static const QRegularExpression oldPlaceholderRe(QStringLiteral("#[A-Za-z][A-Za-z0-9_.:]*#"));
    for (auto it = tagRe.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        setFormat(m.capturedStart(), m.capturedLength(), tag);
    }
    for (auto it = attrRe.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        setFormat(m.capturedStart(1), m.capturedLength(1), attribute);
    }
    for (auto it = valueRe.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        setFormat(m.capturedStart(), m.capturedLength(), value);
    }
    for (auto it = entityRe.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        setFormat(m.capturedStart(), m.capturedLength(), entity);
    }
    for (auto it = placeholderRe.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        // The document type has the same form as a placeholder tag and is left out in any mix of
        // capitals. Comment marks never get here, because a letter must follow the exclamation
        // mark.
        if (m.captured(1).compare(QLatin1String("doctype"), Qt::CaseInsensitive) != 0)
            setFormat(m.capturedStart(), m.capturedLength(), placeholder);
    }
    for (auto it = oldPlaceholderRe.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        if (!findOldPlaceholderName(m.captured()).isEmpty()) setFormat(m.capturedStart(), m.capturedLength(), placeholder);
    }
    // Comments, also over several lines (state 1: inside one).
    int start = previousBlockState() == 1 ? 0 : static_cast<int>(text.indexOf(QLatin1String("<!--")));
    // Cleared for each line before the search, so that a line in which the comment ends does not
    // pass state 1 on. When the state of a line changes, Qt highlights the following line again.
    setCurrentBlockState(0);
    // Each pass handles one comment. Take a line of 16 characters that begins inside a comment,
    // with an end mark at index 2 and a new start mark at index 10: the first pass formats
    // characters 0 to 4, the second finds no end, formats 10 to 15 and leaves state 1 for the next
    // line.
    while (start >= 0) {
        const qsizetype end = text.indexOf(QLatin1String("-->"), start);
        if (end < 0) {
            setFormat(start, static_cast<int>(text.size()) - start, comment);
            setCurrentBlockState(1);
            break;
        }
        setFormat(start, static_cast<int>(end + 3 - start), comment);
        start = static_cast<int>(text.indexOf(QLatin1String("<!--"), end + 3));
    }
}

// ---------------------------------------------------------------------------------------------
// Source editor with line numbers

TSourceEditor::TSourceEditor(QWidget* parent) : QPlainTextEdit(parent), m_gutter(new TGutter(this)) {
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Without wrapping a block takes a single row, so each number in the gutter stands beside
    // exactly one row of text.
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // One more digit in the line count needs a wider gutter. The new margin changes the size of
    // the viewport, and resizeEvent then gives the gutter the same width.
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { setViewportMargins(gutterWidth(), 0, 0, 0); });
    // A dy other than 0 means the text was scrolled, and the gutter moves by the same distance;
    // otherwise only the rows that changed are painted again.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (dy) m_gutter->scroll(0, dy);
        else m_gutter->update(0, rect.y(), m_gutter->width(), rect.height());
    });
    // The first block exists already and has sent no signal that is connected here, so the margin
    // is set once by hand.
    setViewportMargins(gutterWidth(), 0, 0, 0);
}

// Counts the digits of the last line number by dividing by 10 and reserves room for at least
// three, so that short texts do not shift while typing. With digits 8 pixels wide, 999 lines need
// 8 + 3 * 8 = 32 pixels and 1000 lines need 40.
int TSourceEditor::gutterWidth() const {
    int digits = 1;
    for (int n = std::max(1, blockCount()); n >= 10; n /= 10) ++digits;
    return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(3, digits);
}

void TSourceEditor::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect r = contentsRect();
    // Covers the left margin that setViewportMargins keeps free; both take their width from
    // gutterWidth and have to agree, or the numbers would overlap the text.
    m_gutter->setGeometry(QRect(r.left(), r.top(), gutterWidth(), r.height()));
}

void TSourceEditor::paintGutter(QPaintEvent* event) {
    // The painter works on the gutter, not on the editor, so this may run only from the gutter's
    // own paint event.
    QPainter p(m_gutter);
    p.fillRect(event->rect(), QColor(0xEE, 0xEE, 0xEE));
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.setFont(font());
    QTextBlock block = firstVisibleBlock();
    // contentOffset turns the block's place in the document into viewport coordinates. They fit
    // the gutter as well, because the viewport has no margin at the top.
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    // Walks down from the first visible block and stops below the area to be painted, so the cost
    // depends on the rows on screen and not on the length of the text.
    while (block.isValid() && top <= event->rect().bottom()) {
        const int height = qRound(blockBoundingRect(block).height());
        if (block.isVisible())
            p.drawText(0, top, m_gutter->width() - 4, height, Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(block.blockNumber() + 1));
        // The height was taken before this step, since top has to grow by the block just left and
        // not by the next one.
        block = block.next();
        top += height;
    }
}

// ---------------------------------------------------------------------------------------------
// The frame

THtmlEditorFrame::THtmlEditorFrame(TPrintOrder& order, QWidget* parent) : TContentFrame(parent), m_logic(order) {
    setObjectName(QStringLiteral("HtmlEditorFrame"));
    auto* layout = new QVBoxLayout(this);

    // The rows of controls go on to a next line where the window is narrow: the frame never
    // needs to be wider than its widest single control.
    const int gap = zoomX(6);
    auto* top = new TWrapRowLayout(nullptr, gap, zoomY(4));
    auto* nameGroup = new QHBoxLayout;
    nameGroup->addWidget(label(this, "NameLabel", QStringLiteral("Bezeichnung:")));
    NameEd = new TNameEdit(this);
    NameEd->setObjectName(QStringLiteral("NameEd"));
    nameGroup->addWidget(NameEd, 1);
    top->addGroup(nameGroup);
    NewBtn = button(this, "NewBtn", QStringLiteral("Neue Vorlage"));
    DeleteBtn = button(this, "DeleteBtn", QStringLiteral("Vorlage l\u00F6schen"));
    PreviewBtn = button(this, "PreviewBtn", QStringLiteral("Vorschau"));
    PlaceholdersBtn = button(this, "PlaceholdersBtn", QStringLiteral("Platzhalter"));
    for (QPushButton* b : {NewBtn, DeleteBtn, PreviewBtn, PlaceholdersBtn}) top->addRightWidget(b);
    layout->addLayout(top);

    auto* modes = new TWrapRowLayout(nullptr, zoomX(16), zoomY(4));
    WordFileRadio = new QRadioButton(QStringLiteral("Word-Dokument als Vorlage verwenden (.docx/.rtf)"), this);
    WordFileRadio->setObjectName(QStringLiteral("WordFileRadio"));
    HtmlRadio = new QRadioButton(QStringLiteral("Vorlage als HTML-Quelltext eingeben"), this);
    HtmlRadio->setObjectName(QStringLiteral("HtmlRadio"));
    SystemLabel = label(this, "SystemLabel", QString());
    SystemLabel->setStyleSheet(QStringLiteral("color: #A00000;"));
    modes->addWidget(WordFileRadio);
    modes->addWidget(HtmlRadio);
    layout->addLayout(modes);
    SystemLabel->hide();
    layout->addWidget(SystemLabel);

    WordFilePanel = panel(this, "WordFilePanel");
    auto* wl = new QGridLayout(WordFilePanel);
    wl->addWidget(label(WordFilePanel, "WordFileLabel", QStringLiteral("Word-Datei:")), 0, 0);
    FilenameEd = new QLineEdit(WordFilePanel);
    FilenameEd->setObjectName(QStringLiteral("FilenameEd"));
    FilenameEd->setReadOnly(true);
    wl->addWidget(FilenameEd, 0, 1, 1, 4);
    SelectWordFileBtn = button(WordFilePanel, "SelectWordFileBtn", QStringLiteral("Datei ausw\u00E4hlen ..."));
    ShowFolderBtn = button(WordFilePanel, "ShowFolderBtn", QStringLiteral("Ordner anzeigen"));
    MoveFileBtn = button(WordFilePanel, "MoveFileBtn", QStringLiteral("Datei verschieben"));
    SaveDefaultFileAsBtn = button(WordFilePanel, "SaveDefaultFileAsBtn", QStringLiteral("Standard-Vorlage speichern unter ..."));
    auto* fileButtons = new TWrapRowLayout(nullptr, gap, zoomY(4));
    for (QPushButton* b : {SelectWordFileBtn, ShowFolderBtn, MoveFileBtn, SaveDefaultFileAsBtn}) fileButtons->addWidget(b);
    wl->addLayout(fileButtons, 1, 1, 1, 4);
    FileLabel1 = label(WordFilePanel, "FileLabel1", QString());
    FileLabel2 = label(WordFilePanel, "FileLabel2", QString());
    // Plain text keeps Qt from reading a message as rich text when it happens to contain tags.
    for (QLabel* l : {FileLabel1, FileLabel2, SystemLabel}) {
        l->setWordWrap(true);
        l->setTextFormat(Qt::PlainText);
    }
    wl->addWidget(FileLabel1, 2, 1, 1, 4);
    wl->addWidget(FileLabel2, 3, 1, 1, 4);
    wl->setColumnStretch(1, 1);
    layout->addWidget(WordFilePanel);

    HtmlInfoPanel = panel(this, "HtmlInfoPanel");
    auto* hl = new QHBoxLayout(HtmlInfoPanel);
    HtmlInfoLabel = label(HtmlInfoPanel, "HtmlInfoLabel", QString());
    HtmlInfoLabel->setWordWrap(true);
    HtmlInfoLabel->setTextFormat(Qt::PlainText); // the explanation names tags
    ViewMarginsBtn = button(HtmlInfoPanel, "ViewMarginsBtn", QStringLiteral("Seitenr\u00E4nder ..."));
    LogoBtn = button(HtmlInfoPanel, "LogoBtn", QStringLiteral("Logo ..."));
    hl->addWidget(HtmlInfoLabel, 1);
    hl->addWidget(ViewMarginsBtn);
    hl->addWidget(LogoBtn);
    layout->addWidget(HtmlInfoPanel);

    MarginsPanel = panel(this, "MarginsPanel");
    auto* ml = new TWrapRowLayout(MarginsPanel, zoomX(12), zoomY(4));
    ml->setContentsMargins(zoomX(9), zoomY(9), zoomX(9), zoomY(9));
    ml->addWidget(label(MarginsPanel, "MarginsLabel", QStringLiteral("Seitenr\u00E4nder in mm")));
    // Builds one caption with its box and returns the box for the member that keeps it.
    auto margin = [this, ml](const char* name, const char* labelName, const QString& caption) {
        // A caption stays on one line with its box.
        auto* group = new QHBoxLayout;
        group->addWidget(label(MarginsPanel, labelName, caption));
        auto* e = new QLineEdit(MarginsPanel);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaximumWidth(60);
        group->addWidget(e);
        ml->addGroup(group);
        // The slot goes through all four boxes, so no text may be set in one of them before the
        // last of the four members has been assigned.
        connect(e, &QLineEdit::textChanged, this, [this] { updateMarginColours(); });
        return e;
    };
    MarginLeftEd = margin("MarginLeftEd", "MarginLeftLabel", QStringLiteral("Links"));
    MarginRightEd = margin("MarginRightEd", "MarginRightLabel", QStringLiteral("Rechts"));
    MarginTopEd = margin("MarginTopEd", "MarginTopLabel", QStringLiteral("Oben"));
    MarginBottomEd = margin("MarginBottomEd", "MarginBottomLabel", QStringLiteral("Unten"));
    MarginsPanel->hide();
    layout->addWidget(MarginsPanel);

    LogoPanel = panel(this, "LogoPanel");
    auto* ll = new QVBoxLayout(LogoPanel);
    LogoLabel = label(LogoPanel, "LogoLabel", QString());
    LogoLabel->setWordWrap(true);
    // Rich text is needed for the link inside the explanation; the phrases around it are escaped
    // when the text is put together.
    LogoLabel->setTextFormat(Qt::RichText);
    ll->addWidget(LogoLabel);
    LogoPanel->hide();
    layout->addWidget(LogoPanel);

    SynEdit1 = new TSourceEditor(this);
    SynEdit1->setObjectName(QStringLiteral("SynEdit1"));
    m_highlighter = new THtmlHighlighter(SynEdit1->document());
    layout->addWidget(SynEdit1, 1);

    // Both radio buttons send toggled at a switch, one with false and one with true; only the one
    // switched on acts, so the mode is applied once.
    connect(WordFileRadio, &QRadioButton::toggled, this, [this](bool on) {
        if (!on) return;
        // Switched by the user without a usable file: the kind's form template is proposed.
        if (!m_loading) FilenameEd->setText(m_logic.wordFileForWordMode(FilenameEd->text()));
        showWordMode(true);
    });
    connect(HtmlRadio, &QRadioButton::toggled, this, [this](bool on) {
        if (on) showWordMode(false);
    });
    connect(ViewMarginsBtn, &QPushButton::clicked, this, [this] { MarginsPanel->setVisible(!MarginsPanel->isVisible()); });
    connect(LogoBtn, &QPushButton::clicked, this, [this] {
        // The text is put together at each opening, so it comes in the language in use at that
        // moment.
        const bool show = !LogoPanel->isVisible();
        if (show)
            setComposed(this, LogoLabel, lines(GetLngTextCr(151)).toHtmlEscaped() + QStringLiteral(" <a href=\"folder\">") +
                               tr("Ordner \u00F6ffnen").toHtmlEscaped() + QStringLiteral("</a> ") +
                               lines(GetLngTextCr(152)).toHtmlEscaped());
        LogoPanel->setVisible(show);
    });
    // The link's target is not looked at: any link in this label opens the data folder.
    connect(LogoLabel, &QLabel::linkActivated, this, [] { exploreFolder(PgmSet().DataPath); });
    connect(PlaceholdersBtn, &QPushButton::clicked, this, [this] { openUrlFromControl(PlaceholdersBtn, GetLngText(220)); });
    // The other boxes keep their contents, so the new template starts from what the editor shows;
    // the name is selected to be typed over.
    connect(NewBtn, &QPushButton::clicked, this, [this] {
        m_logic.startNewTemplate();
        NameEd->setFocus();
        NameEd->selectAll();
    });
    // The window closes only when the logic reports that the template was deleted; otherwise
    // editing goes on.
    connect(DeleteBtn, &QPushButton::clicked, this, [this] {
        if (m_logic.deleteTemplate())
            if (TWindowFrame* w = host()) w->closeWith(2);
    });
    connect(PreviewBtn, &QPushButton::clicked, this, [this] {
        // A copy of the controls, so the preview shows unsaved input as well. The logic works on
        // this copy, and its HTML is compared with the editor afterwards.
        TEditorFields f = fields();
        // The window is disabled meanwhile, which takes the keyboard focus out of it: given
        // back afterwards, so that Escape and Enter reach the editor's window again.
        QPointer<QWidget> focused = focusWidget();
        PreviewBtn->setEnabled(false);
        setHostEnabled(false);
        m_logic.preview(f);
        setHostEnabled(true);
        // Set by the same condition as in loadTemplate rather than simply switched on, so a print
        // order without an output routine keeps the button disabled.
        PreviewBtn->setEnabled(bool(m_logic.printOrder().onOutput));
        if (focused && focused->isEnabled())
            focused->setFocus(Qt::OtherFocusReason);
        else
            NameEd->setFocus(Qt::OtherFocusReason);
        // Written back only when the text differs, because setPlainText drops the undo history and
        // moves the cursor to the start.
        if (f.html != SynEdit1->toPlainText() && !f.wordMode) SynEdit1->setPlainText(f.html);
    });
    connect(SelectWordFileBtn, &QPushButton::clicked, this, [this] {
        SelectWordFileBtn->setEnabled(false);
        const QString current = FilenameEd->text();
        const QString file = chooseOpenFileName(this, SelectWordFileBtn->text(), THtmlEditorLogic::wordFileChooserFolder(current),
                                                QStringLiteral("Word (*.doc *.docx *.rtf)"));
        SelectWordFileBtn->setEnabled(true);
        // An empty name means that the choice was cancelled, and the file entered before stays.
        if (file.isEmpty()) return;
        FilenameEd->setText(file);
        // FilenameEd has no change signal connected, so whoever sets its text has to refresh the
        // messages and buttons afterwards.
        updateWordFileInfo();
    });
    connect(ShowFolderBtn, &QPushButton::clicked, this, [this] {
        const QString path = HasDataPathPlaceholder(FilenameEd->text())
                                 ? ExpandDataPathPlaceholder(FilenameEd->text(), PgmSet().DataPath)
                                 : FilenameEd->text();
        // A text that is no full path, such as the phrase shown when no file is set, ends here
        // without a message. After that an existing file is shown in its folder, a missing file in
        // an existing folder gives an error and opens the folder, and a missing folder gives only
        // an error.
        if (!QFileInfo(path).isAbsolute()) return;
        if (QFileInfo(path).isFile()) showFileInExplorer(path);
        else if (QFileInfo(QFileInfo(path).absolutePath()).isDir()) {
            MsgError(TranslateText(QStringLiteral("File not found"), kLangEnglish).Text);
            exploreFolder(QFileInfo(path).absolutePath());
        } else {
            MsgError(TranslateText(QStringLiteral("Folder not found"), kLangEnglish).Text);
        }
    });
    connect(MoveFileBtn, &QPushButton::clicked, this, [this] {
        // Not enabled again by hand: updateWordFileInfo decides that from the file name the logic
        // returns.
        MoveFileBtn->setEnabled(false);
        FilenameEd->setText(m_logic.moveWordFileAndSave(fields()));
        updateWordFileInfo();
    });

    connect(SaveDefaultFileAsBtn, &QPushButton::clicked, this, [this] {
        const QString source = m_logic.defaultWordTemplateFile();
        QString target;
        if (!source.isEmpty()) {
            const QString suggested = QDir(PgmSet().DataPath).filePath(QFileInfo(source).fileName());
            // A chooseSaveFile function, when one is set, takes the place of the file dialog and
            // gets the same suggestion, the default file's name in the data folder.
            target = chooseSaveFile ? chooseSaveFile(suggested)
                                    : chooseSaveFileName(this, SaveDefaultFileAsBtn->text(), suggested,
                                                         THtmlEditorLogic::wordTemplateSaveFilter(source));
            if (target.isEmpty()) return;
        }
        // Without a default file the dialog is skipped and the logic is called with an empty
        // target. An empty result means that nothing was written.
        const QString written = m_logic.saveDefaultWordTemplateAs(target);
        if (written.isEmpty()) return;
        // Only when the present entry has status 210 does the saved copy become the template's
        // file, written with the data path placeholder; with any other status the entry stays as
        // it is.
        if (THtmlEditorLogic::wordFileInfo(FilenameEd->text()).label1 == 210) {
            FilenameEd->setText(ToDataPathPlaceholder(written));
            updateWordFileInfo();
        }
    });

    resize(1000, 640);
    RegisterFormTranslator(this);
    zoomForm(this, 2, nullptr);
}

THtmlEditorFrame::~THtmlEditorFrame() = default;

// Fills the controls before the mode is switched, because showWordMode reads the file name for its
// messages. The window has to hold the frame already, as showWordMode sizes it through host().
void THtmlEditorFrame::loadTemplate(int64_t templateItem) {
    const TEditorFields f = m_logic.loadTemplate(templateItem);
    NameEd->setText(f.name);
    // An empty file name is replaced by phrase 209, so the read-only box does not stay blank.
    FilenameEd->setText(f.wordFile.isEmpty() ? lines(GetLngTextCr(209)) : f.wordFile);
    MarginLeftEd->setText(f.left);
    MarginRightEd->setText(f.right);
    MarginTopEd->setText(f.top);
    MarginBottomEd->setText(f.bottom);
    SynEdit1->setPlainText(f.html);
    // A preview needs the output routine of the print order.
    PreviewBtn->setEnabled(bool(m_logic.printOrder().onOutput));
    setComposed(this, HtmlInfoLabel, lines(GetLngTextCr(150)) + u'\n' + lines(GetLngTextCr(87)) + u'\n' + lines(GetLngTextCr(88)));
    // setChecked sends toggled at once. Without the flag the Word handler would take loading for a
    // switch by the user and could replace the stored file name by the proposed one.
    m_loading = true;
    if (f.wordMode) WordFileRadio->setChecked(true);
    else HtmlRadio->setChecked(true);
    m_loading = false;
    // Called directly as well, since a radio button that was already checked sends no signal.
    showWordMode(f.wordMode);
    updateWordFileInfo();
}

// Takes the texts as they were typed, without checking them; invalid margins are passed on too.
TEditorFields THtmlEditorFrame::fields() const {
    TEditorFields f;
    f.name = NameEd->text();
    f.wordMode = WordFileRadio->isChecked();
    f.wordFile = FilenameEd->text();
    f.top = MarginTopEd->text();
    f.right = MarginRightEd->text();
    f.bottom = MarginBottomEd->text();
    f.left = MarginLeftEd->text();
    f.html = SynEdit1->toPlainText();
    // isHidden tells only whether the editor itself was switched off. isVisible would also be
    // false while the window around it is not shown.
    f.editorShown = !SynEdit1->isHidden();
    return f;
}

void THtmlEditorFrame::showWordMode(bool word) {
    WordFilePanel->setVisible(word);
    HtmlInfoPanel->setVisible(!word);
    SynEdit1->setVisible(!word);
    if (word) {
        // Both belong to the HTML mode. Going back to it does not open them again; their buttons
        // do that.
        MarginsPanel->hide();
        LogoPanel->hide();
        updateWordFileInfo();
    }
    if (TWindowFrame* w = host()) {
        // Asked for after the panels were switched, so the height in Word mode fits what is left.
        // At a zoom of 1, a parent area of 1100 x 800 allows 1052 x 600, and the HTML size of 1200
        // x 760 is cut down to that.
        QSize size = word ? QSize(zoomX(1000), sizeHint().height()) : QSize(zoomX(1200), zoomY(760));
        // Never wider or higher than the window the frame sits in.
        if (const QWidget* p = w->parentWidget()) size = size.boundedTo(p->contentsRect().size() - QSize(48, 200));
        w->setContentSize(size.width(), size.height());
    }
}

// Derives the messages and the state of three buttons from the file name alone, so it can be
// repeated at any time. The system line gets phrase 208 for either of two reasons: the file's
// second message is 208, or no converter is available.
void THtmlEditorFrame::updateWordFileInfo() {
    const TWordFileInfo info = THtmlEditorLogic::wordFileInfo(FilenameEd->text());
    setComposed(this, FileLabel1, wordInfoText(info.label1));
    setComposed(this, FileLabel2, wordInfoText(info.label2));
    ShowFolderBtn->setEnabled(info.showFolderEnabled);
    MoveFileBtn->setEnabled(info.moveEnabled);
    SaveDefaultFileAsBtn->setEnabled(info.saveDefaultEnabled);
    // Without the office converter Word templates make no PDF: said in dark red.
    setComposed(this, SystemLabel, info.label2 == 208 || !isWordAvailable() ? wordInfoText(208) : QString());
    SystemLabel->setHidden(SystemLabel->text().isEmpty()); // takes no line while it says nothing
}

// Colours all four boxes at every change, whichever was edited. An invalid margin is only shown in
// red here and not refused; an empty style sheet gives the normal colour back.
void THtmlEditorFrame::updateMarginColours() {
    for (QLineEdit* e : {MarginLeftEd, MarginRightEd, MarginTopEd, MarginBottomEd})
        e->setStyleSheet(THtmlEditorLogic::marginValid(e->text()) ? QString() : QStringLiteral("color: #FF0000;"));
}

int showHtmlEditor(TContentForm* form, int64_t templateItem, TPrintOrder& order, const QString& titleSuffix) {
    // The editor opens only inside the program's window: without a form there is none.
    QPointer<TWindowFrame> window = form ? form->newWindowFrame(true) : nullptr;
    if (!window) return kResultClosed;
    // The frame works on the caller's print order by reference, which holds because this function
    // returns only after the window is gone.
    auto* content = new THtmlEditorFrame(order);
    window->setContent(content, true);
    QString title = tr("Druckvorlage");
    if (!titleSuffix.isEmpty()) title += QStringLiteral(": ") + titleSuffix;
    window->setTitle(title, kLangComposed);
    content->loadTemplate(templateItem);
    QPointer<THtmlEditorFrame> guard(content);
    // A close box answered "Yes" to "Save changes?" saves as OK does, and the caller is told
    // so (its list of templates then shows the saved one).
    bool saved = false;
    // Runs at each attempt to close. It captures saved by reference, which is valid because the
    // window and this function object are deleted before the variable goes out of scope; the guard
    // covers a frame that is already destroyed.
    window->OnCloseQuery = [guard, &saved](TWindowFrame*, int result, bool& canClose) {
        if (!guard) return;
        // Read once and used for both the question and the save, so what is saved is what was
        // judged.
        TEditorFields f = guard->fields();
        switch (guard->logic().closeQuery(result, f)) {
        case TCloseDecision::Refuse:
            canClose = false;
            return;
        case TCloseDecision::CloseAndSave:
            // A save that fails keeps the window open with the user's input, and saved stays
            // false.
            canClose = guard->logic().saveIfChanged(guard->logic().collect(f));
            saved = canClose;
            return;
        case TCloseDecision::Close:
            return;
        }
    };
    const int result = window->showModal(content->NameEd);
    // Deleting through the guarded pointer does nothing when the window is already gone.
    delete window.data();
    // A save made from the close box counts as OK, whatever result the window itself returned.
    return saved ? kResultOk : result;
}

} // namespace clavora
