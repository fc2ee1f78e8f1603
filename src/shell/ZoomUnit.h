#pragma once
// The zoom of every window: one zoom font size (10 unzoomed). When it changes, every
// registered form and frame compares the width and height of the sample text "X," in the zoom
// font with its design font and rescales what code placed by those two factors: the bounds of
// controls outside layouts, fonts (through font propagation), grid rows and columns. Each
// control keeps its unzoomed bounds, so zooming back gives exactly the design geometry.
//
// Modes of a widget: 1 bounds and font; 2 font only (bounds untouched, the form's resize
// handler runs); 3 only the form's own font follows (children and bounds untouched);
// 4 excluded (the form with everything on it keeps its size and font).
#include "shell/ComponentAttachmentUnit.h"

#include <QFont>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

class QTableView;

namespace clavora {

// The id under which the zoom keeps its info on a widget.
constexpr int32_t kZoomAttachmentId = -200;

// Rounds to the nearest integer, halves to even.
int32_t roundHalfEven(double value);
// The unzoomed rectangle scaled: left and right by xf, top and bottom by yf, each rounded.
QRect zoomRect(const QRect& orig, double xf, double yf);
// Divides a zoomed rectangle back (the inverse of zoomRect).
QRect unzoomRect(const QRect& zoomed, double xf, double yf);
// The font size a form is zoomed with: below 1 → 10, then kept within 6..36.
int32_t clampFormFontSize(int32_t size);

struct TFontMetrics {
    std::unique_ptr<QFont> Font;
    int32_t CharWidth = 9;
    int32_t CharHeight = 16;
    void measure(const QFont& font);
};

struct TZoomInfo {
    TFontMetrics OrigFont100;
    TFontMetrics ZoomFont;
    double XFactor = 1.0;
    double YFactor = 1.0;
    void setZoomFont(const QFont& font);
};

// The size of the zoom font, else of the design font, else 10.
int32_t getZoomFontSize(const TZoomInfo& info);

class TZoomEnvironment;
class TFormZoomer;

namespace ZoomUnit {
// The zoom state of one widget, attached to it and freed with it.
class TComponentInfo final : public TComponentAttachment {
public:
    explicit TComponentInfo(QWidget* component);
    ~TComponentInfo() override;
    bool zoomComponent();

    QWidget* Component;
    std::unique_ptr<TFormZoomer> FormZoomer;
    uint16_t ZoomStamp = 0;
    bool IsForm = false, IsGrid = false, IsComboBox = false, IsListBox = false, IsEdit = false;
    int32_t ZoomMode = 0;
    bool HasOrigBounds = false;
    int32_t OrigFontSize = 0;
    QRect OrigBounds;
};
} // namespace ZoomUnit

using TAfterZoom = std::function<void(TFormZoomer*)>;

class TFormZoomer {
public:
    TFormZoomer(ZoomUnit::TComponentInfo* formInfo, TZoomEnvironment* env);
    void storeOrigBoundsAll(bool withChildren, bool divideByZoom);
    void _zoomForm(QFont& font);
    void registerChildren();
    void zoomControl(QWidget* control);

    TZoomEnvironment* Env;
    QWidget* FormOrFrame;
    ZoomUnit::TComponentInfo* FormInfo;
    double PrevXFactor = 1.0, PrevYFactor = 1.0;
    double XFactor = 1.0, YFactor = 1.0;
    int32_t FontSizeDelta = 0;
    uint16_t ZoomStamp = 0;
    bool ChildrenRegistered = false;
    TZoomInfo ZoomInfo;
    TAfterZoom OnAfterZoom;
};

class TZoomEnvironment {
public:
    void initFromForm(QWidget* form);
    void setZoomFontSize(int32_t size, bool redraw);
    void changeZoomFontSize(int32_t delta, bool redraw);
    void zoomAllForms(QFont& font, bool redraw);
    TFormZoomer* getFormZoomer(const QWidget* component) const;
    void storeOrigBounds(QWidget* control, bool divideByZoom);
    bool zoomRunning() const { return m_nesting > 0; }
    uint16_t generation() const { return m_generation; }

    TZoomInfo ZoomInfo;
    double ScreenScale = 1.0;
    int32_t DefaultFontSize = 10;
    QPointer<QWidget> MainForm;

private:
    friend class TFormZoomer;
    friend class ZoomUnit::TComponentInfo;
    uint16_t m_generation = 0;
    int m_nesting = 0;
};

TZoomEnvironment& gZoomer();
// Puts the environment back to its start (tests).
void resetZoomEnvironment();

// Registers the widget (and zooms it when a zoom font exists); its zoomer.
TFormZoomer* zoomForm(QWidget* form, int32_t mode = 1, TAfterZoom onAfterZoom = {}, QFont* font = nullptr);
void setZoomMode(QWidget* component, int32_t mode);
int32_t zoomX(int32_t value);
int32_t zoomY(int32_t value);
void fitZoomToHeight(int32_t height);
// The zoom a dialog lowered to fit the screen is the dialog's alone: when the window is gone,
// the zoom font size goes back to size (the user's zoom before the fit), unless it is still
// that size. The step runs once the window is deleted, from the event loop.
void restoreZoomWhenGone(QObject* window, int32_t size);
// fitZoomToHeight for a dialog, with the user's zoom given back on every way out: by the
// dialog's window once it is handed over (restoreZoomWhenGone), else when the guard ends.
class TFittedZoom {
public:
    explicit TFittedZoom(int32_t height);
    ~TFittedZoom();
    TFittedZoom(const TFittedZoom&) = delete;
    TFittedZoom& operator=(const TFittedZoom&) = delete;
    // The window made for the dialog now holds the lowered zoom until it is gone.
    void handTo(QObject* window);
    int32_t userZoom() const { return m_userZoom; }

private:
    int32_t m_userZoom;
    bool m_handed = false;
};
void scaleGridColumnWidths(QTableView* grid, double factor);
ZoomUnit::TComponentInfo* findComponentInfo(const QObject* component);
ZoomUnit::TComponentInfo* getOrCreateComponentInfo(QWidget* component);
// Stores the current bounds as the widget's unzoomed bounds (divided by its form's factors).
void storeOrigBounds(QWidget* control, bool divideByZoom = true);

// Holds the painting of a widget and its children for its scope, so that a zoom or a rebuild
// shows in one step; at its end the widget paints again (repainted when invalidate is set). A
// lock taken while an outer one holds leaves it in force; a widget deleted meanwhile is fine.
class TRedrawLock {
public:
    explicit TRedrawLock(QWidget* control, bool invalidate = true);
    ~TRedrawLock();
    TRedrawLock(const TRedrawLock&) = delete;
    TRedrawLock& operator=(const TRedrawLock&) = delete;
    bool locked() const { return m_locked; }

private:
    QPointer<QWidget> m_control;
    bool m_invalidate;
    bool m_locked = false;
};

} // namespace clavora
