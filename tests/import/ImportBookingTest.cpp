// The import bookkeeping: count changes booked with their difference, only new records and
// changed counts reaching the journal, the journal's columns and order, the parked imported
// totals turned into stock counters, the journal file, and the journal viewer's grid.
#include "import/BookingUnit.h"
#include "import/ImportBookingUnit.h"

#include "domain/DomainFixture.h"
#include "foundation/LngUnit.h"
#include "shell/ZoomUnit.h"
#include "support/LngTestSupport.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

class ImportBooking : public DomainFixture {
protected:
    QStringList journalOf(const TImportBooking& booking) const { return booking.buildBookingJournal(); }
};

TEST_F(ImportBooking, AChangedTotalMovesTheStockAndIsBooked) {
    const int64_t key = item(rcKey, {{"n", "S1"}, {"total", "3"}, {"cnt", "1"}});
    TImportBooking booking;
    TBookingEntry& entry = booking.currentEntry();
    TImportBooking::startBookingEntry(entry, rcKey, QStringLiteral("S1"), QStringLiteral("17"));
    ASSERT_TRUE(changeCount(db(), key, QStringLiteral("5"), "total", "cnt", &entry));
    EXPECT_EQ(db().getItemField(key, "total"), "5");
    EXPECT_EQ(db().getItemField(key, "cnt"), "3") << "the stock follows the change of the total";
    EXPECT_EQ(entry.value(QStringLiteral("AbsCnt")), QStringLiteral("5"));
    EXPECT_EQ(entry.value(QStringLiteral("CntDiff")), QStringLiteral("2"));
    EXPECT_EQ(entry.value(QStringLiteral("Important")), QStringLiteral("1"));
    booking.finishBookingEntry(entry);
    EXPECT_TRUE(entry.isEmpty()) << "the entry is reused for the next record";

    // The same count again changes nothing and books nothing.
    TImportBooking::startBookingEntry(entry, rcKey, QStringLiteral("S1"), QStringLiteral("17"));
    ASSERT_TRUE(changeCount(db(), key, QStringLiteral("5"), "total", "cnt", &entry));
    EXPECT_EQ(db().getItemField(key, "cnt"), "3");
    EXPECT_EQ(entry.value(QStringLiteral("CntDiff")), QString());
    booking.finishBookingEntry(entry);

    EXPECT_EQ(journalOf(booking),
              (QStringList{bookingJournalHeader(), QStringLiteral("Schl\u00FCssel\t17\tS1\t\t+2\t5")}));
}

TEST_F(ImportBooking, MissingArgumentsAreAnInternalErrorThatChangesNothing) {
    const int64_t key = item(rcKey, {{"total", "3"}});
    for (const auto& [id, value, field] :
         {std::tuple{int64_t(0), "5", "total"}, std::tuple{key, "", "total"}, std::tuple{key, "5", ""}}) {
        shown.requests.clear();
        EXPECT_FALSE(changeCount(db(), id, QString::fromLatin1(value), field, "cnt", nullptr));
        EXPECT_EQ(lastMessage(), QStringLiteral("Internal Error: changeCount()"));
    }
    EXPECT_EQ(db().getItemField(key, "total"), "3");
}

