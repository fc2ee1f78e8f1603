// Receipts in the main window as the program makes them: a key issued to a person, its single
// receipt made from the keys card's holder menu and the receipt after a booking, each through
// the print dialog and the after-PDF dialog driven like a user. The PDF reads with the person,
// the key, the identifier and the document number; the kept document is on the holder line and
// in the journal.
#include "app/RunThroughFixture.h"
#include "app/WindowLooks.h"
#include "cards/FramePersons2Unit.h"
#include "cards/PersonsCardServiceUnit.h"
#include "database/HistoryUnit.h"
#include "database/HolderUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Settings.h"
#include "domain/UnitCV100Vocabulary.h"
#include "domain/UserAuthUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/SLUnit.h"
#include "handover/BasketFormUnit.h"
#include "handover/BasketTableUnit.h"
#include "handover/FrameHistoryUnit.h"
#include "handover/FrameKeysUnit.h"
#include "handover/FrameTransferUnit.h"
#include "handover/HandoverHooksInstallUnit.h"
#include "handover/ReceiptHooksUnit.h"
#include "handover/StampedKeysFrameUnit.h"
#include "handover/TransferPageUnit.h"
#include "handover/TransferUnit.h"
#include "output/AfterPdfUnit.h"
#include "output/HtmlToPdfUnit.h"
#include "output/wkHtmlToXDynamic.h"
#include "output/HandoverProtocolFieldsFrameUnit.h"
#include "output/OutputHooksInstallUnit.h"
#include "output/OutputQuittungUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/SignPadUnit.h"
#include "output/TemplateSolutionUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/WaitPanelUnit.h"
#include "shell/WindowFrameUnit.h"
#include "platform/Registry.h"
#include "support/LayoutFaults.h"
#include "support/LngFormTestSupport.h"
#include "support/TestPaths.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace clavora::test {
namespace {

QString pdfToText(const QString& pdf) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty()) return QString();
    QProcess p;
    p.start(tool, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class ReceiptRunThrough : public RunThroughFixture {
protected:
    void registerPages() override {
        RunThroughFixture::registerPages();
        registerKeysPage();
        registerTransferPage();
        // As the program's start installs them.
        installOutputHooks();
        installFieldDefinitionValues();
    }
    // The database as made so far saved, the program started and Anna logged in.
    void saveStartAndLogIn() {
        ASSERT_EQ(db().saveDB(), rOk);
        ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    }
    // The keys page with its list refreshed and the key shown; its card.
    TFrameKeys* keysCardShowing(int64_t keyId) {
        return cardShowing<TFrameKeys>(pgKeys, keyId);
    }
    void SetUp() override {
        RunThroughFixture::SetUp();
        PgmSet().PgmFolder = sourceRootDir();
        setUrlOpener([this](const QString& target, bool) {
            opened << target;
            return true;
        });
    }
    void TearDown() override {
        setUrlOpener({});
        RunThroughFixture::TearDown();
    }
    TContentForm* contentForm() const { return form()->findChild<TContentForm*>(); }
    // On every tick of the timer (every 20 ms) while one of the program's own dialogs waits for
    // the user, act on its window frame.
    void whileDialogsWait(QTimer& timer, std::function<void(TWindowFrame*)> act) {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, form(), [this, act] {
            TContentForm* f = contentForm();
            TWindowFrame* w = f ? f->topWindowFrame() : nullptr;
            if (w && w->waiting()) act(w);
        });
    }
    // Answers the program's own dialogs as they open: the print dialog with OK (after check),
    // the after-PDF dialog with Keep; until the after-PDF dialog of the last of the documents.
    void driveDialogs(std::function<void(TPrintSelectFrame*)> check,
                      std::function<void(TAfterPDFFrame*)> after = {}, int documents = 1) {
        auto* timer = new QTimer(form());
        const int lastAfter = afterDialogs + documents;
        whileDialogsWait(*timer, [this, timer, check, after, lastAfter](TWindowFrame* w) {
            // With CLAVORA_SCREENSHOTS set to a folder the dialogs are kept as pictures there.
            if (const QString shots = qEnvironmentVariable("CLAVORA_SCREENSHOTS"); !shots.isEmpty())
                form()->grab().save(shots + QStringLiteral("/receipt-%1.png").arg(printDialogs + afterDialogs));
            if (auto* print = w->findChild<TPrintSelectFrame*>()) {
                ++printDialogs;
                // No pad program is set up here: every print dialog (receipts, overviews, lists)
                // shows both signing boxes unticked, and neither can be ticked.
                for (const QCheckBox* box : {print->SignPadCheck, print->SignAutostartCheck}) {
                    EXPECT_TRUE(box->isVisible()) << box->objectName().toStdString();
                    EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
                    EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();
                }
                if (everyPrintDialog) everyPrintDialog(print);
                if (check) check(print);
                w->OkBtn->click();
            } else if (auto* pdf = w->findChild<TAfterPDFFrame*>()) {
                ++afterDialogs;
                if (after)
                    after(pdf);
                else
                    pdf->KeepBtn->click();
                if (afterDialogs < lastAfter) return;
                timer->stop();
                timer->deleteLater();
            }
        });
        timer->start();
    }
    // The kept documents of this year.
    QStringList keptDocuments() const {
        QStringList files;
        QDirIterator it(dir.path() + QStringLiteral("/Documents"), {QStringLiteral("*.pdf")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) files << it.next();
        return files;
    }
    std::vector<QByteArrayList> journal() const {
        TStringList lines;
        findHistoryLines(0, 0, QByteArray::number(PackedDateYear(GetLocalPackedDate())), &lines);
        std::vector<QByteArrayList> out;
        for (int i = 0; i < lines.count(); ++i)
            if (lines.get(i).startsWith("a=")) out.push_back(commaTextToFields(lines.get(i)));
        return out;
    }
    std::unique_ptr<TDoneTransfersList> issue(int64_t key, int64_t person, int64_t cab, const QString& copyId) {
        TTransferOrder o;
        o.ItemId = key;
        o.Count = 1;
        o.Date = GetLocalPackedDate();
        o.CopyId = copyId;
        o.Deadline = DateToPackedDate(QDate::currentDate().addDays(14));
        setOrderEndpoints(o, tmIssue, person, cab);
        TTransferOrderList list;
        list.add(o);
        auto done = std::make_unique<TDoneTransfersList>();
        EXPECT_TRUE(list.execute(done.get()).ok);
        return done;
    }
    int64_t makeStock() {
        const int64_t cab = item(rcKeyCabinet, {{"n", "Schrank Flur"}});
        keyId = item(rcKey, {{"n", "HS Flur"}, {"cnt", "3"}, {"total", "3"}});
        keptInCabinet(keyId, cab, "3");
        personId = item(rcPerson, {{"n", "Roth, Eva"}, {"Nr", "17"}});
        const int64_t settings = db().getSettingsItemID(true);
        db().setItemFieldW(settings, "MandantName", QStringLiteral("Stadtwerke Nord"));
        return cab;
    }
    // Anna, the stock of makeStock, the database saved, the program started and Anna logged in.
    void startWithStock() {
        (void)makeLoginUser(db(), "Anna", QStringLiteral("secret"));
        cabinetId = makeStock();
        ASSERT_NO_FATAL_FAILURE(saveStartAndLogIn());
    }
    // The key issued to the person with the identifier, then the keys card showing it with its one
    // holding selected; the card, or none (the failure recorded) where any of that fails.
    TFrameKeys* holdingSelectedOnKeysCard(const QString& copyId) {
        const std::unique_ptr<TDoneTransfersList> done = issue(keyId, personId, cabinetId, copyId);
        if (done->count() != 1) {
            ADD_FAILURE() << "the issue of " << copyId.toStdString() << " booked " << done->count();
            return nullptr;
        }
        auto* keys = keysCardShowing(keyId);
        if (!keys) {
            ADD_FAILURE() << "no keys card";
            return nullptr;
        }
        if (keys->OwnersGrid->rowCount() != 1) {
            ADD_FAILURE() << "holdings listed: " << keys->OwnersGrid->rowCount();
            return nullptr;
        }
        keys->OwnersGrid->selectRow(0);
        return keys;
    }
    // The person and the key shown on their cards, then "Ausgabe" on the transfer page: the issue
    // prepared to the person.
    void startIssueOnTransferPage() {
        clickTab(pgPersons);
        auto* persons = card<TFramePersons>(pgPersons);
        ASSERT_NE(persons, nullptr);
        persons->showItem(personId);
        ASSERT_NE(keysCardShowing(keyId), nullptr);
        clickTab(pgTransfer);
        auto* page = card<TFrameTransfer>(pgTransfer);
        ASSERT_NE(page, nullptr);
        QTest::mouseClick(page->IssueBtn, Qt::LeftButton);
        ASSERT_TRUE(page->TransferGroupBox->isEnabled()) << lastMessage().toStdString();
        ASSERT_EQ(page->NewOwnerCombo->currentData().toLongLong(), personId) << lastMessage().toStdString();
    }
    // The documents kept since before was taken.
    QStringList keptSince(const QStringList& before) const {
        QStringList kept = keptDocuments();
        for (const QString& old : before) kept.removeAll(old);
        return kept;
    }

    QStringList opened;
    // Run on every print dialog driveDialogs answers (before its own check).
    std::function<void(TPrintSelectFrame*)> everyPrintDialog;
    int printDialogs = 0;
    int afterDialogs = 0;
    int64_t keyId = 0;
    int64_t personId = 0;
    int64_t cabinetId = 0;
    ScopedPgmParams params{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
    ScopedPgmSet pgm;
};

TEST_F(ReceiptRunThrough, AKeyIssuedFromTheKeysCardPrintsAReceiptThatIsRecorded) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    ASSERT_NO_FATAL_FAILURE(startWithStock());
    auto* keys = holdingSelectedOnKeysCard(QStringLiteral("HS-07"));
    ASSERT_NE(keys, nullptr);
    QString caption;
    driveDialogs([&caption](TPrintSelectFrame* print) {
        auto* choice = print->findChild<QRadioButton*>(QStringLiteral("WhatOption20"));
        caption = choice ? choice->text() : QString();
        EXPECT_TRUE(print->PdfRadio->isChecked());
        EXPECT_FALSE(print->ExcelRadio->isEnabled());
        EXPECT_TRUE(print->WordRadio->isVisible()) << "the print right offers the Word document";
    });
    keys->PrintReceipt1->trigger();
    EXPECT_EQ(printDialogs, 1);
    EXPECT_EQ(afterDialogs, 1);
    EXPECT_EQ(caption, QStringLiteral("Quittung zur Ausgabe an Roth, Eva"));
    ASSERT_EQ(opened.size(), 1) << "the receipt is shown";

    const QStringList kept = keptDocuments();
    ASSERT_EQ(kept.size(), 1);
    const QString text = pdfToText(kept.front());
    for (const QString& part : {QStringLiteral("Stadtwerke Nord"), QStringLiteral("Roth, Eva"), QStringLiteral("HS Flur"),
                                QStringLiteral("HS-07"), QStringLiteral("0001")})
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
    EXPECT_TRUE(QFileInfo(kept.front()).fileName().contains(QStringLiteral("#0001 ")));

    const auto lines = createOwnersInfoList(mainDB(), keyId, personId, true);
    ASSERT_EQ(lines->Count(), 1);
    EXPECT_EQ(lines->item(0)->DocNumber, QStringLiteral("0001"));
    EXPECT_TRUE(kept.front().contains(lines->item(0)->DocGUID)) << "the line names the kept file";
    (void)historyLog().flushAll(true, true);
    const auto entries = journal();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().value(0), "a=Pdf");
    EXPECT_TRUE(entries.back().join(',').contains("0001")) << entries.back().join(',').toStdString();
    EXPECT_TRUE(entries.back().join(',').contains(lines->item(0)->DocGUID.toUtf8()));
}

