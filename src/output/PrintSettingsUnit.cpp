#include "output/PrintSettingsUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Passwords.h"
#include "domain/UnitCV100Relations.h"
#include "domain/UnitCV100Settings.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/ParamsUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "output/FontStoreUnit.h"
#include "output/HtmlToPdfUnit.h"
#include "output/TableUnit.h"
#include "platform/GlobalResets.h"
#include "shell/UnitCV100WinServices.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <cmath>

namespace clavora {

namespace {

TFieldValueForKey& fieldValueProvider() {
    static TFieldValueForKey provider;
    return provider;
}

const platform::GlobalResetRegistrar kReset("PrintSettingsUnit", [] { fieldValueProvider() = nullptr; });

// The value of the line "name=..." (name without regard to case); found tells whether there is one.
QString lineValue(const QStringList& lines, const QString& name, bool* found = nullptr) {
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && line.left(eq).compare(name, Qt::CaseInsensitive) == 0) {
            if (found) *found = true;
            return line.mid(eq + 1);
        }
    }
    if (found) *found = false;
    return QString();
}

bool isAttributeName(const QString& name) {
    if (name.isEmpty()) return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                        u == u'-' || u == u'_' || u == u':';
        if (!ok) return false;
    }
    return true;
}

QString encodeAttributeValue(const QString& value) {
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    for (const char ch : value.toUtf8()) {
        const auto b = static_cast<unsigned char>(ch);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '*' ||
            b == '-' || b == '.' || b == '@' || b == '_') {
            out += QChar(b);
        } else if (b == ' ') {
            out += u'+';
        } else {
            out += u'%';
            out += QChar(hex[b >> 4]);
            out += QChar(hex[b & 15]);
        }
    }
    return out;
}

QString replaceNoCase(QString s, const QString& what, const QString& with) {
    return s.replace(what, with, Qt::CaseInsensitive);
}

// The image tag of the image placeholder; '' without an existing file.
QString imageTag(const QStringList& parameters) {
    QString file = lineValue(parameters, QStringLiteral("file"));
    QString width = lineValue(parameters, QStringLiteral("width")).trimmed();
    const QString dataPath = PgmSet().DataPath;
    file = replaceNoCase(file, QStringLiteral("%datapath%\\"), dataPath);
    file = replaceNoCase(file, QStringLiteral("%datapath%"), dataPath);
    file.replace(u'\\', u'/');
    if (file.isEmpty() || !QFileInfo(file).isFile()) return QString();
    if (!width.isEmpty() && width.back().isDigit()) width += QStringLiteral("px");
    QString style;
    if (!width.isEmpty()) style = QStringLiteral(" style=\"width:") + htmlEscapeText(width) + u'"';
    return QStringLiteral("<img src=\"") + htmlEscapeText(file) + u'"' + style + QStringLiteral(" />");
}

// The stand-in of the record cards' field values: "item.<f>" reads the item; "<class word>.<f>"
// reads the item when it is of that class, else the related record of that class; any other
// key is a field of the item.
QString standInFieldValue(const QString& key, int64_t item, const TRelatedRecords& related) {
    TMiniDB& db = mainDB();
    const qsizetype dot = key.indexOf(u'.');
    if (dot > 0) {
        const QString head = key.left(dot);
        const QString field = key.mid(dot + 1);
        if (head.compare(QStringLiteral("item"), Qt::CaseInsensitive) == 0)
            return item > 0 ? db.getItemFieldW(item, field.toUtf8()) : QString();
        for (int cls = 1; cls < 256; ++cls) {
            const QString word = classWord(cls, false).Text;
            if (word.isEmpty() || word.compare(head, Qt::CaseInsensitive) != 0) continue;
            const int64_t id = item > 0 && db.getItemClass(item) == cls ? item : related[size_t(cls)];
            return id > 0 ? db.getItemFieldW(id, field.toUtf8()) : QString();
        }
    }
    return item > 0 ? db.getItemFieldW(item, key.toUtf8()) : QString();
}

} // namespace

