#include "DomainFixture.h"

#include "database/ItemLockUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/FreeStationsUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "support/FolderDigest.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// The administrator's way out of lock-list lines that no run frees.
class FreeStations : public DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        userAuth().setAll(UaYesAll);
        key = item(rcKey, {{"n", "Hauptschl\xC3\xBC"
                                 "ssel"}});
        wpi = dir.filePath(QStringLiteral("Data.wpi"));
    }
    QByteArray list() const { return test::readAll(wpi); }

    int64_t key = 0;
    QString wpi;
};

// Each line is asked about in turn, naming the station, its entries and the risk; Yes frees it
// under the access lock, No keeps it, and a line whose run holds its lock file is not offered.
TEST_F(FreeStations, EachLineIsAskedAboutAndFreedOnlyOnYes) {
    const QByteArray keep = "carla@pc3=" + QByteArray::number(key) + "\r\n";
    ASSERT_TRUE(test::writeAll(wpi, "bernd@pc2=all\r\n" + keep + "dora@pc4=attend\r\n"));
    shown.queueAnswer(platform::mrYes);
    shown.queueAnswer(platform::mrNo);
    EXPECT_EQ(freeStationEntries(db()), 1);
    EXPECT_EQ(list(), keep + "dora@pc4=attend\r\n")
        << "the confirmed line went, the other stays; \"attend\" holds nothing and is not asked about";

    ASSERT_GE(shown.requests.size(), 3u);
    const QString first = shown.requests[0].message;
    EXPECT_TRUE(first.contains(QStringLiteral("bernd@pc2"))) << first.toStdString();
    EXPECT_TRUE(first.contains(FreeStationsUnit::GetText(2))) << "the whole database, by name";
    EXPECT_TRUE(first.contains(QStringLiteral("\u00FCberschreibt"))) << "the risk";
    EXPECT_EQ(shown.requests[0].defaultResult, platform::mrNo) << "an unattended run frees nothing";
    EXPECT_EQ(platform::defaultButtonResult(shown.requests[0]), platform::mrNo) << "Enter frees nothing";
    EXPECT_TRUE(shown.requests[2].message.contains(QStringLiteral("Hauptschl\u00FCssel (%1)").arg(key)))
        << shown.requests[2].message.toStdString();

    // The own line is not offered.
    shown.requests.clear();
    QByteArrayList entries{QByteArray::number(key + 1)};
    QByteArray station;
    ASSERT_TRUE(db().itemsLock()->setDBAccess(station, TItemsLock::actReserve, entries));
    ASSERT_TRUE(test::writeAll(wpi, list().replace(keep, QByteArray())));
    EXPECT_EQ(freeStationEntries(db()), 0);
    ASSERT_EQ(shown.requests.size(), 1u);
    EXPECT_EQ(shown.requests[0].message, FreeStationsUnit::GetText(3));
}

// Its program may still run: Enter and Escape answer No and leave every file of the folder as it
// was, and so do the close box and an unattended run; only Yes frees the line.
TEST_F(FreeStations, OnlyYesFreesTheLineEnterAndEscapeKeepIt) {
    ASSERT_TRUE(test::writeAll(wpi, "bernd@pc2=all\r\n"));
    // (The access lock's own files count each time the list is read.)
    const QRegularExpression lockFiles(QStringLiteral("\\.wp[fq]$"));
    const QStringList before = test::folderDigest(dir.path(), lockFiles);
    for (const bool enter : {true, false}) {
        SCOPED_TRACE(enter ? "Enter" : "Escape");
        shown.answerWithEnter = enter;
        shown.answerWithEscape = !enter;
        EXPECT_EQ(freeStationEntries(db()), 0);
        EXPECT_EQ(test::folderDigest(dir.path(), lockFiles), before);
    }
    const platform::MessageRequest& question = shown.requests.front();
    EXPECT_EQ(question.escapeResult, platform::mrNo) << "the close box";
    EXPECT_EQ(question.defaultResult, platform::mrNo) << "an unattended run";
    shown.answerWithEnter = shown.answerWithEscape = false;
    shown.queueAnswer(platform::mrYes);
    EXPECT_EQ(freeStationEntries(db()), 1);
    EXPECT_EQ(list(), QByteArray());
}

// A user without the right to change users is refused before anything is read or written; a
// line that changed between the question and the freeing stays.
TEST_F(FreeStations, RefusedWithoutTheRightAndNothingChangesMeanwhile) {
    ASSERT_TRUE(test::writeAll(wpi, "bernd@pc2=all\r\n"));
    userAuth().Rights[UserCanEditUsers] = UaNo;
    userAuth().Rights[UserCan_Last_AllesVerboten] = UaNo;
    const QStringList before = test::folderDigest(dir.path());
    EXPECT_FALSE(mayFreeStationEntries());
    EXPECT_EQ(freeStationEntries(db()), -1);
    EXPECT_EQ(shown.requests.size(), 1u) << "the refusal";
    EXPECT_EQ(test::folderDigest(dir.path()), before);

    userAuth().Rights[UserCanEditUsers] = UaYesAll;
    shown.requests.clear();
    shown.whileShown = [&](const platform::MessageRequest&) {
        if (shown.requests.size() == 1) {
            // Another station writes the line anew while the question stands.
            ASSERT_TRUE(test::writeAll(wpi, "bernd@pc2=all,12\r\n"));
        }
    };
    shown.queueAnswer(platform::mrYes);
    EXPECT_EQ(freeStationEntries(db()), 0);
    EXPECT_EQ(list(), "bernd@pc2=all,12\r\n");
    EXPECT_EQ(shown.requests.back().message,
              ReplacePlaceholders(FreeStationsUnit::GetText(5), {QStringLiteral("bernd@pc2")}));
}

} // namespace
} // namespace clavora::test
