/*
 * Turns a template into a finished HTML page. The text for a transfer mode is read from the
 * language folders, old names between hash signs are rewritten as tags, and the tags are then
 * replaced by values from the value store. That order matters, because fillHtmlTemplate knows only
 * tags and leaves hash names as plain text. The table of placeholder names is shared by the
 * rewriting and by the Word output. Helpers for field values and for file names of documents stand
 * beside this path.
 */
#include "output/OutputQuittungUnit.h"

#include "database/TypesUnit.h"
#include "domain/ListFieldsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/ProcessUtilsUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include "output/PrintSettingsUnit.h"

namespace clavora {

// Each entry ties one or two old names to a new one; an empty string means that there is no second
// old name. The table is built at the first call and shared from then on. The search takes the
// first match, so an old name entered twice would reach only its first entry.
const std::vector<TPlaceholder>& getPlaceholderList() {
    static const std::vector<TPlaceholder> list = {
        {"Anlage", "System", "item.keysystem"},
        {"", "Area", "item.area"},
        {"", "ActionVerb", "handover.actionverb"},
        {"Bemerkung1", "Notes1", "item.remark"},
        {"Bemerkung2", "Notes2", "handover.remark"},
        {"", "Cabinet", "depot.name"},
        {"", "Cylinder", "item.lock"},
        {"Datum", "Date", "handover.date"},
        {"", "Today", "now.date"},
        {"", "Deadline", "handover.returndeadline"},
        {"", "Door", "item.door"},
        {"", "Doors", "doors"},
        {"Subscriber", "general:Licensee", "doc.licensee"},
        {"", "Hook", "handover.hook"},
        {"", "Building", "item.house"},
        {"Label", "Identification", "item.copyid"},
        {"List", "KeyTable", "list"},
        {"Schluessel", "Key", "item.name"},
        {"", "KeyCount", "handover.quantity"},
        {"", "KeyType", "item.level"},
        {"", "LockNumber", "item.lockid"},
        {"Person:Name", "Person", "person.name"},
        {"Person:Dept", "PersonDept", "person.dept"},
        {"", "PersonNumber", "person.number"},
        {"", "PersonAddress", "person.address"},
        {"", "PersonPhone", "person.phone"},
        {"", "PersonEmail", "person.email"},
        {"", "PersonNotes", "person.remark"},
        {"", "PersonBuilding", "person.house"},
        {"", "PersonCompany", "person.company"},
        {"", "SeqNumber", "doc.documentnumber"},
        {"", "User", "handover.user"},
    };
    return list;
}

QString findOldPlaceholderName(const QString& name) {
    // The limits of 3 and 30 include the hash signs, if there are any. They also spare the search
    // when two unrelated hash signs stand far apart. The minimum is tested again once the signs
    // are gone.
    if (name.size() < 3 || name.size() > 30) return {};
    QString n = name;
    if (n.endsWith(u'#')) n.chop(1);
    if (n.startsWith(u'#')) n.remove(0, 1);
    if (n.size() < 3) return {};
    const QByteArray key = n.toUtf8();
    for (const TPlaceholder& p : getPlaceholderList()) {
        if (p.newName.isEmpty()) continue;
        // The comparison is exact, upper and lower case included: "Key" is found, "key" is not.
        if (p.oldName == key || (!p.oldName2.isEmpty() && p.oldName2 == key))
            return QStringLiteral("<!") + QString::fromUtf8(p.newName) + QStringLiteral("/>");
    }
    return {};
}

// Goes through the page once and collects in pending the visible text since the last hash sign.
// The result tells whether anything was replaced; the page is changed in place.
bool convertHashPlaceholders(QString& html) {
    // The name is read from the text outside tags; a found placeholder is replaced from its
    // opening to its closing '#', markup between the two included.
    bool changed = false;
    bool inTag = false;
    bool inQuote = false;
    qsizetype open = -1;
    QString pending;
    for (qsizetype i = 0; i < html.size(); ++i) {
        const QChar c = html.at(i);
        if (c == u'<') {
            inTag = true;
            continue;
        }
        // A closing bracket inside a quoted attribute value does not end the tag.
        if (c == u'>' && !inQuote) {
            inTag = false;
            continue;
        }
        if (c == u'"' && inTag) {
            inQuote = !inQuote;
            continue;
        }
        if (inTag) continue;
        if (c == u'#') {
            const QString tag = open >= 0 ? findOldPlaceholderName(pending) : QString();
            if (!tag.isEmpty()) {
                html.replace(open, i - open + 1, tag);
                // Sets i to the last character of the new tag, so that the loop goes on right
                // behind it and does not read the tag as text. Example: #Key# at position 10
                // becomes a tag of 13 characters, i becomes 22 and the next character read is 23.
                i = open + tag.size() - 1;
                open = -1;
                changed = true;
            } else {
                // A hash sign that closes no known name may open the next one. In "#1 #Key#" the
                // second sign finds nothing for "1 " and becomes the opening sign of "Key".
                open = i;
            }
            pending.clear();
            continue;
        }
        // Carriage returns and quotes do not count as part of the name, so a name interrupted by
        // one is still found.
        if (c != u'\r' && c != u'"') pending += c;
    }
    return changed;
}

// Reads the attributes from start on and returns them as lines of name=value, the names in lower
// case and the values as written. Example: list class="ListStyle" with start 5 gives
// "class=ListStyle". Only values in double quotes are stored.
QStringList parseTagAttributes(const QString& tagText, qsizetype start) {
    QStringList pairs;
    QString name;
    qsizetype since = start;
    qsizetype valueStart = -1;
    auto store = [&pairs](const QString& n, const QString& v) {
        const QString prefix = n + u'=';
        // A name given twice keeps its first place in the list but takes the later value.
        for (QString& line : pairs)
            if (line.startsWith(prefix)) {
                line = prefix + v;
                return;
            }
        pairs.append(prefix + v);
    };
    for (qsizetype i = start; i < tagText.size(); ++i) {
        const QChar c = tagText.at(i);
        if (c == u'"') {
            // The first quote opens a value and the second one closes it. After that, since points
            // behind the closing quote, where the next name begins.
            if (valueStart < 0) {
                valueStart = i + 1;
            } else {
                if (!name.isEmpty()) store(name, tagText.mid(valueStart, i - valueStart));
                name.clear();
                valueStart = -1;
                since = i + 1;
            }
        } else if (valueStart < 0 && c == u'=' && name.isEmpty()) {
            // An equals sign inside a quoted value is part of the value, and so is not taken as
            // the end of a name.
            name = tagText.mid(since, i - since).trimmed().toLower();
        } else if (valueStart < 0 && c == u'>') {
            break;
        }
    }
    return pairs;
}

namespace {

// Changes only A to Z, by the fixed distance of 32 between the cases ('A' is 65, 'a' is 97).
// Umlauts and other letters stay as they are.
QString asciiLower(const QString& s) {
    QString out = s;
    for (QChar& c : out)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
    return out;
}

// keep leaves the tag in the page, value puts the value in its place, and unknown ends the whole
// fill with an error.
enum class TTagOutcome { keep, value, unknown };

// Expects the tag's text without brackets, exclamation mark and closing slash. The part up to the
// first blank is the name, the rest the attributes. The document type passes through, as it
// belongs to the HTML page itself.
TTagOutcome resolveTag(const QString& tagText, TValuesSampler& values, QString& value) {
    const qsizetype blank = tagText.indexOf(u' ');
    const QString name = asciiLower(blank >= 0 ? tagText.left(blank) : tagText);
    if (name == u"doctype") return TTagOutcome::keep;
    const QStringList attributes = blank >= 0 ? parseTagAttributes(tagText, blank + 1) : QStringList();
    const TSampledValue v = values.getValue(name, attributes);
    if (v.result != rOk) return TTagOutcome::unknown;
    value = v.value;
    return TTagOutcome::value;
}

} // namespace

// Goes through the template once and replaces the tags that begin with an exclamation mark. Values
// are added to the output and not read again, so brackets inside a value do not disturb the scan.
// An error returns at once with ok unset and no page, only the line or the unknown name.
TFilledTemplate fillHtmlTemplate(const QString& templateText, TValuesSampler& values) {
    TFilledTemplate r;
    if (templateText.isEmpty() || !fieldDefinitions().loadFieldsCsv(false)) return r;
    values.doorsAsHtml = true;
    QString out;
    out.reserve(templateText.size() + 10000);
    int32_t line = 1;
    bool inTag = false;
    bool inQuote = false;
    qsizetype tagStart = -1;
    // Everything before this position is already in the output or was replaced. The text between
    // two replaced tags is copied in one piece.
    qsizetype copied = 0;
    for (qsizetype i = 0; i < templateText.size(); ++i) {
        const QChar c = templateText.at(i);
        // A line ends at CR, at CR LF and at a lone LF.
        if (c == u'\r' || (c == u'\n' && (i == 0 || templateText.at(i - 1) != u'\r'))) ++line;
        if (c == u'"' && inTag) {
            inQuote = !inQuote;
        } else if (c == u'<') {
            // An opening bracket inside a tag ends the fill, even within quotes. A text that needs
            // one has to write it as an entity.
            if (inTag) {
                r.xmlErrLine = line;
                return r;
            }
            inTag = true;
            tagStart = i;
        } else if (c == u'>') {
            if (!inTag || inQuote) {
                r.xmlErrLine = line;
                return r;
            }
            inTag = false;
            // The length test makes sure that there is a character between the brackets before it
            // is looked at.
            if (i - tagStart > 1 && templateText.at(tagStart + 1) == u'!') {
                QString tag = templateText.mid(tagStart + 2, i - tagStart - 2).trimmed();
                // Removes the closing slash and the blanks before it: "doc.title /" becomes
                // "doc.title".
                if (tag.endsWith(u'/') || tag.endsWith(u'\\')) {
                    tag.chop(1);
                    while (!tag.isEmpty() && tag.back().isSpace()) tag.chop(1);
                }
                QString value;
                switch (resolveTag(tag, values, value)) {
                // Nothing is copied here: copied stays in front of the tag, so the tag goes out
                // with the next piece.
                case TTagOutcome::keep: break;
                case TTagOutcome::value:
                    out += QStringView(templateText).mid(copied, tagStart - copied);
                    out += value;
                    copied = i + 1;
                    break;
                case TTagOutcome::unknown:
                    r.unknownVar = tag;
                    r.varErrLine = line;
                    return r;
                }
            }
        }
    }
    // Adds what follows the last replaced tag; without any such tag this is the whole template.
    out += QStringView(templateText).mid(copied);
    r.ok = true;
    r.html = out;
    return r;
}

QString TFilledTemplate::errorText(const QString& templateText) const {
    QString shown = templateText;
    // The message uses a single carriage return for each line. The pairs are replaced first, as
    // otherwise each would become two line ends.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\r")).replace(u'\n', u'\r');
    return QStringLiteral("Err #37\rXmlErrInLine = ") + QString::number(xmlErrLine) +
           QStringLiteral("\rVarErrInLine = ") + QString::number(varErrLine) + QStringLiteral("\runknownVar = ") +
           unknownVar + QStringLiteral("\r\r") + shown;
}

// Packs the related ids, filed by class, into the context that the field resolver expects.
QString fieldDefinitionValue(const QString& key, int64_t item, const std::array<int64_t, 256>& related) {
    TContextItems context;
    context.ids = related;
    return resolveFieldExpression(key, item, &context);
}

void installFieldDefinitionValues() {
    setFieldValueForKey(&fieldDefinitionValue);
}

namespace {

// Damaged and lost share one template. A mode without a name has no template file, and
// getDefaultTemplateFile then returns an empty path.
QString templateName(uint8_t mode) {
    switch (mode) {
    case tmIssue: return QStringLiteral("IssueKey");
    case tmReturn: return QStringLiteral("ReturnKey");
    case tmDamaged:
    case tmLost: return QStringLiteral("Lost");
    case tmReturnOverview: return QStringLiteral("ReturnOverview");
    case tmIssueOverview: return QStringLiteral("HandoverOverview");
    case tmList: return QStringLiteral("List");
    default: return {};
    }
}

// Templates are looked for in German or English only. Any other interface language, or none at
// all, is decided by the user's language, with English for everything but German.
QString interfaceLanguageFolder() {
    const uint8_t lang = GlobalLngEnv() ? GlobalLngEnv()->currentLanguage() : 0;
    if (lang == kLangGerman) return QStringLiteral("de");
    if (lang == 9 || lang == 161) return QStringLiteral("en");
    return UserLanguage() == kLangGerman ? QStringLiteral("de") : QStringLiteral("en");
}

QString templatePath(const QString& language, const QString& file) {
    return QDir(PgmSet().PgmFolder).filePath(QStringLiteral("System/Languages/") + language +
                                             QStringLiteral("/Templates/") + file);
}

} // namespace

// Without mustExist the path is returned untested. With it, English stands in for a file missing
// in the interface language: a missing German ReturnKey.html leads to the English one, and to an
// empty path when that is missing as well.
QString getDefaultTemplateFile(uint8_t mode, bool wantDocx, bool mustExist) {
    const QString name = templateName(mode);
    if (name.isEmpty()) return {};
    const QString file = name + (wantDocx ? QStringLiteral(".docx") : QStringLiteral(".html"));
    const QString language = interfaceLanguageFolder();
    QString path = templatePath(language, file);
    if (!mustExist || QFileInfo::exists(path)) return path;
    if (language == u"en") return {};
    path = templatePath(QStringLiteral("en"), file);
    return QFileInfo::exists(path) ? path : QString();
}

// Builds a list page whose title and list are still tags for fillHtmlTemplate. The style text runs
// through the same scan, so it must not contain angle brackets.
QString buildDefaultListPage() {
    QString css = defaultPrintCss();
    return QStringLiteral("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\" />\r\n"
                          "<title><!doc.title /></title>\r\n<style type=\"text/css\">\r\n") +
           css + QStringLiteral("\r\n</style>\r\n</head>\r\n<body>\r\n<!list class=\"ListStyle\" />\r\n"
                                "</body>\r\n</html>\r\n");
}

// A file that is missing, cannot be opened or is larger than 8 MiB (8388608 bytes) gives an empty
// text. Only the list has a page built in the code to fall back on; for other modes
// resolveTemplateSource reports the empty text as kind 8.
QString loadTemplateHtml(uint8_t mode) {
    QString text;
    const QString file = getDefaultTemplateFile(mode, false, true);
    if (!file.isEmpty()) {
        QFile f(file);
        constexpr qint64 kMaxTemplate = 8 * 1024 * 1024;
        if (f.open(QIODevice::ReadOnly) && f.size() <= kMaxTemplate) text = QString::fromUtf8(fieldsTextToUtf8(f.readAll()));
    }
    if (text.isEmpty() && mode == tmList) text = buildDefaultListPage();
    return text;
}

// Makes a file name from free text that holds no folder separators, no double dots and no leading
// dot. Repeating the replacement is needed: "a...b" becomes "a..b" in the first round and "a.b" in
// the second. The result is never empty.
QString safeDocumentBaseName(const QString& text) {
    QString name = text;
    name.replace(u'\\', u'_').replace(u'/', u'_');
    name = MakeSafeFileName(name, 255);
    while (name.contains(QStringLiteral(".."))) name.replace(QStringLiteral(".."), QStringLiteral("."));
    while (name.startsWith(u'.')) name[0] = u'_';
    return name.isEmpty() ? QStringLiteral("_") : name;
}

} // namespace clavora
