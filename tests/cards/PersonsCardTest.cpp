// The persons card: the number helpers, the stored dates, the "ext" flag, the display forms,
// the photo codec and store, the warnings after a save, the destroy chain that stops at its
// first failing step, and the card against a person or building held by another process.
#include "cards/CardsFixture.h"
#include "cards/FramePersons2Unit.h"
#include "cards/ListingFrameUnit.h"
#include "cards/PersonPhotoUnit.h"
#include "cards/PersonsCardServiceUnit.h"
#include "database/BinDatabaseUnit.h"
#include "domain/UserAuthUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "support/FileSizeLimit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/SubsystemHooksUnit.h"
#include "support/SecondProcess.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRandomGenerator>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// A typed date keeps the precision it was given: a year alone stays a year, month and year become
// year-month, a whole day becomes year-month-day. Outer spaces are dropped and a two-digit year
// such as 25 reads as 2025. What cannot be a date, such as 31.02.2025, month 13 or month 0, gives
// an empty string, not a nearby day.
TEST(PersonHelpers, StoredDates) {
    const std::pair<const char*, const char*> cases[] = {
        {"2025", "2025"},           {"03.2025", "2025-03"},   {"3/2025", "2025-03"},  {"2025-03", "2025-03"},
        {"2025-03-04", "2025-03-04"}, {"04.03.2025", "2025-03-04"}, {"31.02.2025", ""}, {"13.2025", ""},
        {"gestern", ""}, {"4.3.25", "2025-03-04"},            {"", ""},                 {" 2024 ", "2024"},     {"0.2025", ""},
    };
    // The day-first format settles which part is the day: 04.03.2025 must read as the fourth of
    // March, 2025-03-04, not the third of April.
    ScopedDateFormat format(QStringLiteral("dd.MM.yyyy"));
    for (const auto& [typed, stored] : cases) EXPECT_EQ(storedPersonDate(typed), QString::fromUtf8(stored)) << typed;
}

TEST(PersonHelpers, Numbers) {
    // Both helpers are checked on the same list: lowest is the smallest positive number not in
    // use, next is the highest one in use plus one.
    struct Case {
        QStringList numbers;
        int64_t lowest, next;
    };
    // In 1, 2, 4 the gap is 3 and the highest plus one is 5. The second row mixes 7 with texts
    // that must not disturb the result: zero, a negative and numbers with letters leave 1 as the
    // lowest and 8 as the next. An empty list and one without a readable number both give 1 and 1,
    // and 2, 3 shows that the search starts at 1, not at the smallest number present.
    const Case cases[] = {
        {{"1", "2", "4"}, 3, 5},
        {{"7", "0007", "A7", "7a", "0", "-3", " 2"}, 1, 8},
        {{}, 1, 1},
        {{"abc", ""}, 1, 1},
        {{"2", "3"}, 1, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lowestFreePersonNumber(c.numbers), c.lowest) << c.numbers.join(',').toStdString();
        EXPECT_EQ(nextHighPersonNumber(c.numbers), c.next) << c.numbers.join(',').toStdString();
    }
    // The caption can be rebuilt again and again: a bracketed number already at its end is
    // replaced, so 3 becomes 7 instead of a second bracket being added. Without a bracket the
    // number is appended after exactly two spaces, whatever spaces the caption ended with.
    EXPECT_EQ(numberMenuCaption(QStringLiteral("niedrigste unbenutzte Nummer einf\u00FCgen  (3)"), 7),
              QStringLiteral("niedrigste unbenutzte Nummer einf\u00FCgen  (7)"));
    EXPECT_EQ(numberMenuCaption(QStringLiteral("h\u00F6chste +1 "), 12), QStringLiteral("h\u00F6chste +1  (12)"));
}

