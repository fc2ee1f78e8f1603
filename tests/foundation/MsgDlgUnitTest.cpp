/*
 * Runs message, question and input dialogs without a window. A dialog function builds a
 * MessageRequest, the recording presenter stores it and hands back the answer queued before the
 * call, and the test compares both the stored request and the returned value. So the order in a
 * test is queue, call, then look at the last request. The active language, the zoom factor and the
 * date format are process-wide state, which the fixture and scope guards set up and put back
 * around the tests.
 */
#include "support/TestPaths.h"
#include "foundation/DateHintUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "platform/Presenter.h"
#include "support/doubles/RecordingPresenter.h"

#include <QObject>
#include <functional>
#include <gtest/gtest.h>

using namespace clavora;
using namespace clavora::platform;

namespace {

// Dialogs against the program's own language file, answered by a recording presenter.
class MsgDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Language texts are process-wide, so the setup begins with a reset instead of relying on
        // what an earlier test left behind.
        ResetGlobalLngEnv();
        SetUserLanguage(kLangGerman, 1);
        // A fatal check here keeps the test body from running. Without the language file the
        // caption comparisons would fail one after another and hide the real cause.
        ASSERT_NE(LoadLngFile(GlobalLngEnv(),
                              ::clavora::test::sourceRootDir() + QStringLiteral("/System/Languages/Clavora.lng")),
                  nullptr);
        GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
    }
    void TearDown() override {
        // One test raises the zoom to 1.5. Putting it back here rather than in that test also
        // works when the test stops early.
        MsgDlgUnit::SetZoomFactorX(1.0);
        ResetGlobalLngEnv();
        ReadUserLanguage();
    }
    void english() { GlobalLngEnv()->setLanguage(kLangEnglish, kLangEnglish); }
    // Needs at least one recorded request, since back() on an empty list is undefined. The
    // reference points into the recorder's list, so fetch it again after another dialog has been
    // shown.
    const MessageRequest& last() const { return rec.requests.back(); }
    // Gives the captions in request order, so one list comparison checks their number, order and
    // wording.
    static QStringList captions(const MessageRequest& r) {
        QStringList out;
        for (const DialogButton& b : r.buttons) out << b.caption;
        return out;
    }
    // The matching list of result codes. It checks which answer a button stands for, independent
    // of the language.
    static QList<int> results(const MessageRequest& r) {
        QList<int> out;
        for (const DialogButton& b : r.buttons) out << b.result;
        return out;
    }

    // Must be declared before usePresenter: members are destroyed in reverse order, so the guard
    // lets go of the recorder while it still exists.
    RecordingPresenter rec;
    ScopedPresenter usePresenter{rec};
};

