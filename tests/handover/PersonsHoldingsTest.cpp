// A person's keys through the booking: the holdings the persons card lists, the refusal to
// delete a person who holds keys, the doors the keys open, and the journal page's rows of the
// real journal with issue and return paired.
#include "cards/FramePersons2Unit.h"
#include "cards/PersonsCardServiceUnit.h"
#include "database/Base32Unit.h"
#include "domain/UnitCV100Settings.h"
#include "shell/ShellServicesFixture.h"
#include "handover/BookingFixture.h"
#include "handover/JournalPageServiceUnit.h"
#include "domain/UnitCV100DataFolder.h"
#include "domain/UnitCV100Vocabulary.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/SubsystemHooksUnit.h"
#include "shell/UnitCV100WinFiles.h"
#include "shell/ZoomUnit.h"
#include "support/FolderDigest.h"
#include "support/LngFormTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace clavora::test {
namespace {

// Tests here book real issues and returns on the fixture's database and then ask what the persons
// card asks: the holdings, the access list, the journal and the right to delete. The issue helper
// goes through a transfer order, so that the holding, the stock and the journal come from the
// booking itself and not from fields set by hand.
class PersonsHoldings : public BookingFixture {
protected:
    // Issues the fixture's key to the fixture's person; copy is the identifier and may stay empty.
    // A failed assertion in here ends only this helper: the calling test runs on with the failure
    // recorded.
    void issue(int count, const char* copy = "") {
        TTransferOrder o = order(tmIssue, count, person);
        o.CopyId = QString::fromUtf8(copy);
        ASSERT_TRUE(o.execute());
    }
    TPersonsCardService service;
};

TEST_F(PersonsHoldings, IssuedKeysAreListedAndKeepThePersonFromBeingDeleted) {
    EXPECT_TRUE(holdingsOfPerson(db(), person).empty());
    issue(2);
    const auto held = holdingsOfPerson(db(), person);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0]->ItemID, key);
    EXPECT_EQ(held[0]->Quantity, QStringLiteral("2"));
    EXPECT_TRUE(holdingsOfPerson(db(), person2).empty());

    // The refusal must leave no trace, so the file's bytes are compared and not only the status.
    const QByteArray before = dbFileBytes();
    const TCardServiceResult r = service.deleteRecord(person);
    EXPECT_EQ(r.status, TCardStatus::InUse);
    EXPECT_EQ(r.message, FramePersonsUnit::GetText(15));
    EXPECT_EQ(dbFileBytes(), before);

    // held owns the holding that is handed over, so the list has to live until the return is
    // booked.
    ASSERT_TRUE(bookReturn(held[0].get(), QString(), 0));
    EXPECT_TRUE(holdingsOfPerson(db(), person).empty());
    // The answer is queued before the call that asks for it. With the holding gone, the same
    // deletion that was refused above goes through.
    shown.queueAnswer(platform::mrYes);
    EXPECT_TRUE(service.deleteRecord(person).ok());
}

TEST_F(PersonsHoldings, DoorsOfTheKeysAndOneLinePerMasterKeySystem) {
    // Both doors carry the same room number: two doors, but one room.
    const int64_t door1 = item(rcDoor, {{"n", "Tor"}, {"romn", "101"}});
    const int64_t door2 = item(rcDoor, {{"n", "Lager"}, {"romn", "101"}});
    link(key, door1);
    link(key, door2);
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    issue(1);
    TPersonAccess access = personAccess(db(), person, false);
    EXPECT_EQ(access.doors.size(), 2);
    EXPECT_EQ(access.rooms.size(), 1) << "two doors in one room give one room line";
    EXPECT_EQ(access.masterSystems.count(), 0);

    // With these two fields the key counts as a master key of system 2. Its two doors then give
    // way to a single line for the system, in the list of rooms as well.
    db().setItemField(key, "kt", "5");
    db().setItemField(key, "ks", "2");
    db().releaseCurrentItem();
    access = personAccess(db(), person, false);
    ASSERT_EQ(access.doors.size(), 1);
    EXPECT_TRUE(access.doors[0].startsWith(UnitCV100::GetText(19) + QLatin1Char(' ')));
    EXPECT_EQ(access.rooms, access.doors);
    EXPECT_EQ(access.masterSystems.count(), 1);

    // An ordinary key of the master key's system is covered by its line; a key of another
    // system lists its doors; the detailed view lists every door.
    const int64_t plain = item(rcKey, {{"n", "K2"}, {"ks", "2"}, {"cnt", "3"}, {"total", "3"}});
    const int64_t other = item(rcKey, {{"n", "K3"}, {"ks", "3"}, {"cnt", "3"}, {"total", "3"}});
    const int64_t door3 = item(rcDoor, {{"n", "Keller"}});
    const int64_t door4 = item(rcDoor, {{"n", "Hof"}});
    link(plain, door3);
    link(other, door4);
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    for (const int64_t k : {plain, other}) {
        TTransferOrder o = order(tmIssue, 1, person);
        // order() is made out for the fixture's key, so the item is replaced for each new key. The
        // source holder is cleared because the test has put these keys in no cabinet.
        o.ItemId = k;
        o.Source.HolderId = 0;
        ASSERT_TRUE(o.execute());
    }
    access = personAccess(db(), person, false);
    ASSERT_EQ(access.doors.size(), 2);
    EXPECT_TRUE(access.doors[0].startsWith(UnitCV100::GetText(19) + QLatin1Char(' ')));
    // Entry 0 is the line of the master key system, entry 1 the door of the key from system 3.
    // door3 is missing because its key belongs to system 2, which the first line already covers.
    EXPECT_EQ(access.doorIds.get(1), door4) << "not the door of the ordinary key beside the master key";
    access = personAccess(db(), person, true);
    // The ids are copied into a vector to be searched. A system's line has no door behind it and
    // stands as 0 in doorIds, so the search for 0 shows that the detailed view has no such line.
    std::vector<int64_t> detailed;
    for (const int64_t d : access.doorIds) detailed.push_back(d);
    EXPECT_EQ(std::find(detailed.begin(), detailed.end(), 0), detailed.end()) << "no master line";
    for (const int64_t d : {door3, door4})
        EXPECT_NE(std::find(detailed.begin(), detailed.end(), d), detailed.end()) << d;
}

