#include "shell/ZoomUnit.h"

#include "foundation/MsgDlgUnit.h"
#include "platform/GlobalResets.h"
#include "platform/Presenter.h"
#include "shell/BasicsWinUnit.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <cfenv>
#include <cmath>
#include <optional>

namespace clavora {

namespace {

TZoomEnvironment* g_env = nullptr;
// The pop-up menus' own font before the zoom first changed it; given back when the zoom is reset.
std::optional<QFont> g_menuFontBefore;
std::optional<QFont> g_comboItemFontBefore; // the desktop's font for box lists drawn as menus

void internalMessage(const QString& text) {
    platform::presenter().plainMessage(text);
}

const QString kSample = QStringLiteral("X,");

int32_t fontSizeOf(const QFont& f) {
    const int s = f.pointSize();
    return s > 0 ? s : static_cast<int32_t>(std::lround(f.pointSizeF() > 0 ? f.pointSizeF() : 10.0));
}

// Containers are zoomed as forms of their own; everything else is a control.
bool isContainer(const QWidget* w) {
    const QMetaObject* mo = w->metaObject();
    return mo == &QWidget::staticMetaObject || mo == &QFrame::staticMetaObject ||
           qobject_cast<const QGroupBox*>(w) || qobject_cast<const QTabWidget*>(w) ||
           qobject_cast<const QStackedWidget*>(w) || qobject_cast<const QScrollArea*>(w) ||
           qobject_cast<const QSplitter*>(w) || w->inherits("clavora::TContentFrame") ||
           w->inherits("clavora::TContentForm");
}

// The widgets a container holds for the zoom: the pages of page widgets, the content of a
// scroll area, else its direct child widgets without Qt's own internal parts.
QList<QWidget*> zoomChildren(QWidget* w) {
    QList<QWidget*> out;
    if (auto* t = qobject_cast<QTabWidget*>(w)) {
        for (int i = 0; i < t->count(); ++i) out.append(t->widget(i));
        return out;
    }
    if (auto* s = qobject_cast<QStackedWidget*>(w)) {
        for (int i = 0; i < s->count(); ++i) out.append(s->widget(i));
        return out;
    }
    if (auto* a = qobject_cast<QScrollArea*>(w)) {
        if (a->widget()) out.append(a->widget());
        return out;
    }
    for (QObject* o : w->children()) {
        auto* c = qobject_cast<QWidget*>(o);
        if (!c || c->isWindow() || c->objectName().startsWith(QLatin1String("qt_"))) continue;
        out.append(c);
    }
    return out;
}

bool layoutHolds(const QLayout* l, const QWidget* w) {
    for (int i = 0; i < l->count(); ++i) {
        QLayoutItem* item = l->itemAt(i);
        if (item->widget() == w) return true;
        if (item->layout() && layoutHolds(item->layout(), w)) return true;
    }
    return false;
}

// Layouts place their widgets; the zoom places only what code placed.
bool placedByLayout(const QWidget* w) {
    const QWidget* p = w->parentWidget();
    if (!p) return false;
    if (qobject_cast<const QStackedWidget*>(p) || qobject_cast<const QSplitter*>(p)) return true;
    // A scroll area that sizes its widget places it as well, where its scroll bars stand: put
    // back at the top by the zoom, the widget would show its top under a scroll bar at the end.
    if (const auto* area = qobject_cast<const QScrollArea*>(p->parentWidget());
        area && area->viewport() == p && area->widget() == w && area->widgetResizable())
        return true;
    return p->layout() && layoutHolds(p->layout(), w);
}

// Pop-up menus are windows of their own: no font reaches them by propagation, so the zoom sets
// the font of their class, grown or shrunk by as many points as the zoom font differs from the
// design font.
void zoomPopupMenus(const TZoomInfo& info) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    // The list of a box one cannot type in is drawn as a menu: while the box has the
    // application's font, the list takes the font the desktop gives such lists (smaller on some
    // screens), not the box's. It is the box's.
    if (!g_comboItemFontBefore) g_comboItemFontBefore = QApplication::font("QComboMenuItem");
    QApplication::setFont(QApplication::font(), "QComboMenuItem");
    if (!info.OrigFont100.Font) return;
    if (!g_menuFontBefore) g_menuFontBefore = QApplication::font("QMenu");
    QFont menus = *g_menuFontBefore;
    const int32_t delta = getZoomFontSize(info) - fontSizeOf(*info.OrigFont100.Font);
    menus.setPointSize(clampFormFontSize(fontSizeOf(menus) + delta));
    QApplication::setFont(menus, "QMenu");
    // The menus already made take it too (a class font reaches only the menus made later).
    for (QWidget* w : QApplication::allWidgets())
        if (qobject_cast<QMenu*>(w)) {
            QEvent changed(QEvent::ApplicationFontChange);
            QCoreApplication::sendEvent(w, &changed);
        }
}

// The work area of the screen a window stands on.
QRect workAreaOf(const QWidget* form) {
    const QScreen* s = form->screen();
    return s ? s->availableGeometry() : QRect();
}

void setPointSize(QWidget* w, int32_t size) {
    QFont f = w->font();
    if (fontSizeOf(f) == size && w->testAttribute(Qt::WA_SetFont)) return;
    f.setPointSize(size);
    w->setFont(f);
}

const char* const kFontHandedOn = "clavoraZoomFontHandedOn";

// A widget with a style sheet of its own, and every widget inside one, keeps the font it had
// when the sheet came: Qt hands a parent's new font on to it no more. The zoom hands it on as
// propagation would, the size of the parent's font (a font the program gave it itself stays).
void handOnFontSizes(QWidget* parent) {
    for (QObject* o : parent->children()) {
        auto* c = qobject_cast<QWidget*>(o);
        if (!c || c->isWindow()) continue;
        if (const ZoomUnit::TComponentInfo* info = findComponentInfo(c); info && info->ZoomMode == 4) continue;
        if (c->testAttribute(Qt::WA_StyleSheet) &&
            (!c->testAttribute(Qt::WA_SetFont) || c->property(kFontHandedOn).toBool())) {
            const int32_t size = fontSizeOf(parent->font());
            if (fontSizeOf(c->font()) != size) {
                QFont f = c->font();
                f.setPointSize(size);
                c->setFont(f);
                c->setProperty(kFontHandedOn, true);
            }
        }
        handOnFontSizes(c);
    }
}

} // namespace

