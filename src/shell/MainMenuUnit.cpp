/*
 * Describes the main menu as static tables and computes, from one TMenuState snapshot, what each
 * item should show. The state pass first walks the whole item table for guards and write blocks,
 * then adjusts single items by name, so a name used there must match its table entry. The mnemonic
 * helpers choose free underlined letters for captions made at run time. The remaining functions
 * are small page, sort and layout rules without state of their own; menuStates uses some of them
 * to decide what is greyed. The tables are built on first use and not changed afterwards.
 */
#include "shell/MainMenuUnit.h"

#include "database/MiniDBUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/UnitCV100Win.h"

#include <QKeyCombination>
#include <algorithm>

namespace clavora {

namespace {

// These three helpers fold modifiers and key into the single int that item() takes as its
// shortcut; an item without one passes 0.
constexpr int key(Qt::Key k) { return QKeyCombination(k).toCombined(); }
constexpr int ctrl(Qt::Key k) { return QKeyCombination(Qt::ControlModifier, k).toCombined(); }
// The keypad modifier is part of the value, so Ctrl with the keypad plus differs from
// ctrl(Qt::Key_Plus).
constexpr int ctrlNum(Qt::Key k) {
    return QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, k).toCombined();
}

using G = TMenuGuard;

// The defaults describe the common case: no shortcut, offered under the LoggedIn guard, no rights,
// not writing, shown. An entry that needs a later argument has to spell out the ones before it,
// which is why many entries pass a bare 0 for the shortcut.
TMenuItemDef item(const char* name, const char* parent, const char* caption, int shortcut = 0,
                  G guard = G::LoggedIn, std::initializer_list<TUserAuthIndex> rights = {}, bool writes = false,
                  bool hidden = false) {
    TMenuItemDef d;
    d.name = name;
    d.parent = parent;
    d.caption = caption;
    d.shortcut = shortcut;
    d.guard = guard;
    d.hidden = hidden;
    d.writes = writes;
    // The rights go into a fixed array from the front, and one beyond its size is dropped without
    // notice. The array must therefore hold the longest list in the table, the four rights of
    // RandomData1.
    size_t i = 0;
    for (TUserAuthIndex r : rights)
        if (i < d.rights.size()) d.rights[i++] = r;
    return d;
}
// The guard defaults to None here, unlike item(), and no rights or write mark can be given. A
// hidden command that needs those is made with item() and a final true, as ImportBigKey1 is.
TMenuItemDef hiddenItem(const char* name, const char* parent, const char* caption, G guard = G::None) {
    return item(name, parent, caption, 0, guard, {}, false, true);
}
// Separators carry names so that menuStates can reach them: N12 and N14 come and go with the items
// they set apart.
TMenuItemDef separator(const char* name, const char* parent, bool hidden = false) {
    return item(name, parent, "-", 0, G::None, {}, false, hidden);
}

// A parent is either a top menu from mainMenuTops or an item of this same list. The two submenu
// heads, Import1 and Export1, stand before their children, so one pass from front to back meets
// each parent first.
std::vector<TMenuItemDef> makeItems() {
    std::vector<TMenuItemDef> v;
    // Datei
    v.push_back(item("SelDBFile1", "File1", "&Datenbank ausw\u00E4hlen ...", 0, G::NotNested));
    v.push_back(item("Sandbox1", "File1", "&Sandkasten ..."));
    v.push_back(item("Import1", "File1", "&Importieren ...", 0, G::LoggedIn, {}, true));
    // The rights listed with an item do not grey it: menuStates reads only the guard, the write
    // mark and the hidden flag from the table. The write mark is what turns this entry off in
    // read-only mode and in time travel.
    v.push_back(item("ImportPlan1", "Import1", "&Excel-Schlie\u00DFplan importieren ...", 0, G::LoggedIn,
                     {UserCanEditSystems, UserCanEditKeys}, true));
    v.push_back(item("ImportKWD1", "Import1", "&KWD-Datei importieren ...", 0, G::LoggedIn,
                     {UserCanEditSystems, UserCanEditKeys}, true));
    v.push_back(item("ImportXML1", "Import1", "&XML-Datei importieren ...", 0, G::LoggedIn,
                     {UserCanEditSystems, UserCanEditKeys}, true));
    // The last true hides the entry while it keeps its rights and its write mark.
    v.push_back(item("ImportBigKey1", "Import1", "Big-Key importieren ...", 0, G::LoggedIn,
                     {UserCanEditSystems, UserCanEditKeys}, true, true));
    v.push_back(item("ImportKeys1", "Import1", "&Schl\u00FCssel importieren ...", 0, G::LoggedIn,
                     {UserCanEditKeys}, true));
    v.push_back(item("ImportPersons1", "Import1", "&Personen importieren ...", 0, G::LoggedIn,
                     {UserCanEditPersons}, true));
    v.push_back(item("ImportDoors1", "Import1", "&T\u00FCren importieren ...", 0, G::LoggedIn,
                     {UserCanEditDoors}, true));
    v.push_back(item("ImportTransfer1", "Import1", "Schl\u00FCssel\u00FC&bergabe importieren ...", 0,
                     G::LoggedIn, {UserCanKeyReturn, UserCanKeyIssue}, true));
    v.push_back(item("ImportNew1", "Import1", "Individueller &Import ...", 0, G::LoggedIn,
                     {UserCanEditSystems}, true));
    v.push_back(item("ImportInventoryTaking1", "Import1", "Inventur-&Zahlen importieren ...", 0, G::LoggedIn,
                     {UserCanEditSystems}, true));
    v.push_back(separator("N13", "Import1"));
    v.push_back(item("ImportShowBooking1", "Import1", "\u00C4nderungsprotokolle &anzeigen"));
    v.push_back(item("RandomData1", "Import1", "&Daten automatisiert erzeugen ...", 0, G::LoggedIn,
                     {UserCanEditSystems, UserCanEditPersons, UserCanEditKeys, UserCanEditDoors}, true));
    v.push_back(separator("N15", "Import1"));
    v.push_back(hiddenItem("SPECIALPLUMO1", "Import1", "PLUMO SPECIAL ..."));
    v.push_back(hiddenItem("CheckForDuplicateExtIDs1", "Import1", "Auf doppelte Ext.IDs pr\u00FCfen ...",
                           G::LoggedIn));
    v.push_back(separator("N3", "Import1", true));
    v.push_back(item("SpecialVesk1", "Import1", "Abteilung und &Nr. tauschen", 0, G::LoggedIn,
                     {UserCanEditSystems, UserCanSettings, UserCanEditPersons}, true));
    v.push_back(hiddenItem("SpecialEmptyAllAustritt1", "Import1", "Alle Austritt-Felder leeren"));
    v.push_back(item("Export1", "File1", "&Exportieren ..."));
    v.push_back(item("DBExport1", "Export1", "&Datenbank exportieren ...", 0, G::LoggedIn, {UserCanPrint}));
    v.push_back(
        item("ExportDoors1", "Export1", "&T\u00FCren exportieren ...", 0, G::LoggedIn, {UserCanPrint}));
    v.push_back(
        item("ExportKeys1", "Export1", "&Schl\u00FCssel exportieren ...", 0, G::LoggedIn, {UserCanPrint}));
    v.push_back(
        item("ExportPersons1", "Export1", "&Personen exportieren ...", 0, G::LoggedIn, {UserCanPrint}));
    v.push_back(hiddenItem("ExportPersonsAndKeys1", "Export1", "Personen und Schl\u00FCssel exportieren (.csv)"));
    v.push_back(hiddenItem("ExportKeysAndHolders1", "Export1", "Schl\u00FCssel und Besitzer exportieren (.xml)"));
    v.push_back(item("ExportKeysAndHoldersExcel", "Export1", "Schl\u00FCssel und &Besitzer exportieren ...",
                     0, G::LoggedIn, {UserCanPrint}));
    v.push_back(item("Relations2", "Export1", "Be&ziehungen ..."));
    v.push_back(item("ExportInventoryTemplate1", "Export1", "&Inventur-Vorlage exportieren ...", 0,
                     G::LoggedIn, {UserCanPrint}));
    v.push_back(hiddenItem("PersonenAussentuerencsv1", "Export1", "Personen mit Au\u00DFent\u00FCren (.csv)"));
    v.push_back(hiddenItem("CopyRawDS1", "Export1", "Roh-Datensatz in Zwischenablage kopieren", G::LoggedIn));
    v.push_back(item("Print1", "File1", "D&rucken ...", ctrl(Qt::Key_P), G::LoggedIn, {UserCanPrint}));
    // Listed as shown, but menuStates replaces its visibility with installAvailable every time.
    v.push_back(item("InstallPgmMenu", "File1", "Programm i&nstallieren ...", 0, G::NotNested));
    v.push_back(item("Logout1", "File1", "&Logout", key(Qt::Key_F10), G::NotNested));
    v.push_back(item("FileClosePgm", "File1", "Programm &beenden", 0, G::NotNested));
    // Bearbeiten
    v.push_back(item("New1", "Edit1", "&Neu", ctrl(Qt::Key_N), G::LoggedIn, {}, true));
    // Retiring, the special functions and the mass rename are offered to every logged-in user:
    // the card or the tool refuses with its own message who lacks the right. The new key bunch
    // is greyed without the right to edit keys, as the card's New is.
    v.push_back(item("NewBunch1", "Edit1", "Neues Schl\u00FCssel&bund", 0, G::LoggedIn, {}, true));
    v.push_back(item("Ed1", "Edit1", "\u00C4nde&rn", ctrl(Qt::Key_E), G::LoggedIn, {}, true));
    v.push_back(item("Dup1", "Edit1", "&Duplizieren", ctrl(Qt::Key_D), G::LoggedIn, {}, true));
    v.push_back(item("Save1", "Edit1", "&Speichern", ctrl(Qt::Key_S), G::LoggedIn, {}, true));
    v.push_back(separator("N12", "Edit1"));
    v.push_back(item("defectCyl1", "Edit1", "&Zylinder ausmustern ...", 0, G::LoggedIn, {}, true));
    v.push_back(item("LinkToExtraDB1", "Edit1", "&Verkn\u00FCpfung zu anderer Datenbank ...", 0, G::LoggedIn,
                     {UserCanEditPersons}, true));
    v.push_back(separator("N4", "Edit1"));
    v.push_back(item("Seek1", "Edit1", "er&weiterte Suche ...", ctrl(Qt::Key_F)));
    v.push_back(item("Mem1", "Edit1", "Datensatz &merken (zum Warenkorb)", ctrl(Qt::Key_M)));
    v.push_back(item("AddLinkedFile1", "Edit1", "Mit Datei ver&kn\u00FCpfen ...", 0, G::LoggedIn, {}, true));
    v.push_back(item("ShowLinkedFiles1", "Edit1", "Verkn\u00FCpfte Dateien &anzeigen ..."));
    v.push_back(separator("N5", "Edit1"));
    v.push_back(item("Users1", "Edit1", ""));
    v.push_back(item("Keysystems1", "Edit1", "Sc&hlie\u00DFanlagen ..."));
    v.push_back(item("EditCylinders1", "Edit1", ""));
    v.push_back(item("EditCabinets1", "Edit1", "S&chl\u00FCsselschr\u00E4nke ..."));
    v.push_back(separator("N6", "Edit1"));
    v.push_back(item("SpecialFunctions1", "Edit1", "Spezia&lfunktionen ...", 0, G::LoggedIn, {}, true));
    v.push_back(item("MassRename1", "Edit1", "Massen&umbenennung ...", 0, G::LoggedIn, {}, true));
    v.push_back(item("Settings1", "Edit1", "&Einstellungen ...", 0, G::LoggedIn, {UserCanTextSettings}));
    v.push_back(item("SettingsPrintTemplates1", "Edit1", "Druckv&orlagen bearbeiten ...", 0, G::LoggedIn,
                     {UserCanTextSettings}));
    // Übergabe (hidden)
    v.push_back(item("Issue1", "Transfer1", "Schl\u00FCsselausgabe"));
    v.push_back(item("SpindIssue1", "Transfer1", "Spindschl\u00FCssel ausgeben (Personal-Nr. als Schl\u00FCssel)"));
    v.push_back(item("SpindReturn1", "Transfer1", "Spindschl\u00FCssel R\u00FCcknahme"));
    // Ansicht
    v.push_back(hiddenItem("Navigation1", "View1", "Navigation ..."));
    // The one entry with the DBOpen guard: it needs an open database, but no login.
    v.push_back(item("Refresh1", "View1", "&Aktualisieren (Netzwerk)", key(Qt::Key_F5), G::DBOpen));
    v.push_back(item("ShowMem2", "View1", "&Gemerkte Datens\u00E4tze / Warenkorb", key(Qt::Key_F9)));
    v.push_back(separator("N7", "View1"));
    v.push_back(item("ViewBuildings1", "View1", ""));
    v.push_back(item("ViewCylinders1", "View1", ""));
    v.push_back(item("ViewGroups1", "View1", "Sch&lie\u00DFgruppen"));
    v.push_back(item("ViewDoors1", "View1", "T\u00FCren"));
    v.push_back(item("ViewCabinets1", "View1", "S&chl\u00FCsselschr\u00E4nke"));
    v.push_back(item("ViewTransfer1", "View1", "\u00DC&bergabe"));
    v.push_back(item("ViewLimits1", "View1", "&Fristen"));
    v.push_back(item("ViewHistory1", "View1", "&Protokoll"));
    v.push_back(item("ViewUsers1", "View1", ""));
    // Sortierung
    v.push_back(item("SortName1", "Sort1", "nach &Bezeichnung"));
    v.push_back(item("SortLock1", "Sort1", "nach &Schlie\u00DFung"));
    v.push_back(item("SortPos1", "Sort1", "nach &Position"));
    v.push_back(separator("N14", "Sort1"));
    v.push_back(item("SortNotAdjust1", "Sort1", "nach &Ziffernfolge  1, 10, 11, 2, 3"));
    v.push_back(item("SortAdjust1", "Sort1", "nach Zahlen&wert   1, 2, 3, 10, 11"));
    // Extrafenster
    v.push_back(item("Barcode1", "ExtraFenster1", "Suche mittels &Barcode ...", key(Qt::Key_F4)));
    v.push_back(item("KeyBox1", "ExtraFenster1", "Bes&tandsliste ...", key(Qt::Key_F6)));
    v.push_back(item("KeysAndHoldersMenu1", "ExtraFenster1", "&Schl\u00FCssel und Besitzer ...", 0,
                     G::LoggedIn, {UserCanPrint}));
    v.push_back(item("Plan1", "ExtraFenster1", "Schlie\u00DF&plan ...", key(Qt::Key_F7)));
    v.push_back(item("Floorplan1", "ExtraFenster1", "G&rundriss ...", key(Qt::Key_F8)));
    v.push_back(hiddenItem("Navigation2", "ExtraFenster1", "Navigation ..."));
    v.push_back(item("Relations1", "ExtraFenster1", "Be&ziehungen ..."));
    v.push_back(item("ChangeLog1", "ExtraFenster1", "&Detailliertes Bearbeitungsprotokoll ...", 0,
                     G::LoggedIn, {UserCanPrint}));
    // A second entry for the basket beside ShowMem2, with the same check mark. F9 stays on
    // ShowMem2 alone, because Qt treats a key sequence shared by two active actions as ambiguous
    // and triggers neither.
    v.push_back(item("ShowMem1", "ExtraFenster1", "&Gemerkte Datens\u00E4tze / Warenkorb ..."));
    v.push_back(hiddenItem("DBAdmin1", "ExtraFenster1", "Datenbank-Editor ...", G::LoggedIn));
    v.push_back(hiddenItem("FoldersWinMenu", "ExtraFenster1", "Dateiordner ..."));
    // Fenster
    v.push_back(item("SmallWinSize1", "Fenster2", "Fenster &verkleinern", 0, G::None));
    v.push_back(item("OptWinSize1", "Fenster2", "&Optimale Gr\u00F6\u00DFe", 0, G::None));
    v.push_back(item("WinForeground1", "Fenster2", "Fenster immer im Vor&dergrund", 0, G::None));
    v.push_back(item("Screenshot1", "Fenster2", "S&creenshot speichern unter ...", 0, G::NotNested));
    v.push_back(separator("N8", "Fenster2"));
    v.push_back(
        item("FontBiggerMenu", "Fenster2", "&Schrift gr\u00F6\u00DFer", ctrlNum(Qt::Key_Plus), G::NotNested));
    v.push_back(
        item("FontSmallerMenu", "Fenster2", "Schrift &kleiner", ctrlNum(Qt::Key_Minus), G::NotNested));
    v.push_back(item("FontNormalMenu", "Fenster2", "Schrift &normal", ctrlNum(Qt::Key_0), G::NotNested));
    // Anleitung
    v.push_back(item("HelpInstructionsOnline1", "Help1", "Webseite: &Anleitung", 0, G::None));
    v.push_back(hiddenItem("HelpPDF1", "Help1", "Anleitung als PDF-Datei"));
    v.push_back(item("HomepageInstallTips2", "Help1", "Webseite: &Setup-Hinweise (PDF)", 0, G::None));
    v.push_back(item("HelpF1", "Help1", "&Hilfe", key(Qt::Key_F1), G::NotNested));
    v.push_back(item("TransferHelp1", "Help1", "Hilfe zur \u00DC&bergabe"));
    v.push_back(hiddenItem("Facebook1", "Help1", "Facebook"));
    v.push_back(item("DemoTourStart1", "Help1", "&Demo-Tour starten"));
    // Info
    v.push_back(item("Kontakt1", "Support1", "&Info und Kontakt ...", key(Qt::Key_F2), G::NotNested));
    v.push_back(item("ComponentLicensesMenu", "Support1", "&Komponentenlizenzen ...", 0, G::None));
    v.push_back(item("DemoTour1", "Support1", "&Demo-Tour ..."));
    v.push_back(item("HomepageInstallTips1", "Support1", "Webseite: &Setup-Hinweise (PDF)", 0, G::None));
    v.push_back(item("UpdateHomepage1", "Support1", "Webseite: &Updates", 0, G::None));
    v.push_back(item("Prices2", "Support1", "Webseite: &Preisliste", 0, G::None));
    v.push_back(item("DeadlineCheckToAutostart1", "Support1", "&Fristenpr\u00FCfung in den Autostart legen"));
    v.push_back(hiddenItem("ErrMsgMenu", "Support1", "Fehlermeldungen anzeigen ...", G::NotNested));
    return v;
}

} // namespace

