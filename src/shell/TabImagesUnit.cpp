/*
 * Paints small pictograms with QPainter and hands them out as an indexed list of images. Drawing
 * goes one way: drawTabImages passes each draw function to drawn, which gives it a painter on a
 * fresh transparent image and returns the result for the list. The draw functions share the
 * helpers outlined and person, and they build a picture from back to front, so the order of their
 * calls decides what covers what. The list that drawTabImages returns is a new one; the shared
 * list is a separate object, which only its callers fill and which the registered reset empties.
 */
#include "shell/TabImagesUnit.h"

#include "platform/GlobalResets.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace clavora {

// The negative check has to come before the cast: -1 as size_t would be a huge index.
QImage TImageList::image(int index) const {
    if (index < 0 || index >= count()) return {};
    return m_images[static_cast<size_t>(index)];
}

// A null picture stored in the list also gives an empty icon, just as a bad index does.
QIcon TImageList::icon(int index) const {
    const QImage picture = image(index);
    return picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture));
}

namespace {

// Plain pictograms on a 32 × 32 canvas: a dark outline, one or two flat colours.
const QColor kLine(0x2E, 0x40, 0x57);
const QColor kWood(0xB9, 0x7A, 0x45);
const QColor kBrass(0xE0, 0xB0, 0x3C);
const QColor kSteel(0xA9, 0xB4, 0xC0);
const QColor kBlue(0x3D, 0x7E, 0xC8);
const QColor kGreen(0x4C, 0xA0, 0x5A);
const QColor kRed(0xC8, 0x4B, 0x3D);
const QColor kPaper(0xF6, 0xF3, 0xE8);

// The pen and brush stay set after the call, so the shapes that follow use them until something
// changes them. Callers rely on this when they replace just the brush.
void outlined(QPainter& p, const QColor& fill, qreal width = 1.6) {
    p.setPen(QPen(kLine, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
}

// The point is the top middle of the head. With (16, 3) and scale 1 the head spans x 11 to 21 and
// y 3 to 13, and the shoulders stand on y 27 from x 6 to 26. The line width does not scale.
void person(QPainter& p, QPointF at, qreal scale, const QColor& fill) {
    outlined(p, fill);
    p.drawEllipse(QRectF(at.x() - 5 * scale, at.y(), 10 * scale, 10 * scale));
    QPainterPath body;
    const qreal top = at.y() + 11 * scale;
    body.moveTo(at.x() - 10 * scale, top + 13 * scale);
    body.cubicTo(at.x() - 10 * scale, top, at.x() + 10 * scale, top, at.x() + 10 * scale, top + 13 * scale);
    body.closeSubpath();
    p.drawPath(body);
}

void drawLogin(QPainter& p) {
    p.setPen(QPen(kLine, 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, so this is the upper half of the ellipse. It
    // ends at y 12, where the two straight lines begin.
    p.drawArc(QRectF(10, 4, 12, 16), 0, 180 * 16);
    p.drawLine(QPointF(10, 12), QPointF(10, 15));
    p.drawLine(QPointF(22, 12), QPointF(22, 15));
    outlined(p, kBrass);
    p.drawRoundedRect(QRectF(6, 14, 20, 15), 2, 2);
    p.setBrush(kLine);
    p.drawEllipse(QRectF(14, 18, 4, 4));
    p.drawRect(QRectF(15.2, 21, 1.6, 4));
}

void drawBuilding(QPainter& p) {
    outlined(p, kPaper);
    p.drawRect(QRectF(7, 15, 18, 14));
    outlined(p, kRed);
    p.drawPolygon(QPolygonF({QPointF(3, 16), QPointF(16, 4), QPointF(29, 16)}));
    outlined(p, kWood);
    p.drawRect(QRectF(14, 20, 5, 9));
    outlined(p, kBlue, 1.2);
    p.drawRect(QRectF(9, 18, 3.5, 3.5));
    p.drawRect(QRectF(21, 18, 2.5, 3.5));
}

void drawDoor(QPainter& p) {
    outlined(p, kSteel);
    p.drawRect(QRectF(7, 2, 18, 28));
    outlined(p, kWood);
    p.drawRect(QRectF(10, 5, 12, 25));
    p.setBrush(kBrass);
    p.drawEllipse(QRectF(17.5, 16, 3, 3));
}

void drawCylinder(QPainter& p) {
    outlined(p, kBrass);
    QPainterPath profile;
    profile.addEllipse(QRectF(7, 3, 18, 18));
    profile.addRoundedRect(QRectF(11, 14, 10, 15), 2, 2);
    // Merged into one outline. Unmerged, the inner edges would be stroked, and the path's default
    // odd-even rule would leave the overlap unfilled.
    p.drawPath(profile.simplified());
    outlined(p, kSteel);
    p.drawEllipse(QRectF(11, 7, 10, 10));
    p.setBrush(kLine);
    p.drawRect(QRectF(15, 9, 2, 13));
}

void drawGroup(QPainter& p) {
    p.setPen(QPen(kLine, 2));
    p.drawLine(QPointF(16, 9), QPointF(8, 22));
    p.drawLine(QPointF(16, 9), QPointF(24, 22));
    p.drawLine(QPointF(8, 22), QPointF(24, 22));
    outlined(p, kBrass);
    for (const QPointF c : {QPointF(16, 9), QPointF(8, 22), QPointF(24, 22)}) {
        p.drawEllipse(c, 6, 6);
    }
    p.setBrush(kLine);
    for (const QPointF c : {QPointF(16, 9), QPointF(8, 22), QPointF(24, 22)})
        p.drawRect(QRectF(c.x() - 0.8, c.y() - 3, 1.6, 6));
}

void drawKey(QPainter& p) {
    outlined(p, kBrass);
    QPainterPath key;
    key.addEllipse(QRectF(2, 9, 14, 14));
    key.addRect(QRectF(14, 14, 16, 4));
    key.addRect(QRectF(22, 17, 3, 5));
    key.addRect(QRectF(27, 17, 3, 4));
    p.drawPath(key.simplified());
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(5.5, 12.5, 5, 5));
}

void drawCabinet(QPainter& p) {
    outlined(p, kSteel);
    p.drawRect(QRectF(4, 3, 24, 26));
    outlined(p, kPaper, 1.2);
    p.drawRect(QRectF(7, 6, 18, 20));
    p.setPen(QPen(kLine, 1.6, Qt::SolidLine, Qt::RoundCap));
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col) {
            // The columns fall on x 11, 16 and 21, the rows on y 9 and 18.
            const QPointF hook(11 + 5 * col, 9 + 9 * row);
            p.drawLine(hook, hook + QPointF(0, 3));
            p.setBrush(kBrass);
            p.drawEllipse(QRectF(hook.x() - 1.8, hook.y() + 3, 3.6, 3.6));
        }
}

void drawPerson(QPainter& p) {
    person(p, QPointF(16, 3), 1.0, kBlue);
}

void drawTransfer(QPainter& p) {
    outlined(p, kGreen);
    p.drawPolygon(QPolygonF({QPointF(3, 8), QPointF(19, 8), QPointF(19, 3), QPointF(29, 11), QPointF(19, 19),
                             QPointF(19, 14), QPointF(3, 14)}));
    outlined(p, kBrass);
    p.drawPolygon(QPolygonF({QPointF(29, 19), QPointF(13, 19), QPointF(13, 14), QPointF(3, 22), QPointF(13, 30),
                             QPointF(13, 25), QPointF(29, 25)}));
}

void drawDeadline(QPainter& p) {
    outlined(p, kPaper, 2);
    p.drawEllipse(QRectF(3, 3, 26, 26));
    p.setPen(QPen(kLine, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 16), QPointF(16, 8));
    p.drawLine(QPointF(16, 16), QPointF(22, 19));
    p.setPen(QPen(kRed, 1.6, Qt::SolidLine, Qt::RoundCap));
    for (int h = 0; h < 12; h += 3) {
        // For h = 0, 3, 6, 9 the points are (16, 6), (26, 16), (16, 26) and (6, 16).
        const qreal x = h == 3 ? 26 : h == 9 ? 6 : 16;
        const qreal y = h == 0 ? 6 : h == 6 ? 26 : 16;
        p.drawPoint(QPointF(x, y));
    }
}

void drawJournal(QPainter& p) {
    outlined(p, kBlue);
    p.drawRect(QRectF(5, 3, 22, 26));
    outlined(p, kPaper, 1.2);
    p.drawRect(QRectF(9, 3, 18, 26));
    p.setPen(QPen(kLine, 1.4, Qt::SolidLine, Qt::RoundCap));
    for (int line = 0; line < 5; ++line) p.drawLine(QPointF(12, 8 + 4.5 * line), QPointF(24, 8 + 4.5 * line));
}

void drawUsers(QPainter& p) {
    // Drawn first, so that the second figure stands in front of it.
    person(p, QPointF(21, 4), 0.8, kSteel);
    person(p, QPointF(12, 8), 0.9, kGreen);
}

void drawHelp(QPainter& p) {
    outlined(p, kBlue);
    p.drawEllipse(QRectF(3, 3, 26, 26));
    QPainterPath mark;
    const QRectF bow(11, 8, 10, 9);
    mark.arcMoveTo(bow, 170);
    // The negative sweep runs clockwise from the left over the top and the right side to -70
    // degrees, just right of the bottom; the line then leads to the stem's end.
    mark.arcTo(bow, 170, -240);
    mark.lineTo(16, 20);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(mark);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(16, 24.5), 1.9, 1.9);
}

QImage drawn(const std::function<void(QPainter&)>& paint) {
    QImage image(TImageList::kEdge, TImageList::kEdge, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before painting.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    return image;
}

// Built at the first call, so it does not depend on the order in which static objects are
// initialised.
TImageList& shared() {
    static TImageList list;
    return list;
}

} // namespace

TImageList drawTabImages() {
    TImageList list;
    // The order here is the index in the list: drawLogin is 0, drawHelp is 12. It must follow the
    // page order of the tabs.
    for (void (*paint)(QPainter&) : {drawLogin, drawBuilding, drawDoor, drawCylinder, drawGroup, drawKey, drawCabinet,
                                     drawPerson, drawTransfer, drawDeadline, drawJournal, drawUsers, drawHelp})
        list.add(drawn(paint));
    return list;
}

TImageList& gSharedImageList() {
    return shared();
}

void resetSharedImageList() {
    shared().clear();
}

namespace {
const platform::GlobalResetRegistrar g_reset("shell.TabImagesUnit", resetSharedImageList);
} // namespace

} // namespace clavora
