// The journal page on the offscreen platform: the whole journal by a seek word, a type needed
// for a name search, and a deletion of rows of two years that empties the lines of both years
// (only with the right to delete), and the time travel offered for entries that know their
// moment.
#include "database/Base32Unit.h"
#include "database/HistoryUnit.h"
#include "database/TimeBackUnit.h"
#include "domain/DomainFixture.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LogFilesUnit.h"
#include "foundation/SLUnit.h"
#include "handover/FrameHistoryUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContactUnit.h"
#include "shell/SubsystemHooksUnit.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>
#include <QTimeZone>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

class FrameHistoryTest : public DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        resetHistoryUnit();
        setHistoryDataFolder(dir.path());
        setHistoryLogSubfolder(QStringLiteral("Log"));
        setHistoryDatabase(&db());
        userAuth().setAll(UaYesAll);
        for (const char* year : {"2024", "2025"})
            for (int i = 0; i < 2; ++i) {
                THistoryEntry e("New");
                e.set("d", QByteArray(year) + "-06-0" + QByteArray::number(i + 1) + " 10:00:00");
                e.set("o", historyObjectRef(rcPerson, 9, QByteArray("Person ") + year));
                writeHistoryLine(year, e.commaText(), false);
            }
        (void)historyLog().flushAll(true, true);
        buildHistoryYearsList();
        page = std::make_unique<TFrameHistory>();
        page->show();
        page->initFrame();
    }
    void TearDown() override {
        page.reset();
        setHistoryDatabase(nullptr);
        resetHistoryUnit();
        userAuth().setAll(UaNo);
        DomainFixture::TearDown();
    }
    int linesOfYear(const char* year) {
        (void)historyLog().flushAll(true, true);
        TStringList lines;
        findHistoryLines(0, 0, year, &lines);
        int n = 0;
        for (int i = 0; i < lines.count(); ++i) n += lines.get(i).startsWith("a=") ? 1 : 0;
        return n;
    }
    void seek(const QString& text) {
        page->HistNameCombo->setEditText(text);
        QTest::mouseClick(page->SeekBtn, Qt::LeftButton);
    }
    std::unique_ptr<TFrameHistory> page;
};

TEST_F(FrameHistoryTest, SeekWordListsEverythingAndANameNeedsAType) {
    seek(QStringLiteral("*alle"));
    ASSERT_EQ(page->HistoryGrid->rowCount(), 4);
    EXPECT_EQ(page->HistoryGrid->currentRow(), 3) << "the newest entry is current";
    EXPECT_TRUE(page->HistoryPrintBtn->isEnabled());
    EXPECT_EQ(page->HistoryGrid->item(0, 2)->text(), QStringLiteral("Person 2024"));

    page->ClassCombo->setCurrentIndex(-1);
    seek(QStringLiteral("*Alle")); // not a seek word: a name search without type
    EXPECT_EQ(lastMessage(), FrameHistoryUnit::GetText(11));
}

// "Exportieren" writes the grid, titles first, into the spreadsheet or CSV file the user names;
// it never opens the print dialog.
TEST_F(FrameHistoryTest, ExportWritesTheGridIntoTheFileTheUserNames) {
    struct Recording final : TOutputHooks {
        int printed = 0;
        QString file;
        QList<QStringList> rows;
        bool printTable(const QList<QStringList>&, QWidget*) override {
            ++printed;
            return true;
        }
        bool gridToSpreadsheetFile(const TStringGridModel& grid, int firstCol, int firstRow,
                                   const QString& fileName) override {
            file = fileName;
            for (int r = firstRow; r < grid.rowCount(); ++r) {
                QStringList row;
                for (int c = firstCol; c < grid.colCount(); ++c) row << grid.cell(c, r);
                rows << row;
            }
            return true;
        }
    };
    auto hooks = std::make_unique<Recording>();
    Recording* out = hooks.get();
    installOutputHooks(std::move(hooks));
    seek(QStringLiteral("*alle"));
    ASSERT_EQ(page->HistoryGrid->rowCount(), 4);
    const QString target = dir.filePath(QStringLiteral("journal.csv"));
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(openCommonDialog());
        if (!dialog || !dialog->isVisible()) return;
        poll.stop();
        dialog->selectFile(target);
        static_cast<QDialog*>(dialog)->accept();
    });
    poll.start();
    QTest::mouseClick(page->ExportBtn, Qt::LeftButton);
    poll.stop();
    EXPECT_EQ(out->printed, 0) << "no print dialog";
    EXPECT_EQ(QFileInfo(out->file).fileName(), QStringLiteral("journal.csv"));
    ASSERT_EQ(out->rows.size(), 5) << "the titles and every row";
    for (int c = 0; c < page->HistoryGrid->columnCount(); ++c) {
        EXPECT_EQ(out->rows[0][c], page->HistoryGrid->horizontalHeaderItem(c)->text());
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(out->rows[r + 1][c],
                      page->HistoryGrid->item(r, c) ? page->HistoryGrid->item(r, c)->text() : QString())
                << r << "/" << c;
    }
    QTest::mouseClick(page->HistoryPrintBtn, Qt::LeftButton);
    EXPECT_EQ(out->printed, 1) << "printing stays with the print button";
    installOutputHooks(nullptr);
}

