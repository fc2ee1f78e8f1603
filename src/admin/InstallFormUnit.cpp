/*
 * Asks for a target folder and options, installs the program there and, where rights were missing,
 * repeats the same order through an elevated copy. The free functions turn a chosen, typed or
 * remembered folder into a usable path and put together the texts. prepare() has to run between
 * construction and showing, since it fills the explanation, the starting folder and the
 * availability of some options. OkBtnClick then checks the path, stores the inputs in m_order and
 * runs the install; runElevatedStep reads that same m_order. m_busy spans the whole of OkBtnClick
 * and blocks both a second start and closing by reject().
 */
#include "admin/InstallFormUnit.h"

#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/RegistryUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/BitmapFiltersUnit.h"
#include "shell/UnitCV100WinFiles.h"
#include "shell/WaitPanelUnit.h"
#include "shell/ZoomUnit.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>
#include <unistd.h>

namespace clavora {

namespace {
QString german(const QString& text) { return TranslateText(text, kLangGerman).Text; }
} // namespace

// Adds the product's name as a subfolder, so that the program does not spill into a folder picked
// for general use. The name may stand anywhere in the path and case counts: for a product "Abc",
// /opt/Abc-old is kept as it is, while /opt/abc gets a further Abc below it. An empty choice stays
// empty.
QString chosenInstallFolder(const QString& chosen, const QString& productName) {
    QString folder = FolderWithTrailingBackslash(chosen);
    if (folder.isEmpty()) return QString();
    if (!folder.contains(productName)) folder += productName + u'/';
    return folder;
}

// Turns typed text into an absolute folder with exactly one slash at its end, or nullopt when it
// cannot be used. " /opt//x/../Abc/ " becomes "/opt/Abc/". The folder need not exist; nothing on
// disk is looked at here.
std::optional<QString> installFolderFromInput(const QString& text) {
    const QString t = text.trimmed();
    // A backslash is an ordinary character in names on this platform, so a path typed with
    // backslashes would otherwise turn into one oddly named folder.
    if (t.size() < 2 || !QDir::isAbsolutePath(t) || t.contains(u'\\')) return std::nullopt;
    // Refuses control characters such as tabs and line breaks, which a file name could legally
    // contain.
    for (const QChar c : t)
        if (c.unicode() < 32 || c.unicode() == 0x7F) return std::nullopt;
    QString folder = QDir::cleanPath(t);
    // Asked only after cleaning, because the root can be written in longer ways: "/opt/.." passes
    // the length check and cleans to "/".
    if (folder == QStringLiteral("/")) return std::nullopt;
    return folder + u'/';
}

QString failedInstallWritesText(const QStringList& paths) {
    return german(QStringLiteral("Das Programm wurde installiert, aber diese Eintr\u00E4ge konnten nicht "
                                 "geschrieben werden:")) +
           u'\r' + paths.join(u'\r');
}

// Finds the folder of an earlier install through the stored program path. The entry with machine
// false is asked first and wins; the other one is read only when the first is empty or stale.
// Empty when neither leads to an installed program.
QString previousInstallFolder() {
    for (const bool machine : {false, true}) {
        const QString exec = StoredPathToLocal(readRegString(machine, QStringLiteral("Exec")));
        if (exec.isEmpty()) continue;
        const QFileInfo program(exec);
        // The ini file is expected beside the program under its name without the last suffix:
        // /opt/Abc/Abc.bin leads to /opt/Abc/Abc.ini.
        const QString ini = program.absolutePath() + u'/' + program.completeBaseName() + QStringLiteral(".ini");
        // An entry left behind by a removed or moved program has no ini file, so the search goes
        // on instead of offering a dead folder.
        if (!QFileInfo(ini).isFile()) continue;
        const QString folder = QFileInfo(ini).absolutePath();
        return QFileInfo(folder).isDir() ? folder : QString();
    }
    return QString();
}

// ---------------------------------------------------------------------------------------------

TInstallForm::TInstallForm(TInstallOptions& options, QWidget* parent, TFileSections* sections, TInstallPlaces places)
    : QDialog(parent), m_options(options), m_sections(sections), m_places(std::move(places)) {
    setObjectName(QStringLiteral("InstallForm"));
    setWindowTitle(QStringLiteral("Installation"));
    setModal(true);
    createGradientImage(this, 100);

    TextPanel = new QLabel(this);
    TextPanel->setObjectName(QStringLiteral("TextPanel"));
    TextPanel->setWordWrap(true);
    TextPanel->setTextFormat(Qt::RichText);
    // If QLabel opened links itself it would not emit linkActivated, and the handler below with
    // its scheme check would never run.
    TextPanel->setOpenExternalLinks(false);
    connect(TextPanel, &QLabel::linkActivated, this, [](const QString& link) {
        const QUrl url(link);
        // Only web addresses go on; a link with another scheme, such as file, is ignored without a
        // message.
        if (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))
            openWebLinkIfAllowed(url.toString());
    });

