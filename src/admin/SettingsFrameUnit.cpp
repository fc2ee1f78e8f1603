/*
 * Builds and runs the settings dialog, in which a list on the left picks one of four pages held in
 * a stack. loadSettings fills the fields in one go, with m_loading keeping the change handlers
 * quiet meanwhile. Some choices are written at once by their handlers or buttons. The database
 * settings wait until the dialog closes or the data folder is to be changed, and are then compared
 * with m_loaded and written if they differ. A list row serves directly as page index, so both
 * orders must agree. The free functions at the end check a data folder, hand it to a new program
 * instance, and show the dialog.
 */
#include "admin/SettingsFrameUnit.h"

#include "admin/ClientDataFormsUnit.h"
#include "admin/DemoDataFormUnit.h"
#include "database/MandantUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100DataFolder.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Vocabulary.h"
#include "domain/UserAuthUnit.h"
#include "foundation/IniPathsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/WideSLUnit.h"
#include "output/PrintTemplatesFrameUnit.h"
#include "output/wkHtmlToXDynamic.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ButtonRowUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/LoginSessionUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/UnitCV100WinFiles.h"
#include "shell/UnitCV100Win.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/WindowFrameUnit.h"
#include "shell/WrappingCheckBoxUnit.h"
#include "shell/ZoomUnit.h"
#include "shell/ScrollingFormUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace clavora {

namespace {

// A page stack as high as the page shown: a plain stack answers a height for a width with the
// highest of all its pages, so a short page would scroll on into the longest one's room.
class TShownPageStack final : public QStackedWidget {
public:
    using QStackedWidget::QStackedWidget;
    // Asks the shown page alone, so the answer can change with each page switch. ListBoxClick
    // therefore calls updateGeometry after switching, to make the layout ask again.
    bool hasHeightForWidth() const override {
        const QWidget* page = currentWidget();
        return page && page->hasHeightForWidth();
    }
    // The -1 is Qt's usual answer for a widget whose height does not depend on its width; it also
    // covers a stack that has no page yet.
    int heightForWidth(int width) const override {
        const QWidget* page = currentWidget();
        return page && page->hasHeightForWidth() ? page->heightForWidth(width) : -1;
    }
};

// Handed to UnitTextTable on each settingsText call, so one table serves the whole unit.
TMLStringList* g_settingsTexts = nullptr;

// The numbers are keys and not positions, so gaps such as the one between 4 and 16 do no harm, but
// a number must keep its meaning because callers name it directly. Text 4 holds a %1 that the
// caller fills with arg(); texts 24 and 25 end in a colon because the caller appends a path on a
// new line.
QString settingsText(int n) {
    return GetUnitText(
               UnitTextTable(g_settingsTexts, "SettingsUnit",
                             {{1, u"Angaben"},
                              {2, u"Dateien"},
                              {4, u"Ein \"%1\"-Unterordner wird nicht als Datenordner akzeptiert."},
                              {16, u"Es ist ein Neustart des Programms erforderlich, damit die "
                                   u"Einstellungen aktiv werden."},
                              {17, u"Sonstiges"},
                              {20, u"Druckvorlagen"},
                              {21, u"Der Anmelde-Schl\u00FCssel liegt in der genannten Datei, die nur "
                                   u"Sie lesen d\u00FCrfen. Wer sie lesen kann, kann sich als dieser "
                                   u"Benutzer anmelden."},
                              {22, u"(ein Anmelde-Schl\u00FCssel ist eingerichtet)"},
                              {23, u"Die Einstellung konnte nicht gespeichert werden."},
                              {24, u"Dieses Programm kann nicht als Konverter verwendet werden:"},
                              {25, u"Dieser Ordner enth\u00E4lt keine Datenbank und ist nicht leer:"},
                              {26, u"Die Datenbank f\u00FCr Einschnitte und Bestiftung konnte nicht "
                                   u"ge\u00F6ffnet oder angelegt werden. Ihre Erfassung bleibt ausgeschaltet."},
                              {27, u"Diese Einstellung wird nur f\u00FCr \u00E4ltere Programmversionen an diesem "
                                   u"Datenordner gespeichert. Dieses Programm ist ohnehin in jedem Lauf ein eigener "
                                   u"Arbeitsplatz, auch neben einem zweiten Programm desselben Benutzers auf "
                                   u"demselben Computer."}}),
               n)
        .Text;
}

// The caption goes in as German together with its language mark, not as a finished text. That is
// the common pattern of these helpers: German is the source, and the translator registered at the
// end of the constructor works from it.
QLabel* newLabel(QWidget* parent, const char* name, const QString& german) {
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    SetComponentText(l, german, kLangGerman);
    return l;
}

// Long captions go on to a further line where the page is narrow.
QCheckBox* newCheck(QWidget* parent, const char* name, const QString& german) {
    auto* c = new TWrappingCheckBox(parent);
    c->setObjectName(QLatin1String(name));
    SetComponentText(c, german, kLangGerman);
    return c;
}

// The button starts with an empty caption, so that its text is set through SetComponentText like
// that of the other controls and carries the German language mark.
QPushButton* newButton(QWidget* parent, const char* name, const QString& german) {
    QPushButton* b = newPlainButton(QString(), name, parent);
    SetComponentText(b, german, kLangGerman);
    return b;
}

// Read-only fields can still be selected and copied from, which the field for the autologin key
// relies on.
QLineEdit* newEdit(QWidget* parent, const char* name, bool readOnly) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(readOnly);
    return e;
}