// A holding whose number a kept document already carries (the person's loan overview, then its
// own receipt) gets a new number with every new receipt: no two documents share one.
TEST_F(ReceiptRunThrough, ANewReceiptOfAHoldingTakesTheNextNumber) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    ASSERT_NO_FATAL_FAILURE(startWithStock());
    auto* keys = holdingSelectedOnKeysCard(QStringLiteral("HS-09"));
    ASSERT_NE(keys, nullptr);
    driveDialogs({});
    ASSERT_TRUE(keys->printLoanOverview());
    ASSERT_EQ(afterDialogs, 1);
    ASSERT_EQ(createOwnersInfoList(mainDB(), keyId, personId, true)->item(0)->DocNumber, QStringLiteral("0001"))
        << "the overview is recorded on the holding";

    struct Step {
        const char* why;
        bool asked; // "There is already a receipt ..." answered Yes
        const char* number;
    };
    for (const Step& step : {Step{"the overview carries 0001", true, "0002"},
                             Step{"the first receipt carries 0002", true, "0003"}}) {
        SCOPED_TRACE(step.why);
        const QStringList before = keptDocuments();
        const size_t asked = shown.requests.size();
        shown.queueAnswer(platform::mrYes);
        keys->OwnersGrid->selectRow(0);
        driveDialogs({});
        keys->PrintReceipt1->trigger();
        EXPECT_EQ(shown.requests.size() > asked, step.asked);
        ASSERT_EQ(keptDocuments().size(), before.size() + 1);
        const QStringList kept = keptSince(before);
        ASSERT_EQ(kept.size(), 1);
        const QString number = QString::fromLatin1(step.number);
        const QString text = pdfToText(kept.front());
        EXPECT_TRUE(text.contains(number)) << text.toStdString();
        for (const QString& used : {QStringLiteral("0001"), QStringLiteral("0002")})
            if (used != number) {
                EXPECT_FALSE(text.contains(used)) << used.toStdString() << "\n" << text.toStdString();
            }
        EXPECT_TRUE(QFileInfo(kept.front()).fileName().contains(u'#' + number + u' ')) << kept.front().toStdString();
        const auto lines = createOwnersInfoList(mainDB(), keyId, personId, true);
        ASSERT_EQ(lines->Count(), 1);
        EXPECT_EQ(lines->item(0)->DocNumber, number);
        EXPECT_TRUE(kept.front().contains(lines->item(0)->DocGUID)) << "the line names the new document";
    }
    EXPECT_EQ(nextFormSeqNo(false), 4);
}

TEST_F(ReceiptRunThrough, TheReceiptAfterABookingRecordsOnTheNewHoldersLine) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    ASSERT_NO_FATAL_FAILURE(startWithStock());
    clickTab(pgKeys);
    const std::unique_ptr<TDoneTransfersList> done = issue(keyId, personId, cabinetId, QStringLiteral("HS-08"));

    TTransferReceiptRequest request;
    request.mode = tmIssue;
    request.holder = {owAPerson, personId};
    request.firstKey = keyId;
    request.cabinet = cabinetId;
    request.count = 1;
    request.date = GetLocalPackedDate();
    request.copyId = QStringLiteral("HS-08");
    request.singleReceipt = true;
    request.done = done.get();
    driveDialogs({});
    receiptHooks().runReceiptsOfTransfer(request, form());
    EXPECT_EQ(afterDialogs, 1);
    const QStringList kept = keptDocuments();
    ASSERT_EQ(kept.size(), 1);
    const QString text = pdfToText(kept.front());
    EXPECT_TRUE(text.contains(QStringLiteral("HS-08")) && text.contains(QStringLiteral("0001"))) << text.toStdString();
    const auto lines = createOwnersInfoList(mainDB(), keyId, personId, true);
    ASSERT_EQ(lines->Count(), 1);
    EXPECT_EQ(lines->item(0)->DocNumber, QStringLiteral("0001"));
    EXPECT_FALSE(lines->item(0)->DocGUID.isEmpty());
}

