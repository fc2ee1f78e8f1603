/*
 * Gives the program's windows their shared behaviour: counted message loops, file dialogs, links,
 * field modes, selection, placing and owner-drawn rows. Message runs started here go through a
 * TNestingScope, and commandAllowed() is false until the count is back at zero, so menu commands
 * and label clicks that arrive meanwhile are dropped. File dialogs run through
 * executeCommonDialog, which remembers the open one for closeOpenCommonDialog. Count, dialogs, end
 * listeners, link opener and text metrics are globals without a lock, which the reset near the end
 * puts back. Drawing a row and testing a click on its box read the same metrics.
 */
#include "shell/BasicsWinUnit.h"

#include <QListView>

#include "platform/Clock.h"
#include "platform/MessagePump.h"

#include <QPushButton>

#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "platform/AppTermination.h"
#include "platform/FileManager.h"
#include "platform/GlobalResets.h"
#include "shell/RowPartsUnit.h"
#include "shell/WaitPanelUnit.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTextEdit>
#include <QThread>
#include <QUrl>
#include <QWindow>
#include <cmath>
#include <memory>
#include <vector>

#include <algorithm>

namespace clavora {

namespace {

// How many counted message runs are on the stack at the moment; 0 lets commands through.
int32_t g_nesting = 0;
// A QPointer, so that a dialog deleted while it is open leaves null here and not a dangling
// address.
QPointer<QDialog> g_openCommonDialog;
// The save dialogs are built at the first request and then kept, so a later export finds the
// dialog as the last one left it.
std::unique_ptr<QFileDialog> g_excelCsvDialog;
std::unique_ptr<QFileDialog> g_pdfDialog;
std::unique_ptr<QFileDialog> g_wordDialog;
TUrlOpener g_urlOpener;
TTextMetrics g_metrics;

// context guards fn: once that object is deleted the QPointer is null and fn is not run.
struct EndListener {
    QPointer<QObject> context;
    std::function<void()> fn;
};
std::vector<EndListener> g_endListeners;

} // namespace

// ---------------------------------------------------------------------------------------------
// Message-loop nesting

int32_t nestingCounter() {
    return g_nesting;
}
bool commandAllowed() {
    return g_nesting == 0;
}

int nestingLevel() {
    return g_nesting;
}

// Scopes nest: a dialog opened from a counted dialog brings the count to 2, and its end back to 1,
// which still holds commands back. The destructor counts down on an exception too.
TNestingScope::TNestingScope() {
    ++g_nesting;
}
TNestingScope::~TNestingScope() {
    --g_nesting;
}

void processMessagesCounted() {
    TNestingScope scope;
    // Without an application object there are no events to run, and the call does nothing.
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

void letMessagesRunCounted() {
    TNestingScope scope;
    platform::messagePump().processMessages();
}

int execCounted(QEventLoop& loop) {
    TNestingScope scope;
    return loop.exec();
}

void relayoutWidgetTree(QWidget* root) {
    if (!root) return;
    // A resize event of the same size runs the widget's own placing code; parents first, so
    // that each child is placed in its parent's new arrangement.
    QResizeEvent again(root->size(), root->size());
    // sendEvent delivers at once, so the widget has placed its children before the loop reaches
    // them. Child windows are passed over, since their parent does not place them.
    QCoreApplication::sendEvent(root, &again);
    for (QObject* child : root->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow()) relayoutWidgetTree(w);
}

// Does nothing without a visible parent window, which leaves the placing to the window system.
void placeOverParentWindow(QWidget& window) {
    const QWidget* over = window.parentWidget() ? window.parentWidget()->window() : nullptr;
    if (!over || !over->isVisible()) return;
    // A window that nobody has sized yet takes its layout's size first; the centring below needs
    // its final width and height.
    if (!window.testAttribute(Qt::WA_Resized)) window.adjustSize();
    const QRect g = over->frameGeometry();
    // Over a frame centred at (800, 500), a window of 400 x 300 goes to (600, 350).
    QPoint at = g.center() - QPoint(window.width() / 2, window.height() / 2);
    if (const QScreen* screen = over->screen()) {
        const QRect free = screen->availableGeometry();
        // std::clamp requires a lower bound that is not above the upper one. The max ensures that
        // for a window wider than the screen, which then sits at the left edge.
        at.setX(std::clamp(at.x(), free.left(), std::max(free.left(), free.right() - window.width())));
        at.setY(std::clamp(at.y(), free.top(), std::max(free.top(), free.bottom() - window.height())));
    }
    window.move(at);
}

int execCounted(QDialog& dialog) {
    // Made first and so undone last: the count falls after aside has ended.
    TNestingScope scope;
    const TWaitPanelsAside aside(&dialog);
    // A window opens over the main window, not at the screen's corner; once placed (here or by
    // its caller) it keeps its place.
    if (!dialog.property(kPlacedPropertyName).toBool()) {
        placeOverParentWindow(dialog);
        // The mark stays on the dialog, so a dialog that is run again opens where the user left
        // it.
        dialog.setProperty(kPlacedPropertyName, true);
    }
    return dialog.exec();
}

void connectCommand(QAction* action, std::function<void()> handler) {
    if (!action || !handler) return;
    // The action is also the context of the connection, so the handler goes when the action does.
    // The nesting is tested when the command arrives, and a dropped command is not caught up
    // later.
    QObject::connect(action, &QAction::triggered, action, [h = std::move(handler)] {
        if (commandAllowed()) h();
    });
}

// ---------------------------------------------------------------------------------------------
// Program end

void requestProgramEnd() {
    // The flag is set before the listeners run, so they already see the program as ending.
    platform::setApplicationTerminating(true);
    // The list is taken out before the loop: a listener that calls onProgramEnd adds to the global
    // list and does not disturb this walk. A listener runs once; one added meanwhile waits for the
    // next request.
    std::vector<EndListener> listeners = std::move(g_endListeners);
    g_endListeners.clear();
    // The context is tested right before the call, since an earlier listener may have deleted it.
    for (EndListener& l : listeners)
        if (l.context) l.fn();
}

void onProgramEnd(QObject* context, std::function<void()> fn) {
    if (!context || !fn) return;
    // Entries of ended contexts are dropped as new ones come.
    std::erase_if(g_endListeners, [](const EndListener& l) { return !l.context; });
    g_endListeners.push_back(EndListener{context, std::move(fn)});
}

// ---------------------------------------------------------------------------------------------
// Common dialogs

bool executeCommonDialog(QDialog* dialog) {
    if (!dialog) return false;
    // Remembered while the dialog runs, so that closeOpenCommonDialog, called from a message
    // handled meanwhile, can end it. The reject() there makes this function return false.
    g_openCommonDialog = dialog;
    const int rc = execCounted(*dialog);
    g_openCommonDialog = nullptr;
    return rc == QDialog::Accepted;
}

QDialog* openCommonDialog() {
    return g_openCommonDialog.data();
}

void closeOpenCommonDialog() {
    // The dialog we opened, never a window that merely carries its title.
    QPointer<QDialog> d = g_openCommonDialog;
    // Cleared before reject(), so that code run by the closing finds no open dialog.
    g_openCommonDialog = nullptr;
    if (d) d->reject();
}

namespace {
// Splits the path into folder and file name. The folder is set first, because the name is then
// selected within it.
void presetFileDialog(QFileDialog* dialog, const QString& fullPath) {
    if (!dialog || fullPath.isEmpty()) return;
    const QFileInfo fi(fullPath);
    dialog->setDirectory(fi.absolutePath());
    dialog->selectFile(fi.fileName());
}

std::unique_ptr<QFileDialog> makeSaveDialog(const QString& title, const QString& filter,
                                            const QString& suffix) {
    // No parent is given: the unique_ptr owns the dialog, and a parent would delete it as well.
    auto d = std::make_unique<QFileDialog>();
    d->setAcceptMode(QFileDialog::AcceptSave);
    d->setFileMode(QFileDialog::AnyFile);
    d->setWindowTitle(title);
    // "Excel (*.xlsx);;Text/CSV (*.csv)" gives two filters.
    d->setNameFilters(filter.split(QStringLiteral(";;")));
    d->setDefaultSuffix(suffix);
    return d;
}

// The selected name without its folder, or '' when nothing is selected.
QString currentFileName(const QFileDialog* d) {
    const QStringList files = d->selectedFiles();
    return files.isEmpty() ? QString() : QFileInfo(files.first()).fileName();
}

// Title, filter, suffix and defaultName count when the dialog is built; later calls reuse the one
// in slot and change its file name at most. slot keeps the ownership, so callers must not delete
// the result.
QFileDialog* sharedSaveDialog(std::unique_ptr<QFileDialog>& slot, const QString& name, const QString& title,
                              const QString& filter, const QString& suffix, const QString& defaultName,
                              const QStringList& extensions) {
    if (!slot) {
        slot = makeSaveDialog(title, filter, suffix);
        slot->selectFile(name.isEmpty() ? defaultName : name);
        return slot.get();
    }
    const QString current = currentFileName(slot.get());
    const QString next = nextExportFileName(current, name, extensions);
    // An unchanged name is not selected again, which leaves the dialog as it was.
    if (next != current) slot->selectFile(next);
    return slot.get();
}
} // namespace

namespace {
// Runs a dialog that lives for this call and answers the chosen path, or '' when the user cancels.
// start may be a folder, which is opened with no name preset, or a file path, which presets both;
// an empty start presets nothing.
QString runFileDialog(QWidget* parent, const QString& title, const QString& start, const QString& filter,
                      QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent, title);
    dialog.setObjectName(mode == QFileDialog::AcceptOpen ? QStringLiteral("OpenDialog") : QStringLiteral("SaveDialog"));
    dialog.setAcceptMode(mode);
    // Opening demands a file that exists, saving takes a new name too.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilters(FileDialogFilters(filter));
    if (!start.isEmpty() && QFileInfo(start).isDir())
        dialog.setDirectory(start);
    else
        presetFileDialog(&dialog, start);
    if (!executeCommonDialog(&dialog) || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
}
} // namespace

QString chooseOpenFileName(QWidget* parent, const QString& title, const QString& start, const QString& filter) {
    return runFileDialog(parent, title, start, filter, QFileDialog::AcceptOpen);
}

QString chooseSaveFileName(QWidget* parent, const QString& title, const QString& start, const QString& filter) {
    return runFileDialog(parent, title, start, filter, QFileDialog::AcceptSave);
}

void presetOpenDialog(QFileDialog* dialog, const QString& fullPath) {
    presetFileDialog(dialog, fullPath);
}
void presetSaveDialog(QFileDialog* dialog, const QString& fullPath) {
    presetFileDialog(dialog, fullPath);
}

// Reduces name to its bare form, without folder and known extension. With ".xlsx" and ".csv"
// known, "C:\Temp\Liste.XLSX" becomes "Liste". A name without a dot, or with another extension as
// in "Liste.txt", gives current unchanged. An empty name puts current itself through the same
// steps.
QString nextExportFileName(const QString& current, const QString& name, const QStringList& extensions) {
    QString n = name.isEmpty() ? current : name;
    // Both kinds of separator occur in names, so they are made one before the folder is cut off.
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    n = n.mid(n.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = n.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return current;
    // ext keeps its dot and is in lower case, so the entries of extensions must look like ".pdf".
    const QString ext = n.mid(dot).toLower();
    if (!extensions.contains(ext)) return current;
    return n.left(dot);
}

QFileDialog* getExcelCsvSaveDialog(const QString& name) {
    return sharedSaveDialog(
        g_excelCsvDialog, name,
        TranslateText(GlobalLngEnv(), QStringLiteral("Export as Excel or CSV file"), kLangEnglish).Text,
        QStringLiteral("Excel (*.xlsx);;Text/CSV (*.csv)"), QStringLiteral("xlsx"), QStringLiteral("Export"),
        {QStringLiteral(".xlsx"), QStringLiteral(".csv")});
}

QFileDialog* getPdfSaveDialog(const QString& name) {
    return sharedSaveDialog(g_pdfDialog, name,
                            TranslateText(GlobalLngEnv(), QStringLiteral("PDF speichern"), kLangGerman).Text,
                            QStringLiteral("PDF (*.pdf)"), QStringLiteral("pdf"),
                            TranslateText(GlobalLngEnv(), QStringLiteral("Dokument"), kLangGerman).Text,
                            {QStringLiteral(".pdf")});
}

QFileDialog* getWordSaveDialog(const QString& name) {
    return sharedSaveDialog(g_wordDialog, name,
                            TranslateText(GlobalLngEnv(), QStringLiteral("Word-Dokument speichern"), kLangGerman).Text,
                            QStringLiteral("Word (*.docx)"), QStringLiteral("docx"),
                            TranslateText(GlobalLngEnv(), QStringLiteral("Dokument"), kLangGerman).Text,
                            {QStringLiteral(".docx")});
}

// ---------------------------------------------------------------------------------------------
// File manager and links

namespace {
bool openThroughDesktop(const QString& target, bool isLocal) {
    // An installed opener replaces the desktop entirely, and its answer is the result.
    if (g_urlOpener) return g_urlOpener(target, isLocal);
    // The desktop's opener starts the handler detached and returns at once.
    return QDesktopServices::openUrl(isLocal ? QUrl::fromLocalFile(target) : QUrl(target));
}
} // namespace

bool openLocalFile(const QString& path) {
    // The path is cleaned before the checks, so that they and the opener see the same one. A
    // relative path, a folder or a missing file gives false.
    const QFileInfo info(QDir::cleanPath(path));
    if (!info.isAbsolute() || !info.isFile()) return false;
    return openThroughDesktop(info.absoluteFilePath(), true);
}

// The previous opener goes to the caller, who can install it again later; an empty one means the
// desktop.
TUrlOpener setUrlOpener(TUrlOpener opener) {
    TUrlOpener prev = std::move(g_urlOpener);
    g_urlOpener = std::move(opener);
    return prev;
}

bool exploreFolder(const QString& path) {
    // A relative path is refused, as its meaning would depend on the current folder. Whether the
    // folder exists is not asked here.
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) return false;
    return openThroughDesktop(QDir::cleanPath(path), true);
}

bool isProgramFile(const QString& path) {
    static const QStringList kProgramSuffixes = {
        QStringLiteral("sh"),  QStringLiteral("bash"), QStringLiteral("desktop"), QStringLiteral("exe"),
        QStringLiteral("com"), QStringLiteral("bat"),  QStringLiteral("cmd"),     QStringLiteral("msi"),
        QStringLiteral("jar"), QStringLiteral("py"),   QStringLiteral("pl"),      QStringLiteral("run"),
        QStringLiteral("bin"), QStringLiteral("appimage"), QStringLiteral("vbs"), QStringLiteral("js"),
        QStringLiteral("ps1"), QStringLiteral("scr"),  QStringLiteral("lnk")};
    const QFileInfo info(path);
    // The suffix decides first and needs no file on the disk: "Setup.EXE" counts by its name
    // alone.
    if (kProgramSuffixes.contains(info.suffix().toLower())) return true;
    // isFile() keeps folders out, which usually carry the execute permission as well.
    return info.isFile() && info.isExecutable();
}

bool showFileInExplorer(const QString& path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) return false;
    const QFileInfo file(QDir::cleanPath(path));
    // The fallback below captures this by value, so it does not depend on this function still
    // running when it is called.
    const QString folder = file.absolutePath();
    // The file manager shows an existing file selected; without one, or when it refuses, the
    // folder is opened.
    if (file.isFile() && platform::fileManager().showItem(
                             file.absoluteFilePath(), [folder] { (void)openThroughDesktop(folder, true); }))
        return true;
    return openThroughDesktop(folder, true);
}

void openUrlFromControl(QWidget* control, const QString& url) {
    if (url.isEmpty()) return;
    if (!control) {
        openThroughDesktop(url, false);
        return;
    }
    // The messages run below may delete the control. The QPointer is null then, and the last step
    // leaves it alone.
    QPointer<QWidget> c = control;
    c->setEnabled(false);
    // Lets the control be painted as disabled before the browser is started.
    processMessagesCounted();
    openThroughDesktop(url, false);
    // The control stays off while the browser starts: a second click opens no second page.
    for (int i = 0; i < 2; ++i) {
        processMessagesCounted();
        platform::currentClock().sleepMs(200);
    }
    // Clicks made during the last sleep are delivered here, while the control is off and commands
    // are held back. Without this run they would arrive after the control is on again and open a
    // second page.
    processMessagesCounted();
    if (c) c->setEnabled(true);
}

namespace {
// A left click anywhere on a label runs its handler, like a link; a command that arrives while
// another one lets messages run is dropped.
class TLabelClick final : public QObject {
public:
    // The label is the parent, so the filter is deleted with it.
    TLabelClick(QLabel* label, std::function<void(QLabel*)> fn) : QObject(label), m_fn(std::move(fn)) {
        setObjectName(QStringLiteral("clavora_labelClick"));
    }

protected:
    // The release counts as the click, and it must still lie within the label: pressing and then
    // dragging off runs nothing. Events that are no such click go on to the label.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::MouseButtonRelease) return false;
        auto* label = qobject_cast<QLabel*>(watched);
        const auto* me = static_cast<QMouseEvent*>(e);
        if (!label || me->button() != Qt::LeftButton || !label->rect().contains(me->position().toPoint()))
            return false;
        // A click dropped here is still consumed, so the label does not handle it itself.
        if (commandAllowed()) m_fn(label);
        return true;
    }

private:
    std::function<void(QLabel*)> m_fn;
};

// TLabelClick has no Q_OBJECT, so findChild cannot tell it by its class and the object name has to
// identify it. Deleting the old filter also takes it off the label.
void setLabelClick(QLabel* label, std::function<void(QLabel*)> fn) {
    // A label made a link twice still runs one handler per click.
    delete label->findChild<TLabelClick*>(QStringLiteral("clavora_labelClick"), Qt::FindDirectChildrenOnly);
    label->installEventFilter(new TLabelClick(label, std::move(fn)));
}
} // namespace

