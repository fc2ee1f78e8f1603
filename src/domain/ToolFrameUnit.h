#pragma once
// The frame every database tool of the special functions runs in: the rights check, the
// confirmation, the input guard, the database file lock, the whole database reserved for this
// workstation, the reload, one update bracket (its end is the single save of the run), the
// journal held until the end, the wait panel with progress and cancel, the refresh of the pages
// and the result message.
//
// The tools are database tools but live in the domain layer: they need the user's rights, the
// key-system and relation services and the booking of key returns, none of which the database
// layer knows. The frame holds no widget: the shell plugs its wait panel, its input guard, its
// refresh and its page switch in through TToolHooks; tests leave them empty or record them.
#include "domain/UserAuthUnit.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

namespace clavora {

class TMiniDB;

// The wait panel of a run: shown at the start, moved on while the run works, asked whether the
// user pressed its cancel button.
class TToolProgress {
public:
    virtual ~TToolProgress() = default;
    virtual void begin(int32_t total) = 0;
    // Sets the position and lets pending window messages run.
    virtual void setPosition(int32_t position) = 0;
    virtual bool cancelRequested() = 0;
    virtual void end() = 0;
};

// What the shell plugs in; every member may stay empty.
struct TToolHooks {
    // True when a record card is still in edit mode (the card was shown and the user warned).
    std::function<bool()> inputActive;
    TToolProgress* progress = nullptr;
    // Every page refreshed after the run.
    std::function<void()> refreshAllPages;
    // The main window switched to a page (the page numbers of the main window).
    std::function<void(int page)> showPage;
};

enum class TToolStatus {
    Done,
    Denied,       // the user lacks a right (the refusal was shown)
    NotConfirmed, // the confirmation was not given
    InputActive,  // a card is in edit mode (shown by the guard)
    Blocked,      // the file lock was refused or another workstation works (shown)
    Cancelled,    // the user stopped the run; what was done so far is saved (unless the plan keeps nothing)
    SaveFailed    // the work could not be saved (shown by the database)
};

struct TToolResult {
    TToolStatus status = TToolStatus::Done;
    // The records the tool changed (deleted, made, converted, ...) with success.
    int32_t count = 0;
    // A second count of tools that report two.
    int32_t count2 = 0;
    // The display names of the records the tool could not change.
    QStringList failures;
    // True when the work ran (finished or cancelled) and was saved.
    bool ran() const { return status == TToolStatus::Done || status == TToolStatus::Cancelled; }
};

// What the running tool works with.
class TToolContext {
public:
    TToolContext(TMiniDB& db, TToolProgress* progress, int32_t every)
        : m_db(db), m_progress(progress), m_every(every) {}
    TMiniDB& db() const { return m_db; }
    // Before record index i: every m_every-th index sets the progress and lets messages run.
    // False when the user asked to stop.
    bool step(int32_t index);
    void setTotal(int32_t total);
    bool wasCancelled() const { return m_cancelled; }

private:
    TMiniDB& m_db;
    TToolProgress* m_progress;
    int32_t m_every;
    bool m_cancelled = false;
};

struct TToolPlan {
    // The rights the run needs besides the right to edit key systems, which every tool needs
    // unless it writes no record of the key systems (systemsRight false).
    // A right limited to the user's key cabinets is asked for each of the records below; a run
    // that lists none may write records of every cabinet and is refused such a user.
    std::vector<TUserAuthIndex> rights;
    bool systemsRight = true;
    // The records the run writes, when known before it starts.
    std::vector<int64_t> records;
    // Asked with Yes/Cancel before anything else is done; none when empty.
    QString confirmText;
    bool inputGuard = true;
    // Progress and message pumping before every n-th record.
    int32_t progressEvery = 8;
    // No refusal or blocking message is shown (a clean-up called by another operation).
    bool silent = false;
    // A run the user stopped keeps nothing: its changes are thrown away instead of saved.
    bool cancelKeepsNothing = false;
};

// A plan needing the one right and no input guard (tools that touch no record a card may hold).
TToolPlan unguardedPlan(TUserAuthIndex right);
// The editing rights of the classes whose records a run writes, each once (a link is written
// into both records it joins: a run that links keys to doors writes both). The key-systems
// right is the frame's own (TToolPlan::systemsRight) and is left out.
std::vector<TUserAuthIndex> rightsOfClasses(std::initializer_list<int> classes);
// unguardedPlan with the rights of the classes the run writes.
TToolPlan unguardedPlanWriting(std::initializer_list<int> classes);

// Whether the user lacks a right the plan's run would ask (the refusal is shown unless the plan
// is silent): asked before questions that lead up to a run.
[[nodiscard]] bool isToolDenied(const TToolPlan& plan);

// Runs work under the frame; work sets the counts and failures of the result. The returned
// status says how far the frame got; the result message is the caller's (showToolResult).
TToolResult runTool(const TToolHooks& hooks, const TToolPlan& plan,
                    const std::function<void(TToolContext&, TToolResult&)>& work);

// The right that guards changes of records of the class (UserCan_Last_AllesVerboten for a class
// no editing right covers).
TUserAuthIndex editRightOfClass(int cls);

// The information after a run: the text, and when records could not be changed, the list of
// their names (at most 20, then "...").
void showToolResult(const QString& text, const QStringList& failures);
// After a run that ran: the special-functions text number (its argument the count) with the
// failures. Nothing for a run that did not run (its refusal was shown).
void showToolCount(const TToolResult& result, int textNumber);
// The message after records were made: "%1 new records have been created.", in the singular
// for one record.
QString newRecordsText(int64_t made);
// After a run that ran: the main window switches to the page.
void showToolPage(const TToolHooks& hooks, const TToolResult& result, int page);

} // namespace clavora
