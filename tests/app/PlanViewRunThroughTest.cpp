// The locking-plan view from the real main window's menu, in German and in English: the
// matrix of a small key system, and the go-to buttons that close it and show the key or the
// cylinder on its tab.
#include "app/MenuLetters.h"
#include "app/RunThroughFixture.h"
#include "handover/FrameKeysUnit.h"
#include "import/ImportHooksInstallUnit.h"
#include "import/PlanMatrixUnit.h"
#include "import/PlanUnit.h"
#include "shell/LoginSessionUnit.h"
#include "support/LngFormTestSupport.h"
#include "support/LoginTestSupport.h"

#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

namespace clavora::test {
namespace {

// Three linked items stand for the plan: the key and the door are both linked to the cylinder, so
// the matrix has one crossing to mark. run() opens the plan from the menu three times and leaves
// it by a different button each time. A timer reads the window and presses the button while the
// menu command is still running.
class PlanViewRunThrough : public RunThroughFixture {
protected:
    void SetUp() override {
        RunThroughFixture::SetUp();
        installImportHooks();
        door = item(rcDoor, {{"n", "Haupteingang"}, {"pos", "1"}, {"ks", "1"}});
        cylinder = item(rcCylinder, {{"n", "HE-Zyl"}, {"ks", "1"}, {"pos", "1"}});
        key = item(rcKey, {{"n", "HS 1"}, {"ks", "1"}, {"kt", "4"}, {"total", "3"}});
        link(door, cylinder);
        link(key, cylinder);
        anna = makeLoginUser(db(), "Anna", QStringLiteral("secret"));
        ASSERT_EQ(db().saveDB(), rOk);
    }
    // run() reads the current item of the keys page, so that page is registered on top of the
    // fixture's own.
    void registerPages() override {
        RunThroughFixture::registerPages();
        registerKeysPage();
    }
    // The timer stops first, so no tick looks for a plan window while the fixture is being taken
    // down.
    void TearDown() override {
        m_timer.stop();
        installImportHooks(nullptr);
        RunThroughFixture::TearDown();
    }
    // Opens the view from the menu; while it shows, notes what it shows and clicks the button.
    void openAndClick(const char* button) {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this, button] {
            TPlanForm* f = planForm();
            if (!f || !f->isVisible()) return;
            // Stopped before the click, so one opening is noted once: four texts each time, 12
            // after the three openings in run().
            m_timer.stop();
            // The title, the first key's heading, the cylinder's name in the first row below the
            // headings, and the mark where that row meets the key's column.
            seen << f->windowTitle() << f->matrix().grid.cell(f->matrix().firstKeyColumn(), 1)
                 << f->matrix().grid.cell(f->matrix().columnOf[pcCylinder], kPlanHeaderRows)
                 << f->matrix().grid.cell(f->matrix().firstKeyColumn(), kPlanHeaderRows);
            // Overwritten at each opening, so the last one counts, while the letter faults add up
            // over all three.
            germanLeft = germanTextsLeft(f);
            letterFaults << menuLetterFaults(f->findChild<QMenuBar*>());
            f->findChild<QPushButton*>(QString::fromLatin1(button))->click();
        });
        m_timer.start();
        form()->runMenuCommand(QStringLiteral("Plan1"));
        // Drops the connection made above; otherwise the next call would run this lambda too, with
        // the old button's name.
        m_timer.disconnect();
    }
    void run() {
        ASSERT_NO_FATAL_FAILURE(startAndLogIn());
        openAndClick("GotoKeyBtn");
        EXPECT_EQ(form()->currentPage(), pgKeys);
        EXPECT_EQ(form()->pageFrame(pgKeys)->currentItem(), key);
        openAndClick("GotoCylBtn");
        EXPECT_EQ(form()->currentPage(), pgCylinders);
        EXPECT_EQ(form()->pageFrame(pgCylinders)->currentItem(), cylinder);
        // The cylinders page is already in front from the step before, so an unchanged page shows
        // that closing leads nowhere.
        openAndClick("EscBtn");
        EXPECT_EQ(form()->currentPage(), pgCylinders) << "closing shows nothing";
    }

    ScopedPgmParams params{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
    QTimer m_timer;
    QStringList seen;
    std::string germanLeft;
    QStringList letterFaults; // the menu's letters (Alt and a letter)
    int64_t door = 0, cylinder = 0, key = 0, anna = 0;
};

TEST_F(PlanViewRunThrough, GermanMatrixAndGotoButtons) {
    ASSERT_NO_FATAL_FAILURE(run());
    ASSERT_EQ(seen.size(), 12);
    EXPECT_EQ(seen.mid(0, 4), (QStringList{QStringLiteral(" Schlie\u00DFplan"), QStringLiteral(" HS 1"),
                                           QStringLiteral(" HE-Zyl"), QStringLiteral("X")}));
    EXPECT_TRUE(letterFaults.isEmpty()) << letterFaults.join(u'|').toStdString();
}

TEST_F(PlanViewRunThrough, EnglishWindow) {
    TEnglishProgram program;
    ASSERT_TRUE(program.loaded());
    ASSERT_NO_FATAL_FAILURE(run());
    ASSERT_EQ(seen.size(), 12);
    EXPECT_EQ(seen.first(), QStringLiteral(" Locking plan"));
    EXPECT_EQ(germanLeft, "");
    EXPECT_TRUE(letterFaults.isEmpty()) << letterFaults.join(u'|').toStdString();
}

// The plan's columns follow the database's choice until a user who has his own logs in.
TEST_F(PlanViewRunThrough, TheLoggedInUsersColumnChoiceIsTakenAtLogin) {
    // The two choices share the position column and differ in door against cylinder, which tells
    // them apart in memory and in the matrix.
    const QByteArray withDoor{planColumnLetter(pcPosition), planColumnLetter(pcDoor)};
    const QByteArray withCylinder{planColumnLetter(pcPosition), planColumnLetter(pcCylinder)};
    ASSERT_TRUE(db().setIniValue(0, "PlanView", withDoor));
    ASSERT_TRUE(db().setIniValue(anna, "PlanView", withCylinder));
    ASSERT_EQ(db().saveDB(), rOk);
    // Start and login are separate steps here, so the choice can be read between them.
    startProgram();
    EXPECT_EQ(planViewCodeInMemory(), withDoor) << "the database's choice once it is open";
    logIn(QStringLiteral("secret"));
    ASSERT_TRUE(isLoggedIn());
    EXPECT_EQ(planViewCodeInMemory(), withCylinder);
    // Each starts at a value its check below rejects, so the test also fails if the window was not
    // seen.
    int doorColumn = 0, cylinderColumn = -1;
    m_timer.setInterval(20);
    QObject::connect(&m_timer, &QTimer::timeout, [&] {
        TPlanForm* f = planForm();
        if (!f || !f->isVisible()) return;
        m_timer.stop();
        doorColumn = f->matrix().columnOf[pcDoor];
        cylinderColumn = f->matrix().columnOf[pcCylinder];
        f->findChild<QPushButton*>(QStringLiteral("EscBtn"))->click();
    });
    m_timer.start();
    form()->runMenuCommand(QStringLiteral("Plan1"));
    // A column left out of the choice has the index -1; one that is shown has its place, from 0
    // up.
    EXPECT_EQ(doorColumn, -1);
    EXPECT_GE(cylinderColumn, 0);
}

} // namespace
} // namespace clavora::test
