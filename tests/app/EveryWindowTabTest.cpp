// Tab and Shift+Tab in every window of the program, in the real main window, as a user without
// a mouse presses them: each reaches every control the window shows enabled, and no field
// keeps the focus (a multi-line remark and a grid let Tab go on). The windows: the login page,
// every page of the main window with a record shown (each card also while it edits), the basket,
// every form window, and every dialog of the program's own window frames (the print dialog
// too); a form window or dialog class in the sources that is missing from the tables fails it.
// Each control Tab reaches stands (at least half, in the looks of small and scaled screens
// whole) in sight within every panel around it and its window, and shows that it has the
// focus: a panel, a scroll area or the page area that takes the focus without a mark fails.
#include "app/EveryFormWindow.h"
#include "app/RunThroughFixture.h"
#include "app/WindowLooks.h"
#include "cards/FrameMotherUnit.h"
#include "handover/BasketFormUnit.h"
#include "handover/FrameHistoryUnit.h"
#include "handover/FrameKeysUnit.h"
#include "handover/FrameLimitsUnit.h"
#include "handover/FrameTransferUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "output/PrintSelectUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/FocusKeysUnit.h"
#include "shell/ScrollingFormUnit.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/WidgetPresenter.h"
#include "support/LngFormTestSupport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace clavora::test {
namespace {

// The control a user sees the focus in: the box a field inside a combo or spin box belongs to.
QWidget* stopOf(QWidget* w) {
    for (QWidget* p = w; p; p = p->parentWidget())
        if (qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p)) return p;
    return w;
}

// The controls of `area` that Tab must reach: shown in the window, enabled, taking the focus by
// Tab (a widget that hands its focus to another counts as that one).
std::set<QWidget*> tabStops(QWidget* window, QWidget* area) {
    std::set<QWidget*> stops;
    for (QWidget* w : area->findChildren<QWidget*>()) {
        if (w->window() != window || !w->isVisibleTo(window) || !w->isEnabled()) continue;
        if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || w->focusProxy()) continue;
        stops.insert(stopOf(w));
    }
    return stops;
}

std::string nameOf(const QWidget* w) {
    std::string name = w->metaObject()->className();
    for (const QObject* o = w; o; o = o->parent())
        if (!o->objectName().isEmpty()) return name + " " + o->objectName().toStdString();
    return name;
}

// Tab reaches a group of radio buttons once, at its chosen one; the arrow keys move within it.
bool reachedWithItsGroup(QWidget* stop, const std::set<QWidget*>& reached) {
    const auto* radio = qobject_cast<const QAbstractButton*>(stop);
    if (!radio || !radio->isCheckable() || !radio->autoExclusive()) return false;
    return std::any_of(reached.begin(), reached.end(), [radio](QWidget* w) {
        const auto* other = qobject_cast<const QAbstractButton*>(w);
        return other && other->isCheckable() && other->autoExclusive() &&
               (radio->group() ? other->group() == radio->group()
                               : !other->group() && other->parentWidget() == radio->parentWidget());
    });
}

// How much of a control Tab reaches must stand in sight: half of it at the window's normal
// size, all of it in a look of a small or scaled screen.
enum class Sight { Half, Whole };

// Where a user sees `w` in `window`: its rectangle cut by every widget around it (a scroll
// area's viewport, a panel, a window frame, the window itself), in the window's coordinates;
// and the room of the smallest scroll area around it, which a larger control cannot exceed.
struct SeenPart {
    QRect seen;
    QSize room;
};

SeenPart seenPart(const QWidget* w, const QWidget* window) {
    SeenPart part{QRect(w->mapTo(window, QPoint(0, 0)), w->size()), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)};
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        part.seen &= QRect(p == window ? QPoint(0, 0) : p->mapTo(window, QPoint(0, 0)), p->size());
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
            area && area->viewport() == p)
            part.room = part.room.boundedTo(p->size());
        if (p == window) break;
    }
    return part;
}

