// The main window's start-up rules and the window itself on the offscreen platform.
#include "shell/MainFormUnit.h"

#include "domain/UnitCV100Globals.h"
#include "foundation/ParamsUnit.h"
#include "shell/FrameSwitchUnit.h"
#include "shell/ReceiveFormUnit.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

namespace clavora {
namespace {

TEST(MainFormUnit, StoredWindowStateIsClampedOntoTheScreen) {
    const QSize screen(1920, 1080);
    struct Case {
        const char* state;
        bool maximized, centred;
        QRect bounds;
    };
    const std::vector<Case> cases = {
        {"", true, false, {}},
        {"1", true, false, {}},
        {"-50;-20;300;200", false, false, QRect(0, 0, 789, 533)},
        {"2000;10;900;600", false, false, QRect(1020, 10, 900, 600)},
        {"120;80;1100;700", false, false, QRect(120, 80, 1100, 700)},
        {"100;900;800;600", false, false, QRect(100, 480, 800, 600)},
        {"0;0;3000;2000", false, false, QRect(0, 0, 3000, 2000)},
        {"a;b;c;d", false, false, QRect(0, 0, 789, 533)},
        {"10;20;900", false, true, {}},
        {"5", false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        const TWindowPlacement p = windowPlacementFromState(QString::fromLatin1(c.state), screen);
        EXPECT_EQ(p.maximized, c.maximized);
        EXPECT_EQ(p.centred, c.centred);
        EXPECT_EQ(p.bounds, c.bounds);
    }
    EXPECT_EQ(maximizedNormalBounds(QRect(0, 30, 1920, 1050)), QRect(100, 130, 1720, 850));
    EXPECT_EQ(windowStateTextOf(true, QRect(1, 2, 3, 4)), "1");
    EXPECT_EQ(windowStateTextOf(false, QRect(120, 80, 1100, 700)), "120;80;1100;700");
}

TEST(MainFormUnit, DefaultZoomFontSizeFollowsScaleMonitorAndTheLimitFor130Letters) {
    struct Case {
        double scale;
        int width, limit, size;
    };
    for (const Case& c : std::vector<Case>{{1.5, 1920, 0, 14},
                                           {1.3, 1920, 0, 12}, // 12.35
                                           {1.0, 1920, 0, 12},
                                           {1.0, 1440, 0, 10},
                                           {1.0, 1920, 9, 9},
                                           {1.0, 1920, 3, 6},
                                           {2.0, 3840, 30, 19}}) {
        SCOPED_TRACE(c.scale);
        EXPECT_EQ(defaultZoomFontSize(c.scale, c.width, c.limit), c.size);
    }
}

TEST(MainFormUnit, FrameColourShowsTheDatabaseMode) {
    EXPECT_EQ(frameColourBgr(true, true), 0x12CFDEu);
    EXPECT_EQ(frameColourBgr(false, true), 0x0000FFu);
    EXPECT_EQ(frameColourBgr(false, false), 0xC0C0B8u);
}

TEST(MainFormUnit, FirstRunFilesGoToAWritableFolder) {
    QTemporaryDir dir;
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", (dir.path() + "/share").toLocal8Bit());
    EXPECT_EQ(extractionFolder("/opt/clavora/", true), "/opt/clavora/");
    EXPECT_EQ(extractionFolder("/opt/clavora/", false), dir.path() + "/share/Tarvo/Clavora/");
    qputenv("XDG_DATA_HOME", saved);

    EXPECT_TRUE(folderWritable(dir.path()));
    EXPECT_FALSE(folderWritable(dir.path() + "/missing"));
    const QString locked = dir.path() + "/locked";
    ASSERT_TRUE(QDir().mkpath(locked));
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    // The superuser writes anyway; everyone else is refused.
    if (::geteuid() != 0) {
        EXPECT_FALSE(folderWritable(locked));
    }
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(MainFormUnit, DeadlineLinesStopAfterTen) {
    QStringList lines;
    int added = 0;
    for (int i = 0; i < 12; ++i) {
        if (!addDeadlineLine(lines, QStringLiteral("Client %1").arg(i), 3)) break;
        ++added;
    }
    EXPECT_EQ(added, 10);
    ASSERT_EQ(lines.size(), 11);
    EXPECT_TRUE(lines[0].startsWith("Client 0: "));
    EXPECT_EQ(lines.last(), "...");
    QStringList none;
    EXPECT_TRUE(addDeadlineLine(none, "A", 0));
    EXPECT_TRUE(none.isEmpty());
}

TEST(MainFormUnit, SuspendLogsOutUnlessReadOnly) {
    EXPECT_TRUE(suspendLogsOut(false, true));
    EXPECT_FALSE(suspendLogsOut(true, true));
    EXPECT_FALSE(suspendLogsOut(false, false));

    TClavoForm form;
    int forced = 0;
    form.onLogout = [&](bool force) { forced += force ? 1 : 0; };
    form.prepareForSleep(true); // no main form yet
    EXPECT_EQ(forced, 0);
    form.afterFormCreate1();
    form.prepareForSleep(false);
    EXPECT_EQ(forced, 0);
    shellGlobals().readOnly = true;
    form.prepareForSleep(true);
    EXPECT_EQ(forced, 0);
    shellGlobals().readOnly = false;
    form.prepareForSleep(true);
    EXPECT_EQ(forced, 1);
}

TEST(MainFormUnit, WindowShowsThirteenTabsAndMakesPagesOnFirstUse) {
    ScopedPgmParams params({"window=small"});
    TClavoForm form;
    form.afterFormCreate1();
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.mainMenu()->isVisible());
    EXPECT_FALSE(form.isMaximized());
    EXPECT_EQ(gMainForm(), &form);

    form.setFrameColour();
    form.goToLogin();
    EXPECT_TRUE(form.mainMenu()->isVisible());
    ASSERT_EQ(form.pageControl()->count(), 13);
    EXPECT_EQ(form.pageControl()->tabText(0), "Login  ");
    EXPECT_EQ(form.pageControl()->tabText(12), "Hilfe ");
    ASSERT_NE(form.page(0), nullptr);
    EXPECT_EQ(form.page(3), nullptr);
    EXPECT_EQ(gFrameSwitcher().current(), form.page(0));

    form.pageControl()->setCurrentIndex(3);
    ASSERT_NE(form.page(3), nullptr);
    EXPECT_EQ(gFrameSwitcher().current(), form.page(3));
    EXPECT_FALSE(form.page(0)->isVisible());
    EXPECT_TRUE(form.page(3)->isVisible());
    const QList<QLabel*> labels = form.page(3)->findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels[0]->text(), "Zylinder");
    EXPECT_EQ(form.frameColour(), 0xC0C0B8u);
}

TEST(MainFormUnit, StoredStateOpensMaximisedWithBoundsInsideTheWorkArea) {
    TClavoForm form;
    form.applyWindowState("1");
    form.show();
    EXPECT_TRUE(form.isMaximized());
    EXPECT_EQ(form.windowStateText(), "1");
    form.applyWindowState("-50;-20;300;200");
    EXPECT_FALSE(form.isMaximized());
    EXPECT_EQ(form.geometry().size(), QSize(789, 533));
}

TEST(MainFormUnit, ComeToFrontOrderRestoresTheWindowAndEmptiesTheList) {
    QTemporaryDir dir;
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    {
        TClavoForm form;
        form.show();
        form.showMinimized();
        form.LoaderEndTimerTimer();
        ASSERT_NE(form.receiver(), nullptr);
        EXPECT_TRUE(form.receiver()->listening());
        form.receiver()->receive(5, "other");
        form.receiver()->receive(kOrderComeToFront, QByteArray());
        EXPECT_FALSE(form.isMinimized());
        ASSERT_EQ(form.receiver()->received().size(), 0);
        // A second tick makes no second receiver.
        TReceiveForm* first = form.receiver();
        form.LoaderEndTimerTimer();
        EXPECT_EQ(form.receiver(), first);
    }
    qputenv("XDG_RUNTIME_DIR", saved);
}

} // namespace
} // namespace clavora
