#include "import/ImportKwd2015Unit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/StrToolsUnit.h"
#include "platform/Win1252.h"

#include <QFileInfo>
#include <limits>
#include <map>

namespace clavora {

namespace ImportKwdUnit {
namespace {
TMLStringList* texts() {
    static TMLStringList* table = nullptr;
    return UnitTextTable(table, "ImportKwdUnit",
                         {
                             {1, u"Unbekannte Satzart \"%1\" gefunden."},
                             {2, u"Bitte senden Sie Ihre KWD-Datei zur Pr\u00FCfung an TARVO."},
                             {3, u"Der Import wird trotzdem fortgesetzt."},
                             {5, u"Die KWD-Datei wird gepr\u00FCft."},
                             {7, u"Ladefehler!#13#Der Importvorgang konnte nicht gestartet werden."},
                             {8, u"Die KWD-Datei wird importiert."},
                             {9, u"Die KWD-Datei wurde unvollst\u00E4ndig importiert."},
                             {10, u"Die KWD-Datei wurde nicht importiert."},
                             {11, u"Anlage ohne ID"},
                             {12, u"Schlie\u00DFgruppe ohne Namen"},
                             {14, u"Unbenannt"},
                             {16, u"Auftr\u00E4ge werden nicht importiert"},
                             {17, u"Die KWD-Datei endet mitten in einer Zeile: sie ist "
                                  u"unvollst\u00E4ndig.#13#Es wurde nichts importiert."},
                             {19, u"Schl\u00FCssel \"%1\": seine Schlie\u00DFung \"%2\" ist in der Datei "
                                  u"nicht beschrieben.#13#Der Schl\u00FCssel wird nicht importiert."},
                             {18, u"Die Datei hat keine Kopfzeile, die sie als KWD-Datei ausweist (zum "
                                  u"Beispiel \"O;KWD;2015\").#13#Es wurde nichts importiert."},
                             // The title of the file dialog.
                             {20, u"KWD importieren"},
                         });
}
} // namespace
QString GetText(int number) {
    return GetUnitText(texts(), number).Text;
}
QString GetTextFmt(int number, const QString& arg) {
    return GetUnitTextFmt(texts(), number, arg);
}
} // namespace ImportKwdUnit

int32_t kwdFieldBase(QChar kind) {
    switch (kind.unicode()) {
    case u'A':
        return 700;
    case u'C':
        return 600;
    case u'D':
        return 200;
    case u'E':
        return 140000;
    case u'F':
        return 1200;
    case u'K':
        return 300;
    case u'L':
        return 100;
    default:
        return 0;
    }
}

namespace {

// The lines that are not blank, up to maxLines of them; none beyond.
std::optional<QStringList> textLinesOf(const QByteArray& bytes, qsizetype maxLines) {
    const QString text = isValidUtf8(bytes) ? QString::fromUtf8(bytes) : platform::fromWin1252(bytes);
    // A CR, an LF or a CR LF ends a line.
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && text[i] != u'\r' && text[i] != u'\n') continue;
        bool blank = true;
        for (qsizetype j = start; j < i && blank; ++j) blank = text[j].unicode() < 33;
        if (!blank) {
            if (lines.size() >= maxLines) return std::nullopt;
            lines << text.mid(start, i - start);
        }
        start = i + 1;
    }
    lines.squeeze();
    return lines;
}

} // namespace

QStringList kwdTextLines(const QByteArray& bytes) {
    return *textLinesOf(bytes, std::numeric_limits<qsizetype>::max());
}

std::optional<QStringList> loadKwdFileLines(const QString& fileName) {
    if (QFileInfo(fileName).size() > kMaxKwdFileBytes) return std::nullopt;
    QByteArray bytes;
    if (ReadFileToStringMax(fileName, bytes, kMaxKwdFileBytes + 1) != rOk || bytes.size() > kMaxKwdFileBytes)
        return std::nullopt;
    return textLinesOf(bytes, kMaxKwdLines);
}

