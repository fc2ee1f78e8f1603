// The pages on small windows and at larger fonts, through the real main window: at 800 × 600 and
// 1024 × 768, in German and English, at the usual normal font of 10 pt and two steps larger (the
// View menu's command; not the tiny font the program picks for the narrow test screen), what a
// user needs stays in sight: the holders of a key, the transfer page's fields, buttons and help,
// the whole journal's last column, the cards' fields. With CLAVORA_SCREENSHOTS set, each state
// is saved there as a picture.
#include "app/RunThroughFixture.h"
#include "app/WindowLooks.h"
#include "cards/FloorplanDoorsUnit.h"
#include "cards/FloorplanFrameUnit.h"
#include "cards/FrameBuildings2Unit.h"
#include "cards/FrameCabinetUnit.h"
#include "cards/FrameCylsUnit.h"
#include "cards/FrameDoors2Unit.h"
#include "cards/FramePersons2Unit.h"
#include "database/HistoryUnit.h"
#include "foundation/LogFilesUnit.h"
#include "shell/UnitCV100WinServices.h"
#include "handover/FrameHistoryUnit.h"
#include "handover/FrameKeysUnit.h"
#include "handover/FrameTransferUnit.h"
#include "handover/JournalPageServiceUnit.h"
#include "handover/TransferUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ZoomUnit.h"
#include "support/ColumnFit.h"
#include "support/LngFormTestSupport.h"
#include "support/TestPaths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

