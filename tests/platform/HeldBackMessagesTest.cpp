#include "platform/HeldBackMessages.h"
#include "support/doubles/RecordingPresenter.h"

#include <gtest/gtest.h>

#include <optional>

using namespace clavora::platform;

namespace {

MessageRequest box(const QString& text, QList<int> results) {
    MessageRequest r;
    r.message = text;
    for (const int result : results) r.buttons.append(DialogButton{result, QString(), 0});
    return r;
}

} // namespace

// Inside nested scopes a plain message and a box with one button wait, answered by default;
// a question is asked at once. When the outer scope ends the kept ones come in their order,
// through the presenter of that moment.
TEST(HeldBackMessages, KeepBoxesToCloseUntilTheLastScopeEndsAndAskQuestionsAtOnce) {
    RecordingPresenter first;
    RecordingPresenter later;
    Presenter* previous = setPresenter(&first);
    {
        std::optional<HeldBackMessages> outer;
        outer.emplace();
        presenter().plainMessage(QStringLiteral("one"));
        {
            HeldBackMessages inner;
            EXPECT_EQ(presenter().showMessage(box(QStringLiteral("two"), {mrOk})).result, mrOk);
            first.queueAnswer(mrNo);
            EXPECT_EQ(presenter().showMessage(box(QStringLiteral("asked"), {mrYes, mrNo})).result, mrNo);
            MessageRequest checked = box(QStringLiteral("with a check box"), {mrOk});
            checked.checkBoxText = QStringLiteral("again?");
            (void)presenter().showMessage(checked);
        }
        EXPECT_EQ(first.shown, (QStringList{QStringLiteral("asked"), QStringLiteral("with a check box")}))
            << "the inner end keeps them for the outer scope";
        presenter().plainMessage(QStringLiteral("three"));
        (void)setPresenter(&later);
        outer.reset();
    }
    EXPECT_EQ(later.shown,
              (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
    ASSERT_EQ(later.requests.size(), 1u);
    EXPECT_EQ(later.requests.front().message, QStringLiteral("two"));
    later.shown.clear();
    presenter().plainMessage(QStringLiteral("after"));
    EXPECT_EQ(later.shown, QStringList{QStringLiteral("after")}) << "no scope: shown at once";
    (void)setPresenter(previous);
}
