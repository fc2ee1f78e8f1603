// Handover rows of the table import: the values of one row (or repetition) turned into the
// bookings of the transfer page.
#include "database/HolderUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100TextChecks.h"
#include "foundation/LogFilesUnit.h"
#include "foundation/ParamsUnit.h"
#include "handover/TransferUnit.h"
#include "import/ImportRunUnit.h"

#include <QRegularExpression>
#include <utility>

namespace clavora {
namespace {

using ImportUnit::GetText;

// A date that could not be read, named in brackets.
QString dateError(const QString& text) {
    return GetText(10) + QStringLiteral(" (") + text + QLatin1Char(')');
}

// A cabinet the item is not linked to changes nothing; without a cabinet the item's only one
// is taken; a storage end of the order becomes that cabinet.
void setOrderCabinet(TTransferOrder& order, int64_t cabinet) {
    TMiniDB& db = mainDB();
    if (cabinet != 0 && !db.isLinkedTo(order.ItemId, rcKeyCabinet, cabinet)) return;
    if (cabinet == 0) cabinet = db.getOnlyLinkedItem(order.ItemId, rcKeyCabinet);
    if (cabinet == 0) return;
    if (order.Source.Kind == owStandardStorage) order.Source = {owAStorage, cabinet};
    if (order.Destination.Kind == owStandardStorage) order.Destination = {owAStorage, cabinet};
    order.CabinetId = cabinet;
}

// A key or bunch the import made starts without pieces: it gets those it hands out, so that
// its stock never goes below 0.
void holdPiecesToHandOut(int64_t item, int32_t count) {
    TMiniDB& db = mainDB();
    const int32_t inStock = db.getItemField(item, "cnt").toInt();
    if (inStock >= count) return;
    const int32_t more = count - inStock;
    (void)db.setItemField(item, "total", QByteArray::number(db.getItemField(item, "total").toInt() + more));
    (void)db.setItemField(item, "cnt", QByteArray::number(inStock + more));
}

// Years 1900 to 1915 stand for 2000 to 2015 (two-digit years read in the wrong century).
PackedDate shiftCentury(PackedDate d) {
    FixPackedDateCentury(d);
    return d;
}

// Where the date stands in a date text: from the first digit (the first character when there is
// none), the run of digits, "-", "." and "/"; first and end.
std::pair<qsizetype, qsizetype> dateRun(const QString& text) {
    qsizetype start = 0;
    while (start < text.size() && !text[start].isDigit()) ++start;
    if (start == text.size()) start = 0;
    qsizetype end = start;
    while (end < text.size() &&
           (text[end].isDigit() || text[end] == u'-' || text[end] == u'.' || text[end] == u'/'))
        ++end;
    return {start, end};
}

// The journal's date and time of a handover, as the transfer page writes them: the day with the
// time of day the table gives; a handover of today without one at the moment it is booked; a
// past day alone ('': the order's date).
QString handoverStamp(PackedDate date, const QString& time) {
    if (!time.isEmpty() && PackedDateDay(date) > 0) return FormatPackedDate(date) + QChar(0xA0) + time;
    if (date == GetLocalPackedDate()) return QString::fromUtf8(toUtf8(logTimeStamp()));
    return {};
}

} // namespace

QString handoverTimeOfDay(const QString& text) {
    static const QRegularExpression time(
        QStringLiteral("^\\s*T?\\s*(\\d{1,2})[:.](\\d{2})(?:[:.](\\d{2}))?(?!\\d)"));
    const QRegularExpressionMatch m = time.match(text.mid(dateRun(text).second));
    if (!m.hasMatch()) return {};
    const int h = m.captured(1).toInt(), mi = m.captured(2).toInt();
    const bool withSeconds = m.capturedLength(3) > 0;
    const int s = withSeconds ? m.captured(3).toInt() : 0;
    if (h > 23 || mi > 59 || s > 59) return {};
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QChar(u'0')); };
    return two(h) + u':' + two(mi) + (withSeconds ? u':' + two(s) : QString());
}