// '' when enough of `w` is in sight, else what a user sees of it.
std::string sightFault(const QWidget* w, const QWidget* window, Sight sight) {
    const SeenPart part = seenPart(w, window);
    const QSize need = w->size().boundedTo(part.room);
    const int div = sight == Sight::Half ? 2 : 1;
    const QSize seen = part.seen.isValid() ? part.seen.size() : QSize(0, 0);
    if (seen.width() * div >= need.width() && seen.height() * div >= need.height()) return {};
    return std::to_string(seen.width()) + " x " + std::to_string(seen.height()) + " of " +
           std::to_string(need.width()) + " x " + std::to_string(need.height()) + " in sight";
}

// Controls whose own look shows the focus (a frame, a cursor, a highlight of the base style).
bool showsFocusByKind(const QWidget* w) {
    if (qobject_cast<const QTextBrowser*>(w)) return false;
    if (const auto* text = qobject_cast<const QTextEdit*>(w)) return !text->isReadOnly();
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(w)) return !text->isReadOnly();
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QAbstractSlider*>(w);
}

// A stop that does not show the focus: a scroll area or a panel as such, or any other control
// (a link, a page of help, a tab row) drawn without the program's focus frame.
bool isBareStop(QWidget* w) {
    if (qobject_cast<QScrollArea*>(w)) return true;
    if (showsFocusByKind(w)) return false;
    const QImage shown = w->grab().toImage();
    const QRgb mark = focusFrameColor().rgb();
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) == mark) return false;
    return true;
}

// What Tab (or Shift+Tab) did in the window: the stops of `area` it never reached, the field it
// could not leave, where the focus rested without being shown, which stops it left (partly)
// out of sight, and which showed no focus.
struct TabWalk {
    std::vector<std::string> missed;
    std::string trapped;
    std::set<std::string> unseen;
    std::set<std::string> outOfSight;
    std::set<std::string> bare;
};

TabWalk walkTab(QWidget* window, QWidget* area, bool backwards, Sight sight) {
    // The window has the keyboard as the user's window does (a form closed before leaves
    // none active): the focus shows, and the controls around it follow it.
    if (!window->isActiveWindow()) {
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window);
    }
    settleLook();
    const std::set<QWidget*> stops = tabStops(window, area);
    TabWalk walk;
    if (stops.empty()) return walk;
    // The walk starts in the area (a dialog of a window frame takes the focus when it opens).
    if (QWidget* focus = window->focusWidget();
        !focus || !focus->isVisibleTo(window) || (focus != area && !area->isAncestorOf(focus)))
        (*stops.begin())->setFocus(Qt::TabFocusReason);
    std::set<QWidget*> reached{stopOf(window->focusWidget())};
    std::set<QWidget*> looked;
    QWidget* last = stopOf(window->focusWidget());
    int same = 0;
    int afterAll = 0;
    for (int i = 0; i < int(stops.size()) * 3 + 300; ++i) {
        QWidget* focus = window->focusWidget();
        QTest::keyClick(focus ? focus : window, Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        QWidget* now = window->focusWidget();
        if (!now) continue;
        now = stopOf(now);
        reached.insert(now);
        if (!now->isVisibleTo(window))
            walk.unseen.insert(nameOf(now));
        else if (const std::string fault = sightFault(now, window, sight); !fault.empty())
            walk.outOfSight.insert(nameOf(now) + ": " + fault);
        if (looked.insert(now).second && isBareStop(now)) walk.bare.insert(nameOf(now));
        same = now == last ? same + 1 : 0;
        last = now;
        // A browser walks its links first; any other control is left at once.
        if (stops.size() > 1 && same > (qobject_cast<QTextBrowser*>(now) ? 300 : 0)) {
            walk.trapped = nameOf(now);
            break;
        }
        const bool all = std::includes(reached.begin(), reached.end(), stops.begin(), stops.end());
        if (all && ++afterAll > 1 && same == 0) break;
    }
    // A control the window disabled or hid meanwhile (a list refilled as a field was left) is
    // no stop any more.
    for (QWidget* s : stops)
        if (!reached.count(s) && !reachedWithItsGroup(s, reached) && s->isEnabled() && s->isVisibleTo(window))
            walk.missed.push_back(nameOf(s));
    return walk;
}