QString defaultPrintCss() {
    return QStringLiteral(
        "body { font-family:Arial,Helvetica; font-size:12pt; }\r\n"
        ".ListStyle { width:100%; border-collapse:collapse; }\r\n"
        ".ListStyle td,th { padding:0.5em; vertical-align:top; border:1px solid #808080; }\r\n");
}

QString htmlEscapeText(const QString& s) {
    QString out;
    out.reserve(s.size() + s.size() / 8);
    for (const QChar c : s) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        case u'\'':
            out += QLatin1String("&#39;");
            break;
        case u'\0':
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString lineBreaksToBr(const QString& s) {
    // Our line lists end lines with LF alone, so LF starts the conversion as well.
    if (!s.contains(u'\r') && !s.contains(u'\n')) return s;
    QString out = s;
    out.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    out.replace(u'\r', QLatin1String("<br>"));
    out.replace(u'\n', QLatin1String("<br>"));
    return out;
}

QString tableAttributesFromParameters(const QStringList& parameters) {
    QString out;
    for (const QString& line : parameters) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 1) continue;
        const QString name = line.left(eq);
        if (!isAttributeName(name)) continue;
        out += name + QStringLiteral("=\"") + encodeAttributeValue(line.mid(eq + 1)) + QStringLiteral("\" ");
    }
    return out;
}

void setFieldValueForKey(TFieldValueForKey provider) {
    fieldValueProvider() = std::move(provider);
}

QString fieldValueForKey(const QString& key, int64_t item, const TRelatedRecords& related) {
    if (fieldValueProvider()) return fieldValueProvider()(key, item, related);
    return standInFieldValue(key, item, related);
}

// ---------------------------------------------------------------------------------------------
// TValuesSampler

TValuesSampler::~TValuesSampler() {
    if (m_ownsList) delete m_listObject;
}

void TValuesSampler::setListObject(TObject* object, bool owned) {
    if (object == m_listObject) {
        // The same object again: given owned it is owned; given only to reference it, an
        // ownership taken before stays (it would be lost otherwise).
        if (owned) m_ownsList = object != nullptr;
        return;
    }
    if (m_ownsList) delete m_listObject;
    m_listObject = object;
    m_ownsList = owned && object;
}

QString TValuesSampler::documentTitle() const {
    if (!title.isEmpty()) return title;
    const auto* table = dynamic_cast<const TTable*>(m_listObject);
    return table ? QString::fromUtf8(table->title) : QString();
}

QString TValuesSampler::documentNumberText() const {
    if (documentNumber > 0) return formSeqNoText(documentNumber);
    return lineValue(values1, QStringLiteral("handover.documentnumber"));
}

