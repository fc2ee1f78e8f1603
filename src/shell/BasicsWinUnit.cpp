#include "shell/BasicsWinUnit.h"

#include "foundation/LngUnit.h"
#include "platform/AppTermination.h"
#include "platform/GlobalResets.h"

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
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>
#include <QThread>
#include <QUrl>
#include <QWindow>
#include <cmath>
#include <memory>
#include <vector>

namespace clavora {

namespace {

int32_t g_nesting = 0;
QPointer<QDialog> g_openCommonDialog;
std::unique_ptr<QFileDialog> g_excelCsvDialog;
std::unique_ptr<QFileDialog> g_pdfDialog;
TUrlOpener g_urlOpener;
TTextMetrics g_metrics;

struct EndListener {
    QPointer<QObject> context;
    std::function<void()> fn;
};
std::vector<EndListener> g_endListeners;

} // namespace

// ---------------------------------------------------------------------------------------------
// Message-loop nesting

int32_t nestingCounter() { return g_nesting; }
bool commandAllowed() { return g_nesting == 0; }

TNestingScope::TNestingScope() { ++g_nesting; }
TNestingScope::~TNestingScope() { --g_nesting; }

void processMessagesCounted() {
    TNestingScope scope;
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

int execCounted(QEventLoop& loop) {
    TNestingScope scope;
    return loop.exec();
}

int execCounted(QDialog& dialog) {
    TNestingScope scope;
    return dialog.exec();
}

void connectCommand(QAction* action, std::function<void()> handler) {
    if (!action || !handler) return;
    QObject::connect(action, &QAction::triggered, action, [h = std::move(handler)] {
        if (commandAllowed()) h();
    });
}

// ---------------------------------------------------------------------------------------------
// Program end

void requestProgramEnd() {
    platform::setApplicationTerminating(true);
    std::vector<EndListener> listeners = std::move(g_endListeners);
    g_endListeners.clear();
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
    g_openCommonDialog = dialog;
    const int rc = execCounted(*dialog);
    g_openCommonDialog = nullptr;
    return rc == QDialog::Accepted;
}

QDialog* openCommonDialog() { return g_openCommonDialog.data(); }

void closeOpenCommonDialog() {
    // The dialog we opened, never a window that merely carries its title.
    QPointer<QDialog> d = g_openCommonDialog;
    g_openCommonDialog = nullptr;
    if (d) d->reject();
}

namespace {
void presetFileDialog(QFileDialog* dialog, const QString& fullPath) {
    if (!dialog || fullPath.isEmpty()) return;
    const QFileInfo fi(fullPath);
    dialog->setDirectory(fi.absolutePath());
    dialog->selectFile(fi.fileName());
}

std::unique_ptr<QFileDialog> makeSaveDialog(const QString& title, const QString& filter, const QString& suffix) {
    auto d = std::make_unique<QFileDialog>();
    d->setAcceptMode(QFileDialog::AcceptSave);
    d->setFileMode(QFileDialog::AnyFile);
    d->setWindowTitle(title);
    d->setNameFilters(filter.split(QStringLiteral(";;")));
    d->setDefaultSuffix(suffix);
    return d;
}

QString currentFileName(const QFileDialog* d) {
    const QStringList files = d->selectedFiles();
    return files.isEmpty() ? QString() : QFileInfo(files.first()).fileName();
}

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
    if (next != current) slot->selectFile(next);
    return slot.get();
}
} // namespace

void presetOpenDialog(QFileDialog* dialog, const QString& fullPath) { presetFileDialog(dialog, fullPath); }
void presetSaveDialog(QFileDialog* dialog, const QString& fullPath) { presetFileDialog(dialog, fullPath); }

QString nextExportFileName(const QString& current, const QString& name, const QStringList& extensions) {
    QString n = name.isEmpty() ? current : name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    n = n.mid(n.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = n.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return current;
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

// ---------------------------------------------------------------------------------------------
// File manager and links

namespace {
bool openThroughDesktop(const QString& target, bool isLocal) {
    if (g_urlOpener) return g_urlOpener(target, isLocal);
    // The desktop's opener starts the handler detached and returns at once.
    return QDesktopServices::openUrl(isLocal ? QUrl::fromLocalFile(target) : QUrl(target));
}
} // namespace

TUrlOpener setUrlOpener(TUrlOpener opener) {
    TUrlOpener prev = std::move(g_urlOpener);
    g_urlOpener = std::move(opener);
    return prev;
}

bool exploreFolder(const QString& path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) return false;
    return openThroughDesktop(QDir::cleanPath(path), true);
}

bool showFileInExplorer(const QString& path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) return false;
    // File managers differ in how they select a file; its folder is opened.
    return openThroughDesktop(QFileInfo(QDir::cleanPath(path)).absolutePath(), true);
}

void openUrlFromControl(QWidget* control, const QString& url) {
    if (url.isEmpty()) return;
    if (!control) {
        openThroughDesktop(url, false);
        return;
    }
    QPointer<QWidget> c = control;
    c->setEnabled(false);
    processMessagesCounted();
    openThroughDesktop(url, false);
    processMessagesCounted();
    if (c) c->setEnabled(true);
}

void makeLinkLabel(QLabel* label, const QString& url) {
    if (!label) return;
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, bgrColor(0xFF0000));
    label->setPalette(p);
    label->setCursor(Qt::PointingHandCursor);
    label->setToolTip(url);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setOpenExternalLinks(false);
    // A plain label has no click signal: an anchor around the text gives one.
    const QString text = label->text().toHtmlEscaped();
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<a href=\"#\" style=\"color:#0000ff\">%1</a>").arg(text));
    QObject::disconnect(label, &QLabel::linkActivated, nullptr, nullptr);
    QObject::connect(label, &QLabel::linkActivated, label, [label] {
        openUrlFromControl(label, label->toolTip());
    });
}