TEST_F(PersonsHoldings, TheJournalPairsTheRealIssueWithItsReturn) {
    issue(1, "A1");
    const auto held = holdingsOfPerson(db(), person);
    ASSERT_EQ(held.size(), 1u);
    ASSERT_TRUE(bookReturn(held[0].get(), QString(), 0));
    (void)historyLog().flushAll(true, true);
    // Collected after the log has been flushed. The rows come with the newest first: row 0 is the
    // return, row 1 the issue. Cell 2 holds the key, cell 3 the identifier, cell 4 the person.
    const auto lines = collectJournalLines(rcPerson, person);
    const auto rows = buildJournalRows(db(), lines, rcPerson, {});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].info.a, "Trans2");
    EXPECT_TRUE(rows[0].cells[6].startsWith(QStringLiteral("R\u00FCck. "))) << rows[0].cells[6].toStdString();
    EXPECT_TRUE(rows[1].cells[6].startsWith(QStringLiteral("Ausg. "))) << rows[1].cells[6].toStdString();
    EXPECT_EQ(rows[0].cells[2], QStringLiteral("K1"));
    EXPECT_EQ(rows[0].cells[4], QStringLiteral("Meier"));
    EXPECT_EQ(rows[0].cells[3], QStringLiteral("A1"));

    // Both lines deleted, the year's file keeps the others.
    const std::vector<int32_t> tags{rows[0].tag, rows[1].tag};
    // The tags taken from the rows name the journal entries to delete. Collecting again
    // afterwards, instead of looking at the old rows, shows that both are really gone.
    const TJournalDeletion done = deleteJournalTags(tags);
    EXPECT_TRUE(done.ok());
    EXPECT_EQ(done.deleted, 2);
    EXPECT_TRUE(buildJournalRows(db(), collectJournalLines(rcPerson, person), rcPerson, {}).empty());
}

TEST_F(PersonsHoldings, AReturnOnKeysThatAnotherWorkstationChangedRefreshesInstead) {
    issue(1);
    // The host stands in for the main window and notes which pages were created. Whether a
    // transfer was started is read from that note, as no real transfer page exists here.
    FakeHost host;
    TShellServices services{shown, host};
    setShellServices(&services);
    shellGlobals().currentUserName = QStringLiteral("Tester");
    const auto transferStarted = [&host] {
        return std::find(host.created.begin(), host.created.end(), int(pgTransfer)) != host.created.end();
    };
    {
        // The card lives in a block of its own, so it is destroyed before the services are taken
        // away at the end of the test; they are local objects and must not stay registered after
        // it.
        TFramePersons card;
        card.initFrame();
        card.refreshList();
        ASSERT_TRUE(card.gotoItem(person));
        ASSERT_EQ(card.KeysGrid->rowCount(), 1);
        card.KeysGrid->selectRow(0);

        // Another workstation books meanwhile: the rows the user saw are no longer the file's.
        {
            // A second database object on the same file plays the other workstation. It changes
            // person2, who has nothing to do with the holding shown: a change anywhere in the file
            // is enough to refuse the return.
            auto other = reopen();
            other->setItemField(person2, "n", "Huber-Meier");
            other->releaseCurrentItem();
            ASSERT_EQ(other->saveDB(), rOk);
        }
        EXPECT_FALSE(card.startHoldingTransfer(tmReturn));
        EXPECT_FALSE(transferStarted()) << "refused, not started";
        EXPECT_EQ(card.KeysGrid->rowCount(), 1) << "filled again";
        EXPECT_EQ(card.selectedHolding(), nullptr) << "the user chooses again";

        // The refusal has cleared the selection, so the row is chosen again. The result of the
        // second attempt is ignored, because the fake page starts no transfer; what counts is that
        // the page was asked for.
        card.KeysGrid->selectRow(0);
        (void)card.startHoldingTransfer(tmReturn);
        EXPECT_TRUE(transferStarted()) << "on an unchanged list the return starts";
    }
    setShellServices(nullptr);
}


