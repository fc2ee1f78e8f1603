// Word documents from outside, as a whole archive and as the XML of the body. Properties:
// - a document that opens can be filled, given a table and written, and what is written opens
//   again with the same paragraph texts;
// - a part that parses writes back as XML that parses to the same text;
// - a refused input always says why.
#include "FuzzSupport.h"

#include "output/TableUnit.h"
#include "output/WordDocUnit.h"
#include "output/ZipArchiveUnit.h"

namespace {

using namespace clavora;
using namespace clavora::fuzz;

void exercise(TWordDocument& doc) {
    TTable table;
    TTableRow* head = table.addRow();
    head->rowKind = rkHeader;
    head->setCellText(0, "Key");
    table.addRow()->getCell(1)->setTextDetectInteger("42");
    doc.replaceText(QStringLiteral("#A#"), QStringLiteral("<v>&\r\nw\tx"));
    doc.replaceText(QStringLiteral("e"), QStringLiteral("ee"));
    (void)doc.insertTable(QStringLiteral("#"), &table);
    const QStringList before = doc.paragraphTexts();
    auto bytes = doc.toBytes();
    FUZZ_CHECK(bytes.has_value());
    TWordDocument again;
    FUZZ_CHECK(again.openBytes(*bytes));
    FUZZ_CHECK(again.paragraphTexts() == before);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    Environment& env = environment(true);
    (void)env;
    const QByteArray input = inputBytes(data, size);

    TWordDocument asArchive;
    if (asArchive.openBytes(input)) exercise(asArchive);
    else FUZZ_CHECK(!asArchive.errorText().isEmpty());

    QString error;
    if (auto xml = roundTripDocxXml(input, &error)) {
        auto twice = roundTripDocxXml(*xml, &error);
        FUZZ_CHECK(twice.has_value() && *twice == *xml);
    } else {
        FUZZ_CHECK(!error.isEmpty());
    }

    TZipWriter writer;
    writer.add(QStringLiteral("word/document.xml"), input);
    TWordDocument asBody;
    if (asBody.openBytes(writer.toBytes().value_or(QByteArray()))) exercise(asBody);
    else FUZZ_CHECK(!asBody.errorText().isEmpty());
    return 0;
}
