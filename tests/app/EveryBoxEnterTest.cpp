// Enter in every kind of box and dialog of the program, in the real main window: Enter presses
// the button that has the focus (reached with Tab, as a user does), and the default button only
// where no button has the focus. The kinds: the message boxes of every asking function, the
// program's own modal window frames (the print dialog among them), and every form window; a
// form window class in the sources that is missing from the table fails it.
#include "admin/AdminHooksInstallUnit.h"
#include "app/EveryFormWindow.h"
#include "app/RunThroughFixture.h"
#include "cards/FrameDoors2Unit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/NotRecommendedUnit.h"
#include "handover/BarcodeFormUnit.h"
#include "handover/DoubleLockFormUnit.h"
#include "handover/FrameKeysUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/PrintSettingsUnit.h"
#include "shell/WidgetPresenter.h"
#include "support/LngFormTestSupport.h"

#include <QListWidget>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace clavora::test {
namespace {

using platform::mrCancel;
using platform::mrNo;
using platform::mrNone;
using platform::mrOk;
using platform::mrRetry;
using platform::mrYes;

// The focus as the window has it (the offscreen platform activates no window).
QWidget* focusOf(QWidget* window) {
    QWidget* f = window->focusWidget();
    return f ? f : window;
}

void pressEnter(QWidget* window) {
    QTest::keyClick(focusOf(window), Qt::Key_Return);
}

// The answers 1, 2, 3 and 0 of the three-way questions as their buttons' modal results.
int threeWay(int answer) {
    switch (answer) {
    case 1: return mrYes;
    case 2: return mrNo;
    case 3: return mrRetry;
    default: return mrCancel;
    }
}

class EveryBoxEnter : public AdminRunThroughFixture {
protected:
    void registerPages() override {
        RunThroughFixture::registerPages();
        registerKeysPage();
    }
    // Runs act once the content form's top window frame waits for its user.
    void whenFrameWaits(std::function<void(TWindowFrame*)> act) {
        auto* poll = new QTimer(form());
        poll->setInterval(5);
        TContentForm* content = form()->findChild<TContentForm*>();
        QObject::connect(poll, &QTimer::timeout, poll, [poll, act, content] {
            TWindowFrame* w = content ? content->topWindowFrame() : nullptr;
            if (!w || !w->waiting()) return;
            poll->stop();
            poll->deleteLater();
            act(w);
        });
        poll->start();
    }
    TContentForm* contentForm() const { return form()->findChild<TContentForm*>(); }