namespace {

QString trim33(const QString& s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s[b].unicode() < 33) ++b;
    while (e > b && s[e - 1].unicode() < 33) --e;
    return s.mid(b, e - b);
}

int32_t numberOf(const QString& text) {
    bool ok = false;
    const int32_t n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

} // namespace

bool TKwdTable::parseKwdLines(const QStringList& textLines) {
    m_lines.clear();
    m_delimiter = QChar();
    m_badLine = -1;
    qsizetype header = -1;
    for (qsizetype i = 0; i < textLines.size(); ++i) {
        const QString t = trim33(textLines[i]);
        if (t.size() >= 5 && t[0] == u'O' && QStringView(t).mid(2, 3) == u"KWD") {
            m_delimiter = t[1];
            header = i;
            break;
        }
    }
    // Fields are cut as bytes: the delimiter must be one.
    if (m_delimiter.isNull() || m_delimiter.unicode() > 127) {
        m_delimiter = QChar();
        return false;
    }
    const char delimiter = static_cast<char>(m_delimiter.unicode());
    // After the header every line is a record: its kind letter, then the delimiter before its
    // fields; a control character (but TAB) belongs to no text of a plan.
    for (qsizetype i = header + 1; i < textLines.size(); ++i) {
        const QString t = trim33(textLines[i]);
        if (t.isEmpty()) continue;
        // (A header line declares a delimiter of its own.)
        bool good = t[0] >= u'A' && t[0] <= u'Z' && (t.size() == 1 || t[1] == m_delimiter || t[0] == u'O');
        for (qsizetype j = 0; j < t.size() && good; ++j) good = t[j].unicode() >= 32 || t[j] == u'\t';
        if (!good) {
            m_badLine = i;
            m_delimiter = QChar();
            return false;
        }
    }
    m_lines.resize(static_cast<size_t>(textLines.size()));
    for (qsizetype i = 0; i < textLines.size(); ++i) {
        TKwdLine& line = m_lines[static_cast<size_t>(i)];
        line.lineNumber = static_cast<int32_t>(i);
        const QString t = trim33(textLines[i]);
        if (t.isEmpty()) continue;
        line.kind = t[0];
        line.base = kwdFieldBase(line.kind);
        QStringList values{QString(line.kind)};
        QByteArray rest = t.toUtf8();
        QByteArray field;
        cutCsvField(field, rest, delimiter);
        for (int n = 1; n < kKwdFieldCount && !rest.isEmpty(); ++n) {
            cutCsvField(field, rest, delimiter);
            values << QString::fromUtf8(field);
        }
        line.fields.set(std::move(values));
    }
    indexKwdLines();
    return true;
}

void TKwdTable::clearKwdLines() {
    m_lines.clear();
    indexKwdLines();
}

void TKwdTable::indexKwdLines() {
    m_closingById.clear();
    m_closingByDesignation.clear();
    m_relationsFrom.clear();
    m_fLinesTo.clear();
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const TKwdLine& l = m_lines[i];
        if (l.kind == u'A' || l.kind == u'C') m_closingById.try_emplace(l.fields[1], i);
        if (l.kind == u'C' && (l.fields[1].isEmpty() || l.fields[10] == QStringLiteral("6")))
            m_closingByDesignation.try_emplace(l.fields[3], i);
        if (l.kind == u'E' || l.kind == u'F') m_relationsFrom[l.fields[1]].push_back(i);
        if (l.kind == u'F') m_fLinesTo[l.fields[2]].push_back(i);
    }
}

QString TKwdTable::GetKwdField(const TKwdLine& line, int32_t number) {
    const int64_t index = int64_t(number) - line.base;
    if (index < 0 || index >= kKwdFieldCount) {
        MsgError(QStringLiteral("internal Error in GetKwdField-Method"));
        return QString();
    }
    return line.fields[static_cast<size_t>(index)];
}

