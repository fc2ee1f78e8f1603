/*
 * Checks SHA-1 digests, constant-time comparison, random bytes and random codes, including the
 * filter that rejects codes with unwanted words. Tests that need exact output or a failure install
 * a ScriptedSource through ScopedRandomSource, so the generators draw scripted bytes; the others
 * draw from the system source. A scripted byte below 62 is a position in the code alphabet, which
 * bytesFor works out from the wanted characters. Each guard is declared after its source and so is
 * destroyed first, which keeps the installed source alive.
 */
#include "foundation/HashRandomUnit.h"
#include "platform/RandomSource.h"

#include <gtest/gtest.h>

#include <QList>
#include <set>

using namespace clavora;

namespace {

// Fills each request by repeating the next scripted pattern (the last one stays);
// or fails every request.
class ScriptedSource : public platform::RandomSource {
public:
    // Used from the front. An empty list makes fill fail, and each pattern needs at least one byte
    // because its size is the divisor in fill.
    QList<QByteArray> patterns;
    bool fail = false;
    // Failed requests count too, so tests can tell how many draws were tried.
    int calls = 0;

    bool fill(void* buffer, qsizetype count) override {
        ++calls;
        if (fail || patterns.isEmpty()) return false;
        // Held by value, since takeFirst removes the element from the list.
        const QByteArray p = patterns.size() > 1 ? patterns.takeFirst() : patterns.first();
        auto* out = static_cast<char*>(buffer);
        for (qsizetype i = 0; i < count; ++i) out[i] = p[i % p.size()];
        return true;
    }
};

// The bytes that pick these characters of the code alphabet.
QByteArray bytesFor(const QByteArray& code) {
    const QByteArray alphabet(kRandomCodeAlphabet);
    QByteArray bytes;
    // Positions are below 62, so the modulo in the generator leaves them as they are: "A" is
    // picked by its own index.
    for (char c : code) bytes.append(static_cast<char>(alphabet.indexOf(c)));
    return bytes;
}

// The ranges are spelled out instead of using kRandomCodeAlphabet, so a stray character in that
// constant would show up here.
bool onlyAlphabet(const QByteArray& code) {
    for (char c : code)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    return true;
}

QByteArray hexOf(const QByteArray& text) {
    TSha1Digest d;
    sha1OfString(text, d);
    return sha1DigestToHex(d);
}

} // namespace