void makeLinkLabel(QLabel* label, const QString& url) {
    if (!label) return;
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, bgrColor(0xFF0000));
    label->setPalette(p);
    label->setCursor(Qt::PointingHandCursor);
    label->setToolTip(url);
    // The address is read from the tool tip at the click, so the tool tip must hold the plain url,
    // and setting another one changes the target.
    setLabelClick(label, [](QLabel* l) { openUrlFromControl(l, l->toolTip()); });
}

void makeCommandLabel(QLabel* label, std::function<void()> command) {
    if (!label) return;
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, bgrColor(0xFF0000));
    label->setPalette(p);
    label->setCursor(Qt::PointingHandCursor);
    // An empty command is allowed: the label looks like a link and does nothing.
    setLabelClick(label, [command = std::move(command)](QLabel*) {
        if (command) command();
    });
}

void makeFolderLabel(QLabel* label) {
    if (!label) return;
    label->setCursor(Qt::PointingHandCursor);
    // The folder is the tool tip at the time of the click, so it can be changed later; while it is
    // empty or relative the click does nothing.
    setLabelClick(label, [](QLabel* l) { exploreFolder(l->toolTip()); });
}

// ---------------------------------------------------------------------------------------------
// Field modes

QColor bgrColor(uint32_t bgr) {
    // Red is in the low byte: 0xFF0000 gives (0, 0, 255), a pure blue.
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

namespace {
// Edits, memos and lists paint their background with Base, while a combo may use Button, depending
// on the style; so both roles get the colour.
void setFieldBase(QWidget* w, uint32_t bgr) {
    QPalette p = w->palette();
    p.setColor(QPalette::Base, bgrColor(bgr));
    p.setColor(QPalette::Button, bgrColor(bgr));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// 0 input, 1 view, 2 locked.
void setFieldMode(QWidget* w, int mode) {
    if (!w) return;
    // Indexed by mode, so the order must stay input, view, locked.
    const uint32_t colours[] = {kInputColor, kViewColor, kLockedColor};
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        // In a line edit view and locked behave alike and differ by colour.
        e->setReadOnly(mode != 0);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        // A combo has no read-only state, so it is disabled outside input; the colour tells view
        // from locked.
        c->setEnabled(mode == 0);
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
        if (mode == 2) mode = 1; // memos have no locked mode
        m->setReadOnly(mode != 0);
    } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
        if (mode == 2) mode = 1;
        t->setReadOnly(mode != 0);
    } else if (qobject_cast<QListWidget*>(w)) {
        // A list only shows by its colour whether its entries can be edited.
        if (mode == 2) mode = 1;
    } else {
        // Other kinds of widget stay as they are, colour included.
        return;
    }
    setFieldBase(w, colours[mode]);
}

// Null gives false, so a null field goes the other way to setFieldMode, which ignores it.
bool isEditOrCombo(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w);
}
} // namespace