// Calls each of the eight dialog functions in both languages, 16 calls in total, and compares
// type, caption, buttons and the answer for an unattended run.
TEST_F(MsgDlgTest, StandardDialogsAreTranslated) {
    struct Case {
        std::function<int(const QString&)> show;
        DialogType type;
        QStringList german, english; // caption, then the buttons
        QList<int> buttons;
        // The answer taken when nobody is there to choose. In each row it equals the result of the
        // last button.
        int unattended;
    } cases[] = {
        {MsgInfo, DialogType::Information, {"Informationen", "OK"}, {"Information", "OK"}, {mrOk}, mrOk},
        {MsgWarning, DialogType::Warning, {"Warnung", "OK"}, {"Warning", "OK"}, {mrOk}, mrOk},
        {MsgError, DialogType::Error, {"Fehler", "OK"}, {"Error", "OK"}, {mrOk}, mrOk},
        {AskYesNo,
         DialogType::Confirmation,
         {QString::fromUtf8("Best\xC3\xA4tigung"), "Ja", "Nein"},
         {"Confirmation", "Yes", "No"},
         {mrYes, mrNo},
         mrNo},
        {AskYesNoCancel,
         DialogType::Confirmation,
         {QString::fromUtf8("Best\xC3\xA4tigung"), "Ja", "Nein", "Abbrechen"},
         {"Confirmation", "Yes", "No", "Cancel"},
         {mrYes, mrNo, mrCancel},
         mrCancel},
        {AskYesCancel,
         DialogType::Confirmation,
         {QString::fromUtf8("Best\xC3\xA4tigung"), "Ja", "Abbrechen"},
         {"Confirmation", "Yes", "Cancel"},
         {mrYes, mrCancel},
         mrCancel},
        {AskOkCancel,
         DialogType::Confirmation,
         {QString::fromUtf8("Best\xC3\xA4tigung"), "OK", "Abbrechen"},
         {"Confirmation", "OK", "Cancel"},
         {mrOk, mrCancel},
         mrCancel},
        {MsgErrorYesCancel,
         DialogType::Error,
         {"Fehler", "Ja", "Abbrechen"},
         {"Error", "Yes", "Cancel"},
         {mrYes, mrCancel},
         mrCancel},
    };
    for (const Case& c : cases) {
        for (bool inEnglish : {false, true}) {
            // Switching just before the call is enough, because a dialog looks up its caption and
            // button texts when it is shown.
            GlobalLngEnv()->setLanguage(inEnglish ? kLangEnglish : kLangGerman, kLangEnglish);
            // The answer has to be waiting before the call, since the dialog function returns it
            // at once.
            rec.queueAnswer(c.buttons.last());
            EXPECT_EQ(c.show(QStringLiteral("Nachricht")), c.buttons.last());
            const MessageRequest& r = last();
            const QStringList& expected = inEnglish ? c.english : c.german;
            EXPECT_EQ(r.type, c.type);
            EXPECT_EQ(r.message, QStringLiteral("Nachricht"));
            EXPECT_EQ(r.caption, expected.first());
            // mid(1) drops the caption: for AskYesNo in German it leaves "Ja" and "Nein".
            EXPECT_EQ(captions(r), expected.mid(1));
            EXPECT_EQ(results(r), c.buttons);
            EXPECT_EQ(defaultAnswer(r).result, c.unattended) << expected.first().toStdString();
            // Escape gives the answer that changes nothing, as an unattended run does.
            EXPECT_EQ(r.escapeResult, c.unattended);
        }
    }
    // A Yes/No whose answers both act: Escape gives neither; an unattended run takes No.
    AskYesNoBothActing(QStringLiteral("Nachricht"));
    EXPECT_EQ(results(last()), (QList<int>{mrYes, mrNo}));
    // mrNone lets the caller tell a dismissed question from a real No, which matters when No also
    // does something.
    EXPECT_EQ(last().escapeResult, mrNone);
    EXPECT_EQ(defaultAnswer(last()).result, mrNo);
    // No answer is queued here, and the call still returns mrCancel. The loop ended in English, so
    // the second caption is "Cancel" and not "Abbrechen".
    EXPECT_EQ(ShowTranslatedDialog(QStringLiteral("x"), DialogType::Warning, mbRetry | mbCancel), mrCancel);
    EXPECT_EQ(captions(last()), (QStringList{"Retry", "Cancel"})); // Retry keeps the toolkit's caption
}

// The expected widths fit 20 units for each character beyond eight: 8 characters give 0, 9 give 20
// and 11 give 60. Characters are counted, not UTF-8 bytes; the last row has 12 bytes and would
// otherwise give 80.
TEST_F(MsgDlgTest, ButtonsWidenForLongCaptions) {
    struct Case {
        const char* caption;
        int extra;
    } cases[] = {{"", 0}, {"Abbrechen", 20}, {"12345678", 0}, {"Alle \xC3\xA4ndern", 60}};
    for (const Case& c : cases)
        EXPECT_EQ(MsgDlgUnit::ButtonExtraWidth(QString::fromUtf8(c.caption)), c.extra);

    AskYesCancel(QStringLiteral("?"));
    EXPECT_EQ(last().buttons[0].extraWidth, 0);  // "Ja"
    EXPECT_EQ(last().buttons[1].extraWidth, 20); // "Abbrechen"
    // The empty third caption and the missing Cancel leave two buttons, so indexes 0 and 1 are the
    // caller's own captions.
    AskThreeWay(QStringLiteral("?"), QString::fromUtf8("Alle \xC3\xA4ndern"), QStringLiteral("Nur diese"),
                QString(), false);
    EXPECT_EQ(last().buttons[0].extraWidth, 60);
    // "Nur diese" has nine characters with its space, hence one step of 20.
    EXPECT_EQ(last().buttons[1].extraWidth, 20);
}

