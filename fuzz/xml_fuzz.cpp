// The XML reader of planning files and of the XML-file database. Properties:
// - any bytes load in strict and in lenient mode without harm, or are refused as a whole
//   (the document then empty);
// - the tree written back reads again, with no more top-level elements (a text of control
//   characters alone is dropped when read again).
#include "FuzzSupport.h"

#include "foundation/WideSLUnit.h"
#include "import/XmlUnit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace clavora;
    using namespace clavora::fuzz;
    if (size > kMaxInput) return 0;
    environment();
    const QByteArray bytes = inputBytes(data, size);
    for (const bool lenient : {false, true}) {
        TTarvoXmlFile doc;
        doc.lenient = lenient;
        const TStandardResult r = doc.loadFromAnsiText(bytes, detectCodePage(bytes));
        if (r != rOk) {
            FUZZ_CHECK(doc.root()->childCount() == 0);
            continue;
        }
        const int top = doc.root()->childCount();
        const QByteArray written = doc.toBytes();
        TTarvoXmlFile again;
        again.lenient = lenient;
        FUZZ_CHECK(again.loadFromAnsiText(written.mid(3), 65001) == rOk);
        FUZZ_CHECK(lenient || again.root()->childCount() <= top);
    }
    return 0;
}