// A folder's field asks for the width of its path (never more than its design width) and
// takes less where the page has no more: the path then shows from its start, whole in the
// tool tip. Measured at the font it has now, so a zoom step changes what it asks for.
class TFolderEdit final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    QSize sizeHint() const override {
        QSize hint = QLineEdit::sizeHint();
        const int needed = fontMetrics().horizontalAdvance(text()) + zoomX(16);
        // With a usual hint of 150 and no zoom, a path 300 wide asks for 300 + 16 = 316, one 900
        // wide is held at 640, and an empty field stays at 150. The 16 leaves room for the frame
        // and the margins around the text.
        hint.setWidth(std::max(hint.width(), std::min(needed, zoomX(640))));
        return hint;
    }
    // Enough of the path to tell the folder: below that, the folder's name goes over its row.
    QSize minimumSizeHint() const override {
        QSize least = QLineEdit::minimumSizeHint();
        // Takes the smaller of the field's own wish and 120, so a path that asks for 316 can be
        // squeezed to 120, while a field that wishes for less than 120 is not forced wider than
        // its wish.
        least.setWidth(std::max(least.width(), std::min(sizeHint().width(), zoomX(120))));
        return least;
    }
};

// Read-only because a folder is not changed by typing: the data folder goes through its button and
// the checks behind it, and the other two are only shown.
QLineEdit* newFolderEdit(QWidget* parent, const char* name) {
    auto* e = new TFolderEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    return e;
}

// QLineEdit puts the cursor at the end after setText and would scroll a long path to its tail, so
// the cursor goes back to 0. The size hint depends on the text, and updateGeometry is what makes
// the layout ask for it again.
void showFolderText(QLineEdit* e, const QString& text) {
    e->setText(text);
    e->setCursorPosition(0);
    e->setToolTip(text);
    e->updateGeometry();
}

// The list of pages as wide as its longest entry (never wider than its design width), so that
// the page beside it keeps the room on a narrow window.
void fillPageList(QListWidget* list, int current) {
    list->clear();
    // The order must match the addWidget calls on PageControl in the constructor: 1 is row 0, 2 is
    // row 1, 17 is row 2 and 20 is row 3. A new page needs its entry at the same place in both.
    for (const int n : {1, 2, 17, 20}) list->addItem(settingsText(n));
    list->setCurrentRow(current);
    // Measured at the font the frame is made with; the zoom grows it to the zoom font's width.
    int longest = 0;
    for (int i = 0; i < list->count(); ++i)
        longest = std::max(longest, list->fontMetrics().horizontalAdvance(list->item(i)->text()));
    // Without zoom and with a frame of 1, a longest entry of 84 gives 84 + 32 + 2 = 118, while one
    // of 150 would give 184 and is held at 170. showSettingsFrame reads this maximum again when it
    // works out the window's width.
    list->setMaximumWidth(std::min(zoomX(170), zoomX(longest + 32) + 2 * list->frameWidth()));
}

// The German source text of a word shown in the interface language.
QString sourceWord(const QString& shown) {
    // The way back from shownWord: combo texts are in the interface language, but the terms are
    // handed on in German. Blanks around typed text are cut off first, so that they do not get in
    // the way of finding the word.
    return TranslateTextTo(GlobalLngEnv(), shown.trimmed(), GetCurrentLanguage(), kLangGerman, kLangGerman)
        .Text;
}
QString shownWord(const QString& german) {
    return TranslateText(german, kLangGerman).Text;
}

// Keeps the selection by position and not by text, because the same word may read differently
// after a change of language. If the new list is shorter than the old position, the entry Qt
// selects by itself when an empty combo gets its first item stays.
void fillWordCombo(QComboBox* combo, const QStringList& germanWords) {
    const int index = combo->currentIndex();
    combo->clear();
    for (const QString& w : germanWords) combo->addItem(shownWord(w));
    if (index >= 0 && index < combo->count()) combo->setCurrentIndex(index);
}

} // namespace

