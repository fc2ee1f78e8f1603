/*
 * Builds three modal editing windows and carries their contents between the edit boxes and the
 * stored data. An opening function fills its content frame first, then puts it into a window
 * frame; pressing OK runs the frame's own save method from inside OnCloseQuery. For the client
 * data and the key-system names, the result of that method decides whether the window may close,
 * so a refused save leaves the typed text on screen. The wording window closes in either case and
 * reports separately whether anything was written. Nothing typed or imported reaches the database
 * before OK.
 */
#include "admin/ClientDataFormsUnit.h"

#include "admin/ClientDataUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Vocabulary.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/ScrollingFormUnit.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/WindowFrameUnit.h"
#include "shell/ZoomUnit.h"

#include <QApplication>
#include <QClipboard>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace clavora {

namespace {

TMLStringList* g_mandantTexts = nullptr;
TMLStringList* g_keySystemsTexts = nullptr;

// Text 1 is shown when saveMandantData returns BadNumber, which is the one outcome that
// TMandantFrame::SaveBtnClick has to report itself.
QString mandantText(int n) {
    return GetUnitText(UnitTextTable(g_mandantTexts, "MandantInfo",
                                     {{1, u"Die n\u00E4chste Laufnummer muss eine Zahl ab 1 aufw\u00E4rts sein."}}),
                       n)
        .Text;
}

// Text 1 takes the slot number for %1 and is shown once per restored slot. Text 2 is only the head
// of a message: SaveBtnClick appends the duplicate name and the two slot numbers.
TMLStringList* keySystemsTexts() {
    return UnitTextTable(g_keySystemsTexts, "KeySystemsForm",
                         {{1, u"Schlie\u00DFanlage %1 wird noch verwendet#13#und muss einen Namen behalten."},
                          {2, u"Ein Name wird doppelt verwendet. Bitte \u00E4ndern."}});
}

// Falls back to the main window's content form when owner belongs to none. The result can still be
// null; both callers then create a frame without a parent instead of asking the form for one.
TContentForm* formFor(QWidget* owner) {
    if (TContentForm* form = contentFormOf(owner)) return form;
    return contentFormOf(gMainForm());
}

// The window frame around content, modal; its result. The frame is freed afterwards.
int showInWindow(QWidget* owner, TContentFrame* content, const QString& title, uint8_t titleLang,
                 QWidget* focus, const std::function<bool()>& onOk, const QString& okCaption = QString()) {
    TContentForm* form = formFor(owner);
    // The QPointer turns null if the window is destroyed while it is shown, so the delete after
    // showModal can't free it twice.
    QPointer<TWindowFrame> window = form ? form->newWindowFrame(true) : new TWindowFrame(nullptr);
    if (!window) {
        // No window has taken the content over at this point and it was created without a parent,
        // so it must be deleted here.
        delete content;
        return kResultClosed;
    }
    window->setContent(content, true);
    window->setTitle(title, titleLang);
    if (!okCaption.isEmpty()) SetComponentText(window->OkBtn, okCaption, kLangGerman);
    // onOk is captured by value because the handler is kept in the window. It runs for the OK
    // result alone; with another result canClose stays as the window set it, so cancelling never
    // triggers a save.
    window->OnCloseQuery = [onOk](TWindowFrame*, int result, bool& canClose) {
        if (result == kResultOk) canClose = onOk();
    };
    const QSize need = content->sizeHint();
    window->setContentSize(need.width(), need.height());
    const int result = window->showModal(focus);
    delete window.data();
    return result;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Client name, branch and running number

TMandantFrame::TMandantFrame(QWidget* parent) : TContentFrame(parent) {
    setObjectName(QStringLiteral("MandantForm"));
    TitleEd = new QLineEdit(this);
    TitleEd->setObjectName(QStringLiteral("TitleEd"));
    BranchEd = new QLineEdit(this);
    BranchEd->setObjectName(QStringLiteral("BranchEd"));
    SeqNrEd = new QLineEdit(this);
    SeqNrEd->setObjectName(QStringLiteral("SeqNrEd"));
    // Fifteen digits at most keep the number far inside the 64-bit range that saveMandantData
    // parses into, so a long entry can't fail there by overflow.
    SeqNrEd->setMaxLength(15);
    auto* layout = new QFormLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        SetComponentText(l, text, kLangGerman);
        return l;
    };
    layout->addRow(label("TitleLbl", QStringLiteral("Bezeichnung:")), TitleEd);
    auto* titleHint = label("TitleHint", QStringLiteral("Name des Mandanten bzw. des Standorts"));
    layout->addRow(titleHint);
    layout->addRow(label("BranchLbl", QStringLiteral("Filiale Nr.:")), BranchEd);
    layout->addRow(label("SeqNrLbl", QStringLiteral("N\u00E4chste Lauf-Nr.")), SeqNrEd);
    auto* hint = label("SeqNrHint", QStringLiteral("Laufende Nummer f\u00FCr Formular-Ausdrucke (#SeqNumber#)"));
    hint->setWordWrap(true);
    layout->addRow(hint);
    RegisterFormTranslator(GlobalLngEnv(), this, kLangGerman);
    setMinimumWidth(zoomX(420));
}

// On false the boxes are left unfilled and showMandantForm discards the frame before a window
// exists.
bool TMandantFrame::load() {
    const std::optional<TMandantData> data = loadMandantData();
    if (!data) return false;
    TitleEd->setText(data->name);
    BranchEd->setText(data->branch);
    SeqNrEd->setText(data->nextSeqNo);
    // The client data are stored only with the right to all settings: without it they are
    // shown read-only, so that nothing is typed that saving would refuse.
    const bool readOnly = userAuth().isDeniedFor(UserCanSettings, 0, true);
    for (QLineEdit* e : {TitleEd, BranchEd, SeqNrEd}) e->setReadOnly(readOnly);
    return true;
}

// Called from OnCloseQuery, so the return value means "the window may close", not "something was
// written": a read-only window gives true without saving.
bool TMandantFrame::SaveBtnClick() {
    if (TitleEd->isReadOnly()) return true; // nothing could be changed
    switch (saveMandantData(TitleEd->text(), BranchEd->text(), SeqNrEd->text())) {
    case TMandantSave::Saved:
        return true;
    case TMandantSave::BadNumber:
        MsgError(mandantText(1));
        // The focus goes back to the number box because the window stays open for a correction.
        SeqNrEd->setFocus();
        return false;
    // The window stays open with the typed text, so the user can try again or cancel.
    case TMandantSave::NotStored:
    case TMandantSave::Denied:
        return false;
    }
    // Reached by none of the four results above; it is there so that every path returns a value,
    // and it keeps the window open.
    return false;
}

// The data are loaded before the window is built, so a failed load shows no empty window. True
// means the window was closed with OK, which a read-only user can do as well.
bool showMandantForm(QWidget* owner) {
    auto* content = new TMandantFrame;
    if (!content->load()) {
        delete content;
        return false;
    }
    return showInWindow(
               owner, content, QStringLiteral("Angaben zum Mandanten"), kLangGerman, content->TitleEd,
               [content] { return content->SaveBtnClick(); }, QStringLiteral("Speichern")) == kResultOk;
}

// ---------------------------------------------------------------------------------------------
// Key-system names

TKeySystemsFrame::TKeySystemsFrame(QWidget* parent) : TContentFrame(parent) {
    setObjectName(QStringLiteral("KeySystemsForm"));
    ImportBtn = new QPushButton(this);
    ImportBtn->setObjectName(QStringLiteral("Bearbeiten1"));
    SetComponentText(ImportBtn, QStringLiteral("Bearbeiten"), kLangGerman);
    auto* menu = new QMenu(ImportBtn);
    QAction* import = menu->addAction(QString());
    import->setObjectName(QStringLiteral("ImportClipboard1"));
    SetComponentText(import, QStringLiteral("aus Zwischenablage importieren"), kLangGerman);
    connect(import, &QAction::triggered, this, [this] { ImportClipboard1Click(); });
    ImportBtn->setMenu(menu);

    // Five hundred names: the one Tab or Shift+Tab reaches from the button row is scrolled into sight.
    auto* names = new TContentScrollArea(this);
    // Without this the scroll area itself would be a stop on the way from the button to the first
    // name.
    names->setFocusPolicy(Qt::NoFocus);
    names->followFocus();
    ScrollBox1 = names;
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    // Created without a parent; setWidget further down hands it to the scroll area, which then
    // owns it with all the labels and boxes.
    auto* inner = new QWidget;
    auto* grid = new QGridLayout(inner);
    grid->setVerticalSpacing(zoomX(4));
    Edits.reserve(kKeySystemSlots);
    // Slots count from 1, grid rows and Edits from 0: slot 500 sits in row 499 and in Edits[499],
    // under the object name "Edit500".
    for (int n = 1; n <= kKeySystemSlots; ++n) {
        auto* number = new QLabel(QStringLiteral("%1.").arg(n), inner);
        number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* edit = new QLineEdit(inner);
        edit->setObjectName(QStringLiteral("Edit%1").arg(n));
        edit->setFixedWidth(zoomX(126 + 100));
        // textEdited fires for typing but not for setText. So fill() and the corrections made in
        // SaveBtnClick don't count as changes, and the import has to set Changed and call OnChange
        // itself.
        connect(edit, &QLineEdit::textEdited, this, [this] {
            Changed = true;
            if (OnChange) OnChange();
        });
        grid->addWidget(number, n - 1, 0);
        grid->addWidget(edit, n - 1, 1);
        Edits << edit;
    }
    // Column 2 holds nothing and takes all spare width, which keeps numbers and boxes together at
    // the left.
    grid->setColumnStretch(2, 1);
    ScrollBox1->setWidget(inner);
    ScrollBox1->setWidgetResizable(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    auto* top = new QHBoxLayout;
    top->addWidget(ImportBtn);
    top->addStretch(1);
    layout->addLayout(top);
    layout->addWidget(ScrollBox1, 1);
    // showKeySystemsForm uses this minimum as the size of the window's content.
    setMinimumSize(zoomX(340), zoomX(440));
    RegisterFormTranslator(GlobalLngEnv(), this, kLangGerman);
}

// Shows the names in force and drops whatever was typed before. A box without a stored name is
// emptied, and OnChange isn't called.
void TKeySystemsFrame::fill() {
    const QStringList stored = keySystemSlotNames();
    for (int i = 0; i < Edits.size(); ++i) Edits[i]->setText(i < stored.size() ? stored[i] : QString());
    Changed = false;
}

// Typing and the import are the two ways a name can change here, so both are shut off. The right
// itself is tested again in SaveBtnClick, which doesn't look at m_lookOnly.
void TKeySystemsFrame::setLookOnly() {
    m_lookOnly = true;
    for (QLineEdit* e : Edits) setInputOrViewMode(e, false);
    ImportBtn->setEnabled(false);
}

// The raw texts in slot order, not trimmed; checkKeySystemNames trims them when saving.
QStringList TKeySystemsFrame::names() const {
    QStringList out;
    for (const QLineEdit* e : Edits) out << e->text();
    return out;
}

// The order matters: correct the names, show the corrections, refuse duplicates, and only then
// store. The right is checked first, so a denied user's names are never compared or written.
bool TKeySystemsFrame::SaveBtnClick() {
    if (userAuth().isDenied(UserCanEditSystems)) return false;
    QStringList current = names();
    const TKeySystemNamesCheck check = checkKeySystemNames(current, keySystemSlotNames(), keySystemSlotInUse);
    // Trimmed and restored names are put back even if a duplicate stops the save below, so the
    // boxes show what was really compared. Boxes that already match are skipped, which spares
    // their cursor and undo history.
    for (int i = 0; i < Edits.size(); ++i)
        if (Edits[i]->text() != current[i]) Edits[i]->setText(current[i]);
    // A restored name can itself cause the duplicate reported next: clear "Nord" in slot 5 while
    // it is in use, type "Nord" in slot 9, and slot 5 gets its name back and collides with 9.
    for (const int slot : check.restored)
        MsgInfo(GetUnitTextFmt(keySystemsTexts(), 1, QString::number(slot)));
    if (!check.namesDiffer()) {
        // With "Haupt" in slot 3 and "haupt " in slot 7 the message names "Haupt" and "3 + 7", and
        // the focus goes to Edits[6], the second of the pair.
        MsgWarning(GetUnitText(keySystemsTexts(), 2).Text + u'\r' + check.duplicateName + u'\r' +
                   QStringLiteral("%1 + %2").arg(check.firstDuplicate).arg(check.secondDuplicate));
        Edits[check.secondDuplicate - 1]->setFocus();
        return false;
    }
    if (!storeKeySystemSlotNames(current)) return false;
    // Other pages are refreshed only after a successful store.
    if (TShellServices* services = shellServices()) services->refreshAllTabs(false);
    return true;
}

// Works on a copy of the box texts and writes back just the boxes that differ. The imported names
// are still unsaved and can be dropped by cancelling.
void TKeySystemsFrame::ImportClipboard1Click() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasText() || data->text().isEmpty()) {
        MsgError(UnitCV100::GetText(150));
        return;
    }
    QStringList current = names();
    const std::optional<QString> notAdded = importKeySystemLines(current, data->text());
    for (int i = 0; i < Edits.size(); ++i) {
        if (Edits[i]->text() == current[i]) continue;
        Edits[i]->setText(current[i]);
        Changed = true;
    }
    if (Changed && OnChange) OnChange();
    // Lines placed before the slots ran out stay in their boxes; the message names the first line
    // left over.
    if (notAdded) MsgError(QStringLiteral("Cannot add \"%1\" (and the following)").arg(*notAdded));
}