TEST(PersonHelpers, ExternMailAndViews) {
    // The flag is compared as a whole text: 11 and a 1 with a leading space are both unchecked, so
    // neither a prefix match nor trimming may creep in.
    for (const auto& [stored, checked] : {std::pair{"1", true}, {"0", false}, {"", false}, {"11", false}, {" 1", false}})
        EXPECT_EQ(isExternalValue(stored), checked) << stored;
    // Outer spaces do not spoil an address, but it needs an at sign with something before it.
    EXPECT_TRUE(canMailTo(" a@b.de "));
    EXPECT_FALSE(canMailTo("@b.de"));
    EXPECT_FALSE(canMailTo("ab.de"));
    // The scheme is put in front once. One already typed is recognised without regard to case and
    // its spelling is left alone.
    EXPECT_EQ(mailToLink("a@b.de"), QStringLiteral("mailto:a@b.de"));
    EXPECT_EQ(mailToLink("MailTo:a@b.de"), QStringLiteral("MailTo:a@b.de"));

    // One row is a view number, the four parts of a person, whether the tabular form is asked for,
    // and the text expected.
    struct Case {
        int view;
        const char *name, *dept, *nr, *firm;
        bool tab;
        const char* text;
    };
    // An empty part takes its punctuation with it: view 1 without department and number is just
    // the name, and view 3 with the number alone gives (7) with no slash. In the tabular rows of
    // views 3 and 4 a tab stands in place of the brackets. An empty name gives an empty text even
    // when the company is known, and the unknown view 9 is laid out like view 3.
    const Case cases[] = {
        {1, "Anna", "IT", "7", "", false, "IT: Anna (7)"},
        {1, "Anna", "", "", "", false, "Anna"},
        {2, "Anna", "IT", "7", "", false, "7: Anna (IT)"},
        {2, "Anna", "", "7", "", false, "7: Anna"},
        {3, "Anna", "IT", "7", "", false, "Anna (IT/7)"},
        {3, "Anna", "", "7", "", false, "Anna (7)"},
        {3, "Anna", "IT", "7", "", true, "Anna\tIT/7"},
        {4, "Anna", "IT", "7", "ACME", false, "Anna (ACME)"},
        {4, "Anna", "IT", "7", "ACME", true, "Anna\tACME"},
        {4, "", "IT", "7", "ACME", false, ""},
        {9, "Anna", "IT", "", "", false, "Anna (IT)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(personDisplayText(c.view, c.name, c.dept, c.nr, c.firm, c.tab), QString::fromUtf8(c.text)) << c.view;
    // A stored view counts from 1 to 4. Empty, unreadable and out-of-range values fall back to 3,
    // so a damaged setting still gives a usable list.
    for (const auto& [stored, view] : {std::pair{"1", 1}, {"4", 4}, {"", 3}, {"x", 3}, {"5", 3}, {"0", 3}})
        EXPECT_EQ(personNameViewOf(stored), view) << stored;
}

// ---------------------------------------------------------------------------------------------
// Photos

QImage noise(int w, int h) {
    QImage image(w, h, QImage::Format_RGB888);
    // The fixed seed gives the same pixels on each run, so the JPEG sizes and the quality reached
    // do not vary from run to run. Random pixels hardly compress, which is what the tests for
    // oversized pictures rely on.
    QRandomGenerator rng(42);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, rng.generate());
    return image;
}

// Checks the two halves of preparing a photo: scaling it down by a whole percentage, then lowering
// the JPEG quality until the bytes fit the limit for its size or the lowest quality is reached.
TEST(PersonPhoto, FitAndSizeLoop) {
    struct Case {
        QSize in, out;
    };
    // The tighter side decides the scale: 6000 by 4000 goes to 10 percent, 100 by 1000 to 50
    // percent because of its height, 3000 by 500 to 20 percent because of its width. Smaller
    // pictures are not enlarged. The last row is the extreme: 600 is one percent of 60000, and the
    // width comes out as 4 although one percent of 10 would round to nothing, so a thin picture
    // does not vanish.
    const Case cases[] = {{{6000, 4000}, {600, 400}}, {{400, 300}, {400, 300}}, {{100, 1000}, {50, 500}},
                          {{3000, 500}, {600, 100}}, {{600, 500}, {600, 500}},  {{10, 60000}, {4, 600}}};
    for (const Case& c : cases) EXPECT_EQ(photoFitSize(c.in, kPhotoBox), c.out) << c.in.width() << "x" << c.in.height();

    const QImage fitted = fitPhoto(noise(900, 600));
    // 600 of 900 is 66.67 percent, cut to 66: 900 gives 594 and 600 gives 396. An exact scale
    // would have given 600 by 400.
    EXPECT_EQ(fitted.size(), QSize(594, 396)) << "66 %, the percentage truncated";
    int quality = 0;
    const QByteArray jpeg = encodePhotoJpeg(fitted, &quality);
    ASSERT_FALSE(jpeg.isEmpty());
    EXPECT_LT(quality, 95) << "noise is too big at the first quality";
    // Two ends are allowed: the bytes fit the limit that belongs to this picture size, or the
    // quality has come down to 20, where the result is accepted even if it is still too big.
    EXPECT_TRUE(jpeg.size() <= photoByteLimit(fitted.size()) || quality == 20) << jpeg.size() << " q" << quality;
    EXPECT_EQ(quality % 5, 0);

    // An even grey picture compresses to very little, so the first quality tried already fits and
    // nothing is lowered.
    QImage plain(200, 100, QImage::Format_RGB888);
    plain.fill(Qt::gray);
    int plainQuality = 0;
    (void)encodePhotoJpeg(plain, &plainQuality);
    EXPECT_EQ(plainQuality, 95) << "a small result keeps the best quality";
}

// Each test gets a temporary folder of its own, so a store file left by one test cannot reach
// another.
class PersonPhotoStore : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Reads the whole store file so that a test can compare it before and after a call. A file
    // that cannot be opened gives empty bytes, so the comparison means something only once the
    // store exists.
    QByteArray fileBytes() {
        QFile f(TPersonPhotoStore::storeFileOf(dir.path()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// Follows one store through its life: created, written, closed, filled by hand with older records,
// opened again and emptied. It also shows that IDs beyond 32 bits are refused by each operation.
TEST_F(PersonPhotoStore, StoresScrambledReadsLegacyAndRefusesWideIds) {
    TPersonPhotoStore store;
    EXPECT_FALSE(store.open(dir.path(), false)) << "no store without create";
    ASSERT_TRUE(store.open(dir.path(), true));
    // Twice the size a stored photo may have in both directions, so the picture read back must be
    // 600 by 500: scaling happens on the way in.
    QImage picture(1200, 1000, QImage::Format_RGB888);
    picture.fill(Qt::blue);
    ASSERT_TRUE(store.storePicture(17, picture));
    const std::optional<QImage> back = store.load(17);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), QSize(600, 500));
    // A plain JPEG of this kind carries the letters JFIF near its start, so finding them in the
    // file would mean the bytes had been written as they were.
    EXPECT_FALSE(fileBytes().contains("JFIF")) << "stored scrambled";
    EXPECT_FALSE(store.load(18));

    // Older data: a plain JPEG under the ID.
    QByteArray plain;
    {
        QBuffer b(&plain);
        b.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.scaled(40, 30).save(&b, "JPEG", 90));
    }
    // The store gives up its file before the raw database below opens the same one.
    store.close();
    {
        // Writing through the raw database goes around the store's own scrambling, which is the
        // way to get a plain JPEG and a record that is no picture at all into the file.
        TBinDatabase raw;
        ASSERT_TRUE(raw.openFile(TPersonPhotoStore::storeFileOf(dir.path())));
        ASSERT_TRUE(raw.writeBlob(5, 0, 0, plain));
        ASSERT_TRUE(raw.flush());
        ASSERT_TRUE(raw.writeBlob(6, 0, 0, QByteArray("no picture at all")));
        ASSERT_TRUE(raw.flush());
    }
    // Opening without create succeeds this time because the file is already there.
    ASSERT_TRUE(store.open(dir.path(), false));
    const std::optional<QImage> legacy = store.load(5);
    ASSERT_TRUE(legacy);
    EXPECT_EQ(legacy->size(), QSize(40, 30));
    EXPECT_FALSE(store.load(6)) << "what reads as no picture is no photo";

    const QByteArray before = fileBytes();
    // The value is 4294967296 + 17 = 4294967313. Cut to 32 bits it would be 17, so a missing range
    // check would overwrite, show or delete the photo of another person.
    const int64_t wide = (int64_t(1) << 32) + 17; // its low 32 bits are person 17's key
    EXPECT_FALSE(photoKeyFits(wide));
    EXPECT_FALSE(store.storePicture(wide, picture));
    EXPECT_FALSE(store.load(wide));
    EXPECT_FALSE(store.remove(wide));
    // Identical bytes show that neither the refused write nor the refused removal touched the
    // file.
    EXPECT_EQ(fileBytes(), before);
    EXPECT_TRUE(store.load(17)) << "person 17 untouched";

    EXPECT_TRUE(store.remove(17));
    EXPECT_FALSE(store.load(17));
    EXPECT_TRUE(store.remove(17)) << "nothing to remove is no failure";
}

// Stored photos of every flavour: scrambled or plain, JFIF or Exif, each gives its JPEG.
TEST_F(PersonPhotoStore, EveryFlavourOfStoredJpegGivesItsPicture) {
    QImage picture(40, 30, QImage::Format_RGB888);
    picture.fill(Qt::green);
    QByteArray jfif;
    {
        QBuffer b(&jfif);
        b.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&b, "JPEG", 90));
    }
    // The slicing below depends on this layout: the file must start with a JFIF segment whose
    // length stands in bytes 4 and 5.
    ASSERT_EQ(jfif.mid(6, 4), "JFIF");
    // The same picture with an Exif segment in place of the JFIF one.
    const int app0 = 4 + ((uchar(jfif[4]) << 8) | uchar(jfif[5]));
    // The length 8 counts its own two bytes and the six of the Exif mark. The size 12 has to be
    // given because the text holds zero bytes, at which a plain conversion would stop. The literal
    // is split after 08 because the E of Exif would otherwise be read as another hex digit. What
    // follows the old segment is taken over unchanged.
    const QByteArray exif = QByteArray("\xFF\xD8\xFF\xE1\x00\x08" "Exif\x00\x00", 12) + jfif.mid(app0);
    // The bytes come in by value because the scrambling works in place; the JPEG that serves as
    // the expected result must stay as it is.
    const auto scrambled = [](QByteArray bytes, uint32_t seed) {
        scrambleBlobBytes(bytes, seed);
        return bytes;
    };
    // The seed of a scrambled record is the ID it is stored under, 1 and 4 here. With a different
    // seed the store could not turn the bytes back into the JPEG.
    const struct {
        const char* what;
        int32_t id;
        QByteArray stored, jpeg;
    } cases[] = {
        {"scrambled JFIF", 1, scrambled(jfif, 1), jfif},
        {"plain JFIF", 2, jfif, jfif},
        {"plain Exif", 3, exif, exif},
        {"scrambled Exif", 4, scrambled(exif, 4), exif},
    };
    {
        // The raw database is closed at the end of this block, so the store opens a finished file.
        TBinDatabase raw;
        ASSERT_TRUE(raw.openFile(TPersonPhotoStore::storeFileOf(dir.path())));
        for (const auto& c : cases) ASSERT_TRUE(raw.writeBlob(c.id, 0, 0, c.stored));
        ASSERT_TRUE(raw.flush());
    }
    TPersonPhotoStore store;
    ASSERT_TRUE(store.open(dir.path(), false));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The stored JPEG must come back byte for byte, not merely as a picture of the same size;
        // the decoding is checked separately below.
        EXPECT_EQ(store.jpegOf(c.id), c.jpeg);
        const std::optional<QImage> shown = store.load(c.id);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->size(), QSize(40, 30));
    }
}