TEST(HashRandom, Sha1KnownDigests) {
    EXPECT_EQ(hexOf("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(hexOf(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // These 56 bytes plus SHA-1's end marker and 8-byte length need 65 bytes, which forces a
    // second 64-byte block.
    EXPECT_EQ(hexOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    TSha1Digest d;
    sha1OfBytes("abcdef", 3, d); // only the given count
    EXPECT_EQ(sha1DigestToHex(d), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(d[0], 0xa9);
    // A null pointer hashes as empty input, whatever the count says.
    sha1OfBytes(nullptr, 5, d);
    EXPECT_EQ(sha1DigestToHex(d), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(HashRandom, ConstantTimeEqualNeedsEveryByteAndTheLength) {
    // The explicit sizes keep zero bytes inside the arrays. The \x80 case differs from zero in the
    // top bit alone.
    const struct {
        QByteArray a, b;
        bool equal;
    } cases[] = {{"", "", true},
                 {"abc", "abc", true},
                 {QByteArray("a\0c", 3), QByteArray("a\0c", 3), true},
                 {"abc", "abd", false},
                 {"abc", "xbc", false},
                 {"abc", "ab", false},
                 {"ab", "abc", false},
                 {"", "a", false},
                 {QByteArray("\x80", 1), QByteArray("\x00", 1), false},
                 {"ABC", "abc", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(constantTimeEqual(c.a, c.b), c.equal) << c.a.toHex().constData() << " / " << c.b.toHex().constData();
        EXPECT_EQ(constantTimeEqual(c.b, c.a), c.equal) << "either way round";
    }
}

TEST(HashRandom, RandomBytesFromTheSystem) {
    QByteArray a, b;
    ASSERT_TRUE(randomBytesString(a, 32));
    ASSERT_TRUE(randomBytesString(b, 32));
    EXPECT_EQ(a.size(), 32);
    EXPECT_NE(a, b);
    // A count of 0 is a failure and also empties the 32 bytes left from above.
    EXPECT_FALSE(randomBytesString(a, 0));
    EXPECT_EQ(a, "");
    char buf[4];
    EXPECT_FALSE(osRandomBytes(nullptr, 4));
    EXPECT_FALSE(osRandomBytes(buf, 0));
    EXPECT_TRUE(osRandomBytes(buf, 1));
}

TEST(HashRandom, CodeCharactersFollowByteModulo62) {
    ScriptedSource src;
    // The length must be given, because the leading zero byte would end a C string.
    src.patterns = {QByteArray("\x00\x3d\x3e\x7b\x7c\xb9\xba\xf7\xf8\xff", 10)};
    platform::ScopedRandomSource guard(src);
    QByteArray code;
    ASSERT_TRUE(randomCodeExact(code, 10));
    EXPECT_EQ(code, "0z0z0z0z07"); // 0, 61, 62, 123, 124, 185, 186, 247, 248 and 255 mod 62
    // Here a length of 0 succeeds, unlike in randomBytesString.
    ASSERT_TRUE(randomCodeExact(code, 0));
    EXPECT_EQ(code, "");
}

TEST(HashRandom, CodeLengthRuleAndAlphabet) {
    // The ranges reach a quarter, rounded down, to each side: 30 / 4 = 7 gives 23 to 37. Lengths 0
    // and 4 share the range of 8.
    struct Case {
        int wanted, min, max;
    } cases[] = {{0, 6, 10}, {4, 6, 10}, {8, 6, 10}, {30, 23, 37}, {100, 75, 125}};
    for (const Case& c : cases) {
        std::set<qsizetype> seen;
        QByteArray code;
        // The widest range has 51 lengths; if they are about equally likely, 3000 draws
        // practically never miss one.
        for (int i = 0; i < 3000; ++i) {
            ASSERT_TRUE(randomCode(code, c.wanted));
            ASSERT_GE(code.size(), c.min) << c.wanted;
            ASSERT_LE(code.size(), c.max) << c.wanted;
            ASSERT_TRUE(onlyAlphabet(code)) << code.constData();
            seen.insert(code.size());
        }
        // Every length of the range turns up, the ends included.
        EXPECT_EQ(seen.size(), static_cast<size_t>(c.max - c.min + 1)) << c.wanted;
    }
}

TEST(HashRandom, UnwantedWords) {
    struct Case {
        const char* code;
        bool unwanted;
    } cases[] = {
        {"x0D1CKy", false},                 // odlck
        {"aKILLb", true},   {"ki1l", true}, // kill
        {"k1ll", false},                    // klll: "1" is read as "l" only
        {"G0D", true},      {"IDIOT", true},  {"Mosle", true}, {"x666x", true},
        {"evil", true},     {"1diot", false}, {"abc", false},  {"", false},
        {"BIBEL", true},    {"bibe", false},  {"f0o1", true}, // fool
    };
    // Case is ignored, words are found inside longer codes, and "0" reads as "o". "1diot" passes
    // because its "1" becomes "l".
    for (const Case& c : cases) EXPECT_EQ(containsUnwantedWord(c.code), c.unwanted) << c.code;
}

TEST(HashRandom, NewRandomCodeSkipsUnwantedWords) {
    ScriptedSource src;
    src.patterns = {bytesFor("KILL"), bytesFor("ki1l"), bytesFor("Ab3")};
    platform::ScopedRandomSource guard(src);
    QByteArray code;
    ASSERT_TRUE(newRandomCode(code, 30));
    // One request per draw: two rejected codes, then the accepted one.
    EXPECT_EQ(src.calls, 3);
    EXPECT_GE(code.size(), 23);
    EXPECT_TRUE(code.startsWith("Ab3Ab3"));
    EXPECT_FALSE(containsUnwantedWord(code));
}

TEST(HashRandom, FailingSourceFailsInsteadOfGivingEmptyCodes) {
    ScriptedSource src;
    src.fail = true;
    platform::ScopedRandomSource guard(src);
    char buf[8];
    EXPECT_FALSE(osRandomBytes(buf, 8));
    // The old content shows that a failure clears the output.
    QByteArray out = "old";
    EXPECT_FALSE(randomBytesString(out, 8));
    EXPECT_EQ(out, "");
    out = "old";
    EXPECT_FALSE(randomCodeExact(out, 8));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(randomCode(out, 30));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(newRandomCode(out, 30));
    EXPECT_EQ(out, "");
}

TEST(HashRandom, SourceThatOnlyGivesUnwantedWordsEnds) {
    ScriptedSource src;
    src.patterns = {bytesFor("sex")};
    platform::ScopedRandomSource guard(src);
    QByteArray out;
    EXPECT_FALSE(newRandomCode(out, 30));
    EXPECT_EQ(out, "");
    // The last pattern repeats, so each draw is rejected until the limit stops the loop.
    EXPECT_EQ(src.calls, kMaxCodeDraws);
}

TEST(HashRandom, ScopedSourceRestoresTheSystemSource) {
    platform::RandomSource* before = &platform::randomSource();
    {
        ScriptedSource src;
        platform::ScopedRandomSource guard(src);
        EXPECT_EQ(&platform::randomSource(), &src);
    }
    EXPECT_EQ(&platform::randomSource(), before);
    EXPECT_NE(dynamic_cast<platform::SystemRandomSource*>(before), nullptr);
}
