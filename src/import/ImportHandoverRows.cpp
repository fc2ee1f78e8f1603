// Handover rows of the table import: the values of one row (or repetition) turned into the
// bookings of the transfer page.
#include "database/HolderUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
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

QString importHandoverRow(const QHash<QString, QString>& values, const TSeekItemsArray& recs,
                          const THandoverRowContext& context) {
    if (values.isEmpty()) return {};
    auto value = [&values](const char* key) { return values.value(QString::fromLatin1(key)).trimmed(); };

    if (!value("transcnt").isEmpty()) {
        bool ok = false;
        const int32_t count = value("transcnt").toInt(&ok);
        if (!ok || count < 1) return UnitCV100::GetText(138);
    }
    const TSeekItemRec& keyRec = recs[rcKey];
    const TSeekItemRec& personRec = recs[rcPerson];
    const TSeekItemRec& bunchRec = recs[rcKeyBunch];
    const int64_t key = keyRec.foundId, person = personRec.foundId, bunch = bunchRec.foundId;
    int relation = 0;
    if (key && person && !bunch)
        relation = 2;
    else if (key && bunch && !person)
        relation = 4;
    else if (key && person && bunch)
        relation = 1;
    else if (!key && person && bunch)
        relation = 3;

    if (relation == 0 || relation == 1) {
        if (!context.checkOnly) return {};
        if (!person && personRec.name.isEmpty() && bunchRec.name.isEmpty() && context.rowsWithoutPerson)
            ++*context.rowsWithoutPerson;
        if (!key && keyRec.name.isEmpty() && !bunch && bunchRec.name.isEmpty()) return GetText(16);
        if (relation == 1) return GetText(31);
    }

    const THandoverValues read = readHandoverValues(values, context);
    if (!read.error.isEmpty()) return read.error;
    if (read.withoutDate) {
        if (context.checkOnly && context.rowsWithoutDate) ++*context.rowsWithoutDate;
        return {};
    }
    const int32_t count = read.count;
    const PackedDate issue = read.issue, back = read.back, deadline = read.deadline;
    const int kind = read.kind;
    if (context.checkOnly) return {};

    const int64_t item = relation == 3 ? bunch : key;
    const THolderRef holder = relation == 4 ? THolderRef{owBunch, bunch} : THolderRef{owAPerson, person};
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
        o.TimeStamp = handoverStamp(issue, read.issueTime);
        o.Deadline = deadline;
        o.Count = count;
        o.Factor = -1;
        o.Remark = value("rem");
        o.CopyId = emboss;
        setOrderCabinet(o, cabinet);
        (void)o.execute();
    }
    if (back != 0) {
        TTransferOrder o;
        o.Mode = kind == 4 ? tmLost : tmReturn;
        o.ItemId = item;
        o.Source = holder;
        o.Date = back;
        o.TimeStamp = handoverStamp(back, read.backTime);
        o.HoldingDate = issue != 0 ? FormatPackedDate(issue) : QString();
        o.Remark = value("rem2");
        o.CopyId = emboss;
        o.Count = count;
        if (o.Mode == tmReturn) {
            o.Destination = {owStandardStorage, 0};
            o.Factor = 1;
        } else {
            o.Destination = {owLost, person};
            o.Factor = -1;
        }
        setOrderCabinet(o, cabinet);
        (void)o.execute();
    }
    if (back != 0 && kind == 3) {
        TTransferOrder o;
        o.Mode = tmDamaged;
        o.ItemId = key;
        o.Date = back;
        o.TimeStamp = handoverStamp(back, read.backTime);
        o.Count = count;
        o.Factor = -1;
        o.Source = {owStandardStorage, 0};
        o.Destination = {owDamaged, 0};
        o.Remark = value("rem");
        o.CopyId = emboss;
        setOrderCabinet(o, cabinet);
        (void)o.execute();
    }
    return {};
}

} // namespace clavora
