/*
 * Checks a table-based byte cipher, its key setup and the enciphered text lines built on it. A key
 * gives a 256 x 256 square of bytes; a string then runs through it forwards and backwards, where
 * steps after the first are keyed by the neighbouring byte just enciphered. A second, independent
 * build of the square serves as reference. Parameters and the log cipher are shared by the whole
 * process, so the fixture restores the defaults around each test.
 */
#include "foundation/CryUnit.h"
#include "foundation/StrToolsUnit.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace clavora;

namespace {

class Cry : public ::testing::Test {
protected:
    void SetUp() override {
        resetCryParams();
        resetStrToolsParams();
    }
    void TearDown() override {
        resetCryParams();
        resetStrToolsParams();
    }
};

QByteArray patternBytes(int n, int salt) {
    QByteArray s(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + salt * 17 + (i >> 3)) & 0xFF);
    return s;
}

// The table build straight from its description (column 0 from the key, then the
// rotated columns at key-chosen free places); valid for keys of 16 bytes or more.
std::vector<uint8_t> referenceTable(const QByteArray& keyBytes, const TCryParams& prm) {
    const int len = static_cast<int>(keyBytes.size());
    auto key = [&](int j) { return static_cast<uint8_t>(keyBytes[j]); };
    uint8_t keySum = 0;
    for (int j = 0; j < len; ++j) keySum = static_cast<uint8_t>(keySum + key(j));
    // 1024 lies outside the byte range and so marks a free cell. None may be left at the end, as
    // the conversion to uint8_t would turn it into 0.
    std::vector<int> w(256 * 256, 1024);
    uint8_t acc = 0, counter = prm.counterStart;
    int p = 0;
    for (int k = 0; k < 256; ++k) {
        for (;;) {
            // acc is never reset; each attempt adds the key bytes from p to the end, with counter
            // added at each byte. A 16-byte key gives 16 additions for p = 0 and 15 for p = 1.
            for (int j = len - 1; j >= p; --j) acc = static_cast<uint8_t>(acc + counter + key(j));
            p = (p + 1) % len;
            bool used = false;
            for (int r = 0; r < k; ++r) used = used || w[r * 256] == acc;
            if (!used) break;
            // A duplicate raises counter and tries again with p already moved on. Both carry over
            // into the next row, so one retry affects the rows after it.
            counter = static_cast<uint8_t>(counter + 1);
        }
        w[k * 256] = acc;
    }
    int t = 0;
    // t runs on across columns, so where a column lands depends on the searches before it. col is
    // 1 to 255, which keeps column 0, the source of the copies, from being overwritten.
    for (int i = 1; i <= 255; ++i) {
        int col;
        do {
            ++t;
            col = (key((i + prm.columnOffset + t) % len) + t + keySum) % 255 + 1;
        } while (w[col] != 1024);
        // The i-th placed column is column 0 moved up by i rows; for i = 1, row 255 takes the
        // value of row 0. Column 0 holds 256 different values, so each row meets each of them
        // once.
        for (int r = 0; r < 256; ++r) w[r * 256 + col] = w[((r + i) % 256) * 256];
    }
    return std::vector<uint8_t>(w.begin(), w.end());
}

// r is the text byte, k the key byte. Columns without repeats make deciphering unique; rows
// without repeats make a changed key byte show in the output. A failed ASSERT leaves only this
// helper, not the calling test.
void expectLatinSquareAndInverse(const TCrypt& c) {
    for (int r = 0; r < 256; ++r) {
        std::array<bool, 256> inRow{}, inColumn{};
        for (int k = 0; k < 256; ++k) {
            const uint8_t a = c.encipherCell(r, k), b = c.encipherCell(k, r);
            ASSERT_FALSE(inRow[a]) << "row " << r;
            ASSERT_FALSE(inColumn[b]) << "column " << r;
            inRow[a] = inColumn[b] = true;
            ASSERT_EQ(c.decipherCell(a, k), r);
        }
    }
}

} // namespace