// What the persons card hands to the handover and the output.
struct RecordingHandover final : THandoverHooks {
    // What is kept are GUIDs and ids, copied during the call, because the holdings handed over
    // remain the caller's.
    std::vector<QString> detailsOf;
    std::vector<QString> basketGuids;
    bool basketShown = false;
    std::vector<int64_t> barcodesOf;
    int64_t showBarcodeForm(int64_t id) override {
        barcodesOf.push_back(id);
        return 0;
    }
    bool showHoldingDetails(const TOwnerInfo& holding, QWidget*) override {
        detailsOf.push_back(holding.GUID);
        return true;
    }
    // Answers with the number of holdings received, as if every one had been put in the basket.
    int32_t addHoldingsToBasket(const std::vector<const TOwnerInfo*>& holdings, bool show) override {
        for (const TOwnerInfo* h : holdings) basketGuids.push_back(h->GUID);
        basketShown = show;
        return static_cast<int32_t>(holdings.size());
    }
};
struct RecordingOutput final : TOutputHooks {
    std::vector<QString> receiptsOf;
    std::vector<int64_t> protocolsOf;
    QStringList holdingFiles; // holder|date|guid|title of each file linked to a holding
    QStringList holdingWindows; // holder|guid of each window shown at a holding's entry
    // While this is true, the hook notes the window and reports it as shown. Set to false, it
    // plays a holding without files, and the card has to tell the user itself.
    bool hasEntries = true;
    void runSingleReceipt(const TOwnerInfo& holding, QWidget*) override { receiptsOf.push_back(holding.GUID); }
    void runHandoverProtocol(int64_t p, QWidget*) override { protocolsOf.push_back(p); }
    bool addHoldingLinkedFile(int64_t holder, const QString& date, const QString& guid, const QString& title) override {
        // The holder fills %1 first. The call with three texts then fills %2 to %4 in one pass, so
        // that a percent sign in a title is not taken for another place marker.
        holdingFiles << QStringLiteral("%1|%2|%3|%4").arg(holder).arg(date, guid, title);
        return true;
    }
    bool showHoldingLinkedFiles(QWidget*, int64_t holder, const QString& guid) override {
        if (!hasEntries) return false;
        holdingWindows << QStringLiteral("%1|%2").arg(holder).arg(guid);
        return true;
    }
};

// The person holds two keys, K1 with the identifier 7 and K2 without one, and a logged-in user
// with the right to act looks at the card. The recording hooks take the place of the handover and
// the output, so a test triggers a menu action and then reads which holding arrived there. The
// hooks own themselves to the program once installed; handover and output are only views of them.
class PersonsKeyMenu : public PersonsHoldings {
protected:
    void SetUp() override {
        PersonsHoldings::SetUp();
        auto h = std::make_unique<RecordingHandover>();
        // The plain pointer is taken before the move, since the unique_ptr is empty afterwards.
        handover = h.get();
        installHandoverHooks(std::move(h));
        auto o = std::make_unique<RecordingOutput>();
        output = o.get();
        installOutputHooks(std::move(o));
        setShellServices(&services);
        user = item(rcUser, {{"n", "Tester"}});
        // The login has two halves, the acting user in the database and the name in the shell, and
        // both are set before the first issue is booked.
        db().setActingUserID(user);
        shellGlobals().currentUserName = QStringLiteral("Tester");
        key2 = item(rcKey, {{"n", "K2"}, {"cnt", "3"}, {"total", "3"}});
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        issue(1, "7");
        TTransferOrder o2 = order(tmIssue, 1, person);
        o2.ItemId = key2;
        // The order is made out for the fixture's key and its place. After the change to K2 its
        // two ends are set anew, with 0 for the cabinet, as K2 lies in none.
        setOrderEndpoints(o2, tmIssue, person, 0);
        ASSERT_TRUE(o2.execute());
    }
    void TearDown() override {
        // The registered services are a member of this fixture, so they are withdrawn before it is
        // destroyed.
        setShellServices(nullptr);
        db().setActingUserID(0);
        PersonsHoldings::TearDown();
    }
    // Strips the GUID of the person's line of the key, as older data has it.
    void dropGuid(int64_t k) {
        // Only the GUID's text is cut out of the owner lines; the rest of the line, separators
        // included, stays. The result is saved, so that a card opened later also finds the older
        // form in the file.
        QString own = db().getItemFieldW(k, "own");
        const auto lines = holdingsOfPerson(db(), person);
        for (const auto& h : lines)
            if (h->ItemID == k) own.remove(h->GUID);
        db().setItemField(k, "own", own.toUtf8());
        db().releaseCurrentItem();
        ASSERT_TRUE(db().flushCacheAndSaveDB());
    }
    // Gives a card with the person loaded, but does not put it on the screen. Tests that measure
    // widgets call show() on it themselves.
    std::unique_ptr<TFramePersons> shownCard() {
        auto card = std::make_unique<TFramePersons>();
        card->initFrame();
        card->refreshList();
        EXPECT_TRUE(card->gotoItem(person));
        return card;
    }
    FakeHost host;
    // Built from host, so it has to be declared after it: members are initialised in the order of
    // their declaration.
    TShellServices services{shown, host};
    RecordingHandover* handover = nullptr;
    RecordingOutput* output = nullptr;
    int64_t user = 0, key2 = 0;
};

