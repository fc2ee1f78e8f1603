/*
 * Renames many records of the loaded database in one go. Each rule first works out a new name from
 * stored field texts and returns nothing when the record is to stay as it is; rename() then writes
 * that name and its journal line. The three class-wide operations share renameClass(), which walks
 * the active records of a class inside runTool() and counts the rule calls that report a change.
 * removeNamePart() works on a given list instead, and checks rights and counts the affected names
 * before it asks and runs.
 */
#include "admin/MassRenameUnit.h"

#include "database/HistoryUnit.h"
#include "database/ItemListUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"

#include <algorithm>
#include <unordered_set>

namespace clavora {

namespace MassRenameUnit {

// Splits at the first blank only, so "Anna Maria Berg" becomes "Maria Berg, Anna".
std::optional<QString> personLastFirst(const QString& name) {
    const qsizetype blank = name.indexOf(u' ');
    // indexOf gives -1 without a blank and 0 for a leading one, and both keep the name. The comma
    // test makes a second run harmless: "Berg, Anna" would otherwise turn into "Anna, Berg,".
    if (blank < 1 || name.contains(u',')) return std::nullopt;
    const QString last = name.mid(blank + 1).trimmed();
    // "Anna " would become ", Anna".
    if (last.isEmpty()) return std::nullopt;
    return last + QStringLiteral(", ") + name.left(blank);
}

std::optional<QString> cylinderName(const QString& number, const QString& length) {
    const QString n = number.trimmed();
    if (n.isEmpty()) return std::nullopt;
    if (length.isEmpty()) return n;
    return n + QStringLiteral("  ") + length;
}

// The number decides whether there is a new name at all; an empty current name is no obstacle.
std::optional<QString> keyName(TKeyNaming rule, const QString& number, const QString& name) {
    const QString n = number.trimmed();
    if (n.isEmpty()) return std::nullopt;
    switch (rule) {
    case TKeyNaming::NumberThenName:
        // The outer trim matters when the name is empty: number "12" gives "12 " before it and
        // "12" after it.
        return (n + u' ' + name).trimmed();
    case TKeyNaming::NameThenNumber:
        return (name + u' ' + n).trimmed();
    case TKeyNaming::Number:
        break;
    }
    return n;
}

std::optional<QString> nameCutAtWord(const QString& name, const QString& word) {
    if (word.isEmpty()) return std::nullopt;
    // The match may lie inside a longer word: cutting "Hall door" at "or" leaves "Hall do".
    const qsizetype at = name.indexOf(word, 0, Qt::CaseSensitive);
    if (at < 0) return std::nullopt;
    const QString cut = name.left(at).trimmed();
    if (cut.isEmpty()) return std::nullopt;
    return cut;
}

} // namespace MassRenameUnit

namespace {

QString translated(const QString& german) {
    return TranslateText(german, kLangGerman).Text;
}

// Sets the new name when it differs, with its journal line; true when the name changed.
bool rename(TMiniDB& db, int64_t id, const std::optional<QString>& newName) {
    if (!newName) return false;
    // Read before the write, because the journal line needs both names and the field holds only
    // the new one afterwards.
    const QString old = db.getItemFieldW(id, "n");
    if (*newName == old) return false;
    // A refused write ends here, so the journal gets no line for a name that was not stored.
    if (!db.setItemFieldW(id, "n", *newName)) return false;
    logHistoryRename(db.classOfItem(id), id, old.toUtf8(), newName->toUtf8());
    return true;
}

// Copies the IDs into a vector of its own and sorts them, so a run goes through the records in
// ascending ID order.
std::vector<int64_t> activeOfClass(TMiniDB& db, int cls) {
    TItemList list;
    db.fillActiveItemsOfClass(cls, list);
    std::vector<int64_t> ids(list.begin(), list.end());
    std::sort(ids.begin(), ids.end());
    return ids;
}

// One editing right covers the whole run, since all its records are of the same class. The words
// end up in the question put to the user.
TToolPlan classPlan(int cls, const QString& words) {
    TToolPlan plan;
    plan.rights = {editRightOfClass(cls)};
    plan.confirmText = UnitCV100::GetTextFmt(126, words);
    return plan;
}

// Renames every active record of the class by the rule (id → new name or nothing).
template <typename Rule>
TToolResult renameClass(int cls, const QString& words, const TToolHooks& hooks, Rule rule) {
    return runTool(hooks, classPlan(cls, words), [&](TToolContext& ctx, TToolResult& r) {
        TMiniDB& db = ctx.db();
        // Collected inside the callback and from the context's database, so the list belongs to
        // the run itself and not to the time before the question.
        const std::vector<int64_t> ids = activeOfClass(db, cls);
        ctx.setTotal(static_cast<int32_t>(ids.size()));
        int32_t index = 0;
        for (const int64_t id : ids) {
            // Asked before each record. When step() returns false the loop ends, and the count
            // keeps the records handled so far.
            if (!ctx.step(index++)) break;
            if (rule(db, id)) ++r.count;
        }
    });
}

} // namespace

using namespace MassRenameUnit;

TToolResult renamePersonsLastFirst(const TToolHooks& hooks) {
    return renameClass(rcPerson, sharedWords().personWord.Text, hooks, [](TMiniDB& db, int64_t id) {
        return rename(db, id, personLastFirst(db.getItemFieldW(id, "n")));
    });
}

TToolResult renameCylindersByNumber(const TToolHooks& hooks) {
    return renameClass(rcCylinder, wordCylinders().Text, hooks, [](TMiniDB& db, int64_t id) {
        const std::optional<QString> name = cylinderName(db.getItemFieldW(id, "k603"), db.getItemFieldW(id, "len"));
        if (!name) return false;
        // Looked up only after a name could be built, so a cylinder without a number keeps its
        // second name.
        const bool hadSecond = !db.getItemField(id, "n2").isEmpty();
        if (hadSecond) (void)db.deleteItemField(id, "n2");
        // rename() stands first because || would skip it if hadSecond were already true. A
        // cylinder that only loses its second name therefore counts as changed too.
        return rename(db, id, name) || hadSecond;
    });
}

TToolResult renameKeysByNumber(TKeyNaming rule, const TToolHooks& hooks) {
    return renameClass(rcKey, wordKeys().Text, hooks, [rule](TMiniDB& db, int64_t id) {
        return rename(db, id, keyName(rule, db.getItemFieldW(id, "k603"), db.getItemFieldW(id, "n")));
    });
}

// Works in two passes over the same IDs: the first only counts, for the question, and the second
// renames inside runTool() and tests each record again.
TToolResult removeNamePart(const std::vector<int64_t>& records, const QString& word, const TToolHooks& hooks) {
    if (word.isEmpty() || records.empty()) return {};
    TMiniDB& db = mainDB();
    std::vector<int64_t> ids;
    std::unordered_set<int64_t> seen;
    // insert().second is true only for the first occurrence, so 5, 3, 5 becomes 5, 3 and the order
    // of the page is kept.
    for (const int64_t id : records)
        if (seen.insert(id).second) ids.push_back(id);
    // Whoever runs it needs the editing right of every class listed.
    TToolPlan plan;
    plan.records = ids;
    for (const int64_t id : ids) {
        const TUserAuthIndex right = editRightOfClass(db.classOfItem(id));
        if (std::find(plan.rights.begin(), plan.rights.end(), right) == plan.rights.end())
            plan.rights.push_back(right);
    }
    // Tested before the counting, so that a user without the rights gets the Denied status instead
    // of a message or question about the names.
    if (isToolDenied(plan)) {
        TToolResult denied;
        denied.status = TToolStatus::Denied;
        return denied;
    }
    // The names it would change: none is told, and the user is asked for the others.
    const auto changes = [&word](TMiniDB& d, int64_t id) {
        return d.isItemActive(id) && nameCutAtWord(d.getItemFieldW(id, "n"), word).has_value();
    };
    // Counting the names that can be cut is enough: a cut removes at least the word itself, so the
    // result differs from the old name.
    const auto changing = std::count_if(ids.begin(), ids.end(), [&](int64_t id) { return changes(db, id); });
    if (changing == 0) {
        MsgInfo(translated(
                    QStringLiteral("Kein Name der aktuellen Ansicht l\u00E4sst sich ab \"%1\" k\u00FCrzen."))
                    .arg(word));
        return {};
    }
    // Both values go in with a single arg() call, so a "%1" typed as the search word stays plain
    // text.
    plan.confirmText = translated(QStringLiteral("%1 Namen der aktuellen Ansicht ab \"%2\" k\u00FCrzen?"))
                           .arg(QString::number(changing), word);
    const TToolResult result = runTool(hooks, plan, [&](TToolContext& ctx, TToolResult& r) {
        TMiniDB& d = ctx.db();
        // The total is the full list and not the number of changing names, because step() is
        // called for every record, skipped ones included.
        ctx.setTotal(static_cast<int32_t>(ids.size()));
        int32_t index = 0;
        for (const int64_t id : ids) {
            if (!ctx.step(index++)) break;
            // A record deleted elsewhere since the page was filled is left alone.
            if (!d.isItemActive(id)) continue;
            if (rename(d, id, nameCutAtWord(d.getItemFieldW(id, "n"), word))) ++r.count;
        }
    });
    // The number comes from the run and can be lower than the one in the question, for instance
    // when a record was deleted in between.
    if (result.ran()) MsgInfo(translated(QStringLiteral("%1 Namen wurden gek\u00FCrzt.")).arg(result.count));
    return result;
}

} // namespace clavora
