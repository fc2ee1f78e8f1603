#include "shell/ZoomUnit.h"

#include "foundation/MsgDlgUnit.h"
#include "shell/BasicsWinUnit.h"
#include "support/doubles/RecordingPresenter.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace clavora::test {
namespace {

TEST(ZoomRules, RoundingAndClamping) {
    const struct {
        double in;
        int out;
    } rounding[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {3.5001, 4}};
    for (const auto& c : rounding) EXPECT_EQ(roundHalfEven(c.in), c.out) << c.in;
    EXPECT_EQ(zoomRect(QRect(10, 20, 100, 30), 1.25, 1.5), QRect(12, 30, 126, 45)); // 12.5→12, 137.5→138
    EXPECT_EQ(clampFormFontSize(0), 10);
    EXPECT_EQ(clampFormFontSize(4), 6);
    EXPECT_EQ(clampFormFontSize(40), 36);
}

// A form of font size 10 with a memo, an edit, a label of own size 8, a font-only label, an
// excluded panel and a laid-out group.
class ZoomTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<QWidget>();
        QFont f = form->font();
        f.setPointSize(10);
        form->setFont(f);
        form->resize(600, 400);
        memo = new QPlainTextEdit(form.get());
        memo->setGeometry(10, 20, 200, 100);
        edit = new QLineEdit(form.get());
        edit->setGeometry(10, 130, 150, 24);
        small = new QLabel(QStringLiteral("klein"), form.get());
        QFont sf = small->font();
        sf.setPointSize(8);
        small->setFont(sf);
        small->setGeometry(300, 20, 80, 20);
        fontOnly = new QLabel(QStringLiteral("nur Schrift"), form.get());
        fontOnly->setGeometry(300, 60, 80, 20);
        excluded = new QWidget(form.get());
        excluded->setGeometry(300, 100, 120, 80);
        inside = new QLabel(QStringLiteral("Hilfe"), excluded);
        inside->setGeometry(5, 5, 60, 20);
        laidOut = new QWidget(form.get());
        laidOut->setGeometry(10, 200, 250, 100);
        auto* l = new QVBoxLayout(laidOut);
        layoutLabel = new QLabel(QStringLiteral("im Layout"));
        l->addWidget(layoutLabel);
        form->show();

        gZoomer().initFromForm(form.get());
        setZoomMode(fontOnly, 2);
        setZoomMode(excluded, 4);
        zoomForm(form.get(), 1, [this](TFormZoomer*) { ++afterZooms; });
    }
    QMap<QWidget*, QRect> geometries() const {
        QMap<QWidget*, QRect> m;
        const QList<QWidget*> all{memo, edit, small, fontOnly, excluded, inside, laidOut};
        for (QWidget* w : all) m[w] = w->geometry();
        return m;
    }

    std::unique_ptr<QWidget> form;
    QPlainTextEdit* memo = nullptr;
    QLineEdit* edit = nullptr;
    QLabel* small = nullptr;
    QLabel* fontOnly = nullptr;
    QWidget* excluded = nullptr;
    QLabel* inside = nullptr;
    QWidget* laidOut = nullptr;
    QLabel* layoutLabel = nullptr;
    int afterZooms = 0;
};

TEST_F(ZoomTest, ZoomingThereAndBackGivesTheDesignGeometryExactly) {
    const auto design = geometries();
    gZoomer().setZoomFontSize(12, false);
    ASSERT_GT(gZoomer().ZoomInfo.XFactor, 1.0);
    EXPECT_GT(memo->width(), 200);
    EXPECT_GT(memo->height(), 100); // a memo scales on all sides
    EXPECT_GT(edit->width(), 150);
    EXPECT_EQ(edit->height(), 24); // an edit keeps its own height
    EXPECT_EQ(fontOnly->geometry(), design[fontOnly]);
    EXPECT_EQ(fontOnly->font().pointSize(), 12);
    EXPECT_EQ(small->font().pointSize(), 10); // own size 8 shifted by the zoom's +2
    EXPECT_EQ(layoutLabel->font().pointSize(), 12);
    EXPECT_EQ(excluded->geometry(), design[excluded]);
    EXPECT_EQ(inside->font().pointSize(), 10);
    EXPECT_EQ(zoomX(100), roundHalfEven(100 * gZoomer().ZoomInfo.XFactor));
    EXPECT_DOUBLE_EQ(MsgDlgUnit::ZoomFactorX(), gZoomer().ZoomInfo.XFactor);

    gZoomer().setZoomFontSize(14, false);
    gZoomer().setZoomFontSize(10, false);
    EXPECT_EQ(geometries(), design);
    EXPECT_EQ(small->font().pointSize(), 8);
    EXPECT_EQ(form->font().pointSize(), 10);
    EXPECT_EQ(zoomX(100), 100);
    EXPECT_EQ(afterZooms, 3); // once per step
}