namespace clavora::test {
namespace {

struct TSizeLook {
    QSize window;
    uint8_t lang;
    int steps; // zoom steps above the usual normal font
};

class WindowLayoutRunThrough : public RunThroughFixture {
protected:
    void registerPages() override {
        RunThroughFixture::registerPages();
        registerKeysPage();
        registerTransferPage();
        registerHandoverPages();
    }
    // Each window size, language and zoom step in turn: the window sized, re-texted and zoomed
    // as a user does it, then check runs; the zoom goes back to normal at the end.
    void atEachLook(const QString& place, const std::function<void(const TSizeLook&)>& check) {
        const QString shots = qEnvironmentVariable("CLAVORA_SCREENSHOTS");
        for (const QSize window : {QSize(800, 600), QSize(1024, 768)})
            for (const uint8_t lang : {kLangGerman, kLangEnglish})
                for (const int steps : {0, 2}) {
                    const TSizeLook look{window, lang, steps};
                    SCOPED_TRACE(testing::Message() << place.toStdString() << " " << window.width() << "x"
                                                    << window.height() << ", language " << int(lang) << ", "
                                                    << steps << " steps larger");
                    form()->resize(window);
                    ASSERT_TRUE(form()->retextAll(lang));
                    zoomStepsAboveUsualFont(*form(), steps);
                    settleLook();
                    check(look);
                    if (!shots.isEmpty())
                        form()->grab().save(shots + QStringLiteral("/%1-%2x%3-%4-%5.png")
                                                        .arg(place)
                                                        .arg(window.width())
                                                        .arg(window.height())
                                                        .arg(lang == kLangGerman ? "de" : "en")
                                                        .arg(steps));
                }
        form()->runMenuCommand(QStringLiteral("FontNormalMenu"));
    }
    // Whether the widget lies whole inside ancestor (in its coordinates).
    static bool inside(const QWidget* w, const QWidget* ancestor) {
        const QRect r(w->mapTo(ancestor, QPoint(0, 0)), w->size());
        return ancestor->rect().contains(r);
    }
};

// The keys card of a key with four holders: the holders list shows its title and at least three
// rows inside the card, with the holder buttons under it; the holder column is as wide as the
// longest name where the remark beside it is empty and the row has the room.
TEST_F(WindowLayoutRunThrough, TheHoldersOfAKeyStayInSightAndTheirNamesWhole) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    const int64_t key = item(rcKey, {{"n", "HS Flur"}, {"cnt", "0"}, {"total", "4"}});
    QByteArray own;
    for (const char* name : {"Gr\xC3\xB6\xC3\x9F" "er, J\xC3\xBCrgen (Facility Management Nord)", "Berg, Ida",
                             "Meier, Hans", "Schulz, Eva"}) {
        const int64_t person = item(rcPerson, {{"n", name}});
        link(key, person);
        if (!own.isEmpty()) own += ';';
        own += "E" + QByteArray::number(person) + "=1|2024-02-03||";
    }
    db().setItemField(key, "own", own);
    db().releaseCurrentItem();
    startLoggedIn();
    auto* keys = cardShowing<TFrameKeys>(pgKeys, key);
    ASSERT_NE(keys, nullptr);
    atEachLook(QStringLiteral("keys"), [&](const TSizeLook& look) {
        QTableWidget* grid = keys->OwnersGrid;
        ASSERT_EQ(grid->rowCount(), 4);
        const QHeaderView* titles = grid->horizontalHeader();
        EXPECT_GE(titles->height(), titles->sizeHint().height()) << "the title row whole";
        EXPECT_GE(grid->viewport()->height(), 3 * grid->verticalHeader()->defaultSectionSize())
            << "three rows in sight";
        EXPECT_TRUE(inside(grid, keys)) << "the list inside the card";
        EXPECT_TRUE(inside(keys->FootPanel, keys)) << "the holder buttons inside the card";
        EXPECT_GE(keys->FootPanel->y(), grid->geometry().bottom()) << "the buttons under the list";
        // The longest name whole where the other columns leave it the room: each needs its
        // title and its texts as Qt measures them (the empty remark its title).
        const QAbstractItemView* cells = grid;
        const auto need = [&](int c) {
            return std::max(titles->sectionSizeHint(c), cells->sizeHintForColumn(c));
        };
        int others = 0;
        for (int c = 1; c < grid->columnCount(); ++c) others += need(c);
        if (look.steps == 0 && need(0) + others <= grid->viewport()->width()) {
            EXPECT_EQ(cutColumns(grid, {0}, 10000), "") << "the holder's name whole";
        }
        // Every title whole (a centred title is never cut); the last column ends at the right
        // edge, on a grid too narrow for the titles and the other columns' texts once it is
        // scrolled sideways to the end.
        const int last = grid->columnCount() - 1;
        for (int c = 0; c <= last; ++c)
            EXPECT_GE(grid->columnWidth(c), titles->sectionSizeHint(c)) << "title " << c << " whole";
        const auto end = [&] { return grid->columnViewportPosition(last) + grid->columnWidth(last); };
        QScrollBar* sideways = grid->horizontalScrollBar();
        if (titles->sectionSizeHint(0) + others <= grid->viewport()->width()) {
            EXPECT_EQ(sideways->maximum(), 0) << "no scrolling sideways";
        }
        sideways->setValue(sideways->maximum());
        EXPECT_LE(end(), grid->viewport()->width() + 1) << "the last column reached";
        EXPECT_GE(end(), grid->viewport()->width() - 1) << "no gap at the right";
        sideways->setValue(0);
    });
}

// The staff card of a person whose department and company are longer than their boxes, at
// 800 × 600 two steps larger in both languages: the fields stand under one another instead of
// scrolling sideways (a long department of another person widens nothing), and after a save
// and after Escape the boxes show their texts' beginnings and the card its labels.
TEST_F(WindowLayoutRunThrough, TheStaffCardShowsItsFieldsFromTheirBeginningsAfterSaveAndEscape) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    const int64_t person = item(rcPerson, {{"n", "Staff 2"},
                                           {"Abt", "Facilities Management and Building Services"},
                                           {"Firm", "Northern Facilities and Building Services Ltd"},
                                           {"Nr", "10014"}});
    (void)item(rcPerson, {{"n", "Staff 3"}, {"Abt", "Verwaltung der Liegenschaften und Geb\xC3\xA4udetechnik Nord"}});
    ASSERT_EQ(db().saveDB(), rOk);
    startLoggedIn();
    auto* persons = cardShowing<TFramePersons>(pgPersons, person);
    ASSERT_NE(persons, nullptr);
    QScrollBar* sideways = persons->EdPanel->horizontalScrollBar();
    const auto fromTheirBeginnings = [&](const char* when) {
        SCOPED_TRACE(when);
        settleLook();
        for (QComboBox* box : {persons->MaAbtEd, persons->FirmaEd}) {
            SCOPED_TRACE(box->objectName().toStdString());
            ASSERT_NE(box->lineEdit(), nullptr);
            EXPECT_FALSE(box->lineEdit()->text().isEmpty());
            EXPECT_EQ(box->lineEdit()->cursorPosition(), 0) << "the text's beginning in sight";
        }
        EXPECT_EQ(sideways->maximum(), 0) << "no scrolling sideways";
        EXPECT_EQ(sideways->value(), 0);
        EXPECT_TRUE(inside(persons->MaNrEd, persons->EdPanel->viewport()) ||
                    persons->MaNrEd->y() > persons->EdPanel->viewport()->height())
            << "No. reached without scrolling sideways";
    };
    for (const uint8_t lang : {kLangGerman, kLangEnglish}) {
        SCOPED_TRACE(int(lang));
        form()->resize(800, 600);
        ASSERT_TRUE(form()->retextAll(lang));
        zoomStepsAboveUsualFont(*form(), 2);
        settleLook();
        fromTheirBeginnings("shown");
        // Through the fields by keyboard to the company, then saved.
        ASSERT_TRUE(persons->startEdit());
        settleLook();
        persons->FirmaEd->setFocus(Qt::TabFocusReason);
        settleLook();
        key(Qt::Key_S, Qt::ControlModifier);
        ASSERT_FALSE(persons->isEditing());
        fromTheirBeginnings("after the save");
        ASSERT_TRUE(persons->startEdit());
        settleLook();
        persons->MaAbtEd->setFocus(Qt::TabFocusReason);
        settleLook();
        QTest::keyClick(persons->MaAbtEd->lineEdit(), Qt::Key_Escape);
        ASSERT_FALSE(persons->isEditing());
        fromTheirBeginnings("after Escape");
    }
    form()->runMenuCommand(QStringLiteral("FontNormalMenu"));
}

