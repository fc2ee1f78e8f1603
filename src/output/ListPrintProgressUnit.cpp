/*
 * Carries progress from the working loops of a list print to a wait panel, or to a sink set in its
 * place. A TListPrintRun enters itself in the shared state for its lifetime, and listPrintStep
 * finds it there, so that the loops need no reference to it. A step turns a phase and done of
 * total into thousandths of the whole print; look shows the result and asks whether to go on. A
 * cancel is kept for the rest of the run and answers the steps after it with false.
 */
#include "output/ListPrintProgressUnit.h"

#include "domain/UnitCV100Globals.h"
#include "foundation/LngUnit.h"
#include "platform/GlobalResets.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitCV100Win.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/WaitPanelUnit.h"

#include <algorithm>
#include <array>

namespace clavora {

namespace {

struct TState {
    TListPrintSink sink;
    // Not owned: the run in charge enters itself here and clears the pointer in its destructor.
    TListPrintRun* run = nullptr;
};

TState& state() {
    static TState s;
    return s;
}

// Drops the sink alone; a living run keeps its entry.
const platform::GlobalResetRegistrar kReset("ListPrintProgressUnit", [] { state().sink = {}; });

// Each step's part of the bar, in thousandths: reading the records and painting the pages take
// the most on a long list.
struct TShare {
    int32_t from;
    int32_t to;
};
// Indexed by the phase's number, so the rows follow the order of TListPrintPhase. Render at 30 of
// 100 gives 450 + 500 * 30 / 100 = 600.
constexpr std::array<TShare, 5> kShares{{{0, 250}, {250, 350}, {350, 450}, {450, 950}, {950, 1000}}};

TShare shareOf(TListPrintPhase phase) {
    return kShares[static_cast<size_t>(phase)];
}

QString translated(const QString& german) {
    return TranslateText(GlobalLngEnv(), german, kLangGerman).Text;
}

QString phaseMessage(TListPrintPhase phase, bool exporting) {
    if (phase == TListPrintPhase::Finish) return translated(QStringLiteral("PDF wird fertiggestellt ..."));
    return UnitCV100::GetText(exporting ? 154 : 7);
}

} // namespace

void setListPrintSink(TListPrintSink sink) {
    state().sink = std::move(sink);
}

TListPrintRun::TListPrintRun(bool exporting) : m_exporting(exporting) {
    // An inner run makes no panel and stays out of charge; steps told while it lives count for the
    // outer run.
    if (state().run) return;
    state().run = this;
    m_inCharge = true;
    if (state().sink) return;
    TShellServices* services = shellServices();
    if (QWidget* main = services ? services->host().mainWidget() : nullptr) {
        m_panel = showWaitPanel(main, phaseMessage(TListPrintPhase::Table, exporting),
                                translated(QStringLiteral("Abbrechen")));
        m_panel->setMax(1000);
        processMessagesCounted();
    }
}

TListPrintRun::~TListPrintRun() {
    if (!m_inCharge) return;
    delete m_panel.data();
    state().run = nullptr;
}

bool TListPrintRun::cancelled() const {
    return m_cancelled;
}

TWaitPanel* TListPrintRun::panel() const {
    return m_panel.data();
}

bool TListPrintRun::step(TListPrintPhase phase, int64_t done, int64_t total) {
    if (m_cancelled) return false;
    // A step told after a later one has begun (the engine's last word) is a look at the later.
    if (m_started && phase < m_phase) {
        phase = m_phase;
        done = -1;
    }
    const bool entered = !m_started || phase != m_phase;
    m_started = true;
    m_phase = phase;
    if (done < 0) return look(phase, -1);
    const TShare share = shareOf(phase);
    // An empty list (total 0) counts as one, which avoids a division by zero.
    const int64_t whole = std::max<int64_t>(total, 1);
    const int32_t at = share.from + static_cast<int32_t>((share.to - share.from) *
                                                         std::clamp<int64_t>(done, 0, whole) / whole);
    // Between two thousandths there is nothing new to show: the loop goes on at once.
    if (!entered && at <= m_shown) return true;
    m_shown = std::max(m_shown, at);
    return look(phase, m_shown / 10);
}

bool TListPrintRun::look(TListPrintPhase phase, int32_t percent) {
    bool goOn = true;
    if (const TListPrintSink& sink = state().sink) {
        goOn = sink(phase, percent);
    } else if (TWaitPanel* panel = m_panel.data()) {
        // The panel says when the file is being finished.
        if (phase == TListPrintPhase::Finish && !m_finishTold) {
            m_finishTold = true;
            panel->setMessage(phaseMessage(phase, m_exporting));
        }
        panel->setPosition(m_shown);
        processMessagesCounted();
        // Asked through m_panel again, as the panel may have gone while messages were handled; a
        // panel that is gone does not cancel.
        goOn = !(m_panel && m_panel->cancelled());
    }
    if (!goOn) m_cancelled = true;
    return goOn;
}

bool listPrintStep(TListPrintPhase phase, int64_t done, int64_t total) {
    TListPrintRun* run = state().run;
    return !run || run->step(phase, done, total);
}

bool listPrintRunning() {
    return state().run != nullptr;
}

bool listPrintCancelled() {
    const TListPrintRun* run = state().run;
    return run && run->cancelled();
}

QString listPrintCancelledText() {
    return translated(QStringLiteral("Die Ausgabe wurde abgebrochen: es wurde keine Datei geschrieben."));
}

} // namespace clavora