// The three captions are tied to fixed results: mrYes returns 1, mrNo 2 and mrRetry 3, while
// Cancel or closing returns 0. An empty caption drops its button without renumbering the rest, so
// "Eins", "", "Drei" still gives the third one mrRetry.
TEST_F(MsgDlgTest, AskThreeWay) {
    struct Case {
        const char *c1, *c2, *c3;
        bool withCancel;
        // The result code the presenter hands back; mrNone stands for a dialog closed without a
        // button.
        int answer;
        QList<int> buttons;
        int expected;
    } cases[] = {
        {"Eins", "Zwei", "Drei", false, mrRetry, {mrYes, mrNo, mrRetry}, 3},
        {"Eins", "Zwei", "Drei", false, mrYes, {mrYes, mrNo, mrRetry}, 1},
        {"Eins", "Zwei", "", true, mrNo, {mrYes, mrNo, mrCancel}, 2},
        {"Eins", "", "Drei", true, mrCancel, {mrYes, mrRetry, mrCancel}, 0},
        {"", "", "", true, mrCancel, {mrCancel}, 0},
        {"Eins", "Zwei", "Drei", true, mrNone, {mrYes, mrNo, mrRetry, mrCancel}, 0}, // closed
    };
    for (const Case& c : cases) {
        rec.queueAnswer(c.answer);
        EXPECT_EQ(AskThreeWay(QStringLiteral("Frage"), c.c1, c.c2, c.c3, c.withCancel), c.expected);
        const MessageRequest& r = last();
        EXPECT_EQ(results(r), c.buttons);
        EXPECT_EQ(r.type, DialogType::Confirmation);
        EXPECT_EQ(r.caption, QString::fromUtf8("Best\xC3\xA4tigung"));
        for (const DialogButton& b : r.buttons) {
            // The expected caption is picked by result code and not by position, so the check
            // still holds when an empty caption has removed a button. The German cancel text of
            // this dialog is "Abbruch", where the standard dialogs use "Abbrechen".
            const char* expected = b.result == mrYes     ? c.c1
                                   : b.result == mrNo    ? c.c2
                                   : b.result == mrRetry ? c.c3
                                                         : "Abbruch";
            EXPECT_EQ(b.caption, QString::fromUtf8(expected));
        }
    }
    // Makes sure that no answer from the table is left for the next dialog to take.
    rec.answers.clear();
    english();
    AskThreeWay(QStringLiteral("Frage"), QString(), QString(), QString(), true);
    EXPECT_EQ(captions(last()), QStringList{QStringLiteral("Cancel")});

    // Nothing to choose: nothing shown.
    const size_t shown = rec.requests.size();
    EXPECT_EQ(AskThreeWay(QStringLiteral("Frage"), QString(), QString(), QString(), false), 0);
    // The count has to be compared, because last() would still return the previous dialog's
    // request.
    EXPECT_EQ(rec.requests.size(), shown);
}

// Task dialogs use the same numbering as AskThreeWay, but the request is marked as a task dialog,
// carries an owner and has a caption with a leading space. That caption is " Confirm" even while
// German is active.
TEST_F(MsgDlgTest, TaskDialogs) {
    QObject owner;
    rec.queueAnswer(mrNo);
    EXPECT_EQ(AskWithTaskDialog(&owner, QStringLiteral("Text"), QStringLiteral("A"), QStringLiteral("B"),
                                QStringLiteral("C"), false),
              2);
    const MessageRequest& r = last();
    EXPECT_TRUE(r.taskDialog);
    EXPECT_EQ(r.owner.data(), &owner);
    EXPECT_EQ(r.caption, QStringLiteral(" Confirm"));
    EXPECT_EQ(r.message, QStringLiteral("Text"));
    EXPECT_EQ(captions(r), (QStringList{"A", "B", "C"}));
    // Three answers without Cancel: Escape must not pick one of them for the user.
    EXPECT_EQ(r.escapeResult, mrNone);

    // One answer without Cancel is a plain notice and gets " Info"; a Cancel button or a second
    // answer turns it into " Confirm". In the third row mrRetry returns 3 although no third
    // caption is given, as the number follows from the result code alone.
    struct Case {
        const char *c1, *c2;
        bool withCancel;
        const char* caption;
        int answer, expected;
    } cases[] = {
        {"A", "", false, " Info", mrYes, 1},
        {"A", "", true, " Confirm", mrCancel, 0},
        {"A", "B", false, " Confirm", mrRetry, 3},
        {"A", "", true, " Confirm", mrNone, 0},
    };
    for (const Case& c : cases) {
        rec.queueAnswer(c.answer);
        EXPECT_EQ(AskWithTaskDialog(nullptr, QStringLiteral("T"), c.c1, c.c2, QString(), c.withCancel),
                  c.expected);
        EXPECT_EQ(last().caption, QString::fromUtf8(c.caption));
        // Cancel where there is one; a box with one answer (a message) closes with it; two
        // answers of the caller's own: neither.
        EXPECT_EQ(last().escapeResult, c.withCancel ? mrCancel : (*c.c2 ? mrNone : mrYes));
        EXPECT_EQ(last().owner.data(), nullptr);
    }
    // With no captions and no Cancel there is nothing to choose, and the answer is 0 as for a
    // cancelled dialog.
    EXPECT_EQ(AskWithTaskDialog(nullptr, QStringLiteral("T"), QString(), QString(), QString(), false), 0);

    english();
    rec.queueAnswer(mrYes);
    // The single OK counts as the first answer, so mrYes comes back as 1.
    EXPECT_EQ(TaskDialogInfo(&owner, QStringLiteral("Fertig")), 1);
    EXPECT_EQ(last().caption, QStringLiteral(" Info"));
    EXPECT_EQ(captions(last()), QStringList{QStringLiteral("OK")});
    TaskDialogInfoById(nullptr, 98);
    EXPECT_EQ(last().message, GetLngTextCr(98));
}