    auto* folderBox = new QGroupBox(this);
    folderBox->setObjectName(QStringLiteral("FolderPanel"));
    ChooseFolderBtn = new QPushButton(QStringLiteral("Ordner ausw\u00E4hlen ..."), folderBox);
    ChooseFolderBtn->setObjectName(QStringLiteral("ChooseFolderBtn"));
    ProgramFilesBtn = new QPushButton(QStringLiteral("in Ordner \"Programme\""), folderBox);
    ProgramFilesBtn->setObjectName(QStringLiteral("ProgramFilesBtn"));
    UserProfileBtn = new QPushButton(QStringLiteral("ins Benutzerprofil"), folderBox);
    UserProfileBtn->setObjectName(QStringLiteral("UserProfileBtn"));
    PathEd = new QLineEdit(folderBox);
    PathEd->setObjectName(QStringLiteral("PathEd"));
    auto* folderLayout = new QVBoxLayout(folderBox);
    auto* folderButtons = new QHBoxLayout;
    folderButtons->addWidget(ChooseFolderBtn);
    folderButtons->addWidget(ProgramFilesBtn);
    folderButtons->addWidget(UserProfileBtn);
    folderButtons->addStretch(1);
    folderLayout->addLayout(folderButtons);
    folderLayout->addWidget(PathEd);

    auto* optionsBox = new QGroupBox(this);
    optionsBox->setObjectName(QStringLiteral("OptionsPanel"));
    auto check = [optionsBox](const char* name, const QString& caption) {
        auto* c = new QCheckBox(caption, optionsBox);
        c->setObjectName(QString::fromLatin1(name));
        // Each option starts ticked; prepare() takes the desktop icon back when there is no
        // desktop folder.
        c->setChecked(true);
        return c;
    };
    AdminCheck = check("AdminCheck", QStringLiteral("Admin-Rechte bei Bedarf anfordern"));
    IconCheck = check("IconCheck", QStringLiteral("Desktop-Icon erstellen"));
    StartmenuCheck = check("StartmenuCheck", QStringLiteral("Startmen\u00FC-Eintrag erstellen"));
    UninstallEntryCheck = check("UninstallEntryCheck", QStringLiteral("Deinstallations-Eintrag"));
    StartPgmCheck = check("StartPgmCheck", QStringLiteral("Programm starten"));
    // Both radio buttons sit in the same box, so ticking one clears the other without a button
    // group.
    ThisUserRadio = new QRadioButton(QStringLiteral("Icon f\u00FCr diesen Benutzer"), optionsBox);
    ThisUserRadio->setObjectName(QStringLiteral("ThisUserRadio"));
    AllUsersRadio = new QRadioButton(QStringLiteral("Icon f\u00FCr alle Benutzer"), optionsBox);
    AllUsersRadio->setObjectName(QStringLiteral("AllUsersRadio"));
    ThisUserRadio->setChecked(true);
    auto* optionsLayout = new QGridLayout(optionsBox);
    optionsLayout->addWidget(AdminCheck, 0, 0);
    optionsLayout->addWidget(UninstallEntryCheck, 0, 1);
    optionsLayout->addWidget(IconCheck, 1, 0);
    optionsLayout->addWidget(ThisUserRadio, 1, 1);
    optionsLayout->addWidget(StartmenuCheck, 2, 0);
    optionsLayout->addWidget(AllUsersRadio, 2, 1);
    optionsLayout->addWidget(StartPgmCheck, 3, 0);

    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Abbrechen"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 20);
    layout->setSpacing(20);
    layout->addWidget(TextPanel);
    layout->addWidget(folderBox);
    layout->addWidget(optionsBox);
    layout->addLayout(buttons);