// fill() shows all slots without a filter, so a user from whom key systems are hidden doesn't get
// the window at all.
bool showKeySystemsForm(QWidget* owner) {
    if (userAuth().HiddenKeySystems.count() > 0) {
        MsgError(UnitCV100::GetText(145));
        return false;
    }
    if (TShellServices* services = shellServices()) services->refreshIfDBChanged();
    // Looking is no change: without the right (or in a view of the past) the names are shown
    // without a word, and nothing in the window offers a change.
    const bool denied = !userAuth().grants(UserCanEditSystems);
    auto* content = new TKeySystemsFrame;
    content->fill();
    if (denied) content->setLookOnly();
    TContentForm* form = formFor(owner);
    QPointer<TWindowFrame> window = form ? form->newWindowFrame(true) : new TWindowFrame(nullptr);
    if (!window) {
        delete content;
        return false;
    }
    window->setContent(content, true);
    window->setTitle(QStringLiteral("Schlie\u00DFanlagen"), kLangGerman);
    // OK stays disabled until OnChange reports a first edit or import.
    window->OkBtn->setEnabled(false);
    // Enter in a name saves what was changed; in the look-only window it closes it.
    window->OkBtn->setDefault(!denied);
    if (denied) {
        window->OkBtn->hide();
        // The frame is texted already: the caption comes in the program's language.
        SetComponentText(window->CancelBtn, ButtonCaptionDefault(6), kLangGerman);
        window->CancelBtn->setDefault(true);
    }
    // The QPointer is captured, not a plain pointer, so a call after the window is gone does
    // nothing.
    content->OnChange = [window] {
        if (window) window->OkBtn->setEnabled(true);
    };
    // OK is off while the save and its messages run, and comes back only when the save was
    // refused, so the names can be corrected and sent again.
    window->OnCloseQuery = [content](TWindowFrame* w, int result, bool& canClose) {
        if (result != kResultOk) return;
        w->OkBtn->setEnabled(false);
        canClose = content->SaveBtnClick();
        if (!canClose) w->OkBtn->setEnabled(true);
    };
    // The list scrolls: the window keeps its own size so that its buttons stay in view.
    window->setContentSize(content->minimumWidth(), content->minimumHeight());
    const int result = window->showModal(content->Edits.first());
    delete window.data();
    return result == kResultOk;
}

