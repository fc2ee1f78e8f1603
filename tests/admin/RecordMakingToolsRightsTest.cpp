// The tools that make records ask the right that "New" asks for the class they make, with the
// limit to the user's key cabinets: one table of (tool, user) → refused with one message and
// every file of the data folder unchanged, or made as "New" would make it.
#include "admin/DemoDataFormUnit.h"
#include "admin/DemoDataUnit.h"
#include "admin/RightsFixture.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "handover/CabInLinesUnit.h"
#include "import/ImportFormUnit.h"
#include "import/ImportHooksInstallUnit.h"
#include "import/ImportProgressUnit.h"
#include "import/ImportRunUnit.h"
#include "support/FolderDigest.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <functional>
#include <map>

namespace clavora::test {
namespace {

class RecordMakingToolsRights : public RightsFixture {
protected:
    void SetUp() override {
        RightsFixture::SetUp();
        PgmSet().DataPath = dir.path() + u'/';
        seedDemoRandom(4711);
        cabB = item(rcKeyCabinet, {{"n", "Schrank B"}});
        TUserAuthsArray all{};
        all.fill(UaYesAll);
        admin = user("Admin", all);
        // Keys and their handovers only in his cabinets; systems, persons and doors for all.
        TUserAuthsArray limited{};
        limited.fill(UaYesAll);
        limited[UserCan_Last_AllesVerboten] = UaNo;
        for (const TUserAuthIndex r : {UserCanEditKeys, UserCanKeyIssue, UserCanKeyReturn})
            limited[r] = UaAssignedCabinet;
        clerk = user("Clerk", limited);
        link(clerk, cab);
        twoCabinets = user("Zweischrank", limited);
        link(twoCabinets, cab);
        link(twoCabinets, cabB);
        noCabinet = user("Ohneschrank", limited);
        TUserAuthsArray doors{};
        doors.fill(UaNo);
        doors[UserCanEditDoors] = UaYesAll;
        doorman = user("Doorman", doors);
        TUserAuthsArray none{};
        none.fill(UaNo);
        reader = user("Leser", none);
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        // A planning-file import that gets as far as its file choice is given none.
        previousChooser = setImportFileChooser([this](const QString&, const QString&) {
            ++fileChoices;
            return QString();
        });
    }
    void TearDown() override {
        setImportFileChooser(std::move(previousChooser));
        RightsFixture::TearDown();
    }
    // The generator window as a user fills it: two records of the class (-1: the class is
    // not offered to him).
    static int generate(TDemoDataFrame& frame, int cls, const QString& name = QStringLiteral("Neu")) {
        int row = -1;
        for (int i = 0; i < frame.ClassBox->count(); ++i)
            if (frame.ClassBox->item(i)->data(Qt::UserRole).toInt() == cls) row = i;
        if (row < 0) return -1;
        frame.ClassBox->setCurrentRow(row);
        frame.CntEd->setText(QStringLiteral("2"));
        frame.NameEd->setText(name);
        return frame.OkBtnClick();
    }
    int generate(int cls) {
        TDemoDataFrame frame;
        frame.fill(cls, false);
        return generate(frame, cls);
    }
    // The classes the window offers, in its order.
    static QList<int> offered(const TDemoDataFrame& frame) {
        QList<int> classes;
        for (int i = 0; i < frame.ClassBox->count(); ++i) classes << frame.ClassBox->item(i)->data(Qt::UserRole).toInt();
        return classes;
    }
    TItemList active(int cls) {
        TItemList list;
        db().fillActiveItemsOfClass(cls, list);
        return list;
    }

