// Escape in the real main window where a question's No would act: the print template editor
// closed with Escape and the special function "keys like the cylinders" answered with Escape
// change no file of the data folder.
#include "admin/AdminHooksInstallUnit.h"
#include "admin/KsToolFormUnit.h"
#include "app/RunThroughFixture.h"
#include "output/HtmlEditorFrameUnit.h"
#include "output/TemplateSolutionUnit.h"
#include "shell/ToolsFormUnit.h"
#include "support/FolderDigest.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace clavora::test {
namespace {

class EscapeRunThrough : public AdminRunThroughFixture {
protected:
    // Every file of the data folder.
    FolderDigest digest() { return folderDigest(dir.path()); }
    ScopedPgmParams params{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
};

TEST_F(EscapeRunThrough, EscapeOnTheKeysLikeCylindersQuestionMakesNoKeys) {
    for (int i = 1; i <= 12; ++i)
        item(rcCylinder, {{"n", QByteArray("Z") + QByteArray::number(i)}, {"ks", "1"},
                          {"k603", QByteArray::number(100 + i)}});
    ASSERT_NO_FATAL_FAILURE(startAsAdmin());
    const FolderDigest before = digest();
    shown.answerWithEscape = true;
    bool asked = false;
    whenModal<TSpecialDeleteForm>([&](TSpecialDeleteForm* f) {
        whenModal<TKsSelForm>([](TKsSelForm* k) {
            k->Combo->setCurrentIndex(k->Combo->findData(QVariant::fromValue<qlonglong>(1)));
            k->OkBtn->click();
        });
        const size_t shownBefore = shown.requests.size();
        f->button(QStringLiteral("NewKeysBtn"))->click();
        asked = shown.requests.size() == shownBefore + 1 &&
                shown.requests.back().message == GetLngText(52);
        f->reject();
    });
    form()->runMenuCommand(QStringLiteral("SpecialFunctions1"));
    EXPECT_TRUE(asked);
    ASSERT_FALSE(shown.requests.empty());
    EXPECT_EQ(shown.requests.back().escapeResult, platform::mrCancel);
    EXPECT_EQ(db().countActiveItemsOfClass(rcKey), 0);
    const FolderDigest after = digest();
    EXPECT_EQ(after, before) << folderDigestDifference(before, after).toStdString();
}

TEST_F(EscapeRunThrough, TheTemplateEditorClosedWithEscapeKeepsItsTemplateAndItsChanges) {
    TTemplateSolutionRec rec;
    initTemplateRec(rec, 4, tmIssue);
    rec.name = QStringLiteral("Ausgabe");
    rec.html = QStringLiteral("<html><body>Alt</body></html>");
    ASSERT_TRUE(storeTemplateRec(rec));
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_NO_FATAL_FAILURE(startAsAdmin());
    const FolderDigest before = digest();
    shown.answerWithEscape = true;

    TContentForm* content = form()->findChild<TContentForm*>();
    ASSERT_NE(content, nullptr);
    int questions = 0;
    bool stayedOpen = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, form(), [&] {
        TWindowFrame* window = content->topWindowFrame();
        if (!window || !window->waiting()) return;
        poll.stop();
        auto* editor = window->findChild<THtmlEditorFrame*>();
        ASSERT_NE(editor, nullptr);
        editor->NameEd->setText(QStringLiteral("Ausgabe neu"));
        // Escape in the name field, then on a button of the editor, then the close box: each
        // asks "Save changes?", whose Escape keeps the editor open with the change.
        const size_t asked = shown.requests.size();
        QTest::keyClick(editor->NameEd, Qt::Key_Escape);
        editor->PlaceholdersBtn->setFocus();
        QTest::keyClick(editor->PlaceholdersBtn, Qt::Key_Escape);
        window->closeWith(kResultClosed);
        questions = int(shown.requests.size() - asked);
        stayedOpen = window->waiting() && editor->NameEd->text() == QStringLiteral("Ausgabe neu");
        // Closed for good: No throws the change away.
        shown.answerWithEscape = false;
        shown.queueAnswer(platform::mrNo);
        QTest::keyClick(editor->NameEd, Qt::Key_Escape);
    });
    poll.start();
    TPrintOrder order;
    const int result = showHtmlEditor(content, rec.id, order, QStringLiteral("Ausgabe"));
    EXPECT_NE(result, kResultOk);
    EXPECT_EQ(questions, 3);
    EXPECT_TRUE(stayedOpen);
    for (const platform::MessageRequest& r : shown.requests) {
        EXPECT_EQ(platform::buttonResults(r), (QList<int>{platform::mrYes, platform::mrNo, platform::mrCancel}));
        EXPECT_EQ(r.escapeResult, platform::mrCancel);
    }
    const FolderDigest after = digest();
    EXPECT_EQ(after, before) << folderDigestDifference(before, after).toStdString();
}

} // namespace
} // namespace clavora::test
