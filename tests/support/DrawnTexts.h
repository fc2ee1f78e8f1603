#pragma once
// The texts a widget draws, as a user reads them: each run of text with the box it covers and
// the part of that box the painter lets through (its clipping, the widget's area). A text is cut
// where its box reaches past what is shown by more than a pixel and it does not end with "…".
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QTextItem>
#include <QWidget>

#include <vector>

namespace clavora::test {

struct TDrawnText {
    QString text;
    QRectF box;   // the whole run, in the widget's coordinates
    QRectF shown; // the part of the widget's area it may be drawn in
    bool elided() const { return text.contains(QChar(0x2026)); }
    bool cut() const {
        return !elided() && (box.left() < shown.left() - 1 || box.right() > shown.right() + 1);
    }
};

class TTextRecordingEngine final : public QPaintEngine {
public:
    TTextRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawPoints(const QPointF*, int) override {}
    Type type() const override { return QPaintEngine::User; }

    void drawTextItem(const QPointF& at, const QTextItem& item) override {
        QPainter* p = painter();
        const QTransform toDevice = p->combinedTransform();
        const QRectF run(at.x(), at.y() - item.ascent(), item.width(), item.ascent() + item.descent());
        QRectF shown(QPointF(0, 0), QSizeF(area));
        if (p->hasClipping()) shown &= toDevice.mapRect(p->clipBoundingRect());
        if (!systemClip().isEmpty()) shown &= QRectF(systemClip().boundingRect());
        texts.push_back({item.text(), toDevice.mapRect(run), shown});
    }

    QSize area;
    std::vector<TDrawnText> texts;
};

// A device of a widget's size and resolution that keeps only the texts drawn on it.
class TTextRecorder final : public QPaintDevice {
public:
    explicit TTextRecorder(const QWidget* like) : m_like(like) { m_engine.area = like->size(); }
    QPaintEngine* paintEngine() const override { return &m_engine; }
    const std::vector<TDrawnText>& texts() const { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth:
            return m_like->width();
        case PdmHeight:
            return m_like->height();
        case PdmWidthMM:
            return m_like->widthMM();
        case PdmHeightMM:
            return m_like->heightMM();
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDepth:
            return 32;
        case PdmDpiX:
            return m_like->logicalDpiX();
        case PdmDpiY:
            return m_like->logicalDpiY();
        case PdmPhysicalDpiX:
            return m_like->physicalDpiX();
        case PdmPhysicalDpiY:
            return m_like->physicalDpiY();
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    const QWidget* m_like;
    mutable TTextRecordingEngine m_engine;
};

// The texts w draws itself (its children not), in w's coordinates.
inline std::vector<TDrawnText> drawnTexts(QWidget* w) {
    TTextRecorder recorder(w);
    w->render(&recorder, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return recorder.texts();
}

// The texts w draws that are cut without "…", one line each ("Main buildin" in 12..96 of 0..80).
inline QStringList cutTexts(QWidget* w) {
    QStringList cut;
    for (const TDrawnText& t : drawnTexts(w))
        if (t.cut())
            cut << QStringLiteral("\"%1\" at %2..%3 of %4..%5")
                       .arg(t.text)
                       .arg(t.box.left())
                       .arg(t.box.right())
                       .arg(t.shown.left())
                       .arg(t.shown.right());
    return cut;
}

} // namespace clavora::test
