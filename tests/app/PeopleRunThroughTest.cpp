// The people's pages through the real main window on the offscreen platform: the first user is
// made while nobody ("NoName") is logged in, gets a password and rights, and logs in after a
// restart; a person is made with a photo; a key issued to the person through the booking shows
// in the person's keys and, with its return, paired on the journal page.
#include "cards/CardPagesUnit.h"
#include "cards/FrameLoginUnit.h"
#include "cards/FramePersons2Unit.h"
#include "cards/FrameUsersUnit.h"
#include "cards/ListingFrameUnit.h"
#include "cards/PersonPhotoUnit.h"
#include "database/HistoryUnit.h"
#include "database/MandantUnit.h"
#include "app/RunThroughFixture.h"
#include "domain/DomainFixture.h"
#include "domain/UnitCV100DisplayTexts.h"
#include "domain/UnitCV100Passwords.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LogFilesUnit.h"
#include "foundation/ParamsUnit.h"
#include "handover/BarcodeFormUnit.h"
#include "handover/FrameHistoryUnit.h"
#include "handover/FristEdUnit.h"
#include "handover/HandoverHooksInstallUnit.h"
#include "handover/TransferUnit.h"
#include "domain/UnitCV100DataFolder.h"
#include "shell/BasicsWinUnit.h"
#include "shell/FrameHelpUnit.h"
#include "shell/LoginSessionUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/UnitCV100Win.h"
#include "domain/SearchLikeGoogleUnit.h"
#include "platform/MessagePump.h"
#include "support/LngFormTestSupport.h"
#include "support/LoginTestSupport.h"
#include "support/doubles/RecordingProcessLauncher.h"

#include <QAction>
#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QLineEdit>
#include <QPushButton>
#include <QListWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QHeaderView>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace clavora::test {
namespace {

class PeopleRunThrough : public RunThroughFixture {
protected:
    void registerPages() override {
        RunThroughFixture::registerPages();
        registerHandoverPages();
    }

    // Runs fill on the next dialog of the type that opens (it closes itself or is closed).
    template <class T> void onNextDialog(std::function<void(T&)> fill) {
        auto* timer = new QTimer(form());
        QObject::connect(timer, &QTimer::timeout, timer, [timer, fill] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<T*>(w); d && d->isVisible()) {
                    timer->deleteLater();
                    fill(*d);
                    if (d->isVisible()) d->reject();
                    return;
                }
        });
        timer->start(5);
    }

    // A cabinet with three copies of key "K1" and the person Meier, saved; the program started
    // without users and logged in.
    struct TStock {
        int64_t cabinet = 0, key = 0, person = 0;
    } stock;
    void startWithAKeyInACabinet() {
        installHandoverHooks();
        stock.cabinet = item(rcKeyCabinet, {{"n", "Schrank A"}});
        stock.key = item(rcKey, {{"n", "K1"}, {"cnt", "3"}, {"total", "3"}});
        stock.person = item(rcPerson, {{"n", "Meier"}});
        link(stock.key, stock.cabinet);
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        startProgram();
        logIn(QString());
    }

    ScopedPgmParams params{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
};