int32_t parseHandoverDate(const QString& text) {
    const auto [start, end] = dateRun(text);
    const QString run = text.mid(start, end - start);
    if (run.isEmpty()) return 0;
    const PackedDate d = ParseDateText(run, false, false);
    // The reader takes a day up to 31 in every month; a handover on 31 February took no place.
    if (PackedDateDay(d) > 0 && PackedDateMonth(d) > 0 && PackedDateDay(d) > PackedDateDaysInMonth(d))
        return 0;
    return d;
}

THandoverValues readHandoverValues(const QHash<QString, QString>& values,
                                   const THandoverRowContext& context) {
    THandoverValues r;
    auto value = [&values](const char* key) { return values.value(QString::fromLatin1(key)).trimmed(); };
    if (!value("transcnt").isEmpty()) {
        bool ok = false;
        r.count = value("transcnt").toInt(&ok);
        if (!ok || r.count < 1) {
            r.error = UnitCV100::GetText(138);
            return r;
        }
    }
    const QString backText = value("backdate");
    r.back = parseHandoverDate(backText);
    r.backTime = handoverTimeOfDay(backText);
    if (!backText.isEmpty() && r.back == 0) {
        r.error = dateError(backText);
        return r;
    }
    const QString deadlineText = value("deadline");
    r.deadline = parseHandoverDate(deadlineText);
    if (!deadlineText.isEmpty() && r.deadline == 0) {
        r.error = dateError(deadlineText);
        return r;
    }
    QString issueText = value("transdate");
    if (issueText.isEmpty() && context.fictitiousDate) {
        if (r.back != 0) {
            r.error = dateError(QString());
            return r;
        }
        issueText = QStringLiteral("2020-01-01");
    }
    r.issue = parseHandoverDate(issueText);
    r.issueTime = handoverTimeOfDay(issueText);
    if (!issueText.isEmpty() && r.issue == 0) {
        r.error = dateError(issueText);
        return r;
    }
    if (r.issue == 0 && r.back == 0) {
        r.withoutDate = true;
        return r;
    }
    r.issue = shiftCentury(r.issue);
    r.back = shiftCentury(r.back);

    const QString word = value("transtype").toUpper();
    if (!word.isEmpty()) {
        auto has = [&word](std::initializer_list<const char16_t*> parts) {
            for (const char16_t* p : parts)
                if (word.contains(QString::fromUtf16(p))) return true;
            return false;
        };
        if (has({u"AUSG", u"ISSU", u"DISTRIB"})) r.kind = 1;
        if (has({u"R\u00DCCK", u"RETURN", u"RESTITU", u"RETO"})) r.kind = 2;
        if (has({u"DEFE", u"BROKE"})) r.kind = 3;
        if (has({u"VERL", u"LOST"})) r.kind = 4;
        if (r.kind == 0) {
            r.error = QStringLiteral("unknown Transfer Type");
            return r;
        }
        if (r.kind >= 2 && r.back == 0) {
            if (context.returnDateMapped) {
                r.error = GetText(10);
                return r;
            }
            r.back = r.issue;
            r.issue = 0;
            r.backTime = std::exchange(r.issueTime, QString());
        }
    }
    if (r.issue > 0 && r.back > 0 && r.back < r.issue) {
        std::swap(r.issue, r.back);
        std::swap(r.issueTime, r.backTime);
    }
    const int flag = value("BigKeyFlag").toInt();
    if (flag == 4) r.kind = 3;
    if (flag == 8) r.kind = 4;
    // The texts the bookings store: refused here as the booking would refuse them, with the
    // field named, before anything of the row is written.
    const bool issueOrDefect = r.issue != 0 || (r.back != 0 && r.kind == 3);
    const std::pair<bool, std::pair<const char*, const char*>> texts[] = {
        {issueOrDefect, {"rem", "Bemerkung"}},
        {r.back != 0, {"rem2", "Bemerkung"}},
        {true, {"keyemboss", "Kennung"}},
    };
    for (const auto& [used, field] : texts) {
        if (!used) continue;
        if (QString refused = recordTextRefusal(value(field.first), QString::fromLatin1(field.second));
            !refused.isEmpty()) {
            r.error = refused;
            return r;
        }
    }
    return r;
}

