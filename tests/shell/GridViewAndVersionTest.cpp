/*
 * Checks the grid helpers and the old-version warning, first as plain rules with hand-made input,
 * then at work in a QTableView or against registry files in a temporary folder. In the grid tests
 * a TStringGridModel sits under a TStringGridTableModel and that under the view, so the grid
 * behind the view decides about widths, title rows and wheel blocking. The last test runs the
 * registry read and the warning call in sequence, with what was shown carried from step to step.
 */
#include "domain/DomainFixture.h"

#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/RegistryUnit.h"
#include "platform/Registry.h"
#include "shell/ContactUnit.h"
#include "shell/UnitCV100WinVersion.h"
#include "shell/ZoomUnit.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>

namespace clavora::test {
namespace {

// ----- column widths ---------------------------------------------------------------------------

TEST(GridColumns, WidthsFollowTheWidestTextCutAtTheMaximum) {
    TStringGridModel grid(3, 3, 0, 1);
    grid.setCell(0, 0, QStringLiteral("Name"));
    grid.setCell(0, 1, QStringLiteral("Anna"));
    grid.setCell(0, 2, QStringLiteral("Bernhard"));
    grid.setCell(1, 0, QStringLiteral("Nr")); // the title is the widest text of this column
    grid.setCell(1, 1, QStringLiteral("7"));
    // 2000 wide at ten per character, far over the maximum of 100, so this cell decides both the
    // capped width and the early stop.
    grid.setCell(2, 1, QString(200, u'x'));
    int measured = 0;
    const auto tenPerChar = [&measured](const QString& t) {
        ++measured;
        return 10 * static_cast<int>(t.size());
    };
    const std::vector<int> widths = autoSizeColumnWidths(grid, tenPerChar, 9, 100);
    // widest + point size + 4; a column's scan stops once it reached the maximum
    EXPECT_EQ(widths, (std::vector<int>{80 + 13, 20 + 13, 100 + 13}));
    // Empty cells are measured too: the second column asks for "Nr", "7" and an empty text. The
    // third measures its empty title and the long text, reaches 100 and skips its last row.
    EXPECT_EQ(measured, 3 + 3 + 2);

    // The columns use 150 of the 400, 4 is a fixed part and 20 the reserve passed in, which leaves
    // 226.
    EXPECT_EQ(fillLastColumnExtra(400, {100, 50}, 20), 400 - 150 - 4 - 20);
    // 150 - 150 - 4 - 20 is -24; the result stops at 0.
    EXPECT_EQ(fillLastColumnExtra(150, {100, 50}, 20), 0);
}

TEST(GridColumns, TheViewTakesTheWidthsAndFillsTheLastColumn) {
    QWidget parent;
    parent.resize(600, 300);
    auto* view = new QTableView(&parent);
    view->setGeometry(0, 0, 600, 300);
    TStringGridModel grid(2, 3, 0, 1);
    grid.setCell(0, 0, QStringLiteral("Schl\u00FCssel"));
    grid.setCell(0, 1, QStringLiteral("Hauptschl\u00FCssel Nord"));
    grid.setCell(1, 0, QStringLiteral("Tür"));
    TStringGridTableModel model(grid);
    view->setModel(&model);
    parent.show();
    const QFontMetrics fm(view->font());
    const int extra = view->font().pointSize() + 4;

    autoSizeGridColumns(view, false, 1000);
    EXPECT_EQ(view->columnWidth(0), fm.horizontalAdvance(QStringLiteral("Hauptschl\u00FCssel Nord")) + extra);
    EXPECT_EQ(view->columnWidth(1), fm.horizontalAdvance(QStringLiteral("Tür")) + extra);

    // With true the last column also takes the free space, except for the fixed 4 and the zoomed
    // 20 known from fillLastColumnExtra.
    autoSizeGridColumns(view, true, 1000);
    const int sum = view->columnWidth(0) + view->columnWidth(1);
    EXPECT_EQ(sum, view->viewport()->width() - 4 - zoomX(20));

    QTableView orphan; // no parent: left as it is
    orphan.setModel(&model);
    const int before = orphan.columnWidth(0);
    autoSizeGridColumns(&orphan, false, 1000);
    EXPECT_EQ(orphan.columnWidth(0), before);
}

// Over the title row of a string grid view, and nowhere else.
TEST(GridTitle, TheMouseIsOnTheTitleOnlyOverRowZeroOfAStringGrid) {
    TStringGridModel grid(2, 5, 0, 1);
    QWidget parent;
    auto* view = new QTableView(&parent);
    view->setGeometry(0, 0, 200, 150);
    TStringGridTableModel model(grid);
    view->setModel(&model);
    auto* plain = new QTableView(&parent); // a view without a string grid
    plain->setModel(&model);
    // Taking the model away again leaves a real QTableView with no grid behind it, so the refusal
    // below cannot come from the widget type.
    plain->setModel(nullptr);
    parent.show();
    // A point two pixels below the row's top edge, in screen coordinates.
    const auto global = [view](int row) {
        return view->viewport()->mapToGlobal(QPoint(5, view->rowViewportPosition(row) + 2));
    };
    EXPECT_TRUE(isMouseOnGridTitle(view, global(0)));
    EXPECT_FALSE(isMouseOnGridTitle(view, global(1)));
    EXPECT_FALSE(isMouseOnGridTitle(view, view->viewport()->mapToGlobal(QPoint(-3, 2)))) << "left of it";
    EXPECT_FALSE(isMouseOnGridTitle(plain, plain->viewport()->mapToGlobal(QPoint(5, 2))));
    EXPECT_FALSE(isMouseOnGridTitle(&parent, global(0)));
    EXPECT_FALSE(isMouseOnGridTitle(nullptr, global(0)));
}

// ----- wheel guard -----------------------------------------------------------------------------

TEST(GridWheel, TheWheelDoesNothingWhileTheCurrentRowIsATitleRow) {
    TStringGridModel grid(1, 200, 0, 2);
    // 200 rows in a view 150 high give the scroll bar a range; without one the wheel would leave
    // it at 0 in the unblocked cases too.
    for (int r = 0; r < grid.rowCount(); ++r) grid.setCell(0, r, QString::number(r));
    QWidget parent;
    auto* view = new QTableView(&parent);
    view->setGeometry(0, 0, 200, 150);
    TStringGridTableModel model(grid);
    view->setModel(&model);
    installGridWheelGuard(view);
    installGridWheelGuard(view); // once is enough
    parent.show();

    // Sends one notch downwards (-120) straight to the viewport and reports where the scroll bar
    // stands afterwards.
    auto wheel = [view] {
        const QPointF at(view->viewport()->rect().center());
        QWheelEvent e(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &e);
        return view->verticalScrollBar()->value();
    };
    // Two title rows make rows 0 and 1 blocked and row 2 the first free one; -1, no current row,
    // does not block.
    struct Case {
        int currentRow;
        bool blocked;
    } cases[] = {{0, true}, {1, true}, {2, false}, {-1, false}, {150, false}};
    for (const Case& c : cases) {
        grid.setCurrent(0, c.currentRow);
        EXPECT_EQ(isGridWheelBlocked(grid), c.blocked) << c.currentRow;
        // Back to the top before each event, since a position left by the case before would look
        // like a scroll.
        view->verticalScrollBar()->setValue(0);
        EXPECT_EQ(wheel() == 0, c.blocked) << c.currentRow;
    }
}

// ----- old-version warning ---------------------------------------------------------------------

TEST(OldVersionRule, DueOnlyForAnOldVersionInTheNormalState) {
    // A state in which the warning is due. Each case changes one field of a fresh copy, so a false
    // result can be traced to that field.
    const TOldVersionState base{QStringLiteral("2019-05"), false, 0, false, false, QString()};
    EXPECT_TRUE(isOldVersionWarningDue(base));
    // The limit lies between the years: 2020-12 is still old, 2021 without a month is not.
    struct Case {
        const char* name;
        std::function<void(TOldVersionState&)> change;
        bool due;
    } cases[] = {
        {"2020 is old", [](TOldVersionState& s) { s.registryVersion = QStringLiteral("2020-12"); }, true},
        {"2021 is not", [](TOldVersionState& s) { s.registryVersion = QStringLiteral("2021"); }, false},
        {"this version", [](TOldVersionState& s) { s.registryVersion = QStringLiteral("2025-09"); }, false},
        {"no value", [](TOldVersionState& s) { s.registryVersion.clear(); }, false},
        {"shown already", [](TOldVersionState& s) { s.alreadyShown = true; }, false},
        {"restricted state", [](TOldVersionState& s) { s.loadState = 5; }, false},
        {"sandbox", [](TOldVersionState& s) { s.sandbox = true; }, false},
        {"time travel", [](TOldVersionState& s) { s.timeTravel = true; }, false},
        {"automatic import", [](TOldVersionState& s) { s.autoImport = QStringLiteral("x.csv"); }, false},
    };
    for (const Case& c : cases) {
        TOldVersionState s = base;
        c.change(s);
        EXPECT_EQ(isOldVersionWarningDue(s), c.due) << c.name;
    }
}

// Points the registry at two ini files in the fixture's folder and loads a text for the warning,
// so a test can write a version and compare the exact message.
class OldVersionWarning : public DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        files = std::make_unique<platform::ScopedRegistryFiles>(platform::RegistryFiles{
            dir.filePath(QStringLiteral("user.ini")), dir.filePath(QStringLiteral("machine.ini")), false});
        PgmSet().RegistryKey = QStringLiteral("\\Software\\TARVO\\Clavora");
        AddLngText(GlobalLngEnv(),
                   QStringLiteral("// old version;ID=117;\r\nDE=Alte Version\r\nEN=Old version\r\n"));
        GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
    }
    ScopedPgmSet pgmSet;
    std::unique_ptr<platform::ScopedRegistryFiles> files;
};