    connect(ChooseFolderBtn, &QPushButton::clicked, this, [this] { ChooseFolderBtnClick(); });
    connect(ProgramFilesBtn, &QPushButton::clicked, this, [this] { ProgramFilesBtnClick(); });
    connect(UserProfileBtn, &QPushButton::clicked, this, [this] { UserProfileBtnClick(); });
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    // reject is virtual, so this reaches the override in this class, which refuses while an
    // install runs.
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    RegisterFormTranslator(this);
    zoomForm(this, 2);
}

// The form lives only as long as one call of showCVInstallWin; the translator must not keep a
// pointer to it afterwards.
TInstallForm::~TInstallForm() { UnregisterFormTranslator(GlobalLngEnv(), this); }

QString installExplanationHtml() {
    // Escaping comes first and the line breaks after it; the other way round the <br> tags would
    // be escaped too and appear as text.
    auto esc = [](const QString& text) { return text.toHtmlEscaped().replace(u'\r', QStringLiteral("<br>")); };
    // The heading runs on into the explanation after six blanks; the explanation's last word
    // leads to the setup tips on the web.
    QString html = QStringLiteral("<p>") + esc(GetLngTextCr(70)) +
                   QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp; ");
    const QString explanation = GetLngTextCr(77).trimmed();
    const QUrl url(GetLngTextCr(78).trimmed());
    // Splits off the last word as link text: in "see the tips" the cut is 7, leaving "see the "
    // and "tips". For a single word the cut is -1, the left part is empty and the whole word
    // becomes the link.
    const qsizetype cut = explanation.lastIndexOf(u' ');
    // Without a web address in phrase 78 the explanation is shown as plain text, not with a link
    // that the click handler would ignore.
    if ((url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) &&
        !explanation.isEmpty())
        html += esc(explanation.left(cut + 1)) +
                QStringLiteral("<a href=\"%1\">%2</a>")
                    .arg(url.toString().toHtmlEscaped(), esc(explanation.mid(cut + 1)));
    else
        html += esc(explanation);
    html += QStringLiteral("</p><p>") + esc(GetLngTextCr(71)) + u' ' + esc(GetLngTextCr(72)) +
            QStringLiteral("</p><p>") + esc(GetLngTextCr(73)) + QStringLiteral("</p>");
    return html;
}

void TInstallForm::fillText() {
    TextPanel->setText(installExplanationHtml());
}

void TInstallForm::prepare(const QString& previousFolder) {
    fillText();
    // Name and version are added only when known, giving for example "...: Abc (2.1)".
    QString caption = german(QStringLiteral("Programm installieren"));
    if (!m_options.DisplayName.isEmpty()) caption += QStringLiteral(": ") + m_options.DisplayName;
    if (!m_options.Version.isEmpty()) caption += QStringLiteral(" (") + m_options.Version + u')';
    setWindowTitle(caption);
    updateAllUsersChoice();
    // Without a desktop folder there is nowhere to put an icon: the box is not offered, so that
    // no icon is promised and then reported as not written.
    if (m_places.Desktop.isEmpty()) {
        IconCheck->setChecked(false);
        IconCheck->setEnabled(false);
    }
    // An earlier install's folder goes in first. The default below applies only to a field still
    // empty, so a repeated install lands where the program already is.
    if (!previousFolder.isEmpty()) PathEd->setText(FolderWithTrailingBackslash(previousFolder));
    // The folder of all users needs administrator rights: without them the user's own comes first.
    if (PathEd->text().trimmed().isEmpty()) {
        if (::geteuid() == 0)
            ProgramFilesBtnClick();
        else
            UserProfileBtnClick();
    }
    OkBtn->setEnabled(true);
    ChooseFolderBtn->setFocus();
}

void TInstallForm::ChooseFolderBtnClick() {
    // The file dialog needs an existing folder to start in, so the loop climbs until it finds one:
    // with only /opt present, /opt/Abc/new leads to /opt/Abc and then /opt. It ends at the root at
    // the latest. An empty field is passed on empty.
    QString start = PathEd->text().trimmed();
    while (!start.isEmpty() && !QFileInfo(start).isDir()) start = QFileInfo(QDir::cleanPath(start)).absolutePath();
    const QString chosen =
        QFileDialog::getExistingDirectory(this, german(QStringLiteral("Ordner ausw\u00E4hlen")), start);
    // Cancelling the choice leaves the typed path as it was.
    if (chosen.isEmpty()) return;
    PathEd->setText(chosenInstallFolder(chosen, m_options.ProductName));
}