    ScopedPgmSet pgmSet;
    TImportFileChooser previousChooser;
    int fileChoices = 0;
    int64_t cabB = 0, admin = 0, clerk = 0, twoCabinets = 0, noCabinet = 0, doorman = 0, reader = 0;
};

TEST_F(RecordMakingToolsRights, EveryToolThatMakesRecordsAsksTheRightOfNewFirst) {
    const QString noRight = UnitCV100::GetText(42);
    const QString notForAll = UnitCV100::GetText(145);
    // The table import names the right its content lacks for the cabinets beyond his own.
    const QString keysNotForAll = ImportUnit::GetText(88).arg(rightCaption(UserCanEditKeys));
    TImportHooksImpl imports;
    const auto chose = [this](const std::function<void()>& open) {
        const int before = fileChoices;
        open();
        return fileChoices > before;
    };
    const auto opens = [](int kind) { return showImportForm(kind); };
    // The table import's free choice: the content chosen as a user does; true when nothing
    // was said.
    const auto choose = [this](int content) {
        TImportForm form;
        form.prepareImportForm();
        const size_t before = shown.requests.size();
        const int at = form.contentCombo()->findData(content);
        EXPECT_GE(at, 0);
        form.contentCombo()->setCurrentIndex(at);
        emit form.contentCombo()->activated(at);
        return shown.requests.size() == before;
    };

    const struct Case {
        const char* what;
        int64_t who;
        std::function<bool()> run; // true: done (records made, or the import's file choice reached)
        QString refusal;           // '' : done
    } cases[] = {
        // The generator, class by class (TheGeneratorMakesWhatTheUsersRightsAllow has each user).
        {"generator: keys of a user in two cabinets", twoCabinets, [&] { return generate(rcKey) > 0; },
         demoKeyCabinetRefusal(2)},
        {"generator: keys of a user in no cabinet", noCabinet, [&] { return generate(rcKey) > 0; },
         demoKeyCabinetRefusal(0)},
        // The imports: asked before their window or file choice opens.
        {"locking-plan import, keys in his cabinets only", clerk,
         [&] {
             imports.runLockingPlanImport();
             return false;
         },
         notForAll},
        {"XML import, keys in his cabinets only", clerk, [&] { return chose([&] { imports.runXmlImport(); }); },
         notForAll},
        {"KWD import, keys in his cabinets only", clerk, [&] { return chose([&] { imports.runKwdImport(); }); },
         notForAll},
        {"XML import with the doors right only", doorman, [&] { return chose([&] { imports.runXmlImport(); }); },
         noRight},
        {"table import of keys, keys in his cabinets only", clerk, [&] { return opens(rcKey); }, keysNotForAll},
        // Each handover row is asked by its key's cabinet: the window opens.
        {"table import of handovers, issuing in his cabinets", clerk,
         [&] {
             bool opened = false;
             QTimer::singleShot(0, [&opened] {
                 if (QWidget* w = QApplication::activeModalWidget()) {
                     opened = true;
                     w->close();
                 }
             });
             (void)opens(rcHandover);
             return opened;
         },
         {}},
        {"table import of doors without any right", reader, [&] { return opens(rcDoor); },
         ImportUnit::GetText(82).arg(rightCaption(UserCanEditDoors))},
        {"Big-Key import, keys in his cabinets only", clerk, [&] { return showImportForm(0, true); },
         keysNotForAll},
        {"table import: keys chosen, keys in his cabinets only", clerk, [&] { return choose(rcKey); },
         keysNotForAll},
        // What the rights allow is done.
        {"table import: persons chosen by the same user", clerk, [&] { return choose(rcPerson); }, {}},
        {"generator: keys of a user in one cabinet", clerk, [&] { return generate(rcKey) == 2; }, {}},
        {"generator: doors with the doors right", doorman, [&] { return generate(rcDoor) == 2; }, {}},
        {"XML import with every right reaches its file choice", admin,
         [&] { return chose([&] { imports.runXmlImport(); }); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loginAs(c.who);
        const FolderDigest before = dataFolder();
        const size_t messages = shown.requests.size();
        const bool done = c.run();
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(done);
            continue;
        }
        EXPECT_FALSE(done);
        ASSERT_EQ(shown.requests.size(), messages + 1) << "one message";
        EXPECT_EQ(shown.requests.back().message, c.refusal);
        EXPECT_EQ(dataFolder(), before) << "every file of the data folder as it was";
    }
    // The keys the cabinet-limited user made lie in his cabinet with all their copies, so that
    // he can edit them.
    int inHisCabinet = 0;
    for (const int64_t k : active(rcKey)) {
        if (db().getItemFieldW(k, "n") == QStringLiteral("K1")) continue;
        SCOPED_TRACE(db().getItemFieldW(k, "n").toStdString());
        const TCabinetLines lines = loadCabinetLines(k);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].cabinet, cab);
        EXPECT_EQ(lines[0].count, QString::fromUtf8(db().getItemField(k, "cnt")));
        EXPECT_EQ(lines[0].total, QString::fromUtf8(db().getItemField(k, "total")));
        loginAs(clerk);
        EXPECT_FALSE(userAuth().isDeniedFor(UserCanEditKeys, k, true));
        ++inHisCabinet;
    }
    EXPECT_EQ(inHisCabinet, 2);
}

// The generator as each kind of user meets it: the window offers the classes whose "New" the
// user may use and makes two records of each; a user limited to his key cabinets gets keys only
// with exactly one cabinet, and is told why otherwise in the generator's own words; a user who
// may make nothing is refused before the window opens. A refusal leaves every file as it was.
TEST_F(RecordMakingToolsRights, TheGeneratorMakesWhatTheUsersRightsAllow) {
    const QList<int> all{rcKey, rcCylinder, rcDoor, rcPerson};
    const struct Case {
        const char* who;
        int64_t user;
        QList<int> offered;             // empty: the window does not open
        std::map<int, QString> refused; // class → its one message; the other classes are made
    } cases[] = {
        {"doors only", doorman, {rcDoor}, {}},
        {"keys in two cabinets", twoCabinets, all, {{rcKey, demoKeyCabinetRefusal(2)}}},
        {"keys in no cabinet", noCabinet, all, {{rcKey, demoKeyCabinetRefusal(0)}}},
        {"keys in his one cabinet", clerk, all, {}},
        {"no right to change anything", reader, {}, {}},
        {"every right", admin, all, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        loginAs(c.user);
        FolderDigest before = dataFolder();
        size_t messages = shown.requests.size();
        TDemoDataForm* window = showDemoData(false);
        if (c.offered.isEmpty()) {
            EXPECT_EQ(window, nullptr);
            ASSERT_EQ(shown.requests.size(), messages + 1) << "one message";
            EXPECT_EQ(shown.requests.back().message, UnitCV100::GetText(42));
            EXPECT_EQ(dataFolder(), before);
            continue;
        }
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(offered(*window->Frame), c.offered);
        for (const int cls : c.offered) {
            SCOPED_TRACE(cls);
            const int count = active(cls).count();
            before = dataFolder();
            messages = shown.requests.size();
            // Names of their own: a name that exists already is passed over.
            const int made = generate(*window->Frame, cls, QString::fromLatin1(c.who));
            ASSERT_EQ(shown.requests.size(), messages + 1) << "one message";
            if (const auto refusal = c.refused.find(cls); refusal != c.refused.end()) {
                EXPECT_EQ(made, 0);
                EXPECT_EQ(shown.requests.back().message, refusal->second);
                EXPECT_EQ(dataFolder(), before) << "every file of the data folder as it was";
                continue;
            }
            EXPECT_EQ(made, 2);
            EXPECT_EQ(shown.requests.back().message, GetLngTextFmtInt(28, 2));
            EXPECT_EQ(active(cls).count(), count + 2);
        }
        window->reject();
        EXPECT_FALSE(window->isVisible());
    }
    // The refusals speak of the generator, not of a cabinet field the window does not have.
    for (const int cabinets : {0, 2}) {
        EXPECT_NE(demoKeyCabinetRefusal(cabinets), UnitCV100::GetText(122));
        EXPECT_TRUE(demoKeyCabinetRefusal(cabinets).contains(QStringLiteral("Schl\u00FCsselschrank")));
    }
    EXPECT_NE(demoKeyCabinetRefusal(0), demoKeyCabinetRefusal(2));
}

// Random links go only to records the user may write: a cylinder made by a user whose keys
// right is limited to his cabinet is linked to no key of another cabinet, and persons are
// handed only keys he may issue.
TEST_F(RecordMakingToolsRights, RandomLinksStayWithinTheUsersRights) {
    std::vector<int64_t> keysB;
    for (int i = 0; i < 6; ++i) {
        const int64_t k = item(rcKey, {{"n", QByteArray("B") + QByteArray::number(i)}, {"cnt", "3"}, {"total", "3"}});
        db().setItemKeySystem(k, 7);
        link(k, cabB);
        keysB.push_back(k);
    }
    db().setItemKeySystem(key, 7);
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    loginAs(clerk);
    for (const int cls : {rcCylinder, rcPerson}) {
        SCOPED_TRACE(cls);
        TDemoRequest r;
        r.cls = cls;
        r.count = 20;
        r.prefix = QStringLiteral("Zufall ");
        r.keySystem = 7;
        r.randomLinks = true;
        ASSERT_EQ(generateDemoRecords(r), 20);
    }
    for (const int64_t k : keysB) {
        TItemList linked;
        db().getItemLinks(k, rcCylinder, linked);
        EXPECT_EQ(linked.count(), 0) << "no cylinder linked to a key of another cabinet";
        linked.clear();
        db().getItemLinks(k, rcPerson, linked);
        EXPECT_EQ(linked.count(), 0) << "no copy of a key of another cabinet handed out";
    }
}

} // namespace
} // namespace clavora::test
