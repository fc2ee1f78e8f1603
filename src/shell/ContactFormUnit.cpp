/*
 * Builds and shows a modal dialog of four panels and a Close button. The constructor makes the
 * widgets with their fixed German captions, registers the form with the translator and sets its
 * size; fill then writes everything that depends on the program's settings, the vocabulary and the
 * loaded database, and widens the form for long paths. The folder buttons and the copying of the
 * address read back what fill wrote, so they need it to have run. showInfoWindow keeps to that
 * order and lets the form die at its end.
 */
#include "shell/ContactFormUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/LngUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/BitmapFiltersUnit.h"
#include "shell/ScrollingFormUnit.h"
#include "shell/ZoomUnit.h"

#include <QAction>
#include <QClipboard>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace clavora {

namespace ContactForm {
namespace {
TMLStringList* texts() {
    // Static, so that the table outlives the call. The one entry given here is number 5, the word
    // fill puts before the version number.
    static TMLStringList* table = nullptr;
    return UnitTextTable(table, "ContactUnit", {{5, u"Version"}});
}
} // namespace
QString GetText(int number) {
    return GetUnitText(texts(), number).Text;
}
} // namespace ContactForm

namespace {

// The three bytes are equal (232 each), so the grey is the same in either byte order.
constexpr uint32_t kPanelColor = 0xE8E8E8;
constexpr uint8_t kComposedText = 176;

QFrame* panel(QWidget* parent, const char* name) {
    auto* p = new QFrame(parent);
    p->setObjectName(QString::fromLatin1(name));
    p->setFrameShape(QFrame::StyledPanel);
    // Lets the panel paint its own Window colour; a child widget without it would show the form's
    // background through.
    p->setAutoFillBackground(true);
    QPalette pal = p->palette();
    pal.setColor(QPalette::Window, bgrColor(kPanelColor));
    p->setPalette(pal);
    return p;
}

QLabel* countLabel(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Marks the label for the translator as holding no text to translate: fill writes digits into
    // it.
    l->setProperty(kLngUntranslatedPropertyName, true);
    return l;
}

QLineEdit* pathEdit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    // Read-only, not disabled, so the path can still be selected and copied.
    e->setReadOnly(true);
    e->setProperty(kLngUntranslatedPropertyName, true);
    return e;
}

} // namespace

TInfoCounts infoWindowCounts() {
    TMiniDB& db = mainDB();
    // Without a loaded database the counts are zero and no item is asked for.
    if (!db.isLoaded()) return {};
    // Filled by position: the order has to match the fields of TInfoCounts.
    return {db.countActiveItemsOfClass(rcDoor), db.countActiveItemsOfClass(rcKey),
            db.countActiveItemsOfClass(rcPerson)};
}

