// The key-system names window and the demo-data window opened from the real main window: a name
// stored through the window reaches the file, and invented persons are made through the window,
// which stays open beside the main window.
#include "admin/AdminHooksInstallUnit.h"
#include "admin/ClientDataFormsUnit.h"
#include "admin/DemoDataFormUnit.h"
#include "admin/DemoDataUnit.h"
#include "app/RunThroughFixture.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UserAuthUnit.h"
#include "handover/CabInLinesUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/WindowFrameUnit.h"
#include "support/FolderDigest.h"
#include "support/LngFormTestSupport.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QListWidget>
#include <QTest>
#include <QTimer>

namespace clavora::test {
namespace {

class ClientDataRunThrough : public AdminRunThroughFixture {
protected:
    // Runs the menu command; act is called with the window's content once it waits for the user.
    template <class Frame>
    bool answer(const QString& command, const std::function<void(TWindowFrame*, Frame*)>& act) {
        return answerWindow<Frame>(
            [&] {
                if (command == QStringLiteral("RenameTabMenu"))
                    form()->renameTabMenuClick();
                else
                    form()->runMenuCommand(command);
            },
            act);
    }
    ScopedPgmParams params{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
};

TEST_F(ClientDataRunThrough, KeySystemNamesAndDemoPersonsThroughTheMenu) {
    (void)makeLoginUser(db(), "Anna", QStringLiteral("secret"));
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());