// The true on Transfer1 marks the hidden head; its three items carry no hidden flag themselves, so
// menuStates still reports them as visible. Language1 has no entries in mainMenuItems.
const std::vector<TTopMenuDef>& mainMenuTops() {
    static const std::vector<TTopMenuDef> tops = {
        {"File1", "&Datei"},      {"Edit1", "&Bearbeiten"},  {"Transfer1", "\u00DC&bergabe", true},
        {"View1", "&Ansicht"},    {"Sort1", "&Sortierung"},  {"ExtraFenster1", "&Extrafenster"},
        {"Fenster2", "&Fenster"}, {"Language1", "S&prache"}, {"Help1", "A&nleitung"},
        {"Support1", "&Info"},
    };
    return tops;
}

// The list is made once, at the first call, and stays constant for the rest of the run. Pointers
// into it, such as those findMenuItem returns, therefore remain valid.
const std::vector<TMenuItemDef>& mainMenuItems() {
    static const std::vector<TMenuItemDef> items = makeItems();
    return items;
}

// Pairs each tab entry of the View menu with its page. menuStates uses the page as an index into
// tabVisible and the name as a key into its view, so both must be valid. The array size is fixed
// at nine and has to change together with the list.
const std::array<TViewMenuItem, 9>& viewMenuItems() {
    static constexpr std::array<TViewMenuItem, 9> items = {{
        {"ViewBuildings1", pgBuildings}, {"ViewCylinders1", pgCylinders}, {"ViewGroups1", pgGroups},
        {"ViewDoors1", pgDoors},         {"ViewCabinets1", pgCabinets},   {"ViewTransfer1", pgTransfer},
        {"ViewLimits1", pgLimits},       {"ViewHistory1", pgHistory},     {"ViewUsers1", pgUsers},
    }};
    return items;
}