TSampledValue TValuesSampler::getValue(const QString& key, const QStringList& parameters) {
    TSampledValue r;
    const qsizetype dot = key.indexOf(u'.');
    const QString head = dot < 0 ? key : key.left(dot);
    const QString tail = dot < 0 ? QString() : key.mid(dot + 1);
    auto give = [&r](const QString& v) {
        r.result = rOk;
        r.value = v;
    };

    if (head == QLatin1String("list")) {
        if (!tail.isEmpty()) return r;
        const auto* table = dynamic_cast<const TTable*>(m_listObject);
        give(table ? QString::fromUtf8(
                         table->htmlTableToString(tableAttributesFromParameters(parameters).toUtf8()))
                   : QString());
    } else if (head == QLatin1String("now")) {
        if (tail != QLatin1String("date")) return r;
        give(dateInPageHead ? QString() : htmlEscapeText(PackedDateToText(GetLocalPackedDate())));
    } else if (head == QLatin1String("doc")) {
        if (tail == QLatin1String("licensee")) {
            give(htmlEscapeText(getMandantName()));
        } else if (tail == QLatin1String("title")) {
            give(htmlEscapeText(documentTitle()));
        } else if (tail == QLatin1String("documentnumber")) {
            QString number = documentNumberText();
            if (number.isEmpty() && zeroDocumentNumber) number = QStringLiteral("0000");
            if (number.isEmpty() && noDocumentNumber) number = QStringLiteral("-");
            if (number.isEmpty()) {
                const int64_t next = nextFormSeqNo(true);
                if (next > 0) {
                    documentNumber = static_cast<int32_t>(next);
                    number = formSeqNoText(next);
                }
            }
            give(htmlEscapeText(number));
        } else if (tail == QLatin1String("css")) {
            give(defaultPrintCss());
        } else {
            return r;
        }
    } else if (key == QLatin1String("image")) {
        give(imageTag(parameters));
    } else {
        bool found = false;
        QString v = lineValue(values1, key, &found);
        if (!found) v = lineValue(values2, key, &found);
        if (found) {
            give(htmlEscapeText(v));
        } else if (head == QLatin1String("handover")) {
            give(tail == QLatin1String("user") ? htmlEscapeText(getCurrentUserPrintName()) : QString());
        } else if (key == QLatin1String("door")) {
            // The whole key is compared, not its head: "door.house" is a field of the door
            // record (the field values below), not the key's door's name.
            give(htmlEscapeText(keyRepresentativeDoorName(item, related[5])));
        } else if (key == QLatin1String("doors")) {
            // Every door the key opens (a master key's many), one a line, none after the last.
            QString list = doorsOfKeyText(item);
            while (list.endsWith(u'\n')) list.chop(1);
            if (list == u"-") list.clear(); // a key that opens no door
            const QString doors = htmlEscapeText(list);
            give(doorsAsHtml ? lineBreaksToBr(doors) : doors);
        } else if (key == QLatin1String("building")) {
            give(htmlEscapeText(keyRepresentativeBuildingName(item, related[5])));
        } else {
            give(htmlEscapeText(fieldValueForKey(key, item, related)));
        }
    }
    if (!r.value.isEmpty() && !parameters.isEmpty()) {
        const QString prefix = lineValue(parameters, QStringLiteral("prefix"));
        const QString suffix = lineValue(parameters, QStringLiteral("suffix"));
        r.value = prefix + r.value + suffix;
    }
    return r;
}

// ---------------------------------------------------------------------------------------------
// TPrintOrder

TPrintOrder::~TPrintOrder() = default;

TValuesSampler& TPrintOrder::valuesSampler() {
    if (!m_sampler) m_sampler = std::make_unique<TValuesSampler>();
    return *m_sampler;
}

void TPrintOrder::setListObject(TObject* object, bool owned) {
    if (!object && !m_sampler) return;
    valuesSampler().setListObject(object, owned);
}

TPrintMargins TPrintOrder::getMargins() const {
    TPrintMargins m;
    if (ownMargins) {
        m = templateRec.margins;
        defaultMargins(m);
    } else if (templateRec.id > 0) {
        marginsOfTemplate(m, templateRec.id);
    } else {
        defaultMargins(m);
    }
    return m;
}

QString TPrintOrder::pdfToShow() {
    if (pdfFile.isEmpty()) return QString();
    const QString signedCopy = pdfFile + QStringLiteral(".out.pdf");
    if (QFileInfo(signedCopy).isFile()) {
        pdfChanged = true;
        return signedCopy;
    }
    return pdfFile;
}

TPrintMargins getMargins(const TPrintOrder* order) {
    if (order) return order->getMargins();
    TPrintMargins m;
    defaultMargins(m);
    return m;
}