void makeFolderLabel(QLabel* label) {
    if (!label) return;
    label->setCursor(Qt::PointingHandCursor);
    const QString text = label->text().toHtmlEscaped();
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(text));
    QObject::disconnect(label, &QLabel::linkActivated, nullptr, nullptr);
    QObject::connect(label, &QLabel::linkActivated, label, [label] { exploreFolder(label->toolTip()); });
}

// ---------------------------------------------------------------------------------------------
// Field modes

QColor bgrColor(uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

namespace {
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
    const uint32_t colours[] = {kInputColor, kViewColor, kLockedColor};
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setReadOnly(mode != 0);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        c->setEnabled(mode == 0);
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
        if (mode == 2) mode = 1; // memos have no locked mode
        m->setReadOnly(mode != 0);
    } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
        if (mode == 2) mode = 1;
        t->setReadOnly(mode != 0);
    } else {
        return;
    }
    setFieldBase(w, colours[mode]);
}

bool isEditOrCombo(const QWidget* w) { return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w); }
} // namespace

void setInputMode(QWidget* field) { setFieldMode(field, 0); }
void setViewMode(QWidget* field) { setFieldMode(field, 1); }
void setLockedMode(QWidget* field) { setFieldMode(field, 2); }
void setInputOrViewMode(QWidget* field, bool input) { setFieldMode(field, input ? 0 : 1); }

void setInputOrLockedMode(QWidget* field, bool input) {
    if (isEditOrCombo(field))
        setFieldMode(field, input ? 0 : 2);
    else
        setInputOrViewMode(field, input);
}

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
    return combo->currentData().toLongLong();
}

namespace {
int findComboObject(const QComboBox* combo, int64_t value) {
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemData(i).toLongLong() == value) return i;
    return -1;
}
} // namespace

