/*
 * Runs a guided tour over the main window: a yellow panel with a text and two buttons, and four
 * yellow bars that frame the part being explained. startDemoTour loads the texts, makes the one
 * tour object if there is none and starts it; from then on each click on the Next button runs one
 * row of the step table through runStep. A step goes to its page, prepares data and selection,
 * then lays out the text and lastly the frame, because the frame needs the page in its final
 * state. Resizes of the window reach relayout through an event filter, while a font or language
 * change replays the current step.
 */
#include "admin/DemoTourUnit.h"

#include "admin/DemoDataUnit.h"
#include "database/ItemListUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/SelfLoadSectionsUnit.h"
#include "platform/GlobalResets.h"
#include "shell/BasicsWinUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/UnitCV100Win.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/ZoomUnit.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QTimer>
#include <QRegularExpression>

#include <algorithm>

namespace clavora {

namespace {

TMLStringList* g_tourTexts = nullptr;

// Captions of the two buttons, 1 for going on and 2 for ending. They do not come from
// DemoTour.lng, which holds the step texts.
QString tourUnitText(int n) {
    return GetUnitText(UnitTextTable(g_tourTexts, "DemoTourUnit", {{1, u"Weiter"}, {2, u"Tour beenden"}}), n)
        .Text;
}

// Empty until demoTourTexts has loaded the step texts. Being a static inside a function, it is
// constructed at first use and so does not depend on the order in which globals are initialised.
std::unique_ptr<TLngEnvironment>& tourEnv() {
    static std::unique_ptr<TLngEnvironment> env;
    return env;
}

// Owner of the single tour object. Callers go through demoTour() instead, which first drops a tour
// whose window is gone.
std::unique_ptr<TDemoTour>& theTour() {
    static std::unique_ptr<TDemoTour> tour;
    return tour;
}

// A global reset drops the tour before the texts it reads from.
const platform::GlobalResetRegistrar g_reset("admin.DemoTourUnit", [] {
    theTour().reset();
    tourEnv().reset();
});

const QString kTourFile = QStringLiteral("System/Languages/DemoTour.lng");

// The first widget of the names under root that is a real part of the page.
QWidget* findTarget(QWidget* root, const QStringList& names) {
    // The order of the names is a preference: step 4 lists KeyBtnPanel before BtnPanel, so
    // BtnPanel is taken only on a page without a KeyBtnPanel. The search goes through all levels
    // below root.
    if (!root) return nullptr;
    for (const QString& name : names)
        if (auto* w = root->findChild<QWidget*>(name)) return w;
    return nullptr;
}

// The main window's own parts a step may point at: its menu bar, the page tabs, the page area.
QWidget* findWindowTarget(QWidget* main, const QStringList& names) {
    if (!main) return nullptr;
    for (const QString& name : names) {
        // The menu bar is found by its type, so its object name does not matter. If the window has
        // none, the name is still tried as an object name below.
        if (name == QLatin1String("MenuBar"))
            if (auto* bar = main->findChild<QMenuBar*>()) return bar;
        if (auto* w = main->findChild<QWidget*>(name)) return w;
    }
    return nullptr;
}

// Relays the main window's resizes to the tour.
class TResizeWatch final : public QObject {
public:
    explicit TResizeWatch(TDemoTour* tour) : m_tour(tour) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A resize leaves the text as it is, so moving the panel and the bars is enough. A font
        // change is answered from a zero timer, once the window has finished with the event; Panel
        // is the timer's context, so the call lapses if the panel is destroyed first.
        if (event->type() == QEvent::Resize) m_tour->relayout();
        // A zoom step changes the window's font: the step is laid out again at the new size.
        if (event->type() == QEvent::FontChange)
            QTimer::singleShot(0, m_tour->Panel, [t = m_tour] { t->languageChanged(); });
        // The event is only observed: the window still gets it.
        return QObject::eventFilter(watched, event);
    }

private:
    TDemoTour* m_tour;
};

} // namespace

