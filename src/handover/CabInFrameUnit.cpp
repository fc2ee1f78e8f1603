// The cabinet lines of the keys card.
#include "handover/CabInFrameUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Stock.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitCV100WinServices.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

namespace clavora {

// The frame starts with one empty line in view mode. removeLines restores that state, so m_lines
// holds at least one line whenever a public method returns.
TCabInFrame::TCabInFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CabInFrame"));
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(4);
    m_grid->setVerticalSpacing(2);
    m_grid->setColumnStretch(0, 5);
    m_grid->setColumnStretch(1, 2);
    // The boxes of each line say what they hold.
    int column = 1;
    // Captions start at column 1 because the cabinet box in column 0 has none.
    for (const char* caption : {"Haken", "Anzahl", "max."}) {
        auto* head = new QLabel(QString::fromUtf8(caption), this);
        head->setObjectName(QStringLiteral("CabHeadLabel%1").arg(column));
        m_grid->addWidget(head, 0, column++);
    }
    PopupMenu1 = new QMenu(this);
    MoreLines1 = PopupMenu1->addAction(QStringLiteral("neue Zeile / weiterer Schrank"));
    connectCommand(MoreLines1, [this] { addEmptyLine(); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        MoreLines1->setEnabled(m_editing);
        PopupMenu1->popup(mapToGlobal(at));
    });
    // addLine builds its edits writable, and applyMode then locks or opens them according to
    // m_editing. Each caller of addLine in this class therefore runs applyMode after it.
    addLine({});
    applyMode();
}

TCabInFrame::~TCabInFrame() = default;

// Rebuilds the choices from the present cabinet list, with "-" standing for id 0. With cabinets 3
// and 5 in the list and 7 selected, the box offers "-", 3, 5 and, as its last entry, 7.
void TCabInFrame::fillCombo(QComboBox* box, int64_t selected) {
    const auto names = cabinetNameList(0);
    TChoiceList choices{{QStringLiteral("-"), 0}};
    // The "-" entry already stands for 0, so an empty selection never needs the additional entry
    // below.
    bool present = selected == 0;
    for (int i = 0; names && i < names->count(); ++i) {
        const int64_t id = itemIDFromObject(names->getObject(i));
        choices.append({names->getWide(i), id});
        present = present || id == selected;
    }
    // A deleted cabinet the key still names stays choosable.
    if (!present) choices.append({QString::fromUtf8(mainDB().getCachedName(selected)), selected});
    fillComboAndSelectObject(box, &choices, selected);
}

// Appends one line. The line count before the append serves as index for the object names, the
// "cabLine" property and the grid: the third line gets index 2 and grid row 3. These numbers stay
// equal to the position in m_lines because lines are only appended at the end or removed all
// together.
void TCabInFrame::addLine(const TCabinetLine& values) {
    const int row = static_cast<int>(m_lines.size());
    TLine l;
    l.cabinet = new QComboBox(this);
    l.cabinet->setObjectName(QStringLiteral("CabinetCombo%1").arg(row));
    l.hook = new QLineEdit(values.hook, this);
    l.hook->setObjectName(QStringLiteral("PosEd%1").arg(row));
    l.count = new QLineEdit(values.count, this);
    l.count->setObjectName(QStringLiteral("CntEd%1").arg(row));
    l.total = new QLineEdit(values.total, this);
    l.total->setObjectName(QStringLiteral("TotalEd%1").arg(row));
    for (QLineEdit* e : {l.count, l.total}) {
        e->setMaxLength(6);
        e->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16);
    }
    fillCombo(l.cabinet, values.cabinet);
    // Row 0 holds the captions.
    m_grid->addWidget(l.cabinet, row + 1, 0);
    m_grid->addWidget(l.hook, row + 1, 1);
    m_grid->addWidget(l.count, row + 1, 2);
    m_grid->addWidget(l.total, row + 1, 3);
    for (QWidget* w : {static_cast<QWidget*>(l.cabinet), static_cast<QWidget*>(l.hook),
                       static_cast<QWidget*>(l.count), static_cast<QWidget*>(l.total)}) {
        w->setProperty("cabLine", row);
        w->installEventFilter(this);
        // An edit would otherwise open its own standard menu. The position arrives in the box's
        // coordinates, so it is mapped through w and not through the frame.
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint& at) {
            MoreLines1->setEnabled(m_editing);
            PopupMenu1->popup(w->mapToGlobal(at));
        });
    }
    // Lines added to a frame on screen are shown at once, so that the size the card reads next
    // counts them.
    for (QWidget* w : {static_cast<QWidget*>(l.cabinet), static_cast<QWidget*>(l.hook),
                       static_cast<QWidget*>(l.count), static_cast<QWidget*>(l.total)})
        w->setVisible(true);
    // The line has to be in m_lines before the next two calls, as chainTabs reads it by index and
    // setTexts walks the stored lines.
    m_lines.push_back(l);
    chainTabs(row);
    setTexts();
}