void selectComboByObject(QComboBox* combo, int64_t value, int fallbackIndex) {
    if (!combo) return;
    const int i = findComboObject(combo, value);
    if (i >= 0)
        combo->setCurrentIndex(i);
    else if (combo->count() > fallbackIndex)
        combo->setCurrentIndex(fallbackIndex);
}

bool trySelectComboByObject(QComboBox* combo, int64_t value) {
    if (!combo) return false;
    const int i = findComboObject(combo, value);
    if (i < 0) return false;
    if (combo->currentIndex() != i) combo->setCurrentIndex(i);
    return true;
}

bool selectListBoxByObject(QListWidget* list, int64_t value) {
    if (!list) return false;
    if (QListWidgetItem* cur = list->currentItem(); cur && cur->isSelected() && cur->data(Qt::UserRole).toLongLong() == value)
        return true;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->data(Qt::UserRole).toLongLong() == value) {
            list->setCurrentRow(i);
            return true;
        }
    }
    if (value != 0) list->setCurrentRow(-1);
    return false;
}

TChoiceList comboEntries(const QComboBox* combo) {
    TChoiceList l;
    if (!combo) return l;
    for (int i = 0; i < combo->count(); ++i) l.append({combo->itemText(i), combo->itemData(i).toLongLong()});
    return l;
}

