// Another running program of the same user on the same computer holds a record in edit while
// this one writes, books, links, deletes and is refused: each of this program's reservations
// goes with the write that made it, the other's stays as it was, and this program is never
// told that records are still reserved at its workstation.
#include "cards/CardWriteUnit.h"
#include "database/AccessProtectUnit.h"
#include "database/ItemLockUnit.h"
#include "handover/BookingFixture.h"
#include "shell/LoginSessionUnit.h"
#include "shell/ShellServicesFixture.h"
#include "support/LngFormTestSupport.h"
#include "support/SecondProcess.h"

#include <functional>

namespace clavora::test {
namespace {

QByteArrayList fromCommaTextForTest(const QByteArray& text) {
    return text.split(',');
}

class StationReservations : public BookingFixture {
protected:
    void SetUp() override {
        BookingFixture::SetUp();
        key2 = item(rcKey, {{"n", "K2"}});
        key3 = item(rcKey, {{"n", "K3"}});
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        // This program takes the name the program gives every running instance, as the other
        // one does; the lock list is read with that name when the database opens.
        ASSERT_EQ(db().closeDB(), rOk);
        setStationIdentity(false);
        applyStationIdentity();
        ASSERT_TRUE(db().openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
        setHistoryDatabase(&db());
    }
    void TearDown() override {
        setStationName(kOwnStation);
        BookingFixture::TearDown();
    }

    QByteArray wpi() const { return readAll(dir.filePath(QStringLiteral("Data.wpi"))); }
    QByteArray own() { return db().itemsLock() ? db().itemsLock()->ownEntry() : QByteArray("<none>"); }

    int64_t key2 = 0, key3 = 0;
    FakeHost host;
    TShellServices services{shown, host};
};

TEST_F(StationReservations, EveryWriteFreesItsOwnReservationsWhileAnotherProgramHoldsARecord) {
    SecondProcess other(QStringLiteral("station_edit_helper"),
                        {dir.path(), QStringLiteral("Data"), QString::number(key2)});
    ASSERT_TRUE(other.started());
    const QByteArray held = other.line();
    ASSERT_TRUE(held.startsWith("held ")) << held.constData();
    const QByteArray otherStation = held.mid(5);
    ASSERT_NE(otherStation, stationName()) << "two running programs are two workstations";
    EXPECT_EQ(displayStationName(otherStation), displayStationName(stationName()));
    const QByteArray othersLine = otherStation + '=' + QByteArray::number(key2) + "\r\n";
    ASSERT_EQ(wpi(), othersLine);

    struct TPath {
        const char* what;
        std::function<bool()> run; // true: done as asked (false: refused as it must be)
        bool done;
    };
    const TPath paths[] = {
        {"a card edited and saved",
         [&] {
             TItemEditReservation edit = db().reserveForEdit(key3, false);
             if (!edit) return false;
             (void)db().setItemField(key3, "r", "card");
             edit.saveAndRelease();
             return !db().isModified();
         },
         true},
        {"a card write of several records",
         [&] {
             TCardWrite w(db(), false);
             if (!w || !w.reserve({key3, person})) return false;
             (void)db().setItemField(key3, "r", "write");
             (void)db().setItemField(person, "r", "write");
             return w.commit();
         },
         true},
        {"records linked",
         [&] {
             TCardWrite w(db(), false);
             if (!w || !w.reserve({key3, person2})) return false;
             db().linkItems(person2, key3, rcPerson, rcKey);
             return w.commit();
         },
         true},
        {"a key issued", [&] { return order(tmIssue, 1, person).execute(); }, true},
        {"a key returned", [&] { return order(tmReturn, 1, person).execute(); }, true},
        {"a record made and deleted",
         [&] {
             TCardWrite w(db(), false);
             if (!w) return false;
             const int64_t made = db().newItem(rcKey);
             db().releaseCurrentItem();
             if (!w.reserve({made}) || !w.commit()) return false;
             TCardWrite d(db(), false);
             return d && d.reserve({made}) && db().deleteItem(made) && d.commit();
         },
         true},
        {"records claimed and reserved for a change",
         [&] {
             TItemReservation claim = db().claimItemsInHold({QByteArray::number(key3)});
             TItemReservation change = db().reserveForChange({QByteArray::number(person)});
             return claim && change && !change.holdsAll();
         },
         true},
        {"the other program's record, refused",
         [&] {
             TCardWrite w(db(), false);
             const bool reserved = w && w.reserve({key3, key2});
             EXPECT_EQ(w.blockingStation(), otherStation);
             return reserved;
         },
         false},
        {"the whole database, refused",
         [&] {
             TItemReservation all = db().reserveAll();
             EXPECT_EQ(all.blockingStation(), otherStation);
             return bool(all);
         },
         false},
    };
    for (const TPath& p : paths) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(p.run(), p.done);
        EXPECT_EQ(own(), "") << "nothing of this program is left reserved";
        EXPECT_EQ(services.busyFlags() & bfItemsReserved, 0);
        EXPECT_EQ(wpi(), othersLine) << "the other program's reservation is as it was";
        other.send("wpi");
        EXPECT_EQ(other.line(), "own " + QByteArray::number(key2));
    }