int32_t roundHalfEven(double value) {
    const int prev = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(value);
    std::fesetround(prev);
    return static_cast<int32_t>(r);
}

QRect zoomRect(const QRect& orig, double xf, double yf) {
    const int l = roundHalfEven(orig.left() * xf);
    const int t = roundHalfEven(orig.top() * yf);
    const int r = roundHalfEven((orig.left() + orig.width()) * xf);
    const int b = roundHalfEven((orig.top() + orig.height()) * yf);
    return QRect(l, t, r - l, b - t);
}

QRect unzoomRect(const QRect& zoomed, double xf, double yf) {
    if (xf == 0 || yf == 0) return zoomed;
    return zoomRect(zoomed, 1.0 / xf, 1.0 / yf);
}

int32_t clampFormFontSize(int32_t size) {
    if (size < 1) size = 10;
    return std::clamp(size, 6, 36);
}

void TFontMetrics::measure(const QFont& font) {
    Font = std::make_unique<QFont>(font);
    const QFontMetrics fm(font);
    CharWidth = fm.horizontalAdvance(kSample);
    CharHeight = fm.height();
}

void TZoomInfo::setZoomFont(const QFont& font) {
    ZoomFont.measure(font);
    if (OrigFont100.CharWidth != 0) XFactor = double(ZoomFont.CharWidth) / OrigFont100.CharWidth;
    if (OrigFont100.CharHeight != 0) YFactor = double(ZoomFont.CharHeight) / OrigFont100.CharHeight;
}