// Every card, after a save and after Escape with the cursor at the end of a long name in its
// focused name field: the name shows its beginning, though the field keeps the focus.
TEST_F(WindowLayoutRunThrough, EveryCardShowsItsNameFromTheBeginningAfterSaveAndEscape) {
    // Typed key by key: plain letters only.
    const QByteArray name = "Verwaltungsgebaeude Nord mit einem sehr langen Namen, der nicht in sein Feld passt";
    const int64_t building = item(rcBuilding, {{"n", "Haus"}});
    const int64_t door = item(rcDoor, {{"n", "T\xC3\xBCr"}});
    link(door, building);
    const struct {
        int page;
        int64_t id;
    } cards[] = {
        {pgBuildings, building},
        {pgDoors, door},
        {pgCylinders, item(rcCylinder, {{"n", "Z 1"}})},
        {pgKeys, item(rcKey, {{"n", "HS 1"}, {"cnt", "1"}, {"total", "1"}})},
        {pgPersons, item(rcPerson, {{"n", "Meier, Anna"}})},
        {pgCabinets, item(rcKeyCabinet, {{"n", "Schrank"}})},
    };
    ASSERT_EQ(db().saveDB(), rOk);
    startLoggedIn();
    form()->resize(800, 600);
    for (const auto& c : cards) {
        SCOPED_TRACE(c.page);
        TFrameMother* card = cardShowing<TFrameMother>(c.page, c.id);
        ASSERT_NE(card, nullptr);
        for (const bool save : {true, false}) {
            SCOPED_TRACE(save ? "after the save" : "after Escape");
            ASSERT_TRUE(card->startEdit());
            settleLook();
            QWidget* field = card->nameField();
            ASSERT_NE(field, nullptr);
            auto* line = qobject_cast<QLineEdit*>(field);
            if (auto* box = qobject_cast<QComboBox*>(field)) line = box->lineEdit();
            ASSERT_NE(line, nullptr);
            line->setFocus(Qt::TabFocusReason);
            if (save) {
                line->selectAll();
                QTest::keyClicks(line, QString::fromUtf8(name + " " + QByteArray::number(c.page)));
            }
            QTest::keyClick(line, Qt::Key_End);
            settleLook();
            ASSERT_GT(line->cursorPosition(), 0);
            if (save)
                key(Qt::Key_S, Qt::ControlModifier);
            else
                QTest::keyClick(line, Qt::Key_Escape);
            settleLook();
            ASSERT_FALSE(card->isEditing());
            EXPECT_TRUE(line->text().startsWith(QString::fromUtf8(name)));
            EXPECT_EQ(line->cursorPosition(), 0) << "the name's beginning in sight";
            for (QLineEdit* other : card->findChildren<QLineEdit*>()) {
                if (card->ListingFrame->isAncestorOf(other)) continue;
                EXPECT_EQ(other->cursorPosition(), 0) << other->objectName().toStdString();
            }
        }
    }
}