void TInstallForm::updateAllUsersChoice() {
    // The menu entry of all users goes to a system folder: offered only where it can be written.
    const bool writable = folderWritableOrCreatable(m_places.SystemApplications);
    AllUsersRadio->setEnabled(writable);
    // Disabling a radio button does not untick it. Without moving the choice, OkBtnClick would
    // still read "all users" from the greyed button.
    if (!writable) ThisUserRadio->setChecked(true);
}

void TInstallForm::ProgramFilesBtnClick() {
    PathEd->setText(systemInstallPrefix());
    // Must come before the test below, which relies on the button's enabled state being up to
    // date. Where the system menu folder cannot be written, the folder is still set but the
    // entries stay with this user.
    updateAllUsersChoice();
    if (AllUsersRadio->isEnabled()) AllUsersRadio->setChecked(true);
}

void TInstallForm::UserProfileBtnClick() {
    PathEd->setText(userInstallPrefix());
    ThisUserRadio->setChecked(true);
}

// Escape and the window's close button also end up here in a QDialog, so one check covers them
// along with the Cancel button. accept() is not held back, which lets OkBtnClick close the dialog
// while m_busy is still set.
void TInstallForm::reject() {
    // While an install runs (the rights tool may be asking for a password) the dialog cannot
    // be closed: it would say "not installed" while the install goes on.
    if (m_busy) return;
    QDialog::reject();
}

// Repeats the install with administrator rights, using the m_order that OkBtnClick has filled; it
// has to be set before this call. The caller judges the outcome, nothing is reported here.
TElevatedInstall TInstallForm::runElevatedStep() {
    TControlList disabled;
    disableControls(this, disabled);
    std::unique_ptr<TWaitPanel> wait(
        showWaitPanel(this, TranslateText(QStringLiteral("Please wait"), kLangEnglish).Text));
    // Lets the panel be painted before the call below holds up this thread.
    processMessagesCounted();
    const TElevatedInstall elevated = runInstallElevated(m_order, m_options, ElevationTool);
    // The panel goes before the controls come back, so that it does not cover a dialog that can be
    // used again.
    wait.reset();
    reenableControls(this, disabled, true);
    return elevated;
}