// Returns the letter in lower case, or a null QChar when the caption has none. A doubled ampersand
// is literal text and both halves are skipped: in "A && &B" the result is 'b'. A single ampersand
// at the very end marks nothing.
QChar mnemonicOf(const QString& caption) {
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&') continue;
        if (caption[i + 1] != u'&') return caption[i + 1].toLower();
        ++i;
    }
    return {};
}

QString withFreeMnemonic(const QString& word, const QStringList& others) {
    QString caption = word;
    caption.replace(u'&', QStringLiteral("&&"));
    QString taken;
    for (const QString& o : others)
        if (const QChar m = mnemonicOf(o); !m.isNull()) taken += m;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        const QChar c = caption[i];
        if (c == u'&') {
            ++i;
            continue;
        }
        if (c.unicode() < 128 && c.isLetterOrNumber() && !taken.contains(c.toLower()))
            return caption.insert(i, u'&');
    }
    return caption;
}

// Serves the words with the fewest free letters first, so that a short word is not left without
// one. For "Tor" and "T" with no others, "T" has one choice and "Tor" three, which gives "&T" and
// "T&or"; in list order "Tor" would have taken the t. The result keeps the order of the input.
QStringList withFreeMnemonics(const QStringList& words, const QStringList& others) {
    QString taken;
    for (const QString& o : others)
        if (const QChar m = mnemonicOf(o); !m.isNull()) taken += m;
    // Counts the different letters a word could use, ignoring case and repeats. It looks only at
    // the letters of the other captions, so the count does not change while the words are being
    // served.
    const auto choices = [&taken](const QString& word) {
        QString free;
        for (const QChar c : word)
            if (c.unicode() < 128 && c.isLetterOrNumber() && !taken.contains(c.toLower()) &&
                !free.contains(c.toLower()))
                free += c.toLower();
        return free.size();
    };
    QStringList captions = words;
    std::vector<qsizetype> order(size_t(words.size()));
    for (qsizetype i = 0; i < words.size(); ++i) order[size_t(i)] = i;
    // Sorting indices rather than words lets each caption be written back to its own place. The
    // stable sort keeps words with equally many choices in list order, so the same input gives the
    // same captions.
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return choices(words[a]) < choices(words[b]); });
    QStringList given = others;
    for (const qsizetype i : order) {
        captions[i] = withFreeMnemonic(words[i], given);
        // Each finished caption joins the taken ones before the next word is served; without this
        // two words could receive the same letter.
        given << captions[i];
    }
    return captions;
}