// The script of the tour. A row holds page, first and second target, placement, then the flags
// selectFirst, fillDemo, showAllDoors and last. Page -1 stays on the current page. Two targets are
// framed as one area, from the top left of the first to the bottom right of the second. The row's
// index plus one is its phrase number in the tour texts (row 5 shows phrase 6), so inserting a row
// shifts the texts of all rows after it.
const std::vector<TTourStep>& demoTourSteps() {
    const QStringList list = {QStringLiteral("ListingFrame")};
    const QStringList card = {QStringLiteral("EdPanel")};
    // Parts of the main window rather than of the page.
    const QStringList pageArea = {QStringLiteral("PageArea")};
    const QStringList pageTabs = {QStringLiteral("PageControl")};
    const QStringList menuBar = {QStringLiteral("MenuBar")};
    static const std::vector<TTourStep> steps = {
        // 0: welcome
        {-1, {}, {}, tpLower, false, false, false, false},
        // 1: the keys page as a whole, demo data when the database is empty
        {pgKeys, pageArea, {}, tpLower, false, true, false, false},
        // 2: the list
        {pgKeys, list, {}, tpLower, false, false, false, false},
        // 3: the card
        {pgKeys, card, {}, tpLower, true, false, false, false},
        // 4: the card's buttons
        {pgKeys,
         // The card's New/Edit/Delete bar (the holders' foot bar is another thing).
         {QStringLiteral("KeyBtnPanel"), QStringLiteral("BtnPanel")},
         {},
         tpLower,
         false,
         false,
         false,
         false},
        // 5: the handover button
        {pgKeys,
         // "Ausgeben": the issue of the key shown.
         {QStringLiteral("KeyTransferBtn"), QStringLiteral("TransferBtn")},
         {},
         tpLower,
         false,
         false,
         false,
         false},
        // 6: the persons page, list to card
        {pgPersons, list, card, tpLower, true, false, false, false},
        // 7: a person's keys
        {pgPersons,
         {QStringLiteral("KeysTitelPanel"), QStringLiteral("KeysTitle")},
         {QStringLiteral("KeysGrid")},
         tpUpper,
         false,
         false,
         false,
         false},
        // 8: the doors a person may open
        {pgPersons, {QStringLiteral("ZugangPageControl")}, {}, tpUpper, false, false, true, false},
        // 9: the persons page once more; the handover page is one of the tabs
        {pgPersons, pageTabs, {}, tpUpper, false, false, false, false},
        // 10: doors, list to card
        {pgDoors, list, card, tpLower, true, false, false, false},
        // 11: cylinders and their links
        {pgCylinders, {QStringLiteral("LinkPageControl")}, {}, tpUpper, true, false, false, false},
        // 12: back to the keys; help and the tour again from the menu
        {pgKeys, menuBar, {}, tpCentre, false, false, false, false},
        // 13: the end
        {-1, {}, {}, tpCentre, false, false, false, true},
    };
    return steps;
}

// Room for the text, the buttons and the margins. buttonHeight is already zoomed, so it is added
// after the zoom: three lines at zoom 1 give 60 + 72 = 132 plus the button height. The 60 and 24
// must match the offsets in showText.
int tourPanelHeight(int lineCount, int minLines, int buttonHeight, double zoom) {
    const int n = std::max(lineCount, minLines);
    return static_cast<int>(std::lround((60 + 24 * n) * zoom)) + buttonHeight;
}

// Places the panel in the middle of the upper half, the lower half or the whole of the area below
// pageTop, and centres it across the window. With a client height of 600, pageTop 100 and a panel
// 150 high, h is 500 and the top becomes 150 for upper, 400 for lower and 275 for centre.
QRect tourPanelRect(const QSize& client, int pageTop, int placement, const QSize& panel) {
    const int h = client.height() - pageTop;
    int top = 0;
    switch (placement) {
    case tpUpper:
        top = (h / 2 - panel.height()) / 2;
        break;
    case tpLower:
        top = (h / 2 - panel.height()) / 2 + h / 2;
        break;
    default:
        top = (h - panel.height()) / 2;
        break;
    }
    // A panel higher than the space it is centred in would get a negative top; it then starts at
    // pageTop and does not cover what lies above.
    top = std::max(top, 0) + pageTop;
    const int left = (client.width() - panel.width()) / 2;
    return {QPoint(left, top), panel};
}

