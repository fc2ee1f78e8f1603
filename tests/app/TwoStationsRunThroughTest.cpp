// Two workstations on one data folder through the real main window: another program process
// saves a field of the record a card shows; this window, without F5, starts editing that
// record, sees the other's value in the form, changes another field and saves. Both values
// are in the file, on every record card.
#include "app/RunThroughFixture.h"
#include "cards/CardPagesUnit.h"
#include "cards/FrameMotherUnit.h"
#include "handover/FrameHistoryUnit.h"
#include "handover/FrameKeysUnit.h"
#include "handover/HandoverHooksInstallUnit.h"
#include "shell/LoginSessionUnit.h"
#include "shell/MainFormUnit.h"
#include "support/SecondProcess.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

namespace clavora::test {
namespace {

class TwoStationsRunThrough : public RunThroughFixture {
protected:
    void registerPages() override {
        RunThroughFixture::registerPages();
        registerHandoverPages();
        registerKeysPage();
    }

    // The texts the card's fields show.
    static QStringList fieldTexts(QWidget* card) {
        QStringList texts;
        for (QLineEdit* e : card->findChildren<QLineEdit*>()) texts << e->text();
        for (QPlainTextEdit* e : card->findChildren<QPlainTextEdit*>()) texts << e->toPlainText();
        for (QTextEdit* e : card->findChildren<QTextEdit*>()) texts << e->toPlainText();
        return texts;
    }

    // The record's field as another workstation reads the file now.
    QString inFile(int64_t id, const char* key) {
        TMiniDB fresh;
        if (!fresh.openDB(dir.path(), QStringLiteral("Data"), "Clavora")) return QStringLiteral("<not opened>");
        const QString value = fresh.getItemFieldW(id, key);
        (void)fresh.closeDB();
        return value;
    }

    ScopedPgmParams params{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
};

TEST_F(TwoStationsRunThrough, AnEditStartsFromTheFileOnEveryCardAndKeepsTheOtherStationsSave) {
    installHandoverHooks();
    startProgram();
    logIn(QString());
    ASSERT_TRUE(isLoggedIn());

    const int64_t keySystem = item(rcKeySystem, {{"n", "AS 1"}});
    struct TCase {
        const char* name;
        int page;
        int cls;
        bool inKeySystem;
        int64_t id = 0;
    };
    std::vector<TCase> cases{
        {"buildings", pgBuildings, rcBuilding, false}, {"doors", pgDoors, rcDoor, true},
        {"cylinders", pgCylinders, rcCylinder, true},  {"groups", pgGroups, rcGroup, true},
        {"keys", pgKeys, rcKey, true},                 {"cabinets", pgCabinets, rcKeyCabinet, false},
        {"persons", pgPersons, rcPerson, false},       {"users", pgUsers, rcUser, false},
    };
    for (TCase& c : cases) {
        c.id = item(c.cls, {{"n", QByteArray("Alt ") + c.name}, {"r", "vorher"}});
        if (c.inKeySystem) db().setItemKeySystem(c.id, keySystem);
    }
    ASSERT_TRUE(db().flushCacheAndSaveDB());

    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(clickTab(c.page));
        auto* page = card<TFrameMother>(c.page);
        ASSERT_NE(page, nullptr);
        page->showItem(c.id);
        ASSERT_EQ(page->currentItem(), c.id);

        // The other workstation saves the remark while this card shows the record.
        // One word: the cabinets card keeps its remark as comma text.
        const QString theirs = QStringLiteral("B-") + QLatin1String(c.name);
        {
            SecondProcess other(QStringLiteral("station_save_helper"),
                                {dir.path(), QStringLiteral("Data"), QStringLiteral("OTHER@PC"), QString::number(c.id),
                                 QStringLiteral("r"), theirs});
            ASSERT_TRUE(other.started());
            ASSERT_EQ(other.line(), "saved");
            EXPECT_EQ(other.finish(), 0);
        }

        QTest::mouseClick(page->EdBtn, Qt::LeftButton);
        ASSERT_EQ(page->editState(), csEditing);
        EXPECT_TRUE(fieldTexts(page).contains(theirs)) << "the form shows the file's remark once editing";

        auto* name = qobject_cast<QLineEdit*>(page->nameField());
        ASSERT_NE(name, nullptr);
        name->clear();
        const QString ours = QStringLiteral("Neu ") + QLatin1String(c.name);
        QTest::keyClicks(name, ours);
        QTest::mouseClick(page->SaveBtn, Qt::LeftButton);
        ASSERT_EQ(page->editState(), csBrowsing) << lastMessage().toStdString();

        EXPECT_EQ(inFile(c.id, "n"), ours);
        EXPECT_EQ(inFile(c.id, "r"), theirs) << "the other workstation's save is kept";
    }
}

} // namespace
} // namespace clavora::test
