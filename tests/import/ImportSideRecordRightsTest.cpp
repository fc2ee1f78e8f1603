// A row of an imported table speaks of records besides its content (a door's building and key
// system, a key's cabinet, a handover's person, a door's cylinder named by a profile's column).
// A class the user may not write is neither made nor changed by the check or the import: both
// refuse the row and name the class and the right; finding and linking an existing record of
// it stays allowed. The window greys the options of those classes.
#include "import/ImportRunUnit.h"

#include "ImportFixture.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UnitCV100Vocabulary.h"
#include "import/ImportFormUnit.h"
#include "support/LngTestSupport.h"

#include <QAction>

namespace clavora::test {
namespace {

class ImportSideRecordRights : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        loadKeySystemNames();
        north = item(rcBuilding, {{"n", "Werk Nord"}});
        cylinder = item(rcCylinder, {{"n", "Z1"}, {"len", "30"}});
        ASSERT_TRUE(db().flushCacheAndSaveDB());
    }
    void TearDown() override {
        freeImportForm();
        ImportFixture::TearDown();
    }
    static void grantOnly(const std::vector<TUserAuthIndex>& rights) {
        userAuth().setAll(UaNo);
        for (const TUserAuthIndex r : rights) userAuth().Rights[r] = UaYesAll;
    }
    static QString creationRefused(int cls, const QString& name) {
        return ImportUnit::GetText(78).arg(classWord(cls, false).Text, name, importRightCaption(cls));
    }
    static QString changeRefused(int cls, const QString& name, const QString& field) {
        return ImportUnit::GetText(79).arg(classWord(cls, false).Text, name, field, importRightCaption(cls));
    }
    static bool keySystemNamed(const QString& name) {
        loadKeySystemNames();
        const auto& names = shellGlobals().keySystemNames;
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    int64_t north = 0, cylinder = 0;
};

// Each case: a table, the rights, and what the row would do to the record of another class:
// make it, change it or only link to it. "refused" is the error both runs give the row; an
// empty one lets both runs through.
TEST_F(ImportSideRecordRights, RecordsOfAClassTheUserMayNotWriteAreNeitherMadeNorChanged) {
    struct Case {
        const char* what;
        int content;
        const char* ids;
        std::vector<const char*> lines;
        std::vector<TUserAuthIndex> rights;
        bool createKeySystems;
        QString refused;
        // After the import run: whether it did what the case says (or, refused, left it alone).
        std::function<bool()> after;
    };
    const auto named = [this](int cls, const char* name) { return findByName(cls, QString::fromUtf8(name)) != 0; };
    const auto doorIn = [this](const char* door, int64_t house) {
        const int64_t d = findByName(rcDoor, QString::fromUtf8(door));
        return d != 0 && db().getOnlyLinkedItem(d, rcBuilding) == house;
    };
    const std::vector<Case> cases = {
        {"door, new building, doors only", rcDoor, "135;136", {"Tür|Gebäude", "T1|Neubau"}, {UserCanEditDoors},
         false, creationRefused(rcBuilding, QStringLiteral("Neubau")),
         [&] { return !named(rcBuilding, "Neubau") && !named(rcDoor, "T1"); }},
        {"door, existing building, doors only", rcDoor, "135;136", {"Tür|Gebäude", "T2|werk nord"},
         {UserCanEditDoors}, false, {}, [&] { return doorIn("T2", north); }},
        {"door, new building, doors and systems", rcDoor, "135;136", {"Tür|Gebäude", "T3|Anbau"},
         {UserCanEditDoors, UserCanEditSystems}, false, {},
         [&] { return doorIn("T3", findByName(rcBuilding, QStringLiteral("Anbau"))) && named(rcBuilding, "Anbau"); }},
        {"door, new key system, doors only", rcDoor, "135;317", {"Tür|Schließanlage", "T4|Anlage Süd"},
         {UserCanEditDoors}, true, creationRefused(rcKeySystem, QStringLiteral("Anlage Süd")),
         [&] { return !named(rcDoor, "T4") && !keySystemNamed(QStringLiteral("Anlage Süd")); }},
        {"key, new cabinet, keys only", rcKey, "147;420", {"Schlüssel|Schrank", "K7|Schrank Neu"},
         {UserCanEditKeys}, false, creationRefused(rcKeyCabinet, QStringLiteral("Schrank Neu")),
         [&] { return !named(rcKeyCabinet, "Schrank Neu") && !named(rcKey, "K7"); }},
        {"key, existing cabinet, keys only", rcKey, "147;420;421", {"Schlüssel|Schrank|Haken", "K8|Schrank A|12"},
         {UserCanEditKeys}, false, {},
         [&] {
             const int64_t k = findByName(rcKey, QStringLiteral("K8"));
             return k != 0 && db().isLinkedTo(k, rcKeyCabinet, cab) && db().getLinkSetting(k, cab, "po") == "12";
         }},
        {"handover, new person, no persons right", rcHandover, "195;191;188",
         {"Person|Schlüssel|Datum", "Neumann|K1|01.03.2025"}, {UserCanEditKeys, UserCanKeyIssue, UserCanKeyReturn},
         false, creationRefused(rcPerson, QStringLiteral("Neumann")), [&] { return !named(rcPerson, "Neumann"); }},
        {"handover, new person, with persons right", rcHandover, "195;191;188",
         {"Person|Schlüssel|Datum", "Neuhaus|K1|01.03.2025"},
         {UserCanEditKeys, UserCanKeyIssue, UserCanKeyReturn, UserCanEditPersons}, false, {},
         [&] { return named(rcPerson, "Neuhaus"); }},
        {"door with its cylinder's length changed, doors only", rcDoor, "135;601;608",
         {"Tür|Zylinder|Länge", "T5|Z1|35"}, {UserCanEditDoors}, false,
         changeRefused(rcCylinder, QStringLiteral("Z1"), QStringLiteral("Zyl.-Länge")),
         [&] { return db().getItemFieldW(cylinder, "len") == QStringLiteral("30") && !named(rcDoor, "T5"); }},
        {"door with its cylinder's length as it is, doors only", rcDoor, "135;601;608",
         {"Tür|Zylinder|Länge", "T6|Z1|30"}, {UserCanEditDoors}, false, {}, [&] { return named(rcDoor, "T6"); }},
        {"door with its cylinder's length changed, doors and systems", rcDoor, "135;601;608",
         {"Tür|Zylinder|Länge", "T7|Z1|35"}, {UserCanEditDoors, UserCanEditSystems}, false, {},
         [&] { return db().getItemFieldW(cylinder, "len") == QStringLiteral("35"); }},
        {"door with a new cylinder, doors only", rcDoor, "135;601", {"Tür|Zylinder", "T8|Z9"}, {UserCanEditDoors},
         false, creationRefused(rcCylinder, QStringLiteral("Z9")), [&] { return !named(rcCylinder, "Z9"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        grantOnly(c.rights);
        TImportSetup s = tableSetup(c.content, c.ids, {});
        for (const char* l : c.lines) s.lines.append(QString::fromUtf8(l).split(u'|'));
        s.options.canCreateKS = c.createKeySystems;
        s.options.fictitiousDate = true;
        const QByteArray before = dbFileBytes();
        const TImportRunResult check = runImport(s, true, true);
        EXPECT_EQ(dbFileBytes(), before) << "a check writes nothing";
        const TImportRunResult run = runImport(s, false, true);
        if (c.refused.isEmpty()) {
            EXPECT_TRUE(check.ok()) << (check.failures.empty() ? "" : check.failures.front().text.toStdString());
            EXPECT_TRUE(run.ok()) << (run.failures.empty() ? "" : run.failures.front().text.toStdString());
        } else {
            // The check names the row and goes on; the import stops at it.
            EXPECT_FALSE(check.ok());
            ASSERT_EQ(check.failures.size(), 1u);
            EXPECT_EQ(check.failures.front().row, 2);
            EXPECT_EQ(check.failures.front().text, c.refused);
            EXPECT_EQ(run.status, TImportStatus::Failed);
            EXPECT_EQ(run.stoppedAt, 2);
            ASSERT_EQ(run.failures.size(), 1u);
            EXPECT_EQ(run.failures.front().text, c.refused);
            EXPECT_EQ(dbFileBytes(), before) << "nothing of the refused row is written";
        }
        db().reloadDB();
        EXPECT_TRUE(c.after());
    }
}

// Handovers are imported under the rights a booking needs: each movement a row books (issue,
// return, loss) by its key and cabinet; the keys right is not asked. A refused row names the
// key and the right and writes nothing; a user with neither booking right is refused the
// import, naming both.
TEST_F(ImportSideRecordRights, HandoversNeedTheRightsOfTheirBookings) {
    const QString issueRight = rightCaption(UserCanKeyIssue), returnRight = rightCaption(UserCanKeyReturn);
    const auto bookingRefused = [](const QString& right) {
        return ImportUnit::GetText(81).arg(classWord(rcKey, false).Text, QStringLiteral("K1"), right);
    };
    struct Case {
        const char* what;
        std::vector<std::pair<TUserAuthIndex, TUserAuthorisation>> rights;
        const char* row; // person, key, issue date, return date
        QString refused;
        int journalLines; // the bookings made
    };
    const std::vector<Case> cases = {
        {"issue and return, all cabinets",
         {{UserCanKeyIssue, UaYesAll}, {UserCanKeyReturn, UaYesAll}},
         "Meier|K1|01.03.2025|05.03.2025",
         {},
         2},
        {"issue only, a row that takes back as well",
         {{UserCanKeyIssue, UaYesAll}},
         "Meier|K1|01.03.2025|05.03.2025",
         bookingRefused(returnRight),
         0},
        {"issue only, a row that issues", {{UserCanKeyIssue, UaYesAll}}, "Meier|K1|01.03.2025|", {}, 1},
        {"return only, a row that issues",
         {{UserCanKeyReturn, UaYesAll}},
         "Meier|K1|01.03.2025|",
         bookingRefused(issueRight),
         0},
        {"issue for the user's cabinets, a key in another one",
         {{UserCanKeyIssue, UaAssignedCabinet}, {UserCanKeyReturn, UaYesAll}},
         "Meier|K1|01.03.2025|",
         bookingRefused(issueRight),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        userAuth().setAll(UaNo);
        for (const auto& [right, value] : c.rights) userAuth().Rights[right] = value;
        TImportSetup s = tableSetup(rcHandover, "195;191;188;182", {"Person|Schlüssel|Ausgabe|Rückgabe"});
        s.lines.append(QString::fromUtf8(c.row).split(u'|'));
        ASSERT_FALSE(isImportDenied(s, true));
        const QByteArray before = dbFileBytes();
        const size_t linesBefore = journalOf(2025).size();
        const TImportRunResult check = runImport(s, true, true);
        EXPECT_EQ(dbFileBytes(), before);
        const TImportRunResult run = runImport(s, false, true);
        if (c.refused.isEmpty()) {
            EXPECT_TRUE(check.ok());
            EXPECT_TRUE(run.ok()) << (run.failures.empty() ? "" : run.failures.front().text.toStdString());
        } else {
            for (const TImportRunResult* r : {&check, &run}) {
                ASSERT_EQ(r->failures.size(), 1u);
                EXPECT_EQ(r->failures.front().text, c.refused);
            }
            EXPECT_EQ(dbFileBytes(), before) << "nothing of the refused row is written";
        }
        EXPECT_EQ(journalOf(2025).size() - linesBefore, static_cast<size_t>(c.journalLines));
        // Each case starts from the key in its cabinet.
        userAuth().setAll(UaYesAll);
        if (c.journalLines == 1) {
            TImportSetup back =
                tableSetup(rcHandover, "195;191;188;182", {"Person|Schlüssel|Ausgabe|Rückgabe"});
            back.lines.append(
                {QStringLiteral("Meier"), QStringLiteral("K1"), QString(), QStringLiteral("06.03.2025")});
            ASSERT_TRUE(runImport(back, false, true).ok());
        }
    }

    // Neither booking right: the import is refused before its window, naming both rights.
    userAuth().setAll(UaYesAll);
    userAuth().Rights[UserCanKeyIssue] = UaNo;
    userAuth().Rights[UserCanKeyReturn] = UaNo;
    TImportSetup s = tableSetup(rcHandover, "195;191;188", {});
    shown.requests.clear();
    EXPECT_TRUE(isImportDenied(s, false));
    EXPECT_EQ(lastMessage(), ImportUnit::GetText(83).arg(issueRight, returnRight));
    // The keys right alone is named when a keys import is refused.
    userAuth().Rights[UserCanEditKeys] = UaNo;
    s.contentClass = rcKey;
    EXPECT_TRUE(isImportDenied(s, false));
    EXPECT_EQ(lastMessage(), ImportUnit::GetText(82).arg(rightCaption(UserCanEditKeys)));
}

// The right limited to the user's own cabinets does not do for records an import may find in
// any cabinet; the caption is the rights dialog's, in the program's language.
TEST_F(ImportSideRecordRights, TheRightMustHoldForEveryRecordAndIsNamedInBothLanguages) {
    grantOnly({UserCanEditDoors});
    EXPECT_TRUE(importMayWriteClass(rcDoor));
    for (const int cls : {rcBuilding, rcCylinder, rcKeySystem, rcKeyCabinet, rcGroup, rcKey, rcKeyBunch, rcPerson})
        EXPECT_FALSE(importMayWriteClass(cls)) << cls;
    userAuth().Rights[UserCanEditKeys] = UaAssignedCabinet;
    EXPECT_FALSE(importMayWriteClass(rcKey));
    userAuth().Rights[UserCanEditKeys] = UaYesAll;
    EXPECT_TRUE(importMayWriteClass(rcKeyBunch));

    ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
    EXPECT_EQ(importRightCaption(rcCylinder), QStringLiteral("Gebäude / Schließanlagen"));
    EXPECT_EQ(importCreateOptionHint(rcBuilding), QStringLiteral("Nur mit dem Recht \"Gebäude / Schließanlagen\""));
    GlobalLngEnv()->setLanguage(kLangEnglish, kLangGerman);
    EXPECT_EQ(importRightCaption(rcKeySystem), QStringLiteral("Buildings / key systems"));
    EXPECT_EQ(importCreateOptionHint(rcBuilding), QStringLiteral("Only with the right \"Buildings / key systems\""));
    EXPECT_EQ(creationRefused(rcBuilding, QStringLiteral("Neubau")),
              QStringLiteral("Building \"Neubau\" would have to be created; you lack the right \"Buildings / key "
                             "systems\" for it."));
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
    EXPECT_EQ(creationRefused(rcBuilding, QStringLiteral("Neubau")),
              QStringLiteral("Gebäude \"Neubau\" müsste angelegt werden; dazu fehlt Ihnen das Recht \"Gebäude / "
                             "Schließanlagen\"."));
}

// The window greys and unticks the options of the classes the user may not write, says why,
// and gives a later user whose rights allow them the ticks they had.
TEST_F(ImportSideRecordRights, TheWindowGreysTheOptionsTheRightsRefuse) {
    TImportForm& w = importForm();
    QAction* houses = w.action("canCreateHouses1");
    QAction* doors = w.action("canCreateDoors1");
    QAction* takeOver = w.action("overwriteDoors1");
    ASSERT_TRUE(houses && doors && takeOver);
    takeOver->setChecked(true);
    grantOnly({UserCanEditKeys});
    w.prepareImportForm();
    EXPECT_FALSE(houses->isEnabled());
    EXPECT_FALSE(houses->isChecked());
    EXPECT_EQ(houses->toolTip(), importCreateOptionHint(rcBuilding));
    EXPECT_FALSE(doors->isEnabled());
    EXPECT_FALSE(takeOver->isEnabled());
    EXPECT_FALSE(takeOver->isChecked());
    EXPECT_TRUE(w.action("canCreateKeys1")->isEnabled());
    EXPECT_FALSE(w.session().setup.options.canCreateHouses) << "the run is given what the window shows";
    EXPECT_FALSE(w.session().setup.options.overwriteDoors);

    userAuth().setAll(UaYesAll);
    w.prepareImportForm();
    for (QAction* a : {houses, doors, takeOver}) {
        EXPECT_TRUE(a->isEnabled());
        EXPECT_TRUE(a->isChecked()) << a->objectName().toStdString();
        EXPECT_TRUE(a->toolTip() == a->text().remove(u'&') || a->toolTip().isEmpty()) << a->toolTip().toStdString();
    }
}

} // namespace
} // namespace clavora::test
