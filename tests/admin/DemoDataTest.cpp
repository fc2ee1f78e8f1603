// Invented records on a database in a temporary folder, with a fixed seed: what the generator
// makes (names, rooms, stock, links, holders), what it skips, what it refuses while another
// workstation works, and the filling for the demo tour that never reaches a file.
#include "admin/DemoDataFormUnit.h"
#include "admin/DemoDataUnit.h"
#include "admin/SettingsFrameUnit.h"
#include "database/HistoryUnit.h"
#include "database/HolderUnit.h"
#include "database/LogFileLockUnit.h"
#include "database/MiniDBInternal.h"
#include "domain/DomainFixture.h"
#include "shell/ShellServicesFixture.h"
#include "shell/WaitPanelUnit.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "support/FolderDigest.h"
#include "support/TestPaths.h"

#include <QCheckBox>
#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QComboBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QListWidget>
#include <QFile>
#include <QRegularExpression>

namespace clavora::test {
namespace {

class DemoDataTest : public DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        installLogFileAccessLock();
        resetHistoryUnit();
        setHistoryDataFolder(dir.path());
        setHistoryLogSubfolder(QStringLiteral("Log"));
        setHistoryDatabase(&db());
        userAuth().setAll(UaYesAll);
        seedDemoRandom(4711);
        demoRecordsThisRun() = 0;
    }
    void TearDown() override {
        setHistoryDatabase(nullptr);
        resetHistoryUnit();
        userAuth() = TUserAuth();
        DomainFixture::TearDown();
    }
    TItemList active(int cls) {
        TItemList list;
        db().fillActiveItemsOfClass(cls, list);
        return list;
    }
    QByteArray field(int64_t id, const char* key) { return db().getItemField(id, key); }
    QList<int64_t> links(int64_t id, int kind) {
        TItemList list;
        db().getItemLinks(id, kind, list);
        return {list.begin(), list.end()};
    }
    // The persons holding a copy of the key.
    int holdersOf(int64_t key) {
        TOwnersInfoList holders;
        holders.loadFromItem(db(), key, 0, false);
        return holders.Count();
    }
    QByteArray dataFile() const {
        QFile f(dir.filePath(QStringLiteral("Data.ada")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Every file below the folder with its size.
    QStringList filesWithSizes() const {
        minidb_detail::waitForBackgroundRemoval(); // the backup a save set aside goes meanwhile
        QStringList out;
        QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            out << info.filePath() + u'=' + QString::number(info.size());
        }
        out.sort();
        return out;
    }
    int64_t demoKeySystem() {
        shellGlobals().keySystemNames[7] = QStringLiteral("Demo");
        return 7;
    }
};

TEST_F(DemoDataTest, InputIsCheckedAndCut) {
    struct Case {
        const char *count, *first;
        bool ok;
        const char *countAfter, *firstAfter;
    };
    const Case cases[] = {
        {"100", "1", true, "100", "1"},   {" 5 ", "20", true, " 5 ", "20"}, {"0", "1", false, "1", "1"},
        {"abc", "1", false, "1", "1"},    {"3", "0", false, "3", "1"},     {"3", "-2", false, "3", "1"},
        {"25000", "7", true, "20000", "7"},
    };
    for (const Case& c : cases) {
        const TDemoInput in = checkDemoInput(QString::fromLatin1(c.count), QString::fromLatin1(c.first));
        EXPECT_EQ(in.ok, c.ok) << c.count << "/" << c.first;
        EXPECT_EQ(in.countText, QString::fromLatin1(c.countAfter)) << c.count;
        EXPECT_EQ(in.firstText, QString::fromLatin1(c.firstAfter)) << c.first;
        EXPECT_EQ(in.countCut, QByteArray(c.count) == "25000") << c.count;
    }
    EXPECT_EQ(checkDemoInput("25000", "1").count, kMaxDemoRecords);
    EXPECT_FALSE(checkDemoInput("20000", "1").countCut) << "the maximum itself is no cut";
}

// A count above the maximum is cut and the user is told so, in the program's language.
TEST_F(DemoDataTest, ACutCountIsToldInTheProgramsLanguage) {
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), sourceRootDir() + QStringLiteral("/System/Languages/Clavora.lng")),
              nullptr);
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
    EXPECT_EQ(demoCountCutText(),
              QStringLiteral(
                  "H\u00F6chstens 20000 Datens\u00E4tze auf einmal: Die Anzahl wurde auf 20000 gesetzt."));
    GlobalLngEnv()->setLanguage(kLangEnglish, kLangGerman);
    EXPECT_EQ(demoCountCutText(),
              QStringLiteral("At most 20000 records at a time: the count was set to 20000."));
    // The building choice says what it does, in the program's language too.
    TDemoDataForm form;
    EXPECT_EQ(form.Frame->HouseCombo->toolTip(), QStringLiteral("show only doors of the chosen building"));
}

