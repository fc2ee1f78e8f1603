#pragma once
// The login page (page 0 of the main window): the client list when several clients are
// registered, then the software users of the opened database with the password box. The
// rules (who logs in, the token of an automatic login, what is recorded) live in
// shell/LoginSessionUnit; the page shows their results.
#include "shell/LoginSessionUnit.h"
#include "shell/UnitCV100Win.h"

#include <QWidget>
#include <cstdint>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTableWidget;

namespace clavora {

class TFrameLogin final : public QWidget, public TPageWithoutRecords, public TLoginPage {
    Q_OBJECT
public:
    explicit TFrameLogin(QWidget* parent = nullptr);

    // ----- TLoginPage ---------------------------------------------------------------------
    TStandardResult startLogin() override;
    void prepareUsers() override;
    void freeInfoAreas() override;
    void focusLoginField() override;
    bool showsClientList() const override;

    // ----- TPageFrame ---------------------------------------------------------------------
    int pageIndex() const override { return pgLogin; }
    QWidget* widget() override { return this; }
    void initFrame() override;
    void setTexts() override;

    // The login itself (the OK button).
    void LoginOkBtnClick();
    // The client of the grid's selected row becomes current and is opened.
    void MandantGridDblClick();

    QComboBox* loginNameCombo() const { return m_nameCombo; }
    QLineEdit* loginPWEd() const { return m_passwordEdit; }
    QPushButton* loginOkBtn() const { return m_okButton; }
    QTableWidget* mandantGrid() const { return m_mandantGrid; }
    QGroupBox* loginGroupBox() const { return m_loginBox; }
    QGroupBox* mandantPanel() const { return m_mandantPanel; }
    QLabel* noUsersHint() const { return m_noUsersHint; }
    QLabel* infoText() const { return m_infoText; }
    // The product area, one right-aligned line each: product and year, maker (both open the
    // information window), the maker's web address and the product's web page (a link).
    QLabel* productLine() const { return m_productLine; }
    QLabel* makerLine() const { return m_makerLine; }
    QLabel* makerWebLine() const { return m_makerWeb; }
    QLabel* productPageLink() const { return m_productPage; }
    // The backup reminder: its text, its title and the link to the manual's advice.
    QLabel* backupReminder() const { return m_backupReminder; }
    QLabel* backupTitle() const { return m_backupTitle; }
    QLabel* backupLink() const { return m_backupLink; }

private:
    // The information area's phrases in the language in use.
    void composeInformation();
    void setupLoginPage(bool showLogo, bool showInformation);
    void showStartMessage();
    void setPasswordColour(uint32_t bgr);
    void showBackupReminder(bool show);
    bool eventFilter(QObject* watched, QEvent* event) override;

    QGroupBox* m_loginBox = nullptr;
    QLabel* m_nameLabel = nullptr;
    QComboBox* m_nameCombo = nullptr;
    QLabel* m_passwordLabel = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QPushButton* m_okButton = nullptr;
    QLabel* m_noUsersHint = nullptr;
    QGroupBox* m_fillBox = nullptr;
    QLabel* m_backupReminder = nullptr;
    QLabel* m_backupTitle = nullptr;
    QLabel* m_backupLink = nullptr;
    QScrollArea* m_logoScrollBox = nullptr;
    QWidget* m_logoPanel = nullptr;
    QLabel* m_logoImage = nullptr;
    QLabel* m_productLabel = nullptr;
    QLabel* m_productLine = nullptr;
    QLabel* m_makerLine = nullptr;
    QLabel* m_makerWeb = nullptr;
    QLabel* m_productPage = nullptr;
    QLabel* m_infoText = nullptr;
    QGroupBox* m_mandantPanel = nullptr;
    QTableWidget* m_mandantGrid = nullptr;
    QPushButton* m_mandantSelectBtn = nullptr;
    // The user a checked automatic login names; used by the first login attempt only.
    int64_t m_autoUserID = 0;
    // Why the start option's automatic login failed, shown once the page is ready.
    QString m_pendingRefusal;
};

} // namespace clavora
