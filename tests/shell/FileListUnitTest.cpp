/*
 * Checks objects that count their own references, a list that holds such objects, and a file list
 * whose items are counted the same way. Tracked raises and lowers an outside counter, which shows
 * exactly when an object is freed. The file tests build small trees in a temporary directory, read
 * them with addFolder() or addFolderTree(), and compare paths, counts and fields. Those calls
 * return the number of newly added items, not of files found, so a second read of the same folder
 * gives 0.
 */
#include "shell/FileListUnit.h"
#include "shell/RefCountedUnit.h"
#include "support/PlatformSandbox.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// Counts how many objects are alive.
struct Tracked : TReferenceCountedObject_rca {
    // Holds a reference to the caller's counter, which therefore has to outlive the object.
    explicit Tracked(int& alive) : m_alive(alive) { ++m_alive; }
    ~Tracked() override { --m_alive; }
    int& m_alive;
};

// A new object starts at count 0 and is freed when a release brings the count from 1 down to 0.
// Here two AddRef() calls give 2, the first Release() leaves 1 and the second frees it, after
// which `o` must not be used.
TEST(RefCountedTest, ObjectFreesItselfAtTheLastRelease) {
    int alive = 0;
    auto* o = new Tracked(alive);
    o->Release(); // count 0: nothing, the maker still owns it
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(o->RefCount(), 0);
    o->AddRef();
    o->AddRef();
    o->Release();
    EXPECT_EQ(alive, 1);
    o->Release();
    EXPECT_EQ(alive, 0);

    {
        TRcRef<Tracked> a = makeRc<Tracked>(alive);
        TRcRef<Tracked> b = a;
        EXPECT_EQ(a->RefCount(), 2);
        // Moving hands the reference over: `b` becomes empty and the count stays 2. Once `a` is
        // emptied, `c` alone keeps the object alive until the block ends.
        TRcRef<Tracked> c = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_EQ(a->RefCount(), 2);
        a = TRcRef<Tracked>();
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
}

TEST(RefCountedTest, ListHoldsItsObjectsUntilDeletedOrCleared) {
    int alive = 0;
    TRcRef<Tracked> kept = makeRc<Tracked>(alive);
    {
        TListOfRCObjects list;
        // Add() returns the index of the new entry, or -1 for null. The next entry gets index 0,
        // so the null took no place.
        EXPECT_EQ(list.Add(nullptr), -1);
        EXPECT_EQ(list.Add(kept.get()), 0);
        EXPECT_EQ(list.Add(new Tracked(alive)), 1);
        EXPECT_EQ(list.Add(new Tracked(alive)), 2);
        EXPECT_EQ(alive, 3);
        // The list held the one reference to this object, so deleting the entry frees it and
        // `alive` drops from 3 to 2.
        list.Delete(1);
        EXPECT_EQ(alive, 2);
        list.Delete(5); // outside: nothing
        list.Delete(-1);
        EXPECT_EQ(list.Count(), 2);
        // Two entries are left: `kept` and one object owned by the list alone. The second one
        // dies, the first survives through the outside reference, and the storage is given up too.
        list.Clear();
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(list.Capacity(), 0);
        EXPECT_EQ(alive, 1) << "the outside reference keeps its object";
        list.Add(new Tracked(alive));
    } // the destructor clears
    EXPECT_EQ(alive, 1);
    // Back to 1, so the list returned the reference it took on `kept`.
    EXPECT_EQ(kept->RefCount(), 1);
}

TEST(RefCountedTest, CapacityGrowsInStepsAndHalvesWhenMostlyEmpty) {
    int alive = 0;
    TListOfRCObjects list;
    std::vector<int32_t> capacities;
    // 433 is one more than the capacity 432, which forces the last growth step to 556.
    for (int i = 0; i < 433; ++i) {
        list.Add(new Tracked(alive));
        if (capacities.empty() || capacities.back() != list.Capacity()) capacities.push_back(list.Capacity());
    }
    // +4 up to 3, +8 up to 8, +16 after; from 128 on a quarter more.
    EXPECT_EQ(capacities,
              (std::vector<int32_t>{4, 12, 28, 44, 60, 76, 92, 108, 124, 140, 191, 254, 333, 432, 556}));

    std::vector<std::pair<int32_t, int32_t>> halvings; // count, new capacity
    int32_t last = list.Capacity();
    while (list.Count() > 0) {
        list.Delete(list.Count() - 1);
        if (list.Capacity() != last) halvings.push_back({list.Count(), list.Capacity()});
        last = list.Capacity();
    }
    // The capacity halves once the count falls below a quarter of it: 556 / 4 = 139, so at 138 it
    // becomes 278; 278 / 4 is 69 rounded down, so at 68 it becomes 139. It then stays at 139 down
    // to the empty list.
    EXPECT_EQ(halvings, (std::vector<std::pair<int32_t, int32_t>>{{138, 278}, {68, 139}}));
    EXPECT_EQ(alive, 0);
}

// ---------------------------------------------------------------------------------------------

class FileListTest : public ::testing::Test, protected PlatformSandbox {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Ends in a delimiter, as the folder part of the expected full paths does, so a file name can
    // be appended directly.
    QString folder(const QString& sub = {}) const {
        return sub.isEmpty() ? dir.path() + QLatin1Char('/')
                             : dir.path() + QLatin1Char('/') + sub + QLatin1Char('/');
    }
    // Creates missing parent folders. A failed ASSERT leaves only this helper, and the calling
    // test goes on.
    static void write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QStringList names(const TFileList_MultiFolders& list) {
        QStringList out;
        for (int32_t i = 0; i < list.Count(); ++i) out << TFileList_MultiFolders::fullPathOf(*list.item(i));
        // Sorting makes the comparison independent of the order in which files were read. It goes
        // by character code, so "B.TXT" comes before "a.txt".
        out.sort();
        return out;
    }
};

TEST_F(FileListTest, AFolderThatIsNotAFullPathIsReportedInAPlainBox) {
    TFileList_MultiFolders list;
    for (const QString& bad : {QStringLiteral("relative/dir/"), QString()}) {
        shown.shown.clear();
        const TAddFileResult r = list.addFile(bad, QStringLiteral("a.txt"));
        EXPECT_FALSE(r.item);
        EXPECT_EQ(r.result.Code, rInvalidPath);
        EXPECT_EQ(r.result.Detail, bad);
        EXPECT_TRUE(r.result.Shown);
        EXPECT_EQ(shown.shown, QStringList{ResultTextWithDetail(rInvalidPath, bad)});
        EXPECT_TRUE(shown.shown.value(0).startsWith(QStringLiteral("Invalid file path")));
    }
    EXPECT_EQ(list.Count(), 0);
    // Cleared before addFolder(), so the final check for no boxes covers that call too: a relative
    // folder adds nothing there and shows nothing, while addFile() reports it.
    shown.shown.clear();
    EXPECT_EQ(list.addFolder(QStringLiteral("relative"), QStringLiteral("*")), 0);

    const TAddFileResult a = list.addFile(folder(), QStringLiteral("a.txt"));
    ASSERT_TRUE(a.item);
    EXPECT_TRUE(a.result.ok());
    EXPECT_FALSE(a.item->Exists) << "not read from disk";
    EXPECT_EQ(list.addFile(dir.path(), QStringLiteral("a.txt")).item.get(), a.item.get())
        << "the same folder without its last delimiter is the same folder";
    EXPECT_EQ(list.Count(), 1);
    EXPECT_TRUE(shown.shown.isEmpty());
}

// Of the files directly in the folder, a.txt and B.TXT count: the pattern ignores letter case,
// empty.txt has no bytes, c.log does not match and alias.txt is a link. The tree adds d.txt and
// e.txt, which makes 4; f.txt would be a fifth if the linked folder were followed.
TEST_F(FileListTest, AddFolderTakesNonEmptyMatchingFilesOnceAndStaysInTheTree) {
    write(folder() + "a.txt", "abc");
    write(folder() + "B.TXT", "12345");
    write(folder() + "empty.txt", "");
    write(folder() + "c.log", "x");
    write(folder("sub") + "d.txt", "dd");
    write(folder("sub/deeper") + "e.txt", "e");
    QTemporaryDir outside;
    write(outside.path() + "/f.txt", "outside");
    ASSERT_TRUE(QFile::link(outside.path(), folder() + "linked"));
    ASSERT_TRUE(QFile::link(folder() + "a.txt", folder() + "alias.txt"));

    TFileList_MultiFolders list;
    EXPECT_EQ(list.addFolder(folder(), QStringLiteral("*.txt")), 2);
    EXPECT_EQ(names(list), (QStringList{folder() + "B.TXT", folder() + "a.txt"}));
    const TFileItem* a = list.findItem(folder(), QStringLiteral("a.txt"));
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->Exists);
    EXPECT_EQ(a->Size, 3);
    EXPECT_GT(a->LastWriteTime, kFileTimeUnixEpoch);
    EXPECT_EQ(list.addFolder(dir.path(), QStringLiteral("*.txt")), 0)
        << "a folder seen before reuses its items";
    EXPECT_EQ(list.Count(), 2);

    TFileList_MultiFolders tree;
    EXPECT_EQ(tree.addFolderTree(folder(), QStringLiteral("*.txt")), 4);
    EXPECT_EQ(names(tree), (QStringList{folder() + "B.TXT", folder() + "a.txt", folder("sub") + "d.txt",
                                        folder("sub/deeper") + "e.txt"}));
    // All items of one folder share one folder text.
    const TFileItem* b = tree.findItem(folder(), QStringLiteral("B.TXT"));
    const TFileItem* a2 = tree.findItem(folder(), QStringLiteral("a.txt"));
    ASSERT_TRUE(a2 && b);
    // Compares addresses, not characters: equal text in two separate buffers would fail.
    EXPECT_EQ(a2->Folder.constData(), b->Folder.constData());
    // A tree read again over the same list reuses every item; an item made before for a file
    // of the tree is reused too and shares its folder text.
    EXPECT_EQ(tree.addFolderTree(folder(), QStringLiteral("*.txt")), 0);
    EXPECT_EQ(tree.Count(), 4);
    TFileList_MultiFolders mixed;
    // Made without reading the disk. The tree read then adds the 3 other files and fills in this
    // same item, which is why it exists with size 2 afterwards.
    const TRcRef<TFileItem> made = mixed.addFile(folder("sub"), QStringLiteral("d.txt")).item;
    ASSERT_TRUE(made);
    EXPECT_EQ(mixed.addFolderTree(folder(), QStringLiteral("*.txt")), 3);
    EXPECT_EQ(mixed.Count(), 4);
    EXPECT_TRUE(made->Exists);
    EXPECT_EQ(made->Size, 2);
}

