// Every card through the real main window for users of fewer rights: what the rights would
// refuse after a click is greyed on the card and in the Edit menu, what acts on a shown record
// is greyed while none is shown; the tab row's menu belongs to the tab clicked; the keys card
// and the link lists of the cards stand whole in a small window in both languages and at larger
// fonts.
#include "admin/AdminHooksInstallUnit.h"
#include "admin/ClientDataFormsUnit.h"
#include "app/RunThroughFixture.h"
#include "cards/FrameLoginUnit.h"
#include "cards/FrameMotherUnit.h"
#include "cards/FramePersons2Unit.h"
#include "cards/FrameUsersUnit.h"
#include "cards/LinkingFrameUnit.h"
#include "cards/ListingFrameUnit.h"
#include "domain/UnitCV100Vocabulary.h"
#include "domain/UserAuthUnit.h"
#include "handover/FrameKeysUnit.h"
#include "handover/FrameHistoryUnit.h"
#include "handover/HandoverHooksInstallUnit.h"
#include "shell/WindowFrameUnit.h"
#include "shell/ZoomUnit.h"
#include "support/FolderDigest.h"
#include "support/LngFormTestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <map>
#include <set>

namespace clavora::test {
namespace {

// The card pages and the right that lets a user change their records.
struct TCardPage {
    int page;
    TUserAuthIndex right;
};
constexpr TCardPage kCardPages[] = {
    {pgBuildings, UserCanEditSystems}, {pgDoors, UserCanEditDoors},  {pgCylinders, UserCanEditSystems},
    {pgGroups, UserCanEditSystems},    {pgKeys, UserCanEditKeys},    {pgCabinets, UserCanEditSystems},
    {pgPersons, UserCanEditPersons},   {pgUsers, UserCanEditUsers},
};

class CardRightsRunThrough : public HandoverRunThroughFixture {
protected:
    // One record of every card, a key in the clerk's cabinet and one outside it; the users
    // "Anna" (every right), "Leser" (no right) and "Clerk" (keys and their issue in his
    // cabinet, persons everywhere), each with the password "secret".
    void makeData() {
        anna = makeUserWithAllRights();
        reader = makeUser("Leser", {});
        clerk = makeUser("Clerk", {{UserCanEditKeys, UaAssignedCabinet},
                                   {UserCanKeyIssue, UaAssignedCabinet},
                                   {UserCanEditPersons, UaYesAll}});
        records[pgBuildings] = item(rcBuilding, {{"n", "Haus A"}});
        records[pgDoors] = item(rcDoor, {{"n", "Tor 1"}});
        records[pgCylinders] = item(rcCylinder, {{"n", "Z 1"}});
        records[pgGroups] = item(rcGroup, {{"n", "Gruppe 1"}});
        cabinet = item(rcKeyCabinet, {{"n", "Schrank 1"}});
        records[pgCabinets] = cabinet;
        records[pgPersons] = item(rcPerson, {{"n", "Berger"}, {"vn", "Berta"}});
        keyInCabinet = item(rcKey, {{"n", "K 1"}});
        keyElsewhere = item(rcKey, {{"n", "K 2"}});
        records[pgKeys] = keyInCabinet;
        records[pgUsers] = reader;
        link(keyInCabinet, cabinet);
        link(clerk, cabinet);
        ASSERT_EQ(db().saveDB(), rOk);
    }
    int64_t anna = 0, reader = 0, clerk = 0, cabinet = 0, keyInCabinet = 0, keyElsewhere = 0;
    std::map<int, int64_t> records;
};

// Every card for a user without rights, one with some and one with all: New, Edit and Delete on
// the card and New, Edit and Duplicate in the Edit menu are offered exactly where a click would
// act; so are the keys card's Issue, the persons card's Issue and Transfer and the users card's
// Rights. A user keeps his own record (not its deletion); a cabinet-limited right covers the key
// in his cabinet only.
TEST_F(CardRightsRunThrough, EveryCardGreysWhatTheUsersRightsRefuse) {
    ASSERT_NO_FATAL_FAILURE(makeData());
    struct User {
        const char* what;
        int64_t* id;
        std::set<TUserAuthIndex> rights; // granted for all records
    };
    const User users[] = {
        {"no rights", &reader, {}},
        {"some rights", &clerk, {UserCanEditPersons}},
        {"every right", &anna,
         {UserCanEditPersons, UserCanEditKeys, UserCanEditDoors, UserCanEditSystems, UserCanEditUsers,
          UserCanKeyIssue}},
    };
    for (const User& u : users) {
        startProgram();
        ASSERT_NO_FATAL_FAILURE(logInAs(*u.id));
        for (const TCardPage& p : kCardPages) {
            SCOPED_TRACE(testing::Message() << u.what << ", page " << p.page);
            TFrameMother* c = cardOf(p.page);
            ASSERT_NE(c, nullptr);
            const bool all = u.rights.contains(p.right);
            c->showItem(p.page == pgUsers ? *u.id : records[p.page]);
            ASSERT_NE(c->currentItem(), 0);
            // His own user record is his to edit; the clerk's key in his cabinet is his.
            const bool own = p.page == pgUsers;
            const bool cabinetKey = p.page == pgKeys && *u.id == clerk;
            const bool edit = all || own || cabinetKey;
            EXPECT_EQ(c->NewBtn->isEnabled(), all || cabinetKey) << "New";
            EXPECT_EQ(c->EdBtn->isEnabled(), edit) << "Edit";
            EXPECT_EQ(c->KillBtn->isEnabled(), (all || cabinetKey) && !own) << "Delete";
            EXPECT_EQ(menuEnabled("New1"), all || cabinetKey) << "menu New";
            EXPECT_EQ(menuEnabled("Ed1"), edit) << "menu Edit";
            if (canDuplicateOnPage(p.page, true)) {
                EXPECT_EQ(menuEnabled("Dup1"), edit) << "menu Duplicate";
            }
            const bool issue = u.rights.contains(UserCanKeyIssue);
            if (auto* keys = dynamic_cast<TFrameKeys*>(c)) {
                EXPECT_EQ(keys->TransferBtn->isEnabled(), issue || cabinetKey) << "Issue";
                keys->showItem(keyElsewhere);
                EXPECT_EQ(keys->EdBtn->isEnabled(), all) << "a key outside his cabinet";
                EXPECT_EQ(keys->KillBtn->isEnabled(), all);
                EXPECT_EQ(keys->TransferBtn->isEnabled(), issue) << "Issue outside his cabinet";
                EXPECT_EQ(menuEnabled("Ed1"), all);
            }
            if (auto* persons = dynamic_cast<TFramePersons*>(c)) {
                // A right for his cabinet's keys lets the clerk start an issue to the person.
                EXPECT_EQ(persons->IssueBtn->isEnabled(), issue || *u.id == clerk) << "Issue";
                EXPECT_EQ(persons->TransferBtn->isEnabled(), issue || *u.id == clerk) << "Transfer";
            }
            if (auto* usersCard = dynamic_cast<TFrameUsers*>(c)) {
                EXPECT_EQ(usersCard->AuthorisationsBtn->isEnabled(), all) << "Rights";
                usersCard->showItem(*u.id == anna ? reader : anna);
                EXPECT_EQ(usersCard->EdBtn->isEnabled(), all) << "another user's record";
                EXPECT_EQ(usersCard->KillBtn->isEnabled(), all);
            }
        }
        closeProgram();
    }
}

// With no record shown, Edit and Duplicate in the Edit menu are greyed on every card (and the
// card's own Edit and Delete); New stays; a record shown offers them again.
TEST_F(CardRightsRunThrough, NothingShownOffersNoEditNorDuplicate) {
    ASSERT_NO_FATAL_FAILURE(makeData());
    startProgram();
    ASSERT_NO_FATAL_FAILURE(logInAs(anna));
    for (const TCardPage& p : kCardPages) {
        SCOPED_TRACE(testing::Message() << "page " << p.page);
        TFrameMother* c = cardOf(p.page);
        ASSERT_NE(c, nullptr);
        c->clearCard();
        EXPECT_FALSE(menuEnabled("Ed1"));
        EXPECT_FALSE(menuEnabled("Dup1"));
        EXPECT_TRUE(menuEnabled("New1"));
        EXPECT_FALSE(c->EdBtn->isEnabled());
        EXPECT_FALSE(c->KillBtn->isEnabled());
        // Ctrl+E with nothing shown starts nothing.
        key(Qt::Key_E, Qt::ControlModifier);
        EXPECT_FALSE(c->isEditing());
        c->showItem(records[p.page]);
        EXPECT_TRUE(menuEnabled("Ed1"));
        EXPECT_EQ(menuEnabled("Dup1"), canDuplicateOnPage(p.page, true));
    }
}

// A right click on a tab shows that tab's menu, whichever page is in front; "Rename tab ..."
// opens with the words the tab shows in its boxes, and closing it unchanged writes nothing.
TEST_F(CardRightsRunThrough, TheTabMenuIsTheClickedTabsAndItsRenameBoxStartsFilled) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    ASSERT_NO_FATAL_FAILURE(makeData());
    startProgram();
    ASSERT_NO_FATAL_FAILURE(logInAs(anna));
    ASSERT_FALSE(interfaceLanguageCode().isEmpty());
    clickTab(pgKeys);
    QTabBar* tabs = form()->pageControl();
    auto* popup = form()->findChild<QMenu*>(QStringLiteral("TabPopup"));
    ASSERT_NE(popup, nullptr);
    const struct {
        int page;
        int cls;
    } tabsToClick[] = {{pgBuildings, rcBuilding}, {pgDoors, rcDoor}, {pgPersons, rcPerson}, {pgKeys, 0}};
    for (const auto& t : tabsToClick) {
        SCOPED_TRACE(t.page);
        const QPoint at = tabs->tabRect(t.page).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, tabs->mapToGlobal(at));
        QCoreApplication::sendEvent(tabs, &event);
        QAction* rename = popup->actions().value(0);
        ASSERT_NE(rename, nullptr);
        EXPECT_EQ(form()->currentPage(), pgKeys) << "the page in front stays";
        if (t.cls == 0) {
            EXPECT_FALSE(rename->isEnabled()) << "the keys tab has no words to rename";
            popup->hide();
            continue;
        }
        EXPECT_TRUE(rename->isEnabled());
        EXPECT_TRUE(rename->text().startsWith(classWord(t.cls, true).Text + QStringLiteral(": ")))
            << rename->text().toStdString();
        popup->hide();
        QString singular, plural;
        const bool opened = answerWindow<TTabWordingFrame>([&] { rename->trigger(); },
                                                           [&](TWindowFrame* w, TTabWordingFrame* f) {
                                                               singular = f->SingularEd->text();
                                                               plural = f->PluralEd->text();
                                                               w->OkBtn->click();
                                                           });
        EXPECT_TRUE(opened);
        EXPECT_EQ(singular, classWord(t.cls, false).Text);
        EXPECT_EQ(plural, classWord(t.cls, true).Text);
        EXPECT_FALSE(readClassWords(t.cls, interfaceLanguageCode())) << "unchanged words are not stored";
    }
}