// Builds the pages first and connects the signals last, so no handler can run while a control it
// uses does not exist yet. The fields stay without values here; loadSettings must run before the
// frame is shown.
TSettingsFrame::TSettingsFrame(QWidget* parent) : TContentFrame(parent) {
    setObjectName(QStringLiteral("SettingsFrame"));
    ListBox = new QListWidget(this);
    ListBox->setObjectName(QStringLiteral("ListBox"));
    PageControl = new TShownPageStack(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));

    // ----- Angaben
    auto* general = new QWidget(PageControl);
    general->setObjectName(QStringLiteral("GeneralSheet1"));
    auto* generalLayout = new QVBoxLayout(general);
    auto* termsBox = new QGroupBox(general);
    termsBox->setObjectName(QStringLiteral("PersonsTermBox"));
    SetComponentText(termsBox, QStringLiteral(" Schl\u00FCsselbesitzer-Benennung "), kLangGerman);
    PersonsTermCombo = new QComboBox(termsBox);
    PersonsTermCombo->setObjectName(QStringLiteral("PersonsTermCombo"));
    PersonsTermCombo->setEditable(true);
    PersonsDeptTermCombo = new QComboBox(termsBox);
    PersonsDeptTermCombo->setObjectName(QStringLiteral("PersonsDeptTermCombo"));
    PersonsDeptTermCombo->setEditable(true);
    PersonsTermTakeBtn = newButton(termsBox, "PersonsTermTakeBtn", QStringLiteral("\u00DCbernehmen"));
    // Rows that go on on a next line where the page is narrow: every word and caption whole.
    auto* termsLayout = new TWrapRowLayout(termsBox, zoomX(6), zoomY(6));
    termsLayout->setContentsMargins(zoomX(8), zoomY(8), zoomX(8), zoomY(8));
    termsLayout->addWidget(PersonsTermCombo);
    termsLayout->addWidget(PersonsDeptTermCombo);
    termsLayout->addWidget(PersonsTermTakeBtn);
    generalLayout->addWidget(termsBox);
    MinStoreKeysCheck = newCheck(
        general, "MinStoreKeysCheck",
        QStringLiteral("bei Schl\u00FCsseln jeweils einen Mindest-Bestand speichern und ggf. warnen"));
    generalLayout->addWidget(MinStoreKeysCheck);
    auto* startRow = new TWrapRowLayout(nullptr, zoomX(6), zoomY(6));
    startRow->addWidget(newLabel(general, "StartTabLbl", QStringLiteral("Aktiver Karteireiter nach Login:")));
    StartTabCombo = new QComboBox(general);
    StartTabCombo->setObjectName(QStringLiteral("StartTabCombo"));
    startRow->addWidget(StartTabCombo);
    generalLayout->addLayout(startRow);
    auto* pwBox = new QGroupBox(general);
    pwBox->setObjectName(QStringLiteral("PasswordRulesBox"));
    SetComponentText(pwBox, QStringLiteral(" Passwort-Regeln f\u00FCr Benutzer "), kLangGerman);
    auto* pwLayout = new QFormLayout(pwBox);
    auto pwEdit = [pwBox, pwLayout](const char* name, const char* label, const QString& caption) {
        QLineEdit* e = newEdit(pwBox, name, false);
        // Four characters hold the input to 9999 at most, but do not keep letters out. The text is
        // turned into a number by passwordRuleValue when the page is read.
        e->setMaxLength(4);
        e->setMaximumWidth(zoomX(80));
        pwLayout->addRow(newLabel(pwBox, label, caption), e);
        return e;
    };
    PwLenEd = pwEdit("PwLenEd", "PwLenLbl", QStringLiteral("min. L\u00E4nge:"));
    PwLowEd = pwEdit("PwLowEd", "PwLowLbl", QStringLiteral("min. Kleinbuchstaben:"));
    PwCapEd = pwEdit("PwCapEd", "PwCapLbl", QStringLiteral("min. Gro\u00DFbuchstaben:"));
    PwDigEd = pwEdit("PwDigEd", "PwDigLbl", QStringLiteral("min. Ziffern:"));
    PwSpcEd = pwEdit("PwSpcEd", "PwSpcLbl", QStringLiteral("min. Sonderzeichen:"));
    generalLayout->addWidget(pwBox);
    auto* clientRow = new TWrapRowLayout(nullptr, zoomX(6), zoomY(6));
    MandantBtn = newButton(general, "MandantBtn", QStringLiteral("Mandanten-Daten ..."));
    KeySystemsBtn = newButton(general, "KeySystemsBtn", QStringLiteral("Schlie\u00DFanlagen-Namen ..."));
    clientRow->addWidget(MandantBtn);
    clientRow->addWidget(KeySystemsBtn);
    generalLayout->addLayout(clientRow);
    generalLayout->addStretch(1);

    // ----- Dateien
    auto* files = new QWidget(PageControl);
    files->setObjectName(QStringLiteral("FilesSheet2"));
    // Each folder's name over its field where the page is narrow.
    auto* filesLayout = new QFormLayout(files);
    filesLayout->setRowWrapPolicy(QFormLayout::WrapLongRows);
    filesLayout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    DataDirEd = newFolderEdit(files, "DataDirEd");
    DocDirEd = newFolderEdit(files, "DocDirEd");
    TempDirEd = newFolderEdit(files, "TempDirEd");
    QPushButton* dataOpen = newButton(files, "DataDirOpenBtn", QStringLiteral("\u00D6ffnen"));
    DataDirEditBtn = newButton(files, "DataDirEditBtn", QStringLiteral("\u00C4ndern ..."));
    QPushButton* docOpen = newButton(files, "PdfDirOpenBtn", QStringLiteral("\u00D6ffnen"));
    QPushButton* tempOpen = newButton(files, "TempDirOpenBtn", QStringLiteral("\u00D6ffnen"));
    const auto folderRow = [files, filesLayout](const char* label, const QString& caption,
                                                std::initializer_list<QWidget*> field) {
        auto* row = new QHBoxLayout;
        // The first widget of the list gets the stretch and so all spare width, the others keep
        // their own size. For {DataDirEd, dataOpen, DataDirEditBtn} the factors are 1, 0, 0, which
        // is why the field must come first in each call.
        for (QWidget* w : field) row->addWidget(w, w == *field.begin() ? 1 : 0);
        filesLayout->addRow(newLabel(files, label, caption), row);
    };
    folderRow("DataDirLbl", QStringLiteral("Daten-Ordner:"), {DataDirEd, dataOpen, DataDirEditBtn});
    folderRow("DocDirLbl", QStringLiteral("PDF-Basisordner:"), {DocDirEd, docOpen});
    folderRow("TempDirLbl", QStringLiteral("Tempor\u00E4r-Ordner:"), {TempDirEd, tempOpen});

    // ----- Sonstiges
    auto* extras = new QWidget(PageControl);
    extras->setObjectName(QStringLiteral("ExtrasSheet3"));
    auto* extrasLayout = new QVBoxLayout(extras);
    SigPadCheck =
        newCheck(extras, "SigPadCheck", QStringLiteral("Unterschriften-Pad verwenden (falls installiert)"));
    KeyCutCheck = newCheck(extras, "KeyCutCheck",
                           QStringLiteral("Schl\u00FCssel-Einschnitte und Zylinder-Bestiftung erfassen"));
    WebLinksCheck =
        newCheck(extras, "WebLinksCheck", QStringLiteral("Internet-Links in den Men\u00FCs erlauben"));
    SaveWithoutBakCheck =
        newCheck(extras, "SaveWithoutBakCheck", QStringLiteral("Speicherung ohne .bak-Datei"));
    RandomUsernameCheck = newCheck(extras, "RandomUsernameCheck",
                                   QStringLiteral("Uneindeutige Reservierung verwenden (nur f\u00FCr \u00E4ltere "
                                                  "Programmversionen gespeichert)"));
    extrasLayout->addWidget(SigPadCheck);
    extrasLayout->addWidget(KeyCutCheck);
    extrasLayout->addWidget(WebLinksCheck);
    extrasLayout->addWidget(SaveWithoutBakCheck);
    extrasLayout->addWidget(
        newLabel(extras, "RandomUsernameLbl", QStringLiteral("Sonderbehandlung Datensatzzugriff:")));
    extrasLayout->addWidget(RandomUsernameCheck);
    auto* converterRow = new QHBoxLayout;
    converterRow->addWidget(newLabel(extras, "ConverterLbl", QStringLiteral("HTML-PDF-Konverter:")));
    ConverterEd = newEdit(extras, "ConverterEd", false);
    converterRow->addWidget(ConverterEd, 1);
    ConverterTakeBtn = newButton(extras, "ConverterTakeBtn", QStringLiteral("\u00DCbernehmen"));
    converterRow->addWidget(ConverterTakeBtn);
    extrasLayout->addLayout(converterRow);
    auto* loginBox = new QGroupBox(extras);
    loginBox->setObjectName(QStringLiteral("AutoLoginBox"));
    SetComponentText(loginBox, QStringLiteral(" autoLogin-Parameter: "), kLangGerman);
    auto* loginLayout = new QGridLayout(loginBox);
    autoLoginEd = newEdit(loginBox, "autoLoginEd", true);
    AutoLoginMakeBtn =
        newButton(loginBox, "AutoLoginMakeBtn", QStringLiteral("Neuen Schl\u00FCssel erzeugen"));
    AutoLoginRevokeBtn = newButton(loginBox, "AutoLoginRevokeBtn", QStringLiteral("Widerrufen"));
    // The field spans three columns, the two buttons sit in the first two, and the empty third
    // column takes the spare width, so the buttons are not stretched along with the field.
    loginLayout->addWidget(autoLoginEd, 0, 0, 1, 3);
    loginLayout->addWidget(AutoLoginMakeBtn, 1, 0);
    loginLayout->addWidget(AutoLoginRevokeBtn, 1, 1);
    loginLayout->setColumnStretch(2, 1);
    extrasLayout->addWidget(loginBox);
    // A group kept for trying the program out; not shown.
    TryOutBox = new QGroupBox(extras);
    TryOutBox->setObjectName(QStringLiteral("TryOutBox"));
    SetComponentText(TryOutBox, QStringLiteral(" Ausprobieren "), kLangGerman);
    auto* tryOutLayout = new QHBoxLayout(TryOutBox);
    CreateDemoDataBtn = newButton(TryOutBox, "CreateDemoDataBtn", QStringLiteral("Demo-Daten erzeugen"));
    tryOutLayout->addWidget(CreateDemoDataBtn);
    tryOutLayout->addStretch(1);
    extrasLayout->addWidget(TryOutBox);
    TryOutBox->hide();
    extrasLayout->addStretch(1);

    // ----- Druckvorlagen
    TemplatesPage = new TPrintTemplatesFrame(PageControl);
    TemplatesPage->setObjectName(QStringLiteral("TemplatesSheet4"));

    // These four calls fix the page indexes 0 to 3. fillPageList lists its entries in the same
    // order, and loadSettings counts on the templates being page 3.
    PageControl->addWidget(general);
    PageControl->addWidget(files);
    PageControl->addWidget(extras);
    PageControl->addWidget(TemplatesPage);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(zoomX(8), zoomY(8), zoomX(8), zoomY(8));
    layout->addWidget(ListBox);
    // At large zoom steps the page scrolls rather than the window outgrowing the main window.
    auto* scroll = new TFocusScrollArea(this);
    scroll->setObjectName(QStringLiteral("PageScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    followFocusIn(*scroll);
    // The page follows the width of the panel and wraps its rows there. Without this the stack
    // would keep its own size, and the wrapping rows would not react to a narrow window.
    scroll->setWidgetResizable(true);
    scroll->setWidget(PageControl);
    layout->addWidget(scroll, 1);
    fillPageList(ListBox, 0);
    // Called by hand because the list's signal is connected only below, so the selection just made
    // by fillPageList has not reached the stack.
    ListBoxClick();

    connect(ListBox, &QListWidget::currentRowChanged, this, [this] { ListBoxClick(); });
    // Both combos are editable, so this runs for typed characters as well as for a choice from the
    // list. While loadSettings fills them, m_loading keeps the button from being switched on by
    // values the user did not enter.
    auto termChanged = [this] {
        if (!m_loading) PersonsTermTakeBtn->setEnabled(true);
    };
    connect(PersonsTermCombo, &QComboBox::currentTextChanged, this, termChanged);
    connect(PersonsDeptTermCombo, &QComboBox::currentTextChanged, this, termChanged);
    connect(PersonsTermTakeBtn, &QPushButton::clicked, this, [this] { PersonsTermTakeBtnClick(); });
    connect(MandantBtn, &QPushButton::clicked, this, [this] { (void)showMandantForm(this); });
    connect(KeySystemsBtn, &QPushButton::clicked, this, [this] { (void)showKeySystemsForm(this); });
    // The path is read at the time of the click, not when the frame is built.
    connect(dataOpen, &QPushButton::clicked, this, [] {
        if (!PgmSet().DataPath.isEmpty()) (void)openLocalFile(PgmSet().DataPath);
    });
    connect(DataDirEditBtn, &QPushButton::clicked, this, [this] { DataDirEditBtnClick(); });
    connect(CreateDemoDataBtn, &QPushButton::clicked, this, [] { (void)showDemoData(true); });
    // An empty answer means the folder was refused, which is reported. A folder that merely does
    // not exist on disk is passed over without a message.
    connect(docOpen, &QPushButton::clicked, this, [] {
        const QString folder = yearDocumentsFolder(false, true);
        if (folder.isEmpty()) {
            MsgError(documentsFolderRefusedText());
            return;
        }
        if (QFileInfo::exists(folder)) (void)openLocalFile(folder);
    });
    connect(tempOpen, &QPushButton::clicked, this, [] {
        const QString folder = getInstanceTempFolder(false);
        if (!folder.isEmpty() && QFileInfo::exists(folder)) (void)openLocalFile(folder);
    });
    // Written at once and not on closing. If the write fails the box goes back to its old state,
    // and the signal blocker keeps setChecked from starting this handler again, which would try a
    // second write.
    connect(SigPadCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (m_loading) return;
        if (setSignaturePadAllowed(on)) return;
        const QSignalBlocker quiet(SigPadCheck); // the box shows what is in force
        SigPadCheck->setChecked(!on);
        MsgError(settingsText(23));
    });
    // Same pattern as for the signature pad: write at once, and on failure put the box back with
    // its signals blocked.
    connect(WebLinksCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (m_loading) return;
        if (setWebLinksAllowed(on)) return;
        const QSignalBlocker quiet(WebLinksCheck); // the box shows what is in force
        WebLinksCheck->setChecked(!on);
        MsgError(settingsText(23));
    });
    connect(RandomUsernameCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (m_loading) return;
        // Stored for older versions on the folder; this one tells every run apart anyway.
        if (!setAltBlocking(on))
            MsgError(settingsText(23));
        else
            MsgInfo(settingsText(27));
    });
    connect(SaveWithoutBakCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (m_loading) return;
        if (setSaveWithoutBackup(on)) {
            // This setting is also part of the database settings compared on closing. Taking the
            // new value into m_loaded keeps saveDatabaseSettings from seeing it as a change still
            // to be written.
            m_loaded.saveWithoutBak = on;
            return;
        }
        const QSignalBlocker quiet(SaveWithoutBakCheck); // the box shows what is in force
        SaveWithoutBakCheck->setChecked(!on);
        MsgError(settingsText(23));
    });
    connect(AutoLoginMakeBtn, &QPushButton::clicked, this, [this] { AutoLoginMakeBtnClick(); });
    connect(AutoLoginRevokeBtn, &QPushButton::clicked, this, [this] { AutoLoginRevokeBtnClick(); });
    connect(ConverterTakeBtn, &QPushButton::clicked, this, [this] { ConverterTakeBtnClick(); });

    RegisterFormTranslator(GlobalLngEnv(), this, kLangGerman);
    // The captions as translated, with room on both sides.
    for (QPushButton* b : {PersonsTermTakeBtn, MandantBtn, KeySystemsBtn, DataDirEditBtn, AutoLoginMakeBtn,
                           AutoLoginRevokeBtn, ConverterTakeBtn})
        b->setMinimumWidth(b->sizeHint().width() + zoomX(16));
    // No least width of its own: the list of pages and the page's panel share the window's
    // width, and a page wider than its panel scrolls there, the list staying in sight.
}

