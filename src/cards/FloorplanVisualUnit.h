#pragma once
// The state of one shown floor plan without widgets: the loaded picture with its cache of
// zoomed and turned views, the current rotation and zoom, the selected door symbol, and the
// conversion of points between plan coordinates and the shown picture.
//
// Views are keyed by rotation (0, 90, 180, 270), zoom (percent; 0 counts as 100) and whether
// the door symbols are stamped on them. Each zoom keeps one plain resampled base view; each
// rotation and zoom one view with symbols, rebuilt on every draw from a copy of the base, so
// changing a symbol never resamples the picture. Pictures turn clockwise for 90 and
// counter-clockwise for 270, and a point turns with them.
#include "cards/FloorplanDoorsUnit.h"

#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace clavora {

struct TViewKey {
    uint16_t rotation = 0;
    uint16_t zoom = 100;
    uint8_t withSymbols = 0;
    // Equal when all three are equal (a zoom of 0 is made 100 where a key is stored).
    bool operator==(const TViewKey&) const = default;
};

struct TPictureView {
    QImage bitmap;
    TViewKey key;
};

// The views of one plan picture; the first is the source (rotation 0, zoom 100, no symbols).
class TPictureViews {
public:
    // Loads the picture; on failure the older views stay and false is answered.
    bool loadFromFile(const QString& fileName);
    // The same from a picture already in memory (tests, benchmarks).
    bool loadFromImage(const QImage& picture, const QString& name);
    const TPictureView* sourceView() const;
    const TPictureView* findView(TViewKey key) const;
    const TPictureView* makeView(TViewKey key);
    const TPictureView* findOrMakeView(TViewKey key);
    const TPictureView* setViewBitmap(TViewKey key, QImage bitmap);

    int count() const { return static_cast<int>(m_views.size()); }
    const QString& fileName() const { return m_fileName; }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    std::vector<std::unique_ptr<TPictureView>> m_views;
    QString m_fileName;
    int m_width = 0;
    int m_height = 0;
};

// The picture resampled (zoom other than 0 and 100) and turned by the key's rotation; a null
// picture when nothing would change (the caller then copies the source).
QImage deriveViewBitmap(const QImage& bitmap, TViewKey key);

// A point on a picture of a size, turned in quarter turns and scaled; the exact inverse of a
// step is the opposite step.
struct TViewGeometry {
    int32_t width = 0;
    int32_t height = 0;
    int32_t x = 0;
    int32_t y = 0;
    int rotation = 0; // 0..359
    int zoom = 100;   // percent; 0 counts as 100

    void turnRight();
    void turnLeft();
    // Whole quarter turns by d degrees (a remainder below 90 either way is ignored).
    void turnBy(int d);
    void turnTo(int t);
    // Width, height, x and y scaled by z / zoom, rounded halves to even.
    void scaleTo(int z);
};

// The zoom steps of the view: in 25 → 50 → 100 → 150 → 200 and out 200 → 150 → 100 → 50 →
// 25 → 12; the same zoom at the ends.
int nextZoomIn(int zoom);
int nextZoomOut(int zoom);
// Quarter turns of the shown rotation; anything but 90, 180 and 270 counts as 0.
int rotatedRight(int rotation);
int rotatedLeft(int rotation);

class TVisualFloorplan {
public:
    TVisualFloorplan();

    int64_t plan = 0;
    TFloorplanPropsRec props;
    TPictureViews views;
    TViewKey viewKey;
    int64_t activeSymbol = 0;
    TDoorCoord activeCoord;
    // While the symbol editor is open the active symbol is drawn from activeCoord, which then
    // holds the unsaved values.
    bool editingActive = false;

    // The current rotation and zoom's picture with the door symbols stamped; null without a
    // loaded picture.
    const TPictureView* buildViewBitmap();
    // Plan point → shown picture point, and back.
    void planToView(int32_t& x, int32_t& y) const;
    void viewToPlan(int32_t& x, int32_t& y) const;
    // The size of the shown picture at the current rotation and zoom.
    QSize viewSize() const;
};

} // namespace clavora
