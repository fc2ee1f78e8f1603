#include "foundation/KeySettingsUnit.h"
#include "foundation/BasicsUnit.h"
#include "foundation/CacheUnit.h"
#include "foundation/CryUnit.h"
#include "foundation/IniPathsUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/SelfLoadSectionsUnit.h"
#include "foundation/StrToolsUnit.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <iterator>
#include <gtest/gtest.h>

using namespace clavora;

namespace {

void resetKeys() {
    resetCryParams();
    resetStrToolsParams();
    resetSectionMarkerKey();
}

// A data folder with its "Clavora.ini".
class KeySettings : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        PgmSet().DataPath = tmp.path() + u'/';
        ResetIniStores();
        resetGlobalStatusList();
        resetKeys();
    }
    void TearDown() override {
        resetKeys();
        ResetIniStores();
        resetGlobalStatusList();
    }
    // Writes the data folder's ini and makes the store read it again.
    void writeIni(const QByteArray& lines) {
        ASSERT_TRUE(test::writeAll(tmp.path() + QStringLiteral("/Clavora.ini"), lines));
        ResetIniStores();
    }
    static QByteArray encipher(const QByteArray& plain) {
        QByteArray line;
        EXPECT_TRUE(encipherLine(logCipher(), plain, line));
        return line;
    }

    QTemporaryDir tmp;
    ScopedPgmSet pgmSet;
};

const QByteArray kAllSettings = "LogCipherSeed1=0x12345678\r\n"
                                "logcipherseed2= 0XCAFEBABE\r\n" // keys without regard to case
                                "LogCipherDefaultSeed=4294967295\r\n"
                                "LogCipherSecondSeedShift=31\r\n"
                                "LogCipherKeyLengthAddend=20\r\n"
                                "LogCipherCounterStart=0x01\r\n"
                                "LogCipherColumnOffset=255\r\n"
                                "LogCipherChainMask=0x5a\r\n"
                                "CheckValueStart=1\r\n"
                                "CheckValueMask=0xFF\r\n"
                                "IdBoundConstant=305419896\r\n"
                                "SectionMarker=9C3A\r\n";

const TCryParams kIniCry{0x12345678, 0xCAFEBABE, 0xFFFFFFFF, 31, 20, 0x01, 255, 0x5A};

bool isDefaultCheckSet() {
    const TStrToolsParams& p = strToolsParams();
    const TStrToolsParams d;
    return p.checkStart == d.checkStart && p.checkMask == d.checkMask &&
           p.idBoundConstant == d.idBoundConstant;
}
bool isIniCheckSet() {
    const TStrToolsParams& p = strToolsParams();
    return p.checkStart == 1 && p.checkMask == 0xFF && p.idBoundConstant == 305419896u;
}
bool isDefaultMarker() {
    const TSectionMarkerKey k = sectionMarkerKey();
    return k.Delimiter == kDefaultSectionDelimiter && k.Key == kDefaultSectionKey;
}