TSettingsFrame::~TSettingsFrame() = default;

// Fills all pages from the current state and may be run again on the same frame. setChecked and
// setCurrentIndex fire the same signals as a click by the user, so m_loading stays on from the
// first line to the last; an early return in between would leave the handlers switched off.
void TSettingsFrame::loadSettings(bool showTemplates) {
    m_loading = true;
    TMiniDB& db = mainDB();
    if (db.isLoaded()) db.reloadDB();
    // Read before the refill, because fillPageList clears the list and with it the current row.
    const int previous = ListBox->currentRow();
    // Row 3 is the templates page. Otherwise the page shown before stays, and a list without a
    // current row (-1) starts at row 0.
    fillPageList(ListBox, showTemplates ? 3 : std::max(previous, 0));
    ListBoxClick();
    // Users without the right to all settings stay on the page they were given.
    ListBox->setEnabled(!userAuth().isDeniedFor(UserCanSettings, 0, true));

    const TShellGlobals& g = shellGlobals();
    fillWordCombo(PersonsTermCombo, personsTermChoices(g.personsTerm));
    fillWordCombo(PersonsDeptTermCombo, personsDeptTermChoices());
    // Looks for the stored German word in its translated form, as the combo shows it. An empty or
    // unknown word leaves the selection as fillWordCombo left it, and only a combo without a
    // selection is set to its first entry.
    auto select = [](QComboBox* combo, const QString& german) {
        const int i = german.isEmpty() ? -1 : combo->findText(shownWord(german));
        if (i >= 0)
            combo->setCurrentIndex(i);
        else if (combo->currentIndex() < 0 && combo->count() > 0)
            combo->setCurrentIndex(0);
    };
    select(PersonsTermCombo, g.personsTerm);
    select(PersonsDeptTermCombo, g.deptTerm);
    // The combos now show the stored terms, so there is nothing to take until one of them is
    // changed.
    PersonsTermTakeBtn->setEnabled(false);

    const TDatabaseSettings s = loadDatabaseSettings();
    // The state the page is compared with on saving. It must be the same copy that fills the
    // fields below, otherwise differences would appear that the user did not make.
    m_loaded = s;
    MinStoreKeysCheck->setChecked(s.minStockKeys);
    StartTabCombo->clear();
    // Each entry carries its class number as data, so the stored value does not depend on the
    // position in the list: 3 is found at index 1. A stored number outside 2 to 5 is not found and
    // falls back to the entry for 4.
    for (const int cls : {2, 3, 4, 5}) StartTabCombo->addItem(classWord(cls, true).Text, cls);
    const int tab = StartTabCombo->findData(s.startTab);
    StartTabCombo->setCurrentIndex(tab >= 0 ? tab : StartTabCombo->findData(4));
    PwLenEd->setText(QString::number(s.passwordRules.length));
    PwLowEd->setText(QString::number(s.passwordRules.lower));
    PwCapEd->setText(QString::number(s.passwordRules.capitals));
    PwDigEd->setText(QString::number(s.passwordRules.digits));
    PwSpcEd->setText(QString::number(s.passwordRules.others));

    // The database settings are written only with the right to all settings: without it they
    // are shown, and nothing can be typed that closing the page would refuse.
    const bool mayChange = !userAuth().isDeniedFor(UserCanSettings, 0, true);
    for (QWidget* w : std::initializer_list<QWidget*>{MinStoreKeysCheck, StartTabCombo, PwLenEd, PwLowEd, PwCapEd,
                                                      PwDigEd, PwSpcEd, KeyCutCheck, SaveWithoutBakCheck})
        w->setEnabled(mayChange);

    showFolderText(DataDirEd, PgmSet().DataPath);
    // A client of the register with a folder of its own keeps it.
    DataDirEditBtn->setEnabled(!gCurrentClient() || gCurrentClient()->path.isEmpty());
    showFolderText(DocDirEd, documentsFolderText());
    showFolderText(TempDirEd, getInstanceTempFolder(true));

    SigPadCheck->setChecked(g.sigPadEnabled);
    KeyCutCheck->setChecked(s.keyCut);
    WebLinksCheck->setChecked(gWebLinksEnabled());
    RandomUsernameCheck->setChecked(altBlockingOn());
    SaveWithoutBakCheck->setChecked(s.saveWithoutBak);
    ConverterEd->setText(htmlToPdfConverterPath());
    showAutoLoginState();
    TemplatesPage->fillTemplateCombos();
    m_loading = false;
}

