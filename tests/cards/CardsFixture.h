#pragma once
// The cards on a client database in a temporary folder: every right granted, the display
// builders of the program, the journal beside the database, and a second workstation's state
// on the same folder at hand.
#include "database/HistoryUnit.h"
#include "domain/DomainFixture.h"
#include "domain/UnitCV100DisplayTexts.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LogFilesUnit.h"

#include <QFile>

namespace clavora::test {

class CardsFixture : public DomainFixture {
protected:
    static constexpr const char* kOtherStation = "OTHER@HOST";

    void SetUp() override {
        DomainFixture::SetUp();
        installDisplayBuilders(db()); // names with "n2", texts with the key system, as in the program
        resetHistoryUnit();
        setHistoryDataFolder(dir.path());
        setHistoryLogSubfolder(QStringLiteral("Log"));
        setHistoryDatabase(&db());
        userAuth().setAll(UaYesAll);
    }
    void TearDown() override {
        if (otherOpen) {
            asOther([this] {
                otherHeld = {};
                (void)mainDB().closeDB();
            });
        }
        setHistoryDatabase(nullptr);
        resetHistoryUnit();
        userAuth().setAll(UaNo);
        DomainFixture::TearDown();
    }

    // Runs fn as the other workstation (its own state on the same folder).
    template <class F> void asOther(F&& fn) {
        setStationName(kOtherStation);
        {
            TUseShellGlobals use(other);
            fn();
        }
        setStationName(kOwnStation);
    }
    void openOther() {
        asOther([this] { otherOpen = mainDB().openDB(dir.path(), QStringLiteral("Data"), "Clavora"); });
        ASSERT_TRUE(otherOpen);
    }
    // The other workstation opens the same folder when it has not yet, reloads and runs fn
    // with its database.
    template <class F> void atOther(F&& fn) {
        asOther([&] {
            if (!otherOpen) {
                otherOpen = mainDB().openDB(dir.path(), QStringLiteral("Data"), "Clavora");
                ASSERT_TRUE(otherOpen);
            }
            mainDB().reloadDB();
            fn(mainDB());
        });
    }

    // The journal lines that begin with the prefix ("a=Del", "a=New", ...).
    QStringList journalLines(const char* prefix) {
        QStringList found;
        for (const QByteArray& line : journalOf(prefix)) found << QString::fromUtf8(line);
        return found;
    }
    // The journal's lines of the kind ("New", "Ren", "Del").
    QByteArrayList journal(const QByteArray& kind) { return journalOf("a=" + kind + ","); }

    QByteArray fileBytes() {
        QFile f(dir.filePath(QStringLiteral("Data.ada")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void yes() { shown.queueAnswer(platform::mrYes); }
    void no() { shown.queueAnswer(platform::mrNo); }

    TShellGlobals other;
    bool otherOpen = false;
    TItemEditReservation otherHeld;

private:
    QByteArrayList journalOf(const QByteArray& prefix) {
        (void)historyLog().flushAll(true, true);
        TStringList lines;
        findHistoryLinesAllYears(0, 0, &lines);
        QByteArrayList found;
        for (int i = 0; i < lines.count(); ++i)
            if (lines.get(i).startsWith(prefix)) found << lines.get(i);
        return found;
    }
};

} // namespace clavora::test