// The tab's words are stored in the settings record: a user without the right to change settings
// is offered no rename, and asking for it anyway writes nothing.
TEST_F(CardRightsRunThrough, ATabIsRenamedOnlyWithTheRightToChangeSettings) {
    ASSERT_NO_FATAL_FAILURE(makeData());
    startProgram();
    ASSERT_NO_FATAL_FAILURE(logInAs(reader));
    clickTab(pgKeys);
    QTabBar* tabs = form()->pageControl();
    auto* popup = form()->findChild<QMenu*>(QStringLiteral("TabPopup"));
    ASSERT_NE(popup, nullptr);
    const QPoint at = tabs->tabRect(pgPersons).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, tabs->mapToGlobal(at));
    QCoreApplication::sendEvent(tabs, &event);
    QAction* rename = popup->actions().value(0);
    ASSERT_NE(rename, nullptr);
    EXPECT_FALSE(rename->isEnabled());
    popup->hide();
    const QRegularExpression runFiles(QStringLiteral("\\.wp[fq]$"));
    const FolderDigest before = folderDigest(dir.path(), runFiles);
    const qsizetype said = shown.shown.size();
    EXPECT_FALSE(editTabWording(form(), rcPerson));
    EXPECT_EQ(shown.shown.size(), said + 1) << "the refusal is said once";
    const FolderDigest after = folderDigest(dir.path(), runFiles);
    EXPECT_EQ(after, before) << folderDigestDifference(before, after).toStdString();
    EXPECT_FALSE(readClassWords(rcPerson, interfaceLanguageCode()));
}

