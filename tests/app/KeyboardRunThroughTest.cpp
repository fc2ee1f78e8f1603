// The main window by keyboard alone, as a user without a mouse works in it: the tab row's arrows
// go from shown tab to shown tab, a search box and its list lead to the record on the card, the
// card never keeps a record its list no longer shows, and the focus in the program's boxes is
// plain to see apart from the default button.
#include "app/RunThroughFixture.h"
#include "cards/FrameCylsUnit.h"
#include "cards/FrameDoors2Unit.h"
#include "cards/FramePersons2Unit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/NotRecommendedUnit.h"
#include "handover/FrameKeysUnit.h"
#include "output/PrintSettingsUnit.h"
#include "output/AfterPdfUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/MainMenuUnit.h"
#include "shell/FocusKeysUnit.h"
#include "shell/WidgetPresenter.h"
#include "shell/WindowFrameUnit.h"
#include "support/LngFormTestSupport.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>
#include <QWheelEvent>
#include <QTabBar>
#include <QTest>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace clavora::test {
namespace {

class KeyboardRunThrough : public HandoverRunThroughFixture {};

// The pages whose tabs the row shows, in their order.
std::vector<int> shownTabs(const TClavoForm& form) {
    std::vector<int> pages;
    for (int page = 0; page < kPageCount; ++page)
        if (form.isTabVisible(page)) pages.push_back(page);
    return pages;
}

// Left and Right on the tab row go from shown tab to shown tab: never to the hidden login page
// or a page the View menu hid, and never past the first or last shown tab.
TEST_F(KeyboardRunThrough, TheTabRowsArrowsGoFromShownTabToShownTab) {
    ASSERT_NO_FATAL_FAILURE(startAsAdmin());
    ASSERT_FALSE(form()->isTabVisible(pgLogin));
    // The cylinders hidden as the View menu hides them.
    QAction* cylinders = form()->menuAction(QStringLiteral("ViewCylinders1"));
    ASSERT_NE(cylinders, nullptr);
    form()->updateMenuStates();
    if (form()->isTabVisible(pgCylinders)) cylinders->trigger();
    ASSERT_FALSE(form()->isTabVisible(pgCylinders));
    const std::vector<int> shown = shownTabs(*form());
    ASSERT_GE(shown.size(), 5u);
    ASSERT_EQ(shown.front(), pgBuildings);

    QTabBar* tabs = form()->pageControl();
    clickShownTab(shown.front());
    tabs->setFocus();
    const auto press = [&](Qt::Key k) {
        QTest::keyClick(tabs, k);
        const int now = form()->currentPage();
        EXPECT_TRUE(form()->isTabVisible(now)) << "on the hidden page " << now;
        EXPECT_EQ(tabs->currentIndex(), now);
        return now;
    };
    // Right from the first shown tab to the last, once more stays there; Left back likewise.
    std::vector<int> walked{form()->currentPage()};
    for (size_t i = 0; i < shown.size(); ++i) walked.push_back(press(Qt::Key_Right));
    std::vector<int> expected = shown;
    expected.push_back(shown.back());
    EXPECT_EQ(walked, expected);
    walked = {form()->currentPage()};
    for (size_t i = 0; i < shown.size(); ++i) walked.push_back(press(Qt::Key_Left));
    expected.assign(shown.rbegin(), shown.rend());
    expected.push_back(shown.front());
    EXPECT_EQ(walked, expected);
    // The mouse wheel over the row steps alike.
    const auto wheel = [&](int delta) {
        const QPointF at = tabs->tabRect(form()->currentPage()).center();
        QWheelEvent turn(at, tabs->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(tabs, &turn);
        EXPECT_TRUE(form()->isTabVisible(form()->currentPage()))
            << "on the hidden page " << form()->currentPage();
        return form()->currentPage();
    };
    walked = {form()->currentPage()};
    for (size_t i = 0; i < shown.size(); ++i) walked.push_back(wheel(-120));
    expected.assign(shown.begin(), shown.end());
    expected.push_back(shown.back());
    EXPECT_EQ(walked, expected);
    // The hidden tabs take no room in the row (no part of their caption is drawn).
    for (const int hidden : {int(pgLogin), int(pgCylinders)})
        EXPECT_TRUE(tabs->tabRect(hidden).isEmpty()) << hidden;
}

// The keys page by keyboard: a search's single hit is opened by Enter or Down in the search box
// and by Down in its one-row list; a search never leaves a key off the list on the card; Ctrl+Up
// and Ctrl+Down move the card with the list's cursor.
TEST_F(KeyboardRunThrough, TheSearchBoxAndTheListLeadToTheKeyOnTheCard) {
    const int64_t hs1 = item(rcKey, {{"n", "HS 1"}});
    const int64_t hs2 = item(rcKey, {{"n", "HS 2"}});
    const int64_t cellar = item(rcKey, {{"n", "Keller"}});
    ASSERT_NO_FATAL_FAILURE(startAsAdmin());
    clickTab(pgKeys);
    auto* keys = card<TFrameKeys>(pgKeys);
    ASSERT_NE(keys, nullptr);
    keys->refreshList();
    QListWidget* list = keys->ListingFrame->ListBox;
    QLineEdit* seek = keys->ListingFrame->SeekCombo->lineEdit();
    ASSERT_NE(seek, nullptr);
    // The card shows the key: its name in the field, Edit offered.
    const auto expectShown = [&](int64_t id, const char* name) {
        EXPECT_EQ(keys->currentItem(), id);
        EXPECT_EQ(keys->KeyNameEd->text(), QString::fromUtf8(name));
        EXPECT_EQ(keys->EdBtn->isEnabled(), id != 0);
        EXPECT_EQ(keys->KillBtn->isEnabled(), id != 0);
    };

    // The one hit found while the card is empty, opened by the keyboard.
    struct Opening {
        const char* what;
        std::function<void()> press;
    };
    const Opening openings[] = {
        {"Enter in the search box", [&] { QTest::keyClick(seek, Qt::Key_Return); }},
        {"Down in the search box", [&] { QTest::keyClick(seek, Qt::Key_Down); }},
        {"Down in the one-row list",
         [&] {
             ASSERT_TRUE(tabTo(form(), list));
             QTest::keyClick(list, Qt::Key_Down);
         }},
    };
    for (const Opening& o : openings) {
        SCOPED_TRACE(o.what);
        seek->setFocus();
        ASSERT_EQ(typeIntoSearch(keys, QStringLiteral("xyz")), std::vector<int64_t>{});
        expectShown(0, "");
        ASSERT_EQ(typeIntoSearch(keys, QStringLiteral("Kel")), std::vector<int64_t>{cellar});
        o.press();
        expectShown(cellar, "Keller");
        EXPECT_EQ(form()->focusWidget(), list);
        EXPECT_EQ(seek->text(), QStringLiteral("Kel")) << "the search stays";
    }

    // A search that finds one key shows that one, not the key shown before; one that finds
    // several without the key shown leaves the card empty, with nothing to edit or delete.
    seek->setFocus();
    ASSERT_EQ(typeIntoSearch(keys, QString()).size(), 3u);
    ASSERT_TRUE(keys->gotoItem(hs1));
    EXPECT_EQ(typeIntoSearch(keys, QStringLiteral("Kel")), std::vector<int64_t>{cellar});
    expectShown(cellar, "Keller");
    EXPECT_EQ(typeIntoSearch(keys, QStringLiteral("HS")).size(), 2u);
    expectShown(0, "");

    // Ctrl+Down and Ctrl+Up: the cursor moves and the card with it.
    ASSERT_EQ(typeIntoSearch(keys, QString()).size(), 3u);
    ASSERT_TRUE(keys->gotoItem(hs1));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
    expectShown(hs2, "HS 2");
    QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
    expectShown(hs1, "HS 1");
}

// A building filter that leaves the list empty leaves the card empty too: no record shown, none
// to edit or delete (the doors and the cylinders pages, which filter by building).
TEST_F(KeyboardRunThrough, ABuildingFilterThatEmptiesTheListEmptiesTheCard) {
    const int64_t north = item(rcBuilding, {{"n", "Haus Nord"}});
    const int64_t shed = item(rcBuilding, {{"n", "Schuppen"}});
    const int64_t door = item(rcDoor, {{"n", "T\xC3\xBCr 1"}});
    const int64_t cylinder = item(rcCylinder, {{"n", "Z 1"}});
    link(door, north);
    link(door, cylinder);
    ASSERT_NO_FATAL_FAILURE(startAsAdmin());
    struct Case {
        int page;
        int64_t record;
        std::function<QString(TFrameMother*)> name;
    };
    const Case cases[] = {
        {pgDoors, door, [](TFrameMother* c) { return static_cast<TFrameDoors2*>(c)->DoorNameEd->text(); }},
        {pgCylinders, cylinder, [](TFrameMother* c) { return static_cast<TFrameCyls*>(c)->NameEd->text(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        TFrameMother* page = cardOf(c.page);
        ASSERT_NE(page, nullptr);
        QComboBox* house = page->ListingFrame->HouseCombo;
        ASSERT_TRUE(house->isVisibleTo(page));
        house->setCurrentIndex(house->findData(QVariant::fromValue<qlonglong>(north)));
        ASSERT_EQ(ids(*page->listedItemIds()), std::vector<int64_t>{c.record});
        ASSERT_TRUE(page->gotoItem(c.record));
        ASSERT_FALSE(c.name(page).isEmpty());
        house->setFocus();
        house->setCurrentIndex(house->findData(QVariant::fromValue<qlonglong>(shed)));
        EXPECT_EQ(page->ListingFrame->ListBox->count(), 0);
        EXPECT_EQ(page->currentItem(), 0);
        EXPECT_TRUE(c.name(page).isEmpty());
        EXPECT_FALSE(page->EdBtn->isEnabled() && page->EdBtn->isVisible());
        EXPECT_FALSE(page->KillBtn->isEnabled() && page->KillBtn->isVisible());
        house->setCurrentIndex(0);
    }
}

// Pixels of the focus frame's colour in the widget's picture.
int focusPixels(QWidget* w) {
    const QImage picture = w->grab().toImage();
    const QRgb wanted = focusFrameColor().rgb();
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) n += picture.pixel(x, y) == wanted;
    return n;
}

// Each button of the window reached by Tab wears the focus frame, and it alone: the default
// button without the focus wears none.
void expectFocusPlain(QWidget* window, const QList<QPushButton*>& buttons, const std::string& what) {
    window->activateWindow();
    if (QApplication::activeWindow() != window) QApplication::setActiveWindow(window);
    for (QPushButton* focused : buttons) {
        SCOPED_TRACE(what + ", focus on " + focused->text().toStdString());
        ASSERT_TRUE(tabTo(window, focused));
        ASSERT_TRUE(focused->hasFocus());
        for (QPushButton* b : buttons)
            if (b == focused)
                EXPECT_GT(focusPixels(b), 20) << "the focused button";
            else
                EXPECT_EQ(focusPixels(b), 0)
                    << b->text().toStdString() << (b->isDefault() ? " (default)" : "");
    }
}

// Yes/No and Keep/Delete PDF: whichever button has the focus is plain to see, the default one
// included, in German and in English.
TEST_F(KeyboardRunThrough, TheFocusIsPlainToSeeApartFromTheDefaultButton) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
    ASSERT_NO_FATAL_FAILURE(startAsAdmin());
    WidgetPresenter widgets;
    platform::ScopedPresenter use(widgets);
    const QString question = QStringLiteral("Wirklich?");
    struct Box {
        const char* kind;
        std::function<int()> show;
    };
    const Box boxes[] = {
        {"yes/no", [&] { return AskYesNo(question); }},
        {"yes/no, No the default", [&] { return AskYesNoDefaultNo(question); }},
        {"not recommended", [&] { return AskNotRecommended(question); }},
    };
    for (const uint8_t lang : {kLangGerman, kLangEnglish}) {
        ASSERT_TRUE(form()->retextAll(lang));
        for (const Box& b : boxes) {
            whenModal<TMessageDialog>([&](TMessageDialog* d) {
                expectFocusPlain(d, d->buttons(), b.kind);
                d->done(platform::mrCancel);
            });
            (void)b.show();
        }
    }
    ASSERT_TRUE(form()->retextAll(kLangGerman));

    // The dialog after a PDF: Keep, Delete and the others in its window frame.
    TPrintOrder order;
    order.transType = tmIssue;
    auto* content = form()->findChild<TContentForm*>();
    ASSERT_NE(content, nullptr);
    TWindowFrame* window = content->newWindowFrame(true);
    auto* after = new TAfterPDFFrame(order);
    window->setContent(after, true);
    window->show();
    window->raise();
    QList<QPushButton*> buttons;
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->isVisibleTo(form()) && b->isEnabled() && (b->focusPolicy() & Qt::TabFocus)) buttons << b;
    ASSERT_TRUE(buttons.contains(after->KeepBtn));
    ASSERT_TRUE(buttons.contains(after->DeleteBtn));
    expectFocusPlain(form(), buttons, "after the PDF");
    delete window;
}

// A field of the page that takes typed text, as the user clicks into it.
QLineEdit* typingField(QWidget* page) {
    for (QLineEdit* e : page->findChildren<QLineEdit*>())
        if (e->isVisibleTo(page->window()) && e->isEnabled() && !e->isReadOnly()) return e;
    return nullptr;
}

// Alt alone as the keyboard sends it to the window: pressed (with its own modifier once it is
// down) and let go.
void altAlone(QWidget* focus) {
    QTest::keyClick(focus->window()->windowHandle(), Qt::Key_Alt, Qt::AltModifier);
}

// The menu bar gives the keyboard back: after Alt alone (its first title framed) Escape returns
// it to the field that had it; after Alt and a title's letter the first Escape closes the menu
// (the title stays framed) and the second returns it. Typed letters reach the field then, on
// the login page, the persons page and the journal page, in German and in English.
TEST_F(KeyboardRunThrough, EscapeGivesTheKeyboardBackFromTheMenuBar) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
    (void)makeUserWithAllRights();
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_NO_FATAL_FAILURE(startProgram());
    QApplication::setActiveWindow(form());
    QMenuBar* bar = form()->menuBar();
    // altAloneToo: the test's Alt alone reaches the menu bar (the offscreen platform hands the
    // journal page's Alt to its field).
    const auto walk = [&](QLineEdit* field, const std::string& where, bool altAloneToo) {
        SCOPED_TRACE(where);
        ASSERT_NE(field, nullptr);
        field->setFocus();
        field->clear();
        ASSERT_TRUE(field->hasFocus());
        if (altAloneToo) {
            // Alt alone: the menu bar has the keyboard and shows which title.
            altAlone(field);
            ASSERT_TRUE(bar->hasFocus()) << "Alt went nowhere";
            EXPECT_GT(focusPixels(bar), 20) << "no title framed";
            QTest::keyClick(bar, Qt::Key_Escape);
            EXPECT_TRUE(field->hasFocus()) << "the first Escape kept the keyboard";
            EXPECT_EQ(focusPixels(bar), 0);
        }
        QTest::keyClicks(form()->focusWidget(), QStringLiteral("ab"));
        EXPECT_EQ(field->text(), QStringLiteral("ab"));

        // Alt and the file menu's letter: the menu opens; Escape closes it, a second Escape gives
        // the keyboard back.
        const QChar letter = mnemonicOf(form()->topMenu(QStringLiteral("File1"))->title());
        key(static_cast<Qt::Key>(letter.toUpper().unicode()), Qt::AltModifier);
        QApplication::processEvents();
        QWidget* open = QApplication::activePopupWidget();
        ASSERT_NE(open, nullptr) << "Alt+" << letter.toLatin1() << " opened no menu";
        QTest::keyClick(open, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_TRUE(bar->hasFocus());
        EXPECT_GT(focusPixels(bar), 20) << "the closed menu's title not framed";
        QTest::keyClick(form()->focusWidget(), Qt::Key_Escape);
        EXPECT_TRUE(field->hasFocus()) << "the second Escape kept the keyboard";
        // The cursor stands where it was: the letters follow the ones typed before.
        EXPECT_EQ(field->cursorPosition(), 2);
        QTest::keyClicks(form()->focusWidget(), QStringLiteral("cd"));
        EXPECT_EQ(field->text(), QStringLiteral("abcd"));
    };
    for (const uint8_t lang : {kLangEnglish, kLangGerman}) {
        SCOPED_TRACE(lang == kLangGerman ? "German" : "English");
        ASSERT_TRUE(form()->retextAll(lang));
        if (isLoggedIn()) {
            key(Qt::Key_F10); // logout
            ASSERT_FALSE(isLoggedIn());
        }
        ASSERT_EQ(form()->currentPage(), pgLogin);
        walk(loginPage()->loginPWEd(), "login page", true);
        logIn(QStringLiteral("secret"));
        ASSERT_TRUE(isLoggedIn());
        for (const int page : {int(pgPersons), int(pgHistory)}) {
            clickTab(page);
            walk(typingField(form()->pageFrame(page)->widget()), "page " + std::to_string(page),
                 page != pgHistory);
        }
    }
}

// The basket's help names the menu item of a person's keys that puts all of them into the basket,
// as the menu words it, and Ctrl+A there, in German and in English.
TEST_F(KeyboardRunThrough, TheBasketsHelpNamesThePersonsTakeBackAllItem) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
    ASSERT_NO_FATAL_FAILURE(startAsAdmin());
    clickTab(pgPersons);
    auto* persons = card<TFramePersons>(pgPersons);
    ASSERT_NE(persons, nullptr);
    for (const auto& [lang, folder, ctrlA] :
         {std::tuple{kLangGerman, "de", "Strg+A"}, std::tuple{kLangEnglish, "en", "Ctrl+A"}}) {
        SCOPED_TRACE(folder);
        ASSERT_TRUE(form()->retextAll(lang));
        QFile help(sourceRootDir() +
                   QStringLiteral("/System/Languages/%1/Help/basket.html").arg(QLatin1String(folder)));
        ASSERT_TRUE(help.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(help.readAll());
        const QString item = persons->TakeBackAllMenu1->text().remove(QLatin1Char('&'));
        EXPECT_TRUE(page.contains(item)) << item.toStdString();
        EXPECT_TRUE(page.contains(QLatin1String(ctrlA)));
    }
    ASSERT_TRUE(form()->retextAll(kLangGerman));
}

} // namespace
} // namespace clavora::test
