// The client data on a database in a temporary folder: the client's name and running number,
// the names of the key systems with their duplicate rule, the clipboard import, and the words
// of a page's records; the windows through their own buttons' work.
#include "admin/ClientDataFormsUnit.h"
#include "admin/ClientDataUnit.h"
#include "domain/DomainFixture.h"
#include "domain/UnitCV100KeySystems.h"
#include "foundation/ProcessUtilsUnit.h"
#include "domain/UnitCV100Settings.h"
#include "domain/UnitCV100Vocabulary.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "shell/WindowFrameUnit.h"
#include "support/FileSizeLimit.h"
#include "support/FolderDigest.h"
#include "support/SecondProcess.h"
#include "support/LngTestSupport.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace clavora::test {
namespace {

// Checks the client data, the key-system names and the class words by writing them through the
// program's own functions or frames and reading them back, often through a second TMiniDB opened
// on the same folder, so that a value still only in memory does not pass for a stored one. Another
// workstation is played by a second TShellGlobals with its own database and station name, or by a
// real second process where the file lock itself counts. Rights, station name, data path,
// clipboard and language are shared by the whole process, so a test that changes one puts it back,
// or the tear-down does. Messages to the user are collected in the fixture and compared as text.
class ClientDataTest : public DomainFixture {
protected:
    // The base set-up runs first because the key-system names are loaded after it. All rights are
    // granted, so a save refused in a test is refused for its input or for a lock, unless the test
    // takes a right away itself.
    void SetUp() override {
        DomainFixture::SetUp();
        loadKeySystemNames();
        userAuth().setAll(UaYesAll);
    }
    // The rights are one object for the whole process; a default one replaces it so that the
    // rights granted here do not reach the next test.
    void TearDown() override {
        userAuth() = TUserAuth();
        DomainFixture::TearDown();
    }
    // A field of the settings record as another program start reads it from the file.
    QByteArray storedSetting(const char* field) {
        // EXPECT is used and not ASSERT because a fatal assertion can only stand in a function
        // that returns nothing.
        TMiniDB fresh;
        EXPECT_TRUE(fresh.openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
        // With false the record is looked up and not made. Without a record the result is an empty
        // array, so a missing record and an empty field look the same to the caller.
        const int64_t id = fresh.getSettingsItemID(false);
        return id > 0 ? fresh.getItemField(id, field) : QByteArray();
    }
    // The names stand in a header value of the file and not in a record. The list comes back as
    // long as it was stored, without being filled up to all slots.
    QStringList storedNames() {
        TMiniDB fresh;
        EXPECT_TRUE(fresh.openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
        return keySystemNamesFromHeader(fresh.getFileValue(kKeySystemNamesHeader));
    }
    // Fills the list up to kKeySystemSlots with empty names. Index 0 is key system 1, so the third
    // name given belongs to key system 3.
    static QStringList allSlots(std::initializer_list<QString> first) {
        QStringList names(first);
        while (names.size() < kKeySystemSlots) names << QString();
        return names;
    }
};

// ---------------------------------------------------------------------------------------------
// Client name and running number

TEST_F(ClientDataTest, RunningNumberIsStoredAsTheLastOneUsedAndShownWithFourDigits) {
    std::optional<TMandantData> fresh = loadMandantData();
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->nextSeqNo.isEmpty()) << "no settings record yet: no number";
    EXPECT_EQ(db().getSettingsItemID(false), 0) << "looking does not make the record";

    // The user types the number the next form shall get, and the record keeps the one before it:
    // 12 is stored as 11. Blanks around the three inputs are cut, while the branch stays text and
    // keeps its leading zero.
    ASSERT_EQ(saveMandantData(QStringLiteral("  Werk Nord "), QStringLiteral(" 07 "), QStringLiteral(" 12 ")),
              TMandantSave::Saved);
    EXPECT_EQ(storedSetting("FormSeqNo"), "11");
    EXPECT_EQ(storedSetting("MandantName"), "Werk Nord");
    EXPECT_EQ(storedSetting("MandantBranch"), "07");
    const std::optional<TMandantData> again = loadMandantData();
    ASSERT_TRUE(again);
    // The way back adds the one again and fills up to four digits: 11 becomes 12 and is shown as
    // 0012.
    EXPECT_EQ(again->nextSeqNo, QStringLiteral("0012"));
    EXPECT_EQ(again->name, QStringLiteral("Werk Nord"));
    EXPECT_EQ(nextFormSeqNo(true), 12) << "the next printed form gets the number shown";
}

TEST_F(ClientDataTest, ARunningNumberBelowOneOrNotANumberIsRefusedAndNothingIsWritten) {
    // A good save first gives the record known values, 4 and "A", that a refused save would
    // visibly change.
    ASSERT_EQ(saveMandantData(QStringLiteral("A"), QString(), QStringLiteral("5")), TMandantSave::Saved);
    // "1.5" and "12a" begin with a valid number, so they show that the whole text must be a number
    // and not just its start.
    for (const char* bad : {"0", "-3", "abc", "", "  ", "1.5", "12a"}) {
        EXPECT_EQ(saveMandantData(QStringLiteral("B"), QStringLiteral("9"), QString::fromLatin1(bad)),
                  TMandantSave::BadNumber)
            << bad;
    }
    // The number is still 5 - 1 = 4, and the name is unchanged too: one bad number holds back the
    // other fields of the same save.
    EXPECT_EQ(storedSetting("FormSeqNo"), "4");
    EXPECT_EQ(storedSetting("MandantName"), "A");
}

TEST_F(ClientDataTest, SavingKeepsWhatAnotherWorkstationWroteAndFailsWhileItHoldsTheRecord) {
    ASSERT_EQ(saveMandantData(QStringLiteral("A"), QString(), QStringLiteral("1")), TMandantSave::Saved);
    const int64_t settings = db().getSettingsItemID(false);
    TShellGlobals other;
    // The station name belongs to the process and not to a TShellGlobals, so it is switched before
    // the other database is opened and put back before this workstation saves again.
    setStationName("OTHER@PC2");
    ASSERT_TRUE(other.mainDB->openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
    {
        // Inside this block mainDB() is the other workstation's database. The block must end
        // before the next saveMandantData, which shall work on this workstation's own one.
        TUseShellGlobals use(other);
        ASSERT_TRUE(writeSettingsRecord(mainDB(), [](TMiniDB& d, int64_t id) {
            d.setItemField(id, "PrtFieldsLendCtrl", "A;B");
        }));
    }
    setStationName(kOwnStation);
    // This database was loaded before the other workstation wrote its field, so writing the old
    // copy from memory could drop that field. The number 8 is stored as 7.
    ASSERT_EQ(saveMandantData(QStringLiteral("B"), QString(), QStringLiteral("8")), TMandantSave::Saved);
    EXPECT_EQ(storedSetting("PrtFieldsLendCtrl"), "A;B") << "the save reloads under the lock first";
    EXPECT_EQ(storedSetting("FormSeqNo"), "7");

    // The reservation lives in this variable until the end of the test, so the record is still
    // held by the other workstation while the save below is tried.
    TItemEditReservation held = other.mainDB->reserveForEdit(settings, false);
    ASSERT_TRUE(held.granted());
    EXPECT_EQ(saveMandantData(QStringLiteral("C"), QString(), QStringLiteral("30")), TMandantSave::NotStored);
    EXPECT_EQ(storedSetting("MandantName"), "B");
    EXPECT_EQ(storedSetting("FormSeqNo"), "7");
    // A save that was refused must also give the file lock back, or it would keep the other
    // workstations from writing.
    EXPECT_FALSE(db().isDBFileLocked());
}

TEST_F(ClientDataTest, TheWindowRefusesABadNumberWithItsMessageAndStays) {
    TMandantFrame frame;
    ASSERT_TRUE(frame.load());
    frame.TitleEd->setText(QStringLiteral("Lager"));
    frame.SeqNrEd->setText(QStringLiteral("0"));
    // The result of SaveBtnClick says whether the window may close: false keeps it open with the
    // input in place, so the user can correct the number and save again.
    EXPECT_FALSE(frame.SaveBtnClick());
    EXPECT_EQ(lastMessage(), QStringLiteral("Die n\u00E4chste Laufnummer muss eine Zahl ab 1 aufw\u00E4rts sein."));
    frame.SeqNrEd->setText(QStringLiteral("3"));
    EXPECT_TRUE(frame.SaveBtnClick());
    EXPECT_EQ(storedSetting("FormSeqNo"), "2");
}

// Without the right to all settings the client data are shown read-only, and closing with
// "Speichern" closes without a refusal and without a write.
TEST_F(ClientDataTest, WithoutTheSettingsRightTheWindowOnlyShows) {
    // The right is taken away before the frame is loaded. Once it is given back, the test loads a
    // new frame instead of looking at this one again.
    userAuth().Rights[UserCanSettings] = UaNo;
    (void)db().flushCacheAndSaveDB();
    // The lock's run files aside, every file stays as it was.
    const QRegularExpression runFiles(QStringLiteral("\\.wp[fq]$"));
    // The digest is taken after the flush, since changes still waiting in the cache could
    // otherwise reach the files later and look like a write by the window.
    const QStringList before = folderDigest(dir.path(), runFiles);
    TMandantFrame frame;
    ASSERT_TRUE(frame.load());
    for (QLineEdit* e : {frame.TitleEd, frame.BranchEd, frame.SeqNrEd}) EXPECT_TRUE(e->isReadOnly());
    // Keys are typed here because setText would change a read-only field as well; only typing
    // shows that the user cannot.
    QTest::keyClicks(frame.TitleEd, QStringLiteral("Lager"));
    EXPECT_TRUE(frame.SaveBtnClick());
    EXPECT_TRUE(shown.requests.empty()) << "no refusal after the fact";
    EXPECT_TRUE(folderDigest(dir.path(), runFiles) == before);

    userAuth().Rights[UserCanSettings] = UaYesAll;
    TMandantFrame allowed;
    ASSERT_TRUE(allowed.load());
    EXPECT_FALSE(allowed.TitleEd->isReadOnly());
}

// The client window saves with its own "Speichern" button, not a plain OK.
TEST_F(ClientDataTest, TheClientWindowSavesWithSpeichern) {
    QString caption;
    QTimer poll;
    poll.setInterval(10);
    // showMandantForm comes back only when its window is closed, so the timer has to find and
    // close the window from within that wait.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* frame = dynamic_cast<TWindowFrame*>(w);
            // Other top-level windows, and a frame that is not waiting for its answer yet, are
            // passed over; the next tick looks again.
            if (!frame || !frame->waiting()) continue;
            poll.stop();
            caption = frame->OkBtn->text();
            frame->closeWith(kResultCancel);
        }
    });
    poll.start();
    EXPECT_FALSE(showMandantForm(nullptr));
    // Stops the timer also when no window was found, so it cannot close a window later.
    poll.stop();
    EXPECT_EQ(caption, QStringLiteral("Speichern"));
}

