#pragma once
// The one wait of a list print, from reading its records to its file's end: one panel whose bar
// crosses the steps in turn (the table made from the records, the columns fitted to the page,
// the page built, the pages laid out and painted or the converter's job, the file finished) and
// whose button cancels at every look. The steps tell their progress through listPrintStep; it
// costs a comparison between two looks, so that a loop may call it for every row. Without a
// run under way the steps answer "go on" and show nothing.
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

namespace clavora {

class TWaitPanel;

enum class TListPrintPhase : uint8_t { Table, Fit, Page, Render, Finish };

// Stands in for the panel (tests, benchmarks): told the step and the share of the whole print
// (0..100, -1 while a step tells no share, as the converter); false cancels. Empty: the panel.
using TListPrintSink = std::function<bool(TListPrintPhase phase, int32_t percent)>;
void setListPrintSink(TListPrintSink sink);

// A list print under way: shows the panel (over the main window) as it is made and removes it
// as it ends. Runs do not nest: an inner one leaves the outer one in charge.
class [[nodiscard]] TListPrintRun {
public:
    explicit TListPrintRun(bool exporting);
    ~TListPrintRun();
    TListPrintRun(const TListPrintRun&) = delete;
    TListPrintRun& operator=(const TListPrintRun&) = delete;

    // The user cancelled at one of the looks.
    bool cancelled() const;
    // The share of the whole print shown, in thousandths.
    int32_t shown() const { return m_shown; }
    TWaitPanel* panel() const;

private:
    friend bool listPrintStep(TListPrintPhase phase, int64_t done, int64_t total);
    bool step(TListPrintPhase phase, int64_t done, int64_t total);
    bool look(TListPrintPhase phase, int32_t percent);

    bool m_exporting = false;
    bool m_finishTold = false;
    bool m_inCharge = false;
    bool m_started = false;
    bool m_cancelled = false;
    TListPrintPhase m_phase = TListPrintPhase::Table;
    int32_t m_shown = 0;
    QPointer<TWaitPanel> m_panel;
};

// done of total in the step (a step that went on leaves the earlier ones behind; an earlier step
// told later moves nothing); done < 0 is a look with no share. False once the user cancelled:
// the work stops and its caller asks listPrintCancelled. True without a run.
[[nodiscard]] bool listPrintStep(TListPrintPhase phase, int64_t done, int64_t total);
bool listPrintRunning();
bool listPrintCancelled();

// What a cancelled list print says: nothing was written.
QString listPrintCancelledText();

} // namespace clavora