// A write that runs out of room must not cost the photos already stored. The write is made to fail
// by a limit on the file size, and the file is then compared byte for byte and read again.
TEST_F(PersonPhotoStore, AFailedWriteLeavesTheStoreAsItWas) {
    TPersonPhotoStore store;
    ASSERT_TRUE(store.open(dir.path(), true));
    QImage small(64, 64, QImage::Format_RGB888);
    small.fill(Qt::red);
    ASSERT_TRUE(store.storePicture(3, small));
    const QByteArray before = fileBytes();
    {
        // The limit leaves 100 bytes above the present size, far less than a JPEG of 600 by 500
        // random pixels needs. The block ends the limit before the file is used again.
        ScopedFileSizeLimit limit(before.size() + 100);
        EXPECT_FALSE(store.storePicture(4, noise(600, 500)));
    }
    EXPECT_EQ(fileBytes(), before);
    // Closing and opening again makes the answers come from the file and not from what the store
    // still had in memory.
    store.close();
    ASSERT_TRUE(store.open(dir.path(), false));
    EXPECT_TRUE(store.load(3));
    EXPECT_FALSE(store.load(4));
}

// ---------------------------------------------------------------------------------------------
// The service

class PersonsCardTest : public CardsFixture {
protected:
    // The base fixture comes first because the items need its database. The building and Anna, who
    // has number 7, are saved at once, since later tests compare the file's bytes and let a second
    // process or a second database read them.
    void SetUp() override {
        CardsFixture::SetUp();
        house = item(rcBuilding, {{"n", "Haus A"}});
        anna = item(rcPerson, {{"n", "Anna"}, {"Nr", "7"}});
        ASSERT_EQ(db().saveDB(), rOk);
    }
    // Sets the name and leaves the other fields at their defaults, so a test shows just the fields
    // it cares about.
    TPersonFields fields(const char* name) {
        TPersonFields f;
        f.name = QString::fromUtf8(name);
        return f;
    }
    TPersonsCardService service;
    int64_t house = 0, anna = 0;
};

// Saves a new person with untidy input, checks what reached the record, then saves the same person
// again to see a field taken away.
TEST_F(PersonsCardTest, SaveStoresTrimmedFieldsDatesTheFlagAndTheBuilding) {
    ScopedDateFormat format(QStringLiteral("dd.MM.yyyy"));
    TPersonFields f = fields("  Bert  ");
    f.dept = QStringLiteral(" IT ");
    f.external = true;
    f.leaving = QStringLiteral("03.2026");
    f.inspection = QStringLiteral("kaputt");
    f.remark = QStringLiteral(" as typed ");
    f.building = house;
    // The ID 0 asks for a new person; the result carries the ID it was given.
    const TCardServiceResult r = service.save(0, f);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(db().getItemFieldW(r.id, "n"), QStringLiteral("Bert"));
    EXPECT_EQ(db().getItemFieldW(r.id, "Abt"), QStringLiteral("IT"));
    EXPECT_EQ(db().getItemField(r.id, "ext"), "1");
    EXPECT_EQ(db().getItemField(r.id, "Out"), "2026-03");
    EXPECT_FALSE(db().hasItemField(r.id, "Insp")) << "a date that does not read is stored empty";
    EXPECT_EQ(db().getItemFieldW(r.id, "r"), QStringLiteral(" as typed "));
    EXPECT_EQ(service.load(r.id).building, house);
    // The link is read from the building's side too, and exactly one person may be there: a
    // one-sided or doubled link would fail here.
    TItemList back;
    db().getItemLinks(house, rcPerson, back);
    EXPECT_EQ(ids(back), std::vector<int64_t>{r.id});

    f.external = false;
    f.name = QStringLiteral("Bert");
    ASSERT_TRUE(service.save(r.id, f).ok());
    EXPECT_FALSE(db().hasItemField(r.id, "ext")) << "unchecked removes the field";
    // The edit left the department as it was, so the old and the new one are equal, and both are
    // the trimmed text and not the typed one with its spaces.
    EXPECT_EQ(service.newDept(), QStringLiteral("IT"));
    EXPECT_EQ(service.oldDept(), QStringLiteral("IT"));
}