    ASSERT_TRUE(
        answer<TKeySystemsFrame>(QStringLiteral("Keysystems1"), [](TWindowFrame* w, TKeySystemsFrame* f) {
            f->Edits[4]->setText(QStringLiteral("Hauptgeb\u00E4ude"));
            emit f->Edits[4]->textEdited(f->Edits[4]->text());
            w->OkBtn->click();
        }));
    EXPECT_EQ(shellGlobals().keySystemNames[5], QStringLiteral("Hauptgeb\u00E4ude"));
    TMiniDB fresh;
    ASSERT_TRUE(fresh.openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
    EXPECT_EQ(keySystemNamesFromHeader(fresh.getFileValue(kKeySystemNamesHeader)).value(4),
              QStringLiteral("Hauptgeb\u00E4ude"));

    // The demo-data window opens beside the main window: the command returns at once.
    form()->runMenuCommand(QStringLiteral("RandomData1"));
    TDemoDataForm* demo = demoDataForm();
    ASSERT_NE(demo, nullptr);
    EXPECT_TRUE(demo->isVisible());
    EXPECT_EQ(demo->parentWidget(), form()) << "owned by the main window";
    TDemoDataFrame* f = demo->Frame;
    for (int row = 0; row < f->ClassBox->count(); ++row)
        if (f->ClassBox->item(row)->data(Qt::UserRole).toInt() == rcPerson) f->ClassBox->setCurrentRow(row);
    EXPECT_EQ(form()->currentPage(), pgPersons) << "the main window shows the class chosen";
    f->CntEd->setText(QStringLiteral("3"));
    f->NameEd->setText(QStringLiteral("Gast"));
    demo->OkBtn->click();
    EXPECT_EQ(form()->currentPage(), pgPersons)
        << "after a generation the page of the records made is in front";
    demo->EscBtn->click();
    EXPECT_FALSE(demo->isVisible());
    TItemList persons;
    db().fillActiveItemsOfClass(rcPerson, persons);
    QStringList names;
    for (const int64_t p : persons) names << QString::fromUtf8(db().getItemField(p, "n"));
    EXPECT_TRUE(names.contains(QStringLiteral("Gast 1")) && names.contains(QStringLiteral("Gast 3")))
        << names.join(u'|').toStdString();
}

// The key-system names window by the keyboard: Enter in a name after typing saves it; Enter on
// Cancel with the focus leaves the names; the window a user without the right looks at closes
// with Enter.
TEST_F(ClientDataRunThrough, TheKeySystemNamesWindowTakesEnter) {
    (void)makeLoginUser(db(), "Anna", QStringLiteral("secret"));
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    struct Case {
        const char* what;
        const char* typed;
        bool toCancel;
        const char* stored;
    };
    const Case cases[] = {
        {"Enter in the name", "Nordbau", false, "Nordbau"},
        {"Tab to Cancel, Enter", "Suedbau", true, "Nordbau"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool closed = false;
        QString state;
        ASSERT_TRUE(answer<TKeySystemsFrame>(QStringLiteral("Keysystems1"), [&](TWindowFrame* w, TKeySystemsFrame* f) {
            QLineEdit* name = f->Edits[2];
            name->setFocus();
            name->selectAll();
            QTest::keyClicks(name, QString::fromUtf8(c.typed));
            if (c.toCancel) w->CancelBtn->setFocus();
            QWidget* focused = w->window()->focusWidget();
            state = QStringLiteral("OK enabled %1, default %2, focus %3")
                        .arg(w->OkBtn->isEnabled())
                        .arg(w->OkBtn->isDefault())
                        .arg(focused ? focused->objectName() + QLatin1Char(' ') + QLatin1String(focused->metaObject()->className()) : QString());
            QTest::keyClick(c.toCancel ? focused : name, Qt::Key_Return);
            closed = !w->isVisible();
            if (!closed) w->closeWith(kResultClosed);
        }));
        EXPECT_TRUE(closed) << state.toStdString();
        EXPECT_EQ(shellGlobals().keySystemNames[3], QString::fromUtf8(c.stored));
    }
    // Looked at without the right: Enter closes the window, nothing changes.
    userAuth().Rights[UserCanEditSystems] = UaNo;
    bool closed = false;
    ASSERT_TRUE(answer<TKeySystemsFrame>(QStringLiteral("Keysystems1"), [&](TWindowFrame* w, TKeySystemsFrame* f) {
        EXPECT_TRUE(f->lookOnly());
        QTest::keyClick(w->window()->focusWidget(), Qt::Key_Return);
        closed = !w->isVisible();
        if (!closed) w->closeWith(kResultClosed);
    }));
    EXPECT_TRUE(closed);
    EXPECT_EQ(shellGlobals().keySystemNames[3], QStringLiteral("Nordbau"));
}

// The generator as a user whose keys right is limited to his cabinets: keys go into his one
// cabinet as "New" puts them there, so that he can edit them; a user with two cabinets is
// refused with one message in the generator's words (German and English) and every file of the
// data folder stays. A user without the keys right, or with the doors right alone, is offered
// what he may make and makes it; a user who may change nothing is refused before the window.
TEST_F(ClientDataRunThrough, TheGeneratorMakesKeysOnlyWhereTheUserMayEditThem) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    const int64_t cabinetA = item(rcKeyCabinet, {{"n", "Schrank A"}});
    const int64_t cabinetB = item(rcKeyCabinet, {{"n", "Schrank B"}});
    const auto makeUser = [&](const char* name, TUserAuthorisation keys, std::initializer_list<int64_t> cabinets) {
        const int64_t id = makeLoginUser(db(), name, QString::fromLatin1(name).toLower());
        TUserAuthsArray rights{};
        rights.fill(UaYesAll);
        rights[UserCan_Last_AllesVerboten] = UaNo;
        rights[UserCanEditKeys] = keys;
        db().setItemField(id, "rg", rightsToString(id, rights));
        db().releaseCurrentItem();
        for (const int64_t c : cabinets) link(id, c);
        return id;
    };
    (void)makeLoginUserWithAllRights(db(), "Anna", QStringLiteral("secret"));
    const int64_t u = makeUser("Ulla", UaAssignedCabinet, {cabinetA});
    (void)makeUser("Zora", UaAssignedCabinet, {cabinetA, cabinetB});
    (void)makeUser("Nina", UaNo, {});
    const auto makeUserWith = [&](const char* name, std::initializer_list<TUserAuthIndex> granted) {
        const int64_t id = makeLoginUser(db(), name, QString::fromLatin1(name).toLower());
        TUserAuthsArray rights{};
        rights.fill(UaNo);
        for (const TUserAuthIndex r : granted) rights[r] = UaYesAll;
        db().setItemField(id, "rg", rightsToString(id, rights));
        db().releaseCurrentItem();
        return id;
    };
    (void)makeUserWith("Dora", {UserCanEditDoors});
    (void)makeUserWith("Rita", {UserCanPrint});
    ASSERT_EQ(db().saveDB(), rOk);
    const QRegularExpression runFiles(QStringLiteral("\\.wp[fq]$"));
    const auto digest = [&] {
        (void)historyLog().flushAll(true, true);
        return folderDigest(dir.path(), runFiles);
    };
    const auto generate = [&](TDemoDataForm* demo, int cls) {
        TDemoDataFrame* f = demo->Frame;
        for (int row = 0; row < f->ClassBox->count(); ++row)
            if (f->ClassBox->item(row)->data(Qt::UserRole).toInt() == cls) f->ClassBox->setCurrentRow(row);
        f->CntEd->setText(QStringLiteral("2"));
        f->NameEd->setText(QStringLiteral("Neu"));
        demo->OkBtn->click();
    };
    const auto generateKeys = [&](TDemoDataForm* demo) { generate(demo, rcKey); };
    const auto offered = [](TDemoDataForm* demo) {
        QList<int> classes;
        for (int row = 0; row < demo->Frame->ClassBox->count(); ++row)
            classes << demo->Frame->ClassBox->item(row)->data(Qt::UserRole).toInt();
        return classes;
    };
    // One start of the program; the users follow each other through the logout.
    startProgram();
    const auto logInAs = [&](const QString& name) {
        if (isLoggedIn()) form()->runMenuCommand(QStringLiteral("Logout1"));
        ASSERT_FALSE(isLoggedIn());
        TFrameLogin* login = loginPage();
        ASSERT_NE(login, nullptr);
        login->loginNameCombo()->setCurrentIndex(login->loginNameCombo()->findText(name));
        logIn(name.toLower());
        ASSERT_TRUE(isLoggedIn());
    };
    const auto keysNamedNeu = [&] {
        TItemList keys;
        db().fillActiveItemsOfClass(rcKey, keys);
        QList<int64_t> out;
        for (const int64_t k : keys)
            if (db().getItemFieldW(k, "n").startsWith(QStringLiteral("Neu "))) out << k;
        return out;
    };

    ASSERT_NO_FATAL_FAILURE(logInAs(QStringLiteral("Ulla")));
    ASSERT_EQ(currentUserID(), u);
    form()->runMenuCommand(QStringLiteral("RandomData1"));
    TDemoDataForm* demo = demoDataForm();
    ASSERT_NE(demo, nullptr);
    ASSERT_TRUE(demo->isVisible());
    const size_t before = shown.requests.size();
    generateKeys(demo);
    ASSERT_EQ(shown.requests.size(), before + 1);
    EXPECT_EQ(lastMessage(), GetLngTextFmtInt(28, 2));
    const QList<int64_t> made = keysNamedNeu();
    ASSERT_EQ(made.size(), 2);
    for (const int64_t k : made) {
        const TCabinetLines lines = loadCabinetLines(k);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].cabinet, cabinetA);
        EXPECT_FALSE(userAuth().isDeniedFor(UserCanEditKeys, k, true)) << "he can edit what he made";
    }
    demo->EscBtn->click();