// ---------------------------------------------------------------------------------------------
// Key-system names

TEST_F(ClientDataTest, DuplicateNamesIgnoreCaseAndEmptyNamesAndNameTheFirstPair) {
    // first and second are slot numbers counted from 1; 0 and 0 with an empty name mean that there
    // is no duplicate.
    struct Case {
        QStringList names;
        int first, second;
        QString name;
    };
    // In the second row the empty slots 2 and 3 are no pair, and " Y " equals "y" once trimmed,
    // which gives 4 and 5. The third row holds two pairs, 2 + 3 and 1 + 4; the pair with the
    // lowest first slot is named, although the other one is complete earlier. The name is spelled
    // as in the first slot of the pair.
    const Case cases[] = {
        {{"Haus A", "Haus B", "HAUS A"}, 1, 3, "Haus A"},
        {{"x", "", "", "y", " Y "}, 4, 5, "y"},
        {{"Nord", "S\u00FCd", "S\u00DCD", "nord"}, 1, 4, "Nord"},
        {{"", "", "Eins", ""}, 0, 0, ""},
    };
    for (const Case& c : cases) {
        // The check may write into the list it is given, so each case works on a copy.
        QStringList names = c.names;
        // With no old names and no slot in use nothing can be restored, which leaves the duplicate
        // rule alone under test.
        const TKeySystemNamesCheck check = checkKeySystemNames(names, {}, [](int) { return false; });
        EXPECT_EQ(check.firstDuplicate, c.first) << c.names.join('|').toStdString();
        EXPECT_EQ(check.secondDuplicate, c.second) << c.names.join('|').toStdString();
        EXPECT_EQ(check.duplicateName, c.name);
    }
}