// Gives the bars in the order top, left, right, bottom. They lie outside the area where the room
// allows it, and the left and right bars run the full height, so the corners are closed.
std::array<QRect, 4> tourFrameBars(const QRect& area, const QRect& room) {
    const int t = kTourBarThickness, e = kTourEdgeBarThickness;
    const int x1 = area.left(), y1 = area.top();
    // Computed from the width and height because QRect::right() and bottom() give the last pixel
    // inside, one less than the edge needed here.
    const int x2 = area.left() + area.width(), y2 = area.top() + area.height();
    // Outer edges of the frame, inside the room; inner edges leave each bar at least e thick.
    const int ox1 = std::max(x1 - t, room.left()), oy1 = std::max(y1 - t, room.top());
    const int ox2 = std::min(x2 + t, room.left() + room.width());
    const int oy2 = std::min(y2 + t, room.top() + room.height());
    // Where the room ends at the target, the bar moves inward over it. For an area starting at y 0
    // in a room starting at 0, oy1 is 0 and iy1 becomes e, so the top bar covers the first e
    // pixels of the target instead of vanishing.
    const int ix1 = std::max(x1, ox1 + e), iy1 = std::max(y1, oy1 + e);
    const int ix2 = std::min(x2, ox2 - e), iy2 = std::min(y2, oy2 - e);
    return {QRect(ox1, oy1, ox2 - ox1, iy1 - oy1), QRect(ox1, oy1, ix1 - ox1, oy2 - oy1),
            QRect(ix2, oy1, ox2 - ix2, oy2 - oy1), QRect(ox1, iy2, ox2 - ox1, oy2 - iy2)};
}

// Loads the step texts once and returns them. The embedded copy comes first and the file in the
// program folder is the fallback; if neither loads, the error names the file's path and null is
// returned.
TLngEnvironment* demoTourTexts() {
    std::unique_ptr<TLngEnvironment>& env = tourEnv();
    if (env) return env.get();
    auto fresh = std::make_unique<TLngEnvironment>();
    bool loaded = false;
    const QByteArray embedded = loadEmbeddedSystemFile(QByteArrayLiteral("MiscSysFiles"),
                                                       QStringLiteral("System\\Languages\\DemoTour.lng"));
    if (!embedded.isEmpty()) loaded = AddLngText(fresh.get(), embedded) != nullptr;
    const QString path = QDir(PgmSet().PgmFolder).filePath(kTourFile);
    if (!loaded && QFile::exists(path)) loaded = LoadLngFile(fresh.get(), path) != nullptr;
    if (!loaded) {
        MsgError(UnitCV100::GetText(43) + QLatin1Char('\r') + path + QStringLiteral("\r\r") +
                 GetLngTextCr(129));
        return nullptr;
    }
    // Kept only after a successful load, so a failed attempt leaves tourEnv empty and the next
    // start tries again.
    env = std::move(fresh);
    return env.get();
}

// Does not load anything itself: without a prior successful demoTourTexts the text is empty. The
// language is set at each call, so a replayed step picks up a language change.
QString demoTourText(int n) {
    TLngEnvironment* env = tourEnv().get();
    if (!env) return {};
    // The program's language, with its fallback.
    env->setLanguage(GlobalLngEnv()->getCurrentLanguage(), GlobalLngEnv()->FallbackLang());
    return env->getPhraseByIdCr(n).Text;
}

// Texts asked for after this are empty until demoTourTexts loads them again.
void resetDemoTourTexts() {
    tourEnv().reset();
}

// ---------------------------------------------------------------------------------------------

TDemoTour::TDemoTour(QWidget* mainWindow) : m_main(mainWindow), m_hadWindow(mainWindow != nullptr) {
    const QString yellow = QStringLiteral("background-color: #ffff00;");
    Panel = new QFrame(mainWindow);
    Panel->setObjectName(QStringLiteral("DemoTourPanel"));
    Panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel->setLineWidth(6);
    Panel->setAutoFillBackground(true);
    Panel->setStyleSheet(
        QStringLiteral("QFrame#DemoTourPanel { background-color: #ffff00; border: 6px outset #e0e000; }"));
    Panel->resize(kTourPanelWidth, 200);
    Panel->hide();
    NextBtn = new QPushButton(Panel);
    NextBtn->setObjectName(QStringLiteral("NextBtn"));
    EndBtn = new QPushButton(Panel);
    EndBtn->setObjectName(QStringLiteral("EndBtn"));
    for (QPushButton* b : {NextBtn, EndBtn}) b->resize(zoomX(kTourButtonWidth), zoomY(kTourButtonHeight));
    NextBtn->setDefault(true);
    // The tour places and sizes its controls itself at every step.
    setZoomMode(Panel, 4);
    for (size_t i = 0; i < FrameBars.size(); ++i) {
        auto* bar = new QFrame(mainWindow);
        bar->setObjectName(QStringLiteral("DemoTourBar%1").arg(i + 1));
        // Mouse clicks go through the bars to the page beneath them.
        bar->setAttribute(Qt::WA_TransparentForMouseEvents);
        bar->setStyleSheet(yellow);
        bar->resize(kTourBarThickness, kTourBarThickness);
        bar->hide();
        setZoomMode(bar, 4);
        FrameBars[i] = bar;
    }
    QObject::connect(NextBtn, &QPushButton::clicked, Panel, [this] { runStep(); });
    QObject::connect(EndBtn, &QPushButton::clicked, Panel, [this] {
        end();
        showStateMessage();
    });
    // "Tour beenden" is the cancel button: Esc ends the tour.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), Panel);
    // Esc works only while the focus is inside the panel, which is why showText puts it on a
    // button.
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(esc, &QShortcut::activated, EndBtn, [this] {
        if (EndBtn->isVisible() && EndBtn->isEnabled()) EndBtn->click();
    });
    if (mainWindow) {
        m_resizeWatch = std::make_unique<TResizeWatch>(this);
        mainWindow->installEventFilter(m_resizeWatch.get());
    }
}