int32_t getZoomFontSize(const TZoomInfo& info) {
    if (info.ZoomFont.Font) return fontSizeOf(*info.ZoomFont.Font);
    if (info.OrigFont100.Font) return fontSizeOf(*info.OrigFont100.Font);
    return 10;
}

// ---------------------------------------------------------------------------------------------

namespace ZoomUnit {

TComponentInfo::TComponentInfo(QWidget* component) : Component(component) {
    FreeWithComponent = true;
    IsForm = component->isWindow();
    IsGrid = qobject_cast<QTableView*>(component) != nullptr;
    IsComboBox = qobject_cast<QComboBox*>(component) != nullptr;
    IsListBox = qobject_cast<QListView*>(component) != nullptr && !IsGrid;
    IsEdit = qobject_cast<QLineEdit*>(component) != nullptr;
    OrigBounds = component->geometry();
    HasOrigBounds = true;
    if (component->testAttribute(Qt::WA_SetFont)) {
        const int32_t s = fontSizeOf(component->font());
        OrigFontSize = s == 10 ? 0 : s;
    }
    gComponentMap().setAttachment(component, kZoomAttachmentId, this);
}

TComponentInfo::~TComponentInfo() {
    FormZoomer.reset();
    if (Mount) Mount->removeAttachment(kZoomAttachmentId);
}

bool TComponentInfo::zoomComponent() {
    TZoomEnvironment& env = gZoomer();
    if (ZoomStamp == env.m_generation) return true;
    if (ZoomMode == 0) ZoomMode = 1;
    TFormZoomer* z = env.getFormZoomer(Component);
    if (!z) return false;
    if (IsGrid) {
        auto* g = static_cast<QTableView*>(Component);
        g->verticalHeader()->setDefaultSectionSize(roundHalfEven(22 * z->YFactor));
        if (z->PrevXFactor != 0) scaleGridColumnWidths(g, z->XFactor / z->PrevXFactor);
    }
    if (OrigFontSize >= 1)
        setPointSize(Component, OrigFontSize + z->FontSizeDelta);
    else if (Component->testAttribute(Qt::WA_SetFont) && !FormZoomer)
        setPointSize(Component, getZoomFontSize(z->ZoomInfo));
    if (HasOrigBounds && ZoomMode == 1 && !placedByLayout(Component)) {
        const QRect r = zoomRect(OrigBounds, z->XFactor, z->YFactor);
        if (IsForm) {
            // A window's place on the screen is no design measure: it grows where it stands, kept
            // in the work area; one not yet shown keeps its first placing (over its owner) to Qt.
            Component->resize(r.size());
            if (Component->isVisible() || Component->testAttribute(Qt::WA_Moved))
                keepFormInWorkArea(Component);
            else
                Component->resize(keepRectInWorkArea(Component->geometry(), workAreaOf(Component)).size());
        } else if (IsComboBox || IsEdit) {
            Component->setGeometry(r.x(), r.y(), r.width(), Component->height());
        } else {
            Component->setGeometry(r);
        }
    }
    ZoomStamp = env.m_generation;
    return true;
}

} // namespace ZoomUnit

// ---------------------------------------------------------------------------------------------

TFormZoomer::TFormZoomer(ZoomUnit::TComponentInfo* formInfo, TZoomEnvironment* env)
    : Env(env), FormOrFrame(formInfo->Component), FormInfo(formInfo) {
    ZoomInfo.OrigFont100.measure(FormOrFrame->font());
}

void TFormZoomer::storeOrigBoundsAll(bool withChildren, bool divideByZoom) {
    Env->storeOrigBounds(FormOrFrame, divideByZoom);
    if (!withChildren) return;
    for (QWidget* c : zoomChildren(FormOrFrame))
        if (findComponentInfo(c)) Env->storeOrigBounds(c, divideByZoom);
}

