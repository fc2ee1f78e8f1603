// The Word templates the program ships, German and English: each fills for a holding of a
// person through the receipts' own road (the overviews with the person's keys as their list,
// the list template with a table), and the filled document names the client, the person, the
// key and its identifier, carries the number drawn for it, and keeps no placeholder unfilled.
#include "domain/UnitCV100Settings.h"
#include "handover/BookingFixture.h"
#include "output/OutputHooksInstallUnit.h"
#include "output/OutputQuittungUnit.h"
#include "output/PrintSelectHandoverProtocolUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/PrintSettingsUnit.h"
#include "output/RecordTablesUnit.h"
#include "output/TableUnit.h"
#include "output/TemplateSolutionUnit.h"
#include "output/WordDocUnit.h"
#include "output/ZipArchiveUnit.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace clavora {
namespace {

class ShippedWordTemplates : public test::BookingFixture {
protected:
    void SetUp() override {
        BookingFixture::SetUp();
        PgmSet().PgmFolder = test::sourceRootDir();
        PgmSet().DataPath = dir.path() + u'/';
        QFile f(test::sourceRootDir() + QStringLiteral("/System/Fields.csv"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ASSERT_EQ(fieldDefinitions().parse(fieldsTextToUtf8(f.readAll())), TFieldsParse::ok);
        installFieldDefinitionValues();
        installReceiptOutput();
        db().setItemFieldW(db().getSettingsItemID(true), "MandantName", QStringLiteral("Stadtwerke Nord"));
        db().setItemField(person, "Nr", "4711");
        ASSERT_TRUE(db().flushCacheAndSaveDB());
    }
    static QString shipped(const QString& language, const QString& name) {
        return test::sourceRootDir() + QStringLiteral("/System/Languages/") + language + QStringLiteral("/Templates/") +
               name + QStringLiteral(".docx");
    }
    // The filled document's text, one paragraph a line ('' when it does not open). With
    // CLAVORA_SCREENSHOTS set to a folder the document is kept there for looking at it.
    static QString textOf(const QString& file) {
        if (const QString keep = qEnvironmentVariable("CLAVORA_SCREENSHOTS"); !keep.isEmpty())
            (void)QFile::copy(file, keep + u'/' + QFileInfo(file).fileName());
        TWordDocument doc;
        return doc.open(file) ? doc.paragraphTexts().join(u'\n') : QString();
    }
};

TEST_F(ShippedWordTemplates, EachFillsForAHoldingWithThePersonTheKeyAndTheNumber) {
    TTransferOrder o = order(tmIssue, 1, person);
    o.CopyId = QStringLiteral("K1-07");
    o.Deadline = DateToPackedDate(QDate::currentDate().addDays(30));
    TTransferOrderList list;
    list.add(o);
    TDoneTransfersList done;
    ASSERT_TRUE(list.execute(&done).ok);
    const auto lines = createOwnersInfoList(db(), key, person, true);
    ASSERT_EQ(lines->Count(), 1);
    const TOwnerInfo& holding = *lines->item(0);

    struct Case {
        const char* name;
        uint8_t mode;
        bool overview;
    };
    const Case cases[] = {{"IssueKey", tmIssue, false},
                          {"ReturnKey", tmReturn, false},
                          {"Lost", tmLost, false},
                          {"HandoverOverview", tmIssueOverview, true},
                          {"ReturnOverview", tmReturnOverview, true}};
    const QRegularExpression unfilled(QStringLiteral("#[A-Za-z0-9:]+#"));
    int made = 0;
    for (const QString& language : {QStringLiteral("de"), QStringLiteral("en")}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(language.toStdString() + "/" + c.name);
            const QString file = shipped(language, QString::fromLatin1(c.name));
            ASSERT_TRUE(QFileInfo(file).isFile());
            TPrintOrder print;
            print.orderKind = rcKey;
            print.transType = c.mode;
            print.outputFormat = 2;
            print.templateRec.isWord = true;
            print.templateRec.wordFilePath = file;
            print.pdfFile = dir.filePath(language + u'-' + QString::fromLatin1(c.name) + QStringLiteral(".docx"));
            shown.requests.clear();
            if (c.overview) {
                // The person's keys as the list, through the protocol's own print.
                ASSERT_TRUE(printHandoverProtocol(person, print, c.mode == tmReturnOverview ? &done : nullptr,
                                                  c.mode != tmReturnOverview, false, false))
                    << lastMessage().toStdString();
            } else {
                fillHoldingPrintValues(holding, false, print.valuesSampler());
                ASSERT_TRUE(outputTemplatedDocument(print)) << lastMessage().toStdString();
            }
            ++made;
            EXPECT_TRUE(shown.requests.empty()) << lastMessage().toStdString();
            const QString text = textOf(print.pdfFile);
            const QString number = print.valuesSampler().documentNumberText();
            EXPECT_EQ(number, QStringLiteral("%1").arg(made, 4, 10, QLatin1Char('0'))) << "one number per document";
            for (const QString& part : {QStringLiteral("Stadtwerke Nord"), QStringLiteral("Meier"), QStringLiteral("4711"),
                                        QStringLiteral("K1"), QStringLiteral("K1-07"), number})
                EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
            EXPECT_FALSE(text.contains(unfilled)) << text.toStdString();
        }
    }
}

TEST_F(ShippedWordTemplates, TheListTemplateTakesTheTableAndItsTitle) {
    TTable table;
    table.title = "Schl\xC3\xBCsselliste";
    for (const auto& [a, b] : {std::pair{"Schl\xC3\xBCssel", "Kennung"}, std::pair{"K1", "K1-07"}}) {
        TTableRow* row = table.addRow();
        row->setCellText(0, a);
        row->setCellText(1, b);
    }
    table.fixedRows = 1;
    for (const QString& language : {QStringLiteral("de"), QStringLiteral("en")}) {
        SCOPED_TRACE(language.toStdString());
        TPrintOrder print;
        print.orderKind = rcKey;
        print.transType = tmList;
        print.templateRec.isWord = true;
        print.templateRec.wordFilePath = shipped(language, QStringLiteral("List"));
        const QString target = dir.filePath(language + QStringLiteral("-List.docx"));
        EXPECT_EQ(writeTableThroughWord(table, print, target), QString());
        const QString text = textOf(target);
        for (const QString& part : {QStringLiteral("Stadtwerke Nord"), QStringLiteral("Schl\u00FCsselliste"),
                                    QStringLiteral("K1-07")})
            EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("#[A-Za-z0-9:]+#")))) << text.toStdString();
    }
}