// The new name differs from Anna's in case only, and the number is hers as well, so one save earns
// both warnings.
TEST_F(PersonsCardTest, SameNameAndNumberWarnAfterTheSave) {
    // The switch is reached through the class and not through one service object, so it is put
    // back here in case something earlier had turned the number warning off.
    TPersonsCardService::numberCheckSilenced() = false;
    TPersonFields f = fields("anna");
    f.number = QStringLiteral("7");
    const TCardServiceResult r = service.save(0, f);
    ASSERT_TRUE(r.ok()) << "never refused";
    // Both warnings come once the save is done; the plain one after the lock is given back.
    ASSERT_GE(shown.requests.size(), 2u);
    QStringList lastTwo;
    // Only the last two messages count and their order is left open. The size check above also
    // keeps the subtraction from running below zero.
    for (size_t i = shown.requests.size() - 2; i < shown.requests.size(); ++i)
        lastTwo << shown.requests[i].message.trimmed();
    EXPECT_TRUE(lastTwo.contains(FramePersonsUnit::GetText(12))) << lastTwo.join(u'|').toStdString();
    EXPECT_TRUE(lastTwo.contains(FramePersonsUnit::GetTextFmt(22, QString::fromUtf8(db().getCachedName(anna)))))
        << "the other person by name: " << lastTwo.join(u'|').toStdString();
    // The list of numbers keeps duplicates: 7 is there once for Anna and once for the person just
    // saved.
    EXPECT_EQ(service.personNumbers().count(QStringLiteral("7")), 2);
}

// A person reserved by a second process refuses the save as blocked, the file keeps its bytes, and
// the same save goes through once the other process has ended.
TEST_F(PersonsCardTest, APersonHeldByAnotherProcessIsNotSaved) {
    SecondProcess other(QStringLiteral("card_write_helper"),
                        QStringList{dir.path(), QStringLiteral("Data"), QStringLiteral("OTHER@PC"),
                                    QStringLiteral("hold"), QString::number(anna)});
    // The helper reports when it holds the person. Saving before that line arrives would race with
    // it.
    ASSERT_EQ(other.line(), "held");
    const QByteArray before = fileBytes();
    EXPECT_EQ(service.save(anna, fields("Anna B")).status, TCardStatus::Blocked);
    EXPECT_EQ(fileBytes(), before);
    // The other process must be gone before the second save, which is expected to succeed.
    EXPECT_EQ(other.finish(), 0);
    EXPECT_TRUE(service.save(anna, fields("Anna B")).ok());
}