void TFormZoomer::registerChildren() {
    ChildrenRegistered = true;
    for (QWidget* c : zoomChildren(FormOrFrame)) {
        if (isContainer(c)) {
            ZoomUnit::TComponentInfo* info = getOrCreateComponentInfo(c);
            if (!info->FormZoomer) info->FormZoomer = std::make_unique<TFormZoomer>(info, Env);
            if (info->ZoomMode == 0) info->ZoomMode = 1;
            info->FormZoomer->registerChildren();
        } else {
            getOrCreateComponentInfo(c);
        }
    }
}

void TFormZoomer::zoomControl(QWidget* control) {
    getOrCreateComponentInfo(control)->zoomComponent();
}

void TFormZoomer::_zoomForm(QFont& font) {
    if (ZoomInfo.OrigFont100.CharWidth == 0) {
        internalMessage(QStringLiteral("_zoomForm() OrigFont100.CharWidth == 0"));
        return;
    }
    if (!FormOrFrame) {
        internalMessage(QStringLiteral("_zoomForm() self.FormOrFrame == nil"));
        return;
    }
    if (findComponentInfo(FormOrFrame) != FormInfo) {
        internalMessage(QStringLiteral("_zoomForm() findComponentInfo(f) == nil"));
        return;
    }
    if (ZoomStamp == Env->m_generation) return;
    ZoomStamp = Env->m_generation;
    const int32_t mode = FormInfo->ZoomMode;
    if (mode == 4) return;
    if (!ChildrenRegistered) registerChildren();
    font.setPointSize(clampFormFontSize(fontSizeOf(font)));
    PrevXFactor = XFactor;
    PrevYFactor = YFactor;
    ZoomInfo.setZoomFont(font);
    XFactor = ZoomInfo.XFactor;
    YFactor = ZoomInfo.YFactor;
    FontSizeDelta = getZoomFontSize(ZoomInfo) - fontSizeOf(*ZoomInfo.OrigFont100.Font);
    // The form's own font; its children follow it by propagation.
    if (FormInfo->OrigFontSize >= 1)
        setPointSize(FormOrFrame, FormInfo->OrigFontSize + FontSizeDelta);
    else
        setPointSize(FormOrFrame, fontSizeOf(font));
    measureFontMetrics(font);
    if (mode != 3) {
        for (QWidget* c : zoomChildren(FormOrFrame)) {
            if (isContainer(c))
                zoomForm(c, 1, {}, &font);
            else
                zoomControl(c);
        }
        FormInfo->zoomComponent();
    }
    // A form that is not placed by the zoom (every mode but 1) places its controls again in its
    // own resize handling: a resize event of the same size runs it, before the after-zoom handler.
    if (mode != 1) {
        QResizeEvent again(FormOrFrame->size(), FormOrFrame->size());
        QCoreApplication::sendEvent(FormOrFrame, &again);
    }
    if (OnAfterZoom) OnAfterZoom(this);
}

// ---------------------------------------------------------------------------------------------

void TZoomEnvironment::initFromForm(QWidget* form) {
    if (!form) return;
    MainForm = form;
    ZoomInfo.OrigFont100.measure(form->font());
    const QScreen* s = form->screen();
    ScreenScale = s ? s->logicalDotsPerInch() / 96.0 : 1.0;
}

void TZoomEnvironment::setZoomFontSize(int32_t size, bool redraw) {
    if (m_nesting > 0 || size < 6 || size > 100) return;
    if (!ZoomInfo.OrigFont100.Font) {
        internalMessage(QStringLiteral("ZoomInfo.OrigFont100.Font == NIL"));
        return;
    }
    if (!ZoomInfo.ZoomFont.Font) ZoomInfo.ZoomFont.Font = std::make_unique<QFont>(*ZoomInfo.OrigFont100.Font);
    QFont f = *ZoomInfo.ZoomFont.Font;
    f.setPointSize(size);
    zoomAllForms(f, redraw);
}

void TZoomEnvironment::changeZoomFontSize(int32_t delta, bool redraw) {
    if (m_nesting > 0) return;
    setZoomFontSize(getZoomFontSize(ZoomInfo) + delta, redraw);
}