TEST_F(PersonsKeyMenu, DetailsAndReceiptGetTheHoldingWithItsGuidEvenForOlderLines) {
    ASSERT_NO_FATAL_FAILURE(dropGuid(key));
    EXPECT_EQ(lendControlColumns(getPrtFieldsLendCtrl()), (std::vector<int>{1, 2, 3, 4, 5, 6})) << "the default";
    auto card = shownCard();
    ASSERT_EQ(card->KeysGrid->rowCount(), 2);
    ASSERT_EQ(card->KeysGrid->columnCount(), 6);
    EXPECT_EQ(card->KeysGrid->horizontalHeaderItem(5)->text(), UnitCV100::GetText(109));
    // The order of the rows is not taken for granted, so K1's row is looked up by its name.
    int row = -1;
    for (int r = 0; r < 2; ++r)
        if (card->KeysGrid->item(r, 0)->text() == QStringLiteral("K1")) row = r;
    ASSERT_GE(row, 0);
    card->KeysGrid->selectRow(row);
    ASSERT_TRUE(card->selectedHolding()->GUID.isEmpty());
    // Both pages are created before the edit, so that it finds them open and their counters can be
    // read afterwards.
    host.page(pgKeys);
    host.page(pgLimits);

    ASSERT_TRUE(card->editHoldingDetails());
    ASSERT_EQ(handover->detailsOf.size(), 1u);
    const QString guid = handover->detailsOf[0];
    EXPECT_FALSE(guid.isEmpty()) << "the line got its GUID first";
    // Read through a freshly opened database: the GUID that reached the dialog must be the one in
    // the file, not one that exists only in memory.
    const auto stored = createOwnersInfoList(*reopen(), key, person, false);
    ASSERT_EQ(stored->Count(), 1);
    EXPECT_EQ(stored->item(0)->GUID, guid) << "and it was saved";
    EXPECT_EQ(host.existing(pgKeys)->refreshed, 1) << "the keys card shows the change";
    EXPECT_EQ(host.existing(pgLimits)->deadlineSearches, 1) << "the deadlines are searched again";

    // K1 is looked up and selected again, so that the receipt does not depend on the selection
    // outliving the edit.
    for (int r = 0; r < 2; ++r)
        if (card->KeysGrid->item(r, 0)->text() == QStringLiteral("K1")) card->KeysGrid->selectRow(r);
    card->PrintReceipt1->trigger();
    EXPECT_EQ(output->receiptsOf, std::vector<QString>{guid});
    card->LendControl1->trigger();
    EXPECT_EQ(output->protocolsOf, std::vector<int64_t>{person});

    // A refusal has to come before the hook is called; that is why the number of recorded calls is
    // checked beside the result.
    userAuth().Rights[UserCanKeyIssue] = UaNo;
    EXPECT_FALSE(card->editHoldingDetails());
    EXPECT_EQ(handover->detailsOf.size(), 1u);

    // Limited to his cabinets, a user changes the holding of a key kept in one of them only.
    userAuth().Rights[UserCanKeyIssue] = UaAssignedCabinet;
    EXPECT_FALSE(card->editHoldingDetails());
    EXPECT_EQ(lastMessage(), UnitCV100::GetText(65));
    EXPECT_EQ(handover->detailsOf.size(), 1u);
    // This link is the only thing that differs from the refused call above: the key lies in cab,
    // and now cab is assigned to the user.
    link(user, cab);
    EXPECT_TRUE(card->editHoldingDetails());
    EXPECT_EQ(handover->detailsOf.size(), 2u);
}

// The key grid shows every column title whole ("Rückgabefrist", last by default, included):
// the last column fills a wide grid but is never narrowed below its title where the others
// leave less room than it needs; a narrow grid scrolls instead. In both languages, at larger
// zooms, for every grid width from narrow to wide.
TEST_F(PersonsKeyMenu, TheKeyGridShowsEveryColumnTitleWhole) {
    // The zoom belongs to the whole program. It is noted here and put back at the end of each
    // language's turn.
    const int32_t zoomBefore = getZoomFontSize(gZoomer().ZoomInfo);
    for (const bool english : {false, true}) {
        // Filled only for the English turn. It is declared before the card, so the card is
        // destroyed first, while its language is still in force.
        std::optional<TEnglishProgram> program;
        if (english) {
            program.emplace();
            ASSERT_TRUE(program->loaded());
        }
        auto card = shownCard();
        card->resize(1400, 800);
        card->show();
        QTableWidget* grid = card->KeysGrid;
        ASSERT_EQ(grid->columnCount(), 6);
        const int last = grid->columnCount() - 1;
        EXPECT_EQ(grid->horizontalHeaderItem(last)->text(), UnitCV100::GetText(109));
        for (const int zoom : {10, 14, 20}) {
            gZoomer().setZoomFontSize(zoom, true);
            // Layout changes travel as posted events, and handling one may post the next, hence
            // several passes.
            for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
            int scrolled = 0, filled = 0;
            // From 150 in steps of 9 this gives 128 widths, the last one 1293. The card was made
            // 1400 wide, so that it has room for all of them.
            for (int width = 150; width <= 1300; width += 9) {
                SCOPED_TRACE(testing::Message() << (english ? "English" : "German") << ", zoom " << zoom
                                                << ", grid width " << width);
                grid->resize(width, 300);
                QCoreApplication::processEvents();
                const QHeaderView* header = grid->horizontalHeader();
                int total = 0;
                bool whole = true;
                for (int c = 0; c <= last; ++c) {
                    const QString title = grid->horizontalHeaderItem(c)->text();
                    // A title counts as whole when its column is at least as wide as the header
                    // asks for and also wider than the bare text. Both are checked, since the
                    // header's own hint takes the margins into account.
                    whole = whole && grid->columnWidth(c) >= header->sectionSizeHint(c) &&
                            grid->columnWidth(c) > header->fontMetrics().horizontalAdvance(title);
                    total += grid->columnWidth(c);
                }
                ASSERT_TRUE(whole) << "a title is cut";
                // A scroll bar whose maximum is 0 has nothing to scroll: the columns fit, and then
                // together they must be exactly as wide as the viewport. Otherwise the grid
                // scrolls, and only the titles matter.
                if (grid->horizontalScrollBar()->maximum() == 0) {
                    ++filled;
                    ASSERT_EQ(total, grid->viewport()->width())
                        << "the last column reaches the grid's right edge";
                } else {
                    ++scrolled;
                }
            }
            // Each zoom must have met both cases, or the widths tried would have proved only one
            // of the two rules.
            EXPECT_GT(scrolled, 0);
            EXPECT_GT(filled, 0);
        }
        gZoomer().setZoomFontSize(zoomBefore, true);
    }
}