TEST_F(KeySettings, ValuesOfTheDataFolderIniAreAppliedAndAMissingOneIsTheDefault) {
    const QByteArray plain = "2024-05-01 user logged in";
    const QByteArray withDefaults = encipher(plain);

    writeIni(kAllSettings);
    EXPECT_TRUE(applyDataFolderKeySettings());
    EXPECT_EQ(cryParams(), kIniCry);
    EXPECT_TRUE(isIniCheckSet());
    EXPECT_TRUE(isDefaultMarker()); // "SectionMarker" of the ini is no data-folder setting
    EXPECT_EQ(globalStatusList()->count(), 0);

    // The global log cipher is keyed anew: other output, and its own lines read back.
    const QByteArray withIni = encipher(plain);
    EXPECT_NE(withIni, withDefaults);
    QByteArray back;
    EXPECT_TRUE(decipherLine(logCipher(), withIni, back));
    EXPECT_EQ(back, plain);
    EXPECT_FALSE(decipherLine(logCipher(), withDefaults, back) && back == plain);

    // A value left out takes its default, the others of the set still apply.
    writeIni("LogCipherSeed1=0x12345678\r\nCheckValueMask=0xFF\r\n");
    EXPECT_TRUE(applyDataFolderKeySettings());
    TCryParams expected;
    expected.logSeed1 = 0x12345678;
    EXPECT_EQ(cryParams(), expected);
    EXPECT_EQ(strToolsParams().checkMask, 0xFF);
    EXPECT_EQ(strToolsParams().checkStart, TStrToolsParams().checkStart);
    EXPECT_TRUE(isDefaultMarker());

    // A data folder without the settings (or without an ini) brings every default back.
    writeIni("Other=1\r\n");
    EXPECT_TRUE(applyDataFolderKeySettings());
    EXPECT_EQ(cryParams(), TCryParams());
    EXPECT_EQ(encipher(plain), withDefaults);
    PgmSet().DataPath.clear();
    ResetIniStores();
    setCryParams(kIniCry);
    EXPECT_TRUE(applyDataFolderKeySettings());
    EXPECT_EQ(cryParams(), TCryParams());
}

TEST_F(KeySettings, AMalformedValueLeavesItsWholeSetAtTheDefaults) {
    enum Set { cipher, check };
    const struct Case {
        const char* key;
        const char* text;
        Set set;
    } cases[] = {
        {"LogCipherSeed1", "12G4", cipher},         {"LogCipherSeed1", "0x", cipher},
        {"LogCipherSeed1", "0x100000000", cipher},  {"LogCipherSeed1", "+5", cipher},
        {"LogCipherSeed2", "-1", cipher},           {"LogCipherDefaultSeed", "4294967296", cipher},
        {"LogCipherSecondSeedShift", "32", cipher}, {"LogCipherKeyLengthAddend", "4 8", cipher},
        {"LogCipherCounterStart", "256", cipher},   {"LogCipherChainMask", "0x1FF", cipher},
        {"CheckValueStart", "0x", check},           {"CheckValueMask", "1e3", check},
        {"IdBoundConstant", "0x12345678Z", check},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.text);
        // Start from the ini's values so that "defaults" cannot be mistaken for "unchanged".
        writeIni(kAllSettings);
        ASSERT_TRUE(applyDataFolderKeySettings());
        resetGlobalStatusList();

        // The case's line takes the place of the valid one.
        QByteArray ini = kAllSettings;
        const qsizetype at = ini.toLower().indexOf(QByteArray(c.key).toLower() + '=');
        ASSERT_GE(at, 0);
        ini.remove(at, ini.indexOf('\n', at) + 1 - at);
        ini.append(QByteArray(c.key) + '=' + c.text + "\r\n");
        writeIni(ini);

        EXPECT_FALSE(applyDataFolderKeySettings());
        EXPECT_EQ(cryParams(), c.set == cipher ? TCryParams() : kIniCry);
        EXPECT_TRUE(c.set == check ? isDefaultCheckSet() : isIniCheckSet());
        EXPECT_TRUE(isDefaultMarker());
        ASSERT_EQ(globalStatusList()->count(), 1);
        EXPECT_EQ(globalStatusList()->lastEntry()->Level, slWarning);
        EXPECT_TRUE(toWide(globalStatusList()->lastEntry()->Detail).startsWith(QString::fromLatin1(c.key)));
    }
}

