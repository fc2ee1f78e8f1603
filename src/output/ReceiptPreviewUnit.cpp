/*
 * Fills a print order with sample records so that a receipt template can be previewed without a
 * real transaction. The samples are picked at once, the record in view first and the database as
 * fallback, with 0 standing for no record. The printing itself is left to a callback stored in the
 * order, which runs only when the order's output is asked for.
 */
#include "output/ReceiptPreviewUnit.h"

#include "database/HolderUnit.h"
#include "database/ItemListUnit.h"
#include "database/MiniDBUnit.h"
#include "database/TypesUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "output/OutputQuittungUnit.h"
#include "output/PrintSelectEinzelquittungUnit.h"
#include "output/PrintSelectHandoverProtocolUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/PrintSettingsUnit.h"
#include "shell/UnitCV100Win.h"
#include "shell/UnitCV100WinServices.h"

namespace clavora {

namespace {

int64_t shownItemOfClass(int recordClass) {
    TShellServices* services = shellServices();
    const int page = getPageOfClass(recordClass);
    TPageFrame* frame = services && page > 0 ? services->host().pageFrame(page) : nullptr;
    const int64_t id = frame ? frame->currentItem() : 0;
    // The id on the page counts only when the database confirms that the record is active and of
    // this class; a missing service, page or frame ends in 0 as well.
    return id > 0 && mainDB().isItemActive(id) && mainDB().getItemClass(id) == recordClass ? id : 0;
}

bool holdsKeys(int64_t person) {
    TItemList keys;
    mainDB().getItemLinks(person, rcKey, keys);
    return keys.count() > 0;
}

} // namespace

int64_t previewItemOfClass(int recordClass) {
    if (const int64_t shown = shownItemOfClass(recordClass)) return shown;
    return mainDB().firstActiveItemOfClass(recordClass);
}

int64_t previewPersonWithKeys() {
    if (const int64_t shown = shownItemOfClass(rcPerson); shown && holdsKeys(shown)) return shown;
    TItemList persons;
    mainDB().fillActiveItemsOfClass(rcPerson, persons);
    // The first match in list order wins, so links are read only up to that person; when nobody
    // holds keys, the links of every active person are read.
    for (int32_t i = 0; i < persons.count(); ++i)
        if (holdsKeys(persons.get(i))) return persons.get(i);
    return 0;
}

void preparePreviewOrder(TPrintOrder& order, uint8_t recordKind, int32_t transType) {
    order.orderKind = recordKind;
    order.transType = transType;
    // A receipt is made by the own engine; the template carries the document's own head.
    order.useOwnEngine = true;
    order.outputFormat = kOutputPdf;
    order.headerLeft.clear();
    order.headerRight.clear();
    TValuesSampler& values = order.valuesSampler();
    values.zeroDocumentNumber = true;
    const int64_t person = previewPersonWithKeys();
    if (transType == tmIssueOverview || transType == tmReturnOverview) {
        order.whatOption = kProtocolChoicePerson;
        // The person is captured by value because the callback outlives this function; it stays
        // the one chosen here even if another record is shown later.
        order.onOutput = [person](TPrintOrder& o) {
            if (person <= 0) {
                MsgInfo(TranslateText(QStringLiteral("F\u00FCr die Vorschau gibt es noch keine Person, die Schl\u00FCssel hat."),
                                      kLangGerman)
                            .Text);
                return rErr;
            }
            // Without movements a return overview previews as an issue overview.
            const int32_t kind = o.transType;
            const bool made = printHandoverProtocol(person, o, nullptr, true, true, true);
            // Put back so that the next preview from the same order starts again from the kind
            // that was asked for.
            o.transType = kind;
            return made ? rOk : rErr;
        };
        return;
    }
    TOwnerInfo holding;
    holding.ItemID = previewItemOfClass(recordKind);
    holding.HolderID = person;
    // Unlike the overviews, a single receipt is still attempted without a person: the holder is
    // then 0 and the owner type unknown.
    holding.OwnerType = person > 0 ? owAPerson : owUnknown;
    holding.Action = transType;
    fillHoldingPrintValues(holding, true, values);
    values.related[1] = currentUserID();
    order.whatOption = kSingleReceiptChoice;
    order.onOutput = [](TPrintOrder& o) { return printEinzelquittung(o); };
}

} // namespace clavora