// The print dialog of a receipt after a booking: Enter goes on with the receipt; Escape (the
// dialog's cancel) does not drop it unasked: it asks first, No keeps the dialog, Yes closes it
// without the receipt while the booking stays as it was saved.
TEST_F(ReceiptRunThrough, TheReceiptDialogAfterABookingTakesEnterAndAsksBeforeEscapeDropsIt) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    ASSERT_NO_FATAL_FAILURE(startWithStock());
    clickTab(pgKeys);
    const auto receiptOf = [&](const QString& copyId, const std::unique_ptr<TDoneTransfersList>& done) {
        TTransferReceiptRequest request;
        request.mode = tmIssue;
        request.holder = {owAPerson, personId};
        request.firstKey = keyId;
        request.cabinet = cabinetId;
        request.count = 1;
        request.date = GetLocalPackedDate();
        request.copyId = copyId;
        request.singleReceipt = true;
        request.done = done.get();
        receiptHooks().runReceiptsOfTransfer(request, form());
    };
    // Presses the key in the print dialog each time it waits, as long as keys are left.
    std::vector<Qt::Key> keys;
    int printDialogsSeen = 0;
    bool openAfterNo = false;
    QTimer driver;
    whileDialogsWait(driver, [&](TWindowFrame* w) {
        if (auto* print = w->findChild<TPrintSelectFrame*>()) {
            if (keys.empty()) return;
            ++printDialogsSeen;
            const Qt::Key k = keys.front();
            keys.erase(keys.begin());
            QTest::keyClick(print->PdfRadio, k);
            if (k == Qt::Key_Escape) openAfterNo = openAfterNo || (w->isVisible() && w->result() == 0);
        } else if (auto* pdf = w->findChild<TAfterPDFFrame*>()) {
            ++afterDialogs;
            pdf->KeepBtn->click();
        }
    });
    driver.start();

    // Escape, No: the dialog stays; Enter: the receipt is made and kept.
    const std::unique_ptr<TDoneTransfersList> first = issue(keyId, personId, cabinetId, QStringLiteral("HS-08"));
    shown.requests.clear();
    shown.queueAnswer(platform::mrNo);
    keys = {Qt::Key_Escape, Qt::Key_Return};
    receiptOf(QStringLiteral("HS-08"), first);
    EXPECT_EQ(printDialogsSeen, 2);
    EXPECT_TRUE(openAfterNo);
    ASSERT_EQ(shown.requests.size(), 1u) << lastMessage().toStdString();
    EXPECT_EQ(shown.requests.front().message, closeWithoutReceiptQuestion());
    EXPECT_EQ(afterDialogs, 1);
    EXPECT_EQ(keptDocuments().size(), 1);

    // Escape, Yes: closed without a receipt; the booking stands.
    const std::unique_ptr<TDoneTransfersList> second = issue(keyId, personId, cabinetId, QStringLiteral("HS-09"));
    shown.requests.clear();
    shown.queueAnswer(platform::mrYes);
    keys = {Qt::Key_Escape};
    receiptOf(QStringLiteral("HS-09"), second);
    ASSERT_EQ(shown.requests.size(), 1u);
    EXPECT_EQ(shown.requests.front().message, closeWithoutReceiptQuestion());
    EXPECT_EQ(afterDialogs, 1) << "no document";
    EXPECT_EQ(keptDocuments().size(), 1);
    EXPECT_EQ(createOwnersInfoList(mainDB(), keyId, personId, true)->Count(), 2) << "both bookings stand";
    EXPECT_EQ(contentForm()->topWindowFrame(), nullptr);

    // The same dialog from the keys card (no booking before it) closes on Escape unasked.
    shown.requests.clear();
    keys = {Qt::Key_Escape};
    const std::unique_ptr<TOwnerInfo> holding = std::make_unique<TOwnerInfo>();
    holding->ItemID = keyId;
    holding->OwnerType = owAPerson;
    holding->HolderID = personId;
    holding->Action = tmIssue;
    outputHooks().runSingleReceipt(*holding, form());
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(shown.requests.size(), 0u) << lastMessage().toStdString();
    EXPECT_EQ(afterDialogs, 1);
}

// The keys card's print button and the holders grid's menu print their lists through the
// print dialog; the template chosen at one print is offered at the next.
TEST_F(ReceiptRunThrough, TheKeysCardPrintsItsKeyListAndItsHoldersList) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    (void)makeLoginUser(db(), "Anna", QStringLiteral("secret"));
    const int64_t cab = makeStock();
    (void)item(rcKey, {{"n", "Tor West"}});
    ASSERT_NO_FATAL_FAILURE(saveStartAndLogIn());
    (void)issue(keyId, personId, cab, QStringLiteral("HS-09"));
    auto* keys = keysCardShowing(keyId);
    ASSERT_NE(keys, nullptr);

    QString text;
    QStringList offered;
    const auto readAndDelete = [&](TAfterPDFFrame* pdf) {
        if (!opened.isEmpty()) text = pdfToText(opened.last());
        pdf->DeleteBtn->click();
    };
    driveDialogs(
        [&offered](TPrintSelectFrame* print) {
            for (const int id : {10, 11, 14})
                if (auto* o = print->findChild<QRadioButton*>(QStringLiteral("WhatOption%1").arg(id)))
                    offered << QStringLiteral("%1%2%3").arg(id).arg(o->isEnabled() ? "+" : "-").arg(o->isChecked() ? "*" : "");
        },
        readAndDelete);
    // The print button offers the key list, the holders list and a single receipt.
    QTest::mouseClick(keys->PrintBtn, Qt::LeftButton);
    ASSERT_TRUE(keys->PrintPopup->isVisible());
    EXPECT_TRUE(keys->PrintHoldersList->isEnabled());
    EXPECT_FALSE(keys->PrintEinzelquittungsMenu->isEnabled()) << "no holding selected";
    keys->PrintPopup->close();
    keys->PrintKeyListsMenu->trigger();
    EXPECT_EQ(offered, (QStringList{"10+", "11+*", "14-"})) << "a key shown: no bunch choice";
    EXPECT_TRUE(text.contains(QStringLiteral("HS Flur")) && text.contains(QStringLiteral("Tor West"))) << text.toStdString();

    text.clear();
    driveDialogs({}, readAndDelete);
    keys->OwnersGrid->selectRow(0);
    keys->KeyPrintOwners1->trigger();
    EXPECT_TRUE(text.contains(QStringLiteral("Roth, Eva")) && text.contains(QStringLiteral("HS-09"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Besitzer-Liste"))) << "the holders list's title";
}

// A receipt is made by the program's own engine: no converter starts for it, and its print
// dialog names the receipt. A list goes through the outside converter, which the run starts
// once, as the dialog opens, and keeps for the next list; the list's after-PDF dialog does not
// speak of the "PDF behalten" it does not offer.
TEST_F(ReceiptRunThrough, AReceiptNeedsNoConverterAndListsShareOneStart) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() ||
        checkConverterFile(kDefaultHtmlToPdfConverter) != cfOk)
        GTEST_SKIP() << "poppler-utils or the HTML-to-PDF converter not installed";
    // The real converter behind a wrapper that counts its starts.
    const QString starts = dir.filePath(QStringLiteral("starts.log"));
    const QString wrapper = dir.filePath(QStringLiteral("converter.sh"));
    writeAll(wrapper, QStringLiteral("#!/bin/sh\necho start >> '%1'\nexec %2 \"$@\"\n")
                          .arg(starts, kDefaultHtmlToPdfConverter)
                          .toUtf8());
    QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const auto startCount = [&starts] {
        QFile f(starts);
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
    };
    setHtmlToPdfConverterPath(wrapper);
    setKeepHtmlToPdfConverterWarm(true);
    struct TEndConverter {
        ~TEndConverter() {
            setKeepHtmlToPdfConverterWarm(false);
            setHtmlToPdfConverterPath(QString());
        }
    } endConverter;

    ASSERT_NO_FATAL_FAILURE(startWithStock());
    (void)issue(keyId, personId, cabinetId, QStringLiteral("HS-21"));
    auto* keys = keysCardShowing(keyId);
    ASSERT_NE(keys, nullptr);
    ASSERT_EQ(keys->OwnersGrid->rowCount(), 1);
    const auto titleOf = [](QWidget* w) {
        for (; w; w = w->parentWidget())
            if (auto* frame = qobject_cast<TWindowFrame*>(w)) return frame->title();
        return QString();
    };

    QStringList titles;
    keys->OwnersGrid->selectRow(0);
    driveDialogs([&](TPrintSelectFrame* print) { titles << titleOf(print); });
    keys->PrintReceipt1->trigger();
    ASSERT_EQ(afterDialogs, 1);
    const QStringList kept = keptDocuments();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(pdfToText(kept.front()).contains(QStringLiteral("HS-21")));
    EXPECT_EQ(startCount(), 0) << "the receipt is the own engine's";

    QStringList texts, infos;
    for (int run = 0; run < 2; ++run) {
        driveDialogs([&](TPrintSelectFrame* print) { titles << titleOf(print); },
                     [&](TAfterPDFFrame* pdf) {
                         if (!opened.isEmpty()) texts << pdfToText(opened.last());
                         infos << pdf->InfoLabel->text() + (pdf->KeepBtn->isVisible() ? " [keep]" : "");
                         pdf->DeleteBtn->click();
                     });
        // The print button's menu, then its key list.
        QTest::mouseClick(keys->PrintBtn, Qt::LeftButton);
        ASSERT_TRUE(keys->PrintPopup->isVisible());
        keys->PrintPopup->close();
        keys->PrintKeyListsMenu->trigger();
    }
    ASSERT_EQ(texts.size(), 2);
    for (const QString& text : texts) EXPECT_TRUE(text.contains(QStringLiteral("HS Flur"))) << text.toStdString();
    EXPECT_EQ(startCount(), 1) << "both lists from one converter start";
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Drucken oder exportieren"), QStringLiteral("Drucken oder exportieren"),
                                   QStringLiteral("Drucken oder exportieren")}));
    for (const QString& info : infos) {
        EXPECT_FALSE(info.contains(QStringLiteral("PDF behalten")) || info.endsWith(" [keep]")) << info.toStdString();
        EXPECT_TRUE(info.contains(QStringLiteral("Speichern unter"))) << info.toStdString();
    }
}