// The building link is set before the fields: refused, nothing of the person is written, a new
// one is not made and an edited one keeps every field as it was.
TEST_F(PersonsCardTest, ABuildingHeldElsewhereWritesNothingOfThePerson) {
    // The building is held here, not the person, so the refusal can come only from the link.
    SecondProcess other(QStringLiteral("card_write_helper"),
                        QStringList{dir.path(), QStringLiteral("Data"), QStringLiteral("OTHER@PC"),
                                    QStringLiteral("hold"), QString::number(house)});
    ASSERT_EQ(other.line(), "held");
    const QByteArray before = fileBytes();
    TPersonFields f = fields("Carla");
    f.building = house;
    // First a new person: the result must carry no ID, must list the target that could not be
    // linked, and the file must not change.
    TCardServiceResult r = service.save(0, f);
    EXPECT_EQ(r.status, TCardStatus::LinksFailed);
    EXPECT_EQ(r.id, 0) << "no record was kept";
    EXPECT_FALSE(r.failedTargets.empty());
    EXPECT_EQ(fileBytes(), before);

    // Now an existing person, with a changed name and number along with the building, so that a
    // half-done save would show in two fields.
    f = fields("Anna B");
    f.number = QStringLiteral("8");
    f.building = house;
    r = service.save(anna, f);
    EXPECT_EQ(r.status, TCardStatus::LinksFailed);
    EXPECT_EQ(r.id, anna);
    EXPECT_EQ(fileBytes(), before) << "neither the name nor the number was written";
    // A second database reads the file afresh. The one in use could show values from its own
    // memory, which would not prove what is on disk.
    auto fresh = std::make_unique<TMiniDB>();
    ASSERT_TRUE(fresh->openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
    EXPECT_EQ(fresh->getItemFieldW(anna, "n"), QStringLiteral("Anna"));
    EXPECT_EQ(fresh->getItemFieldW(anna, "Nr"), QStringLiteral("7"));
    fresh.reset();
    EXPECT_EQ(other.finish(), 0);

    // The same fields are sent again unchanged, so the held building was the one thing in their
    // way.
    r = service.save(anna, f);
    ASSERT_TRUE(r.ok()) << "free again: saved with its building";
    EXPECT_EQ(service.load(anna).building, house);
    EXPECT_EQ(db().getItemFieldW(anna, "Nr"), QStringLiteral("8"));
}

// A person who still holds a key is kept; one whose keys are only booked lost can go.
TEST_F(PersonsCardTest, OnlyHeldKeysKeepAPersonFromBeingDeleted) {
    struct Case {
        const char* type; // the holder line's type letter
        bool deletable;
    };
    // Both kinds of holder line are tried on a fresh person and a fresh key, so the first round
    // leaves nothing behind for the second.
    for (const Case c : {Case{"F", true}, Case{"E", false}}) {
        const int64_t person = item(rcPerson, {{"n", "Paul"}});
        const int64_t key = item(rcKey, {{"n", "K"}, {"cnt", "1"}, {"total", "2"}});
        // The holder line is a type letter and the person's ID, then a count and a date: for a
        // person with ID 12, F12=1|2025-01-02. Only the letter differs between the two cases.
        db().setItemField(key, "own", QByteArray(c.type) + QByteArray::number(person) + "=1|2025-01-02");
        // The key is linked to the person in both cases, so the link by itself must not be what
        // prevents the deletion.
        link(key, person);
        ASSERT_EQ(db().saveDB(), rOk);
        // Prepares the answer Yes for a question the deletion may ask, so that a refusal comes
        // from the key and not from the answer.
        yes();
        const TCardServiceResult r = service.deleteRecord(person);
        EXPECT_EQ(r.ok(), c.deletable) << c.type;
        EXPECT_EQ(db().isItemActive(person), !c.deletable) << c.type;
        if (!c.deletable) {
            EXPECT_EQ(lastMessage(), FramePersonsUnit::GetText(15));
        }
    }
}

TEST_F(PersonsCardTest, TheDestroyChainStopsAtItsFirstFailingStepAndNamesIt) {
    // The chain accepts only a person who is already deleted, so she is deleted, released and
    // saved before it starts.
    ASSERT_TRUE(db().deleteItem(anna));
    db().releaseCurrentItem();
    ASSERT_EQ(db().saveDB(), rOk);
    std::vector<int> ran;
    auto& steps = service.destroySteps();
    ASSERT_EQ(steps.size(), 5u);
    // The steps are replaced by ones that just note their number, counted from 1 as in the result.
    // The index is captured by value because the loop has moved on by the time a step runs; the
    // third step, index 2, reports failure.
    for (size_t i = 0; i < steps.size(); ++i)
        steps[i].run = [&ran, i](int64_t) {
            ran.push_back(static_cast<int>(i) + 1);
            return i != 2; // the receipts fail
        };
    const auto result = service.destroyPerson(anna);
    EXPECT_FALSE(result.ok());
    // Steps are numbered from 1, and the name shown is the text that belongs to the failing step.
    EXPECT_EQ(result.failedStep, 3);
    EXPECT_EQ(result.failedName, FramePersonsUnit::GetText(32));
    // Steps 4 and 5 must be missing: what follows a failure may not run, or the record would go
    // while its receipts are still there.
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(db().getItemClass(anna), rcPerson) << "the record step never ran";
}

// The chain runs under one write: the file is saved once, after the last step, with the record
// erased by the fourth.
TEST_F(PersonsCardTest, TheDestroyChainSavesTheFileOnceAtItsEnd) {
    ASSERT_TRUE(db().deleteItem(anna));
    db().releaseCurrentItem();
    ASSERT_EQ(db().saveDB(), rOk);
    const QByteArray before = fileBytes();
    TPersonsCardService fresh;
    auto& steps = fresh.destroySteps();
    std::vector<bool> unsaved;
    for (size_t i = 0; i < steps.size(); ++i) {
        // The fourth step is left real because it erases the record; replaced like the others,
        // there would be nothing to save and nothing for the last step to see.
        if (i == 3) continue; // the record's own step runs as it is
        // Each replacement notes whether the file still has its old bytes, which tells when the
        // saving happens without looking into the service.
        steps[i].run = [&, i](int64_t) {
            unsaved.push_back(fileBytes() == before);
            if (i == 4) {
                EXPECT_EQ(db().getItemClass(anna), rcErased) << "erased in memory before the photo step";
            }
            return true;
        };
    }
    ASSERT_TRUE(fresh.destroyPerson(anna).ok());
    // Four entries, from steps 1, 2, 3 and 5. A save made by the record's own step would turn the
    // last one false.
    EXPECT_EQ(unsaved, (std::vector<bool>{true, true, true, true})) << "nothing saved between the steps";
    EXPECT_NE(fileBytes(), before);
    // Reading the file with a separate database shows that the erased state was saved and does not
    // just live in memory.
    auto reread = std::make_unique<TMiniDB>();
    ASSERT_TRUE(reread->openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
    EXPECT_EQ(reread->getItemClass(anna), rcErased) << "the one save holds the erased record";
}

// The chain holds the person reserved over all its steps: held by another workstation, not one
// step runs (the journal keeps the name), and the refusal names the other workstation.
TEST_F(PersonsCardTest, ADeletedPersonHeldByAnotherProcessStopsTheChainBeforeItsFirstStep) {
    ASSERT_TRUE(db().deleteItem(anna));
    db().releaseCurrentItem();
    ASSERT_EQ(db().saveDB(), rOk);
    SecondProcess other(QStringLiteral("card_write_helper"),
                        QStringList{dir.path(), QStringLiteral("Data"), QStringLiteral("OTHER@PC"),
                                    QStringLiteral("hold"), QString::number(anna)});
    ASSERT_EQ(other.line(), "held");
    TPersonsCardService fresh;
    std::vector<int> ran;
    // The original steps are kept so that the replacements can note their number and still do the
    // real work. The vector is captured by reference and read by index only when a step runs,
    // after the loop has filled it.
    std::vector<std::function<bool(int64_t)>> real;
    for (size_t i = 0; i < fresh.destroySteps().size(); ++i) {
        real.push_back(fresh.destroySteps()[i].run);
        fresh.destroySteps()[i].run = [&ran, &real, i](int64_t p) {
            ran.push_back(static_cast<int>(i) + 1);
            return real[i](p);
        };
    }
    const auto result = fresh.destroyPerson(anna);
    // A failed reservation is reported as a failure of step 1, with that step's name, although the
    // step itself was not started.
    EXPECT_EQ(result.failedStep, 1);
    EXPECT_EQ(result.failedName, FramePersonsUnit::GetText(30));
    EXPECT_TRUE(ran.empty()) << "no step ran";
    // The other workstation signed on as OTHER@PC, so the message must carry that name and let the
    // user know whom to ask.
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("OTHER"))) << lastMessage().toStdString();
    EXPECT_EQ(db().getItemClass(anna), rcPerson) << "the record stays";
    EXPECT_EQ(other.finish(), 0);
    // This time the wrapped steps run for real, and the refused attempt must have left nothing
    // that blocks them.
    EXPECT_TRUE(fresh.destroyPerson(anna).ok()) << "free again: the chain can be run again";
}

// Runs the whole chain unaltered: the record is erased, the name leaves the journal and the photo
// leaves its store.
TEST_F(PersonsCardTest, DestroyingADeletedPersonErasesItAndItsName) {
    TPersonsCardService fresh;
    // Anna is still active here, and the chain must turn her down before it does anything.
    EXPECT_FALSE(fresh.destroyPerson(anna).ok()) << "only a deleted person";
    // Puts a line with her name into the journal, so there is something for the chain to remove.
    logHistoryNew(rcPerson, anna, "Anna", {});
    ASSERT_TRUE(db().deleteItem(anna));
    db().releaseCurrentItem();
    ASSERT_EQ(db().saveDB(), rOk);
    {
        // The block closes the store again before the chain needs the same file.
        TPersonPhotoStore store;
        ASSERT_TRUE(store.open(dir.path(), true));
        QImage p(20, 20, QImage::Format_RGB888);
        p.fill(Qt::green);
        ASSERT_TRUE(store.storePicture(anna, p));
    }
    const auto result = fresh.destroyPerson(anna);
    ASSERT_TRUE(result.ok()) << result.failedName.toStdString();
    EXPECT_EQ(db().getItemClass(anna), rcErased);
    const QStringList news = journalLines("a=New");
    // The journal line itself has to survive; just the name is taken out of it. Dropping the whole
    // line would lose the history of what happened.
    ASSERT_EQ(news.size(), 1);
    EXPECT_FALSE(news[0].contains(QStringLiteral("Anna")));
    TPersonPhotoStore store;
    ASSERT_TRUE(store.open(dir.path(), false));
    EXPECT_FALSE(store.load(anna));
}

