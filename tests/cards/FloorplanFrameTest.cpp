// The floor-plan frame and window on the offscreen platform: a fixture plan loaded, zoomed and
// turned, a symbol inserted, saved and clicked to reach its door, the window giving the frame
// back on Escape, the rights on each write, and the outside file opened only on a click.
#include "cards/CardsFixture.h"
#include "cards/FloorplanDoorsUnit.h"
#include "cards/FloorplanFormUnit.h"
#include "cards/FloorplanFrameUnit.h"
#include "cards/FramePersons2Unit.h"
#include "cards/PictureHelpersUnit.h"
#include "foundation/FileCtrl2.h"
#include "shell/BasicsWinUnit.h"
#include "shell/EnterKeyUnit.h"
#include "shell/UnitCV100WinFiles.h"
#include "shell/ShellServicesFixture.h"
#include "shell/ZoomUnit.h"
#include "support/ExportRecording.h"
#include "support/FolderDigest.h"
#include "support/LngTestSupport.h"
#include "support/TestPaths.h"

#include <QAction>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QScopeGuard>
#include <functional>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

class FloorplanFrame : public CardsFixture {
protected:
    // The order matters: the shell services are set before the frame is built, and the building
    // must exist before its picture can be named, because floorplanPictureFileName takes the
    // building's id.
    void SetUp() override {
        CardsFixture::SetUp();
        setShellServices(&services);
        building = item(rcBuilding, {{"n", "Haus Nord"}});
        door = item(rcDoor, {{"n", "Büro 1"}, {"flr", "EG"}});
        link(door, building);
        ASSERT_EQ(db().saveDB(), rOk);
        const QString picture = floorplanPictureFileName(building, QStringLiteral("EG"));
        // QFile::copy makes no folders and refuses to overwrite, so the folder of the picture has
        // to be there before the copy.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(picture).absolutePath()));
        ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("floorplan/plan.jpg")), picture));
        // The opener records each address in opened and reports success without starting anything.
        // It captures this, so TearDown has to put the previous one back before the fixture is
        // gone.
        previousOpener = setUrlOpener([this](const QString& url, bool) {
            opened << url;
            return true;
        });
        container.resize(900, 700);
        auto* layout = new QVBoxLayout(&container);
        // The label takes the first place in the layout, so the frame does not start at the top. A
        // frame put back in the wrong place after its stay in the plan window would then show
        // another geometry.
        layout->addWidget(new QLabel(QStringLiteral("above")));
        // The container owns the frame as its Qt child and deletes it, so there is no delete in
        // TearDown.
        frame = new TFloorPlanFrame(&container);
        layout->addWidget(frame);
        frame->initFrame();
        container.show();
    }
    // Undoes what a test may have left in program-wide places. The file chooser is cleared here
    // for all tests, since the lambdas they install refer to locals of the test body. Deleting the
    // plan window is harmless where none was made, as delete accepts null.
    void TearDown() override {
        setUrlOpener(previousOpener);
        setPlanFileChooser(nullptr);
        delete floorplanForm();
        setShellServices(nullptr);
        CardsFixture::TearDown();
    }
    // Measures the pixmap on display, so the result already includes zoom and rotation.
    QSize shownSize() const { return frame->TheDisplayImage->pixmap().size(); }
    // The centre of the symbol as it shows now.
    QPoint shownPoint(int32_t x, int32_t y) const {
        // planToView rewrites its arguments, here the by-value copies. The result holds for the
        // current zoom and rotation only, so a point has to be computed again after either
        // changes.
        frame->view().planToView(x, y);
        return {x, y};
    }
    // The part of the plan in sight, in the picture's coordinates.
    QRect partInSight() const {
        // Maps the viewport's corner into the picture label, giving the same coordinates in which
        // the geometry of the hint panel and of the symbol editor is compared. On a scrolled plan
        // the corner moves with the scroll bars.
        const QWidget* sight = frame->ScrollBox->viewport();
        return QRect(frame->TheDisplayImage->mapFrom(sight, QPoint(0, 0)), sight->size());
    }
    // The plan scrolled so that the point of the picture stands at (fromLeft, fromTop) of the
    // part in sight.
    void scrollPointTo(QPoint at, int fromLeft, int fromTop) {
        // The scroll value is the point's position less its wanted distance from the edge: a point
        // at x 800 that should stand 30 from the left needs 770. A scroll bar clamps to its range,
        // so this works only while the plan reaches far enough beyond the part in sight.
        frame->ScrollBox->horizontalScrollBar()->setValue(at.x() - fromLeft);
        frame->ScrollBox->verticalScrollBar()->setValue(at.y() - fromTop);
        QCoreApplication::processEvents();
    }

    FakeHost host;
    // Built from host, which therefore has to be declared above it, as members are initialised in
    // order of declaration.
    TShellServices services{shown, host};
    QWidget container;
    TFloorPlanFrame* frame = nullptr;
    int64_t building = 0;
    int64_t door = 0;
    QStringList opened;
    TUrlOpener previousOpener;
};