void setInputMode(QWidget* field) {
    setFieldMode(field, 0);
}
void setViewMode(QWidget* field) {
    setFieldMode(field, 1);
}
void setLockedMode(QWidget* field) {
    setFieldMode(field, 2);
}
void setInputOrViewMode(QWidget* field, bool input) {
    setFieldMode(field, input ? 0 : 1);
}

// Memos and lists have no locked mode; view stands in for it.
void setInputOrLockedMode(QWidget* field, bool input) {
    if (isEditOrCombo(field))
        setFieldMode(field, input ? 0 : 2);
    else
        setInputOrViewMode(field, input);
}

// For fields other than edits and combos the view argument makes no difference: they go to view
// mode either way.
void setViewOrLockedMode(QWidget* field, bool view) {
    if (isEditOrCombo(field))
        setFieldMode(field, view ? 1 : 2);
    else
        setInputOrViewMode(field, false);
}

// ---------------------------------------------------------------------------------------------
// Combo and list selection

int64_t getComboSelectedObject(const QComboBox* combo, int64_t defaultValue) {
    if (!combo || combo->currentIndex() < 0) return defaultValue;
    // An entry without a number as its data reads as 0, so 0 can also mean that nothing was
    // stored; an empty selection gives defaultValue instead.
    return combo->currentData().toLongLong();
}

