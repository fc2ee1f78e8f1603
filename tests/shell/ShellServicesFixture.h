#pragma once
// The shell services on a client database in a temporary folder, with fake pages in a fake
// page host and a recording presenter: no window is made.
#include "domain/DomainFixture.h"
#include "shell/UnitCV100Win.h"
#include "shell/UnitCV100WinServices.h"

#include <array>
#include <memory>
#include <vector>

namespace clavora::test {

// A page that records what the shell asked of it.
class FakePage final : public TPageFrame {
public:
    explicit FakePage(int page) : m_page(page) {}
    int pageIndex() const override { return m_page; }
    QWidget* widget() override { return nullptr; }
    void initFrame() override {}
    void setTexts() override { ++retexted; }
    void setViewMode() override {}
    void clearCard() override {
        ++cleared;
        current = 0;
    }
    void refreshList() override { ++refreshed; }
    bool isEditing() const override { return editing; }
    void cancelEdit() override {
        ++cancelled;
        editing = false;
    }
    int64_t currentItem() const override { return current; }
    void showItem(int64_t id) override {
        current = id;
        ++shows;
    }
    bool gotoItem(int64_t id) override {
        if (editing) return false;
        current = id;
        return true;
    }
    // "S" saves an edit: it ends unless the save is refused.
    bool letterCommand(QChar letter) override {
        if (letter != u'S' || !editing) return false;
        ++saves;
        editing = !saveEndsEdit;
        return true;
    }
    QWidget* listWidget() override { return nullptr; }
    TItemList selectedItems() const override { return selected; }
    bool listHasFocus() const override { return listFocus; }
    int32_t searchDeadlines() override { return ++deadlineSearches; }
    bool startTransfer(const TTransferStart& start) override {
        transfers.push_back(start);
        return false; // nothing is prepared on a fake page
    }

    int m_page;
    bool editing = false;
    int64_t current = 0;
    int refreshed = 0;
    int shows = 0; // showItem calls, also of the record already shown
    int cleared = 0;
    int cancelled = 0;
    int saves = 0;
    bool saveEndsEdit = true;
    int retexted = 0;
    int deadlineSearches = 0;
    bool listFocus = false;
    TItemList selected;
    std::vector<TTransferStart> transfers; // the handovers started on this page
};

// A host that keeps fake pages, made on first use.
class FakeHost final : public TPageHost {
public:
    FakeHost() { tabVisible.fill(true); }
    TPageFrame* pageFrame(int page) const override {
        return page >= 0 && page < kPageCount ? pages[static_cast<size_t>(page)].get() : nullptr;
    }
    TPageFrame* createPageFrame(int page) override {
        if (page < 0 || page >= kPageCount) return nullptr;
        auto& slot = pages[static_cast<size_t>(page)];
        if (!slot) {
            slot = std::make_unique<FakePage>(page);
            created.push_back(page);
        }
        return slot.get();
    }
    FakePage* page(int page) { return static_cast<FakePage*>(createPageFrame(page)); }
    FakePage* existing(int page) const { return static_cast<FakePage*>(pageFrame(page)); }
    int currentPage() const override { return current; }
    int pageBeforeHelp() const override { return before; }
    void goToPage(int page, bool force) override {
        createPageFrame(page);
        if (force) tabVisible[static_cast<size_t>(page)] = true;
        before = current;
        current = page;
        visits.push_back(page);
    }
    void showPages(bool) override {}
    bool isTabVisible(int page) const override { return tabVisible[static_cast<size_t>(page)]; }
    void setTabVisible(int page, bool visible) override { tabVisible[static_cast<size_t>(page)] = visible; }
    void setPageControlEnabled(bool enabled) override { pagesEnabled = enabled; }
    QWidget* mainWidget() const override { return nullptr; }

    std::array<std::unique_ptr<FakePage>, kPageCount> pages;
    std::array<bool, kPageCount> tabVisible{};
    std::vector<int> created;
    std::vector<int> visits;
    int current = 1;
    int before = -1;
    bool pagesEnabled = true;
};

class ShellServicesFixture : public DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        shellGlobals().currentUserName = QStringLiteral("Tester");
    }
    FakeHost host;
    TShellServices services{shown, host};
};

} // namespace clavora::test