TEST_F(PeopleRunThrough, FirstUserPersonWithPhotoAndAKeyOnTheJournal) {
    // A key in its cabinet, no software user yet.
    const int64_t cab = item(rcKeyCabinet, {{"n", "Schrank A"}});
    const int64_t keyId = item(rcKey, {{"n", "K1"}, {"cnt", "3"}, {"total", "3"}});
    link(keyId, cab);
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    startProgram();
    logIn(QString());
    ASSERT_TRUE(isLoggedIn()) << "nobody yet: the login is open";
    EXPECT_EQ(currentUserID(), 0);

    // The first user, with a password and every right.
    if (!form()->isTabVisible(pgUsers)) form()->runMenuCommand(QStringLiteral("ViewUsers1"));
    clickShownTab(pgUsers);
    auto* users = card<TFrameUsers>(pgUsers);
    ASSERT_NE(users, nullptr);
    key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(users->editState(), csNew);
    QTest::keyClicks(users->UserNameEd, QStringLiteral("Chef"));
    users->UserPW1Ed->clear();
    users->UserPW2Ed->clear();
    QTest::keyClicks(users->UserPW1Ed, QStringLiteral("Geheim1"));
    QTest::keyClicks(users->UserPW2Ed, QStringLiteral("Geheim1"));
    key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(users->editState(), csBrowsing);
    const int64_t chef = users->currentItem();
    ASSERT_NE(chef, 0);
    EXPECT_TRUE(lastMessage().contains(FrameUsersUnit::GetText(7))) << "nobody holds the users right yet";
    users->editRights = [chef](int64_t user, QByteArray& rights) {
        TUserAuthsArray all{};
        all.fill(UaYesAll);
        rights = rightsToString(user == chef ? chef : user, all);
        return true;
    };
    ASSERT_TRUE(users->authorisationsBtnClick());
    key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(users->editState(), csBrowsing);
    EXPECT_FALSE(db().getItemField(chef, "rg").isEmpty());
    EXPECT_FALSE(db().getItemField(chef, "pw2").isEmpty());
    EXPECT_TRUE(users->UserPW1Ed->text().isEmpty());

    // A person with a photo.
    clickShownTab(pgPersons);
    auto* persons = card<TFramePersons>(pgPersons);
    ASSERT_NE(persons, nullptr);
    key(Qt::Key_N, Qt::ControlModifier);
    QTest::keyClicks(persons->MaNameEd, QStringLiteral("Meier"));
    key(Qt::Key_S, Qt::ControlModifier);
    const int64_t meier = persons->currentItem();
    ASSERT_NE(meier, 0);
    QImage picture(800, 1000, QImage::Format_RGB888);
    picture.fill(Qt::darkYellow);
    const QString file = dir.filePath(QStringLiteral("meier.jpg"));
    ASSERT_TRUE(picture.save(file));
    ASSERT_TRUE(persons->addPhotoFrom(file));
    {
        TPersonPhotoStore store;
        ASSERT_TRUE(store.open(dir.path(), false));
        const std::optional<QImage> stored = store.load(meier);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->size(), QSize(400, 500));
    }
    persons->hidePhoto();

    // A key issued through the booking shows in the person's keys.
    TTransferOrder issue;
    issue.ItemId = keyId;
    issue.Count = 1;
    issue.CopyId = QStringLiteral("7");
    issue.Date = GetLocalPackedDate();
    setOrderEndpoints(issue, tmIssue, meier, cab);
    ASSERT_TRUE(issue.execute());
    persons->showItem(meier);
    ASSERT_EQ(persons->KeysGrid->rowCount(), 1);
    EXPECT_EQ(persons->KeysGrid->item(0, 0)->text(), QStringLiteral("K1"));
    EXPECT_EQ(persons->KeysGrid->item(0, 1)->text(), QStringLiteral("7"));

    // Returned; the journal page pairs both.
    const auto held = holdingsOfPerson(db(), meier);
    ASSERT_EQ(held.size(), 1u);
    ASSERT_TRUE(bookReturn(held[0].get(), QString(), 0));
    persons->showItem(meier);
    EXPECT_EQ(persons->KeysGrid->rowCount(), 0);
    ASSERT_TRUE(persons->JournalBtn->isVisible());
    QTest::mouseClick(persons->JournalBtn, Qt::LeftButton);
    ASSERT_EQ(form()->currentPage(), pgHistory);
    auto* journal = card<TFrameHistory>(pgHistory);
    ASSERT_NE(journal, nullptr);
    std::vector<const TJournalRow*> moves;
    for (const TJournalRow& r : journal->rows())
        if (r.info.a.startsWith("Trans")) moves.push_back(&r);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_TRUE(moves[0]->cells[6].startsWith(QStringLiteral("R\u00FCck. ")));
    EXPECT_TRUE(moves[1]->cells[6].startsWith(QStringLiteral("Ausg. ")));
    EXPECT_EQ(journal->gridRowCount(), static_cast<int>(journal->rows().size()));

    // From the issue a second instance would show the database as it was then, with the
    // issue's user, person and key current.
    {
        platform::RecordingProcessLauncher launcher;
        platform::ScopedProcessLauncher scopedLauncher{launcher};
        int issueRow = -1;
        for (size_t i = 0; i < journal->rows().size(); ++i)
            if (journal->rows()[i].info.a == "Trans2") issueRow = static_cast<int>(i);
        ASSERT_GE(issueRow, 0);
        journal->HistoryGrid->selectRow(issueRow);
        ASSERT_TRUE(journal->TimebackBtn->isEnabled());
        QTest::mouseClick(journal->TimebackBtn, Qt::LeftButton);
        ASSERT_EQ(launcher.requests.size(), 1u) << lastMessage().toStdString();
        const QStringList& args = launcher.requests[0].arguments;
        const QByteArray records = QByteArray::number(static_cast<qlonglong>(meier)) + ';' +
                                   QByteArray::number(static_cast<qlonglong>(keyId)) + ';';
        bool named = false;
        for (const QString& a : args)
            if (a.startsWith(QStringLiteral("currentItems=")) && a.endsWith(QString::fromLatin1(records))) named = true;
        EXPECT_TRUE(named) << args.join(u' ').toStdString();
        EXPECT_TRUE(args.contains(QStringLiteral("multistart")));
    }

    // The restart: the first user logs in with the password.
    closeProgram();
    initUnitCV100();
    startProgram();
    TFrameLogin* page = loginPage();
    ASSERT_NE(page, nullptr);
    const int index = page->loginNameCombo()->findData(QVariant::fromValue<qlonglong>(chef));
    ASSERT_GE(index, 0);
    page->loginNameCombo()->setCurrentIndex(index);
    logIn(QStringLiteral("wrong"));
    EXPECT_FALSE(isLoggedIn());
    logIn(QStringLiteral("Geheim1"));
    ASSERT_TRUE(isLoggedIn());
    EXPECT_EQ(currentUserID(), chef);
    EXPECT_EQ(userAuth().Rights[UserCanEditUsers], UaYesAll);
}


