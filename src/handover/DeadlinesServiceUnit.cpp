/*
 * Turns the entry of a deadline box into a horizon and lists the holdings due within it.
 * readDeadlineHorizon yields either a fixed date or one of the preset spans, together with the
 * text to show in the box. collectDeadlineRows passes that horizon to the database query, sorts
 * the holdings by deadline and formats them as table rows. The rows point to the collected
 * holdings, so both travel together in the result, and the goto tests work on such a holding.
 */
#include "handover/DeadlinesServiceUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100DisplayTexts.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/LngUnit.h"

#include <algorithm>

namespace clavora {

namespace FrameLimitsUnit {
namespace {
TMLStringList* texts() {
    static TMLStringList* table = nullptr;
    return UnitTextTable(table, "FrameLimits",
                         {
                             {1, u"bis heute keine Frist\u00FCberschreitung gefunden"},
                             {2, u"bis in %1 Tagen keine Frist\u00FCberschreitung gefunden"},
                             {3, u"Datum eingeben ..."},
                             {4, u"bis heute"},
                             {5, u"f\u00FCr die n\u00E4chsten %1 Tage"},
                         });
}
} // namespace
QString GetText(int number) {
    return GetUnitText(texts(), number).Text;
}
} // namespace FrameLimitsUnit

using FrameLimitsUnit::GetText;

namespace {

QString withNumber(int text, int n) {
    return GetText(text).replace(QStringLiteral("%1"), QString::number(n));
}

// Puts the class's text builder back when the fill ends, however it ends.
class TTextBuilderSwap {
public:
    TTextBuilderSwap(TMiniDB& db, int cls, TTextBuilder builder)
        : m_db(db), m_cls(cls), m_previous(db.swapTextBuilder(cls, builder)) {}
    ~TTextBuilderSwap() { m_db.setTextBuilder(m_cls, m_previous); }
    TTextBuilderSwap(const TTextBuilderSwap&) = delete;
    TTextBuilderSwap& operator=(const TTextBuilderSwap&) = delete;

private:
    TMiniDB& m_db;
    int m_cls;
    TTextBuilder m_previous;
};

} // namespace

// readDeadlineHorizon indexes this list with the box's chosen index, so the order has to match the
// kHorizon constants.
QStringList deadlineHorizonTexts() {
    return {GetText(4), withNumber(5, 7), withNumber(5, 30), GetText(3)};
}

// A readable date typed into the box wins over the chosen entry and sets chosenIndex to -1. Text
// that is no date falls back to the chosen span: with the 30 days entry chosen and "abc" typed,
// the result is again 30 days.
TDeadlineHorizon readDeadlineHorizon(const QString& boxText, int chosenIndex) {
    TDeadlineHorizon h;
    const QStringList choices = deadlineHorizonTexts();
    const QString text = boxText.trimmed();
    // The box text equals the chosen entry as long as nothing was typed over it, and then it must
    // not be parsed as a date.
    const bool isChoiceText =
        chosenIndex >= 0 && chosenIndex < choices.size() && text == choices[chosenIndex];
    const PackedDate typed = isChoiceText || text.isEmpty() ? 0 : ParseDateText(text, false, false);
    if (typed > 0) {
        h.date = typed;
        h.chosenIndex = -1;
        h.boxText = PackedDateToText(typed);
        return h;
    }
    // A typed date entry without a date, or no entry: "bis heute".
    h.chosenIndex =
        chosenIndex >= kHorizonToday && chosenIndex <= kHorizon30Days ? chosenIndex : kHorizonToday;
    // Replaces whatever was typed, so that the box text agrees with the horizon really used.
    h.boxText = choices[h.chosenIndex];
    switch (h.chosenIndex) {
    case kHorizon7Days:
        h.days = 7;
        h.noResultText = withNumber(2, 7);
        break;
    case kHorizon30Days:
        h.days = 30;
        h.noResultText = withNumber(2, 30);
        break;
    default:
        h.noResultText = GetText(1);
        break;
    }
    return h;
}

TDeadlineResult collectDeadlineRows(TMiniDB& db, const TDeadlineHorizon& horizon, const QString& department) {
    TDeadlineResult result;
    result.holdings = collectDueReturns(db, horizon.days, horizon.date, department);
    // Only pointers are sorted, so result.holdings keeps its own order. The rows refer to the same
    // objects, which have to outlive them.
    std::vector<const TOwnerInfo*> sorted;
    sorted.reserve(static_cast<size_t>(result.holdings->Count()));
    for (int32_t i = 0; i < result.holdings->Count(); ++i) sorted.push_back(result.holdings->item(i));
    // "yyyy-mm-dd" texts compare as dates; equal ones keep their collected order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TOwnerInfo* a, const TOwnerInfo* b) { return a->Deadline < b->Deadline; });

    // Needs a name: a temporary would put the previous builder back at the end of this statement,
    // before the rows are filled.
    const TTextBuilderSwap personText(db, rcPerson, personTextNameDeptNumber);
    result.rows.reserve(sorted.size());
    for (const TOwnerInfo* h : sorted) {
        TDeadlineRow row;
        row.holding = h;
        QString name = QString::fromUtf8(db.getCachedName(h->ItemID));
        // A copy is told apart by its id in brackets: name "A" with copy id "2" is shown as "A
        // (2)".
        if (!h->CopyID.isEmpty()) name += QStringLiteral(" (") + h->CopyID + u')';
        QString holder;
        ownerDisplayText(db, holder, THolderRef{h->OwnerType, h->HolderID});
        // The cells follow the order of deadlineColumnTitles, so a change in one has to be made in
        // the other.
        row.cells = {name,
                     h->Quantity,
                     holder.trimmed(),
                     IsoDateToDisplayDate(h->Date),
                     IsoDateToDisplayDate(h->Deadline),
                     h->Remark};
        result.rows.push_back(std::move(row));
    }
    return result;
}

QStringList deadlineColumnTitles() {
    return {wordKey().Text,      UnitCV100::GetText(6),  wordHolder().Text,
            wordIssuedOn().Text, UnitCV100::GetText(49), UnitCV100::GetText(10)};
}

bool deadlineCanGotoKey(const TOwnerInfo* holding) {
    return holding && holding->ItemID != 0;
}

// A missing holding gives false, as does any owner type other than these two, even when its
// HolderID is set.
bool deadlineCanGotoHolder(const TOwnerInfo* holding) {
    return holding && (holding->OwnerType == owAPerson || holding->OwnerType == owLost) &&
           holding->HolderID != 0;
}

int32_t countDueDeadlines(TMiniDB& db) {
    return countDueReturns(db);
}

} // namespace clavora
