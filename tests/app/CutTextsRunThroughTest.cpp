// Texts at the edges of lists, grids and boxes, through the real main window with long names:
// a text that does not fit ends with "…" (never cut at the edge, never scrolled sideways), a box
// narrower than its text shows the beginning, and the transfer form's buttons stand in sight on
// a narrow page.
#include "admin/KeysHoldersFrameUnit.h"
#include "app/RunThroughFixture.h"
#include "cards/FrameDoors2Unit.h"
#include "cards/FramePersons2Unit.h"
#include "cards/LinkingFrameUnit.h"
#include "handover/FrameKeysUnit.h"
#include "handover/FrameTransferUnit.h"
#include "import/ImportFixture.h"
#include "shell/WindowFrameUnit.h"
#include "shell/ZoomUnit.h"
#include "support/DrawnTexts.h"
#include "support/LngFormTestSupport.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

namespace clavora::test {
namespace {

struct TLook {
    const char* name;
    QSize window;
    uint8_t lang;
    int normal; // the normal font's size in points
    int steps;  // zoom steps above it
};

// As users saw it: the normal font of an 800 px screen, and two steps larger from 10 pt (14 pt).
const TLook kLooks[] = {
    {"800x600, German", {800, 600}, kLangGerman, 0, 0},
    {"800x600, English, one step larger", {800, 600}, kLangEnglish, 0, 1},
    {"800x600, German, two steps larger", {800, 600}, kLangGerman, 10, 2},
    {"800x600, English, two steps larger", {800, 600}, kLangEnglish, 10, 2},
    {"1024x768, German", {1024, 768}, kLangGerman, 0, 0},
    {"1024x768, German, one step larger", {1024, 768}, kLangGerman, 0, 1},
};

class CutTextsRunThrough : public HandoverRunThroughFixture {
protected:
    void registerPages() override {
        HandoverRunThroughFixture::registerPages();
        registerTransferPage();
    }
    void TearDown() override {
        if (m_normal > 0) gZoomer().DefaultFontSize = m_normal;
        resetFieldDefinitions();
        HandoverRunThroughFixture::TearDown();
    }
    // Each look in turn, then check; the zoom goes back to normal at the end.
    void atEachLook(const std::function<void(const TLook&)>& check) {
        m_normal = gZoomer().DefaultFontSize;
        for (const TLook& look : kLooks) {
            SCOPED_TRACE(look.name);
            form()->resize(look.window);
            ASSERT_TRUE(form()->retextAll(look.lang));
            gZoomer().DefaultFontSize = look.normal > 0 ? look.normal : m_normal;
            form()->runMenuCommand(QStringLiteral("FontNormalMenu"));
            for (int i = 0; i < look.steps; ++i) form()->runMenuCommand(QStringLiteral("FontBiggerMenu"));
            for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
            check(look);
        }
        gZoomer().DefaultFontSize = m_normal;
        form()->runMenuCommand(QStringLiteral("FontNormalMenu"));
    }
    // A list's rows: none cut without "…", none scrolled sideways.
    static void rowsEndWithEllipsis(QAbstractItemView* list, int rows) {
        ASSERT_EQ(list->model()->rowCount(), rows);
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible()) << "no scrolling sideways";
        EXPECT_EQ(cutTexts(list->viewport()), QStringList());
    }
    int m_normal = 0;
};

// The doors and keys lists and the keys card's door links, with long names, buildings and
// floors: every row ends inside its list, with "…" where it is cut.
TEST_F(CutTextsRunThrough, ListRowsEndWithAnEllipsisAtTheListsEdge) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    const int64_t building = item(rcBuilding, {{"n", "Main building, Verwaltungsgeb\xC3\xA4ude Nord"}});
    const int64_t key =
        item(rcKey, {{"n", "Generalhauptschl\xC3\xBCssel Verwaltung Nord"}, {"cnt", "1"}, {"total", "1"}});
    for (int n = 1; n <= 6; ++n) {
        const int64_t door =
            item(rcDoor, {{"n", "T\xC3\xBCr " + QByteArray::number(n) + " Besprechungsraum Ost"},
                          {"flr", "Ground floor, Erdgeschoss links"},
                          {"rom", "Raum 0." + QByteArray::number(n)}});
        link(door, building);
        link(key, door);
        (void)item(rcKey, {{"n", "Schl\xC3\xBCssel " + QByteArray::number(n) + " zum Besprechungsraum Ost"}});
    }
    db().releaseCurrentItem();
    startLoggedIn();

