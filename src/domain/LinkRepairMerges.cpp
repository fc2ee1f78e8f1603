// Merging duplicate keys and cylinders, and generating keys from cylinders and back.
#include "database/HistoryUnit.h"
#include "database/ItemListUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/LinkRepairUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UnitCV100Lookups.h"
#include "domain/UnitCV100Stock.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace clavora {
namespace {

// Blanks around the number are accepted: " 12 " gives 12. Empty text, "12x" and values beyond 32
// bits give 0, so callers cannot tell these from a stored 0.
int32_t numberOr0(const QByteArray& text) {
    bool ok = false;
    const int32_t v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

std::vector<int64_t> toVector(const TItemList& list) {
    return {list.begin(), list.end()};
}

// Letters outside ASCII, such as umlauts, do not count, so findUniqueNamePrefix takes them as the
// end of a name.
bool isAsciiAlnum(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

// Drops blanks, control characters, '-', '/' and '_' and ignores case: "Z-1 / a" becomes "Z1A". A
// name made of such characters alone becomes empty.
QString normalizedName(const QString& name) {
    QString out;
    out.reserve(name.size());
    for (const QChar c : name)
        if (c.unicode() > 32 && c != u'-' && c != u'/' && c != u'_') out += c;
    return out.toUpper();
}

// Reads the stored field "n", not the cached display name that the messages use.
QString nameOf(int64_t id) {
    return mainDB().getItemFieldW(id, "n");
}

// The links of the kinds, each kind's ids sorted, as text: two items with the same text have the
// same links of every kind (as haveSameLinks compares them).
QByteArray linkSignature(TMiniDB& db, int64_t id, std::initializer_list<int> kinds) {
    QByteArray out;
    TItemList links;
    for (const int kind : kinds) {
        db.getItemLinks(id, kind, links);
        // Sorted because two items may hold the same links in a different order. For a kind K with
        // the links 9 and 4 the text is "K:4,9,;". A kind without links still writes "K:;", so the
        // parts keep their places.
        std::vector<int64_t> ids(links.begin(), links.end());
        std::sort(ids.begin(), ids.end());
        out += QByteArray::number(kind) + ':';
        for (const int64_t other : ids) out += QByteArray::number(other) + ',';
        out += ';';
    }
    return out;
}

// The items in classes of equal key, each class in the items' order, the classes in the order
// of their first items; classOf gives each item's class.
struct TMergeClasses {
    // Both vectors hold positions in the keys passed to mergeClasses, not record ids. The keys x,
    // y, x give members {0,2},{1} and classOf 0,1,0.
    std::vector<std::vector<size_t>> members;
    std::vector<size_t> classOf;
};
TMergeClasses mergeClasses(const std::vector<QByteArray>& keys) {
    TMergeClasses c;
    c.classOf.resize(keys.size());
    QHash<QByteArray, size_t> index;
    index.reserve(static_cast<qsizetype>(keys.size()));
    for (size_t i = 0; i < keys.size(); ++i) {
        auto it = index.constFind(keys[i]);
        if (it == index.constEnd()) {
            // members.size() is read before the new class is appended, so it is exactly the index
            // that class will get.
            it = index.insert(keys[i], c.members.size());
            c.members.emplace_back();
        }
        c.classOf[i] = *it;
        c.members[*it].push_back(i);
    }
    return c;
}

// The names of the active items of the class in the key system, as nameMatchKey gives them: one
// index per run in place of a search over the class for every record made.
QSet<QString> displayNamesInKeySystem(TMiniDB& db, int cls, int64_t keySystem) {
    // The callers add the name of each record they make, so the set stays valid through their run
    // without a second scan.
    QSet<QString> names;
    TItemList items;
    db.fillActiveItemsOfClass(cls, items);
    for (const int64_t id : items)
        if (db.getItemKeySystem(id) == keySystem) names.insert(nameMatchKey(QString::fromUtf8(db.getCachedName(id))));
    return names;
}

} // namespace

// Looks for the one candidate whose name is the given one or continues it at a word end. "Z1"
// matches "Z1" and "Z1 Lager" but not "Z10", where a digit follows directly. No match and several
// matches both give 0.
int64_t findUniqueNamePrefix(const QString& name, const std::vector<int64_t>& candidates, int64_t self) {
    const QString upper = name.toUpper();
    // An empty text is a prefix of every name and would match any candidate.
    if (upper.isEmpty()) return 0;
    int64_t found = 0;
    for (const int64_t c : candidates) {
        if (c == self) continue;
        const QString other = nameOf(c).toUpper();
        if (!other.startsWith(upper)) continue;
        if (other.size() > upper.size() && isAsciiAlnum(other.at(upper.size()))) continue;
        // A second match makes the choice ambiguous; no merge is better than one with the wrong
        // record.
        if (found != 0) return 0;
        found = c;
    }
    return found;
}

// The looser search that mergeKeyWithSimilar falls back on: separators and case are ignored, but
// the rest must be equal in full. "Z-12" finds "z 12" but not "Z 12 a". As above, several matches
// give 0.
int64_t findUniqueSameNormalizedName(const QString& name, const std::vector<int64_t>& candidates,
                                     int64_t self) {
    const QString wanted = normalizedName(name);
    // Otherwise names made of nothing but separators would all count as equal.
    if (wanted.isEmpty()) return 0;
    int64_t found = 0;
    for (const int64_t c : candidates) {
        if (c == self || normalizedName(nameOf(c)) != wanted) continue;
        if (found != 0) return 0;
        found = c;
    }
    return found;
}

TToolResult mergeKeyWithSimilar(int64_t keySystem, const TToolHooks& hooks) {
    // The key takes over the candidate's doors, cylinders and groups: they are written too.
    return runTool(hooks, unguardedPlanWriting({rcKey, rcDoor, rcCylinder, rcGroup}), [keySystem](TToolContext& ctx, TToolResult& r) {
        TMiniDB& db = ctx.db();
        std::vector<int64_t> candidates;
        std::vector<int64_t> toComplete;
        // Sorts the keys into two groups. Those without "own" are candidates to be taken in; those
        // with "own" but without a door, cylinder or group are to be completed. A key with "own"
        // that has such links already is in neither group and stays untouched.
        for (const int64_t key : activeItemsOfClassInKeySystem(rcKey, keySystem)) {
            if (!db.hasItemField(key, "own"))
                candidates.push_back(key);
            else if (!db.hasLinksOfClass(key, rcDoor) && !db.hasLinksOfClass(key, rcCylinder) &&
                     !db.hasLinksOfClass(key, rcGroup))
                toComplete.push_back(key);
        }
        ctx.setTotal(static_cast<int32_t>(toComplete.size()));
        constexpr int kinds[] = {rcDoor, rcCylinder, rcGroup};
        for (size_t i = 0; i < toComplete.size(); ++i) {
            // A false step ends the loop; keys merged before it stay counted in r.
            if (!ctx.step(static_cast<int32_t>(i))) break;
            const int64_t key = toComplete[i];
            const QString name = nameOf(key);
            // The second search also runs when the first found several. For "Z1" with the
            // candidates "Z1" and "Z1 b" the prefix fits both and gives 0, while the normalized
            // names "Z1" and "Z1B" leave just the first.
            int64_t cand = findUniqueNamePrefix(name, candidates, key);
            if (cand == 0) cand = findUniqueSameNormalizedName(name, candidates, key);
            if (cand == 0) continue;
            // cand came out of this vector, so the find succeeds. It is taken out before the
            // deletion is tried: no later key can choose it again, even when the deletion fails.
            candidates.erase(std::find(candidates.begin(), candidates.end(), cand));

            // Everything the key takes over is read before the candidate goes; a candidate that
            // cannot be deleted leaves both keys as they were.
            TItemList links[3];
            // links[k] belongs to kinds[k]; the loop that sets the links relies on the same order.
            for (int k = 0; k < 3; ++k) db.getItemLinks(cand, kinds[k], links[k]);
            const QByteArray candLocking = db.getItemField(cand, "k603");
            const QByteArray candType = db.getItemField(cand, "kt");
            const QByteArray candName = db.getItemField(cand, "n");
            const QByteArray candName2 = db.getItemField(cand, "n2");
            const QString candNameW = nameOf(cand);
            const int32_t candTotal = numberOr0(db.getItemField(cand, "total"));
            if (!db.deleteItem(cand)) {
                r.failures << QString::fromUtf8(db.getCachedName(cand));
                continue;
            }
            ++r.count;
            QByteArray station;
            // The key had no links of these three kinds when it was chosen, so the candidate's
            // lists are set whole and need no joining with its own.
            for (int k = 0; k < 3; ++k)
                if (!db.setItemLinks(station, key, rcKey, kinds[k], &links[k], false))
                    r.failures << QString::fromUtf8(db.getCachedName(key));
            // The key's own locking number has precedence; the candidate's just fills a gap.
            if (!candLocking.isEmpty() && !db.hasItemField(key, "k603"))
                db.setItemField(key, "k603", candLocking);
            // A type that is missing, unreadable or below 1 counts as none on either side.
            if (numberOr0(candType) > 0 && numberOr0(db.getItemField(key, "kt")) < 1)
                db.setItemField(key, "kt", candType);
            // The longer name wins as the more telling one. "n2" belongs to it and goes along: if
            // the candidate has none, the key's is removed, so that the two names are not mixed.
            if (name.size() < candNameW.size()) {
                db.setItemField(key, "n", candName);
                if (candName2.isEmpty())
                    db.deleteItemField(key, "n2");
                else
                    db.setItemField(key, "n2", candName2);
            }
            const int32_t keyTotal = numberOr0(db.getItemField(key, "total"));
            // A total below 2 is treated as not yet counted and gives way to the candidate's. The
            // number issued, total less "cnt", is kept: a key with total 1 and cnt 0 has 1 issued,
            // so a candidate's total of 5 makes it total 5 and cnt 4.
            if (candTotal > 0 && keyTotal < 2) {
                const int32_t issued = keyTotal - numberOr0(db.getItemField(key, "cnt"));
                db.setItemFieldInt(key, "total", candTotal);
                db.setItemFieldInt(key, "cnt", candTotal - issued);
            }
        }
    });
}

// Merges keys that agree in locking number and links by adding up their counts. Links need no
// transfer, because equal links are a condition for merging.
TToolResult mergeKeysOfEqualLocking(int64_t keySystem, const TToolHooks& hooks) {
    // A key merged away leaves the doors, cylinders and groups it shares with the one kept.
    return runTool(hooks, unguardedPlanWriting({rcKey, rcDoor, rcCylinder, rcGroup}), [keySystem](TToolContext& ctx, TToolResult& r) {
        TMiniDB& db = ctx.db();
        std::vector<int64_t> keys;
        for (const int64_t key : activeItemsOfClassInKeySystem(rcKey, keySystem)) {
            // Both counts must exist, since both are added up below. Keys marked "own" and keys
            // with a parent item stay out.
            if (db.hasItemField(key, "own") || !db.hasItemField(key, "total") ||
                !db.hasItemField(key, "cnt") || db.getParentItem(key) != 0)
                continue;
            keys.push_back(key);
        }
        ctx.setTotal(static_cast<int32_t>(keys.size()));
        // Keys of equal locking number and equal links form one class; only keys of one class
        // merge, each into the first of its class that is left.
        std::vector<QByteArray> classKeys;
        // The line break keeps the locking number apart from the links. Two empty locking numbers
        // count as equal, so keys without one merge too when their links agree.
        classKeys.reserve(keys.size());
        for (const int64_t key : keys)
            classKeys.push_back(db.getItemField(key, "k603") + '\n' +
                                linkSignature(db, key, {rcKeyCabinet, rcCylinder, rcGroup, rcDoor}));
        const TMergeClasses classes = mergeClasses(classKeys);
        // Indexed like keys. A deleted key keeps its place in keys and members, and this flag is
        // what keeps it from being read again.
        std::vector<char> gone(keys.size(), 0);
        std::vector<size_t> position(keys.size(), 0); // of each key in its class
        for (const std::vector<size_t>& m : classes.members)
            for (size_t p = 0; p < m.size(); ++p) position[m[p]] = p;
        std::vector<int64_t> absorbing;
        int32_t step = 0;
        for (size_t i = 0; i < keys.size(); ++i) {
            if (gone[i]) continue;
            // Advances for keys that are still there, so after merges the progress ends short of
            // the total.
            if (!ctx.step(step++)) break;
            const int64_t a = keys[i];
            bool absorbed = false;
            const std::vector<size_t>& members = classes.members[classes.classOf[i]];
            // Members ahead of this one have had their turn. One that could not be deleted is not
            // gone and takes a turn itself: in a class A, B, C where B cannot be deleted, A takes
            // in C, and B then finds nothing left.
            for (size_t p = position[i] + 1; p < members.size(); ++p) {
                const size_t j = members[p];
                if (gone[j]) continue;
                const int64_t b = keys[j];
                // Read before the deletion, as the sums below need them afterwards.
                const int32_t count = numberOr0(db.getItemField(b, "cnt"));
                const int32_t total = numberOr0(db.getItemField(b, "total"));
                if (!db.deleteItem(b)) {
                    // Both stay as they are.
                    r.failures << QString::fromUtf8(db.getCachedName(b));
                    continue;
                }
                // The stored values of a are read anew each time, so several merges add up.
                // Total/cnt of 3/2, 2/1 and 1/1 end at 6/4; the number issued, 2, is the sum of
                // the three differences.
                db.setItemFieldInt(a, "total", numberOr0(db.getItemField(a, "total")) + total);
                db.setItemFieldInt(a, "cnt", numberOr0(db.getItemField(a, "cnt")) + count);
                gone[j] = 1;
                absorbed = true;
                ++r.count;
            }
            if (absorbed) absorbing.push_back(a);
        }
        // Also runs when the loop above was stopped early, so the keys that took in others by then
        // still get their new name.
        for (const int64_t a : absorbing) {
            const QByteArray locking = db.getItemField(a, "k603");
            if (locking.isEmpty()) continue;
            // A key that now stands for several is named after what they share, the locking
            // number. The second name belonged to the replaced one and goes with it. Without a
            // locking number both names stay.
            db.deleteItemField(a, "n2");
            db.setItemField(a, "n", locking);
        }
    });
}

// Differs from the key merge in that the doors are not part of the comparison: cylinders of
// different doors merge, and the one that stays collects all of their doors.
TToolResult mergeCylindersOfKeySystem(int64_t keySystem, const TToolHooks& hooks) {
    // The doors of the merged cylinders are linked to the one that stays.
    return runTool(hooks, unguardedPlanWriting({rcCylinder, rcDoor}), [keySystem](TToolContext& ctx, TToolResult& r) {
        TMiniDB& db = ctx.db();
        std::vector<int64_t> cylinders;
        for (const int64_t c : activeItemsOfClassInKeySystem(rcCylinder, keySystem)) {
            // One of the two count fields is enough here.
            if (db.hasItemField(c, "own") || (!db.hasItemField(c, "total") && !db.hasItemField(c, "ccnt")))
                continue;
            cylinders.push_back(c);
        }
        // Lengths are compared in this reduced form, while the new name further down uses the text
        // of "len" as stored.
        auto lengthKey = [&db](int64_t c) { return reduceToAlnumAndDots(db.getItemFieldW(c, "len")); };
        ctx.setTotal(static_cast<int32_t>(cylinders.size()));
        // Cylinders of equal locking number, length and links form one class; only cylinders of
        // one class merge, each into the first of its class that is left.
        std::vector<QByteArray> classKeys;
        // Doors are left out of the signature on purpose, as they may differ; they are joined
        // below.
        classKeys.reserve(cylinders.size());
        for (const int64_t c : cylinders)
            classKeys.push_back(db.getItemField(c, "k603") + '\n' + lengthKey(c).toUtf8() + '\n' +
                                linkSignature(db, c, {rcKey, rcGroup}));
        const TMergeClasses classes = mergeClasses(classKeys);
        std::vector<char> gone(cylinders.size(), 0);
        std::vector<size_t> position(cylinders.size(), 0);
        for (const std::vector<size_t>& m : classes.members)
            for (size_t p = 0; p < m.size(); ++p) position[m[p]] = p;
        TItemList links;
        int32_t step = 0;
        for (size_t i = 0; i < cylinders.size(); ++i) {
            if (gone[i]) continue;
            if (!ctx.step(step++)) break;
            const int64_t a = cylinders[i];
            const std::vector<size_t>& members = classes.members[classes.classOf[i]];
            // Spares reading the doors of a cylinder that has no later member in its class.
            if (position[i] + 1 >= members.size()) continue; // nothing to take in
            TItemList doors;
            db.getItemLinks(a, rcDoor, doors);
            int32_t sum = 0;
            bool absorbed = false;
            for (size_t p = position[i] + 1; p < members.size(); ++p) {
                const size_t j = members[p];
                if (gone[j]) continue;
                const int64_t b = cylinders[j];
                // Count and doors are read while b still exists.
                const int32_t count = cylinderTotal(b);
                db.getItemLinks(b, rcDoor, links);
                if (!db.deleteItem(b)) {
                    r.failures << QString::fromUtf8(db.getCachedName(b));
                    continue;
                }
                // Added after the deletion has succeeded. A cylinder that stays keeps its doors
                // and its count to itself.
                doors.addList(&links);
                sum += count;
                gone[j] = 1;
                absorbed = true;
                ++r.count;
            }
            if (!absorbed) continue;
            // The sum goes into "ccnt", whichever field the count of a came from. With 2 of its
            // own and 1 and 3 taken in, it becomes 6.
            db.setItemFieldInt(a, "ccnt", cylinderTotal(a) + sum);
            // Merged cylinders may share a door: {7, 9} and {9} must end as {7, 9}.
            doors.removeDuplicates();
            QByteArray station;
            if (!db.setItemLinks(station, a, rcCylinder, rcDoor, &doors, false))
                r.failures << QString::fromUtf8(db.getCachedName(a));
            const QByteArray locking = db.getItemField(a, "k603");
            if (!locking.isEmpty()) {
                db.deleteItemField(a, "n2");
                // Locking number, two blanks and length, such as "A12  30/40". The trim removes
                // the two blanks when no length is stored.
                db.setItemField(a, "n", (locking + "  " + db.getItemField(a, "len")).trimmed());
            }
        }
    });
}

// Makes a key for each cylinder without a parent whose name no key of the key system bears yet,
// and links the two. With byName the key takes the cylinder's names, otherwise its locking number
// as the name.
TToolResult newKeysLikeCylinders(int64_t keySystem, bool byName, const TToolHooks& hooks) {
    TToolResult result = runTool(
        hooks, unguardedPlanWriting({rcKey, rcCylinder}), [keySystem, byName](TToolContext& ctx, TToolResult& r) {
            TMiniDB& db = ctx.db();
            // Copied into a vector of its own, so the records made below do not touch the list
            // being walked.
            const std::vector<int64_t> cylinders =
                toVector(activeItemsOfClassInKeySystem(rcCylinder, keySystem));
            ctx.setTotal(static_cast<int32_t>(cylinders.size()));
            QSet<QString> keyNames = displayNamesInKeySystem(db, rcKey, keySystem);
            int32_t index = 0;
            for (const int64_t c : cylinders) {
                if (!ctx.step(index++)) break;
                if (db.getParentItem(c) != 0) continue;
                const QByteArray locking = db.getItemField(c, "k603");
                QByteArray name = db.getItemField(c, "n");
                QByteArray name2 = db.getItemField(c, "n2");
                QString display = QString::fromUtf8(db.getCachedName(c));
                // Without a locking number there is nothing to name the key by, so the cylinder is
                // passed over. display must change along with name, since the search for an
                // existing key uses it.
                if (!byName) {
                    if (locking.isEmpty()) continue;
                    name = locking;
                    name2.clear();
                    display = QString::fromUtf8(locking);
                }
                // A name that is present already, from before or from this run, skips the
                // cylinder, and no link to the existing key is made.
                if (keyNames.contains(nameMatchKey(display))) continue;
                const int64_t key = db.newNamedItem(rcKey, name, name2);
                // 0 means that no record was made. The loop ends there instead of trying the
                // remaining cylinders.
                if (key == 0) break;
                db.setItemKeySystem(key, keySystem);
                // Taken from the new record's cached name, the same source the set was filled
                // from, so later comparisons stay alike.
                keyNames.insert(nameMatchKey(QString::fromUtf8(db.getCachedName(key))));
                db.setItemFieldIfNotEmpty(key, "k603", locking);
                db.linkItems(key, c, rcKey, rcCylinder);
                // A made record has its line in the journal, as one made on its card.
                logHistoryNew(rcKey, key, db.getCachedName(key), QByteArray());
                ++r.count;
            }
        });
    // Shown for a count of 0 as well, so the user learns that nothing had to be made.
    if (result.ran()) MsgInfo(newRecordsText(result.count));
    return result;
}

// The way back from keys to cylinders. The names "n" and "n2" are copied from the key; there is no
// choice of naming by locking number.
TToolResult newCylindersLikeKeys(int64_t keySystem, const TToolHooks& hooks) {
    // Each new cylinder is linked to its key: the keys are written too.
    TToolResult result =
        runTool(hooks, unguardedPlanWriting({rcCylinder, rcKey}), [keySystem](TToolContext& ctx, TToolResult& r) {
            TMiniDB& db = ctx.db();
            const std::vector<int64_t> keys = toVector(activeItemsOfClassInKeySystem(rcKey, keySystem));
            ctx.setTotal(static_cast<int32_t>(keys.size()));
            QSet<QString> cylinderNames = displayNamesInKeySystem(db, rcCylinder, keySystem);
            int32_t index = 0;
            for (const int64_t key : keys) {
                if (!ctx.step(index++)) break;
                // Keys with a parent item get no cylinder of their own.
                if (db.getParentItem(key) != 0) continue;
                const QString display = QString::fromUtf8(db.getCachedName(key));
                // Keys of equal display name thus lead to one cylinder, linked to the first of
                // them.
                if (cylinderNames.contains(nameMatchKey(display))) continue;
                const int64_t c =
                    db.newNamedItem(rcCylinder, db.getItemField(key, "n"), db.getItemField(key, "n2"));
                if (c == 0) break;
                db.setItemKeySystem(c, keySystem);
                cylinderNames.insert(nameMatchKey(QString::fromUtf8(db.getCachedName(c))));
                db.setItemFieldIfNotEmpty(c, "k603", db.getItemField(key, "k603"));
                // The key comes first here too, although the cylinder is the new record: the ids
                // must match the order of the two classes.
                db.linkItems(key, c, rcKey, rcCylinder);
                logHistoryNew(rcCylinder, c, db.getCachedName(c), QByteArray());
                ++r.count;
            }
        });
    if (result.ran()) MsgInfo(newRecordsText(result.count));
    return result;
}

} // namespace clavora
