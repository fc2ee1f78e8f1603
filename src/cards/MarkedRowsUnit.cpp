/*
 * Puts the question that precedes a card command while several rows are marked:
 * confirmShownRecordOnly() lets one row or none pass at once and otherwise asks with the sentence
 * from shownRecordOnlyText(), whose command name commandWord() reduces to the bare word.
 */
#include "cards/MarkedRowsUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"

namespace clavora {

namespace {

TMLStringList* texts() {
    static TMLStringList* table = nullptr;
    return UnitTextTable(table, "MarkedRows",
                         {
                             {1, u"In der Liste sind %1 Zeilen markiert.#13#\"%2\" gilt nur f\u00FCr den "
                                 u"angezeigten Datensatz: %3"},
                             {2, u"Nur f\u00FCr diesen Datensatz"},
                         });
}

QString commandWord(QString caption) {
    caption.remove(u'&');
    caption = caption.trimmed();
    while (caption.endsWith(u'.')) caption.chop(1);
    // Trimmed a second time because a blank may stand before the dots: "&Edit ..." becomes "Edit
    // ", then "Edit".
    return caption.trimmed();
}

} // namespace

QString shownRecordOnlyText(int32_t marked, const QString& command, const QString& record) {
    return GetUnitText(texts(), 1)
        .Text.replace(QStringLiteral("%1"), QString::number(marked))
        .replace(QStringLiteral("%2"), commandWord(command))
        .replace(QStringLiteral("%3"), record);
}

bool confirmShownRecordOnly(int32_t marked, const QString& command, const QString& record) {
    if (marked <= 1) return true;
    // Answer 1 is the button with text 2; every other answer counts as cancelling.
    return AskThreeWay(shownRecordOnlyText(marked, command, record), GetUnitText(texts(), 2).Text, QString(),
                       QString(), true) == 1;
}

} // namespace clavora