TEST_F(Cry, TablesAreBuiltAsDescribed) {
    TCustomerCry log;
    ASSERT_TRUE(log.setKeyFromSeeds(cryParams().logSeed1, cryParams().logSeed2));
    for (const QByteArray& key : {patternBytes(16, 1), patternBytes(40, 2), QByteArray(20, '\0'),
                                  patternBytes(401, 3), log.keyBytes()}) {
        TCrypt c;
        ASSERT_TRUE(c.setKey(key));
        ASSERT_TRUE(c.keyed());
        EXPECT_EQ(c.keyBytes(), key);
        const std::vector<uint8_t> ref = referenceTable(key, c.params());
        for (int r = 0; r < 256; ++r)
            for (int k = 0; k < 256; ++k) ASSERT_EQ(c.encipherCell(r, k), ref[r * 256 + k]) << r << "," << k;
        expectLatinSquareAndInverse(c);
    }
}

TEST_F(Cry, ChainedPassesAsDescribed) {
    TCustomerCry c;
    ASSERT_TRUE(c.setKeyFromSeeds(0x12345678, 0x9ABCDEF0));
    const uint8_t ks = c.keySum(), mask = c.params().chainMask;
    auto E = [&](uint8_t r, uint8_t k) { return c.encipherCell(r, k); };
    uint8_t b[3] = {'a', 'b', 'c'};
    b[0] = E(b[0], ks); // forward, chained with the enciphered previous byte
    b[1] = E(b[1], b[0]);
    b[2] = E(b[2], b[1]);
    b[2] = E(b[2], ks ^ mask); // backward, chained with the following byte
    b[1] = E(b[1], b[2]);
    b[0] = E(b[0], b[1]);
    QByteArray text = "abc";
    ASSERT_TRUE(c.encipherString(text));
    EXPECT_EQ(text, QByteArray(reinterpret_cast<const char*>(b), 3));

    QByteArray one = "Q";
    ASSERT_TRUE(c.encipherString(one));
    EXPECT_EQ(static_cast<uint8_t>(one[0]), E('Q', ks)); // one byte: the first step only
}

TEST_F(Cry, RoundTripEveryLength) {
    TCustomerCry c;
    ASSERT_TRUE(c.setKeyFromSeeds(cryParams().logSeed1, cryParams().logSeed2));
    for (int n = 0; n <= 300; ++n) {
        const QByteArray plain = patternBytes(n, n);
        QByteArray s = plain;
        ASSERT_TRUE(c.encipherString(s));
        ASSERT_EQ(s.size(), n);
        // Shorter texts are left out because a byte can encipher to itself: a column is a
        // permutation and may have fixed points.
        if (n >= 4) {
            ASSERT_NE(s, plain) << n;
        }
        ASSERT_TRUE(c.decipherString(s));
        ASSERT_EQ(s, plain) << n;
    }
}

// Follows from the Latin square: a changed byte gives a different value in its column, that value
// keys the next step, and a row has no repeats, so the difference reaches the last byte. The
// backward pass starts there with a fixed key, which maps different values to different values.
TEST_F(Cry, OneChangedByteAlwaysChangesTheLastEncipheredByte) {
    TCustomerCry c;
    ASSERT_TRUE(c.setKeyFromSeeds(7, 9));
    const QByteArray plain = "Schl\xfc"
                             "ssel 4711 an Meier";
    QByteArray base = plain;
    c.encipherString(base);
    for (qsizetype i = 0; i < plain.size(); ++i) {
        for (int delta : {1, 0x80, 0xFF}) {
            QByteArray s = plain;
            s[i] = static_cast<char>(s[i] + delta);
            c.encipherString(s);
            ASSERT_NE(s.back(), base.back()) << i << " +" << delta;
        }
    }
}

