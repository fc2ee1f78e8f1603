#pragma once
// The restrictions dialog ("Restriktionen"): key systems and buildings moved between the
// lists of what the user sees and what is hidden from him. What it shows and stores is
// TDisallowModel's (cards/AuthorisationsModelUnit.h); "Übernehmen" stores at once.
#include "cards/AuthorisationsModelUnit.h"

#include <QDialog>
#include <array>

class QLabel;
class QListWidget;
class QPushButton;

namespace clavora {

class TDisallowForm : public QDialog {
    Q_OBJECT
public:
    explicit TDisallowForm(int64_t userID, QWidget* parent = nullptr);

    TDisallowModel& model() { return m_model; }
    // Pair 0 key systems (AllBox1, DisBox1, DisallowBtn1, AllowBtn1), pair 1 buildings.
    QListWidget* allBox(int pair) const { return m_all[static_cast<size_t>(pair)]; }
    QListWidget* disBox(int pair) const { return m_dis[static_cast<size_t>(pair)]; }
    QPushButton* disallowBtn(int pair) const { return m_disallowBtn[static_cast<size_t>(pair)]; }
    QPushButton* allowBtn(int pair) const { return m_allowBtn[static_cast<size_t>(pair)]; }
    QPushButton* SaveBtn = nullptr;
    QPushButton* UndoBtn = nullptr;
    QPushButton* CloseBtn = nullptr;

    // Shows the dialog modally for the user.
    static void showDisallowForm(int64_t userID, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillLists();
    void enterList(int pair, bool visibleList);
    void move(int pair, bool toHidden);
    void updateSaveState();

    TDisallowModel m_model;
    std::array<QLabel*, 2> m_allLabel{};
    std::array<QListWidget*, 2> m_all{};
    std::array<QListWidget*, 2> m_dis{};
    std::array<QPushButton*, 2> m_disallowBtn{};
    std::array<QPushButton*, 2> m_allowBtn{};
};

} // namespace clavora
