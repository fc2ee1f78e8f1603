// Receipt templates as users edit them. Properties:
// - converting "#Name#" placeholders never loses markup;
// - a fill either succeeds with no error position or fails with an empty text and exactly one
//   kind of error position (structure or variable), the variable error naming its tag;
// - values from the value lists reach the text escaped: no '<' of a value survives.
#include "FuzzSupport.h"

#include "domain/ListFieldsUnit.h"
#include "output/OutputQuittungUnit.h"
#include "output/PrintSettingsUnit.h"

namespace {

using namespace clavora;
using namespace clavora::fuzz;

void loadDefinitions() {
    if (fieldDefinitions().count() >= 2) return;
    (void)fieldDefinitions().parse("Class\tClassName\tRefClass\tField\tDB Field\tCheck\tDocVar\tStatus\tID\n"
                                   "5\tPerson\t0\tName\tn\t\t\t\t501\tperson\tname\n");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    environment();
    loadDefinitions();
    QString html = QString::fromUtf8(inputBytes(data, size));
    const qsizetype tagsBefore = html.count(u'<');
    convertHashPlaceholders(html);
    FUZZ_CHECK(html.count(u'<') >= tagsBefore);

    TValuesSampler values;
    values.zeroDocumentNumber = true; // a preview: no number is drawn
    values.values1 = QStringList{QStringLiteral("handover.date=<b>&\"'"), QStringLiteral("item.copyid=#Date#<x>")};
    const TFilledTemplate filled = fillHtmlTemplate(html, values);
    if (filled.ok) {
        FUZZ_CHECK(filled.xmlErrLine == 0 && filled.varErrLine == 0 && filled.unknownVar.isEmpty());
        // A raw value would bring its markup; the template alone cannot hold it.
        if (!html.contains(QStringLiteral("<b>")) && !html.contains(QStringLiteral("<x>")))
            FUZZ_CHECK(!filled.html.contains(QStringLiteral("<b>")) && !filled.html.contains(QStringLiteral("<x>")));
    } else {
        FUZZ_CHECK(filled.html.isEmpty());
        FUZZ_CHECK(html.isEmpty() || (filled.xmlErrLine > 0) != (filled.varErrLine > 0));
    }
    return 0;
}