// The keys list of the real window, in both languages, sizes and zooms: every name in sight that
// fits its row stands whole, drawn as the plain text would be ("Key 10" never "Key ...").
TEST_F(WindowLayoutRunThrough, TheKeyListDrawsEveryNameThatFitsWhole) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    for (int n = 1; n <= 30; ++n) item(rcKey, {{"n", QByteArray("Key ") + QByteArray::number(n)}});
    db().releaseCurrentItem();
    startLoggedIn();
    clickTab(pgKeys);
    auto* keys = card<TFrameKeys>(pgKeys);
    ASSERT_NE(keys, nullptr);
    keys->refreshList();
    QListWidget* list = keys->ListingFrame->ListBox;
    atEachLook(QStringLiteral("keylist"), [&](const TSizeLook&) {
        ASSERT_EQ(list->count(), 30);
        const QImage shown = list->viewport()->grab().toImage();
        const qreal ratio = shown.devicePixelRatio();
        int compared = 0;
        for (int i = 0; i < list->count(); ++i) {
            const QRect row = list->visualItemRect(list->item(i));
            if (row.isEmpty() || !list->viewport()->rect().contains(row)) continue;
            const QString name = list->item(i)->text().section(QLatin1Char('\t'), 0, 0);
            const QRect half(row.topLeft(), QSize(row.width() / 2, row.height()));
            if (list->fontMetrics().horizontalAdvance(name) >= half.width() - 10) continue;
            QImage plain(shown.size(), shown.format());
            plain.setDevicePixelRatio(ratio);
            plain.fill(shown.pixelColor(QPoint(row.left(), row.top()) * ratio));
            {
                QPainter p(&plain);
                p.setFont(list->font());
                p.setPen(list->item(i)->isSelected() ? QColor(Qt::white) : list->palette().color(QPalette::Text));
                p.drawText(listRowGeometry(row, false, textMetrics()).text,
                           Qt::TextSingleLine | Qt::AlignTop | Qt::AlignLeft, name);
            }
            const QRect px(half.topLeft() * ratio, half.size() * ratio);
            EXPECT_EQ(shown.copy(px), plain.copy(px)) << name.toStdString() << " not drawn whole";
            ++compared;
        }
        // A list keeps its title and three rows in sight; the rest is reached by scrolling.
        EXPECT_GE(compared, 3) << "rows in sight";
        EXPECT_GT(list->verticalScrollBar()->maximum(), 0) << "the other rows reached by scrolling";
    });
}

