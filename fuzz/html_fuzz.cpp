// HTML pages with their style sheets, and the same bytes as a sheet. Properties:
// - partners point at each other, an end tag's start comes before it and shares its name
//   (without regard to case);
// - parents are block elements that come before their children;
// - an accepted page has no start tag left without end that needs one;
// - every rule kept has a selector group of non-empty chains, and borders stay one pixel at most;
// - nothing but the structure message reaches the user.
#include "FuzzSupport.h"

#include "output/HtmlUnit.h"
#include "output/OutputAdapterForCanvasStyles.h"

namespace {

using namespace clavora;
using namespace clavora::fuzz;

void checkList(const TXmlList& list, bool accepted) {
    for (int i = 0; i < list.count(); ++i) {
        const TXmlElement* e = list.at(i);
        FUZZ_CHECK(e->index() == i);
        if (e->EndPartner) FUZZ_CHECK(e->EndPartner->StartPartner == e && e->EndPartner->index() > i);
        if (e->StartPartner) {
            FUZZ_CHECK(e->Kind == tEndTag && e->StartPartner->EndPartner == e);
            FUZZ_CHECK(e->StartPartner->LowerName == e->LowerName);
        }
        if (e->Parent) {
            FUZZ_CHECK(e->Parent->index() < i);
            FUZZ_CHECK(e->Parent->BlockCategory == tCellStart || e->Parent->BlockCategory == tBlockStart);
        }
        if (accepted) FUZZ_CHECK(!(e->Kind == tStartTag && !e->EndPartner));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    Environment& env = environment(true);
    (void)env;
    const QByteArray input = inputBytes(data, size);

    THtml html;
    const bool accepted = html.parseHtml(input);
    if (html.xmlList()) {
        checkList(*html.xmlList(), accepted);
        html.loadStyles();
        const TLengthContext context{72, 500, 8, 12};
        for (int i = 0; i < html.xmlList()->count(); ++i) {
            TXmlElement* e = html.xmlList()->at(i);
            computeStyle(*e);
            if (!e->ComputedStyle) continue;
            e->ComputedStyle->addNamedValues(e->getAttribute("style", true), true);
            TBlockBox box;
            applyBlockStyles(*e->ComputedStyle, context, e->errorList(), box);
            FUZZ_CHECK(box.Border.Top <= 1 && box.Border.Right <= 1 && box.Border.Bottom <= 1 && box.Border.Left <= 1);
        }
    }

    TErrorList errors;
    TStyleFiles files(&errors);
    files.addNew()->parseCssText(input);
    for (const auto& rule : files.at(0)->Rules) {
        FUZZ_CHECK(rule->Selectors && !rule->Selectors->Items.empty());
        for (const auto& chain : rule->Selectors->Items) FUZZ_CHECK(!chain->Items.empty());
    }
    return 0;
}
