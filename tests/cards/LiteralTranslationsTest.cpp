// Every text the sources hand to the translator as a literal (a message, a caption set by code,
// a word of the program) has its line for the other language in the program's language file,
// so that no German text is left in the English interface and no English one in the German.
#include "foundation/LngUnit.h"
#include "support/LngTestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

struct TLiteral {
    QString file;
    QString text;
    uint8_t lang = 0;
};

// The text of a C++ string literal's body: \uXXXX, \" and \\ resolved.
QString literalText(const QString& body) {
    QString out;
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body[i] != u'\\' || i + 1 >= body.size()) {
            out += body[i];
            continue;
        }
        const QChar next = body[++i];
        if (next == u'u' && i + 4 < body.size()) {
            out += QChar(body.mid(i + 1, 4).toUShort(nullptr, 16));
            i += 4;
        } else if (next == u'r') {
            out += u'\r';
        } else if (next == u'n') {
            out += u'\n';
        } else {
            out += next;
        }
    }
    return out;
}

// The literals handed to TranslateText, SetComponentText or a file's german() helper.
std::vector<TLiteral> translatedLiterals() {
    static const QString literal = QStringLiteral(R"re(QStringLiteral\(\s*"((?:[^"\\]|\\.)*)"\s*\))re");
    static const QRegularExpression withLanguage(
        QStringLiteral(R"re((?:TranslateText|SetComponentText)\((?:[^;()]|\([^;()]*\))*?)re") + literal +
        QStringLiteral(R"re(\s*,\s*kLang(German|English)\s*\))re"));
    static const QRegularExpression german(QStringLiteral(R"re(\bgerman\(\s*)re") + literal +
                                           QStringLiteral(R"re(\s*\))re"));
    std::vector<TLiteral> found;
    QDirIterator it(sourceRootDir() + QStringLiteral("/src"),
                    {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString source = QString::fromUtf8(file.readAll());
        const QString name = path.mid(sourceRootDir().size() + 1);
        for (auto m = withLanguage.globalMatch(source); m.hasNext();) {
            const auto match = m.next();
            found.push_back({name, literalText(match.captured(1)),
                             match.captured(2) == u"German" ? kLangGerman : kLangEnglish});
        }
        for (auto m = german.globalMatch(source); m.hasNext();)
            found.push_back({name, literalText(m.next().captured(1)), kLangGerman});
    }
    return found;
}

// A text without letters (a dash, a number) needs no translation.
bool hasLetters(const QString& text) {
    for (const QChar c : text)
        if (c.isLetter()) return true;
    return false;
}

TEST(LiteralTranslations, EveryLiteralHandedToTheTranslatorHasItsOtherLanguage) {
    ResetGlobalLngEnv();
    TLngEnvironment* env = GlobalLngEnv();
    ASSERT_NE(LoadLngFile(env, programLanguageFile()), nullptr);
    const std::vector<TLiteral> literals = translatedLiterals();
    // The scan finds the calls at all (a changed call form would let everything pass).
    ASSERT_GT(literals.size(), 20u);
    QStringList missing;
    for (const TLiteral& l : literals) {
        if (!hasLetters(l.text)) continue;
        const uint8_t other = l.lang == kLangGerman ? kLangEnglish : kLangGerman;
        if (TranslateTextTo(env, l.text, l.lang, other, other).Lang != other)
            missing << QStringLiteral("%1: %2").arg(l.file, l.text);
    }
    missing.sort();
    missing.removeDuplicates();
    EXPECT_EQ(missing.join(u'\n').toStdString(), "");
    ResetGlobalLngEnv();
}

} // namespace
} // namespace clavora::test