void TZoomEnvironment::zoomAllForms(QFont& font, bool redraw) {
    if (m_nesting > 0) return;
    ++m_nesting;
    ZoomInfo.setZoomFont(font);
    MsgDlgUnit::SetZoomFactorX(ZoomInfo.XFactor);
    measureFontMetrics(font);
    ++m_generation;
    // The forms zoom with the size clamped; zoomX/zoomY keep the factors measured above.
    font.setPointSize(clampFormFontSize(fontSizeOf(font)));
    *ZoomInfo.ZoomFont.Font = font;
    std::optional<TRedrawLock> lock;
    if (redraw) lock.emplace(MainForm.data(), true);
    QList<QPointer<QWidget>> forms;
    for (TComponentAttachment* a : gComponentMap().listAttachments(kZoomAttachmentId)) {
        auto* info = dynamic_cast<ZoomUnit::TComponentInfo*>(a);
        if (info && info->FormZoomer) forms.append(info->Component);
    }
    for (const QPointer<QWidget>& w : forms) {
        if (!w) continue;
        ZoomUnit::TComponentInfo* info = findComponentInfo(w);
        if (info && info->FormZoomer) {
            QFont f = font;
            info->FormZoomer->_zoomForm(f);
        }
    }
    zoomPopupMenus(ZoomInfo);
    for (const QPointer<QWidget>& w : forms)
        if (const ZoomUnit::TComponentInfo* info = w ? findComponentInfo(w) : nullptr;
            info && w->isWindow() && info->ZoomMode != 4)
            handOnFontSizes(w);
    lock.reset();
    --m_nesting;
}

TFormZoomer* TZoomEnvironment::getFormZoomer(const QWidget* component) const {
    if (!component) return nullptr;
    if (!findComponentInfo(component)) return nullptr;
    for (const QWidget* w = component; w; w = w->parentWidget()) {
        ZoomUnit::TComponentInfo* info = findComponentInfo(w);
        if (info && info->FormZoomer) return info->FormZoomer.get();
    }
    return nullptr;
}

void TZoomEnvironment::storeOrigBounds(QWidget* control, bool divideByZoom) {
    if (!control) return;
    ZoomUnit::TComponentInfo* info = getOrCreateComponentInfo(control);
    QRect r = control->geometry();
    if (divideByZoom) {
        TFormZoomer* z = getFormZoomer(control);
        if (z && z->XFactor != 1.0) r = unzoomRect(r, z->XFactor, z->YFactor);
    }
    info->OrigBounds = r;
    info->HasOrigBounds = true;
}

TZoomEnvironment& gZoomer() {
    if (!g_env) g_env = new TZoomEnvironment; // lives for the whole run
    return *g_env;
}

