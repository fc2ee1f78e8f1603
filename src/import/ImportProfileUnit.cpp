/*
 * Converts a table-import mapping between its struct and the bytes of a profile file. Reading goes
 * through stages that each rely on the one before: decode the bytes, reject what is not text,
 * collect the lines by key, then interpret the values. Damage is decided before the first value is
 * interpreted, so a damaged result carries nothing but its flag. Faulty entries of the field list
 * are instead collected by name, and the rest of the profile stays usable.
 */
#include "import/ImportProfileUnit.h"

#include "foundation/BasicsUnit.h"
#include "output/ExcelUnit.h"

#include <QHash>
#include <QStringList>

namespace clavora {
namespace {

bool isAscii(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() > 0x7F) return false;
    return true;
}

// Unreadable, missing and overflowing text all give 0; only the ok flag tells them from a real 0.
int64_t readInt64(const QString& text, bool* ok = nullptr) {
    bool good = false;
    const qint64 v = text.trimmed().toLongLong(&good);
    if (ok) *ok = good;
    return good ? v : 0;
}

TImportProfile damagedProfile() {
    TImportProfile p;
    p.damaged = true;
    return p;
}

// A sign and digits, blanks around them aside.
bool looksLikeNumber(const QString& text) {
    // Only the form is judged, not the size: twenty nines pass here and fail later in readInt64,
    // which makes them a bad field number and not a text. A lone sign is no number.
    const QString t = text.trimmed();
    qsizetype i = t.startsWith(u'-') || t.startsWith(u'+') ? 1 : 0;
    if (i >= t.size()) return false;
    for (; i < t.size(); ++i)
        if (t[i] < u'0' || t[i] > u'9') return false;
    return true;
}

} // namespace

QByteArray writeImportProfile(const TImportProfile& p) {
    QByteArray out;
    auto line = [&out](const QString& text) { out += text.toUtf8() + "\r\n"; };
    if (!p.dataFileName.isEmpty()) {
        // The mark has to be the first bytes of the file, so it is written ahead of the first
        // line.
        if (!isAscii(p.dataFileName)) out += "\xEF\xBB\xBF";
        line(QStringLiteral("DataFileName=") + p.dataFileName);
    }
    line(QStringLiteral("ContainsColumnHeader=") + (p.containsColumnHeader ? u'1' : u'0'));
    if (!p.dateFormat.isEmpty()) line(QStringLiteral("DateFormat=") + p.dateFormat);
    line(QStringLiteral("PrimaryContentClass=") + QString::number(p.primaryContentClass));
    if (p.primaryContentClass == 5 && p.removeUnlistedPersons) line(QStringLiteral("RemoveUnlistedPersons=1"));
    line(QStringLiteral("KeySystemID=") + QString::number(p.keySystemId));
    line(QStringLiteral("BuildingID=") + QString::number(p.buildingId));
    QString fields;
    // Each number gets a semicolon, the last one too: 12 and 0 become "12;0;". The reader drops
    // the empty piece after the last semicolon, so no extra column appears.
    for (const int64_t id : p.fields) fields += QString::number(id) + u';';
    line(QStringLiteral("Fields=") + fields);
    return out;
}

TImportProfile parseImportProfile(const QByteArray& bytes) {
    QString text;
    if (bytes.startsWith("\xFF\xFE")) {
        text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
        bool damaged = bytes.size() % 2 != 0;
        // A high half followed by its low half is stepped over as a pair; a surrogate met in any
        // other place is damage.
        for (qsizetype i = 0; i < text.size() && !damaged; ++i) {
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
            else
                damaged = text[i].isSurrogate();
        }
        if (damaged) return damagedProfile();
    } else {
        const QByteArray utf8 = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
        // This has to come before the decoding, which would replace invalid bytes without
        // reporting them.
        if (!isValidUtf8(utf8)) return damagedProfile();
        text = QString::fromUtf8(utf8);
    }
    // A profile is text: no control character but TAB and the line ends.
    for (const QChar c : text)
        if (c.unicode() < 32 && c != u'\t' && c != u'\r' && c != u'\n') return damagedProfile();
    // Keys by name without regard to case; the first line with a key counts.
    QHash<QString, QString> values;
    for (QString l : text.split(u'\n')) {
        if (l.endsWith(u'\r')) l.chop(1);
        const qsizetype eq = l.indexOf(u'=');
        // Lines without "=" or without a name before it are skipped. The value is everything after
        // the first "=", so "DateFormat=a=b" yields "a=b".
        if (eq <= 0) continue;
        const QString key = l.left(eq).trimmed().toLower();
        if (!values.contains(key)) values.insert(key, l.mid(eq + 1));
    }
    // Text without a single key of the format is some other file.
    bool known = false;
    for (const char* key : {"datafilename", "containscolumnheader", "dateformat", "primarycontentclass",
                            "removeunlistedpersons", "keysystemid", "buildingid", "buildingname", "fields"})
        known = known || values.contains(QLatin1String(key));
    if (!known) return damagedProfile();
    TImportProfile p;
    p.dataFileName = values.value(QStringLiteral("datafilename"));
    // A missing line reads as 0 and so as false, although the struct starts with true.
    p.containsColumnHeader = readInt64(values.value(QStringLiteral("containscolumnheader"))) > 0;
    p.dateFormat = values.value(QStringLiteral("dateformat"));
    const int64_t cls = readInt64(values.value(QStringLiteral("primarycontentclass")));
    p.primaryContentClass = cls > 0 ? cls : 0;
    p.removeUnlistedPersons = readInt64(values.value(QStringLiteral("removeunlistedpersons"))) == 1;
    // The flag tells a missing line from one whose value is 0 or unreadable, since the number is 0
    // in each case.
    p.hasKeySystemId = values.contains(QStringLiteral("keysystemid"));
    p.keySystemId = readInt64(values.value(QStringLiteral("keysystemid")));
    p.hasBuildingId = values.contains(QStringLiteral("buildingid"));
    p.buildingId = readInt64(values.value(QStringLiteral("buildingid")));
    if (values.contains(QStringLiteral("buildingname"))) p.buildingName = values.value(QStringLiteral("buildingname"));
    p.hasFields = values.contains(QStringLiteral("fields"));
    const QStringList parts = values.value(QStringLiteral("fields")).split(u';', Qt::SkipEmptyParts);
    // On this way out the field list stays empty while hasFields is already set.
    if (parts.size() > kMaxSheetCols) {
        p.badFields = parts;
        return p;
    }
    // Every part adds exactly one entry, because an entry's position assigns it to its column.
    // "12;abc;-3;7" gives 12, 0, 0, 7, with "abc" in textFields and "-3" in badFields. A part of
    // blanks becomes 0 without being named.
    for (const QString& part : parts) {
        // A text that is no number stands for "(ignorieren)"; a number no field can have is named.
        if (!looksLikeNumber(part)) {
            if (!part.trimmed().isEmpty()) p.textFields << part.trimmed();
            p.fields.push_back(0);
            continue;
        }
        bool ok = false;
        const int64_t id = readInt64(part, &ok);
        if (!ok || id < 0 || id > kProfileFieldMax) {
            p.badFields << part.trimmed();
            p.fields.push_back(0);
        } else {
            p.fields.push_back(id);
        }
    }
    return p;
}

} // namespace clavora