// The cards in a small window, German and English, at the normal font and two steps larger:
// every list's caption, the keys card's list head and holder buttons and every link list (title,
// "in", start-editing and select buttons, search box and the card's check beside the title, in
// view and in edit mode) stands whole, nothing over another.
TEST_F(CardRightsRunThrough, TheCardsStandWholeInASmallWindowInBothLanguagesAndSizes) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    ASSERT_NO_FATAL_FAILURE(makeData());
    startProgram();
    ASSERT_NO_FATAL_FAILURE(logInAs(anna));
    form()->runMenuCommand(QStringLiteral("SmallWinSize1"));
    ASSERT_LE(form()->width(), 800);
    const auto place = [](QWidget* w, QWidget* in) { return QRect(w->mapTo(in, QPoint(0, 0)), w->size()); };
    const auto whole = [](QStringList& found, QWidget* w, const QString& text) {
        if (w->isVisible() && w->width() < w->fontMetrics().horizontalAdvance(text))
            found << w->objectName() + QStringLiteral(" cuts \"") + text + u'"';
    };
    // A list's caption: whole on its line, or wrapped onto lines that all show.
    const auto captionFaults = [](TListingFrame* list) {
        QStringList found;
        QLabel* caption = list->CaptionLabel;
        if (!caption->isVisible()) return found;
        if (caption->wordWrap() ? caption->height() < caption->heightForWidth(caption->width()) ||
                                      caption->x() + caption->width() > list->width()
                                : caption->width() < caption->fontMetrics().horizontalAdvance(caption->text()) ||
                                      caption->x() + caption->width() > list->width())
            found << QStringLiteral("list caption cuts \"") + caption->text() + u'"';
        return found;
    };
    const auto keysFaults = [&](TFrameKeys* keys) {
        QStringList found;
        TListingFrame* list = keys->ListingFrame;
        if (list->SeekCombo->width() < list->width() / 3) found << QStringLiteral("search box too narrow");
        for (QWidget* w : {static_cast<QWidget*>(list->CaptionLabel), static_cast<QWidget*>(list->InHouseLabel)})
            if (w->isVisible() && place(w, keys).intersects(place(list->SeekCombo, keys)))
                found << w->objectName() + QStringLiteral(" under the search box");
        const QList<QToolButton*> foot = keys->FootPanel->findChildren<QToolButton*>();
        for (QToolButton* b : foot) {
            whole(found, b, b->text());
            if (!QRect(QPoint(0, 0), keys->size()).contains(place(b, keys))) found << b->objectName() + " leaves the card";
            for (QToolButton* other : foot)
                if (other != b && place(b, keys).intersects(place(other, keys))) found << b->objectName() + " over another";
            if (place(b, keys).intersects(place(keys->OwnersGrid, keys)))
                found << b->objectName() + " over the grid";
        }
        return found;
    };
    // A link list: its captions whole and inside the frame, the search box wide enough to type
    // in, no two of its head's parts over each other.
    const auto linkFaults = [&](TLinkingFrame* f) {
        QStringList found;
        const QRect frame(QPoint(0, 0), f->size());
        whole(found, f->TitleLabel, f->TitleLabel->wordWrap() ? QString() : f->TitleLabel->text());
        if (f->TitleLabel->wordWrap() &&
            f->TitleLabel->height() < f->TitleLabel->heightForWidth(f->TitleLabel->width()))
            found << QStringLiteral("title lines cut");
        whole(found, f->TitleLabel2, f->TitleLabel2->text());
        for (QAbstractButton* b : {static_cast<QAbstractButton*>(f->EdBtn), static_cast<QAbstractButton*>(f->SelectAllBtn),
                                   static_cast<QAbstractButton*>(f->SelectNoneBtn)})
            whole(found, b, b->text());
        if (f->SelectAllBtn->isVisible() && f->SelectAllBtn->geometry().intersects(f->SelectNoneBtn->geometry()))
            found << QStringLiteral("select buttons over each other");
        if (f->TitleSide && f->TitleSide->isVisible() && f->TitleSide->width() < f->TitleSide->sizeHint().width())
            found << QStringLiteral("the check beside the title cut");
        if (f->SeekCombo->isVisible() && f->SeekCombo->width() < zoomX(100)) found << QStringLiteral("search box too narrow");
        QList<QWidget*> head{f->TitleLabel, f->TitleLabel2, f->SeekCombo, f->HouseCombo, f->EdBtn};
        if (f->TitleSide) head << f->TitleSide;
        for (QWidget* w : head) {
            if (!w->isVisible()) continue;
            const QString name = w == f->TitleLabel ? QStringLiteral("title \"") + f->TitleLabel->text() + u'"'
                                                    : w->objectName() + w->metaObject()->className();
            if (!frame.contains(place(w, f))) found << name + QStringLiteral(" leaves the list");
            for (QWidget* other : head)
                if (other != w && other->isVisible() && w != f->EdBtn && other != f->EdBtn &&
                    place(w, f).intersects(place(other, f)))
                    found << name + QStringLiteral(" over ") + other->metaObject()->className();
        }
        if (f->EdBtn->isVisible() && place(f->EdBtn, f).intersects(place(f->TopPanel, f)))
            found << QStringLiteral("start-editing button over the title");
        return found;
    };
    const int cards[] = {pgKeys, pgBuildings, pgCylinders, pgGroups, pgDoors, pgPersons, pgCabinets};
    for (const int page : cards) {
        TFrameMother* card = cardOf(page);
        ASSERT_NE(card, nullptr);
        card->showItem(records[page]);
        auto* keys = dynamic_cast<TFrameKeys*>(card);
        const auto faults = [&] {
            QStringList found = keys ? keysFaults(keys) : QStringList();
            for (TListingFrame* list : card->findChildren<TListingFrame*>()) found << captionFaults(list);
            for (TLinkingFrame* f : card->findChildren<TLinkingFrame*>()) {
                // Each list with its tab in front, as it shows and while its links are edited.
                for (QWidget* up = f; up && up != card; up = up->parentWidget())
                    if (auto* tabs = qobject_cast<QTabWidget*>(up->parentWidget() ? up->parentWidget()->parentWidget() : nullptr))
                        if (tabs->indexOf(up) >= 0) tabs->setCurrentWidget(up);
                QCoreApplication::processEvents();
                if (!f->isVisible()) continue;
                const bool editable = f->EdPanel->isVisibleTo(f);
                for (const QString& fault : linkFaults(f)) found << f->objectName() + QStringLiteral(": ") + fault;
                f->setEditMode();
                QCoreApplication::processEvents();
                for (const QString& fault : linkFaults(f))
                    found << f->objectName() + QStringLiteral(" editing: ") + fault;
                f->setViewMode(editable);
                f->showLinks();
            }
            return found.join(u'\n').toStdString();
        };
        for (const uint8_t lang : {kLangGerman, kLangEnglish}) {
            ASSERT_TRUE(form()->retextAll(lang));
            for (int step = 0; step < 3; ++step) {
                SCOPED_TRACE(testing::Message() << "page " << page << ", language " << int(lang) << ", " << step
                                                << " steps larger");
                QCoreApplication::processEvents();
                EXPECT_EQ(faults(), "");
                if (keys) {
                    // A general master key's "detailed" check beside the doors list's title.
                    keys->GhsDoorsDetailedCheck->show();
                    keys->LinkDoorsFrame->frameResize();
                    EXPECT_EQ(faults(), "") << "with the master key's check";
                    keys->GhsDoorsDetailedCheck->hide();
                    keys->LinkDoorsFrame->frameResize();
                }
                if (step < 2) form()->runMenuCommand(QStringLiteral("FontBiggerMenu"));
            }
            form()->runMenuCommand(QStringLiteral("FontNormalMenu"));
        }
    }
    // At 1024 px the keys list's caption stands whole as well.
    auto* keys = dynamic_cast<TFrameKeys*>(cardOf(pgKeys));
    ASSERT_NE(keys, nullptr);
    form()->resize(1024, 700);
    ASSERT_TRUE(form()->retextAll(kLangGerman));
    QCoreApplication::processEvents();
    EXPECT_EQ((keysFaults(keys) + captionFaults(keys->ListingFrame)).join(u'\n').toStdString(), "");
}

} // namespace
} // namespace clavora::test
