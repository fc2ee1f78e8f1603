#include "output/OfficeConvertUnit.h"
#include "output/TableUnit.h"
#include "output/WordDocUnit.h"
#include "output/WordReceiptUnit.h"

#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace clavora;

namespace {

TWordFillJob receiptJob(const QString& target, const TTable* list) {
    TWordFillJob job;
    job.templateFile = test::fixturePath(QStringLiteral("output/ReceiptTemplate.docx"));
    job.values = {{QStringLiteral("#Holder#"), QStringLiteral("Anna Roth")},
                  {QStringLiteral("#Date#"), QStringLiteral("14.12.2026")},
                  {QStringLiteral("#Remark#"), QString()},
                  {QStringLiteral("#Title#"), QStringLiteral("Issuance")}};
    job.listMarker = QStringLiteral("#KeyList#");
    job.list = list;
    job.targetFile = target;
    return job;
}

} // namespace

TEST(WordReceiptTest, AReceiptIsFilledAndWrittenAsDocxOrThroughTheConverterAsPdf) {
    QTemporaryDir dir;
    TTable keys;
    TTableRow* head = keys.addRow();
    head->rowKind = rkHeader;
    head->setCellText(0, "Key");
    keys.addRow()->setCellText(0, "K 1");

    const TWordFillResult docx = fillWordDocument(receiptJob(dir.filePath(QStringLiteral("r.docx")), &keys));
    ASSERT_TRUE(docx.ok) << docx.errorText.toStdString();
    EXPECT_EQ(docx.replaced, 4);
    TWordDocument back;
    ASSERT_TRUE(back.open(dir.filePath(QStringLiteral("r.docx"))));
    EXPECT_TRUE(back.findText(QStringLiteral("Handed to: Anna Roth on 14.12.2026.")));
    EXPECT_TRUE(back.findText(QStringLiteral("K 1")));

    // A value that reads like a placeholder is not filled in its turn.
    TWordFillJob lookalike = receiptJob(dir.filePath(QStringLiteral("l.docx")), nullptr);
    lookalike.values[0].second = QStringLiteral("#Date# #Title#\uE0001\uE001");
    ASSERT_TRUE(fillWordDocument(lookalike).ok);
    TWordDocument filled;
    ASSERT_TRUE(filled.open(lookalike.targetFile));
    EXPECT_TRUE(filled.findText(QStringLiteral("Handed to: #Date# #Title#1 on 14.12.2026.")))
        << filled.paragraphTexts().join(u'|').toStdString();

    setConverterProgram(test::helperPath(QStringLiteral("fake_converter_helper")));
    const TWordFillResult pdf = fillWordDocument(receiptJob(dir.filePath(QStringLiteral("r.pdf")), &keys));
    EXPECT_TRUE(pdf.ok) << pdf.errorText.toStdString();
    EXPECT_TRUE(test::readAll(dir.filePath(QStringLiteral("r.pdf"))).startsWith("%PDF-"));

    setConverterProgram(dir.filePath(QStringLiteral("none")));
    TWordFillJob rtf = receiptJob(dir.filePath(QStringLiteral("x.docx")), nullptr);
    rtf.templateFile = dir.filePath(QStringLiteral("old.rtf"));
    test::writeAll(rtf.templateFile, "{\\rtf1 #Holder#}");
    const TWordFillResult refused = fillWordDocument(rtf);
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.errorText.isEmpty()) << "an old template needs the converter";
    EXPECT_FALSE(QFileInfo::exists(rtf.targetFile));

    TWordFillJob wrongTarget = receiptJob(dir.filePath(QStringLiteral("r.odt")), nullptr);
    EXPECT_FALSE(fillWordDocument(wrongTarget).ok);
    setConverterProgram(QString());
}

// A template without the list's marker is filled all the same and the list left out; a
// marker that is not in the body is taken out of the text.
TEST(WordReceiptTest, ATemplateWithoutTheListMarkerIsFilledWithoutTheList) {
    QTemporaryDir dir;
    TTable keys;
    keys.addRow()->setCellText(0, "K 1");
    for (const char* marker : {"#List#", "#KeyTable#"}) {
        TWordFillJob job = receiptJob(dir.filePath(QStringLiteral("n.docx")), &keys);
        job.listMarker = QString::fromLatin1(marker);
        const TWordFillResult r = fillWordDocument(job);
        ASSERT_TRUE(r.ok) << marker << ": " << r.errorText.toStdString();
        TWordDocument back;
        ASSERT_TRUE(back.open(job.targetFile));
        EXPECT_TRUE(back.findText(QStringLiteral("Handed to: Anna Roth on 14.12.2026."))) << marker;
        EXPECT_FALSE(back.findText(QStringLiteral("K 1"))) << marker << ": no place, no list";
        EXPECT_FALSE(back.findText(job.listMarker)) << marker;
    }
}

// Word templates need the office converter for a PDF and for .doc and .rtf files: without
// it Word counts as not available.
TEST(WordReceiptTest, WordIsAvailableExactlyWhenTheConverterIs) {
    QTemporaryDir dir;
    setConverterProgram(dir.filePath(QStringLiteral("none")));
    EXPECT_FALSE(isWordAvailable());
    setConverterProgram(test::helperPath(QStringLiteral("fake_converter_helper")));
    EXPECT_TRUE(isWordAvailable());
    setConverterProgram(QString());
}
