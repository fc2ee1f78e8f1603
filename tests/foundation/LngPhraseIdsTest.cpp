// Every phrase the program asks for by number must stand in the shipped language file, in
// German and in English; a missing one shows as an empty message or label.
#include "support/TestPaths.h"
#include "foundation/LngUnit.h"
#include "support/LngTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace clavora;

namespace {

// The calls that look a phrase up by its number, and which argument carries the number.
struct PhraseCall {
    // Must be a bare identifier: it goes unescaped into the alternation of phraseCallPattern and
    // is compared again in idArgumentOf, so one new row makes a call known to both.
    const char* name;
    // Zero-based position in the list that callArguments returns: for SetComponentTextById(box,
    // 10) the 1 picks "10" and leaves the component aside.
    int idArgument;
};
constexpr PhraseCall kPhraseCalls[] = {
    {"GetLngText", 0},         {"GetLngTextCr", 0},      {"GetLngTextFmt", 0},        {"GetLngTextFmtInt", 0},
    {"GetLngStrRecById", 0},   {"GetLngStrRecFmt2", 0},  {"SetComponentTextById", 1}, {"getPhraseById", 0},
    {"getPhraseByIdCr", 0},    {"getPhraseByIdCrLf", 0}, {"MsgInfoById", 0},          {"MsgErrorById", 0},
    {"TaskDialogInfoById", 1},
};

// The only pattern for those calls; group 1 is the called name.
const QRegularExpression& phraseCallPattern() {
    static const QRegularExpression pattern = [] {
        QStringList names;
        for (const PhraseCall& c : kPhraseCalls) names << QString::fromLatin1(c.name);
        // The order of the names does not matter: at "GetLngTextCr(" the shorter GetLngText fails
        // because a "C" stands where the bracket is due, and the next alternative is tried. The \b
        // keeps a longer identifier that merely ends in a listed name from matching.
        return QRegularExpression(QStringLiteral("\\b(%1)\\s*\\(").arg(names.join(u'|')));
    }();
    return pattern;
}

// scanSource passes a name captured by phraseCallPattern, which is built from the same table, so
// the loop finds it and the closing 0 is a mere default.
int idArgumentOf(const QString& name) {
    for (const PhraseCall& c : kPhraseCalls)
        if (name == QLatin1String(c.name)) return c.idArgument;
    return 0;
}

// The units that define the lookups pass a caller's number on: their calls name no number.
bool isForwardingUnit(const QString& relativePath) {
    // The plan vocabulary looks its numbers up in a word file of its own, not in this one.
    static const QRegularExpression units(
        QStringLiteral("^(foundation/(LngUnit|MsgDlgUnit)|import/PlanRecognitionUnit)\\.(h|cpp)$"));
    return units.match(relativePath).hasMatch();
}

// The source with comments and the contents of string and character literals blanked (line
// breaks kept), so that neither is taken for a call.
QString codeOnly(const QString& src) {
    // Characters are overwritten in place and none removed, so an offset in the result is the same
    // offset in the source. scanSource relies on this when it counts line breaks to get a line
    // number.
    QString out = src;
    const qsizetype n = src.size();
    auto blank = [&](qsizetype from, qsizetype to) {
        // The bound k < n is needed because an escape at the very end of the text can push the
        // caller's end position past it.
        for (qsizetype k = from; k < to && k < n; ++k)
            if (out[k] != u'\n') out[k] = u' ';
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = src[i];
        const QChar next = i + 1 < n ? src[i + 1] : QChar();
        if (c == u'/' && next == u'/') {
            const qsizetype end = src.indexOf(u'\n', i);
            blank(i, end < 0 ? n : end);
            i = end < 0 ? n : end;
        } else if (c == u'/' && next == u'*') {
            const qsizetype end = src.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            blank(i, stop);
            i = stop;
        } else if (c == u'R' && next == u'"' &&
                   (i == 0 || !(src[i - 1].isLetterOrNumber() || src[i - 1] == u'_'))) {
            // A raw string may carry a delimiter: for R"x(...)x" the text between the quote and
            // the bracket is "x", and the end to look for becomes )x". Quotes and backslashes
            // inside have no meaning there, hence the branch before the ordinary strings.
            const qsizetype open = src.indexOf(u'(', i + 2);
            if (open < 0) break;
            const QString close = u')' + src.mid(i + 2, open - i - 2) + u'"';
            const qsizetype end = src.indexOf(close, open);
            const qsizetype stop = end < 0 ? n : end + close.size();
            // Both outer quotes stay and everything between goes, delimiter and brackets included.
            // R"(a)" at position 0 has stop = 6, so positions 2 to 4 are blanked.
            blank(i + 2, stop - 1);
            i = stop;
        } else if (c == u'"' || (c == u'\'' && !(i > 0 && src[i - 1].isDigit()))) { // 1'000 is a number
            // A backslash skips two characters, so an escaped quote does not end the literal. A
            // line break does end it, which confines an unclosed quote to its own line.
            qsizetype k = i + 1;
            while (k < n && src[k] != c && src[k] != u'\n') k += src[k] == u'\\' ? 2 : 1;
            blank(i + 1, k);
            i = k + 1;
        } else {
            ++i;
        }
    }
    return out;
}

// The arguments of the call whose "(" stands just before from, split at top-level commas.
QStringList callArguments(const QString& code, qsizetype from) {
    // Brackets of the three kinds share one depth counter, so commas inside nested calls do not
    // split: "owner(900), 9)" gives "owner(900)" and "9".
    QStringList args;
    QString current;
    int depth = 0;
    for (qsizetype i = from; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'(' || c == u'[' || c == u'{') {
            ++depth;
        } else if (c == u')' || c == u']' || c == u'}') {
            // A closing bracket at depth 0 belongs to the call itself and ends the list.
            if (depth == 0) break;
            --depth;
        } else if (c == u',' && depth == 0) {
            args << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    // Added without a test for emptiness: a call with empty brackets yields one empty argument, so
    // the result has at least one entry.
    args << current.trimmed();
    return args;
}

// The phrase numbers an argument can stand for: its number literals (only the branches of a
// "? :"), and those of the names it uses, looked up in their "name = ...;" in the same file.
std::set<int> phraseNumbers(const QString& code, QString expression, int depth = 0) {
    std::set<int> ids;
    const qsizetype question = expression.indexOf(u'?');
    // Numbers in the condition are no phrase numbers: "n > 902 ? 17 : 18" is cut to " 17 : 18" and
    // yields 17 and 18. Without a "?" the whole expression is read.
    if (question >= 0) expression = expression.mid(question + 1);
    // The word boundaries take digits standing alone; those inside a name such as int32_t are
    // passed over.
    static const QRegularExpression literal(QStringLiteral("\\b(\\d+)\\b"));
    for (auto it = literal.globalMatch(expression); it.hasNext();) ids.insert(it.next().captured(1).toInt());
    // Ends the recursion for names defined through themselves, such as "a = a + 1;". Literals are
    // read before this test, so a number three definitions away from the argument is still found.
    if (depth >= 3) return ids;
    static const QRegularExpression name(QStringLiteral("\\b([A-Za-z_]\\w*)\\b"));
    for (auto it = name.globalMatch(expression); it.hasNext();) {
        // The (?!=) keeps a comparison "name == 5" from passing as a definition, and [^;{}] keeps
        // the match within one statement. Scope is not looked at: the numbers of each assignment
        // to that name in the file are merged.
        const QRegularExpression definition(QStringLiteral("\\b%1\\s*=(?!=)([^;{}]+);")
                                                .arg(QRegularExpression::escape(it.next().captured(1))));
        for (auto d = definition.globalMatch(code); d.hasNext();)
            ids.merge(phraseNumbers(code, d.next().captured(1), depth + 1));
    }
    return ids;
}

struct PhraseUses {
    // A call that can ask for two numbers, as with "? :", stands under both with the same place.
    std::map<int, QStringList> places; // number → "file:line"
    QStringList unresolved;            // calls whose number cannot be told
};

void scanSource(const QString& relativePath, const QString& src, PhraseUses& uses) {
    const QString code = codeOnly(src);
    for (auto it = phraseCallPattern().globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QStringList args = callArguments(code, m.capturedEnd(0));
        const int index = idArgumentOf(m.captured(1));
        // One more than the line breaks before the called name. A call whose number follows on the
        // next line is therefore reported at the line of its name.
        const QString place =
            QStringLiteral("%1:%2").arg(relativePath).arg(code.left(m.capturedStart(0)).count(u'\n') + 1);
        // A call with fewer arguments than the table expects gives the empty set and so lands
        // among the unresolved ones instead of reading past the list.
        const std::set<int> ids = index < args.size() ? phraseNumbers(code, args[index]) : std::set<int>();
        if (ids.empty()) {
            // Declarations and definitions look like calls to the pattern, and in the forwarding
            // units they carry only a parameter name. Just this complaint is dropped there; a
            // number that such a unit does name is recorded like one from elsewhere.
            if (!isForwardingUnit(relativePath))
                uses.unresolved << place + QStringLiteral(": ") + m.captured(0);
            continue;
        }
        for (const int id : ids) uses.places[id] << place;
    }
}

QString projectRoot() {
    return ::clavora::test::sourceRootDir();
}

// A file that cannot be opened gives an empty text, which scans as a source without calls; the
// tests therefore check that something was read.
QString readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

PhraseUses scanSourceTree() {
    PhraseUses uses;
    const QDir src(projectRoot() + QStringLiteral("/src"));
    QDirIterator it(src.path(), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The path is passed relative to src with forward slashes, the form that isForwardingUnit
        // matches from its first character.
        scanSource(src.relativeFilePath(path), readText(path), uses);
    }
    return uses;
}

TEST(LngPhraseIdsTest, TheScannerFindsEveryFormOfCall) {
    // The numbers 400, 500 and those from 900 up are traps: they stand in other arguments, a
    // condition, comments, a string or a call outside the table, and must not be found.
    const QString src =
        QStringLiteral("constexpr int32_t kOld = 117;\n"
                       "void f(bool tooLong, bool big) {\n"
                       "    GetLngText(1); GetLngTextCr (2) + GetLngTextFmt(3, QString::number(400));\n"
                       "    GetLngTextFmtInt(4, 500); GetLngStrRecById(5).Text; GetLngStrRecFmt2(6, a, b);\n"
                       "    MsgInfoById(7); MsgErrorById(\n        8);\n"
                       "    TaskDialogInfoById(owner(900), 9); SetComponentTextById(box, 10);\n"
                       "    env->getPhraseById(12); env->getPhraseByIdCr(13); env->getPhraseByIdCrLf(14);\n"
                       "    GetLngTextFmt(tooLong ? 15 : 16, label(901));\n"
                       "    const int32_t phrase = big && n > 902 ? 17 : 18;\n"
                       "    GetLngTextCr(kOld); GetLngTextFmt(phrase, x);\n"
                       "    // GetLngText(903);\n"
                       "    /* GetLngText(904); */ GetLngText(\"GetLngText(905)\" ? 19 : 19);\n"
                       "    auto c = 'x'; findById(906); GetLngTextCr(unknown);\n"
                       "}\n");
    PhraseUses uses;
    scanSource(QStringLiteral("domain/Sample.cpp"), src, uses);
    std::set<int> found;
    for (const auto& [id, places] : uses.places) found.insert(id);
    // 117 is reached through the constant kOld, 17 and 18 through the variable phrase, whose
    // condition holds the trap 902.
    const std::set<int> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 17, 18, 19, 117};
    EXPECT_EQ(found, expected);
    EXPECT_EQ(uses.places[8], QStringList{QStringLiteral("domain/Sample.cpp:5")});
    EXPECT_EQ(uses.unresolved, QStringList{QStringLiteral("domain/Sample.cpp:14: GetLngTextCr(")});

    // The units that define the lookups pass numbers on without naming one.
    PhraseUses forwarded;
    scanSource(QStringLiteral("foundation/MsgDlgUnit.cpp"),
               QStringLiteral("int MsgInfoById(int32_t id) { return MsgInfo(GetLngTextCr(id)); }"),
               forwarded);
    EXPECT_TRUE(forwarded.places.empty());
    EXPECT_TRUE(forwarded.unresolved.isEmpty());
}

TEST(LngPhraseIdsTest, TheCallTableCoversEveryLookupByNumber) {
    // A free function of the lookup headers that takes a phrase number must be in the table.
    static const QRegularExpression declaration(
        QStringLiteral("^(?:[A-Za-z][\\w:<>]*[ *&]+)+(\\w+)\\(([^)]*\\bint32_t id\\b[^)]*)\\)"),
        QRegularExpression::MultilineOption);
    QStringList missing;
    // The expression is anchored to the line start with a letter, so indented members are not
    // counted, only declarations that begin in the first column.
    int declared = 0;
    for (const char* header : {"/src/foundation/LngUnit.h", "/src/foundation/MsgDlgUnit.h"}) {
        const QString code = codeOnly(readText(projectRoot() + QLatin1String(header)));
        ASSERT_FALSE(code.isEmpty()) << header;
        for (auto it = declaration.globalMatch(code); it.hasNext();) {
            const QString name = it.next().captured(1);
            ++declared;
            // The bracket is appended because the pattern demands one. As the name is a single
            // word, a match has to cover it whole, and a listed name that is only a part of it
            // does not count.
            if (!phraseCallPattern().match(name + u'(').hasMatch()) missing << name;
        }
    }
    // Without this lower limit, an expression that matches no declaration would leave the list
    // empty and the test would pass.
    EXPECT_GE(declared, 8);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();
}

TEST(LngPhraseIdsTest, EveryPhraseNumberTheSourcesAskForIsInTheLanguageFile) {
    const PhraseUses uses = scanSourceTree();
    // A wrong root directory yields no uses at all, and the checks below would then succeed with
    // nothing to look at.
    ASSERT_GT(uses.places.size(), 40u) << "source tree not found under " << projectRoot().toStdString();
    EXPECT_TRUE(uses.unresolved.isEmpty())
        << "calls whose phrase number cannot be told (use a number or a named constant):\n"
        << uses.unresolved.join(u'\n').toStdString();

    TLngEnvironment env;
    const TLngFile* file = LoadLngFile(&env, test::programLanguageFile());
    ASSERT_NE(file, nullptr);

    QStringList missing;
    std::map<int32_t, int> groupsOfId;
    // 0 stands for a group without an ID, and many groups may share it.
    for (const auto& g : file->Groups)
        if (g->Id != 0) ++groupsOfId[g->Id];
    for (const auto& [id, places] : uses.places) {
        const TTranslationsGroup* g = file->findById(id);
        QStringList lacks;
        // An unknown number has no group, so both codes are noted and the message reads, for
        // example, "12 (no DE/EN; asked for at ...)".
        for (const auto& [lang, code] : {std::pair{kLangGerman, "DE"}, std::pair{kLangEnglish, "EN"}}) {
            const TLngPhrase* p = g ? g->phrase(lang) : nullptr;
            if (!p || p->Text.trimmed().isEmpty()) lacks << QLatin1String(code);
        }
        if (!lacks.isEmpty())
            missing << QStringLiteral("%1 (no %2; asked for at %3)")
                           .arg(id)
                           .arg(lacks.join(u'/'), places.join(QStringLiteral(", ")));
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.size() << " phrase numbers lack a text in "
                                   << test::programLanguageFile().toStdString() << ":\n"
                                   << missing.join(u'\n').toStdString();

    // findById hands out one group per number, so a second group with the same ID would escape the
    // check above.
    QStringList twice;
    for (const auto& [id, count] : groupsOfId)
        if (count > 1) twice << QString::number(id);
    EXPECT_TRUE(twice.isEmpty()) << "IDs given to more than one group: " << twice.join(u' ').toStdString();
}

} // namespace
