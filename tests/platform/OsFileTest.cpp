/*
 * Tests file handles with Windows-style share modes, the read-only flag of a path, and text
 * conversion by code page number. The share tests open two handles on one file and compare whether
 * the second gets in. The code page tests convert each sample in both directions and then try
 * characters and bytes that have no counterpart.
 */
#include "platform/CodePage.h"
#include "platform/OsFile.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace clavora::platform;
using clavora::test::readAll;
using clavora::test::writeAll;

TEST(OsFile, ShareModesBecomeLocksBetweenHandles) {
    QTemporaryDir tmp;
    const QString f = tmp.path() + QStringLiteral("/f");
    writeAll(f, "content");

    struct Case {
        FileAccess firstAccess;
        FileShare firstShare;
        FileAccess secondAccess;
        FileShare secondShare;
        bool secondOpens;
    };
    // Locks follow both access and share mode. In row two a reader that denies all still lets
    // another reader in. In row five the second handle is refused because it denies writing while
    // the first already holds write access. In row six DenyNone gets in although the first handle
    // denies all.
    const Case cases[] = {
        {FileAccess::Read, FileShare::DenyWrite, FileAccess::Read, FileShare::DenyWrite, true},
        {FileAccess::Read, FileShare::DenyAll, FileAccess::Read, FileShare::DenyWrite, true},
        {FileAccess::Read, FileShare::DenyWrite, FileAccess::ReadWrite, FileShare::DenyAll, false},
        {FileAccess::ReadWrite, FileShare::DenyAll, FileAccess::Read, FileShare::DenyWrite, false},
        {FileAccess::Write, FileShare::DenyWrite, FileAccess::Read, FileShare::DenyWrite, false},
        {FileAccess::ReadWrite, FileShare::DenyAll, FileAccess::Read, FileShare::DenyNone, true},
        {FileAccess::Read, FileShare::DenyNone, FileAccess::ReadWrite, FileShare::DenyAll, true},
    };
    for (const Case& c : cases) {
        // Fresh handles for each row, since a lock kept from one row would change the result of
        // the next.
        OsFile first, second;
        ASSERT_TRUE(first.open(f, c.firstAccess, c.firstShare, FileCreate::OpenExisting));
        EXPECT_EQ(second.open(f, c.secondAccess, c.secondShare, FileCreate::OpenExisting), c.secondOpens);
        // Separates a share conflict from other failures, and must be false after a successful
        // open.
        EXPECT_EQ(second.lockRefused(), !c.secondOpens);
    }
    // A refused "create always" leaves the content alone.
    OsFile reader, writer;
    ASSERT_TRUE(reader.open(f, FileAccess::Read, FileShare::DenyWrite, FileCreate::OpenExisting));
    // The lock has to be won before the file is emptied, otherwise a refused open would already
    // have destroyed the content.
    EXPECT_FALSE(writer.open(f, FileAccess::Write, FileShare::DenyAll, FileCreate::CreateAlways));
    EXPECT_EQ(readAll(f), QByteArray("content"));
    // With the reader's lock gone the same call succeeds, and now it does cut the file to zero
    // bytes.
    reader.close();
    ASSERT_TRUE(writer.open(f, FileAccess::Write, FileShare::DenyAll, FileCreate::CreateAlways));
    EXPECT_EQ(writer.size(), 0);
}

TEST(OsFile, OpenCreateAndReadWrite) {
    QTemporaryDir tmp;
    const QString f = tmp.path() + QStringLiteral("/f");
    OsFile h;
    EXPECT_FALSE(h.open(f, FileAccess::Read, FileShare::DenyNone, FileCreate::OpenExisting));
    EXPECT_EQ(h.lastError(), ENOENT);
    ASSERT_TRUE(h.open(f, FileAccess::ReadWrite, FileShare::DenyAll, FileCreate::CreateNew));
    EXPECT_EQ(h.write("abcdef", 6), 6);
    ASSERT_TRUE(h.seek(2));
    char buf[8] = {};
    // Six bytes less the two skipped leave four, so asking for eight gives a short count and not
    // an error.
    EXPECT_EQ(h.read(buf, 8), 4);
    EXPECT_EQ(QByteArray(buf, 4), QByteArray("cdef"));
    EXPECT_TRUE(h.flush());
    EXPECT_TRUE(h.close());
    EXPECT_FALSE(h.open(f, FileAccess::Write, FileShare::DenyAll, FileCreate::CreateNew));
    // A plain POSIX open for reading accepts a folder, so the refusal with EISDIR has to come from
    // OsFile.
    EXPECT_FALSE(h.open(tmp.path(), FileAccess::Read, FileShare::DenyNone, FileCreate::OpenExisting));
    EXPECT_EQ(h.lastError(), EISDIR);

    EXPECT_FALSE(isReadOnlyPath(f));
    EXPECT_TRUE(setReadOnlyPath(f, true));
    EXPECT_TRUE(isReadOnlyPath(f));
    EXPECT_TRUE(setReadOnlyPath(f, false));
    EXPECT_FALSE(isReadOnlyPath(f));
}

TEST(CodePage, ConversionsByCodePage) {
    struct Case {
        int cp;
        QByteArray bytes;
        QString text;
    };
    // Code page 0 reads 0x80 as the euro sign just as 1252 does, while 28591 keeps it as U+0080.
    // 1200 and 1201 are UTF-16 with opposite byte order: U+010D is 0D 01 in the first and 01 0D in
    // the second.
    const Case cases[] = {
        {1252, "\x80\xFC", QStringLiteral("\u20AC\u00FC")},
        {0, "\x80", QStringLiteral("\u20AC")},
        {65001, "\xC4\x8D", QStringLiteral("\u010D")},
        {1200, QByteArray("\x0D\x01", 2), QStringLiteral("\u010D")},
        {1201, QByteArray("\x01\x0D", 2), QStringLiteral("\u010D")},
        {28591, "\x80", QString(QChar(0x80))},
        {28592, "\xB1", QStringLiteral("\u0105")},
        {1250, "\x9A\xE8", QStringLiteral("\u0161\u010D")},
        {1251, "\xC6", QStringLiteral("\u0416")},
        {20866, "\xC1", QStringLiteral("\u0430")},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(isCodePageSupported(c.cp)) << c.cp;
        EXPECT_EQ(codePageToUnicode(c.bytes, c.cp), c.text) << c.cp;
        bool lossless = false;
        EXPECT_EQ(unicodeToCodePage(c.text, c.cp, &lossless), c.bytes) << c.cp;
        EXPECT_TRUE(lossless) << c.cp;
    }
    // Starts as true, so the check below shows that the call itself clears it.
    bool lossless = true;
    EXPECT_EQ(unicodeToCodePage(QStringLiteral("a\u4E2Db"), 1250, &lossless), QByteArray("a?b"));
    EXPECT_FALSE(lossless);
    // The emoji takes two UTF-16 units but must give one question mark, not two.
    EXPECT_EQ(unicodeToCodePage(QString::fromUcs4(U"a\U0001F600b"), 28592, &lossless), QByteArray("a?b"));
    // Bytes a code page lacks become U+FFFD; an unknown code page reads as Windows-1252.
    EXPECT_EQ(codePageToUnicode(QByteArray("a\x81\x62"), 932), QStringLiteral("a\uFF5C"));
    EXPECT_EQ(codePageToUnicode(QByteArray("a\x81"), 932), QStringLiteral("a\uFFFD")); // cut sequence
    EXPECT_FALSE(isCodePageSupported(99999));
    EXPECT_EQ(codePageToUnicode(QByteArray("\x80"), 99999), QStringLiteral("\u20AC"));
}