namespace {

// The families a template's first font-family declaration names (the body's, in the shipped
// templates), unquoted; none when it names none.
QStringList templateFontFamilies(const QString& html) {
    static const QRegularExpression re(QStringLiteral("font-family\\s*:\\s*([^;}\"<]*)"),
                                       QRegularExpression::CaseInsensitiveOption);
    QStringList families;
    for (QString name : re.match(html).captured(1).split(u',')) {
        name = name.trimmed();
        if (name.size() >= 2 && (name.front() == u'"' || name.front() == u'\''))
            name = name.mid(1, name.size() - 2).trimmed();
        if (!name.isEmpty()) families << name;
    }
    return families;
}

} // namespace

QString listFaceFamily(const QString& templateHtml, bool ownEngine) {
    const QStringList families = templateFontFamilies(templateHtml);
    if (ownEngine || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The own engine takes the first family it knows, else Arial.
        for (const QString& family : families)
            if (TrueTypeCache::find(family, false, false)) return family;
        return QStringLiteral("Arial");
    }
    // The converter takes the face the system's font matching gives for the families.
    QFont font;
    font.setFamilies(families.isEmpty() ? QStringList{QStringLiteral("Arial")} : families);
    const QString drawn = QFontInfo(font).family();
    return TrueTypeCache::find(drawn, false, false) ? drawn : QStringLiteral("Arial");
}

void narrowTableToPage(TTable& table, TPrintOrder& order) {
    // The lists' templates write their tables at 11 pt; A4 in the order's orientation. A list
    // that would print smaller than kTurnBelowPt upright is printed across the page; none
    // prints smaller than kMinFontPt.
    constexpr double kListFontPt = 11, kPtPerMm = 72.0 / 25.4, kTurnBelowPt = 7, kMinFontPt = 2;
    // The route is decided here, once, from the list's rows; the conversion keeps to it.
    order.listByOwnEngine = order.useOwnEngine || table.Count() > kLongDocumentRows;
    const bool ownEngine = *order.listByOwnEngine;
    // The converter's way multiplies every font size by the screen's scale: sizes are judged as
    // they are printed, and the size written is the printed one divided by that factor.
    const double scale = ownEngine ? 1.0 : converterFontScale();
    const double printedBase = kListFontPt * scale;
    const TPrintMargins m = order.getMargins();
    const auto widthFor = [&](bool landscape) {
        return ((landscape ? 297.0 : 210.0) - m.left.toDouble() - m.right.toDouble()) * kPtPerMm;
    };
    const TTableWidthPlanner planner(table, listFaceFamily(order.templateRec.htmlText, ownEngine));
    double printed = planner.fontSizeFor(widthFor(order.landscape), printedBase);
    if (!order.landscape && printed < kTurnBelowPt) {
        order.landscape = true;
        printed = planner.fontSizeFor(widthFor(true), printedBase);
    }
    // Half points as printed, rounded down.
    const double shown = printed >= printedBase ? printedBase : std::max(kMinFontPt, std::floor(printed * 2) / 2);
    TTableWidthMarks marks = planner.marksAt(widthFor(order.landscape), shown);
    table.linesKeptWhole = std::move(marks.linesKeptWhole);
    table.headingsKeptWhole = std::move(marks.headingsKeptWhole);
    if (shown >= printedBase) {
        table.htmlStyle.clear();
        return;
    }
    // Hundredths of a point, rounded down, so that the printed size is not passed.
    const double written = std::floor(shown / scale * 100) / 100;
    table.htmlStyle = "font-size:" + QByteArray::number(written, 'g', 6) + "pt";
}

bool outputNotInSandbox() {
    // The shell's check when the main window runs; the same rule without it.
    if (TShellServices* services = shellServices()) return services->checkNotInSandbox();
    const TShellGlobals& g = shellGlobals();
    const TMiniDB& db = mainDB();
    if (!g.sandboxMode && !g.timeTravelMode && db.isLoaded() && db.loadState() == lsNormal) return true;
    MsgError(UnitCV100::GetText(75));
    return false;
}

} // namespace clavora
