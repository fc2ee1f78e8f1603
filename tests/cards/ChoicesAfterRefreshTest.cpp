// The pages' choice boxes follow the database after a refresh of all pages: a building saved
// at another workstation shows in the building filters without a restart.
#include "cards/CardPagesUnit.h"
#include "cards/CardsFixture.h"
#include "cards/FrameCabinetUnit.h"
#include "cards/ListingGridFrameUnit.h"
#include "domain/UnitCV100KeySystems.h"
#include "cards/FrameCylsUnit.h"
#include "cards/FrameDoors2Unit.h"
#include "cards/ListingFrameUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/UnitCV100WinServices.h"
#include "support/SecondProcess.h"

#include <QComboBox>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

bool offers(const QComboBox* box, const QString& text) {
    return box && box->findText(text, Qt::MatchContains) >= 0;
}

class ChoicesAfterRefresh : public CardsFixture {};

TEST_F(ChoicesAfterRefresh, ABuildingSavedAtAnotherWorkstationAppearsInTheBuildingFilters) {
    item(rcBuilding, {{"n", "Main"}});
    ASSERT_EQ(db().saveDB(), rOk);
    registerCardPages();
    TClavoForm form(nullptr, &shown);
    form.afterFormCreate1();
    auto* doors = dynamic_cast<TFrameDoors2*>(form.createPageFrame(pgDoors));
    auto* cyls = dynamic_cast<TFrameCyls*>(form.createPageFrame(pgCylinders));
    ASSERT_NE(doors, nullptr);
    ASSERT_NE(cyls, nullptr);
    const QString annex = QStringLiteral("Annex 0");
    ASSERT_TRUE(offers(doors->ListingFrame->HouseCombo, QStringLiteral("Main")));
    ASSERT_FALSE(offers(doors->ListingFrame->HouseCombo, annex));

    SecondProcess other(QStringLiteral("card_write_helper"),
                        QStringList{dir.path(), QStringLiteral("Data"), QStringLiteral("OTHER@PC"),
                                    QStringLiteral("create"), QStringLiteral("Annex"), QStringLiteral("1")});
    ASSERT_TRUE(other.started());
    ASSERT_TRUE(other.line().startsWith("result 1 "));
    ASSERT_EQ(other.finish(), 0);

    // As when the window is activated again: the changed file is read and every page refreshed.
    form.services()->refreshIfFileChanged();
    EXPECT_TRUE(offers(doors->ListingFrame->HouseCombo, annex));
    EXPECT_TRUE(offers(doors->HouseCombo, annex));
    EXPECT_TRUE(offers(cyls->ListingFrame->HouseCombo, annex));
    EXPECT_TRUE(offers(doors->ListingFrame->HouseCombo, QStringLiteral("Main"))) << "the old ones stay";
}

// A key system named at another workstation: every key-system filter offers it after the
// refresh, the cabinets card's keys grid included.
TEST_F(ChoicesAfterRefresh, AKeySystemNamedAtAnotherWorkstationAppearsInTheKeySystemFilters) {
    loadKeySystemNames();
    ASSERT_EQ(db().saveDB(), rOk);
    registerCardPages();
    TClavoForm form(nullptr, &shown);
    form.afterFormCreate1();
    auto* doors = dynamic_cast<TFrameDoors2*>(form.createPageFrame(pgDoors));
    auto* cabinets = dynamic_cast<TFrameCabinet*>(form.createPageFrame(pgCabinets));
    ASSERT_NE(doors, nullptr);
    ASSERT_NE(cabinets, nullptr);
    const QString name = QStringLiteral("Westflur");
    QComboBox* cabinetFilter = cabinets->KeysListingGridFrame->SysCombo;
    ASSERT_FALSE(offers(cabinetFilter, name));

    SecondProcess other(QStringLiteral("card_write_helper"),
                        QStringList{dir.path(), QStringLiteral("Data"), QStringLiteral("OTHER@PC"),
                                    QStringLiteral("keysystem"), name});
    ASSERT_TRUE(other.started());
    const QByteArray said = other.line();
    ASSERT_TRUE(said.startsWith("result ") && said != "result 0") << said.toStdString();
    ASSERT_EQ(other.finish(), 0);

    form.services()->refreshIfFileChanged();
    EXPECT_TRUE(offers(cabinetFilter, name));
    EXPECT_TRUE(offers(doors->ListingFrame->SysCombo, name));
    EXPECT_TRUE(offers(doors->KeysystemCombo, name));
}

} // namespace
} // namespace clavora::test