TEST_F(ImportBooking, TheJournalListsNewRecordsAndChangesSortedByType) {
    const int64_t cyl = item(rcCylinder, {{"ccnt", "2"}});
    const int64_t cyl2 = item(rcCylinder, {{"ccnt", "4"}});
    TImportBooking booking;
    TBookingEntry& entry = booking.currentEntry();
    // A new key without a count, a door (no class) with a name holding a comma and quotes,
    // a cylinder that shrank, a cylinder that stayed.
    TImportBooking::startBookingEntry(entry, rcKey, QStringLiteral("Haupt, \"alt\""), QString());
    TImportBooking::markBookingNew(&entry, QString());
    booking.finishBookingEntry(entry);
    TImportBooking::startBookingEntry(entry, rcDoor, QStringLiteral("T\u00FCr 1"), QStringLiteral("3"));
    TImportBooking::markBookingNew(&entry, QStringLiteral("1"));
    booking.finishBookingEntry(entry);
    TImportBooking::startBookingEntry(entry, rcCylinder, QStringLiteral("Z 1"), QStringLiteral("1"));
    ASSERT_TRUE(changeCount(db(), cyl, QStringLiteral("1"), "ccnt", "", &entry));
    booking.finishBookingEntry(entry);
    TImportBooking::startBookingEntry(entry, rcCylinder, QStringLiteral("Z 2"), QStringLiteral("2"));
    ASSERT_TRUE(changeCount(db(), cyl2, QStringLiteral("4"), "ccnt", "", &entry));
    booking.finishBookingEntry(entry);

    EXPECT_EQ(booking.bookingLines().size(), 3);
    // Records without a class, cylinders, keys: in that order whatever the words the language
    // writes them with.
    EXPECT_EQ(journalOf(booking), (QStringList{
                                      bookingJournalHeader(),
                                      QStringLiteral("\t3\tT\u00FCr 1\t1\t\t1"),
                                      QStringLiteral("Zylinder\t1\tZ 1\t\t-1\t1"),
                                      QStringLiteral("Schl\u00FCssel\t\tHaupt, \"alt\"\tNeu\t\t"),
                                  }));
    EXPECT_EQ(TImportBooking().buildBookingJournal(), QStringList{bookingJournalHeader()});
}

TEST_F(ImportBooking, ParkedTotalsBecomeTheStockCounters) {
    const int64_t person = item(rcPerson, {{"n", "Meier"}});
    const int64_t key = item(rcKey, {{"total", "9"}, {"imptotal", "4"}});
    // Two pieces are with a person, one in the cabinet: two are out of stock.
    db().setItemFieldW(key, "own", QStringLiteral("E%1=2|2026-01-01;C7=1|2026-01-02").arg(person));
    const int64_t added = item(rcKey, {{"total", "3"}, {"imptotal", "x"}});
    const int64_t untouched = item(rcKey, {{"total", "7"}, {"cnt", "7"}});
    const int64_t cyl = item(rcCylinder, {{"ccnt", "3"}, {"imptotal", "2"}});
    const int64_t oldCyl = item(rcCylinder, {{"total", "6"}, {"ccnt", "1"}, {"imptotal", "1"}});

    EXPECT_EQ(applyImportTotalsToKeys(db(), false), 2);
    EXPECT_EQ(db().getItemField(key, "total"), "4");
    EXPECT_EQ(db().getItemField(key, "cnt"), "2");
    EXPECT_FALSE(db().hasItemField(key, "imptotal"));
    EXPECT_EQ(db().getItemField(added, "total"), "0") << "text that is no number counts as 0";
    EXPECT_EQ(db().getItemField(untouched, "total"), "7");

    EXPECT_EQ(applyImportTotalsToCylinders(db(), true), 2);
    EXPECT_EQ(db().getItemField(cyl, "ccnt"), "5");
    EXPECT_EQ(db().getItemField(oldCyl, "ccnt"), "7") << "an older total is moved into ccnt";
    EXPECT_FALSE(db().hasItemField(oldCyl, "total"));
    EXPECT_FALSE(db().hasItemField(cyl, "imptotal"));
}

TEST_F(ImportBooking, TheJournalFileIsUtf8WithCrLfAndNeverWrittenOver) {
    const QStringList journal{bookingJournalHeader(), QStringLiteral("Key\t1\tSchl\u00FCssel\tNeu\t\t")};
    const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7));
    const std::optional<QString> first = saveBookingJournal(journal, dir.path(), at);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, QDir(dir.path()).filePath(QStringLiteral("ImportJournal/2026-03-04 05.06.07.csv")));
    QFile file(*first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), journal.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    const std::optional<QString> second = saveBookingJournal(journal, dir.path(), at);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->endsWith(QStringLiteral("05.06.07 (2).csv")));
    EXPECT_EQ(loadImportJournal(*first), journal) << "the viewer reads it back unchanged";
}

