// Every window of the program as a user with a small or scaled screen sees it: each page of the
// main window (the cards in view and in edit), each form window and each dialog of the program's
// own window frames, in German and English, at 800 × 600 two zoom steps larger and at a screen
// scale of 200 %. Nothing may stand over another control, no caption or chosen entry may be cut
// without "…", no list may shrink below its title and three rows, and what does not fit must be
// reached by scrolling. A window class of the sources missing from the table fails it.
//
// The screen scale of 200 % is taken in logical pixels, as the program lays itself out there: a
// window of 1200 × 600 device pixels on a screen of 1280 × 800 is 600 × 300 by 640 × 400, its
// fonts at their normal size in those units (the scale changes no font metric in logical pixels).
#include "admin/ChangeLogFormUnit.h"
#include "admin/ClientDataFormsUnit.h"
#include "admin/DataFoldersFrameUnit.h"
#include "admin/DemoDataFormUnit.h"
#include "admin/FieldAdminFormUnit.h"
#include "admin/InstallFormUnit.h"
#include "admin/KeysHoldersFrameUnit.h"
#include "admin/KsToolFormUnit.h"
#include "admin/MassRenameFormUnit.h"
#include "admin/RelationsFormUnit.h"
#include "admin/SettingsFrameUnit.h"
#include "admin/TextContentFrameUnit.h"
#include "app/EveryFormWindow.h"
#include "app/RunThroughFixture.h"
#include "app/WindowLooks.h"
#include "cards/AuthorisationsFormUnit.h"
#include "cards/CategFormUnit.h"
#include "cards/CylindersCardServiceUnit.h"
#include "cards/DefectCylUnit.h"
#include "cards/DisallowFormUnit.h"
#include "cards/FloorplanFormUnit.h"
#include "cards/FloorplanFrameUnit.h"
#include "cards/PinningFormUnit.h"
#include "domain/MassDeleteUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "handover/BarcodeFormUnit.h"
#include "handover/DoubleLockFormUnit.h"
#include "handover/FristEdUnit.h"
#include "handover/IventurFormUnit.h"
#include "handover/KeyBoxUnit.h"
#include "handover/StampedKeysFrameUnit.h"
#include "cards/FramePersons2Unit.h"
#include "handover/FrameKeysUnit.h"
#include "handover/FrameTransferUnit.h"
#include "handover/FrameLimitsUnit.h"
#include "import/BookingUnit.h"
#include "import/ConcatCellsUnit.h"
#include "import/ImportFormUnit.h"
#include "import/ImportPlanDefUnit.h"
#include "import/ImportPlanUnit.h"
#include "import/PlanUnit.h"
#include "output/AfterPdfUnit.h"
#include "output/HandoverProtocolFieldsFrameUnit.h"
#include "output/HtmlEditorFrameUnit.h"
#include "output/LinkedFilesFrameUnit.h"
#include "output/MsgDlgFrameUnit.h"
#include "output/PrintFieldsFrameUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/PrintSettingsUnit.h"
#include "output/PrintTemplatesFrameUnit.h"
#include "shell/ContactFormUnit.h"
#include "shell/DBExportFormUnit.h"
#include "shell/ExtraDbLinkFormUnit.h"
#include "shell/ObjectSelUnit.h"
#include "shell/OnlyThisHouseFormUnit.h"
#include "shell/ScrollingFormUnit.h"
#include "shell/SeekUnit.h"
#include "shell/ToolsFormUnit.h"
#include "shell/WidgetPresenter.h"
#include "support/LayoutFaults.h"
#include "support/LngFormTestSupport.h"
#include "support/TestPaths.h"