// Tells only whether a key exists, with a fixed text in place of the key. Both buttons need a user
// number above 0 and a program that is not read-only, and revoking also needs a key that is there
// to be revoked.
void TSettingsFrame::showAutoLoginState() {
    const int64_t user = currentUserID();
    autoLoginEd->setText(hasAutoLoginKey(mainDB(), user) ? settingsText(22) : QString());
    AutoLoginMakeBtn->setEnabled(user > 0 && !shellGlobals().readOnly);
    AutoLoginRevokeBtn->setEnabled(user > 0 && !shellGlobals().readOnly && hasAutoLoginKey(mainDB(), user));
}

// An empty text from makeAutoLoginKey counts as failure. The display is then read afresh, so the
// field and buttons match what is really stored.
void TSettingsFrame::AutoLoginMakeBtnClick() {
    const QString text = makeAutoLoginKey(currentUserID());
    if (text.isEmpty()) {
        MsgError(settingsText(23));
        showAutoLoginState();
        return;
    }
    // Has to run before the key is put into the field, because it writes the fixed text there and
    // would wipe out the key the user is meant to copy.
    showAutoLoginState();
    // Shown this once: the record keeps only its hash.
    autoLoginEd->setText(text);
    // Selected so that the key can be copied straight away; the message after it tells the user
    // who can log in with it.
    autoLoginEd->selectAll();
    MsgInfo(settingsText(21));
}