// An issue started on the transfer page: every field as high as its text, Cancel and Apply
// whole (reached by scrolling the form where the page is low), the help a column of words.
TEST_F(WindowLayoutRunThrough, TheTransferPageKeepsItsFieldsButtonsAndHelpReadable) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    const int64_t key = item(rcKey, {{"n", "HS Flur"}, {"cnt", "2"}, {"total", "2"}});
    (void)item(rcPerson, {{"n", "Berg, Ida"}});
    startLoggedIn();
    auto* keys = cardShowing<TFrameKeys>(pgKeys, key);
    ASSERT_NE(keys, nullptr);
    clickTab(pgTransfer);
    auto* transfer = card<TFrameTransfer>(pgTransfer);
    ASSERT_NE(transfer, nullptr);
    QTest::mouseClick(transfer->IssueBtn, Qt::LeftButton);
    ASSERT_TRUE(transfer->controller().transferInProgress(false));
    atEachLook(QStringLiteral("transfer"), [&](const TSizeLook&) {
        for (QWidget* field : std::initializer_list<QWidget*>{transfer->KeyNameEd, transfer->DateEd, transfer->RemEd,
                                                              transfer->NewOwnerCombo, transfer->UserEd}) {
            SCOPED_TRACE(field->objectName().toStdString());
            EXPECT_GE(field->height(), field->fontMetrics().height() + 2) << "as high as its text";
            EXPECT_GE(field->height(), field->minimumSizeHint().height());
        }
        auto* scroll = transfer->findChild<QScrollArea*>(QStringLiteral("FormScroll"));
        ASSERT_NE(scroll, nullptr);
        for (QPushButton* b : {transfer->TransferCancelBtn, transfer->TransferApplyBtn}) {
            SCOPED_TRACE(b->objectName().toStdString());
            EXPECT_GE(b->width(), b->sizeHint().width()) << "the caption whole";
            EXPECT_GE(b->height(), b->sizeHint().height());
            scroll->ensureWidgetVisible(b);
            EXPECT_TRUE(inside(b, scroll->viewport())) << "reached by scrolling";
        }
        scroll->verticalScrollBar()->setValue(0);
        scroll->horizontalScrollBar()->setValue(0);
        const int word = transfer->HelpBrowserPanel->fontMetrics().averageCharWidth();
        EXPECT_GE(transfer->HelpBrowserPanel->width(), 15 * word) << "the help a column of words";
        EXPECT_TRUE(inside(transfer->HelpBrowserPanel, transfer));
    });
    QTest::mouseClick(transfer->TransferCancelBtn, Qt::LeftButton);
}

