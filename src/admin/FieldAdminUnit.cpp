#include "admin/FieldAdminUnit.h"

#include "database/ItemListUnit.h"
#include "database/MiniDBUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"

#include <memory>

namespace clavora {

namespace FieldAdminUnit {

QByteArray fieldKey(const QString& text) {
    return text.trimmed().left(kMaxFieldKeyLength).toUtf8();
}

bool hasNeededFields(const TFieldAdminRequest& r) {
    const bool readsSource = r.op == TFieldOp::Copy || r.op == TFieldOp::Move;
    const bool removesSource = r.op == TFieldOp::Remove || r.op == TFieldOp::Move;
    const bool writesDestination = r.op != TFieldOp::Remove;
    if ((readsSource || removesSource) && fieldKey(r.source).isEmpty()) return false;
    if (writesDestination && fieldKey(r.destination).isEmpty()) return false;
    if (r.condition != TFieldCondition::None && fieldKey(r.conditionField).isEmpty()) return false;
    return true;
}

bool movesOntoItself(const TFieldAdminRequest& r) {
    // Field keys are found without regard to ASCII case.
    return r.op == TFieldOp::Move && fieldKey(r.source).toLower() == fieldKey(r.destination).toLower();
}

std::vector<TUserAuthIndex> neededRights(const TFieldAdminRequest& r) {
    // The right to edit key systems, which every tool asks, is enough; on users the users right
    // as well: who changes their rights or password fields through a raw field edit must hold it.
    if (r.cls == rcUser) return {UserCanEditUsers};
    return {};
}

} // namespace FieldAdminUnit

using namespace FieldAdminUnit;

TToolResult runFieldAdmin(const TFieldAdminRequest& request, const TToolHooks& hooks) {
    if (!hasNeededFields(request)) {
        MsgError(TranslateText(QStringLiteral("Please enter a field"), kLangEnglish).Text);
        TToolResult refused;
        refused.status = TToolStatus::Denied;
        return refused;
    }
    if (movesOntoItself(request)) {
        // Written and then removed, every value would be gone.
        MsgError(TranslateText(QStringLiteral("Source and destination are the same field"), kLangEnglish).Text);
        TToolResult refused;
        refused.status = TToolStatus::Denied;
        return refused;
    }
    const bool readsSource = request.op == TFieldOp::Copy || request.op == TFieldOp::Move;
    const bool removesSource = request.op == TFieldOp::Remove || request.op == TFieldOp::Move;
    const bool writesDestination = request.op != TFieldOp::Remove;
    const QByteArray source = fieldKey(request.source);
    const QByteArray destination = fieldKey(request.destination);
    const QByteArray conditionField = fieldKey(request.conditionField);
    const QByteArray conditionValue = request.conditionValue.toUtf8();
    const QByteArray assigned = request.value.toUtf8();

    TToolPlan plan;
    plan.rights = neededRights(request);
    plan.progressEvery = 128;
    return runTool(hooks, plan, [&](TToolContext& ctx, TToolResult& r) {
        TMiniDB& db = ctx.db();
        // Deleted records of the class too: the tool repairs what the cards do not show.
        const std::unique_ptr<TItemList> items = db.newItemListOfClass(request.cls);
        if (!items) return;
        ctx.setTotal(items->count());
        int32_t index = 0;
        for (const int64_t id : *items) {
            if (!ctx.step(index++)) break;
            if (request.condition != TFieldCondition::None) {
                const bool equal = db.getItemField(id, conditionField) == conditionValue;
                if (equal != (request.condition == TFieldCondition::Equal)) continue;
            }
            QByteArray value = assigned;
            if (readsSource) value = db.getItemField(id, source);
            if (writesDestination) (void)db.setItemField(id, destination, value);
            if (removesSource) (void)db.deleteItemField(id, source);
            ++r.count;
        }
    });
}

} // namespace clavora
