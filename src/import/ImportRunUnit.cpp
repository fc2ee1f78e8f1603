#include "import/ImportRunUnit.h"

#include "database/AccessRefusalUnit.h"
#include "cards/AuthorisationsModelUnit.h"
#include "cards/UsersCardServiceUnit.h"
#include "database/HistoryUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/ListFieldsUnit.h"
#include "domain/ToolFrameUnit.h"
#include "domain/UnitCV100DataFolder.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UnitCV100Passwords.h"
#include "domain/UnitCV100Vocabulary.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/LogFilesUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "platform/HeldBackMessages.h"
#include "foundation/SLUnit.h"
#include "handover/BackdatingWatchUnit.h"
#include "handover/TransferUnit.h"
#include "handover/UniquePiecesUnit.h"
#include "platform/Presenter.h"
#include "shell/UnitCV100WinServices.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <map>
#include <optional>

namespace clavora {

namespace ImportUnit {
namespace {
TMLStringList* g_texts = nullptr;

TMLStringList* texts() {
    return UnitTextTable(
        g_texts, "ImportUnit",
        {
            {1, u"Gesamtanzahl"},
            {2, u"Die Datei wurde verarbeitet."},
            {3, u"Bitte vergleichen Sie den Import mit Ihren Unterlagen#13#auf Vollst\u00E4ndigkeit und "
                u"Richtigkeit."},
            {4, u"Falls Ihnen Abweichungen auffallen, senden Sie Ihre Datei bitte#13#an TARVO, um den Import "
                u"angleichen zu k\u00F6nnen."},
            {5, u"Es wurde bereits eine Datei geladen (siehe Tabelle).#13#M\u00F6chten Sie eine andere Datei "
                u"laden?"},
            {6, u"(ignorieren)"},
            {7, u"(undefiniert)"},
            {8, u"(ab hier wiederholen bis Ende)"},
            {9, u"Import-Konfiguration"},
            {10, u"Kein oder fehlerhaftes Datum."},
            {11, u"Bitte halten Sie nur 1 Office-Fenster ge\u00F6ffnet."},
            {12, u"Office wird w\u00E4hrend des Imports aus technischen Gr\u00FCnden geschlossen."},
            {13, u"Bitte speichern Sie deshalb vorher alle \u00C4nderungen."},
            {14, u"Fortsetzen?"},
            {15, u"Es wurde kein ge\u00F6ffnetes Tabellen-Fenster gefunden."},
            {16, u"Schl\u00FCssel nicht gefunden."},
            {17, u"Person nicht gefunden."},
            {18, u"Das R\u00FCcknahmedatum liegt vor dem Ausgabedatum."},
            {19, u"Schlie\u00DFanlage \"%1\" unbekannt.#13#Aktivieren Sie im Men\u00FC Optionen: "
                 u"Schlie\u00DFanlagen erzeugen"},
            {20, u"Geb\u00E4ude \"%1\" unbekannt"},
            {21, u"eingelesen"},
            {22, u"Fehler in Zeile %1"},
            {23, u"%1 kann nicht angelegt werden."},
            {24, u"Es wurden noch keine Felder spezifiziert."},
            {25, u"Umbenennung"},
            {26, u"Daten laden?"},
            {27, u"Bitte w\u00E4hlen Sie eine Datensatzart."},
            {28, u"In %1 Zeilen ist keine Person angegeben."},
            {29, u"In %1 Zeilen ist kein Datum angegeben."},
            {30, u"Die Angabe des Schl\u00FCsselschranks fehlt"},
            {31, u"Zu viele Angaben"},
            {32, u"Schlie\u00DFfunktionen"},
            {43, u"Spalte hinzuf\u00FCgen"},
            {44, u"Spalte entfernen"},
            {47, u"Den Schl\u00FCssel \"%1\" gibt es in mehreren Schlie\u00DFanlagen: bitte w\u00E4hlen Sie "
                 u"die Schlie\u00DFanlage oder geben Sie sie in einer Spalte an."},
            {46, u"Die Zeile nennt keinen Datensatz (%1): Name, Datensatz-ID und extID fehlen."},
            // A binary file chosen as the table to import.
            {48, u"Die Datei enth\u00E4lt keinen Text (Null-Bytes oder Zeichen, die in ihrer Kodierung kein "
                 u"Text sind). Sie ist keine Tabelle und wird nicht geladen."},
            // A mapping profile naming fields the field table lacks.
            {49,
             u"Die Felder-Zuordnung nennt Feld-IDs, die es nicht gibt: %1. Diese Spalten werden ignoriert."},
            // The rows a run left out and the faulty rows of a check.
            {52, u"Diese Zeilen nennen keinen Datensatz (Name, Datensatz-ID und extID fehlen) und werden "
                 u"nicht importiert: %1"},
            {53, u"Diese Zeilen sind fehlerhaft:"},
            {54, u"\u2026 und %1 weitere Zeilen"},
            // A file chosen as a mapping profile that is none, or names numbers no field can have.
            {55, u"Die Datei ist keine Felder-Zuordnung: sie enth\u00E4lt keinen Text aus Zeilen "
                 u"\"Name=Wert\" dieses Formats. Sie wird nicht geladen."},
            {56, u"Die Felder-Zuordnung nennt Feldnummern au\u00DFerhalb der Feldtabelle: %1. Sie wird "
                 u"nicht geladen."},
            // An import run that stopped: where, and what it booked before.
            {57, u"Der Import wurde in Zeile %1 angehalten: diese und die folgenden Zeilen wurden nicht "
                 u"importiert."},
            {58, u"Der Import wurde vor Zeile %1 abgebrochen: diese und die folgenden Zeilen wurden nicht "
                 u"importiert."},
            {59, u"Die %1 Zeilen davor wurden importiert und gespeichert."},
            {60, u"Die 1 Zeile davor wurde importiert und gespeichert."},
            {61, u"Davor wurde keine Zeile importiert."},
            // A handover check that meets keys the import would make.
            {62, u"Diese Schl\u00FCssel gibt es nicht; der Import legt sie an (Men\u00FC Optionen: "
                 u"Schl\u00FCssel erzeugen), mit so vielen St\u00FCck, wie er ausgibt: %1"},
            // More columns listed than the table has.
            {63, u"Die Spaltenliste hat %1 Eintr\u00E4ge, die Tabelle nur %2 Spalten."},
            // A stopped row whose earlier repetitions were booked.
            {64, u"Die \u00DCbergaben dieser Zeile vor der fehlerhaften wurden importiert."},
            // A check ended by Cancel: the rows it did not reach.
            {65, u"Die Pr\u00FCfung wurde abgebrochen: Zeile %1 und die folgenden Zeilen wurden nicht "
                 u"gepr\u00FCft."},
            // A users import whose templates would take the right to edit users from its last
            // holder.
            {66, u"Die Benutzer-Vorlagen dieses Imports n\u00E4hmen ihm dieses Recht: der Import wird "
                 u"nicht ausgef\u00FChrt, nichts wurde ge\u00E4ndert."},
            // The imported users who log in without a password.
            {67, u"Diese importierten Benutzer haben kein Passwort und k\u00F6nnen sich ohne Passwort "
                 u"anmelden: %1"},
            // A users import makes no user: its rows of users or templates that do not exist.
            {68, u"Den Benutzer \"%1\" gibt es nicht; Benutzer werden auf der Karteikarte Benutzer "
                 u"angelegt."},
            {69, u"Den Vorlage-Benutzer \"%1\" gibt es nicht."},
            {70, u"Diese Zeilen werden abgelehnt und nicht importiert:"},
            {71, u"Diese Zeilen wurden abgelehnt und nicht importiert:"},
            // What a users import did.
            {72, u"%1 Benutzer wurden aktualisiert."},
            {73, u"1 Benutzer wurde aktualisiert."},
            {74, u"Kein Benutzer wurde aktualisiert."},
            // A users import whose templates would take the right to edit users from every one
            // of its holders, and each row that takes it.
            {75, u"Die Benutzer %1 sind die letzten mit dem Recht \"Benutzer + Benutzerrechte\" f\u00FCr "
                 u"alle.#13#Geben Sie dieses Recht zuerst einem anderen Benutzer."},
            {76, u"Die Benutzer-Vorlagen dieses Imports n\u00E4hmen ihnen dieses Recht: der Import wird "
                 u"nicht ausgef\u00FChrt, nichts wurde ge\u00E4ndert."},
            {77, u"Diese Zeile n\u00E4hme \"%1\" das Recht \"Benutzer + Benutzerrechte\" f\u00FCr alle."},
            // A row that speaks of a record besides its content whose class the user may not
            // write: one it would make, one it would change (with the field's caption).
            {78, u"%1 \"%2\" m\u00FCsste angelegt werden; dazu fehlt Ihnen das Recht \"%3\"."},
            {79, u"%1 \"%2\" w\u00FCrde ge\u00E4ndert (%3); dazu fehlt Ihnen das Recht \"%4\"."},
            // The hint of a window option the user's rights refuse.
            {80, u"Nur mit dem Recht \"%1\""},
            // A handover the user may not book: the key or bunch and the right.
            {81, u"%1 \"%2\" kann nicht gebucht werden; dazu fehlt Ihnen das Recht \"%3\"."},
            // An import whose content the user's rights refuse: the right it needs.
            {82, u"F\u00FCr diesen Import fehlt Ihnen das Recht \"%1\"."},
            // A table file of 0 bytes.
            {84, u"Die Datei ist leer (0 Bytes) und wird nicht geladen:#13#%1"},
            // A text file of another code page: the first byte Windows-1252 does not define.
            {87, u"Zeile %1, Byte %2: %3 ist kein Zeichen in Windows-1252. Die Datei ist anders kodiert "
                 u"(etwa in der DOS-Codepage 850) und wird nicht geladen; speichern Sie sie als UTF-8 oder "
                 u"Windows-1252."},
            // What an import run took.
            {85, u"%1 Zeilen wurden importiert."},
            {86, u"1 Zeile wurde importiert."},
            {88, u"F\u00FCr diesen Import fehlt Ihnen das Recht \"%1\" f\u00FCr alle "
                 u"Schl\u00FCsselschr\u00E4nke."},
            {83, u"F\u00FCr den Import von Schl\u00FCssel\u00FCbergaben fehlt Ihnen das Recht \"%1\" oder "
                 u"\"%2\"."},
            // Handover rows that book nothing: which, and why.
            {89, u"Diese Zeilen werden nicht importiert: %1"},
            {90, u"(Men\u00FC Optionen: bei Bedarf als \u00DCbergabe-Datum den 01.01.2020 nehmen)"},
            {91, u"Diese Zeilen buchen nichts und wurden nicht importiert:"},
            {92, u"Kein Datum angegeben."},
            {93, u"Keine Person angegeben."},
            {94, u"Kein Schl\u00FCssel mit Person oder Bund angegeben."},
            // A handover the booking did not take although nothing refused it beforehand.
            {95, u"Die Buchung von \"%1\" f\u00FCr \"%2\" ist fehlgeschlagen; es wurde nichts gebucht."},
        });
}
} // namespace

QString GetText(int number) {
    return GetUnitText(texts(), number).Text;
}

QString GetTextFmt(int number, const QString& arg) {
    return GetUnitTextFmt(texts(), number, arg);
}
} // namespace ImportUnit

using ImportUnit::GetText;
using ImportUnit::GetTextFmt;

// ---------------------------------------------------------------------------------------------
// The column mapping

int64_t TImportColumn::profileId() const {
    if (repeatMarker) return kRepeatMarkerId;
    return field ? field->id : 0;
}

std::vector<TImportColumn> columnsFromIds(const QString& ids) {
    std::vector<TImportColumn> out;
    const QStringList parts = ids.split(u';', Qt::SkipEmptyParts);
    for (const QString& p : parts) {
        bool ok = false;
        const qint64 v = p.trimmed().toLongLong(&ok);
        TImportColumn c;
        if (ok && v == kRepeatMarkerId)
            c.repeatMarker = true;
        else if (ok && v > 0 && v <= 65535)
            c.field = fieldDefinitions().findById(static_cast<uint16_t>(v));
        out.push_back(c);
    }
    return out;
}

int32_t TImportSetup::columnCount() const {
    int32_t n = 0;
    for (qsizetype r = 0; r < lines.size(); ++r) n = std::max(n, static_cast<int32_t>(lines.width(r)));
    return n;
}

QString TImportSetup::cell(int32_t col, int32_t gridRow) const {
    return lines.text(col, gridRow - 1);
}

std::vector<int32_t> TImportSetup::columnEntries() const {
    const int32_t n = static_cast<int32_t>(columns.size());
    int32_t m = -1;
    for (int32_t i = 0; i < n; ++i)
        if (columns[static_cast<size_t>(i)].repeatMarker) {
            m = i;
            break;
        }
    std::vector<int32_t> out;
    int32_t k = -1;
    const int32_t cols = columnCount();
    for (int32_t c = 0; c < cols; ++c) {
        ++k;
        if (k == m) ++k;
        if (k >= n && m >= 0) k = m + 1;
        out.push_back(k < n ? k : -1);
    }
    return out;
}

bool TImportSetup::isFieldMapped(int id) const {
    for (const TImportColumn& c : columns)
        if (c.field && c.field->id == id) return true;
    return false;
}

QString importRowsReport(const std::vector<TImportRowFailure>& rows, bool withTexts) {
    QStringList named;
    for (size_t i = 0; i < rows.size() && i < static_cast<size_t>(kImportRowsNamed); ++i) {
        const QString line = QString::number(rows[i].row);
        named << (withTexts ? GetTextFmt(22, line) + QStringLiteral(": ") + QString(rows[i].text).replace(u'\r', u' ')
                            : line);
    }
    QString report = named.join(withTexts ? QStringLiteral("\r") : QStringLiteral(", "));
    if (rows.size() > static_cast<size_t>(kImportRowsNamed))
        report += u'\r' + GetTextFmt(54, QString::number(rows.size() - static_cast<size_t>(kImportRowsNamed)));
    return report;
}

QString newKeysReport(const QStringList& names) {
    QString report = names.mid(0, kImportRowsNamed).join(QStringLiteral(", "));
    if (names.size() > kImportRowsNamed)
        report += u'\r' + GetTextFmt(54, QString::number(names.size() - kImportRowsNamed));
    return report;
}

std::vector<int32_t> rowsNotTaken(const TImportRunResult& r) {
    std::vector<int32_t> rows;
    for (const auto* list : {&r.failures, &r.refusedRows, &r.leftRows, &r.unbookedRows})
        for (const TImportRowFailure& f : *list) rows.push_back(f.row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

QString usersImportReport(const TImportRunResult& r) {
    QString report = r.usersUpdated == 0   ? GetText(74)
                     : r.usersUpdated == 1 ? GetText(73)
                                           : GetTextFmt(72, QString::number(r.usersUpdated));
    if (!r.usersWithoutPassword.empty())
        report += QStringLiteral("\r\r") + GetTextFmt(67, newKeysReport(r.usersWithoutPassword));
    if (!r.refusedRows.empty())
        report += QStringLiteral("\r\r") + GetText(71) + u'\r' + importRowsReport(r.refusedRows, true);
    return report;
}

QString importStopReport(const TImportRunResult& r) {
    const bool cancelled = r.status == TImportStatus::Cancelled;
    if (r.stoppedAt <= 0 || (r.status != TImportStatus::Failed && !cancelled)) return {};
    if (cancelled && r.rowsWritten == 0) return {};
    const QString row = QString::number(r.stoppedAt);
    QString report;
    if (!cancelled && !r.failures.empty())
        report = GetTextFmt(22, row) + u'\r' + r.failures.back().text + QStringLiteral("\r\r");
    report += GetTextFmt(cancelled ? 58 : 57, row) + u'\r';
    if (r.stoppedRowPartly) report += GetText(64) + u'\r';
    report += r.rowsWritten == 0 ? GetText(61)
              : r.rowsWritten == 1 ? GetText(60)
                                   : GetTextFmt(59, QString::number(r.rowsWritten));
    if (!r.unbookedRows.empty())
        report += QStringLiteral("\r\r") + GetText(91) + u'\r' + importRowsReport(r.unbookedRows, true);
    return report;
}

QString importDoneReport(const TImportRunResult& r) {
    QString report = r.rowsWritten == 1 ? GetText(86) : GetTextFmt(85, QString::number(r.rowsWritten));
    if (!r.unbookedRows.empty())
        report += QStringLiteral("\r\r") + GetText(91) + u'\r' + importRowsReport(r.unbookedRows, true);
    return report;
}

int autoImportExitStatus(bool ran, const TImportRunResult& r) {
    if (!ran || !r.ok()) return 1;
    return rowsNotTaken(r).empty() ? 0 : 2;
}

// ---------------------------------------------------------------------------------------------
// The rights of the records a row speaks of

bool importMayWriteClass(int cls) {
    const TUserAuthIndex right = editRightOfClass(cls);
    if (right == UserCan_Last_AllesVerboten) return false;
    const TUserAuth& auth = userAuth();
    return auth.grants(right) && auth.Rights[right] != UaAssignedCabinet;
}

bool isEmptyImportFile(const QString& fileName) {
    const QFileInfo info(fileName);
    return info.isFile() && info.size() == 0;
}

QString emptyImportFileText(const QString& fileName) {
    return GetTextFmt(84, QDir::toNativeSeparators(fileName));
}

QString rightCaption(TUserAuthIndex right) {
    for (const TAuthorisationRow& row : authorisationRows())
        if (row.right == right) return TranslateText(QString::fromUtf16(row.label), kLangGerman).Text;
    return {};
}

QString importRightCaption(int cls) {
    const QString caption = rightCaption(editRightOfClass(cls));
    return caption.isEmpty() ? classWord(cls, true).Text : caption;
}

const std::array<TImportCreateOption, 7>& importCreateOptions() {
    static const std::array<TImportCreateOption, 7> options{{
        {"canCreateKeys1", rcKey},
        {"canCreatePersons1", rcPerson},
        {"canCreateDoors1", rcDoor},
        {"canCreateCyls1", rcCylinder},
        {"canCreateHouses1", rcBuilding},
        {"canCreateKS1", rcKeySystem},
        // Takes doors without a building over into the row's building: it changes them.
        {"overwriteDoors1", rcDoor},
    }};
    return options;
}

QString importCreateOptionHint(int cls) {
    return GetTextFmt(80, importRightCaption(cls));
}

// ---------------------------------------------------------------------------------------------
// The run

namespace {

QString classWordSingular(int cls) {
    const QString w = classWord(cls, false).Text;
    return w.isEmpty() ? QString::number(cls) : w;
}

// The building or key system a row names that is made once the row's checks have passed: the
// row's records are sought in it meanwhile and none is found.
constexpr int64_t kPendingRecord = -1;

// The number of the key system with that name (case ignored); 0 when there is none.
int64_t keySystemOfName(const QString& name) {
    if (name.isEmpty()) return 0;
    TStringList all;
    addNumberedKeySystems(all);
    addBuildingKeySystems(all);
    const int at = all.indexOf(TCodePageString(name));
    return at < 0 ? 0 : itemIDFromObject(all.getObject(at));
}

// Names a new numbered key system in the first empty slot; 0 when none is free.
int64_t nameNewKeySystem(const QString& name) {
    auto& names = shellGlobals().keySystemNames;
    for (int slot = 1; slot < static_cast<int>(names.size()); ++slot) {
        if (!names[static_cast<size_t>(slot)].isEmpty()) continue;
        names[static_cast<size_t>(slot)] = name;
        if (!saveKeySystemNames()) {
            names[static_cast<size_t>(slot)].clear();
            return 0;
        }
        return slot;
    }
    return 0;
}

class TImportRun {
public:
    TImportRun(const TImportSetup& setup, bool checkOnly, bool quiet, const TImportRunHooks& hooks,
               TImportRunResult& result)
        : m_setup(setup), m_checkOnly(checkOnly), m_quiet(quiet), m_hooks(hooks), m_result(result),
          m_db(mainDB()), m_matcher(m_db) {
        const TImportOptions& o = setup.options;
        // The content's own records are guarded by the rights the run asked before it began;
        // the others a row speaks of need the right of their class to be made or changed.
        const int target = setup.contentClass == kContentRenaming ? setup.recordType : setup.contentClass;
        for (int cls = 1; cls < 256; ++cls)
            m_writable[static_cast<size_t>(cls)] =
                cls == setup.contentClass || cls == target || importMayWriteClass(cls);
        auto& cc = m_matcher.canCreateClass;
        cc[rcKey] = o.canCreateKeys;
        cc[rcPerson] = o.canCreatePersons;
        cc[rcBuilding] = o.canCreateHouses;
        cc[rcDoor] = o.canCreateDoors;
        cc[rcCylinder] = o.canCreateCyls;
        cc[rcKeySystem] = o.canCreateKS;
        for (size_t cls = 0; cls < cc.size(); ++cls) cc[cls] = cc[cls] && m_writable[cls];
        m_matcher.overwriteDoors = o.overwriteDoors && m_writable[rcDoor];
        m_entries = setup.columnEntries();
        m_cols = setup.columnCount();
        const TField* back = fieldDefinitions().findByClassAndDbField(rcHandover, "backdate");
        m_returnDateMapped = back && setup.isFieldMapped(back->id);
    }

    // All rows; false when a row stopped the run.
    bool rows();
    // Takes every person's "fromImport" mark away (deleted persons too).
    void clearImportMarks();
    void removeUnlistedPersons();
    void finishRenaming();

    bool cancelled() const { return m_cancelled; }
    // A check's questions of faulty rows, in row order, each with what the run had found when
    // it came to that row.
    struct TRowQuestion {
        int32_t row;
        QString text;
        size_t failures, leftRows, refusedRows, newKeys, unbookedRows;
        int32_t rowsWritten, rowsWithoutPerson, rowsWithoutDate;
        // The unknown key systems named so far (each with the first row that names it).
        qsizetype deferredErrorLength;
        // A users import: whether someone still held the right to edit users for all.
        bool usersRightHeld;
    };
    std::vector<TRowQuestion> takeQuestions() { return std::exchange(m_questions, {}); }
    // The users the rows of a users import found, in row order.
    const std::vector<int64_t>& importedUsers() const { return m_importedUsers; }
    // The rows of a users import whose template took the right to edit users for all from the
    // row's user, with his name.
    const std::vector<TImportRowFailure>& strippedRows() const { return m_strippedRows; }

private:
    int refOf(const TField& f) const { return f.cls == kContentRenaming ? m_setup.recordType : f.refClass; }
    const TField* fieldOfColumn(int32_t c) const {
        if (c < 0 || c >= static_cast<int32_t>(m_entries.size()) || m_entries[static_cast<size_t>(c)] < 0)
            return nullptr;
        return m_setup.columns[static_cast<size_t>(m_entries[static_cast<size_t>(c)])].field;
    }
    bool inRepetition(int32_t c) const {
        return c <= m_lastCol && (c < m_firstRepeatCol || c > m_doneRepeatCol);
    }
    void markUsed(int32_t c) {
        auto& row = m_result.used[static_cast<size_t>(m_row)];
        if (c >= 0 && c < static_cast<int32_t>(row.size())) row[static_cast<size_t>(c)] = 1;
    }
    bool groupIsBlank(int32_t from, int32_t to) const {
        for (int32_t c = from; c <= to; ++c)
            if (!m_setup.cell(c, m_row).trimmed().isEmpty()) return false;
        return true;
    }
    bool rowIsBlank() const {
        for (int32_t c = 0; c < m_cols; ++c)
            if (!m_setup.cell(c, m_row).trimmed().isEmpty()) return false;
        return true;
    }
    void clearUsed() {
        std::fill(m_result.used[static_cast<size_t>(m_row)].begin(),
                  m_result.used[static_cast<size_t>(m_row)].end(), 0);
    }
    // A message box of the run: the wait panel (and its Cancel) steps aside meanwhile.
    template <class F> auto withPanelHidden(F&& show) {
        if (m_hooks.hidePanel) m_hooks.hidePanel(true);
        auto answer = show();
        if (m_hooks.hidePanel) m_hooks.hidePanel(false);
        return answer;
    }
    // Fails the row with the text; false. An import run stops and shows it (unless quiet); a
    // check run goes on and names every faulty row at the end.
    bool failRow(const QString& text) {
        m_result.failures.push_back({m_row, text});
        // A failed row shows no cell as taken.
        clearUsed();
        if (m_hooks.showRow) m_hooks.showRow(m_row);
        if (m_checkOnly) return false;
        // The import stops here; its end names the row and what was booked before it.
        m_stopRun = true;
        return false;
    }
    // A row that names no record: nothing is made of it, the run goes on.
    bool leaveRow(const QString& text) {
        m_result.leftRows.push_back({m_row, text});
        clearUsed();
        m_rowLeft = true;
        return true;
    }
    // An error of a row's cabinet or handover values. A check shows it with its row and asks:
    // OK goes on with the next row, Cancel ends the check; either way the row stays faulty. An
    // import stops at it. The check holds the access lock while its rows run, so the question
    // is asked once the lock is given back (askHeldBackQuestions), with what the run had found
    // up to that row, so that a Cancel ends the check there.
    bool askOrFail(const QString& text) {
        if (!m_checkOnly || m_quiet) return failRow(text);
        m_result.failures.push_back({m_row, text});
        clearUsed();
        m_questions.push_back({m_row, text, m_result.failures.size(), m_result.leftRows.size(),
                               m_result.refusedRows.size(), static_cast<size_t>(m_result.newKeys.size()),
                               m_result.unbookedRows.size(), m_result.rowsWritten,
                               m_result.rowsWithoutPerson, m_result.rowsWithoutDate,
                               m_result.deferredError.size(),
                               m_setup.contentClass != rcUser || anyHolderOfRight(m_db, UserCanEditUsers)});
        return false;
    }
    // A handover row that books nothing: the run goes past it, the end names it with the reason.
    bool leaveUnbooked(THandoverSkip why) {
        m_result.unbookedRows.push_back({m_row, why == THandoverSkip::NoDate     ? GetText(92)
                                                : why == THandoverSkip::NoPerson ? GetText(93)
                                                                                 : GetText(94)});
        clearUsed();
        m_rowLeft = true;
        return true;
    }
    THandoverRowContext handoverContext(bool recordsMade) {
        THandoverRowContext hc;
        hc.checkOnly = m_checkOnly;
        hc.fictitiousDate = m_setup.options.fictitiousDate;
        hc.returnDateMapped = m_returnDateMapped;
        hc.madeItems = &m_madeItems;
        hc.recordsMade = recordsMade;
        hc.pendingHoldings = m_checkOnly ? &m_pendingHoldings : nullptr;
        return hc;
    }
    // A row the run refuses and goes past: nothing of it is written, the end names it.
    bool refuseRow(const QString& text) {
        m_result.refusedRows.push_back({m_row, text});
        clearUsed();
        m_rowLeft = true;
        return true;
    }
    // Whether the user holds the right to edit users for all, as his record has it now.
    bool holdsUsersRight(int64_t user) const {
        const QByteArray stored = m_db.getItemField(user, "rg");
        return !stored.isEmpty() && setUserAuthsArray(user, stored)[UserCanEditUsers] == UaYesAll;
    }

    bool processRow();
    bool collectColumn(int32_t c, const TField& f);
    // The refusal of a record of a class the user may not write that the row would need made:
    // the class, what names it and the right; '' when he may write the class.
    QString refusedCreation(int cls, const QString& name) const {
        if (m_writable[static_cast<size_t>(cls)]) return {};
        return ImportUnit::GetText(78).arg(classWordSingular(cls), name, importRightCaption(cls));
    }
    // The first change the row's cells would make to a record of a class the user may not
    // write; '' when they make none.
    QString refusedChange();
    // The first movement of the row's handover values the user may not book (by the item's and
    // the row's cabinet); '' when he may book them all.
    QString refusedBooking();
    void keyCabinetStep(QString& error);

    const TImportSetup& m_setup;
    const bool m_checkOnly;
    const bool m_quiet;
    const TImportRunHooks& m_hooks;
    TImportRunResult& m_result;
    TMiniDB& m_db;
    TImportMatcher m_matcher;
    // The classes whose records the run may make and change (by the user's rights).
    std::array<bool, 256> m_writable{};
    std::vector<int32_t> m_entries;
    int32_t m_cols = 0; // the table's columns
    // Key-system names looked up in this run (the list is built once per name, not per row).
    QHash<QString, int64_t> m_keySystems;
    int64_t keySystem(const QString& name) {
        const auto it = m_keySystems.constFind(name);
        if (it != m_keySystems.constEnd()) return *it;
        const int64_t ks = keySystemOfName(name);
        if (ks != 0) m_keySystems.insert(name, ks);
        return ks;
    }
    // The active records of a class by their name (trimmed, upper case), the first of each
    // name; built once per run.
    struct TNamed {
        bool read = false;
        QHash<QString, int64_t> ids;
    };
    int64_t named(TNamed& table, int cls, const QString& name) {
        if (!table.read) {
            TItemList all;
            m_db.fillActiveItemsOfClass(cls, all);
            for (const int64_t id : all) {
                const QString n = m_db.getItemFieldW(id, "n").trimmed().toUpper();
                if (!table.ids.contains(n)) table.ids.insert(n, id);
            }
            table.read = true;
        }
        return table.ids.value(name.trimmed().toUpper(), 0);
    }
    TNamed m_buildings;
    int64_t building(const QString& name) { return named(m_buildings, rcBuilding, name); }
    // The keys and cylinders of a key system by their locking ("k603"), built once per run.
    struct TLockings {
        QHash<QString, std::vector<int64_t>> keys, cyls;
    };
    std::map<int64_t, TLockings> m_lockings;
    const TLockings& lockings(int64_t ks) {
        auto [it, made] = m_lockings.try_emplace(ks);
        if (made) {
            for (const int64_t k : activeItemsOfClassInKeySystem(rcKey, ks))
                it->second.keys[m_db.getItemFieldW(k, "k603")].push_back(k);
            for (const int64_t z : activeItemsOfClassInKeySystem(rcCylinder, ks))
                it->second.cyls[m_db.getItemFieldW(z, "k603")].push_back(z);
        }
        return it->second;
    }
    TNamed m_users;
    int64_t user(const QString& name) { return named(m_users, rcUser, name); }
    // The building the row names that is made when the row goes ahead.
    QString m_pendingBuilding;
    // The key system the row names that is made when the row goes ahead.
    QString m_pendingKeySystem;
    // The records of the row the user's rights refuse to make.
    QStringList m_rowRefusals;
    // Makes the building and key system the row names once its checks have passed (an import
    // run only); false when no slot is left for the key system.
    bool makePendingRecords();
    bool m_returnDateMapped = false;
    bool m_cancelled = false;
    // A failure that ends the run (an import run's row, a check's Cancel).
    bool m_stopRun = false;
    std::vector<TRowQuestion> m_questions;
    bool m_anyRowFailed = false;
    bool m_rowLeft = false;
    // Unknown key systems a check met, each named once with its first row.
    QSet<QString> m_unknownSystems;
    bool m_rowUnknownSystem = false;

    int32_t m_row = 0;
    int32_t m_firstRepeatCol = 0, m_doneRepeatCol = -1, m_lastCol = -1;
    std::array<QHash<QString, QString>, 256> m_values;
    TSeekItemsArray m_recs;
    std::vector<int64_t> m_importedUsers;
    QSet<int64_t> m_importedUserSet;
    std::vector<TImportRowFailure> m_strippedRows;
    // Keys and bunches this import made, and the keys a check found it would make.
    QSet<int64_t> m_madeItems;
    QSet<QString> m_newKeys;
    // A check: what earlier rows handed to records the import would make.
    QHash<QString, int32_t> m_pendingHoldings;
    // The row (one handover of it) wrote records: thrown away, the matcher forgets them too.
    bool m_rowWrites = false;
    // The key-system slots the row named (saved at once): thrown away, they are freed again.
    std::vector<int> m_namedSlots;
    // Throws away what the row wrote since its savepoint.
    void undoRowOutside();
};

bool TImportRun::rows() {
    const int32_t cols = m_cols;
    m_result.used.assign(static_cast<size_t>(m_setup.lastRow() + 1),
                         std::vector<uint8_t>(static_cast<size_t>(cols), 0));

    // The repeat layout.
    int32_t entries = static_cast<int32_t>(m_setup.columns.size());
    int32_t marker = -1;
    for (int32_t i = 0; i < entries; ++i)
        if (m_setup.columns[static_cast<size_t>(i)].repeatMarker) {
            marker = i;
            break;
        }
    if (marker == entries - 1) {
        marker = -1;
        --entries;
    }
    int32_t fixed = entries, groupWidth = 0, repetitions = 1;
    if (marker >= 0) {
        fixed = marker;
        groupWidth = entries - marker - 1;
        repetitions = groupWidth > 0 ? (cols - fixed) / groupWidth : 0;
    }

    const int32_t first = m_setup.firstDataRow();
    const int32_t last = m_setup.lastRow();
    if (m_hooks.progress) m_hooks.progress->begin(std::max(0, last - first + 1));
    for (m_row = first; m_row <= last; ++m_row) {
        if (m_hooks.progress) {
            m_hooks.progress->setPosition(m_row - first);
            if (m_hooks.progress->cancelRequested()) {
                m_cancelled = true;
                m_result.stoppedAt = m_row;
                return false;
            }
        }
        m_firstRepeatCol = fixed;
        m_doneRepeatCol = m_firstRepeatCol - 1;
        m_lastCol = marker >= 0 ? m_doneRepeatCol + groupWidth : std::min(fixed, cols) - 1;
        bool wrote = false;
        bool failed = false;
        for (int32_t r = 0; r < repetitions; ++r) {
            // A later repetition whose cells are all empty names no further handover.
            if (r > 0 && groupIsBlank(m_doneRepeatCol + 1, m_lastCol)) break;
            const int32_t failuresBefore = static_cast<int32_t>(m_result.failures.size());
            m_rowLeft = false;
            // A door search may give a found door the row's building, in a check too.
            m_rowWrites = m_matcher.overwriteDoors;
            m_namedSlots.clear();
            // Each handover of a row is one savepoint: a row that fails or is passed over
            // leaves nothing of it.
            TUpdateBracket savepoint(m_db);
            THistoryLineQueue rowLines;
            const bool passed = processRow();
            if (passed && !m_rowLeft && savepoint.commit()) {
                rowLines.keep();
            } else {
                rowLines.drop();
                savepoint.rollback();
                undoRowOutside();
            }
            if (!passed) {
                if (m_stopRun || !m_checkOnly) {
                    m_result.stoppedAt = m_row;
                    // The handovers of the row's earlier repetitions stay booked.
                    m_result.stoppedRowPartly = wrote && !m_checkOnly;
                    return false;
                }
                // A check goes on with the next row.
                failed = true;
                m_anyRowFailed = true;
                break;
            }
            wrote = wrote || (static_cast<int32_t>(m_result.failures.size()) == failuresBefore && !m_rowLeft);
            m_doneRepeatCol += groupWidth;
            m_lastCol += groupWidth;
        }
        if (marker >= 0 && !failed && !m_rowLeft)
            for (int32_t c = 0; c < cols; ++c) markUsed(c);
        if (wrote && !failed && !rowIsBlank()) ++m_result.rowsWritten;
    }
    return !m_anyRowFailed;
}

void TImportRun::undoRowOutside() {
    if (!m_namedSlots.empty()) {
        auto& names = shellGlobals().keySystemNames;
        for (const int slot : m_namedSlots) {
            names[static_cast<size_t>(slot)].clear();
            for (auto it = m_keySystems.begin(); it != m_keySystems.end();)
                it = it.value() == slot ? m_keySystems.erase(it) : std::next(it);
        }
        (void)saveKeySystemNames();
        m_namedSlots.clear();
    }
    if (m_rowWrites) {
        // Records the row made or changed are gone again: every index built since is forgotten.
        m_matcher.invalidate();
        m_buildings = {};
        m_lockings.clear();
        m_rowWrites = false;
    }
}

bool TImportRun::collectColumn(int32_t c, const TField& f) {
    const int ref = refOf(f);
    TSeekItemRec& rec = m_recs[static_cast<size_t>(ref ? ref : f.cls)];
    const QString value = m_setup.cell(c, m_row).trimmed();
    if (f.dbField == "(DbID)") {
        rec.dbId = value.toInt();
        markUsed(c);
        return true;
    }
    if (f.dbField == "extID") {
        rec.setExtId(value);
        markUsed(c);
        return true;
    }
    if (f.dbField == "(ks)") {
        markUsed(c);
        int64_t ks = keySystem(value);
        m_pendingKeySystem.clear();
        if (ks == 0 && !value.isEmpty()) {
            if (const QString refused = refusedCreation(rcKeySystem, value); !refused.isEmpty()) {
                m_rowRefusals << refused;
            } else if (m_matcher.canCreateClass[rcKeySystem]) {
                // Named once every check of the row has passed; until then the row's records
                // are sought in a key system that holds none.
                m_pendingKeySystem = value;
                ks = kPendingRecord;
            }
        }
        for (TSeekItemRec& r : m_recs) r.keySystem = ks;
        if (ks == 0 && !value.isEmpty() && m_rowRefusals.isEmpty()) {
            if (!m_checkOnly) return failRow(GetTextFmt(19, value));
            // Named once, with the first row that names it; its rows are not taken.
            m_rowUnknownSystem = true;
            if (!m_unknownSystems.contains(value)) {
                m_unknownSystems.insert(value);
                if (!m_result.deferredError.isEmpty()) m_result.deferredError += QStringLiteral("\r\r");
                m_result.deferredError +=
                    GetTextFmt(22, QString::number(m_row)) + u'\r' + GetTextFmt(19, value);
            }
        }
        return true;
    }
    if (ref == rcBuilding) {
        markUsed(c);
        int64_t b = 0;
        m_pendingBuilding.clear();
        if (!value.isEmpty()) {
            b = building(value);
            if (b == 0)
                if (const QString refused = refusedCreation(rcBuilding, value); !refused.isEmpty())
                    m_rowRefusals << refused;
            // A new building is made once every check of the row has passed.
            if (b == 0 && m_matcher.canCreateClass[rcBuilding]) {
                m_pendingBuilding = value;
                b = kPendingRecord;
            }
        }
        for (TSeekItemRec& r : m_recs) r.building = b;
        if (b == 0 && !m_matcher.canCreateClass[rcBuilding] && m_rowRefusals.isEmpty())
            return failRow(GetTextFmt(20, value));
        return true;
    }
    if (ref != 0 && f.check.toLower().startsWith("name:")) {
        const QByteArray what = f.check.mid(5).trimmed();
        if (what == "n") rec.setName(value);
        if (what == "(n12)") {
            QString n, n2;
            splitNameExtra(value, n, n2);
            rec.setName(n);
            rec.setName2(n2);
        }
    }
    if (f.isVirtual) {
        m_values[static_cast<size_t>(ref ? ref : f.cls)].insert(QString::fromUtf8(f.dbField), value);
        markUsed(c);
        return true;
    }
    if (f.dbField == "n") {
        rec.setName(value);
        markUsed(c);
    } else if (f.dbField == "n2") {
        rec.setName2(value);
        markUsed(c);
    } else if (f.dbField == "(n12)") {
        QString n, n2;
        splitNameExtra(value, n, n2);
        rec.setName(n);
        rec.setName2(n2);
        markUsed(c);
    }
    return true;
}

bool TImportRun::processRow() {
    if (rowIsBlank()) return true;
    if (m_row % 4 == 0 && m_hooks.showRow) m_hooks.showRow(m_row);
    for (auto& v : m_values) v.clear();
    resetSeekItems(m_recs, m_setup.keySystem, m_setup.building);
    m_pendingBuilding.clear();
    m_pendingKeySystem.clear();
    m_rowRefusals.clear();
    m_rowUnknownSystem = false;

    const int32_t cols = m_cols;
    for (int32_t c = 0; c < cols && c <= m_lastCol; ++c) {
        if (!inRepetition(c)) continue;
        m_result.used[static_cast<size_t>(m_row)][static_cast<size_t>(c)] = 0;
        const TField* f = fieldOfColumn(c);
        if (!f) continue;
        if (!collectColumn(c, *f)) return false;
    }
    const int content = m_setup.contentClass;
    // Records that must exist: those the user may not make are all named (with those the columns
    // named), before a record that an unticked option keeps from being made.
    const auto missingRecords = [this, content] {
        QString notCreatable;
        for (int cls = 1; cls < 256; ++cls) {
            TSeekItemRec& rec = m_recs[static_cast<size_t>(cls)];
            if (cls == content || !seekRecHasKey(rec) || m_matcher.canCreateClass[static_cast<size_t>(cls)])
                continue;
            if (m_matcher.seekItem(rec) != 0) continue;
            const QString named = !rec.name.isEmpty()    ? rec.name
                                  : !rec.extId.isEmpty() ? rec.extId
                                                         : QString::number(rec.dbId);
            if (const QString refused = refusedCreation(cls, named); !refused.isEmpty())
                m_rowRefusals << refused;
            else if (notCreatable.isEmpty())
                notCreatable = GetTextFmt(23, classWordSingular(cls));
        }
        return notCreatable;
    };
    // Person name from first and last name.
    const auto& persons = m_values[rcPerson];
    if (persons.contains(QStringLiteral("persname1")) || persons.contains(QStringLiteral("persname2"))) {
        const QString first = persons.value(QStringLiteral("persname1"));
        const QString lastName = persons.value(QStringLiteral("persname2"));
        m_recs[rcPerson].setName(first.isEmpty() ? lastName : lastName + QStringLiteral(", ") + first);
    }
    if (!m_rowRefusals.isEmpty()) {
        (void)missingRecords();
        return failRow(m_rowRefusals.join(u'\r'));
    }
    // A row of a record table that names no record (no name, ID or external ID) has nothing to
    // import: it fails before anything of it is written.
    const int target = content == kContentRenaming ? m_setup.recordType : content;
    if (content != rcHandover && content != kContentLockingFunctions && target > 0 && target < 256 &&
        !seekRecHasKey(m_recs[static_cast<size_t>(target)]))
        return leaveRow(GetTextFmt(46, classWordSingular(target)));
    // Without a key system (window and table) a handover's key is found among all key systems
    // when its name is unique there; a key that is not found is made only when keys may be.
    if (content == rcHandover && seekRecHasKey(m_recs[rcKey])) {
        TSeekItemRec& key = m_recs[rcKey];
        if (m_matcher.seekItem(key) == 0 && key.keySystem == 0 && key.dbId >= 0) {
            bool ambiguous = false;
            const int64_t found = m_matcher.seekInAnyKeySystem(key, ambiguous);
            if (ambiguous) return failRow(GetTextFmt(47, key.name.isEmpty() ? key.extId : key.name));
            key.foundId = found;
        }
        if (key.foundId == 0 && !m_matcher.canCreateClass[rcKey])
            return failRow(GetTextFmt(23, classWordSingular(rcKey)));
    }
    // Users: the template, when the row names one.
    int64_t templateUser = 0;
    const QString templateName =
        content == rcUser ? m_values[rcUser].value(QStringLiteral("template")).trimmed() : QString();
    if (!templateName.isEmpty()) templateUser = user(templateName);

    const QString notCreatable = missingRecords();
    if (!m_rowRefusals.isEmpty()) return failRow(m_rowRefusals.join(u'\r'));
    if (!notCreatable.isEmpty()) return failRow(notCreatable);
    // Both runs refuse what would make or change a record the user may not write, before the
    // row makes a record or writes a cell (the records of those classes were sought above).
    if (content == kContentRenaming && m_setup.recordType > 0) {
        const QString newSystem =
            m_values[static_cast<size_t>(m_setup.recordType)].value(QStringLiteral("newSystem"));
        if (!newSystem.isEmpty() && keySystem(newSystem) == 0)
            if (const QString refused = refusedCreation(rcKeySystem, newSystem); !refused.isEmpty())
                return failRow(refused);
    }
    if (const QString refused = refusedChange(); !refused.isEmpty()) return failRow(refused);
    if (const QString refused = refusedBooking(); !refused.isEmpty()) return failRow(refused);
    // Users are made and brought back on the users card only; a row whose user or template
    // does not exist changes nothing.
    if (content == rcUser) {
        TSeekItemRec& rec = m_recs[rcUser];
        if (seekRecHasKey(rec)) (void)m_matcher.seekItem(rec);
        if (rec.foundId == 0 || !m_db.isItemActive(rec.foundId))
            return refuseRow(GetTextFmt(68, !rec.name.isEmpty() ? rec.name
                                            : rec.dbId > 0      ? QString::number(rec.dbId)
                                                                : rec.extId));
        if (!templateName.isEmpty() && templateUser == 0) return refuseRow(GetTextFmt(69, templateName));
    }
    // The row's handover values, judged before the row writes anything: a faulty one fails it,
    // one that books nothing leaves it, in both runs alike.
    if (!m_values[rcHandover].isEmpty()) {
        const THandoverRowPlan plan = planHandoverRow(m_values[rcHandover], m_recs, handoverContext(false));
        if (m_checkOnly && plan.noPerson) ++m_result.rowsWithoutPerson;
        if (!plan.error.isEmpty()) return askOrFail(plan.error);
        if (plan.skip != THandoverSkip::None) {
            if (m_checkOnly && plan.skip == THandoverSkip::NoDate) ++m_result.rowsWithoutDate;
            return leaveUnbooked(plan.skip);
        }
    }
    m_rowWrites = m_rowWrites || !m_checkOnly;
    if (!makePendingRecords()) return failRow(GetTextFmt(19, m_pendingKeySystem));

    // Find or create.
    for (int cls = 1; cls < 256; ++cls) {
        TSeekItemRec& rec = m_recs[static_cast<size_t>(cls)];
        if (!seekRecHasKey(rec)) continue;
        if (m_matcher.seekItem(rec) != 0 || !m_matcher.canCreateClass[static_cast<size_t>(cls)]) continue;
        if (!m_checkOnly) {
            if (m_matcher.createItemFromSeekRec(rec) != 0 && content == rcHandover)
                m_madeItems.insert(rec.foundId);
        } else if (content == rcHandover && cls == rcKey && !rec.name.isEmpty()) {
            // A key the import would make, named once with the first row that needs it.
            if (!m_newKeys.contains(rec.name.toUpper())) {
                m_newKeys.insert(rec.name.toUpper());
                m_result.newKeys << rec.name;
            }
        }
    }


    if (!m_checkOnly) {
        // Renaming.
        if (m_setup.recordType > 0 && content == kContentRenaming) {
            TSeekItemRec& rec = m_recs[static_cast<size_t>(m_setup.recordType)];
            const auto& v = m_values[static_cast<size_t>(m_setup.recordType)];
            const QString newName = v.value(QStringLiteral("newName"));
            if (!newName.isEmpty()) {
                rec.setName(newName);
                rec.name2.clear();
            }
            const QString newSystem = v.value(QStringLiteral("newSystem"));
            if (!newSystem.isEmpty()) {
                int64_t ks = keySystem(newSystem);
                if (ks == 0) {
                    ks = nameNewKeySystem(newSystem);
                    if (ks != 0) m_namedSlots.push_back(static_cast<int>(ks));
                }
                if (ks != 0 && ks != rec.keySystem) {
                    rec.keySystem = ks;
                    if (rec.foundId) m_matcher.setKeySystem(rec.foundId, ks);
                }
            }
        }
        // Locking functions.
        if (content == kContentLockingFunctions) {
            const QString keyLocking = m_values[kContentLockingFunctions].value(QStringLiteral("KeyLocking"));
            const QString cylLocking = m_values[kContentLockingFunctions].value(QStringLiteral("CylLocking"));
            if (!keyLocking.isEmpty() && !cylLocking.isEmpty()) {
                const TLockings& l = lockings(m_recs[0].keySystem);
                const auto keys = l.keys.constFind(keyLocking);
                const auto cyls = l.cyls.constFind(cylLocking);
                if (keys != l.keys.constEnd() && cyls != l.cyls.constEnd())
                    for (const int64_t k : *keys)
                        for (const int64_t z : *cyls)
                            if (!m_db.isLinkedTo(k, rcCylinder, z)) m_db.linkItems(k, z, rcKey, rcCylinder);
            }
        }
        // Cell values.
        int32_t lastApplied = -1, lastWithField = -1;
        for (int32_t c = 0; c < cols && c <= m_lastCol; ++c) {
            if (!inRepetition(c)) continue;
            const TField* f = fieldOfColumn(c);
            if (!f) continue;
            lastWithField = c;
            if (m_result.used[static_cast<size_t>(m_row)][static_cast<size_t>(c)] || f->readOnly ||
                f->isVirtual)
                continue;
            const int ref = refOf(*f);
            TSeekItemRec& rec = m_recs[static_cast<size_t>(ref ? ref : f->cls)];
            (void)m_matcher.applyImportedValue(rec.foundId, *f, m_setup.cell(c, m_row).trimmed(), &m_recs);
            lastApplied = c;
        }
        // The identified record.
        const int32_t idCol = lastApplied >= 0 ? lastApplied : lastWithField;
        if (const TField* f = fieldOfColumn(idCol)) {
            const int ref = refOf(*f);
            TSeekItemRec& rec = m_recs[static_cast<size_t>(ref ? ref : f->cls)];
            if (rec.foundId != 0 && (rec.dbId > 0 || !rec.extId.isEmpty() || content == kContentRenaming)) {
                if (!m_db.isItemActive(rec.foundId)) m_matcher.deleteField(rec.foundId, "v");
                if (!rec.name.isEmpty()) m_matcher.setField(rec.foundId, "n", rec.name.toUtf8());
                if (!rec.name2.isEmpty()) m_matcher.setField(rec.foundId, "n2", rec.name2.toUtf8());
            }
        }
        // Persons.
        const int64_t person = m_recs[rcPerson].foundId;
        if (content == rcPerson && person != 0) {
            if (m_setup.building == 0 && m_recs[rcPerson].building != 0)
                m_matcher.setOnlyLink(person, m_recs[rcPerson].building, rcBuilding);
            if (m_setup.options.removeUnlisted) m_matcher.setField(person, "fromImport", "1");
        }
        // Buildings.
        const int64_t house = m_recs[rcBuilding].foundId;
        if (content == rcBuilding && house != 0 && m_setup.keySystem == 0 &&
            m_recs[rcBuilding].keySystem != 0)
            m_matcher.setKeySystem(house, m_recs[rcBuilding].keySystem);
        // Doors: a door without a cylinder record takes the row's key system; a door with one
        // has it from its cylinder.
        const int64_t door = m_recs[rcDoor].foundId;
        const int64_t doorSystem = m_recs[rcDoor].keySystem;
        if (content == rcDoor && door != 0 && doorSystem > 0 && !m_db.hasLinksOfClass(door, rcCylinder) &&
            m_db.getItemKeySystem(door) != doorSystem)
            m_matcher.setKeySystem(door, doorSystem);
    }

    // Users: the template's rights, in a check run as well (thrown away with the rest of it),
    // so that the check refuses what the import would.
    if (const int64_t newUser = m_recs[rcUser].foundId; content == rcUser && newUser != 0) {
        if (templateUser != 0 && templateUser != newUser) {
            const bool held = holdsUsersRight(newUser);
            for (const char* key : {"rg", "cnvks", "cnvb"})
                m_matcher.setField(newUser, key, m_db.getItemField(templateUser, key));
            if (held && !holdsUsersRight(newUser))
                m_strippedRows.push_back({m_row, m_db.getItemFieldW(newUser, "n")});
        }
        if (!m_importedUserSet.contains(newUser)) {
            m_importedUserSet.insert(newUser);
            m_importedUsers.push_back(newUser);
        }
    }
    // Keys: the cabinet values.
    if (content == rcKey) {
        QString error;
        keyCabinetStep(error);
        if (!error.isEmpty()) return askOrFail(error);
    }
    // Handover values: booked as the transfer page books them (a check books those of records
    // that exist and throws them away with the rest of it).
    if (!m_values[rcHandover].isEmpty()) {
        THandoverSkip skip = THandoverSkip::None;
        THandoverRowContext hc = handoverContext(!m_checkOnly);
        hc.skip = &skip;
        const QString error = importHandoverRow(m_values[rcHandover], m_recs, hc);
        if (!error.isEmpty()) return askOrFail(error);
        if (skip != THandoverSkip::None) return leaveUnbooked(skip);
    }
    // Mark used; a row of an unknown key system is not taken.
    if (m_rowUnknownSystem) {
        clearUsed();
        return true;
    }
    for (int32_t c = 0; c < cols && c <= m_lastCol; ++c)
        if (inRepetition(c)) markUsed(c);
    return true;
}

QString TImportRun::refusedBooking() {
    const auto& values = m_values[rcHandover];
    if (values.isEmpty()) return {};
    THandoverRowContext hc;
    hc.fictitiousDate = m_setup.options.fictitiousDate;
    hc.returnDateMapped = m_returnDateMapped;
    const std::vector<TransferModeType> modes = readHandoverValues(values, hc).modes();
    if (modes.empty()) return {};
    TSeekItemRec& keyRec = m_recs[rcKey];
    TSeekItemRec& bunchRec = m_recs[rcKeyBunch];
    if (seekRecHasKey(keyRec)) (void)m_matcher.seekItem(keyRec);
    if (seekRecHasKey(bunchRec)) (void)m_matcher.seekItem(bunchRec);
    // A bunch handed to a person is booked as the bunch; a defect always as the key.
    const bool bunchBooked = !seekRecHasKey(keyRec) && seekRecHasKey(bunchRec);
    if (!seekRecHasKey(keyRec) && !bunchBooked) return {};
    const int64_t cabinet = m_recs[rcKeyCabinet].foundId;
    const TUserAuth& auth = userAuth();
    for (const TransferModeType mode : modes) {
        const TSeekItemRec& rec = bunchBooked && mode != tmDamaged ? bunchRec : keyRec;
        const TUserAuthIndex right = authIndexOfTransferMode(mode);
        // An item the import makes lies in no cabinet: a right limited to the user's cabinets
        // does not reach it.
        bool allowed = rec.foundId != 0 ? auth.grants(right, rec.foundId)
                                        : auth.grants(right) && auth.Rights[right] == UaYesAll;
        if (allowed && cabinet != 0) allowed = auth.allowedForCabinet(right, cabinet);
        if (allowed) continue;
        const QString name = rec.foundId != 0 ? QString::fromUtf8(m_db.getCachedName(rec.foundId)) : rec.name;
        return GetText(81).arg(classWordSingular(rec.cls), name, rightCaption(right));
    }
    return {};
}

bool TImportRun::makePendingRecords() {
    if (m_checkOnly) return true;
    if (!m_pendingBuilding.isEmpty()) {
        const int64_t b = m_db.newNamedItem(rcBuilding, m_pendingBuilding.toUtf8(), QByteArray());
        if (b > 0) m_buildings.ids.insert(m_pendingBuilding.trimmed().toUpper(), b);
        for (TSeekItemRec& r : m_recs)
            if (r.building == kPendingRecord) r.building = b;
        m_pendingBuilding.clear();
    }
    if (!m_pendingKeySystem.isEmpty()) {
        const int64_t ks = nameNewKeySystem(m_pendingKeySystem);
        if (ks == 0) return false;
        m_namedSlots.push_back(static_cast<int>(ks));
        m_keySystems.insert(m_pendingKeySystem, ks);
        for (TSeekItemRec& r : m_recs)
            if (r.keySystem == kPendingRecord) r.keySystem = ks;
        m_pendingKeySystem.clear();
    }
    return true;
}

QString TImportRun::refusedChange() {
    const auto wouldChange = [this](int64_t item, const TField& f, const QString& value) {
        // Computed fields write by rules of their own: any value may change the record.
        if (f.dbField.startsWith('(')) return true;
        if (f.check.toLower() == "date") {
            const PackedDate d = ParseDateText(value, false, false);
            return d == 0 || m_db.getItemFieldW(item, f.dbField) != FormatPackedDate(d);
        }
        return m_db.getItemFieldW(item, f.dbField) != value;
    };
    const auto recordName = [this](const TSeekItemRec& rec) {
        const QString stored = m_db.getItemFieldW(rec.foundId, "n");
        return stored.isEmpty() ? rec.name : stored;
    };
    const auto caption = [](const TField& f) { return TranslateText(f.name, kLangGerman).Text; };
    // The cells the import run writes into found records, as it goes through them.
    int32_t lastApplied = -1, lastWithField = -1;
    for (int32_t c = 0; c < m_cols && c <= m_lastCol; ++c) {
        if (!inRepetition(c)) continue;
        const TField* f = fieldOfColumn(c);
        if (!f) continue;
        lastWithField = c;
        if (m_result.used[static_cast<size_t>(m_row)][static_cast<size_t>(c)] || f->readOnly || f->isVirtual)
            continue;
        lastApplied = c;
        const int ref = refOf(*f);
        const int cls = ref ? ref : f->cls;
        const TSeekItemRec& rec = m_recs[static_cast<size_t>(cls)];
        if (m_writable[static_cast<size_t>(cls)] || rec.foundId == 0) continue;
        const QString value = m_setup.cell(c, m_row).trimmed();
        if (value.isEmpty() || !wouldChange(rec.foundId, *f, value)) continue;
        return GetText(79).arg(classWordSingular(cls), recordName(rec), caption(*f), importRightCaption(cls));
    }
    // The record the row identifies by ID or external ID takes the row's name and is brought
    // back when deleted.
    const int32_t idCol = lastApplied >= 0 ? lastApplied : lastWithField;
    const TField* f = fieldOfColumn(idCol);
    if (!f) return {};
    const int ref = refOf(*f);
    const int cls = ref ? ref : f->cls;
    const TSeekItemRec& rec = m_recs[static_cast<size_t>(cls)];
    if (m_writable[static_cast<size_t>(cls)] || rec.foundId == 0 || (rec.dbId <= 0 && rec.extId.isEmpty()))
        return {};
    const bool renamed = (!rec.name.isEmpty() && m_db.getItemFieldW(rec.foundId, "n") != rec.name) ||
                         (!rec.name2.isEmpty() && m_db.getItemFieldW(rec.foundId, "n2") != rec.name2);
    if (m_db.isItemActive(rec.foundId) && !renamed) return {};
    const TField* nameField = fieldDefinitions().findByClassAndDbField(cls, "n");
    return GetText(79).arg(classWordSingular(cls), recordName(rec), nameField ? caption(*nameField) : QStringLiteral("n"),
                           importRightCaption(cls));
}

void TImportRun::keyCabinetStep(QString& error) {
    const int64_t key = m_recs[rcKey].foundId;
    const auto& v = m_values[rcKey];
    const int64_t cabinet = m_recs[rcKeyCabinet].foundId;
    // A cabinet column alone puts the key into the cabinet as well.
    if (v.isEmpty() && cabinet == 0) return;
    if (key == 0 && !(m_checkOnly && seekRecHasKey(m_recs[rcKey]))) return;
    const bool hasHook = v.contains(QStringLiteral("Hook")) && !v.value(QStringLiteral("Hook")).isEmpty();
    const bool hasQty = v.contains(QStringLiteral("CabQty")) && !v.value(QStringLiteral("CabQty")).isEmpty();
    const bool hasMax = v.contains(QStringLiteral("CabMax")) && !v.value(QStringLiteral("CabMax")).isEmpty();
    const bool cabinetNamed = seekRecHasKey(m_recs[rcKeyCabinet]);
    if ((hasHook || hasQty || hasMax) && cabinet == 0 && !(m_checkOnly && cabinetNamed)) {
        error = GetText(30);
        return;
    }
    if (m_checkOnly || key == 0) return;
    const QString hook = v.value(QStringLiteral("Hook"));
    if (cabinet != 0) {
        if (!m_db.isLinkedTo(key, rcKeyCabinet, cabinet)) m_db.linkItems(key, cabinet, rcKey, rcKeyCabinet);
        auto both = [&](QByteArrayView name, const QByteArray& value) {
            m_db.setLinkSetting(key, cabinet, name, value);
            m_db.setLinkSetting(cabinet, key, name, value);
        };
        if (hasHook) both("po", hook.toUtf8());
        bool ok = false;
        const int qty = v.value(QStringLiteral("CabQty")).toInt(&ok);
        if (hasQty && ok && qty >= 0) both("ct", QByteArray::number(qty));
        const QString max = v.value(QStringLiteral("CabMax")).trimmed();
        const int maxN = max.toInt(&ok);
        if (hasMax && ok && maxN >= 0) both("tl", QByteArray::number(maxN));
        if (max == QStringLiteral("*")) both("tl", QByteArray());
    }
    const QString emboss = v.value(QStringLiteral("keyemboss")).trimmed();
    if (!emboss.isEmpty()) {
        const int64_t copy = ensureCopyItem(key, emboss);
        if (copy != 0 && cabinet != 0 && getCopyCabinetAndHook(copy).cabinet == 0)
            (void)setCopyCabinetAndHook(copy, cabinet, hook);
    }
}

void TImportRun::clearImportMarks() {
    TItemList all;
    m_db.fillItemsOfClass(rcPerson, all);
    for (const int64_t p : all)
        if (m_db.hasItemField(p, "fromImport")) m_db.deleteItemField(p, "fromImport");
}

void TImportRun::removeUnlistedPersons() {
    TItemList all;
    m_db.fillItemsOfClass(rcPerson, all);
    std::vector<int64_t> listed;
    for (const int64_t p : all)
        if (m_db.hasItemField(p, "fromImport")) {
            m_db.deleteItemField(p, "fromImport");
            listed.push_back(p);
        }
    if (listed.empty()) {
        writeErrorLog(QStringLiteral("Import file contains no data"), QString());
        return;
    }
    std::sort(listed.begin(), listed.end());
    for (const int64_t p : all) {
        if (std::binary_search(listed.begin(), listed.end(), p) || !m_db.isItemActive(p)) continue;
        if (m_db.hasLinksOfClass(p, rcKey)) continue;
        const QByteArray name = m_db.getItemName(p);
        if (m_db.deleteItem(p)) logHistoryDel(rcPerson, p, name);
    }
    m_matcher.invalidate();
}

void TImportRun::finishRenaming() {
    TItemList all;
    m_db.fillItemsOfClass(m_setup.recordType, all);
    for (const int64_t id : all) {
        const QByteArray v = m_db.getItemField(id, "newExtID");
        if (v.isEmpty()) continue;
        m_db.deleteItemField(id, "newExtID");
        m_db.setItemField(id, "extID", v);
    }
}

// The rights that guard changes of the table content (handovers are asked apart).
std::vector<TUserAuthIndex> rightsOfContent(const TImportSetup& s) {
    switch (s.contentClass) {
    case kContentRenaming:
        return {editRightOfClass(s.recordType)};
    case kContentLockingFunctions:
        // Keys are linked to their cylinders: the keys are written too.
        return {UserCanEditSystems, UserCanEditKeys};
    default:
        return {editRightOfClass(s.contentClass)};
    }
}

// Whether the user's record holds the right at all (for the run's records): a refusal of a
// right he holds comes from the database's or the program's state, which says so itself.
bool holdsRight(TUserAuthIndex right, bool perCabinet) {
    const TUserAuthorisation value = userAuth().Rights[right];
    return value == UaYesAll || (perCabinet && value == UaAssignedCabinet);
}

} // namespace

bool isImportDenied(const TImportSetup& setup, bool quiet) {
    const TUserAuth& auth = userAuth();
    if (setup.contentClass == rcHandover) {
        // Each row's movement is asked by its key and cabinet; the import opens for a user who
        // may issue or take back keys.
        if (!auth.isDeniedFor(UserCanKeyIssue, 0, true) || !auth.isDeniedFor(UserCanKeyReturn, 0, true))
            return false;
        if (holdsRight(UserCanKeyIssue, true) || holdsRight(UserCanKeyReturn, true))
            return auth.isDeniedFor(UserCanKeyIssue, 0, quiet);
        if (!quiet) MsgError(GetText(83).arg(rightCaption(UserCanKeyIssue), rightCaption(UserCanKeyReturn)));
        return true;
    }
    // Records may be written in any cabinet: the right must hold for all of them.
    for (const TUserAuthIndex right : rightsOfContent(setup)) {
        if (!auth.isDeniedForEveryRecord(right, true)) continue;
        if (auth.Rights[right] == UaYesAll) return auth.isDeniedForEveryRecord(right, quiet);
        // A right held for the user's own cabinets does not reach the records of the others.
        if (!quiet)
            MsgError(GetText(auth.Rights[right] == UaAssignedCabinet ? 88 : 82).arg(rightCaption(right)));
        return true;
    }
    return false;
}

TImportRunResult runImport(const TImportSetup& setup, bool checkOnly, bool quiet,
                           const TImportRunHooks& hooks) {
    TImportRunResult result;
    TMiniDB& db = mainDB();
    if (!db.isLoaded()) {
        // No database could be opened or created (the table itself loaded).
        if (quiet)
            writeErrorLog(QStringLiteral("No database"), db.folder());
        else if (TShellServices* s = shellServices())
            s->showCannotCreateDBMessage();
        else
            MsgError(UnitCV100::GetText(151));
        return result;
    }
    if (setup.contentClass <= 0 || setup.contentClass > 255) return result;
    if (setup.columns.empty()) {
        if (!quiet) MsgError(GetText(43));
        return result;
    }
    if (static_cast<int32_t>(setup.columns.size()) > setup.columnCount()) {
        if (!quiet)
            MsgError(GetText(44) + u'\r' +
                     GetText(63).arg(QString::number(setup.columns.size()),
                                     QString::number(setup.columnCount())));
        return result;
    }
    if (setup.contentClass == kContentRenaming && setup.recordType <= 0) {
        if (!quiet) MsgWarning(GetText(27));
        return result;
    }
    // The check refuses what the import would refuse.
    if (isImportDenied(setup, quiet)) {
        result.status = TImportStatus::Denied;
        return result;
    }

    std::optional<ScopedDateFormat> dateFormat;
    if (!setup.dateFormat.isEmpty()) {
        dateFormat.emplace();
        SetDateFormat(setup.dateFormat);
    }
    bool rowsOk = false;
    bool cancelled = false;
    // A check books the handovers it judges and throws them away: the back-dating watch of the
    // transfer page stays as it was.
    const PackedDate earliestBackdated = earliestBackdatedDate();
    const int backdating = backdatingWarning();
    // A users import that would leave the right to edit users without an active holder.
    bool takesLastUserAdmin = false;
    QStringList userAdmins;
    std::vector<TImportRowFailure> strippedRows;
    std::vector<int64_t> importedUsers;
    std::vector<TImportRun::TRowQuestion> questions;
    {
        // What the rows tell while the lock is held is shown once it is given back (the
        // scope ends after the ticket); questions still ask at once.
        platform::HeldBackMessages heldBack;
        TAccessTicket ticket = db.lockAccess();
        if (!ticket) {
            if (!quiet) tellUntoldAccessRefusal();
            result.status = TImportStatus::Blocked;
            return result;
        }
        TItemReservation all = db.reserveAll();
        if (!all) {
            const QByteArray station = all.blockingStation();
            ticket.release();
            if (!quiet) showNoExclusiveAccess(station);
            result.status = TImportStatus::Blocked;
            return result;
        }
        db.reloadDB();
        THistoryLineQueue journal;
        TUpdateBracket bracket(db);
        // The holders as the file has them now, before any row copies a template's rights.
        const bool hadUserAdmin = setup.contentClass == rcUser && anyHolderOfRight(db, UserCanEditUsers);
        if (hadUserAdmin) userAdmins = usersWithRight(UserCanEditUsers).split(u'\r', Qt::SkipEmptyParts);
        TImportRun run(setup, checkOnly, quiet, hooks, result);
        // The rows mark each person they name; only this run's marks may decide who is kept,
        // so marks an earlier run left (a program that ended midway) go first.
        const bool marksPersons = !checkOnly && setup.contentClass == rcPerson && setup.options.removeUnlisted;
        if (marksPersons) run.clearImportMarks();
        rowsOk = run.rows();
        cancelled = run.cancelled();
        questions = run.takeQuestions();
        if (marksPersons) {
            // Persons of the rows a stopped or cancelled run did not reach would be deleted:
            // such a run deletes nobody, and no mark stays behind for the next one.
            if (rowsOk)
                run.removeUnlistedPersons();
            else
                run.clearImportMarks();
        }
        if (!checkOnly && setup.contentClass == kContentRenaming) run.finishRenaming();
        db.releaseCurrentItem();
        takesLastUserAdmin = hadUserAdmin && !anyHolderOfRight(db, UserCanEditUsers);
        if (takesLastUserAdmin) strippedRows = run.strippedRows();
        if (takesLastUserAdmin || checkOnly) {
            // A check run leaves the database as it was, found doors included; an import that
            // would take the last holder's right is refused whole.
            bracket.rollback();
            journal.drop();
            restoreBackdatingWatch(earliestBackdated, backdating);
        } else if (bracket.commit()) {
            journal.keep();
        } else {
            result.status = TImportStatus::SaveFailed;
        }
        if (result.status != TImportStatus::SaveFailed && !takesLastUserAdmin && !checkOnly)
            importedUsers = run.importedUsers();
    }
    // A check's faulty rows that ask, now that the lock is given back: OK shows the next one,
    // Cancel ends the check at its row as if the run had stopped there.
    for (const TImportRun::TRowQuestion& q : questions) {
        if (hooks.showRow) hooks.showRow(q.row);
        if (hooks.hidePanel) hooks.hidePanel(true);
        const int answer = ShowTranslatedDialog(GetTextFmt(22, QString::number(q.row)) + u'\r' + q.text,
                                                DialogType::Error, mbOK | mbCancel);
        if (hooks.hidePanel) hooks.hidePanel(false);
        if (answer == platform::mrOk) continue;
        result.failures.resize(q.failures);
        result.leftRows.resize(q.leftRows);
        result.refusedRows.resize(q.refusedRows);
        result.unbookedRows.resize(q.unbookedRows);
        result.newKeys.resize(static_cast<qsizetype>(q.newKeys));
        result.rowsWritten = q.rowsWritten;
        result.rowsWithoutPerson = q.rowsWithoutPerson;
        result.rowsWithoutDate = q.rowsWithoutDate;
        result.deferredError.truncate(q.deferredErrorLength);
        result.stoppedAt = q.row;
        for (size_t r = static_cast<size_t>(q.row) + 1; r < result.used.size(); ++r)
            std::fill(result.used[r].begin(), result.used[r].end(), 0);
        std::erase_if(strippedRows, [&q](const TImportRowFailure& f) { return f.row > q.row; });
        // Only the rows up to it can have taken the last holder's right.
        takesLastUserAdmin = takesLastUserAdmin && !q.usersRightHeld;
        rowsOk = false;
        break;
    }
    // Read from the image just saved, after the lock is given back. A password hash each costs
    // a moment: the bar counts them.
    if (!importedUsers.empty()) {
        std::erase_if(importedUsers, [&db](int64_t user) { return !db.isItemActive(user); });
        result.usersUpdated = static_cast<int32_t>(importedUsers.size());
        if (hooks.progress) hooks.progress->begin(usersToHashForNoPassword(db, importedUsers));
        const std::vector<bool> empty = usersHaveNoPassword(db, importedUsers, [&hooks](int32_t done) {
            if (hooks.progress) hooks.progress->setPosition(done);
        });
        for (size_t i = 0; i < importedUsers.size(); ++i)
            if (empty[i]) result.usersWithoutPassword << db.getItemFieldW(importedUsers[i], "n");
    }
    // Every former holder lost the right: one is "the last user", several the last users.
    QString lastAdminText;
    if (takesLastUserAdmin) {
        QStringList quoted;
        for (const QString& name : userAdmins) quoted << u'"' + name + u'"';
        lastAdminText =
            userAdmins.size() == 1
                ? FrameUsersUnit::GetTextFmt(13, userAdmins.front()) + QStringLiteral("\r\r") + GetText(66)
                : GetTextFmt(75, quoted.join(QStringLiteral(", "))) + QStringLiteral("\r\r") + GetText(76);
        // The rows that took it are faulty, and none is shown as taken: nothing is imported.
        for (const TImportRowFailure& row : strippedRows)
            result.failures.push_back({row.row, GetTextFmt(77, row.text)});
        std::stable_sort(
            result.failures.begin(), result.failures.end(),
            [](const TImportRowFailure& a, const TImportRowFailure& b) { return a.row < b.row; });
        for (auto& cells : result.used) std::fill(cells.begin(), cells.end(), 0);
    }
    if (takesLastUserAdmin && !checkOnly) {
        // Nothing was written: no page to refresh, no row to report as imported.
        loadKeySystemNames();
        if (hooks.progress) hooks.progress->end();
        if (quiet)
            writeErrorLog(QString(lastAdminText).replace(u'\r', u' '), setup.fileName);
        else
            MsgError(lastAdminText);
        result.status = TImportStatus::Denied;
        result.rowsWritten = 0;
        return result;
    }
    // A check names it with its other findings, and does not pass.
    if (takesLastUserAdmin) {
        if (!result.deferredError.isEmpty()) result.deferredError += QStringLiteral("\r\r");
        result.deferredError += lastAdminText;
    }
    // Key-system names made by rows of a run whose changes were thrown away go with them.
    if (result.status == TImportStatus::SaveFailed) loadKeySystemNames();
    if (hooks.progress) hooks.progress->end();
    if (!checkOnly && result.status != TImportStatus::SaveFailed && hooks.refreshAllPages)
        hooks.refreshAllPages();
    if (!checkOnly && setup.contentClass == rcHandover) buildHistoryYearsList();

    if (result.status == TImportStatus::SaveFailed) {
        result.rowsWritten = 0;
        return result;
    }
    result.status = cancelled ? TImportStatus::Cancelled
                    : rowsOk  ? TImportStatus::Done
                              : TImportStatus::Failed;
    // A check counts the handover rows without person or date and names them: they are not
    // imported.
    const auto unbookedFor = [&result](int reason) {
        std::vector<TImportRowFailure> rows;
        for (const TImportRowFailure& f : result.unbookedRows)
            if (f.text == GetText(reason)) rows.push_back(f);
        return rows.empty() ? QString() : u'\r' + GetTextFmt(89, importRowsReport(rows, false));
    };
    if (result.rowsWithoutPerson > 0)
        MsgError(GetTextFmt(28, QString::number(result.rowsWithoutPerson)) + unbookedFor(93));
    if (result.rowsWithoutDate > 0) {
        MsgError(GetTextFmt(29, QString::number(result.rowsWithoutDate)) + unbookedFor(92) + u'\r' + GetText(90));
        if (!setup.options.fictitiousDate && result.status == TImportStatus::Done)
            result.status = TImportStatus::Failed;
    }
    if (!result.deferredError.isEmpty()) {
        MsgError(result.deferredError);
        // A check that found a fault the import would stop at has not passed.
        if (result.status == TImportStatus::Done) result.status = TImportStatus::Failed;
    }
    // The check names every faulty row; an import run showed the one it stopped at.
    if (checkOnly && !quiet && !result.failures.empty()) {
        QString report = GetText(53) + QStringLiteral("\r\r") + importRowsReport(result.failures, true);
        // A check ended by Cancel (at a row's question or between rows) names where it stopped,
        // so that the list is not taken for the whole table's.
        if (result.stoppedAt > 0) {
            const int32_t next = cancelled ? result.stoppedAt : result.stoppedAt + 1;
            if (next <= setup.lastRow())
                report += QStringLiteral("\r\r") + GetTextFmt(65, QString::number(next));
        }
        MsgError(report);
    }
    if (!result.leftRows.empty()) {
        const QString left = GetTextFmt(52, importRowsReport(result.leftRows, false));
        if (quiet)
            writeErrorLog(left, setup.fileName);
        else
            MsgWarning(left);
    }
    if (checkOnly && !quiet && !result.newKeys.empty())
        MsgWarning(GetTextFmt(62, newKeysReport(result.newKeys)));
    // A check names the rows the import would pass over; they do not stop it.
    if (checkOnly && !quiet && !result.refusedRows.empty())
        MsgWarning(GetText(70) + u'\r' + importRowsReport(result.refusedRows, true));
    // A users import says what it did, the rows it refused and the users without a password.
    if (!checkOnly && setup.contentClass == rcUser &&
        (result.status == TImportStatus::Done || result.usersUpdated > 0 || !result.refusedRows.empty())) {
        const QString report = usersImportReport(result);
        const bool warns = !result.refusedRows.empty() || !result.usersWithoutPassword.empty();
        if (quiet)
            (warns ? writeErrorLog : writeSuccessLog)(QString(report).replace(u'\r', u' '), setup.fileName);
        else if (warns)
            MsgWarning(report);
        else
            MsgInfo(report);
    } else if (!result.usersWithoutPassword.empty()) {
        const QString text = GetTextFmt(67, newKeysReport(result.usersWithoutPassword));
        if (quiet)
            writeErrorLog(QString(text).replace(u'\r', u' '), setup.fileName);
        else
            MsgWarning(text);
    }
    // An import that stopped says where and what it booked before; a cancel that booked
    // nothing has nothing to tell.
    if (!checkOnly) {
        const QString stop = importStopReport(result);
        if (!stop.isEmpty()) {
            if (quiet)
                writeErrorLog(QString(stop).replace(u'\r', u' '), setup.fileName);
            else if (result.status == TImportStatus::Cancelled)
                MsgWarning(stop);
            else
                MsgError(stop);
        }
    }
    // A finished import says how many rows it took and names those it passed over (a users
    // import said what it did).
    if (!checkOnly && result.status == TImportStatus::Done && setup.contentClass != rcUser) {
        const QString report = importDoneReport(result);
        if (quiet)
            (result.unbookedRows.empty() ? writeSuccessLog : writeErrorLog)(QString(report).replace(u'\r', u' '),
                                                                            setup.fileName);
        else if (result.unbookedRows.empty())
            MsgInfo(report);
        else
            MsgWarning(report);
    }
    return result;
}

} // namespace clavora
