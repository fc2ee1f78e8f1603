#pragma once
// The real main window on a temporary data folder, for the run-throughs of the pages: the
// program's settings scoped to the test, the pages registered as the program does, the start,
// close and restart of the window, tab clicks and the login page.
#include "admin/AdminHooksInstallUnit.h"
#include "cards/CardPagesUnit.h"
#include "cards/FrameLoginUnit.h"
#include "cards/FrameMotherUnit.h"
#include "cards/ListingFrameUnit.h"
#include "database/AccessRefusalUnit.h"
#include "database/HistoryUnit.h"
#include "database/MandantUnit.h"
#include "domain/DomainFixture.h"
#include "domain/UnitCV100DisplayTexts.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/LogFilesUnit.h"
#include "handover/FrameHistoryUnit.h"
#include "handover/FrameKeysUnit.h"
#include "handover/HandoverHooksInstallUnit.h"
#include "platform/AppTermination.h"
#include "shell/FrameHelpUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/WindowFrameUnit.h"
#include "shell/UnitCV100Win.h"
#include "support/LoginTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <typeinfo>

namespace clavora::test {

// The recording presenter as the program sees it, noting each box shown while this program
// holds an access lock, and telling a test of each box as it comes.
class LockWatchingPresenter final : public platform::Presenter {
public:
    explicit LockWatchingPresenter(platform::RecordingPresenter& inner) : m_inner(inner) {}
    void plainMessage(const QString& text) override {
        note(text);
        m_inner.plainMessage(text);
    }
    platform::MessageAnswer showMessage(const platform::MessageRequest& request) override {
        note(request.message);
        return m_inner.showMessage(request);
    }
    QStringList underLock;
    std::function<void(const QString&)> beforeEach;

private:
    void note(const QString& text) {
        if (accessLockHeldHere()) underLock << text;
        if (beforeEach) beforeEach(text);
    }
    platform::RecordingPresenter& m_inner;
};
// Tab as a user presses it in the window (to the control that has the window's focus) until
// `target` has the focus; false when it never gets it.
inline bool tabTo(QWidget* window, QWidget* target) {
    for (int i = 0; i < 100 && window->focusWidget() != target; ++i) {
        QWidget* focus = window->focusWidget();
        QTest::keyClick(focus ? focus : window, Qt::Key_Tab);
    }
    return window->focusWidget() == target;
}

class RunThroughFixture : public DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        settings.emplace(dir.path());
        initUnitCV100();
        registerPages();
        watching.emplace(watcher);
    }
    void TearDown() override {
        // No box stood while this program held the data folder's lock: every other workstation
        // would have waited for its answer.
        EXPECT_TRUE(watcher.underLock.isEmpty())
            << "shown under the access lock: " << watcher.underLock.join(QStringLiteral(" | ")).toStdString();
        closeProgram();
        watching.reset();
        gClientRegister().clear();
        gCurrentClient().reset();
        DomainFixture::TearDown();
        settings.reset();
    }
    // The pages the run-through needs besides its placeholders.
    virtual void registerPages() {
        registerHelpPage();
        registerCardPages();
    }
    // The window as the program's start plan makes it, up to the login page.
    void startProgram() {
        probes = std::make_unique<TProgramStartProbes>();
        probes->createMainWindow();
        probes->afterFormCreate1();
        ASSERT_TRUE(form()->afterFormCreate2());
        // The hand-over channel stays closed in a test.
        form()->loaderEndTimer()->stop();
        form()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form()));
    }
    // The end of the program as main has it: the window goes, then the databases, then the
    // journal's buffered lines are written.
    void closeProgram() {
        if (!probes) return;
        if (form()) form()->close();
        probes.reset();
        resetShellGlobals();
        (void)historyLog().flushAll(true, true);
        // A later start in this process is a new run of the program.
        platform::setApplicationTerminating(false);
    }
    // The i-th movement of one key (an issue to the person, else a return from him) on one of the
    // first nine days of March 2024; key and person as the journal refers to them.
    static THistoryEntry keyMovement(int i, bool issue, const QByteArray& key, const QByteArray& person) {
        THistoryEntry e(issue ? "Trans2" : "Trans3");
        e.set("d", "2024-03-0" + QByteArray::number(1 + i % 9) + " 10:00:00");
        e.set("o", key);
        e.set(issue ? "dest" : "src", person);
        e.set("cnt", "1");
        return e;
    }
    // Lines written straight into the journal of 2024 (line i as lineOf makes it), then written
    // out and the journal's years listed again.
    void writeJournal(int count, const std::function<THistoryEntry(int)>& lineOf) {
        historyLog().beginHold();
        for (int i = 0; i < count; ++i) writeHistoryLine("2024", lineOf(i).commaText(), true);
        historyLog().endHold();
        ASSERT_TRUE(historyLog().flushAll(true, true));
        buildHistoryYearsList();
    }
    // The key linked to the cabinet with the count there and its total there (the count where
    // none is given).
    void keptInCabinet(int64_t key, int64_t cabinet, const QByteArray& count, const QByteArray& total = {}) {
        link(key, cabinet);
        for (const auto& [a, b] : {std::pair{key, cabinet}, std::pair{cabinet, key}}) {
            db().setLinkSetting(a, b, "ct", count);
            db().setLinkSetting(a, b, "tl", total.isNull() ? count : total);
        }
    }
    // A login user "Anna" (password "secret") with every right; its ID.
    int64_t makeUserWithAllRights() { return makeLoginUserWithAllRights(db(), "Anna", QStringLiteral("secret")); }
    // A login user (password "secret") with only the given rights; its ID.
    int64_t makeUser(const char* name, std::initializer_list<std::pair<TUserAuthIndex, TUserAuthorisation>> given) {
        const int64_t id = makeLoginUser(db(), name, QStringLiteral("secret"));
        TUserAuthsArray rights{};
        rights.fill(UaNo);
        for (const auto& [right, value] : given) rights[right] = value;
        db().setItemField(id, "rg", rightsToString(id, rights));
        db().releaseCurrentItem();
        return id;
    }
    // Logs in as the user, chosen on the login page by its ID.
    void logInAs(int64_t user) {
        TFrameLogin* page = loginPage();
        ASSERT_NE(page, nullptr);
        // After a logout the page lists the users once the events of its showing have run.
        const QVariant wanted = QVariant::fromValue<qlonglong>(user);
        QDeadlineTimer deadline(10000);
        while (page->loginNameCombo()->findData(wanted) < 0 && !deadline.hasExpired())
            QTest::qWait(10);
        const int entry = page->loginNameCombo()->findData(wanted);
        ASSERT_GE(entry, 0);
        page->loginNameCombo()->setCurrentIndex(entry);
        logIn(QStringLiteral("secret"));
        ASSERT_TRUE(isLoggedIn());
        ASSERT_EQ(currentUserID(), user);
    }
    TClavoForm* form() const { return probes ? probes->window() : nullptr; }
    // Runs act once a modal widget of type T waits for its user (once).
    template <class T> void whenModal(std::function<void(T*)> act) {
        auto* poll = new QTimer(form());
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
            auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!w || !w->isVisible()) return;
            poll->stop();
            poll->deleteLater();
            act(w);
        });
        poll->start();
    }
    // Whether the main menu's command is offered, its states updated as when its menu opens.
    bool menuEnabled(const char* name) {
        form()->updateMenuStates();
        QAction* a = form()->menuAction(QString::fromLatin1(name));
        return a && a->isEnabled();
    }
    // Triggers the main menu's command; then, while the modal window W it opens waits, runs
    // inside and closes the window when inside left it open.
    template <class W> void withModalWindow(const char* command, const std::function<void(W&)>& inside) {
        bool seen = false;
        QTimer::singleShot(0, form(), [&] {
            auto* window = qobject_cast<W*>(QApplication::activeModalWidget());
            ASSERT_NE(window, nullptr);
            seen = true;
            inside(*window);
            if (window->isVisible()) window->reject();
        });
        QAction* action = form()->menuAction(QString::fromLatin1(command));
        ASSERT_NE(action, nullptr);
        form()->updateMenuStates(); // as when its menu opens
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        EXPECT_TRUE(seen);
    }
    // The program started and the user the login page offers first logged in with the password.
    void startAndLogIn(const QString& password = QStringLiteral("secret")) {
        ASSERT_NO_FATAL_FAILURE(startProgram());
        logIn(password);
        ASSERT_TRUE(isLoggedIn());
    }
    // The program started and "Anna", who may do everything, logged in.
    void startAsAdmin() {
        (void)makeUserWithAllRights();
        ASSERT_EQ(db().saveDB(), rOk);
        ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    }
    // Runs run inside the program's event loop, where a last window closed ends the program;
    // how often that happened.
    int lastWindowClosedDuring(const std::function<void()>& run) {
        int closed = 0;
        QMetaObject::Connection seen =
            QObject::connect(qApp, &QGuiApplication::lastWindowClosed, form(), [&] { ++closed; });
        QTimer::singleShot(0, form(), [&] {
            run();
            QCoreApplication::exit(0);
        });
        (void)QApplication::exec();
        QObject::disconnect(seen);
        return closed;
    }
    // The language chosen in the main window's language menu, as a user does.
    void chooseLanguage(uint8_t lang) {
        auto* menu = form()->findChild<QMenu*>(QStringLiteral("Language1"));
        ASSERT_NE(menu, nullptr);
        Q_EMIT menu->aboutToShow();
        for (QAction* a : menu->actions())
            if (a->data().toUInt() == lang) a->trigger();
        ASSERT_EQ(GlobalLngEnv()->getCurrentLanguage(), MapEnglishToUserVariant(lang));
    }
    TFrameLogin* loginPage() const { return dynamic_cast<TFrameLogin*>(form()->pageFrame(pgLogin)); }
    template <class T> T* card(int page) const { return dynamic_cast<T*>(form()->pageFrame(page)); }
    // The card of type T on the page after a click on its tab, its list refreshed and the record
    // shown; none (the failure recorded) where the page holds no such card.
    template <class T> T* cardShowing(int page, int64_t id) {
        clickTab(page);
        T* c = card<T>(page);
        if (!c) {
            ADD_FAILURE() << "no such card on page " << page;
            return nullptr;
        }
        c->refreshList();
        c->showItem(id);
        return c;
    }
    // The card of the page after a click on its tab; none (the failure recorded) where the page
    // is missing or no card.
    TFrameMother* cardOf(int page) {
        clickTab(page);
        TPageFrame* f = form()->pageFrame(page);
        if (!f) ADD_FAILURE() << "no page " << page << ", in front " << form()->currentPage();
        else if (!dynamic_cast<TFrameMother*>(f)) ADD_FAILURE() << "page " << page << " is " << typeid(*f).name();
        return dynamic_cast<TFrameMother*>(f);
    }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(form(), static_cast<Qt::Key>(k), m);
    }
    // Clicks a page's tab; a tab the view settings hide is shown first.
    void clickTab(int page) {
        QTabBar* tabs = form()->pageControl();
        if (!form()->isTabVisible(page)) form()->setTabVisible(page, true);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page).center());
        ASSERT_EQ(form()->currentPage(), page);
    }
    // Clicks a page's tab that must be shown already.
    void clickShownTab(int page) {
        QTabBar* tabs = form()->pageControl();
        ASSERT_TRUE(form()->isTabVisible(page)) << page;
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page).center());
        ASSERT_EQ(form()->currentPage(), page);
    }
    // A user "Anna" with the password, the program started and logged in.
    void startLoggedIn(const QString& password = QStringLiteral("secret")) {
        (void)makeLoginUser(db(), "Anna", password);
        ASSERT_EQ(db().saveDB(), rOk);
        ASSERT_NO_FATAL_FAILURE(startAndLogIn(password));
    }
    // Runs run; act is called with the top window frame's content of type Frame once that
    // window waits for the user. Whether it came.
    template <class Frame>
    bool answerWindow(const std::function<void()>& run,
                      const std::function<void(TWindowFrame*, Frame*)>& act) {
        bool seen = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            TContentForm* content = form()->findChild<TContentForm*>();
            TWindowFrame* w = content ? content->topWindowFrame() : nullptr;
            auto* frame = w ? w->findChild<Frame*>() : nullptr;
            if (!frame || !w->waiting()) return;
            poll.stop();
            seen = true;
            act(w, frame);
        });
        poll.start();
        run();
        poll.stop();
        return seen;
    }
    void logIn(const QString& password) {
        TFrameLogin* page = loginPage();
        ASSERT_NE(page, nullptr);
        page->loginPWEd()->clear();
        QTest::keyClicks(page->loginPWEd(), password);
        QTest::keyClick(page->loginPWEd(), Qt::Key_Return);
    }

    // Types into a card's list search box; the records listed.
    std::vector<int64_t> typeIntoSearch(TFrameMother* c, const QString& text) {
        QLineEdit* seek = c->ListingFrame->SeekCombo->lineEdit();
        seek->clear();
        QTest::keyClicks(seek, text);
        return ids(*c->listedItemIds());
    }

    std::optional<ScopedProgramSettings> settings;
    std::unique_ptr<TProgramStartProbes> probes;
    LockWatchingPresenter watcher{shown};
    std::optional<platform::ScopedPresenter> watching;
};

// A run-through with the admin tools' hooks installed, as the program's start installs them.
class AdminRunThroughFixture : public RunThroughFixture {
protected:
    void SetUp() override {
        RunThroughFixture::SetUp();
        installAdminHooks();
    }
    void TearDown() override {
        installAdminHooks(nullptr);
        RunThroughFixture::TearDown();
    }
};

// A run-through with the admin tools' and the hand-over's hooks installed and the hand-over's
// pages and the keys page registered.
class HandoverRunThroughFixture : public AdminRunThroughFixture {
protected:
    void SetUp() override {
        AdminRunThroughFixture::SetUp();
        installHandoverHooks();
    }
    void TearDown() override {
        installHandoverHooks(nullptr);
        AdminRunThroughFixture::TearDown();
    }
    void registerPages() override {
        RunThroughFixture::registerPages();
        registerHandoverPages();
        registerKeysPage();
    }
};

} // namespace clavora::test