// The main road: a key issued on the transfer page with "Quittung" ticked gets its receipt
// through the print dialog and the after-PDF dialog; the kept PDF lies in the data folder and
// reads with the person, the key, the identifier and the number, which the new holder line
// and the journal carry.
TEST_F(ReceiptRunThrough, AKeyIssuedOnTheTransferPageGetsItsReceipt) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    ASSERT_NO_FATAL_FAILURE(startWithStock());

    ASSERT_NO_FATAL_FAILURE(startIssueOnTransferPage());
    auto* page = card<TFrameTransfer>(pgTransfer);
    QTest::keyClicks(page->SeqEd, QStringLiteral("HS-11"));
    ASSERT_TRUE(page->PrintCheck->isChecked());
    driveDialogs({});
    QTest::mouseClick(page->TransferApplyBtn, Qt::LeftButton);
    EXPECT_FALSE(page->controller().transferInProgress(false)) << lastMessage().toStdString();
    EXPECT_EQ(printDialogs, 1);
    EXPECT_EQ(afterDialogs, 1);

    const QStringList kept = keptDocuments();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(kept.front().startsWith(dir.path())) << kept.front().toStdString();
    const QString text = pdfToText(kept.front());
    for (const QString& part : {QStringLiteral("Roth, Eva"), QStringLiteral("HS Flur"), QStringLiteral("HS-11"),
                                QStringLiteral("0001")})
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
    const auto lines = createOwnersInfoList(mainDB(), keyId, personId, true);
    ASSERT_EQ(lines->Count(), 1);
    EXPECT_EQ(lines->item(0)->CopyID, QStringLiteral("HS-11"));
    EXPECT_EQ(lines->item(0)->DocNumber, QStringLiteral("0001"));
    (void)historyLog().flushAll(true, true);
    const auto entries = journal();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().value(0), "a=Pdf");
    EXPECT_TRUE(entries.back().join(',').contains("0001")) << entries.back().join(',').toStdString();
}

// A key handed over on the transfer page of a main window on a small screen two zoom steps
// larger or on a scaled one, in German and English: the receipt's print dialog and the dialog
// after its PDF each stand whole inside the main window in the window's font, and neither
// scrolls sideways.
TEST_F(ReceiptRunThrough, TheReceiptsDialogsStandWholeOnSmallAndScaledScreens) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    (void)makeLoginUser(db(), "Anna", QStringLiteral("secret"));
    cabinetId = makeStock();
    // A key for each look.
    db().setItemField(keyId, "cnt", "6");
    db().setItemField(keyId, "total", "6");
    db().releaseCurrentItem();
    keptInCabinet(keyId, cabinetId, "6");
    ASSERT_NO_FATAL_FAILURE(saveStartAndLogIn());

    QStringList found;
    for (const TLook& look : kLooks) {
        SCOPED_TRACE(look.name);
        ASSERT_TRUE(applyWindowLook(*form(), look));
        const auto noteDialog = [&](const char* dialog) {
            settleLook();
            TWindowFrame* w = contentForm()->topWindowFrame();
            ASSERT_NE(w, nullptr);
            QStringList faults = layoutFaults(w) + sidewaysScrolling(w);
            if (!contentForm()->rect().contains(w->geometry())) faults << QStringLiteral("beyond the main window");
            if (w->font().pointSize() != getZoomFontSize(gZoomer().ZoomInfo))
                faults << QStringLiteral("its font %1 pt, the window's %2 pt")
                              .arg(w->font().pointSize())
                              .arg(getZoomFontSize(gZoomer().ZoomInfo));
            if (!faults.isEmpty())
                found << QStringLiteral("%1, %2:\n    %3")
                             .arg(QString::fromLatin1(dialog), QString::fromLatin1(look.name),
                                  faults.join(QStringLiteral("\n    ")));
        };
        ASSERT_NO_FATAL_FAILURE(startIssueOnTransferPage());
        auto* page = card<TFrameTransfer>(pgTransfer);
        if (!page->PrintCheck->isChecked()) QTest::mouseClick(page->PrintCheck, Qt::LeftButton);
        ASSERT_TRUE(page->PrintCheck->isChecked());
        const int before = afterDialogs;
        driveDialogs([&](TPrintSelectFrame*) { noteDialog("the receipt's print dialog"); },
                     [&](TAfterPDFFrame* pdf) {
                         noteDialog("the after-PDF dialog");
                         pdf->KeepBtn->click();
                     });
        QTest::mouseClick(page->TransferApplyBtn, Qt::LeftButton);
        EXPECT_FALSE(page->controller().transferInProgress(false)) << lastMessage().toStdString();
        EXPECT_EQ(afterDialogs, before + 1);
    }
    form()->runMenuCommand(QStringLiteral("FontNormalMenu"));
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

// A key issued and taken back on the transfer page in German: the booking's wait panel is gone
// before the print dialog and the after-PDF dialog open (else it would stand, washed out and
// outdated, in the picture behind them), and none is left after.
TEST_F(ReceiptRunThrough, NoWaitPanelStandsBehindTheDialogsOfAnIssueOrAReturn) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    ASSERT_NO_FATAL_FAILURE(startWithStock());
    ASSERT_EQ(UnitCV100::GetText(45), QStringLiteral("Bitte warten")) << "the program speaks German";
    // Every wait panel of the window, shown or put aside under a dialog's backdrop.
    const auto waitPanels = [this] {
        QStringList texts;
        for (TWaitPanel* panel : form()->findChildren<TWaitPanel*>())
            texts << panel->messageLabel()->text() + (panel->isVisible() ? QString() : QStringLiteral(" (hidden)"));
        return texts;
    };
    QStringList behindPrint, behindAfter;
    const auto drive = [&] {
        driveDialogs([&](TPrintSelectFrame*) { behindPrint << waitPanels(); },
                     [&](TAfterPDFFrame* pdf) {
                         behindAfter << waitPanels();
                         pdf->KeepBtn->click();
                     });
    };

    ASSERT_NO_FATAL_FAILURE(startIssueOnTransferPage());
    auto* persons = card<TFramePersons>(pgPersons);
    auto* page = card<TFrameTransfer>(pgTransfer);
    QTest::keyClicks(page->SeqEd, QStringLiteral("HS-31"));
    ASSERT_TRUE(page->PrintCheck->isChecked());
    drive();
    QTest::mouseClick(page->TransferApplyBtn, Qt::LeftButton);
    ASSERT_EQ(printDialogs, 1);
    ASSERT_EQ(afterDialogs, 1);
    EXPECT_EQ(behindPrint.join(u'|').toStdString(), "") << "the issue's print dialog";
    EXPECT_EQ(behindAfter.join(u'|').toStdString(), "") << "the issue's after-PDF dialog";
    EXPECT_EQ(waitPanels().join(u'|').toStdString(), "");

    // The key back, from the person's holding.
    clickTab(pgPersons);
    persons->showItem(personId);
    ASSERT_EQ(persons->KeysGrid->rowCount(), 1);
    persons->KeysGrid->selectRow(0);
    QTest::mouseClick(persons->ReturnBtn, Qt::LeftButton);
    ASSERT_EQ(form()->currentPage(), pgTransfer) << lastMessage().toStdString();
    ASSERT_TRUE(page->PrintCheck->isChecked());
    drive();
    QTest::mouseClick(page->TransferApplyBtn, Qt::LeftButton);
    ASSERT_EQ(printDialogs, 2);
    ASSERT_EQ(afterDialogs, 2);
    EXPECT_EQ(behindPrint.join(u'|').toStdString(), "") << "the return's print dialog";
    EXPECT_EQ(behindAfter.join(u'|').toStdString(), "") << "the return's after-PDF dialog";
    EXPECT_EQ(waitPanels().join(u'|').toStdString(), "");
}

// A stored Word template without a file of its own prints through the shipped Word template of
// the issue: filled by the program and turned into the kept PDF by the office converter.
TEST_F(ReceiptRunThrough, AWordTemplateWithoutItsOwnFilePrintsTheShippedOne) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "poppler-utils or LibreOffice not installed";
    ASSERT_NO_FATAL_FAILURE(startWithStock());
    TTemplateSolutionRec word;
    initTemplateRec(word, rcKey, tmIssue);
    word.name = QStringLiteral("Quittung (Word)");
    word.useWord = QStringLiteral("1");
    ASSERT_TRUE(storeTemplateRec(word));

    auto* keys = holdingSelectedOnKeysCard(QStringLiteral("HS-51"));
    ASSERT_NE(keys, nullptr);
    QString chosen;
    driveDialogs([&chosen](TPrintSelectFrame* print) {
        chosen = print->TemplateCombo->currentText();
        EXPECT_TRUE(print->PdfRadio->isChecked());
    });
    keys->PrintReceipt1->trigger();
    EXPECT_EQ(chosen, QStringLiteral("Quittung (Word)"));
    EXPECT_EQ(afterDialogs, 1) << lastMessage().toStdString();
    const QStringList kept = keptDocuments();
    ASSERT_EQ(kept.size(), 1);
    const QString text = pdfToText(kept.front());
    for (const QString& part : {QStringLiteral("Stadtwerke Nord"), QStringLiteral("Roth, Eva"), QStringLiteral("17"),
                                QStringLiteral("HS Flur"), QStringLiteral("HS-51"), QStringLiteral("0001")})
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Schl\u00FCsselausgabe")) || text.contains(QStringLiteral("Key issue")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(u'#')) << "no placeholder left\n" << text.toStdString();
    const auto lines = createOwnersInfoList(mainDB(), keyId, personId, true);
    ASSERT_EQ(lines->Count(), 1);
    EXPECT_EQ(lines->item(0)->DocNumber, QStringLiteral("0001"));
}