// The panel and the bars are children of the main window, which deletes them along with itself.
// They are deleted here only while that window still exists, otherwise they would be freed twice.
TDemoTour::~TDemoTour() {
    if (m_main) {
        m_main->removeEventFilter(m_resizeWatch.get());
        delete Panel;
        for (QFrame* bar : FrameBars) delete bar;
    }
}

void TDemoTour::start() {
    m_step = 0;
    runStep();
}

// isHidden tells whether the panel itself was hidden, so it still counts as shown while the main
// window is minimised or not visible.
bool TDemoTour::panelShown() const {
    return Panel && !Panel->isHidden();
}
// The four bars are shown and hidden together, so the first one answers for all.
bool TDemoTour::framed() const {
    return FrameBars[0] && !FrameBars[0]->isHidden();
}
QRect TDemoTour::panelGeometry() const {
    return Panel ? Panel->geometry() : QRect();
}

// m_framedArea keeps its last value after the bars are hidden, hence the check.
QRect TDemoTour::framedArea() const {
    return framed() ? m_framedArea : QRect();
}

QStringList TDemoTour::textLines() const {
    QStringList lines;
    for (const QLabel* l : m_labels) lines << l->text();
    return lines;
}

// Builds one label per line, sizes the panel to fit them and then has relayout position it. The
// labels are made anew each time, since the number of lines, the language and the zoom may all
// have changed.
void TDemoTour::showText(int placement, const QString& text, int minLines) {
    for (QLabel* l : m_labels) delete l;
    m_labels.clear();
    for (QPushButton* b : {NextBtn, EndBtn}) b->resize(zoomX(kTourButtonWidth), zoomY(kTourButtonHeight));
    NextBtn->setText(tourUnitText(1));
    EndBtn->setText(tourUnitText(2));
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(getZoomFontSize(gZoomer().ZoomInfo) + 4);
    // The pair \r\n stands first in the pattern, so it counts as one break and not as two with an
    // empty line between.
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    int widest = 0;
    for (int i = 0; i < lines.size(); ++i) {
        auto* label = new QLabel(lines[i], Panel);
        label->setFont(font);
        label->setStyleSheet(QStringLiteral("background: transparent;"));
        label->adjustSize();
        label->move(zoomX(20), zoomY(20 + 24 * i));
        label->show();
        widest = std::max(widest, label->width());
        m_labels.push_back(label);
    }
    const int n = std::max(static_cast<int>(lines.size()), minLines);
    const int buttonHeight = NextBtn->height();
    // The width must hold the widest line with 20 on either side, and also both buttons with 20
    // beside and between them, which makes the 60.
    Panel->resize(
        std::max(zoomX(40) + widest, 2 * NextBtn->width() + zoomX(60)),
        tourPanelHeight(static_cast<int>(lines.size()), minLines, buttonHeight, gZoomer().ZoomInfo.YFactor));
    // Only the height is set here; relayout sets the horizontal position. With three lines at zoom
    // 1 the labels start at 20, 44 and 68 and the buttons at 112, which leaves 20 below them in a
    // panel of 132 plus the button height.
    NextBtn->move(NextBtn->x(), zoomY(40 + 24 * n));
    EndBtn->move(EndBtn->x(), zoomY(40 + 24 * n));
    m_placement = placement;
    relayout();
    Panel->raise();
    Panel->show();
    // Enter goes to the default button of the step.
    (NextBtn->isEnabled() ? NextBtn : EndBtn)->setFocus();
}

