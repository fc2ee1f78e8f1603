/*
 * Checks how a program file carries named data sections behind its own image: where the image
 * ends, how markers are encoded, and what reading gives for whole and damaged sections. Small ELF
 * images built in memory cover the offsets, while copies of the running test program cover the
 * path from a TGrowingMem buffer through appendSectionsToFile() to extractSection(). Writer and
 * reader need the same marker key. That key, the search start and the TFileSections instance
 * outlive a test, so the fixture resets them.
 */
#include "foundation/CacheUnit.h"
#include "foundation/SelfLoadSectionsUnit.h"
#include "foundation/ZCompressUnit.h"
#include "platform/Presenter.h"
#include "platform/SystemInfo.h"
#include "support/TestSupport.h"
#include "support/doubles/RecordingPresenter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace clavora;

namespace {

// Builds the length field that follows a section's marker: four bytes, lowest first. 30304 is
// 0x7660 and becomes 60 76 00 00.
QByteArray le32(uint32_t v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
}

void put16(QByteArray& b, int at, uint16_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}
void put32(QByteArray& b, int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}
void put64(QByteArray& b, int at, uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// A small ELF64 image of `size` bytes: header, one program header for [0, 200), a data
// section [200, size - 192), a bss section (no file space) and the section table at the end.
QByteArray makeElf(int size) {
    // The filler stays in the fields not set below, p_type among them, so the expected image ends
    // hold without a meaningful segment type. The size has to be at least 392, or the data
    // section's length, shoff - 200, turns negative.
    QByteArray b(size, '\x11');
    // The literal is split because E is a hex digit and would be drawn into the \x7F escape. Class
    // 2 means 64-bit and data 1 little-endian; nine zeros fill the identification up to 16 bytes.
    b.replace(0, 16,
              QByteArray("\x7F"
                         "ELF\x02\x01\x01",
                         7) +
                  QByteArray(9, '\0'));
    // The three 64-byte section headers close the image: for 4096 bytes the table starts at 3904,
    // with the data header at 3968 and the bss header at 4032.
    const int shoff = size - 3 * 64;
    put64(b, 32, 64);                           // e_phoff
    put64(b, 40, shoff);                        // e_shoff
    put16(b, 52, 64);                           // e_ehsize
    put16(b, 54, 56);                           // e_phentsize
    put16(b, 56, 1);                            // e_phnum
    put16(b, 58, 64);                           // e_shentsize
    put16(b, 60, 3);                            // e_shnum
    put64(b, 64 + 8, 0);                        // p_offset
    put64(b, 64 + 32, 200);                     // p_filesz
    b.replace(shoff, 64, QByteArray(64, '\0')); // section 0: null
    const int s1 = shoff + 64, s2 = shoff + 128;
    put32(b, s1 + 4, 1);            // PROGBITS
    put64(b, s1 + 24, 200);         // sh_offset
    put64(b, s1 + 32, shoff - 200); // sh_size
    put32(b, s2 + 4, 8);            // NOBITS
    put64(b, s2 + 24, 100000);      // beyond the file, takes no space
    put64(b, s2 + 32, 5000);
    return b;
}

class SelfLoadSections : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        resetSectionMarkerKey();
        resetSectionSearchStart();
    }
    void TearDown() override {
        resetSectionMarkerKey();
        resetSectionSearchStart();
        // The instance may still name a file in m_dir, which is deleted when the fixture is
        // destroyed after TearDown().
        TFileSections::resetInstance();
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // A copy of this test program with sections appended.
    QString programWithSections(const QString& name, TGrowingMem& sections) {
        // QFile::copy() does not overwrite, so a name can be used once per test. The checks are
        // EXPECT_ because the ASSERT_ macros need a function that returns void.
        const QString p = path(name);
        EXPECT_TRUE(QFile::copy(platform::exePath(), p));
        EXPECT_EQ(appendSectionsToFile(p, sections), rOk);
        return p;
    }

    QTemporaryDir m_dir;
    platform::RecordingPresenter m_presenter;
    // Declared after m_presenter, which it refers to: members are destroyed in reverse order, so
    // the presenter outlives the guard.
    platform::ScopedPresenter m_scoped{m_presenter};
};

} // namespace

