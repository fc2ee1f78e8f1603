/*
 * Builds the login page and takes the user from choosing a client to being logged in. startLogin
 * opens the session and, when it reports rOk, fills the client grid; a chosen client is reported
 * through onClientChosen. prepareUsers then swaps the grid for the name and password boxes, which
 * need a loaded database, and may queue an automatic login. Typed and automatic logins both end in
 * LoginOkBtnClick, which leaves the decision to decideLogin and calls onAfterLogin on success. The
 * enabled state of the OK button is the shared lock: while it is off, no login starts.
 */
#include "cards/FrameLoginUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100DataFolder.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/IniPathsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContactFormUnit.h"
#include "shell/FrameHelpUnit.h"
#include "shell/ReceiveFormUnit.h"
#include "shell/UnitCV100WinFiles.h"
#include "shell/UnitCV100WinServices.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QItemSelectionModel>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace clavora {

namespace {
constexpr int kMaxPasswordLength = 127;
// The three colours are written blue-green-red, with red in the lowest byte, and go through bgr()
// before Qt sees them.
constexpr uint32_t kInputColour = 0xD0FFFF;
constexpr uint32_t kViewColour = 0xFFFFFF;
constexpr uint32_t kLoggedInColour = 0xC0C0C0;
// Pixels; a longer client text is cut off in its column rather than pushing the others out of
// sight.
constexpr int kMaxClientColumnWidth = 300;
// Shown as plain text: unlike the product page line, its label gets no click command.
constexpr char kMakerWebAddress[] = "https://tarvo.example.org";

// Value of a start option. The callers here take an empty result as "not given".
QString option(const char* name) {
    return PgmParams().getParamValue(QString::fromLatin1(name));
}
QString tr7(const char* german) {
    return TranslateText(QString::fromUtf8(german), kLangGerman).Text;
}

// Takes the lowest byte as red and the third as blue, the reverse of Qt's own 0xRRGGBB. Example:
// 0xD0FFFF gives red 255, green 255, blue 208, a pale yellow.
QColor bgr(uint32_t c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Ends the program from the page (automatic login and import that cannot go on): its exit
// status says that nothing was imported.
void endProgramQuietly() {
    // exit() only tells the event loop to stop and then returns, so the code after a call of this
    // function still runs. Callers must return right after it.
    requestProgramEnd();
    QCoreApplication::exit(1);
}
} // namespace

// Creates the widgets once; later calls only show, hide and fill them. Each widget has a parent or
// gets one through its layout or scroll area, so Qt deletes them with the page. The client panel
// and the backup box start hidden, as startLogin and prepareUsers decide which part is seen.
TFrameLogin::TFrameLogin(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FrameLogin"));
    auto* outer = new QGridLayout(this);

    m_mandantPanel = new QGroupBox(QStringLiteral(" Mandanten-Auswahl "), this);
    m_mandantPanel->setObjectName(QStringLiteral("MandantPanel"));
    auto* mandantLayout = new QVBoxLayout(m_mandantPanel);
    m_mandantGrid = new QTableWidget(m_mandantPanel);
    m_mandantGrid->setObjectName(QStringLiteral("MandantGrid"));
    m_mandantGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_mandantGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_mandantGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_mandantGrid->verticalHeader()->hide();
    m_mandantGrid->setToolTip(QStringLiteral("Doppelklick zum Ausw\u00E4hlen"));
    // The filter catches Enter on the grid, so the keyboard opens a client just as a double click
    // does.
    m_mandantGrid->installEventFilter(this);
    connect(m_mandantGrid, &QTableWidget::cellDoubleClicked, this, [this] { MandantGridDblClick(); });
    m_mandantSelectBtn = new QPushButton(QStringLiteral("Ausw\u00E4hlen"), m_mandantPanel);
    m_mandantSelectBtn->setObjectName(QStringLiteral("MandantSelectBtn"));
    connect(m_mandantSelectBtn, &QPushButton::clicked, this, [this] { MandantGridDblClick(); });
    mandantLayout->addWidget(m_mandantGrid);
    mandantLayout->addWidget(m_mandantSelectBtn, 0, Qt::AlignRight);
    m_mandantPanel->hide();

    m_loginBox = new QGroupBox(QStringLiteral(" Benutzer-Anmeldung "), this);
    m_loginBox->setObjectName(QStringLiteral("LoginGroupBox"));
    auto* loginLayout = new QGridLayout(m_loginBox);
    m_nameLabel = new QLabel(QStringLiteral("Benutzer:"), m_loginBox);
    m_nameLabel->setObjectName(QStringLiteral("UsernameLabel"));
    m_nameCombo = new QComboBox(m_loginBox);
    m_nameCombo->setObjectName(QStringLiteral("LoginNameCombo"));
    m_nameCombo->setMinimumWidth(200);
    // activated comes only from a choice by the user, so filling the box in prepareUsers does not
    // move the focus. The password box is created further down, which is fine because the lambda
    // runs later.
    connect(m_nameCombo, &QComboBox::activated, this, [this] { m_passwordEdit->setFocus(); });
    m_passwordLabel = new QLabel(QStringLiteral("Passwort:"), m_loginBox);
    m_passwordLabel->setObjectName(QStringLiteral("PwLabel"));
    m_passwordEdit = new QLineEdit(m_loginBox);
    m_passwordEdit->setObjectName(QStringLiteral("LoginPWEd"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_passwordEdit->setMaxLength(kMaxPasswordLength);
    m_passwordEdit->setAutoFillBackground(true);
    m_passwordEdit->installEventFilter(this);
    // Enter in the password box goes around the button, so the button's lock has to be tested here
    // too.
    connect(m_passwordEdit, &QLineEdit::returnPressed, this, [this] {
        if (m_okButton->isEnabled()) LoginOkBtnClick();
    });
    m_okButton = new QPushButton(QStringLiteral("OK"), m_loginBox);
    m_okButton->setObjectName(QStringLiteral("LoginOkBtn"));
    m_okButton->setToolTip(QStringLiteral("Login"));
    connect(m_okButton, &QPushButton::clicked, this, [this] { LoginOkBtnClick(); });
    m_noUsersHint = new QLabel(m_loginBox);
    m_noUsersHint->setWordWrap(true);
    m_noUsersHint->hide();
    loginLayout->addWidget(m_nameLabel, 0, 0);
    loginLayout->addWidget(m_nameCombo, 0, 1);
    loginLayout->addWidget(m_passwordLabel, 1, 0);
    loginLayout->addWidget(m_passwordEdit, 1, 1);
    loginLayout->addWidget(m_okButton, 2, 1, Qt::AlignRight);
    loginLayout->addWidget(m_noUsersHint, 3, 0, 1, 2);

    m_fillBox = new QGroupBox(this);
    m_fillBox->setObjectName(QStringLiteral("FillGroupBox"));
    auto* fillLayout = new QVBoxLayout(m_fillBox);
    m_backupTitle = new QLabel(m_fillBox);
    m_backupTitle->setObjectName(QStringLiteral("BackupLabel"));
    QFont titleFont = m_backupTitle->font();
    titleFont.setBold(true);
    m_backupTitle->setFont(titleFont);
    m_backupReminder = new QLabel(m_fillBox);
    m_backupReminder->setObjectName(QStringLiteral("BackupText"));
    m_backupReminder->setWordWrap(true);
    m_backupLink = new QLabel(m_fillBox);
    m_backupLink->setObjectName(QStringLiteral("BackupLink"));
    m_backupLink->setWordWrap(true);
    // The advice is in the manual's page on the login, shown on the help tab.
    makeCommandLabel(m_backupLink, [] {
        (void)showHelpPage(QStringLiteral("login.html"));
        if (TShellServices* services = shellServices()) services->host().goToPage(pgHelp, true);
    });
    fillLayout->addWidget(m_backupTitle);
    fillLayout->addWidget(m_backupReminder);
    fillLayout->addWidget(m_backupLink);
    fillLayout->addStretch(1);
    showBackupReminder(false);

    m_logoScrollBox = new QScrollArea(this);
    m_logoScrollBox->setObjectName(QStringLiteral("LogoScrollBox"));
    m_logoScrollBox->setFocusPolicy(Qt::NoFocus);
    m_logoScrollBox->setWidgetResizable(true);
    QPalette white = m_logoScrollBox->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_logoScrollBox->setPalette(white);
    m_logoScrollBox->setAutoFillBackground(true);
    // Created without a parent; the scroll area takes ownership in setWidget below.
    m_logoPanel = new QWidget;
    m_logoPanel->setObjectName(QStringLiteral("LogoPanel"));
    m_logoPanel->setPalette(white);
    m_logoPanel->setAutoFillBackground(true);
    auto* logoLayout = new QVBoxLayout(m_logoPanel);
    m_logoImage = new QLabel(m_logoPanel);
    m_logoImage->hide();
    m_productLabel = new QLabel(kPgmTitle, m_logoPanel);
    m_productLabel->setObjectName(QStringLiteral("CVLabel"));
    QFont big = m_productLabel->font();
    big.setPointSize(big.pointSize() * 3);
    big.setBold(true);
    m_productLabel->setFont(big);
    const auto productLine = [this](const char* name) {
        auto* line = new QLabel(m_logoPanel);
        line->setObjectName(QLatin1String(name));
        line->setAlignment(Qt::AlignRight);
        return line;
    };
    m_productLine = productLine("ProductLine");
    m_makerLine = productLine("MakerLine");
    m_makerWeb = productLine("MakerWebLine");
    m_productPage = productLine("ProductPageLink");
    for (QLabel* about : {m_productLine, m_makerLine})
        makeCommandLabel(about, [this] { showInfoWindow(window()); });
    // The address is read at the click and is the same phrase that setTexts shows on the label.
    makeCommandLabel(m_productPage, [] { openWebLinkIfAllowed(UnitCV100::GetText(67)); });
    m_infoText = new QLabel(m_logoPanel);
    m_infoText->setWordWrap(true);
    logoLayout->addStretch();
    logoLayout->addWidget(m_logoImage, 0, Qt::AlignRight);
    logoLayout->addWidget(m_productLabel, 0, Qt::AlignHCenter);
    for (QLabel* line : {m_productLine, m_makerLine, m_makerWeb, m_productPage})
        logoLayout->addWidget(line, 0, Qt::AlignRight);
    logoLayout->addWidget(m_infoText);
    logoLayout->addStretch();
    m_logoScrollBox->setWidget(m_logoPanel);

    outer->addWidget(m_mandantPanel, 0, 0, 1, 2, Qt::AlignTop | Qt::AlignLeft);
    outer->addWidget(m_loginBox, 1, 0, Qt::AlignTop);
    outer->addWidget(m_fillBox, 1, 1);
    outer->addWidget(m_logoScrollBox, 2, 0, 1, 2);
    outer->setRowStretch(2, 1);
    outer->setColumnStretch(1, 1);
    RegisterFormTranslator(this);
}

void TFrameLogin::initFrame() {
    setTexts();
}

// Can run again at any time, for instance after a change of language. Texts that depend on the
// page's state, the hint on missing users and the information, are renewed only while they are in
// use.
void TFrameLogin::setTexts() {
    // The year of the version only; the addresses are shown as they are.
    SetComponentText(m_productLine, tr7("Clavora") + QLatin1Char(' ') + kPgmVersion.left(4), kLangComposed);
    SetComponentText(m_makerLine, tr7("Hersteller: Tarvo"), kLangComposed);
    SetComponentText(m_makerWeb, QString::fromLatin1(kMakerWebAddress), kLangComposed);
    SetComponentText(m_productPage, UnitCV100::GetText(67), kLangComposed);
    SetComponentText(m_backupTitle, tr7("Datensicherung"), kLangComposed);
    SetComponentText(m_backupReminder, GetLngTextCr(81) + QLatin1Char('\n') + GetLngTextCr(82),
                     kLangComposed);
    SetComponentText(m_backupLink, GetLngTextCr(79), kLangComposed);
    if (m_noUsersHint && !m_noUsersHint->isHidden())
        SetComponentText(m_noUsersHint, GetLngTextCr(66), kLangComposed);
    // isVisibleTo asks whether the label would show if the page did, so the text is also renewed
    // while the page itself is not on screen.
    if (m_infoText && m_infoText->isVisibleTo(this)) composeInformation();
}

void TFrameLogin::showBackupReminder(bool show) {
    for (QLabel* l : {m_backupTitle, m_backupReminder, m_backupLink}) l->setVisible(show);
    m_fillBox->setVisible(show); // an empty frame would only stand in the way
}

// Joins the phrases in a fixed order: 120, then one optional line from 121 (logo shown) and 122
// (no users), then 123 and 124 on lines of their own and 125 to 127 together on the last. It reads
// the current state of page and database, so it has to be called again when either changes.
void TFrameLogin::composeInformation() {
    QString info = GetLngTextCr(120);
    QString line;
    if (m_logoImage->isVisible()) line += GetLngTextCr(121);
    // The users are counted only in a loaded database; before that, nothing is said about missing
    // users.
    if (mainDB().isLoaded() && mainDB().countActiveItemsOfClass(rcUser) == 0) {
        // Phrases are stored trimmed: the blank between the two sentences is ours.
        if (!line.isEmpty()) line += QLatin1Char(' ');
        line += GetLngTextCr(122);
    }
    if (!line.isEmpty()) info += QLatin1Char('\n') + line;
    info += QLatin1Char('\n') + GetLngTextCr(123) + QLatin1Char('\n') + GetLngTextCr(124) + QLatin1Char('\n') +
            GetLngTextCr(125) + QLatin1Char(' ') + GetLngTextCr(126) + QLatin1Char(' ') + GetLngTextCr(127);
    SetComponentText(m_infoText, info.trimmed(), kLangComposed);
}

// Starts from the product name without a logo, so a repeated call does not keep an old picture.
// The logo takes the name's place only once a file has really been loaded.
void TFrameLogin::setupLoginPage(bool showLogo, bool showInformation) {
    m_logoImage->hide();
    m_productLabel->show();
    if (showLogo) {
        QString file = getSystemFilePath(QStringLiteral("TraderLogo.bmp"), true, true);
        // Second place to look: the folder of the program's ini file. Without an ini file there is
        // no such folder and the name stays empty.
        if (file.isEmpty()) {
            const QString ini = getProgramIniFileName();
            const QString beside =
                ini.isEmpty() ? QString() : QFileInfo(ini).absolutePath() + QStringLiteral("/TraderLogo.bmp");
            if (!beside.isEmpty() && QFileInfo(beside).isFile()) file = beside;
        }
        QPixmap logo;
        // A file that is there but cannot be read as a picture leaves the product name standing.
        if (!file.isEmpty() && logo.load(file)) {
            m_logoImage->setPixmap(logo);
            m_logoImage->show();
            m_productLabel->hide();
        }
    }
    m_infoText->setVisible(showInformation);
    if (showInformation) composeInformation();
}

// Opens the login session and shows the client list on rOk. Any other result goes straight back to
// the caller, with the grid and panels left as they were. With an automatic login pending, logo
// and information are left out.
TStandardResult TFrameLogin::startLogin() {
    const bool autoLogin = autoLoginPending();
    setupLoginPage(!autoLogin, !autoLogin);
    const TStandardResult r = startLoginSession();
    // Forgets a user named by an earlier automatic login, so that the next press of OK is judged
    // by the typed password.
    m_autoUserID = 0;
    if (r != rOk) return r;

    const TClientGrid grid =
        buildClientGrid(gClientRegister(), getRegistryValue(QStringLiteral("LastSubscriber")));
    m_mandantGrid->clear();
    m_mandantGrid->setColumnCount(static_cast<int>(grid.titles.size()));
    m_mandantGrid->setHorizontalHeaderLabels(grid.titles);
    m_mandantGrid->setRowCount(static_cast<int>(grid.rows.size()));
    for (int r2 = 0; r2 < static_cast<int>(grid.rows.size()); ++r2) {
        const QStringList& row = grid.rows[static_cast<size_t>(r2)];
        for (int c = 0; c < row.size(); ++c) {
            auto* item = new QTableWidgetItem(row[c]);
            // Each cell carries the client's index from the grid data, because the row number need
            // not match it. MandantGridDblClick reads it back from column 0.
            item->setData(Qt::UserRole, grid.clientIndex[static_cast<size_t>(r2)]);
            m_mandantGrid->setItem(r2, c, item);
        }
    }
    // Only the client chosen last is selected; without it no row is, so that Enter or the
    // button cannot open a client the user did not pick.
    m_mandantGrid->clearSelection();
    m_mandantGrid->setCurrentCell(-1, -1);
    if (grid.selectedRow >= 0) {
        m_mandantGrid->selectRow(grid.selectedRow);
        m_mandantGrid->scrollToItem(m_mandantGrid->item(grid.selectedRow, 0));
    }
    m_mandantGrid->resizeColumnsToContents();
    // Caps the widths just fitted to the contents: a column of 480 pixels becomes 300, one of 120
    // stays.
    for (int c = 0; c < m_mandantGrid->columnCount(); ++c)
        m_mandantGrid->setColumnWidth(c, std::min(m_mandantGrid->columnWidth(c), kMaxClientColumnWidth));
    m_loginBox->hide();
    m_fillBox->hide();
    m_mandantPanel->show();
    if (onPagesVisible) onPagesVisible(true);
    return r;
}

// Shared end of double click, button and Enter. Without exactly one selected row nothing happens,
// and when chooseClient refuses, the list stays and onClientChosen is not called.
void TFrameLogin::MandantGridDblClick() {
    const QModelIndexList selected = m_mandantGrid->selectionModel()->selectedRows();
    const int row = selected.size() == 1 ? selected.front().row() : -1;
    const QTableWidgetItem* item = row >= 0 ? m_mandantGrid->item(row, 0) : nullptr;
    if (!item || !chooseClient(item->data(Qt::UserRole).toInt())) return;
    if (onClientChosen) onClientChosen();
}

void TFrameLogin::setPasswordColour(uint32_t colour) {
    QPalette pal = m_passwordEdit->palette();
    pal.setColor(QPalette::Base, bgr(colour));
    m_passwordEdit->setPalette(pal);
}

// Switches the page to the user login; it also runs after a logout, so it resets whatever
// LoginOkBtnClick disabled or coloured. The OK button stays off until the names are in the box.
void TFrameLogin::prepareUsers() {
    m_mandantPanel->hide();
    m_loginBox->show();
    // Shown for now; showBackupReminder further down decides whether the box stays.
    m_fillBox->show();
    // Has to come before processMessagesCounted below, which lets waiting input through: an Enter
    // handled there must not log in against a list that is not filled yet.
    m_okButton->setEnabled(false);
    m_nameCombo->setEnabled(true);
    m_passwordEdit->setEnabled(true);
    m_passwordEdit->clear();
    setPasswordColour(kViewColour);
    if (onPagesVisible) onPagesVisible(true);
    processMessagesCounted();

    // The start option logs in once: after a logout this page asks for name and password.
    TAutoLogin autoLogin;
    if (autoLoginPending()) {
        // Spent before the outcome is known, so a refused automatic login is not tried again the
        // next time the page is prepared.
        spendAutoLogin();
        autoLogin = resolveAutoLogin();
    }
    m_autoUserID = autoLogin.userID;
    if (autoLogin.requested && autoLogin.userID == 0) {
        writeErrorLog(QStringLiteral("Login failed"), autoLogin.problem);
        // An automatic import has nobody to type a password, so the program ends instead of
        // waiting at the page.
        if (!option("autoImport").isEmpty()) {
            endProgramQuietly();
            return;
        }
        // Who started the program with the key or token learns what to mend; the page then
        // takes a typed login.
        m_pendingRefusal = autoLoginRefusalText(autoLogin.refusal);
    }

    // The box lists the names sorted; a last user who is gone leaves its first name selected.
    const std::vector<TLoginUser> users = sortedByName(listLoginUsers(mainDB()));
    // Emptied first, since the page can be prepared more than once and the names would otherwise
    // appear twice.
    m_nameCombo->clear();
    for (const TLoginUser& u : users) m_nameCombo->addItem(u.text, QVariant::fromValue<qlonglong>(u.id));
    const int chosen = preselectedUser(users, m_autoUserID, getRegistryValue(QStringLiteral("LastUser")));
    m_nameCombo->setCurrentIndex(chosen);
    m_noUsersHint->setVisible(users.empty());
    if (users.empty()) SetComponentText(m_noUsersHint, GetLngTextCr(66), kLangComposed);
    // The information names the database without users: it is loaded only now.
    if (m_infoText && m_infoText->isVisibleTo(this)) composeInformation();
    showBackupReminder(backupReminderWanted());
    m_okButton->setEnabled(true);
    m_okButton->setDefault(true);
    SetNormalPriority();
    if (m_autoUserID > 0) {
        processMessagesCounted();
        // The zero timer queues the login for the event loop instead of running it in the middle
        // of this method. The user may have pressed OK by then, so the button is tested again.
        QTimer::singleShot(0, this, [this] {
            if (m_okButton->isEnabled()) LoginOkBtnClick();
        });
    }
    showStartMessage();
    if (!m_pendingRefusal.isEmpty()) {
        CloseLoaderWindow();
        // exchange empties the stored text before the message opens, so the refusal is shown once
        // and not again after a logout.
        MsgError(std::exchange(m_pendingRefusal, QString()));
        focusLoginField();
    }
}

// Shows the text given in the start option ShowMsg, which is Base64 over UTF-8. An option that is
// missing, too long, malformed or blank shows nothing.
void TFrameLogin::showStartMessage() {
    // The start message is plain text of bounded length, whoever started the program.
    constexpr qsizetype kMaxMessageChars = 2000;
    const QString s = option("ShowMsg").trimmed();
    // Upper bound checked before decoding: a character takes up to 4 bytes in UTF-8, and Base64
    // turns 3 bytes into 4 characters. With whole-number division that is (2000 * 4 / 3 + 4) * 4 =
    // (2666 + 4) * 4 = 10680.
    if (s.isEmpty() || s.size() > (kMaxMessageChars * 4 / 3 + 4) * 4) return;
    const auto decoded =
        QByteArray::fromBase64Encoding(s.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return;
    QString text = QString::fromUtf8(*decoded);
    // Skips leading blanks and control characters, so they do not use up the 2000 characters.
    // Example: a text starting with a line feed and two blanks gives b = 3.
    qsizetype b = 0;
    while (b < text.size() && text[b].unicode() <= u' ') ++b;
    text = text.mid(b, kMaxMessageChars);
    if (text.isEmpty()) return;
    CloseLoaderWindow();
    MsgInfo(text);
}

void TFrameLogin::LoginOkBtnClick() {
    if (!m_okButton->isEnabled()) return;
    // The check of the password and, on a large database, the steps up to the first page take
    // seconds: the wait message stands from the press on. The steps after the login hold it
    // and take it down when the first page is there.
    // The button waits meanwhile: a second Enter while the message paints is no second login.
    m_okButton->setEnabled(false);
    if (TShellServices* services = shellServices()) services->showWaitMessage();
    // The user of an automatic login counts for one attempt. After a refusal the value is 0, and
    // the next press is judged by name and password alone.
    const int64_t tokenUser = std::exchange(m_autoUserID, 0);
    const TLoginDecision d = decideLogin(m_nameCombo->currentText(), m_passwordEdit->text(), tokenUser);
    if (d.verdict == TLoginVerdict::Refused) {
        // A refusal undoes both steps from above, wait message and lock, before the error appears;
        // otherwise the page could not be used for another try.
        if (TShellServices* services = shellServices()) services->hideWaitMessage();
        m_okButton->setEnabled(true);
        if (tokenUser > 0) {
            writeErrorLog(QStringLiteral("Login failed"), QString());
            if (!option("autoImport").isEmpty()) {
                endProgramQuietly();
                return;
            }
        }
        MsgError(wrongLoginText());
        m_passwordEdit->setFocus();
        return;
    }
    recordLogin(d);
    m_okButton->setEnabled(false);
    m_okButton->setDefault(false);
    m_nameCombo->setEnabled(false);
    m_passwordEdit->setEnabled(false);
    // The password is not needed after the decision and does not stay in the box while the user
    // works.
    m_passwordEdit->clear();
    // Set after the box is disabled: losing the focus can still turn it white on the way. From
    // then on eventFilter leaves the disabled box grey until prepareUsers enables it again.
    setPasswordColour(kLoggedInColour);
    processMessagesCounted();
    if (onAfterLogin) onAfterLogin();
    if (TShellServices* services = shellServices()) services->hideWaitMessage();
}

// Drops picture and text once they are no longer needed. Hiding the text also keeps setTexts from
// composing it again; setupLoginPage brings both areas back.
void TFrameLogin::freeInfoAreas() {
    m_logoImage->clear();
    m_logoImage->hide();
    m_infoText->clear();
    m_infoText->hide();
}

void TFrameLogin::focusLoginField() {
    if (m_nameCombo->count() > 0)
        m_nameCombo->setFocus();
    else
        m_passwordEdit->setFocus();
}

// True from the moment startLogin shows the list until prepareUsers hides it.
bool TFrameLogin::showsClientList() const {
    // Not isVisible(): the answer must not depend on whether the window is shown.
    return !m_mandantPanel->isHidden();
}

bool TFrameLogin::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_passwordEdit) {
        // The input colour needs a name in the box and an enabled password field; without a name
        // the field stays white even with the focus.
        if (event->type() == QEvent::FocusIn && !m_nameCombo->currentText().isEmpty() &&
            m_passwordEdit->isEnabled())
            setPasswordColour(kInputColour);
        else if (event->type() == QEvent::FocusOut && m_passwordEdit->isEnabled())
            setPasswordColour(kViewColour);
    } else if (watched == m_mandantGrid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            MandantGridDblClick();
            // The key counts as handled, so the table does not act on it as well. Password box
            // events are only watched and go on to the widget.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace clavora
