#pragma once
// A temporary folder for file routines, with a clock that does not sleep and a pump that
// counts; the unique-name counter and the delete-later list start empty in every test.
#include "foundation/FileCtrl2.h"
#include "support/PlatformSandbox.h"

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace clavora::test {

class FileFolderFixture : public ::testing::Test, protected NoSleepClock {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        ResetUniqueFileNameCounter();
        ClearDeleteLaterList();
    }
    void TearDown() override {
        ClearDeleteLaterList();
        ResetUniqueFileNameCounter();
    }
    QString path(const QString& name) const { return tmp.path() + u'/' + name; }

    QTemporaryDir tmp;
};

} // namespace clavora::test
