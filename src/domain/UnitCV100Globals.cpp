/*
 * Keeps the state the domain services share, the numbered text table and a few helpers for
 * key-system names and number lists. shellGlobals() is the way to the state: it gives the one a
 * TUseShellGlobals has put in place, else a default made on first use together with its main
 * database. mainDB() and the functions built on it follow that choice, so changing the state
 * changes what they answer. A setup function registered with setMainDBSetup prepares the databases
 * of new states, and resetShellGlobals goes back to the beginning.
 */
#include "domain/UnitCV100Globals.h"

#include "database/MiniDBUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/AppTermination.h"
#include "platform/GlobalResets.h"

namespace clavora {

// ---------------------------------------------------------------------------------------------
// Text table

namespace {
TMLStringList* g_texts = nullptr;

// The product page and the support address (texts 67 and 68).
constexpr const char16_t* kProductPage = u"https://clavora.example.org/";
constexpr const char16_t* kSupportMail = u"support@clavora.example.org";

// Callers ask by number, such as 27 for a blocked file or 43 for a missing one, so an entry has to
// keep its number; the numbers have gaps and need not be in order, as 67 and 68 at the end show. A
// %1 marks the place of an argument. The words [Singular] and [Plural] keep entries apart whose
// German words are the same, as in 20 and 21. Some entries, such as 46, hold several words parted
// by semicolons.
TMLStringList* texts() {
    return UnitTextTable(
        g_texts, "UnitCV100",
        {
        {1, u"Schlie\u00DFanlage"},
        {2, u"Name"},
        {3, u"T\u00FCr"},
        {4, u"Formular"},
        {5, u"T\u00FCren"},
        {6, u"Anzahl"},
        {7, u"Ausdruck l\u00E4uft ..."},
        {8, u"Schl\u00FCsseltyp"},
        {9, u"Bezeichnung"},
        {10, u"Bemerkung"},
        {11, u"Der Import wird nicht gestartet."},
        {12, u"Diese Namen existieren schon:%1Trotzdem starten? (Doppelte werden \u00FCbersprungen)"},
        {13, u"Die Angabe \"%1\" ist kein bekanntes Geb\u00E4ude."},
        {14, u"Die Angabe \"%1\" ist kein bekanntes Schlie\u00DFsystem."},
        {15, u"Import l\u00E4uft - bitte warten"},
        {16, u"Die Angabe \"%1\" ist keine bekannte Anlage."},
        {17, u"Die Angabe \"%1\" ist kein bekannter Schl\u00FCsseltyp (ES, GS, HGS, HS, GHS)."},
        {18, u"Die Angabe \"%1\" ist kein g\u00FCltiger Wert f\u00FCr die Anzahl."},
        {19, u"alle von"},
        {20, u"Geb\u00E4ude [Singular]"},
        {21, u"Geb\u00E4ude [Plural]"},
        {22, u"Zylinder [Singular]"},
        {23, u"Zylinder [Plural]"},
        {24, u"Schl\u00FCssel [Singular]"},
        {25, u"Schl\u00FCssel [Plural]"},
        {27, u"Der Dateizugriff wird derzeit von einem anderen Benutzer blockiert."},
        {28, u"Druck wegen Dateifehler abgebrochen."},
        {29, u"Fehler beim Drucken"},
        {30, u"Bitte loggen Sie sich zun\u00E4chst ein"},
        {31, u"Bitte einen Namen eingeben oder Abbrechen w\u00E4hlen"},
        {32, u"Bitte beenden Sie zuerst diese Eingabe#13#(z.B. durch Speichern oder Abbrechen)."},
        {33, u"Programm unvollst\u00E4ndig - Fehler #%1 bitte beim Softwarehersteller melden!"},
        {34, u"Clavora Erinnerung"},
        {35, u"Position"},
        {36, u"Zyl.-L\u00E4nge"},
        {37, u"Bitte \u00E4ndern Sie die Schlie\u00DFanlage oder w\u00E4hlen Sie ein Geb\u00E4ude dazu."},
        {38, u"Das zugeh\u00F6rige Geb\u00E4ude hat eine eigene Schlie\u00DFanlage.#13#Soll die Eingabe dieser Schlie\u00DFanlage zugeordnet werden?"},
        {39, u"Es wird keine Schlie\u00DFanlage eingestellt."},
        {40, u"Es wird die Schlie\u00DFanlage %1 vom Geb\u00E4ude \u00FCbernommen."},
        {41, u"Das zugeh\u00F6rige Geb\u00E4ude hat keine eigene Schlie\u00DFanlage."},
        {42, u"Sie haben keine Befugnis \u00C4nderungen durchzuf\u00FChren."},
        {43, u"Datei nicht gefunden."},
        {45, u"Bitte warten"},
        {46, u"ES;GS;HGS;HS;GHS;OGS;GFS;I;M"},
        {47, u"Bestellung;Ausgabe;R\u00FCcknahme;Defekt;Verlust;Wiedergefunden;Nicht defekt"},
        {48, u"Datum"},
        {49, u"Frist"},
        {50, u"verloren"},
        {51, u"verloren von"},
        {52, u"Sie finden die Information im PDF-Dokument auf Seite %1.#13#Die Datei wird geladen nachdem Sie Ok angeklickt haben."},
        {53, u"alle Dateien"},
        {54, u"Suche l\u00E4uft ..."},
        {55, u"St\u00FCck"},
        {56, u"Anlage"},
        {58, u"unbekannt"},
        {59, u"Hersteller"},
        {60, u"Schl\u00FCsselschrank"},
        {61, u"Nr."},
        {62, u"Abteilung"},
        {63, u"Mitarbeiter"},
        {64, u"Bitte wenden Sie sich an einen der folgenden Benutzer:"},
        {65, u"Sie haben keine Berechtigung f\u00FCr diese \u00DCbergabe."},
        {66, u"Sie haben keine Berechtigung f\u00FCr Ausdrucke oder Exporte."},
        {70, u"alle anzeigen"},
        {71, u"alle Geb\u00E4ude"},
        {72, u"ohne Geb\u00E4ude-Zuordnung"},
        {73, u"Schlie\u00DFplan"},
        {74, u"Fehler beim Export"},
        {75, u"Diese Funktion ist im Sandkasten-Modus nicht verf\u00FCgbar."},
        {76, u"Der Datensatz kann nicht gel\u00F6scht werden, solange Kopien vorhanden sind."},
        {77, u"Die in dieser Datensatzkopie gespeicherte Menge konnte nicht#13#an den \u00FCbergeordneten Datensatz zur\u00FCcktransferiert werden."},
        {78, u"Eine Kopie kann nicht unterteilt werden.#13#Bitte w\u00E4hlen Sie den \u00FCbergeordneten Datensatz."},
        {79, u"Keine g\u00FCltige JPG-Datei."},
        {81, u"Sandkasten"},
        {82, u"Einzelschlie\u00DFung;Gruppenschl\u00FCssel;Hauptgruppenschl\u00FCssel;Hauptschl\u00FCssel;Generalhauptschl\u00FCssel;Obergruppenschl\u00FCssel;Gefahrenschl\u00FCssel;Mitschlie\u00DFung"},
        {83, u"geliefert;ausgegeben;zur\u00FCckgegeben;vernichtet;verloren;wiedergefunden"},
        {84, u"Bitte w\u00E4hlen Sie einen abgeleiteten Eintrag (Tochter)."},
        {85, u"Schl\u00FCsselbund"},
        {86, u"Bund"},
        {87, u"Raum"},
        {88, u"Stockwerk"},
        {89, u"laut Tabelle"},
        {90, u"Bitte w\u00E4hlen"},
        {91, u"Die Datei konnte nicht geladen werden."},
        {92, u"Schl\u00FCssel\u00FCbergabe"},
        {94, u"Kennung"},
        {95, u"Bilder"},
        {96, u"Grundriss"},
        {97, u"von"},
        {98, u"Tabelle"},
        {99, u"Haken"},
        {100, u"Bitte beenden Sie zuerst die Schl\u00FCssel-Eingabe#13#(z.B. durch Speichern oder Abbrechen)."},
        {101, u"Bestand"},
        {102, u"Info: In dieser Liste werden %1 Eintr\u00E4ge angezeigt"},
        {103, u"Clavora Datenbank"},
        {104, u"Das Bild konnte nicht ge\u00F6ffnet werden."},
        {106, u"F\u00FCr den gew\u00E4hlten Zeitpunkt ist keine R\u00FCcksprunginformation vorhanden."},
        {107, u"Zeitreise"},
        {108, u"Zeitreise zum Datenbankstand"},
        {109, u"R\u00FCckgabefrist"},
        {110, u"Tabelle \u00F6ffnen"},
        {111, u"Der neue Bestand wird negativ (kleiner Null).#13#Trotzdem fortsetzen? (nicht empfohlen!)"},
        {113, u"Der Datensatz konnte nicht dupliziert werden.#13#Eventuell sind zur Zeit verkn\u00FCpfte Datens\u00E4tze in Bearbeitung."},
        {114, u"Anz"},
        {115, u"Kenn"},
        {116, u"Hauptgeb\u00E4ude"},
        {117, u"Hauptschrank"},
        {118, u"Soll das Geb\u00E4ude jetzt angelegt werden?"},
        {119, u"Bitte den Namen \u00E4ndern!"},
        {120, u"Schlie\u00DFung"},
        {121, u"Raum-Nr."},
        {122, u"Sie haben keinen Schrank ausgew\u00E4hlt, f\u00FCr den Sie eine Zugriffserlaubnis haben.#13#Deshalb d\u00FCrfen Sie diesen Datensatz so nicht speichern."},
        {123, u"Original-Datenbank"},
        {124, u"Suchbegriff"},
        {125, u"Ausdruck"},
        {126, u"Alle Datens\u00E4tze (%1) jetzt umbenennen?"},
        {127, u"Gruppenschl\u00FCssel"},
        {128, u"Gruppe"},
        {129, u"Gruppen"},
        {130, u"Schlie\u00DFgruppe"},
        {131, u"Schlie\u00DFgruppen"},
        {132, u"Person"},
        {133, u"Personen"},
        {134, u"Fehler beim Speichern der Datei"},
        {135, u"Datei \u00F6ffnen"},
        {136, u"Fehler beim Speichern der Unterschrift."},
        {137, u"Keine Unterschrift gefunden."},
        {138, u"Der Zahlenwert muss 1 oder h\u00F6her sein."},
        {139, u"Anschrift"},
        {140, u"Telefon"},
        {141, u"Austritt"},
        {142, u"E-Mail"},
        {143, u"Kontrolle"},
        {144, u"alle Abteilungen"},
        {145, u"Sie haben keine Berechtigung f\u00FCr diese Funktion."},
        {146, u"Soll der markierte Eintrag entfernt werden?"},
        {147, u"Datens\u00E4tze werden erzeugt"},
        {148, u"Abbrechen"},
        {149, u"Keine neue Schlie\u00DFanlage erzeugbar."},
        {150, u"Die Zwischenablage enth\u00E4lt keinen Text"},
        {151, u"Es konnte keine neue Datenbank angelegt werden."},
        {152, u"Es ist keine Datenbank geladen."},
        {153, u"M\u00F6chten Sie eine neue Quittung erzeugen?"},
        {154, u"Export l\u00E4uft ..."},
            {67, kProductPage},
            {68, kSupportMail},
        });
}
} // namespace

namespace UnitCV100 {
QString GetText(int number) { return GetUnitText(texts(), number).Text; }
// Gives the whole record where GetText gives only its text.
TLngStrRec GetTextRec(int number) { return GetUnitText(texts(), number); }
// For entries with a %1, such as 13 or 102; arg is handed on for that place.
QString GetTextFmt(int number, const QString& arg) { return GetUnitTextFmt(texts(), number, arg); }
} // namespace UnitCV100

// ---------------------------------------------------------------------------------------------
// The shared state

namespace {
// Kept outside TShellGlobals, because its constructor reads the function before the new state can
// be reached.
TMainDBSetup g_mainDBSetup = nullptr;

std::unique_ptr<TShellGlobals>& defaultGlobals() {
    // The engine's lists of databases must outlive the state's databases at the end of the
    // process: made first, they are destroyed last.
    (void)gMiniDBList();
    (void)gDatabaseList();
    // Starts empty, and this function does not fill it. That lets setMainDBSetup and
    // resetShellGlobals ask for the default state without making one.
    static std::unique_ptr<TShellGlobals> globals;
    return globals;
}
// Not owned; null means that the default state is used.
TShellGlobals* g_current = nullptr;

// Its constructor hands resetShellGlobals over under this name during static initialisation;
// nothing else uses the object.
const platform::GlobalResetRegistrar g_reset("domain.ShellGlobals", resetShellGlobals);
} // namespace

TShellGlobals::TShellGlobals() : mainDB(std::make_unique<TMiniDB>()) {
    allOfKeySystemList.setSorted(true);
    allOfKeySystemList.setDuplicates(dupIgnore);
    // The setup must work on the database it is given. While the default state is being made,
    // shellGlobals() does not have it yet, so a setup that called mainDB() would start making
    // another state, and so on without end.
    if (g_mainDBSetup) g_mainDBSetup(*mainDB);
}

// Defined here, where MiniDBUnit.h is included, because deleting the main database needs its full
// type.
TShellGlobals::~TShellGlobals() = default;

TShellGlobals& shellGlobals() {
    // A state put in place by TUseShellGlobals goes first, and the default is then not even made.
    // References from here should not be kept: they end with resetShellGlobals or with the state
    // behind them.
    if (g_current) return *g_current;
    auto& globals = defaultGlobals();
    if (!globals) globals = std::make_unique<TShellGlobals>();
    return *globals;
}

// Looked up at each call, so inside a TUseShellGlobals this is the other state's database.
TMiniDB& mainDB() { return *shellGlobals().mainDB; }

int64_t currentUserID() { return mainDB().actingUserID(); }

bool sessionOnlyLooks() {
    const TShellGlobals& g = shellGlobals();
    // Either flag is enough: data opened for reading only, or an earlier state of the data being
    // shown.
    return g.readOnly || g.timeTravelMode;
}

// False for one ID alone, the guest of the view, and only when that is not 0. With a guest of 7,
// the ID 7 gives false while 8 and 0 give true.
bool isUserOfShownData(int64_t id) { return id == 0 || id != shellGlobals().viewGuestUserID; }

// Remembers the state before it, so uses can nest. The object passed in is not owned and must live
// at least as long as this one.
TUseShellGlobals::TUseShellGlobals(TShellGlobals& globals) : m_previous(std::exchange(g_current, &globals)) {}

// Puts the former state back, which is right only when nested uses end in reverse order, as local
// variables do.
TUseShellGlobals::~TUseShellGlobals() { g_current = m_previous; }

void resetShellGlobals() {
    // Cleared before the default state goes, so nothing is reached through an old pointer. No
    // TUseShellGlobals should be alive at this point, as its destructor would put its remembered
    // pointer back.
    g_current = nullptr;
    // States made after this have no display builders until a setup is registered again, as
    // initUnitCV100 does.
    g_mainDBSetup = nullptr;
    // Destroys the default state with its main database; the next shellGlobals() makes a new one.
    // States handed to TUseShellGlobals belong to their makers and are not touched.
    defaultGlobals().reset();
}

void setMainDBSetup(TMainDBSetup setup) {
    g_mainDBSetup = setup;
    // A default state made before the registration is prepared now, since its constructor found no
    // function to call. None is made just for this, and a state in use through TUseShellGlobals is
    // not reached. A null setup leaves the existing database as it is.
    if (setup && defaultGlobals()) setup(*defaultGlobals()->mainDB);
}

// ---------------------------------------------------------------------------------------------
// Key-system names

QString keySystemName(int64_t number) {
    // The number is the index itself, so entry 0 of the array is not used for a name.
    if (number >= 1 && number <= kMaxKeySystemSlot)
        return shellGlobals().keySystemNames[static_cast<size_t>(number)];
    // Numbers above the base stand for buildings: base + 12 gives the name of item 12. The base
    // itself and kAllKeySystems lie outside, so neither is taken for an item.
    if (number > kBuildingKeySystemBase && number < kAllKeySystems)
        return QString::fromUtf8(mainDB().getCachedName(number - kBuildingKeySystemBase));
    // What remains, such as 0, negative numbers and the value for all key systems, has no name.
    return {};
}

QString keySystemNameOfItem(int64_t id) { return keySystemName(mainDB().getItemKeySystem(id)); }

// ---------------------------------------------------------------------------------------------
// Small helpers

int64_t positiveInt64OrZero(QByteArrayView text) {
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    // Empty text, text with other characters and numbers too large for 64 bits fail to convert and
    // give 0, as do negative ones: "12" gives 12, "12x" and "-3" give 0. Callers can therefore
    // test for "no ID" with one comparison.
    return ok && v > 0 ? static_cast<int64_t>(v) : 0;
}

void semicolonTextToItemList(QByteArrayView text, TItemList& list) {
    // Emptied first, so an empty text leaves an empty list and not the former entries.
    list.clear();
    qsizetype start = 0;
    // The end itself is allowed as a start, which gives one last empty piece after a closing
    // semicolon; it does not convert and is passed over. For "5;12" the pieces start at 0 and 2,
    // and the next start of 5 lies past the size of 4 and ends the loop.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(';', start);
        if (end < 0) end = text.size();
        bool ok = false;
        const int v = text.sliced(start, end - start).toInt(&ok);
        // Pieces that are empty, no number, too large for an int or not above 0 are left out
        // without a message: "5;;x;0;12" gives 5 and 12.
        if (ok && v > 0) list.add(v);
        start = end + 1;
    }
    // The count is final here, so room reserved beyond it can go.
    list.setCapacity(list.count());
}

void showFileAccessBlocked() {
    // No message box while the application is ending, when a box waiting for an answer would hold
    // it up.
    if (platform::applicationTerminating()) return;
    MsgError(UnitCV100::GetText(27));
}

} // namespace clavora
