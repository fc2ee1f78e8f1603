#pragma once
// Small helpers every window uses.
//
// Message-loop nesting: letting messages run goes through processMessagesCounted (or a
// counted nested event loop), which raises gNestingCounter meanwhile; every command handler
// (menu action, button, shortcut, wheel zoom) asks commandAllowed() first and drops the
// command while a wait lets messages through.
//
// Further: the runner of common dialogs that a forced logout can close, the shared export
// dialogs, opening folders and files in the desktop's file manager, link labels, field modes,
// combo and list selection by the value stored with each entry, focus and parent lookups,
// placement, work-area fitting, painting into pictures and the shell's text metrics.
#include "platform/MessagePump.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <cstdint>
#include <functional>
#include <memory>

class QAbstractItemView;
class QAction;
class QComboBox;
class QDialog;
class QEventLoop;
class QFileDialog;
class QFont;
class QLabel;
class QListWidget;
class QMainWindow;
class QMenuBar;
class QPainter;
class QWidget;

class QPushButton;

namespace clavora {

// ---------------------------------------------------------------------------------------------
// Message-loop nesting

// How many counted message runs (pumps and nested loops) are active now.
int32_t nestingCounter();
// True when no counted message run is active: a command may start.
bool commandAllowed();
// How deep messages are let run now (0: no command is running).
int nestingLevel();

// Raises the nesting counter for its scope.
class TNestingScope {
public:
    TNestingScope();
    ~TNestingScope();
    TNestingScope(const TNestingScope&) = delete;
    TNestingScope& operator=(const TNestingScope&) = delete;
};

// Lets pending messages run once under the nesting counter.
void processMessagesCounted();
// Lets messages run through the message pump with the nesting counted, so that a command that
// arrives meanwhile is dropped.
void letMessagesRunCounted();
// Runs a nested event loop under the nesting counter; its exit code.
int execCounted(QEventLoop& loop);
// Runs a dialog modally under the nesting counter; its result code.
int execCounted(QDialog& dialog);
// Centres a window over its parent's window, kept on that screen (nothing without a visible
// parent window). execCounted does it once for a dialog unless its property
// kPlacedPropertyName is set (a caller that placed it itself).
void placeOverParentWindow(QWidget& window);
// Sends every widget of the tree (parents first; other windows left out) a resize event of its
// own size, so that controls placed by code are placed again after their captions changed.
void relayoutWidgetTree(QWidget* root);
inline constexpr char kPlacedPropertyName[] = "clavoraPlaced";

// The message pump the shell installs: waits of the lower layers run counted as well.
class TCountedMessagePump final : public platform::MessagePump {
public:
    void processMessages() override { processMessagesCounted(); }
};

// Connects an action to a command handler that is dropped while messages run nested.
void connectCommand(QAction* action, std::function<void()> handler);

// ---------------------------------------------------------------------------------------------
// Program end

// Tells every waiting loop of the shell that the program ends (sets the termination flag).
void requestProgramEnd();
// Registers a function called once when the program is asked to end; the connection lasts
// while context lives.
void onProgramEnd(QObject* context, std::function<void()> fn);

// ---------------------------------------------------------------------------------------------
// Common dialogs

// Runs the dialog modally and remembers it as the open common dialog meanwhile; false for
// none or when it was not accepted.
bool executeCommonDialog(QDialog* dialog);
// A push button named name that never becomes the dialog's default by taking the focus: Enter
// stays with the dialog's input boxes and grids.
QPushButton* newPlainButton(const QString& caption, const char* name, QWidget* parent);
// The common dialog that executeCommonDialog runs now, or null.
QDialog* openCommonDialog();
// Closes the common dialog the program opened (as cancelled), if one is open.
void closeOpenCommonDialog();

// The program's open and save file dialogs. filter is in the program's "text|patterns" form
// (or the dialog's own, see FileDialogFilters); start is a folder or a full file path. The
// chosen full path, '' when cancelled.
QString chooseOpenFileName(QWidget* parent, const QString& title, const QString& start, const QString& filter);
QString chooseSaveFileName(QWidget* parent, const QString& title, const QString& start, const QString& filter);
void presetOpenDialog(QFileDialog* dialog, const QString& fullPath);
void presetSaveDialog(QFileDialog* dialog, const QString& fullPath);

// The file name a shared export dialog proposes next: name (or, when empty, the current
// name) without its folder, and without its extension when that is one of extensions (given
// in lower case with the dot); otherwise the current name stays.
QString nextExportFileName(const QString& current, const QString& name, const QStringList& extensions);
// The shared save dialogs (made on first use, never freed by the caller); a Word document has
// its own, offering its kind and a name of that kind.
QFileDialog* getExcelCsvSaveDialog(const QString& name);
QFileDialog* getPdfSaveDialog(const QString& name);
QFileDialog* getWordSaveDialog(const QString& name);

// ---------------------------------------------------------------------------------------------
// File manager and links (never blocking: the desktop's opener is asked and returns at once)

// Opens the folder of a full path in the desktop's file manager; other paths are ignored.
bool exploreFolder(const QString& path);
// Shows the file of a full path selected in the file manager, else the folder that holds it;
// other paths are ignored.
bool showFileInExplorer(const QString& path);
// A file the desktop would run rather than show: executable, or a known program extension
// (opening it asks first).
bool isProgramFile(const QString& path);
// Hands an existing local file of a full path to the desktop's opener; other paths are ignored.
bool openLocalFile(const QString& path);
// Opens a web address; the control (when given) cannot be clicked again while it opens.
void openUrlFromControl(QWidget* control, const QString& url);
// Blue text, hand cursor, the address as tool tip; a click opens it.
void makeLinkLabel(QLabel* label, const QString& url);
// Blue text and hand cursor; a click runs the command.
void makeCommandLabel(QLabel* label, std::function<void()> command);
// A label whose tool tip is a folder: a click opens it in the file manager.
void makeFolderLabel(QLabel* label);

// The opener the shell uses (tests record instead of opening).
using TUrlOpener = std::function<bool(const QString& urlOrPath, bool isLocal)>;
TUrlOpener setUrlOpener(TUrlOpener opener); // empty: the desktop's opener

// ---------------------------------------------------------------------------------------------
// Field modes

// Field colours as the platform writes them (blue in the high byte).
constexpr uint32_t kInputColor = 0xD0FFFF;
constexpr uint32_t kViewColor = 0xFFFFFF;
constexpr uint32_t kLockedColor = 0xD0D0D0;
// A colour in the platform's BGR notation as a QColor.
QColor bgrColor(uint32_t bgr);

void setInputMode(QWidget* field);
void setViewMode(QWidget* field);
void setLockedMode(QWidget* field);
void setInputOrViewMode(QWidget* field, bool input);
void setInputOrLockedMode(QWidget* field, bool input);
void setViewOrLockedMode(QWidget* field, bool view);

// ---------------------------------------------------------------------------------------------
// Combo and list selection by the value stored with each entry (its item data, 64-bit)

constexpr int64_t kCurrentSelection = 0x7FFFFFFE;
using TChoiceList = QList<QPair<QString, int64_t>>;

int64_t getComboSelectedObject(const QComboBox* combo, int64_t defaultValue);
void selectComboByObject(QComboBox* combo, int64_t value, int fallbackIndex);
bool trySelectComboByObject(QComboBox* combo, int64_t value);
bool selectListBoxByObject(QListWidget* list, int64_t value);
TChoiceList comboEntries(const QComboBox* combo);
void fillComboAndSelectObject(QComboBox* combo, const TChoiceList* list, int64_t value);
// The width a combo box needs to show its longest entry (at least its minimum contents length)
// at its font of the moment. Qt keeps a box's minimum size hint from the font it first had, so
// a box in a layout is squeezed below its entries after a zoom step without this as minimum.
int comboWidthForEntries(const QComboBox* combo);

// ---------------------------------------------------------------------------------------------
// Focus and parents

bool canFocusControl(const QWidget* control);
bool trySetFocus(QWidget* control);
bool hasFocusWithin(const QWidget* control);
QWidget* getParentTForm(QWidget* control);
QWidget* getParentFrame(QWidget* control, bool includeSelf);

// ---------------------------------------------------------------------------------------------
// Layout

void centerInParent(QWidget* control);
void centerOverControl(QWidget* control, const QWidget* other);
void alignVerticalCenter(QWidget* control, const QWidget* ref);
void centerChildrenVertically(QWidget* container);
void alignPairToControl(QWidget* a, QWidget* bar, const QWidget* ref);

// The bounds of a form fitted into a work area (limited to maxW × maxH, centred; 20 pixels
// less high when only the width was limited).
QRect fitRectToWorkArea(const QRect& workArea, int maxW, int maxH, int extraW);
void fitFormToWorkArea(QWidget* form, int maxW, int maxH, int extraW);
// The bounds of a form pulled into a work area.
QRect keepRectInWorkArea(const QRect& bounds, const QRect& workArea);
void keepFormInWorkArea(QWidget* form);
// The work area left of a form (ending at its left edge) and right of it (starting at its
// right edge); a side the form covers completely is empty.
QPair<QRect, QRect> workAreaBeside(const QRect& workArea, const QRect& form);
QPair<QRect, QRect> getWorkAreaBesideForm(QWidget* form);

// ---------------------------------------------------------------------------------------------
// Pictures and menus

// The client area of the form as a picture; null image for none.
QImage paintFormToBitmap(QWidget* form);
// Paints the control into the picture at its place relative to ref.
bool paintControlToBitmap(QWidget* ref, QWidget* control, QImage& picture);
// Disables every enabled top-level menu of the bar and adds it to the list; restoreMenuItems
// enables them again, last first, and empties the list.
void disableMenuItems(QMenuBar* bar, QList<QPointer<QAction>>& list);
void restoreMenuItems(QList<QPointer<QAction>>& list);
// Takes the menu bar off the window and hands it to the caller, who attaches it again with
// attachMainMenu; null when the window has none.
std::unique_ptr<QMenuBar> detachMainMenu(QMainWindow* form);
void attachMainMenu(QMainWindow* form, std::unique_ptr<QMenuBar> menu);

// ---------------------------------------------------------------------------------------------
// Text metrics of the shell

struct TTextMetrics {
    int32_t charWidth = 9;
    int32_t lineHeight = 16;
    int32_t rowHeight = 19;
    int32_t textTopOffset = 0;
};
const TTextMetrics& textMetrics();
// Measures "X" and "X," in the font; the row height is the line height × 1.17, rounded.
void measureFontMetrics(const QFont& font);
// The largest font size at which n letters fit across a monitor of monitorWidth pixels, when
// "X" at size 10 is charWidthAt10 pixels wide; 0 when unknown.
int32_t fontSizeForChars(int monitorWidth, int charWidthAt10, int n);
int32_t charsAcrossMonitor(QWidget* control, int size);
int32_t fontSizeForCharsAcrossMonitor(QWidget* control, int n);

// Background of a list row: the parent's colour when it follows it, else pale green for odd
// and white for even rows; navy when selected.
uint32_t listRowColor(int index, bool selected, bool parentColor, uint32_t ownColor);
// The part of a row text before the TAB (left-aligned) and after it (right-aligned).
QPair<QString, QString> splitRowText(const QString& text);

// ---------------------------------------------------------------------------------------------
// Owner-drawn list rows

// Where the parts of a row go: the check box square (empty without one) and the text area.
struct TListRowGeometry {
    QRect checkBox;
    QRect text;
};
TListRowGeometry listRowGeometry(const QRect& row, bool withCheckBox, const TTextMetrics& metrics);
// The area of the right-aligned part of a row text whose left part is leftWidth wide.
QRect rowRightTextRect(const QRect& text, int leftWidth);

// A check box in the square that listRowGeometry gives for the row.
void drawCheckBoxItem(QPainter& painter, const QWidget* list, const QRect& row, Qt::CheckState state,
                      bool enabled);
// Paints one row: striped (or the list's own colour when it follows its parent's), navy with
// white text when selected, the check box of a checkable entry, the text on one line with the
// part after a TAB right-aligned.
void drawListItem(QPainter& painter, const QWidget* list, const QModelIndex& item, const QRect& row,
                  bool selected, bool parentColor = false);

// Draws the rows of a list through drawListItem, one text row high; a click on a drawn check
// box toggles it.
class TListItemDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TListItemDelegate(QWidget* list, bool parentColor = false);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    QPointer<QWidget> m_list;
    bool m_parentColor;
};
// Installs the row drawing on a list (or list view).
void setOwnerDrawnList(QAbstractItemView* list, bool parentColor = false);

} // namespace clavora