TContactForm::TContactForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ContactForm"));
    setWindowTitle(QStringLiteral(" Info und Kontakt"));
    setWindowModality(Qt::WindowModal);
    // The gradient lies behind the panels (their colour is their own), stretched over the form.
    createGradientImage(this, 100);

    auto* layout = new QVBoxLayout(this);

    QFrame* product = panel(this, "ProductPanel");
    auto* productLayout = new QVBoxLayout(product);
    ProductLabel = new QLabel(product);
    ProductLabel->setObjectName(QStringLiteral("ProductLabel"));
    QFont big = ProductLabel->font();
    // Six points above the form's font: 9 points become 15.
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    ProductLabel->setFont(big);
    VersionLabel = new QLabel(product);
    VersionLabel->setObjectName(QStringLiteral("VersionLabel"));
    productLayout->addWidget(ProductLabel);
    productLayout->addWidget(VersionLabel);
    layout->addWidget(product);

    QFrame* counts = panel(this, "CountsPanel");
    auto* countsLayout = new QGridLayout(counts);
    // A local, since its caption never changes here; the captions for keys and persons come from
    // the vocabulary in fill and so need members.
    auto* doorsLabel = new QLabel(QStringLiteral("T\u00FCren:"), counts);
    doorsLabel->setObjectName(QStringLiteral("DoorsLabel"));
    KeysLabel = new QLabel(counts);
    KeysLabel->setObjectName(QStringLiteral("KeysLabel"));
    PersonsLabel = new QLabel(counts);
    PersonsLabel->setObjectName(QStringLiteral("PersonsLabel"));
    DoorsCountLabel = countLabel(counts, "DoorsCountLabel");
    KeysCountLabel = countLabel(counts, "KeysCountLabel");
    PersonsCountLabel = countLabel(counts, "PersonsCountLabel");
    countsLayout->addWidget(doorsLabel, 0, 0);
    countsLayout->addWidget(DoorsCountLabel, 0, 1);
    countsLayout->addWidget(KeysLabel, 1, 0);
    countsLayout->addWidget(KeysCountLabel, 1, 1);
    countsLayout->addWidget(PersonsLabel, 2, 0);
    countsLayout->addWidget(PersonsCountLabel, 2, 1);
    layout->addWidget(counts);

    QFrame* contact = panel(this, "ContactPanel");
    auto* contactLayout = new QVBoxLayout(contact);
    auto* makerLabel = new QLabel(QStringLiteral("Software-Hersteller, Vertrieb und Support"), contact);
    makerLabel->setObjectName(QStringLiteral("MakerLabel"));
    Memo = new QPlainTextEdit(contact);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    Memo->setProperty(kLngUntranslatedPropertyName, true);
    Memo->setMaximumHeight(90);
    wwwLabel = new QLabel(contact);
    wwwLabel->setObjectName(QStringLiteral("wwwLabel"));
    wwwLabel->setProperty(kLngUntranslatedPropertyName, true);
    MailLabel = new QLabel(contact);
    MailLabel->setObjectName(QStringLiteral("MailLabel"));
    MailLabel->setProperty(kLngUntranslatedPropertyName, true);
    // Only the look is set here; fill gives both labels their texts and link targets.
    for (QLabel* link : {wwwLabel, MailLabel}) {
        QFont f = link->font();
        f.setUnderline(true);
        link->setFont(f);
    }
    contactLayout->addWidget(makerLabel);
    contactLayout->addWidget(Memo);
    contactLayout->addWidget(wwwLabel);
    contactLayout->addWidget(MailLabel);
    layout->addWidget(contact);

    QFrame* folders = panel(this, "FoldersPanel");
    auto* foldersLayout = new QGridLayout(folders);
    auto* dataLabel = new QLabel(QStringLiteral("Pfad zum Datenordner:"), folders);
    dataLabel->setObjectName(QStringLiteral("DataDirLabel"));
    auto* pgmLabel = new QLabel(QStringLiteral("Pfad zum Programm:"), folders);
    pgmLabel->setObjectName(QStringLiteral("PgmDirLabel"));
    DataDirEd = pathEdit(folders, "DataDirEd");
    PgmDirEd = pathEdit(folders, "PgmDirEd");
    OpenDataFolderBtn = new QPushButton(QStringLiteral("..."), folders);
    OpenDataFolderBtn->setObjectName(QStringLiteral("OpenDataFolderBtn"));
    // A push button in a dialog becomes the default button when it gets the focus. Turned off here
    // and for the other folder button, so Enter still means Close.
    OpenDataFolderBtn->setAutoDefault(false);
    OpenPgmFolderBtn = new QPushButton(QStringLiteral("..."), folders);
    OpenPgmFolderBtn->setObjectName(QStringLiteral("OpenPgmFolderBtn"));
    OpenPgmFolderBtn->setAutoDefault(false);
    // Each caption spans both columns; the path and its button share the row below.
    foldersLayout->addWidget(dataLabel, 0, 0, 1, 2);
    foldersLayout->addWidget(DataDirEd, 1, 0);
    foldersLayout->addWidget(OpenDataFolderBtn, 1, 1);
    foldersLayout->addWidget(pgmLabel, 2, 0, 1, 2);
    foldersLayout->addWidget(PgmDirEd, 3, 0);
    foldersLayout->addWidget(OpenPgmFolderBtn, 3, 1);
    layout->addWidget(folders);

    Button1 = new QPushButton(QStringLiteral("Schlie\u00DFen"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    layout->addWidget(Button1, 0, Qt::AlignRight);
    // The panels scroll on a small or scaled screen; Close stays in sight.
    scrollFormBody(layout, QStringLiteral("PanelsScroll"));

    copyURL1 = new QAction(QStringLiteral("URL kopieren"), this);
    copyURL1->setObjectName(QStringLiteral("copyURL1"));
    copyMail1 = new QAction(QStringLiteral("E-Mail kopieren"), this);
    copyMail1->setObjectName(QStringLiteral("copyMail1"));
    copyAddress = new QAction(QStringLiteral("Anschrift kopieren"), this);
    copyAddress->setObjectName(QStringLiteral("copyAddress"));
    // Both panels share the same three actions. With this policy Qt builds the context menu from
    // the widget's own action list, so no menu has to be made or freed.
    for (QFrame* p : {contact, folders}) {
        p->setContextMenuPolicy(Qt::ActionsContextMenu);
        p->addActions({copyURL1, copyMail1, copyAddress});
    }

    // There is nothing to accept, so Close ends the dialog the same way as Escape.
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    connect(OpenDataFolderBtn, &QPushButton::clicked, this, &TContactForm::OpenDataFolderBtnClick);
    connect(OpenPgmFolderBtn, &QPushButton::clicked, this, &TContactForm::OpenPgmFolderBtnClick);
    connect(copyURL1, &QAction::triggered, this, &TContactForm::copyURL1Click);
    connect(copyMail1, &QAction::triggered, this, &TContactForm::copyMail1Click);
    connect(copyAddress, &QAction::triggered, this, &TContactForm::copyAddressClick);

    // Comes after all widgets and actions have been made and named, so the translator meets the
    // complete form.
    RegisterFormTranslator(this);
    // The design size is what the panels need (as far as the screen allows), not the least
    // size of the scrolled panel.
    adjustSize();
    // Last, so that the zoom starts from the size just adjusted.
    zoomForm(this, 1);
}

TContactForm::~TContactForm() {
    // Has to happen here, while the child widgets still exist: QWidget's destructor deletes them
    // later, and the translator must not keep a pointer to a dead form.
    UnregisterFormTranslator(GlobalLngEnv(), this);
}

void TContactForm::fill() {
    const QString product = TranslateText(kPgmTitle, kLangGerman).Text;
    // The title carries just the first four characters of the version, the label below all of it:
    // a version 7.12.3 would give 7.12 beside the name.
    SetComponentText(ProductLabel, product + QLatin1Char(' ') + kPgmVersion.left(4), kComposedText);
    SetComponentText(VersionLabel, ContactForm::GetText(5) + QStringLiteral(": ") + kPgmVersion,
                     kComposedText);
    QString address = GetLngTextCr(1);
    // Replaced one for one, so each carriage return starts a new line in Memo, and
    // copyAddressClick copies line feeds.
    address.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    Memo->setPlainText(address);
    const QString web = UnitCV100::GetText(67);
    const QString mail = UnitCV100::GetText(68);
    wwwLabel->setText(web);
    makeLinkLabel(wwwLabel, web);
    MailLabel->setText(mail);
    // The label shows the bare address; the scheme is in the target alone.
    makeLinkLabel(MailLabel, QStringLiteral("mailto:") + mail);
    // The nouns are read from the vocabulary at each fill, and the colon is added afterwards.
    SetComponentText(KeysLabel, wordKeys().Text + QLatin1Char(':'), kComposedText);
    SetComponentText(PersonsLabel, sharedWords().personWord.Text + QLatin1Char(':'), kComposedText);
    const TInfoCounts counts = infoWindowCounts();
    DoorsCountLabel->setText(QString::number(counts.doors));
    KeysCountLabel->setText(QString::number(counts.keys));
    PersonsCountLabel->setText(QString::number(counts.persons));
    DataDirEd->setText(PgmSet().DataPath);
    PgmDirEd->setText(PgmSet().ExePath);
    // The paths are shown whole, as far as the screen allows.
    const QScreen* screen = this->screen();
    // Three quarters of the usable width: 1440 pixels of 1920. Without a screen 1000 is the limit.
    const int widest = screen ? screen->availableGeometry().width() * 3 / 4 : 1000;
    for (QLineEdit* e : {DataDirEd, PgmDirEd}) {
        // Measured after setText, with some zoomed room for frame and margins. A path of 1500
        // pixels with 24 added needs 1524 and is held to 1440 on that screen.
        const int needed = e->fontMetrics().horizontalAdvance(e->text()) + zoomX(24);
        e->setMinimumWidth(std::min(needed, widest));
        // setText leaves the cursor at the end; moved to the start, a path too long for its field
        // shows its beginning.
        e->setCursorPosition(0);
    }
    // The new minimum widths take effect in the form's size only through this call.
    adjustSize();
}

void TContactForm::OpenDataFolderBtnClick() {
    // Only a full path is opened (exploreFolder ignores others).
    (void)exploreFolder(DataDirEd->text().trimmed());
}

void TContactForm::OpenPgmFolderBtnClick() {
    (void)showFileInExplorer(PgmDirEd->text().trimmed());
}

void TContactForm::copyURL1Click() {
    // Read from the text table by the number fill uses, not from the label, so the clipboard gets
    // the plain text whatever makeLinkLabel did to the label.
    QGuiApplication::clipboard()->setText(UnitCV100::GetText(67));
}

void TContactForm::copyMail1Click() {
    // The address without the mailto: of the link.
    QGuiApplication::clipboard()->setText(UnitCV100::GetText(68));
}

void TContactForm::copyAddressClick() {
    QGuiApplication::clipboard()->setText(Memo->toPlainText());
}

void showInfoWindow(QWidget* parent) {
    // The form lives on the stack, so it must not be set to delete itself on closing. It is filled
    // before it is shown, so it opens at its final size.
    TContactForm form(parent);
    form.fill();
    (void)execCounted(form);
}

} // namespace clavora
