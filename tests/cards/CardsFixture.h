#pragma once
// The card services on a client database in a temporary folder: every right granted, the
// journal beside the database, and a second workstation on the same folder when asked.
#include "database/HistoryUnit.h"
#include "domain/DomainFixture.h"
#include "domain/UnitCV100DisplayTexts.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LogFilesUnit.h"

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
        if (m_otherOpen) {
            setStationName(kOtherStation);
            {
                TUseShellGlobals use(other);
                otherHeld = {};
                (void)mainDB().closeDB();
            }
            setStationName(kOwnStation);
        }
        setHistoryDatabase(nullptr);
        resetHistoryUnit();
        userAuth().setAll(UaNo);
        DomainFixture::TearDown();
    }

    // The journal's lines of the kind ("New", "Ren", "Del").
    QByteArrayList journal(const QByteArray& kind) {
        (void)historyLog().flushAll(true, true);
        TStringList lines;
        findHistoryLinesAllYears(0, 0, &lines);
        QByteArrayList found;
        for (int i = 0; i < lines.count(); ++i)
            if (lines.get(i).startsWith("a=" + kind + ",")) found << lines.get(i);
        return found;
    }

    // The other workstation opens the same folder (after this one saved) and runs fn there.
    template <class F> void atOther(F&& fn) {
        setStationName(kOtherStation);
        {
            TUseShellGlobals use(other);
            if (!m_otherOpen) {
                ASSERT_TRUE(mainDB().openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
                m_otherOpen = true;
            }
            mainDB().reloadDB();
            fn(mainDB());
        }
        setStationName(kOwnStation);
    }

    TShellGlobals other;
    TItemEditReservation otherHeld;

private:
    bool m_otherOpen = false;
};

} // namespace clavora::test