TEST_F(PeopleRunThrough, AHoldingsDetailsAndAPersonsBarcodeThroughTheRealWindow) {
    ASSERT_NO_FATAL_FAILURE(startWithAKeyInACabinet());
    const int64_t cab = stock.cabinet, keyId = stock.key, meier = stock.person;
    TTransferOrder issue;
    issue.ItemId = keyId;
    issue.Count = 1;
    issue.Date = GetLocalPackedDate();
    setOrderEndpoints(issue, tmIssue, meier, cab);
    ASSERT_TRUE(issue.execute());
    clickShownTab(pgPersons);
    auto* persons = card<TFramePersons>(pgPersons);
    ASSERT_NE(persons, nullptr);
    ASSERT_TRUE(persons->gotoItem(meier));
    ASSERT_EQ(persons->KeysGrid->rowCount(), 1);
    persons->KeysGrid->selectRow(0);

    // The holding's details: a deadline and a remark, saved in place.
    const QString deadline = PackedDateToText(DateToPackedDate(QDate(2031, 3, 14)));
    onNextDialog<TFristEdForm>([&](TFristEdForm& f) {
        f.FristEd->setText(deadline);
        f.RemEd->setText(QStringLiteral("Tresor"));
        QTest::mouseClick(f.SaveBtn, Qt::LeftButton);
    });
    persons->EdKeyDetails1->trigger();
    ASSERT_EQ(persons->KeysGrid->rowCount(), 1);
    EXPECT_EQ(persons->KeysGrid->item(0, 5)->text(), IsoDateToDisplayDate(QStringLiteral("2031-03-14")));
    const auto held = holdingsOfPerson(db(), meier);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0]->Deadline, QStringLiteral("2031-03-14"));
    EXPECT_EQ(held[0]->Remark, QStringLiteral("Tresor"));
    EXPECT_EQ(held[0]->Quantity, QStringLiteral("1"));

    // The person's barcode from the list's menu; the main menu's barcode search finds him.
    onNextDialog<TBarcodeForm>([](TBarcodeForm& f) {
        f.BarcodeEd->setText(QStringLiteral("P-0000042"));
        QTest::mouseClick(f.SaveBtn, Qt::LeftButton);
    });
    persons->EditBarcode1->trigger();
    EXPECT_EQ(db().getItemFieldW(meier, "bc"), QStringLiteral("P-0000042"));
    persons->clearCard();
    ASSERT_NE(form()->menuAction(QStringLiteral("Barcode1")), nullptr);
    int64_t found = 0;
    onNextDialog<TBarcodeForm>([&found](TBarcodeForm& f) {
        f.BarcodeEd->setText(QStringLiteral("p-0000042"));
        found = f.ItemId ? f.ItemId : -1;
        QTest::mouseClick(f.GotoBtn, Qt::LeftButton);
    });
    form()->runMenuCommand(QStringLiteral("Barcode1"));
    EXPECT_EQ(found, meier) << "the code finds the person";
    EXPECT_EQ(persons->currentItem(), meier);
    EXPECT_EQ(form()->currentPage(), pgPersons);
}