bool TKwdTable::findKwdClosing(const QString& identifier, QString& designation, QString& type) const {
    if (const auto it = m_closingById.find(identifier); it != m_closingById.end()) {
        const TKwdLine& l = m_lines[it->second];
        designation = l.fields[3];
        type = l.fields[5];
        return true;
    }
    const auto it = m_closingByDesignation.find(identifier);
    if (it == m_closingByDesignation.end()) return false;
    const TKwdLine& l = m_lines[it->second];
    designation = l.fields[3];
    type = l.fields[5];
    if (type.isEmpty()) {
        switch (numberOf(l.fields[10])) {
        case 1:
            type = QStringLiteral("E");
            break;
        case 2:
            type = QStringLiteral("I");
            break;
        case 6:
            type = designation == QStringLiteral("GHS") ? QStringLiteral("GHS") : QStringLiteral("GS");
            break;
        default:
            break;
        }
    }
    return true;
}

QString TKwdTable::findMasterClosing(const QString& identifier) const {
    QString designation;
    QString type;
    if (!findKwdClosing(identifier, designation, type) || type != QStringLiteral("I")) return QString();
    const auto from = m_relationsFrom.find(identifier);
    if (from == m_relationsFrom.end()) return QString();
    for (const size_t i : from->second) {
        const QString& other = m_lines[i].fields[2];
        if (findKwdClosing(other, designation, type) && type == QStringLiteral("M")) return other;
    }
    return QString();
}

QStringList TKwdTable::kwdGroupClosings(const QString& identifier) const {
    QStringList closings;
    const auto from = m_relationsFrom.find(identifier);
    if (from == m_relationsFrom.end()) return closings;
    for (const size_t i : from->second) {
        const QString& other = m_lines[i].fields[2];
        if (other.isEmpty()) continue;
        if (other != identifier) {
            closings << other;
            continue;
        }
        if (const auto to = m_fLinesTo.find(identifier); to != m_fLinesTo.end())
            for (const size_t j : to->second) closings << m_lines[j].fields[1];
    }
    return closings;
}

bool TKwdTable::kwdPositionsUnique() const {
    std::map<QString, int> counts;
    for (const TKwdLine& l : m_lines)
        if (l.kind == u'D' && ++counts[l.fields[5]] > 1) return false;
    return true;
}

int TKwdTable::countKwdGroupLines() const {
    int n = 0;
    for (const TKwdLine& l : m_lines)
        if (l.kind == u'A') ++n;
    return n;
}

int32_t kwdKeyKind(const QString& type) {
    if (type == QStringLiteral("E")) return 1;
    if (type == QStringLiteral("GS")) return 2;
    if (type == QStringLiteral("GHS")) return 5;
    if (type == QStringLiteral("I")) return 8;
    if (type == QStringLiteral("M")) return 9;
    return 0;
}

QString kwdDigitsOnly(const QString& text) {
    QString digits;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9') digits += c;
    qsizetype zeros = 0;
    while (zeros < digits.size() - 1 && digits[zeros] == u'0') ++zeros;
    return digits.mid(zeros);
}

TCylinderFeatures splitCylinderFeatures(const QString& text) {
    TCylinderFeatures f;
    QStringList rest;
    for (const QString& raw : text.split(u',')) {
        const QString piece = raw.trimmed();
        if (piece.isEmpty()) continue;
        const qsizetype eq = piece.indexOf(u'=');
        const QString name = eq > 0 ? piece.left(eq).trimmed().toUpper() : QString();
        if (name == QStringLiteral("L"))
            f.length = piece.mid(eq + 1).trimmed();
        else if (name == QStringLiteral("OF"))
            f.surface = piece.mid(eq + 1).trimmed();
        else
            rest << piece;
    }
    f.type = rest.join(u',');
    return f;
}

void makeKwdCylinderNames(const QString& field201, const QString& field202, const QString& designation,
                          int& unnamedCounter, QString& name, QString& second) {
    name = field201;
    second = field202;
    if (name == second) second.clear();
    if (name.isEmpty() && !second.isEmpty()) {
        name = second;
        second.clear();
    }
    if (name.isEmpty()) {
        ++unnamedCounter;
        name = ImportKwdUnit::GetText(14) + QString::number(unnamedCounter);
        if (!designation.isEmpty()) name += u' ' + designation;
    }
}

} // namespace clavora
