// The XML planning-file import: the three dialects by their exact roots, what each makes and
// links, the counts summed and made the stock, the building question in each pass, refused
// files, a second import that finds what the first made, and the lock held by another
// workstation.
#include "import/ImportXmlUnit.h"

#include "PlanImportFixture.h"
#include "platform/Presenter.h"
#include "support/FolderDigest.h"

#include <QTemporaryFile>

namespace clavora::test {
namespace {

class ImportXml : public PlanImportFixture {};

TEST_F(ImportXml, DialectsAreToldByTheExactRoot) {
    const struct {
        const char16_t* xml;
        TXmlDialect dialect;
    } cases[] = {
        {u"<ExportByKeyPlanner/>", xdKeyPlanner},
        {u"<Portier/>", xdGerman},
        {u"<portier/>", xdGermanLower},
        {u"<PORTIER/>", xdNone},
        {u"<Export/>", xdNone},
        {u"", xdNone},
    };
    for (const auto& c : cases) {
        TTarvoXmlFile doc;
        ASSERT_EQ(doc.loadFromText(
                      QString::fromUtf16(c.xml).replace(QStringLiteral("/>"), QStringLiteral(" a='1'/>"))),
                  rOk);
        EXPECT_EQ(detectXmlDialect(doc.getDocumentElement()), c.dialect)
            << QString::fromUtf16(c.xml).toStdString();
        TNodeNamesRec names;
        EXPECT_EQ(setNodeNames(names, c.dialect), c.dialect != xdNone);
    }
    TNodeNamesRec names;
    ASSERT_TRUE(setNodeNames(names, xdGermanLower));
    EXPECT_EQ(names.cylinderNameTag, QStringLiteral("SchluesselNummer"));
    EXPECT_EQ(names.groupKeyKind, 2);
    ASSERT_TRUE(setNodeNames(names, xdKeyPlanner));
    EXPECT_TRUE(names.singleKeyTag.isEmpty());
    EXPECT_EQ(names.groupKeyKind, 0);
}

TEST_F(ImportXml, TheEnglishDialectSumsPiecesAndLinksByDesignation) {
    shown.queueAnswer(platform::mrYes); // make the building
    ASSERT_TRUE(importXmlFile(fixture("plan-keyplanner.xml"))) << messages().join(u'|').toStdString();
    const int64_t building = one(rcBuilding, QStringLiteral("Hauptgeb\u00E4ude"));
    const int64_t z1 = one(rcCylinder, QStringLiteral("Z1"));
    const int64_t z2 = one(rcCylinder, QStringLiteral("Z2"));
    EXPECT_TRUE(named(rcCylinder, QStringLiteral("Z3")).empty()) << "no pieces: skipped";
    EXPECT_EQ(f(z1, "ccnt"), QStringLiteral("5")) << "two elements of one cylinder add up";
    EXPECT_EQ(f(z2, "ccnt"), QStringLiteral("1"));
    EXPECT_FALSE(db().hasItemField(z1, "imptotal"));
    const int64_t ks = db().getItemKeySystem(z1);
    EXPECT_EQ(keySystemName(ks), QStringLiteral("Plan EN"));

    const int64_t entrance = one(rcDoor, QStringLiteral("Eingang"));
    EXPECT_EQ(f(entrance, "rom"), QStringLiteral("Foyer"));
    EXPECT_EQ(f(entrance, "pos"), QStringLiteral("1"));
    EXPECT_TRUE(linked(entrance, z1));
    EXPECT_TRUE(linked(entrance, building));
    EXPECT_TRUE(linked(one(rcDoor, QStringLiteral("Lager")), z2))
        << "the room names a door without its own name";

    const int64_t hs = one(rcKey, QStringLiteral("HS"));
    EXPECT_EQ(f(hs, "total"), QStringLiteral("4"));
    EXPECT_EQ(f(hs, "cnt"), QStringLiteral("4"));
    EXPECT_FALSE(db().hasItemField(hs, "kt")) << "keys of this dialect have no kind";
    EXPECT_TRUE(linked(hs, z1));
    EXPECT_TRUE(linked(hs, z2));
    EXPECT_TRUE(named(rcKey, QStringLiteral("S9")).empty()) << "a lock of an unknown cylinder makes no key";
    EXPECT_EQ(messages().last(),
              QStringLiteral("Die Datei wurde verarbeitet.\r\rBitte vergleichen Sie den Import mit "
                             "Ihren Unterlagen\rauf Vollst\u00E4ndigkeit und Richtigkeit.\r\rFalls "
                             "Ihnen Abweichungen auffallen, senden Sie Ihre Datei bitte\ran TARVO, "
                             "um den Import angleichen zu k\u00F6nnen."));

    // Saved once: another program reads the same.
    EXPECT_EQ(reopen()->getItemField(z1, "ccnt"), "5");

    // A second import finds everything again and sets the counts to the file's.
    const int32_t cylinders = count(rcCylinder), doors = count(rcDoor), keys = count(rcKey);
    ASSERT_TRUE(importXmlFile(fixture("plan-keyplanner.xml"))) << messages().join(u'|').toStdString();
    EXPECT_EQ(count(rcCylinder), cylinders);
    EXPECT_EQ(count(rcDoor), doors);
    EXPECT_EQ(count(rcKey), keys);
    EXPECT_EQ(f(z1, "ccnt"), QStringLiteral("5"));
    EXPECT_EQ(count(rcBuilding), 1);
}

TEST_F(ImportXml, TheGermanDialectsMakeLengthsKindsAndLockRelations) {
    shown.queueAnswer(platform::mrYes);
    ASSERT_TRUE(importXmlFile(fixture("plan-portier.xml")));
    const int64_t s1 = one(rcCylinder, QStringLiteral("S1  30/35"));
    EXPECT_EQ(f(s1, "len"), QStringLiteral("30/35"));
    EXPECT_EQ(f(s1, "k603"), QStringLiteral("S1"));
    EXPECT_EQ(f(s1, "ctyp"), QStringLiteral("DZ"));
    const int64_t s2 = one(rcCylinder, QStringLiteral("S2  30"));
    const int64_t door101 = one(rcDoor, QStringLiteral("101"));
    EXPECT_EQ(f(door101, "rom"), QStringLiteral("B\u00FCro")) << "the declared Latin-1 is read";
    EXPECT_TRUE(linked(door101, one(rcBuilding, QStringLiteral("Rathaus"))));
    const int64_t keyS1 = one(rcKey, QStringLiteral("S1"));
    EXPECT_TRUE(linked(keyS1, s1)) << "the cylinder's key";
    EXPECT_EQ(f(keyS1, "kt"), QStringLiteral("1"));
    EXPECT_EQ(f(keyS1, "total"), QStringLiteral("2"));
    const int64_t g1 = one(rcKey, QStringLiteral("G1"));
    EXPECT_EQ(f(g1, "kt"), QStringLiteral("2"));
    EXPECT_EQ(f(g1, "total"), QStringLiteral("3"));
    EXPECT_TRUE(linked(g1, s1)) << "G1 opens every cylinder that S1 opens";
    EXPECT_TRUE(linked(g1, s2));

    // An existing cylinder whose length is written otherwise is found, not made again.
    db().setItemFieldW(s1, "len", QStringLiteral("30 / 35"));
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    ASSERT_TRUE(importXmlFile(fixture("plan-portier.xml")));
    EXPECT_EQ(named(rcCylinder, QStringLiteral("S1  30/35")).size(), 1u);

    // The lower-case variant, without a building.
    ASSERT_TRUE(importXmlFile(fixture("plan-portier-lower.xml")));
    const int64_t k5 = one(rcCylinder, QStringLiteral("K5"));
    EXPECT_EQ(f(k5, "ccnt"), QStringLiteral("4"));
    EXPECT_EQ(f(k5, "ctyp"), QStringLiteral("HZ"));
    EXPECT_TRUE(linked(one(rcDoor, QStringLiteral("T5")), k5));
    EXPECT_TRUE(linked(one(rcKey, QStringLiteral("GK")), k5));
}

TEST_F(ImportXml, NamesOfTheOtherVariantAndWrongRootsImportNothing) {
    const int32_t before = count(rcCylinder) + count(rcKey) + count(rcDoor);
    ASSERT_TRUE(importXmlFile(fixture("plan-mixed-case.xml")));
    EXPECT_EQ(count(rcCylinder) + count(rcKey) + count(rcDoor), before)
        << "element names are compared exactly";

    shown.requests.clear();
    EXPECT_FALSE(importXmlFile(fixture("plan-wrong-root.xml")));
    EXPECT_EQ(lastMessage(), ImportXmlUnit::GetText(2));

    // Not XML at all, or the declaration too late.
    QTemporaryFile late(dir.filePath(QStringLiteral("XXXXXX.xml")));
    ASSERT_TRUE(late.open());
    late.write("          <?xml version=\"1.0\"?><Portier/>");
    late.close();
    EXPECT_FALSE(importXmlFile(late.fileName()));
    EXPECT_EQ(lastMessage(), QStringLiteral("Ladefehler!\rDer Importvorgang konnte nicht gestartet werden."));
    EXPECT_FALSE(importXmlFile(dir.filePath(QStringLiteral("missing.xml"))));
    EXPECT_EQ(count(rcCylinder) + count(rcKey) + count(rcDoor), before);

    // Cancelled file dialog: nothing at all.
    setImportFileChooser([](const QString&, const QString&) { return QString(); });
    shown.requests.clear();
    EXPECT_FALSE(importXmlFile());
    EXPECT_TRUE(shown.requests.empty());
}

// A file cut off anywhere before its last end tag is refused before the first pass: nothing
// asked, nothing made, the database file as it was.
TEST_F(ImportXml, ACutOffFileIsRefusedWhole) {
    QFile whole(fixture("plan-keyplanner.xml"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const qsizetype rootEnd = bytes.lastIndexOf("</ExportByKeyPlanner>");
    ASSERT_GT(rootEnd, 0);
    (void)item(rcPerson, {{"n", "Vorher"}});
    ASSERT_EQ(db().saveDB(), rOk);
    auto dataBytes = [this] {
        QFile data(dir.filePath(QStringLiteral("Data.ada")));
        return data.open(QIODevice::ReadOnly) ? data.readAll() : QByteArray();
    };
    const QByteArray before = dataBytes();
    ASSERT_FALSE(before.isEmpty());
    // Cut after a ">" at about a quarter, a half, three quarters, and just before the root's end.
    for (const qsizetype at : {bytes.indexOf('>', bytes.size() / 4), bytes.indexOf('>', bytes.size() / 2),
                               bytes.indexOf('>', bytes.size() * 3 / 4), rootEnd - 1}) {
        SCOPED_TRACE(at);
        QFile cut(dir.filePath(QStringLiteral("cut.xml")));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cut.write(bytes.left(at + 1));
        cut.close();
        shown.requests.clear();
        EXPECT_FALSE(importXmlFile(cut.fileName()));
        ASSERT_EQ(shown.requests.size(), 1u) << "no building question before the refusal";
        EXPECT_EQ(lastMessage(),
                  QStringLiteral("Die XML-Datei ist unvollst\u00E4ndig oder fehlerhaft.\rEs wurde nichts "
                                 "importiert."));
    }
    EXPECT_EQ(dataBytes(), before);
    for (const int cls : {rcKeySystem, rcBuilding, rcCylinder, rcKey, rcDoor})
        EXPECT_EQ(count(cls), 0) << cls;
}

// End tags that close nothing, in a file that closes its root, are passed over: the file imports
// whole.
TEST_F(ImportXml, StrayEndTagsArePassedOver) {
    QFile whole(fixture("plan-keyplanner.xml"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    QByteArray bytes = whole.readAll();
    const qsizetype rootEnd = bytes.lastIndexOf("</ExportByKeyPlanner>");
    ASSERT_GT(rootEnd, 0);
    bytes.insert(rootEnd, "</Stray>");
    QFile stray(dir.filePath(QStringLiteral("stray.xml")));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.write(bytes);
    stray.close();
    shown.queueAnswer(platform::mrYes); // make the building
    ASSERT_TRUE(importXmlFile(stray.fileName())) << messages().join(u'|').toStdString();
    EXPECT_EQ(f(one(rcCylinder, QStringLiteral("Z1")), "ccnt"), QStringLiteral("5"));
    EXPECT_EQ(f(one(rcKey, QStringLiteral("HS")), "total"), QStringLiteral("4"));
    EXPECT_TRUE(messages().last().startsWith(QStringLiteral("Die Datei wurde verarbeitet.")));
    EXPECT_FALSE(messages().last().contains(QStringLiteral("Stray"))) << "the closing notice as always";
}

// The unknown building is asked about once, in the checking pass; the import keeps that answer.
TEST_F(ImportXml, TheBuildingQuestionIsAskedOnceAndItsAnswerHolds) {
    const auto questions = [this] {
        int n = 0;
        for (const QString& m : messages())
            if (m.contains(QStringLiteral("ist kein bekanntes Geb\u00E4ude"))) ++n;
        return n;
    };
    // No: the building is not made and its doors have none; a Yes waiting behind is not asked for.
    shown.queueAnswer(platform::mrNo);
    shown.queueAnswer(platform::mrYes);
    ASSERT_TRUE(importXmlFile(fixture("plan-portier.xml")));
    EXPECT_EQ(questions(), 1);
    EXPECT_EQ(count(rcBuilding), 0);
    EXPECT_EQ(db().countLinksOfClass(one(rcDoor, QStringLiteral("101")), rcBuilding), 0);
    shown.answers.clear();

    // Cancel in the checking pass: nothing is imported.
    const int32_t keys = count(rcKey);
    shown.queueAnswer(platform::mrCancel);
    EXPECT_FALSE(importXmlFile(fixture("plan-keyplanner.xml")));
    EXPECT_EQ(lastMessage(), QStringLiteral("Die XML-Datei wurde nicht importiert."));
    EXPECT_EQ(count(rcKey), keys);

    // Yes: made by the import without a second question.
    shown.requests.clear();
    shown.shown.clear();
    shown.queueAnswer(platform::mrYes);
    shown.queueAnswer(platform::mrNo);
    ASSERT_TRUE(importXmlFile(fixture("plan-portier.xml")));
    EXPECT_EQ(questions(), 1);
    EXPECT_EQ(count(rcBuilding), 1);
}

// The wait panel steps aside while the building question is asked (its frame and bar stood
// out around the question) and comes back with the pass.
TEST_F(ImportXml, TheWaitPanelStepsAsideForTheBuildingQuestion) {
    class Recorder final : public TToolProgress {
    public:
        explicit Recorder(const platform::RecordingPresenter& shown) : m_shown(shown) {}
        void begin(int32_t) override { log << QStringLiteral("begin %1").arg(m_shown.requests.size()); }
        void setPosition(int32_t) override {}
        bool cancelRequested() override { return false; }
        void end() override { log << QStringLiteral("end %1").arg(m_shown.requests.size()); }
        QStringList log;

    private:
        const platform::RecordingPresenter& m_shown;
    };
    TTarvoXmlFile document;
    ASSERT_EQ(document.loadFromFile(fixture("plan-portier.xml")), rOk);
    TNodeNamesRec names;
    ASSERT_TRUE(setNodeNames(names, detectXmlDialect(document.getDocumentElement())));
    TXmlPlanImport run(document.getDocumentElement(), names);
    Recorder progress(shown);
    progress.begin(0); // the panel of the command
    const auto before = shown.requests.size();
    shown.queueAnswer(platform::mrNo);
    ASSERT_TRUE(run.runPass(true, &progress));
    ASSERT_EQ(shown.requests.size(), before + 1);
    ASSERT_GE(progress.log.size(), 3);
    EXPECT_EQ(progress.log[1], QStringLiteral("end %1").arg(before)) << "gone before the question";
    EXPECT_EQ(progress.log[2], QStringLiteral("begin %1").arg(before + 1)) << "back after it";
}

// Cancel in the importing pass ends it with nothing of it written: neither the building the
// user agreed to nor the key system nor a cylinder, and the data folder is as it was. Not
// cancelled, the same run imports, its bar going on through the save.
TEST_F(ImportXml, ACancelledImportWritesNothingAndTheBarGoesThroughTheSave) {
    class CancelAtOnce final : public TToolProgress {
    public:
        void begin(int32_t) override {}
        void setPosition(int32_t) override {}
        bool cancelRequested() override { return true; }
        void end() override {}
    };
    TTarvoXmlFile document;
    ASSERT_EQ(document.loadFromFile(fixture("plan-keyplanner.xml")), rOk);
    TNodeNamesRec names;
    ASSERT_TRUE(setNodeNames(names, detectXmlDialect(document.getDocumentElement())));
    TXmlPlanImport run(document.getDocumentElement(), names);
    (void)item(rcDoor, {{"n", "Haupteingang"}});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    // As the program's open does, a new database gets its mark of no key-system names.
    loadKeySystemNames();
    shown.queueAnswer(platform::mrYes); // make the building
    ASSERT_TRUE(run.runPass(true, nullptr));
    const int32_t keySystems = count(rcKeySystem);
    // The access lock's queue and the reservation list count the pass's turn: no data.
    const QRegularExpression turnFiles(QStringLiteral("\\.wp[fiq]$"));
    const FolderDigest before = folderDigest(dir.path(), turnFiles);
    CancelAtOnce cancel;
    EXPECT_FALSE(run.runPass(false, &cancel));
    EXPECT_EQ(folderDigest(dir.path(), turnFiles), before)
        << folderDigestDifference(before, folderDigest(dir.path(), turnFiles)).toStdString();
    EXPECT_EQ(count(rcBuilding), 0);
    EXPECT_EQ(count(rcCylinder), 0);
    EXPECT_EQ(count(rcKeySystem), keySystems);
    EXPECT_EQ(reopen()->countActiveItemsOfClass(rcCylinder), 0);

    const QByteArray fileBefore = dbFileBytes();
    RecordingToolProgress panel;
    panel.probe = [&] { return dbFileBytes() == fileBefore; };
    ASSERT_TRUE(run.runPass(false, &panel));
    EXPECT_EQ(count(rcBuilding), 1) << "the answer of the checking pass holds";
    EXPECT_EQ(f(one(rcCylinder, QStringLiteral("Z1")), "ccnt"), QStringLiteral("5"));
    expectSaveOnTheBar(panel);
}

TEST_F(ImportXml, AnotherWorkstationEditingRefusesTheImport) {
    const int64_t door = item(rcDoor, {{"n", "Fremd"}});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    ASSERT_NO_FATAL_FAILURE(holdElsewhere(door));
    EXPECT_FALSE(importXmlFile(fixture("plan-portier-lower.xml")));
    EXPECT_TRUE(messages().contains(QStringLiteral("Die XML-Datei wurde nicht importiert.")));
    ASSERT_NO_FATAL_FAILURE(releaseElsewhere());
    EXPECT_TRUE(named(rcCylinder, QStringLiteral("K5")).empty());
    EXPECT_TRUE(reopen()->getItemField(door, "n") == "Fremd");
}

} // namespace
} // namespace clavora::test
