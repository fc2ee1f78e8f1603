#include "foundation/KeySettingsUnit.h"
#include "foundation/BasicsUnit.h"
#include "foundation/CryUnit.h"
#include "foundation/IniPathsUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/SelfLoadSectionsUnit.h"
#include "foundation/StrToolsUnit.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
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
bool isIniMarker() {
    const TSectionMarkerKey k = sectionMarkerKey();
    return k.Delimiter == 0x9C && k.Key == 0x3A;
}

TEST_F(KeySettings, ValuesOfTheDataFolderIniAreAppliedAndAMissingOneIsTheDefault) {
    const QByteArray plain = "2024-05-01 user logged in";
    const QByteArray withDefaults = encipher(plain);

    writeIni(kAllSettings);
    EXPECT_TRUE(applyDataFolderKeySettings());
    EXPECT_EQ(cryParams(), kIniCry);
    EXPECT_TRUE(isIniCheckSet());
    EXPECT_TRUE(isIniMarker());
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
    enum Set { cipher, check, marker };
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
        {"IdBoundConstant", "0x12345678Z", check},  {"SectionMarker", "B76", marker},
        {"SectionMarker", "0041", marker}, // delimiter XOR key printable: refused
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
        EXPECT_TRUE(c.set == marker ? isDefaultMarker() : isIniMarker());
        ASSERT_EQ(globalStatusList()->count(), 1);
        EXPECT_EQ(globalStatusList()->lastEntry()->Level, slWarning);
        EXPECT_TRUE(toWide(globalStatusList()->lastEntry()->Detail).startsWith(QString::fromLatin1(c.key)));
    }
}

} // namespace