// Every button of the bar and under the key grid shows its whole caption inside its place, in
// both languages, at the zoom steps of the View menu, in a narrow and a wide window: where a
// row has no room, its buttons go on to another line and the parts below move down. A button
// hidden later gives its line back.
TEST_F(PersonsKeyMenu, EveryButtonKeepsItsWholeCaptionAtEveryZoomAndWidth) {
    const int32_t zoomBefore = getZoomFontSize(gZoomer().ZoomInfo);
    const auto settle = [] {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    };
    // Counts the combinations of language, zoom and width, twelve in all, in which the bar needed
    // more than one line.
    int wrapped = 0;
    for (const bool english : {false, true}) {
        std::optional<TEnglishProgram> program;
        if (english) {
            program.emplace();
            ASSERT_TRUE(program->loaded());
        }
        auto card = shownCard();
        card->show();
        for (const int zoom : {10, 12, 14}) {
            gZoomer().setZoomFontSize(zoom, true);
            for (const int width : {780, 1380}) {
                SCOPED_TRACE(testing::Message()
                             << (english ? "English" : "German") << ", zoom " << zoom << ", width " << width);
                card->resize(width, 700);
                settle();
                // Checks one group of buttons: each wider than its caption, inside the given room,
                // and overlapping no other of the group. The caption is read as a property because
                // the group may mix tool buttons and push buttons.
                const auto wholeInside = [](const QList<QWidget*>& buttons, const QRect& room) {
                    for (QWidget* b : buttons) {
                        const QString text = b->property("text").toString();
                        EXPECT_GT(b->width(), b->fontMetrics().horizontalAdvance(text)) << text.toStdString();
                        EXPECT_TRUE(room.contains(b->geometry())) << text.toStdString();
                        for (QWidget* other : buttons)
                            EXPECT_TRUE(other == b || !other->geometry().intersects(b->geometry()))
                                << text.toStdString();
                    }
                };
                QList<QWidget*> bar;
                int lines = 0;
                for (QToolButton* b : card->speedButtons())
                    if (!b->isHidden()) {
                        bar << b;
                        lines = std::max(lines, b->y() / b->height() + 1);
                    }
                ASSERT_TRUE(card->IssueBtn->isVisible());
                ASSERT_TRUE(card->PrintBtn->isVisible());
                wholeInside(bar, card->BtnPanel->rect());
                if (lines > 1) ++wrapped;
                EXPECT_LE(card->BtnPanel->geometry().bottom(), card->EdPanel->y());
                const QList<QWidget*> foot{card->GotoKeyBtn, card->ReturnBtn, card->LostBtn};
                const QRect grid = card->KeysGrid->geometry();
                // The room for these three is the strip from the grid's lower edge to the bottom
                // of the card, as wide as the grid.
                wholeInside(foot,
                            QRect(grid.left(), grid.bottom(), grid.width(), card->height() - grid.bottom()));
                for (QWidget* b : foot) EXPECT_GE(b->width(), b->sizeHint().width());
            }
        }
        // Narrow and large: the emptied card shows only "New" and "Print", on one line, and the
        // fields move up to the bar.
        card->resize(780, 700);
        settle();
        // The zoom is still 14, the last step of the loop, so the bar is at its fullest. Its
        // height is noted before the card is emptied, to show that the hidden buttons give their
        // space back.
        const int fullBar = card->BtnPanel->height();
        card->clearCard();
        settle();
        EXPECT_LT(card->BtnPanel->height(), fullBar);
        EXPECT_EQ(card->NewBtn->y(), card->PrintBtn->y());
        EXPECT_LE(card->EdPanel->y(), card->BtnPanel->geometry().bottom() + zoomY(12));
        gZoomer().setZoomFontSize(zoomBefore, true);
    }
    // Without this the test could pass although no bar ever had to wrap.
    EXPECT_GT(wrapped, 0) << "a narrow window at the largest step has no room for one line";
}