// Both directions; a failure names the window and what went wrong.
void expectTabReachesAll(QWidget* window, QWidget* area, const std::string& what, Sight sight = Sight::Half) {
    for (const bool backwards : {false, true}) {
        SCOPED_TRACE(what + (backwards ? ", Shift+Tab" : ", Tab"));
        const TabWalk walk = walkTab(window, area, backwards, sight);
        EXPECT_EQ(walk.missed, std::vector<std::string>{});
        EXPECT_EQ(walk.trapped, std::string());
        EXPECT_EQ(walk.unseen, std::set<std::string>{});
        EXPECT_EQ(walk.outOfSight, std::set<std::string>{});
        EXPECT_EQ(walk.bare, std::set<std::string>{});
    }
}

class EveryWindowTab : public HandoverRunThroughFixture {
protected:
    void registerPages() override {
        HandoverRunThroughFixture::registerPages();
        registerTransferPage();
        registerDeadlinesPage();
    }
    // Walks every window, at the window's normal size or in `look`.
    void walkEveryWindow(const TLook* look);
    void applyLook(const TLook* look) {
        if (look) {
            ASSERT_TRUE(applyWindowLook(*form(), *look));
        }
    }

    ScopedPgmParams params{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
};

void EveryWindowTab::walkEveryWindow(const TLook* look) {
    const Sight sight = look ? Sight::Whole : Sight::Half;
    const int64_t building = item(rcBuilding, {{"n", "Haus A"}});
    const int64_t cylinder = item(rcCylinder, {{"n", "Z 1"}, {"ks", "1"}});
    const int64_t group = item(rcGroup, {{"n", "Gruppe 1"}});
    const int64_t door = item(rcDoor, {{"n", "T\xC3\xBCr 1"}});
    const int64_t keyId = item(rcKey, {{"n", "HS 1"}, {"cnt", "2"}, {"total", "2"}});
    const int64_t cabinet = item(rcKeyCabinet, {{"n", "Schrank 1"}});
    const int64_t person = item(rcPerson, {{"n", "Berger"}});
    link(door, building);
    link(door, cylinder);
    (void)group;
    (void)cabinet;
    (void)makeUserWithAllRights();
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(applyLook(look));
    expectTabReachesAll(form(), form()->pageFrame(pgLogin)->widget(), "the login page", sight);
    logIn(QStringLiteral("secret"));
    ASSERT_TRUE(isLoggedIn());
    ASSERT_NO_FATAL_FAILURE(applyLook(look));

    // ----- every page, each card with a record shown, in view and while it edits
    const std::map<int, int64_t> shown{
        {pgBuildings, building}, {pgDoors, door},       {pgCylinders, cylinder}, {pgGroups, group},
        {pgKeys, keyId},         {pgCabinets, cabinet}, {pgPersons, person},     {pgUsers, currentUserID()}};
    for (int page = 0; page < kPageCount; ++page) {
        if (page == pgLogin) continue;
        SCOPED_TRACE("page " + std::to_string(page));
        clickTab(page);
        TPageFrame* frame = form()->pageFrame(page);
        ASSERT_NE(frame, nullptr);
        auto* card = dynamic_cast<TFrameMother*>(frame);
        if (card && shown.count(page)) {
            card->refreshList();
            ASSERT_TRUE(card->gotoItem(shown.at(page)));
        }
        expectTabReachesAll(form(), frame->widget(), "in view", sight);
        if (!card || !shown.count(page)) continue;
        key(Qt::Key_E, Qt::ControlModifier);
        ASSERT_TRUE(frame->isEditing());
        expectTabReachesAll(form(), frame->widget(), "editing", sight);
        form()->services()->cancelEdits(kAllPages);
    }

    // ----- the basket, with a key in it and ready to take it back
    ASSERT_NE(addItemToBasket(keyId, QString(), 0, true), nullptr);
    TBasketForm* basket = basketForm(false);
    ASSERT_NE(basket, nullptr);
    expectTabReachesAll(basket, basket, "the basket", sight);
    QTest::mouseClick(basket->ModeToPersonBtn, Qt::LeftButton);
    expectTabReachesAll(basket, basket, "the basket, issuing", sight);
    hideBasket();

    // ----- a message box with three answers
    {
        WidgetPresenter widgets;
        platform::ScopedPresenter use(widgets);
        whenModal<TMessageDialog>([sight](TMessageDialog* d) {
            expectTabReachesAll(d, d, "a message box", sight);
            d->done(platform::mrCancel);
        });
        EXPECT_EQ(AskYesNoCancel(QStringLiteral("Wirklich?")), platform::mrCancel);
    }

    // ----- every form window
    EveryFormWindow table(*form(), keyId, cylinder);
    std::set<QString> listed;
    for (const FormWindow& f : table.forms()) {
        listed.insert(QString::fromLatin1(f.name));
        std::unique_ptr<QDialog> d(f.make(form()));
        d->show();
        // A form keeps within its screen's room; the look's screen stands in for the test's.
        if (look)
            d->resize(
                sizeWithinRoom(d->size(), d->minimumSize().expandedTo(d->minimumSizeHint()), look->screen));
        expectTabReachesAll(d.get(), d.get(), f.name, sight);
        d->hide();
    }

    // ----- every dialog of the window frames, each over the washed-out main window
    auto* content = form()->findChild<TContentForm*>();
    ASSERT_NE(content, nullptr);
    const auto walkFrame = [&](TWindowFrame* window, const QString& name) {
        listed.insert(name);
        window->show();
        window->raise();
        expectTabReachesAll(form(), window, name.toStdString(), sight);
        delete window;
        QCoreApplication::processEvents();
    };
    EveryFrameDialog dialogs(door);
    for (const FrameDialog& f : dialogs.frames()) {
        TWindowFrame* window = content->newWindowFrame(true);
        ASSERT_NE(window, nullptr) << f.name;
        window->setContent(f.make(), true);
        walkFrame(window, QString::fromLatin1(f.name));
    }
    TPrintSelectFrame* select = nullptr;
    TWindowFrame* printWindow = createPrintSelectWindow(content, dialogs.order(), true, &select);
    ASSERT_NE(printWindow, nullptr);
    printWindow->OnCloseQuery = nullptr;
    walkFrame(printWindow, QStringLiteral("TPrintSelectFrame"));

    std::set<QString> declared = classesDerivedFrom(QStringLiteral("QDialog"));
    declared.merge(frameDialogClasses());
    declared.erase(QStringLiteral("TMessageDialog"));
    for (const QString& name : declared)
        EXPECT_TRUE(listed.count(name)) << name.toStdString() << " is not in the table";
}

TEST_F(EveryWindowTab, TabAndShiftTabReachEveryControlAndLeaveEveryField) {
    walkEveryWindow(nullptr);
}

// The same walk as users with a small or scaled screen see the windows: each control Tab
// reaches stands whole in sight.
class EveryWindowTabInLook : public EveryWindowTab, public ::testing::WithParamInterface<TLook> {};

TEST_P(EveryWindowTabInLook, EveryControlTabReachesStandsWholeInSight) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    walkEveryWindow(&GetParam());
}

INSTANTIATE_TEST_SUITE_P(Looks, EveryWindowTabInLook, ::testing::ValuesIn(kLooks),
                         [](const ::testing::TestParamInfo<TLook>& info) {
                             return QString::fromLatin1(info.param.name)
                                 .remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")))
                                 .toStdString();
                         });

} // namespace
} // namespace clavora::test
