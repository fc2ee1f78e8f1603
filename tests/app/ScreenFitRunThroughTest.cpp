// The windows of the real main window on a small screen two zoom steps larger and on a screen
// scaled to 200 %: what does not fit scrolls under a tab row in sight, the windows of their own
// stand whole on the screen over the main window, every box and dialog keeps the user's zoom,
// and nothing is left drawn where it does not belong once a window closed.
#include "admin/KeysHoldersFrameUnit.h"
#include "admin/RelationsFormUnit.h"
#include "admin/TextContentFrameUnit.h"
#include "app/RunThroughFixture.h"
#include "app/WindowLooks.h"
#include "handover/BasketFormUnit.h"
#include "handover/KeyBoxUnit.h"
#include "import/ImportHooksInstallUnit.h"
#include "import/PlanUnit.h"
#include "output/OutputHooksInstallUnit.h"
#include "output/PrintSelectUnit.h"
#include "shell/ScrollingFormUnit.h"
#include "shell/SeekUnit.h"
#include "shell/ZoomUnit.h"
#include "support/LayoutFaults.h"
#include "support/LngFormTestSupport.h"

#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

namespace clavora::test {
namespace {

class ScreenFitRunThrough : public HandoverRunThroughFixture {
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
        ASSERT_TRUE(english.loaded());
    }
    void TearDown() override {
        if (form()) form()->runMenuCommand(QStringLiteral("FontNormalMenu"));
        installImportHooks(nullptr);
        installOutputHooks(nullptr);
        HandoverRunThroughFixture::TearDown();
    }
    static void settle() {
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    }
    // The window as a user with an 800 × 600 screen has it: the normal font of a larger screen
    // (10 pt) made two steps larger, in the language.
    void twoStepsLarger(uint8_t lang, QSize window = {800, 600}) {
        form()->showNormal();
        form()->resize(window);
        ASSERT_TRUE(form()->retextAll(lang));
        gZoomer().DefaultFontSize = 10;
        form()->runMenuCommand(QStringLiteral("FontNormalMenu"));
        for (int i = 0; i < 2; ++i) form()->runMenuCommand(QStringLiteral("FontBiggerMenu"));
        settle();
        ASSERT_EQ(getZoomFontSize(gZoomer().ZoomInfo), 14);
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
    // A window of its own: within the screen's room, with the zoom's font, every control whole
    // and apart, its close button whole inside it; over the main window.
    void expectWholeOnTheScreen(QWidget* window, QPushButton* close) {
        const QRect screen = window->screen()->availableGeometry();
        EXPECT_EQ(windowFaults(window, screen.size()).join(u'\n').toStdString(), "");
        EXPECT_TRUE(screen.intersects(window->geometry()));
        EXPECT_TRUE(window->frameGeometry().intersects(form()->frameGeometry())) << "over the main window";
        EXPECT_EQ(window->font().pointSize(), getZoomFontSize(gZoomer().ZoomInfo));
        EXPECT_EQ(layoutFaults(window).join(u'\n').toStdString(), "");
        EXPECT_TRUE(window->rect().contains(QRect(close->mapTo(window, QPoint(0, 0)), close->size())));
        EXPECT_GE(close->width(), close->sizeHint().width()) << "its caption whole";
    }
    TContentForm* contentForm() const { return form()->findChild<TContentForm*>(); }
    // The main window's colour band at the foot of its content, under the pages.
    void expectColourBandAtTheFoot() {
        auto* band = form()->findChild<QWidget*>(QStringLiteral("BottomColorPanel"));
        ASSERT_NE(band, nullptr);
        const QRect r = band->geometry();
        EXPECT_EQ(r.bottom(), contentForm()->rect().bottom())
            << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        EXPECT_GE(r.top(), form()->pageControl()->geometry().bottom()) << "not over the tab row";
        EXPECT_EQ(r.width(), contentForm()->width());
    }

    TEnglishProgram english;
};

// The locking plan and the stock list on an 800 × 600 screen two steps larger, in both
// languages: each stands whole on the screen over the main window with "Schließen" whole.
TEST_F(ScreenFitRunThrough, TheLockingPlanAndTheStockListStandWholeOnTheScreen) {
    for (const uint8_t lang : {kLangGerman, kLangEnglish}) {
        SCOPED_TRACE(int(lang));
        ASSERT_NO_FATAL_FAILURE(twoStepsLarger(lang));
        EXPECT_TRUE(whileShown<TPlanForm>(
            "Plan1", [] { return planForm(); },
            [&](TPlanForm* plan) {
                expectWholeOnTheScreen(plan, plan->EscBtn);
                plan->EscBtn->click();
            }));
        EXPECT_TRUE(whileShown<TKeyBoxForm>(
            "KeyBox1", [] { return ensureKeyBoxForm(); },
            [&](TKeyBoxForm* box) {
                expectWholeOnTheScreen(box, box->EscBtn);
                box->EscBtn->click();
            }));
    }
}

// A basket of many keys turned to "issue to a person" two steps larger on an 800 × 600 screen,
// in both languages: the window stays within the screen's room, its grid scrolls, and the
// issue's date, options and Apply stand in sight.
TEST_F(ScreenFitRunThrough, ABasketOfManyKeysIssuedStandsWithinTheScreen) {
    for (int i = 1; i <= 40; ++i)
        (void)item(rcKey, {{"n", "B " + QByteArray::number(i)}, {"cnt", "1"}, {"total", "1"}});
    for (const uint8_t lang : {kLangGerman, kLangEnglish}) {
        SCOPED_TRACE(int(lang));
        ASSERT_NO_FATAL_FAILURE(twoStepsLarger(lang));
        for (int i = 1; i <= 40; ++i) {
            const int64_t key = db().findItemByName(QStringLiteral("B %1").arg(i), rcKey, 0);
            ASSERT_GT(key, 0);
            ASSERT_NE(addItemToBasket(key, QString(), 0, true), nullptr);
        }
        TBasketForm* basket = basketForm(false);
        ASSERT_NE(basket, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(basket));
        QTest::mouseClick(basket->ModeToPersonBtn, Qt::LeftButton);
        settle();
        ASSERT_TRUE(basket->IssuePanel->isVisible());
        const QRect room = basket->screen()->availableGeometry();
        EXPECT_LE(basket->frameGeometry().height(), room.height());
        const QRect frame = basket->frameGeometry();
        EXPECT_GE(frame.top(), room.top());
        EXPECT_LE(frame.bottom(), room.bottom()) << "its foot below the screen";
        EXPECT_EQ(layoutFaults(basket).join(u'\n').toStdString(), "");
        const QRect apply(basket->ApplyBtn->mapTo(basket, QPoint(0, 0)), basket->ApplyBtn->size());
        EXPECT_TRUE(basket->rect().contains(apply)) << "Apply in sight";
        clearBasket();
        basket->close();
        settle();
    }
}

// Keys and holders › PDF/Print › Cancel two steps larger: while the print dialog stands, the
// list behind keeps the user's zoom; after Cancel the list stands at its own size inside the
// main window with its button row.
TEST_F(ScreenFitRunThrough, KeysAndHoldersComesBackFromItsPrintDialogAtItsOwnSize) {
    for (const uint8_t lang : {kLangGerman, kLangEnglish}) {
        SCOPED_TRACE(int(lang));
        ASSERT_NO_FATAL_FAILURE(twoStepsLarger(lang));
        bool printed = false;
        EXPECT_TRUE(answerWindow<TKeysAndHoldersFrame>(
            [&] { form()->runMenuCommand(QStringLiteral("KeysAndHoldersMenu1")); },
            [&](TWindowFrame* list, TKeysAndHoldersFrame* frame) {
                const QRect before = list->geometry();
                EXPECT_TRUE(contentForm()->rect().contains(before));
                EXPECT_TRUE(answerWindow<TPrintSelectFrame>(
                    [&] { frame->PrintBtn->click(); },
                    [&](TWindowFrame* dialog, TPrintSelectFrame* select) {
                        printed = true;
                        EXPECT_EQ(getZoomFontSize(gZoomer().ZoomInfo), 14) << "the user's zoom kept";
                        EXPECT_EQ(frame->font().pointSize(), 14) << "the list behind at the user's size";
                        EXPECT_EQ(select->font().pointSize(), 14) << "the dialog at the user's size";
                        EXPECT_TRUE(contentForm()->rect().contains(dialog->geometry()));
                        dialog->CancelBtn->click();
                    }));
                settle();
                EXPECT_EQ(list->geometry(), before) << "back at its own size";
                EXPECT_TRUE(contentForm()->rect().contains(list->geometry())) << "not larger than the screen";
                for (QPushButton* b : {frame->ExportBtn, frame->PrintBtn, frame->GotoKeyBtn,
                                       frame->GotoPersonBtn, frame->EscBtn})
                    EXPECT_TRUE(list->rect().contains(QRect(b->mapTo(list, QPoint(0, 0)), b->size())))
                        << b->objectName().toStdString();
                frame->EscBtn->click();
            }));
        EXPECT_TRUE(printed);
        EXPECT_EQ(getZoomFontSize(gZoomer().ZoomInfo), 14);
    }
}

// Relations › List › PDF/Print › Cancel › Close, with a zoom step while the list stands: the
// main window's colour band stays at its foot, nothing of it left over the tab row.
TEST_F(ScreenFitRunThrough, TheColourBandStaysAtTheFootAfterAListAndItsPrintDialog) {
    ASSERT_NO_FATAL_FAILURE(twoStepsLarger(kLangEnglish));
    expectColourBandAtTheFoot();
    EXPECT_TRUE(answerWindow<TRelationsFrame>(
        [&] { form()->runMenuCommand(QStringLiteral("Relations1")); },
        [&](TWindowFrame*, TRelationsFrame* relations) {
            // A zoom step while the list hides the band behind its washed-out picture.
            gZoomer().changeZoomFontSize(-2, true);
            gZoomer().changeZoomFontSize(2, true);
            relations->StartBtn->click();
            settle();
            EXPECT_TRUE(answerWindow<TPrintSelectFrame>(
                [&] { relations->PrintBtn->click(); },
                [&](TWindowFrame* dialog, TPrintSelectFrame*) { dialog->CancelBtn->click(); }));
            settle();
            relations->EscBtn->click();
        }));
    settle();
    expectColourBandAtTheFoot();
}

// The component licences' text window opens at its page's size and keeps the user's zoom.
TEST_F(ScreenFitRunThrough, TheLicenceTextOpensAtItsPageSizeWithTheUsersZoom) {
    ASSERT_NO_FATAL_FAILURE(twoStepsLarger(kLangEnglish));
    EXPECT_TRUE(answerWindow<TTextContentFrame>(
        [&] { form()->runMenuCommand(QStringLiteral("ComponentLicensesMenu")); },
        [&](TWindowFrame* window, TTextContentFrame* text) {
            EXPECT_EQ(getZoomFontSize(gZoomer().ZoomInfo), 14) << "the user's zoom kept";
            EXPECT_EQ(text->LicMemo->font().pointSize(), 14);
            EXPECT_TRUE(contentForm()->rect().contains(window->geometry()));
            EXPECT_GE(window->width(), std::min(zoomX(600), contentForm()->width() - 40)) << window->width();
            EXPECT_GE(text->LicMemo->viewport()->width(),
                      40 * text->LicMemo->fontMetrics().averageCharWidth());
            window->CancelBtn->click();
        }));
    settle();
    EXPECT_EQ(getZoomFontSize(gZoomer().ZoomInfo), 14);
}

// A window of 1200 × 600 on a screen scaled to 200 % is 600 × 300 (logical): the main window asks
// for a least size that fits the screen, the tab row stays in sight and every tab is reached by
// its arrows, and each page larger than the window scrolls to its right and bottom edge.
TEST_F(ScreenFitRunThrough, AtAScaleOf200PercentEveryTabIsReachedAndThePagesScroll) {
    const QSize screen(640, 400);
    for (const uint8_t lang : {kLangGerman, kLangEnglish}) {
        SCOPED_TRACE(int(lang));
        form()->showNormal();
        form()->resize(600, 300);
        ASSERT_TRUE(form()->retextAll(lang));
        gZoomer().DefaultFontSize = 10;
        form()->runMenuCommand(QStringLiteral("FontNormalMenu"));
        settle();
        const QSize least = form()->minimumSize().expandedTo(form()->minimumSizeHint());
        EXPECT_GE(least.width(), 320);
        EXPECT_GE(least.height(), 200);
        EXPECT_LE(least.width(), screen.width());
        EXPECT_LE(least.height(), screen.height());
        QTabBar* tabs = form()->pageControl();
        auto* scroll = form()->findChild<QScrollArea*>(QStringLiteral("PageScroll"));
        ASSERT_NE(scroll, nullptr);
        for (int page = pgBuildings; page < kPageCount; ++page) {
            if (!form()->isTabVisible(page)) continue;
            SCOPED_TRACE(tabs->tabText(page).toStdString());
            // The user goes along the tab row by its arrows until the tab stands in it.
            QToolButton* left = nullptr;
            QToolButton* right = nullptr;
            for (QToolButton* b : tabs->findChildren<QToolButton*>()) {
                if (b->arrowType() == Qt::LeftArrow) left = b;
                if (b->arrowType() == Qt::RightArrow) right = b;
            }
            // In sight: left of the arrows, which stand at the row's right end.
            const auto tabInSight = [&] {
                int end = tabs->width();
                for (QToolButton* b : {left, right})
                    if (b && b->isVisible()) end = std::min(end, b->x());
                const QRect r = tabs->tabRect(page);
                return r.left() >= 0 && r.right() < end;
            };
            for (int i = 0; i < 20 && !tabInSight() && right && right->isVisible() && right->isEnabled(); ++i)
                QTest::mouseClick(right, Qt::LeftButton);
            for (int i = 0; i < 20 && !tabInSight() && left && left->isVisible() && left->isEnabled(); ++i)
                QTest::mouseClick(left, Qt::LeftButton);
            ASSERT_TRUE(tabInSight()) << "the tab is reached";
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page).center());
            ASSERT_EQ(form()->currentPage(), page);
            settle();
            EXPECT_TRUE(contentForm()->rect().contains(tabs->geometry())) << "the tab row in sight";
            const QWidget* area = scroll->widget();
            ASSERT_NE(area, nullptr);
            const QWidget* shown = nullptr;
            for (const QWidget* w : area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (w->isVisible()) shown = w;
            ASSERT_NE(shown, nullptr);
            const QSize need = shown->minimumSizeHint().expandedTo(shown->minimumSize());
            EXPECT_GE(area->width(), need.width()) << "the page not cut at its right edge";
            EXPECT_GE(area->height(), need.height()) << "the page not cut at its foot";
            EXPECT_GE(scroll->horizontalScrollBar()->maximum(), area->width() - scroll->viewport()->width());
            EXPECT_GE(scroll->verticalScrollBar()->maximum(), area->height() - scroll->viewport()->height());
        }
        EXPECT_EQ(windowFaults(form(), screen).join(u'\n').toStdString(), "");
    }
}

// On a main window away from the screen's corner the stock list opens over it, within the screen.
TEST_F(ScreenFitRunThrough, TheStockListOpensOverTheMainWindow) {
    ASSERT_NO_FATAL_FAILURE(twoStepsLarger(kLangEnglish, {640, 480}));
    form()->move(100, 80);
    settle();
    const QRect main = form()->frameGeometry();
    ASSERT_EQ(main.topLeft(), QPoint(100, 80));
    const auto overMain = [&](const QWidget* w) {
        const QRect r = w->frameGeometry();
        return r.intersects(main) && r.topLeft() != QPoint(0, 0) &&
               w->screen()->availableGeometry().contains(w->geometry());
    };
    EXPECT_TRUE(whileShown<TKeyBoxForm>(
        "KeyBox1", [] { return ensureKeyBoxForm(); },
        [&](TKeyBoxForm* box) {
            EXPECT_TRUE(overMain(box)) << box->x() << "," << box->y();
            box->EscBtn->click();
        }));
}

// Search › PDF/Print › Cancel › Cancel in every look (800 × 600 two steps larger and a screen
// scaled to 200 %, in German and English) and on a smaller main window away from the screen's
// corner: the extended search opens inside the main window under its menu bar, also when it is
// shown again after the print window, at the size it would like where there is room; its button
// row whole and its body scrolling where the room ends.
TEST_F(ScreenFitRunThrough, TheExtendedSearchOpensInsideTheMainWindowsWorkArea) {
    installOutputHooks();
    struct Case {
        TLook look;
        QPoint at; // the main window's place
    };
    std::vector<Case> cases;
    for (const TLook& look : kLooks) cases.push_back({look, {0, 0}});
    cases.push_back(
        {{"640x480 away from the corner, English, two steps larger", {640, 480}, {800, 600}, kLangEnglish, 2},
         {100, 80}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.look.name);
        ASSERT_TRUE(applyWindowLook(*form(), c.look));
        form()->move(c.at);
        settleLook();
        const int zoom = getZoomFontSize(gZoomer().ZoomInfo);
        QWidget* central = form()->centralWidget();
        ASSERT_NE(central, nullptr);
        const QRect workArea(central->mapToGlobal(QPoint(0, 0)), central->size());
        const int menuFoot = form()->menuBar()->mapToGlobal(QPoint(0, form()->menuBar()->height())).y();
        ASSERT_TRUE(form()->frameGeometry().contains(workArea));
        const auto expectInTheWorkArea = [&](TFindForm* find) {
            const QRect r = find->frameGeometry();
            EXPECT_TRUE(workArea.contains(r))
                << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << " in " << workArea.x()
                << "," << workArea.y() << " " << workArea.width() << "x" << workArea.height();
            EXPECT_GE(r.top(), menuFoot) << "under the menu bar";
            // The size it would like, or all the room there is (a few pixels left to its frame).
            EXPECT_GE(r.width(), std::min(zoomX(720), workArea.width()) - 8) << r.width();
            EXPECT_GE(r.height(), std::min(zoomY(460), workArea.height()) - 8) << r.height();
            EXPECT_EQ(find->font().pointSize(), zoom);
            for (const QPushButton* b : {find->SeekBtn, find->PrintBtn, find->GotoBtn, find->CancelBtn})
                EXPECT_TRUE(find->rect().contains(QRect(b->mapTo(find, QPoint(0, 0)), b->size())))
                    << b->objectName().toStdString();
            auto* scroll = find->findChild<QScrollArea*>(QStringLiteral("FindScroll"));
            ASSERT_NE(scroll, nullptr);
            const QWidget* body = scroll->widget();
            EXPECT_GE(body->height(), body->minimumSizeHint().height()) << "the body scrolls, not squeezed";
            EXPECT_GE(scroll->verticalScrollBar()->maximum(), body->height() - scroll->viewport()->height())
                << "its foot reached";
            EXPECT_GE(find->Grid->height(), threeRowsHeight(find->Grid));
            EXPECT_EQ(layoutFaults(find).join(u'\n').toStdString(), "");
        };
        // The dialog shown first, the print window, the dialog shown again.
        int shown = 0;
        bool printed = false;
        QTimer poll;
        poll.setInterval(10);
        int ticks = 0;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // A window that never comes fails the case instead of leaving the other one waiting.
            if (++ticks > 6000) {
                ADD_FAILURE() << "shown " << shown << " times, printed " << printed;
                poll.stop();
                if (TFindForm* find = findForm()) find->reject();
                if (TWindowFrame* top = contentForm() ? contentForm()->topWindowFrame() : nullptr)
                    if (top->waiting()) top->CancelBtn->click();
                return;
            }
            if (TFindForm* find = findForm();
                find && find->isVisible() && QApplication::activeModalWidget() == find) {
                ++shown;
                SCOPED_TRACE(shown);
                expectInTheWorkArea(find);
                if (shown == 1) {
                    find->SeekCombo->setEditText(QStringLiteral("HS"));
                    find->SeekBtnClick();
                    EXPECT_EQ(find->hits().size(), 6u);
                    expectInTheWorkArea(find);
                    find->PrintBtn->click();
                } else {
                    EXPECT_EQ(find->hits().size(), 6u) << "the same hits";
                    find->CancelBtn->click();
                }
                // However the dialog answered, it is not shown a third time.
                if (shown >= 2) find->reject();
                return;
            }
            TContentForm* content = contentForm();
            TWindowFrame* top = content ? content->topWindowFrame() : nullptr;
            if (top && top->findChild<TPrintSelectFrame*>() && top->waiting() && !printed) {
                printed = true;
                EXPECT_EQ(getZoomFontSize(gZoomer().ZoomInfo), zoom) << "the user's zoom kept";
                top->CancelBtn->click();
            }
        });
        poll.start();
        // Ctrl+F, as the user opens it; the main window active again after the last case's windows.
        form()->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == form(); }, 5000));
        key(Qt::Key_F, Qt::ControlModifier);
        poll.stop();
        settleLook();
        EXPECT_EQ(shown, 2);
        EXPECT_TRUE(printed);
        EXPECT_EQ(getZoomFontSize(gZoomer().ZoomInfo), zoom) << "the user's zoom kept";
    }
}

} // namespace
} // namespace clavora::test