TEST_F(DemoDataTest, WordListsFollowTheLanguage) {
    EXPECT_EQ(demoLastNames(kLangGerman).size(), 77);
    EXPECT_EQ(demoFirstNames(kLangGerman).size(), 70);
    EXPECT_EQ(demoLastNames(kLangEnglish).size(), 50);
    EXPECT_EQ(demoFirstNames(kLangEnglish).size(), 60);
    EXPECT_EQ(demoLastNames(kLangGerman).first(), QStringLiteral("M\u00FCller"));
    EXPECT_EQ(demoLastNames(kLangGerman).last(), QStringLiteral("Pfeffer"));
    EXPECT_EQ(demoFirstNames(kLangEnglish).last(), QStringLiteral("Timothy"));
    EXPECT_EQ(demoDepartments(kLangGerman).size(), 12);
    EXPECT_EQ(demoDepartments(kLangEnglish).value(3), QStringLiteral("Building services"));
    EXPECT_EQ(demoLastNames(14), demoLastNames(kLangEnglish)) << "every other language: English";
}

TEST_F(DemoDataTest, DoorsGetHalfTheirNumberAsRoomAndAreSavedWithTheirJournalLines) {
    const int64_t house = item(rcBuilding, {{"n", "Haus"}});
    TDemoRequest r;
    r.cls = rcDoor;
    r.count = 100;
    r.prefix = QStringLiteral("T\u00FCr ");
    r.building = house;
    EXPECT_EQ(generateDemoRecords(r), 100);
    EXPECT_EQ(demoRecordsThisRun(), 100);
    const TItemList doors = active(rcDoor);
    ASSERT_EQ(doors.count(), 100);
    for (const int64_t door : doors) {
        const int number = QString::fromUtf8(field(door, "n")).section(u' ', 1).toInt();
        const int room = number / 2;
        EXPECT_EQ(field(door, "romn"), room > 0 ? QByteArray::number(room) : QByteArray()) << number;
        EXPECT_EQ(links(door, rcBuilding), QList<int64_t>{house});
    }
    TMiniDB fresh;
    ASSERT_TRUE(fresh.openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
    TItemList stored;
    fresh.fillActiveItemsOfClass(rcDoor, stored);
    EXPECT_EQ(stored.count(), 100) << "the bracket's end saved";
}

TEST_F(DemoDataTest, ExistingNamesAreSkippedAndNotCounted) {
    const int64_t ks = demoKeySystem();
    TDemoRequest r;
    r.cls = rcKey;
    r.count = 10;
    r.prefix = QStringLiteral("Key ");
    r.keySystem = ks;
    EXPECT_EQ(generateDemoRecords(r), 10);
    EXPECT_EQ(generateDemoRecords(r), 0);
    r.keySystem = 0;
    EXPECT_EQ(generateDemoRecords(r), 10) << "the same names in another key system are new";
    EXPECT_EQ(active(rcKey).count(), 20);
    for (const int64_t key : active(rcKey)) {
        const int stock = field(key, "cnt").toInt();
        EXPECT_GE(stock, 2);
        EXPECT_LE(stock, 5);
        EXPECT_EQ(field(key, "total"), field(key, "cnt"));
        EXPECT_EQ(field(key, "kt"), "1");
    }
}

TEST_F(DemoDataTest, AGeneralMasterKeyHasStockOneAndNoCylinders) {
    const int64_t ks = demoKeySystem();
    const int64_t cyl = item(rcCylinder, {{"n", "Z1"}, {"ks", "7"}});
    const int64_t single = newDemoKey(QStringLiteral("E"), ks, 1, 3, QString(), {cyl});
    const int64_t master = newDemoKey(QStringLiteral("GHS"), ks, 5, 0, QString(), {cyl});
    ASSERT_GT(master, 0);
    EXPECT_EQ(field(master, "cnt"), "1");
    EXPECT_TRUE(links(master, rcCylinder).isEmpty());
    EXPECT_EQ(links(single, rcCylinder), QList<int64_t>{cyl});
    EXPECT_EQ(field(single, "k603"), "3");
    EXPECT_EQ(links(cyl, rcKey), QList<int64_t>{single}) << "linked both ways";
}

// The remark is stored as a card stores a typed one: read back it is the remark whole, with its
// commas, quotes and blanks, and no quotes of its own.
TEST_F(DemoDataTest, TheRemarkReadsBackWholeAsTheCardsShowIt) {
    const int64_t ks = demoKeySystem();
    const QStringList remarks{QStringLiteral("Probe"), QStringLiteral("Lager, Halle 2"),
                              QStringLiteral("Der \"alte\" Bau"), QStringLiteral("zwei Worte")};
    int number = 1;
    for (const QString& remark : remarks) {
        SCOPED_TRACE(remark.toStdString());
        TDemoRequest r;
        r.cls = rcKey;
        r.count = 1;
        r.first = number++;
        r.keySystem = ks;
        r.remark = remark;
        ASSERT_EQ(generateDemoRecords(r), 1);
        const TItemList keys = active(rcKey);
        const int64_t made = keys.get(keys.count() - 1);
        EXPECT_EQ(db().getItemFieldW(made, "r"), remark);
    }
}

TEST_F(DemoDataTest, PersonsWithRandomLinksGetADepartmentANumberAndAtMostTwoKeys) {
    const int64_t ks = demoKeySystem();
    TDemoRequest keys;
    keys.cls = rcKey;
    keys.count = 12;
    keys.keySystem = ks;
    ASSERT_EQ(generateDemoRecords(keys), 12);
    const int64_t otherKey = item(rcKey, {{"n", "fremd"}, {"ks", "8"}, {"cnt", "9"}});

    TDemoRequest plain;
    plain.cls = rcPerson;
    plain.count = 5;
    plain.prefix = QStringLiteral("Ohne ");
    plain.keySystem = ks;
    ASSERT_EQ(generateDemoRecords(plain), 5);
    TDemoRequest linked = plain;
    linked.prefix = QStringLiteral("Mit ");
    linked.count = 20;
    linked.randomLinks = true;
    ASSERT_EQ(generateDemoRecords(linked), 20);

    int issued = 0;
    for (const int64_t person : active(rcPerson)) {
        const bool withLinks = field(person, "n").startsWith("Mit");
        EXPECT_EQ(field(person, "Abt").isEmpty(), !withLinks);
        if (withLinks) {
            EXPECT_TRUE(demoDepartments(GlobalLngEnv()->getCurrentLanguage()).contains(QString::fromUtf8(field(person, "Abt"))));
            const int nr = field(person, "Nr").toInt();
            EXPECT_TRUE(nr >= 1000 && nr <= 9999) << nr;
        }
        EXPECT_EQ(db().getItemFieldW(person, "r"), demoRemark());
        TOwnersInfoList holdings;
        int held = 0;
        for (const int64_t key : active(rcKey)) {
            holdings.loadFromItem(db(), key, person, false);
            held += holdings.Count();
        }
        EXPECT_LE(held, withLinks ? 2 : 0) << field(person, "n").toStdString();
        issued += held;
    }
    EXPECT_GT(issued, 0) << "with this seed some keys were handed out";
    EXPECT_EQ(holdersOf(otherKey), 0) << "only keys of the chosen key system";
}

TEST_F(DemoDataTest, AFixedSeedGivesTheSameRecords) {
    auto names = [this] {
        TDemoRequest r;
        r.cls = rcPerson;
        r.count = 1;
        QStringList out;
        for (int i = 0; i < 6; ++i) {
            const int64_t id = newDemoPerson(QString(), QString(), true, 0, {}, true);
            if (id > 0) out << QString::fromUtf8(field(id, "n")) + u'/' + QString::fromUtf8(field(id, "Abt"));
        }
        return out;
    };
    seedDemoRandom(99);
    const QStringList first = names();
    for (const int64_t id : active(rcPerson)) ASSERT_TRUE(db().deleteItem(id));
    seedDemoRandom(99);
    EXPECT_EQ(names(), first);
    static const QRegularExpression shape(QStringLiteral("^[^,]+, [^/]+/.+$"));
    for (const QString& n : first) EXPECT_TRUE(shape.match(n).hasMatch()) << n.toStdString();
}

TEST_F(DemoDataTest, NothingIsMadeWhileAnotherWorkstationEdits) {
    const int64_t held = item(rcPerson, {{"n", "Gesperrt"}});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    const QByteArray before = dataFile();
    ASSERT_NO_FATAL_FAILURE(holdElsewhere(held));
    TDemoRequest r;
    r.cls = rcDoor;
    r.count = 5;
    EXPECT_EQ(generateDemoRecords(r), 0);
    EXPECT_FALSE(shown.requests.empty()) << "the refusal is shown";
    EXPECT_EQ(active(rcDoor).count(), 0);
    ASSERT_NO_FATAL_FAILURE(releaseElsewhere());
    EXPECT_EQ(dataFile(), before);
    EXPECT_EQ(generateDemoRecords(r), 5);
}

TEST_F(DemoDataTest, TheDemoFillingAddsWhatIsMissingAndNeverReachesAFile) {
    item(rcBuilding, {{"n", "Nord"}});
    for (int i = 0; i < 20; ++i) item(rcKey, {{"n", QByteArray("K") + QByteArray::number(i)}, {"ks", "1"}, {"cnt", "2"}});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    const QStringList filesBefore = filesWithSizes();
    const QByteArray before = dataFile();

    ASSERT_TRUE(fillEmptyDatabaseWithDemoData());
    EXPECT_TRUE(isDemoDatabase());
    EXPECT_EQ(active(rcKey).count(), 20) << "keys were there: none added";
    EXPECT_EQ(active(rcPerson).count(), 15);
    const TItemList doors = active(rcDoor);
    ASSERT_EQ(doors.count(), 3);
    for (const int64_t door : doors) EXPECT_EQ(links(door, rcKey).size(), 1);
    EXPECT_FALSE(fillEmptyDatabaseWithDemoData()) << "nothing missing any more";

    EXPECT_NE(db().saveDB(), rOk) << "the demo state refuses to save";
    EXPECT_EQ(dataFile(), before);
    const QStringList filesAfter = filesWithSizes();
    EXPECT_EQ(filesAfter, filesBefore) << "no journal line, no other file\n"
                                       << folderDigestDifference(filesBefore, filesAfter).toStdString();
}

TEST_F(DemoDataTest, AnEmptyDatabaseGetsFifteenKeysWithThreeMasterKeysAndThreeDoors) {
    ASSERT_TRUE(fillEmptyDatabaseWithDemoData());
    QStringList keyNames;
    for (const int64_t key : active(rcKey)) {
        keyNames << QString::fromUtf8(field(key, "n"));
        EXPECT_EQ(field(key, "ks"), "1");
        EXPECT_EQ(field(key, "kt"), keyNames.last().startsWith(u"GS ") ? "2" : "1");
    }
    keyNames.sort();
    EXPECT_EQ(keyNames.size(), 15);
    EXPECT_EQ(keyNames.mid(0, 4), (QStringList{"203", "204", "205", "206"}));
    EXPECT_EQ(keyNames.mid(12), (QStringList{"GS 1", "GS 2", "GS 3"}));
    EXPECT_EQ(active(rcPerson).count(), 15);
    EXPECT_EQ(active(rcDoor).count(), 3);
    EXPECT_GE(active(rcBuilding).count(), 1) << "a main building is made";
}

// The tour's persons hold keys at random, booked in memory: up to two copies when made and up
// to two more in the round over all persons; and
// nothing of it waits in the journal to be written later (the program could not end, and a
// later write would put invented records into the real journal).
TEST_F(DemoDataTest, DemoPersonsHoldAtMostTwoKeysAndNoJournalLineIsKeptForLater) {
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    const QStringList filesBefore = filesWithSizes();
    ASSERT_TRUE(fillEmptyDatabaseWithDemoData());
    const TItemList persons = active(rcPerson);
    ASSERT_EQ(persons.count(), 15);
    int holders = 0;
    for (const int64_t person : persons) {
        int held = 0;
        for (const int64_t key : links(person, rcKey)) {
            TOwnersInfoList holdings;
            holdings.loadFromItem(db(), key, person, false);
            EXPECT_GE(holdings.Count(), 1) << "a holder line, not a bare link";
            held += holdings.Count();
        }
        EXPECT_LE(held, 4) << field(person, "n").toStdString();
        if (held > 0) ++holders;
    }
    EXPECT_GT(holders, 0) << "the tour shows persons with keys";
    for (int i = 0; i < historyLog().count(); ++i)
        EXPECT_EQ(historyLog().file(i)->pendingLineCount(), 0) << "no line waits";
    // Even a journal made writable again and flushed has nothing of the demo to write.
    historyLog().setWritable(true);
    EXPECT_TRUE(historyLog().flushAll(true, true));
    const QStringList filesAfter = filesWithSizes();
    EXPECT_EQ(filesAfter, filesBefore) << "nothing reached the data folder\n"
                                       << folderDigestDifference(filesBefore, filesAfter).toStdString();
}

TEST_F(DemoDataTest, TheWindowResetsBadInputAndMakesTheChosenRecords) {
    const int64_t house = item(rcBuilding, {{"n", "Haus"}});
    TDemoDataFrame frame;
    frame.fill(rcDoor, false);
    ASSERT_EQ(frame.ClassBox->count(), 4);
    EXPECT_EQ(frame.ClassBox->currentItem()->data(Qt::UserRole).toInt(), int(rcDoor)) << "the page in front";
    EXPECT_FALSE(frame.KeysystemCombo->isEnabled());
    EXPECT_TRUE(frame.HouseCombo->isEnabled());
    EXPECT_FALSE(frame.RandomLinksCheck->isEnabled());
    ASSERT_EQ(frame.HouseCombo->count(), 2);

    frame.CntEd->setText(QStringLiteral("0"));
    EXPECT_EQ(frame.OkBtnClick(), 0);
    EXPECT_EQ(frame.CntEd->text(), QStringLiteral("1"));
    EXPECT_EQ(active(rcDoor).count(), 0);

    frame.CntEd->setText(QStringLiteral("4"));
    frame.FirstEd->setText(QStringLiteral("10"));
    frame.NameEd->setText(QStringLiteral(" Raum "));
    frame.HouseCombo->setCurrentIndex(1);
    EXPECT_EQ(frame.OkBtnClick(), 4);
    QStringList names;
    for (const int64_t door : active(rcDoor)) {
        names << QString::fromUtf8(field(door, "n"));
        EXPECT_EQ(links(door, rcBuilding), QList<int64_t>{house});
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{"Raum 10", "Raum 11", "Raum 12", "Raum 13"}));
    EXPECT_FALSE(shown.requests.empty()) << "the number made is told";

    frame.ClassBox->setCurrentRow(0);
    EXPECT_TRUE(frame.KeysystemCombo->isEnabled());
    EXPECT_FALSE(frame.HouseCombo->isEnabled());
}