TEST_F(PersonsKeyMenu, TakingEverythingBackPutsEachHoldingInTheBasket) {
    // One of the two holdings starts without a GUID, yet both must have one when they reach the
    // basket.
    ASSERT_NO_FATAL_FAILURE(dropGuid(key2));
    auto card = shownCard();
    // One row is selected on purpose: taking everything back must not be limited to the selection.
    card->KeysGrid->selectRow(0);
    ASSERT_TRUE(card->takeBackAll());
    EXPECT_TRUE(handover->basketShown);
    ASSERT_EQ(handover->basketGuids.size(), 2u);
    for (const QString& g : handover->basketGuids) EXPECT_FALSE(g.isEmpty());
    EXPECT_EQ(holdingsOfPerson(db(), person).size(), 2u) << "nothing is taken back before the basket's apply";

    // An empty card has no person whose keys could be taken back, so the hook must not be called
    // at all, not even with an empty list.
    card->clearCard();
    handover->basketGuids.clear();
    EXPECT_FALSE(card->takeBackAll());
    EXPECT_TRUE(handover->basketGuids.empty());
}

TEST_F(PersonsKeyMenu, TheTransferAndIssueButtonsHandThePersonToTheHandover) {
    auto card = shownCard();
    // The buttons are set anew by this call, which is why it is repeated below after the user has
    // been logged out. isHidden is used because isVisible would also need the card's window to be
    // on the screen.
    card->setViewMode();
    EXPECT_FALSE(card->TransferBtn->isHidden()) << "a person and a logged-in user";
    EXPECT_FALSE(card->IssueBtn->isHidden());
    // The result is false only because the fake page starts nothing. That the person was sent on
    // shows in the host's current page.
    ASSERT_FALSE(card->transferBtnClick()) << "the fake transfer page starts nothing";
    EXPECT_EQ(host.current, int(pgTransfer));

    // No current key on the keys card: its issue is not offered.
    EXPECT_FALSE(card->issueKeysCardKey());
    ASSERT_TRUE(card->startEdit());
    EXPECT_TRUE(card->IssueBtn->isHidden()) << "no issue while editing";
    card->cancelEdit();
    card->EditBarcode1->trigger();
    EXPECT_EQ(handover->barcodesOf, std::vector<int64_t>{person}) << "the barcode dialog for the person";
    // Without the right to edit persons, the barcode dialog is refused before the hook: the record
    // stays at the one call from the menu.
    userAuth().Rights[UserCanEditPersons] = UaNo;
    EXPECT_FALSE(card->editBarcode());
    EXPECT_EQ(handover->barcodesOf.size(), 1u);

    db().setActingUserID(0);
    card->setViewMode();
    EXPECT_TRUE(card->TransferBtn->isHidden()) << "nobody logged in";
}

// The grid shows the door that stands for each key at the person's building with its
// building and rooms; with the bunch flag (program-wide, also the protocol's) the keys on a
// bunch follow its row, without a holding of their own.
TEST_F(PersonsKeyMenu, TheGridListsTheDoorOfEachKeyAndTheKeysOnABunch) {
    const int64_t house = item(rcBuilding, {{"n", "Haus Nord"}});
    const int64_t door = item(rcDoor, {{"n", "T\xC3\xBCr 1"}, {"romn", "R-12"}, {"rom", "Labor"}});
    // The door lies in the person's building and opens with K1, so it is the door that can stand
    // for K1 in the grid. K2 is linked to no door and keeps empty cells.
    link(door, house);
    link(key, door);
    link(person, house);
    const int64_t bunch = item(rcKeyBunch, {{"n", "Bund Nord"}});
    const int64_t k3 = item(rcKey, {{"n", "K3"}});
    const int64_t k4 = item(rcKey, {{"n", "K4"}});
    link(bunch, k3);
    link(bunch, k4);
    // The bunch's holding is written straight into its owner field, in the stored form, instead of
    // being booked. It has a GUID and is linked to the person like any other holding.
    db().setItemFieldW(bunch, "own",
                       QStringLiteral("E%1=1|2026-12-01||||||||{6F9619FF-8B86-D011-B42D-00C04FC964FF}").arg(person));
    link(bunch, person);
    // A stored column is its number with the bit 0x40000000 set as the mark for chosen, written in
    // base 32. Column 12, for example, goes in as 0x4000000C.
    const auto code = [](int c) { return IntToBase32(uint32_t(c) | 0x40000000u, false); };
    QByteArray chosen;
    // The columns are deliberately not in ascending order. The grid must follow this order, so the
    // door (12) comes second and the identifier (2) last.
    for (const int c : {1, 12, 14, 15, 16, 18, 2}) chosen += (chosen.isEmpty() ? "" : ";") + code(c);
    db().setItemField(db().getSettingsItemID(true), "PrtFieldsLendCtrl", chosen);
    db().releaseCurrentItem();
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    // The flag is valid for the whole program: it must be off here, and the test switches it off
    // again before it ends.
    ASSERT_FALSE(gListBunchContents()) << "off at start";

    auto card = shownCard();
    // Each row becomes one string with its cells joined by a bar; a cell without an item counts as
    // empty. The rows are sorted, so the comparison does not depend on the order in the grid.
    const auto rows = [&card] {
        QStringList out;
        for (int r = 0; r < card->KeysGrid->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < card->KeysGrid->columnCount(); ++c)
                cells << (card->KeysGrid->item(r, c) ? card->KeysGrid->item(r, c)->text() : QString());
            out << cells.join(u'|');
        }
        out.sort();
        return out;
    };
    EXPECT_EQ(card->KeysGrid->horizontalHeaderItem(1)->text(), classWord(rcDoor, false).Text);
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("Bund Nord||||||"), QStringLiteral("K1|T\u00FCr 1|Haus Nord|R-12|Labor||7"),
                                   QStringLiteral("K2||||||")}))
        << "a key still held has no return date";

    card->ListBunchContent1->trigger();
    EXPECT_TRUE(gListBunchContents());
    EXPECT_TRUE(card->ListBunchContentCheck->isChecked()) << "the box shows the same flag";
    // Three holdings and the two keys on the bunch make five rows. In the sorted list the keys on
    // the bunch come first, because their names begin with a space.
    ASSERT_EQ(card->KeysGrid->rowCount(), 5);
    EXPECT_EQ(rows().mid(0, 2), (QStringList{QStringLiteral(" > K3||||||"), QStringLiteral(" > K4||||||")}));
    for (int r = 0; r < card->KeysGrid->rowCount(); ++r) {
        card->KeysGrid->selectRow(r);
        const QString name = card->KeysGrid->item(r, 0)->text();
        const TOwnerInfo* h = card->selectedHolding();
        if (name.startsWith(QStringLiteral(" > ")))
            EXPECT_EQ(h, nullptr) << "a key on a bunch is no holding of the person";
        else
            ASSERT_NE(h, nullptr) << name.toStdString();
        // Here the grid's own order is checked, which the sorted list above cannot show.
        if (name == QStringLiteral("Bund Nord")) {
            EXPECT_EQ(h->ItemID, bunch);
            EXPECT_EQ(card->KeysGrid->item(r + 1, 0)->text(), QStringLiteral(" > K3")) << "right under its bunch";
        }
    }
    card->ListBunchContentCheck->setChecked(false);
    EXPECT_FALSE(gListBunchContents());
    EXPECT_EQ(card->KeysGrid->rowCount(), 3);

    // A key system hidden from the user hides its holdings.
    db().setItemField(key2, "ks", "3");
    db().releaseCurrentItem();
    // K2 was just put in system 3, so hiding that system takes one of the three rows away. The
    // setting is shared by the whole program and is emptied again below.
    userAuth().HiddenKeySystems.add(3);
    card->showItem(person);
    EXPECT_EQ(card->KeysGrid->rowCount(), 2);
    userAuth().HiddenKeySystems = TItemList();
}