void TDemoTour::pointAt(QWidget* target1, QWidget* target2) {
    m_target1 = target1;
    m_target2 = target2;
    if (!target1) {
        hideHighlight();
        return;
    }
    // The bars must be shown before relayout runs, because it places them only while framed() is
    // true.
    for (QFrame* bar : FrameBars) {
        bar->raise();
        bar->show();
    }
    // The text stays readable where a bar crosses the panel.
    if (Panel) Panel->raise();
    relayout();
}

void TDemoTour::hideHighlight() {
    for (QFrame* bar : FrameBars) bar->hide();
    m_target1 = nullptr;
    m_target2 = nullptr;
}

// Positions everything from the current sizes without changing the panel's size, so it can be
// called at any time. showText must have sized the panel first.
void TDemoTour::relayout() {
    if (!Panel || !m_main) return;
    int pageTop = 0;
    // The panel is kept below the top of the first tab bar found; without one, the whole window
    // height is used.
    if (auto* tabs = m_main->findChild<QTabBar*>()) pageTop = tabs->mapTo(m_main, QPoint(0, 0)).y();
    Panel->setGeometry(tourPanelRect(m_main->size(), pageTop, m_placement, Panel->size()));
    const int gap = zoomX(20);
    const int left = (Panel->width() - (2 * NextBtn->width() + gap)) / 2;
    NextBtn->move(left, NextBtn->y());
    EndBtn->move(left + NextBtn->width() + gap, EndBtn->y());
    if (m_target1 && framed()) {
        // mapTo needs the main window to be an ancestor of the target.
        QPoint topLeft = m_target1->mapTo(m_main, QPoint(0, 0));
        // Our page controls hold their tabs: no room to add above them.
        QWidget* last = m_target2 ? m_target2.data() : m_target1.data();
        // Width and height give the point just past the last pixel, so the difference below is the
        // exact size: a target at x 100 and 200 wide ends at 300.
        const QPoint bottomRight = last->mapTo(m_main, QPoint(last->width(), last->height()));
        m_framedArea = QRect(topLeft, QSize(bottomRight.x() - topLeft.x(), bottomRight.y() - topLeft.y()));
        // A target at the window's edge (the menu bar) is framed inside the window.
        const std::array<QRect, 4> bars = tourFrameBars(m_framedArea, QRect(QPoint(0, 0), m_main->size()));
        for (size_t i = 0; i < bars.size(); ++i) FrameBars[i]->setGeometry(bars[i]);
    }
}

// Shown at most once per tour object, and only for a database in its demo state, however often the
// tour is ended or its last step replayed.
void TDemoTour::showStateMessage() {
    if (m_stateShown || !isDemoDatabase()) return;
    m_stateShown = true;
    if (TShellServices* services = shellServices()) (void)services->showDBStateIfBlocked();
}

// Hides the tour but keeps the object, so it can be started again. It also puts the box of the
// persons page back as it was before the tour ticked it.
void TDemoTour::end() {
    for (QFrame* bar : FrameBars) bar->hide();
    if (Panel) Panel->hide();
    if (m_showAllDoorsBefore) {
        if (TClavoForm* form = gMainForm())
            if (TPageFrame* persons = form->pageFrame(pgPersons))
                if (auto* box = findTarget(persons->widget(), {QStringLiteral("ShowAllDoorsCheck")}))
                    if (auto* check = qobject_cast<QCheckBox*>(box)) check->setChecked(*m_showAllDoorsBefore);
        // Cleared so that a second call changes nothing and a new tour remembers the state afresh.
        m_showAllDoorsBefore.reset();
    }
}

// m_step already points to the next step, so one back is the step on screen. After end() the panel
// is hidden and nothing happens.
void TDemoTour::languageChanged() {
    if (panelShown() && m_step > 0) {
        --m_step;
        runStep();
    }
}