TEST_F(FloorplanFrame, APlanIsZoomedTurnedGivenASymbolAndTheSymbolReachesItsDoor) {
    ASSERT_TRUE(frame->loadPlan(building, QStringLiteral("EG"), 0));
    ASSERT_TRUE(frame->pictureShown());
    // The fixture picture measures 800 by 600, and the sizes expected below follow from that.
    EXPECT_EQ(shownSize(), QSize(800, 600));
    EXPECT_EQ(frame->ZoomLabel->text(), QStringLiteral("100%"));

    // 100 → 150 → 200, not beyond; then down to 12, not below.
    const std::pair<int, QSize> steps[] = {{150, QSize(1200, 900)}, {200, QSize(1600, 1200)}, {200, QSize(1600, 1200)}};
    // The last entry repeats 200: a further zoomIn at the top step must change neither the zoom
    // nor the size.
    for (const auto& [zoom, size] : steps) {
        frame->zoomIn();
        EXPECT_EQ(frame->view().viewKey.zoom, zoom);
        EXPECT_EQ(shownSize(), size);
    }
    // Page Down on the frame is the keyboard's way to zoom out. The second 12 shows that the
    // lowest step holds.
    for (const int zoom : {150, 100, 50, 25, 12, 12}) {
        QTest::keyClick(frame, Qt::Key_PageDown);
        EXPECT_EQ(frame->view().viewKey.zoom, zoom);
    }
    // 12 percent of 800 by 600 is 96 by 72.
    EXPECT_EQ(shownSize(), QSize(96, 72));
    EXPECT_EQ(frame->ZoomLabel->text(), QStringLiteral("12%"));
    // Back to full size first, so that the quarter turn can be read from width and height changing
    // places, 800 by 600 becoming 600 by 800.
    frame->setZoom(100, true);
    frame->rotateRight();
    EXPECT_EQ(shownSize(), QSize(600, 800));
    EXPECT_EQ(frame->RotationLabel->text(), QStringLiteral("90\u00B0"));
    // Two turns to the left from 90 go by way of 0 to 270; the angle wraps round and does not
    // become negative.
    frame->rotateLeft();
    frame->rotateLeft();
    EXPECT_EQ(frame->view().viewKey.rotation, 270);

    // A symbol placed at the pop-up point, given the door, saved.
    const QPoint at = shownPoint(300, 200);
    // The point is given in view coordinates at rotation 270, and the insert has to turn it back
    // into plan coordinates. The stored 305, 200 further down proves that, being 300, 200 plus one
    // step of 5. With no symbol selected, inserting is offered and editing is not.
    frame->preparePopupAt(at);
    EXPECT_TRUE(frame->InsertDoorSymbol1->isEnabled());
    EXPECT_FALSE(frame->EditDoorSymbol1->isEnabled());
    frame->InsertDoorSymbol1->trigger();
    ASSERT_TRUE(frame->editorShown());
    // Loading a plan makes no record for it. The id is therefore looked up after the insert, which
    // is what creates the record.
    const int64_t plan = planOfFloor(building, QStringLiteral("EG"));
    ASSERT_GT(plan, 0) << "the plan record is made with the first symbol";
    const int64_t symbol = frame->view().activeSymbol;
    ASSERT_GT(symbol, 0);
    // A new symbol starts with size 40 and direction 2. The three buttons pressed next lead to the
    // stored values: 40 + 10 = 50, 300 + 5 = 305 and 2 + 1 = 3.
    EXPECT_EQ(frame->view().activeCoord.dim, 40);
    EXPECT_EQ(frame->view().activeCoord.rot, 2);
    frame->EdArrows[1]->click(); // size + 10
    frame->EdArrows[3]->click(); // x + 5
    frame->EdArrows[7]->click(); // direction + 1
    frame->view().activeCoord.door = door; // what the door picker answers
    // The surrounding blanks are there to show that saving trims the hint.
    frame->HintEd->setText(QStringLiteral("  Haupteingang "));
    QTest::mouseClick(frame->EdSaveBtn, Qt::LeftButton);
    EXPECT_FALSE(frame->editorShown());
    TDoorCoord stored;
    // Reads the record back from the data, so the checks cover what was written and not merely
    // what the view holds.
    ASSERT_TRUE(readDoorCoord(symbol, stored));
    EXPECT_EQ(stored.x, 305);
    EXPECT_EQ(stored.y, 200);
    EXPECT_EQ(stored.dim, 50);
    EXPECT_EQ(stored.rot, 3);
    EXPECT_EQ(stored.door, door);
    EXPECT_EQ(stored.hint, QStringLiteral("Haupteingang"));
    EXPECT_EQ(frame->symbolTemplate().dim, 50) << "the next symbol takes the last saved size";

    // Hovering shows the door's hint; a click shows the door on the doors page.
    frame->view().activeSymbol = 0;
    // The selection was cleared just above, so the hint has to come from the symbol under the
    // point, and the click further down has to select that symbol anew.
    frame->hoverAtView(shownPoint(305, 200));
    // isVisibleTo asks whether the panel would show if the picture does, so the answer does not
    // hang on the state of the outer window.
    EXPECT_TRUE(frame->HintPanel->isVisibleTo(frame->TheDisplayImage));
    EXPECT_EQ(frame->HintLabels[0]->text(), QStringLiteral("Haupteingang"));
    EXPECT_TRUE(frame->HintLabels[1]->text().contains(QStringLiteral("Büro 1")));
    QTest::mouseClick(frame->TheDisplayImage, Qt::LeftButton, {}, shownPoint(305, 200));
    // The doors page must exist after the click. The assertion stops here because the next line
    // goes through the pointer.
    ASSERT_NE(host.existing(pgDoors), nullptr);
    EXPECT_EQ(host.existing(pgDoors)->current, door) << "the door reached through the page navigation";
    EXPECT_EQ(frame->view().activeSymbol, symbol);
    EXPECT_EQ(frame->view().activeCoord.door, door);
    // The active symbol shows in the active colour.
    const QImage shownNow = frame->TheDisplayImage->pixmap().toImage();
    const QPoint centre = shownPoint(305, 200);
    EXPECT_EQ(shownNow.pixelColor(centre), bgrColor(gActiveDoorColor()));

    // The same floor again keeps picture, cache and selection.
    const int views = frame->view().views.count();
    // An unchanged number of cached views together with the unchanged selection shows that the
    // second load did not start over.
    ASSERT_TRUE(frame->loadPlan(building, QStringLiteral("EG"), 0));
    EXPECT_EQ(frame->view().views.count(), views);
    EXPECT_EQ(frame->view().activeSymbol, symbol);

    // Deleting the active symbol: it is gone from the next drawing.
    shown.queueAnswer(platform::mrYes);
    // The yes had to be queued before this call, since the question is put and answered inside it.
    frame->deleteActiveSymbol();
    EXPECT_EQ(doorSymbolsOfPlan(plan).size(), 0u);
    EXPECT_EQ(frame->view().activeSymbol, 0);
}

// At a larger program zoom the door hint takes the larger width limit, and it stands whole in
// the part of the plan in sight: beside the symbol on the side with room, also after the plan
// was scrolled under it.
TEST_F(FloorplanFrame, TheDoorHintGrowsWithTheZoomAndStaysInSight) {
    // Gives the zoomer a form with a known font of 10 points as its base, so that 14 is an
    // enlargement whatever the default font of the machine is.
    QWidget main;
    QFont normal = main.font();
    normal.setPointSize(10);
    main.setFont(normal);
    gZoomer().initFromForm(&main);
    // The zoomer is shared by the whole program, so its size is kept here and put back at the end
    // of the test.
    const int32_t zoomBefore = getZoomFontSize(gZoomer().ZoomInfo);
    zoomForm(frame, 2);
    gZoomer().setZoomFontSize(14, true);
    // Long enough to be cut even at the larger width limit. That is what makes the check for the
    // ellipsis at the end of the shown text meaningful.
    const QString longHint =
        QStringLiteral("Haupteingang Verwaltung, Nordseite, nur mit Begleitung zu \u00F6ffnen");
    const int64_t plan = newFloorplanItem(building, QStringLiteral("EG"),
                                          floorplanPictureFileName(building, QStringLiteral("EG")));
    // The values are x, y, size and direction, then a flag, the door and the hint. The records are
    // written before loadPlan, so the symbol belongs to the plan from its first drawing.
    const int64_t symbol = newDoorSymbolItem(plan, TDoorCoord{400, 300, 40, 2, false, door, longHint}, 3);
    ASSERT_GT(symbol, 0);
    ASSERT_TRUE(frame->loadPlan(building, QStringLiteral("EG"), 0));
    // At 200 percent the plan is 1600 by 1200, larger than the container of 900 by 700, so there
    // is room to scroll in both directions.
    frame->setZoom(200, true);
    QCoreApplication::processEvents();
    QScrollArea* box = frame->ScrollBox;
    const QPoint at = shownPoint(400, 300);
    // The symbol near the right edge of the part in sight, then near its left edge.
    for (const int fromRight : {30, box->viewport()->width() - 30}) {
        SCOPED_TRACE(fromRight);
        // The loop counts from the right edge, while scrollPointTo wants the distance from the
        // left. In a viewport 800 wide, 30 from the right is 770 from the left; the second value,
        // 770 from the right, is 30 from the left.
        scrollPointTo(at, box->viewport()->width() - fromRight, box->viewport()->height() / 2);
        // The picture point is the same in both passes and only the scrolling differs. A hint
        // position kept from the first pass would therefore fall outside the part in sight in the
        // second.
        frame->hoverAtView(at);
        ASSERT_TRUE(frame->HintPanel->isVisibleTo(frame->TheDisplayImage));
        EXPECT_TRUE(partInSight().contains(frame->HintPanel->geometry()))
            << "hint " << frame->HintPanel->geometry().x() << "+" << frame->HintPanel->width()
            << ", in sight " << partInSight().x() << "+" << partInSight().width();
        EXPECT_FALSE(frame->HintPanel->geometry().contains(at)) << "the hint leaves the symbol free";
        const QLabel* first = frame->HintLabels[0];
        // The character 0x2026 is the ellipsis, so the label shows a shortened text.
        EXPECT_TRUE(first->text().endsWith(QChar(0x2026)));
        // Two bounds on the shortened text: it must be wider than 300 pixels, and, checked below,
        // it must still fit its label so that nothing more is cut off when it is painted.
        EXPECT_GT(first->fontMetrics().horizontalAdvance(first->text()), 300)
            << "the limit grows with the zoom";
        EXPECT_LE(first->fontMetrics().horizontalAdvance(first->text()), first->width());
    }
    gZoomer().setZoomFontSize(zoomBefore, true);
}