TEST_F(ClientDataTest, ANameInUseCannotBeClearedOneUnusedCan) {
    // Key system 2 is used by a living door, key system 3 only by a key that is deleted at once.
    item(rcDoor, {{"n", "D1"}, {"ks", "2"}});
    const int64_t gone = item(rcKey, {{"n", "K"}, {"ks", "3"}});
    ASSERT_TRUE(db().deleteItem(gone));
    QStringList names = allSlots({"Nord", "S\u00FCd", "West"});
    // The copy is made before the names are cleared; the check takes a name that must come back
    // from it.
    const QStringList old = names;
    // A name of blanks alone counts as cleared, just like the empty one in the next slot.
    names[1] = QStringLiteral("  ");
    names[2].clear();
    const TKeySystemNamesCheck check = checkKeySystemNames(names, old, keySystemSlotInUse);
    // The restored slots are given by number and not by index: 2 stands for names[1].
    EXPECT_EQ(check.restored, QList<int>{2});
    EXPECT_EQ(names[1], QStringLiteral("S\u00FCd"));
    EXPECT_TRUE(names[2].isEmpty()) << "only a deleted record used key system 3";
    // "West" is really gone, so the list still differs from the old one although "Süd" came back.
    EXPECT_TRUE(check.namesDiffer());
}