// The program file's section marker stays built in whatever a data folder's ini says: such a
// line is neither applied nor reported, and the program still finds its own sections.
TEST_F(KeySettings, ASectionMarkerInTheDataFolderIniIsIgnored) {
    TGrowingMem sections;
    ASSERT_TRUE(appendBeginningSection(&sections));
    ASSERT_TRUE(appendFileSection(kSectionMiscSysFiles, "own text", false, &sections));
    const QByteArray area = sections.usedBytes().toByteArray();
    for (const char* text : {"9C3A", "B76", "0041", "zzzz", ""}) {
        SCOPED_TRACE(text);
        resetGlobalStatusList();
        writeIni(QByteArray("SectionMarker=") + text + "\r\nCheckValueMask=0xFF\r\n");
        EXPECT_TRUE(applyDataFolderKeySettings());
        EXPECT_TRUE(isDefaultMarker());
        EXPECT_EQ(strToolsParams().checkMask, 0xFF); // the data settings beside it do apply
        EXPECT_EQ(globalStatusList()->count(), 0);
        QByteArray data;
        EXPECT_TRUE(readFileSection(area, kSectionMiscSysFiles, false, data));
        EXPECT_EQ(data, QByteArray("own text"));
    }
}

// Switching the data folder re-points its ini and applies its key settings: every write lands
// in the ini of the folder in effect, and nothing of the previous folder's keys stays.
TEST_F(KeySettings, TheDataFolderIniAndItsKeysFollowTheDataFolder) {
    QTemporaryDir second;
    ASSERT_TRUE(second.isValid());
    const QString firstIni = tmp.path() + QStringLiteral("/Clavora.ini");
    const QString secondIni = second.path() + QStringLiteral("/Clavora.ini");
    ASSERT_TRUE(test::writeAll(firstIni, kAllSettings));
    ASSERT_TRUE(test::writeAll(secondIni, "LogCipherSeed1=0x0BADF00D\r\nCheckValueStart=7\r\n"));
    TCryParams secondCry;
    secondCry.logSeed1 = 0x0BADF00D;
    const QByteArray plain = "2024-05-01 user logged in";

    const struct {
        QString folder;
        TCryParams cry;
        uint32_t checkStart;
        QString ini;
    } steps[] = {
        {tmp.path(), kIniCry, 1, firstIni},
        {second.path() + u'/', secondCry, 7, secondIni},
        {tmp.path() + u'/', kIniCry, 1, firstIni},
        {second.path(), secondCry, 7, secondIni},
    };
    QByteArray firstLine;
    for (size_t i = 0; i < std::size(steps); ++i) {
        const auto& step = steps[i];
        SCOPED_TRACE(i);
        EXPECT_TRUE(setDataFolder(step.folder));
        EXPECT_EQ(PgmSet().DataPath, QDir(step.folder).absolutePath() + u'/');
        EXPECT_EQ(cryParams(), step.cry);
        EXPECT_EQ(strToolsParams().checkStart, step.checkStart);
        // Each folder's journal lines are enciphered with that folder's keys.
        const QByteArray line = encipher(plain);
        if (i == 0) firstLine = line;
        EXPECT_EQ(line == firstLine, step.ini == firstIni);

        const QString key = QStringLiteral("Step") + QString::number(i);
        ASSERT_TRUE(setIniValue(true, key, QStringLiteral("1")));
        EXPECT_EQ(getOptionOrIniValue(true, key), QStringLiteral("1"));
        EXPECT_TRUE(test::readAll(step.ini).contains(key.toLatin1() + "=1\r\n"));
        const QString other = step.ini == firstIni ? secondIni : firstIni;
        EXPECT_FALSE(test::readAll(other).contains(key.toLatin1() + '='));
    }
    // A value of the first folder is not seen from the second one.
    EXPECT_EQ(getOptionOrIniValue(true, QStringLiteral("Step0")), QString());

    // Without a data folder there is no data-folder ini, and the built-in keys hold.
    EXPECT_TRUE(setDataFolder(QString()));
    EXPECT_EQ(PgmSet().DataPath, QString());
    EXPECT_EQ(cryParams(), TCryParams());
    EXPECT_FALSE(setIniValue(true, QStringLiteral("Loose"), QStringLiteral("1")));
    EXPECT_EQ(getOptionOrIniValue(true, QStringLiteral("Loose")), QString());
}

} // namespace