// The symbol editor opened for a symbol near an edge of the part of the plan in sight (the plan
// larger than its panel) stands whole inside that part, its buttons included, beside the symbol.
TEST_F(FloorplanFrame, TheSymbolEditorOpensInsideThePartOfThePlanInSight) {
    // A small container against a plan of 1600 by 1200 at 200 percent, so that most of the plan
    // lies out of sight and the editor has to be placed by the scroll position.
    container.resize(700, 500);
    const int64_t plan = newFloorplanItem(building, QStringLiteral("EG"),
                                          floorplanPictureFileName(building, QStringLiteral("EG")));
    const int64_t symbol = newDoorSymbolItem(plan, TDoorCoord{400, 300, 40, 0, false, door, {}}, 3);
    ASSERT_GT(symbol, 0);
    // Passing the door selects its symbol while loading. The editor opens for the active symbol,
    // so this selection is what the loop below works on.
    ASSERT_TRUE(frame->loadPlan(building, QStringLiteral("EG"), door));
    ASSERT_EQ(frame->view().activeSymbol, symbol);
    frame->setZoom(200, true);
    QCoreApplication::processEvents();
    QScrollArea* box = frame->ScrollBox;
    const QPoint at = shownPoint(400, 300);
    // The symbol 30 pixels inside each edge of the part in sight in turn.
    const int w = box->viewport()->width(), h = box->viewport()->height();
    // Distances of the symbol from the left and top of the part in sight: near the right, left and
    // bottom edges, then in the lower right and upper left corners, where the editor has to give
    // way in both directions at once.
    const struct {
        int fromLeft, fromTop;
    } places[] = {{w - 30, h / 2}, {30, h / 2}, {w / 2, h - 30}, {w - 30, h - 30}, {30, 30}};
    for (const auto& p : places) {
        SCOPED_TRACE(testing::Message() << p.fromLeft << "," << p.fromTop);
        scrollPointTo(at, p.fromLeft, p.fromTop);
        frame->openSymbolEditor();
        ASSERT_TRUE(frame->editorShown());
        // Lets pending layout work finish, so the geometry read next is the one the user would
        // see.
        QCoreApplication::processEvents();
        const QRect editor = frame->EdPanel->geometry();
        EXPECT_TRUE(partInSight().contains(editor)) << "editor " << editor.x() << "," << editor.y() << " "
                                             << editor.width() << "x" << editor.height() << ", in sight "
                                             << partInSight().x() << "," << partInSight().y();
        EXPECT_FALSE(editor.contains(at)) << "the editor leaves the symbol free";
        // Closes the editor without saving, so that each place opens it afresh and the stored
        // symbol does not move between passes.
        frame->cancelSymbol();
        EXPECT_FALSE(frame->editorShown());
    }
}

// A plan panel narrower than its caption and buttons (beside a door's card, a larger font): each
// keeps its whole caption, the ones that do not fit going on to a further line above the plan.
TEST_F(FloorplanFrame, TheCaptionAndButtonsOfANarrowPanelStandWhole) {
    ASSERT_TRUE(frame->loadPlan(building, QStringLiteral("EG"), 0));
    // From the fixture's full width down to widths at which the controls have to share several
    // lines. The same frame is narrowed step by step, so the lines must be worked out again on
    // each resize.
    for (const int width : {900, 320, 220}) {
        SCOPED_TRACE(width);
        container.resize(width, 500);
        QCoreApplication::processEvents();
        for (QWidget* w : std::initializer_list<QWidget*>{frame->Label8, frame->CloseBtn, frame->FullScreenBtn,
                                                          frame->FileBtn}) {
            SCOPED_TRACE(w->objectName().toStdString());
            // sizeHint is the room a widget asks for its whole text in its present font; anything
            // narrower would cut the caption.
            EXPECT_GE(w->width(), w->sizeHint().width()) << "the caption whole";
            EXPECT_GE(w->height(), w->sizeHint().height());
            // The position is relative to the parent, so this holds the control against the
            // panel's own area: a further line must make the panel taller and not stick out below
            // it.
            EXPECT_TRUE(frame->TopPanel->rect().contains(QRect(w->pos(), w->size())));
        }
        // Both values are in the frame's coordinates. QRect::bottom is the last row inside the
        // panel: a panel at 0 that is 60 high ends at 59, and the plan then starts at 60.
        EXPECT_GE(frame->ScrollBox->y(), frame->TopPanel->geometry().bottom()) << "the plan under them";
    }
}

// Loading with a door selects its symbol and brings it into sight. With the door of a floor that
// has no picture, the load fails and the no-plan panel takes the place of the picture.
TEST_F(FloorplanFrame, ADoorOnAnotherPlanIsSelectedAndScrolledToWhenItsPlanOpens) {
    const int64_t plan = newFloorplanItem(building, QStringLiteral("EG"), QString());
    const int64_t symbol = newDoorSymbolItem(plan, TDoorCoord{700, 500, 40, 0, false, door, {}}, 3);
    ASSERT_GT(symbol, 0);
    // Much smaller than the 800 by 600 plan, so the symbol at 700, 500 is out of sight until both
    // scroll bars have moved.
    container.resize(400, 320);
    // Lays the container out at once, because how far to scroll depends on the size the frame has
    // when the plan loads.
    container.layout()->activate();
    ASSERT_TRUE(frame->loadPlan(building, QStringLiteral("EG"), door));
    EXPECT_EQ(frame->view().activeSymbol, symbol);
    EXPECT_GT(frame->scrollPosition().x(), 0);
    EXPECT_GT(frame->scrollPosition().y(), 0);
    EXPECT_FALSE(frame->loadPlan(building, QStringLiteral("OG"), door)) << "no picture for that floor";
    EXPECT_TRUE(frame->NoPlanPanel->isVisibleTo(frame));
    EXPECT_FALSE(frame->pictureShown());
}

TEST_F(FloorplanFrame, ThePlanWindowTakesTheFrameAndGivesItBackOnEscape) {
    ASSERT_TRUE(frame->loadPlan(building, QStringLiteral("EG"), 0));
    // Lets the pending layout settle, so that the geometry kept for the comparison is the final
    // one.
    QTest::qWait(0);
    const QRect before = frame->geometry();
    QWidget* parentBefore = frame->parentWidget();
    bool wasInWindow = false;
    bool fullScreenEnabled = false;
    bool topPanel2Shown = false;
    // The click on the full screen button returns only after the plan window has closed. The
    // checks made inside the window therefore run from a timer that fires in the window's own
    // event loop, and the Escape at its end is what lets the test go on.
    QTimer::singleShot(0, [&] {
        TFloorplanForm* form = floorplanForm();
        wasInWindow = form && form->isVisible() && frame->parentWidget() == form;
        fullScreenEnabled = frame->FullScreenBtn->isEnabled();
        topPanel2Shown = frame->TopPanel2->isVisibleTo(frame);
        frame->zoomIn();
        QTest::keyClick(form, Qt::Key_Escape);
    });
    QTest::mouseClick(frame->FullScreenBtn, Qt::LeftButton);
    EXPECT_TRUE(wasInWindow);
    EXPECT_TRUE(fullScreenEnabled) << "it came from the card";
    EXPECT_TRUE(topPanel2Shown);
    EXPECT_FALSE(floorplanForm()->isVisible());
    // Same parent and same geometry: the frame is back in its old place in the layout, below the
    // label.
    EXPECT_EQ(frame->parentWidget(), parentBefore);
    EXPECT_EQ(frame->geometry(), before);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->TopPanel2->isVisibleTo(frame));
    // One zoom step from 100 was made inside the window, so 150 shows that the view's state
    // travelled with the frame.
    EXPECT_EQ(frame->view().viewKey.zoom, 150) << "the view goes along and comes back";
}