TEST_F(ImportBooking, TheViewerGridNumbersTheLinesBelowTheHeader) {
    EXPECT_EQ(bookingGridRows({}).size(), 2);
    const QList<QStringList> header = bookingGridRows({bookingJournalHeader()});
    ASSERT_EQ(header.size(), 2) << "a journal of the header only shows an empty second row";
    EXPECT_EQ(header[0].mid(0, 3),
              (QStringList{QString(), QStringLiteral("Typ"), QStringLiteral("Position")}));
    EXPECT_EQ(header[1], QStringList(8, QString()));
    const QList<QStringList> rows =
        bookingGridRows({bookingJournalHeader(), QStringLiteral("Key\t1\tA\tNeu\t\t")});
    EXPECT_EQ(rows[1].mid(0, 4), (QStringList{QStringLiteral("1"), QStringLiteral("Key"), QStringLiteral("1"),
                                              QStringLiteral("A")}));
}

// A journal written before its words followed the language (class codes "Cyl" and "Key", "Neu")
// is shown, header and all, in the interface's language.
TEST_F(ImportBooking, TheViewerShowsTheHeaderInTheInterfaceLanguage) {
    ResetGlobalLngEnv();
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
    const struct {
        uint8_t lang;
        QStringList header;
        QStringList entries;
    } cases[] = {
        {kLangEnglish,
         {"Type", "Position", "Name", "New", "Booking", "Total"},
         {"Cylinder", "New", "Key", "2"}},
        {kLangGerman,
         {"Typ", "Position", "Bezeichnung", "Neu", "Buchung", "Gesamt"},
         {"Zylinder", "Neu", "Schl\u00FCssel", "2"}},
    };
    for (const auto& c : cases) {
        SetUserLanguage(c.lang, 2);
        GlobalLngEnv()->setLanguage(c.lang, kLangEnglish);
        QStringList seen, entries;
        showBookingJournal({bookingJournalHeader(), QStringLiteral("Cyl\t4\tZ\tNeu\t\t2"),
                            QStringLiteral("Key\t5\tK\t2\t+1\t3")},
                           [&](TBookingForm& form) {
                               for (int col = 1; col < 7; ++col) seen << form.shownText(0, col);
                               for (int row = 1; row < 3; ++row)
                                   entries << form.shownText(row, 1) << form.shownText(row, 4);
                               return 2;
                           });
        EXPECT_EQ(seen, c.header) << int(c.lang);
        EXPECT_EQ(entries, c.entries) << int(c.lang);
    }
    ResetGlobalLngEnv();
    ReadUserLanguage();
}

