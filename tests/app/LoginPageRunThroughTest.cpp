// The login page of the real main window on the offscreen platform: the client list selects
// only the client chosen last, and a client is opened only when the user picked one.
#include "app/RunThroughFixture.h"
#include "database/MandantUnit.h"
#include "foundation/IniPathsUnit.h"
#include "foundation/ParamsUnit.h"

#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace clavora::test {
namespace {

class LoginPageRunThrough : public RunThroughFixture {
protected:
    // Two clients, each in a folder of its own under the test folder (entry 0 holds the titles).
    void registerTwoClients() {
        TMandantInfoRec titles;
        titles.name = "Name";
        north.name = "North";
        north.path = dir.path() + QStringLiteral("/north/");
        south.name = "South";
        south.path = dir.path() + QStringLiteral("/south/");
        ASSERT_TRUE(QDir().mkpath(north.path));
        ASSERT_TRUE(QDir().mkpath(south.path));
        gClientRegister() = {titles, north, south};
    }
    QTableWidget* grid() const { return loginPage()->mandantGrid(); }
    // The rows the user sees selected.
    std::vector<int> selectedRows() const {
        std::vector<int> rows;
        for (const QModelIndex& i : grid()->selectionModel()->selectedRows()) rows.push_back(i.row());
        return rows;
    }
    QPushButton* selectButton() const {
        return loginPage()->mandantPanel()->findChild<QPushButton*>(QStringLiteral("MandantSelectBtn"));
    }
    QString chosenClientName() const {
        return gCurrentClient() ? QString::fromLatin1(gCurrentClient()->name) : QString();
    }

    ScopedPgmParams params{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
    TMandantInfoRec north, south;
};

TEST_F(LoginPageRunThrough, OnlyTheClientChosenLastIsSelectedAndNothingOpensUnpicked) {
    ASSERT_NO_FATAL_FAILURE(registerTwoClients());
    ASSERT_TRUE(setRegistryValue(QStringLiteral("LastSubscriber"), clientNameAndPath(&south)));
    startProgram();
    ASSERT_TRUE(loginPage()->showsClientList());
    ASSERT_EQ(grid()->rowCount(), 2);
    EXPECT_EQ(selectedRows(), std::vector<int>{1}) << "South, and only South";

    // The button opens the selected client; it becomes the one chosen last.
    QTest::mouseClick(selectButton(), Qt::LeftButton);
    EXPECT_FALSE(loginPage()->showsClientList());
    EXPECT_EQ(chosenClientName(), QStringLiteral("South"));
    EXPECT_EQ(getRegistryValue(QStringLiteral("LastSubscriber")), clientNameAndPath(&south));
    EXPECT_TRUE(QFileInfo(clientDataPath(south)).isDir());

    // A client chosen last that is no longer registered: no row is selected, and neither
    // Enter nor the button opens a client the user did not pick.
    closeProgram();
    gCurrentClient().reset();
    ASSERT_TRUE(setRegistryValue(QStringLiteral("LastSubscriber"), QStringLiteral("West\t/srv/west/")));
    ASSERT_NO_FATAL_FAILURE(registerTwoClients());
    startProgram();
    ASSERT_TRUE(loginPage()->showsClientList());
    EXPECT_TRUE(selectedRows().empty());
    grid()->setFocus();
    QTest::keyClick(grid(), Qt::Key_Return);
    QTest::mouseClick(selectButton(), Qt::LeftButton);
    EXPECT_TRUE(loginPage()->showsClientList());
    EXPECT_TRUE(chosenClientName().isEmpty());

    // A double click on North opens North, which is remembered.
    const QRect cell = grid()->visualItemRect(grid()->item(0, 0));
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(selectedRows(), std::vector<int>{0});
    QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_FALSE(loginPage()->showsClientList());
    EXPECT_EQ(chosenClientName(), QStringLiteral("North"));
    EXPECT_EQ(getRegistryValue(QStringLiteral("LastSubscriber")), clientNameAndPath(&north));
}

} // namespace
} // namespace clavora::test