// The wait panel's cancel button stops a generation at its next check; what was made is saved.
TEST_F(DemoDataTest, ACancelledGenerationKeepsWhatItMade) {
    TDemoRequest r;
    r.cls = rcDoor;
    r.count = 100;
    int asked = 0;
    r.cancelled = [&asked] { return ++asked > 2; };
    const int made = generateDemoRecords(r);
    EXPECT_EQ(made, 32) << "two rounds of 16 before the cancel was seen";
    EXPECT_EQ(active(rcDoor).count(), made);
    TMiniDB fresh;
    ASSERT_TRUE(fresh.openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
    TItemList doors;
    fresh.fillActiveItemsOfClass(rcDoor, doors);
    EXPECT_EQ(doors.count(), made) << "saved";

    // Records that take long bring the next check forward: messages run and the button is
    // asked again once the pause has passed, not only every 16 records.
    int pumpsBefore = pump.calls();
    int slowAsked = 0;
    r.first = 1000;
    r.cancelled = [this, &slowAsked] {
        if (++slowAsked > 2) return true;
        clock.advanceMs(kDemoPumpEveryMs); // the next record comes late
        return false;
    };
    EXPECT_EQ(generateDemoRecords(r), 2) << "asked before the second and the third record as well";
    EXPECT_EQ(pump.calls() - pumpsBefore, 3);
}

// A run cancelled with the wait panel's button says so beside the number it made.
TEST_F(DemoDataTest, TheWindowSaysThatARunWasCancelled) {
    // Letting messages run is where the user's click on the panel's button arrives.
    struct CancellingPump final : platform::MessagePump {
        void processMessages() override {
            for (QWidget* w : QApplication::allWidgets())
                if (auto* panel = dynamic_cast<TWaitPanel*>(w); panel && panel->cancelButton())
                    panel->cancelButton()->click();
        }
    } cancelling;
    // The panel covers the window that holds the frame, as in the program.
    QWidget window;
    auto& frame = *new TDemoDataFrame(&window);
    frame.fill(rcDoor, false);
    const QString cancelWord = TranslateText(QStringLiteral("Die Erzeugung wurde abgebrochen."), kLangGerman).Text;
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        std::optional<platform::ScopedMessagePump> scoped;
        if (cancel) scoped.emplace(cancelling);
        frame.FirstEd->setText(cancel ? QStringLiteral("100") : QStringLiteral("1"));
        frame.CntEd->setText(QStringLiteral("40"));
        const int made = frame.OkBtnClick();
        EXPECT_EQ(made, cancel ? 0 : 40);
        EXPECT_TRUE(lastMessage().startsWith(GetLngTextFmtInt(28, made))) << lastMessage().toStdString();
        EXPECT_EQ(lastMessage().endsWith(cancelWord), cancel) << lastMessage().toStdString();
    }
}