    // Two cabinets: "New" presets none, and the generator makes none.
    ASSERT_NO_FATAL_FAILURE(logInAs(QStringLiteral("Zora")));
    form()->runMenuCommand(QStringLiteral("RandomData1"));
    demo = demoDataForm();
    ASSERT_NE(demo, nullptr);
    QStringList files = digest();
    size_t messages = shown.requests.size();
    QStringList after;
    for (const uint8_t lang : {kLangGerman, kLangEnglish}) {
        SCOPED_TRACE(int(lang));
        ASSERT_TRUE(form()->retextAll(lang));
        generateKeys(demo);
        EXPECT_EQ(shown.requests.size(), ++messages) << "one message";
        EXPECT_EQ(lastMessage(), demoKeyCabinetRefusal(2));
        EXPECT_TRUE(lastMessage().contains(lang == kLangGerman ? QStringLiteral("Schr\u00E4nken")
                                                               : QStringLiteral("several cabinets")))
            << lastMessage().toStdString();
        after = digest();
        EXPECT_TRUE(after == files) << folderDigestDifference(files, after).toStdString();
    }
    ASSERT_TRUE(form()->retextAll(kLangGerman));
    EXPECT_EQ(keysNamedNeu().size(), 2);
    demo->EscBtn->click();

    // Without the keys right: the other classes are offered and made.
    ASSERT_NO_FATAL_FAILURE(logInAs(QStringLiteral("Nina")));
    form()->runMenuCommand(QStringLiteral("RandomData1"));
    demo = demoDataForm();
    ASSERT_NE(demo, nullptr);
    ASSERT_TRUE(demo->isVisible());
    EXPECT_EQ(offered(demo), (QList<int>{rcCylinder, rcDoor, rcPerson}));
    demo->EscBtn->click();

    // The doors right alone: doors, and the records made are doors.
    ASSERT_NO_FATAL_FAILURE(logInAs(QStringLiteral("Dora")));
    form()->runMenuCommand(QStringLiteral("RandomData1"));
    demo = demoDataForm();
    ASSERT_NE(demo, nullptr);
    ASSERT_TRUE(demo->isVisible());
    EXPECT_EQ(offered(demo), QList<int>{rcDoor});
    messages = shown.requests.size();
    generate(demo, rcDoor);
    EXPECT_EQ(shown.requests.size(), messages + 1);
    EXPECT_EQ(lastMessage(), GetLngTextFmtInt(28, 2));
    TItemList doors;
    db().fillActiveItemsOfClass(rcDoor, doors);
    EXPECT_EQ(doors.count(), 2);
    demo->EscBtn->click();

    // A user who may change nothing: the command itself refuses.
    ASSERT_NO_FATAL_FAILURE(logInAs(QStringLiteral("Rita")));
    files = digest();
    messages = shown.requests.size();
    form()->runMenuCommand(QStringLiteral("RandomData1"));
    EXPECT_EQ(shown.requests.size(), messages + 1) << "one message";
    EXPECT_EQ(lastMessage(), UnitCV100::GetText(42));
    EXPECT_TRUE(!demoDataForm() || !demoDataForm()->isVisible());
    after = digest();
    EXPECT_TRUE(after == files) << folderDigestDifference(files, after).toStdString();
}

} // namespace
} // namespace clavora::test