// A journal is written in the language of the workstation that saves it, its headings, the
// type of each record and the mark of a new one (its separator, encoding and other values as
// ever); the viewer shows a journal written in either language in the language of its own
// interface, and knows a key's numbers by its type in either language.
TEST_F(ImportBooking, TheJournalsHeadingsFollowTheLanguageOfTheInterface) {
    ResetGlobalLngEnv();
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
    // English as an American desktop shows it is a variant of English of its own.
    const auto setLanguage = [](uint8_t lang) {
        SetUserLanguage(lang == kLangUSEnglish ? kLangEnglish : lang, lang == kLangUSEnglish ? 1 : 2);
        GlobalLngEnv()->setLanguage(lang, kLangEnglish);
    };
    const struct {
        uint8_t lang;
        QByteArray header;
        QByteArray line; // type and new
        QStringList shown;
    } languages[] = {
        {kLangGerman,
         "Typ\tPosition\tBezeichnung\tNeu\tBuchung\tGesamt",
         "Schl\xC3\xBCssel\t101;102;\tSchl\xC3\xBCssel\tNeu",
         {"Typ", "Position", "Bezeichnung", "Neu", "Buchung", "Gesamt", "Schl\u00FCssel", "101;102", "Neu"}},
        {kLangEnglish,
         "Type\tPosition\tName\tNew\tBooking\tTotal",
         "Key\t101;102;\tSchl\xC3\xBCssel\tNew",
         {"Type", "Position", "Name", "New", "Booking", "Total", "Key", "101;102", "New"}},
        {kLangUSEnglish,
         "Type\tPosition\tName\tNew\tBooking\tTotal",
         "Key\t101;102;\tSchl\xC3\xBCssel\tNew",
         {"Type", "Position", "Name", "New", "Booking", "Total", "Key", "101;102", "New"}},
    };
    int second = 0;
    for (const auto& written : languages) {
        setLanguage(written.lang);
        const int64_t key = item(rcKey, {{"total", "1"}});
        TImportBooking booking;
        TBookingEntry& entry = booking.currentEntry();
        TImportBooking::startBookingEntry(entry, rcKey, QStringLiteral("Schl\u00FCssel"),
                                          QStringLiteral("101;102;"));
        TImportBooking::markBookingNew(&entry, QString());
        ASSERT_TRUE(changeCount(db(), key, QStringLiteral("3"), "total", "cnt", &entry));
        booking.finishBookingEntry(entry);
        const std::optional<QString> path = saveBookingJournal(
            booking.buildBookingJournal(), dir.path(), QDateTime(QDate(2026, 3, 4), QTime(5, 6, ++second)));
        ASSERT_TRUE(path);
        QFile file(*path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(file.readAll()),
                  QString::fromUtf8(written.header + "\r\n" + written.line + "\t+2\t3\r\n"))
            << int(written.lang);
        const std::optional<QStringList> lines = loadImportJournal(*path);
        ASSERT_TRUE(lines);
        for (const auto& viewed : languages) {
            setLanguage(viewed.lang);
            QStringList seen;
            showBookingJournal(*lines, [&](TBookingForm& form) {
                for (int col = 1; col < 7; ++col) seen << form.shownText(0, col);
                seen << form.shownText(1, 1) << form.shownText(1, 2) << form.shownText(1, 4);
                return 2;
            });
            EXPECT_EQ(seen, viewed.shown)
                << "written " << int(written.lang) << ", viewed " << int(viewed.lang);
        }
    }
    // A first line that is no journal's header is shown as it stands (German words translated).
    setLanguage(kLangEnglish);
    QStringList seen;
    showBookingJournal({QStringLiteral("Gesamt\tSonstwas"), QStringLiteral("a\tb")}, [&](TBookingForm& form) {
        seen << form.shownText(0, 1) << form.shownText(0, 2);
        return 2;
    });
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Total"), QStringLiteral("Sonstwas")}));
    ResetGlobalLngEnv();
    ReadUserLanguage();
}

