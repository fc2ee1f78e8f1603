/*
 * Checks how result codes become texts, how a result record joins its parts with carriage returns,
 * and how messages reach the presenter or an error list. RecordingPresenter takes the place of the
 * screen while ScopedPresenter is alive, so the tests can read what was shown.
 */
#include "foundation/ErrorUnit.h"
#include "platform/Presenter.h"
#include "support/doubles/RecordingPresenter.h"

#include <gtest/gtest.h>

using namespace clavora;

TEST(ErrorUnit, CodeTextsAndRanges) {
    EXPECT_EQ(ResultText(rNoErr), "No error");
    EXPECT_EQ(ResultText(rOk), "Ok");
    EXPECT_EQ(ResultText(rErr_seeOther), "Error");
    EXPECT_EQ(ResultText(rFileTimeUnchanged), "File time unchanged");
    EXPECT_EQ(ResultText(rInvalidStyle), "Invalid style");
    EXPECT_EQ(static_cast<int>(rCannotCreateFolder), 56);
    EXPECT_TRUE(isOk(rOk_NotChanged));
    EXPECT_TRUE(isErr(rErr));
    EXPECT_EQ(ResultTextWithDetail(rFileNotFound, "x"), "File not found\rx");
}

TEST(ErrorUnit, ResultRecTextJoinsNonEmptyParts) {
    TResultRec rec;
    rec.Detail = "kept";
    rec.Code = rFileReadErr;
    InitResultRec(rec);
    EXPECT_EQ(rec.Code, rOk);
    EXPECT_EQ(rec.Detail, "kept"); // texts survive initialisation
    rec.Detail.clear();
    EXPECT_EQ(ResultRecText(rec), "Ok");
    rec.FunctionName = "TFileSections.loadSelf()";
    rec.Code = rFileReadErr;
    rec.FileName = "/tmp/x";
    EXPECT_EQ(ResultRecText(rec), "TFileSections.loadSelf()\rFile read error\r/tmp/x");
}

TEST(ErrorUnit, ShowResultRecShowsEveryTime) {
    platform::RecordingPresenter p;
    platform::ScopedPresenter sp(p);
    TResultRec rec;
    // A record already marked as shown is still presented; the flag does not suppress a message.
    rec.Shown = true;
    ShowResultRec(rec, "Head");
    ShowResultRec(rec);
    ASSERT_EQ(p.shown.size(), 2);
    EXPECT_EQ(p.shown[0], "Head\rOk");
    EXPECT_TRUE(rec.Shown);
}

TEST(ErrorUnit, ErrorListLinesAndLookup) {
    TErrorList list;
    TError* e = list.addError(rFileNotFound, QString());
    EXPECT_EQ(list.lines().at(0), "File not found");
    // The line falls back to the text of the code, but the entry itself keeps its empty text.
    EXPECT_TRUE(e->Text.isEmpty());
    list.addError(rErr, "b");
    TError* third = list.addError(rErr, "c");
    // The largest int asks for the last entry, here index 2 of 3; an empty list gives null for it.
    EXPECT_EQ(list.getError(2147483647), third);
    EXPECT_EQ(list.getError(3), nullptr);
    EXPECT_EQ(list.getError(-1), nullptr);
    TErrorList empty;
    EXPECT_EQ(empty.getError(2147483647), nullptr);

    platform::RecordingPresenter p;
    platform::ScopedPresenter sp(p);
    // With no list to add to, the message is presented at once and null comes back.
    EXPECT_EQ(addError(nullptr, rFileNotFound, "f"), nullptr);
    EXPECT_EQ(p.shown.value(0), "File not found\rf");
}