// The receipts of a destroyed person go with it: those in the data folder's documents folder
// (no folder configured), a link there but not the file it names; a file outside stays.
TEST_F(PersonsCardTest, DestroyingAPersonDeletesItsReceiptsOnlyInsideTheDocumentsFolder) {
    ScopedPgmSet pgm;
    // The program settings are global. They point at the test's folder here, so the documents
    // folder is looked for under it.
    PgmSet().DataPath = dir.path();
    clock.setNow(QDateTime(QDate(2025, 5, 2), QTime(9, 30)));
    ASSERT_TRUE(shellGlobals().documentsFolder.isEmpty());
    // This ID ties the issue entry to the PDF entries logged below. Through it the chain gets from
    // the person to her receipts.
    const QByteArray lig = "{11111111-2222-3333-4444-555555555555}";
    THistoryEntry e(historyTransferKind(tmIssue));
    e.set("d", "2025-05-02");
    e.set("o", historyObjectRef(rcKey, 3, "Main key"));
    // The person stands in the entry as the destination of an issued key, which makes the receipts
    // hers.
    e.set("dest", historyObjectRef(rcPerson, anna, "Anna"));
    e.set("lig", lig);
    writeHistoryLine("2025", e.commaText(), true);
    // Creates an empty file along with its folders and returns the path. It uses EXPECT because a
    // failing ASSERT returns without a value, which a function that returns a path cannot do.
    const auto make = [this](const QString& rest) {
        const QString path = dir.filePath(rest);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    };
    const QString inside = make(QStringLiteral("Documents/2025/r1.pdf"));
    const QString named = make(QStringLiteral("Documents/2025/kept.pdf"));
    const QString link = dir.filePath(QStringLiteral("Documents/2025/alias.pdf"));
    // The link lies inside the documents folder and so does the file it names; deleting through
    // the link instead of the link itself would take the wrong one.
    ASSERT_TRUE(QFile::link(named, link));
    const QString outside = make(QStringLiteral("elsewhere.pdf"));
    const QMap<QString, QString> paths = {{QStringLiteral("{A1111111-2222-3333-4444-555555555555}"), inside},
                                          {QStringLiteral("{A2222222-2222-3333-4444-555555555555}"), link},
                                          {QStringLiteral("{A3333333-2222-3333-4444-555555555555}"), outside}};
    // Three PDFs are logged under the one transfer: a file inside the folder, the link inside it
    // and a file outside it.
    for (auto it = paths.begin(); it != paths.end(); ++it) logHistoryPdf(lig, it.key().toLatin1(), "2025-05-02", "1", tmIssue);
    // The finder turns a PDF's ID into its path, and an unknown ID gives an empty path. It refers
    // to the local map, so it must be taken out again before the test ends.
    setHandoverPdfFinder([&](const QString& pdf, const QByteArray&) { return paths.value(pdf); });
    ASSERT_TRUE(db().deleteItem(anna));
    db().releaseCurrentItem();
    ASSERT_EQ(db().saveDB(), rOk);

    TPersonsCardService fresh;
    const auto result = fresh.destroyPerson(anna);
    // Removed before the check that follows, because a failed ASSERT leaves the test at once and
    // the finder would keep pointing at a map that is gone.
    setHandoverPdfFinder({});
    ASSERT_TRUE(result.ok()) << result.failedName.toStdString();
    EXPECT_FALSE(QFileInfo::exists(inside));
    // Asks about the link itself. A plain existence check follows the link and would answer for
    // the file it names.
    EXPECT_FALSE(QFileInfo(link).isSymLink()) << "the link is removed";
    EXPECT_TRUE(QFileInfo::exists(named)) << "not what it names";
    EXPECT_TRUE(QFileInfo::exists(outside)) << "outside the documents folder nothing is deleted";
}

// ---------------------------------------------------------------------------------------------
// The card

class FramePersonsTest : public PersonsCardTest {
protected:
    // The card is built after the database and its items exist. It has to be shown, because the
    // tests ask whether parts of it are visible, and a child of a hidden window never is.
    void SetUp() override {
        PersonsCardTest::SetUp();
        card = std::make_unique<TFramePersons>();
        card->resize(1200, 800);
        card->show();
        card->initFrame();
        card->refreshList();
    }
    // The card goes before the base fixture takes down the database the card works on.
    void TearDown() override {
        card.reset();
        PersonsCardTest::TearDown();
    }
    // Sends a letter command through the base class, as code that knows nothing but a page frame
    // would.
    bool letter(char c) { return static_cast<TPageFrame&>(*card).letterCommand(QLatin1Char(c)); }
    std::unique_ptr<TFramePersons> card;
};

// Goes through the card as a user would: new person, number helper, save, photo. A photo is filed
// under the person's ID, so it is refused until the first save has given one.
TEST_F(FramePersonsTest, NewPersonWithNumberHelperAndPhoto) {
    ASSERT_TRUE(letter('N'));
    EXPECT_FALSE(card->addPhotoFrom(QStringLiteral("x.png"))) << "a new person has no photo yet";
    EXPECT_EQ(lastMessage(), FramePersonsUnit::GetText(20));
    QTest::keyClicks(card->MaNameEd, QStringLiteral("Dora"));
    // Anna alone has a number, 7, so the lowest free one is 1 and the highest plus one is 8. The
    // second call must replace the 1 in the field, not add to it.
    card->insertNumber(true);
    EXPECT_EQ(card->MaNrEd->text(), QStringLiteral("1"));
    card->insertNumber(false);
    EXPECT_EQ(card->MaNrEd->text(), QStringLiteral("8"));
    card->ExternCheck->setChecked(true);
    ASSERT_TRUE(letter('S'));
    // After the save the card stays on the new person, whose ID is no longer 0.
    const int64_t dora = card->currentItem();
    ASSERT_NE(dora, 0);
    EXPECT_EQ(db().getItemField(dora, "Nr"), "8");
    EXPECT_TRUE(card->ExternCheck->isChecked());

    QImage picture(900, 900, QImage::Format_RGB888);
    picture.fill(Qt::darkCyan);
    const QString file = dir.filePath(QStringLiteral("dora.png"));
    ASSERT_TRUE(picture.save(file));
    ASSERT_TRUE(card->addPhotoFrom(file));
    // The photo takes the place of the list: while one is visible the other is not, and hiding the
    // photo brings the list back.
    EXPECT_TRUE(card->PhotoPanel->isVisible());
    EXPECT_FALSE(card->ListingFrame->isVisible());
    card->hidePhoto();
    EXPECT_TRUE(card->ListingFrame->isVisible());
}

