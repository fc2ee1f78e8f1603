// The windows over the real main window on an 800 × 600 screen, in German and English, at the
// normal font and two steps larger: the locking plan, the stock list and the keys-and-holders
// list with its print dialog each stand whole on the screen (nothing cut or laid over another,
// the button row and the close button reachable), follow the user's zoom, and the list comes
// back from its print dialog at its own size.
#include "admin/KeysHoldersFrameUnit.h"
#include "app/RunThroughFixture.h"
#include "handover/KeyBoxUnit.h"
#include "import/ImportHooksInstallUnit.h"
#include "import/PlanUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/TableGridUnit.h"
#include "shell/ZoomUnit.h"
#include "support/LngFormTestSupport.h"
#include "support/LayoutFaults.h"

#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace clavora::test {
namespace {

struct TLook {
    uint8_t lang;
    int steps; // zoom steps above the normal font
};

class DialogLayoutRunThrough : public HandoverRunThroughFixture {
protected:
    void SetUp() override {
        HandoverRunThroughFixture::SetUp();
        installImportHooks();
        const int64_t person = item(rcPerson, {{"n", "Gr\xC3\xB6\xC3\x9F"
                                                     "er, J\xC3\xBCrgen"},
                                               {"Abt", "Verwaltung"}});
        for (int i = 1; i <= 6; ++i) {
            const int64_t key =
                item(rcKey, {{"n", "HS " + QByteArray::number(i)}, {"cnt", "1"}, {"total", "2"}});
            link(key, person);
            db().setItemField(key, "own",
                              "E" + QByteArray::number(static_cast<qlonglong>(person)) + "=1|2025-03-04");
            db().releaseCurrentItem();
        }
        ASSERT_NO_FATAL_FAILURE(startAsAdmin());
    }
    void TearDown() override {
        installImportHooks(nullptr);
        HandoverRunThroughFixture::TearDown();
    }
    // Each language and zoom step in turn on an 800 × 600 window, as a user sets them.
    void atEachLook(const std::function<void(const TLook&)>& check) {
        TEnglishProgram english;
        ASSERT_TRUE(english.loaded());
        for (const uint8_t lang : {kLangGerman, kLangEnglish})
            for (const int steps : {0, 2}) {
                SCOPED_TRACE(testing::Message()
                             << "language " << int(lang) << ", " << steps << " steps larger");
                form()->resize(800, 600);
                ASSERT_TRUE(form()->retextAll(lang));
                form()->runMenuCommand(QStringLiteral("FontNormalMenu"));
                for (int i = 0; i < steps; ++i) form()->runMenuCommand(QStringLiteral("FontBiggerMenu"));
                for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
                check({lang, steps});
            }
        form()->runMenuCommand(QStringLiteral("FontNormalMenu"));
    }
    // Runs the menu command; act runs once a window of type W stands visible (once).
    template <class W>
    bool whileShown(const char* command, const std::function<W*()>& find,
                    const std::function<void(W*)>& act) {
        bool seen = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            W* w = find();
            if (!w || !w->isVisible()) return;
            poll.stop();
            seen = true;
            act(w);
        });
        poll.start();
        form()->runMenuCommand(QString::fromLatin1(command));
        poll.stop();
        return seen;
    }
    // A window of its own: on the screen, with the zoom's font, every control whole and apart,
    // its close button whole inside it.
    void expectWholeOnTheScreen(QWidget* window, QPushButton* close) {
        EXPECT_TRUE(window->screen()->availableGeometry().contains(window->frameGeometry()))
            << windowFaults(window, window->screen()->availableGeometry().size()).join(u'\n').toStdString();
        EXPECT_EQ(window->font().pointSize(), getZoomFontSize(gZoomer().ZoomInfo));
        EXPECT_EQ(layoutFaults(window).join(u'\n').toStdString(), "");
        EXPECT_TRUE(window->rect().contains(QRect(close->mapTo(window, QPoint(0, 0)), close->size())));
    }
    TContentForm* contentForm() const { return form()->findChild<TContentForm*>(); }
};

TEST_F(DialogLayoutRunThrough, TheLockingPlanStandsWholeOnTheScreen) {
    atEachLook([&](const TLook&) {
        EXPECT_TRUE(whileShown<TPlanForm>(
            "Plan1", [] { return planForm(); },
            [&](TPlanForm* plan) {
                expectWholeOnTheScreen(plan, plan->EscBtn);
                plan->EscBtn->click();
            }));
    });
}

TEST_F(DialogLayoutRunThrough, TheStockListStandsWholeOnTheScreen) {
    atEachLook([&](const TLook&) {
        EXPECT_TRUE(whileShown<TKeyBoxForm>(
            "KeyBox1", [] { return ensureKeyBoxForm(); },
            [&](TKeyBoxForm* box) {
                expectWholeOnTheScreen(box, box->EscBtn);
                box->EscBtn->click();
            }));
    });
}

// The keys-and-holders list and its print dialog: both inside the window, every control whole;
// while the dialog stands the list behind keeps the user's zoom, and after Cancel the list
// stands as before, its button row inside the window.
TEST_F(DialogLayoutRunThrough, KeysAndHoldersAndItsPrintDialogStandWhole) {
    atEachLook([&](const TLook&) {
        const int zoom = getZoomFontSize(gZoomer().ZoomInfo);
        bool printed = false;
        EXPECT_TRUE(answerWindow<TKeysAndHoldersFrame>(
            [&] { form()->runMenuCommand(QStringLiteral("KeysAndHoldersMenu1")); },
            [&](TWindowFrame* list, TKeysAndHoldersFrame* frame) {
                const QRect before = list->geometry();
                EXPECT_TRUE(contentForm()->rect().contains(before));
                EXPECT_EQ(layoutFaults(frame).join(u'\n').toStdString(), "");
                EXPECT_TRUE(answerWindow<TPrintSelectFrame>(
                    [&] { frame->PrintBtn->click(); },
                    [&](TWindowFrame* dialog, TPrintSelectFrame* select) {
                        printed = true;
                        EXPECT_EQ(getZoomFontSize(gZoomer().ZoomInfo), zoom) << "the user's zoom kept";
                        EXPECT_EQ(frame->font().pointSize(), zoom) << "the list behind at the user's size";
                        EXPECT_EQ(select->font().pointSize(), zoom) << "the dialog at the user's size";
                        EXPECT_TRUE(contentForm()->rect().contains(dialog->geometry()));
                        EXPECT_EQ(layoutFaults(select).join(u'\n').toStdString(), "");
                        dialog->CancelBtn->click();
                    }));
                QCoreApplication::processEvents();
                EXPECT_EQ(list->geometry(), before) << "back at its own size";
                for (QPushButton* b : {frame->ExportBtn, frame->PrintBtn, frame->GotoKeyBtn, frame->EscBtn})
                    EXPECT_TRUE(list->rect().contains(QRect(b->mapTo(list, QPoint(0, 0)), b->size())))
                        << b->objectName().toStdString();
                frame->EscBtn->click();
            }));
        EXPECT_TRUE(printed);
    });
}

} // namespace
} // namespace clavora::test
