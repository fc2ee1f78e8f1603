// The output's windows speak English with the program's language file when the interface is
// English, and German otherwise: no caption of the other language is left over.
#include "output/AfterPdfUnit.h"
#include "output/MsgDlgFrameUnit.h"
#include "output/PrintFieldsFrameUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/PrintSettingsUnit.h"
#include "output/TableUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/WindowFrameUnit.h"
#include "support/LngFormTestSupport.h"
#include "support/LngTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace clavora::test {
namespace {

// The parameter is the interface language. Language state is global, so each run sets it up anew
// and TearDown resets it; otherwise one run's language would carry over into the next test.
class OutputDialogTextsTest : public ::testing::TestWithParam<uint8_t> {
protected:
    void SetUp() override {
        ResetGlobalLngEnv();
        SetUserLanguage(GetParam(), 2);
        ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
        GlobalLngEnv()->setLanguage(GetParam(), GetParam());
    }
    void TearDown() override {
        ResetGlobalLngEnv();
        ReadUserLanguage();
    }
    // Returns the offending texts one to a line, so an empty string means success and a failure
    // names them. English is also checked for texts that have no translation.
    std::string leftOver(QObject* window) {
        QStringList left = otherLanguageTexts(GlobalLngEnv(), window, GetParam());
        if (GetParam() == kLangEnglish) left += untranslatedFormTexts(GlobalLngEnv(), window, kLangEnglish);
        return left.join(u'\n').toStdString();
    }
};

TEST_P(OutputDialogTextsTest, PrintAfterPdfFieldsAndMessageWindows) {
    TTable table;
    TTableRow* head = table.addRow();
    head->setCellText(0, "Name");
    // The header row's captions become the columns. The frame later gets the address of these
    // columns, so the table is declared first and outlives it.
    head->captionsToCols(table.cols());
    TPrintOrder order;
    TPrintSelectFrame* frame = nullptr;
    TContentForm form;
    // The returned window is owned here, while frame only points to the content inside it and must
    // not be deleted.
    std::unique_ptr<TWindowFrame> select(createPrintSelectWindow(&form, order, true, &frame));
    ASSERT_NE(frame, nullptr);
    frame->setColumns(&table.cols());
    frame->fillTemplateCombo(0);
    // The window frame's own buttons belong to the shell ("Ok" stands in both languages there).
    const bool german = GetParam() == kLangGerman;
    // The cast gives both branches one pointer type, which the conditional needs.
    EXPECT_EQ(leftOver(german ? static_cast<QObject*>(frame) : select.get()), "");

    QTemporaryDir dir;
    order.pdfFile = dir.filePath(QStringLiteral("a.pdf"));
    for (bool temporary : {true, false}) {
        order.pdfIsTemporary = temporary;
        TAfterPDFFrame after(order);
        after.setOrder();
        EXPECT_EQ(leftOver(&after), "") << temporary;
    }
    TPrintFieldsFrame fields;
    EXPECT_EQ(leftOver(&fields), "");
    std::unique_ptr<TWindowFrame> message(createMsgDlgWindow(&form, QStringLiteral("x")));
    // The title is given in German with its language named, and the English run checks the whole
    // window, so it has to appear translated there.
    message->setTitle(QStringLiteral("Best\u00E4tigung"), kLangGerman);
    EXPECT_EQ(leftOver(german ? static_cast<QObject*>(message->content()) : message.get()), "");
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, OutputDialogTextsTest, ::testing::Values(kLangGerman, kLangEnglish));

} // namespace
} // namespace clavora::test
