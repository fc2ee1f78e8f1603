// Receipts made into documents: a booked holding filled into the shipped template and rendered,
// its number drawn once and carried to the holder line and the journal when the document is
// kept; safe document names; Word templates that keep hostile values as text; the handover
// protocol's rows and batch files; deleting a person's receipts only inside the data folder.
#include "PdfProbeSupport.h"
#include "domain/UnitCV100DataFolder.h"
#include "domain/UnitCV100Settings.h"
#include "foundation/ProcessUtilsUnit.h"
#include "handover/BookingFixture.h"
#include "output/AfterPdfUnit.h"
#include "output/HtmlEditorLogicUnit.h"
#include "output/OfficeConvertUnit.h"
#include "output/ItemTableOfAPersonUnit.h"
#include "output/OutputQuittungUnit.h"
#include "output/PrintSelectEinzelquittungUnit.h"
#include "output/PrintSelectHandoverProtocolUnit.h"
#include "output/PrintSettingsUnit.h"
#include "output/PrintTemplatesFrameUnit.h"
#include "output/ReceiptPreviewUnit.h"
#include "output/OutputHooksInstallUnit.h"
#include "output/TemplateSolutionUnit.h"
#include "output/WordDocUnit.h"
#include "output/ZipArchiveUnit.h"
#include "output/PrintSelectUnit.h"
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include "platform/AppTermination.h"
#include "shell/BasicsWinUnit.h"
#include "support/LngTestSupport.h"
#include "support/TestPaths.h"
#include "support/TestSupport.h"