namespace {
// The first match wins when a value occurs twice, and -1 means that it is missing. An entry
// without data matches 0.
int findComboObject(const QComboBox* combo, int64_t value) {
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemData(i).toLongLong() == value) return i;
    return -1;
}
} // namespace

// A missing value goes to fallbackIndex. With -1 that clears the selection, since count() is above
// -1 even for an empty combo; an index past the end leaves the selection as it is.
void selectComboByObject(QComboBox* combo, int64_t value, int fallbackIndex) {
    if (!combo) return;
    const int i = findComboObject(combo, value);
    if (i >= 0)
        combo->setCurrentIndex(i);
    else if (combo->count() > fallbackIndex)
        combo->setCurrentIndex(fallbackIndex);
}

// In contrast to selectComboByObject, a missing value changes nothing and the caller is told.
bool trySelectComboByObject(QComboBox* combo, int64_t value) {
    if (!combo) return false;
    const int i = findComboObject(combo, value);
    if (i < 0) return false;
    if (combo->currentIndex() != i) combo->setCurrentIndex(i);
    return true;
}

bool selectListBoxByObject(QListWidget* list, int64_t value) {
    if (!list) return false;
    // The wanted row is already current and selected, so the list is not touched: no change is
    // signalled, and further selected rows stay selected.
    if (QListWidgetItem* cur = list->currentItem();
        cur && cur->isSelected() && cur->data(Qt::UserRole).toLongLong() == value)
        return true;
    // The row alone, also in a list that can hold several selected rows.
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->data(Qt::UserRole).toLongLong() == value) {
            list->setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
            return true;
        }
    }
    // A value that is missing leaves no current row, except for 0, which keeps the row there was.
    if (value != 0) list->setCurrentRow(-1, QItemSelectionModel::ClearAndSelect);
    return false;
}

