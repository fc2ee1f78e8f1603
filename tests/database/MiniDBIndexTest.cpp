// The index of a loaded file (ID -> line, class, active). Common item lines are read the quick
// way; a leading blank, which the field parse skips, keeps a line off it. Every file here is
// indexed both ways and against a plain reading of the fields, which must all agree.
#include "MiniDBTestFixture.h"

#include <QRandomGenerator>

#include <limits>
#include <map>
#include <optional>

using namespace clavora;

namespace {

struct IndexEntry {
    int32_t line = -1;
    int cls = 0;
    bool active = false;
    bool operator==(const IndexEntry&) const = default;
};

struct IndexSnapshot {
    int32_t lastID = 0;
    QByteArray header; // the LastID value after loading
    std::vector<IndexEntry> entries;
    bool operator==(const IndexSnapshot&) const = default;
};

std::ostream& operator<<(std::ostream& os, const IndexSnapshot& s) {
    os << "lastID " << s.lastID << " header " << s.header.constData() << ":";
    for (size_t id = 0; id < s.entries.size(); ++id)
        if (s.entries[id].line >= 0)
            os << " " << id << "->(" << s.entries[id].line << "," << s.entries[id].cls << ","
               << s.entries[id].active << ")";
    return os;
}

// Decimal with optional leading blanks or tabs and a sign, up to 18 digits, as numbers read.
bool readNumber(const QByteArray& text, int64_t& out) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || text.size() - i > 18) return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
    }
    out = negative ? -v : v;
    return true;
}

// The index as the rules put it, from the fields of every line that begins with its ID field:
// the first field of a key counts, "v" exactly "0" marks deleted, a class outside 0..255 or not
// a number is 0, the later line of an ID wins, a higher ID than LastID raises it.
IndexSnapshot referenceIndex(int32_t headerLastID, const QByteArrayList& items) {
    IndexSnapshot s;
    std::map<int64_t, IndexEntry> found;
    int64_t last = headerLastID;
    for (int li = 0; li < items.size(); ++li) {
        std::optional<QByteArray> i, c, v;
        const QByteArrayList fields = commaTextToFields(items[li]);
        // Only a line that begins with its ID field is an item line.
        if (fields.isEmpty() || fields[0].size() < 2 || fields[0][1] != '=' || (fields[0][0] | 0x20) != 'i')
            continue;
        for (const QByteArray& f : fields) {
            if (f.size() < 2 || f[1] != '=') continue;
            const char k = f[0] >= 'a' && f[0] <= 'z' ? static_cast<char>(f[0] - 32) : f[0];
            if (k != 'I' && k != 'C' && k != 'V') continue;
            std::optional<QByteArray>& slot = k == 'I' ? i : k == 'C' ? c : v;
            if (!slot) slot = f.mid(2); // the first field of a key counts
        }
        int64_t id = 0, cls = 0;
        if (!i || !readNumber(*i, id) || id < 1 || id > std::numeric_limits<int32_t>::max()) continue;
        if (!c || !readNumber(*c, cls) || cls < 0 || cls > 255) cls = 0;
        found[id] = IndexEntry{li + 2, static_cast<int>(cls), !(v && *v == "0")};
        last = std::max(last, id);
    }
    s.lastID = static_cast<int32_t>(last);
    s.header = QByteArray::number(last);
    s.entries.assign(static_cast<size_t>(last) + 1, IndexEntry{});
    for (const auto& [id, e] : found) s.entries[static_cast<size_t>(id)] = e;
    return s;
}

class MiniDBIndex : public test::MiniDBFixture {
protected:
    // The index of a file with the items after the two first lines; with fieldParse every item
    // line gets a leading blank.
    IndexSnapshot indexOf(int32_t lastID, const QByteArrayList& items, bool fieldParse) {
        QByteArray file = test::crlfLines({"\x01", "LastID=" + QByteArray::number(lastID)});
        for (const QByteArray& l : items) file += (fieldParse ? " " : "") + l + "\r\n";
        db = std::make_unique<TMiniDB>();
        resetAccessProtections();
        IndexSnapshot s;
        if (!openWith(file)) return s;
        s.lastID = db->lastID();
        s.header = db->getFileValue("LastID");
        for (int64_t id = 0; id < db->indexSize(); ++id)
            s.entries.push_back(IndexEntry{db->lineOfItem(id), db->classOfItem(id), db->isItemActive(id)});
        for (IndexEntry& e : s.entries)
            if (e.line < 0) e = IndexEntry{}; // class and state of IDs without a line do not matter
        return s;
    }

