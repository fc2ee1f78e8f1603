// The cabinet lines' preset for a new key: an active cabinet is chosen in the first line; one
// deleted meanwhile leaves "-", so that no new key is kept in a deleted cabinet.
#include "KeysCardFixture.h"
#include "handover/CabInFrameUnit.h"
#include "shell/BasicsWinUnit.h"

#include <QComboBox>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

class CabInFrame : public KeysCardFixture {};

TEST_F(CabInFrame, OnlyAnActiveCabinetIsPreset) {
    ASSERT_TRUE(db().deleteItem(cab2));
    ASSERT_EQ(db().saveDB(), rOk);
    const struct {
        const char* what;
        int64_t preset;
        int64_t chosen;
    } cases[] = {{"an active cabinet", cab, cab}, {"a deleted cabinet", cab2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TCabInFrame frame;
        frame.showKey(0);
        frame.setEditMode();
        frame.presetCabinet(c.preset);
        EXPECT_EQ(getComboSelectedObject(frame.line(0).cabinet, -1), c.chosen);
        EXPECT_LT(frame.line(0).cabinet->findData(QVariant::fromValue<qlonglong>(cab2)), 0)
            << "the deleted cabinet is not offered";
        EXPECT_EQ(checkCabinetLines(frame.lines()).cabinets.indexOf(cab2), -1);
    }
}

} // namespace
} // namespace clavora::test
