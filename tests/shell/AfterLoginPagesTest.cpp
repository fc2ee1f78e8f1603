// The pages' steps after a login, with recording pages in a recording host (no window): their
// order, the deadlines page made and shown only when its search finds something, and the pages
// that were never made left alone.
#include "shell/LoginSessionUnit.h"
#include "shell/UnitCV100Win.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace clavora::test {
namespace {

using TLog = std::vector<std::string>;

// A page without a widget that writes the calls of interest to the log. The log is the host's and
// shared by its pages, so the entries show the order of steps across pages and not just within
// one.
class RecordingPage final : public TPageWithoutRecords {
public:
    RecordingPage(int page, TLog& log, int32_t due) : m_page(page), m_log(log), m_due(due) {}
    int pageIndex() const override { return m_page; }
    QWidget* widget() override { return nullptr; }
    void initFrame() override {}
    void setTexts() override {}
    void setViewMode() override { note("view"); }
    // Returns the number set by the test case, which decides whether the deadlines page is shown
    // or its notice hidden.
    int32_t searchDeadlines() override {
        note("search");
        return m_due;
    }
    void hideSearchNotice() override { note("hideNotice"); }
    void resetRows() override { note("resetRows"); }
    void showPageHelp(const QString& name) override { note("help " + name.toStdString()); }

private:
    // Puts the page number first, so that the same step on two pages can be told apart.
    void note(const std::string& what) { m_log.push_back(std::to_string(m_page) + ' ' + what); }
    int m_page;
    TLog& m_log;
    int32_t m_due;
};

// Keeps the pages and the log, and records page creation and page changes. The remaining functions
// do nothing or give fixed answers, so the steps run without a window.
class RecordingHost final : public TPageHost {
public:
    explicit RecordingHost(int32_t due) : m_due(due) {}
    void make(int page) { (void)createPageFrame(page); }
    // Null for a page that was never made, by which the steps can tell that there is nothing to do
    // on it.
    TPageFrame* pageFrame(int page) const override { return pages[static_cast<size_t>(page)].get(); }
    TPageFrame* createPageFrame(int page) override {
        auto& slot = pages[static_cast<size_t>(page)];
        // A page is made and logged once; later calls return the same one, so "made" in the log
        // means it did not exist before.
        if (!slot) {
            slot = std::make_unique<RecordingPage>(page, log, m_due);
            log.push_back(std::to_string(page) + " made");
        }
        return slot.get();
    }
    int currentPage() const override { return current; }
    int pageBeforeHelp() const override { return -1; }
    void goToPage(int page, bool force) override {
        current = page;
        log.push_back(std::to_string(page) + (force ? " shown, tab forced" : " shown"));
    }
    void showPages(bool) override {}
    bool isTabVisible(int) const override { return true; }
    void setTabVisible(int, bool) override {}
    void setPageControlEnabled(bool) override {}
    QWidget* mainWidget() const override { return nullptr; }

    std::array<std::unique_ptr<RecordingPage>, kPageCount> pages;
    // The pages hold a reference to this log, so they must not be used after the host is gone.
    TLog log;
    // Starts on the keys page, so a change to the deadlines page is visible at the end.
    int current = pgKeys;

private:
    int32_t m_due;
};

TEST(AfterLoginPages, StepsRunInTheirOrderAndTheDeadlinesPageShowsOnlyWhenSomethingIsDue) {
    struct Case {
        const char* name;
        int32_t due;
        std::vector<int> madeBefore;
        TLog expected;
    };
    const std::string keys = std::to_string(pgKeys), doors = std::to_string(pgDoors),
                      persons = std::to_string(pgPersons), transfer = std::to_string(pgTransfer),
                      limits = std::to_string(pgLimits);
    // A help entry with a page number comes from the transfer page, one without comes from the
    // callback given to the steps. After a first login the transfer page does not exist, so only
    // the callback's entry is expected. The deadlines page is the one page the steps make
    // themselves.
    const std::vector<Case> cases = {
        {"all pages made, two holdings due",
         2,
         {pgKeys, pgDoors, pgPersons, pgTransfer, pgLimits},
         {keys + " view", doors + " view", persons + " view", transfer + " resetRows", limits + " search",
          limits + " shown, tab forced", "help index.html", transfer + " help index.html"}},
        {"all pages made, nothing due",
         0,
         {pgKeys, pgDoors, pgPersons, pgTransfer, pgLimits},
         {keys + " view", doors + " view", persons + " view", transfer + " resetRows", limits + " search",
          limits + " hideNotice", "help index.html", transfer + " help index.html"}},
        {"first login: only the deadlines page is made, and searches",
         0,
         {},
         {limits + " made", limits + " search", limits + " hideNotice", "help index.html"}},
        {"first login with a holding due",
         1,
         {},
         {limits + " made", limits + " search", limits + " shown, tab forced", "help index.html"}},
    };
    for (const Case& c : cases) {
        RecordingHost host(c.due);
        for (const int p : c.madeBefore) host.make(p);
        // Drops the "made" entries of the preparation, so the log holds only what the steps do.
        host.log.clear();
        const TAfterLoginPages out = runAfterLoginPageSteps(
            host, [&](const QString& name) { host.log.push_back("help " + name.toStdString()); });
        EXPECT_EQ(host.log, c.expected) << c.name;
        EXPECT_EQ(out.dueHoldings, c.due) << c.name;
        EXPECT_EQ(out.deadlinesShown, c.due > 0) << c.name;
        // With nothing due the user must stay on the page that was open before.
        EXPECT_EQ(host.current, c.due > 0 ? pgLimits : pgKeys) << c.name;
    }
}

} // namespace
} // namespace clavora::test
