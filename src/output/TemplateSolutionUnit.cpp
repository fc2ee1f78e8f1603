/*
 * Finds, reads and writes the user's own print templates, which are records of the main database.
 * listTemplateIds narrows the active records to one kind and type, and fillTemplateNames turns the
 * result into a choice list. loadTemplateRec reads the stored part of a record and then derives
 * from it the part used for output. storeTemplateRec goes the other way under the access lock:
 * reload, reserve, write inside one bracket, commit, and only then release and refresh the cache.
 * Margins travel as short texts and get their defaults on reading.
 */
#include "output/TemplateSolutionUnit.h"

#include "database/AccessProtectUnit.h"
#include "database/ItemListUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/BasicsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/SLUnit.h"

namespace clavora {

namespace {

// A decimal field as a number; fallback when it is empty or not a number.
int32_t fieldNumber(const QString& text, int32_t fallback) {
    bool ok = false;
    // toInt also fails on overflow and on trailing characters, so "12mm" and "12.5" both give the
    // fallback, while " 12 " gives 12.
    const int32_t n = text.trimmed().toInt(&ok);
    return ok ? n : fallback;
}

// Ties a database field name to the member holding that margin, so that marginsOfTemplate and
// storeMargins walk one table and cannot disagree about which field belongs to which side.
struct TMarginField {
    const char* key;
    QString TPrintMargins::*slot;
};
constexpr TMarginField kMarginFields[] = {
    {"MarginLeft", &TPrintMargins::left},
    {"MarginRight", &TPrintMargins::right},
    {"MarginTop", &TPrintMargins::top},
    {"MarginBottom", &TPrintMargins::bottom},
};

} // namespace

void listTemplateIds(uint8_t recordKind, int32_t transType, TItemList& list) {
    list.clear();
    TMiniDB& db = mainDB();
    db.fillActiveItemsOfClass(kPrintTemplateClass, list);
    // Counts down because deleteAt moves the later entries up; going forward would skip the entry
    // after each deleted one.
    for (int i = list.count() - 1; i >= 0; --i) {
        const int64_t id = list.get(i);
        // A missing dskind or transtype counts as 0, so such a record matches only a request for 0
        // in that field.
        const int32_t kind = fieldNumber(db.getItemFieldW(id, "dskind"), 0);
        const int32_t type = fieldNumber(db.getItemFieldW(id, "transtype"), 0);
        if (kind != recordKind || type != transType) list.deleteAt(i);
    }
}

void fillTemplateNames(uint8_t recordKind, int32_t transType, TStringList& strings) {
    strings.beginUpdate();
    strings.clear();
    TItemList ids;
    listTemplateIds(recordKind, transType, ids);
    for (int i = 0; i < ids.count(); ++i)
        strings.addObject(TCodePageString(mainDB().getItemFieldW(ids.get(i), "n")),
                          itemIDToObject(ids.get(i)));
    if (strings.count() == 0) strings.addObject(TCodePageString(GetLngText(214)), nullptr);
    strings.endUpdate();
}

void initTemplateRec(TTemplateSolutionRec& rec, uint8_t recordKind, int32_t transType) {
    rec.id = 0;
    rec.name.clear();
    rec.dsKind = recordKind;
    rec.transType = transType;
    rec.useWord.clear();
    rec.wordFileName.clear();
    rec.html.clear();
}

void readTemplateFields(TTemplateSolutionRec& rec) {
    TMiniDB& db = mainDB();
    rec.name = db.getItemFieldW(rec.id, "n");
    const QString kind = db.getItemFieldW(rec.id, "dskind");
    // An empty field leaves the kind set before, for example by initTemplateRec; the type below is
    // treated alike.
    if (!kind.isEmpty()) rec.dsKind = static_cast<uint8_t>(fieldNumber(kind, 0));
    const QString type = db.getItemFieldW(rec.id, "transtype");
    if (!type.isEmpty()) rec.transType = fieldNumber(type, 0);
    rec.useWord = db.getItemFieldW(rec.id, "useWord");
    rec.wordFileName = db.getItemFieldW(rec.id, "WordFN");
    rec.html = commaTextToLines(db.getItemFieldW(rec.id, "html"));
    marginsOfTemplate(rec.margins, rec.id);
}

void prepareTemplateRec(TTemplateSolutionRec& rec) {
    rec.sourceKind = 1;
    rec.isWord = !rec.useWord.isEmpty();
    // Only the prepared path is expanded; wordFileName keeps its placeholder, so storing the
    // record does not write this machine's data folder into it.
    rec.wordFilePath = HasDataPathPlaceholder(rec.wordFileName)
                           ? ExpandDataPathPlaceholder(rec.wordFileName, PgmSet().DataPath)
                           : rec.wordFileName;
    rec.htmlText = rec.html;
}

void loadTemplateRec(TTemplateSolutionRec& rec, int64_t id) {
    rec.id = id;
    readTemplateFields(rec);
    prepareTemplateRec(rec);
}

bool storeTemplateRec(TTemplateSolutionRec& rec, const TTemplateSolutionRec* editStart) {
    TMiniDB& db = mainDB();
    if (!db.isLoaded()) return false;
    // A refused lock shows the blocked file access itself.
    const TAccessTicket access = db.lockAccess();
    if (!access || db.reloadDB() >= rlNoAccess) return false;
    // A new record is made only once its ID is reserved: under the lock, after the reload, the
    // next ID is the one it gets, and a refusal makes nothing.
    const bool isNew = rec.id == 0;
    const int64_t id = isNew ? int64_t(db.lastID()) + 1 : rec.id;
    TItemEditReservation edit = db.reserveForEdit(id, true);
    if (!edit) return false;
    {
        TUpdateBracket bracket(db);
        if (isNew) {
            if (db.newItem(kPrintTemplateClass) != id) return false; // thrown away
            db.setItemFieldInt(id, "dskind", rec.dsKind);
            db.setItemFieldInt(id, "transtype", rec.transType & 0xFF);
        }
        // The comparison base counts only for an existing record with the same ID. Without it
        // start is null and no field below is skipped as unchanged.
        const TTemplateSolutionRec* start = !isNew && editStart && editStart->id == id ? editStart : nullptr;
        if (!start || rec.name != start->name || db.getItemField(id, "n").isEmpty()) db.setItemFieldW(id, "n", rec.name);
        storeMargins(rec.margins, id, start ? &start->margins : nullptr);
        if (!rec.html.isEmpty() && (!start || rec.html != start->html))
            db.setItemFieldW(id, "html", quoteForCommaText(rec.html));
        if (!start || rec.useWord != start->useWord) {
            // prepareTemplateRec takes any non-empty useWord as a Word template, so switching Word
            // off removes the field.
            if (rec.useWord.isEmpty())
                db.deleteItemField(id, "useWord");
            else
                db.setItemFieldW(id, "useWord", rec.useWord);
        }
        if (!start || rec.wordFileName != start->wordFileName) db.setItemFieldW(id, "WordFN", rec.wordFileName);
        // The commit saves; a failed save (shown) throws the record away.
        if (!bracket.commit()) return false;
    }
    // Set only after the commit: when saving fails, a new record keeps id 0 and a later attempt
    // makes it afresh.
    rec.id = id;
    edit.saveAndRelease();
    db.updateTextCacheEntry(id);
    return !db.isModified();
}

bool templateRecsEqual(const TTemplateSolutionRec& a, const TTemplateSolutionRec& b) {
    // The HTML text itself is not compared, only its change stamp, and neither are kind and type.
    return marginsEqual(a.margins, b.margins) && a.id == b.id && a.name == b.name && a.useWord == b.useWord &&
           a.wordFileName == b.wordFileName && a.htmlChangeStamp == b.htmlChangeStamp;
}

void defaultMargins(TPrintMargins& margins) {
    if (margins.left.isEmpty()) margins.left = QStringLiteral("22");
    if (margins.right.isEmpty()) margins.right = QStringLiteral("15");
    if (margins.top.isEmpty()) margins.top = QStringLiteral("16");
    if (margins.bottom.isEmpty()) margins.bottom = QStringLiteral("16");
}

QString marginText(int32_t number) {
    if (number < 0) return QString();
    if (number >= 100) return QStringLiteral("100");
    return QString::number(number);
}

void setMarginTexts(TPrintMargins& margins, int32_t top, int32_t right, int32_t bottom, int32_t left) {
    margins.top = marginText(top);
    margins.right = marginText(right);
    margins.bottom = marginText(bottom);
    margins.left = marginText(left);
    // A negative number became an empty text above and gets its default here: left -1 ends as
    // "22", while 0 stays "0".
    defaultMargins(margins);
}

bool marginsEqual(const TPrintMargins& a, const TPrintMargins& b) {
    return a.left == b.left && a.right == b.right && a.top == b.top && a.bottom == b.bottom;
}

void marginsOfTemplate(TPrintMargins& margins, int64_t id) {
    TMiniDB& db = mainDB();
    for (const TMarginField& f : kMarginFields) margins.*f.slot = db.getItemFieldW(id, f.key).left(7);
    defaultMargins(margins);
}

void storeMargins(const TPrintMargins& margins, int64_t id, const TPrintMargins* before) {
    TMiniDB& db = mainDB();
    for (const TMarginField& f : kMarginFields) {
        if (before && before->*f.slot == margins.*f.slot) continue;
        // An empty or unreadable text gives -1, and a number above 100 is cut to 100. "120" is
        // stored as 100 and "0" as 0, while "", "abc" and "-5" remove the field, so that the next
        // marginsOfTemplate fills in the default.
        const int32_t n = std::min(fieldNumber(margins.*f.slot, -1), 100);
        if (n >= 0)
            db.setItemFieldInt(id, f.key, n);
        else
            db.deleteItemField(id, f.key);
    }
}

} // namespace clavora
