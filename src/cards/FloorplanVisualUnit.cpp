// The shown plan's picture cache and geometry.
#include "cards/FloorplanVisualUnit.h"

#include "cards/PictureHelpersUnit.h"

#include <algorithm>

namespace clavora {

namespace {
// Zoom 0 and zoom 100 both mean full size; mapping 0 to 100 lets either value find the same cached
// view.
uint16_t keyZoom(uint16_t zoom) {
    return zoom == 0 ? 100 : zoom;
}

// The picture turned a quarter clockwise (90), half (180) or a quarter counter-clockwise (270);
// a null picture for any other rotation. Pixels are moved in tiles, so that a large plan turns
// in a few memory passes.
QImage turned(const QImage& source, int rotation) {
    // The null result for rotation 0 is relied on: deriveViewBitmap and buildViewBitmap take it to
    // mean that the picture they already have can stay as it is.
    if (rotation != 90 && rotation != 180 && rotation != 270) return {};
    // The loops below copy whole QRgb values, so the pixels must be 32 bits wide.
    const QImage picture = source.format() == QImage::Format_ARGB32 ? source : source.convertToFormat(QImage::Format_ARGB32);
    const int w = picture.width(), h = picture.height();
    if (rotation == 180) return picture.mirrored(true, true);
    QImage out(h, w, QImage::Format_ARGB32);
    if (out.isNull()) return {};
    constexpr int kTile = 64;
    const auto* src = reinterpret_cast<const QRgb*>(picture.constBits());
    // Strides are counted in pixels, not bytes, because the pointers step over QRgb values of four
    // bytes.
    const qsizetype srcStride = picture.bytesPerLine() / 4;
    auto* dst = reinterpret_cast<QRgb*>(out.bits());
    const qsizetype dstStride = out.bytesPerLine() / 4;
    for (int ty = 0; ty < h; ty += kTile) {
        for (int tx = 0; tx < w; tx += kTile) {
            const int yEnd = std::min(h, ty + kTile), xEnd = std::min(w, tx + kTile);
            for (int y = ty; y < yEnd; ++y) {
                const QRgb* row = src + y * srcStride;
                for (int x = tx; x < xEnd; ++x) {
                    // Clockwise: (x, y) goes to (h - 1 - y, x); counter-clockwise to (y, w - 1 - x).
                    if (rotation == 90)
                        dst[x * dstStride + (h - 1 - y)] = row[x];
                    else
                        dst[(w - 1 - x) * dstStride + y] = row[x];
                }
            }
        }
    }
    return out;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Picture views

bool TPictureViews::loadFromFile(const QString& fileName) {
    if (fileName.isEmpty()) return false;
    const QImage picture = loadPicture(fileName);
    if (picture.isNull()) return false;
    return loadFromImage(picture, fileName);
}

// A null picture leaves the loaded plan and its cache untouched. Otherwise all cached views go,
// and with them every TPictureView pointer handed out earlier. The new picture enters the emptied
// list first, which is what makes it the source for sourceView.
bool TPictureViews::loadFromImage(const QImage& picture, const QString& name) {
    if (picture.isNull()) return false;
    auto view = std::make_unique<TPictureView>();
    view->bitmap = picture.format() == QImage::Format_ARGB32 ? picture : picture.convertToFormat(QImage::Format_ARGB32);
    view->key = TViewKey{0, 100, 0};
    m_views.clear();
    m_width = picture.width();
    m_height = picture.height();
    m_fileName = name;
    m_views.push_back(std::move(view));
    return true;
}

const TPictureView* TPictureViews::sourceView() const {
    return m_views.empty() ? nullptr : m_views.front().get();
}

const TPictureView* TPictureViews::findView(TViewKey key) const {
    key.zoom = keyZoom(key.zoom);
    for (const auto& v : m_views)
        if (v->key == key) return v.get();
    return nullptr;
}

// Resampling comes before turning. A null result means that neither step applied, as for zoom 100
// and rotation 0, and makeView then copies the source. At zoom 50 and rotation 0, turned gives
// null, so the resampled picture is returned.
QImage deriveViewBitmap(const QImage& bitmap, TViewKey key) {
    if (bitmap.isNull()) return {};
    const bool resample = key.zoom != 0 && key.zoom != 100;
    const QImage r = resample ? resamplePercent(bitmap, key.zoom) : bitmap;
    const QImage t = turned(r, key.rotation);
    if (!t.isNull()) return t;
    return resample ? r : QImage();
}

// Adds a view without looking for an equal key, so findOrMakeView has to search first. The result
// never carries symbols, whatever the key asked for. Each view has its own allocation, so pointers
// returned earlier stay valid while the list grows.
const TPictureView* TPictureViews::makeView(TViewKey key) {
    const TPictureView* source = sourceView();
    if (!source || source->bitmap.isNull()) return nullptr;
    key.zoom = keyZoom(key.zoom);
    key.withSymbols = 0;
    auto view = std::make_unique<TPictureView>();
    view->key = key;
    view->bitmap = deriveViewBitmap(source->bitmap, key);
    // A duplicate, never the source's own pixels: the caller may draw on it.
    if (view->bitmap.isNull()) view->bitmap = source->bitmap.copy();
    m_views.push_back(std::move(view));
    return m_views.back().get();
}

const TPictureView* TPictureViews::findOrMakeView(TViewKey key) {
    if (const TPictureView* v = findView(key)) return v;
    return makeView(key);
}

const TPictureView* TPictureViews::setViewBitmap(TViewKey key, QImage bitmap) {
    if (bitmap.isNull()) return nullptr;
    key.zoom = keyZoom(key.zoom);
    for (auto& v : m_views) {
        // An existing view keeps its object and only changes its pixels, so redrawing the symbols
        // again and again does not lengthen the list.
        if (v->key == key) {
            v->bitmap = std::move(bitmap);
            return v.get();
        }
    }
    auto view = std::make_unique<TPictureView>();
    view->key = key;
    view->bitmap = std::move(bitmap);
    m_views.push_back(std::move(view));
    return m_views.back().get();
}

// ---------------------------------------------------------------------------------------------
// Geometry

void TViewGeometry::turnRight() {
    // The old height is needed before the swap. In a 200 x 100 plan the point (30, 10) goes to
    // (90, 30) in a 100 x 200 one; turnLeft leads it back.
    const int32_t h = height;
    const int32_t nx = h - y, ny = x;
    x = nx;
    y = ny;
    std::swap(width, height);
    rotation += 90;
    if (rotation >= 360) rotation -= 360;
}

void TViewGeometry::turnLeft() {
    const int32_t w = width;
    const int32_t nx = y, ny = w - x;
    x = nx;
    y = ny;
    std::swap(width, height);
    rotation -= 90;
    if (rotation < 0) rotation += 360;
}

void TViewGeometry::turnBy(int d) {
    while (d >= 360) d -= 360;
    while (d <= -360) d += 360;
    // One left turn gives the same result as three right turns. Anything less than a quarter turn
    // left over after the loops is dropped.
    if (d == 270) d = -90;
    while (d <= -90) {
        turnLeft();
        d += 90;
    }
    while (d >= 90) {
        turnRight();
        d -= 90;
    }
}

void TViewGeometry::turnTo(int t) {
    while (t < 0) t += 360;
    while (t >= 360) t -= 360;
    // The difference may be negative: from 270 to 0 it is -270, which turnBy does as three left
    // turns.
    turnBy(t - rotation);
}

// The target zoom is absolute, and the factor is taken from the current one: from 200 to 50 it is
// 0.25, so x = 400 becomes 100. Each call rounds, so chained calls can add up small errors.
void TViewGeometry::scaleTo(int z) {
    if (z == 0) z = 100;
    if (zoom == 0) zoom = 100;
    if (z == zoom) return;
    const double f = static_cast<double>(z) / zoom;
    zoom = z;
    width = roundHalfEven(width * f);
    height = roundHalfEven(height * f);
    x = roundHalfEven(x * f);
    y = roundHalfEven(y * f);
}

// From 12 the steps are 25, 50, 100, 150 and 200; nextZoomOut goes down the same ladder and stays
// at 12.
int nextZoomIn(int zoom) {
    if (zoom >= 200) return zoom;
    if (zoom < 25) return 25;
    if (zoom < 50) return 50;
    return zoom + 50;
}

int nextZoomOut(int zoom) {
    if (zoom < 13) return zoom;
    if (zoom < 26) return 12;
    if (zoom <= 50) return 25;
    return zoom - 50;
}

int rotatedRight(int rotation) {
    // Any value that is not a quarter turn counts as 0, so 45 turns to 90.
    if (rotation != 90 && rotation != 180 && rotation != 270) rotation = 0;
    rotation += 90;
    return rotation == 360 ? 0 : rotation;
}

int rotatedLeft(int rotation) {
    if (rotation != 90 && rotation != 180 && rotation != 270) rotation = 0;
    return rotation == 0 ? 270 : rotation - 90;
}

// ---------------------------------------------------------------------------------------------
// The shown plan

TVisualFloorplan::TVisualFloorplan() : props(defaultFloorplanProps()) {
    viewKey = TViewKey{0, 100, 0};
}

// The plain picture at the current zoom comes from the cache unturned; symbols are drawn on a
// separate canvas, so the cached picture stays free of them and can serve the next redraw. Null
// when no picture is loaded.
const TPictureView* TVisualFloorplan::buildViewBitmap() {
    const TPictureView* base = views.findOrMakeView(TViewKey{0, viewKey.zoom, 0});
    if (!base) return nullptr;
    // A plan shown in black and white keeps its symbols in colour.
    QImage canvas = props.gray ? base->bitmap.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_ARGB32)
                               : base->bitmap.copy();
    drawDoorSymbols(plan, canvas, viewKey.zoom, activeSymbol, &activeCoord, editingActive ? &activeCoord : nullptr);
    // Turning after drawing lets the symbols turn with the plan, so they are drawn in unturned
    // coordinates.
    QImage result = turned(canvas, viewKey.rotation);
    if (result.isNull()) result = std::move(canvas);
    viewKey.withSymbols = 1;
    return views.setViewBitmap(viewKey, std::move(result));
}

// Turns at full size first, then scales. With a 200 x 100 plan, rotation 90 and zoom 50, (30, 10)
// becomes (90, 30) and then (45, 15).
void TVisualFloorplan::planToView(int32_t& x, int32_t& y) const {
    TViewGeometry g{views.width(), views.height(), x, y, 0, 100};
    g.turnTo(viewKey.rotation);
    g.scaleTo(viewKey.zoom);
    x = g.x;
    y = g.y;
}

void TVisualFloorplan::viewToPlan(int32_t& x, int32_t& y) const {
    // The first turn and scale run with a dummy point, only to get the size of the view, which the
    // way back needs. The real point is then put in and the steps are undone in reverse order:
    // (45, 15) in a 50 x 100 view becomes (90, 30), then (30, 10). At zoom 12 one view pixel
    // covers about eight plan points, so the result is only that exact.
    TViewGeometry g{views.width(), views.height(), 0, 0, 0, 100};
    g.turnTo(viewKey.rotation);
    g.scaleTo(viewKey.zoom);
    g.x = x;
    g.y = y;
    g.scaleTo(100);
    g.turnTo(0);
    x = g.x;
    y = g.y;
}

// Uses the same order of steps as planToView, so that size and points round alike.
QSize TVisualFloorplan::viewSize() const {
    TViewGeometry g{views.width(), views.height(), 0, 0, 0, 100};
    g.turnTo(viewKey.rotation);
    g.scaleTo(viewKey.zoom);
    return {g.width, g.height};
}

} // namespace clavora