    auto* doors = cardOf(pgDoors);
    ASSERT_NE(doors, nullptr);
    doors->refreshList();
    atEachLook([&](const TLook&) { rowsEndWithEllipsis(doors->ListingFrame->ListBox, 6); });

    auto* keys = cardShowing<TFrameKeys>(pgKeys, key);
    ASSERT_NE(keys, nullptr);
    atEachLook([&](const TLook&) {
        rowsEndWithEllipsis(keys->ListingFrame->ListBox, 7);
        rowsEndWithEllipsis(keys->LinkDoorsFrame->Listbox, 6);
    });
}

// The doors card's keys with a long group and its key system: both parts show their
// beginning, end with "…" where cut and never stand over each other.
TEST_F(CutTextsRunThrough, TheDoorsKeysShowBothPartsOfARowCutWithAnEllipsis) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    const int64_t system = item(rcKeySystem, {{"n", "Schlie\xC3\x9F"
                                                    "anlage Nord Verwaltung"}});
    const int64_t door = item(rcDoor, {{"n", "Haupteingang"}});
    const int64_t group = item(rcGroup, {{"n", "Generalschl\xC3\xBCssel S\xC3\xBC"
                                               "d, alle T\xC3\xBCren"}});
    const int64_t key = item(rcKey, {{"n", "Generalschl\xC3\xBCssel S\xC3\xBC"
                                           "d Verwaltung"},
                                     {"cnt", "1"},
                                     {"total", "1"}});
    for (const int64_t i : {door, group, key}) db().setItemKeySystem(i, system);
    link(key, door);
    link(group, door);
    db().releaseCurrentItem();
    startLoggedIn();
    auto* doors = cardShowing<TFrameDoors2>(pgDoors, door);
    ASSERT_NE(doors, nullptr);
    atEachLook([&](const TLook&) {
        ASSERT_GE(doors->KeysGrid->model()->rowCount(), 2);
        EXPECT_EQ(cutTexts(doors->KeysGrid->viewport()), QStringList());
    });
}

// The persons page: the list's company filter ends its first choice with "…" where the box is
// narrow; the card's department and company boxes show the beginning of their text.
TEST_F(CutTextsRunThrough, PersonsFiltersEllipsizeAndDepartmentBoxesShowTheirBeginning) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    const int64_t person = item(rcPerson, {{"n", "Gr\xC3\xB6\xC3\x9F"
                                                 "er, J\xC3\xBCrgen"},
                                           {"Abt", "Verwaltung und Technik, Geb\xC3\xA4udemanagement Nord"},
                                           {"Firm", "Facility Management Nord-West GmbH & Co. KG"}});
    db().releaseCurrentItem();
    startLoggedIn();
    auto* persons = cardShowing<TFramePersons>(pgPersons, person);
    ASSERT_NE(persons, nullptr);
    atEachLook([&](const TLook&) {
        persons->showItem(person);
        QCoreApplication::processEvents(); // what the user sees once the moment's events ran
        for (QComboBox* filter : {persons->ListingFrame->CompanyCombo, persons->ListingFrame->DeptCombo}) {
            if (!filter->isVisible()) continue;
            SCOPED_TRACE(filter->currentText().toStdString());
            EXPECT_EQ(cutTexts(filter), QStringList());
        }
        for (QComboBox* box : {persons->MaAbtEd, persons->FirmaEd}) {
            SCOPED_TRACE(box->objectName().toStdString());
            ASSERT_NE(box->lineEdit(), nullptr);
            EXPECT_FALSE(box->currentText().isEmpty());
            EXPECT_EQ(box->lineEdit()->cursorPosition(), 0) << "the beginning in sight";
        }
    });
}