// Also chains the lines that exist already, in ascending order, since each line continues from the
// total edit of the one before.
void TCabInFrame::setTabPredecessor(QWidget* before) {
    m_tabBefore = before;
    for (int i = 0; i < lineCount(); ++i) chainTabs(i);
}

void TCabInFrame::chainTabs(int index) {
    // A line made after the card's other controls would come last for Tab otherwise.
    const TLine& l = m_lines[size_t(index)];
    QWidget* before = index > 0 ? m_lines[size_t(index - 1)].total : m_tabBefore;
    if (!before) return;
    for (QWidget* w : {static_cast<QWidget*>(l.cabinet), static_cast<QWidget*>(l.hook),
                       static_cast<QWidget*>(l.count), static_cast<QWidget*>(l.total)}) {
        QWidget::setTabOrder(before, w);
        before = w;
    }
}

void TCabInFrame::announceLines() {
    // The card lays itself out from the size hints at once: the cached hints go first.
    m_grid->invalidate();
    updateGeometry();
    emit linesResized();
}

// Watches the boxes of all lines and swallows nothing: each event goes on to the base class. The
// focused line is recorded on FocusIn only, so it is still known to currentCabinet after the focus
// has moved to a control outside the lines.
bool TCabInFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        const QVariant line = watched->property("cabLine");
        if (line.isValid()) m_focusedLine = line.toInt();
    }
    // A blank, digit or letter typed into a line while the card browses: the user is told that
    // the card is not being edited.
    if (event->type() == QEvent::KeyPress && !m_editing) {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        // Keys without text, such as the arrows, and texts longer than one character become the
        // null character, which none of the ranges below accepts.
        const char16_t c = typed.size() == 1 ? typed.at(0).unicode() : u'\0';
        const bool editingKey =
            c == u' ' || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
        if (edit && edit->isReadOnly() && editingKey) {
            if (TShellServices* s = shellServices())
                s->showNotInEditModeMessage();
            else
                MsgInfo(UnitCV100Win::GetText(1));
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Announces even when the count was one before and is one again, unlike showKey, which compares
// the counts first.
void TCabInFrame::clearLines() {
    removeLines();
    announceLines();
}

void TCabInFrame::removeLines() {
    for (TLine& l : m_lines)
        for (QWidget* w : {static_cast<QWidget*>(l.cabinet), static_cast<QWidget*>(l.hook),
                           static_cast<QWidget*>(l.count), static_cast<QWidget*>(l.total)})
            delete w;
    // The pointers dangle after the deletes above, so the vector is emptied before addLine takes
    // its size as the next index and chains to the line before.
    m_lines.clear();
    m_key = 0;
    m_focusedLine = -1;
    addLine({});
    applyMode();
}

// Rebuilds all lines from the stored links. Typed values that were not saved are lost, while the
// edit or view mode is kept. A key without cabinets keeps the single empty line from removeLines.
void TCabInFrame::showKey(int64_t key) {
    const int before = lineCount();
    removeLines();
    // Has to follow removeLines, which resets m_key to 0.
    m_key = key;
    const TCabinetLines stored = loadCabinetLines(key);
    if (!stored.empty()) {
        // The empty line left by removeLines goes first, so that the stored lines are numbered
        // from 0.
        for (QWidget* w : {static_cast<QWidget*>(m_lines[0].cabinet), static_cast<QWidget*>(m_lines[0].hook),
                           static_cast<QWidget*>(m_lines[0].count), static_cast<QWidget*>(m_lines[0].total)})
            delete w;
        m_lines.clear();
        for (const TCabinetLine& l : stored) addLine(l);
    }
    applyMode();
    if (lineCount() != before) announceLines();
}

// Gives one entry per line, blank ones included, so that m_focusedLine is a valid index into the
// result as well. The values are listed in the member order of TCabinetLine: cabinet, count,
// total, hook.
TCabinetLines TCabInFrame::lines() const {
    TCabinetLines out;
    for (const TLine& l : m_lines)
        out.push_back({getComboSelectedObject(l.cabinet, 0), l.count->text().trimmed(),
                       l.total->text().trimmed(), l.hook->text().trimmed()});
    return out;
}

void TCabInFrame::addEmptyLine() {
    addLine({});
    applyMode();
    announceLines();
}

void TCabInFrame::setEditMode() {
    m_editing = true;
    const TCabinetLines now = lines();
    // Two lines that both have a cabinet get a third, blank one. If one of them still shows "-",
    // that line is free for input and nothing is added.
    const bool allChosen =
        std::all_of(now.begin(), now.end(), [](const TCabinetLine& l) { return l.cabinet != 0; });
    if (allChosen) addLine({});
    // The lists were filled when the lines were made, so they are read again here to offer the
    // cabinets that exist when editing starts.
    refreshCabinetCombos();
    applyMode();
    if (allChosen) announceLines();
}

// Only locks the boxes: typed values and the additional blank line stay until showKey or
// clearLines rebuilds the lines.
void TCabInFrame::setViewMode() {
    m_editing = false;
    applyMode();
}

void TCabInFrame::applyMode() {
    for (const TLine& l : m_lines) {
        for (QLineEdit* e : {l.hook, l.count, l.total}) {
            e->setReadOnly(!m_editing);
            setInputOrViewMode(e, m_editing);
        }
        l.cabinet->setEnabled(m_editing);
        setInputOrViewMode(l.cabinet, m_editing);
    }
    // A box with at most one entry offers nothing but "-", so while editing the first line
    // explains how cabinets are created.
    if (!m_lines.empty())
        m_lines[0].cabinet->setToolTip(
            m_editing && m_lines[0].cabinet->count() <= 1 ? CabInFrameUnit::GetText(1) : QString());
}

void TCabInFrame::presetCabinet(int64_t cabinet) {
    if (cabinet == 0 || m_lines.empty()) return;
    for (const TLine& l : m_lines)
        if (getComboSelectedObject(l.cabinet, 0) != 0) return;
    // Only an active cabinet is preset; one deleted meanwhile leaves "-".
    QComboBox* box = m_lines[0].cabinet;
    // Filled with 0 and not with the wished cabinet, because fillCombo would append an id that is
    // missing from the list and so make it choosable.
    fillCombo(box, 0);
    selectComboByObject(box, cabinet, 0);
}

int64_t TCabInFrame::currentCabinet() const {
    return currentCabinetOf(lines(), m_focusedLine, m_key);
}

// The selection is read as an id before the list is replaced, so a renamed cabinet stays selected.
void TCabInFrame::refreshCabinetCombos() {
    for (const TLine& l : m_lines) fillCombo(l.cabinet, getComboSelectedObject(l.cabinet, 0));
}

void TCabInFrame::setTexts() {
    for (const TLine& l : m_lines) {
        l.count->setToolTip(CabInFrameUnit::GetText(4));
        l.total->setToolTip(CabInFrameUnit::GetText(5));
        l.hook->setToolTip(CabInFrameUnit::GetText(6));
    }
}

} // namespace clavora