// A building chosen in the plan window asks for a floor and drops the floor list down; a
// building without floors says how floors are made.
TEST_F(FloorplanFrame, ChoosingABuildingAsksForAFloorAndDropsTheFloorsDown) {
    // A second building without any door, and so without any floor to offer.
    const int64_t bare = item(rcBuilding, {{"n", "Schuppen"}});
    frame->show();
    (void)frame->loadPlan(0, QString(), 0, nullptr);
    // The ids are compared as qlonglong because int64_t can be a different type to QVariant on
    // some platforms, and findData would then look for the wrong kind of value.
    EXPECT_GE(frame->HouseCombo->findData(QVariant::fromValue<qlonglong>(building)), 0);
    ASSERT_GE(frame->HouseCombo->findData(QVariant::fromValue<qlonglong>(bare)), 0);
    for (const int64_t chosen : {bare, building}) {
        SCOPED_TRACE(chosen);
        frame->HouseCombo->setCurrentIndex(frame->HouseCombo->findData(QVariant::fromValue<qlonglong>(chosen)));
        // Qt emits activated for a choice by the user and not for setCurrentIndex, so the signal
        // is sent by hand to act as that choice.
        emit frame->HouseCombo->activated(frame->HouseCombo->currentIndex());
        // The label shows just the first line of the message text, hence the cut at the carriage
        // return. Text 12 is for the building without floors, text 3 for the one that has some.
        EXPECT_EQ(frame->InfoLabel1->text(),
                  FloorplanFrameUnit::GetText(chosen == bare ? 12 : 3).section(u'\r', 0, 0));
        // No floor is chosen on the user's behalf, even though the building has floors to offer.
        EXPECT_EQ(frame->FloorCombo->currentIndex(), -1);
        // The floor list drops down (an empty one has nothing to show).
        EXPECT_EQ(frame->FloorCombo->view()->isVisible(), frame->FloorCombo->count() > 0);
        // Closes the list again, so the next pass cannot find it open from this one.
        frame->FloorCombo->hidePopup();
    }
    EXPECT_GE(frame->FloorCombo->findText(QStringLiteral("EG")), 0);
    EXPECT_GT(frame->FloorCombo->count(), 0);
}

// The no-plan panel asks for what the place lacks where the user can set it: in the doors card
// the door's building and floor are set on the card; in the plan window they are chosen in its
// boxes. The file menu answers with the same request and writes nothing.
TEST_F(FloorplanFrame, APlaceWithoutBuildingOrFloorIsAskedForWhereItIsChosenAndGetsNoPicture) {
    // Stands in for the doors card: a widget that holds the frame and, as its TFloorPlanHost,
    // tells it the place of the current record. The test changes place to act as another record
    // being shown.
    struct CardHost : QWidget, TFloorPlanHost {
        TFloorPlanFrame* frame = nullptr;
        TPlanPlace place;
        TFloorPlanFrame* floorPlanFrame() override { return frame; }
        TPlanPlace floorPlanPlace() const override { return place; }
        int64_t floorPlanDoor() const override { return 0; }
    } card;
    card.resize(500, 400);
    card.frame = new TFloorPlanFrame(&card);
    card.frame->setGeometry(0, 0, 500, 400);
    card.frame->initFrame();
    card.show();
    TFloorPlanFrame* inCard = card.frame;
    const QString png = dir.filePath(QStringLiteral("new.png"));
    QImage picture(60, 40, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    ASSERT_TRUE(picture.save(png));
    // Counts how often a file was asked for. It has to stay 0, since a place without a building or
    // floor must be refused before the chooser opens.
    int chosen = 0;
    setPlanFileChooser([&](QWidget*, const QString&, const QString&) {
        ++chosen;
        return png;
    });
    const int64_t bare = item(rcBuilding, {{"n", "Schuppen"}});
    ASSERT_EQ(db().saveDB(), rOk);
    const auto firstLine = [](int text) { return FloorplanFrameUnit::GetText(text).section(u'\r', 0, 0); };
    const struct {
        int64_t building;
        int cardText;
        int windowText;
    } cases[] = {
        {0, 13, 4},        // a door without building
        {building, 14, 3}, // a door without floor in a building with floors
        {bare, 14, 12},    // ... in a building without any floor
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.building);
        card.place = {c.building, QString()};
        // Resets the frame before each case, so that the message comes from this load and not from
        // the case before.
        inCard->newVisualFloorplan();
        EXPECT_FALSE(inCard->loadPlan(c.building, QString(), 0));
        EXPECT_EQ(inCard->InfoLabel1->text(), firstLine(c.cardText));
        // Taken after the load and compared after the commands, and again after the visit to the
        // window, so a file written by any of them would show up.
        const QStringList before = folderDigest(dir.path());
        const size_t messages = shown.requests.size();
        // The four commands of the file menu are called through member pointers. Each must add one
        // message, which gives the total of four more, and none may touch the data folder.
        for (const auto& command :
             {&TFloorPlanFrame::addPlanPicture, &TFloorPlanFrame::linkExternalPlanFile,
              &TFloorPlanFrame::deletePlanPicture, &TFloorPlanFrame::removeExternalLink})
            (inCard->*command)();
        ASSERT_EQ(shown.requests.size(), messages + 4) << "each command says what to do";
        // The message box carries the whole text, while the label on the panel carries only its
        // first line.
        EXPECT_EQ(lastMessage(), FloorplanFrameUnit::GetText(c.cardText));
        EXPECT_EQ(chosen, 0) << "no file is asked for";
        EXPECT_EQ(folderDigest(dir.path()), before);

        // In the window the same place asks for the boxes' choice, and again the card's on return.
        QString inWindow;
        // Runs inside the event loop of the plan window, as showFrameInFloorplanForm returns only
        // once that is closed. The label's text is copied here because it changes back to the
        // card's wording on return.
        QTimer::singleShot(0, [&] {
            inWindow = inCard->InfoLabel1->text();
            inCard->addPlanPicture();
            QTest::keyClick(floorplanForm(), Qt::Key_Escape);
        });
        showFrameInFloorplanForm(inCard);
        EXPECT_EQ(inWindow, firstLine(c.windowText));
        EXPECT_EQ(lastMessage(), FloorplanFrameUnit::GetText(c.windowText));
        EXPECT_EQ(inCard->InfoLabel1->text(), firstLine(c.cardText));
        EXPECT_EQ(folderDigest(dir.path()), before);
    }
}