// The whole journal ("*all") with a long remark in its last row: the last column shows it whole
// and ends at the grid's right edge after every fill; a width the user dragged stays over the
// refresh that follows a booking.
TEST_F(WindowLayoutRunThrough, TheWholeJournalShowsItsLastColumnAndKeepsDraggedWidths) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    const int64_t cab = item(rcKeyCabinet, {{"n", "Schrank Flur"}});
    const int64_t key = item(rcKey, {{"n", "HS 1"}, {"cnt", "3"}, {"total", "3"}});
    keptInCabinet(key, cab, "3");
    const int64_t meier = item(rcPerson, {{"n", "Meier"}});
    ASSERT_EQ(db().saveDB(), rOk);
    startAsAdmin();
    const QString remark = QString::fromUtf8("Ersatz f\xC3\xBCr den verlorenen Schl\xC3\xBCssel von \xC3\x96zt\xC3\xBCrk, Ay\xC5\x9F" "e");
    ASSERT_NO_FATAL_FAILURE(writeJournal(40, [&](int i) {
        THistoryEntry e = keyMovement(i, true, historyObjectRef(rcKey, key, "HS 1"), historyObjectRef(rcPerson, meier, "Meier"));
        if (i == 39) e.set("r", remark.toUtf8());
        return e;
    }));
    clickTab(pgHistory);
    auto* journal = card<TFrameHistory>(pgHistory);
    ASSERT_NE(journal, nullptr);
    journal->HistNameCombo->setEditText(QStringLiteral("*all"));
    QTest::mouseClick(journal->SeekBtn, Qt::LeftButton);
    ASSERT_GE(journal->gridRowCount(), 40);
    QTableView* grid = journal->HistoryGrid;
    const int last = kJournalColumns - 1;
    const auto rightEdge = [&] { return grid->columnViewportPosition(last) + grid->columnWidth(last); };
    atEachLook(QStringLiteral("journal"), [&](const TSizeLook& look) {
        if (look.steps == 0 && look.window.width() >= 1024) {
            EXPECT_EQ(cutColumns(grid, {last}, zoomX(600)), "") << "the remark whole";
        }
        EXPECT_GE(grid->columnWidth(last), grid->horizontalHeader()->sectionSizeHint(last)) << "its title whole";
        EXPECT_GE(rightEdge(), grid->viewport()->width()) << "no gap at the right";
    });

    // The user widens the object column by dragging its divider; a booking elsewhere refreshes
    // the page, and the width stays.
    form()->resize(1024, 768);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    QHeaderView* titles = grid->horizontalHeader();
    const int divider = titles->sectionViewportPosition(2) + titles->sectionSize(2) - 1;
    const int y = titles->height() / 2;
    const int dragged = titles->sectionSize(2) + 40;
    QTest::mousePress(titles->viewport(), Qt::LeftButton, {}, QPoint(divider, y));
    QTest::mouseMove(titles->viewport(), QPoint(divider + 20, y));
    QTest::mouseMove(titles->viewport(), QPoint(divider + 40, y));
    QTest::mouseRelease(titles->viewport(), Qt::LeftButton, {}, QPoint(divider + 40, y));
    ASSERT_EQ(grid->columnWidth(2), dragged);
    const int before = journal->gridRowCount();
    THistoryEntry later("Trans2");
    later.set("d", "2024-03-09 11:00:00");
    later.set("o", historyObjectRef(rcKey, key, "HS 1"));
    later.set("dest", historyObjectRef(rcPerson, meier, "Meier"));
    later.set("cnt", "1");
    writeHistoryLine("2024", later.commaText(), true);
    ASSERT_TRUE(historyLog().flushAll(true, true));
    clickTab(pgKeys);
    clickTab(pgHistory);
    ASSERT_TRUE(QTest::qWaitFor([&] { return journal->gridRowCount() > before; }, 20000));
    EXPECT_EQ(grid->columnWidth(2), dragged) << "the dragged width kept";
    EXPECT_EQ(cutColumns(grid, {last}, zoomX(600)), "");
    EXPECT_GE(rightEdge(), grid->viewport()->width());
}