    void expectAllAgree(int32_t lastID, const QByteArrayList& items) {
        const IndexSnapshot quick = indexOf(lastID, items, false);
        const IndexSnapshot parsed = indexOf(lastID, items, true);
        EXPECT_EQ(quick, parsed);
        EXPECT_EQ(quick, referenceIndex(lastID, items));
    }
};

} // namespace

TEST_F(MiniDBIndex, TrickyLinesIndexAlikeBothWays) {
    const struct Case {
        QByteArray line;
        int64_t id;
        int cls;
        bool active;
    } cases[] = {
        {"i=1,c=4,n=abc", 1, 4, true},
        {"i=2,c=4,n=abc,v=0,GUID=x", 2, 4, false},   // v field in the middle
        {"i=3,c=4,n=abc,V=0", 3, 4, false},          // upper-case V
        {"i=4,c=4,\"n=a b\",\"v=0\"", 4, 4, false},  // quoted v field
        {"i=5,c=4,\"n=a v=0\"", 5, 4, true},         // "v=" inside a quoted value
        {"i=6,c=4,n=a v=0", 6, 4, false},            // a blank starts a field
        {"i=7,c=4,nv=0,xv=0", 7, 4, true},           // "v=" inside keys
        {"i=8,c=4,v=00", 8, 4, true},                // only "0" deletes
        {"i=9,c=4,v=1,v=0", 9, 4, true},             // the first v counts
        {"i=10,c=4,\"v=\"\"0\"\"\"", 10, 4, true},   // quoted "0" with its quotes
        {"i=11,c=300,n=x", 11, 0, true},             // class above 255
        {"i=12,c=x1", 12, 0, true},                  // class no number
        {"i=13,c=12345678901", 13, 0, true},         // class of 11 digits
        {"i=14,c=+7", 14, 7, true},                  // signed class
        {"i=15", 15, 0, true},                       // no class
        {"i=16,n=x,c=5", 16, 5, true},               // class later in the line
        {"i=17,c=5,c=6", 17, 5, true},               // the first c counts
        {"I=18,C=6", 18, 6, true},                   // upper-case keys
        {"i=0019,c=007,", 19, 7, true},              // leading zeros, empty last field
        {"i=20,c=8 ,n=x", 20, 8, true},              // blank after the class
        {"\"i=21\",c=9", 21, 9, true},               // quoted ID
        {"c=3,i=22", 0, 0, false},                   // ID not first: no item line
        {"i=23,c=1,n=\"x\"\"y\",V=0", 23, 1, false}, // quotes before an upper-case V
        {"i=24,c=2,n=\xC3\xA4v=0", 24, 2, true},     // "v=" inside a value
        {"i=1,c=9", 1, 9, true},                     // a later line of ID 1 wins
        {"i=2147483648,c=1", 0, 0, false},           // ID above the 32-bit range
        {"i=,c=1", 0, 0, false},                     // empty ID
        {"n=x,c=1", 0, 0, false},                    // no ID
        {"ix28,c=1", 0, 0, false},                   // no "=" after the i
        {"i=25,c=7x", 25, 0, true},                  // class with a letter behind
        {"i=26,c=7\"q\"", 26, 0, true},              // class with quotes behind
        {"i=27,n=3", 27, 0, true},                   // another key second
        {"i=40,c=255,n=v=0,xyzxyzxyzxyzxyzxyzxyzxyzxyzxyzv=0", 40, 255, true}, // long, v= late
        {"i=41,c=3,n=xyzxyzxyzxyzxyzxyzxyzxyzxyzxyzxyzxyzxyz,v=0", 41, 3, false},
    };
    QByteArrayList items;
    for (const Case& c : cases) items.append(c.line);
    expectAllAgree(30, items);

    // The expected values by hand, for the lines whose ID no later line takes.
    const IndexSnapshot quick = indexOf(30, items, false);
    EXPECT_EQ(quick.lastID, 41) << "an ID above LastID repairs the header";
    EXPECT_EQ(quick.header, "41");
    for (int li = 0; li < static_cast<int>(std::size(cases)); ++li) {
        const Case& c = cases[li];
        if (c.id == 0 || (c.id == 1 && li == 0)) continue;
        SCOPED_TRACE(c.line.constData());
        ASSERT_LT(c.id, static_cast<int64_t>(quick.entries.size()));
        EXPECT_EQ(quick.entries[static_cast<size_t>(c.id)], (IndexEntry{li + 2, c.cls, c.active}));
    }
}