// "Quittung/Beleg anzeigen": the stored receipt of the holding is opened through the desktop's
// opener; without one the user is asked and may make a new single receipt.
TEST_F(PersonsKeyMenu, AHoldingsReceiptIsOpenedOrANewOneOffered) {
    // The documents go below the test's own folder. The closing slash belongs to the value.
    shellGlobals().documentsFolder = dir.filePath(QStringLiteral("Docs/"));
    const auto held = holdingsOfPerson(db(), person);
    // Points into held, which therefore has to stay alive as long as k1 is used.
    const TOwnerInfo* k1 = nullptr;
    for (const auto& h : held)
        if (h->ItemID == key) k1 = h.get();
    ASSERT_NE(k1, nullptr);
    TDoneTransfersList done;
    // The receipt is recorded the way a finished transfer does it: the holding is added by its
    // GUID, then the document is recorded. Afterwards the holding carries the document's GUID and
    // date, which are read back below.
    ASSERT_NE(done.addDone(key, QUuid::fromString(k1->GUID), QString()), nullptr);
    const QUuid pdf = QUuid::createUuid();
    ASSERT_TRUE(done.recordDocument(QStringLiteral("0001"), GetLocalPackedDate(), pdf, tmIssue));
    const auto lines = createOwnersInfoList(db(), key, person, false);
    ASSERT_EQ(lines->Count(), 1);
    const QString docGuid = lines->item(0)->DocGUID;
    ASSERT_FALSE(docGuid.isEmpty());
    // The folder is named after the first four characters of the document's date, the year. The
    // date and the number in the file name are fixed text, so it is the GUID in the name that ties
    // the file to the holding.
    const QString receipt = documentsSubFolder(lines->item(0)->DocDate.left(4), true) +
                            QStringLiteral("2025-05-02 09.30 #0001 Meier ") + docGuid + QStringLiteral(".pdf");
    {
        // An empty file is enough, as it is only found and handed to the opener, never read. The
        // block closes it before the card looks for it.
        QFile f(receipt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QStringList opened;
    // The opener only notes the path, so no program is started. The previous one is kept and put
    // back at the end, because this one refers to the local list.
    const TUrlOpener previous = setUrlOpener([&](const QString& path, bool) {
        opened << path;
        return true;
    });
    auto card = shownCard();
    const auto selectKey = [&card](const char* name) {
        for (int r = 0; r < card->KeysGrid->rowCount(); ++r)
            if (card->KeysGrid->item(r, 0)->text() == QLatin1String(name)) card->KeysGrid->selectRow(r);
    };
    selectKey("K1");
    ASSERT_TRUE(card->showHoldingReceipt());
    EXPECT_EQ(opened, QStringList{QFileInfo(receipt).absoluteFilePath()});
    EXPECT_TRUE(output->receiptsOf.empty());

    // K2 has none: asked; Cancel makes nothing, Yes makes a new receipt of that holding.
    selectKey("K2");
    const QString k2Guid = card->selectedHolding()->GUID;
    // Two rounds with the same question: Cancel must leave no receipt behind, Yes must make one
    // for K2's holding. The opener is not called in either, so opened stays at one entry.
    shown.queueAnswer(platform::mrCancel);
    EXPECT_FALSE(card->showHoldingReceipt());
    EXPECT_EQ(lastMessage(), GetLngTextCr(97) + u'\r' + UnitCV100::GetText(153));
    EXPECT_TRUE(output->receiptsOf.empty());
    shown.queueAnswer(platform::mrYes);
    card->ShowReceipt1->trigger();
    EXPECT_EQ(output->receiptsOf, std::vector<QString>{k2Guid});
    EXPECT_EQ(opened.size(), 1);

    // With no row selected there is no holding to ask about, and the user gets a different
    // message.
    card->KeysGrid->clearSelection();
    EXPECT_FALSE(card->showHoldingReceipt());
    EXPECT_EQ(lastMessage(), GetLngTextCr(187)) << "nothing selected";
    setUrlOpener(previous);
}

// Files of a holding: linked under the holding's GUID (given first to an older line), titled
// with the key and its identifier; without an entry the user is told.
TEST_F(PersonsKeyMenu, AHoldingsFilesAreKeptUnderItsGuid) {
    ASSERT_NO_FATAL_FAILURE(dropGuid(key));
    auto card = shownCard();
    for (int r = 0; r < card->KeysGrid->rowCount(); ++r)
        if (card->KeysGrid->item(r, 0)->text() == QStringLiteral("K1")) card->KeysGrid->selectRow(r);
    ASSERT_TRUE(card->selectedHolding()->GUID.isEmpty());
    // A holding without a GUID cannot have files linked under it: the user is told, and no window
    // is opened.
    card->ShowLinkedFiles1->trigger();
    EXPECT_EQ(lastMessage(), TranslateText(QStringLiteral("keine Eintr\u00E4ge gefunden"), kLangGerman).Text);
    EXPECT_TRUE(output->holdingWindows.isEmpty());

    // Refused, the line gets no GUID either: every file of the data folder stays as it was.
    const FolderDigest before = folderDigest(dir.path());
    userAuth().Rights[UserCanKeyIssue] = UaNo;
    EXPECT_FALSE(card->addHoldingLinkedFile());
    EXPECT_TRUE(output->holdingFiles.isEmpty());
    userAuth().Rights[UserCanKeyIssue] = UaAssignedCabinet; // the key lies in no cabinet of his
    // The count is taken before the call, since lastMessage alone could not show whether the user
    // was told twice.
    const size_t messages = shown.requests.size();
    EXPECT_FALSE(card->addHoldingLinkedFile());
    EXPECT_EQ(shown.requests.size(), messages + 1) << "one message";
    EXPECT_EQ(lastMessage(), UnitCV100::GetText(65));
    EXPECT_TRUE(output->holdingFiles.isEmpty());
    ASSERT_NE(card->selectedHolding(), nullptr);
    EXPECT_TRUE(card->selectedHolding()->GUID.isEmpty());
    const FolderDigest after = folderDigest(dir.path());
    EXPECT_EQ(after, before) << folderDigestDifference(before, after).toStdString();
    userAuth().Rights[UserCanKeyIssue] = UaYesAll;
    ASSERT_TRUE(card->addHoldingLinkedFile());
    // The holding is asked for again after the change, instead of using a pointer from before it.
    const TOwnerInfo* h = card->selectedHolding();
    ASSERT_NE(h, nullptr);
    ASSERT_FALSE(h->GUID.isEmpty()) << "the line got its GUID";
    // The title is the key's name and its identifier with two spaces between them, here K1 and 7.
    const QString expected = QStringLiteral("%1|%2|%3|K1  7").arg(person).arg(h->Date, h->GUID);
    EXPECT_EQ(output->holdingFiles, QStringList{expected});
    EXPECT_EQ(output->holdingWindows, QStringList{QStringLiteral("%1|%2").arg(person).arg(h->GUID)})
        << "the window opens at the new entry";

    // From now on the hook answers that there is nothing to show, although a file has been linked,
    // and the user must get the message again.
    output->hasEntries = false;
    card->ShowLinkedFiles1->trigger();
    EXPECT_EQ(lastMessage(), TranslateText(QStringLiteral("keine Eintr\u00E4ge gefunden"), kLangGerman).Text);
}

TEST(PersonsKeyGridColumns, TheStoredChoiceGivesTheColumnsInItsOrder) {
    // Makes one stored column, with or without the bit that marks it as chosen.
    const auto code = [](int c, bool chosen) { return IntToBase32(uint32_t(c) | (chosen ? 0x40000000u : 0u), false); };
    struct Case {
        QByteArray stored;
        // The expected columns. A column without the mark is left out, as 9 is in the second case,
        // and 11 stays before 1. In the third case the empty entry, the repeated 3, the entry zz
        // and column 19 all drop out, which leaves 3 alone. An empty setting gives no columns.
        std::vector<int> columns;
    } cases[] = {
        {code(1, true) + ';' + code(2, true) + ';' + code(6, true), {1, 2, 6}},
        {code(11, true) + ';' + code(1, true) + ';' + code(9, false), {11, 1}},
        {code(3, true) + ";;" + code(3, true) + ";zz;" + code(19, true), {3}},
        {QByteArray(), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(lendControlColumns(c.stored), c.columns) << c.stored.constData();
}

} // namespace
} // namespace clavora::test
