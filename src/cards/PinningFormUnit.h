#pragma once
// The pinning of a cylinder on the screen: TPinningFrame, the read-only display on the
// cylinders card, and TPinningForm ("Zylinderfüllung"), the dialog in which the pins are typed,
// their sums shown and the key cuts listed. The rules are those of cards/PinningUnit.h.
#include "cards/PinningUnit.h"

#include <QDialog>
#include <QFrame>
#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QGridLayout;

namespace clavora {

class TPinningFrame final : public QFrame {
    Q_OBJECT
public:
    explicit TPinningFrame(QWidget* parent = nullptr);
    // The display rebuilt from a pinning text.
    void showPinning(const QString& text);
    // The rows shown (caption, value), top to bottom.
    const std::vector<std::pair<QString, QString>>& rows() const { return m_rows; }

private:
    QGridLayout* m_grid;
    std::vector<std::pair<QString, QString>> m_rows;
};

class TPinningForm final : public QDialog {
    Q_OBJECT
public:
    explicit TPinningForm(QWidget* parent = nullptr);
    ~TPinningForm() override;

    void loadPinText(const QString& text);
    QString buildPinText() const;
    TPinGrid pinGrid() const;
    // A typed character in the edit of (row, position): checked, then sums, visibility and
    // the focus moved on.
    void pinEdChange(int row, int position);
    void recalc();
    void refreshCuts();
    QLineEdit* pinEdit(int row, int position) const { return m_edits[size_t(row)][size_t(position)]; }
    QLabel* sumLabel(int position) const { return m_sums[size_t(position)]; }

    QPushButton* SaveBtn = nullptr;
    QPushButton* EscBtn = nullptr;
    QPushButton* RefreshBtn = nullptr;
    QPlainTextEdit* CutsMemo = nullptr;

private:
    std::array<std::array<QLineEdit*, kPinPositions>, kPinRows> m_edits{};
    std::array<QLabel*, kPinPositions> m_sums{};
    QString m_lead;
    bool m_filling = false;
};

// The dialog on the text; the new text on OK, '' when cancelled. run: the modal loop (tests give
// their own; empty: the counted modal loop).
QString editCylinderPinning(const QString& text, const std::function<int(TPinningForm&)>& run = {});

} // namespace clavora