// The display is refreshed after success and failure alike, so the revoke button goes off only if
// the key is really gone.
void TSettingsFrame::AutoLoginRevokeBtnClick() {
    if (!revokeAutoLoginKey(currentUserID())) MsgError(settingsText(23));
    showAutoLoginState();
}

// An empty field is allowed and skips the file check, so the stored path can be cleared. A path
// that fails the check is not stored, and the typed text stays in the field to be corrected.
void TSettingsFrame::ConverterTakeBtnClick() {
    const QString path = ConverterEd->text().trimmed();
    if (!path.isEmpty() && checkConverterFile(path) != cfOk) {
        MsgError(settingsText(24) + QLatin1Char('\r') + path);
        return;
    }
    if (!setRegistryValue(kHtmlToPdfConverterRegValue, path)) {
        MsgError(settingsText(23));
        return;
    }
    // Reset after the registry write and before the path is asked for again, so the field ends up
    // showing the converter the program answers with and not simply the typed text.
    setHtmlToPdfConverterPath(QString());
    ConverterEd->setText(htmlToPdfConverterPath());
}

int TSettingsFrame::currentPage() const {
    return PageControl->currentIndex();
}

void TSettingsFrame::ListBoxClick() {
    const int row = ListBox->currentRow();
    // A list without a current entry gives -1, which can happen while fillPageList clears and
    // refills it. The shown page then stays until a valid row follows.
    if (row < 0 || row >= PageControl->count()) return;
    // Only the page shown asks for room: a wide page elsewhere (long folder paths, the
    // templates) would make every page as wide, and the page scroll sideways.
    for (int i = 0; i < PageControl->count(); ++i) {
        // A stack layout counts a page whose policy is Ignored as needing no size, so the stack's
        // size hint comes from the chosen page alone. showSettingsFrame takes the window size from
        // that hint.
        const QSizePolicy::Policy policy = i == row ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        PageControl->widget(i)->setSizePolicy(policy, policy);
    }
    PageControl->setCurrentIndex(row);
    PageControl->updateGeometry();
}