// The card's frame shows its record's floor again when it comes back from the plan window that
// showed another floor, and its file menu writes to the record's floor only: to none where the
// record has no building. A floor's existing picture is replaced only after a yes.
TEST_F(FloorplanFrame, TheCardsFrameWritesOnlyItsRecordsFloorAndAsksBeforeReplacingAPicture) {
    // The host again acts as the doors card, this time with a door that can change along with the
    // place.
    struct CardHost : QWidget, TFloorPlanHost {
        TFloorPlanFrame* frame = nullptr;
        TPlanPlace place;
        int64_t door = 0;
        TFloorPlanFrame* floorPlanFrame() override { return frame; }
        TPlanPlace floorPlanPlace() const override { return place; }
        int64_t floorPlanDoor() const override { return door; }
    } card;
    card.resize(500, 400);
    card.frame = new TFloorPlanFrame(&card);
    card.frame->setGeometry(0, 0, 500, 400);
    card.frame->initFrame();
    card.show();
    TFloorPlanFrame* inCard = card.frame;
    // Gives floor OG a picture of its own, so that there is something to replace and a second
    // floor for the window to show.
    const QString upstairs = floorplanPictureFileName(building, QStringLiteral("OG"));
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("floorplan/plan.jpg")), upstairs));
    // A file that cannot be opened gives an empty array, which differs from the old picture, so a
    // vanished file counts as changed.
    const auto bytesOf = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray oldPicture = bytesOf(upstairs);
    const QString png = dir.filePath(QStringLiteral("new.png"));
    QImage picture(60, 40, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    ASSERT_TRUE(picture.save(png));
    int chosen = 0;
    setPlanFileChooser([&](QWidget*, const QString&, const QString&) {
        ++chosen;
        return png;
    });

    // A door without building; the window shows Haus Nord / OG and is closed.
    card.place = {};
    EXPECT_FALSE(inCard->loadPlan(0, QString(), 0));
    // Loads another floor while the frame is in the window and closes it. On return the frame must
    // ask its host again instead of keeping the floor shown last.
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(inCard->loadPlan(building, QStringLiteral("OG"), 0));
        QTest::keyClick(floorplanForm(), Qt::Key_Escape);
    });
    showFrameInFloorplanForm(inCard);
    EXPECT_EQ(inCard->building(), 0) << "back on the card's place";
    EXPECT_FALSE(inCard->pictureShown());
    const QStringList before = folderDigest(dir.path());
    // The refusal must come from the card's place, which has no building, although the window has
    // just shown a floor that could be written to.
    inCard->addPlanPicture();
    EXPECT_EQ(lastMessage(), FloorplanFrameUnit::GetText(13));
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(folderDigest(dir.path()), before);

    // The card's record changed while the frame showed another floor: the command goes to the
    // record's floor, and replaces its picture only after a yes.
    card.place = {building, QStringLiteral("OG")};
    card.door = door;
    // Puts the frame on EG while the record says OG. If the command followed the floor on display,
    // it would write to EG without a question about OG.
    EXPECT_TRUE(inCard->loadPlan(building, QStringLiteral("EG"), 0));
    const QString place = QStringLiteral("Haus Nord / OG");
    // No comes first because yes changes the file for good: after a yes there would be no old
    // picture left for the no to keep.
    for (const int answer : {platform::mrNo, platform::mrYes}) {
        SCOPED_TRACE(answer);
        const size_t asked = shown.requests.size();
        shown.queueAnswer(answer);
        inCard->addPlanPicture();
        ASSERT_EQ(shown.requests.size(), asked + 1);
        EXPECT_EQ(lastMessage(), FloorplanFrameUnit::GetText(15).replace(QStringLiteral("%1"), place));
        EXPECT_EQ(inCard->floor(), QStringLiteral("OG"));
        // The bytes must be the old ones exactly when the answer was no, so this one line checks
        // both passes.
        EXPECT_EQ(bytesOf(upstairs) == oldPicture, answer == platform::mrNo);
    }
    EXPECT_EQ(inCard->TheDisplayImage->pixmap().size(), QSize(60, 40));
    // The new picture is first written beside the target with this ending, and no such file may
    // remain afterwards.
    EXPECT_FALSE(QFileInfo::exists(upstairs + QStringLiteral(".part")));
}

// The bold caption and the bold line of the no-plan panel grow with the frame's font (the
// program's zoom), as do the zoom and turn labels' room; a floor's name is shown whole as the
// box's tooltip.
TEST_F(FloorplanFrame, TheCaptionAndTheBoldLineGrowWithTheFontAndTheFloorBoxShowsTheWholeName) {
    const QString longFloor = QStringLiteral("Erdgeschoss Halle Ostflügel mit Anbau");
    link(item(rcDoor, {{"n", "Tor"}, {"flr", longFloor.toUtf8()}}), building);
    ASSERT_EQ(db().saveDB(), rOk);
    // The floor has no picture, so the load reports false, yet the floor must still be listed and
    // selected in the box for the checks at the end.
    EXPECT_FALSE(frame->loadPlan(building, longFloor, 0));
    for (const int size : {9, 16}) {
        SCOPED_TRACE(size);
        QFont f = frame->font();
        f.setPointSize(size);
        frame->setFont(f);
        // A label with a font size of its own does not take on its parent's new size in Qt, so the
        // bold labels have to be brought along whenever the frame's font changes.
        for (QLabel* bold : {frame->Label8, frame->InfoLabel1}) {
            EXPECT_EQ(bold->font().pointSize(), size) << bold->objectName().toStdString();
            EXPECT_TRUE(bold->font().bold());
        }
        // 200% is the top zoom step, so room for that text keeps the label from changing width
        // while zooming.
        EXPECT_GE(frame->ZoomLabel->minimumWidth(), frame->ZoomLabel->fontMetrics().horizontalAdvance(QStringLiteral("200%")));
    }
    EXPECT_EQ(frame->FloorCombo->currentText(), longFloor);
    EXPECT_EQ(frame->FloorCombo->toolTip(), longFloor);
    const int i = frame->FloorCombo->findText(longFloor);
    ASSERT_GE(i, 0);
    // The entries in the dropped-down list can be cut as well, so each has its own tooltip besides
    // that of the box.
    EXPECT_EQ(frame->FloorCombo->itemData(i, Qt::ToolTipRole).toString(), longFloor);
}

TEST_F(FloorplanFrame, OpenedWithoutACardFrameTheWindowUsesItsOwnFrameAndCanBeLeftWithItsButton) {
    // Both flags start with the opposite of what is expected, so the test fails if the timer never
    // reaches the window.
    bool shownInWindow = false;
    bool fullScreenEnabled = true;
    // Acts once the window shows (loading the plan lets messages run before that).
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TFloorplanForm* form = floorplanForm();
        // The window may not exist yet, may still be hidden or may have no frame, so the timer
        // simply tries again at its next tick.
        if (!form || !form->isVisible() || !form->frame()) return;
        // Stopped before the click, so that no further tick acts on a window that is already
        // closing.
        poll.stop();
        TFloorPlanFrame* own = form->frame();
        shownInWindow = own->pictureShown();
        fullScreenEnabled = own->FullScreenBtn->isEnabled();
        QTest::mouseClick(own->CloseBtn, Qt::LeftButton);
    });
    poll.start(5);
    // Returns after the window has been closed, which the polling timer does with the frame's own
    // close button.
    EXPECT_TRUE(openFloorplan(building, QStringLiteral("EG"), 0, false));
    EXPECT_TRUE(shownInWindow);
    EXPECT_FALSE(fullScreenEnabled) << "not opened from a card";
    EXPECT_FALSE(floorplanForm()->isVisible());
    // There is no timer left to close a window, so this must come back at once without opening
    // one.
    EXPECT_FALSE(openFloorplan(building, QStringLiteral("OG"), 0, false)) << "no picture: nothing opens";
    EXPECT_FALSE(openPlanOfDoor(item(rcDoor, {{"n", "ohne"}}), true)) << "a door without floor";
}

TEST_F(FloorplanFrame, WithoutTheRightToEditDoorsNothingIsWritten) {
    ASSERT_TRUE(frame->loadPlan(building, QStringLiteral("EG"), 0));
    const int64_t plan = newFloorplanItem(building, QStringLiteral("EG"), QString());
    const int64_t symbol = newDoorSymbolItem(plan, TDoorCoord{100, 100, 40, 0, false, door, {}}, 3);
    // The second load passes the door and so selects its symbol. Without a selection, editing and
    // deleting would have nothing to act on, and their refusals would not prove that the right was
    // checked.
    ASSERT_TRUE(frame->loadPlan(building, QStringLiteral("EG"), door));
    ASSERT_EQ(frame->view().activeSymbol, symbol);
    userAuth().Rights[UserCanEditDoors] = UaNo;
    const QByteArray before = fileBytes();
    // The eight commands that follow the popup preparation are expected to add one message each.
    // Preparing the popup is not a write and adds none.
    const size_t messages = shown.requests.size();
    frame->preparePopupAt(shownPoint(400, 400));
    frame->insertDoorSymbol();
    frame->openSymbolEditor();
    EXPECT_FALSE(frame->editorShown());
    frame->deleteActiveSymbol();
    frame->editPlanProps();
    frame->addPlanPicture();
    frame->deletePlanPicture();
    frame->linkExternalPlanFile();
    frame->removeExternalLink();
    EXPECT_EQ(shown.requests.size(), messages + 8) << "each refusal is shown once";
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(doorSymbolsOfPlan(plan).size(), 1u);
    // An editor opened while the right was there cannot save after it went.
    userAuth().Rights[UserCanEditDoors] = UaYesAll;
    frame->openSymbolEditor();
    ASSERT_TRUE(frame->editorShown());
    // Moves the symbol from 100 to 105 in the open editor. The refused save must leave 100 in the
    // record and bring the view back to it, so the plan does not show a place that was never
    // stored.
    frame->moveSymbol(5, 0);
    userAuth().Rights[UserCanEditDoors] = UaNo;
    EXPECT_FALSE(frame->saveSymbol());
    TDoorCoord stored;
    ASSERT_TRUE(readDoorCoord(symbol, stored));
    EXPECT_EQ(stored.x, 100);
    EXPECT_EQ(frame->view().activeCoord.x, 100) << "the view shows what is stored";
}