#include <QDir>
#include <algorithm>
#include <vector>
#include <QImage>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace clavora {
namespace {

// Fixture for the tests below, on top of BookingFixture, whose database, key, person and log of
// shown messages they use directly. The usual path is issue() to book a copy, holdingOf() to read
// the holder line back, prepare() to turn that line into a print order, then a print call that
// leaves its result in print.pdfFile, which pdfText() reads again.
class ReceiptDocument : public test::BookingFixture {
protected:
    // The field definitions have to be parsed before installFieldDefinitionValues() is called. A
    // failing ASSERT here leaves SetUp at once, and gtest then does not run the test body, so no
    // test goes on with a half-built environment.
    void SetUp() override {
        BookingFixture::SetUp();
        PgmSet().PgmFolder = test::sourceRootDir();
        // The data path ends with a slash while dir.path() is used without one, so tests that
        // build a path from dir.path() put the slash in themselves.
        PgmSet().DataPath = dir.path() + u'/';
        QFile f(test::sourceRootDir() + QStringLiteral("/System/Fields.csv"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ASSERT_EQ(fieldDefinitions().parse(fieldsTextToUtf8(f.readAll())), TFieldsParse::ok);
        installFieldDefinitionValues();
        installReceiptOutput();
        // Documents that would be opened for the user are noted in the list instead, and true is
        // returned as a successful opening. The lambda holds this, so it may not outlive the
        // fixture object.
        setUrlOpener([this](const QString& target, bool) {
            opened << target;
            return true;
        });
    }
    // The opener is taken away first because it points into this fixture; left installed, the next
    // opening after the test would write into a destroyed object.
    void TearDown() override {
        setUrlOpener({});
        BookingFixture::TearDown();
    }
    // Issues one copy with the identifier to the holder; the holder line written.
    std::unique_ptr<TDoneTransfersList> issue(int64_t item, int64_t holder, const QString& copyId) {
        // order() gets the kind, the count of one and the holder; item, copy and deadline are set
        // afterwards. The deadline counts from today, so the issue lies 30 days before it on
        // whatever day the test runs. The check is an EXPECT because a gtest ASSERT cannot stand
        // in a function that returns a value. The returned transfers are what a
        // TReceiptDocumentRecorder is built from; tests that record nothing drop them.
        TTransferOrder o = order(tmIssue, 1, holder);
        o.ItemId = item;
        o.CopyId = copyId;
        o.Deadline = DateToPackedDate(QDate::currentDate().addDays(30));
        TTransferOrderList list;
        list.add(o);
        auto done = std::make_unique<TDoneTransfersList>();
        EXPECT_TRUE(list.execute(done.get()).ok);
        return done;
    }
    // Takes the first line found for the item and holder. The line is cloned because the list that
    // owns it ends with this function. No list or an empty one gives nullptr, which callers check
    // with ASSERT_NE before they dereference. The clone is a snapshot: a later change in the
    // database shows only after another call.
    std::unique_ptr<TOwnerInfo> holdingOf(int64_t item, int64_t holder) {
        const auto lines = createOwnersInfoList(db(), item, holder, true);
        return lines && lines->Count() > 0 ? lines->item(0)->clone() : nullptr;
    }
    // A keys' order of the kind of booking, its shipped HTML template chosen, rendered by the own
    // engine into a PDF.
    static void prepareOwnEngine(TPrintOrder& print, int32_t mode) {
        // Format 3 goes with PDF names in these tests and 2 with docx names. The kind of booking
        // is set on the order and handed to both template calls, so order and template agree;
        // tests that change transType afterwards replace the template or choose it anew where the
        // text matters.
        print.orderKind = rcKey;
        print.transType = mode;
        print.outputFormat = 3;
        print.useOwnEngine = true;
        initTemplateRec(print.templateRec, rcKey, mode);
        // The flags say, in this order after the mode: Word not wanted, then true, then strict,
        // then HTML allowed. With no stored template in the record this ends at source kind 3, the
        // shipped HTML, as the table in TemplateSourceStates shows.
        resolveTemplateSource(print.templateRec, mode, false, true, true, true);
    }
    // A receipt order of the holding.
    static void prepare(TPrintOrder& print, const TOwnerInfo& holding) {
        // The values come from the holding and the template kind from printModeOfHolding(), so a
        // line written by an issue gets the issue template without the caller naming it. Tests
        // change single values or the template text after this call, since calling it later would
        // set them again.
        print.whatOption = kSingleReceiptChoice;
        fillHoldingPrintValues(holding, false, print.valuesSampler());
        prepareOwnEngine(print, printModeOfHolding(holding));
    }
    static QString pdfText(const QString& pdf) {
        // The option -layout keeps the columns of the page side by side, and the last "-" sends
        // the text to standard output. Tests that read a PDF this way skip when the tool is not
        // installed.
        return test::run(test::tool("pdftotext"), {"-layout", pdf, "-"});
    }
    // Targets handed to the opener, in the order they came. Tests that print more than once clear
    // it in between, so that first() is the document just made.
    QStringList opened;
};

// Follows one receipt through both stages: printing draws the number and puts it on the page, and
// only keeping the document writes that number and the document GUID to the holder line and the
// journal.
TEST_F(ReceiptDocument, AKeptReceiptCarriesItsNumberToTheHolderLineAndTheJournal) {
    if (test::tool("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils not installed";
    const std::unique_ptr<TDoneTransfersList> done = issue(key, person, QStringLiteral("K1-07"));
    const std::unique_ptr<TOwnerInfo> holding = holdingOf(key, person);
    ASSERT_NE(holding, nullptr);
    TPrintOrder print;
    prepare(print, *holding);
    EXPECT_EQ(print.templateRec.sourceKind, 3) << "the shipped HTML template";
    ASSERT_EQ(printEinzelquittung(print), rOk);
    ASSERT_TRUE(QFileInfo(print.pdfFile).isFile());
    EXPECT_EQ(opened, QStringList{print.pdfFile}) << "the receipt is opened";
    // The outcome is checked before keep() runs, so it is the result of the printing alone.
    EXPECT_EQ(print.outcome, 3);
    const QString number = print.valuesSampler().documentNumberText();
    // The text form pads to four digits, so the first number drawn from a fresh database, 1, reads
    // 0001. The same string is looked for on the page, in the holder line and in the journal
    // below.
    EXPECT_EQ(number, QStringLiteral("0001"));
    const QString text = pdfText(print.pdfFile);
    for (const QString& part : {QStringLiteral("Meier"), QStringLiteral("K1"), QStringLiteral("K1-07"), number})
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
    // Holder, key and copy identifier stand in this order. The file name check further down cuts
    // 11 characters from the front of this name, the length of a date such as 2026-12-14 with the
    // space after it, and compares the next 20.
    EXPECT_TRUE(print.documentBaseName.contains(QStringLiteral("Meier K1 K1-07")))
        << print.documentBaseName.toStdString();

    // Kept in the after-PDF dialog: filed under its number and name, recorded on the line.
    TReceiptDocumentRecorder recorder(copyDoneTransfers(*done));
    // The recorder is built from a copy of the booked transfers, which tell it which holder line
    // to write. The order carries it by pointer, and keep() reaches it that way.
    print.dataObject = &recorder;
    TAfterPdfLogic logic(print);
    EXPECT_TRUE(logic.keep().close);
    // The recorder is declared after print and so is destroyed before it; the order must not be
    // left pointing at it.
    print.dataObject = nullptr;
    EXPECT_TRUE(recorder.recorded());
    // The name follows the number, without the date the file name starts with already.
    EXPECT_TRUE(QFileInfo(print.pdfFile).fileName().contains(QStringLiteral("#0001 ") + print.documentBaseName.mid(11).left(20)))
        << print.pdfFile.toStdString();
    // Read anew from the database, because the holding cloned earlier still shows the line as it
    // was before the document was kept.
    const std::unique_ptr<TOwnerInfo> after = holdingOf(key, person);
    EXPECT_EQ(after->DocNumber, number);
    EXPECT_EQ(after->DocGUID, holderGuidText(print.documentGuid));
    ASSERT_FALSE(journal().empty());
    // The newest journal entry is the one keep() wrote. Its first value names the action; the
    // number is looked for in the joined entry, so its place among the other values is left open.
    EXPECT_EQ(journal().back().value(0), "a=Pdf");
    EXPECT_TRUE(journal().back().join(',').contains(number.toUtf8())) << journal().back().join(',').toStdString();
}

// The counter lives in the settings item's FormSeqNo field. Two documents and one preview must
// leave it at 2, not at 3, and not at 4 as it would stand if each placeholder drew its own number.
TEST_F(ReceiptDocument, EachDocumentDrawsOneNumberAndAPreviewNone) {
    const std::unique_ptr<TDoneTransfersList> done = issue(key, person, QString());
    const std::unique_ptr<TOwnerInfo> holding = holdingOf(key, person);
    ASSERT_NE(holding, nullptr);
    // Every call builds a new order, since the number drawn is held in the order's sampler and an
    // order used twice would not show whether a second document gets a number of its own.
    const auto documentNumbers = [&](int outputMode) {
        TPrintOrder print;
        prepare(print, *holding);
        print.outputMode = outputMode;
        // The placeholder stands twice in the text, so a number drawn per occurrence instead of
        // per document would make the first result 2.
        print.templateRec.htmlText = QStringLiteral("<html><body><p>A <!doc.documentnumber/></p>"
                                                    "<p>B <!doc.documentnumber/></p></body></html>");
        EXPECT_TRUE(outputTemplatedDocument(print));
        // The plain number is returned, not its four-digit text, so a preview that drew nothing
        // shows as 0.
        return print.valuesSampler().documentNumber;
    };
    EXPECT_EQ(documentNumbers(0), 1);
    EXPECT_EQ(documentNumbers(0), 2) << "the next document the next number, each drawn once";
    EXPECT_EQ(documentNumbers(3), 0) << "a preview shows 0000 and draws none";
    // The field holds the last number given out, not the next free one: after the numbers 1 and 2
    // it reads "2", and the preview in between has not moved it.
    EXPECT_EQ(db().getItemField(db().getSettingsItemID(false), "FormSeqNo"), "2");
}

// Path separators and parent steps are put into all three parts of a document name: the person,
// the key and the copy identifier. The name must lose them, and the filed document must end up
// directly in the folder of the year.
TEST_F(ReceiptDocument, AHostilePersonNameMakesOneSafeDocumentName) {
    const int64_t hostile = item(rcPerson, {{"n", "../x"}});
    const int64_t slashKey = item(rcKey, {{"n", "a/../../b"}, {"cnt", "1"}, {"total", "1"}});
    // The new key is linked to the cabinet with a count of one, as issue() books one piece of it.
    // The changes are flushed before the booking starts.
    link(slashKey, cab);
    setCabinetCounts(slashKey, "1", "1");
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    const auto done = issue(slashKey, hostile, QStringLiteral("..\\..\\c"));
    const std::unique_ptr<TOwnerInfo> holding = holdingOf(slashKey, hostile);
    ASSERT_NE(holding, nullptr);
    TPrintOrder print;
    prepare(print, *holding);
    // The name is made directly, without printing, and may hold neither kind of slash nor two dots
    // in a row. A single dot is not forbidden here.
    const QString name = makeDocumentBaseName(print);
    EXPECT_FALSE(name.contains(u'/') || name.contains(u'\\') || name.contains(QStringLiteral("..")))
        << name.toStdString();
    print.documentBaseName = name;
    // A small file with a PDF head stands in for a rendered receipt, as only the filing matters.
    // Marking it temporary makes keep() treat it like a fresh print, and the test needs no PDF
    // tool.
    print.pdfFile = dir.filePath(QStringLiteral("r.pdf"));
    test::writeAll(print.pdfFile, "%PDF-1.4\n%%EOF\n");
    print.pdfIsTemporary = true;
    TAfterPdfLogic logic(print);
    EXPECT_TRUE(logic.keep().close);
    // After keep() the order's pdfFile names the filed document. absolutePath() gives no slash at
    // the end while yearDocumentsFolder() does, hence the one added before comparing. A subfolder
    // made from a slash in the name would show as a different path.
    EXPECT_EQ(QFileInfo(print.pdfFile).absolutePath() + u'/', yearDocumentsFolder(false, false))
        << "filed in the year's folder, nowhere else: " << print.pdfFile.toStdString();
}

TEST_F(ReceiptDocument, WordTemplatesTakeHostileValuesAsText) {
    // The booking and the reading back are wrapped in a lambda called on the spot, so that the
    // result can be const.
    const std::unique_ptr<TOwnerInfo> holding = [&] {
        (void)issue(key, person, QString());
        return holdingOf(key, person);
    }();
    ASSERT_NE(holding, nullptr);
    TPrintOrder print;
    prepare(print, *holding);
    TValuesSampler& v = print.valuesSampler();
    // The value closes and reopens Word's own text element, holds an entity already written out,
    // quotes and an HTML tag. Written unescaped into the document it would change its structure;
    // escaped once too often it would no longer read the same.
    const QString hostile = QStringLiteral("</w:t><w:t>&amp; \"x\" <b>");
    // The list holds name=value strings. The entry is put at both ends, ahead of and behind what
    // prepare() wrote, so the same value is found whether the first or the last entry of a name
    // counts.
    v.values1.append(QStringLiteral("handover.date=") + hostile);
    v.values1.prepend(QStringLiteral("handover.date=") + hostile);
    const auto pairs = wordPlaceholderValues(v);
    // Returns the first value listed for a placeholder. An absent one gives a visible marker
    // instead of an empty string, so a failed check tells an unknown placeholder from one with an
    // empty value.
    const auto find = [&pairs](const QString& alias) {
        for (const auto& p : pairs)
            if (p.first == alias) return p.second;
        return QStringLiteral("<missing>");
    };
    EXPECT_EQ(find(QStringLiteral("#Date#")), hostile) << "the plain text, not its HTML form";
    // The German and the English placeholder are both fed from handover.date, so templates in
    // either language get the same text.
    EXPECT_EQ(find(QStringLiteral("#Datum#")), hostile);
    // The key table is not given as a text value: its placeholder is turned into the list marker.
    EXPECT_EQ(find(QStringLiteral("#KeyTable#")), QStringLiteral("#List#"));
    // A long value is written whole: our own writer has no limit of 255 characters.
    v.values1.prepend(QStringLiteral("handover.remark=") + QString(300, u'r'));
    // The number of pairs stays the same with a remark of 300 characters, so the long text is not
    // spread over additional placeholders.
    EXPECT_EQ(wordPlaceholderValues(v).size(), pairs.size());
    // Counted over all pairs, because a second #Notes2# entry with a shortened text would go
    // unnoticed if the search stopped at the first.
    int notes = 0;
    for (const auto& p : wordPlaceholderValues(v))
        if (p.first == u"#Notes2#") {
            ++notes;
            EXPECT_EQ(p.second, QString(300, u'r'));
        }
    EXPECT_EQ(notes, 1);

    // Filled into a Word template the value stands as text in a document that still opens.
    print.templateRec.isWord = true;
    // The same order is now sent to Word. Setting isWord and the file path by hand replaces the
    // template resolved in prepare(), while the values in the sampler stay. The field pdfFile
    // names the target for a docx as well.
    print.templateRec.wordFilePath = test::fixturePath(QStringLiteral("output/ReceiptTemplate.docx"));
    print.outputFormat = 2;
    print.pdfFile = dir.filePath(QStringLiteral("r.docx"));
    ASSERT_TRUE(outputTemplatedDocument(print));
    // The document is read back through the reader, which resolves the XML escapes. Finding the
    // value there unchanged shows both that the file is well formed and that the text was escaped
    // exactly once.
    TWordDocument back;
    ASSERT_TRUE(back.open(print.pdfFile));
    EXPECT_TRUE(back.findText(hostile));

    // A missing Word template is said once, and nothing is made.
    print.templateRec.wordFilePath = dir.filePath(QStringLiteral("gone.docx"));
    // A new target name is needed here: r.docx exists from the step before and would make the
    // check for a file that was not made fail.
    print.pdfFile = dir.filePath(QStringLiteral("r2.docx"));
    // Cleared so that the count of one below covers this call alone.
    shown.requests.clear();
    EXPECT_FALSE(outputTemplatedDocument(print));
    ASSERT_EQ(shown.requests.size(), 1u);
    EXPECT_TRUE(shown.requests.front().message.contains(QStringLiteral("gone.docx")));
    EXPECT_FALSE(QFileInfo::exists(print.pdfFile));
}

// An order without values is an internal fault with its own number, and a program that is
// ending makes no document; neither leaves a file.
TEST_F(ReceiptDocument, NoValuesOrAnEndingProgramMakeNoDocument) {
    // Each case crosses the kind of template with one reason not to print. The two reasons differ
    // in what the user sees: an order without values shows its error text, whose ending w tells
    // Word from HTML, while an ending program stays silent.
    struct Case {
        const char* name;
        bool word;
        bool values;
        bool ending;
        const char* message; // nullptr: nothing shown
    };
    const Case cases[] = {
        {"HTML without values", false, false, false, "Err #36"},
        {"Word without values", true, false, false, "Err #36w"},
        {"HTML while ending", false, true, true, nullptr},
        {"Word while ending", true, true, true, nullptr},
    };
    // Numbers the target files, none1.pdf, none2.docx and so on, so that no case can find a file
    // left by another.
    int n = 0;
    for (const Case& c : cases) {
        TPrintOrder print;
        print.transType = tmIssue;
        print.templateRec.isWord = c.word;
        print.templateRec.htmlText = QStringLiteral("<html><body><!now.date/></body></html>");
        print.templateRec.wordFilePath = test::fixturePath(QStringLiteral("output/ReceiptTemplate.docx"));
        print.outputFormat = c.word ? 2 : 3;
        print.pdfFile = dir.filePath(QStringLiteral("none%1.%2").arg(++n).arg(c.word ? u"docx" : u"pdf"));
        // Setting one field through the sampler is enough for the order to count as having values.
        // The cases without values never ask for the sampler, so the order stays as it was
        // constructed.
        if (c.values) print.valuesSampler().item = key;
        shown.requests.clear();
        // The flag is global to the program. It is set just around the one call and taken back
        // before any check, because a failing ASSERT leaves the test at once and would otherwise
        // carry the flag into the tests that follow.
        platform::setApplicationTerminating(c.ending);
        const bool made = outputTemplatedDocument(print);
        platform::setApplicationTerminating(false);
        EXPECT_FALSE(made) << c.name;
        EXPECT_FALSE(QFileInfo::exists(print.pdfFile)) << c.name;
        if (c.message) {
            // An ASSERT, since front() on an empty list in the next line would be undefined.
            ASSERT_EQ(shown.requests.size(), 1u) << c.name;
            EXPECT_EQ(shown.requests.front().message, QString::fromUtf8(c.message)) << c.name;
        } else {
            EXPECT_TRUE(shown.requests.empty()) << c.name;
        }
    }
}

// Tells which source a template record ends up with. The states in the table are 1 for the
// record's own HTML, 3 for the shipped HTML, 4 for the stored Word file, 7 for a Word file that is
// not there in strict mode, and 9 when Word is not wanted and HTML not allowed.
TEST_F(ReceiptDocument, TemplateSourceStates) {
    struct Case {
        const char* name;
        QString useWord;
        QString wordFile;
        QString html;
        bool wantWord;
        bool strict;
        bool allowHtml;
        int state;
        bool isWord;
    };
    const QString docx = test::fixturePath(QStringLiteral("output/ReceiptTemplate.docx"));
    // This path is never created, so it stands for a template whose Word file has gone. In strict
    // mode the record stays a Word template with state 7; without it the shipped HTML takes over
    // and isWord is false.
    const QString gone = dir.filePath(QStringLiteral("gone.docx"));
    const Case cases[] = {
        {"shipped HTML", {}, {}, {}, false, true, true, 3, false},
        {"own HTML kept", {}, {}, QStringLiteral("<p>x</p>"), false, true, true, 1, false},
        {"stored Word file", QStringLiteral("y"), docx, {}, true, true, true, 4, true},
        {"Word not wanted, HTML instead", QStringLiteral("y"), docx, {}, false, true, true, 3, false},
        {"Word not wanted, no HTML allowed", QStringLiteral("y"), docx, {}, false, true, false, 9, false},
        {"Word file missing, strict", QStringLiteral("y"), gone, {}, true, true, true, 7, true},
        {"Word file missing, HTML instead", QStringLiteral("y"), gone, {}, true, false, true, 3, false},
    };
    for (const Case& c : cases) {
        // A new record for every case, because resolveTemplateSource() writes its result into the
        // record it is given.
        TTemplateSolutionRec rec;
        initTemplateRec(rec, rcKey, tmIssue);
        rec.id = 5; // a stored template
        rec.useWord = c.useWord;
        rec.wordFileName = c.wordFile;
        rec.html = c.html;
        resolveTemplateSource(rec, tmIssue, c.wantWord, true, c.strict, c.allowHtml);
        EXPECT_EQ(rec.sourceKind, c.state) << c.name;
        EXPECT_EQ(rec.isWord, c.isWord) << c.name;
        // State 3 has to bring the shipped text along, recognised by its placeholder for the
        // person's name. The record's own html is empty in those cases, so the text cannot come
        // from there.
        if (c.state == 3) {
            EXPECT_TRUE(rec.htmlText.contains(QStringLiteral("<!person.name/>"))) << c.name;
        }
    }
}

// Holder lines are written directly into the items instead of being booked, which lets one test
// hold both an issued bunch and a lost key with fixed dates.
TEST_F(ReceiptDocument, TheProtocolListsABunchWithItsThreeKeysAndLeavesLostOnesOut) {
    const int64_t bunch = item(rcKeyBunch, {{"n", "Bund Nord"}, {"ks", "0"}});
    std::vector<int64_t> keys;
    for (const char* n : {"N-1", "N-2", "N-3"}) {
        keys.push_back(item(rcKey, {{"n", n}}));
        link(bunch, keys.back());
    }
    const int64_t lostKey = item(rcKey, {{"n", "Verloren"}});
    // A holder line is a letter, the holder's id, an equals sign and fields parted by bars: the
    // count, the issue date, the deadline, two empty ones, the identifier B-1 as the sixth, and a
    // GUID as the tenth. With the id 12 it begins E12=1|2026-12-01. The letter F further down
    // marks the key as lost. The link to the person is set separately.
    db().setItemFieldW(bunch, "own", QStringLiteral("E%1=1|2026-12-01|2027-01-31|||B-1||||{6F9619FF-8B86-D011-B42D-00C04FC964FF}").arg(person));
    link(bunch, person);
    db().setItemFieldW(lostKey, "own", QStringLiteral("F%1=1|2026-11-02").arg(person));
    link(lostKey, person);
    ASSERT_TRUE(db().flushCacheAndSaveDB());

    TItemTableOfAPerson table;
    // The fourth argument asks for the contents of bunches and the fifth for lost items; the two
    // later calls change one of them each. Here that gives one header, one bunch and three keys,
    // with the lost key left out.
    table.loadPersonItems(person, getPrtFieldsLendCtrl(), true, true, false, true);
    // An ASSERT, because the rows are fetched by index from here on.
    ASSERT_EQ(table.Count(), 5) << "the header, the bunch and its three keys";
    EXPECT_EQ(table.headerRowCount(), 1);
    // Table cells count from 0 and the captions from 1, so cell 0 holds caption 1 and cell 5
    // caption 6.
    const QStringList header = [&] {
        QStringList h;
        for (int c = 0; c < 6; ++c) h << QString::fromUtf8(table.item(0)->getCellText(c));
        return h;
    }();
    EXPECT_EQ(header, (QStringList{protocolColumnCaption(1), protocolColumnCaption(2), protocolColumnCaption(3),
                                   protocolColumnCaption(4), protocolColumnCaption(5), protocolColumnCaption(6)}));
    EXPECT_EQ(table.item(1)->getCellText(0), "Bund Nord");
    EXPECT_EQ(table.item(1)->getCellText(1), "B-1");
    ASSERT_NE(dynamic_cast<TOwnerInfo*>(table.item(1)->dataObject()), nullptr) << "the first row carries the holding";
    // Rows 2 to 4 are the keys of the bunch in the order they were linked: row 2 shows N-1 and row
    // 4 shows N-3. They carry no data object, so code that wants the holding of such a row has to
    // go to the bunch row above it.
    for (int r = 2; r < 5; ++r) {
        EXPECT_EQ(table.item(r)->getCellText(0), " > ") << r;
        EXPECT_EQ(table.item(r)->getCellText(1), QByteArray("N-") + QByteArray::number(r - 1)) << r;
        EXPECT_EQ(table.item(r)->getCellText(2), "") << "no identifier on the key rows";
        EXPECT_EQ(table.item(r)->dataObject(), nullptr);
    }
    // The same table is loaded again. The count of 6, not 11, shows that loading replaces the
    // earlier rows instead of adding to them.
    table.loadPersonItems(person, getPrtFieldsLendCtrl(), true, true, true, true);
    EXPECT_EQ(table.Count(), 6) << "asked for, the lost key shows too";
    table.loadPersonItems(person, getPrtFieldsLendCtrl(), true, false, false, true);
    EXPECT_EQ(table.Count(), 2) << "without bunch contents";

    // Only codes of the long form are taken: 1000001 gives 1 and 1000009 gives 9, while the bare 2
    // and the word are dropped without an error. The last character can be a letter counted on
    // beyond 9 as in base 36, which makes I 18.
    EXPECT_EQ(parseFieldCodes("1000001;2;1000009;garbage;100000I"), (QList<int>{1, 9, 18}));
}

TEST_F(ReceiptDocument, TwoPersonsOfTheSameNumberAndNameGetTwoProtocolFiles) {
    if (test::tool("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils not installed";
    // These two persons differ in nothing but their item id, so a file name built from number and
    // name is the same for both.
    const int64_t a = item(rcPerson, {{"n", "Roth, Eva"}, {"Nr", "17"}});
    const int64_t b = item(rcPerson, {{"n", "Roth, Eva"}, {"Nr", "17"}});
    const int64_t c = item(rcPerson, {{"n", "Kurz: A/B"}});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    (void)issue(key, a, QStringLiteral("K1-01"));
    (void)issue(key, b, QStringLiteral("K1-02"));
    QTemporaryDir out;
    const QString prefix = out.path() + QStringLiteral("/2026-12-14 ");
    // Number and name follow the prefix. This person has no number and gets a dash in its place,
    // and the colon and the slash of the name each become an underscore.
    EXPECT_EQ(handoverProtocolFileName(c, prefix), prefix + QStringLiteral("- Kurz_ A_B.pdf"));
    // The name that the first two persons would share under this prefix is already taken by a
    // file, whose content has to survive the batch.
    test::writeAll(prefix + QStringLiteral("17 Roth, Eva.pdf"), "earlier");

    TPrintOrder print;
    prepareOwnEngine(print, tmIssueOverview);
    // Between the persons messages run counted, so that a command arriving meanwhile is dropped.
    struct NestingPump final : platform::MessagePump {
        // One entry for each time messages are run, true if a command would have been let through
        // at that moment.
        std::vector<bool> commandsAllowed;
        void processMessages() override { commandsAllowed.push_back(commandAllowed()); }
    } pump;
    // The pump is in force as long as this object lives. The pump itself is declared before it and
    // so outlives it.
    platform::ScopedMessagePump scopedPump(pump);
    const QStringList written = printHandoverProtocolsOfPersons({a, b}, print, out.path());
    // Two persons give at least two runs, and the next check requires that none of them allowed a
    // command. Without the first check an empty list would pass the second.
    EXPECT_GE(pump.commandsAllowed.size(), 2u) << "messages run after each person";
    EXPECT_EQ(std::count(pump.commandsAllowed.begin(), pump.commandsAllowed.end(), true), 0);
    ASSERT_EQ(written.size(), 2);
    EXPECT_NE(written.at(0), written.at(1));
    EXPECT_EQ(test::readAll(prefix + QStringLiteral("17 Roth, Eva.pdf")), "earlier") << "nothing overwritten";
    const QString first = pdfText(written.at(0)), second = pdfText(written.at(1));
    // Each protocol may show only the copy of its own holder. As the two names are equal, the copy
    // identifiers are the one thing on the page that tells the two persons apart.
    EXPECT_TRUE(first.contains(QStringLiteral("K1-01")) && !first.contains(QStringLiteral("K1-02"))) << first.toStdString();
    EXPECT_TRUE(second.contains(QStringLiteral("K1-02"))) << second.toStdString();
    // The numbers follow the order of the ids passed in, so the first person gets 0001 and the
    // second 0002.
    EXPECT_TRUE(first.contains(QStringLiteral("0001")) && second.contains(QStringLiteral("0002")))
        << "each protocol its own number";
}

// A person who holds no key gets no empty overview: nothing is written, no receipt number is
// used up, and the user is told, for one person and for the listed persons' batch alike.
TEST_F(ReceiptDocument, AnOverviewOfAPersonWhoHoldsNothingIsNotMadeAndTakesNoNumber) {
    if (test::tool("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils not installed";
    const int64_t holder = item(rcPerson, {{"n", "Roth, Eva"}});
    const int64_t empty = item(rcPerson, {{"n", "Leer, Lena"}});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    (void)issue(key, holder, QStringLiteral("K1-01"));
    // Reads the counter from the database on each call, so that the value before and after a print
    // can be compared.
    const auto numberUsed = [&] { return db().getItemField(db().getSettingsItemID(false), "FormSeqNo"); };
    const QByteArray before = numberUsed();

    TPrintOrder single;
    prepareOwnEngine(single, tmIssueOverview);
    QTemporaryDir out;
    single.pdfFile = out.filePath(QStringLiteral("single.pdf"));
    shown.requests.clear();
    // The refusal shows in four ways: the result is false, no file appears, exactly one message
    // names the person, and the counter stands where it stood.
    EXPECT_FALSE(printHandoverProtocol(empty, single, nullptr, true, true, false));
    EXPECT_FALSE(QFileInfo::exists(single.pdfFile));
    ASSERT_EQ(shown.requests.size(), 1u);
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("Leer, Lena"))) << lastMessage().toStdString();
    EXPECT_EQ(numberUsed(), before);

    TPrintOrder batch;
    prepareOwnEngine(batch, tmIssueOverview);
    shown.requests.clear();
    // The person without keys comes first on purpose. A number drawn for her would leave 0002 for
    // the holder, and the check for 0001 would fail.
    const QStringList written = printHandoverProtocolsOfPersons({empty, holder}, batch, out.path());
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(pdfText(written.front()).contains(QStringLiteral("0001"))) << "the first number goes to the holder";
    // The whole batch gives one message, and it names just the person left out, not the one whose
    // protocol was made.
    ASSERT_EQ(shown.requests.size(), 1u);
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("Leer, Lena"))) << lastMessage().toStdString();
    EXPECT_FALSE(lastMessage().contains(QStringLiteral("Roth, Eva")));
}

TEST_F(ReceiptDocument, DeletingAPersonsReceiptsStaysInsideTheDataFolder) {
    // A second temporary folder, apart from the data folder, holds the file that must survive.
    QTemporaryDir outside;
    const QString victim = outside.filePath(QStringLiteral("victim.pdf"));
    test::writeAll(victim, "%PDF keep me");
    const QString year = QStringLiteral("2026");
    const QString folder = dir.path() + QStringLiteral("/Documents/") + year + u'/';
    ASSERT_TRUE(QDir().mkpath(folder));
    // A receipt file and its holder line belong together through this GUID: it stands in the file
    // name and again as the last field of the line.
    const QString inGuid = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
    const QString linkGuid = QStringLiteral("{AAAAAAAA-2222-3333-4444-555555555555}");
    const QString inside = folder + QStringLiteral("2026-12-01 10.00 #0001 ") + inGuid + QStringLiteral(".pdf");
    const QString linkFile = folder + QStringLiteral("2026-12-01 10.05 #0002 ") + linkGuid + QStringLiteral(".pdf");
    test::writeAll(inside, "%PDF mine");
    // The link lies in the documents folder under a proper receipt name but leads to the file
    // outside. A test of the name or the folder alone would accept it.
    ASSERT_TRUE(QFile::link(victim, linkFile));
    const int64_t k2 = item(rcKey, {{"n", "K2"}});
    // The fifth field is the document number, the tenth a GUID of the line, and the twelfth the
    // GUID of the document, which is also in the file name. The line of the second key is built
    // alike and names the link.
    db().setItemFieldW(key, "own", QStringLiteral("E%1=1|2026-12-01|||0001|||||{A0000000-0000-0000-0000-000000000001}|2026-12-01|%2")
                                       .arg(person).arg(inGuid));
    db().setItemFieldW(k2, "own", QStringLiteral("E%1=1|2026-12-01|||0002|||||{A0000000-0000-0000-0000-000000000002}|2026-12-01|%2")
                                      .arg(person).arg(linkGuid));
    link(key, person);
    link(k2, person);
    ASSERT_TRUE(db().flushCacheAndSaveDB());

    const auto table = receiptFilesTableOfPerson(person);
    ASSERT_NE(table, nullptr);
    // Both entries are listed, the link as well. Only the deletion tells them apart: the plain
    // file is removed and counted, the link is reported as refused under its own path.
    EXPECT_EQ(table->Count(), 2);
    const TReceiptFilesDeletion r = deleteReceiptFilesOfPerson(person);
    EXPECT_EQ(r.deleted, 1);
    EXPECT_EQ(r.refused, QStringList{linkFile});
    EXPECT_FALSE(QFileInfo::exists(inside));
    EXPECT_EQ(test::readAll(victim), "%PDF keep me") << "what a link names outside is never touched";

    // A path counts as inside by where it leads, not by how it is written. The steps upward in the
    // third case end at the database file in the data folder, so it is accepted. The first case
    // stays within the folder but ends at the link, the second is a folder and not a file, and an
    // empty path is refused.
    struct Case {
        QString path;
        bool inside;
    };
    const Case cases[] = {
        {folder + QStringLiteral("../2026/") + QFileInfo(linkFile).fileName(), false},
        {folder, false},
        {dir.path() + QStringLiteral("/Documents/../../") + QFileInfo(dir.path()).fileName() + QStringLiteral("/Data.ada"),
         true},
        {victim, false},
        {QString(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(isRegularFileInside(c.path, dir.path()), c.inside) << c.path.toStdString();
}

// Every shipped template, in both languages, rendered as the program renders it: the client,
// the person, the key with its identifier and the document number are on the page. With
// CLAVORA_KEEP_RECEIPTS set to a folder the PDFs are kept there to be looked at.
TEST_F(ReceiptDocument, EveryShippedTemplateRendersWithItsParts) {
    if (test::tool("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils not installed";
    // The client's name goes into the settings item obtained with true, while the document counter
    // of the other tests is read from the one obtained with false.
    db().setItemFieldW(db().getSettingsItemID(true), "MandantName", QStringLiteral("Stadtwerke Nord"));
    db().setItemFieldW(person, "Abt", QStringLiteral("Technik"));
    (void)issue(key, person, QStringLiteral("K1-07"));
    const std::unique_ptr<TOwnerInfo> holding = holdingOf(key, person);
    ASSERT_NE(holding, nullptr);
    const QString keep = qEnvironmentVariable("CLAVORA_KEEP_RECEIPTS");
    // The file name is the template's name in the folder of each language, and the mode is the
    // kind of booking it is printed for.
    struct Case {
        const char* file;
        uint8_t mode;
        bool receipt; // a single receipt with its number; else a table
    };
    const Case cases[] = {{"IssueKey", tmIssue, true},           {"ReturnKey", tmReturn, true},
                          {"Lost", tmLost, true},                 {"HandoverOverview", tmIssueOverview, false},
                          {"ReturnOverview", tmReturnOverview, false}, {"List", tmList, false}};
    for (const char* language : {"de", "en"})
        for (const Case& c : cases) {
            const QString name = QStringLiteral("%1/%2").arg(QLatin1String(language), QLatin1String(c.file));
            TPrintOrder print;
            prepare(print, *holding);
            // prepare() has set the mode of the holding, which is an issue. It is replaced here,
            // and the template text after it, so that one booked line serves all six templates.
            print.transType = c.mode;
            // The converter the program uses when the PDFs are kept to be looked at; else the
            // own engine (the two are held against each other elsewhere).
            print.useOwnEngine = keep.isEmpty();
            print.templateRec.htmlText = QString::fromUtf8(test::readAll(
                test::sourceRootDir() + QStringLiteral("/System/Languages/%1/Templates/%2.html")
                                            .arg(QLatin1String(language), QLatin1String(c.file))));
            ASSERT_FALSE(print.templateRec.htmlText.isEmpty()) << name.toStdString();
            TItemTableOfAPerson table;
            table.loadPersonItems(person, getPrtFieldsLendCtrl(), true, true, false, true);
            // Only the overviews and the list get the table; a single receipt is printed from the
            // values of the holding.
            if (!c.receipt) print.setListObject(&table, false);
            if (c.mode == tmList) print.valuesSampler().title = QStringLiteral("Schl\u00FCssel / Keys");
            ASSERT_TRUE(outputTemplatedDocument(print)) << name.toStdString();
            // The table is declared after print and is destroyed first at the end of each pass, so
            // the order has to let go of it.
            print.setListObject(nullptr, false);
            const QString text = pdfText(print.pdfFile);
            QStringList parts{QStringLiteral("K1")};
            // The key is looked for in every template. Client and person are not asked of the
            // plain list, and the copy identifier and the document number only of single receipts.
            if (c.mode != tmList) parts << QStringLiteral("Stadtwerke Nord") << QStringLiteral("Meier");
            if (c.receipt) parts << QStringLiteral("K1-07") << print.valuesSampler().documentNumberText();
            for (const QString& part : parts)
                EXPECT_TRUE(text.contains(part)) << name.toStdString() << ": " << part.toStdString() << "\n"
                                                 << text.toStdString();
            // The slash of the name becomes a dash, as in de-IssueKey.pdf. QFile::copy does not
            // overwrite, so a PDF of that name from an earlier run stays as it is.
            if (!keep.isEmpty())
                QFile::copy(print.pdfFile, keep + u'/' + QString(name).replace(u'/', u'-') + QStringLiteral(".pdf"));
        }
}

// "PDF behalten" in the sandbox or in time travel files nothing, records nothing and says why;
// back in the normal state the same receipt is filed.
TEST_F(ReceiptDocument, KeepFilesNothingInTheSandboxOrInTimeTravelAndSaysWhy) {
    const std::unique_ptr<TDoneTransfersList> done = issue(key, person, QStringLiteral("K1-07"));
    const std::unique_ptr<TOwnerInfo> holding = holdingOf(key, person);
    ASSERT_NE(holding, nullptr);
    // The folder is named but not created, so its mere existence later on would prove that
    // something was filed. The setting is global and is cleared again at the end.
    shellGlobals().documentsFolder = dir.filePath(QStringLiteral("Documents"));
    TPrintOrder print;
    prepare(print, *holding);
    ASSERT_TRUE(outputTemplatedDocument(print));
    // Remembered so that a refused keep() can be shown to have left the order pointing at the same
    // file.
    const QString temporary = print.pdfFile;
    TReceiptDocumentRecorder recorder(copyDoneTransfers(*done));
    print.dataObject = &recorder;
    const size_t journalBefore = journal().size();
    // Runs the same steps for two flags by pointer to member, so both states are held to the same
    // checks.
    for (bool TShellGlobals::*mode : {&TShellGlobals::sandboxMode, &TShellGlobals::timeTravelMode}) {
        shellGlobals().*mode = true;
        const size_t messages = shown.requests.size();
        TAfterPdfLogic logic(print);
        EXPECT_FALSE(logic.keep().close);
        // Taken back before the checks, since the ASSERT below may leave the test and the flag is
        // shared with the others.
        shellGlobals().*mode = false;
        ASSERT_GT(shown.requests.size(), messages) << "the user is told why";
        EXPECT_EQ(lastMessage(), UnitCV100::GetText(75));
        EXPECT_EQ(print.pdfFile, temporary);
        EXPECT_TRUE(print.pdfIsTemporary);
        EXPECT_FALSE(recorder.recorded());
        EXPECT_EQ(journal().size(), journalBefore);
        EXPECT_FALSE(QFileInfo::exists(shellGlobals().documentsFolder)) << "nothing filed";
    }
    // The order and the recorder have been through two refusals. That keeping now works with the
    // very same objects shows that a refusal uses nothing up.
    TAfterPdfLogic logic(print);
    EXPECT_TRUE(logic.keep().close);
    print.dataObject = nullptr;
    EXPECT_TRUE(recorder.recorded());
    EXPECT_FALSE(print.pdfIsTemporary);
    shellGlobals().documentsFolder.clear();
}

// A new template in the editor starts from the kind's own default; saved as it stands and
// printed, it shows the kind's heading (the list its title) and the key, and no placeholder
// is left in the text.
TEST_F(ReceiptDocument, TheEditorsDefaultOfEveryKindPrintsItsTitleAndList) {
    if (test::tool("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils not installed";
    (void)issue(key, person, QStringLiteral("K1-07"));
    const std::unique_ptr<TOwnerInfo> holding = holdingOf(key, person);
    ASSERT_NE(holding, nullptr);
    // The shortest match is taken and the dot also matches line ends, so a heading broken over
    // several lines is found and a second heading does not run into the first.
    const QRegularExpression heading(QStringLiteral("<h1>(.*?)</h1>"),
                                     QRegularExpression::DotMatchesEverythingOption);
    for (const uint8_t mode :
         {tmIssue, tmReturn, tmLost, tmDamaged, tmIssueOverview, tmReturnOverview, tmList}) {
        // Turned into a number by to_string, because a uint8_t written to a stream comes out as a
        // character.
        const std::string what = "mode " + std::to_string(mode);
        TPrintOrder print;
        prepare(print, *holding);
        print.transType = mode;
        THtmlEditorLogic editor(print);
        // The id 0 stands for no stored template, so the editor fills its fields with the default
        // text of the order's kind. That is why transType has to be set before the editor is made.
        TEditorFields fields = editor.loadTemplate(0);
        fields.wordMode = false;
        fields.name = QStringLiteral("Standard %1").arg(mode);
        // The decision to save is checked before saving: a new template taken over without a
        // change in its text still has to be stored, and gets its id by that.
        ASSERT_EQ(editor.closeQuery(1, fields), TCloseDecision::CloseAndSave) << what;
        ASSERT_TRUE(editor.saveIfChanged(editor.collect(fields))) << what;
        const int64_t id = editor.current().id;
        ASSERT_GT(id, 0) << what;

        // Printed from the stored record, as the print dialog loads it.
        TTemplateSolutionRec stored;
        loadTemplateRec(stored, id);
        ASSERT_FALSE(stored.isWord) << what;
        print.templateRec = stored;
        TItemTableOfAPerson table;
        table.loadPersonItems(person, getPrtFieldsLendCtrl(), true, true, false, true);
        // The table is attached for single receipts too. The kinds that print no list are expected
        // to print their heading and key just the same.
        print.setListObject(&table, false);
        if (mode == tmList) print.valuesSampler().title = QStringLiteral("Schl\u00FCsselliste");
        ASSERT_TRUE(outputTemplatedDocument(print)) << what;
        print.setListObject(nullptr, false);
        const QString text = pdfText(print.pdfFile);
        const QRegularExpressionMatch m = heading.match(stored.htmlText);
        ASSERT_TRUE(m.hasMatch()) << what;
        // A heading that is itself a placeholder, as in the list, cannot be found on the page, so
        // the title from the sampler is expected there. Any other heading is compared as the fixed
        // text it is.
        const QString title = m.captured(1).contains(QStringLiteral("<!")) ? print.valuesSampler().title
                                                                           : m.captured(1).trimmed();
        for (const QString& part : {title, QStringLiteral("K1")})
            EXPECT_TRUE(text.contains(part)) << what << ": " << part.toStdString() << "\n"
                                             << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("[doc."))) << what << "\n" << text.toStdString();
    }
}

// "Vorschau" in the editor as the print templates window opens it: for every kind of receipt
// a saved template is previewed with the sample holder and key, read back from the PDF; the
// preview draws no document number and leaves the order as it was.
TEST_F(ReceiptDocument, ThePreviewOfASavedTemplateOfEveryKindPrintsTheSampleReceipt) {
    if (test::tool("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils not installed";
    (void)issue(key, person, QStringLiteral("K1-07"));
    for (const TPrintTemplateRow& row : printTemplateRows()) {
        const std::string what = row.caption;
        TPrintOrder print;
        preparePreviewOrder(print, row.recordKind, row.transType);
        // The function set here is what the editor's preview runs; without it there would be
        // nothing to call.
        ASSERT_TRUE(print.onOutput) << what;
        THtmlEditorLogic editor(print);
        TEditorFields fields = editor.loadTemplate(0);
        fields.wordMode = false;
        fields.name = QStringLiteral("Eigene %1").arg(row.transType);
        const QString marker = QStringLiteral("Vorschau-Marke-%1").arg(row.transType);
        // A text of its own for each kind is put in before the end of the body. Found in the PDF,
        // it shows that the saved template was printed and not the default it started from.
        fields.html.replace(QStringLiteral("</body>"), QStringLiteral("<p>") + marker + QStringLiteral("</p></body>"));
        ASSERT_TRUE(editor.saveIfChanged(editor.collect(fields))) << what;
        const int64_t id = editor.current().id;

        // A new order and a new editor load the template by its id, so the text has to come from
        // the store and not from the fields still held by the first editor.
        TPrintOrder again;
        preparePreviewOrder(again, row.recordKind, row.transType);
        THtmlEditorLogic reopened(again);
        // Within the loop this name hides the fixture's log of messages, which is why failures are
        // reported through lastMessage().
        TEditorFields shown = reopened.loadTemplate(id);
        opened.clear();
        ASSERT_TRUE(reopened.preview(shown)) << what << " " << lastMessage().toStdString();
        ASSERT_EQ(opened.size(), 1) << what;
        const QString text = pdfText(opened.first());
        EXPECT_TRUE(text.contains(marker)) << what << "\n" << text.toStdString();
        if (row.recordKind == rcKey) {
            EXPECT_TRUE(text.contains(QStringLiteral("K1"))) << what << "\n" << text.toStdString();
        }
        EXPECT_TRUE(text.contains(QStringLiteral("Meier"))) << what << "\n" << text.toStdString();
        // The preview is made without leaving its output mode or a file in the order, so a print
        // started from the same order afterwards begins like a fresh one.
        EXPECT_EQ(again.outputMode, 0) << what;
        EXPECT_EQ(again.transType, row.transType) << what;
        EXPECT_TRUE(again.pdfFile.isEmpty()) << what;
    }
    // Still empty and not "0": the counter field has not been written at all, neither by the
    // booking nor by the previews.
    EXPECT_EQ(db().getItemField(db().getSettingsItemID(false), "FormSeqNo"), "") << "no document number drawn";

    // A Word template previews through the office converter, its placeholders filled.
    if (!isWordAvailable()) return;
    // Reached only when the office converter is there. The test returns and does not skip without
    // it, so the HTML part above still counts as passed.
    TPrintOrder print;
    preparePreviewOrder(print, rcKey, tmIssue);
    THtmlEditorLogic editor(print);
    TEditorFields fields = editor.loadTemplate(0);
    fields.wordMode = true;
    fields.wordFile = getDefaultTemplateFile(tmIssue, true, true);
    ASSERT_FALSE(fields.wordFile.isEmpty());
    opened.clear();
    ASSERT_TRUE(editor.preview(fields)) << lastMessage().toStdString();
    ASSERT_EQ(opened.size(), 1);
    // The preview of a Word template is opened as a PDF, which lets its text be read back in the
    // same way as that of the HTML templates.
    EXPECT_TRUE(opened.first().endsWith(QStringLiteral(".pdf"))) << opened.first().toStdString();
    const QString text = pdfText(opened.first());
    EXPECT_TRUE(text.contains(QStringLiteral("Meier")) && text.contains(QStringLiteral("K1"))) << text.toStdString();
}

// The single receipt's choice names the kind of booking and the holder, in either language.
TEST_F(ReceiptDocument, TheReceiptChoiceNamesTheKindOfBooking) {
    // The captions come from the program's language file, which is loaded into the shared
    // environment; it is reset at the end so that later tests do not run with it.
    ResetGlobalLngEnv();
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), test::programLanguageFile()), nullptr);
    // The German texts are given as UTF-8 bytes. The literal for the return is split after the
    // escape, because a hexadecimal escape would take in the letter c that follows it.
    struct Case {
        int32_t mode;
        const char* german;
        const char* english;
    } cases[] = {
        {tmIssue, "Quittung zur Ausgabe an Meier", "Receipt for the issue to Meier"},
        {tmReturn, "Quittung zur R\xC3\xBC" "cknahme von Meier", "Receipt for the return from Meier"},
        {tmLost, "Verlustmeldung von Meier", "Loss report of Meier"},
        {tmDamaged, "Defektmeldung von Meier", "Defect report of Meier"},
        {tmFound, "Fundmeldung von Meier", "Report of a found key of Meier"},
    };
    for (const uint8_t lang : {kLangGerman, kLangEnglish}) {
        GlobalLngEnv()->setLanguage(lang, kLangEnglish);
        for (const Case& c : cases) {
            // The holding is put together by hand without a booking: item, holder, kind of owner
            // and action are enough for the caption, and the holder's name is looked up through
            // the id.
            TOwnerInfo holding;
            holding.ItemID = key;
            holding.HolderID = person;
            holding.OwnerType = owAPerson;
            holding.Action = c.mode;
            EXPECT_EQ(singleReceiptCaption(holding), QString::fromUtf8(lang == kLangGerman ? c.german : c.english));
        }
    }
    ResetGlobalLngEnv();
}

// The editor's explanation names the placeholders as tags; a template written with the tags it
// names is filled with the values and nothing of the tags is left in the document.
TEST_F(ReceiptDocument, ATemplateWithThePlaceholdersTheEditorNamesIsFilled) {
    if (test::tool("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils not installed";
    (void)issue(key, person, QStringLiteral("K1-07"));
    const std::unique_ptr<TOwnerInfo> holding = holdingOf(key, person);
    ASSERT_NE(holding, nullptr);
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), test::programLanguageFile()), nullptr);
    QStringList named;
    // A tag starts with "<!" and runs to the next closing bracket, with no other bracket in
    // between, so two tags in one sentence are found as two.
    const QRegularExpression tag(QStringLiteral("<![^<>]*>"));
    for (const int phrase : {87, 152}) {
        for (auto it = tag.globalMatch(GetLngTextCr(phrase)); it.hasNext();) named << it.next().captured();
        EXPECT_FALSE(GetLngTextCr(phrase).contains(u'[')) << "no bracket placeholders advised";
    }
    // With fewer tags found, the template built below would hold next to nothing and the checks
    // for leftovers would pass without meaning.
    ASSERT_GE(named.size(), 2) << GetLngTextCr(87).toStdString();
    // The logo the explanation speaks of, in the data folder.
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    ASSERT_TRUE(logo.save(dir.filePath(QStringLiteral("Logo.png"))));
    TPrintOrder print;
    prepare(print, *holding);
    print.valuesSampler().title = QStringLiteral("Quittungstitel");
    // Each tag the explanation names is put into a paragraph of its own, so the template follows
    // the text of the language file and needs no change here when that text names others.
    print.templateRec.htmlText = QStringLiteral("<html><body><p>") + named.join(QStringLiteral("</p><p>")) +
                                 QStringLiteral("</p></body></html>");
    ASSERT_TRUE(outputTemplateAsPdf(print)) << lastMessage().toStdString();
    const QString text = pdfText(print.pdfFile);
    EXPECT_TRUE(text.contains(QStringLiteral("Quittungstitel"))) << text.toStdString();
    // The name is checked only if the explanation mentions it. The label before the name comes
    // from the tag itself.
    if (named.join(QString()).contains(QStringLiteral("person.name"))) {
        EXPECT_TRUE(text.contains(QStringLiteral("Name: Meier"))) << text.toStdString();
    }
    EXPECT_FALSE(text.contains(QStringLiteral("doc.title")) || text.contains(QStringLiteral("image"))) << text.toStdString();
    EXPECT_TRUE(print.holdsPictures) << "the logo is in the document";
    ResetGlobalLngEnv();
}

// "Word-Dokument" in the print-selection dialog: the box offers the Word templates (the default
// entry standing for the kind's shipped one), and OK fills the chosen one into a Word document.
TEST_F(ReceiptDocument, WordOutputInThePrintDialogFillsAWordTemplate) {
    (void)issue(key, person, QStringLiteral("K1-07"));
    const std::unique_ptr<TOwnerInfo> holding = holdingOf(key, person);
    ASSERT_NE(holding, nullptr);
    const QString own = dir.filePath(QStringLiteral("PrintTemplates/Eigene.docx"));
    // QFile::copy does not create folders, so the one for the templates is made first.
    QDir().mkpath(QFileInfo(own).absolutePath());
    ASSERT_TRUE(QFile::copy(getDefaultTemplateFile(tmIssue, true, true), own));
    for (const bool word : {false, true}) {
        TTemplateSolutionRec rec;
        initTemplateRec(rec, rcKey, tmIssue);
        rec.name = word ? QStringLiteral("Word eigene") : QStringLiteral("Html eigene");
        rec.useWord = word ? QStringLiteral("1") : QString();
        // The stored path starts with a marker for the data folder instead of the folder itself.
        // The check of wordFilePath further down requires it to be resolved to the full path of
        // the copied file.
        rec.wordFileName = word ? QStringLiteral("*DataPath*/PrintTemplates/Eigene.docx") : QString();
        // Both templates carry an HTML text, so the Word one has to be recognised by its useWord
        // mark and not by an empty text.
        rec.html = QStringLiteral("<html><body>x</body></html>");
        ASSERT_TRUE(storeTemplateRec(rec));
    }
    TPrintOrder print;
    prepare(print, *holding);
    TPrintSelectFrame frame(print);
    frame.fillTemplateCombo(0);
    ASSERT_EQ(frame.TemplateCombo->count(), 2);
    // The template is chosen with the PDF; a Word document takes the one chosen, from the
    // same list, which is then closed to changes.
    frame.TemplateCombo->setCurrentIndex(frame.TemplateCombo->findText(QStringLiteral("Word eigene")));
    frame.WordRadio->setChecked(true);
    EXPECT_FALSE(frame.TemplateCombo->isEnabled());
    EXPECT_FALSE(frame.TemplateEdBtn->isEnabled());
    EXPECT_FALSE(frame.LandscapeCheck->isEnabled());
    EXPECT_EQ(frame.TemplateCombo->count(), 2) << "the templates of the kind and type, Word or not";
    EXPECT_EQ(frame.TemplateCombo->currentText(), QStringLiteral("Word eigene"));
    // Switching to PDF and back shows that the controls follow the choice each time and are not
    // just locked once.
    frame.PdfRadio->setChecked(true);
    EXPECT_TRUE(frame.TemplateCombo->isEnabled());
    EXPECT_TRUE(frame.LandscapeCheck->isEnabled());
    frame.WordRadio->setChecked(true);
    // The close query moves what was chosen in the frame into the order; until then the order
    // still has the template from prepare().
    TPrintCloseOutcome out = printSelectCloseQuery(1, frame.inputs(), print, nullptr, {});
    ASSERT_TRUE(out.close) << out.errorPhrase;
    EXPECT_EQ(print.outputFormat, kOutputWord);
    EXPECT_EQ(print.templateRec.wordFilePath, own);
    ASSERT_TRUE(outputTemplatedDocument(print)) << lastMessage().toStdString();
    ASSERT_TRUE(print.pdfFile.endsWith(QStringLiteral(".docx"))) << print.pdfFile.toStdString();
    QFile docx(print.pdfFile);
    ASSERT_TRUE(docx.open(QIODevice::ReadOnly));
    // A docx is a zip archive whose text is in word/document.xml. An entry that cannot be read
    // counts as empty, so the check fails instead of the test breaking off.
    TZipReader zip;
    ASSERT_TRUE(zip.openBytes(docx.readAll()));
    EXPECT_TRUE(zip.read(QStringLiteral("word/document.xml")).value_or(QByteArray()).contains("Meier"));

    // A kind without stored templates: the default entry is the shipped Word template.
    TPrintOrder back;
    prepare(back, *holding);
    // Nothing was stored for the return, the two templates above being made for the issue, so the
    // box has one entry to offer.
    back.transType = tmReturn;
    TPrintSelectFrame second(back);
    second.fillTemplateCombo(0);
    second.WordRadio->setChecked(true);
    ASSERT_EQ(second.TemplateCombo->count(), 1);
    out = printSelectCloseQuery(1, second.inputs(), back, nullptr, {});
    ASSERT_TRUE(out.close) << out.errorPhrase;
    EXPECT_TRUE(back.templateRec.isWord);
    EXPECT_EQ(back.templateRec.wordFilePath, getDefaultTemplateFile(tmReturn, true, true));
}

// A receipt as a new office reads it: a master key is printed with every door it opens, and
// the receipt's table stays inside the page's right margin, in both languages.
TEST_F(ReceiptDocument, AMasterKeysReceiptNamesAllItsDoorsInsideThePage) {
    if (test::tool("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils not installed";
    db().setItemFieldW(db().getSettingsItemID(true), "MandantName", QStringLiteral("Stadtwerke Nord"));
    const QStringList doorNames = {QStringLiteral("Haupteingang Nord"), QStringLiteral("Werkstatt S\u00FCd"),
                                   QStringLiteral("Serverraum West")};
    for (const QString& name : doorNames) {
        const int64_t door = item(rcDoor, {{"n", name.toUtf8()}});
        // Each cylinder is named after the first three letters of its door, such as Z-Hau. The key
        // is linked to the cylinder and the cylinder to the door, so the receipt has to follow two
        // links to name the doors.
        const int64_t cylinder = item(rcCylinder, {{"n", "Z-" + name.left(3).toUtf8()}});
        link(cylinder, door);
        link(key, cylinder);
    }
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    (void)issue(key, person, QStringLiteral("K1-0007-Hauptschl\u00FCssel"));
    const std::unique_ptr<TOwnerInfo> holding = holdingOf(key, person);
    ASSERT_NE(holding, nullptr);
    // In its bbox output pdftotext gives the page and each word with their measures in points.
    // These expressions take the page's width and the right edge of the words.
    const QRegularExpression page(QStringLiteral("<page width=\"([0-9.]+)\""));
    const QRegularExpression word(QStringLiteral("xMax=\"([0-9.]+)\""));
    for (const char* language : {"de", "en"})
        for (const char* file : {"IssueKey", "ReturnKey", "Lost"}) {
            const std::string what = std::string(language) + "/" + file;
            TPrintOrder print;
            prepare(print, *holding);
            print.templateRec.htmlText = QString::fromUtf8(test::readAll(
                test::sourceRootDir() +
                QStringLiteral("/System/Languages/%1/Templates/%2.html").arg(QLatin1String(language), QLatin1String(file))));
            ASSERT_TRUE(outputTemplatedDocument(print)) << what;
            const QString text = pdfText(print.pdfFile);
            // A long name may wrap in its cell: each door by its first word.
            for (const QString& name : doorNames)
                EXPECT_TRUE(text.contains(name.section(u' ', 0, 0))) << what << "\n" << text.toStdString();
            const QString boxes = test::run(test::tool("pdftotext"), {"-bbox", print.pdfFile, "-"});
            const double width = page.match(boxes).captured(1).toDouble();
            // Also catches output in which no page was found, since an empty capture converts to
            // 0.
            ASSERT_GT(width, 500) << what;
            const TPrintMargins margins = print.getMargins();
            // Margins are kept in millimetres and the page is measured in points, 72 to the inch
            // of 25.4 mm. A margin of 20 mm is 56.7 points, which puts the edge of a page 595.3
            // points wide at 538.6.
            const double rightEdge = width - margins.right.toDouble() * 72.0 / 25.4;
            double widest = 0;
            for (auto it = word.globalMatch(boxes); it.hasNext();) widest = std::max(widest, it.next().captured(1).toDouble());
            // One point is allowed for rounding.
            EXPECT_LE(widest, rightEdge + 1.0) << what << ": the text runs past the right margin";
        }
}

// The words of a printed page with their boxes (pdftotext -bbox): text, yMin, yMax, xMax.
struct TWordBox {
    QString text;
    // Points measured from the top left corner, so y grows downwards: yMin is the top of a word
    // and yMax its foot.
    double yMin = 0, yMax = 0, xMax = 0;
};
std::vector<TWordBox> wordBoxes(const QString& pdf) {
    // Compiled once and shared by all calls. The groups are numbered in the order of the
    // attributes, yMin, xMax, yMax and then the text, which differs from the order of the fields
    // they are put into below.
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"[0-9.]+\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    std::vector<TWordBox> out;
    const QString boxes = test::run(test::tool("pdftotext"), {"-bbox", pdf, "-"});
    for (auto it = word.globalMatch(boxes); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out.push_back(
            {m.captured(4), m.captured(1).toDouble(), m.captured(3).toDouble(), m.captured(2).toDouble()});
    }
    return out;
}

// Under each signature line the two lines stand apart: the line naming the person (or the
// user) begins below the foot of the line above it, in every shipped receipt and protocol of
// both languages. A key that opens two doors, with a long key name, stays inside the right
// margin in the return receipt too.
TEST_F(ReceiptDocument, TheLinesUnderTheSignatureLinesStandApartAndInsideTheMargin) {
    if (test::tool("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils not installed";
    db().setItemFieldW(db().getSettingsItemID(true), "MandantName", QStringLiteral("Stadtwerke Nord"));
    db().setItemFieldW(key, "n", QStringLiteral("Generalschl\u00FCssel Verwaltungsgeb\u00E4ude"));
    for (const QString& name : {QStringLiteral("Haupteingang Verwaltungsgeb\u00E4ude Nord"),
                                QStringLiteral("Technikzentrale Untergeschoss")}) {
        // Here the doors are linked straight to the key, without a cylinder between them.
        const int64_t door = item(rcDoor, {{"n", name.toUtf8()}});
        link(key, door);
    }
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    (void)issue(key, person, QStringLiteral("K1-0007"));
    const std::unique_ptr<TOwnerInfo> holding = holdingOf(key, person);
    ASSERT_NE(holding, nullptr);
    const struct {
        const char* language;
        const char* signature; // the first word of the text under a signature line that says so
    } languages[] = {{"de", "Unterschrift"}, {"en", "Signature"}};
    for (const auto& l : languages)
        for (const char* file : {"IssueKey", "ReturnKey", "Lost", "HandoverOverview", "ReturnOverview"}) {
            const std::string what = std::string(l.language) + "/" + file;
            TPrintOrder print;
            prepare(print, *holding);
            print.templateRec.htmlText = QString::fromUtf8(test::readAll(
                test::sourceRootDir() + QStringLiteral("/System/Languages/%1/Templates/%2.html")
                                            .arg(QLatin1String(l.language), QLatin1String(file))));
            TItemTableOfAPerson table;
            table.loadPersonItems(person, getPrtFieldsLendCtrl(), true, true, false, true);
            // The two overviews need their own mode and the table. The three receipts keep the
            // mode from prepare() and print from the holding alone.
            if (QByteArray(file).endsWith("Overview")) {
                print.transType = QByteArray(file) == "HandoverOverview" ? tmIssueOverview : tmReturnOverview;
                print.setListObject(&table, false);
            }
            ASSERT_TRUE(outputTemplatedDocument(print)) << what;
            print.setListObject(nullptr, false);
            // Kept to be looked at, with CLAVORA_KEEP_RECEIPTS set to a folder.
            if (const QString keep = qEnvironmentVariable("CLAVORA_KEEP_RECEIPTS"); !keep.isEmpty())
                QFile::copy(print.pdfFile,
                            keep + u'/' + QString::fromStdString(what).replace(u'/', u'-') + ".pdf");
            const std::vector<TWordBox> words = wordBoxes(print.pdfFile);
            // The first signature text, and the person's name standing last on the page.
            const auto signature = std::find_if(words.begin(), words.end(), [&](const TWordBox& w) {
                // Searched from the top of the page, and the name from the bottom. The person's
                // name also stands in the body of the receipt, so the last one on the page is the
                // one under the signature line.
                return w.text == QLatin1String(l.signature);
            });
            const auto name = std::find_if(words.rbegin(), words.rend(), [](const TWordBox& w) {
                return w.text == QLatin1String("Meier");
            });
            ASSERT_NE(signature, words.end()) << what;
            ASSERT_NE(name, words.rend()) << what;
            // The top of the name has to lie at or below the foot of the signature text. With a
            // foot at 700, a name starting at 702 passes and one starting at 698 fails.
            EXPECT_GE(name->yMin, signature->yMax) << what << ": the name line touches the line above it";
            const TPrintMargins margins = print.getMargins();
            // The width of an A4 page in points, 210 mm times 72 divided by 25.4. Every word of
            // the document is held against the edge, not only those in the table.
            const double rightEdge = 595.28 - margins.right.toDouble() * 72.0 / 25.4;
            for (const TWordBox& w : words)
                EXPECT_LE(w.xMax, rightEdge + 1.0)
                    << what << ": \"" << w.text.toStdString() << "\" past the right margin";
        }
}

// A new office without a person who holds keys: the protocol's preview says so instead of
// doing nothing.
TEST_F(ReceiptDocument, AProtocolPreviewWithoutAPersonWithKeysSaysSo) {
    // Nothing is booked in this test, so the fixture's person holds no key and there is nobody to
    // take as the sample holder.
    TPrintOrder print;
    preparePreviewOrder(print, rcKey, tmIssueOverview);
    THtmlEditorLogic editor(print);
    TEditorFields fields = editor.loadTemplate(0);
    // Counted before the preview, so that the message checked below is known to come from it and
    // not from loading the template.
    const size_t before = shown.requests.size();
    EXPECT_FALSE(editor.preview(fields));
    ASSERT_GT(shown.requests.size(), before);
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("Vorschau"))) << lastMessage().toStdString();
    EXPECT_TRUE(opened.isEmpty());
}

} // namespace
} // namespace clavora