// The terms are turned back into German before they are handed over. The button goes off after a
// failed write too, and comes back as soon as one of the two terms is changed.
void TSettingsFrame::PersonsTermTakeBtnClick() {
    if (takePersonsTerms(sourceWord(PersonsTermCombo->currentText()),
                         sourceWord(PersonsDeptTermCombo->currentText())) == TTermsTake::NotWritten)
        MsgError(settingsText(23));
    PersonsTermTakeBtn->setEnabled(false);
}

// Reads the controls without writing anything, so the result can be compared with m_loaded. Each
// database setting that loadSettings shows has to be read here as well, otherwise its default
// value would look like a change.
TDatabaseSettings TSettingsFrame::pageDatabaseSettings() const {
    TDatabaseSettings s;
    s.minStockKeys = MinStoreKeysCheck->isChecked();
    // The class number comes from the entry's data and not from its position: index 1 gives 3.
    // With nothing selected the value is 0.
    s.startTab = StartTabCombo->currentIndex() >= 0 ? StartTabCombo->currentData().toInt() : 0;
    s.passwordRules.length = passwordRuleValue(PwLenEd->text());
    s.passwordRules.lower = passwordRuleValue(PwLowEd->text());
    s.passwordRules.capitals = passwordRuleValue(PwCapEd->text());
    s.passwordRules.digits = passwordRuleValue(PwDigEd->text());
    s.passwordRules.others = passwordRuleValue(PwSpcEd->text());
    s.saveWithoutBak = SaveWithoutBakCheck->isChecked();
    s.keyCut = KeyCutCheck->isChecked();
    return s;
}

// Returns true if the page is now stored or did not differ, false if nothing could be written or
// the recording of key cuts was refused. Read-only mode and a database that is not loaded end it
// before the page is even read.
bool TSettingsFrame::saveDatabaseSettings() {
    if (shellGlobals().readOnly || !mainDB().isLoaded()) return false;
    const TDatabaseSettings page = pageDatabaseSettings();
    // An unchanged page writes nothing (no save for a look at the settings).
    if (page == m_loaded) return true;
    // Worked out before the switch, because m_loaded is overwritten there and the difference would
    // be lost.
    const bool minStockChanged = page.minStockKeys != m_loaded.minStockKeys;
    // The keys page shows the minimum stock or the plain count as the flag now says.
    const auto recaptionKeysPage = [minStockChanged] {
        if (!minStockChanged) return;
        if (TShellServices* services = shellServices())
            if (TPageFrame* keys = services->host().pageFrame(pgKeys)) keys->setTexts();
    };
    // The qualifier is needed: inside the class the plain name means this method, which hides the
    // free function that does the writing.
    switch (clavora::saveDatabaseSettings(m_loaded, page)) {
    case TSettingsSave::Saved:
        m_loaded = page;
        recaptionKeysPage();
        return true;
    case TSettingsSave::KeyCutRefused:
        recaptionKeysPage();
        // The other settings of the page count as stored, only the key cuts are off. With the flag
        // cleared in m_loaded and the box unchecked, page and stored state agree again, so the
        // next call finds no change and does not repeat the message.
        m_loaded = page;
        m_loaded.keyCut = false;
        KeyCutCheck->setChecked(false);
        MsgError(settingsText(26));
        return false;
    case TSettingsSave::NotOpen:
    case TSettingsSave::Refused:
    case TSettingsSave::Denied:
        // These three outcomes give no message here. m_loaded stays as it was, so a later call
        // sees the same differences and tries again.
        break;
    }
    return false;
}

