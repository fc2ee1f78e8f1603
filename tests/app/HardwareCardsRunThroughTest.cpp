// The doors, cylinders and cabinets pages through the real main window: a building with a door
// whose cylinder is typed by name, a group key (through a group above the cylinder's group) and
// a single key that open it, a cabinet with two hooks; the door's keys grid shows both keys and
// the key's doors list the door; the door's cylinder label leads to the cylinder, the
// cylinders list named by locking number stays so for the user, the cabinet's search box offers
// the keys' names; after a restart everything is found again.
#include "cards/CardPagesUnit.h"
#include "cards/FrameCabinetUnit.h"
#include "cards/DefectCylUnit.h"
#include "cards/FrameCylsUnit.h"
#include "cards/FrameDoors2Unit.h"
#include "cards/FrameLoginUnit.h"
#include "cards/LinkingFrameUnit.h"
#include "cards/ListingFrameUnit.h"
#include "cards/ListingGridFrameUnit.h"
#include "database/MandantUnit.h"
#include "app/RunThroughFixture.h"
#include "domain/DomainFixture.h"
#include "domain/UnitCV100DisplayTexts.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UnitCV100Relations.h"
#include "foundation/ParamsUnit.h"
#include "shell/FrameHelpUnit.h"
#include "shell/LoginSessionUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/UnitCV100Win.h"
#include "support/LoginTestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QApplication>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

namespace clavora::test {
namespace {

class HardwareCardsRunThrough : public RunThroughFixture {
protected:
    // Logs in as the test's user.
    void logIn() {
        RunThroughFixture::logIn(QStringLiteral("secret"));
        ASSERT_TRUE(isLoggedIn());
    }
    void restart() {
        closeProgram();
        initUnitCV100();
        startProgram();
        logIn();
    }
    static void select(QComboBox* box, int64_t id) {
        const int i = box->findData(QVariant::fromValue<qlonglong>(id));
        ASSERT_GE(i, 0) << id;
        box->setCurrentIndex(i);
    }