// Keys taken back through the basket get their receipts from the real print and after-PDF
// dialogs: one key with "Einzelquittung" ticked its return receipt, two keys with the overview
// ticked the return overview of the person. Each kept PDF lies in the data folder and reads
// with the person, the keys and its number; the holder lines are gone with the return, and the
// journal records the document for the returned line.
class BasketReceiptRunThrough : public ReceiptRunThrough {
protected:
    void SetUp() override {
        ReceiptRunThrough::SetUp();
        installHandoverHooks();
    }
    void TearDown() override {
        installHandoverHooks(nullptr);
        ReceiptRunThrough::TearDown();
    }
    // Takes back every holding in the basket with the receipt box ticked; the kept PDF.
    QString takeBackAll(TBasketForm* basket, QCheckBox* receiptBox) {
        const int before = afterDialogs;
        QTest::mouseClick(basket->ReturnBtn, Qt::LeftButton);
        EXPECT_TRUE(basket->IssuePanel->isVisibleTo(basket));
        if (!receiptBox->isChecked()) QTest::mouseClick(receiptBox, Qt::LeftButton);
        EXPECT_TRUE(receiptBox->isChecked());
        basket->Grid->selectAll();
        driveDialogs({});
        const QStringList keptBefore = keptDocuments();
        QTest::mouseClick(basket->ApplyBtn, Qt::LeftButton);
        EXPECT_EQ(afterDialogs, before + 1) << lastMessage().toStdString();
        const QStringList kept = keptSince(keptBefore);
        return kept.size() == 1 ? kept.front() : QString();
    }
    // The document's GUID as its file name carries it ("... {GUID}.pdf").
    static QString guidOfFile(const QString& file) {
        const QString name = QFileInfo(file).completeBaseName();
        const qsizetype open = name.lastIndexOf(u'{');
        return open >= 0 ? name.mid(open + 1, name.size() - open - 2) : QString();
    }
};

TEST_F(BasketReceiptRunThrough, KeysTakenBackFromTheBasketGetTheirReceipts) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    (void)makeLoginUser(db(), "Anna", QStringLiteral("secret"));
    const int64_t cab = makeStock();
    const int64_t second = item(rcKey, {{"n", "GS Nord"}, {"cnt", "2"}, {"total", "2"}});
    keptInCabinet(second, cab, "2");
    ASSERT_NO_FATAL_FAILURE(saveStartAndLogIn());
    (void)issue(keyId, personId, cab, QStringLiteral("HS-31"));
    (void)issue(keyId, personId, cab, QStringLiteral("HS-32"));
    (void)issue(second, personId, cab, QStringLiteral("GS-05"));
    clickTab(pgPersons);
    auto* persons = card<TFramePersons>(pgPersons);
    ASSERT_NE(persons, nullptr);
    persons->showItem(personId);
    ASSERT_EQ(persons->KeysGrid->rowCount(), 3);

    struct Step {
        const char* what;
        QStringList copies;   // the holdings taken back, by identifier
        bool single;          // "Einzelquittung", else the overview
        QStringList inText;   // what the PDF reads (one of the texts split by "|")
        QString number;
    };
    const std::vector<Step> steps = {
        {"one key, its single receipt", {QStringLiteral("HS-31")}, true,
         {QStringLiteral("Roth, Eva"), QStringLiteral("HS Flur"), QStringLiteral("HS-31"),
          QStringLiteral("Schl\u00FCsselr\u00FCcknahme|Key return")},
         QStringLiteral("0001")},
        {"two keys, the return overview", {QStringLiteral("HS-32"), QStringLiteral("GS-05")}, false,
         {QStringLiteral("Roth, Eva"), QStringLiteral("HS Flur"), QStringLiteral("HS-32"), QStringLiteral("GS Nord"),
          QStringLiteral("GS-05"), QStringLiteral("R\u00FCckgaben|Overview of returns")},
         QStringLiteral("0002")},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The holdings into the basket, as the persons card's menu puts them there.
        int added = 0;
        for (const int64_t k : {keyId, second}) {
            const auto lines = createOwnersInfoList(mainDB(), k, personId, true);
            for (int i = 0; i < lines->Count(); ++i)
                if (step.copies.contains(lines->item(i)->CopyID))
                    added += handoverHooks().addHoldingToBasket(*lines->item(i));
        }
        ASSERT_EQ(added, step.copies.size());
        handoverHooks().showBasketWindow();
        TBasketForm* basket = basketForm(false);
        ASSERT_NE(basket, nullptr);
        const QString kept = takeBackAll(basket, step.single ? basket->PrintSingleCheck : basket->PrintOverviewCheck);
        ASSERT_FALSE(kept.isEmpty());
        EXPECT_TRUE(kept.startsWith(dir.path())) << kept.toStdString();
        EXPECT_TRUE(QFileInfo(kept).fileName().contains(u'#' + step.number + u' ')) << kept.toStdString();
        const QString text = pdfToText(kept);
        for (const QString& part : step.inText) {
            const QStringList either = part.split(u'|');
            EXPECT_TRUE(std::any_of(either.begin(), either.end(), [&text](const QString& t) { return text.contains(t); }))
                << part.toStdString() << "\n" << text.toStdString();
        }
        EXPECT_TRUE(text.contains(step.number)) << text.toStdString();

        // The returned lines are gone; the journal names the document for each of them.
        for (const int64_t k : {keyId, second}) {
            const auto lines = createOwnersInfoList(mainDB(), k, personId, true);
            for (int i = 0; i < lines->Count(); ++i) EXPECT_FALSE(step.copies.contains(lines->item(i)->CopyID));
        }
        (void)historyLog().flushAll(true, true);
        const QString guid = guidOfFile(kept);
        ASSERT_FALSE(guid.isEmpty()) << kept.toStdString();
        int recorded = 0;
        for (const QByteArrayList& e : journal()) {
            const QByteArray line = e.join(',');
            if (e.value(0) == "a=Pdf" && line.contains(guid.toUtf8())) {
                ++recorded;
                EXPECT_TRUE(line.contains(step.number.toUtf8())) << line.toStdString();
            }
        }
        EXPECT_EQ(recorded, step.copies.size()) << "one journal line per returned holding";
    }
    EXPECT_EQ(persons->KeysGrid->rowCount(), 0);
    EXPECT_EQ(mainDB().getItemField(keyId, "cnt"), "3");
    EXPECT_EQ(mainDB().getItemField(second, "cnt"), "2");
}

