// The field-definition table. Properties:
// - any bytes decode and parse without fault; a table read is either whole (a placeholder and
//   one definition per line after the header) or empty;
// - every path is the lower-case object word, a dot and the attribute, and is found again;
// - the same text parsed again gives the same definitions.
#include "FuzzSupport.h"

#include "domain/ListFieldsUnit.h"

namespace {

using namespace clavora;
using namespace clavora::fuzz;

// A CR, an LF or a CR LF ends a line.
qsizetype lineCount(QByteArray text) {
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    QList<QByteArray> lines = text.split('\n');
    while (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    const QByteArray text = fieldsTextToUtf8(inputBytes(data, size));
    TFields fields;
    const TFieldsParse result = fields.parse(text);
    if (result != TFieldsParse::ok) {
        FUZZ_CHECK(fields.count() == 0);
        return 0;
    }
    FUZZ_CHECK(fields.count() == lineCount(text));
    for (int32_t i = 1; i < fields.count(); ++i) {
        const TField& d = *fields.item(i);
        if (d.path.isEmpty()) continue;
        FUZZ_CHECK(d.path == d.objectWord + '.' + d.attribute);
        FUZZ_CHECK(d.path == d.path.toLower());
        const TField* found = fields.findByPath(d.path);
        FUZZ_CHECK(found && found->path == d.path && fields.indexOf(found) <= i);
    }
    TFields again;
    FUZZ_CHECK(again.parse(text) == TFieldsParse::ok && again.count() == fields.count());
    for (int32_t i = 0; i < fields.count(); ++i)
        FUZZ_CHECK(again.item(i)->path == fields.item(i)->path && again.item(i)->id == fields.item(i)->id &&
                   again.item(i)->dbField == fields.item(i)->dbField);
    return 0;
}