// Text and number of the entries in their order, which is the form fillComboAndSelectObject
// compares with a new list.
TChoiceList comboEntries(const QComboBox* combo) {
    TChoiceList l;
    if (!combo) return l;
    for (int i = 0; i < combo->count(); ++i) l.append({combo->itemText(i), combo->itemData(i).toLongLong()});
    return l;
}

int comboWidthForEntries(const QComboBox* combo) {
    if (!combo) return 0;
    const QFontMetrics fm(combo->font());
    // The widest entry decides, but the width is at least that of minimumContentsLength letters X.
    // The style adds its frame and arrow at the end.
    int text = combo->minimumContentsLength() * fm.horizontalAdvance(QLatin1Char('X'));
    for (int i = 0; i < combo->count(); ++i) text = std::max(text, fm.horizontalAdvance(combo->itemText(i)));
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    opt.editable = combo->isEditable();
    return combo->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, QSize(text, fm.height()), combo).width();
}

// Refills the combo if its entries differ from the list, then selects value; kCurrentSelection
// asks to keep what is selected. With A=1 and B=2 shown and B selected, the new list B=2, C=3
// makes it note 2, refill and select index 0. After a refill, a value absent from the list leaves
// nothing selected.
void fillComboAndSelectObject(QComboBox* combo, const TChoiceList* list, int64_t value) {
    if (!combo) return;
    if (!list) {
        // Without a list the entries stay; -1 clears the selection when the value is not among
        // them.
        selectComboByObject(combo, value, -1);
        return;
    }
    const bool same = comboEntries(combo) == *list;
    bool select = true;
    if (value == kCurrentSelection) {
        if (same) return;
        // Both are read before clear() wipes them. A combo with nothing selected stays so, even
        // when the new list has an entry of value 0.
        select = combo->currentIndex() >= 0;
        value = getComboSelectedObject(combo, 0);
    }
    if (!same) {
        // Handlers do not see the half-filled combo. The blocker ends with this block, so the
        // selection made below is signalled.
        const QSignalBlocker block(combo);
        combo->clear();
        for (const auto& e : *list) combo->addItem(e.first, QVariant::fromValue<qlonglong>(e.second));
        // Qt selects the first entry added to an empty combo; this takes that back.
        combo->setCurrentIndex(-1);
    }
    if (select) {
        const int i = findComboObject(combo, value);
        if (i >= 0) combo->setCurrentIndex(i);
    }
}

// ---------------------------------------------------------------------------------------------
// Focus and parents

bool canFocusControl(const QWidget* control) {
    // The walk ends at the first window on the way up, since the state of that window's own parent
    // does not matter for the focus. A null control gives false.
    for (const QWidget* w = control; w; w = w->parentWidget()) {
        if (!w->isEnabled() || !w->isVisible()) return false;
        if (w->isWindow()) return true;
    }
    return false;
}

bool trySetFocus(QWidget* control) {
    if (!canFocusControl(control)) return false;
    control->setFocus(Qt::OtherFocusReason);
    return true;
}

bool hasFocusWithin(const QWidget* control) {
    if (!control) return false;
    const QWidget* f = QApplication::focusWidget();
    // isAncestorOf looks within one window, so the focus in a dialog opened from the control does
    // not count.
    return f && (f == control || control->isAncestorOf(f));
}

QWidget* getParentTForm(QWidget* control) {
    return control ? control->window() : nullptr;
}

