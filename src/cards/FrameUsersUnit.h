#pragma once
// The software users card (page 11): the program's own user accounts (record class 1) with
// login name, print name, remark, password and repetition, and the rights dialog. Every rule
// is TUsersCardService's (cards/UsersCardServiceUnit.h); the card reads its boxes and shows.
//
// While an edit starts both password boxes hold a placeholder that counts as "unchanged": a
// save that leaves it stores nothing new. The boxes never show a stored password; they are
// emptied whenever a user is shown.
#include "cards/FrameMotherUnit.h"
#include "cards/UsersCardServiceUnit.h"

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace clavora {

class TFrameUsers final : public TFrameMother {
    Q_OBJECT
public:
    explicit TFrameUsers(QWidget* parent = nullptr);
    ~TFrameUsers() override;

    // ----- TFrameMother ----------------------------------------------------------------------
    void initFrame() override;
    void setTexts() override;
    void setViewMode() override;
    void setEditMode() override;
    void clearCard() override;
    void showItem(int64_t id) override;
    void refreshList() override;
    bool newRecord() override;
    void cancelEdit() override;
    TCardSaveRequest readCard() override;
    QWidget* nameField() const override;
    // Outside the sandbox, with other clients registered: the user may be copied into their
    // databases (phrase 9).
    void afterSaveCard(int64_t id) override;
    // No duplicate on this card: "D" is not taken.
    bool letterCommand(QChar letter) override;

    // "Berechtigungen ...": not for an unsaved user (text 10); starts an edit when browsing;
    // the dialog's string is kept until the save. Whether the dialog was confirmed.
    bool authorisationsBtnClick();
    // The journal of the shown user.
    void userHistoryBtnClick();
    // "Anmeldeschlüssel entfernen" (shown while browsing a user who has a standing login key):
    // asks (text 14) and removes it; whether it was removed.
    bool loginKeyRemoveBtnClick();

    // The clerk of a handover picked here: while the handover page waits for a user, the
    // handover button shows with a shown user; the button, and a double click on the list
    // while it shows, hand the shown user to that page.
    void beginPickForTransfer();
    void endPickForTransfer() override;
    bool pickForTransfer() const { return m_pickForTransfer; }
    // Whether the shown user went to the handover page.
    bool userTransferBtnClick();
    TUsersCardService& users() const { return static_cast<TUsersCardService&>(service()); }
    // Test seam: the rights dialog (default TAuthorisationsForm::editAuthorisations).
    std::function<bool(int64_t user, QByteArray& rights)> editRights;

    // Components.
    QLabel* NameLabel = nullptr;
    QLineEdit* UserNameEd = nullptr;
    QLabel* LabelNice = nullptr;
    QLineEdit* RealNameEd = nullptr;
    QLabel* Label3 = nullptr;
    QPlainTextEdit* UserRemMemo = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* UserPW1Ed = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* UserPW2Ed = nullptr;
    QPushButton* AuthorisationsBtn = nullptr;
    QPushButton* LoginKeyRemoveBtn = nullptr;

private:
    void setFieldsInput(bool input);
    void emptyPasswordBoxes();
    void showTransferBtn();
    void showLoginKeyBtn();

    bool m_pickForTransfer = false;
};

} // namespace clavora