TEST_F(MiniDBIndex, RandomLinesIndexAlikeBothWays) {
    // Pieces that make item lines near the quick form and just off it.
    const QByteArrayList keys = {"i", "I", "c", "C", "v", "V", "n", "iv", "cv", "x", ""};
    const QByteArrayList values = {"1",    "2",           "7",          "39",  "0",   "00",  "007",
                                   "255",  "256",         "300",        "-1",  "+5",  "",    "x",
                                   "0x",   "12345678901", "2147483648", "a b", "v=0", "V=0", "\"",
                                   "\"\"", "q\"v=0",      ",",          "1 2", "\t3"};
    const QByteArrayList separators = {",", ",", ",", " ", ", ", " ,", "\t"};
    QRandomGenerator random(4711);
    auto pick = [&random](const QByteArrayList& list) { return list[random.bounded(list.size())]; };
    for (int file = 0; file < 12; ++file) {
        QByteArrayList items;
        for (int n = 0; n < 150; ++n) {
            QByteArray line;
            if (random.bounded(3) != 0)
                line = pick({"i", "i", "I", "c"}) + "=" + QByteArray::number(random.bounded(1, 60)) +
                       pick({",", ",", ",", " "}) + pick({"c", "c", "C", "n", "v"}) + "=" +
                       QByteArray::number(random.bounded(0, 300)) + pick({"", "", "x", "\""});
            const int more = random.bounded(5);
            for (int f = 0; f < more; ++f) {
                QByteArray field = pick(keys) + (random.bounded(8) == 0 ? "" : "=") + pick(values);
                if (random.bounded(4) == 0) field = '"' + field.replace("\"", "\"\"") + '"';
                if (!line.isEmpty() || random.bounded(2) == 0) line += pick(separators);
                line += field;
            }
            if (line.trimmed().isEmpty() || line.startsWith("LastID")) line = "x=1";
            items.append(line);
        }
        SCOPED_TRACE(file);
        expectAllAgree(random.bounded(0, 50), items);
        if (HasFailure()) {
            for (const QByteArray& l : items) ADD_FAILURE() << l.constData();
            break;
        }
    }
}

TEST_F(MiniDBIndex, DeletedMarkIsFoundAtEveryPlaceOfLinesOfAnyLength) {
    // ",v=0," at every place behind the class in lines of about 9 to 100 bytes (the scan of the
    // quick way goes in blocks); every other line has ",w=0," there instead.
    QByteArrayList items;
    std::vector<bool> deleted;
    for (int length = 9; length <= 100; ++length) {
        for (int at = 0; at + 5 <= length - 8; ++at) {
            const bool mark = items.size() % 2 == 0;
            QByteArray line = "i=" + QByteArray::number(items.size() + 1) + ",c=1";
            QByteArray rest(length - 8, 'y');
            rest.replace(at, 5, mark ? ",v=0," : ",w=0,");
            line += rest;
            items.append(line);
            deleted.push_back(mark);
        }
    }
    expectAllAgree(0, items);
    const IndexSnapshot quick = indexOf(0, items, false);
    ASSERT_EQ(quick.entries.size(), items.size() + 1);
    for (qsizetype i = 0; i < items.size(); ++i)
        EXPECT_EQ(quick.entries[static_cast<size_t>(i + 1)].active, !deleted[static_cast<size_t>(i)])
            << items[i].constData();
}