TEST_F(FrameHistoryTest, DeletingRowsOfTwoYearsTakesOneYearPerCommandAndNeedsTheRight) {
    seek(QStringLiteral("*all"));
    ASSERT_EQ(page->HistoryGrid->rowCount(), 4);
    page->HistoryGrid->selectAll();

    userAuth().Rights[UserCanEditSystems] = UaNo;
    page->deleteSelected();
    EXPECT_EQ(linesOfYear("2024"), 2);
    EXPECT_EQ(linesOfYear("2025"), 2);

    userAuth().Rights[UserCanEditSystems] = UaYesAll;
    const QString lowest = page->HistoryGrid->item(3, 0)->text();
    const bool latestLowest = lowest.contains(QStringLiteral("2025"));
    const char* first = latestLowest ? "2025" : "2024";
    const char* second = latestLowest ? "2024" : "2025";
    shown.queueAnswer(platform::mrYes);
    page->deleteSelected();
    EXPECT_EQ(linesOfYear(first), 0) << "the year of the lowest marked row";
    EXPECT_EQ(linesOfYear(second), 2) << "the other year waits for the next command";
    int emptied = 0;
    for (int r = 0; r < 4; ++r) emptied += page->HistoryGrid->item(r, 0)->text().isEmpty() ? 1 : 0;
    EXPECT_EQ(emptied, 2) << "the deleted rows are emptied until the next fill";

    page->HistoryGrid->selectAll();
    shown.queueAnswer(platform::mrYes);
    page->deleteSelected();
    EXPECT_EQ(linesOfYear(second), 0);

    seek(QStringLiteral("*all"));
    EXPECT_EQ(page->HistoryGrid->rowCount(), 0);
    EXPECT_TRUE(page->HistoryNoResultsPanel->isVisible());
    EXPECT_FALSE(page->HistoryPrintBtn->isEnabled());
}

TEST_F(FrameHistoryTest, TimeTravelIsOfferedForEntriesWithTheirMoment) {
    THistoryEntry e("New");
    e.set("d", "2025-07-01 10:00:00");
    e.set("o", historyObjectRef(rcPerson, 9, QByteArray("Person 2025")));
    e.set("utc", FloatToBase32(utcDateTimeValue(QDateTime(QDate(2025, 7, 1), QTime(8, 0), QTimeZone::utc()))));
    writeHistoryLine("2025", e.commaText(), false);
    (void)historyLog().flushAll(true, true);
    seek(QStringLiteral("*alle"));
    ASSERT_EQ(page->HistoryGrid->rowCount(), 5);
    EXPECT_TRUE(page->TimebackBtn->isVisible());
    EXPECT_TRUE(page->TimebackBtn->isEnabled()) << "the newest entry is selected and has its moment";
    page->HistoryGrid->selectRow(0);
    EXPECT_FALSE(page->TimebackBtn->isEnabled()) << "an entry without moment";

    page->HistoryGrid->selectRow(4);
    shellGlobals().timeTravelMode = true;
    page->historyGridClick();
    EXPECT_FALSE(page->TimebackBtn->isEnabled()) << "not from a view of the past";
    shellGlobals().timeTravelMode = false;
    page->historyGridClick();

    // The database keeps no change journal here: nothing to go back to.
    QTest::mouseClick(page->TimebackBtn, Qt::LeftButton);
    EXPECT_EQ(lastMessage(), UnitCV100::GetText(106));
}

} // namespace
} // namespace clavora::test