std::vector<TransferModeType> THandoverValues::modes() const {
    std::vector<TransferModeType> out;
    if (!error.isEmpty() || withoutDate) return out;
    if (issue != 0) out.push_back(tmIssue);
    if (back != 0) out.push_back(kind == 4 ? tmLost : tmReturn);
    if (back != 0 && kind == 3) out.push_back(tmDamaged);
    return out;
}

THandoverRowPlan planHandoverRow(const QHash<QString, QString>& values, const TSeekItemsArray& recs,
                                 const THandoverRowContext& context) {
    THandoverRowPlan plan;
    if (values.isEmpty()) return plan;
    const QString countText = values.value(QStringLiteral("transcnt")).trimmed();
    if (!countText.isEmpty()) {
        bool ok = false;
        const int32_t count = countText.toInt(&ok);
        if (!ok || count < 1) {
            plan.error = UnitCV100::GetText(138);
            return plan;
        }
    }
    const TSeekItemRec& keyRec = recs[rcKey];
    const TSeekItemRec& personRec = recs[rcPerson];
    const TSeekItemRec& bunchRec = recs[rcKeyBunch];
    // Before the row's records are made, a record the row names stands for the one the import
    // makes (a record it may not make has refused the row already).
    const auto present = [&context](const TSeekItemRec& rec) {
        return rec.foundId != 0 || (!context.recordsMade && seekRecHasKey(rec));
    };
    const bool key = present(keyRec), person = present(personRec), bunch = present(bunchRec);
    int& relation = plan.relation;
    if (key && person && !bunch)
        relation = 2;
    else if (key && bunch && !person)
        relation = 4;
    else if (key && person && bunch)
        relation = 1;
    else if (!key && person && bunch)
        relation = 3;

    if (relation == 0 || relation == 1) {
        plan.noPerson = !person && personRec.name.isEmpty() && bunchRec.name.isEmpty();
        if (!context.checkOnly) {
            // An import books nothing of such a row and names it.
            plan.skip = relation == 0 && plan.noPerson ? THandoverSkip::NoPerson : THandoverSkip::NothingToBook;
            return plan;
        }
        if (!key && keyRec.name.isEmpty() && !bunch && bunchRec.name.isEmpty()) {
            plan.error = GetText(16);
            return plan;
        }
        if (relation == 1) {
            plan.error = GetText(31);
            return plan;
        }
    }

    plan.read = readHandoverValues(values, context);
    if (!plan.read.error.isEmpty()) {
        plan.error = plan.read.error;
        return plan;
    }
    if (plan.read.withoutDate)
        plan.skip = THandoverSkip::NoDate;
    else if (relation == 0)
        plan.skip = plan.noPerson ? THandoverSkip::NoPerson : THandoverSkip::NothingToBook;
    return plan;
}

namespace {

// The name a pending holding is kept under: the record's ID when it exists, else its name.
QString pendingKey(const TSeekItemRec& rec) {
    return rec.foundId != 0 ? QString::number(rec.foundId) : u'n' + rec.name.trimmed().toUpper();
}

// Books the order as the transfer page does; the reason when it is refused, nothing shown.
QString bookImportedOrder(TTransferOrder& o, const QString& itemName, const QString& holderName) {
    if (QString refused = transferOrderRefusal(o); !refused.isEmpty()) return refused;
    if (o.execute()) return {};
    return ImportUnit::GetText(95).arg(itemName, holderName);
}

} // namespace