// The file is split and looked at in one pass of 32-byte steps: line ends, NUL bytes and "v="
// pairs must come out as a plain reading byte by byte gives them, wherever they fall.
TEST(AdaLineListScan, LinesZerosAndVPairsAsAPlainReadingGivesThem) {
    const char alphabet[] = {'\r', '\n', '\0', 'v', 'V', '=', 'a', ',', '0', 'w'};
    QRandomGenerator random(815);
    for (int round = 0; round < 3000; ++round) {
        const int length = random.bounded(0, 200);
        QByteArray bytes(length, 'a');
        // Mostly text, with the marks sparse or dense.
        const int density = random.bounded(1, 6);
        for (char& c : bytes)
            c = random.bounded(density + 1) == 0 ? alphabet[random.bounded(int(std::size(alphabet)))] : 'x';

        // Byte by byte: a CR ends a line, one LF after it is skipped, empty lines are dropped.
        QByteArrayList lines;
        QByteArray current;
        for (qsizetype k = 0; k < bytes.size(); ++k) {
            if (bytes[k] != '\r') {
                current += bytes[k];
                continue;
            }
            if (!current.isEmpty()) lines.append(current);
            current.clear();
            if (k + 1 < bytes.size() && bytes[k + 1] == '\n') ++k;
        }
        if (!current.isEmpty()) lines.append(current);
        std::vector<int32_t> withV;
        for (int i = 0; i < lines.size(); ++i)
            for (qsizetype k = 1; k < lines[i].size(); ++k)
                if (lines[i][k] == '=' && (lines[i][k - 1] | 0x20) == 'v') {
                    withV.push_back(i);
                    break;
                }

        TAdaLineList list;
        TAdaLineList::TFileScan scan;
        ASSERT_TRUE(list.assignFileBytes(bytes, &scan));
        TAdaLineList plain;
        ASSERT_TRUE(plain.assignFileBytes(bytes));
        ASSERT_EQ(list.count(), lines.size()) << bytes.toHex().constData();
        ASSERT_EQ(plain.count(), lines.size()) << bytes.toHex().constData();
        for (int i = 0; i < lines.size(); ++i) {
            ASSERT_EQ(list.at(i), QByteArrayView(lines[i])) << bytes.toHex().constData();
            ASSERT_EQ(plain.at(i), QByteArrayView(lines[i])) << bytes.toHex().constData();
        }
        EXPECT_EQ(scan.zeros, bytes.contains('\0')) << bytes.toHex().constData();
        EXPECT_EQ(scan.linesWithVPair, withV) << bytes.toHex().constData();
    }
}

TEST_F(MiniDBIndex, DeletedMarkAfterLineEndsOfEveryKindAndPlace) {
    // A deleted item after lines that end with a bare CR, hold an LF inside or end with CR CR LF,
    // each shifted through every place of a 32-byte step; "v=" pairs in the line before must not
    // be taken for the deleted item's, nor its for the next one's.
    for (int shift = 0; shift < 40; ++shift) {
        SCOPED_TRACE(shift);
        QByteArray file = test::crlfLines({"\x01", "LastID=3"});
        file += "x=" + QByteArray(shift, 'y') + "\r";                 // bare CR
        file += "i=1,c=4,n=a\nv=0\r\r\n";                             // LF inside, CR CR LF
        file += "i=2,c=4,n=" + QByteArray(shift % 7, 'z') + ",v=0\r"; // deleted, bare CR
        file += "i=3,c=4,n=v\r\n";                                    // "v" at its end, "=" none
        db = std::make_unique<TMiniDB>();
        resetAccessProtections();
        ASSERT_TRUE(openWith(file));
        // The LF inside the line is read as the fields read it.
        EXPECT_EQ(db->isItemActive(1), referenceIndex(0, {"i=1,c=4,n=a\nv=0"}).entries[1].active);
        EXPECT_FALSE(db->isItemActive(2));
        EXPECT_TRUE(db->isItemActive(3));
        EXPECT_EQ(db->classOfItem(3), 4);
    }
}