// Compares the exact name, case included, and returns null for an unknown one. Top menus such as
// "File1" are not in this list and also give null.
const TMenuItemDef* findMenuItem(const QString& name) {
    for (const TMenuItemDef& d : mainMenuItems())
        if (name == QLatin1String(d.name)) return &d;
    return nullptr;
}

// A right limited to the assigned cabinet counts as granted, so the result says that the command
// may be offered, not for which records. Read-only mode withdraws them all. The last entry is
// outside the loop and stays false.
std::array<bool, kUserAuthCount> grantedRights(const TUserAuth& auth, bool readOnly) {
    std::array<bool, kUserAuthCount> granted{};
    for (int i = 0; i < kUserAuthCount - 1; ++i) {
        const TUserAuthorisation v = auth.Rights[static_cast<size_t>(i)];
        granted[static_cast<size_t>(i)] = !readOnly && (v == UaYesAll || v == UaAssignedCabinet);
    }
    return granted;
}

// Builds the whole view afresh from the snapshot. The table pass sets the base state; afterwards
// enabled is changed only through andEnabled, which can grey an item but not bring it back. A
// write block or nested messages therefore win over any page condition below.
TMenuView menuStates(const TMenuState& s) {
    TMenuView view;
    for (const TMenuItemDef& d : mainMenuItems()) {
        TMenuItemView v;
        v.visible = !d.hidden;
        // NotNested and LoggedIn come to the same result here; the login itself is left to the
        // command.
        switch (d.guard) {
        case G::None:
            break;
        case G::NotNested:
            v.enabled = s.nesting == 0;
            break;
        case G::LoggedIn:
            // Before the login and without the right the command is offered: it answers with
            // the please-log-in message (and the login page) or with its refusal.
            v.enabled = s.nesting == 0;
            break;
        case G::DBOpen:
            v.enabled = s.nesting == 0 && s.dbOpen;
            break;
        }
        // Has to follow the switch, because the guards assign enabled outright and would undo the
        // block.
        if (d.writes && (s.readOnly || s.timeTravel)) v.enabled = false;
        view.insert(QString::fromLatin1(d.name), v);
    }
    // The subscript inserts a default entry for a name it does not find, so a misspelt name raises
    // no error: the intended item simply keeps its state from the table pass.
    auto at = [&](const char* name) -> TMenuItemView& { return view[QString::fromLatin1(name)]; };
    auto andEnabled = [&](const char* name, bool cond) { at(name).enabled = at(name).enabled && cond; };

    // Datei
    andEnabled("SelDBFile1", !s.sandbox && !s.timeTravel);
    andEnabled("Sandbox1", !s.timeTravel);
    at("InstallPgmMenu").visible = s.installAvailable;
    // Visibility and greying are separate here: where installing is available, the entry stays in
    // view during time travel or in the sandbox, but greyed.
    andEnabled("InstallPgmMenu", !s.timeTravel && !s.sandbox);

    // Bearbeiten: the letter commands only where a card takes them, save only while editing.
    // Before the login New, Edit and Save are offered: they answer with the please-log-in
    // message and the login page. Duplicate follows its page, logged in or not. Logged in,
    // what the card would refuse (no record shown, no right for it) is greyed.
    const bool letters = pageTakesLetters(s.page);
    if (s.loggedIn) {
        // New and Edit need a page that is not being edited and Save one that is, so a logged-in
        // user never has Save enabled together with either of them.
        andEnabled("New1", letters && !s.pageEditing && s.pageOffersNew);
        andEnabled("Ed1", letters && !s.pageEditing && s.pageOffersEdit);
        andEnabled("Save1", letters && s.pageEditing);
        andEnabled("Dup1", s.pageOffersDuplicate);
    }
    // Comes on top of the condition for logged-in users: they need the page's own offer as well as
    // a page that can duplicate, while before the login this line alone decides about the page.
    andEnabled("Dup1", canDuplicateOnPage(s.page, s.keysCardAllowsDuplicate) && !s.pageEditing);
    at("NewBunch1").visible = s.page == pgKeys && s.keysCardCreated;
    // The only place here where a granted right decides about greying. Before the login the right
    // is not asked for, but the keys tab must be visible in either case.
    andEnabled("NewBunch1", s.tabVisible[pgKeys] && (!s.loggedIn || s.rights[UserCanEditKeys]));
    const bool cardPage = classHasPage(getClassOfPage(s.page));
    andEnabled("MassRename1", cardPage || s.page == pgKeys);
    // The settings entries carry no write mark, so read-only mode leaves them enabled and time
    // travel has to be excluded by name.
    andEnabled("Settings1", !s.timeTravel);
    andEnabled("SettingsPrintTemplates1", !s.timeTravel);
    at("defectCyl1").visible = s.page == pgCylinders;
    andEnabled("defectCyl1", s.page == pgCylinders && s.cylinderShowsRecord);
    at("LinkToExtraDB1").visible = s.page == pgPersons;
    andEnabled("LinkToExtraDB1", s.page == pgPersons && s.personShowsRecord);
    // Must follow the two visibility lines above, since it reads their results. On pages other
    // than cylinders and persons both entries are gone and the separator goes with them.
    at("N12").visible = at("defectCyl1").visible || at("LinkToExtraDB1").visible;
    andEnabled("AddLinkedFile1", s.pageHasRecord);
    andEnabled("ShowLinkedFiles1", s.pageHasRecord);
    // Remembering asks for the login before it asks for a record.
    andEnabled("Mem1", s.pageHasRecord || s.pageHasMarkedRows || !s.loggedIn);

    // Ansicht
    at("ShowMem2").checked = s.basketShown;
    at("ShowMem1").checked = s.basketShown;
    // The check mark tells that the tab is shown, not that its page is the active one.
    for (const auto& [name, page] : viewMenuItems()) at(name).checked = s.tabVisible[static_cast<size_t>(page)];

    // Sortierung: by the active page's record class.
    const int c = s.sortClass;
    // Class 0 means nothing to sort, and the whole group disappears. A negative class still offers
    // the choice between digit order and number value, but not sorting by name, which asks for a
    // class above 0.
    at("SortAdjust1").visible = c != 0;
    at("SortNotAdjust1").visible = c != 0;
    at("SortAdjust1").checked = c != 0 && s.sortNumeric;
    at("SortNotAdjust1").checked = c != 0 && !s.sortNumeric;
    at("SortName1").visible = c > 0;
    at("SortName1").checked = c != 0 && s.sortMode == 0;
    at("SortLock1").visible = c == rcKey || c == rcCylinder;
    // Tied to visibility so that a mode the class does not offer is not marked: with doors and
    // mode 2, none of the three sort keys is checked.
    at("SortLock1").checked = at("SortLock1").visible && s.sortMode == 2;
    at("SortPos1").visible = c == rcDoor || c == rcCylinder;
    at("SortPos1").checked = at("SortPos1").visible && s.sortMode == 1;
    at("N14").visible = c != 0;

    // Fenster
    at("WinForeground1").checked = s.stayOnTop;
    return view;
}