    ScopedPgmParams params{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
};

// A box of one of the asking functions: its answer as a modal result, its buttons' results in
// their order, and what Enter answers as it opens (mrNone: it stays open).
struct Box {
    const char* kind;
    std::function<int()> show;
    QList<int> buttons;
    int enterAsOpened;
};

const QString kText = QStringLiteral("Wirklich?");

const Box kBoxes[] = {
    {"information", [] { return MsgInfo(kText); }, {mrOk}, mrOk},
    {"error", [] { return MsgError(kText); }, {mrOk}, mrOk},
    {"yes/no", [] { return AskYesNo(kText); }, {mrYes, mrNo}, mrYes},
    {"yes/no, No the default", [] { return AskYesNoDefaultNo(kText); }, {mrYes, mrNo}, mrNo},
    {"yes/no/cancel", [] { return AskYesNoCancel(kText); }, {mrYes, mrNo, mrCancel}, mrYes},
    {"yes/no, both acting", [] { return AskYesNoBothActing(kText); }, {mrYes, mrNo}, mrYes},
    {"yes/cancel", [] { return AskYesCancel(kText); }, {mrYes, mrCancel}, mrYes},
    {"yes/cancel, Cancel the default",
     [] { return AskYesCancelDefaultCancel(kText); },
     {mrYes, mrCancel},
     mrCancel},
    {"OK/cancel", [] { return AskOkCancel(kText); }, {mrOk, mrCancel}, mrOk},
    {"OK/cancel, Cancel the default",
     [] { return AskOkCancelDefaultCancel(kText); },
     {mrOk, mrCancel},
     mrCancel},
    {"error yes/cancel", [] { return MsgErrorYesCancel(kText); }, {mrYes, mrCancel}, mrYes},
    {"not recommended", [] { return AskNotRecommended(kText); }, {mrCancel, mrYes}, mrCancel},
    {"three own answers with cancel",
     [] {
         return threeWay(AskThreeWay(kText, QStringLiteral("Alle"), QStringLiteral("Diese"),
                                     QStringLiteral("Keine"), true));
     },
     {mrYes, mrNo, mrRetry, mrCancel},
     mrYes},
    {"three own answers, Cancel the default",
     [] {
         return threeWay(
             AskThreeWayDefaultCancel(kText, QStringLiteral("Trotzdem ausgeben"), QString(), QString()));
     },
     {mrYes, mrCancel},
     mrCancel},
    {"two own answers",
     [] {
         return threeWay(
             AskThreeWay(kText, QStringLiteral("Alle"), QStringLiteral("Diese"), QString(), false));
     },
     {mrYes, mrNo},
     mrYes},
    {"task dialog",
     [] {
         return threeWay(AskWithTaskDialog(nullptr, kText, QStringLiteral("Behalten"),
                                           QStringLiteral("L\u00F6schen"), QString(), false));
     },
     {mrYes, mrNo},
     mrYes},
    {"translated yes/no/cancel",
     [] { return ShowTranslatedDialog(kText, DialogType::Confirmation, mbYes | mbNo | mbCancel); },
     {mrYes, mrNo, mrCancel},
     mrYes},
    {"input",
     [] {
         QString text = QStringLiteral("alt");
         return InputTextDialog(kText, text, true) ? int(mrOk) : int(mrCancel);
     },
     {mrOk, mrCancel},
     mrOk},
    {"message to read", [] { return MsgErrorToRead(kText); }, {mrOk}, mrNone},
};

TEST_F(EveryBoxEnter, EnterPressesTheFocusedButtonAndElseTheDefault) {
    const int64_t key = item(rcKey, {{"n", "HS 1"}});
    const int64_t cylinder = item(rcCylinder, {{"n", "Z 1"}});
    ASSERT_NO_FATAL_FAILURE(startAsAdmin());
    WidgetPresenter widgets;

    // ----- the message boxes: Tab to each button, Enter; Enter as the box opens
    {
        platform::ScopedPresenter use(widgets);
        for (const Box& b : kBoxes) {
            for (qsizetype i = 0; i < b.buttons.size(); ++i) {
                SCOPED_TRACE(std::string(b.kind) + ", button " + std::to_string(i));
                bool reached = false;
                whenModal<TMessageDialog>([&](TMessageDialog* d) {
                    reached = tabTo(d, d->buttons().at(i));
                    pressEnter(d);
                    if (d->isVisible()) d->done(mrNone);
                });
                EXPECT_EQ(b.show(), b.buttons.at(i));
                EXPECT_TRUE(reached);
            }
            SCOPED_TRACE(std::string(b.kind) + ", Enter as it opens");
            bool stayed = false;
            whenModal<TMessageDialog>([&](TMessageDialog* d) {
                pressEnter(d);
                stayed = d->isVisible();
                // Read for a moment: Enter on its text answers it then.
                clock.advanceMs(kMessageReadingMs);
                if (stayed) pressEnter(d);
                if (d->isVisible()) d->done(mrNone);
            });
            const int answer = b.show();
            EXPECT_EQ(stayed, b.enterAsOpened == mrNone);
            EXPECT_EQ(answer, b.enterAsOpened == mrNone ? b.buttons.first() : b.enterAsOpened);
        }
    }

    // ----- the program's own window frame: OK the default, a field with the focus
    for (const int focused : {kResultOk, kResultCancel, 0}) {
        SCOPED_TRACE("window frame, focus on " + std::to_string(focused));
        TWindowFrame* window = contentForm()->newWindowFrame(true);
        auto* content = new TContentFrame;
        auto* field = new QLineEdit(content);
        (new QVBoxLayout(content))->addWidget(field);
        window->setContent(content, true);
        window->OkBtn->setDefault(true);
        whenFrameWaits([&](TWindowFrame* w) {
            if (focused == kResultOk) w->OkBtn->setFocus();
            if (focused == kResultCancel) w->CancelBtn->setFocus();
            pressEnter(w->window());
            if (w->waiting()) w->closeWith(kResultClosed);
        });
        EXPECT_EQ(window->showModal(field), focused == 0 ? kResultOk : focused);
        delete window;
    }

    // ----- the print dialog: Cancel with the focus, and the choices with it
    for (const bool onCancel : {true, false}) {
        SCOPED_TRACE(onCancel ? "print dialog, Cancel" : "print dialog, a choice");
        TPrintOrder order;
        order.transType = tmIssue;
        TPrintSelectFrame* frame = nullptr;
        QPointer<TWindowFrame> window = createPrintSelectWindow(contentForm(), order, false, &frame);
        ASSERT_NE(window.data(), nullptr);
        // Only the key is looked at here: no document is made.
        window->OnCloseQuery = nullptr;
        whenFrameWaits([&](TWindowFrame* w) {
            if (onCancel) {
                EXPECT_TRUE(tabTo(w->window(), w->CancelBtn));
            }
            pressEnter(w->window());
            if (w->waiting()) w->closeWith(kResultClosed);
        });
        EXPECT_EQ(window->showModal(frame->PdfRadio), onCancel ? kResultCancel : kResultOk);
        delete window.data();
    }

    // ----- every form window: each of its buttons with the focus takes Enter, no other does
    EveryFormWindow table(*form(), key, cylinder);
    std::set<QString> listed{QStringLiteral("TMessageDialog")};
    for (const FormWindow& f : table.forms()) {
        SCOPED_TRACE(f.name);
        listed.insert(QString::fromLatin1(f.name));
        std::unique_ptr<QDialog> d(f.make(form()));
        d->show();
        QList<QPushButton*> buttons;
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->isVisible() && b->isEnabled() && b->focusPolicy() != Qt::NoFocus && !b->menu()) buttons << b;
        // The buttons do nothing here: only which one Enter presses is looked at.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (QPushButton* b : buttons) {
            QObject::disconnect(b, &QAbstractButton::clicked, nullptr, nullptr);
            spies.push_back(std::make_unique<QSignalSpy>(b, &QAbstractButton::clicked));
        }
        for (qsizetype i = 0; i < buttons.size(); ++i) {
            buttons[i]->setFocus();
            pressEnter(d.get());
            for (qsizetype j = 0; j < buttons.size(); ++j)
                EXPECT_EQ(spies[size_t(j)]->count(), j == i ? 1 : 0)
                    << buttons[i]->objectName().toStdString() << " focused, " << buttons[j]->objectName().toStdString();
            for (auto& s : spies) s->clear();
        }
        d->hide();
    }
    // Every form window of the sources is in the table.
    const std::set<QString> declared = classesDerivedFrom(QStringLiteral("QDialog"));
    for (const QString& name : declared)
        EXPECT_TRUE(listed.count(name)) << name.toStdString() << " is not in the table";
    EXPECT_GE(declared.size(), table.forms().size());
}

