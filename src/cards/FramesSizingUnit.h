#pragma once
// Proportional sizing of a frame's controls: each control added to a frame's sizing record
// keeps its base size and grows by a percentage of what the frame grew since it was created;
// it may stay below or right of another control at the gap it had when anchored. A pass
// applies every entry once, an anchor's entry first.
//
//     FrameSizingRec sizing;            // base size: the frame's size at creation
//     sizing.baseWidth = width(); sizing.baseHeight = height();
//     ComponentSizingRec* e = addSizedControl(sizing, editPanel);
//     e->widthPercent = 100; e->heightPercent = 100;
//     keepRightOf(sizing, e, listing);
//     resizeFrame(sizing, newWidth, newHeight, false);
#include <QPointer>
#include <QWidget>
#include <memory>
#include <cstdint>
#include <vector>

namespace clavora {

struct ComponentSizingRec {
    QPointer<QWidget> control;
    int32_t baseWidth = 0;
    int32_t baseHeight = 0;
    QPointer<QWidget> below; // stays below this control ...
    int32_t belowGap = 0;    // ... at this gap
    QPointer<QWidget> rightOf;
    int32_t rightGap = 0;
    int32_t widthPercent = 0; // 0: keep
    int32_t heightPercent = 0;
    bool done = false; // applied in the running pass
};

struct FrameSizingRec {
    int32_t baseWidth = 0;
    int32_t baseHeight = 0;
    int32_t currentWidth = 0;
    int32_t currentHeight = 0;
    int32_t widthDiff = 0;
    int32_t heightDiff = 0;
    std::vector<std::unique_ptr<ComponentSizingRec>> entries;
};

// The control's entry, appended with its present size as base when it has none; null for a
// null control. The caller sets the percentages in it.
ComponentSizingRec* addSizedControl(FrameSizingRec& rec, QWidget* control);
// The entry of the control, null when it has none.
ComponentSizingRec* findSizedControl(FrameSizingRec& rec, const QWidget* control);
// Anchors the entry's control below / right of other at the present gap.
void keepBelow(ComponentSizingRec* entry, QWidget* other);
void keepRightOf(ComponentSizingRec* entry, QWidget* other);
// Applies every entry for the new frame size; unless forced nothing happens when the size is
// unchanged.
void resizeFrame(FrameSizingRec& rec, int32_t newWidth, int32_t newHeight, bool force);

} // namespace clavora