TEST_F(FloorplanFrame, TheOutsideFileIsAShownLinkOpenedOnlyOnAClickAndAProgramOnlyAfterAsking) {
    const QString pdf = dir.filePath(QStringLiteral("plan.pdf"));
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4");
    f.close();
    // Floor OG gets a link to a file but no picture, so the load still reports false and the link
    // appears on the no-plan panel.
    ASSERT_TRUE(setExternalPlanFile(building, QStringLiteral("OG"), pdf));
    EXPECT_FALSE(frame->loadPlan(building, QStringLiteral("OG"), 0)) << "no picture, only a link";
    EXPECT_TRUE(opened.isEmpty()) << "nothing opens when the plan loads";
    EXPECT_FALSE(frame->InfoLabel3->text().isEmpty());
    EXPECT_EQ(frame->InfoLabel3->toolTip(), pdf);
    QTest::mouseClick(frame->InfoLabel3, Qt::LeftButton);
    // The address handed to the opener is the stored path, and it arrives after the click, not
    // during the load.
    EXPECT_EQ(opened, QStringList{pdf});

    const QString program = dir.filePath(QStringLiteral("start.sh"));
    QFile p(program);
    ASSERT_TRUE(p.open(QIODevice::WriteOnly));
    p.write("#!/bin/sh\n");
    p.close();
    ASSERT_TRUE(setExternalPlanFile(building, QStringLiteral("OG"), program));
    // Loading a floor already shown keeps what is there, so the frame is reset first to make the
    // changed link take effect.
    frame->newVisualFloorplan();
    (void)frame->loadPlan(building, QStringLiteral("OG"), 0);
    // Still the one entry from the document; loading the link to a program has opened nothing.
    EXPECT_EQ(opened.size(), 1);
    const size_t messages = shown.requests.size();
    // The no is queued for the question that a script raises and the document did not. The count
    // of opened files then stays at 1 until the later yes makes it 2.
    shown.queueAnswer(platform::mrNo);
    QTest::mouseClick(frame->InfoLabel3, Qt::LeftButton);
    EXPECT_EQ(shown.requests.size(), messages + 1) << "asked first";
    EXPECT_TRUE(lastMessage().contains(program));
    EXPECT_EQ(opened.size(), 1) << "refused: not started";
    shown.queueAnswer(platform::mrYes);
    QTest::mouseClick(frame->InfoLabel3, Qt::LeftButton);
    EXPECT_EQ(opened.size(), 2);
}