TEST_F(ClientDataTest, StoredNamesReachAnotherWorkstationWithoutTrailingEmptyLines) {
    TShellGlobals other;
    setStationName("OTHER@PC2");
    // The other workstation opens the database before the names are stored, so its copy in memory
    // is out of date until reloadDB.
    ASSERT_TRUE(other.mainDB->openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
    setStationName(kOwnStation);
    ASSERT_TRUE(storeKeySystemSlotNames(allSlots({"Nord", "", "Ost"})));
    // The empty name in the middle must stay, because the position in the list is the key system's
    // number; without it "Ost" would move from 3 to 2.
    EXPECT_EQ(storedNames(), (QStringList{"Nord", "", "Ost"}));
    TUseShellGlobals use(other);
    // The reload must come before loadKeySystemNames, which would otherwise take the names from
    // the old copy. Both act for the other workstation, whose globals are in use until the test
    // ends.
    other.mainDB->reloadDB();
    loadKeySystemNames();
    EXPECT_EQ(keySystemSlotNames().mid(0, 4), (QStringList{"Nord", "Anlage2", "Ost", ""}))
        << "slots 1..3 keep their default names when empty";
}

// Without an open database the names open it first; a database that cannot be opened is told.
TEST_F(ClientDataTest, NamesOpenTheDatabaseFirstOrSayThatItCannotBeOpened) {
    const QString savedPath = PgmSet().DataPath;
    ASSERT_EQ(db().closeDB(), rOk);
    PgmSet().DataPath = dir.path() + u'/';
    ASSERT_TRUE(storeKeySystemSlotNames(allSlots({"Nord"})));
    EXPECT_TRUE(db().isLoaded());
    EXPECT_EQ(storedNames().value(0), QStringLiteral("Nord"));

    ASSERT_EQ(db().closeDB(), rOk);
    // A plain file stands where a folder would be needed, so no database can be opened below it,
    // whatever rights the test runs with.
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    ASSERT_TRUE(writeAll(blocker, "x"));
    PgmSet().DataPath = blocker + QStringLiteral("/Daten/");
    shown.requests.clear();
    EXPECT_FALSE(storeKeySystemSlotNames(allSlots({"Ost"})));
    EXPECT_FALSE(shown.requests.empty()) << "the failure is told";
    // storedNames opens the temporary folder directly and does not depend on DataPath, so it can
    // show that the first list is untouched.
    EXPECT_EQ(storedNames().value(0), QStringLiteral("Nord"));

    // The path is put back and the database opened again, so that the tear-down finds both as the
    // set-up left them.
    PgmSet().DataPath = savedPath;
    ASSERT_TRUE(db().openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
}

TEST_F(ClientDataTest, ImportFillsFreeSlotsSkipsKnownLinesAndReportsTheFirstThatDoesNotFit) {
    // A slot of blanks counts as free. The text mixes the three kinds of line ends; blank lines
    // and the known "Nord" take no slot, so "Ost" goes to slot 2 and "West" to slot 3.
    QStringList names = allSlots({"Nord", "", "  "});
    EXPECT_EQ(importKeySystemLines(names, QStringLiteral("\r\n Ost \r\nNord\n\n West\r")), std::nullopt);
    EXPECT_EQ(names.mid(0, 4), (QStringList{"Nord", "Ost", "West", ""}));

    // There are 500 slots for 600 lines. The lines that fit stay in the list, and the result names
    // the first one left over, 501; in the import above, where all lines found a place, it is
    // nullopt.
    QStringList empty = allSlots({});
    QStringList lines;
    for (int n = 1; n <= 600; ++n) lines << QStringLiteral("Anlage-%1").arg(n);
    EXPECT_EQ(importKeySystemLines(empty, lines.join(u'\n')), QStringLiteral("Anlage-501"));
    EXPECT_EQ(empty.size(), kKeySystemSlots);
    EXPECT_EQ(empty.last(), QStringLiteral("Anlage-500"));
}

TEST_F(ClientDataTest, TheWindowWarnsOfADuplicateStoresNothingAndRestoresUsedNames) {
    item(rcDoor, {{"n", "D1"}, {"ks", "1"}});
    ASSERT_TRUE(storeKeySystemSlotNames(allSlots({"Nord", "S\u00FCd"})));
    TKeySystemsFrame frame;
    frame.fill();
    ASSERT_EQ(frame.Edits.size(), kKeySystemSlots);
    // Two mistakes in one save: slot 1 is cleared although a door uses it, and slot 10 repeats the
    // name of slot 2 in small letters.
    frame.Edits[0]->clear();
    frame.Edits[9]->setText(QStringLiteral("s\u00FCd"));
    EXPECT_FALSE(frame.SaveBtnClick());
    EXPECT_EQ(frame.Edits[0]->text(), QStringLiteral("Nord"));
    // The size is checked first because the index below subtracts 2 from an unsigned number, which
    // would wrap round on a shorter list.
    ASSERT_GE(shown.requests.size(), 2u);
    // The restored name is told before the duplicate, so its message is the last but one.
    EXPECT_TRUE(shown.requests[shown.requests.size() - 2].message.contains(QStringLiteral("Schlie\u00DFanlage 1 ")));
    EXPECT_EQ(lastMessage(), QStringLiteral("Ein Name wird doppelt verwendet. Bitte \u00E4ndern.\rS\u00FCd\r2 + 10"));
    EXPECT_EQ(storedNames(), (QStringList{"Nord", "S\u00FCd"}));

    // Only the duplicate needs correcting; slot 1 already shows "Nord" again, and the same frame
    // can save.
    frame.Edits[9]->setText(QStringLiteral("Zehn"));
    EXPECT_TRUE(frame.SaveBtnClick());
    EXPECT_EQ(storedNames().value(9), QStringLiteral("Zehn"));
}

// Shift+Tab from the button after the list reaches the last name and scrolls it into sight;
// Tab from there leaves the list, as the list itself takes no stop.
TEST_F(ClientDataTest, TheNameTabReachesFromOutsideTheListStandsInSight) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* frame = new TKeySystemsFrame;
    frame->fill();
    layout->addWidget(frame);
    auto* after = new QPushButton(QStringLiteral("OK"), &window);
    layout->addWidget(after);
    // The window is much too low for a line for each slot, so the last name starts out of sight
    // and must be scrolled to.
    window.resize(420, 520);
    window.show();
    window.activateWindow();
    // Keyboard focus needs an active window; without this wait the focus checks below could run
    // too early.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* scroll = frame->findChild<QScrollArea*>(QStringLiteral("ScrollBox1"));
    ASSERT_NE(scroll, nullptr);
    // A scroll area that took the focus would be a stop of its own between the names and the
    // button.
    EXPECT_EQ(scroll->focusPolicy(), Qt::NoFocus);

    after->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(after, Qt::Key_Tab, Qt::ShiftModifier);
    QLineEdit* last = frame->Edits.last();
    ASSERT_EQ(QApplication::focusWidget(), last);
    // The field's place is turned into coordinates of the visible part, and contains() asks for
    // the whole field, not just an edge of it.
    const QRect at(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(at))
        << at.y() << ".." << at.bottom() << " in 0.." << scroll->viewport()->height();

    QTest::keyClick(last, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
}

TEST_F(ClientDataTest, TheWindowsClipboardImportReportsTheLineThatFoundNoSlot) {
    TKeySystemsFrame frame;
    frame.fill();
    QApplication::clipboard()->clear();
    frame.ImportClipboard1Click();
    EXPECT_EQ(lastMessage(), UnitCV100::GetText(150));
    QStringList lines;
    // The three default names leave 500 - 3 = 497 free slots, so "KS 1" to "KS 497" fit and "KS
    // 498" is the first that does not.
    for (int n = 1; n <= 600; ++n) lines << QStringLiteral("KS %1").arg(n);
    QApplication::clipboard()->setText(lines.join(u'\n'));
    frame.ImportClipboard1Click();
    EXPECT_TRUE(frame.Changed);
    EXPECT_EQ(lastMessage(), QStringLiteral("Cannot add \"KS 498\" (and the following)"))
        << "slots 1..3 hold their default names";
    EXPECT_EQ(storedNames(), QStringList()) << "nothing is stored before OK";
    // The clipboard is shared with other tests and programs, so the long text is not left in it.
    QApplication::clipboard()->clear();
}

// ---------------------------------------------------------------------------------------------
// Words of a page's records

TEST_F(ClientDataTest, TabWordingOnlyForBuildingsDoorsAndPersonsAndStoredPerLanguage) {
    for (const int cls : {rcBuilding, rcDoor, rcPerson}) EXPECT_TRUE(tabWordingAllowed(cls)) << cls;
    for (const int cls : {0, 1, int(rcKey), 4, 6, 9, 12}) EXPECT_FALSE(tabWordingAllowed(cls)) << cls;
    // For a class without own words the call ends before it opens a window, so it can be made here
    // without anyone to close one.
    EXPECT_FALSE(editTabWording(nullptr, rcKey));
    EXPECT_TRUE(shown.requests.empty()) << "no window, no message";

    // The frame is tied to one class and one language. Both words are trimmed when stored, and the
    // words for "en" stay unset.
    TTabWordingFrame frame(rcDoor, QStringLiteral("de"));
    frame.SingularEd->setText(QStringLiteral("  Tor "));
    frame.PluralEd->setText(QStringLiteral("Tore  "));
    ASSERT_TRUE(frame.store());
    const auto words = readClassWords(rcDoor, QStringLiteral("de"));
    ASSERT_TRUE(words);
    EXPECT_EQ(words->singular, QStringLiteral("Tor"));
    EXPECT_EQ(words->plural, QStringLiteral("Tore"));
    EXPECT_FALSE(readClassWords(rcDoor, QStringLiteral("en")));
    TTabWordingFrame again(rcDoor, QStringLiteral("de"));
    EXPECT_EQ(again.PluralEd->text(), QStringLiteral("Tore"));
}

// The boxes start with the words the tab shows: the program's own where the database keeps
// none, the database's where it keeps them (one missing word the program's). Left unchanged,
// nothing is written.
TEST_F(ClientDataTest, TabWordingStartsWithTheWordsTheTabShows) {
    for (const int cls : {rcBuilding, rcDoor, rcPerson}) {
        SCOPED_TRACE(cls);
        TTabWordingFrame fresh(cls, QStringLiteral("de"));
        EXPECT_EQ(fresh.SingularEd->text(), builtinClassWord(cls, false).Text);
        EXPECT_EQ(fresh.PluralEd->text(), builtinClassWord(cls, true).Text);
        EXPECT_FALSE(fresh.SingularEd->text().isEmpty());
        // Here false means that there was nothing to write, not that a write failed.
        EXPECT_FALSE(fresh.store()) << "unchanged";
        EXPECT_FALSE(readClassWords(cls, QStringLiteral("de"))) << "nothing written";
    }
    TTabWordingFrame building(rcBuilding, QStringLiteral("de"));
    // Only the plural is changed. A window opened afterwards shows the stored plural beside the
    // program's own singular.
    building.PluralEd->setText(QStringLiteral("H\u00E4user"));
    ASSERT_TRUE(building.store());
    TTabWordingFrame again(rcBuilding, QStringLiteral("de"));
    EXPECT_EQ(again.SingularEd->text(), builtinClassWord(rcBuilding, false).Text);
    EXPECT_EQ(again.PluralEd->text(), QStringLiteral("H\u00E4user"));
    EXPECT_FALSE(again.store()) << "unchanged again";
}

// The tab's words are written under the data folder's lock: while another program holds it
// nothing is written, a save that stops midway keeps the file and the words it held, and once
// the lock is free the words are stored beside what another workstation wrote meanwhile.
TEST_F(ClientDataTest, TabWordsAreWrittenUnderTheLockOrNotAtAll) {
    // Words already stored give both failing writes something they could damage, in the file and
    // in memory.
    ASSERT_TRUE(writeClassWords(rcBuilding, QStringLiteral("de"), QStringLiteral("Haus"), QStringLiteral("H\u00E4user")));
    const auto fileBytes = [this] {
        QFile f(dir.filePath(QStringLiteral("Data.ada")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = fileBytes();
    {
        SecondProcess other(QStringLiteral("access_lock_helper"),
                            {QStringLiteral("hold"), dir.filePath(QStringLiteral("Data.wpf"))});
        ASSERT_TRUE(other.started());
        // The helper reports once it holds the lock; without waiting for that line the write could
        // come first and succeed.
        ASSERT_EQ(other.line(), "locked");
        EXPECT_FALSE(writeClassWords(rcBuilding, QStringLiteral("de"), QStringLiteral("Bau"), QStringLiteral("Bauten")));
        other.send("");
    }
    EXPECT_EQ(fileBytes(), before) << "refused while another program holds the lock";
    {
        // The limit is confined to this block so that the later writes can save in full again.
        ScopedFileSizeLimit limit(64); // the save stops after 64 bytes
        ASSERT_TRUE(limit.ok());
        EXPECT_FALSE(writeClassWords(rcBuilding, QStringLiteral("de"), QStringLiteral("Bau"), QStringLiteral("Bauten")));
    }
    EXPECT_EQ(fileBytes(), before) << "a failed save keeps the file";
    // This reads the words from the loaded database. If "Bau" stayed there after the failed save,
    // the next save that succeeds would carry it into the file.
    EXPECT_EQ(readClassWords(rcBuilding, QStringLiteral("de"))->singular, QStringLiteral("Haus"))
        << "the failed write's words are thrown away";

    // Another workstation writes the settings record; the next write keeps that.
    TShellGlobals other;
    setStationName("OTHER@PC2");
    ASSERT_TRUE(other.mainDB->openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
    {
        TUseShellGlobals use(other);
        ASSERT_TRUE(writeClassWords(rcDoor, QStringLiteral("de"), QStringLiteral("Pforte"), QStringLiteral("Pforten")));
    }
    setStationName(kOwnStation);
    // This database has not seen the door's words yet; the write must take them in first, or it
    // would replace them with its older settings record.
    ASSERT_TRUE(writeClassWords(rcBuilding, QStringLiteral("de"), QStringLiteral("Bau"), QStringLiteral("Bauten")));
    TMiniDB fresh;
    ASSERT_TRUE(fresh.openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
    // The key is put together from the class, the form of the word and the language: Class3Name1de
    // is the singular of rcDoor in German, Class2Name1de that of rcBuilding.
    EXPECT_EQ(fresh.getIniValue(0, "Class3Name1de"), "Pforte");
    EXPECT_EQ(fresh.getIniValue(0, "Class2Name1de"), "Bau");
}

// ---------------------------------------------------------------------------------------------
// English

class ClientDataEnglishTest : public ClientDataTest {
protected:
    // The language environment is emptied before the program's language file is loaded, and
    // English is chosen after that. If the file cannot be loaded, the fatal assertion keeps the
    // test body from running.
    void SetUp() override {
        ClientDataTest::SetUp();
        ResetGlobalLngEnv();
        SetUserLanguage(kLangEnglish, 2);
        ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
        GlobalLngEnv()->setLanguage(kLangEnglish, kLangEnglish);
    }
    // The language is global too: the loaded texts are dropped and the user's own setting is read
    // again before the base tear-down.
    void TearDown() override {
        ResetGlobalLngEnv();
        ReadUserLanguage();
        ClientDataTest::TearDown();
    }
};

TEST_F(ClientDataEnglishTest, WindowsAndMessagesSpeakEnglish) {
    TMandantFrame mandant;
    ASSERT_TRUE(mandant.load());
    // The label is looked up by its object name, so renaming it in the frame makes findChild
    // return null here.
    EXPECT_EQ(mandant.findChild<QLabel*>(QStringLiteral("BranchLbl"))->text(), QStringLiteral("Branch no.:"));
    mandant.SeqNrEd->setText(QStringLiteral("x"));
    EXPECT_FALSE(mandant.SaveBtnClick());
    EXPECT_EQ(lastMessage(), QStringLiteral("The next running number must be a number from 1 up."));

    TKeySystemsFrame names;
    names.fill();
    names.Edits[0]->setText(QStringLiteral("Nord"));
    // Index 0 and index 4 are slots 1 and 5, which is the pair "1 + 5" in the message; the name is
    // again spelled as in the first slot.
    names.Edits[4]->setText(QStringLiteral("NORD"));
    EXPECT_FALSE(names.SaveBtnClick());
    EXPECT_EQ(lastMessage(), QStringLiteral("A name is used twice. Please change it.\rNord\r1 + 5"));

    // The "en" given here chooses whose words are edited; the window's own labels follow the
    // language set in the set-up.
    TTabWordingFrame wording(rcPerson, QStringLiteral("en"));
    EXPECT_EQ(wording.findChild<QLabel*>(QStringLiteral("PluralLbl"))->text(), QStringLiteral("Plural"));
}

} // namespace
} // namespace clavora::test