// Shows the step m_step points to and moves m_step on by one.
void TDemoTour::runStep() {
    const std::vector<TTourStep>& steps = demoTourSteps();
    // kDemoTourSteps is the bound for the index into the table below, so it has to change together
    // with the number of rows.
    if (m_step >= kDemoTourSteps) {
        end();
        return;
    }
    const TTourStep& s = steps[static_cast<size_t>(m_step)];
    const int text = m_step + 1;
    // Advanced before anything else, so that a replay during or after this step finds the number
    // languageChanged expects.
    ++m_step;
    TClavoForm* form = gMainForm();
    if (s.last) {
        // Removes the frame and restores the box first; showText then brings the panel back for
        // the closing text.
        end();
        showStateMessage();
        showText(s.placement, demoTourText(text), 0);
        EndBtn->setDefault(true);
        NextBtn->setDefault(false);
        NextBtn->setEnabled(false);
        return;
    }
    // The first step undoes what the last step of an earlier run left behind: the disabled Next
    // button and the changed default button.
    if (m_step == 1) {
        hideHighlight();
        NextBtn->setEnabled(true);
        NextBtn->setDefault(true);
        EndBtn->setDefault(false);
    }
    TPageFrame* page = nullptr;
    if (form && s.page >= 0) {
        // The persons page has to exist before the data is filled in, because a person is selected
        // on it further down.
        if (s.fillDemo) (void)form->createPageFrame(pgPersons);
        form->goToPage(s.page, true);
        page = form->pageFrame(s.page);
        if (s.fillDemo) {
            // False means that nothing was added, so the pages need no refresh.
            if (fillEmptyDatabaseWithDemoData()) {
                if (TShellServices* services = shellServices()) services->refreshAllTabs(false);
            }
        }
        // A card without a record would have nothing to explain, so the first active item is
        // opened. A selection the user already made is left alone.
        if ((s.selectFirst || s.fillDemo) && page && page->currentItem() == 0) {
            TItemList items;
            const int cls = getClassOfPage(s.page);
            if (cls > 0 && mainDB().isLoaded() && mainDB().fillActiveItemsOfClass(cls, items) &&
                items.count() > 0)
                (void)page->gotoItem(items.get(0));
        }
        if (s.fillDemo) {
            if (TPageFrame* persons = form->pageFrame(pgPersons); persons && persons->currentItem() == 0) {
                TItemList items;
                if (mainDB().fillActiveItemsOfClass(rcPerson, items) && items.count() > 0)
                    (void)persons->gotoItem(items.get(0));
            }
        }
    }
    QWidget* root = page ? page->widget() : nullptr;
    if (s.showAllDoors) {
        if (auto* check = qobject_cast<QCheckBox*>(findTarget(root, {QStringLiteral("ShowAllDoorsCheck")}))) {
            // Remembered only once. If the box was off, the first run stores false and ticks it; a
            // replay after a language change sees it ticked but keeps the stored false, so end()
            // unticks it again.
            if (!m_showAllDoorsBefore) m_showAllDoorsBefore = check->isChecked();
            if (!check->isChecked()) {
                check->setChecked(true);
                // Lets the page react to the tick before the target is looked up and measured.
                processMessagesCounted();
            }
        }
    }
    // The page is searched first and the main window second, so a name found on both means the
    // widget on the page.
    QWidget* target1 = findTarget(root, s.target1);
    if (!target1) target1 = findWindowTarget(m_main, s.target1);
    QWidget* target2 = s.target2.isEmpty() ? nullptr : findTarget(root, s.target2);
    showText(s.placement, demoTourText(text), 0);
    // A target that is missing or not visible gets no frame; the text alone is shown.
    if (target1 && target1->isVisible())
        pointAt(target1, target2);
    else
        hideHighlight();
}

// ---------------------------------------------------------------------------------------------

TDemoTour* demoTour() {
    // A tour of a main window that was closed (a new one stands in its place) points at
    // nothing any more: it is dropped, and the next start makes one in the new window.
    if (theTour() && theTour()->windowGone()) theTour().reset();
    return theTour().get();
}

// An existing tour of a living window is reused, and with it the memory that the state message was
// shown.
void ensureDemoTour(QWidget* mainWindow) {
    if (demoTour() == nullptr && mainWindow) theTour() = std::make_unique<TDemoTour>(mainWindow);
}

void startDemoTour() {
    // Without the texts the panel would be empty, so the tour does not start; the error has been
    // shown by then.
    if (!demoTourTexts()) return;
    ensureDemoTour(gMainForm());
    if (TDemoTour* tour = demoTour()) tour->start();
}

void endDemoTour() {
    if (TDemoTour* tour = demoTour()) tour->end();
}

void demoTourLanguageChanged() {
    if (TDemoTour* tour = demoTour()) tour->languageChanged();
}

void relayoutDemoTour() {
    if (TDemoTour* tour = demoTour()) tour->relayout();
}

// Deletes the tour object, while the loaded texts stay for the next start.
void freeDemoTour() {
    theTour().reset();
}

} // namespace clavora
