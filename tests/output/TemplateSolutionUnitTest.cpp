#include "output/TemplateSolutionUnit.h"

#include "database/ItemListUnit.h"
#include "domain/DomainFixture.h"
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/SLUnit.h"

#include <gtest/gtest.h>

namespace clavora {
namespace {

class TemplateSolutionTest : public test::DomainFixture {
protected:
    ScopedPgmSet pgmSet;
};

TEST_F(TemplateSolutionTest, MarginTexts) {
    const struct {
        int32_t n;
        const char* text;
    } cases[] = {{-1, ""}, {0, "0"}, {99, "99"}, {100, "100"}, {150, "100"}};
    for (const auto& c : cases) EXPECT_EQ(marginText(c.n), c.text) << c.n;
    TPrintMargins m;
    setMarginTexts(m, 1, 2, -5, 3); // top, right, bottom, left
    EXPECT_EQ(m.top, "1");
    EXPECT_EQ(m.right, "2");
    EXPECT_EQ(m.bottom, "16");
    EXPECT_EQ(m.left, "3");
    TPrintMargins d;
    defaultMargins(d);
    EXPECT_FALSE(marginsEqual(m, d));
    m.top = "16", m.right = "15", m.left = "22";
    EXPECT_TRUE(marginsEqual(m, d));
}

TEST_F(TemplateSolutionTest, NoTemplateGivesTheBuiltInEntry) {
    item(69, {{"n", "Other kind"}, {"dskind", "5"}, {"transtype", "10"}});
    TStringList names;
    names.add("stale");
    fillTemplateNames(4, 10, names);
    ASSERT_EQ(names.count(), 1);
    EXPECT_EQ(names.getObject(0), nullptr);
}

TEST_F(TemplateSolutionTest, StoreListReadPrepare) {
    TTemplateSolutionRec rec;
    initTemplateRec(rec, 4, tmIssue);
    rec.name = QStringLiteral("Ausgabe \"Spezial\", mit Komma");
    rec.html = QStringLiteral("<html>\r\n<body>[doc.title]</body>\r\n</html>");
    rec.useWord = QStringLiteral("1");
    rec.wordFileName = QStringLiteral("*DataPath*/Vorlagen/a.docx");
    rec.margins.left = QStringLiteral("150");   // stored as 100
    rec.margins.right = QStringLiteral("Text"); // removed, reads back as the default
    rec.margins.top = QStringLiteral("");
    rec.margins.bottom = QStringLiteral("7");
    ASSERT_TRUE(storeTemplateRec(rec));
    ASSERT_GT(rec.id, 0);
    const int64_t other = item(69, {{"n", "Rueckgabe"}, {"dskind", "4"}, {"transtype", "3"}});
    const int64_t wrongKind = item(69, {{"n", "x"}, {"dskind", "abc"}, {"transtype", "2"}});

    TItemList ids;
    listTemplateIds(4, tmIssue, ids);
    ASSERT_EQ(ids.count(), 1);
    EXPECT_EQ(ids.get(0), rec.id);
    listTemplateIds(0, tmIssue, ids); // a kind that is not a number counts as 0
    ASSERT_EQ(ids.count(), 1);
    EXPECT_EQ(ids.get(0), wrongKind);
    TStringList names;
    fillTemplateNames(4, tmReturn, names);
    ASSERT_EQ(names.count(), 1);
    EXPECT_EQ(names.getWide(0), "Rueckgabe");
    EXPECT_EQ(itemIDFromObject(names.getObject(0)), other);

    PgmSet().DataPath = QStringLiteral("/data/client/");
    TTemplateSolutionRec back;
    loadTemplateRec(back, rec.id);
    EXPECT_EQ(back.name, rec.name);
    EXPECT_EQ(back.dsKind, 4);
    EXPECT_EQ(back.transType, tmIssue);
    EXPECT_EQ(back.html, rec.html);
    EXPECT_EQ(back.margins.left, "100");
    EXPECT_EQ(back.margins.right, "15");
    EXPECT_EQ(back.margins.top, "16");
    EXPECT_EQ(back.margins.bottom, "7");
    EXPECT_TRUE(back.isWord);
    EXPECT_EQ(back.sourceKind, 1);
    EXPECT_EQ(back.wordFilePath, "/data/client/Vorlagen/a.docx");
    EXPECT_EQ(back.htmlText, back.html);

    // Emptied: the Word flag goes, an empty HTML text keeps the stored one.
    back.useWord.clear();
    back.html.clear();
    ASSERT_TRUE(storeTemplateRec(back));
    EXPECT_TRUE(db().getItemField(rec.id, "useWord").isEmpty());
    TTemplateSolutionRec again;
    loadTemplateRec(again, rec.id);
    EXPECT_FALSE(again.isWord);
    EXPECT_EQ(again.html, rec.html);

    EXPECT_TRUE(templateRecsEqual(again, again));
    TTemplateSolutionRec changed = again;
    changed.html = "different"; // the text itself is not compared, its stamp is
    EXPECT_TRUE(templateRecsEqual(again, changed));
    changed.htmlChangeStamp = 1;
    EXPECT_FALSE(templateRecsEqual(again, changed));
}

TEST_F(TemplateSolutionTest, AReservedTemplateIsNotWritten) {
    TTemplateSolutionRec rec;
    initTemplateRec(rec, 4, tmIssue);
    rec.name = QStringLiteral("A");
    ASSERT_TRUE(storeTemplateRec(rec));
    // Another workstation edits the record.
    TShellGlobals second;
    {
        TUseShellGlobals use(second);
        setStationName("OTHER@HOST");
        ASSERT_TRUE(mainDB().openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
        ASSERT_TRUE(mainDB().reserveItemForEdit(rec.id, false));
        setStationName(kOwnStation);
        rec.name = QStringLiteral("B");
        // our own state again for the store
    }
    rec.name = QStringLiteral("B");
    EXPECT_FALSE(storeTemplateRec(rec));
    EXPECT_EQ(db().getItemFieldW(rec.id, "n"), "A");
}

TEST_F(TemplateSolutionTest, ANewTemplateIsMadeOnlyOnceItsReservationIsGranted) {
    // Another workstation holds the whole database.
    TShellGlobals second;
    TItemReservation all;
    {
        TUseShellGlobals use(second);
        setStationName("OTHER@HOST");
        ASSERT_TRUE(mainDB().openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
        all = mainDB().reserveAll();
        setStationName(kOwnStation);
        ASSERT_TRUE(all);
    }
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    const int32_t lastBefore = db().lastID();
    TTemplateSolutionRec rec;
    initTemplateRec(rec, 4, tmIssue);
    rec.name = QStringLiteral("Neu");
    EXPECT_FALSE(storeTemplateRec(rec));
    EXPECT_EQ(rec.id, 0);
    EXPECT_EQ(db().lastID(), lastBefore) << "no record was made";
    EXPECT_FALSE(db().isModified());
    TItemList ids;
    listTemplateIds(4, tmIssue, ids);
    EXPECT_EQ(ids.count(), 0);
    {
        TUseShellGlobals use(second);
        setStationName("OTHER@HOST");
        all.release();
        (void)mainDB().closeDB();
        setStationName(kOwnStation);
    }
    ASSERT_TRUE(storeTemplateRec(rec));
    EXPECT_EQ(rec.id, lastBefore + 1);
    listTemplateIds(4, tmIssue, ids);
    EXPECT_EQ(ids.count(), 1);
}

} // namespace
} // namespace clavora