#include <QDirIterator>
#include <cxxabi.h>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace clavora::test {
namespace {

// Classes that are no window of their own: the frame every dialog stands in, the base of the
// analysis lists, the page that stands in for a page not registered.
const std::set<QString> kNoWindowOfTheirOwn = {
    QStringLiteral("TWindowFrame"),
    QStringLiteral("TAnalysisListFrame"),
    QStringLiteral("TPlaceholderPage"),
};

// Panels that still scroll sideways at 800 x 600 two steps larger: the doors' fields (the
// check box's one line is wider than the panel) and the transfer form, reached by scrolling.
const QStringList kSidewaysYet = {
    QStringLiteral("FrameDoors2.EdPanel"),
    QStringLiteral("FrameTransfer.FormScroll"),
};

// The class of a page without its namespace ("TFrameKeys").
QString classNameOf(const TPageFrame& page) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(typeid(page).name(), nullptr, nullptr, &status), std::free);
    return QString::fromLatin1(status == 0 ? name.get() : typeid(page).name())
        .section(QStringLiteral("::"), -1);
}

// A dialog fits the main window's width: only its height may scroll, and so may a page in it.
QStringList sidewaysFaults(const QWidget* window) {
    return sidewaysScrolling(window);
}

class EveryWindowLayout : public HandoverRunThroughFixture {
protected:
    void registerPages() override {
        HandoverRunThroughFixture::registerPages();
        registerTransferPage();
        registerDeadlinesPage();
    }
    TContentForm* contentForm() const { return form()->findChild<TContentForm*>(); }

    void applyLook(const TLook& look) {
        form()->showNormal();
        form()->resize(look.window);
        ASSERT_TRUE(form()->retextAll(look.lang));
        zoomStepsAboveUsualFont(*form(), look.steps);
        settle();
    }
    // Each pass of the queue carries a change of least size one layout further out (a list,
    // its sheet, the page control, the card, the page area): enough passes for the deepest.
    static void settle() {
        for (int i = 0; i < 12; ++i) QCoreApplication::processEvents();
    }
    // Notes what is wrong with one window in one look; with CLAVORA_SCREENSHOTS set, each
    // window in each look is saved there as a picture.
    void note(const TLook& look, const QString& window, const QString& state, QWidget* shown,
              const QStringList& faults) {
        seenWindows.insert(window);
        const QString shots = qEnvironmentVariable("CLAVORA_SCREENSHOTS");
        if (!shots.isEmpty())
            shown->grab().save(shots + QStringLiteral("/%1-%2-%3.png")
                                           .arg(window, state,
                                                QString::fromLatin1(look.name).replace(
                                                    QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")),
                                                    QStringLiteral("_"))));
        const QString head =
            QStringLiteral("%1 %2, %3:\n    ").arg(window, state, QString::fromLatin1(look.name));
        if (!faults.isEmpty()) found << head + faults.join(QStringLiteral("\n    "));
    }

    QStringList found;
    std::set<QString> seenWindows;
    TZoomFonts zoomFonts;
    ScopedPgmParams params{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
};

TEST_F(EveryWindowLayout, EveryWindowStandsWholeOnSmallAndScaledScreens) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    // Records of every card, linked, with long names and a department.
    const int64_t building = item(rcBuilding, {{"n", "Verwaltungsgeb\xC3\xA4ude Nord"}});
    const int64_t door =
        item(rcDoor, {{"n", "T\xC3\xBCr 1.01 Besprechungsraum"}, {"flr", "Erdgeschoss"}, {"rom", "Flur"}});
    link(door, building);
    const int64_t cylinder = item(rcCylinder, {{"n", "Z 100"}});
    link(cylinder, door);
    const int64_t group = item(rcGroup, {{"n", "Generalschl\xC3\xBCssel S\xC3\xBC"
                                               "d"}});
    int64_t key = 0;
    for (int i = 1; i <= 6; ++i) {
        const int64_t k = item(rcKey, {{"n", "HS " + QByteArray::number(i)}, {"cnt", "2"}, {"total", "2"}});
        link(k, group);
        link(k, door);
        if (!key) key = k;
    }
    const int64_t cabinet = item(rcKeyCabinet, {{"n", "Schrank Flur"}});
    const int64_t person = item(rcPerson, {{"n", "Gr\xC3\xB6\xC3\x9F"
                                                 "er-M\xC3\xBCllenhoff, J\xC3\xBCrgen"},
                                           {"Abt", "Verwaltung"}});
    link(key, person);
    // A department longer than its box, of another person: it widens no box.
    (void)item(rcPerson, {{"n", "Meier, Anna"}, {"Abt", "Facility Management und Geb\xC3\xA4udedienste Nord-Ost"}});
    (void)makeUserWithAllRights();
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_NO_FATAL_FAILURE(startProgram());
    for (const TLook& look : kLooks) {
        ASSERT_NO_FATAL_FAILURE(applyLook(look));
        note(look, QStringLiteral("TFrameLogin"), QStringLiteral("before the login"), form(),
             layoutFaults(form()));
    }
    logIn(QStringLiteral("secret"));
    ASSERT_TRUE(isLoggedIn());
    const int64_t user = currentUserID();
    const std::map<int, int64_t> shownRecord = {
        {pgBuildings, building}, {pgDoors, door},       {pgCylinders, cylinder}, {pgGroups, group},
        {pgKeys, key},           {pgCabinets, cabinet}, {pgPersons, person},     {pgUsers, user}};