// The steps build on each other, as it is remembered that the warning was shown. Each written
// version is followed by readRegistryVersion before the next warnOldVersionOnce.
TEST_F(OldVersionWarning, OnceForAnOldRegistryVersionOnly) {
    ASSERT_TRUE(writeRegString(false, QStringLiteral("Ver"), QStringLiteral("2025-09")));
    readRegistryVersion();
    EXPECT_FALSE(warnOldVersionOnce());

    ASSERT_TRUE(writeRegString(false, QStringLiteral("Ver"), QStringLiteral("2018-03")));
    shellGlobals().sandboxMode = true;
    readRegistryVersion();
    EXPECT_FALSE(warnOldVersionOnce()); // not in the sandbox, and not used up there
    shellGlobals().sandboxMode = false;
    EXPECT_TRUE(shown.requests.empty());

    EXPECT_TRUE(warnOldVersionOnce());
    ASSERT_EQ(shown.requests.size(), 1u);
    EXPECT_EQ(shown.requests[0].type, platform::DialogType::Warning);
    EXPECT_EQ(shown.requests[0].message, QStringLiteral("Alte Version"));
    readRegistryVersion();
    EXPECT_FALSE(warnOldVersionOnce());
    EXPECT_EQ(shown.requests.size(), 1u);
}

} // namespace
} // namespace clavora::test