TEST_F(FramePersonsTest, TheNameViewIsTheLoggedInUsersAndStoredForHim) {
    const int64_t user = item(rcUser, {{"n", "Admin"}});
    item(rcPerson, {{"n", "Bea"}, {"Abt", "IT"}, {"Firm", "ACME"}});
    ASSERT_EQ(db().saveDB(), rOk);
    // The view belongs to the acting user, and the card picks it up when the list is refreshed, so
    // the two calls go together in this order.
    db().setActingUserID(user);
    card->refreshList();
    // The actions are counted from 0 and the views from 1: index 2 is view 3 and index 3 is view
    // 4.
    EXPECT_TRUE(card->NameViews[2]->isChecked()) << "3 without a stored view";
    card->NameViews[3]->trigger();
    EXPECT_EQ(db().getIniValue(user, "PersonName"), "4");
    const int64_t bea = db().findItemByName(QStringLiteral("Bea"), rcPerson, 0);
    // Choosing a view must also renew the texts already cached, or the list would go on showing
    // the old form.
    EXPECT_EQ(db().getCachedText(bea, true), "Bea\tACME") << "the list's tabular text";
    card->NameViews[1]->trigger();
    // View 2 has no tabular form, so the brackets stay even though the tabular text is asked for.
    // Bea has no number, so nothing stands before her name.
    EXPECT_EQ(db().getCachedText(bea, true), "Bea (IT)");
    // Another user logs in: his view (none stored: 3).
    db().setActingUserID(0);
    card->refreshList();
    EXPECT_TRUE(card->NameViews[2]->isChecked());
}

// The list goes to the print dialog with the person columns: the shown person and the listed
// ones offered, the spreadsheet preselected for the export.
TEST_F(FramePersonsTest, TheListGoesToThePrintDialogWithThePersonColumns) {
    // Stands in for the print dialog: it keeps the request and reports success. The requests go to
    // a vector owned by the test, because the hooks object itself is handed over when it is
    // installed.
    struct Recording : TOutputHooks {
        std::vector<TRecordListPrint>* asked;
        explicit Recording(std::vector<TRecordListPrint>* a) : asked(a) {}
        bool printRecordList(const TRecordListPrint& request, QWidget*) override {
            asked->push_back(request);
            return true;
        }
    };
    std::vector<TRecordListPrint> asked;
    installOutputHooks(std::make_unique<Recording>(&asked));
    TPersonFields f = fields("Bert");
    f.building = house;
    ASSERT_TRUE(service.save(0, f).ok());
    // Bert was saved through the service, behind the card's back, so the list has to be read again
    // to include him.
    card->refreshList();
    EXPECT_TRUE(card->PrintBtn->isVisible());
    ASSERT_TRUE(card->gotoItem(anna));
    ASSERT_TRUE(card->printListOf(false));
    ASSERT_TRUE(card->printListOf(true));
    ASSERT_EQ(asked.size(), 2u);
    for (const TRecordListPrint& r : asked) {
        EXPECT_EQ(r.cls, rcPerson);
        EXPECT_EQ(r.shown, anna);
        // Anna and Bert. The building is in the database as well but is no person, so it must not
        // be offered.
        EXPECT_EQ(r.listed.size(), 2u) << "both persons of the list";
        EXPECT_EQ(r.failureText, QStringLiteral("Err #58b"));
    }
    EXPECT_FALSE(asked[0].preselectSpreadsheet);
    EXPECT_TRUE(asked[1].preselectSpreadsheet) << "the export preselects the spreadsheet";
    // Taken out before the vector that the hooks write to goes out of scope.
    installOutputHooks(nullptr);
}

