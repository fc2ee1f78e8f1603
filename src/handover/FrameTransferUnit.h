#pragma once
// The transfer page (page 8, "Übergabe"): issues, returns, defects, losses, deliveries and
// finds of one key or bunch, or of several keys at once. The six operation buttons on top,
// the form of the movement below them, and beside it the help page of the operation.
//
// The logic is TTransferPageController's; the page shows its form (texts, colours, enabled
// fields, holder choices, receipt boxes), passes the user's input on, and answers what the
// controller asks of the rest of the program (TTransferPageHost): the keys card's key, the
// persons card's person, page switches, the refresh after a booking and the receipts.
#include "handover/TransferPageUnit.h"
#include "shell/UnitCV100Win.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace clavora {

class TAWebBrowser;

// An up/down control of which only the direction of a click is used.
class TTransferUpDown final : public QWidget {
public:
    explicit TTransferUpDown(QWidget* parent);
    std::function<void(bool up)> onClick;
    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

private:
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
};

class TFrameTransfer final : public QWidget, public TPageWithoutRecords, public TTransferPageHost {
    Q_OBJECT
public:
    // host: the main window; null: the shell's host.
    explicit TFrameTransfer(QWidget* parent = nullptr, TPageHost* host = nullptr);
    ~TFrameTransfer() override;

    // ----- TPageFrame -------------------------------------------------------------------------
    int pageIndex() const override { return pgTransfer; }
    QWidget* widget() override { return this; }
    void initFrame() override;
    void setTexts() override;
    // At logout a prepared movement is dropped.
    void clearForNextUser() override;
    void resetRows() override;
    void showPageHelp(const QString& name) override;
    bool startTransfer(const TTransferStart& start) override;
    void endPickForTransfer() override;
    void refreshPersonChoice() override;
    bool transferInProgress(bool saySo) override;

    // A start with everything StartTransfer takes (several keys too); false when refused.
    bool startTransferWith(const TTransferStartArgs& args);

    // ----- TTransferPageHost ------------------------------------------------------------------
    int64_t currentKeyOfKeysCard() override;
    int64_t personShownOnPersonsCard() override;
    bool keysCardEditing() override;
    void showKeysPage() override;
    void showTransferPage() override;
    void showBookingWait() override;
    void hideBookingWait() override;
    void showFormNow() override;
    void refreshAfterBooking(int64_t singleKey) override;
    void runReceiptsOfTransfer(const TTransferReceiptRequest& request) override;
    bool signaturePadOffered() override;

    // ----- Handlers ---------------------------------------------------------------------------
    void operationClick(TransferModeType mode);
    void TransferApplyBtnClick();
    void TransferCancelBtnClick();
    void TransferGoNewOwnerBtnClick();
    void TransferGoUserBtnClick();
    // Coming back to the page, or a person chosen on the persons card: a person or user picked
    // meanwhile is taken over; whether one was.
    bool takePickedHolderAndUser() override;

    TTransferPageController& controller() { return m_controller; }
    bool personPickPending() const { return m_personPick; }
    bool userPickPending() const { return m_userPick; }
    // The help page shown beside the form ('' before the browser exists).
    QString shownHelpFile() const;

    // Components.
    QFrame* TransferSelectPanel = nullptr;
    QFrame* TransferReleasePanel = nullptr;
    QFrame* TransferRetractionPanel = nullptr;
    QFrame* TransferDamagedPanel = nullptr;
    QFrame* TransferLostPanel = nullptr;
    QFrame* TransferOrderPanel = nullptr;
    QFrame* TransferFoundPanel = nullptr;
    QPushButton* IssueBtn = nullptr;
    QPushButton* ReturnBtn = nullptr;
    QPushButton* DamagedBtn = nullptr;
    QPushButton* LostBtn = nullptr;
    QPushButton* OrderBtn = nullptr;
    QPushButton* FoundBtn = nullptr;
    QGroupBox* TransferGroupBox = nullptr;
    QLabel* KeyLabel = nullptr;
    QLineEdit* KeyNameEd = nullptr;
    QLabel* SeqLabel = nullptr;
    QLineEdit* SeqEd = nullptr;
    QLabel* SrcLabel = nullptr;
    QComboBox* OldOwnerCombo = nullptr;
    QPushButton* TransferGoOldOwnerBtn = nullptr;
    QLabel* DestLabel = nullptr;
    QComboBox* NewOwnerCombo = nullptr;
    QPushButton* TransferGoNewOwnerBtn = nullptr;
    QLabel* DateLabel = nullptr;
    QLineEdit* DateEd = nullptr;
    TTransferUpDown* TransferDateUpDown = nullptr;
    QLabel* FristLabel = nullptr;
    QLineEdit* LimitEd = nullptr;
    TTransferUpDown* TransferLimitUpDown = nullptr;
    QLabel* UserLabel = nullptr;
    QLineEdit* UserEd = nullptr;
    QPushButton* TransferGoUserBtn = nullptr;
    QLabel* RemLabel = nullptr;
    QLineEdit* RemEd = nullptr;
    QLabel* CntLabel = nullptr;
    QLineEdit* OldQtyEd = nullptr;
    QLabel* TransferQuantitySignLabel = nullptr;
    QLineEdit* AdjustQtyEd = nullptr;
    TTransferUpDown* TransferQuantityUpDown = nullptr;
    QLabel* Label10 = nullptr;
    QLineEdit* NewQtyEd = nullptr;
    QCheckBox* PrintCheck = nullptr;
    QCheckBox* BestandCheck = nullptr;
    QCheckBox* getSignatureCheck = nullptr;
    QPushButton* TransferApplyBtn = nullptr;
    QPushButton* TransferCancelBtn = nullptr;
    QFrame* HelpBrowserPanel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TPageHost* host() const;
    TPageFrame* frameOf(int page) const;
    void createHelpBrowser();
    void showHelp(const QString& name);
    // Shows the controller's form in the widgets.
    void showForm();
    void highlightOperations();

    TPageHost* m_host;
    TTransferPageController m_controller{this};
    QPointer<TAWebBrowser> m_browser;
    QString m_helpName;
    bool m_personPick = false;
    bool m_userPick = false;
    bool m_showing = false; // showForm is writing into the widgets
};

// Registers the transfer page (page 8) with the page registry.
void registerTransferPage();

} // namespace clavora
