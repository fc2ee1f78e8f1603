// Proportional sizing of frames.
#include "cards/FramesSizingUnit.h"

#include <QWidget>

namespace clavora {

namespace {
// Sizes and places a frame's controls by percentages and anchors. Controls are entered with the
// size they have at that moment, may then be anchored to neighbours, and resizeFrame runs a pass
// over the entries for a new frame size. An entry settles its anchor's entry before it places
// itself, so entries may be added in any order. Sizes are computed from the stored base, not from
// the last size, so rounding does not add up over passes.
void applySizingEntry(FrameSizingRec& rec, ComponentSizingRec& e);

// An anchor without an entry of its own is used where it stands.
void applyAnchor(FrameSizingRec& rec, QWidget* anchor) {
    if (ComponentSizingRec* other = findSizedControl(rec, anchor)) applySizingEntry(rec, *other);
}

void applySizingEntry(FrameSizingRec& rec, ComponentSizingRec& e) {
    if (e.done || !e.control) return;
    e.done = true; // set first: anchors that point back at each other end here
    QWidget* c = e.control;
    if (e.below) {
        applyAnchor(rec, e.below);
        c->move(c->x(), e.below->y() + e.below->height() + e.belowGap);
    }
    if (e.rightOf) {
        applyAnchor(rec, e.rightOf);
        c->move(e.rightOf->x() + e.rightOf->width() + e.rightGap, c->y());
    }
    int w = c->width();
    int h = c->height();
    // Integer division truncates toward zero, also for a frame smaller than its base.
    if (e.widthPercent > 0) w = e.baseWidth + (rec.widthDiff * e.widthPercent) / 100;
    // With a base of 200, a heightDiff of -75 and 50 percent the term is -3750 / 100 = -37, which
    // gives 163.
    if (e.heightPercent > 0) h = e.baseHeight + (rec.heightDiff * e.heightPercent) / 100;
    if (w != c->width() || h != c->height()) c->resize(std::max(w, 0), std::max(h, 0));
}
} // namespace

ComponentSizingRec* findSizedControl(FrameSizingRec& rec, const QWidget* control) {
    if (!control) return nullptr;
    for (auto& e : rec.entries)
        if (e->control == control) return e.get();
    return nullptr;
}

ComponentSizingRec* addSizedControl(FrameSizingRec& rec, QWidget* control) {
    if (!control) return nullptr;
    if (ComponentSizingRec* e = findSizedControl(rec, control)) return e;
    auto e = std::make_unique<ComponentSizingRec>();
    e->control = control;
    e->baseWidth = control->width();
    e->baseHeight = control->height();
    // The records are held by pointer, so one handed out earlier stays valid when the vector
    // grows.
    rec.entries.push_back(std::move(e));
    return rec.entries.back().get();
}

void keepBelow(ComponentSizingRec* entry, QWidget* other) {
    if (!entry || !entry->control || !other) return;
    entry->below = other;
    entry->belowGap = entry->control->y() - (other->y() + other->height());
}

void keepRightOf(ComponentSizingRec* entry, QWidget* other) {
    if (!entry || !entry->control || !other) return;
    entry->rightOf = other;
    entry->rightGap = entry->control->x() - (other->x() + other->width());
}

void resizeFrame(FrameSizingRec& rec, int32_t newWidth, int32_t newHeight, bool force) {
    if (!force && newWidth == rec.currentWidth && newHeight == rec.currentHeight) return;
    rec.currentWidth = newWidth;
    rec.currentHeight = newHeight;
    rec.widthDiff = newWidth - rec.baseWidth;
    rec.heightDiff = newHeight - rec.baseHeight;
    // All flags are cleared before the first entry is applied, because an entry may reach a later
    // one through its anchor.
    for (auto& e : rec.entries) e->done = false;
    for (auto& e : rec.entries) applySizingEntry(rec, *e);
}

} // namespace clavora