    ScopedPgmParams params{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
};

TEST_F(HardwareCardsRunThrough, ADoorItsKeysAndACabinetAreFoundAgainAfterARestart) {
    (void)makeLoginUser(db(), "Anna", QStringLiteral("secret"));
    const int64_t house = item(rcBuilding, {{"n", "Haus Nord"}});
    // The keys come from the keys page: here they are made beforehand.
    const int64_t upper = item(rcGroup, {{"n", "Haus"}, {"ks", "3"}});
    const int64_t lower = item(rcGroup, {{"n", "Flur"}, {"ks", "3"}});
    linkOneWay(upper, lower);
    const int64_t groupKey = item(rcKey, {{"n", "GS Haus"}, {"ks", "3"}, {"cnt", "1"}, {"total", "2"}});
    link(groupKey, upper);
    const int64_t single = item(rcKey, {{"n", "ES Tor"}, {"ks", "3"}, {"cnt", "3"}, {"total", "5"}});
    ASSERT_EQ(db().saveDB(), rOk);
    startProgram();
    logIn();

    // A door whose cylinder is typed by name: the cylinder is made.
    clickTab(pgDoors);
    auto* doors = card<TFrameDoors2>(pgDoors);
    ASSERT_NE(doors, nullptr);
    key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(doors->editState(), csNew);
    QTest::keyClicks(doors->DoorNameEd, QStringLiteral("Haupteingang"));
    select(doors->HouseCombo, house);
    select(doors->KeysystemCombo, 3);
    doors->CylCombo->setFocus();
    QTest::keyClicks(doors->CylCombo->lineEdit(), QStringLiteral("Z-Eingang"));
    QTest::keyClicks(doors->CylLenEd, QStringLiteral("30/35"));
    key(Qt::Key_S, Qt::ControlModifier);
    const int64_t door = doors->currentItem();
    ASSERT_NE(door, 0);
    EXPECT_EQ(doors->editState(), csBrowsing);
    const int64_t cylinder = db().getFirstLinkedItem(door, rcCylinder);
    ASSERT_NE(cylinder, 0);

    // The cylinder joins the lower group and gets the single key, on the cylinders page.
    clickTab(pgCylinders);
    auto* cyls = card<TFrameCyls>(pgCylinders);
    ASSERT_NE(cyls, nullptr);
    ASSERT_TRUE(cyls->gotoItem(cylinder));
    EXPECT_EQ(cyls->NameEd->text(), QStringLiteral("Z-Eingang"));
    key(Qt::Key_E, Qt::ControlModifier);
    ASSERT_EQ(cyls->editState(), csEditing);
    for (auto [frame, id] :
         {std::pair{cyls->LinkGroupsFrame, lower}, std::pair{cyls->LinkKeysFrame, single}}) {
        ASSERT_TRUE(cyls->linkFrameEdBtnClick(frame));
        for (int i = 0; i < frame->CheckListBox->count(); ++i)
            if (frame->CheckListBox->item(i)->data(Qt::UserRole).toLongLong() == id)
                frame->CheckListBox->item(i)->setCheckState(Qt::Checked);
    }
    QTest::keyClicks(cyls->LockNrEd, QStringLiteral("S-4711"));
    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(cyls->editState(), csBrowsing);
    // Listed with the locking number: the seek text finds it.
    cyls->ViewCylLock1->trigger();
    EXPECT_EQ(typeIntoSearch(cyls, QStringLiteral("4711")), std::vector<int64_t>{cylinder});

    // A cabinet with the two keys on two hooks.
    clickTab(pgCabinets);
    auto* cabinets = card<TFrameCabinet>(pgCabinets);
    ASSERT_NE(cabinets, nullptr);
    key(Qt::Key_N, Qt::ControlModifier);
    QTest::keyClicks(cabinets->NameEd, QStringLiteral("Schrank Pforte"));
    key(Qt::Key_S, Qt::ControlModifier);
    const int64_t cabinet = cabinets->currentItem();
    ASSERT_NE(cabinet, 0);
    {
        // The keys' cabinet lines belong to the keys page: written here as it writes them.
        TAccessTicket access = db().lockAccess();
        ASSERT_TRUE(access);
        TUpdateBracket bracket(db());
        for (auto [k, hook] : {std::pair{single, "10"}, std::pair{groupKey, "2"}}) {
            db().linkItems(k, cabinet, rcKey, rcKeyCabinet);
            db().setLinkSetting(k, cabinet, "po", hook);
            db().setLinkSetting(cabinet, k, "po", hook);
        }
        ASSERT_TRUE(bracket.commit());
    }

    const auto check = [&] {
        clickTab(pgDoors);
        doors = card<TFrameDoors2>(pgDoors);
        ASSERT_NE(doors, nullptr);
        EXPECT_EQ(typeIntoSearch(doors, QStringLiteral("haupt")), std::vector<int64_t>{door});
        ASSERT_TRUE(doors->gotoItem(door));
        EXPECT_EQ(doors->CylCombo->currentText(), QStringLiteral("Z-Eingang"));
        EXPECT_EQ(doors->CylLenEd->text(), QStringLiteral("30/35"));
        // The cylinder label leads to the cylinder on its page.
        QTest::mouseClick(doors->CylLabel, Qt::LeftButton);
        EXPECT_EQ(form()->currentPage(), pgCylinders);
        auto* shownCyls = card<TFrameCyls>(pgCylinders);
        ASSERT_NE(shownCyls, nullptr);
        EXPECT_EQ(shownCyls->currentItem(), cylinder);
        EXPECT_TRUE(shownCyls->ViewCylLock1->isChecked()) << "the user's list view";
        clickTab(pgDoors);
        std::vector<int64_t> fitting;
        for (int r = 1; r < doors->keysGrid().rowCount(); ++r)
            fitting.push_back(doors->keysGrid().rowObject(r));
        std::sort(fitting.begin(), fitting.end());
        EXPECT_EQ(fitting, (std::vector<int64_t>{groupKey, single})) << "the group key and the single key";
        // The key's doors list the door.
        const auto doorsOfKey = doorsOfKeyList(groupKey);
        ASSERT_EQ(doorsOfKey->count(), 1);
        EXPECT_TRUE(doorsOfKey->getWide(0).startsWith(QStringLiteral("Haupteingang")))
            << doorsOfKey->getWide(0).toStdString();

        clickTab(pgCabinets);
        cabinets = card<TFrameCabinet>(pgCabinets);
        ASSERT_NE(cabinets, nullptr);
        ASSERT_TRUE(cabinets->gotoItem(cabinet));
        TStringGridModel& grid = cabinets->KeysListingGridFrame->grid();
        ASSERT_EQ(grid.rowCount(), 3);
        EXPECT_EQ(grid.rowObject(1), groupKey) << "hook 2 before hook 10";
        EXPECT_EQ(grid.rowObject(2), single);
        EXPECT_EQ(grid.cell(0, 2), QStringLiteral(" 10"));
        QComboBox* seek = cabinets->KeysListingGridFrame->SeekCombo;
        QStringList offered;
        for (int i = 0; i < seek->count(); ++i) offered << seek->itemText(i);
        EXPECT_EQ(offered.size(), 3) << offered.join(u'|').toStdString();
        EXPECT_TRUE(offered.join(u'|').contains(QStringLiteral("GS Haus")));
    };
    check();
    restart();
    check();
}

// "Zylinder ausmustern ..." of the edit menu opens the retire dialog for the shown cylinder.
TEST_F(HardwareCardsRunThrough, TheEditMenuRetiresTheShownCylinder) {
    (void)makeLoginUser(db(), "Anna", QStringLiteral("secret"));
    const int64_t cylinder = item(rcCylinder, {{"n", "Z-Keller"}, {"cnt", "2"}, {"total", "2"}});
    ASSERT_EQ(db().saveDB(), rOk);
    startProgram();
    logIn();
    clickTab(pgCylinders);
    auto* cyls = card<TFrameCyls>(pgCylinders);
    ASSERT_NE(cyls, nullptr);
    ASSERT_TRUE(cyls->gotoItem(cylinder));
    form()->updateMenuStates();
    QAction* retire = form()->menuAction(QStringLiteral("defectCyl1"));
    ASSERT_NE(retire, nullptr);
    ASSERT_TRUE(retire->isEnabled());
    QString shownFor;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TDefectCylForm*>(QApplication::activeModalWidget());
        if (!dialog) return;
        shownFor = dialog->windowTitle();
        QTest::mouseClick(dialog->CancelBtn, Qt::LeftButton);
    });
    retire->trigger();
    EXPECT_FALSE(shownFor.isEmpty()) << "the retire dialog opened";
    EXPECT_EQ(db().getItemField(cylinder, "cnt"), QByteArray("2")) << "cancelled: nothing retired";
}

} // namespace
} // namespace clavora::test
