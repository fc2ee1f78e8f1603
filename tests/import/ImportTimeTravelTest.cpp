// An import books its handover rows in one bracket, however long it takes: a view of the moment
// of any of its journal entries shows the whole import done.
#include "ImportFixture.h"
#include "database/Base32Unit.h"
#include "handover/TimeTravelView.h"
#include "import/ImportRunUnit.h"

namespace clavora::test {
namespace {

class ImportTimeTravel : public ImportFixture {};

TEST_F(ImportTimeTravel, EveryEntryOfAnImportShowsTheWholeImportDone) {
    const QString dataFolder = dir.path() + u'/';
    ASSERT_NE(attachTimeTravelJournal(db(), dataFolder), nullptr);
    const size_t firstEntry = journalOf(2024).size();
    MovingClock moving(clock.utcNow().addSecs(60));
    platform::ScopedClock scoped(moving);
    TImportSetup s = tableSetup(rcHandover, "195;191;188;184",
                                {"Person|Schlüssel|Datum|Anzahl", "Meier|K1|12.03.2024|",
                                 "Huber|K1|13.03.2024|2", "Meier|K1|14.03.2024|"});
    ASSERT_TRUE(runImport(s, false, true).ok()) << lastMessage().toStdString();

    const TAdaReplay after = savedFile(dir.filePath(QStringLiteral("Data.ada")));
    const std::vector<QByteArrayList> entries = journalOf(2024);
    ASSERT_EQ(entries.size(), firstEntry + 3);
    for (size_t e = firstEntry; e < entries.size(); ++e) {
        const platform::TDateTime moment = Base32ToFloat(historyItemValue(entries[e], "utc").left(15));
        ASSERT_GT(moment, 0) << "entry " << e;
        const TAdaReplay view = viewAt(dataFolder, moment);
        for (const int64_t id : {key, person, person2})
            EXPECT_EQ(view.itemLine(id), after.itemLine(id)) << "entry " << e << ", record " << id;
    }
}

} // namespace
} // namespace clavora::test
