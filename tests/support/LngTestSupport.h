#pragma once
// The program's language file and checks of the units' text tables against it.
#include "support/TestPaths.h"
#include "foundation/LngUnit.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace clavora::test {

inline QString programLanguageFile() {
    return ::clavora::test::sourceRootDir() + QStringLiteral("/System/Languages/Clavora.lng");
}

// Walks the text tables built so far whose entry 0 is one of units. Every numbered entry
// must translate into target through env (no fallback); the entries that do not are
// returned as "Unit n: text". found receives the units whose table exists.
inline QStringList untranslatedTableEntries(TLngEnvironment* env, const QStringList& units, uint8_t target,
                                            QSet<QString>* found = nullptr) {
    QStringList missing;
    for (int t = 0; t < UnitTextTableCount(); ++t) {
        const TMLStringList* table = UnitTextTableAt(t);
        if (!table || table->count() == 0 || !units.contains(table->text(0))) continue;
        if (found) found->insert(table->text(0));
        for (int i = 0; i < table->count(); ++i) {
            if (table->number(i) == 0) continue;
            const TLngStrRec r = TranslateTextTo(env, table->text(i), table->Lang, target, target);
            if (r.Lang != target || r.Text.isEmpty())
                missing << QStringLiteral("%1 %2: %3")
                               .arg(table->text(0))
                               .arg(table->number(i))
                               .arg(table->text(i));
        }
    }
    return missing;
}

// The same walk through the unit's own lookup: every numbered entry is asked for with
// GetUnitText on the global environment; an answer that is still the German source ("#13#"
// as CR) is listed as "Unit n: text", unless the language file gives target the very same
// words. found receives the units whose table exists.
inline QStringList unitTextsStillInGerman(const QStringList& units, uint8_t target,
                                          QSet<QString>* found = nullptr) {
    QStringList missing;
    for (int t = 0; t < UnitTextTableCount(); ++t) {
        const TMLStringList* table = UnitTextTableAt(t);
        if (!table || table->count() == 0 || !units.contains(table->text(0))) continue;
        if (found) found->insert(table->text(0));
        for (int i = 0; i < table->count(); ++i) {
            if (table->number(i) == 0) continue;
            QString source = table->text(i);
            ReplaceLineBreakMarks(source, u"\r");
            const TLngStrRec answer = GetUnitText(table, table->number(i));
            const bool sameWords =
                TranslateTextTo(GlobalLngEnv(), table->text(i), table->Lang, target, target).Lang == target;
            if (answer.Text.isEmpty() || (answer.Text == source && !sameWords))
                missing << QStringLiteral("%1 %2: %3")
                               .arg(table->text(0))
                               .arg(table->number(i))
                               .arg(table->text(i));
        }
    }
    return missing;
}

} // namespace clavora::test