    // A booking is not refused as busy; the other program saves and frees its record.
    EXPECT_FALSE(services.warnIfBusy());
    other.send("save r B");
    EXPECT_EQ(other.line(), "saved");
    EXPECT_EQ(wpi(), "");
    EXPECT_EQ(other.finish(), 0);
    EXPECT_TRUE(order(tmIssue, 1, person2).execute());
    EXPECT_EQ(own(), "");
    EXPECT_FALSE(services.warnIfBusy());
    auto fresh = reopen();
    EXPECT_EQ(fresh->getItemField(key2, "r"), "B");
    EXPECT_EQ(fresh->getItemField(key3, "r"), "write");
}

// Another program holds the access lock longer than this one waits while this one writes its
// journal lines or saves and frees a record. The busy guard names only what is really held
// back, writes it once the lock is free, and the program's end is never refused for it: the
// user hears what is not written yet and may try again or end all the same.
TEST_F(StationReservations, AnotherProgramsLockHoldsBackWritesButNeverTheEnd) {
    struct TCase {
        const char* what;
        std::function<void()> before;           // before the other program takes the lock
        std::function<void()> write;            // this program's write while the lock is held
        int32_t held;                           // the busy bit it leaves
        int told;                               // what the end's question says is left
        std::function<void()> checkWrittenAfter; // once the lock is free and a guard ran
    };
    const TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    ASSERT_FALSE(GetLngTextCr(235).isEmpty());
    const QByteArray name3 = db().getItemField(key3, "n");
    const std::vector<TCase> cases = {
        {"journal line",
         [] {},
         [] { writeHistoryLine("2026", QByteArray("a=Exit test line"), false); },
         bfJournalPending,
         236,
         [&] {
             TStringList* lines = historyLog().getLines("2026");
             ASSERT_NE(lines, nullptr);
             EXPECT_GE(lines->indexOf(TCodePageString(QByteArray("a=Exit test line"), kCpAnsi)), 0);
         }},
        {"cancelled edit",
         [&] { ASSERT_TRUE(db().reserveItemForEdit(key3, false)); },
         [&] {
             EXPECT_EQ(db().saveAndReleaseItem(key3), rCannotCreateFile);
         },
         bfItemsReserved,
         238, // nothing to save: only the reservation, which ends with the run
         [&] { EXPECT_EQ(db().getItemField(key3, "n"), name3); }},
        {"saved change",
         [&] {
             ASSERT_TRUE(db().reserveItemForEdit(key3, false));
             ASSERT_TRUE(db().setItemField(key3, "n", "K3 neu"));
         },
         [&] {
             EXPECT_EQ(db().saveAndReleaseItem(key3), rCannotCreateFile);
         },
         bfItemsReserved,
         235,
         [&] {
             auto fresh = std::make_unique<TMiniDB>();
             ASSERT_TRUE(fresh->openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
             EXPECT_EQ(fresh->getItemField(key3, "n"), "K3 neu") << "the change held back is saved";
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        SecondProcess other(QStringLiteral("access_lock_helper"),
                            {QStringLiteral("hold"), dir.filePath(QStringLiteral("Data.wpf"))});
        ASSERT_TRUE(other.started());
        ASSERT_EQ(other.line(), "locked");
        c.write();
        EXPECT_EQ(services.busyFlags(), c.held);
        EXPECT_EQ(services.heldBackFlags(), c.held);
        // A booking is refused. A reservation held back waits for the other program's lock,
        // which is told once in the words of every such wait; journal lines name themselves.
        shown.requests.clear();
        shown.shown.clear();
        EXPECT_TRUE(services.warnIfBusy());
        if (c.held == bfItemsReserved) {
            EXPECT_EQ(shown.shown, QStringList{AccessProtectUnit::GetText(3)}) << shown.shown.join(u'|').toStdString();
            EXPECT_TRUE(shown.requests.empty()) << "no error box besides";
        } else {
            ASSERT_FALSE(shown.requests.empty());
            QString refusal;
            for (const auto& r : shown.requests) refusal += r.message + QLatin1Char('\n');
            EXPECT_FALSE(refusal.contains(GetLngTextCr(204).trimmed()));
            EXPECT_TRUE(refusal.contains(GetLngTextCr(205).trimmed()));
        }
        // The end: asked, tried again (still held), asked again; No ends all the same.
        shown.requests.clear();
        shown.queueAnswer(platform::mrYes);
        shown.queueAnswer(platform::mrNo);
        EXPECT_FALSE(services.warnIfBusy(true)) << "the end is not refused";
        int asked = 0;
        for (const auto& r : shown.requests) {
            if (r.message.contains(GetLngTextCr(c.told).trimmed())) ++asked;
            for (const int other : {235, 236, 238}) {
                if (other != c.told) {
                    EXPECT_FALSE(r.message.contains(GetLngTextCr(other).trimmed())) << other;
                }
            }
        }
        EXPECT_EQ(asked, 2);
        EXPECT_EQ(services.busyFlags(), c.held) << "nothing dropped while the lock is held";
        other.send("go");
        ASSERT_EQ(other.line(), "released");
        // The next guard writes what was held back; nothing is left to refuse or to ask.
        shown.requests.clear();
        EXPECT_FALSE(services.warnIfBusy());
        EXPECT_TRUE(shown.requests.empty());
        EXPECT_EQ(services.busyFlags(), 0);
        EXPECT_TRUE(own().isEmpty()) << own().constData();
        EXPECT_TRUE(db().itemsLeftReserved().empty());
        c.checkWrittenAfter();
    }
}

// A save whose release met another program's access lock keeps its record for a retry. Taking
// the record again (an edit, or the reservation of a write) makes it that one's: a retry (F5,
// the next guard) never frees it under it, and it is freed once, when that one ends. A close
// empties the list; once this run lets go, what it could not free blocks nobody.
TEST_F(StationReservations, ARetryNeverFreesWhatThisProgramHoldsNow) {
    const QByteArray entry = QByteArray::number(key3);
    const auto leaveReserved = [&] {
        ASSERT_TRUE(db().reserveItemForEdit(key3, false));
        SecondProcess locker(QStringLiteral("access_lock_helper"),
                             {QStringLiteral("hold"), dir.filePath(QStringLiteral("Data.wpf"))});
        ASSERT_TRUE(locker.started());
        ASSERT_EQ(locker.line(), "locked");
        EXPECT_EQ(db().saveAndReleaseItem(key3), rCannotCreateFile);
        locker.send("go");
        ASSERT_EQ(locker.line(), "released");
        ASSERT_EQ(db().itemsLeftReserved(), std::vector<int64_t>{key3});
    };
    const auto othersTry = [&] {
        SecondProcess other(QStringLiteral("station_edit_helper"), {dir.path(), QStringLiteral("Data"), entry});
        const QByteArray answer = other.line();
        other.finish();
        return answer.startsWith("held ");
    };
    struct THolder {
        const char* what;
        std::function<std::function<void()>()> take; // takes the record; the answer ends the hold
    };
    const THolder holders[] = {
        {"an edit",
         [&]() -> std::function<void()> {
             auto edit = std::make_shared<TItemEditReservation>(db().reserveForEdit(key3, false));
             EXPECT_TRUE(bool(*edit));
             return [edit] { edit->saveAndRelease(); };
         }},
        {"the reservation of a write",
         [&]() -> std::function<void()> {
             auto held = std::make_shared<TItemReservation>(db().reserveItems({entry}));
             EXPECT_TRUE(bool(*held));
             return [held] { held->release(); };
         }},
    };
    for (const THolder& h : holders) {
        SCOPED_TRACE(h.what);
        leaveReserved();
        const std::function<void()> end = h.take();
        EXPECT_TRUE(db().itemsLeftReserved().empty());
        services.retryHeldBackWrites();
        EXPECT_TRUE(db().retryItemsLeftReserved());
        EXPECT_TRUE(fromCommaTextForTest(own()).contains(entry)) << own().constData();
        EXPECT_FALSE(othersTry()) << "another program got the record while this one holds it";
        end();
        EXPECT_FALSE(fromCommaTextForTest(own()).contains(entry)) << own().constData();
        EXPECT_TRUE(othersTry());
    }

    // Closed while another program holds the access lock: the list is empty, the line stays
    // in the file, and it blocks nobody once this run has let go of the folder.
    leaveReserved();
    {
        SecondProcess locker(QStringLiteral("access_lock_helper"),
                             {QStringLiteral("hold"), dir.filePath(QStringLiteral("Data.wpf"))});
        ASSERT_EQ(locker.line(), "locked");
        (void)db().closeDB();
        EXPECT_TRUE(db().itemsLeftReserved().empty());
        locker.send("go");
        ASSERT_EQ(locker.line(), "released");
    }
    EXPECT_TRUE(wpi().contains(stationName() + '=' + entry)) << wpi().constData();
    EXPECT_TRUE(othersTry()) << "a closed run's reservation blocks nobody";
}

} // namespace
} // namespace clavora::test