TEST_F(FloorplanFrame, APictureIsAddedReplacedAndRemoved) {
    const QString png = dir.filePath(QStringLiteral("new.png"));
    QImage picture(300, 200, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    ASSERT_TRUE(picture.save(png));
    const QString wmf = dir.filePath(QStringLiteral("old.wmf"));
    // Writes proper PNG data under a metafile's name, so the refusal below cannot be put down to
    // unreadable contents.
    ASSERT_TRUE(picture.save(wmf, "png"));
    QString next;
    // Answers with whatever next holds at the time of the call, so the test can change the file
    // between commands.
    setPlanFileChooser([&next](QWidget*, const QString&, const QString& filter) {
        // The two letters cover both metafile endings, wmf and emf.
        EXPECT_FALSE(filter.contains(QStringLiteral("mf"))) << "no metafiles offered";
        return next;
    });
    ASSERT_FALSE(frame->loadPlan(building, QStringLiteral("OG"), 0));
    next = wmf;
    frame->addPlanPicture();
    EXPECT_EQ(lastMessage(), UnitCV100::GetText(104)) << "a metafile is refused";
    EXPECT_FALSE(QFileInfo::exists(floorplanPictureFileName(building, QStringLiteral("OG"))));
    next = png;
    frame->addPlanPicture();
    ASSERT_TRUE(frame->pictureShown());
    EXPECT_EQ(shownSize(), QSize(300, 200));
    // The symbol has no door; it is there to show that deleting the picture removes the symbols
    // too, while the plan record itself survives.
    const int64_t plan = newFloorplanItem(building, QStringLiteral("OG"), QString());
    ASSERT_GT(newDoorSymbolItem(plan, TDoorCoord{10, 10, 40, 0, false, 0, {}}, 3), 0);
    shown.queueAnswer(platform::mrYes);
    frame->deletePlanPicture();
    EXPECT_FALSE(QFileInfo::exists(floorplanPictureFileName(building, QStringLiteral("OG"))));
    EXPECT_TRUE(doorSymbolsOfPlan(plan).empty());
    EXPECT_EQ(planOfFloor(building, QStringLiteral("OG")), plan) << "the plan record stays";
    EXPECT_FALSE(frame->pictureShown());
}

// The picture chooser's filter reaches the file dialog in the dialog's own form: the pictures
// are listed by their patterns, and the chosen one is added.
TEST_F(FloorplanFrame, ThePictureChooserListsThePicturesByTheirPatterns) {
    const QString png = dir.filePath(QStringLiteral("grundriss.png"));
    QImage picture(120, 80, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    ASSERT_TRUE(picture.save(png));
    ASSERT_FALSE(frame->loadPlan(building, QStringLiteral("OG"), 0));
    QStringList filters;
    QString selected;
    // The first function receives the dialog once it is open and answers it; the second opens it.
    // No chooser is installed in this test, so the command goes through the real file dialog.
    runAnsweringFileDialog(
        [&](QFileDialog& dialog) {
            filters = dialog.nameFilters();
            selected = dialog.selectedNameFilter();
            chooseInFileDialog(dialog, png);
        },
        [&] { frame->addPlanPicture(); });
    ASSERT_FALSE(filters.isEmpty());
    EXPECT_EQ(filters.first(), UnitCV100::GetText(95) + QStringLiteral(" (*.jp* *.bmp *.gif *.png *.tif*)"));
    EXPECT_TRUE(filters.contains(QStringLiteral("PNG (*.png)")));
    EXPECT_FALSE(filters.join(u' ').contains(QStringLiteral("mf"))) << "no metafiles offered";
    // The bar separates names from patterns in the filter string, so one left in an entry means
    // the string was not split properly.
    for (const QString& f : filters) EXPECT_FALSE(f.contains(u'|')) << f.toStdString();
    EXPECT_EQ(selected, filters.first()) << "all pictures are listed at first";
    EXPECT_TRUE(frame->pictureShown()) << "the chosen picture is added";
    EXPECT_TRUE(QFileInfo::exists(floorplanPictureFileName(building, QStringLiteral("OG"))));
    // The shared form of such filters, case by case.
    const struct {
        const char* filter;
        QStringList expected;
    } cases[] = {
        {"Alle Dateien|*.*", {QStringLiteral("Alle Dateien (*)")}},
        {"A|*.a;*.b|B|*.c", {QStringLiteral("A (*.a *.b)"), QStringLiteral("B (*.c)")}},
        {"", {}},
        {"nur Text", {QStringLiteral("nur Text")}},
    };
    for (const auto& c : cases) EXPECT_EQ(FileDialogFilters(QString::fromLatin1(c.filter)), c.expected) << c.filter;
}

// Every picture chooser offers only kinds of pictures the program reads: no metafile, and a
// picture of each kind offered is read.
TEST_F(FloorplanFrame, EveryPictureChooserOffersOnlyPicturesThatCanBeRead) {
    ASSERT_FALSE(frame->loadPlan(building, QStringLiteral("OG"), 0));
    TFramePersons persons;
    // Each entry opens one picture chooser of the program. The photo chooser must answer with an
    // empty name, because the dialog is rejected below.
    const struct {
        const char* what;
        std::function<void()> open;
    } choosers[] = {
        {"floor plan", [&] { frame->addPlanPicture(); }},
        {"person's photo", [&] { EXPECT_EQ(persons.pickPhotoFile(), QString()); }},
    };
    // A picture of the kind a pattern names ("*.jp*" a .jpg); GIF is read but not written by Qt.
    const auto probe = [this](const QString& pattern) {
        // Turns a pattern into a suffix: the first two characters go, then any asterisk, so
        // "*.tif*" becomes tif and "*.jp*" becomes jp, which is then completed to jpg.
        const QString suffix = pattern.mid(2).remove(u'*');
        const QString file = dir.filePath(QStringLiteral("probe.") + (suffix == QStringLiteral("jp") ? QStringLiteral("jpg")
                                                                                                      : suffix));
        if (suffix == QStringLiteral("gif")) {
            QFile f(file);
            if (!f.open(QIODevice::WriteOnly)) return QString();
            f.write(QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw=="));
            return file;
        }
        QImage picture(20, 10, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        // QImage::save picks the format from the suffix. An empty result means no sample could be
        // made, and the caller then fails instead of passing over the kind.
        return picture.save(file) ? file : QString();
    };
    for (const auto& c : choosers) {
        SCOPED_TRACE(c.what);
        QStringList filters;
        runAnsweringFileDialog(
            [&](QFileDialog& dialog) {
                filters = dialog.nameFilters();
                dialog.reject();
            },
            c.open);
        ASSERT_GE(filters.size(), 2);
        EXPECT_FALSE(filters.join(u' ').contains(QStringLiteral("mf"), Qt::CaseInsensitive)) << "no metafiles";
        // The first entry gathers the patterns of the others, so it is left out and the kinds are
        // tried one by one.
        for (const QString& entry : filters.mid(1)) {
            SCOPED_TRACE(entry.toStdString());
            // Takes what follows the opening bracket and drops the closing one: "PNG (*.png)"
            // gives "*.png".
            const QString patterns = entry.section(u'(', 1).chopped(1);
            for (const QString& pattern : patterns.split(u' ')) {
                const QString file = probe(pattern);
                ASSERT_FALSE(file.isEmpty()) << pattern.toStdString();
                EXPECT_FALSE(loadPicture(file).isNull()) << "offered but not read: " << pattern.toStdString();
                QFile::remove(file);
            }
        }
    }
    // With n pairs of name and pattern there are 2n parts and 2n - 1 bars between them, which is
    // odd; an even count would mean a name without its pattern.
    EXPECT_EQ(getPictureFileFilter(QString(), QString()).count(u'|') % 2, 1) << "the text and pairs of name and patterns";
}

// The removal of a floor's picture asks naming the building and floor, as the replacement
// does, in German and English; "No" leaves every file of the data folder as it was.
TEST_F(FloorplanFrame, TheRemovalNamesTheFloorAndNoLeavesEveryFile) {
    ResetGlobalLngEnv();
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
    // The guard puts the user's language back when the test ends, also when an assertion leaves it
    // early, so later tests do not run in English.
    const auto language = qScopeGuard([] {
        ResetGlobalLngEnv();
        ReadUserLanguage();
    });
    ASSERT_TRUE(frame->loadPlan(building, QStringLiteral("EG"), 0));
    const int64_t plan = newFloorplanItem(building, QStringLiteral("EG"), QString());
    ASSERT_GT(newDoorSymbolItem(plan, TDoorCoord{100, 100, 40, 0, false, door, {}}, 3), 0);
    const struct {
        uint8_t lang;
        const char* question;
    } cases[] = {
        {kLangGerman, "M\u00F6chten Sie den Grundriss f\u00FCr Haus Nord / EG und alle T\u00FCrsymbole darauf "
                      "endg\u00FCltig l\u00F6schen?"},
        {kLangEnglish, "Do you want to delete the floor plan of Haus Nord / EG and all its door symbols for good?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.lang));
        SetUserLanguage(c.lang, c.lang == kLangGerman ? 1 : 2);
        GlobalLngEnv()->setLanguage(c.lang, c.lang);
        // Both ways of declining are tried, since only a yes may delete.
        for (const int answer : {platform::mrNo, platform::mrCancel}) {
            const QStringList before = folderDigest(dir.path());
            const size_t asked = shown.requests.size();
            shown.queueAnswer(answer);
            frame->deletePlanPicture();
            ASSERT_EQ(shown.requests.size(), asked + 1) << "one question";
            EXPECT_EQ(lastMessage(), QString::fromUtf8(c.question));
            EXPECT_EQ(folderDigest(dir.path()), before) << "every file as it was";
            EXPECT_TRUE(frame->pictureShown());
        }
    }
    // The same command with a yes does delete, which shows that the unchanged files above were due
    // to the answers.
    shown.queueAnswer(platform::mrYes);
    frame->deletePlanPicture();
    EXPECT_FALSE(QFileInfo::exists(floorplanPictureFileName(building, QStringLiteral("EG"))));
    EXPECT_TRUE(doorSymbolsOfPlan(plan).empty());
}

// "Insert door symbol ..." on a door's card is for that door: the editor opens with it chosen,
// and the symbol saved is linked to it. A door whose symbol is on the plan already, a card
// without a saved door, and the plan window choose none.
TEST_F(FloorplanFrame, ANewSymbolOnADoorsCardIsForThatDoor) {
    // This card also names its door, the one a new symbol should be made for.
    struct CardHost : QWidget, TFloorPlanHost {
        TFloorPlanFrame* frame = nullptr;
        TPlanPlace place;
        int64_t door = 0;
        TFloorPlanFrame* floorPlanFrame() override { return frame; }
        TPlanPlace floorPlanPlace() const override { return place; }
        int64_t floorPlanDoor() const override { return door; }
    } card;
    card.resize(900, 700);
    card.frame = new TFloorPlanFrame(&card);
    card.frame->setGeometry(0, 0, 900, 700);
    card.frame->initFrame();
    card.place = {building, QStringLiteral("EG")};
    card.show();
    const int64_t second = item(rcDoor, {{"n", "B\xC3\xBCro 2"}, {"flr", "EG"}});
    link(second, building);
    ASSERT_EQ(db().saveDB(), rOk);
    // Inserts at a fixed point and returns the door the editor has chosen. The editor is left
    // open, so the caller can check its door field and then save.
    const auto insert = [](TFloorPlanFrame* f) {
        f->preparePopupAt(QPoint(60, 60));
        f->insertDoorSymbol();
        EXPECT_TRUE(f->editorShown());
        return f->view().activeCoord.door;
    };
    // The rows build on each other and must keep their order: the first saves a symbol for the
    // card's door, and the second depends on that symbol being there. The last uses the fixture's
    // own frame, whose parent is no card and names no door.
    const struct {
        const char* what;
        TFloorPlanFrame* frame;
        int64_t cardDoor;
        int64_t preselected;
    } cases[] = {
        {"the card's door", card.frame, door, door},
        {"the card's door once it has its symbol", card.frame, door, 0},
        {"the card's other door", card.frame, second, second},
        {"a card without a saved door", card.frame, 0, 0},
        {"the plan window's own frame", frame, door, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        card.door = c.cardDoor;
        ASSERT_TRUE(c.frame->loadPlan(building, QStringLiteral("EG"), 0));
        EXPECT_EQ(insert(c.frame), c.preselected);
        // The field shows the door's name, or three dashes when no door is chosen.
        EXPECT_EQ(c.frame->DoorEd->text(),
                  c.preselected > 0 ? QString::fromUtf8(db().getCachedName(c.preselected)) : QStringLiteral("---"));
        ASSERT_TRUE(c.frame->saveSymbol());
        TDoorCoord stored;
        ASSERT_TRUE(readDoorCoord(c.frame->view().activeSymbol, stored));
        EXPECT_EQ(stored.door, c.preselected) << "the symbol is linked to the door chosen";
    }
}

TEST_F(FloorplanFrame, AReplacementThatCannotBePutInPlaceKeepsTheOldPictureAndSaysWhy) {
    const QString first = dir.filePath(QStringLiteral("first.png"));
    QImage picture(300, 200, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    ASSERT_TRUE(picture.save(first));
    const QString second = dir.filePath(QStringLiteral("second.png"));
    ASSERT_TRUE(picture.scaled(120, 80).save(second));
    QString next = first;
    setPlanFileChooser([&next](QWidget*, const QString&, const QString&) { return next; });
    ASSERT_FALSE(frame->loadPlan(building, QStringLiteral("OG"), 0));
    frame->addPlanPicture();
    ASSERT_TRUE(frame->pictureShown());
    // The path is kept for three checks: its contents, its mention in the message, and the
    // temporary file beside it.
    const QString target = floorplanPictureFileName(building, QStringLiteral("OG"));
    QFile stored(target);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray before = stored.readAll();
    stored.close();
    ASSERT_FALSE(before.isEmpty());

    next = second;
    {
        // Makes putting the file in place fail for the length of this block only. The same
        // replacement is repeated afterwards and has to succeed.
        ScopedFailingFileReplace failing(true);
        shown.queueAnswer(platform::mrYes); // the old picture may be replaced
        frame->addPlanPicture();
    }
    // Text 104 is the one shown for a refused picture. Here the picture was readable, so the
    // message must be another one and name the file that could not be replaced.
    EXPECT_NE(lastMessage(), UnitCV100::GetText(104)) << "the picture itself was fine";
    EXPECT_TRUE(lastMessage().contains(target)) << lastMessage().toStdString();
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), before) << "the old picture stays whole";
    stored.close();
    // The half-finished copy must be cleared away after the failure too.
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".part")));

    shown.queueAnswer(platform::mrYes);
    frame->addPlanPicture();
    ASSERT_TRUE(frame->pictureShown());
    EXPECT_EQ(shownSize(), QSize(120, 80)) << "replaced in one step once the rename works";
}

TEST_F(FloorplanFrame, ThePropertiesDialogStoresOnlyOnOk) {
    // Without a plan record (no symbol placed yet) the command does nothing: no dialog, no box.
    (void)frame->loadPlan(building, QStringLiteral("EG"), 0);
    // No symbol has been placed, so the floor has a picture but no record in which properties
    // could be kept.
    ASSERT_EQ(frame->view().plan, 0);
    const size_t before = shown.requests.size();
    frame->editPlanProps();
    EXPECT_EQ(shown.requests.size(), before);
    EXPECT_EQ(floorplanPropsForm(), nullptr);
    const int64_t plan = newFloorplanItem(building, QStringLiteral("EG"), QString());
    ASSERT_TRUE(frame->loadPlan(building, QStringLiteral("EG"), 0));
    // editPlanProps blocks while its dialog is open, so the timer changes the boxes from inside
    // and then presses Save or Cancel. Both runs make the same changes, so a difference in the
    // stored values comes from the button alone.
    const auto run = [&](bool ok) {
        QTimer::singleShot(0, [ok] {
            TFloorplanPropsForm* f = floorplanPropsForm();
            ASSERT_NE(f, nullptr);
            f->ZoomCombo->setCurrentIndex(1);
            f->ColorBox1->setCurrentIndex(5);
            QTest::mouseClick(ok ? f->SaveBtn : f->ESCBtn, Qt::LeftButton);
        });
        frame->editPlanProps();
    };
    run(false);
    TFloorplanPropsRec p;
    ASSERT_TRUE(readFloorplanProps(plan, p));
    EXPECT_EQ(p, defaultFloorplanProps()) << "cancelled: nothing stored";
    run(true);
    ASSERT_TRUE(readFloorplanProps(plan, p));
    EXPECT_EQ(p.zoom, 1);
    EXPECT_NE(p.color1, kDefaultDoorColor);
    EXPECT_EQ(gDoorColor(), p.color1) << "the new colour is in force";
    // A form used without being shown, to test that values survive the way into the boxes and
    // back.
    TFloorplanPropsForm form;
    form.setValues(TFloorplanPropsRec{2, true, 0x123456, 0x654321});
    TFloorplanPropsRec back;
    form.readValues(back);
    EXPECT_EQ(back, (TFloorplanPropsRec{2, true, 0x123456, 0x654321})) << "colours the list lacks are kept";
    // One press resets both colours, that of the symbols and that of the active symbol.
    form.colorResetBtnClick();
    form.readValues(back);
    EXPECT_EQ(back.color1, kDefaultDoorColor);
    EXPECT_EQ(back.color2, kDefaultActiveDoorColor);
}

// The symbol editor by the keyboard: Enter in its hint field applies it, Enter on its Cancel
// button (reached with Tab) cancels it, Escape cancels it.
TEST_F(FloorplanFrame, TheSymbolEditorTakesEnterOnItsFieldsAndOnItsCancelButton) {
    installEnterPressesFocusedButton(); // as the program's main window does
    ASSERT_TRUE(frame->loadPlan(building, QStringLiteral("EG"), 0));
    const int64_t plan = newFloorplanItem(building, QStringLiteral("EG"), QString());
    const int64_t symbol = newDoorSymbolItem(plan, TDoorCoord{100, 100, 40, 0, false, door, {}}, 3);
    ASSERT_TRUE(frame->loadPlan(building, QStringLiteral("EG"), door));
    ASSERT_EQ(frame->view().activeSymbol, symbol);
    // One way to leave the editor: the keys to press, and the hint that must be in the record
    // afterwards.
    struct Case {
        const char* what;
        std::function<void()> keys;
        const char* stored;
    };
    const Case cases[] = {
        {"Enter in the hint field", [this] { QTest::keyClick(frame->HintEd, Qt::Key_Return); }, "Neu 1"},
        {"keypad Enter in the hint field", [this] { QTest::keyClick(frame->HintEd, Qt::Key_Enter, Qt::KeypadModifier); },
         "Neu 2"},
        {"Tab to Cancel, Enter",
         [this] {
             // Tabs on until the Cancel button has the focus. The limit of 40 makes an unreachable
             // button a failed check and not an endless loop. The window's own focus widget is
             // asked, which does not depend on the window being active.
             for (int i = 0; i < 40 && frame->window()->focusWidget() &&
                             frame->window()->focusWidget() != frame->EdCancelBtn;
                  ++i)
                 QTest::keyClick(frame->window()->focusWidget(), Qt::Key_Tab);
             ASSERT_EQ(frame->window()->focusWidget(), frame->EdCancelBtn);
             QTest::keyClick(frame->EdCancelBtn, Qt::Key_Return);
         },
         "Neu 2"},
        {"Escape", [this] { QTest::keyClick(frame->HintEd, Qt::Key_Escape); }, "Neu 2"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frame->openSymbolEditor();
        ASSERT_TRUE(frame->editorShown());
        frame->HintEd->setFocus();
        // Each case types a new text, Neu 1 to Neu 4. The first two are saved, so the two
        // cancelled cases must still find Neu 2 in the record.
        frame->HintEd->setText(QStringLiteral("Neu %1").arg(++n));
        c.keys();
        EXPECT_FALSE(frame->editorShown());
        TDoorCoord stored;
        ASSERT_TRUE(readDoorCoord(symbol, stored));
        EXPECT_EQ(stored.hint, QString::fromUtf8(c.stored));
    }
}

} // namespace
// Needs no plan data and so does without the fixture. The order of the two widgets matters: the
// window is a child of main and lives on the stack, so it has to be destroyed before main, which
// would otherwise try to delete it.
TEST(FloorplanWindow, MinimisingThePlanWindowMinimisesTheProgram) {
    QWidget main;
    main.resize(400, 300);
    main.show();
    TFloorplanForm window(&main);
    window.show();
    EXPECT_FALSE(main.windowState() & Qt::WindowMinimized);
    // The state is set on the child window and expected on its parent, which the check above found
    // not minimised.
    window.setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(main.windowState() & Qt::WindowMinimized);
    window.hide();
}

} // namespace clavora::test
