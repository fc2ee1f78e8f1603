#pragma once
// The demo tour: fourteen steps through the main window, each on a page, perhaps with a yellow
// frame around one area, and a yellow panel of text with "Weiter" and "Tour beenden". The texts
// are phrases 1..14 of the tour's own language file "System/Languages/DemoTour.lng"; the
// geometry and the step table are plain functions, the panel and bars thin widgets.
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QWidget;
class QFrame;

namespace clavora {

class TLngEnvironment;

inline constexpr int kDemoTourSteps = 14;
inline constexpr int kTourPanelWidth = 700;
inline constexpr int kTourBarThickness = 12;
// A bar pressed against the window's edge keeps at least this much of itself over the area.
inline constexpr int kTourEdgeBarThickness = 4;
inline constexpr int kTourButtonWidth = 120;
inline constexpr int kTourButtonHeight = 34;

// Panel placement in the main window: upper half, centre, lower half.
enum TTourPlacement : int { tpUpper = 0, tpCentre = 1, tpLower = 2 };

struct TTourStep {
    int page = -1; // the page shown (-1: none)
    // Object names of the area pointed at on that page: the first found of each list; the area
    // runs from target1's top left to target2's bottom right when target2 is given.
    QStringList target1;
    QStringList target2;
    int placement = tpLower;
    bool selectFirst = false;  // select the page's first record when none is shown
    bool fillDemo = false;     // fill an empty database with demo data first
    bool showAllDoors = false; // tick the persons page's "all doors" box for the step
    bool last = false;         // the closing step: tour ended, text shown, "Weiter" disabled
};
// Steps 0..13; step n shows phrase n + 1.
const std::vector<TTourStep>& demoTourSteps();

// Panel height for a text of lineCount lines (at least minLines): 60 + 24 per line plus the
// button height, zoomed by the factor.
int tourPanelHeight(int lineCount, int minLines, int buttonHeight, double zoom);
// The panel's place in the main window: client size, top of the page control, panel size.
QRect tourPanelRect(const QSize& client, int pageTop, int placement, const QSize& panel);
// The four bars (top, left, right, bottom) around the area, kept inside the room (the main
// window): a side with no room outside the area gets a thinner bar over the area's border.
std::array<QRect, 4> tourFrameBars(const QRect& area,
                                   const QRect& room = QRect(-100000, -100000, 200000, 200000));

// The tour texts: loaded once per run from the program folder; the error shown when missing.
TLngEnvironment* demoTourTexts();
// Phrase n of the tour texts in the program's language ("#13#" as line breaks); '' when none.
QString demoTourText(int n);
// Forgets the loaded texts (tests).
void resetDemoTourTexts();

class TDemoTour {
public:
    explicit TDemoTour(QWidget* mainWindow);
    ~TDemoTour();
    TDemoTour(const TDemoTour&) = delete;
    TDemoTour& operator=(const TDemoTour&) = delete;

    // From step 0.
    void start();
    // Runs the step Step and moves on.
    void runStep();
    // Hides panel and bars and puts the persons page's box back.
    void end();
    // The new language: the current step again.
    void languageChanged();
    void relayout();

    int step() const { return m_step; }
    // The main window the tour was made in is gone, and its panel and bars with it.
    bool windowGone() const { return m_hadWindow && !m_main; }
    bool panelShown() const;
    bool framed() const;
    QRect panelGeometry() const;
    QRect framedArea() const;
    QStringList textLines() const;

    QFrame* Panel = nullptr;
    QPushButton* NextBtn = nullptr;
    QPushButton* EndBtn = nullptr;
    std::array<QFrame*, 4> FrameBars{};

private:
    void showText(int placement, const QString& text, int minLines);
    void pointAt(QWidget* target1, QWidget* target2);
    void hideHighlight();
    void showStateMessage();

    QPointer<QWidget> m_main;
    bool m_hadWindow = false;
    std::vector<QLabel*> m_labels;
    int m_step = 0;
    int m_placement = tpLower;
    bool m_stateShown = false;
    QPointer<QWidget> m_target1;
    QRect m_framedArea;
    QPointer<QWidget> m_target2;
    std::optional<bool> m_showAllDoorsBefore;
    std::unique_ptr<QObject> m_resizeWatch;
};

// The one tour of the run (made on first use on the main window); null before.
TDemoTour* demoTour();
void ensureDemoTour(QWidget* mainWindow);
void startDemoTour();
void endDemoTour();
void demoTourLanguageChanged();
void relayoutDemoTour();
// Frees the tour (tests, the end of the main window).
void freeDemoTour();

} // namespace clavora