// An issue started on a narrow page: Cancel and Apply stand in sight without scrolling sideways.
TEST_F(CutTextsRunThrough, TheTransferFormsButtonsStandInSightOnANarrowPage) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    const int64_t key = item(rcKey, {{"n", "HS Flur"}, {"cnt", "2"}, {"total", "2"}});
    (void)item(rcPerson, {{"n", "Berg, Ida"}});
    startLoggedIn();
    ASSERT_NE(cardShowing<TFrameKeys>(pgKeys, key), nullptr);
    clickTab(pgTransfer);
    auto* transfer = card<TFrameTransfer>(pgTransfer);
    ASSERT_NE(transfer, nullptr);
    QTest::mouseClick(transfer->IssueBtn, Qt::LeftButton);
    ASSERT_TRUE(transfer->controller().transferInProgress(false));
    auto* scroll = transfer->findChild<QScrollArea*>(QStringLiteral("FormScroll"));
    ASSERT_NE(scroll, nullptr);
    atEachLook([&](const TLook&) {
        scroll->horizontalScrollBar()->setValue(0);
        for (QPushButton* b : {transfer->TransferCancelBtn, transfer->TransferApplyBtn}) {
            SCOPED_TRACE(b->objectName().toStdString());
            const int left = b->mapTo(scroll->viewport(), QPoint(0, 0)).x();
            EXPECT_GE(left, 0);
            EXPECT_LE(left + b->width(), scroll->viewport()->width())
                << "in sight without scrolling sideways";
        }
    });
    QTest::mouseClick(transfer->TransferCancelBtn, Qt::LeftButton);
}

// Keys and holders on a scaled screen (a window of 1200 x 600 at scale 2 is 600 x 300) and two
// steps larger: its check boxes never stand over the boxes beside them, their arrows included.
TEST_F(CutTextsRunThrough, KeysAndHoldersKeepsItsChecksOffItsBoxes) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    ASSERT_NO_FATAL_FAILURE(loadShippedFieldDefinitions());
    (void)item(rcPerson, {{"n", "Berg, Ida"}, {"Abt", "Verwaltung"}});
    (void)item(rcKeyCabinet, {{"n", "Schrank Flur"}});
    startAsAdmin();
    m_normal = gZoomer().DefaultFontSize;
    const struct {
        const char* name;
        QSize window;
        uint8_t lang;
        int normal, steps;
    } looks[] = {
        {"scale 2, German", {600, 300}, kLangGerman, 9, 0},
        {"scale 2, English", {600, 300}, kLangEnglish, 9, 0},
        {"800x600, German, two steps larger", {800, 600}, kLangGerman, 10, 2},
    };
    for (const auto& look : looks) {
        SCOPED_TRACE(look.name);
        form()->resize(look.window);
        ASSERT_TRUE(form()->retextAll(look.lang));
        gZoomer().DefaultFontSize = look.normal;
        form()->runMenuCommand(QStringLiteral("FontNormalMenu"));
        for (int i = 0; i < look.steps; ++i) form()->runMenuCommand(QStringLiteral("FontBiggerMenu"));
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
        const bool seen = answerWindow<TKeysAndHoldersFrame>(
            [&] { form()->runMenuCommand(QStringLiteral("KeysAndHoldersMenu1")); },
            [&](TWindowFrame* w, TKeysAndHoldersFrame* f) {
                for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
                const auto placed = [f](const QWidget* c) {
                    return QRect(c->mapTo(f, QPoint(0, 0)), c->size());
                };
                for (const QCheckBox* check : {f->ShowDefectCheck, f->CabBestandCheck})
                    for (const QComboBox* box : {f->SysCombo, f->DeptCombo, f->CabCombo}) {
                        const QRect both = placed(check).intersected(placed(box));
                        EXPECT_TRUE(both.width() <= 1 || both.height() <= 1)
                            << check->objectName().toStdString() << " over "
                            << box->objectName().toStdString();
                    }
                w->closeWith(kResultClosed);
            });
        EXPECT_TRUE(seen);
    }
    gZoomer().DefaultFontSize = m_normal;
    form()->runMenuCommand(QStringLiteral("FontNormalMenu"));
}

} // namespace
} // namespace clavora::test