// The questions the walk met, as a user answers them with Tab and Enter: the delete question
// of a door (German and English) keeps the door on No and deletes it on Yes; "Make keys (like
// the existing cylinders)" makes no key with Cancel; "This record only" with Cancel leaves the
// record and the marks.
TEST_F(EveryBoxEnter, TabAndEnterAnswerTheQuestionsOfTheCards) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    const int64_t doorS = item(rcDoor, {{"n", "Door S"}});
    const int64_t doorT = item(rcDoor, {{"n", "Door T"}});
    for (int i = 1; i <= 3; ++i)
        item(rcCylinder, {{"n", QByteArray("Z") + QByteArray::number(i)}, {"ks", "1"}, {"k603", QByteArray::number(100 + i)}});
    ASSERT_NO_FATAL_FAILURE(startAsAdmin());
    WidgetPresenter widgets;
    platform::ScopedPresenter use(widgets);
    // Answers the next box: Tab to the button of `result`, Enter; what the box said.
    const auto answerWith = [this](int result, QString* said) {
        whenModal<TMessageDialog>([result, said](TMessageDialog* d) {
            if (said) *said = d->findChild<QLabel*>(QStringLiteral("message"))->text();
            QPushButton* b = d->button(result);
            if (!b || !tabTo(d, b)) {
                d->done(mrNone);
                return;
            }
            pressEnter(d);
            if (d->isVisible()) d->done(mrNone);
        });
    };

    clickTab(pgDoors);
    auto* doors = card<TFrameDoors2>(pgDoors);
    ASSERT_NE(doors, nullptr);
    for (const auto& [lang, door] : {std::pair{kLangGerman, doorS}, std::pair{kLangEnglish, doorT}}) {
        SCOPED_TRACE(int(lang));
        ASSERT_NO_FATAL_FAILURE(chooseLanguage(lang));
        ASSERT_TRUE(doors->gotoItem(door));
        QString said;
        answerWith(mrNo, &said);
        doors->KillBtn->click();
        EXPECT_TRUE(said.contains(QString::fromUtf8(mainDB().getItemField(door, "n")))) << said.toStdString();
        EXPECT_TRUE(db().isItemActive(door)) << "No keeps the door";
        answerWith(mrYes, nullptr);
        doors->KillBtn->click();
        EXPECT_FALSE(db().isItemActive(door)) << "Yes deletes it";
    }
    ASSERT_NO_FATAL_FAILURE(chooseLanguage(kLangGerman));

    // Special functions: keys like the cylinders, Cancel reached with Tab.
    bool asked = false;
    whenModal<TSpecialDeleteForm>([&](TSpecialDeleteForm* f) {
        whenModal<TKsSelForm>([&](TKsSelForm* k) {
            k->Combo->setCurrentIndex(k->Combo->findData(QVariant::fromValue<qlonglong>(1)));
            k->OkBtn->setFocus();
            pressEnter(k);
            whenModal<TMessageDialog>([&](TMessageDialog* d) {
                asked = true;
                ASSERT_TRUE(tabTo(d, d->button(mrCancel)));
                pressEnter(d);
                if (d->isVisible()) d->done(mrNone);
            });
        });
        f->button(QStringLiteral("NewKeysBtn"))->click();
        f->reject();
    });
    form()->runMenuCommand(QStringLiteral("SpecialFunctions1"));
    EXPECT_TRUE(asked);
    EXPECT_EQ(db().countActiveItemsOfClass(rcKey), 0);

    // Two keys marked, Delete: "This record only" with Cancel deletes nothing and keeps both marks.
    const int64_t k1 = item(rcKey, {{"n", "Key 1"}});
    const int64_t k2 = item(rcKey, {{"n", "Key 2"}});
    ASSERT_EQ(db().saveDB(), rOk);
    clickTab(pgKeys);
    auto* keys = card<TFrameKeys>(pgKeys);
    ASSERT_NE(keys, nullptr);
    keys->refreshList();
    ASSERT_TRUE(keys->gotoItem(k1));
    keys->ListingFrame->ListBox->selectAll();
    ASSERT_EQ(keys->ListingFrame->markedCount(), 2);
    answerWith(mrCancel, nullptr);
    keys->KillBtn->click();
    EXPECT_TRUE(db().isItemActive(k1) && db().isItemActive(k2));
    EXPECT_EQ(keys->ListingFrame->markedCount(), 2);
}

} // namespace
} // namespace clavora::test