// A frame whose controls are placed by hand (every mode but 1) is laid out again by its own
// resize handling at each zoom step, before its after-zoom handler; a mode-1 form is not.
TEST_F(ZoomTest, AFramePlacedByHandRunsItsResizeHandlingBeforeTheAfterZoomHandler) {
    class Frame final : public QWidget {
    public:
        using QWidget::QWidget;
        QStringList* events = nullptr;
    protected:
        void resizeEvent(QResizeEvent*) override { *events << QStringLiteral("resize"); }
    };
    QStringList events;
    for (const int mode : {1, 2, 3}) {
        SCOPED_TRACE(mode);
        events.clear();
        auto* frame = new Frame(form.get());
        frame->events = &events;
        frame->setGeometry(400, 200, 100, 80);
        zoomForm(frame, mode, [&](TFormZoomer*) { events << QStringLiteral("after"); });
        events.clear();
        gZoomer().setZoomFontSize(12, false);
        gZoomer().setZoomFontSize(10, false);
        if (mode == 1)
            EXPECT_EQ(events.count(QStringLiteral("after")), 2);
        else
            EXPECT_EQ(events, (QStringList{"resize", "after", "resize", "after"}));
        delete frame;
    }
}

TEST_F(ZoomTest, SizesOutOfRangeChangeNothingAndLargeOnesAreClampedForForms) {
    gZoomer().setZoomFontSize(5, false);
    gZoomer().setZoomFontSize(101, false);
    EXPECT_EQ(afterZooms, 0);
    EXPECT_EQ(zoomX(100), 100);
    gZoomer().setZoomFontSize(40, false);
    EXPECT_EQ(form->font().pointSize(), 36);
    QFont f40 = form->font();
    f40.setPointSize(40);
    QFont f36 = f40;
    f36.setPointSize(36);
    TFontMetrics m40, m36;
    m40.measure(f40);
    m36.measure(f36);
    const double expected40 = double(m40.CharWidth) / gZoomer().ZoomInfo.OrigFont100.CharWidth;
    EXPECT_DOUBLE_EQ(gZoomer().ZoomInfo.XFactor, expected40);
    EXPECT_EQ(zoomX(1000), roundHalfEven(1000 * expected40));
}

TEST_F(ZoomTest, MovedControlsKeepTheirPlaceOnlyWhenStored) {
    gZoomer().setZoomFontSize(12, false);
    memo->move(50, 60);
    gZoomer().setZoomFontSize(10, false);
    EXPECT_EQ(memo->pos(), QPoint(10, 20)); // jumps back: not stored
    gZoomer().setZoomFontSize(12, false);
    memo->move(50, 60);
    storeOrigBounds(memo);
    gZoomer().setZoomFontSize(12 + 2, false);
    gZoomer().setZoomFontSize(12, false);
    EXPECT_NEAR(memo->x(), 50, 1);
    EXPECT_NEAR(memo->y(), 60, 1);
}

TEST_F(ZoomTest, FitToHeightStepsTheZoomDownUntilTheDialogFits) {
    const int workHeight = form->screen()->availableGeometry().height();
    gZoomer().setZoomFontSize(24, false);
    ASSERT_GE(zoomY(740), workHeight) << "the screen is too high for this test";
    const int before = afterZooms;
    fitZoomToHeight(399); // too small to matter
    EXPECT_EQ(afterZooms, before);

    fitZoomToHeight(900); // counted as min(900, 700) + 40
    const int size = getZoomFontSize(gZoomer().ZoomInfo);
    EXPECT_LT(size, 24);
    EXPECT_EQ(size % 2, 0); // steps of 2
    EXPECT_EQ(afterZooms - before, (24 - size) / 2);
    EXPECT_TRUE(zoomY(740) < workHeight || size == 6);
    gZoomer().setZoomFontSize(size + 2, false);
    EXPECT_GE(zoomY(740), workHeight) << "one step more than needed";
    EXPECT_EQ(nestingCounter(), 0);
}