// The image end is the furthest end among the section table, the sections with file space and the
// segments; -1 means that the bytes hold no complete 64-bit little-endian ELF image.
TEST_F(SelfLoadSections, ImageEndOfElfFiles) {
    const QByteArray elf = makeElf(4096);
    EXPECT_EQ(ProgramImageEnd(elf), 4096);
    // Appended data lies behind the image.
    EXPECT_EQ(ProgramImageEnd(elf + QByteArray(500, 'x')), 4096);
    // A segment that reaches further than the section table sets the end.
    QByteArray longSegment = elf + QByteArray(500, 'x');
    // Offset 96 is p_filesz of the single program header. The segment now covers [0, 4300), past
    // the table's end but within the 4596 bytes given.
    put64(longSegment, 64 + 32, 4300);
    EXPECT_EQ(ProgramImageEnd(longSegment), 4300);

    struct Bad {
        const char* what;
        QByteArray bytes;
    } bad[] = {
        {"empty", QByteArray()},
        {"no ELF", QByteArray(4096, 'M')},
        {"header cut", elf.left(40)},
        {"32-bit", QByteArray(elf).replace(4, 1, "\x01")},
        {"big-endian", QByteArray(elf).replace(5, 1, "\x02")},
        {"section table cut off", elf.left(4000)},
    };
    for (const Bad& b : bad) EXPECT_EQ(ProgramImageEnd(b.bytes), -1) << b.what;
    QByteArray farSection = elf;
    // 4096 - 128 is the data section's header and + 32 its sh_size, so the section would end at
    // 200 + 2^30.
    put64(farSection, 4096 - 128 + 32, 1u << 30); // data section beyond the file
    EXPECT_EQ(ProgramImageEnd(farSection), -1);
    QByteArray hugeCount = elf;
    // 65534 headers of 64 bytes need about 4 MB from offset 3904, so the table cannot fit into the
    // 4096 bytes.
    put16(hugeCount, 60, 0xFFFE);
    EXPECT_EQ(ProgramImageEnd(hugeCount), -1);

    // The linker's output of this test program ends where the file ends.
    const QByteArray self = test::readAll(platform::exePath());
    ASSERT_FALSE(self.isEmpty());
    EXPECT_EQ(ProgramImageEnd(self), self.size());
}

// The offset is the smaller of image end and search start. Without an ELF image the search start
// alone counts, even when it lies behind the data, as 11943936 does for 5000 bytes.
TEST_F(SelfLoadSections, SearchStartsAtTheImageEndButNeverLaterThanTheSearchStart) {
    const QByteArray elf = makeElf(4096);
    EXPECT_EQ(sectionSearchStart(), 307200);
    EXPECT_EQ(sectionAreaSearchOffset(elf), 4096);
    setSectionSearchStart(1000);
    EXPECT_EQ(sectionAreaSearchOffset(elf), 1000);
    EXPECT_EQ(sectionAreaSearchOffset(QByteArray(5000, 'x')), 1000);
    setSectionSearchStart(kProgramSectionSearchStart);
    EXPECT_EQ(sectionAreaSearchOffset(QByteArray(5000, 'x')), 11943936);

    // A marker inside the image is not taken for the area's beginning.
    TGrowingMem sections;
    ASSERT_TRUE(appendBeginningSection(&sections));
    ASSERT_TRUE(appendFileSection("PgmVersion", "inside", false, &sections));
    QByteArray file = makeElf(4096);
    // The replacement is as long as what it overwrites, so the image stays 4096 bytes long, and
    // offset 300 lies in the data section, clear of the headers. The search start is still
    // 11943936, so it is the image end that keeps this marker from being found.
    file.replace(300, sections.usedLength(), sections.usedBytes().toByteArray());
    sections.clearKeepBuffer();
    ASSERT_TRUE(appendBeginningSection(&sections));
    ASSERT_TRUE(appendFileSection("PgmVersion", "behind", false, &sections));
    file += sections.usedBytes().toByteArray();
    ASSERT_TRUE(test::writeAll(path("pgm"), file));
    TFileSections fs(path("pgm"));
    QByteArray data;
    ASSERT_TRUE(fs.readSection("PgmVersion", false, data));
    EXPECT_EQ(data, "behind");
}

