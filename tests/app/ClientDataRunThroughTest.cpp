// The key-system names window and the demo-data window opened from the real main window: a name
// stored through the window reaches the file, and invented persons are made through the window,
// which stays open beside the main window.
#include "admin/AdminHooksInstallUnit.h"
#include "admin/ClientDataFormsUnit.h"
#include "admin/DemoDataFormUnit.h"
#include "app/RunThroughFixture.h"
#include "domain/UnitCV100KeySystems.h"
#include "shell/ContentFormUnit.h"
#include "shell/WindowFrameUnit.h"

#include <QLineEdit>
#include <QListWidget>
#include <QTimer>

namespace clavora::test {
namespace {

class ClientDataRunThrough : public RunThroughFixture {
protected:
    void SetUp() override {
        RunThroughFixture::SetUp();
        installAdminHooks();
    }
    void TearDown() override {
        installAdminHooks(nullptr);
        RunThroughFixture::TearDown();
    }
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
    startProgram();
    logIn(QStringLiteral("secret"));
    ASSERT_TRUE(isLoggedIn());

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

} // namespace
} // namespace clavora::test