// The panel's bar follows the records, and its cancel button works as long as it is offered:
// a click while records come stops the run and the message says so beside the number made;
// once the records are made the save follows, and the button is no longer offered.
TEST_F(DemoDataTest, TheCancelButtonWorksWhileOfferedAndTheBarFollowsTheRecords) {
    struct PanelPump final : platform::MessagePump {
        int calls = 0;
        int clickAt = 0;           // the call at which the user clicks the button (0: never)
        QList<int> positions;      // the bar at each call
        QList<bool> offered;       // the button enabled at each call
        int max = 0;
        void processMessages() override {
            ++calls;
            for (QWidget* w : QApplication::allWidgets()) {
                auto* panel = dynamic_cast<TWaitPanel*>(w);
                if (!panel || !panel->cancelButton()) continue;
                positions << panel->position();
                offered << (panel->cancelButton()->isEnabled() && !panel->cancelButton()->isHidden());
                max = panel->max();
                if (calls == clickAt) panel->cancelButton()->click();
            }
        }
    };
    QWidget window;
    auto& frame = *new TDemoDataFrame(&window);
    frame.fill(rcDoor, false);
    const QString cancelWord = TranslateText(QStringLiteral("Die Erzeugung wurde abgebrochen."), kLangGerman).Text;
    const struct Case {
        int clickAt;
        int made;
        bool cancelled;
    } cases[] = {
        {3, 32, true},    // at the third check: two rounds of 16 made
        {8, 100, false},  // after the last record: the save is under way, nothing to cancel
        {0, 100, false},
    };
    int first = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clickAt);
        PanelPump pump;
        pump.clickAt = c.clickAt;
        platform::ScopedMessagePump scoped(pump);
        frame.FirstEd->setText(QString::number(first));
        first += 1000;
        frame.CntEd->setText(QStringLiteral("100"));
        const int made = frame.OkBtnClick();
        EXPECT_EQ(made, c.made);
        EXPECT_TRUE(lastMessage().startsWith(GetLngTextFmtInt(28, made))) << lastMessage().toStdString();
        EXPECT_EQ(lastMessage().endsWith(cancelWord), c.cancelled) << lastMessage().toStdString();
        EXPECT_EQ(pump.max, 100);
        if (c.cancelled) continue;
        EXPECT_EQ(pump.positions, (QList<int>{0, 16, 32, 48, 64, 80, 96, 100}));
        EXPECT_EQ(pump.offered, (QList<bool>{true, true, true, true, true, true, true, false}));
    }
}