// A key list made as a Word document takes the templated road of every list: the shipped list
// template keeps no placeholder in its document.xml, its heading names the list, and the
// key's column is as wide as the key's name needs beside columns of short numbers.
TEST_F(ShippedWordTemplates, AKeyListAsWordFillsEveryPlaceholderAndWidensTheKeyColumn) {
    TTable table;
    table.fixedRows = 1;
    const char* cells[][4] = {{"Nr", "Schl\xC3\xBCssel", "Anz.", "Typ"},
                              {"1", "Generalhauptschl\xC3\xBCssel Verwaltungsgeb\xC3\xA4ude Nord", "2", "GHS"}};
    for (int r = 0; r < 2; ++r) {
        TTableRow* row = table.addRow();
        if (r == 0) row->rowKind = rkHeader;
        for (int c = 0; c < 4; ++c) row->setCellText(c, cells[r][c]);
    }
    const QRegularExpression gridCol(QStringLiteral("<w:gridCol w:w=\"(\\d+)\""));
    for (const QString& language : {QStringLiteral("de"), QStringLiteral("en")}) {
        SCOPED_TRACE(language.toStdString());
        TPrintOrder print;
        print.orderKind = rcKey;
        print.transType = tmList;
        print.outputFormat = 2;
        print.templateRec.isWord = true;
        print.templateRec.wordFilePath = shipped(language, QStringLiteral("List"));
        print.pdfFile = dir.filePath(language + QStringLiteral("-KeyList.docx"));
        print.valuesSampler().title = QStringLiteral("Schl\u00FCssel am Bund");
        EXPECT_TRUE(outputTableByPrintOrder(table, print, false)) << lastMessage().toStdString();
        TZipReader zip;
        ASSERT_TRUE(zip.open(print.pdfFile));
        const auto xml = zip.read(QStringLiteral("word/document.xml"));
        ASSERT_TRUE(xml.has_value());
        const QString text = QString::fromUtf8(*xml);
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("#[^#<>\\s]+#")))) << text.toStdString();
        for (const QString& part : {QStringLiteral("Schl\u00FCssel am Bund"), QStringLiteral("Stadtwerke Nord"),
                                    QStringLiteral("Verwaltungsgeb\u00E4ude")})
            EXPECT_TRUE(text.contains(part)) << part.toStdString();
        QList<int> widths;
        for (auto it = gridCol.globalMatch(text); it.hasNext();) widths << it.next().captured(1).toInt();
        // The list's table is the document's last (the template's head is a table of its own).
        ASSERT_GE(widths.size(), 4);
        widths = widths.mid(widths.size() - 4);
        for (const int i : {0, 2, 3}) EXPECT_GT(widths.at(1), 4 * widths.at(i)) << i;
        EXPECT_LE(widths.at(0) + widths.at(1) + widths.at(2) + widths.at(3), 9000);
    }
}

// A Word choice without a file of its own takes the shipped template of the mode.
TEST_F(ShippedWordTemplates, AWordChoiceWithoutFileTakesTheShippedTemplate) {
    for (const auto& [mode, name] : {std::pair{tmIssue, "IssueKey"}, std::pair{tmReturn, "ReturnKey"},
                                     std::pair{tmLost, "Lost"}, std::pair{tmDamaged, "Lost"},
                                     std::pair{tmIssueOverview, "HandoverOverview"},
                                     std::pair{tmReturnOverview, "ReturnOverview"}, std::pair{tmList, "List"}}) {
        SCOPED_TRACE(name);
        TTemplateSolutionRec rec;
        initTemplateRec(rec, rcKey, mode);
        rec.useWord = QStringLiteral("1"); // a stored Word choice without its file
        resolveTemplateSource(rec, mode, true, true, true, false);
        EXPECT_EQ(rec.sourceKind, 5);
        EXPECT_TRUE(rec.isWord);
        EXPECT_TRUE(rec.wordFilePath.endsWith(QStringLiteral("/Templates/") + QString::fromLatin1(name) +
                                              QStringLiteral(".docx")))
            << rec.wordFilePath.toStdString();
    }
}

} // namespace
} // namespace clavora
