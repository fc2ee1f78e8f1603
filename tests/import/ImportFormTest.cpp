#include "import/ImportFormUnit.h"

#include "ImportFixture.h"
#include "foundation/LngUnit.h"
#include "import/ConcatCellsUnit.h"
#include "support/LngFormTestSupport.h"
#include "support/LngTestSupport.h"

#include <QAction>
#include <QMenu>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace clavora::test {
namespace {

class ImportFormTest : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        PgmSet().DataPath = dir.path() + u'/';
    }
    void TearDown() override {
        ResetGlobalLngEnv();
        ReadUserLanguage();
        ImportFixture::TearDown();
    }
    ScopedPgmSet pgmSet;
};

TEST_F(ImportFormTest, ColumnListGridAndRunButtons) {
    TImportForm form;
    form.prepareImportForm();
    form.applyPreset(rcPerson);
    EXPECT_EQ(form.contentCombo()->currentData().toInt(), rcPerson);
    ASSERT_EQ(form.goodBox()->count(), 5);
    EXPECT_FALSE(form.checkBtn()->isEnabled()) << "no table yet";

    const QString file = fixturePath(QStringLiteral("import/persons.csv"));
    form.chooseOpenFile = [&](const QString&, const QString&) { return file; };
    QTest::mouseClick(form.openBtn(), Qt::LeftButton);
    EXPECT_EQ(form.fileEdit()->text(), file);
    EXPECT_EQ(form.grid()->rowCount(), 4);
    EXPECT_EQ(form.grid()->horizontalHeaderItem(0)->text(), QStringLiteral(" Name"));
    EXPECT_TRUE(form.checkBtn()->isEnabled());
    EXPECT_FALSE(form.importBtn()->isEnabled()) << "only a check opens the import";

    // Taking the last column away and adding "(ignorieren)" again.
    form.goodBox()->setCurrentRow(4);
    QTest::mouseClick(form.delBtn(), Qt::LeftButton);
    ASSERT_EQ(form.goodBox()->count(), 4);
    EXPECT_EQ(form.grid()->horizontalHeaderItem(4)->text(), u' ' + ImportUnit::GetText(7));
    form.stockBox()->setCurrentRow(form.stockBox()->count() - 1);
    QTest::mouseClick(form.addBtn(), Qt::LeftButton);
    EXPECT_EQ(form.goodBox()->item(4)->text(), ImportUnit::GetText(6));

    QTest::mouseClick(form.checkBtn(), Qt::LeftButton);
    EXPECT_TRUE(form.importBtn()->isEnabled()) << lastMessage().toStdString();
    EXPECT_EQ(findByName(rcPerson, QStringLiteral("Neu, Nina")), 0) << "the check made nobody";
    EXPECT_EQ(form.grid()->item(1, 0)->background().color(), QColor(0xE0, 0xFF, 0xE0)) << "used cells are green";
    QTest::mouseClick(form.importBtn(), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(lastMessage(), ImportUnit::GetTextFmt(40, QStringLiteral("2")));
    EXPECT_GT(findByName(rcPerson, QStringLiteral("Neu, Nina")), 0);
}

TEST_F(ImportFormTest, JoinsTheLoadedTable) {
    TImportForm form;
    form.prepareImportForm();
    const QString file = dir.filePath(QStringLiteral("doors.csv"));
    ASSERT_TRUE(writeAll(file, "x;Door 1;Lobby\r\ny;Door 2;\r\n"));
    ASSERT_TRUE(form.loadTableFile(file, false));
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TConcatCellsForm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->cellCombo()->setCurrentIndex(1);
        dialog->accept();
    });
    form.concatCellsClick();
    EXPECT_EQ(form.grid()->item(0, 1)->text(), QStringLiteral("Door 1 [Lobby]"));
    EXPECT_EQ(form.grid()->item(1, 1)->text(), QStringLiteral("Door 2"));
}

TEST_F(ImportFormTest, EveryCaptionIsInTheLanguageOfTheInterface) {
    ResetGlobalLngEnv();
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
    for (const uint8_t lang : {kLangEnglish, kLangGerman}) {
        SetUserLanguage(lang, 2);
        GlobalLngEnv()->setLanguage(lang, kLangEnglish);
        TImportForm form;
        form.prepareImportForm();
        form.applyPreset(rcHandover);
        TConcatCellsForm join;
        for (QObject* window : {static_cast<QObject*>(&form), static_cast<QObject*>(&join)}) {
            QStringList texts = lang == kLangEnglish ? untranslatedFormTexts(GlobalLngEnv(), window, lang) : QStringList();
            texts += otherLanguageTexts(GlobalLngEnv(), window, lang);
            EXPECT_EQ(texts.join(u'\n').toStdString(), "") << int(lang);
        }
        if (lang == kLangEnglish) {
            EXPECT_EQ(form.windowTitle(), QStringLiteral(" Import table"));
            EXPECT_EQ(form.checkBtn()->text(), QStringLiteral("Check"));
            EXPECT_EQ(form.action("RemoveUnlistedPersons1")->text(),
                      QStringLiteral("delete stored persons that are not in the import list"));
            EXPECT_EQ(form.goodBox()->item(0)->text(), QStringLiteral("Keys"));
            EXPECT_EQ(form.findChild<QMenu*>(QStringLiteral("File1"))->title(), QStringLiteral("File"));
            EXPECT_EQ(form.headlinesCheck()->text(), QStringLiteral("the 1st line of the file holds headings"));
            EXPECT_EQ(unitTextsStillInGerman({QStringLiteral("ImportUnit")}, lang).join(u'\n').toStdString(), "");
        }
    }
}

} // namespace
} // namespace clavora::test