TEST_F(FileListTest, LengthLimitsOfFolderAndPath) {
    // A folder of exactly 256 characters is read; its files count while folder + name < 260.
    QString deep = folder();
    while (deep.size() < 200) deep += QStringLiteral("d123456789/");
    // Fills up to the limit with one last folder name. With 205 characters so far, 50 times "x"
    // and the delimiter give 256.
    deep += QString(256 - deep.size() - 1, QLatin1Char('x')) + QLatin1Char('/');
    ASSERT_EQ(deep.size(), 256);
    write(deep + "ab.", "1");   // 259: taken
    write(deep + "abcd", "1");  // 260: skipped
    write(deep + "sub/z", "1"); // folder of 260: skipped
    TFileList_MultiFolders list;
    EXPECT_EQ(list.addFolderTree(deep, QStringLiteral("*")), 1);
    EXPECT_EQ(names(list), (QStringList{deep + "ab."}));
}

TEST_F(FileListTest, FindRemoveRefreshAndItemClass) {
    write(folder() + "Readme.TXT", "hello");
    struct MyItem : TFileItem {};
    // The list creates its items through this factory, so callers can attach a derived class.
    TFileList_MultiFolders list([] { return new MyItem; });
    TRcRef<TFileItem> item = list.addFile(folder(), QStringLiteral("readme.txt")).item;
    ASSERT_TRUE(item);
    EXPECT_NE(dynamic_cast<MyItem*>(item.get()), nullptr);
    // Set to values other than the defaults, to show that refresh() resets both.
    item->Value = 7;
    item->Flag = true;
    EXPECT_TRUE(item->refresh(item->Folder, item->FileName)) << "a name in another letter case is found";
    EXPECT_EQ(item->FileName, QStringLiteral("Readme.TXT"));
    EXPECT_EQ(item->Size, 5);
    EXPECT_EQ(item->Value, 0);
    EXPECT_FALSE(item->Flag);
    // A failed refresh clears Exists but leaves the name alone: the item is still found as
    // "Readme.TXT" below.
    EXPECT_FALSE(item->refresh(folder(), QStringLiteral("missing.txt")));
    EXPECT_FALSE(item->Exists);

    EXPECT_EQ(list.findItem(folder(), QStringLiteral("readme.txt")), nullptr) << "exact comparison";
    EXPECT_EQ(list.findItem(folder(), QStringLiteral("Readme.TXT")), item.get());
    list.addFile(folder(), QStringLiteral("other.txt"));
    EXPECT_FALSE(list.removeItems(folder(), QStringLiteral("nothing.txt")));
    // Unlike findItem(), removal ignores letter case in both folder and name. Only other.txt stays
    // in the list.
    EXPECT_TRUE(list.removeItems(folder().toUpper(), QStringLiteral("README.txt")));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(item->RefCount(), 1) << "our reference outlives the list's";

    // Lives on the stack and is not added to the list, so no counted reference may take it over.
    TFileItem loose;
    EXPECT_EQ(TFileList_MultiFolders::fullPathOf(loose), QString());
    loose.setLocation(dir.path(), QStringLiteral("Readme.TXT"), &list, true);
    EXPECT_TRUE(loose.Exists);
    EXPECT_EQ(TFileList_MultiFolders::fullPathOf(loose), folder() + "Readme.TXT");
    // Entry 0 is now other.txt. Passing the list to setLocation() gives even an item outside it
    // the folder text that the list's own items share.
    EXPECT_EQ(loose.Folder.constData(), list.item(0)->Folder.constData());
}

} // namespace
} // namespace clavora::test