TEST_F(Cry, SameSeedsSameCipherAndSeedRules) {
    TCustomerCry a, b;
    ASSERT_TRUE(a.setKeyFromSeeds(0x12345678, 0x9ABCDEF0));
    ASSERT_TRUE(b.setKeyFromSeeds(0x12345678, 0x9ABCDEF0));
    EXPECT_EQ(a.keyBytes(), b.keyBytes());
    // 0x78 is the lowest byte of seed 1 and 0xDE the second lowest of seed 2: 120 + 48 + 222 = 390
    // bytes.
    EXPECT_EQ(a.keyBytes().size(), 0x78 + 48 + 0xDE); // byte of seed 1 + addend + byte of seed 2
    for (int r = 0; r < 256; r += 5)
        for (int k = 0; k < 256; ++k) ASSERT_EQ(a.encipherCell(r, k), b.encipherCell(r, k));
    EXPECT_TRUE(a.setKeyFromSeeds(0x12345678, 0x9ABCDEF0)); // again: nothing to do
    EXPECT_EQ(a.lastSeed1(), 0x12345678u);

    // A first seed of 0 is the default seed; a second seed of 0 or equal to the
    // first is derived from the first.
    const TCryParams& p = cryParams();
    TCustomerCry z, d, e, f;
    z.setKeyFromSeeds(0, 0);
    d.setKeyFromSeeds(p.defaultSeed, p.defaultSeed >> p.secondSeedShift);
    EXPECT_EQ(z.keyBytes(), d.keyBytes());
    e.setKeyFromSeeds(0x5151, 0x5151);
    f.setKeyFromSeeds(0x5151, 0);
    EXPECT_EQ(e.keyBytes(), f.keyBytes());
    EXPECT_NE(e.keyBytes(), d.keyBytes());
    EXPECT_GT(e.keyBytes().size(), 16);

    QByteArray s1 = "gleicher Text", s2 = s1;
    a.encipherString(s1);
    e.encipherString(s2);
    EXPECT_NE(s1, s2);
}

TEST_F(Cry, NotReadyRefusesAndEmptyStaysEmpty) {
    TCustomerCry c;
    QByteArray s = "abc";
    EXPECT_FALSE(c.ready());
    EXPECT_FALSE(c.encipherString(s));
    EXPECT_FALSE(c.decipherString(s));
    EXPECT_EQ(s, "abc");
    QByteArray line;
    EXPECT_FALSE(encipherLine(c, "abc", line));
    EXPECT_EQ(line, "");
    c.setKeyFromSeeds(1, 2);
    QByteArray empty;
    EXPECT_TRUE(c.encipherString(empty));
    EXPECT_TRUE(c.decipherString(empty));
    EXPECT_EQ(empty, "");
}

TEST_F(Cry, KeyStretchAndSetupAlwaysGiveALatinSquare) {
    // Short material is stretched to 16 bytes; lengths that share factors with 255
    // (51, 85, 255) and degenerate material still finish with a full square.
    for (int n : {0, 1, 15, 51, 85, 255, 300}) {
        for (int salt : {0, 1}) {
            TCrypt c;
            QByteArray key = salt ? patternBytes(n, n) : QByteArray(n, '\x07');
            ASSERT_TRUE(c.setKey(key));
            EXPECT_EQ(c.keyBytes().size(), std::max(n, 16));
            expectLatinSquareAndInverse(c);
        }
    }
}