// A basket of many keys issued to a person with the loan overview ticked: "PDF behalten" files
// the overview on every key's new holder line and in the journal under the wait sign, which
// stands over the window of the after-PDF dialog from the click on (it comes before the work,
// whatever the machine's speed) and is gone afterwards.
TEST_F(BasketReceiptRunThrough, KeepingALargeBasketsLoanOverviewShowsTheWaitSign) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    (void)makeLoginUser(db(), "Anna", QStringLiteral("secret"));
    const int64_t cab = makeStock();
    constexpr int kKeys = 150;
    std::vector<int64_t> keys;
    for (int i = 0; i < kKeys; ++i) {
        keys.push_back(item(rcKey, {{"n", "GS " + QByteArray::number(i + 1)}, {"cnt", "1"}, {"total", "1"}}));
        keptInCabinet(keys.back(), cab, "1");
    }
    ASSERT_NO_FATAL_FAILURE(saveStartAndLogIn());
    for (const int64_t k : keys) ASSERT_NE(addItemToBasket(k, QString(), 0, false), nullptr);
    handoverHooks().showBasketWindow();
    TBasketForm* basket = basketForm(false);
    ASSERT_NE(basket, nullptr);
    ASSERT_EQ(basket->model()->rowCount(), kKeys);
    QTest::mouseClick(basket->ModeToPersonBtn, Qt::LeftButton);
    ASSERT_TRUE(basket->IssuePanel->isVisibleTo(basket));
    // The holder chosen as the user does, with the keys of the box.
    basket->NewOwnerCombo->setFocus();
    for (int i = 0; i < basket->NewOwnerCombo->count() &&
                    basket->NewOwnerCombo->currentData().toLongLong() != personId;
         ++i)
        QTest::keyClick(basket->NewOwnerCombo, Qt::Key_Down);
    ASSERT_EQ(basket->NewOwnerCombo->currentData().toLongLong(), personId);
    if (!basket->PrintOverviewCheck->isChecked()) QTest::mouseClick(basket->PrintOverviewCheck, Qt::LeftButton);
    ASSERT_TRUE(basket->PrintOverviewCheck->isChecked());
    basket->Grid->selectAll();

    // While "PDF behalten" works, every turn of the event loop looks for the wait sign.
    QWidget* dialogWindow = nullptr;
    QWidget* waitOver = nullptr;
    QString waitText;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (TWaitPanel* panel = shellServices()->waitPanel(); panel && panel->isVisible() && !waitOver) {
            waitOver = panel->parentWidget() ? panel->parentWidget()->window() : nullptr;
            waitText = panel->messageLabel()->text();
        }
    });
    const QStringList before = keptDocuments();
    driveDialogs({}, [&](TAfterPDFFrame* pdf) {
        dialogWindow = pdf->window();
        look.start(0);
        pdf->KeepBtn->click();
        look.stop();
    });
    QTest::mouseClick(basket->ApplyBtn, Qt::LeftButton);
    ASSERT_EQ(afterDialogs, 1) << lastMessage().toStdString();
    const QStringList kept = keptSince(before);
    ASSERT_EQ(kept.size(), 1) << "the loan overview";
    EXPECT_NE(waitOver, nullptr) << "the wait sign while the overview is filed";
    EXPECT_EQ(waitOver, dialogWindow) << "over the window of the after-PDF dialog";
    EXPECT_EQ(waitText, UnitCV100::GetText(45));
    EXPECT_EQ(shellServices()->waitPanel(), nullptr) << "no wait sign left";

    // Every key's line carries the document; the journal names it once for each.
    const QString guid = guidOfFile(kept.front());
    ASSERT_FALSE(guid.isEmpty());
    int carrying = 0;
    for (const int64_t k : keys) {
        const auto lines = createOwnersInfoList(mainDB(), k, personId, true);
        if (lines->Count() == 1 && lines->item(0)->DocGUID.contains(guid, Qt::CaseInsensitive)) ++carrying;
    }
    EXPECT_EQ(carrying, kKeys);
    (void)historyLog().flushAll(true, true);
    int recorded = 0;
    for (const QByteArrayList& e : journal())
        if (e.value(0) == "a=Pdf" && e.join(',').contains(guid.toUtf8())) ++recorded;
    EXPECT_EQ(recorded, kKeys);
}

// "Ansicht ..." on the persons card's key grid chooses the columns; after saving the grid shows
// the chosen ones in the chosen order.
TEST_F(ReceiptRunThrough, TheKeyGridShowsTheColumnsChosenInItsViewDialog) {
    ASSERT_NO_FATAL_FAILURE(startWithStock());
    (void)issue(keyId, personId, cabinetId, QStringLiteral("HS-41"));
    clickTab(pgPersons);
    auto* persons = card<TFramePersons>(pgPersons);
    ASSERT_NE(persons, nullptr);
    persons->showItem(personId);
    const auto headers = [persons] {
        QStringList h;
        for (int c = 0; c < persons->KeysGrid->columnCount(); ++c)
            h << persons->KeysGrid->horizontalHeaderItem(c)->text();
        return h;
    };
    ASSERT_EQ(headers().size(), 6) << "key, identifier, key system, count, issued on, deadline";

    // "Kennung" first; only it, the key and the cabinet ticked.
    int seen = 0;
    auto* timer = new QTimer(form());
    whileDialogsWait(*timer, [this, timer, &seen](TWindowFrame* w) {
        auto* f = w->findChild<THandoverProtocolFieldsFrame*>();
        if (!f) return;
        timer->stop();
        timer->deleteLater();
        ++seen;
        if (const QString shots = qEnvironmentVariable("CLAVORA_SCREENSHOTS"); !shots.isEmpty())
            form()->grab().save(shots + QStringLiteral("/protocol-fields.png"));
        for (int i = 0; i < f->Box->count(); ++i) {
            const uint32_t code = f->choice().items().at(i).code;
            f->Box->item(i)->setCheckState(code == 1 || code == 2 || code == 7 ? Qt::Checked : Qt::Unchecked);
        }
        int at = 0;
        while (at < f->Box->count() && f->choice().items().at(at).code != 2) ++at;
        f->Box->setCurrentRow(at);
        for (int i = 0; i < at; ++i) QTest::mouseClick(f->UpBtn, Qt::LeftButton);
        QTest::mouseClick(f->SaveBtn, Qt::LeftButton);
    });
    timer->start();
    persons->LendFieldsView1->trigger();
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(headers(), (QStringList{lendControlCaption(2), lendControlCaption(1), lendControlCaption(7)}));
    ASSERT_EQ(persons->KeysGrid->rowCount(), 1);
    EXPECT_EQ(persons->KeysGrid->item(0, 0)->text(), QStringLiteral("HS-41"));
    EXPECT_EQ(persons->KeysGrid->item(0, 2)->text(), QStringLiteral("Schrank Flur"));

    // Without the right to configure printouts the refusal is shown and no dialog opens.
    userAuth().Rights[UserCanTextSettings] = UaNo;
    const size_t messages = shown.requests.size();
    int opened = 0;
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, form(), [this, &opened] {
        if (TWindowFrame* w = contentForm()->topWindowFrame(); w && w->waiting()) {
            ++opened;
            w->closeWith(kResultClosed);
        }
    });
    closer.start();
    persons->LendFieldsView1->trigger();
    closer.stop();
    EXPECT_EQ(opened, 0);
    EXPECT_GT(shown.requests.size(), messages) << "the refusal";
}

// A key list longer than a short list, printed from the keys card: the print dialog shows no
// signing boxes while no pad program is set up, the wait panel's bar goes on to the end, and
// every page of the PDF carries the heading, today's date once and its "n/N". With a pad
// program set up the dialog offers signing.
TEST_F(ReceiptRunThrough, ALongKeyListPrintsFromTheKeysCard) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    (void)makeLoginUser(db(), "Anna", QStringLiteral("secret"));
    db().setItemFieldW(db().getSettingsItemID(true), "MandantName", QStringLiteral("Stadtwerke Nord"));
    const int keys = kLongDocumentRows + 40;
    for (int i = 1; i <= keys; ++i) (void)item(rcKey, {{"n", "HS-" + QByteArray::number(i)}, {"total", "2"}});
    ASSERT_NO_FATAL_FAILURE(saveStartAndLogIn());
    clickTab(pgKeys);
    auto* page = card<TFrameKeys>(pgKeys);
    ASSERT_NE(page, nullptr);
    page->refreshList();
    ASSERT_GE(page->ListingFrame->ListBox->count(), keys);

    // The wait panel's bar, as the user sees it while the list is made, in hundredths of its way.
    const auto percentOf = [](const TWaitPanel* panel) {
        return static_cast<int>(int64_t{panel->position()} * 100 / std::max(panel->max(), 1));
    };
    QList<int> bar;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, form(), [this, &bar, &percentOf] {
        for (const TWaitPanel* panel : form()->findChildren<TWaitPanel*>())
            if (panel->isVisible() && panel->max() >= 100 && (bar.isEmpty() || bar.last() != percentOf(panel)))
                bar << percentOf(panel);
    });
    watch.start();
    // What the panel says, and where its bar stands then (looked at on every pass of the loop).
    QList<QPair<QString, int>> said;
    QTimer listen;
    listen.setInterval(0);
    QObject::connect(&listen, &QTimer::timeout, form(), [this, &said, &percentOf] {
        for (const TWaitPanel* panel : form()->findChildren<TWaitPanel*>())
            if (panel->isVisible() && panel->max() >= 100 &&
                (said.isEmpty() || said.last().first != panel->messageLabel()->text()))
                said.append({panel->messageLabel()->text(), percentOf(panel)});
    });
    listen.start();
    bool padTicked = true;
    QString text;
    driveDialogs(
        [&padTicked](TPrintSelectFrame* print) { padTicked = print->SignPadCheck->isChecked(); },
        [&](TAfterPDFFrame* pdf) {
            if (!opened.isEmpty()) text = pdfToText(opened.last());
            pdf->DeleteBtn->click();
        });
    page->PrintKeyListsMenu->trigger();
    watch.stop();
    listen.stop();
    EXPECT_EQ(afterDialogs, 1) << lastMessage().toStdString();
    // Once the pages are painted the panel says that the file is being finished.
    ASSERT_GE(said.size(), 2);
    EXPECT_EQ(said.last().first, QStringLiteral("PDF wird fertiggestellt ...")) << said.last().first.toStdString();
    EXPECT_GE(said.last().second, 95) << "told after the pages, for the file's last step";
    EXPECT_NE(said.first().first, said.last().first) << "the pages first";
    EXPECT_FALSE(padTicked) << "no pad program: signing is not ticked";
    ASSERT_FALSE(bar.isEmpty());
    EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end())) << "the bar never goes back";
    EXPECT_GE(bar.last(), 95) << "the bar goes on into the file's last step";

    QStringList pages = text.split(u'\f');
    pages.removeIf([](const QString& p) { return p.trimmed().isEmpty(); });
    ASSERT_GE(pages.size(), 5) << text.left(2000).toStdString();
    const QString today = PackedDateToText(GetLocalPackedDate());
    EXPECT_TRUE(pages.first().contains(QStringLiteral("Stadtwerke Nord")));
    const QString heading = classWord(rcKey, true).Text; // the program's language
    for (qsizetype p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p + 1);
        EXPECT_TRUE(pages[p].contains(heading)) << pages[p].toStdString();
        EXPECT_EQ(pages[p].count(today), 1) << pages[p].toStdString();
        EXPECT_TRUE(pages[p].contains(QStringLiteral("%1/%2").arg(p + 1).arg(pages.size()))) << pages[p].toStdString();
    }
    EXPECT_TRUE(pages.first().contains(QStringLiteral("HS-1 ")));
    EXPECT_TRUE(text.contains(QStringLiteral("HS-%1").arg(keys)));

    // A pad program set up: the dialog offers signing.
    platform::ScopedRegistryFiles registry(platform::RegistryFiles{dir.filePath(QStringLiteral("pad-user.ini")),
                                                                   dir.filePath(QStringLiteral("pad-machine.ini")), true});
    {
        platform::Registry machine(platform::RegistryHive::LocalMachine);
        ASSERT_TRUE(machine.openKey(QStringLiteral("SOFTWARE\\signotec\\signoSign2"), true));
        ASSERT_TRUE(machine.writeString(QString(), QStringLiteral("/bin/true")));
    }
    forgetSignPadPrograms();
    bool offered = false;
    EXPECT_TRUE(answerWindow<TPrintSelectFrame>([&] { page->PrintKeyListsMenu->trigger(); },
                                                [&offered](TWindowFrame* w, TPrintSelectFrame* print) {
                                                    offered = !print->SignPadCheck->isHidden() &&
                                                              !print->SignAutostartCheck->isHidden();
                                                    w->CancelBtn->click();
                                                }));
    EXPECT_TRUE(offered) << "a pad program: the signing boxes";
    forgetSignPadPrograms();
}