// ---------------------------------------------------------------------------------------------
// Words of a page's records

TTabWordingFrame::TTabWordingFrame(int cls, const QString& languageCode, QWidget* parent)
    : TContentFrame(parent), m_cls(cls), m_languageCode(languageCode) {
    setObjectName(QStringLiteral("TabWordingFrame"));
    setFixedSize(zoomX(400), zoomX(120));
    // Places a caption with its box directly below, both 150 wide. The boxes start at 30 and 200,
    // which leaves a gap of 20 between them; all measures are scaled by zoomX.
    auto place = [this](const char* name, const QString& caption, int left) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("%1Lbl").arg(QLatin1String(name)));
        SetComponentText(label, caption, kLangEnglish);
        label->setGeometry(zoomX(left), zoomX(16), zoomX(150), zoomX(20));
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("%1Ed").arg(QLatin1String(name)));
        edit->setGeometry(zoomX(left), zoomX(40), zoomX(150), zoomX(24));
        return edit;
    };
    SingularEd = place("Singular", QStringLiteral("Singular"), 30);
    PluralEd = place("Plural", QStringLiteral("Plural"), 200);
    // Missing words become empty ones, and each word falls back on its own: a stored singular
    // without a plural is shown beside the built-in plural.
    const TClassWords words = readClassWords(cls, languageCode).value_or(TClassWords{});
    m_startSingular = words.singular.isEmpty() ? builtinClassWord(cls, false).Text : words.singular;
    m_startPlural = words.plural.isEmpty() ? builtinClassWord(cls, true).Text : words.plural;
    SingularEd->setText(m_startSingular);
    PluralEd->setText(m_startPlural);
    RegisterFormTranslator(GlobalLngEnv(), this, kLangEnglish);
}

// Both words are passed on even if only one was edited. A fallback word shown at the start counts
// as unchanged, so opening the window and pressing OK doesn't write the built-in words into the
// database.
bool TTabWordingFrame::store() const {
    const QString singular = SingularEd->text().trimmed();
    const QString plural = PluralEd->text().trimmed();
    if (singular == m_startSingular && plural == m_startPlural) return false;
    return writeClassWords(m_cls, m_languageCode, singular, plural);
}

bool editTabWording(QWidget* owner, int cls) {
    if (!tabWordingAllowed(cls)) return false;
    // The words go into the settings record, which only the right to all settings changes.
    if (userAuth().isDenied(UserCanSettings)) return false;
    const QString code = interfaceLanguageCode();
    if (code.isEmpty()) return false;
    auto* content = new TTabWordingFrame(cls, code);
    bool stored = false;
    // The handler returns true, so OK closes the window even when nothing was written; the outcome
    // travels in stored instead. Capturing that local by reference works because showInWindow
    // returns only after the modal window has ended.
    showInWindow(owner, content, QStringLiteral("Wording"), kLangEnglish, content->SingularEd, [&stored, content] {
        stored = content->store();
        return true;
    });
    return stored;
}

} // namespace clavora