// A key issued with a receipt kept in the documents folder: the person's key grid opens the
// receipt through the desktop's opener, and all documents of the person land in a temporary
// folder that is shown.
TEST_F(PeopleRunThrough, AHoldingsReceiptAndAllDocumentsOfThePerson) {
    ASSERT_NO_FATAL_FAILURE(startWithAKeyInACabinet());
    const int64_t cab = stock.cabinet, keyId = stock.key, meier = stock.person;
    ASSERT_FALSE(documentsFolder().isEmpty());

    // The issue and its receipt, recorded as the print run records it.
    TTransferOrder issue;
    issue.ItemId = keyId;
    issue.Count = 1;
    issue.CopyId = QStringLiteral("7");
    issue.Date = GetLocalPackedDate();
    setOrderEndpoints(issue, tmIssue, meier, cab);
    TTransferOrderList orders;
    orders.add(issue);
    TDoneTransfersList done;
    ASSERT_TRUE(orders.execute(&done).ok);
    const TDocumentFilePath receipt = makeDocumentFilePath(QStringLiteral("0001"), QStringLiteral("Meier"),
                                                           QDateTime(), QUuid(), false);
    ASSERT_FALSE(receipt.path.isEmpty());
    {
        QFile f(receipt.path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4 receipt of K1\n");
    }
    ASSERT_TRUE(done.recordDocument(QStringLiteral("0001"), DateToPackedDate(receipt.when.date()), receipt.guid, tmIssue));

    QStringList opened;
    setUrlOpener([&opened](const QString& target, bool) {
        opened << target;
        return true;
    });
    clickShownTab(pgPersons);
    auto* persons = card<TFramePersons>(pgPersons);
    ASSERT_NE(persons, nullptr);
    ASSERT_TRUE(persons->gotoItem(meier));
    ASSERT_EQ(persons->KeysGrid->rowCount(), 1);
    // The right button on the row selects it and opens the menu, where the receipt is offered.
    emit persons->KeysGrid->customContextMenuRequested(persons->KeysGrid->visualItemRect(persons->KeysGrid->item(0, 0)).center());
    ASSERT_TRUE(persons->MaMatchingKeysPopup->isVisible());
    EXPECT_TRUE(persons->ShowReceipt1->isEnabled());
    EXPECT_TRUE(persons->ShowAllDocuments1->isEnabled());
    persons->MaMatchingKeysPopup->hide();
    persons->ShowReceipt1->trigger();
    ASSERT_EQ(opened, QStringList{receipt.path}) << lastMessage().toStdString();

    opened.clear();
    persons->ShowAllDocuments1->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(lastMessage(), GetLngTextCr(288) + u'\r' + GetLngTextCr(289));
    const QDir folder(opened.front());
    EXPECT_EQ(folder.entryList(QDir::Files), QStringList{QFileInfo(receipt.path).fileName()});
    QFile copy(folder.filePath(QFileInfo(receipt.path).fileName()));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "%PDF-1.4 receipt of K1\n");
    setUrlOpener({});
}

// The titles of the keys held follow the font steps both ways: after "Schrift normal" they
// are as small again as the card, not cut at the larger font.
TEST_F(PeopleRunThrough, TheKeysHeldTitlesFollowTheFontBackToNormal) {
    ASSERT_NO_FATAL_FAILURE(startWithAKeyInACabinet());
    clickTab(pgPersons);
    auto* persons = card<TFramePersons>(pgPersons);
    ASSERT_NE(persons, nullptr);
    persons->showItem(stock.person);
    const QFont normal = persons->KeysGrid->horizontalHeader()->font();
    for (const char* command : {"FontBiggerMenu", "FontBiggerMenu", "FontNormalMenu"}) {
        SCOPED_TRACE(command);
        form()->runMenuCommand(QString::fromLatin1(command));
        QCoreApplication::processEvents();
        EXPECT_EQ(persons->KeysGrid->horizontalHeader()->font(), persons->EdPanel->font());
    }
    EXPECT_EQ(persons->KeysGrid->horizontalHeader()->font().pointSizeF(), normal.pointSizeF());
}

} // namespace
} // namespace clavora::test