void TInstallForm::OkBtnClick() {
    // A second OK while the first install runs would start a second one.
    if (m_busy) return;
    m_busy = true;
    // Clears the flag on each of the many ways out, the early returns included; a path that missed
    // it would leave a dialog that can neither install nor be cancelled.
    const auto idle = qScopeGuard([this] { m_busy = false; });
    const std::optional<QString> folder = installFolderFromInput(PathEd->text());
    if (!folder) {
        MsgError(german(QStringLiteral("Der Pfad ist ung\u00FCltig")));
        PathEd->setFocus();
        return;
    }
    // A folder that holds this file is refused before anything is written. The dialog stays open,
    // so another folder can be entered.
    if (QFileInfo::exists(*folder + QStringLiteral("Data.ada"))) {
        MsgError(german(QStringLiteral("Der Ordner enth\u00E4lt bereits Dateien, die keine Programmdateien sind.")));
        PathEd->setFocus();
        return;
    }
    // Started afresh, so that a retry carries nothing over from the attempt before. It is a member
    // because runElevatedStep needs the same order later.
    m_order = TInstallOrderRec{};
    m_order.DestPath = *folder;
    m_order.DesktopIcon = IconCheck->isChecked();
    m_order.StartMenuEntry = StartmenuCheck->isChecked();
    m_order.AllUsers = AllUsersRadio->isChecked();
    m_order.UninstallEntry = UninstallEntryCheck->isChecked();
    m_order.StartProgram = StartPgmCheck->isChecked();

    TControlList disabled;
    disableControls(this, disabled);
    std::unique_ptr<TWaitPanel> wait(
        showWaitPanel(this, TranslateText(QStringLiteral("Please wait"), kLangEnglish).Text));
    processMessagesCounted();
    // Tried with the rights at hand first; elevation comes only after a failure, so a folder the
    // user can write never leads to a password prompt.
    const TResultRec rec = doFullInstall(m_options, m_order, m_sections, m_places);
    wait.reset();
    reenableControls(this, disabled, true);

    if (rec.ok()) {
        // Success can be partial: the program is in place, but some entries could not be written,
        // and these are listed before the closing message.
        if (!m_options.FailedWrites.isEmpty()) MsgWarning(failedInstallWritesText(m_options.FailedWrites));
        // The started program shows the message itself; one that did not start cannot.
        if (!m_order.StartProgram || !m_options.ProgramStarted) MsgInfo(buildInstallDoneMessage(false));
        accept();
        return;
    }
    // Put together once, as the plain failure and both cases of an elevation that did not start
    // show it.
    QString text = GetLngTextCr(75) + u'\r' + GetLngTextCr(76) + QStringLiteral("\r\r") + installFailureText(rec);
    // Both must hold: the user allowed asking for rights, and the failure is one that rights might
    // cure. Otherwise the text is shown at the end and the dialog stays open.
    if (AdminCheck->isChecked() && mayNeedAdminRights(rec.Code)) {
        // Where rights were missing, the install goes to a copy of the program with them: the
        // desktop asks for them; without its tool the user is told what to run. Either way the
        // dialog's part is done. The copy runs with the administrator's home: the entries of
        // this user are written here, once the program is installed.
        const TElevatedInstall elevated = runElevatedStep();
        if (!elevated.started) {
            // There is no command to offer either, so general advice is all that can be given
            // before the dialog closes.
            if (elevated.manualCommand.isEmpty()) {
                MsgError(text + QStringLiteral("\r\r") + runWithAdminRightsText());
                accept();
                return;
            }
            // The told command may be run while the message is open: the entries of this
            // user point at the program only once it is there.
            const bool entriesWanted = m_order.DesktopIcon || (m_order.StartMenuEntry && !m_order.AllUsers);
            // The hint about entries appears only if this user has some coming: a desktop icon, or
            // a menu entry not meant for all users. With no icon and a menu entry for all users it
            // is left out.
            MsgError(text + QStringLiteral("\r\r") + runInstallByHandText(elevated.manualCommand) +
                     (entriesWanted ? QStringLiteral("\r\r") + userEntriesAfterCommandText() : QString()));
            // Reached once the message is closed. If the command has not been run by then, the
            // program is not in the folder and no shortcuts are made.
            if (entriesWanted && isInstalledIn(m_order.DestPath, m_options)) {
                const QStringList failed = createUserShortcuts(m_options, m_order, m_places);
                if (!failed.isEmpty()) MsgWarning(failedInstallWritesText(failed));
            }
            accept();
            return;
        }
        const QString byHand = elevated.manualCommand.isEmpty() ? runWithAdminRightsText()
                                                                : runInstallByHandText(elevated.manualCommand);
        // Nothing was installed: the dialog stays for another try or another folder.
        if (elevated.refused()) {
            MsgError(elevationRefusedText() + QStringLiteral("\r\r") + byHand);
            return;
        }
        // The elevated copy did start but ended with an error. Its exit status chooses the text,
        // and returning without accept() keeps the dialog open for another try.
        if (elevated.exitStatus != 0) {
            MsgError(elevatedInstallFailedText(elevated.exitStatus));
            return;
        }
        // The elevated install has succeeded, so the shortcuts now have a program to point at.
        // Failing to write them is only a warning and does not undo the install.
        const QStringList failed = createUserShortcuts(m_options, m_order, m_places);
        if (!failed.isEmpty()) MsgWarning(failedInstallWritesText(failed));
        accept();
        return;
    }
    MsgError(text);
}

// Runs the dialog once and returns true when it was accepted. That includes the cases where the
// user was only told how to install by hand, so true does not prove that the program is in place.
bool showCVInstallWin(QWidget* mainWindow) {
    // Declared before the form and therefore destroyed after it, so the options outlive the dialog
    // that was handed them by reference.
    TInstallOptions options = fillProgramDescriptor();
    TInstallForm form(options, mainWindow);
    form.prepare(previousInstallFolder());
    return execCounted(form) == QDialog::Accepted;
}

} // namespace clavora