// A journal of thousands of lines whose widest texts stand far below the first screen: every
// column holds its widest text (or its heading) whole, wherever the grid was scrolled to when it
// was filled and after Ctrl+End; the heading row stays in view; a journal shown again starts at
// its top.
TEST_F(ImportBooking, TheViewerSizesEveryColumnToItsWidestTextOfAllLines) {
    QStringList journal{bookingJournalHeader()};
    for (int i = 0; i < 2500; ++i) journal << QStringLiteral("Cyl\tP%1\tT%1\t1\t+1\t1").arg(i);
    // Many names of one length whose letters the font kerns, and one of plain letters.
    for (int i = 0; i < 100; ++i)
        journal << QStringLiteral("Cyl\tQ%1\tAVAVAVAVAVAVAVAVAVAVAVAV\t1\t+1\t1").arg(i);
    journal << QStringLiteral("Cyl\tQ\tHHHHHHHHHHHHHHHHHHHHHHH\t1\t+1\t1");
    journal << QStringLiteral("Key\t12345;52345;62345\tSchl\u00FCssel Hausmeister\t12\t+12\t120");
    // The grid's own measure of a column, over every line (not only those in view).
    const auto holdsItsTexts = [](TBookingForm& form, const char* when) {
        QHeaderView* header = form.Grid->horizontalHeader();
        const int precision = header->resizeContentsPrecision();
        header->setResizeContentsPrecision(-1);
        for (int c = 0; c < form.Grid->columnCount() - 1; ++c) {
            const int widest = std::max(header->sectionSizeHint(c),
                                        static_cast<QAbstractItemView*>(form.Grid)->sizeHintForColumn(c));
            EXPECT_GE(form.Grid->columnWidth(c), std::min(widest, zoomX(300))) << when << ", column " << c;
        }
        header->setResizeContentsPrecision(precision);
        EXPECT_TRUE(header->isVisible()) << when;
    };
    for (int round = 0; round < 2; ++round) {
        showBookingJournal(journal, [&](TBookingForm& form) {
            EXPECT_EQ(form.shownLineCount(), 2603);
            EXPECT_EQ(form.Grid->rowAt(0), 0) << "round " << round << ": the journal starts at its top";
            holdsItsTexts(form, "filled");
            const std::vector<int> widths = [&] {
                std::vector<int> w;
                for (int c = 0; c < form.Grid->columnCount() - 1; ++c) w.push_back(form.Grid->columnWidth(c));
                return w;
            }();
            QTest::mouseClick(form.Grid->viewport(), Qt::LeftButton, {},
                              form.Grid->visualItemRect(form.Grid->item(3, 2)).center());
            QTest::keyClick(form.Grid, Qt::Key_End, Qt::ControlModifier);
            EXPECT_EQ(form.Grid->currentRow(), 2601);
            holdsItsTexts(form, "after Ctrl+End");
            for (int c = 0; c < form.Grid->columnCount() - 1; ++c)
                EXPECT_EQ(form.Grid->columnWidth(c), widths[c]) << c;
            return 2;
        });
    }
}

TEST_F(ImportBooking, TheViewerCommandNeedsTheJournalFolder) {
    int chooserCalls = 0;
    const TJournalFileChooser previous = setJournalFileChooser([&](const QString&) {
        ++chooserCalls;
        return QString();
    });
    EXPECT_FALSE(openImportJournal(QString(), dir.path()));
    EXPECT_EQ(lastMessage(), QStringLiteral("Keine Dateien gefunden."));
    EXPECT_EQ(chooserCalls, 0) << "no dialog without the folder";

    // A journal picked from the folder is shown in the viewer's grid.
    const QStringList journal{bookingJournalHeader(), QStringLiteral("Cyl\t4\tZ\t2\t\t2")};
    const std::optional<QString> path = saveBookingJournal(journal, dir.path(), QDateTime::currentDateTime());
    ASSERT_TRUE(path);
    setJournalFileChooser([&](const QString& folder) {
        EXPECT_EQ(folder, importJournalFolder(dir.path()));
        return *path;
    });
    QString seen;
    EXPECT_TRUE(openImportJournal(QString(), dir.path(), [&](TBookingForm& form) {
        seen = form.shownText(1, 3) + u'|' + form.Label1->text();
        return 2;
    }));
    EXPECT_EQ(seen, QStringLiteral("Z|\u00C4nderungsprotokoll")) << "the heading names what the menu command opens";

    // A file that cannot be read is named in the error.
    EXPECT_FALSE(openImportJournal(dir.filePath(QStringLiteral("missing.csv")), dir.path()));
    EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("Die Datei konnte nicht geladen werden.\r")));
    setJournalFileChooser(previous);
}

} // namespace
} // namespace clavora::test