// A dialog that lowered the zoom to fit gives it back on every way out: at once when its
// window could not be made, else once the window is gone.
TEST_F(ZoomTest, AFittedZoomComesBackWhetherOrNotItsWindowWasMade) {
    gZoomer().setZoomFontSize(24, false);
    ASSERT_GE(zoomY(740), form->screen()->availableGeometry().height())
        << "the screen is too high for this test";
    {
        TFittedZoom zoom(900);
        EXPECT_EQ(zoom.userZoom(), 24);
        EXPECT_LT(getZoomFontSize(gZoomer().ZoomInfo), 24);
    } // no window was made
    EXPECT_EQ(getZoomFontSize(gZoomer().ZoomInfo), 24);

    auto window = std::make_unique<QObject>();
    {
        TFittedZoom zoom(900);
        zoom.handTo(window.get());
    }
    EXPECT_LT(getZoomFontSize(gZoomer().ZoomInfo), 24) << "the window keeps the fitted zoom while it stands";
    window.reset();
    QCoreApplication::processEvents(); // the step runs from the event loop
    EXPECT_EQ(getZoomFontSize(gZoomer().ZoomInfo), 24);
    EXPECT_EQ(nestingCounter(), 0);
}

// Pop-up menus are windows of their own, out of reach of font propagation: they follow the
// zoom by as many points as the zoom font grew, and get their own font back at the normal size
// and when the zoom is reset.
TEST_F(ZoomTest, PopupMenusFollowTheZoom) {
    const int own = QApplication::font("QMenu").pointSize();
    // A menu's font as it pops up (polished when it shows).
    const auto shown = [](QMenu& m) {
        m.ensurePolished();
        return m.font().pointSize();
    };
    QMenu menu;
    menu.addAction(QStringLiteral("Drucken ..."));
    ASSERT_EQ(shown(menu), own);
    for (const int size : {14, 12, 10}) {
        gZoomer().setZoomFontSize(size, false);
        EXPECT_EQ(shown(menu), own + size - 10) << "a menu already made, at " << size;
        QMenu made;
        EXPECT_EQ(shown(made), own + size - 10) << "a menu made now, at " << size;
    }
    gZoomer().setZoomFontSize(16, false);
    resetZoomEnvironment();
    EXPECT_EQ(QApplication::font("QMenu").pointSize(), own);
}

// A window's place on the screen is no design measure: a window that stands keeps its place
// and grows where it is; one not yet shown is left for its first showing to place (over its
// owner), so that it never lands in the screen's corner.
TEST_F(ZoomTest, AWindowKeepsItsPlaceOnTheScreenWhenZoomed) {
    QWidget standing;
    QWidget later;
    for (QWidget* w : {&standing, &later}) w->setFont(form->font()); // the design size, 10
    standing.setGeometry(QRect(QPoint(200, 150), QSize(300, 200)));
    standing.show();
    zoomForm(&standing, 1);
    later.resize(300, 200);
    zoomForm(&later, 1);
    gZoomer().setZoomFontSize(14, false);
    EXPECT_EQ(standing.geometry().topLeft(), QPoint(200, 150));
    EXPECT_GT(standing.width(), 300);
    EXPECT_TRUE(standing.screen()->availableGeometry().contains(standing.frameGeometry()));
    EXPECT_GT(later.width(), 300);
    EXPECT_FALSE(later.testAttribute(Qt::WA_Moved)) << "placed at its showing, not at 0, 0";
    // Hidden meanwhile (a print dialog over the program while the search waits) it comes back
    // where it stood.
    standing.hide();
    gZoomer().setZoomFontSize(10, false);
    standing.show();
    EXPECT_EQ(standing.geometry(), QRect(QPoint(200, 150), QSize(300, 200)));
}

namespace {
class PaintCounter final : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::white);
    }
};
} // namespace

TEST(RedrawLock, HoldsPaintingForItsScopeAndRepaintsAtTheEnd) {
    PaintCounter w;
    w.resize(100, 50);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
    const int start = w.paints;
    {
        TRedrawLock lock(&w);
        EXPECT_TRUE(lock.locked());
        EXPECT_FALSE(w.updatesEnabled());
        w.repaint();
        EXPECT_EQ(w.paints, start);
        {
            TRedrawLock inner(&w, false);
            EXPECT_FALSE(inner.locked());
        }
        EXPECT_FALSE(w.updatesEnabled()) << "an inner lock ended the outer one";
    }
    EXPECT_TRUE(w.updatesEnabled());
    QCoreApplication::processEvents();
    EXPECT_GT(w.paints, start);

    auto* gone = new QWidget;
    {
        TRedrawLock lock(gone);
        delete gone;
    }
    TRedrawLock none(nullptr);
    EXPECT_FALSE(none.locked());
}

TEST(ZoomRules, ZoomFontBeforeTheDesignFontIsAnInternalError) {
    platform::RecordingPresenter shown;
    platform::ScopedPresenter use(shown);
    gZoomer().setZoomFontSize(12, false); // no initFromForm: reported, nothing zoomed
    EXPECT_EQ(zoomX(10), 10);
    EXPECT_EQ(shown.shown, QStringList{QStringLiteral("ZoomInfo.OrigFont100.Font == NIL")});
}

} // namespace
} // namespace clavora::test