// Saves the page first, so that changes made so far go into the database that is open now. In
// sandbox mode it ends with a message, and input still active elsewhere stops it too. The folder
// is not switched in this program: the chosen file's folder goes to openDataFolderElsewhere.
void TSettingsFrame::DataDirEditBtnClick() {
    (void)saveDatabaseSettings();
    if (shellGlobals().sandboxMode) {
        MsgInfo(UnitCV100::GetText(75));
        return;
    }
    if (TShellServices* services = shellServices(); services && services->warnIfInputActive()) return;
    const QString file = askDatabaseFileName(false);
    TMiniDB& db = mainDB();
    const QString open = db.folder() + db.title() + db.extension();
    // Choosing the file that is already open counts as a cancel. Both sides are made absolute and
    // compared without regard to case, so D:/Data/x.db and d:/data/X.db are taken as the same
    // file.
    if (file.isEmpty() || QFileInfo(file).absoluteFilePath().compare(QFileInfo(open).absoluteFilePath(),
                                                                     Qt::CaseInsensitive) == 0)
        return;
    (void)openDataFolderElsewhere(QFileInfo(file).absolutePath());
}

// Checks the folder once more although chooseDatabaseFolder has done so, because
// DataDirEditBtnClick comes here directly. The word returned names the kind of subfolder that is
// refused and goes into the message; an empty word means the folder is accepted.
bool openDataFolderElsewhere(const QString& folder) {
    if (folder.isEmpty()) return false;
    if (const QString word = refusedDataFolderWord(QFileInfo(folder).absoluteFilePath()); !word.isEmpty()) {
        MsgError(settingsText(4).arg(word));
        return false;
    }
    processMessagesCounted();
    return openDatabaseInNewInstance(folder);
}

// Sorts the folder by its kind before anything is opened. The current folder ends quietly with
// false, a refused one or one with other content gives a message, and only a folder that holds a
// database or is empty goes on to a new instance.
bool chooseDatabaseFolder(const QString& folder) {
    if (folder.isEmpty()) return false;
    switch (dataFolderKind(folder, PgmSet().DataPath)) {
    case TDataFolderKind::Current:
        return false;
    case TDataFolderKind::Refused:
        MsgError(settingsText(4).arg(refusedDataFolderWord(QFileInfo(folder).absoluteFilePath())));
        return false;
    case TDataFolderKind::Other:
        MsgError(settingsText(25) + QLatin1Char('\r') + folder);
        return false;
    case TDataFolderKind::HoldsDatabase:
    case TDataFolderKind::Empty:
        break;
    }
    return openDataFolderElsewhere(folder);
}

// Returns true only if a folder was chosen and its opening in a new instance succeeded; a
// cancelled dialog and a rejected folder both give false.
bool showDatabaseChoice() {
    QFileDialog dialog(nullptr, TranslateText(QStringLiteral("Datenbank ausw\u00E4hlen"), kLangGerman).Text,
                       PgmSet().DataPath);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (!executeCommonDialog(&dialog) || dialog.selectedFiles().isEmpty()) return false;
    return chooseDatabaseFolder(dialog.selectedFiles().first());
}

// Shows the dialog and returns when it is closed. The form of the given owner is tried first, then
// that of the main form; with neither, the window stands on its own.
void showSettingsFrame(QWidget* owner, bool showTemplates) {
    TContentForm* form = contentFormOf(owner);
    if (!form) form = contentFormOf(gMainForm());
    // A guarded pointer, because the window may be deleted while showModal runs. It turns null
    // then, and the check after the call keeps window and content from being touched.
    QPointer<TWindowFrame> window = form ? form->newWindowFrame(true) : new TWindowFrame(nullptr);
    if (!window) return;
    auto* content = new TSettingsFrame;
    // Has to come before the size is worked out, since the page hints depend on the folder paths,
    // the words and the page shown.
    content->loadSettings(showTemplates);
    window->setContent(content, false);
    // There is nothing to confirm: closing the window is what saves the database settings, so the
    // remaining button is captioned as a close button.
    window->OkBtn->hide();
    SetComponentText(window->CancelBtn, QStringLiteral("Schlie\u00DFen"), kLangGerman);
    window->setTitle(QStringLiteral("Einstellungen"), kLangGerman);
    QSize need =
        content->PageControl->sizeHint() + QSize(content->ListBox->maximumWidth() + zoomX(40), zoomY(24));
    // Never larger than the main window's content leaves room for, with a margin of it in
    // sight around the window (a smaller one on a small window, where the pages need the room).
    if (QWidget* parent = window->parentWidget()) {
        const QSize room = parent->contentsRect().size();
        // Without zoom, room of 1000 by 600 loses 60 and 150 (a quarter of 600 is below 200),
        // leaving 940 by 450. Room of 400 by 400 loses only 50 and 100, leaving 350 by 300.
        need = need.boundedTo(room - QSize(std::min(zoomX(60), room.width() / 8),
                                           std::min(zoomY(200), room.height() / 4)));
    }
    // Comes after the limit on purpose: if the two conflict, a minimum size set on the content
    // wins over the margin around the window.
    need = need.expandedTo(content->minimumSize());
    window->setContentSize(need.width(), need.height());
    window->showModal(content->ListBox);
    // The settings are read from the controls, so they must be saved before the window is deleted.
    // The result is not used, as the dialog is closed in either case.
    if (window) {
        (void)content->saveDatabaseSettings();
        delete window.data();
    }
}

} // namespace clavora
