// The imports write through the locking protocol: another workstation (a real second process)
// saving meanwhile keeps its change, one editing a record refuses the import before anything is
// written, and an import whose save fails leaves the file and the records as they were.
#include "import/ImportKwdUnit.h"
#include "import/ImportKwd2015Unit.h"
#include "import/ImportSessionUnit.h"
#include "import/ImportXmlUnit.h"
#include "import/PlanImportSessionUnit.h"

#include "PlanImportFixture.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/OsFile.h"
#include "platform/Presenter.h"
#include "support/FolderDigest.h"
#include "support/SecondProcess.h"

namespace clavora::test {
namespace {

class ImportSafety : public PlanImportFixture {
protected:
    QByteArray fileBytes() const {
        QFile f(dir.filePath(QStringLiteral("Data.ada")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// A file of 0 bytes is told as empty by every import that reads one, and nothing is written.
TEST_F(ImportSafety, AnEmptyFileIsToldAsEmptyAndWritesNothing) {
    ASSERT_EQ(db().saveDB(), rOk);
    const struct {
        const char* name;
        std::function<bool(const QString&)> load;
    } cases[] = {
        {"table.csv", [](const QString& f) { return TImportSession().loadTableFile(f, false); }},
        {"plan.xlsx",
         [](const QString& f) {
             TPlanImportSession plan;
             const bool ok = plan.loadSheet(f);
             if (!ok) MsgError(plan.loadRefusal);
             return ok;
         }},
        {"plan.kwd", [](const QString& f) { return importKwdFile(f, [](TBookingForm&) { return 2; }); }},
    };
    const QRegularExpression theFiles(QStringLiteral("^in/"));
    const FolderDigest before = folderDigest(dir.path(), theFiles);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QStringLiteral("in/") + QString::fromLatin1(c.name));
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("in"))));
        QFile empty(file);
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        empty.close();
        shown.requests.clear();
        EXPECT_FALSE(c.load(file));
        ASSERT_EQ(shown.requests.size(), 1u);
        EXPECT_EQ(shown.requests.front().message, emptyImportFileText(file));
        EXPECT_TRUE(shown.requests.front().message.contains(QStringLiteral("(0 Bytes)")));
    }
    EXPECT_EQ(folderDigest(dir.path(), theFiles), before);
}

TEST_F(ImportSafety, AnotherStationsSaveMeanwhileIsKept) {
    ASSERT_EQ(db().saveDB(), rOk);
    {
        SecondProcess other(QStringLiteral("import_station_helper"),
                            {dir.path(), QStringLiteral("add"), QStringLiteral("Zweitplatz")});
        ASSERT_TRUE(other.started());
        ASSERT_TRUE(other.line().startsWith("saved "));
        EXPECT_EQ(other.finish(), 0);
    }
    // This station's image is older than the file now.
    ASSERT_TRUE(importXmlFile(fixture("plan-portier-lower.xml")));
    ASSERT_TRUE(importKwdFile(fixture("plan-comma.kwd"), [](TBookingForm&) { return 2; }));
    const auto fresh = reopen();
    TItemList persons;
    fresh->fillActiveItemsOfClass(rcPerson, persons);
    ASSERT_EQ(persons.count(), 1);
    EXPECT_EQ(fresh->getItemField(persons.get(0), "n"), "Zweitplatz");
    EXPECT_EQ(fresh->countActiveItemsOfClass(rcCylinder), 1 + 3) << "K5 and the three KWD cylinders";
}

TEST_F(ImportSafety, ARecordHeldByAnotherProcessRefusesTheImport) {
    const int64_t door = item(rcDoor, {{"n", "Fremd"}});
    ASSERT_EQ(db().saveDB(), rOk);
    SecondProcess other(QStringLiteral("import_station_helper"),
                        {dir.path(), QStringLiteral("hold"), QString::number(door)});
    ASSERT_TRUE(other.started());
    ASSERT_EQ(other.line(), "held");
    EXPECT_FALSE(importKwdFile(fixture("plan-comma.kwd")));
    EXPECT_FALSE(importXmlFile(fixture("plan-portier-lower.xml")));
    EXPECT_TRUE(messages().contains(QStringLiteral("Die KWD-Datei wurde nicht importiert.")));
    EXPECT_TRUE(messages().contains(QStringLiteral("Die XML-Datei wurde nicht importiert.")));
    // The checking passes were refused: nothing was made, not even a key system.
    const auto fresh = reopen();
    for (const int cls : {rcCylinder, rcKey, rcGroup, rcBuilding, rcKeySystem})
        EXPECT_EQ(fresh->countActiveItemsOfClass(cls), 0) << cls;
    EXPECT_EQ(fresh->countActiveItemsOfClass(rcDoor), 1) << "the held door only";
}

TEST_F(ImportSafety, AFailedSaveLeavesFileAndRecordsAsTheyWere) {
    ASSERT_EQ(db().saveDB(), rOk);
    const QByteArray before = fileBytes();
    {
        // The KWD checking pass writes nothing and goes through; the import's save fails, and
        // the KWD import keeps no journal of what it could not save (no viewer is given here: one
        // shown would wait for ever).
        platform::ScopedFailingDiskSync failing(true);
        importKwdFile(fixture("plan-comma.kwd"));
        EXPECT_TRUE(
            messages().contains(QStringLiteral("Die KWD-Datei wurde unvollst\u00E4ndig importiert.")));
        EXPECT_FALSE(importXmlFile(fixture("plan-portier-lower.xml")));
    }
    EXPECT_FALSE(QDir(importJournalFolder(dir.path())).exists());
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(count(rcCylinder), 0);
    EXPECT_EQ(count(rcKey), 0);
    EXPECT_EQ(count(rcBuilding), 0);
    // Once the disk works again the import goes through.
    ASSERT_TRUE(importXmlFile(fixture("plan-portier-lower.xml")));
    EXPECT_EQ(reopen()->countActiveItemsOfClass(rcCylinder), 1);
}

// A plan's key system is written with the import's one save: a save that fails, or an import
// cancelled at its question, leaves no key-system record or name behind, in the file (read by
// another workstation) or in this program.
TEST_F(ImportSafety, AFailedSaveOrACancelLeavesNoKeySystemBehind) {
    loadKeySystemNames();
    ASSERT_EQ(db().saveDB(), rOk);
    const QByteArray before = fileBytes();
    const auto namesBefore = shellGlobals().keySystemNames;
    auto systemsInTheFile = [this] {
        SecondProcess other(QStringLiteral("import_station_helper"), {dir.path(), QStringLiteral("systems")});
        EXPECT_TRUE(other.started());
        const QByteArray line = other.line();
        EXPECT_EQ(other.finish(), 0);
        return line;
    };
    const QByteArray systemsBefore = systemsInTheFile();
    ASSERT_TRUE(systemsBefore.startsWith("systems 0 ")) << systemsBefore.toStdString();
    {
        platform::ScopedFailingDiskSync failing(true);
        (void)importKwdFile(fixture("plan-comma.kwd"));
        shown.queueAnswer(platform::mrYes); // make the building
        (void)importXmlFile(fixture("plan-keyplanner.xml"));
    }
    EXPECT_EQ(fileBytes(), before);
    EXPECT_TRUE(shellGlobals().keySystemNames == namesBefore);
    EXPECT_EQ(count(rcKeySystem), 0);
    // Cancelled at the building question.
    shown.queueAnswer(platform::mrCancel);
    EXPECT_FALSE(importXmlFile(fixture("plan-keyplanner.xml")));
    EXPECT_EQ(fileBytes(), before);
    EXPECT_TRUE(shellGlobals().keySystemNames == namesBefore);
    EXPECT_EQ(systemsInTheFile(), systemsBefore);

    // Once the disk works the key system comes with the plan, in one save.
    shown.queueAnswer(platform::mrYes);
    ASSERT_TRUE(importXmlFile(fixture("plan-keyplanner.xml")));
    const QByteArray after = systemsInTheFile();
    EXPECT_TRUE(after.startsWith("systems 1 ")) << after.toStdString();
    EXPECT_TRUE(after.contains("Plan EN")) << after.toStdString();
}

// A checking pass only reads: a plan with a new key system and a new building (the user
// agreeing to make it) leaves the file as it was, byte for byte.
TEST_F(ImportSafety, ACheckingPassWritesNothing) {
    (void)item(rcPerson, {{"n", "Vorher"}});
    ASSERT_EQ(db().saveDB(), rOk);
    const QByteArray before = fileBytes();
    ASSERT_FALSE(before.isEmpty());

    TTarvoXmlFile document;
    ASSERT_EQ(document.loadFromFile(fixture("plan-keyplanner.xml")), rOk);
    TNodeNamesRec names;
    ASSERT_TRUE(setNodeNames(names, detectXmlDialect(document.getDocumentElement())));
    TXmlPlanImport xml(document.getDocumentElement(), names);
    shown.queueAnswer(platform::mrYes); // make the building
    ASSERT_TRUE(xml.runPass(true, nullptr)) << messages().join(u'|').toStdString();
    EXPECT_EQ(fileBytes(), before);

    std::optional<TKwdTextLines> lines = loadKwdFileLines(fixture("plan-comma.kwd"));
    ASSERT_TRUE(lines);
    TKwdImport kwd(std::move(*lines));
    ASSERT_TRUE(kwd.runKwdImport(true, nullptr)) << messages().join(u'|').toStdString();
    EXPECT_EQ(fileBytes(), before);
    for (const int cls : {rcKeySystem, rcBuilding, rcCylinder, rcKey, rcGroup, rcDoor})
        EXPECT_EQ(db().countActiveItemsOfClass(cls), 0) << cls;

    // The import then asks no second time and makes the building the user agreed to.
    const int questions = static_cast<int>(shown.requests.size());
    ASSERT_TRUE(xml.runPass(false, nullptr)) << messages().join(u'|').toStdString();
    EXPECT_EQ(static_cast<int>(shown.requests.size()), questions);
    EXPECT_EQ(named(rcBuilding, QStringLiteral("Hauptgeb\u00E4ude")).size(), 1u);
    EXPECT_EQ(keySystemName(db().getItemKeySystem(one(rcCylinder, QStringLiteral("Z1")))),
              QStringLiteral("Plan EN"));
}

} // namespace
} // namespace clavora::test