TEST_F(SelfLoadSections, MarkerAndItsSetting) {
    const TSectionMarkerKey k = sectionMarkerKey();
    EXPECT_EQ(k.Delimiter, kDefaultSectionDelimiter);
    const char expected[] = {char(k.Delimiter), char('A' ^ k.Key), char('b' ^ k.Key), char(k.Delimiter)};
    EXPECT_EQ(sectionMarker("Ab"), QByteArray(expected, 4));
    EXPECT_EQ(sectionMarkerKeySetting(), "B76D");

    // `after` is the active setting once the text was applied. Hex digits are taken in either case
    // and reported in upper case; a refused text leaves the defaults in place. With the pair A7
    // and E7 an '@' in a name would be encoded as the delimiter itself, because character ^ key
    // gives that byte.
    struct Case {
        const char* text;
        bool ok;
        const char* after;
    } cases[] = {{"9c3a", true, "9C3A"},  {"", true, "B76D"},
                 {"C3A", false, "B76D"},  {"C3A9F", false, "B76D"},
                 {"G3A9", false, "B76D"}, {"A7E7", false, "B76D"} /* A7^E7 = '@' */};
    for (const Case& c : cases) {
        // Starting from the defaults keeps the cases independent; otherwise 9C3A from the first
        // one would still be active in the next.
        resetSectionMarkerKey();
        EXPECT_EQ(applySectionMarkerKeySetting(c.text), c.ok) << c.text;
        EXPECT_EQ(sectionMarkerKeySetting(), c.after) << c.text;
    }

    // Reader and writer must share the key: sections written with another key are not found.
    applySectionMarkerKeySetting("9C3A");
    TGrowingMem sections;
    ASSERT_TRUE(appendBeginningSection(&sections));
    ASSERT_TRUE(appendFileSection("PgmVersion", "2025-09", false, &sections));
    const QByteArray area = sections.usedBytes().toByteArray();
    QByteArray data;
    EXPECT_TRUE(readFileSection(area, "PgmVersion", false, data));
    EXPECT_EQ(data, "2025-09");
    resetSectionMarkerKey();
    EXPECT_FALSE(readFileSection(area, "PgmVersion", false, data));
}