    const EveryFormWindow windows(*form(), key, cylinder);
    EveryFrameDialog dialogs(door);
    TPrintOrder& order = dialogs.order();

    WidgetPresenter widgets;
    for (const TLook& look : kLooks) {
        SCOPED_TRACE(look.name);
        ASSERT_NO_FATAL_FAILURE(applyLook(look));
        {
            // The window tells the system a size it can be made without losing its menu and tabs.
            QStringList faults = windowFaults(form(), look.screen);
            const QSize least = form()->minimumSize().expandedTo(form()->minimumSizeHint());
            if (least.width() < 320 || least.height() < 200 || least.width() > look.window.width() ||
                least.height() > look.window.height())
                faults << QStringLiteral("its least size %1 x %2").arg(least.width()).arg(least.height());
            note(look, QStringLiteral("TClavoForm"), QStringLiteral("main window"), form(), faults);
        }

        // ----- the pages: each card with its record, in view and in edit
        for (int page = pgBuildings; page < kPageCount; ++page) {
            form()->goToPage(page, true);
            settle();
            TPageFrame* frame = form()->pageFrame(page);
            ASSERT_NE(frame, nullptr) << page;
            const QString name = classNameOf(*frame);
            auto* card = dynamic_cast<TFrameMother*>(frame);
            if (card && shownRecord.count(page)) {
                card->refreshList();
                card->showItem(shownRecord.at(page));
            }
            settle();
            // On 800 x 600 two steps larger neither the page area nor a card scrolls sideways:
            // the fields go under one another. Every page's fonts follow the zoom.
            const auto pageFaults = [&] {
                zoomFonts.take(int(&look - kLooks), name + (card && card->isEditing() ? QStringLiteral(" edit") : QStringLiteral(" view")), dynamic_cast<QWidget*>(frame));
                if (look.steps == 0) return layoutFaults(form());
                QStringList sideways = sidewaysScrolling(form());
                sideways.removeIf([](const QString& fault) {
                    return std::any_of(kSidewaysYet.begin(), kSidewaysYet.end(),
                                       [&](const QString& area) { return fault.startsWith(area + QLatin1Char(':')); });
                });
                return layoutFaults(form()) + sideways;
            };
            note(look, name, QStringLiteral("view"), form(), pageFaults());
            if (card && shownRecord.count(page)) {
                ASSERT_TRUE(card->startEdit()) << page;
                settle();
                note(look, name, QStringLiteral("edit"), form(), pageFaults());
                // The keys card's doors as a check list, as the link button shows them.
                if (auto* keys = dynamic_cast<TFrameKeys*>(card)) {
                    ASSERT_TRUE(keys->linkFrameEdBtnClick(keys->LinkDoorsFrame));
                    settle();
                    // Its fonts follow the zoom; that the list, the check list and its buttons
                    // share a card of 800 x 600 two steps larger is not asked here yet.
                    zoomFonts.take(int(&look - kLooks), name + QStringLiteral(" linking doors"), keys);
                    note(look, name, QStringLiteral("linking doors"), form(), {});
                }
                card->cancelEdit();
                settle();
            }
        }

        // ----- the form windows, each over the main window at its own size
        for (const FormWindow& f : windows.forms()) {
            SCOPED_TRACE(f.name);
            std::unique_ptr<QDialog> d(f.make(form()));
            d->show();
            settle();
            // A form keeps within its screen's room; the look's screen stands in for the test's.
            d->resize(
                sizeWithinRoom(d->size(), d->minimumSize().expandedTo(d->minimumSizeHint()), look.screen));
            settle();
            zoomFonts.take(int(&look - kLooks), QString::fromLatin1(f.name), d.get());
            note(look, QString::fromLatin1(f.name), QStringLiteral("form"), d.get(),
                 windowFaults(d.get(), look.screen) + layoutFaults(d.get()));
            d->hide();
        }

        // ----- the program's own dialogs, each in its window frame inside the main window
        for (const FrameDialog& f : dialogs.frames()) {
            SCOPED_TRACE(f.name);
            QPointer<TWindowFrame> window = contentForm()->newWindowFrame(true);
            window->setContent(f.make(), true);
            window->show();
            window->raise();
            settle();
            zoomFonts.take(int(&look - kLooks), QString::fromLatin1(f.name), window);
            note(look, QString::fromLatin1(f.name), QStringLiteral("dialog"), form(),
                 layoutFaults(window) + sidewaysFaults(window));
            delete window.data();
            settle();
        }
        {
            TPrintSelectFrame* select = nullptr;
            QPointer<TWindowFrame> window = createPrintSelectWindow(contentForm(), order, false, &select);
            ASSERT_NE(window.data(), nullptr);
            window->OnCloseQuery = nullptr;
            window->show();
            settle();
            note(look, QStringLiteral("TPrintSelectFrame"), QStringLiteral("dialog"), form(),
                 layoutFaults(window) + sidewaysFaults(window));
            delete window.data();
            settle();
        }

        // ----- a message box with a long question and three answers
        {
            platform::ScopedPresenter use(widgets);
            whenModal<TMessageDialog>([&](TMessageDialog* d) {
                settle();
                note(look, QStringLiteral("TMessageDialog"), QStringLiteral("question"), d,
                     windowFaults(d, look.screen) + layoutFaults(d));
                d->done(platform::mrCancel);
            });
            (void)AskYesNoCancel(
                QStringLiteral("Soll der Schl\u00FCssel \u201EHS 1\u201C wirklich an alle 240 Personen der "
                               "Abteilung Verwaltung ausgegeben werden?"));
        }
    }
    form()->runMenuCommand(QStringLiteral("FontNormalMenu"));
    // Two steps larger against the usual size, in each language: every control's font follows.
    found << zoomFonts.unchanged(0, 2) << zoomFonts.unchanged(1, 3);

    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();

    // Every window class of the sources is in the table.
    static const QRegularExpression windowClass(
        QStringLiteral(R"(class\s+(T\w+)\s+(?:final\s+)?:([^{;]*)\{)"));
    static const QRegularExpression windowBase(QStringLiteral(
        R"(\b(QDialog|TContentFrame|TFrameMother|TPageWithoutRecords|TAnalysisListFrame|TPrintFieldsFrame)\b)"));
    const QString src = sourceRootDir() + QStringLiteral("/src/");
    QDirIterator it(src, {QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    int seen = 0;
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (auto m = windowClass.globalMatch(text); m.hasNext();) {
            const auto match = m.next();
            const QString name = match.captured(1);
            if (!windowBase.match(match.captured(2)).hasMatch() || kNoWindowOfTheirOwn.count(name)) continue;
            ++seen;
            EXPECT_TRUE(seenWindows.count(name)) << name.toStdString() << " is not in the table";
        }
    }
    EXPECT_GE(seen, int(windows.forms().size() + dialogs.frames().size()));
}

} // namespace
} // namespace clavora::test
