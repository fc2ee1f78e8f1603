#pragma once
// The cabinet lines in the keys card's edit panel: one line per cabinet of the shown key with
// its cabinet box, hook, count and total edits, one line more while editing when every line
// has a cabinet. The rules are handover/CabInLinesUnit.h's; this frame only shows and reads.
#include "handover/CabInLinesUnit.h"

#include <QWidget>
#include <vector>

class QAction;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QMenu;

namespace clavora {

class TCabInFrame : public QWidget {
    Q_OBJECT
public:
    explicit TCabInFrame(QWidget* parent = nullptr);
    ~TCabInFrame() override;

    void showKey(int64_t key);
    void clearLines();
    void setEditMode();
    void setViewMode();
    bool isEditing() const { return m_editing; }
    // The lines as typed (blank lines included).
    TCabinetLines lines() const;
    // A cabinet for the first line when no line has one yet.
    void presetCabinet(int64_t cabinet);
    int64_t currentCabinet() const;
    void refreshCabinetCombos();
    void setTexts();
    // A new empty line after the last one.
    void addEmptyLine();
    int lineCount() const { return static_cast<int>(m_lines.size()); }

    struct TLine {
        QComboBox* cabinet = nullptr;
        QLineEdit* hook = nullptr;
        QLineEdit* count = nullptr;
        QLineEdit* total = nullptr;
    };
    const TLine& line(int index) const { return m_lines[size_t(index)]; }
    // Tab reaches the lines right after this control of the card, each line's boxes in their
    // order, also lines made later.
    void setTabPredecessor(QWidget* before);

    QMenu* PopupMenu1 = nullptr;
    QAction* MoreLines1 = nullptr;

signals:
    void linesResized();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addLine(const TCabinetLine& values);
    void fillCombo(QComboBox* box, int64_t selected);
    void applyMode();
    // Deletes every line and leaves one empty line, without telling.
    void removeLines();
    // Tells the card that the number of lines changed, with the size hints up to date.
    void announceLines();
    // Tab goes from the line before (or the card's control before the lines) through this line.
    void chainTabs(int index);

    QGridLayout* m_grid = nullptr;
    std::vector<TLine> m_lines;
    int64_t m_key = 0;
    QWidget* m_tabBefore = nullptr;
    int m_focusedLine = -1;
    bool m_editing = false;
};

} // namespace clavora
