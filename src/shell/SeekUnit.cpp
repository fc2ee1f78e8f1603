// The extended search without widgets: preparing the query, matching, the seven searches and
// going to a hit.
#include "shell/SeekUnit.h"

#include "database/HolderUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100DisplayTexts.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Lookups.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/LngUnit.h"
#include "shell/UnitCV100Win.h"
#include "shell/UnitCV100WinServices.h"

#include <algorithm>
#include <functional>
#include <iterator>

namespace clavora {

namespace SeekUnit {
namespace {
// The static pointer lives past the call, so every call hands UnitTextTable the same variable.
TMLStringList* texts() {
    static TMLStringList* table = nullptr;
    return UnitTextTable(table, "SeekUnit",
                         {
                             {1, u"Typ"},
                             {3, u"Fundstelle"},
                             // The kind of document-number and key-copy hits when the language
                             // file has no phrase for it.
                             {4, u"Schl\u00FCsselausgabe"},
                         });
}
} // namespace
QString GetText(int number) {
    return GetUnitText(texts(), number).Text;
}
} // namespace SeekUnit

namespace {

// A control character that separates the values of a searchable text, so that a query running over
// the end of one value into the next finds nothing. It is neither a blank nor a seek separator, so
// stripForSeek leaves it in place.
const QChar kFieldEnd(30);
constexpr int kContextBefore = 15;
constexpr int kContextExtra = 30;

// Upper case character by character, so that positions in the result are positions in the text.
QString upperKeepingPositions(const QString& text) {
    // QString::toUpper may lengthen a text ("ß" becomes "SS") and shift every position behind it;
    // QChar::toUpper gives one character for one. "Straße" therefore keeps its six characters and
    // its "ß".
    QString out(text);
    for (QChar& c : out) c = c.toUpper();
    return out;
}

bool hasVisibleCharacter(const QString& text) {
    // Blanks, tabs, line breaks and the other codes up to 32 do not count.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 32; });
}

QString keyCopyKindText() {
    const QString phrase = GetLngText(6);
    return phrase.isEmpty() ? SeekUnit::GetText(4) : phrase;
}

QString textOf(TMiniDB& db, int64_t id, bool onlyActive) {
    return QString::fromUtf8(db.buildItemText(id, onlyActive, kTextModeParen));
}

// Collects the hits of one search; the kind text is fetched at the first hit.
class THitSink {
public:
    // The sink keeps a reference to the hit list, so the list has to be declared before it and
    // outlive it.
    THitSink(std::vector<TSeekHit>& hits, std::function<QString()> kind)
        : m_hits(hits), m_kindOf(std::move(kind)) {}
    void add(const QString& name, const QString& foundAt, const TSingleIssueRef& ref) {
        // A value given as plain text counts as uncut on both sides.
        add(name, TSeekExcerpt{foundAt}, ref);
    }
    void add(const QString& name, const TSeekExcerpt& foundAt, const TSingleIssueRef& ref) {
        // The flag is separate from the text, so a kind that turns out empty is not fetched again
        // for each hit.
        if (!m_kindFetched) {
            m_kind = m_kindOf();
            m_kindFetched = true;
        }
        m_hits.push_back(TSeekHit{m_kind, name, foundAt.text, ref, foundAt.cutBefore, foundAt.cutAfter});
    }

private:
    std::vector<TSeekHit>& m_hits;
    std::function<QString()> m_kindOf;
    QString m_kind;
    bool m_kindFetched = false;
};

TItemList activeItems(TMiniDB& db, int cls) {
    TItemList list;
    (void)db.fillActiveItemsOfClass(cls, list);
    return list;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Preparing and matching

bool isSeekSeparator(QChar c) {
    // The blank is not among these, as it has an option of its own.
    switch (c.unicode()) {
    case '\'':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case ':':
    case ';':
    case '\\':
    case '|':
    case '~':
        return true;
    default:
        return false;
    }
}

QString stripForSeek(const QString& text, const TSeekOptions& options) {
    if (!options.ignoreSpaces && !options.ignoreSeparators) return text;
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Only the plain blank goes here; a tab or a no-break space stays. With both options on,
        // "AB-12 / 3" becomes "AB123".
        if (options.ignoreSpaces && c == QLatin1Char(' ')) continue;
        if (options.ignoreSeparators && isSeekSeparator(c)) continue;
        out.append(c);
    }
    return out;
}

QString prepareSeekQuery(const QString& text, const TSeekOptions& options) {
    // The upper-casing is the one locate applies to the searched text; the two have to stay the
    // same or matches are lost.
    return upperKeepingPositions(stripForSeek(text, options));
}

QString joinSeekValues(const QStringList& values) {
    QString out;
    for (const QString& v : values) {
        // An empty value leaves no field ends behind: "A", "" and "B" give "A", two field ends,
        // "B", two field ends.
        if (v.isEmpty()) continue;
        out += v;
        out += kFieldEnd;
        out += kFieldEnd;
    }
    return out;
}

TSeekMatcher::TSeekMatcher(const QString& preparedQuery, const TSeekOptions& options)
    : m_query(preparedQuery), m_options(options) {}

int TSeekMatcher::locate(const QString& text) const {
    // indexOf finds an empty query at position 0, which would make every text a hit.
    if (m_query.isEmpty() || text.isEmpty()) return -1;
    return static_cast<int>(upperKeepingPositions(text).indexOf(m_query));
}

TSeekExcerpt TSeekMatcher::excerptIn(const QString& text) const {
    QString searched = text;
    int at = locate(searched);
    if (at < 0) {
        // The text as it stands is tried first. Without an option a second pass would search the
        // same text again.
        if (!m_options.ignoreSpaces && !m_options.ignoreSeparators) return {};
        // The query "AB-12" prepared without separators is "AB12" and is not found in a stored
        // "AB-12" until that is stripped too. The position then belongs to the stripped text, so
        // the excerpt is cut from it and shows no blanks or separators that the options drop.
        searched = stripForSeek(text, m_options);
        at = locate(searched);
        if (at < 0) return {};
    }
    // 15 characters before the match (from the first character when closer), the query's
    // length and 30 characters long.
    const int start = std::max(0, at - kContextBefore);
    // For a query of 4 characters matching at 20, start is 5 and end 39, which leaves 15
    // characters after the match. Matching at 3, start is 0 and end 34, so the part not used
    // before the match is added after it. A shorter text ends the excerpt earlier.
    const int end = std::min(static_cast<int>(searched.size()), start + static_cast<int>(m_query.size()) + kContextExtra);
    TSeekExcerpt excerpt;
    excerpt.text = searched.mid(start, end - start);
    // One character replaces one, after the cutting, so start and end are not disturbed.
    excerpt.text.replace(kFieldEnd, QLatin1Char(' '));
    // Cut where the searched values go on: the field ends after the last value are no text.
    const auto isText = [](QChar c) { return c != kFieldEnd; };
    excerpt.cutBefore = start > 0;
    // Looks at the rest of the searched text, not of the excerpt, where the field ends are blanks
    // by now.
    excerpt.cutAfter = std::any_of(searched.cbegin() + end, searched.cend(), isText);
    return excerpt;
}

QString TSeekMatcher::findInText(const QString& text) const {
    return excerptIn(text).text;
}

QString shownFoundAt(const TSeekHit& hit) {
    const QChar more(0x2026);
    QString shown = hit.foundAt;
    // Field ends at the cut have become blanks; they are dropped so that the dots follow the last
    // word directly.
    if (hit.cutAfter) {
        while (shown.endsWith(QLatin1Char(' '))) shown.chop(1);
        shown += more;
    }
    if (hit.cutBefore) shown.prepend(more);
    return shown;
}

// ---------------------------------------------------------------------------------------------
// The searches

std::vector<TSeekHit> runExtendedSearch(const QString& text, const TSeekOptions& options) {
    std::vector<TSeekHit> hits;
    TMiniDB& db = mainDB();
    if (!db.isLoaded() || !hasVisibleCharacter(text)) return hits;
    const QString query = prepareSeekQuery(text, options);
    // A query can pass the test above and still be empty here: "-" with separators ignored.
    if (query.isEmpty()) return hits;
    const TSeekMatcher matcher(query, options);
    const auto field = [&db](int64_t id, const char* key) { return db.getItemFieldW(id, key); };
    // Asked only after a text has matched, so records without a match need no visibility check.
    const auto visible = [](int64_t id) { return TShellServices::isVisibleToUser(id); };

    { // 1 buildings
        THitSink sink(hits, [] { return wordBuilding().Text; });
        for (const int64_t id : activeItems(db, rcBuilding)) {
            const QString name = textOf(db, id, true);
            // A building without a text is left out even if its address or remark would match.
            if (name.isEmpty()) continue;
            const TSeekExcerpt found =
                matcher.excerptIn(joinSeekValues({name, field(id, "Adr"), remarkAsOneLine(id)}));
            if (!found.text.isEmpty() && visible(id)) sink.add(name, found, {id});
        }
    }
    { // 2 doors
        THitSink sink(hits, [] { return UnitCV100::GetText(3); });
        for (const int64_t id : activeItems(db, rcDoor)) {
            // Unlike buildings and persons, a door without a name is still searched and may be
            // listed with an empty name.
            const QString name = field(id, "n");
            const TSeekExcerpt found = matcher.excerptIn(
                joinSeekValues({name, field(id, "flr"), field(id, "romn"), field(id, "rom"), field(id, "cyl"),
                                field(id, "len"), field(id, "pos"), remarkAsOneLine(id)}));
            if (!found.text.isEmpty() && visible(id)) sink.add(name, found, {id});
        }
    }
    { // 3 cylinders
        THitSink sink(hits, [] { return wordCylinder().Text; });
        for (const int64_t id : activeItems(db, rcCylinder)) {
            const QString name = field(id, "n");
            const QString second = field(id, "n2");
            // Both names form one value with a blank between them, so a query can run from the
            // first into the second. As two values they would be kept apart by field ends.
            const QString nameValue = second.isEmpty() ? name : name + QLatin1Char(' ') + second;
            const TSeekExcerpt found = matcher.excerptIn(joinSeekValues(
                {nameValue, field(id, "pos"), field(id, "len"), field(id, "k603"), remarkAsOneLine(id)}));
            if (!found.text.isEmpty() && visible(id)) sink.add(name, found, {id});
        }
    }
    { // 4 keys, then key bunches
        THitSink sink(hits, [] { return wordKey().Text; });
        // Both classes share one sink, so key bunches are listed under the kind text of keys.
        for (const int cls : {int(rcKey), int(rcKeyBunch)}) {
            for (const int64_t id : activeItems(db, cls)) {
                const QString name = textOf(db, id, true);
                const TSeekExcerpt found =
                    matcher.excerptIn(joinSeekValues({name, keyTypeAbbrOfKey(id), remarkAsOneLine(id)}));
                if (!found.text.isEmpty() && visible(id)) sink.add(name, found, {id});
            }
        }
    }
    { // 5 persons
        // The configured word for persons, else the program's own.
        THitSink sink(hits, [] { return sharedWords().personWord.Text; });
        for (const int64_t id : activeItems(db, rcPerson)) {
            const QString name = field(id, "n");
            // A person without a name is skipped whatever the other fields hold.
            if (name.isEmpty()) continue;
            const TSeekExcerpt found = matcher.excerptIn(joinSeekValues(
                {name, field(id, "Abt"), field(id, "Nr"), field(id, "Firm"), field(id, "Room"),
                 field(id, "Adr"), field(id, "Tel"), field(id, "eMail"), remarkAsOneLine(id)}));
            if (!found.text.isEmpty() && visible(id)) sink.add(name, found, {id});
        }
    }
    { // 6 document numbers (compared whole, both sides in upper case), 7 key copies (the copy
      // identifier and the handover remark): one reading of each key's holders serves both, the
      // copy hits follow the document-number hits.
        std::vector<TSeekHit> copyHits;
        THitSink docSink(hits, keyCopyKindText);
        THitSink copySink(copyHits, keyCopyKindText);
        for (const int64_t key : activeItems(db, rcKey)) {
            const auto holders = createOwnersInfoList(db, key, 0, true);
            // Each key gives at most one document-number hit and one copy hit, however many of its
            // holder entries match.
            bool docDone = false;
            bool copyDone = false;
            // A missing holder list skips the key, and the loop ends early once both kinds are
            // settled.
            for (int32_t i = 0; holders && i < holders->Count() && !(docDone && copyDone); ++i) {
                const TOwnerInfo* entry = holders->item(i);
                if (!entry) continue;
                if (!docDone && !entry->DocNumber.isEmpty() &&
                    upperKeepingPositions(entry->DocNumber) == query) {
                    // The hit refers to the holder's record, not the key, and leaves HolderID at
                    // 0, so goToSearchHit treats it like any plain record.
                    docDone = true;
                    if (visible(key) && (entry->HolderID == 0 || visible(entry->HolderID)))
                        docSink.add(textOf(db, entry->HolderID, false), entry->DocNumber, {entry->HolderID});
                }
                // The loop goes on after a copy hit only to look for the document number in later
                // entries.
                if (copyDone) continue;
                const TSeekExcerpt found = matcher.excerptIn(joinSeekValues({entry->CopyID, entry->Remark}));
                if (found.text.isEmpty()) continue;
                copyDone = true;
                // This reference names the key and the holder, which is what makes goToSearchHit
                // select a holder's row. The document number is cut to the 31 characters the
                // reference allows.
                if (visible(key))
                    copySink.add(textOf(db, key, true), found,
                                 {key, entry->HolderID,
                                  entry->DocNumber.left(TSingleIssueRef::kMaxDocumentNumberLength)});
            }
        }
        // Collected apart and appended last, so the document-number hits of all keys come before
        // the first copy hit.
        hits.insert(hits.end(), std::make_move_iterator(copyHits.begin()),
                    std::make_move_iterator(copyHits.end()));
    }
    return hits;
}

// ---------------------------------------------------------------------------------------------
// Going to a hit

bool goToSearchHit(TShellServices& services, const TSingleIssueRef& hit) {
    // An ItemID of 0 is the reference of a cancelled dialog. Visibility is asked again because the
    // reference may come from any caller.
    if (hit.ItemID <= 0 || !TShellServices::isVisibleToUser(hit.ItemID)) return false;
    if (hit.HolderID == 0) return services.showItemOnItsTab(hit.ItemID, true);
    // The keys page is brought up first, then the holder's row is looked for; only a result above
    // 0 counts as shown.
    services.host().goToPage(pgKeys, true);
    return services.gotoKeyHolder(hit.ItemID, hit.HolderID, QString(), hit.DocumentNumber, 0) > 0;
}

} // namespace clavora