// Every movement started from the keys card ends on the transfer page: the user sees the
// holding there, presses "Ausführen", and the receipt is made through the print and after-PDF
// dialogs. A return from the holders menu, a loss from the identified-copies window and the
// journal page's "Rückgabe" each give a kept PDF that names the person and the key.
class KeysCardMovementsRunThrough : public ReceiptRunThrough {
protected:
    void registerPages() override {
        ReceiptRunThrough::registerPages();
        registerHandoverPages();
    }
    // The transfer page prepared for the mode with the person's holding; "Ausführen" with the
    // receipt ticked; the text of the kept PDF.
    QString applyOnTransferPage(TransferModeType mode) {
        auto* page = card<TFrameTransfer>(pgTransfer);
        EXPECT_NE(page, nullptr);
        if (!page) return {};
        EXPECT_EQ(form()->currentPage(), pgTransfer) << lastMessage().toStdString();
        EXPECT_TRUE(page->controller().transferInProgress(false));
        EXPECT_EQ(page->controller().order() ? page->controller().order()->Mode : tmNone, mode);
        EXPECT_EQ(page->OldOwnerCombo->currentData().toLongLong(), personId) << "the holder of the holding";
        if (!page->PrintCheck->isChecked()) QTest::mouseClick(page->PrintCheck, Qt::LeftButton);
        EXPECT_TRUE(page->PrintCheck->isChecked());
        const QStringList before = keptDocuments();
        driveDialogs({});
        QTest::mouseClick(page->TransferApplyBtn, Qt::LeftButton);
        EXPECT_FALSE(page->controller().transferInProgress(false)) << lastMessage().toStdString();
        const QStringList kept = keptSince(before);
        EXPECT_EQ(kept.size(), 1);
        return kept.isEmpty() ? QString() : pdfToText(kept.front());
    }
    static void expectNames(const QString& text) {
        for (const QString& part : {QStringLiteral("Roth, Eva"), QStringLiteral("HS Flur")})
            EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
    }
    // The transfer page in front with the receipt and the overview ticked.
    void tickReceiptAndOverview() {
        auto* page = card<TFrameTransfer>(pgTransfer);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(form()->currentPage(), pgTransfer) << lastMessage().toStdString();
        for (QCheckBox* box : {page->PrintCheck, page->BestandCheck}) {
            ASSERT_TRUE(box->isVisible()) << box->objectName().toStdString();
            if (!box->isChecked()) QTest::mouseClick(box, Qt::LeftButton);
            ASSERT_TRUE(box->isChecked());
        }
    }
    // The key issued with the identifier, then taken back from the keys card's holders menu.
    void issueAndReturnFromHoldersMenu(const QString& copy) {
        auto* keys = holdingSelectedOnKeysCard(copy);
        ASSERT_NE(keys, nullptr);
        keys->updateHolderActions();
        ASSERT_TRUE(keys->KeyRetraction1->isEnabled());
        keys->KeyRetraction1->trigger();
    }
};

// A user who may issue and take back keys but not print lists: the receipt of his own booking
// belongs to the booking. A return with "Receipt", an issue on the transfer page with the
// receipt and the loan overview, and the basket's issue to a person with its loan overview each
// give their documents through the print dialog, and no refusal follows any of them.
TEST_F(KeysCardMovementsRunThrough, TheReceiptsOfABookingNeedOnlyTheBookingsRight) {
    installHandoverHooks();
    const int64_t hanna = makeUser("Hanna", {{UserCanKeyIssue, UaYesAll}, {UserCanKeyReturn, UaYesAll}});
    cabinetId = makeStock();
    ASSERT_EQ(db().saveDB(), rOk);
    startProgram();
    ASSERT_NO_FATAL_FAILURE(logInAs(hanna));
    ASSERT_FALSE(userAuth().grants(UserCanPrint));
    // Without the print right only the document itself is offered, as a PDF: no spreadsheet or
    // Word export of it.
    everyPrintDialog = [](TPrintSelectFrame* print) {
        EXPECT_TRUE(print->PdfRadio->isVisible());
        EXPECT_TRUE(print->PdfRadio->isChecked());
        EXPECT_FALSE(print->ExcelRadio->isVisible());
        EXPECT_FALSE(print->WordRadio->isVisible());
    };
    const auto noBoxSince = [this](size_t from) {
        for (size_t i = from; i < shown.requests.size(); ++i)
            ADD_FAILURE() << "shown: " << shown.requests[i].message.toStdString();
    };

    // A return from the keys card's holders menu, "Receipt" ticked on the transfer page.
    size_t from = shown.requests.size();
    ASSERT_NO_FATAL_FAILURE(issueAndReturnFromHoldersMenu(QStringLiteral("HS-71")));
    expectNames(applyOnTransferPage(tmReturn));
    EXPECT_EQ(createOwnersInfoList(mainDB(), keyId, personId, true)->Count(), 0) << "the return is booked";
    noBoxSince(from);

    // An issue on the transfer page with the receipt and the loan overview.
    from = shown.requests.size();
    ASSERT_NO_FATAL_FAILURE(startIssueOnTransferPage());
    ASSERT_NO_FATAL_FAILURE(tickReceiptAndOverview());
    auto* page = card<TFrameTransfer>(pgTransfer);
    QStringList before = keptDocuments();
    driveDialogs({}, {}, 2);
    QTest::mouseClick(page->TransferApplyBtn, Qt::LeftButton);
    EXPECT_FALSE(page->controller().transferInProgress(false));
    EXPECT_EQ(keptSince(before).size(), 2) << "the receipt and the loan overview";
    EXPECT_EQ(createOwnersInfoList(mainDB(), keyId, personId, true)->Count(), 1) << "the issue is booked";
    noBoxSince(from);

    // The basket: the key issued to the person with the loan overview.
    from = shown.requests.size();
    auto* keys = keysCardShowing(keyId);
    ASSERT_NE(keys, nullptr);
    key(Qt::Key_M, Qt::ControlModifier);
    TBasketForm* basket = basketForm(false);
    ASSERT_NE(basket, nullptr);
    ASSERT_EQ(basket->model()->rowCount(), 1);
    QTest::mouseClick(basket->ModeToPersonBtn, Qt::LeftButton);
    ASSERT_TRUE(basket->IssuePanel->isVisibleTo(basket));
    const int person = basket->NewOwnerCombo->findData(QVariant::fromValue<qlonglong>(personId));
    ASSERT_GE(person, 0);
    basket->NewOwnerCombo->setCurrentIndex(person);
    if (!basket->PrintOverviewCheck->isChecked())
        QTest::mouseClick(basket->PrintOverviewCheck, Qt::LeftButton);
    ASSERT_TRUE(basket->PrintOverviewCheck->isChecked());
    ASSERT_TRUE(basket->PrintOverviewCheck->isEnabled());
    basket->Grid->selectAll();
    before = keptDocuments();
    driveDialogs({});
    QTest::mouseClick(basket->ApplyBtn, Qt::LeftButton);
    EXPECT_EQ(keptSince(before).size(), 1) << "the loan overview";
    EXPECT_EQ(createOwnersInfoList(mainDB(), keyId, personId, true)->Count(), 2)
        << "the basket's issue is booked";
    noBoxSince(from);
    EXPECT_EQ(printDialogs, 4) << "the return's receipt, the issue's receipt and overview, the basket's overview";
    installHandoverHooks(nullptr);
}

