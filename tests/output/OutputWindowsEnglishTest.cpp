/*
 * Opens the template editor, the linked-files window and the print templates window in English and
 * in German and looks for captions left in the wrong language. The language is switched before the
 * windows are built, so each round makes them anew. The helper left() returns the offending texts,
 * so an empty string means success and a failure shows what to translate.
 */
#include "output/HtmlEditorFrameUnit.h"
#include "output/LinkedFilesFrameUnit.h"
#include "output/PrintTemplatesFrameUnit.h"

#include "domain/DomainFixture.h"
#include "foundation/LngUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "support/LngFormTestSupport.h"
#include "support/LngTestSupport.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// The template editor and the linked-files window in both languages of the language file.
class OutputWindowsLanguageTest : public DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        PgmSet().DataPath = dir.path() + u'/';
        ResetGlobalLngEnv();
        // Starts from an empty language environment, so the texts come from the program's language
        // file and not from an earlier test.
        ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
    }
    void TearDown() override {
        ResetGlobalLngEnv();
        // The test changes the user's language, so the stored choice is read back for the tests
        // that follow.
        ReadUserLanguage();
        DomainFixture::TearDown();
    }
    // Texts without a translation are collected for English alone; texts of the other language are
    // looked for in both.
    std::string left(QObject* window, uint8_t target) {
        QStringList texts = target == kLangEnglish ? untranslatedFormTexts(GlobalLngEnv(), window, target) : QStringList();
        texts += otherLanguageTexts(GlobalLngEnv(), window, target);
        return texts.join(u'\n').toStdString();
    }
    ScopedPgmSet pgmSet;
};

TEST_F(OutputWindowsLanguageTest, EveryCaptionIsInTheLanguageOfTheInterface) {
    TPrintOrder order;
    order.orderKind = 4;
    const int64_t key = item(4, {{"n", "K1"}});
    QTemporaryDir outside;
    const QString file = QDir(outside.path()).filePath(QStringLiteral("a.pdf"));
    writeAll(file, "x");
    // The linked file gives the window a record to show; a result above 0 means it was stored.
    ASSERT_GT(addLinkedFile(db(), key, *describeFile(file), QString(), QStringLiteral("Contract"), false), 0);
    for (const uint8_t lang : {kLangEnglish, kLangGerman}) {
        SetUserLanguage(lang, 2);
        GlobalLngEnv()->setLanguage(lang, kLangEnglish);
        THtmlEditorFrame editor(order);
        editor.loadTemplate(0);
        EXPECT_EQ(left(&editor, lang), "") << int(lang);
        TLinkedFilesFrame files(db(), key);
        EXPECT_EQ(left(&files, lang), "") << int(lang);
        TPrintTemplatesFrame templates;
        EXPECT_EQ(left(&templates, lang), "") << int(lang);
        if (lang == kLangEnglish) {
            EXPECT_EQ(editor.PreviewBtn->text(), QStringLiteral("Preview"));
            EXPECT_EQ(files.OpenFolder1->text(), QStringLiteral("Open folder"));
            EXPECT_EQ(files.grid()->model()->index(0, 0).data().toString(), QStringLiteral("Date"));
            EXPECT_EQ(editor.FileLabel1->text().isEmpty(), false);
        }
    }
}

} // namespace
} // namespace clavora::test