TEST_F(SelfLoadSections, DamagedSectionsGiveAFault) {
    const QByteArray m = sectionMarker("S");
    QByteArray packed;
    ASSERT_TRUE(Compress(packed, "hello hello hello"));
    // The length is judged before the content: 0 is a valid empty section even with decompress
    // set, 0xFFFFFFF0 is -16 as a signed value and invalid, and 0x7FFFFFFF exceeds the 3 bytes
    // left, so it is truncated and not a decompression fault. A stream that unpacks to nothing
    // fails; the writer stores empty data as length 0 instead.
    struct Case {
        const char* what;
        QByteArray area;
        bool decompress;
        bool ok;
        TSectionFault fault;
        QByteArray data;
    } cases[] = {
        {"plain", m + le32(3) + "abcdef", false, true, sfNone, "abc"},
        {"length 0", m + le32(0) + "abc", true, true, sfNone, ""},
        {"compressed", m + le32(packed.size()) + packed, true, true, sfNone, "hello hello hello"},
        {"not found", sectionMarker("T") + le32(1) + "x", false, false, sfNotFound, ""},
        {"length field cut", m + QByteArray(3, '\0'), false, false, sfTruncated, ""},
        {"data cut", m + le32(10) + "abc", false, false, sfTruncated, ""},
        {"negative length", m + le32(0xFFFFFFF0u) + "abc", false, false, sfInvalidLength, ""},
        {"huge length", m + le32(0x7FFFFFFFu) + "abc", true, false, sfTruncated, ""},
        {"not zlib", m + le32(3) + "abc", true, false, sfDecompressFailed, ""},
        {"zlib of nothing", m + le32(8) + QByteArray::fromHex("789c030000000001"), true, false,
         sfDecompressFailed, ""},
        // The first section of a name wins.
        {"twice", m + le32(1) + "1" + m + le32(1) + "2", false, true, sfNone, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old content must not survive a failure: the failing cases expect empty data.
        QByteArray data = "old";
        TSectionFault fault = sfNone;
        EXPECT_EQ(readFileSection(c.area, "S", c.decompress, data, &fault), c.ok);
        EXPECT_EQ(fault, c.fault);
        EXPECT_EQ(data, c.data);
    }
    QByteArray data;
    EXPECT_FALSE(readFileSection(m + le32(0), "", false, data));
}

TEST_F(SelfLoadSections, SectionsAppendedToACopyOfTheProgramReadBack) {
    QByteArray files;
    for (int i = 0; i < 5000; ++i) files += "System/Templates/IssueKey" + QByteArray::number(i) + ".html\n";
    TGrowingMem sections(100000);
    ASSERT_TRUE(appendBeginningSection(&sections));
    ASSERT_TRUE(appendFileSection(kSectionPgmVersion, "2025-09", false, &sections));
    ASSERT_TRUE(appendFileSection(kSectionPgmFiles, files, true, &sections));
    ASSERT_TRUE(appendFileSection(kSectionLngFilesDE, "", true, &sections)); // marker and length 0
    ASSERT_TRUE(appendFileSection(kSectionLngFilesEN, "first", false, &sections));
    ASSERT_TRUE(appendFileSection(kSectionLngFilesEN, "second", false, &sections));
    const QByteArray lngFile = "[Texts]\n1=Schl\xFC"
                               "ssel\n";
    ASSERT_TRUE(test::writeAll(path("Clavora.lng"), lngFile));
    ASSERT_TRUE(appendFileSectionFromFile("Clavora.lng", path("Clavora.lng"), true, &sections));
    // Zeros pack 1,000 to 1: the stored stream is padded to 1/66 of the size so that it reads back.
    const QByteArray zeros(2000000, '\0');
    ASSERT_TRUE(appendFileSection("Zeros", zeros, true, &sections));
    // 2000000 / 66 is 30303.03, rounded up to 30304. The length field holds the padded size, not
    // that of the bare zlib stream.
    EXPECT_TRUE(sections.usedBytes().toByteArray().contains(sectionMarker("Zeros") + le32(30304)));
    // The compressed empty section: the marker and a length of 0.
    EXPECT_TRUE(sections.usedBytes().toByteArray().contains(sectionMarker(kSectionLngFilesDE) + le32(0)));

    const QString pgm = programWithSections("pgm", sections);
    // The area found must be the same with either start. Resetting the instance in each round
    // makes it read the file again under the new start; the reset itself reads nothing, the first
    // hasSection() does.
    for (int64_t start : {kDefaultSectionSearchStart, kProgramSectionSearchStart}) {
        SCOPED_TRACE(start);
        setSectionSearchStart(start);
        TFileSections::resetInstance(pgm);
        TFileSections& fs = TFileSections::getInstance();
        EXPECT_EQ(fs.State(), TFileSections::stNotLoaded);
        EXPECT_TRUE(fs.hasSection(kSectionPgmFiles));
        EXPECT_EQ(fs.State(), TFileSections::stLoaded);
        EXPECT_EQ(fs.Area(), sections.usedBytes());
        EXPECT_FALSE(fs.hasSection("MiscSysFiles"));
        EXPECT_FALSE(fs.hasSection(""));

        struct Case {
            QByteArray name;
            bool decompress;
            QByteArray data;
        } cases[] = {{kSectionPgmVersion, false, "2025-09"}, {kSectionPgmFiles, true, files},
                     {kSectionLngFilesDE, true, ""},         {kSectionLngFilesEN, false, "first"},
                     {"Clavora.lng", true, lngFile},         {"Zeros", true, zeros}};
        for (const Case& c : cases) {
            TResultRec rec;
            // Preset to an error so that rOk can only come from extractSection().
            rec.Code = rErr;
            QByteArray data;
            extractSection(rec, c.name, c.decompress, data);
            EXPECT_EQ(rec.Code, rOk) << c.name.constData();
            EXPECT_EQ(rec.FunctionName, "extractSection()");
            EXPECT_EQ(data, c.data) << c.name.constData();
        }
        TResultRec rec;
        QByteArray data = "old";
        extractSection(rec, "MiscSysFiles", true, data);
        EXPECT_EQ(rec.Code, rNoData);
        EXPECT_EQ(rec.FileName, "MiscSysFiles");
        EXPECT_EQ(rec.Detail, "Section not found");
        EXPECT_TRUE(data.isEmpty());
    }
    // The setup builder's bare program is the original file.
    TFileSections builder(pgm);
    QByteArray body;
    // Splits the file where the area begins: the part before it goes to body, the area stays in
    // the object.
    builder.readOwnFileAndSplit(body);
    EXPECT_TRUE(body == test::readAll(platform::exePath()));
    EXPECT_EQ(builder.Area(), sections.usedBytes());
    EXPECT_TRUE(m_presenter.shown.isEmpty());
}

TEST_F(SelfLoadSections, ProgramWithoutAreaOrFile) {
    // No appended area: nothing found, but loaded.
    const QString bare = path("bare");
    ASSERT_TRUE(QFile::copy(platform::exePath(), bare));
    setSectionSearchStart(kProgramSectionSearchStart);
    TFileSections::resetInstance(bare);
    TFileSections& fs = TFileSections::getInstance();
    // A file that was read but has no area counts as loaded, unlike one that could not be read.
    EXPECT_FALSE(fs.hasSection(kSectionPgmVersion));
    TResultRec rec;
    QByteArray data;
    extractSection(rec, kSectionPgmVersion, false, data);
    EXPECT_EQ(rec.Code, rNoData);
    EXPECT_EQ(rec.FileName, "PgmVersion");
    EXPECT_EQ(fs.State(), TFileSections::stLoaded);
    EXPECT_TRUE(fs.Area().isEmpty());
    QByteArray body;
    fs.readOwnFileAndSplit(body);
    EXPECT_EQ(body.size(), QFile(bare).size());

    // No file name.
    TFileSections unnamed{QString()};
    unnamed.loadSelf(rec);
    EXPECT_EQ(rec.Code, rNoFilename);
    EXPECT_EQ(rec.FunctionName, "TFileSections.loadSelf()");
    EXPECT_FALSE(unnamed.ensureLoaded());
    // body still holds the bare program from above, so this shows that a failed read clears it.
    unnamed.readOwnFileAndSplit(body);
    EXPECT_TRUE(body.isEmpty());

    // A failed read is never repeated, even when the file appears later.
    const QString later = path("later");
    TFileSections::resetInstance(later);
    TFileSections& missing = TFileSections::getInstance();
    missing.loadSelf(rec);
    EXPECT_EQ(rec.Code, rFileReadErr);
    EXPECT_EQ(rec.FileName, later);
    EXPECT_EQ(missing.State(), TFileSections::stLoadFailed);
    // The file now appears with a valid area, so a second read would succeed; the answers below
    // show that the failed state is kept.
    TGrowingMem sections;
    ASSERT_TRUE(appendBeginningSection(&sections));
    ASSERT_TRUE(appendFileSection(kSectionPgmVersion, "2025-09", false, &sections));
    programWithSections("later", sections);
    EXPECT_FALSE(missing.ensureLoaded());
    EXPECT_FALSE(missing.hasSection(kSectionPgmVersion));
    extractSection(rec, kSectionPgmVersion, false, data);
    EXPECT_EQ(rec.Code, rNoData);
    EXPECT_EQ(rec.Detail, "The program file has no section area");
    // rec holds rNoData from the call before, so the first failure's code is set anew here,
    // without another read.
    missing.loadSelf(rec);
    EXPECT_EQ(rec.Code, rFileReadErr);
    EXPECT_EQ(missing.State(), TFileSections::stLoadFailed);
    EXPECT_TRUE(missing.Area().isEmpty());
}

TEST_F(SelfLoadSections, TruncatedProgramFileKeepsTheSectionsBeforeTheCut) {
    TGrowingMem sections;
    ASSERT_TRUE(appendBeginningSection(&sections));
    ASSERT_TRUE(appendFileSection(kSectionPgmVersion, "2025-09", false, &sections));
    ASSERT_TRUE(appendFileSection(kSectionPgmFiles, QByteArray(3000, 'p'), false, &sections));
    const QString pgm = programWithSections("pgm", sections);
    QFile f(pgm);
    // The cut takes the last 1000 of the second section's 3000 data bytes; its marker, its length
    // field and the first section stay whole.
    ASSERT_TRUE(f.resize(f.size() - 1000));
    TFileSections::resetInstance(pgm);
    TResultRec rec;
    QByteArray data;
    extractSection(rec, kSectionPgmVersion, false, data);
    EXPECT_EQ(rec.Code, rOk);
    EXPECT_EQ(data, "2025-09");
    // The length field still says 3000 with 2000 bytes left, so the section is refused and no
    // partial data is given out.
    extractSection(rec, kSectionPgmFiles, false, data);
    EXPECT_EQ(rec.Code, rNoData);
    EXPECT_EQ(rec.Detail, "Section truncated");
    EXPECT_TRUE(data.isEmpty());
}

TEST_F(SelfLoadSections, WriterRefusals) {
    TGrowingMem sections;
    EXPECT_FALSE(appendFileSection("", "x", false, &sections));
    EXPECT_FALSE(appendFileSection("N", "x", false, nullptr));
    EXPECT_EQ(sections.usedLength(), 0);

    // An unreadable file gives a warning through the presenter and adds nothing to the buffer, not
    // even the marker.
    EXPECT_FALSE(appendFileSectionFromFile("N", path("absent.bin"), true, &sections));
    ASSERT_EQ(m_presenter.shown.size(), 1);
    EXPECT_EQ(m_presenter.shown[0], "Warning: Empty file or read error\r" + path("absent.bin"));
    EXPECT_EQ(sections.usedLength(), 0);

    ASSERT_TRUE(appendBeginningSection(&sections));
    // The target must be given by an absolute path and must already exist; each refusal has its
    // own code.
    EXPECT_EQ(appendSectionsToFile("", sections), rNoFilename);
    EXPECT_EQ(appendSectionsToFile("relative/pgm", sections), rInvalidFilename);
    EXPECT_EQ(appendSectionsToFile(path("absent"), sections), rFileNotFound);
    ASSERT_TRUE(test::writeAll(path("pgm"), "image"));
    ASSERT_EQ(appendSectionsToFile(path("pgm"), sections), rOk);
    EXPECT_EQ(test::readAll(path("pgm")), "image" + sections.usedBytes().toByteArray());
}