TEST_F(MsgDlgTest, InputTextDialog) {
    QString text = QStringLiteral("alt");
    // The third argument is what the user would have typed. Cancel must discard it, so text keeps
    // "alt".
    rec.queueAnswer(mrCancel, false, QStringLiteral("neu"));
    EXPECT_FALSE(InputTextDialog(QStringLiteral("Name?"), text, true));
    EXPECT_EQ(text, QStringLiteral("alt"));
    const MessageRequest& r = last();
    EXPECT_EQ(r.message, QStringLiteral("Name?\r\r\r"));
    EXPECT_EQ(r.caption, QStringLiteral("Eingabe"));
    EXPECT_EQ(results(r), (QList<int>{mrOk, mrCancel}));
    EXPECT_TRUE(r.hasInput);
    EXPECT_TRUE(r.inputEditable);
    EXPECT_EQ(r.inputText, QStringLiteral("alt"));
    EXPECT_EQ(r.minWidth, 500);
    EXPECT_EQ(r.inputWidth, 380);

    rec.queueAnswer(mrOk, false, QStringLiteral("neu"));
    EXPECT_TRUE(InputTextDialog(QStringLiteral("Name?"), text, true));
    EXPECT_EQ(text, QStringLiteral("neu"));

    english();
    // The factor applies to dialogs shown from now on: the minimum width grows from 500 to 750 and
    // the input field from 380 to 570.
    MsgDlgUnit::SetZoomFactorX(1.5);
    rec.queueAnswer(mrOk, false, QStringLiteral("changed"));
    EXPECT_TRUE(ShowTextForCopy(QStringLiteral("Copy:"), QStringLiteral("value")));
    EXPECT_EQ(last().caption, QStringLiteral("Information"));
    EXPECT_EQ(results(last()), QList<int>{mrOk});
    EXPECT_FALSE(last().inputEditable);
    EXPECT_EQ(last().inputText, QStringLiteral("value"));
    EXPECT_EQ(last().minWidth, 750);
    EXPECT_EQ(last().inputWidth, 570);
    rec.queueAnswer(mrOk, false, QStringLiteral("changed"));
    // With editing off, OK still returns true but the typed text is ignored, and the caption
    // changes from the input title to the information title.
    EXPECT_TRUE(InputTextDialog(QStringLiteral("Read:"), text, false));
    EXPECT_EQ(text, QStringLiteral("neu")); // read-only: kept
    EXPECT_EQ(last().caption, QStringLiteral("Information"));
}