void fillComboAndSelectObject(QComboBox* combo, const TChoiceList* list, int64_t value) {
    if (!combo) return;
    if (!list) {
        selectComboByObject(combo, value, -1);
        return;
    }
    const bool same = comboEntries(combo) == *list;
    bool select = true;
    if (value == kCurrentSelection) {
        if (same) return;
        select = combo->currentIndex() >= 0;
        value = getComboSelectedObject(combo, 0);
    }
    if (!same) {
        const QSignalBlocker block(combo);
        combo->clear();
        for (const auto& e : *list) combo->addItem(e.first, QVariant::fromValue<qlonglong>(e.second));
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
    return f && (f == control || control->isAncestorOf(f));
}

QWidget* getParentTForm(QWidget* control) { return control ? control->window() : nullptr; }

QWidget* getParentFrame(QWidget* control, bool includeSelf) {
    if (!control) return nullptr;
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
    control->move(other->x() + (other->width() - control->width()) / 2,
                  other->y() + (other->height() - control->height()) / 2);
}

void alignVerticalCenter(QWidget* control, const QWidget* ref) {
    if (!control || !ref) return;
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
    if (bar) bar->setGeometry(bar->x(), ref->y() + ref->height() - 4, bar->width(), 4);
    alignVerticalCenter(a, ref);
}

QRect fitRectToWorkArea(const QRect& workArea, int maxW, int maxH, int extraW) {
    const int W = workArea.width();
    const int H = workArea.height();
    const int w = std::min(W, maxW);
    int h = std::min(H, maxH);
    if (w < W && h == H) h -= 20;
    const int left = std::max(0, (W - (extraW + w)) / 2);
    const int top = (H - h) / 2;
    return QRect(workArea.left() + left, workArea.top() + top, w, h);
}

namespace {
QRect workAreaOf(QWidget* form) {
    QScreen* s = form->screen();
    return s ? s->availableGeometry() : QRect();
}
} // namespace

void fitFormToWorkArea(QWidget* form, int maxW, int maxH, int extraW) {
    if (!form) return;
    if (form->isMaximized() || form->isMinimized() || form->isFullScreen()) form->showNormal();
    const QRect wa = workAreaOf(form);
    if (wa.isEmpty()) return;
    form->setGeometry(fitRectToWorkArea(wa, maxW, maxH, extraW));
}

QRect keepRectInWorkArea(const QRect& bounds, const QRect& workArea) {
    if (workArea.width() <= 0 || workArea.height() <= 0) return bounds;
    QRect r = bounds;
    if (r.width() > workArea.width()) r.setWidth(workArea.width() - 20);
    if (r.height() > workArea.height()) r.setHeight(workArea.height() - 20);
    if (r.x() + r.width() > workArea.x() + workArea.width()) r.moveLeft(workArea.x() + workArea.width() - r.width());
    if (r.y() + r.height() > workArea.y() + workArea.height()) r.moveTop(workArea.y() + workArea.height() - r.height());
    return r;
}

void keepFormInWorkArea(QWidget* form) {
    if (!form || form->windowState() != Qt::WindowNoState) return;
    form->setGeometry(keepRectInWorkArea(form->geometry(), workAreaOf(form)));
}

// ---------------------------------------------------------------------------------------------
// Pictures and menus

QImage paintFormToBitmap(QWidget* form) {
    if (!form) return QImage();
    return form->grab().toImage();
}

bool paintControlToBitmap(QWidget* ref, QWidget* control, QImage& picture) {
    if (!ref || !control || picture.isNull()) return false;
    const QPoint at = control->mapTo(ref, QPoint(0, 0));
    QPainter p(&picture);
    p.drawPixmap(at, control->grab());
    return true;
}

void disableMenuItems(QMenuBar* bar, QList<QPointer<QAction>>& list) {
    if (!bar) return;
    for (QAction* a : bar->actions()) {
        if (a->isEnabled()) {
            list.append(a);
            a->setEnabled(false);
        }
    }
}

void restoreMenuItems(QList<QPointer<QAction>>& list) {
    for (qsizetype i = list.size() - 1; i >= 0; --i)
        if (list[i]) list[i]->setEnabled(true);
    list.clear();
}

// ---------------------------------------------------------------------------------------------
// Text metrics

const TTextMetrics& textMetrics() { return g_metrics; }

void measureFontMetrics(const QFont& font) {
    const QFontMetrics fm(font);
    g_metrics.charWidth = fm.horizontalAdvance(QStringLiteral("X"));
    g_metrics.lineHeight = fm.boundingRect(QStringLiteral("X,")).height();
    if (g_metrics.lineHeight < fm.height()) g_metrics.lineHeight = fm.height();
    g_metrics.rowHeight = static_cast<int32_t>(std::lround(g_metrics.lineHeight * 1.17));
    g_metrics.textTopOffset = 1;
}

int32_t fontSizeForChars(int monitorWidth, int charWidthAt10, int n) {
    if (monitorWidth <= 0 || charWidthAt10 <= 0 || n <= 0) return 0;
    const int c = monitorWidth / charWidthAt10;
    return c == 0 ? 0 : c * 10 / n;
}

int32_t charsAcrossMonitor(QWidget* control, int size) {
    if (!control || size < 6 || !control->screen()) return 0;
    QFont f = control->font();
    f.setPointSize(size);
    const int x = QFontMetrics(f).horizontalAdvance(QLatin1Char('X'));
    return x > 0 ? control->screen()->geometry().width() / x : 0;
}

int32_t fontSizeForCharsAcrossMonitor(QWidget* control, int n) {
    const int c = charsAcrossMonitor(control, 10);
    return c == 0 || n <= 0 ? 0 : c * 10 / n;
}

uint32_t listRowColor(int index, bool selected, bool parentColor, uint32_t ownColor) {
    if (selected) return 0x800000;
    if (parentColor) return ownColor;
    return (index % 2) ? 0xF0FFE8 : 0xFFFFFF;
}

QPair<QString, QString> splitRowText(const QString& text) {
    const int tab = text.indexOf(QLatin1Char('\t'));
    if (tab < 0) return {text, QString()};
    return {text.left(tab), text.mid(tab + 1)};
}

namespace {
const platform::GlobalResetRegistrar g_reset("shell.BasicsWinUnit", [] {
    g_nesting = 0;
    g_openCommonDialog = nullptr;
    g_excelCsvDialog.reset();
    g_pdfDialog.reset();
    g_urlOpener = nullptr;
    g_metrics = TTextMetrics{};
    g_endListeners.clear();
});
} // namespace

} // namespace clavora
