#include "domain/ToolFrameUnit.h"

#include "database/AccessProtectUnit.h"
#include "database/AccessRefusalUnit.h"
#include "database/HistoryUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/MassDeleteUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/LngUnit.h"
#include "foundation/LogFilesUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/MemoryAdvice.h"
#include "platform/Presenter.h"

#include <algorithm>

namespace clavora {
namespace {

// The wait panel ends with the run however the run ends.
class TProgressScope {
public:
    explicit TProgressScope(TToolProgress* p) : m_p(p) {
        if (m_p) m_p->begin(0);
    }
    ~TProgressScope() {
        if (m_p) m_p->end();
    }
    TProgressScope(const TProgressScope&) = delete;
    TProgressScope& operator=(const TProgressScope&) = delete;

private:
    TToolProgress* m_p;
};

constexpr int kMaxFailuresListed = 20;

// A right limited to the user's cabinets is asked for each listed record it guards.
bool deniedForRun(TUserAuthIndex right, const TToolPlan& plan) {
    const TUserAuth& auth = userAuth();
    if (plan.records.empty()) return auth.isDeniedForEveryRecord(right, plan.silent);
    if (auth.isDeniedFor(right, 0, plan.silent)) return true;
    TMiniDB& db = mainDB();
    return std::any_of(plan.records.begin(), plan.records.end(), [&](int64_t id) {
        return editRightOfClass(db.getItemClass(id)) == right && auth.isDeniedFor(right, id, plan.silent);
    });
}

} // namespace

bool TToolContext::step(int32_t index) {
    if (m_cancelled) return false;
    if (m_progress && m_every > 0 && index % m_every == 0) {
        m_progress->setPosition(index);
        if (m_progress->cancelRequested()) m_cancelled = true;
    }
    return !m_cancelled;
}

void TToolContext::setTotal(int32_t total) {
    if (m_progress) m_progress->begin(total);
}

TUserAuthIndex editRightOfClass(int cls) {
    switch (cls) {
    case rcPerson:
        return UserCanEditPersons;
    case rcKey:
    case rcKeyBunch:
        return UserCanEditKeys;
    case rcDoor:
        return UserCanEditDoors;
    // Buildings with their floors, and key cabinets, are edited with the right of their cards.
    case rcBuilding:
    case rcFloor:
    case rcKeyCabinet:
    case rcCylinder:
    case rcGroup:
    case rcKeySystem:
        return UserCanEditSystems;
    case rcUser:
        return UserCanEditUsers;
    default:
        return UserCan_Last_AllesVerboten;
    }
}

TToolPlan unguardedPlan(TUserAuthIndex right) {
    TToolPlan plan;
    plan.rights = {right};
    plan.inputGuard = false;
    return plan;
}

std::vector<TUserAuthIndex> rightsOfClasses(std::initializer_list<int> classes) {
    std::vector<TUserAuthIndex> rights;
    for (const int cls : classes) {
        const TUserAuthIndex right = editRightOfClass(cls);
        if (right != UserCanEditSystems && std::find(rights.begin(), rights.end(), right) == rights.end())
            rights.push_back(right);
    }
    return rights;
}

TToolPlan unguardedPlanWriting(std::initializer_list<int> classes) {
    TToolPlan plan;
    plan.rights = rightsOfClasses(classes);
    plan.inputGuard = false;
    return plan;
}

bool isToolDenied(const TToolPlan& plan) {
    // A tool changes many records at once: only who may change key systems (unless the plan
    // touches none) and holds the plan's rights may run it.
    if (plan.systemsRight && userAuth().isDeniedFor(UserCanEditSystems, 0, plan.silent)) return true;
    return std::any_of(plan.rights.begin(), plan.rights.end(),
                       [&](TUserAuthIndex right) { return deniedForRun(right, plan); });
}

TToolResult runTool(const TToolHooks& hooks, const TToolPlan& plan,
                    const std::function<void(TToolContext&, TToolResult&)>& work) {
    TToolResult result;
    if (isToolDenied(plan)) {
        result.status = TToolStatus::Denied;
        return result;
    }
    if (!plan.confirmText.isEmpty() && !plan.silent && AskYesCancel(plan.confirmText) != platform::mrYes) {
        result.status = TToolStatus::NotConfirmed;
        return result;
    }
    if (plan.inputGuard && !plan.silent && hooks.inputActive && hooks.inputActive()) {
        result.status = TToolStatus::InputActive;
        return result;
    }

    TMiniDB& db = mainDB();
    // A refusal is shown once the wait panel is gone and the file lock given back: the message
    // does not stand over a panel that says the run goes on, and nobody waits for the answer.
    enum class TRefusal { None, FileLocked, LockFileFailed, Reserved };
    TRefusal refusal = TRefusal::None;
    QByteArray blockingStation;
    {
        TProgressScope progressScope(hooks.progress);
        // A refused lock is told below, once, as the tool's refusal once the wait panel is gone:
        // another workstation's hold as the blocked file, a lock file that cannot be taken as
        // such; a silent run tells nothing.
        TAccessTicket ticket(db.accessProtection(), nullptr, TLockRefusal::CallerShows);
        if (!ticket) {
            refusal = accessRefusedAsBusy(db.accessProtection()) ? TRefusal::FileLocked : TRefusal::LockFileFailed;
        } else if (TItemReservation all = db.reserveAll(); !all) {
            // Nobody else edits while the tool works: the whole database is reserved.
            refusal = TRefusal::Reserved;
            blockingStation = all.blockingStation();
        } else {
            db.reloadDB();
            // The journal's lines of a run are written once, after the save of its changes.
            THistoryLineQueue journal;
            TUpdateBracket bracket(db);
            TToolContext context(db, hooks.progress, plan.progressEvery);
            work(context, result);
            if (context.wasCancelled()) result.status = TToolStatus::Cancelled;
            db.releaseCurrentItem();
            // The commit saves; a failed save (shown) throws the run's changes and lines away.
            if (context.wasCancelled() && plan.cancelKeepsNothing) {
                bracket.rollback();
                journal.drop();
            } else if (bracket.commit())
                journal.keep();
            else
                result.status = TToolStatus::SaveFailed;
        }
    }
    // A run over thousands of records freed as much as it took: the system gets it back.
    platform::returnFreedMemory();
    if (refusal != TRefusal::None) {
        if (!plan.silent) {
            if (refusal == TRefusal::FileLocked)
                tellUntoldAccessRefusal();
            else if (refusal == TRefusal::LockFileFailed)
                MsgError(AccessProtectUnit::GetText(2) + QLatin1Char('\r') + db.accessProtection()->fileName());
            else
                showNoExclusiveAccess(blockingStation);
        }
        result.status = TToolStatus::Blocked;
        return result;
    }
    if (hooks.refreshAllPages) hooks.refreshAllPages();
    return result;
}

void showToolResult(const QString& text, const QStringList& failures) {
    QString message = text;
    if (!failures.isEmpty()) {
        message += u'\r' + MassDeleteUnit::specialDeleteText(23);
        for (int i = 0; i < failures.size() && i < kMaxFailuresListed; ++i) message += u'\r' + failures[i];
        if (failures.size() > kMaxFailuresListed) message += QStringLiteral("\r...");
    }
    MsgInfo(message);
}

void showToolCount(const TToolResult& result, int textNumber) {
    if (result.ran())
        showToolResult(MassDeleteUnit::specialDeleteTextFmt(textNumber, QString::number(result.count)),
                       result.failures);
}

QString newRecordsText(int64_t made) {
    if (made == 1) return TranslateText(QStringLiteral("Es wurde 1 neuer Datensatz angelegt."), kLangGerman).Text;
    return GetLngTextFmtInt(28, made);
}

void showToolPage(const TToolHooks& hooks, const TToolResult& result, int page) {
    if (result.ran() && hooks.showPage) hooks.showPage(page);
}

} // namespace clavora