// A file that could run as a program needs a Yes before it is opened. Whether it is one depends on
// its name or on its executable bit.
TEST_F(FramePersonsTest, ProgramFilesAreAskedForBeforeOpening) {
    const QString doc = dir.filePath(QStringLiteral("note.txt"));
    const QString prog = dir.filePath(QStringLiteral("run.sh"));
    for (const QString& f : {doc, prog}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    EXPECT_FALSE(TFramePersons::isProgramFile(doc));
    EXPECT_TRUE(TFramePersons::isProgramFile(prog));
    // The same text file counts as a program once its owner may execute it, although its name has
    // not changed.
    QFile(doc).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(TFramePersons::isProgramFile(doc)) << "the executable bit counts";

    QStringList opened;
    // Catches what would be opened, so that no program is started by the test. The former opener
    // is kept and put back at the end.
    const TUrlOpener previous = setUrlOpener([&](const QString& path, bool) {
        opened << path;
        return true;
    });
    QString linked = prog;
    // The variable is read at each call, so changing it later changes the person's linked file
    // without setting the function again.
    card->linkedFilesOf = [&](int64_t) { return QStringList{linked}; };
    ASSERT_TRUE(card->gotoItem(anna));
    no();
    EXPECT_FALSE(card->callLinkedFile());
    EXPECT_TRUE(opened.isEmpty()) << "answered No: nothing started";
    yes();
    EXPECT_TRUE(card->callLinkedFile());
    EXPECT_EQ(opened, QStringList{QFileInfo(prog).absoluteFilePath()});
    // The person now has a file that does not exist; the card must be told to read the linked file
    // again before it is called.
    linked = dir.filePath(QStringLiteral("missing.pdf"));
    card->showLinkedFile();
    EXPECT_FALSE(card->callLinkedFile());
    EXPECT_FALSE(opened.contains(QFileInfo(linked).absoluteFilePath())) << "a missing file is never handed on";
    setUrlOpener(previous);
}


// The person's file field: its menu follows the field and the person, the folder of a missing
// file is said and opened, adding asks the persons right, and after the main menu's linked-file
// commands the card names the first linked file again.
class RecordingLinkedFiles : public TOutputHooks {
public:
    // Notes the person and reports success without linking anything, so what the field shows
    // afterwards comes from the list the test sets.
    bool addLinkedFile(int64_t id) override {
        added.push_back(id);
        return true;
    }
    void showLinkedFilesFrame(QWidget*, int64_t id) override { shownFor.push_back(id); }
    std::vector<int64_t> added, shownFor;
};

TEST_F(FramePersonsTest, ThePersonsFileFieldAndItsMenu) {
    auto hooks = std::make_unique<RecordingLinkedFiles>();
    // Ownership moves to the installed hooks, and this plain pointer stays valid until they are
    // taken out at the end of the test.
    RecordingLinkedFiles* files = hooks.get();
    installOutputHooks(std::move(hooks));
    QStringList opened;
    const TUrlOpener previous = setUrlOpener([&](const QString& path, bool) {
        opened << path;
        return true;
    });
    const QString doc = dir.filePath(QStringLiteral("Vertrag.pdf"));
    {
        QFile file(doc);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF");
    }
    QStringList linked;
    card->linkedFilesOf = [&](int64_t) { return linked; };

    card->clearCard();
    // The entries are enabled or disabled when the menu opens, so each check below opens it again
    // first.
    card->filePopupPopup();
    for (QAction* a : {card->CallLinkedFile1, card->ShowLinkedFileFolder1, card->ShowLinkedFiles2,
                       card->LinkFileToPerson1})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString() << ": no person";

    ASSERT_TRUE(card->gotoItem(anna));
    EXPECT_TRUE(card->FileEd->text().isEmpty());
    card->filePopupPopup();
    EXPECT_FALSE(card->CallLinkedFile1->isEnabled()) << "no file";
    EXPECT_FALSE(card->ShowLinkedFileFolder1->isEnabled());
    // These two need just a person, while opening the file or its folder also needs a linked file.
    EXPECT_TRUE(card->ShowLinkedFiles2->isEnabled());
    EXPECT_TRUE(card->LinkFileToPerson1->isEnabled());

    // A file linked meanwhile (the main menu's command) is named once the card is told.
    linked = QStringList{doc};
    EXPECT_TRUE(static_cast<TPageFrame&>(*card).cardCommand(TPageFrame::TCardCommand::ShowLinkedFile));
    EXPECT_EQ(card->FileEd->text(), QStringLiteral("Vertrag.pdf"));
    // The field shows the bare file name, and the tooltip carries the whole path.
    EXPECT_EQ(card->FileEd->toolTip(), doc);
    card->filePopupPopup();
    EXPECT_TRUE(card->CallLinkedFile1->isEnabled());
    EXPECT_TRUE(card->ShowLinkedFileFolder1->isEnabled());
    EXPECT_TRUE(card->showLinkedFileFolder());
    EXPECT_EQ(opened, QStringList{QFileInfo(doc).absolutePath()});

    // A file gone since: said, and its folder opened instead.
    opened.clear();
    const QString gone = dir.filePath(QStringLiteral("weg.pdf"));
    linked = QStringList{gone};
    card->showLinkedFile();
    // Drops earlier messages so that the count below belongs to this one call.
    shown.requests.clear();
    EXPECT_FALSE(card->showLinkedFileFolder());
    ASSERT_EQ(shown.requests.size(), 1u);
    EXPECT_TRUE(lastMessage().contains(gone)) << lastMessage().toStdString();
    EXPECT_EQ(opened, QStringList{QFileInfo(gone).absolutePath()});
    opened.clear();
    // For a missing file the call fails too, but it helps the user in the same way, by opening the
    // folder where the file should be.
    EXPECT_FALSE(card->callLinkedFile());
    EXPECT_EQ(opened, QStringList{QFileInfo(gone).absolutePath()}) << "the file itself is never handed on";

    // The window and the adding, each for the shown person, the field following.
    linked = QStringList{doc};
    EXPECT_TRUE(card->showPersonLinkedFiles());
    EXPECT_EQ(files->shownFor, std::vector<int64_t>{anna});
    EXPECT_EQ(card->FileEd->text(), QStringLiteral("Vertrag.pdf"));
    // The list is emptied before the adding, so an empty field afterwards proves that the card
    // read the files again instead of assuming the new one was there.
    linked.clear();
    EXPECT_TRUE(card->linkFileToPerson());
    EXPECT_EQ(files->added, std::vector<int64_t>{anna});
    EXPECT_TRUE(card->FileEd->text().isEmpty()) << "the field follows what the person has now";

    // Without the right to change persons nothing is added.
    const int64_t clerk = item(rcUser, {{"n", "Clerk"}});
    ASSERT_EQ(db().saveDB(), rOk);
    db().setActingUserID(clerk);
    // All rights are granted and just this one is taken away, so the refusal can have no other
    // cause.
    userAuth().setAll(UaYesAll);
    userAuth().Rights[UserCanEditPersons] = UaNo;
    shown.requests.clear();
    EXPECT_FALSE(card->linkFileToPerson());
    // The one entry is the earlier addition for Anna; the refused call did not reach the hooks.
    EXPECT_EQ(files->added.size(), 1u);
    EXPECT_EQ(shown.requests.size(), 1u) << "the refusal is said";
    db().setActingUserID(0);

    setUrlOpener(previous);
    installOutputHooks(nullptr);
}

// Filters by company and by the extern flag, alone and together. With Anna there are four persons,
// and she has neither a company nor the flag.
TEST_F(FramePersonsTest, TheListFiltersByCompanyAndExtern) {
    item(rcPerson, {{"n", "Bea"}, {"Firm", "ACME"}, {"ext", "1"}});
    item(rcPerson, {{"n", "Carl"}, {"Firm", "ACME"}});
    item(rcPerson, {{"n", "Dora"}, {"Firm", "Beta"}, {"ext", "1"}});
    ASSERT_EQ(db().saveDB(), rOk);
    card->refreshList();
    QComboBox* company = card->ListingFrame->CompanyCombo;
    QComboBox* ext = card->ListingFrame->ExternCombo;
    ASSERT_FALSE(company->isHidden());
    ASSERT_FALSE(ext->isHidden());
    // ACME is listed once although two persons have it, and Anna's missing company adds no entry:
    // all, ACME and Beta make 3.
    ASSERT_EQ(company->count(), 3) << "every company and the entry for all";
    ASSERT_EQ(ext->count(), 3);
    // Cuts each row at the first tab and then at the first space, which leaves the one-word names
    // used here whatever view the list is in. Sorting makes the comparison independent of the
    // order of the list.
    const auto listed = [this] {
        QStringList names;
        for (int i = 0; i < card->ListingFrame->ListBox->count(); ++i)
            names << card->ListingFrame->ListBox->item(i)->text().section(QLatin1Char('\t'), 0, 0).section(QLatin1Char(' '), 0, 0);
        names.sort();
        return names.join(QLatin1Char(','));
    };
    // The extern filter is an index: 0 shows everyone, 1 those with the flag, 2 those without it.
    // Both filters must hold together, so Beta with 2 is empty, as Dora is its one person and has
    // the flag.
    struct Case {
        const char* company;
        int ext;
        const char* names;
    } cases[] = {{nullptr, 0, "Anna,Bea,Carl,Dora"}, {"ACME", 0, "Bea,Carl"}, {"ACME", 1, "Bea"},
                 {nullptr, 1, "Bea,Dora"}, {nullptr, 2, "Anna,Carl"}, {"Beta", 2, ""}};
    for (const Case& c : cases) {
        // Without a company the first entry, the one for all, is chosen. The others are looked up
        // by their text, so the test does not depend on their order.
        company->setCurrentIndex(c.company ? company->findText(QString::fromLatin1(c.company)) : 0);
        ext->setCurrentIndex(c.ext);
        card->refreshList();
        EXPECT_EQ(listed(), QString::fromLatin1(c.names)) << (c.company ? c.company : "all") << ' ' << c.ext;
    }
}

} // namespace
} // namespace clavora::test