QString importHandoverRow(const QHash<QString, QString>& values, const TSeekItemsArray& recs,
                          const THandoverRowContext& context) {
    const THandoverRowPlan plan = planHandoverRow(values, recs, context);
    if (plan.noPerson && context.checkOnly && context.rowsWithoutPerson) ++*context.rowsWithoutPerson;
    if (!plan.error.isEmpty()) return plan.error;
    if (plan.skip == THandoverSkip::NoDate && context.checkOnly && context.rowsWithoutDate)
        ++*context.rowsWithoutDate;
    if (context.skip) *context.skip = plan.skip;
    if (values.isEmpty() || plan.skip != THandoverSkip::None) return {};

    auto value = [&values](const char* key) { return values.value(QString::fromLatin1(key)).trimmed(); };
    const int relation = plan.relation;
    const int32_t count = plan.read.count;
    const PackedDate issue = plan.read.issue, back = plan.read.back, deadline = plan.read.deadline;
    const int kind = plan.read.kind;
    const TSeekItemRec& keyRec = recs[rcKey];
    const TSeekItemRec& personRec = recs[rcPerson];
    const TSeekItemRec& bunchRec = recs[rcKeyBunch];
    const TSeekItemRec& itemRec = relation == 3 ? bunchRec : keyRec;
    const TSeekItemRec& holderRec = relation == 4 ? bunchRec : personRec;
    const int64_t item = itemRec.foundId;
    const QString itemName = item != 0 ? QString::fromUtf8(mainDB().getCachedName(item)) : itemRec.name;
    const QString holderName =
        holderRec.foundId != 0 ? QString::fromUtf8(mainDB().getCachedName(holderRec.foundId)) : holderRec.name;
    if (item == 0 || holderRec.foundId == 0 || (kind == 3 && keyRec.foundId == 0)) {
        // Only a check meets records the import would make: they hold nothing yet, so a return
        // or loss takes back only what an earlier row (or this one) handed them.
        if (!context.checkOnly || !context.pendingHoldings) return {};
        const QString pair = pendingKey(itemRec) + u'|' + pendingKey(holderRec);
        int32_t held = context.pendingHoldings->value(pair) + (issue != 0 ? count : 0);
        if (back != 0) {
            if (held < count) return holdingMissingText(itemName, holderName, count);
            held -= count;
        }
        context.pendingHoldings->insert(pair, held);
        return {};
    }

    const THolderRef holder =
        relation == 4 ? THolderRef{owBunch, bunchRec.foundId} : THolderRef{owAPerson, personRec.foundId};
    const int64_t cabinet = recs[rcKeyCabinet].foundId;
    const QString emboss = value("keyemboss");
    if (issue != 0) {
        if (context.madeItems && context.madeItems->contains(item)) holdPiecesToHandOut(item, count);
        TTransferOrder o;
        o.Mode = tmIssue;
        o.ItemId = item;
        o.Source = {owStandardStorage, 0};
        o.Destination = holder;
        o.Date = issue;
        o.TimeStamp = handoverStamp(issue, plan.read.issueTime);
        o.Deadline = deadline;
        o.Count = count;
        o.Factor = -1;
        o.Remark = value("rem");
        o.CopyId = emboss;
        setOrderCabinet(o, cabinet);
        if (QString refused = bookImportedOrder(o, itemName, holderName); !refused.isEmpty()) return refused;
    }
    if (back != 0) {
        TTransferOrder o;
        o.Mode = kind == 4 ? tmLost : tmReturn;
        o.ItemId = item;
        o.Source = holder;
        o.Date = back;
        o.TimeStamp = handoverStamp(back, plan.read.backTime);
        o.HoldingDate = issue != 0 ? FormatPackedDate(issue) : QString();
        o.Remark = value("rem2");
        o.CopyId = emboss;
        o.Count = count;
        if (o.Mode == tmReturn) {
            o.Destination = {owStandardStorage, 0};
            o.Factor = 1;
        } else {
            o.Destination = {owLost, personRec.foundId};
            o.Factor = -1;
        }
        setOrderCabinet(o, cabinet);
        if (QString refused = bookImportedOrder(o, itemName, holderName); !refused.isEmpty()) return refused;
    }
    if (back != 0 && kind == 3) {
        TTransferOrder o;
        o.Mode = tmDamaged;
        o.ItemId = keyRec.foundId;
        o.Date = back;
        o.TimeStamp = handoverStamp(back, plan.read.backTime);
        o.Count = count;
        o.Factor = -1;
        o.Source = {owStandardStorage, 0};
        o.Destination = {owDamaged, 0};
        o.Remark = value("rem");
        o.CopyId = emboss;
        setOrderCabinet(o, cabinet);
        if (QString refused = bookImportedOrder(o, itemName, holderName); !refused.isEmpty()) return refused;
    }
    return {};
}

} // namespace clavora