// The cards whose parts were cut or out of sight on small windows: the staff card's check box
// above its keys, the German persons list, a door's plan panel with its buttons, the cylinders'
// link tabs (each in sight, its hint naming it whole), the cabinets card's fields.
TEST_F(WindowLayoutRunThrough, TheCardsKeepTheirCaptionsAndFieldsInSight) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    const int64_t building = item(rcBuilding, {{"n", "Haus Nord"}});
    const int64_t door = item(rcDoor, {{"n", "T\xC3\xBCr 1"}, {"flr", "EG"}, {"rom", "Flur"}});
    link(door, building);
    const int64_t person = item(rcPerson, {{"n", "Gr\xC3\xB6\xC3\x9F" "er-M\xC3\xBCllenhoff, J\xC3\xBCrgen-Maximilian"},
                                           {"Abt", "Facility Management Nord"}});
    const int64_t cylinder = item(rcCylinder, {{"n", "Z 100"}});
    const int64_t cabinet = item(rcKeyCabinet, {{"n", "Schrank Flur"}});
    ASSERT_EQ(db().saveDB(), rOk);
    const QString picture = floorplanPictureFileName(building, QStringLiteral("EG"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(picture).absolutePath()));
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("floorplan/plan.jpg")), picture));
    startLoggedIn();
    const auto wholeCaption = [](const QWidget* w) { return w->width() >= w->sizeHint().width(); };

    auto* persons = cardShowing<TFramePersons>(pgPersons, person);
    ASSERT_NE(persons, nullptr);
    atEachLook(QStringLiteral("persons"), [&](const TSizeLook&) {
        QCheckBox* check = persons->ListBunchContentCheck;
        EXPECT_TRUE(wholeCaption(check) || check->height() >= check->heightForWidth(check->width()))
            << "the check box's text whole, on one line or wrapped";
        EXPECT_GE(persons->KeysGrid->y(), check->geometry().bottom()) << "the keys under it";
        EXPECT_TRUE(inside(persons->ListBunchContentCheck, persons));
    });

    auto* doors = cardShowing<TFrameDoors2>(pgDoors, door);
    ASSERT_NE(doors, nullptr);
    QTest::mouseClick(doors->FloorPlanBtn, Qt::LeftButton);
    ASSERT_TRUE(doors->floorPlanShown());
    atEachLook(QStringLiteral("doorplan"), [&](const TSizeLook&) {
        TFloorPlanFrame* plan = doors->FloorPlanFrame;
        for (QWidget* w : std::initializer_list<QWidget*>{plan->Label8, plan->CloseBtn, plan->FullScreenBtn, plan->FileBtn}) {
            SCOPED_TRACE(w->objectName().toStdString());
            EXPECT_TRUE(wholeCaption(w));
            EXPECT_TRUE(inside(w, plan));
        }
    });
    QTest::mouseClick(doors->FloorPlanFrame->CloseBtn, Qt::LeftButton);

    auto* cyls = cardShowing<TFrameCyls>(pgCylinders, cylinder);
    ASSERT_NE(cyls, nullptr);
    atEachLook(QStringLiteral("cylinders"), [&](const TSizeLook&) {
        const QTabBar* bar = cyls->LinkPageControl->tabBar();
        for (int i = 0; i < bar->count(); ++i) {
            SCOPED_TRACE(bar->tabText(i).toStdString());
            EXPECT_TRUE(bar->rect().contains(bar->tabRect(i))) << "no tab scrolled out of the row";
            EXPECT_GE(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i).left(5)))
                << "more of the caption than its start";
            EXPECT_FALSE(bar->tabToolTip(i).isEmpty()) << "the hint names it whole";
        }
    });

    auto* cabinets = cardShowing<TFrameCabinet>(pgCabinets, cabinet);
    ASSERT_NE(cabinets, nullptr);
    atEachLook(QStringLiteral("cabinets"), [&](const TSizeLook& look) {
        // The number fields under one another where they do not fit side by side, beside one
        // another where they do; the name field as wide as a usual name.
        if (look.window.width() >= 1024 && look.steps == 0) {
            EXPECT_EQ(cabinets->ColEd->y(), cabinets->PanelEd->y()) << "side by side";
        }
        const int name = cabinets->NameEd->fontMetrics().horizontalAdvance(QStringLiteral("Schrank Flur"));
        EXPECT_GE(cabinets->NameEd->width(), name + 8) << "the name whole, its frame and margins beside it";
        for (QWidget* field : std::initializer_list<QWidget*>{cabinets->NameEd, cabinets->PanelEd,
                                                              cabinets->ColEd, cabinets->RowEd}) {
            SCOPED_TRACE(field->objectName().toStdString());
            EXPECT_TRUE(field->isVisible());
            EXPECT_TRUE(inside(field, cabinets->EdPanel->viewport())) << "the field in sight";
        }
        EXPECT_TRUE(inside(cabinets->EdPanel, cabinets));
    });
}

} // namespace
} // namespace clavora::test