QWidget* getParentFrame(QWidget* control, bool includeSelf) {
    if (!control) return nullptr;
    // The class is asked for by name, which finds derived classes too but ties this to the
    // spelling of the class and its namespace.
    for (QWidget* w = includeSelf ? control : control->parentWidget(); w; w = w->parentWidget())
        if (w->inherits("clavora::TContentFrame")) return w;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Layout

void centerInParent(QWidget* control) {
    if (!control || !control->parentWidget()) return;
    const QRect r = control->parentWidget()->contentsRect();
    control->move((r.width() - control->width()) / 2, (r.height() - control->height()) / 2);
}

void centerOverControl(QWidget* control, const QWidget* other) {
    if (!control || !other) return;
    // x() and y() count from the parent, so both widgets must have the same parent for their
    // centres to meet.
    control->move(other->x() + (other->width() - control->width()) / 2,
                  other->y() + (other->height() - control->height()) / 2);
}

void alignVerticalCenter(QWidget* control, const QWidget* ref) {
    if (!control || !ref) return;
    // With ref at y 10 and 30 high, a control 20 high goes to y 15; its x stays.
    control->move(control->x(), ref->y() + (ref->height() - control->height()) / 2);
}

void centerChildrenVertically(QWidget* container) {
    if (!container) return;
    const int h = container->contentsRect().height();
    for (QWidget* c : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        c->move(c->x(), (h - c->height()) / 2);
}

void alignPairToControl(QWidget* a, QWidget* bar, const QWidget* ref) {
    if (!ref) return;
    // The bar is 4 pixels high and lies inside ref at its lower edge: for y 10 and height 24 it
    // covers 30 to 33.
    if (bar) bar->setGeometry(bar->x(), ref->y() + ref->height() - 4, bar->width(), 4);
    alignVerticalCenter(a, ref);
}

// In an area of 1920 x 1040 at (0, 0), maxW 1000, maxH 2000 and extraW 200 give w = 1000 and h =
// 1040, less 20 because the height is filled but the width is not. left is (1920 - 1200) / 2 = 360
// and top is 10. So extraW is room kept free to the right of the form.
QRect fitRectToWorkArea(const QRect& workArea, int maxW, int maxH, int extraW) {
    const int W = workArea.width();
    const int H = workArea.height();
    const int w = std::min(W, maxW);
    int h = std::min(H, maxH);
    if (w < W && h == H) h -= 20;
    // The max keeps the form's left edge in the area when extraW + w is wider than it.
    const int left = std::max(0, (W - (extraW + w)) / 2);
    const int top = (H - h) / 2;
    return QRect(workArea.left() + left, workArea.top() + top, w, h);
}

namespace {
QRect workAreaOf(const QWidget* form) {
    const QScreen* s = form ? form->screen() : nullptr;
    return s ? s->availableGeometry() : QRect();
}
} // namespace

void fitFormToWorkArea(QWidget* form, int maxW, int maxH, int extraW) {
    if (!form) return;
    // The normal state comes first, because a maximised or minimised window would not show the
    // geometry set below.
    if (form->isMaximized() || form->isMinimized() || form->isFullScreen()) form->showNormal();
    const QRect wa = workAreaOf(form);
    if (wa.isEmpty()) return;
    form->setGeometry(fitRectToWorkArea(wa, maxW, maxH, extraW));
}

// In an area of 1000 x 800 at (0, 0), a form 1200 wide at x 50 is cut to 980 and then moved to x
// 20.
QRect keepRectInWorkArea(const QRect& bounds, const QRect& workArea) {
    // An empty area changes nothing, which keepFormInWorkArea relies on when no screen is known.
    if (workArea.width() <= 0 || workArea.height() <= 0) return bounds;
    QRect r = bounds;
    if (r.width() > workArea.width()) r.setWidth(workArea.width() - 20);
    if (r.height() > workArea.height()) r.setHeight(workArea.height() - 20);
    // QRect::right() is x + width - 1, hence the sums. Right and bottom are settled first, so that
    // left and top have the last word.
    if (r.x() + r.width() > workArea.x() + workArea.width())
        r.moveLeft(workArea.x() + workArea.width() - r.width());
    if (r.y() + r.height() > workArea.y() + workArea.height())
        r.moveTop(workArea.y() + workArea.height() - r.height());
    // Nor over a panel at the work area's top or left (its title bar is needed to move it).
    if (r.x() < workArea.x()) r.moveLeft(workArea.x());
    if (r.y() < workArea.y()) r.moveTop(workArea.y());
    return r;
}

void keepFormInWorkArea(QWidget* form) {
    if (!form || form->windowState() != Qt::WindowNoState) return;
    // The window with its title bar and border goes into the work area.
    const QMargins frame = form->windowHandle() ? form->windowHandle()->frameMargins() : QMargins();
    const QRect inner = form->geometry();
    // The frame is added for the test and taken off again, because setGeometry takes the rectangle
    // inside it. Before the native window exists the margins are zero.
    const QRect kept = keepRectInWorkArea(inner.marginsAdded(frame), workAreaOf(form)).marginsRemoved(frame);
    if (kept != inner) form->setGeometry(kept);
}

// For an area 1920 wide at x 0 and a form at x 200 of width 1000, the left part is 200 wide, and
// the right one starts at 1200 and is 720 wide. A form that reaches past the area gives width 0 on
// that side.
QPair<QRect, QRect> workAreaBeside(const QRect& workArea, const QRect& form) {
    const int formRight = form.x() + form.width();
    const int areaRight = workArea.x() + workArea.width();
    const QRect left(workArea.x(), workArea.y(), std::max(0, form.x() - workArea.x()), workArea.height());
    const QRect right(formRight, workArea.y(), std::max(0, areaRight - formRight), workArea.height());
    return {left, right};
}

QPair<QRect, QRect> getWorkAreaBesideForm(QWidget* form) {
    if (!form) return {};
    const QRect wa = workAreaOf(form->window());
    if (wa.isEmpty()) return {};
    // The frame counts as part of the form, so that a neighbour placed beside it does not cover
    // its border.
    return workAreaBeside(wa, form->window()->frameGeometry());
}

// ---------------------------------------------------------------------------------------------
// Pictures and menus

QImage paintFormToBitmap(QWidget* form) {
    if (!form) return QImage();
    return form->grab().toImage();
}

bool paintControlToBitmap(QWidget* ref, QWidget* control, QImage& picture) {
    if (!ref || !control || picture.isNull()) return false;
    // mapTo requires ref to be an ancestor of control. The picture should show ref from its top
    // left corner, so that the position in ref is also the one in the picture.
    const QPoint at = control->mapTo(ref, QPoint(0, 0));
    QPainter p(&picture);
    p.drawPixmap(at, control->grab());
    return true;
}

void disableMenuItems(QMenuBar* bar, QList<QPointer<QAction>>& list) {
    if (!bar) return;
    for (QAction* a : bar->actions()) {
        // Menus that are off already are not noted, so restoreMenuItems does not switch them on.
        if (a->isEnabled()) {
            list.append(a);
            a->setEnabled(false);
        }
    }
}

void restoreMenuItems(QList<QPointer<QAction>>& list) {
    // Actions deleted in the meantime are null and passed over. The list is emptied afterwards, so
    // a second call does nothing.
    for (qsizetype i = list.size() - 1; i >= 0; --i)
        if (list[i]) list[i]->setEnabled(true);
    list.clear();
}

std::unique_ptr<QMenuBar> detachMainMenu(QMainWindow* form) {
    // menuBar() would make a new bar; the bar in place is the one the window shows.
    auto* bar = form ? qobject_cast<QMenuBar*>(form->menuWidget()) : nullptr;
    if (!bar) return nullptr;
    // Taken out of the layout first: setMenuBar would delete it.
    form->layout()->setMenuBar(nullptr);
    bar->hide();
    // Without a parent the bar is no longer deleted by the window, and the pointer returned is its
    // one owner.
    bar->setParent(nullptr);
    return std::unique_ptr<QMenuBar>(bar);
}

void attachMainMenu(QMainWindow* form, std::unique_ptr<QMenuBar> menu) {
    if (!form || !menu) return;
    // Given up before the window takes the bar over; with two owners it would be deleted twice.
    QMenuBar* bar = menu.release();
    form->setMenuBar(bar); // the window owns it again
    // Undoes the hide() of detachMainMenu.
    bar->show();
}

// ---------------------------------------------------------------------------------------------
// Text metrics

const TTextMetrics& textMetrics() {
    return g_metrics;
}

void measureFontMetrics(const QFont& font) {
    const QFontMetrics fm(font);
    g_metrics.charWidth = fm.horizontalAdvance(QStringLiteral("X"));
    g_metrics.lineHeight = fm.boundingRect(QStringLiteral("X,")).height();
    // The box around "X," can be lower than a full line of the font, which also holds accents and
    // descenders.
    if (g_metrics.lineHeight < fm.height()) g_metrics.lineHeight = fm.height();
    g_metrics.rowHeight = static_cast<int32_t>(std::lround(g_metrics.lineHeight * 1.17));
    g_metrics.textTopOffset = 1;
}

int32_t fontSizeForChars(int monitorWidth, int charWidthAt10, int n) {
    if (monitorWidth <= 0 || charWidthAt10 <= 0 || n <= 0) return 0;
    // Takes the character width to grow in step with the point size: 1920 / 8 = 240 characters at
    // 10 points, and 240 * 10 / 80 = 30 points for 80 characters. Both divisions round down.
    const int c = monitorWidth / charWidthAt10;
    return c == 0 ? 0 : c * 10 / n;
}

// How many letters X of this size fit across the control's screen, rounded down. Sizes below 6
// give 0, as does a control without a screen.
int32_t charsAcrossMonitor(QWidget* control, int size) {
    if (!control || size < 6 || !control->screen()) return 0;
    QFont f = control->font();
    f.setPointSize(size);
    const int x = QFontMetrics(f).horizontalAdvance(QLatin1Char('X'));
    return x > 0 ? control->screen()->geometry().width() / x : 0;
}

// The sum of fontSizeForChars with the width measured on the control's own font at 10 points.
int32_t fontSizeForCharsAcrossMonitor(QWidget* control, int n) {
    const int c = charsAcrossMonitor(control, 10);
    return c == 0 || n <= 0 ? 0 : c * 10 / n;
}

// Values are BGR as for bgrColor: dark blue for a selected row, pale green for odd rows and white
// for even ones. The selection goes before parentColor.
uint32_t listRowColor(int index, bool selected, bool parentColor, uint32_t ownColor) {
    if (selected) return 0x800000;
    if (parentColor) return ownColor;
    return (index % 2) ? 0xF0FFE8 : 0xFFFFFF;
}

QPair<QString, QString> splitRowText(const QString& text) {
    // The first tab parts the row; further tabs stay in the right part.
    const int tab = text.indexOf(QLatin1Char('\t'));
    if (tab < 0) return {text, QString()};
    return {text.left(tab), text.mid(tab + 1)};
}

// ---------------------------------------------------------------------------------------------
// Owner-drawn list rows

TListRowGeometry listRowGeometry(const QRect& row, bool withCheckBox, const TTextMetrics& metrics) {
    // For a row of 200 x 20 at (0, 0), charWidth 9 and textTopOffset 1, the box is 17 x 17 at (2,
    // 2), and the text starts at x 20 + 2 = 22 and y 1. drawCheckBoxItem and editorEvent both take
    // the box from here, so a change moves the drawing and the clickable square together.
    TListRowGeometry g;
    QRect text = row;
    if (withCheckBox) {
        const int side = row.height() - 2 - 1;
        g.checkBox = QRect(row.left() + 2, row.top() + 2, side, side);
        text.setLeft(text.left() + metrics.charWidth * 20 / 9);
    }
    text.setLeft(text.left() + 2);
    text.setTop(text.top() + metrics.textTopOffset);
    g.text = text;
    return g;
}

// 8 pixels part the two texts, and 2 stay free at the right end.
QRect rowRightTextRect(const QRect& text, int leftWidth) {
    QRect r = text;
    r.setLeft(r.left() + leftWidth + 8);
    r.setRight(r.right() - 2);
    return r;
}


void drawCheckBoxItem(QPainter& painter, const QWidget* list, const QRect& row, Qt::CheckState state,
                      bool enabled) {
    QStyleOptionButton opt;
    opt.rect = listRowGeometry(row, true, textMetrics()).checkBox;
    opt.state = enabled ? QStyle::State_Enabled : QStyle::State_None;
    opt.state |= state == Qt::Checked            ? QStyle::State_On
                 : state == Qt::PartiallyChecked ? QStyle::State_NoChange
                                                 : QStyle::State_Off;
    if (list) opt.palette = list->palette();
    // The style draws from the current colour group, not from the state.
    opt.palette.setCurrentColorGroup(enabled ? QPalette::Active : QPalette::Disabled);
    QStyle* style = list ? list->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &painter, list);
}

namespace {
// The model decides: an item has a box when it answers the check role at all, also with unchecked.
bool hasCheckBox(const QModelIndex& item) {
    return item.isValid() && item.data(Qt::CheckStateRole).isValid();
}
} // namespace

void drawListItem(QPainter& painter, const QWidget* list, const QModelIndex& item, const QRect& row,
                  bool selected, bool parentColor) {
    if (!item.isValid()) return;
    // Pen and font are put back at the end, as the caller goes on using the painter.
    painter.save();
    // The window colour needs the list's palette and gives way to the selection; otherwise the row
    // number decides between the two stripe colours.
    const QColor background = parentColor && !selected && list
                                  ? list->palette().color(QPalette::Window)
                                  : bgrColor(listRowColor(item.row(), selected, false, 0));
    painter.fillRect(row, background);
    const bool withCheckBox = hasCheckBox(item);
    if (withCheckBox) {
        const bool enabled = (item.flags() & Qt::ItemIsEnabled) && (!list || list->isEnabled());
        drawCheckBoxItem(painter, list, row,
                         static_cast<Qt::CheckState>(item.data(Qt::CheckStateRole).toInt()), enabled);
    }
    const QRect text = listRowGeometry(row, withCheckBox, textMetrics()).text;
    // Set before the font metrics are taken below, so that the text is measured in the font it is
    // drawn in.
    if (list) painter.setFont(list->font());
    painter.setPen(selected ? QColor(Qt::white)
                   : list   ? list->palette().color(QPalette::Text)
                            : QColor(Qt::black));
    // One line, an ampersand shown as it stands.
    const int flags = Qt::TextSingleLine | Qt::AlignTop;
    const auto [leftPart, rightPart] = splitRowText(item.data(Qt::DisplayRole).toString());
    // A row too narrow for both parts cuts them with "..." rather than drawing one over the other.
    const QFontMetrics fm = painter.fontMetrics();
    const TRowPartWidths room =
        rowPartWidths(text.width(), fm.horizontalAdvance(leftPart), fm.horizontalAdvance(rightPart));
    // A part given its own measured width stays whole: the measure is rounded, and a text a
    // fraction of a pixel wider than it would otherwise lose its last characters to "...".
    const auto fitted = [&fm](const QString& part, int width) {
        return fm.horizontalAdvance(part) <= width ? part : fm.elidedText(part, Qt::ElideRight, width);
    };
    painter.drawText(text, flags | Qt::AlignLeft, fitted(leftPart, room.left));
    if (!rightPart.isEmpty()) {
        QRect right = rowRightTextRect(text, room.left);
        // right() is the last pixel inside the rectangle, so the + 1 makes the width exactly
        // room.right.
        right.setLeft(right.right() + 1 - room.right);
        painter.drawText(right, flags | Qt::AlignRight, fitted(rightPart, room.right));
    }
    painter.restore();
}

// The list is the Qt parent and so deletes the delegate.
TListItemDelegate::TListItemDelegate(QWidget* list, bool parentColor)
    : QStyledItemDelegate(list), m_list(list), m_parentColor(parentColor) {}

void TListItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    if (!painter) return;
    drawListItem(*painter, m_list.data(), index, option.rect, option.state.testFlag(QStyle::State_Selected),
                 m_parentColor);
}