namespace clavora::test {
namespace {

// A typist faster than the list fills: whenever a fill lets messages run, one more pump call
// has passed; every pace-th call the next key arrives in the search box.
class FastTypist final : public platform::MessagePump {
public:
    void processMessages() override {
        if (keys.isEmpty() || !box || ++calls % pace != 0) return;
        const QChar key = keys.front();
        keys.remove(0, 1);
        QTest::keyClicks(box, QString(key));
    }
    QLineEdit* box = nullptr;
    QString keys;
    int pace = 1;
    int calls = 0;
};

// The Staff page's search box on 20,000 persons, in English: typed key by key at several paces
// (a key during every pause of a fill, or after some hundred records of it), every key stays in
// the box in its order and the list shows what the text finds; "show all", reached by Down in
// the box or picked in its drop-down, lists everybody again.
TEST_F(PeopleRunThrough, TheSearchBoxKeepsEveryKeyOnALargeListAndShowAllListsAll) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    constexpr int kPersons = 20000;
    std::vector<QString> names;
    {
        TUpdateBracket bracket(db());
        for (int i = 1; i <= kPersons; ++i) {
            names.push_back(QStringLiteral("Staff %1").arg(i));
            db().setItemField(db().newItem(rcPerson), "n", names.back().toUtf8());
        }
        ASSERT_TRUE(bracket.commit());
    }
    startAsAdmin();
    clickShownTab(pgPersons);
    auto* persons = card<TFramePersons>(pgPersons);
    ASSERT_NE(persons, nullptr);
    QComboBox* box = persons->ListingFrame->SeekCombo;
    QLineEdit* edit = box->lineEdit();
    ASSERT_EQ(persons->ListingFrame->ListBox->count(), kPersons);
    const auto found = [&](const QString& text) {
        TSearchLikeGoogle matcher;
        matcher.setQuery(text);
        return static_cast<int>(std::count_if(names.begin(), names.end(),
                                              [&](const QString& n) { return matcher.matches(n); }));
    };
    const auto clearBox = [&] {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        ASSERT_EQ(persons->ListingFrame->ListBox->count(), kPersons);
    };

    for (const int pace : {1, 2, 40, 400}) {
        SCOPED_TRACE(pace);
        clearBox();
        FastTypist typist;
        typist.box = edit;
        typist.keys = QStringLiteral("taff 2");
        typist.pace = pace;
        {
            const platform::ScopedMessagePump scoped(typist);
            QTest::keyClicks(edit, QStringLiteral("S"));
            // Keys the fills did not take in between come after.
            while (!typist.keys.isEmpty()) {
                const QString rest = std::exchange(typist.keys, QString());
                QTest::keyClicks(edit, rest);
            }
        }
        EXPECT_EQ(box->currentText(), QStringLiteral("Staff 2"));
        EXPECT_EQ(edit->cursorPosition(), 7);
        EXPECT_EQ(persons->ListingFrame->ListBox->count(), found(QStringLiteral("Staff 2")));
    }

    // A letter typed into the middle of the text lands where the caret is.
    edit->setCursorPosition(5);
    QTest::keyClicks(edit, QStringLiteral("1"));
    EXPECT_EQ(box->currentText(), QStringLiteral("Staff1 2"));
    EXPECT_EQ(edit->cursorPosition(), 6);
    EXPECT_EQ(persons->ListingFrame->ListBox->count(), found(QStringLiteral("Staff1 2")));

    // Down in the empty box goes to the list and leaves the box as it was, and the first entry
    // picked in the drop-down while a text stands.
    clearBox();
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(box->currentText(), QString());
    EXPECT_EQ(persons->ListingFrame->ListBox->count(), kPersons);
    clearBox();
    QTest::keyClicks(edit, QStringLiteral("Staff 3"));
    ASSERT_EQ(persons->ListingFrame->ListBox->count(), found(QStringLiteral("Staff 3")));
    box->showPopup();
    box->view()->setCurrentIndex(box->model()->index(0, 0));
    QTest::keyClick(box->view(), Qt::Key_Return);
    EXPECT_EQ(box->currentText(), QStringLiteral("show all"));
    EXPECT_EQ(persons->ListingFrame->ListBox->count(), kPersons);
}

} // namespace
} // namespace clavora::test
