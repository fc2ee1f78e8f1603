#include "foundation/StrToolsUnit.h"

#include <gtest/gtest.h>

using namespace clavora;

namespace {

// Every test starts and ends with the built-in check and id constants.
class StrTools : public ::testing::Test {
protected:
    void SetUp() override { resetStrToolsParams(); }
    void TearDown() override { resetStrToolsParams(); }
};

QByteArray allBytesEveryPhase() {
    // Every byte value at every position phase of the shift (mod 16).
    QByteArray s;
    for (int phase = 0; phase < 16; ++phase)
        for (int b = 0; b < 256; ++b) s.append(static_cast<char>(b));
    s.append('x'); // 4097 bytes: the phase of each value differs from run to run
    return s;
}

} // namespace

TEST_F(StrTools, ScrambleKnownValues) {
    struct Case {
        QByteArray plain, shifted;
    } cases[] = {
        {"AAAAAAAAAAAAAAAAA", "BCDEFGHIJKLMNOPAB"}, // +1..+15, +0, +1
        {"9", "0"},                                 // digit wraps by 10
        {" ", "!"},
        {"/", " "},                       // punctuation block wraps by 16
        {"12345678", "24680248"},         // digits move by position mod 8
        {"xyz", "yac"},                   // lower case wraps by 26
        {"Ab 9:", "Bd#3:"},               // letters, blank, digit; the colon stays
        {":[@`{~\x7f\t", ":[@`{~\x7f\t"}, // outside the classes and controls: unchanged
        {"\xe4\xfc\x80\xff", "\xe4\xfc\x80\xff"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scrambleChars(c.plain), c.shifted) << c.plain.toHex().constData();
        EXPECT_EQ(unscrambleChars(c.shifted), c.plain) << c.shifted.toHex().constData();
    }
}

TEST_F(StrTools, ScrambleIsExactInverseForAllBytesAndKeepsClasses) {
    const QByteArray plain = allBytesEveryPhase();
    const QByteArray shifted = scrambleChars(plain);
    ASSERT_EQ(shifted.size(), plain.size());
    auto cls = [](unsigned char c) {
        if (c >= 32 && c <= 47) return 1;
        if (c >= 48 && c <= 57) return 2;
        if (c >= 65 && c <= 90) return 3;
        if (c >= 97 && c <= 122) return 4;
        return 0;
    };
    int changed = 0;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const auto a = static_cast<unsigned char>(plain[i]);
        const auto b = static_cast<unsigned char>(shifted[i]);
        ASSERT_EQ(cls(a), cls(b)) << "position " << i;
        if (cls(a) == 0) {
            ASSERT_EQ(a, b) << "position " << i;
        }
        changed += a != b;
    }
    EXPECT_GT(changed, 1000);
    EXPECT_EQ(unscrambleChars(shifted), plain);

    // In place: a shared copy keeps its bytes.
    QByteArray inPlace = shifted;
    const QByteArray other = inPlace;
    unscrambleChars_inPlace(inPlace);
    EXPECT_EQ(inPlace, plain);
    EXPECT_EQ(other, shifted);
    scrambleChars_inPlace(inPlace);
    EXPECT_EQ(inPlace, shifted);
    EXPECT_EQ(other, shifted);
}

TEST_F(StrTools, HexBothWays) {
    EXPECT_EQ(strToHex(QByteArray("\x00\xff"
                                  "A\x0b",
                                  4)),
              "00FF410B");
    EXPECT_EQ(strToHex(""), "");
    EXPECT_EQ(hexToStr("00ff41aB"), QByteArray("\x00\xff"
                                               "A\xab",
                                               4));
    for (const char* bad : {"", "0", "ABC", "0G", "G0", " 1", "1-"}) EXPECT_EQ(hexToStr(bad), "") << bad;
    EXPECT_EQ(hexToStr("4142", 2), "A"); // only the given count is read
    EXPECT_EQ(hexToStr(nullptr, 4), "");
    const QByteArray all = allBytesEveryPhase().left(256);
    EXPECT_EQ(hexToStr(strToHex(all)), all);
}

TEST_F(StrTools, CheckValueKnownValuesWithDefaults) {
    // Start 0x5C, mask 0xA7: "" -> 0x5C^0xA7; "A" -> (0x5C+0x41)^0xA7; "abc" -> (0x5C+0x126 mod 256)^0xA7.
    EXPECT_EQ(appendCheckValue(""), "FB");
    EXPECT_EQ(appendCheckValue("A"), "A3A");
    EXPECT_EQ(appendCheckValue("abc"), "abc25");
    EXPECT_EQ(appendCheckValue("\xff\xff"), "\xff\xff"
                                            "FD"); // the sum wraps at 8 bits
}

TEST_F(StrTools, CheckValueFollowsSettings) {
    setStrToolsParams({0, 0, 0});
    EXPECT_EQ(appendCheckValue("abc"), "abc26"); // the plain byte sum
    setStrToolsParams({0x10, 0x01, 0});
    EXPECT_EQ(appendCheckValue("abc"), "abc37"); // (0x10 + 0x26) ^ 0x01
}