QSize TListItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // A row is as wide as the list: a longer text ends with "..." rather than making the list
    // scroll sideways.
    if (qobject_cast<const QListView*>(m_list.data())) return QSize(1, textMetrics().rowHeight);
    // Views other than a QListView keep the width of their content and share the fixed row height.
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), textMetrics().rowHeight);
}

bool TListItemDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        break;
    default:
        return QStyledItemDelegate::editorEvent(event, model, option, index); // the space key toggles
    }
    // The box is drawn where the style would not put it: clicks are placed against our square.
    const Qt::ItemFlags flags = index.flags();
    if (!model || !hasCheckBox(index) || !(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled))
        return false;
    const auto* me = static_cast<QMouseEvent*>(event);
    const QRect box = listRowGeometry(option.rect, true, textMetrics()).checkBox;
    // Another button, or a click beside the box, is answered with false and does not toggle.
    if (me->button() != Qt::LeftButton || !box.contains(me->position().toPoint())) return false;
    // Press and double click on the box are taken without a change, and the release toggles. A
    // double click brings two releases, so the box ends as it began.
    if (event->type() != QEvent::MouseButtonRelease) return true;
    // A partly checked box is not Checked and so becomes checked.
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    return model->setData(index, static_cast<int>(checked ? Qt::Unchecked : Qt::Checked), Qt::CheckStateRole);
}

void setOwnerDrawnList(QAbstractItemView* list, bool parentColor) {
    if (!list) return;
    // setItemDelegate does not take ownership; the delegate is deleted through its parent, the
    // list.
    list->setItemDelegate(new TListItemDelegate(list, parentColor));
    if (qobject_cast<QListView*>(list)) list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

namespace {
// Puts the globals back to their start. The save dialogs are deleted, so pointers from their
// getters are invalid afterwards, and the end listeners are forgotten without being run.
const platform::GlobalResetRegistrar g_reset("shell.BasicsWinUnit", [] {
    g_nesting = 0;
    g_openCommonDialog = nullptr;
    g_excelCsvDialog.reset();
    g_pdfDialog.reset();
    g_wordDialog.reset();
    g_urlOpener = nullptr;
    g_metrics = TTextMetrics{};
    g_endListeners.clear();
});
} // namespace

QPushButton* newPlainButton(const QString& caption, const char* name, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a QDialog are auto-default, so Enter could press this one unasked.
    b->setAutoDefault(false);
    return b;
}

} // namespace clavora