// The return value is the state of the check box, not the button: both calls are answered with
// mrOk, and only the first, with the box ticked, returns true.
TEST_F(MsgDlgTest, MessageTheUserCanSilence) {
    const QString fifty(50, QLatin1Char('x'));
    rec.queueAnswer(mrOk, true);
    EXPECT_TRUE(MsgInfoDontShowAgain(fifty));
    EXPECT_EQ(last().message, fifty + QStringLiteral("\r\r\r"));
    EXPECT_EQ(last().checkBoxText, QStringLiteral("Diese Meldung nicht mehr anzeigen"));
    EXPECT_EQ(last().checkBoxLeft, 56);
    EXPECT_EQ(last().checkBoxTop, 64);
    EXPECT_EQ(last().checkBoxWidth, 240);
    EXPECT_EQ(last().caption, QStringLiteral("Informationen"));

    english();
    rec.queueAnswer(mrOk, false);
    EXPECT_FALSE(MsgInfoDontShowAgain(QStringLiteral("Hallo")));
    // Short messages are filled with spaces up to 40 characters: "Hallo" has 5, so 35 follow. The
    // 50 characters above went out without padding.
    EXPECT_EQ(last().message,
              QStringLiteral("Hallo") + QString(35, QLatin1Char(' ')) + QStringLiteral("\r\r\r"));
    EXPECT_EQ(last().checkBoxText, QStringLiteral("Do not show this message again"));
    EXPECT_EQ(captions(last()), QStringList{QStringLiteral("OK")});
}

TEST_F(MsgDlgTest, FileNotFoundAndPhrasesById) {
    MsgFileNotFound(QStringLiteral("/daten/a.ada"));
    EXPECT_EQ(last().message, QStringLiteral("Datei nicht gefunden:\r/daten/a.ada"));
    EXPECT_EQ(last().type, DialogType::Error);
    english();
    MsgFileNotFound(QStringLiteral("/daten/a.ada"));
    EXPECT_EQ(last().message, QStringLiteral("File not found:\r/daten/a.ada"));

    // The number selects the phrase in the active language and the function selects the type: 98
    // is shown as information, 100 as an error.
    MsgInfoById(98);
    EXPECT_EQ(last().type, DialogType::Information);
    EXPECT_EQ(last().message, QStringLiteral("The database is not available or is write-protected."));
    MsgErrorById(100);
    EXPECT_EQ(last().type, DialogType::Error);
    EXPECT_TRUE(last().message.startsWith(QStringLiteral("The tour shows sample data held in memory only")));

    EXPECT_EQ(MsgDlgUnit::GetText(10), QStringLiteral("Do not show this message again"));
    // A number without a phrase gives an empty string instead of an error.
    EXPECT_EQ(MsgDlgUnit::GetText(11), QString());
}

// A refused date says in which order dates are read (the desktop's, whatever the language), with
// examples that are taken in that order, in German and in English.
TEST_F(MsgDlgTest, AnUnreadableDateSaysTheOrderWithExamplesThatAreTaken) {
    // The examples are for 14 March 2026. Day 14 cannot be a month, so an example written in the
    // wrong order would be refused and not silently read as another date. Year first has a single
    // example because its own form is already the ISO form.
    const struct Case {
        const char* format;
        QStringList examples;
        const char* german;
        const char* english;
    } cases[] = {
        {"dd.MM.yyyy", {"14.03.2026", "2026-03-14"}, "mit dem Tag zuerst", "day first"},
        {"M/d/yy", {"03/14/2026", "2026-03-14"}, "mit dem Monat zuerst", "month first"},
        {"yyyy-MM-dd", {"2026-03-14"}, "mit dem Jahr zuerst", "year first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // Lives for one pass of the loop, so each format is undone before the next one is set.
        ScopedDateFormat format{QString::fromLatin1(c.format)};
        for (const bool inEnglish : {false, true}) {
            GlobalLngEnv()->setLanguage(inEnglish ? kLangEnglish : kLangGerman, kLangEnglish);
            const QString text = unreadableDateText();
            EXPECT_TRUE(text.startsWith(GetLngTextCr(230) + u'\r')) << text.toStdString();
            EXPECT_TRUE(text.contains(QString::fromUtf8(inEnglish ? c.english : c.german))) << text.toStdString();
            for (const QString& example : c.examples) {
                EXPECT_TRUE(text.contains(example)) << text.toStdString();
                // Feeds the example back to the parser, requiring a full date, so the help text
                // cannot drift away from what is accepted.
                EXPECT_EQ(ParseDateText(example, true, false), MakePackedDate(2026, 3, 14)) << example.toStdString();
            }
        }
    }
}

} // namespace
