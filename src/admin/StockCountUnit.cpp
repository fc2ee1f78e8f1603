/*
 * Runs a key stocktaking through a spreadsheet. exportInventoryTemplate writes one row per active
 * key with an empty column for the counted number; importInventoryCounts reads the filled sheet
 * back, checks it, asks the user and books the counts. checkInventorySheet turns rows into lines
 * of key id and count, and inventoryTotalGrowth and bookInventoryLines work on those lines rather
 * than on the sheet. The file exported last is remembered, so that the import can offer it.
 */
#include "admin/StockCountUnit.h"

#include "database/HistoryUnit.h"
#include "database/ItemListUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Lookups.h"
#include "domain/UnitCV100Stock.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "output/PrintSelectUnit.h"
#include "platform/Clock.h"
#include "platform/GlobalResets.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitCV100WinLists.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <algorithm>
#include <map>
#include <utility>

namespace clavora {

namespace {

QString gLastTemplateFile;
// When set, this takes the place of the open dialog in chooseCountedSheet and is given the path of
// the last template.
TInvFileChooser gSheetChooser;

const platform::GlobalResetRegistrar kReset("StockCountUnit", [] {
    gLastTemplateFile.clear();
    gSheetChooser = nullptr;
});

// The column positions bind export and import together: moving one makes sheets that were already
// handed out unreadable in the right sense.
constexpr int kColKeySystem = 0;
constexpr int kColName = 1;
constexpr int kColStock = 2;
constexpr int kColCounted = 3;
constexpr size_t kMaxRowErrorsShown = 20;

QString translated(const QString& german) { return TranslateText(german, kLangGerman).Text; }

// "Zeile %1." and the message.
QString rowErrorText(const TInvRowError& e) {
    return GetLngTextFmt(256, QString::number(e.RowNo)) + QStringLiteral(".\r") + e.message;
}

} // namespace

// The number must read back as exactly the same text. "0" and "12" pass; "012", "+5", "1.5", the
// empty text and "2147483648" (too large) give -1. Blanks have to be trimmed by the caller.
int32_t StockCountUnit::canonicalCount(const QString& text) {
    bool ok = false;
    const int32_t value = text.toInt(&ok);
    if (!ok || value < 0 || QString::number(value) != text) return -1;
    return value;
}

QString TInvCheck::errorText() const {
    // A sheet without errors but also without a single counted row gets a message of its own, as
    // there is nothing to book.
    if (errors.empty()) return lines.empty() ? GetLngTextCr(264) : QString();
    QStringList parts;
    for (size_t i = 0; i < errors.size() && i < kMaxRowErrorsShown; ++i) parts << rowErrorText(errors[i]);
    // A sheet of the wrong kind refuses every row: the box stays readable.
    if (errors.size() > kMaxRowErrorsShown) parts << QStringLiteral("... (%1)").arg(errors.size());
    return parts.join(u'\r');
}

// Row 0 holds the headings and the keys start at row 1, which is where checkInventorySheet begins
// to read.
TSheetTexts buildInventoryTemplate(TMiniDB& db, const QDate& today) {
    TSheetTexts sheet;
    sheet.setText(kColKeySystem, 0, UnitCV100::GetText(1));
    sheet.setText(kColName, 0, wordKey().Text);
    sheet.setText(kColStock, 0, GetLngTextFmt(259, PackedDateToText(DateToPackedDate(today))));
    sheet.setText(kColCounted, 0, GetLngTextCr(260));
    TItemList keys;
    db.fillActiveItemsOfClass(rcKey, keys);
    int32_t row = 1;
    // Keys of one key system mostly follow each other: its name is looked up once per run.
    int64_t lastSystem = -1;
    QString lastSystemName;
    for (const int64_t id : keys) {
        const int64_t system = db.getItemKeySystem(id);
        if (system != lastSystem) {
            lastSystem = system;
            lastSystemName = system == 0 ? QString() : keySystemName(system);
        }
        sheet.setText(kColKeySystem, row, lastSystemName);
        sheet.setText(kColName, row, QString::fromUtf8(db.getCachedName(id)));
        sheet.setText(kColStock, row, db.getItemFieldW(id, "cnt"));
        sheet.setText(kColCounted, row, QString());
        ++row;
    }
    return sheet;
}

namespace {

// The active keys by key system and display name as a row names them (case and inner blanks as
// names are matched), the lowest id of each, and the key systems by the names rows give: both
// looked up once per sheet rather than once per row.
class TInvKeyIndex {
public:
    explicit TInvKeyIndex(TMiniDB& db) {
        TItemList keys;
        db.fillActiveItemsOfClass(rcKey, keys);
        // try_emplace keeps the id already stored for a pair of key system and name, so a later
        // namesake does not replace it.
        for (const int64_t id : keys)
            m_keys.try_emplace({db.getItemKeySystem(id), nameMatchKey(QString::fromUtf8(db.getCachedName(id)))}, id);
    }
    // 0 stands for "not found", and for a name that is empty once brought into its matching form.
    int64_t key(int64_t system, const QString& name) const {
        const QString wanted = nameMatchKey(name);
        if (wanted.isEmpty()) return 0;
        const auto it = m_keys.find({system, wanted});
        return it == m_keys.end() ? 0 : it->second;
    }
    // Misses are remembered as well: a name that gave 0 is not searched for again on later rows.
    int64_t keySystem(const QString& name) {
        const auto it = m_systems.constFind(name);
        if (it != m_systems.constEnd()) return *it;
        return *m_systems.insert(name, findKeySystemByName(name));
    }

private:
    std::map<std::pair<int64_t, QString>, int64_t> m_keys;
    QHash<QString, int64_t> m_systems;
};

} // namespace

TInvCheck checkInventorySheet(TMiniDB& db, const TSheetTexts& sheet) {
    TInvCheck check;
    TInvKeyIndex lookups(db);
    for (int32_t index = 1; index <= sheet.lastRow(); ++index) {
        // Index 0 is the heading row and spreadsheets count from 1, so index 1 is reported as row
        // 2.
        const int32_t rowNo = index + 1;
        const QString name = sheet.text(kColName, index).trimmed();
        const QString countText = sheet.text(kColCounted, index).trimmed();
        if (name.isEmpty() && countText.isEmpty()) {
            ++check.EmptyRows;
            continue;
        }
        // A key without a counted number was not counted. That is no error: its stock stays as it
        // is, and the confirmation names how many such rows there were.
        if (countText.isEmpty()) {
            ++check.RowsWithoutCount;
            continue;
        }
        // The first faulty row ends the check with its error: nothing is booked.
        auto refuse = [&](const QString& message) {
            // Lines accepted before the faulty row remain in the returned check, which is why
            // importInventoryCounts tests ok() before using them.
            check.errors.push_back({rowNo, message});
            return check;
        };
        if (name.isEmpty()) return refuse(GetLngTextFmt(228, QString::number(rowNo)));
        const int32_t counted = StockCountUnit::canonicalCount(countText);
        if (counted < 0) return refuse(GetLngTextFmt(257, countText));
        const QString systemName = sheet.text(kColKeySystem, index).trimmed();
        // An empty key system means 0, as the template writes it for keys without one. A key that
        // belongs to a system is therefore not found by its name alone.
        int64_t system = 0;
        if (!systemName.isEmpty()) {
            system = lookups.keySystem(systemName);
            if (system == 0) return refuse(GetLngTextFmt(258, systemName));
        }
        const int64_t key = lookups.key(system, name);
        if (key == 0) return refuse(GetLngTextFmt(263, name));
        // A key named in two rows gives two lines, which are booked one after the other.
        check.lines.push_back({key, system, counted, rowNo});
    }
    return check;
}

QString inventoryConfirmText(const TInvCheck& check) {
    QString text = GetLngTextFmt(261, QString::number(check.AcceptedLines()));
    // The second sentence appears only when rows were left without a count.
    if (check.RowsWithoutCount > 0) text += u'\r' + GetLngTextFmt(262, QString::number(check.RowsWithoutCount));
    return text + u'\r' + translated(QStringLiteral("Fortsetzen?"));
}

// Plays the booking through without writing anything. For stock 10, total 12 and the counts 15 and
// then 11, the total goes to 17 and back to 13, so growth from 12 to 13 is reported. With 9 as the
// second count it ends at 11, and nothing is reported.
std::vector<TTotalGrowth> inventoryTotalGrowth(TMiniDB& db, const std::vector<TInvLine>& lines) {
    // The stock and total each key has when its line is booked (a key named twice is booked
    // against its first count).
    std::map<int64_t, std::pair<int32_t, int32_t>> now;
    // The map sorts by id; this list keeps the keys in the order in which the sheet first raised
    // them.
    std::vector<int64_t> order;
    std::map<int64_t, int32_t> first;
    for (const TInvLine& line : lines) {
        const int64_t id = line.KeyID;
        // A key without a kept total has no total to grow.
        if (db.getItemField(id, "total").isEmpty()) continue;
        auto it = now.find(id);
        if (it == now.end()) {
            it = now.emplace(id, std::pair{db.getItemFieldInt(id, "cnt"), db.getItemFieldInt(id, "total")})
                     .first;
            first.emplace(id, it->second.second);
        }
        auto& [stock, total] = it->second;
        const int32_t difference = line.Counted - stock;
        stock = line.Counted;
        total += difference;
        if (difference > 0 && std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);
    }
    std::vector<TTotalGrowth> grown;
    // Only the end result counts: a key raised by one line and lowered again by a later one is
    // dropped here.
    for (const int64_t id : order)
        if (now[id].second > first[id]) grown.push_back({id, first[id], now[id].second});
    return grown;
}

QString inventoryGrowthText(TMiniDB& db, const std::vector<TInvLine>& lines) {
    return totalGrowthQuestion(db, inventoryTotalGrowth(db, lines));
}

namespace {

// Sets the key's stock to the counted number, its total and its only cabinet's counts moved by
// the same difference; false when nothing changed.
bool bookInventoryLine(TMiniDB& db, const TInvLine& line, QStringList& cabinetsToCheck) {
    const int64_t id = line.KeyID;
    // The difference is taken from the stock at the moment of booking, not from the stock printed
    // in the template. Stock 10, total 12 and a count of 8 give -2, so the total becomes 10.
    const int32_t stock = db.getItemFieldInt(id, "cnt");
    const int32_t difference = line.Counted - stock;
    // An unchanged stock gets no history entry and does not touch the cabinets.
    if (difference == 0) return false;
    const QByteArray total = db.getItemField(id, "total");
    // An empty total stays empty: the key has none, and booking a count must not create one.
    if (!total.isEmpty()) db.setItemField(id, "total", QByteArray::number(db.getItemFieldInt(id, "total") + difference));
    db.setItemField(id, "cnt", QByteArray::number(line.Counted));
    const QString name = QString::fromUtf8(db.getCachedName(id));
    // A key without a total passes 0 as the change of the cabinet's total. Each name is noted
    // once, even when the key is booked twice.
    if (followCountInCabinet(id, difference, total.isEmpty() ? 0 : difference) == TCabinetFollow::ToCheck &&
        !cabinetsToCheck.contains(name))
        cabinetsToCheck << name;
    // Read back after the writes, so the history shows the new values, "8 / 10" in the example
    // above.
    const QByteArray stockText = db.getItemField(id, "cnt") + " / " + db.getItemField(id, "total");
    logHistoryInv(static_cast<uint8_t>(db.getItemClass(id)), id, db.getCachedName(id), stockText, QByteArray());
    return true;
}

} // namespace

TInvBookingResult bookInventoryLines(const std::vector<TInvLine>& lines, const QString& confirmText,
                                     const TToolHooks& hooks) {
    TToolPlan plan;
    // The plan names the general right to edit keys and, below, each key as a record of its own;
    // runTool receives both together with the work.
    plan.rights = {UserCanEditKeys};
    // Each counted key needs the right for one of its cabinets.
    for (const TInvLine& line : lines) plan.records.push_back(line.KeyID);
    plan.confirmText = confirmText;
    QStringList cabinetsToCheck;
    TInvBookingResult booked;
    // runTool returns only the base part of the result, so it is assigned to that part; the
    // cabinet names are gathered beside it and added afterwards.
    static_cast<TToolResult&>(booked) = runTool(hooks, plan, [&](TToolContext& ctx, TToolResult& r) {
        TMiniDB& db = ctx.db();
        ctx.setTotal(static_cast<int32_t>(lines.size()));
        int32_t index = 0;
        for (const TInvLine& line : lines) {
            if (!ctx.step(index++)) break;
            // A key deleted by another workstation since the check is left alone and named.
            if (!db.isItemActive(line.KeyID) || db.getItemClass(line.KeyID) != rcKey) {
                r.failures << GetLngTextFmt(256, QString::number(line.RowNo));
                continue;
            }
            // count holds the changed stocks and count2 the unchanged ones, the two numbers that
            // inventoryBookedText prints.
            if (bookInventoryLine(db, line, cabinetsToCheck))
                ++r.count;
            else
                ++r.count2;
        }
    });
    // The names are handed on only when the tool ran, so that nobody is sent to check cabinets for
    // a booking that did not take place.
    if (booked.ran()) booked.cabinetsToCheck = cabinetsToCheck;
    return booked;
}

QString inventoryBookedText(const TInvBookingResult& booked) {
    // One changed stock is named in the singular; "unchanged" reads the same in both numbers.
    const QString booking = booked.count == 1
                                ? QStringLiteral("Inventur gebucht: %1 Bestand ge\u00E4ndert, %2 unver\u00E4ndert.")
                                : QStringLiteral("Inventur gebucht: %1 Best\u00E4nde ge\u00E4ndert, %2 unver\u00E4ndert.");
    QString text = translated(booking).arg(booked.count).arg(booked.count2);
    if (!booked.cabinetsToCheck.isEmpty()) {
        text += u'\r' + translated(QStringLiteral("Diese Schl\u00FCssel liegen in mehreren Schr\u00E4nken; "
                                                  "bitte pr\u00FCfen Sie dort die Anzahlen:"));
        // At most 20 names are listed; three dots stand for the rest.
        for (qsizetype i = 0; i < booked.cabinetsToCheck.size() && i < 20; ++i)
            text += u'\r' + booked.cabinetsToCheck[i];
        if (booked.cabinetsToCheck.size() > 20) text += QStringLiteral("\r...");
    }
    return text;
}

QString lastInventoryTemplateFile() { return gLastTemplateFile; }

// Hands back the chooser set before, so that a caller can put it back afterwards.
TInvFileChooser setInventorySheetChooser(TInvFileChooser chooser) {
    return std::exchange(gSheetChooser, std::move(chooser));
}

bool exportInventoryTemplate() {
    const QDate today = platform::currentClock().today();
    // The short date may contain '/', which cannot stand in a file name: "3/14/25" becomes
    // "3-14-25".
    const QString suggested = translated(QStringLiteral("Schl\u00FCssel-Inventur")) + u' ' +
                              QLocale().toString(today, QLocale::ShortFormat).replace(u'/', u'-') +
                              QStringLiteral(".xlsx");
    const QString file = chooseSpreadsheetFile(suggested);
    if (file.isEmpty()) return false;
    processMessagesCounted();
    const TSheetTexts sheet = buildInventoryTemplate(mainDB(), today);
    const TSheetWriteResult written = writeSheetFile(sheet, file, sfByExtension, defaultSheetName());
    if (!written.ok) {
        MsgError(UnitCV100::GetText(74) + u'\r' + written.error);
        return false;
    }
    // Remembered only after a successful write, so that the import never offers a template that
    // was not made.
    gLastTemplateFile = file;
    (void)openLocalFile(file);
    return true;
}

namespace {

QString chooseCountedSheet() {
    if (gSheetChooser) return gSheetChooser(gLastTemplateFile);
    QFileDialog dialog(nullptr, UnitCV100::GetText(110));
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setNameFilters({QStringLiteral("Excel (*.xlsx *.xls *.ods *.csv)"), translated(QStringLiteral("alle Dateien")) + QStringLiteral(" (*)")});
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The dialog starts at the template exported last, or in the import folder when there has been
    // none.
    if (!gLastTemplateFile.isEmpty())
        presetOpenDialog(&dialog, gLastTemplateFile);
    else
        dialog.setDirectory(shellGlobals().importPath);
    if (!executeCommonDialog(&dialog) || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
}

} // namespace

// The mask has bits 0, 1 and 3 set, which makes 11. The stock column is left out, so changes made
// to it in the sheet have no effect on the booking.
TSheetReadResult readInventorySheet(const QString& fileName) {
    // Only the columns the check reads: name, key system and the counted number.
    return readSpreadsheetFile(fileName, 0,
                               quint64(1) << kColName | quint64(1) << kColKeySystem | quint64(1) << kColCounted);
}

bool importInventoryCounts(const TToolHooks& hooks) {
    const QString file = chooseCountedSheet();
    if (file.isEmpty()) return false;
    processMessagesCounted();
    const TSheetReadResult read = readInventorySheet(file);
    if (!read.ok) {
        MsgError(GetLngTextCr(113) + u'\r' + file);
        return false;
    }
    TMiniDB& db = mainDB();
    // Reloaded before the check, so that names and stocks are compared with what other
    // workstations have stored by now.
    db.reloadDB();
    const TInvCheck check = checkInventorySheet(db, read.sheet);
    if (!check.ok()) {
        MsgError(check.errorText());
        return false;
    }
    // Counting more than there should be makes the total grow: only when the user says so.
    if (!agreeToTotalGrowth(db, inventoryTotalGrowth(db, check.lines))) return false;
    // The lines hold key ids and row numbers, so the sheet is no longer needed here; a row number
    // serves to name a key that could not be booked.
    const TInvBookingResult result = bookInventoryLines(check.lines, inventoryConfirmText(check), hooks);
    // The import ends saying what it booked (and the keys it could not book).
    if (result.ran()) showToolResult(inventoryBookedText(result), result.failures);
    // True means that the booking ran, even when single keys were left out and listed as failures.
    return result.ran();
}

} // namespace clavora
