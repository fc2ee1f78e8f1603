#pragma once
// The print template editor: a template's name, whether a Word document or HTML text makes
// its receipts, the Word file and its place, the page margins and the HTML source in an editor
// with line numbers and colours. Thin: THtmlEditorLogic decides, this frame shows.
#include "output/HtmlEditorLogicUnit.h"
#include "shell/ContentFrameUnit.h"

#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <functional>
#include <QRegularExpression>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace clavora {

class TContentForm;

// HTML colours: tags, attribute names, attribute values, comments, entities, placeholders.
class THtmlHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit THtmlHighlighter(QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;
};

// A plain-text editor with a fixed-pitch font and line numbers in a gutter.
class TSourceEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TSourceEditor(QWidget* parent = nullptr);
    int gutterWidth() const;
    void paintGutter(QPaintEvent* event);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_gutter;
};

class THtmlEditorFrame : public TContentFrame {
    Q_OBJECT
public:
    explicit THtmlEditorFrame(TPrintOrder& order, QWidget* parent = nullptr);
    ~THtmlEditorFrame() override;

    void loadTemplate(int64_t templateItem);
    TEditorFields fields() const;
    THtmlEditorLogic& logic() { return m_logic; }
    void showWordMode(bool word);
    void updateWordFileInfo();
    void updateMarginColours();

    QLineEdit* NameEd;
    QPushButton* NewBtn;
    QPushButton* DeleteBtn;
    QPushButton* PreviewBtn;
    QRadioButton* WordFileRadio;
    QRadioButton* HtmlRadio;
    QLabel* SystemLabel;
    QPushButton* PlaceholdersBtn;
    QFrame* WordFilePanel;
    QLineEdit* FilenameEd;
    QPushButton* SelectWordFileBtn;
    QPushButton* ShowFolderBtn;
    QPushButton* MoveFileBtn;
    QPushButton* SaveDefaultFileAsBtn;
    QLabel* FileLabel1;
    QLabel* FileLabel2;
    QFrame* HtmlInfoPanel;
    QLabel* HtmlInfoLabel;
    QPushButton* ViewMarginsBtn;
    QPushButton* LogoBtn;
    QFrame* MarginsPanel;
    QLineEdit* MarginLeftEd;
    QLineEdit* MarginRightEd;
    QLineEdit* MarginTopEd;
    QLineEdit* MarginBottomEd;
    QFrame* LogoPanel;
    QLabel* LogoLabel;
    TSourceEditor* SynEdit1;

    // The save dialog of "Standard-Vorlage speichern unter ..." (suggested name in, chosen name
    // out, '' when cancelled); empty: the file dialog.
    std::function<QString(const QString& suggested)> chooseSaveFile;

private:
    THtmlEditorLogic m_logic;
    bool m_loading = false; // the radio buttons set from a loaded template
    THtmlHighlighter* m_highlighter;
};

// Opens the editor for a template of the print order in a window frame; the window's result
// (1 OK, 2 Cancel, 11 closed). The template is saved on an OK close when it changed. Without
// a form nothing opens (11).
int showHtmlEditor(TContentForm* form, int64_t templateItem, TPrintOrder& order, const QString& titleSuffix);

} // namespace clavora