TEST_F(StrTools, VerifyAndStripCheckValue) {
    struct Case {
        QByteArray in;
        bool ok;
        QByteArray after;
    } cases[] = {
        {"abc25", true, "abc"},  {"abc26", false, "abc"}, // a wrong value is cut off too
        {"A3a", true, "A"},                               // lower-case digits read
        {"FB", true, ""},        {"", true, ""},
        {"x", false, "x"},       {"abc2g", false, "abc2g"}, // a non-hex pair is left alone
        {"abd25", false, "abd"},                            // one changed byte before the value
    };
    for (const Case& c : cases) {
        QByteArray s = c.in;
        EXPECT_EQ(verifyAndStripCheckValue(s), c.ok) << c.in.constData();
        EXPECT_EQ(s, c.after) << c.in.constData();
    }
    // Every single-byte change of a text is caught.
    const QByteArray text = "Schl\xfc"
                            "ssel 12;A";
    const QByteArray coded = appendCheckValue(text);
    for (qsizetype i = 0; i < text.size(); ++i) {
        QByteArray t = coded;
        t[i] = static_cast<char>(t[i] + 1);
        EXPECT_FALSE(verifyAndStripCheckValue(t)) << i;
    }
}

TEST_F(StrTools, IdBoundCodedStrings) {
    setStrToolsParams({0x5C, 0xA7, 0x10000000});
    QByteArray coded;
    idBoundEncode(coded, 7, "rights", false);
    EXPECT_EQ(coded, appendCheckValue("10000007"
                                      "726967687473"));

    struct Case {
        uint32_t id;
        bool ok;
    } ids[] = {{7, true}, {0, true}, {8, false}, {0x10000007, false}};
    for (bool shift : {false, true}) {
        idBoundEncode(coded, 7, "rights", shift);
        if (shift) {
            EXPECT_EQ(unscrambleChars(coded), appendCheckValue("10000007"
                                                               "726967687473"));
        }
        for (const Case& c : ids) {
            QByteArray t = coded;
            EXPECT_EQ(idBoundDecode(c.id, t, shift), c.ok) << c.id << " shift " << shift;
            if (c.ok) {
                EXPECT_EQ(t, "rights");
            }
        }
        // One character changed before the check value fails the check.
        for (qsizetype i = 0; i + 2 < coded.size(); ++i) {
            QByteArray t = coded;
            t[i] = t[i] == '0' ? '1' : '0';
            EXPECT_FALSE(idBoundDecode(7, t, shift)) << i << " shift " << shift;
        }
    }
}

TEST_F(StrTools, IdBoundEdgeCases) {
    QByteArray coded = "old";
    idBoundEncode(coded, 7, "", true);
    EXPECT_EQ(coded, "");
    EXPECT_TRUE(idBoundDecode(7, coded, true));
    EXPECT_EQ(coded, "");

    QByteArray shortText = "123456789"; // below 10 characters
    EXPECT_FALSE(idBoundDecode(0, shortText, false));

    // Only the id and a check value: an empty plain text, true.
    const uint32_t prefix = 7 ^ strToolsParams().idBoundConstant;
    QByteArray idOnly = appendCheckValue(QByteArray::number(prefix, 16).rightJustified(8, '0').toUpper());
    EXPECT_TRUE(idBoundDecode(7, idOnly, false));
    EXPECT_EQ(idOnly, "");

    // A body that is not hexadecimal, behind a valid check value: false.
    QByteArray badBody = appendCheckValue(QByteArray::number(prefix, 16).rightJustified(8, '0') + "ZZ");
    EXPECT_FALSE(idBoundDecode(7, badBody, false));

    // The constant is the same on both sides: another setting cannot read the text.
    idBoundEncode(coded, 7, "x", false);
    setStrToolsParams({0x5C, 0xA7, 0x12345678});
    EXPECT_FALSE(idBoundDecode(7, coded, false));
}