// Doors and cylinders can be duplicated whatever the flag says; only the keys page depends on its
// card's consent.
bool canDuplicateOnPage(int page, bool keysCardAllows) {
    return page == pgDoors || page == pgCylinders || (page == pgKeys && keysCardAllows);
}

// A page not listed, or a number that is no page, takes no letters. menuStates then greys New,
// Edit and Save for a logged-in user, so a new card page needs its case here.
bool pageTakesLetters(int page) {
    switch (page) {
    case pgBuildings:
    case pgDoors:
    case pgCylinders:
    case pgGroups:
    case pgKeys:
    case pgCabinets:
    case pgPersons:
    case pgUsers:
        return true;
    default:
        return false;
    }
}

// menuStates does not consult this for Print1, which stays enabled on a page without a route; the
// caller has to handle None.
TPrintRoute printRouteOfPage(int page) {
    switch (page) {
    // The buildings card prints nothing: its page is told so like any page without a print function.
    case pgDoors:
    case pgCylinders:
    case pgPersons:
        return TPrintRoute::List;
    case pgKeys:
        return TPrintRoute::KeysList;
    case pgLimits:
        return TPrintRoute::Deadlines;
    case pgHistory:
        return TPrintRoute::Journal;
    default:
        return TPrintRoute::None;
    }
}