void resetZoomEnvironment() {
    delete g_env;
    g_env = nullptr;
    if (g_menuFontBefore && qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setFont(*g_menuFontBefore, "QMenu");
    g_menuFontBefore.reset();
    if (g_comboItemFontBefore && qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setFont(*g_comboItemFontBefore, "QComboMenuItem");
    g_comboItemFontBefore.reset();
}

// ---------------------------------------------------------------------------------------------

ZoomUnit::TComponentInfo* findComponentInfo(const QObject* component) {
    return dynamic_cast<ZoomUnit::TComponentInfo*>(
        gComponentMap().getAttachment(component, kZoomAttachmentId));
}

ZoomUnit::TComponentInfo* getOrCreateComponentInfo(QWidget* component) {
    if (!component) return nullptr;
    if (ZoomUnit::TComponentInfo* info = findComponentInfo(component)) return info;
    return new ZoomUnit::TComponentInfo(component); // owned by the attachment map
}

TFormZoomer* zoomForm(QWidget* form, int32_t mode, TAfterZoom onAfterZoom, QFont* font) {
    if (!form) return nullptr;
    TZoomEnvironment& env = gZoomer();
    ZoomUnit::TComponentInfo* info = getOrCreateComponentInfo(form);
    if (!info->FormZoomer) info->FormZoomer = std::make_unique<TFormZoomer>(info, &env);
    if (info->ZoomMode == 0 || (info->ZoomMode == 1 && mode >= 2)) info->ZoomMode = mode;
    if (onAfterZoom) info->FormZoomer->OnAfterZoom = std::move(onAfterZoom);
    TFormZoomer* z = info->FormZoomer.get();
    if (font) {
        z->_zoomForm(*font);
    } else if (env.ZoomInfo.ZoomFont.Font) {
        QFont f = *env.ZoomInfo.ZoomFont.Font;
        z->_zoomForm(f);
    }
    return z;
}

void setZoomMode(QWidget* component, int32_t mode) {
    if (!component) return;
    getOrCreateComponentInfo(component)->ZoomMode = mode;
    // An excluded widget keeps its font even where it follows its parent's.
    if (mode == 4 && isContainer(component) && !component->testAttribute(Qt::WA_SetFont))
        component->setFont(component->font());
}

int32_t zoomX(int32_t value) {
    return roundHalfEven(value * gZoomer().ZoomInfo.XFactor);
}
int32_t zoomY(int32_t value) {
    return roundHalfEven(value * gZoomer().ZoomInfo.YFactor);
}

void fitZoomToHeight(int32_t height) {
    TZoomEnvironment& env = gZoomer();
    if (height < 400 || !env.MainForm || !env.MainForm->screen()) return;
    const int h = std::min(height, 700) + 40;
    while (getZoomFontSize(env.ZoomInfo) > 6 &&
           zoomY(h) >= env.MainForm->screen()->availableGeometry().height()) {
        const int32_t before = getZoomFontSize(env.ZoomInfo);
        processMessagesCounted();
        env.changeZoomFontSize(-2, true);
        if (getZoomFontSize(env.ZoomInfo) == before || !env.MainForm) break;
    }
}

void restoreZoomWhenGone(QObject* window, int32_t size) {
    TZoomEnvironment& env = gZoomer();
    if (!window || !env.MainForm || getZoomFontSize(env.ZoomInfo) == size) return;
    QObject::connect(window, &QObject::destroyed, env.MainForm.data(), [main = env.MainForm, size] {
        // Queued: the window is half gone now, and a zoom runs over every registered window.
        QMetaObject::invokeMethod(
            main.data(),
            [main, size] {
                if (main && main == gZoomer().MainForm) gZoomer().setZoomFontSize(size, true);
            },
            Qt::QueuedConnection);
    });
}

TFittedZoom::TFittedZoom(int32_t height) : m_userZoom(getZoomFontSize(gZoomer().ZoomInfo)) {
    fitZoomToHeight(height);
}

TFittedZoom::~TFittedZoom() {
    TZoomEnvironment& env = gZoomer();
    if (!m_handed && env.MainForm && getZoomFontSize(env.ZoomInfo) != m_userZoom)
        env.setZoomFontSize(m_userZoom, true);
}

void TFittedZoom::handTo(QObject* window) {
    if (!window) return;
    restoreZoomWhenGone(window, m_userZoom);
    m_handed = true;
}

void scaleGridColumnWidths(QTableView* grid, double factor) {
    if (!grid || factor <= 0 || factor == 1.0) return;
    QHeaderView* h = grid->horizontalHeader();
    for (int c = 0; c < h->count(); ++c) h->resizeSection(c, roundHalfEven(h->sectionSize(c) * factor));
}

void storeOrigBounds(QWidget* control, bool divideByZoom) {
    gZoomer().storeOrigBounds(control, divideByZoom);
}

TRedrawLock::TRedrawLock(QWidget* control, bool invalidate) : m_control(control), m_invalidate(invalidate) {
    if (!control || !control->updatesEnabled()) return;
    control->setUpdatesEnabled(false);
    m_locked = true;
}

TRedrawLock::~TRedrawLock() {
    if (!m_locked || !m_control) return;
    m_control->setUpdatesEnabled(true);
    if (m_invalidate) m_control->update();
}

namespace {
const platform::GlobalResetRegistrar g_reset("shell.ZoomUnit", [] { resetZoomEnvironment(); });
} // namespace

} // namespace clavora
