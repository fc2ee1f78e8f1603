// The keys card's cuts ("kc" of the key's record in the locksmith database) are written with
// the key in one save: the locksmith database's lock is taken before anything changes, its file
// is saved right after the key's, and a locksmith file that cannot be saved is reported.
#include "KeysCardFixture.h"
#include "domain/UnitCV100Locksmith.h"
#include "handover/KeysCardTextsUnit.h"
#include "support/FileSizeLimit.h"
#include "support/SecondProcess.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

class KeysCuts : public KeysCardFixture {
protected:
    void SetUp() override {
        KeysCardFixture::SetUp();
        ASSERT_TRUE(openLocksmithDB(true));
    }
    void TearDown() override {
        shellGlobals().locksmithDB.reset();
        KeysCardFixture::TearDown();
    }
    TMiniDB& lm() { return *shellGlobals().locksmithDB; }
    QString lmFile() { return lm().folder() + lm().title() + lm().extension(); }
    QString lmLockFile() { return lm().folder() + lm().title() + QStringLiteral(".wpf"); }
    // The cuts as the locksmith file holds them.
    QString storedCuts(int64_t key) {
        shellGlobals().locksmithDB.reset();
        EXPECT_TRUE(openLocksmithDB(false));
        return getLocksmithField(key, "kc");
    }
    TKeyFields withCuts(const QString& name, const QString& cuts) {
        TKeyFields f = keyFields(name);
        f.cut = cuts;
        return f;
    }
};

TEST_F(KeysCuts, TheCutsAreSavedWithTheKey) {
    const TCardServiceResult r = service.save(0, withCuts(QStringLiteral("HS 1"), QStringLiteral(" 3-5-2 ")));
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(lm().isModified());
    EXPECT_FALSE(db().isModified());
    EXPECT_GT(reopen()->getItemFieldW(r.id, "lmi").toLongLong(), 0);
    EXPECT_EQ(storedCuts(r.id), QStringLiteral("3-5-2"));

    // Unchanged cuts leave the locksmith file alone; changed ones replace them.
    const QByteArray before = [this] {
        QFile f(lmFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    TKeyFields f = withCuts(QStringLiteral("HS 1b"), QStringLiteral("3-5-2"));
    ASSERT_TRUE(service.save(r.id, f).ok());
    QFile again(lmFile());
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), before);
    f.cut = QStringLiteral("4-4-1");
    ASSERT_TRUE(service.save(r.id, f).ok());
    EXPECT_EQ(storedCuts(r.id), QStringLiteral("4-4-1"));
}

TEST_F(KeysCuts, ALocksmithFileHeldElsewhereRefusesTheSaveBeforeAnyWrite) {
    const int64_t key = savedKey(QStringLiteral("HS 2"), 1);
    const QByteArray before = fileBytes();
    SecondProcess other(QStringLiteral("access_lock_helper"), {QStringLiteral("hold"), lmLockFile()});
    ASSERT_TRUE(other.started());
    ASSERT_EQ(other.line(), "locked");
    const TCardServiceResult r =
        service.save(key, withCuts(QStringLiteral("HS 2 neu"), QStringLiteral("1-2")));
    EXPECT_EQ(r.status, TCardStatus::Blocked);
    EXPECT_EQ(fileBytes(), before) << "the key was not saved without its cuts";
    other.send("go");
    EXPECT_EQ(other.line(), "released");
    ASSERT_TRUE(service.save(key, withCuts(QStringLiteral("HS 2 neu"), QStringLiteral("1-2"))).ok());
    EXPECT_EQ(storedCuts(key), QStringLiteral("1-2"));
}

TEST_F(KeysCuts, ALocksmithFileThatCannotBeSavedIsReportedAndTheKeyNamesNoRecordOfIt) {
    const int64_t key = savedKey(QStringLiteral("HS 3"), 1);
    ASSERT_TRUE(db().getItemField(key, "lmi").isEmpty());
    // A locksmith file far larger than the client's: a size limit between the two lets only
    // the client's file be written.
    for (int i = 0; i < 400; ++i)
        (void)lm().newNamedItem(rcLocksmith,
                                QByteArray("Locksmith record with a long name ") + QByteArray::number(i),
                                QByteArray());
    ASSERT_EQ(lm().saveDB(), rOk);
    const qint64 clientSize = QFileInfo(dir.filePath(QStringLiteral("Data.ada"))).size();
    const qint64 locksmithSize = QFileInfo(lmFile()).size();
    ASSERT_GT(locksmithSize, clientSize + 8192);
    const size_t messagesBefore = shown.requests.size();
    TCardServiceResult r;
    {
        ScopedFileSizeLimit limit(static_cast<rlim_t>(clientSize + 4096));
        ASSERT_TRUE(limit.ok());
        r = service.save(key, withCuts(QStringLiteral("HS 3"), QStringLiteral("9-9")));
    }
    EXPECT_EQ(r.status, TCardStatus::SaveFailed) << "never reported as saved";
    EXPECT_GT(shown.requests.size(), messagesBefore) << "the failed save is shown";
    EXPECT_TRUE(reopen()->getItemField(key, "lmi").isEmpty());
    EXPECT_EQ(storedCuts(key), QString());
    // Once the file can be written the cuts are saved.
    ASSERT_TRUE(service.save(key, withCuts(QStringLiteral("HS 3"), QStringLiteral("9-9"))).ok());
    EXPECT_EQ(storedCuts(key), QStringLiteral("9-9"));
}

} // namespace
} // namespace clavora::test