TEST_F(Cry, EncipheredLinesAndTheirCheckValue) {
    TCustomerCry& c = logCipher();
    ASSERT_TRUE(c.ready());
    const QByteArray plain = "2026-03-14 Ausgabe Schl\xfc"
                             "ssel 12 an Frau M\xfcller";
    QByteArray line, back;
    ASSERT_TRUE(encipherLine(c, plain, line));
    ASSERT_TRUE(line.startsWith("z="));
    // Two hex digits per byte after the prefix: 46 text bytes plus 2 check characters give 2 + 2 *
    // 48 = 98.
    EXPECT_EQ(line.size(), 2 + 2 * (plain.size() + 2));
    EXPECT_EQ(line.mid(2), line.mid(2).toUpper());
    EXPECT_TRUE(decipherLine(c, line, back));
    EXPECT_EQ(back, plain);
    EXPECT_TRUE(decipherLine(c, line + ",ignored text", back)); // text behind "," is ignored
    EXPECT_EQ(back, plain);

    // A tampered line fails its check and gives an empty text. Every other digit at
    // every place is tried; an 8-bit check value lets about 1 in 256 through.
    int failed = 0, total = 0;
    for (qsizetype i = 2; i < line.size(); ++i) {
        for (char d : QByteArray("0123456789ABCDEF")) {
            if (d == line[i]) continue;
            QByteArray t = line;
            t[i] = d;
            ++total;
            back = "old";
            if (!decipherLine(c, t, back)) {
                ASSERT_EQ(back, "");
                ++failed;
            } else {
                // Deciphering is one-to-one, so changed bytes cannot give the same text with the
                // same check value; a line that passes by chance must hold another text.
                ASSERT_NE(back, plain);
            }
        }
    }
    // 96 places with 15 other digits each make 1440 lines. About 1440 / 256, or 6, should pass by
    // chance; the limit allows 14.
    EXPECT_GE(failed, total - total / 100);

    // A wrong check value under a valid encipherment fails too.
    QByteArray bytes = plain + "00";
    // The true check value could happen to be 00; 01 is used then, so that the appended value is
    // wrong in either case.
    if (appendCheckValue(plain).endsWith("00")) bytes = plain + "01";
    ASSERT_TRUE(c.encipherString(bytes));
    EXPECT_FALSE(decipherLine(c, "z=" + strToHex(bytes), back));

    for (const char* bad : {"", "z=", "z=,", "z=ABC", "z=XY",
                            "Z="
                            "00",
                            "plain line"})
        EXPECT_FALSE(decipherLine(c, bad, back)) << bad;

    // Another cipher (other seeds) cannot read the line.
    TCustomerCry other;
    other.setKeyFromSeeds(1, 2);
    // The other cipher can hit a matching check value by chance, so a true result alone is no
    // failure; only getting the plain text back is.
    EXPECT_FALSE(decipherLine(other, line, back) && back == plain);
}

TEST_F(Cry, ParamsAreSettingsWithBuiltInDefaults) {
    const QByteArray plain = "Protokoll";
    QByteArray withDefaults;
    ASSERT_TRUE(encipherLine(logCipher(), plain, withDefaults));

    TCryParams p;
    p.logSeed1 = 0xCAFEF00D;
    p.chainMask = 0x3C;
    setCryParams(p);
    EXPECT_EQ(cryParams(), p);
    EXPECT_EQ(logCipher().lastSeed1(), 0xCAFEF00Du);
    QByteArray withOthers, back;
    ASSERT_TRUE(encipherLine(logCipher(), plain, withOthers));
    EXPECT_NE(withOthers, withDefaults);
    EXPECT_TRUE(decipherLine(logCipher(), withOthers, back));
    EXPECT_EQ(back, plain);

    // Only the mask differs: the output differs too.
    TCryParams maskOnly;
    maskOnly.chainMask = 0x00;
    TCustomerCry a, b(maskOnly);
    a.setKeyFromSeeds(3, 4);
    b.setKeyFromSeeds(3, 4);
    QByteArray sa = plain, sb = plain;
    a.encipherString(sa);
    b.encipherString(sb);
    // Different masks choose different columns for the last byte at the start of the backward
    // pass, and a row has no repeats, so that byte must differ.
    EXPECT_NE(sa, sb);

    resetCryParams();
    QByteArray again;
    ASSERT_TRUE(encipherLine(logCipher(), plain, again));
    EXPECT_EQ(again, withDefaults); // the same on every run and workstation
}
