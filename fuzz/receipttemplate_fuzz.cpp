// Receipt templates as users edit them. Properties:
// - converting "#Name#" placeholders only takes out what stood between two marks: every tag of
//   the result that the conversion did not make stood in the input, in the same order;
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

// The tags of a text in order, read as the conversion reads them (a '>' inside quotes belongs
// to the tag).
QStringList tagsOf(const QString& html) {
    QStringList tags;
    QString tag;
    bool inTag = false;
    bool inQuote = false;
    for (const QChar c : html) {
        if (c == u'<') {
            inTag = true;
            tag = c;
            continue;
        }
        if (!inTag) continue;
        tag += c;
        if (c == u'"') inQuote = !inQuote;
        if (c == u'>' && !inQuote) {
            tags << tag;
            inTag = false;
        }
    }
    return tags;
}

// Every tag of after that is not a placeholder tag the conversion makes stands in before, in
// the same order (before may hold more).
bool tagsCameFrom(const QStringList& after, const QStringList& before) {
    qsizetype j = 0;
    for (const QString& t : after) {
        bool made = false;
        for (const TPlaceholder& p : getPlaceholderList())
            made = made || t == QStringLiteral("<!") + QString::fromUtf8(p.newName) + QStringLiteral("/>");
        if (made) continue;
        while (j < before.size() && before.at(j) != t) ++j;
        if (j == before.size()) return false;
        ++j;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    environment();
    loadDefinitions();
    QString html = QString::fromUtf8(inputBytes(data, size));
    const QStringList tagList = tagsOf(html);
    convertHashPlaceholders(html);
    FUZZ_CHECK(tagsCameFrom(tagsOf(html), tagList));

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