TEST_F(StrTools, SemicolonListContains) {
    struct Case {
        QByteArray item, list;
        bool found;
    } cases[] = {
        {"b", "a;b;c", true}, {"a", "a", true},         {"b", "a;bc", false}, {"B", "a;b", false},
        {"", "a;;b", true},   {"", "a", false},         {"", "", true},       {"a;b", "x;a;b", true},
        {"c", "", false},     {"ab", "xab;abx", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(semicolonListContains(c.item, c.list), c.found)
            << c.item.constData() << " in " << c.list.constData();
    // The item counts with its first 255 characters only.
    EXPECT_TRUE(semicolonListContains(QByteArray(255, 'x') + "y", QByteArray(255, 'x')));
}

TEST_F(StrTools, SemicolonListAddAndRemove) {
    struct AddCase {
        QByteArray list, item, after;
    } adds[] = {
        {"", "x", "x"}, {"a", ";;b;c", "a;b"}, {"a;", "b", "a;b"},
        {"a", "", "a"}, {"a", ";", "a"},       {"a;b", "b", "a;b;b"},
    };
    for (const AddCase& c : adds) {
        QByteArray l = c.list;
        semicolonListAdd(l, c.item);
        EXPECT_EQ(l, c.after) << c.list.constData() << " + " << c.item.constData();
    }

    QByteArray l = "a;b";
    EXPECT_FALSE(semicolonListAddUnique(l, "b"));
    EXPECT_FALSE(semicolonListAddUnique(l, ";a")); // normalised before the test
    EXPECT_FALSE(semicolonListAddUnique(l, ""));
    EXPECT_EQ(l, "a;b");
    EXPECT_TRUE(semicolonListAddUnique(l, "c;d"));
    EXPECT_EQ(l, "a;b;c");

    struct RemoveCase {
        QByteArray list, item, after;
    } removes[] = {
        {"a;b;c;b", "b", "a;c"}, {"ab;b", "b", "ab"},   {"b;b", "b", ""},
        {"b;b;a", "b", "a"},     {"a;b", ";b;", "a"},   {"a;b", "", "a;b"},
        {";a;b;", "x", "a;b"},   {"a;;c", "x", "a;;c"}, {"bb;b;abb", "b", "bb;abb"},
    };
    for (const RemoveCase& c : removes) {
        QByteArray r = c.list;
        semicolonListRemove(r, c.item);
        EXPECT_EQ(r, c.after) << c.list.constData() << " - " << c.item.constData();
    }
}

TEST_F(StrTools, SemicolonListAndStrings) {
    struct Case {
        QByteArray text;
        QList<QByteArray> lines;
    } cases[] = {
        {"a;;b;", {"a", "", "b"}}, {"", {}}, {";a", {"", "a"}}, {"a;;", {"a", ""}}, {"x", {"x"}},
    };
    for (const Case& c : cases) {
        QList<QByteArray> lines{"old"};
        semicolonListToStrings(c.text, lines);
        EXPECT_EQ(lines, c.lines) << c.text.constData();
    }
    EXPECT_EQ(stringsToSemicolonList({"a", "", "b"}), "a;;b");
    EXPECT_EQ(stringsToSemicolonList({}), "");
}

TEST_F(StrTools, CuttingAndDelimitedFields) {
    QByteArray head, text = "a.b.c";
    cutAtDot(head, text);
    EXPECT_EQ(head, "a");
    EXPECT_EQ(text, "b.c");
    text = "abc";
    cutAtSemicolon(head, text);
    EXPECT_EQ(head, "abc");
    EXPECT_EQ(text, "");
    text = ";x";
    cutAtChar(head, text, ';');
    EXPECT_EQ(head, "");
    EXPECT_EQ(text, "x");

    QString wHead, wText = QString::fromUtf8("Gr\u00f6\u00dfe\u2192rest\u2192x");
    cutAtCharW(wHead, wText, QChar(0x2192));
    EXPECT_EQ(wHead, QString::fromUtf8("Gr\u00f6\u00dfe"));
    EXPECT_EQ(wText, QString::fromUtf8("rest\u2192x"));

    const QByteArray line = "a;\"b;c\";;d";
    const QByteArray fields[] = {"a", "\"b", "c\"", "", "d", ""};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(delimitedFieldAt(line, i, ';'), fields[i]) << i;
    EXPECT_EQ(delimitedFieldAt("x\ty", 1, '\t'), "y");
}

TEST_F(StrTools, CutCsvField) {
    struct Case {
        QByteArray line;
        char delimiter;
        QByteArray field, rest;
    } cases[] = {
        {"\"x;y\";z", ';', "x;y", "z"},
        {"abc", ';', "abc", ""},
        {"a;b;c", ';', "a", "b;c"},
        {";b", ';', "", "b"},
        {"\"\";b", ';', "", "b"},
        {"\"say \"\"hi\"\"\";z", ';', "say \"hi\"", "z"},
        {"\"a\"\";b\";c", ';', "a\";b", "c"}, // a doubled quote right before the delimiter
        {"'it;s';x", ';', "it;s", "x"},
        {"\"open;x", ';', "open;x", ""}, // no closing quote: the whole line
        {"\"x;y\"", ';', "x;y", ""},
        {"a\"b;c", ';', "a\"b", "c"}, // a quote inside an unquoted field is text
        {"\"a\tb\"\tc", '\t', "a\tb", "c"},
        {"", ';', "", ""},
    };
    for (const Case& c : cases) {
        QByteArray field = "old", line = c.line;
        cutCsvField(field, line, c.delimiter);
        EXPECT_EQ(field, c.field) << c.line.constData();
        EXPECT_EQ(line, c.rest) << c.line.constData();
    }
}

TEST_F(StrTools, CsvLinesToTab) {
    QList<QByteArray> lines{"a;\"b;c\";d", "x;;z", "\"q\"\"\";", "", "\"e\";\"\";f"};
    csvLinesToTab(lines);
    EXPECT_EQ(lines, (QList<QByteArray>{"a\tb;c\td", "x\t\tz", "q\"", "", "e\t\tf"}));

    // One line with a TAB makes TAB the delimiter for all lines.
    lines = {"a;b\t\"c\td\"", "e\tf"};
    csvLinesToTab(lines);
    EXPECT_EQ(lines, (QList<QByteArray>{"a;b\tc\td", "e\tf"}));
}
