#pragma once
// The double-lock dialog ("Doppelverschluss"): the pairs of one key with the keys it may not
// be held together with; pairs are added from the basket, removed, and their remark edited.
// The rules are handover/DoubleLockUnit.h's.
#include <QDialog>
#include <cstdint>
#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;

namespace clavora {

class TDoubleLockForm final : public QDialog {
    Q_OBJECT
public:
    explicit TDoubleLockForm(QWidget* parent = nullptr);
    ~TDoubleLockForm() override;

    void fillForKey(int64_t key);
    void gridClick();
    // "aus Merkliste hinzufügen": pairs the key with the basket's keys (see pairWithBasket);
    // the paired rows leave the basket, the others stay. Without basket rows the basket shows.
    void addKeyBtnClick();
    // "Schlüssel entfernen" and "Bemerkung" for the current row.
    void delKeyBtnClick();
    void remBtnClick();
    // The partner key of the current row (0: none).
    int64_t currentPartner() const;

    int64_t ItemId = 0;
    QLabel* KeyLabel = nullptr;
    QLabel* StaticText = nullptr;
    QTableWidget* Grid = nullptr;
    QPushButton* AddKeyBtn = nullptr;
    QPushButton* RemBtn = nullptr;
    QPushButton* DelKeyBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
};

// Shows the key's pairs (nothing for 0). run: the modal loop (tests give their own).
void showDoubleLockForm(int64_t key, QWidget* owner = nullptr, const std::function<int(TDoubleLockForm&)>& run = {});

} // namespace clavora