// The window follows the main window's pages: the class chosen shows its page, and after a
// generation the page of the records made is in front.
TEST_F(DemoDataTest, TheWindowSwitchesTheMainWindowsPages) {
    FakeHost host;
    TShellServices services{shown, host};
    setShellServices(&services);
    TDemoDataFrame frame;
    frame.fill(rcPerson, false);
    EXPECT_TRUE(host.visits.empty()) << "filling keeps the page in front";
    frame.ClassBox->setCurrentRow(0); // keys
    ASSERT_FALSE(host.visits.empty());
    EXPECT_EQ(host.visits.back(), getPageOfClass(rcKey));
    frame.CntEd->setText(QStringLiteral("3"));
    EXPECT_EQ(frame.OkBtnClick(), 3);
    EXPECT_EQ(host.visits.back(), getPageOfClass(rcKey)) << "the page of the records made";
    frame.ClassBox->setCurrentRow(3); // persons
    frame.CntEd->setText(QStringLiteral("2"));
    host.visits.clear();
    EXPECT_EQ(frame.OkBtnClick(), 2);
    ASSERT_FALSE(host.visits.empty());
    EXPECT_EQ(host.visits.back(), int(pgPersons));
    setShellServices(nullptr);
}

// The window is made once and stays beside the main window (not modal, on top): shown again it
// keeps its inputs and only the building goes back to "-"; while it is visible a second call
// brings it to the front without filling it anew. The settings page's hidden try-out button
// opens it with random links offered.
TEST_F(DemoDataTest, TheWindowIsMadeOnceAndStaysBesideTheMainWindow) {
    (void)item(rcBuilding, {{"n", "Haus"}});
    FakeHost host;
    host.current = pgPersons;
    TShellServices services{shown, host};
    setShellServices(&services);

    TDemoDataForm* form = showDemoData(false);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(demoDataForm(), form);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the main window stays usable";
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(form->Frame->ClassBox->currentItem()->data(Qt::UserRole).toInt(), int(rcPerson));
    EXPECT_FALSE(form->Frame->RandomLinksCheck->isChecked());

    form->Frame->CntEd->setText(QStringLiteral("2"));
    form->Frame->RemEd->setText(QStringLiteral("Probe"));
    form->Frame->HouseCombo->setCurrentIndex(1);
    host.current = pgDoors;
    EXPECT_EQ(showDemoData(false), form);
    EXPECT_EQ(form->Frame->ClassBox->currentItem()->data(Qt::UserRole).toInt(), int(rcPerson))
        << "a visible window is only brought to the front";
    EXPECT_EQ(form->Frame->HouseCombo->currentIndex(), 1);

    form->OkBtn->click();
    EXPECT_EQ(active(rcPerson).count(), 2);
    EXPECT_TRUE(host.pagesEnabled) << "the pages are usable again";
    EXPECT_TRUE(form->isVisible()) << "the window stays for more";

    form->EscBtn->click();
    EXPECT_FALSE(form->isVisible());
    ASSERT_EQ(demoDataForm(), form) << "kept, not freed";
    TSettingsFrame settings;
    ASSERT_FALSE(settings.TryOutBox->isVisibleTo(&settings));
    settings.CreateDemoDataBtn->click();
    EXPECT_EQ(demoDataForm(), form);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Frame->CntEd->text(), QStringLiteral("2")) << "the inputs are kept";
    EXPECT_EQ(form->Frame->RemEd->text(), QStringLiteral("Probe"));
    EXPECT_EQ(form->Frame->HouseCombo->currentIndex(), 0) << "the building goes back to -";
    EXPECT_EQ(form->Frame->ClassBox->currentItem()->data(Qt::UserRole).toInt(), int(rcPerson))
        << "the page in front: that of the persons made";
    EXPECT_TRUE(form->Frame->RandomLinksCheck->isEnabled());
    EXPECT_TRUE(form->Frame->RandomLinksCheck->isChecked());
    form->close();
    setShellServices(nullptr);
}

} // namespace
} // namespace clavora::test