// Only doors and cylinders get an addition in brackets, naming the words in their sort order: the
// cylinder word and then the door word for doors, the cylinder word alone for cylinders. Any other
// class gets the bare text.
QString sortPosCaption(int cls, const QString& cylinderWord, const QString& doorWord) {
    QString caption = Unit1::GetText(22);
    if (cls == rcDoor) caption += QStringLiteral(" (") + cylinderWord + QStringLiteral(", ") + doorWord + u')';
    if (cls == rcCylinder) caption += QStringLiteral(" (") + cylinderWord + u')';
    return caption;
}

// Works as a toggle: mode 2 goes back to 0, and 0 or 1 becomes 2. A class without this order keeps
// its mode. The classes must match those for which menuStates shows SortLock1.
int sortModeAfterLock(int cls, int mode) {
    if (cls != rcKey && cls != rcCylinder) return mode;
    return mode == 2 ? 0 : 2;
}

// The same toggle for mode 1, so choosing it from mode 2 switches straight to 1. Its classes must
// match the visibility of SortPos1.
int sortModeAfterPos(int cls, int mode) {
    if (cls != rcDoor && cls != rcCylinder) return mode;
    return mode == 1 ? 0 : 1;
}

// Centres the page area in a client area of cw by ch. With a character width of 9 and a line
// height of 16 the largest size is 1289 by 1033; a client area of 1400 by 1100 then gives left 55,
// top 33 and 34 pixels left over below.
TPageLayout layoutPages(int cw, int ch, int charWidth, int lineHeight, int tabHeight) {
    TPageLayout l;
    // Multiplying before dividing keeps the precision: width 7 gives 9023 / 9 = 1002, where
    // dividing first would give 1001.
    const int maxW = charWidth * 1289 / 9;
    const int maxH = lineHeight * 1033 / 16;
    // The minimum wins over a maximum that small metrics would give.
    l.width = std::max(789, std::min(cw - 20, maxW));
    l.height = std::max(533, std::min(ch - 30, maxH));
    // A client area smaller than the minimum would give a negative offset. Clamped to 0, the page
    // starts at the edge and runs over on the right or at the bottom: at cw 600 the width is 789
    // and left is 0.
    l.left = std::max(0, (cw - l.width) / 2);
    l.top = std::max(0, (ch - l.height) / 2);
    l.tabHeight = tabHeight;
    // Uses the final top and height, so it comes last; at ch 500 the height of 533 would leave
    // -33, which becomes 0.
    l.bottomHeight = std::max(0, ch - l.top - l.height);
    return l;
}

} // namespace clavora
