/*
 * Tests checkNameAllowed at its limit of 100 characters and with the separators ';' and '|'. The
 * fixture loads two small language texts, so each expected message can be spelled out as the text
 * with the field name in place of "%1".
 */
#include "domain/UnitCV100TextChecks.h"

#include "DomainFixture.h"
#include "foundation/LngUnit.h"

using namespace clavora;

namespace {

class TextChecksTest : public test::DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        ResetGlobalLngEnv();
        AddLngText(GlobalLngEnv(), QStringLiteral("// long;ID=11;\r\nDE=lang: %1\r\nEN=lang: %1\r\n\r\n"
                                                  "// chars;ID=95;\r\nDE=Zeichen: %1\r\nEN=Zeichen: %1\r\n"));
    }
    void TearDown() override {
        ResetGlobalLngEnv();
        DomainFixture::TearDown();
    }
};

// A refused text names the field and tells whether it is too long or holds a separator.
TEST_F(TextChecksTest, ARefusedTextTellsItsReason) {
    struct Case {
        QString text;
        QString message; // empty: allowed
    };
    // 100 characters pass and 101 do not. The 101 semicolons break both rules, and the length is
    // the reason that must be told.
    const Case cases[] = {
        {QString(100, u'a'), QString()},
        {QString(101, u'a'), QStringLiteral("lang: Name")},
        {QString(101, u';'), QStringLiteral("lang: Name")},
        {QStringLiteral("a;b"), QStringLiteral("Zeichen: Name")},
        {QStringLiteral("a|b"), QStringLiteral("Zeichen: Name")},
    };
    for (const Case& c : cases) {
        const auto before = shown.requests.size();
        EXPECT_EQ(checkNameAllowed(c.text, QStringLiteral("Name")), c.message.isEmpty())
            << c.text.toStdString();
        // One message per refusal, so a text that breaks both rules must not bring up two.
        EXPECT_EQ(shown.requests.size(), before + (c.message.isEmpty() ? 0 : 1));
        if (!c.message.isEmpty()) {
            EXPECT_EQ(lastMessage(), c.message) << c.text.toStdString();
        }
    }
}

} // namespace