TEST_F(KeysCardMovementsRunThrough, ReturnLossAndJournalReturnEndOnTheTransferPageWithAReceipt) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    ASSERT_NO_FATAL_FAILURE(startWithStock());

    // Taken back from the keys card's holders menu.
    ASSERT_NO_FATAL_FAILURE(issueAndReturnFromHoldersMenu(QStringLiteral("HS-21")));
    EXPECT_EQ(createOwnersInfoList(mainDB(), keyId, personId, true)->Count(), 1) << "nothing booked before the page";
    ASSERT_NO_FATAL_FAILURE(expectNames(applyOnTransferPage(tmReturn)));
    EXPECT_EQ(createOwnersInfoList(mainDB(), keyId, personId, true)->Count(), 0);
    EXPECT_EQ(mainDB().getItemField(keyId, "cnt"), "3");

    // The journal page's "Rückgabe" on an issue.
    (void)issue(keyId, personId, cabinetId, QStringLiteral("HS-22"));
    (void)historyLog().flushAll(true, true);
    clickTab(pgHistory);
    auto* journal = card<TFrameHistory>(pgHistory);
    ASSERT_NE(journal, nullptr);
    journal->showJournalOf(rcKey, keyId, QStringLiteral("HS Flur"), QString());
    int issueRow = -1;
    for (size_t i = 0; i < journal->rows().size(); ++i)
        if (journal->rows()[i].info.a == "Trans2" && journal->rows()[i].cells[3] == QStringLiteral("HS-22"))
            issueRow = static_cast<int>(i);
    ASSERT_GE(issueRow, 0);
    journal->HistoryGrid->selectRow(issueRow);
    ASSERT_TRUE(journal->ReturnBtn->isEnabled());
    QTest::mouseClick(journal->ReturnBtn, Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(expectNames(applyOnTransferPage(tmReturn)));
    EXPECT_EQ(createOwnersInfoList(mainDB(), keyId, personId, true)->Count(), 0);

    // Lost from the identified-copies window.
    (void)issue(keyId, personId, cabinetId, QStringLiteral("HS-23"));
    auto* keys = keysCardShowing(keyId);
    ASSERT_NE(keys, nullptr);
    QTimer chooser;
    chooser.setInterval(20);
    bool chosen = false;
    QObject::connect(&chooser, &QTimer::timeout, form(), [&chosen, keys] {
        TStampedKeysFrame* window = keys->stampedKeysFrame();
        if (!window->isVisible() || chosen) return;
        chosen = true;
        EXPECT_TRUE(window->selectIdentifier(QStringLiteral("HS-23")));
        window->gridPopupPopup();
        EXPECT_TRUE(window->LostMenu->isVisible());
        EXPECT_TRUE(window->chooseAction(tmLost));
    });
    chooser.start();
    QTest::mouseClick(keys->KeyStampBtn, Qt::LeftButton);
    chooser.stop();
    ASSERT_TRUE(chosen);
    ASSERT_NO_FATAL_FAILURE(expectNames(applyOnTransferPage(tmLost)));
    const auto lost = createOwnersInfoList(mainDB(), keyId, personId, true);
    ASSERT_EQ(lost->Count(), 1) << "only the lost copy stays";
    EXPECT_EQ(lost->item(0)->OwnerType, owLost);
    EXPECT_EQ(lost->item(0)->CopyID, QStringLiteral("HS-23"));
}

// A return with both the receipt and the overview ticked makes both documents, one after the
// other, each through its print dialog and its after-PDF dialog.
TEST_F(KeysCardMovementsRunThrough, AReturnWithReceiptAndOverviewMakesBothDocuments) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    ASSERT_NO_FATAL_FAILURE(startWithStock());
    ASSERT_NO_FATAL_FAILURE(issueAndReturnFromHoldersMenu(QStringLiteral("HS-61")));
    ASSERT_NO_FATAL_FAILURE(tickReceiptAndOverview());
    auto* page = card<TFrameTransfer>(pgTransfer);
    driveDialogs({}, {}, 2);
    QTest::mouseClick(page->TransferApplyBtn, Qt::LeftButton);
    EXPECT_FALSE(page->controller().transferInProgress(false)) << lastMessage().toStdString();
    EXPECT_EQ(printDialogs, 2);
    EXPECT_EQ(afterDialogs, 2);
    EXPECT_EQ(createOwnersInfoList(mainDB(), keyId, personId, true)->Count(), 0);

    QStringList kept = keptDocuments();
    ASSERT_EQ(kept.size(), 2);
    kept.sort();
    QStringList texts;
    for (const QString& file : kept) {
        EXPECT_TRUE(file.startsWith(dir.path())) << file.toStdString();
        texts << pdfToText(file);
        expectNames(texts.back());
    }
    const QString both = texts.join(u'\n');
    for (const QString& part : {QStringLiteral("HS-61"), QStringLiteral("0001"), QStringLiteral("0002")})
        EXPECT_TRUE(both.contains(part)) << part.toStdString() << "\n" << both.toStdString();
    EXPECT_TRUE(both.contains(QStringLiteral("R\u00FCckgaben")) || both.contains(QStringLiteral("Overview of returns")))
        << "the overview of the return\n" << both.toStdString();
}

// A return leaves no holder line whose receipt the keys card could print later, and a later loan
// overview lists what is held, not what came back: dropping the receipt or the overview of a
// return says that it cannot be made later, while an issue's receipt still names the keys card's
// way. The overview's dialog names the overview of returns it prints.
TEST_F(KeysCardMovementsRunThrough, DroppingADocumentSaysWhetherItCanBeMadeLater) {
    ASSERT_NO_FATAL_FAILURE(startWithStock());
    const QString person = QStringLiteral("Roth, Eva");
    // Each print dialog: its choices noted, then Escape; the question after it answered Yes.
    QStringList choices;
    QTimer driver;
    whileDialogsWait(driver, [&](TWindowFrame* w) {
        if (auto* print = w->findChild<TPrintSelectFrame*>()) {
            for (QRadioButton* r : print->WhatBox->findChildren<QRadioButton*>())
                if (r->isEnabled()) choices << r->text();
            QTest::keyClick(print->PdfRadio, Qt::Key_Escape);
        }
    });
    driver.start();
    const struct {
        const char* what;
        bool returns;
        QStringList questions;
        QString overviewChoice;
    } steps[] = {
        {"a return: neither can be made later", true,
         {closeWithoutReceiptQuestion(false), closeWithoutReturnsOverviewQuestion()},
         TranslateText(QStringLiteral("R\u00FCcknahme\u00FCbersicht f\u00FCr %1"), kLangGerman).Text.arg(person)},
        {"an issue: the receipt can be made on the keys card", false,
         {closeWithoutReceiptQuestion(true), closeWithoutLoanOverviewQuestion()},
         GetLngTextFmt(224, person)},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.returns) {
            ASSERT_NO_FATAL_FAILURE(issueAndReturnFromHoldersMenu(QStringLiteral("HS-71")));
        } else {
            ASSERT_NO_FATAL_FAILURE(startIssueOnTransferPage());
        }
        ASSERT_NO_FATAL_FAILURE(tickReceiptAndOverview());
        auto* page = card<TFrameTransfer>(pgTransfer);
        choices.clear();
        shown.requests.clear();
        shown.queueAnswer(platform::mrYes);
        shown.queueAnswer(platform::mrYes);
        QTest::mouseClick(page->TransferApplyBtn, Qt::LeftButton);
        EXPECT_FALSE(page->controller().transferInProgress(false)) << lastMessage().toStdString();
        QStringList asked;
        for (const auto& r : shown.requests) asked << r.message;
        EXPECT_EQ(asked, step.questions);
        EXPECT_TRUE(choices.contains(step.overviewChoice)) << choices.join(u'|').toStdString();
        EXPECT_TRUE(keptDocuments().isEmpty());
    }
    EXPECT_EQ(createOwnersInfoList(mainDB(), keyId, personId, true)->Count(), 1) << "the issue stands";
}

} // namespace
} // namespace clavora::test
