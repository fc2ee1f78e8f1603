// KWD lines the import cannot take: a door or key line whose closing is empty or not in the
// file (fields moved because one was left out, say), a key line without a name, a line of text
// that is no record. Each such line is skipped and named with its line, field and why, once, in
// the closing notice, which says how many lines were skipped. A record whose quoted field is
// never closed is refused whole, naming its line and field, with the data folder untouched.
#include "import/ImportKwdUnit.h"

#include "PlanImportFixture.h"
#include "import/BookingUnit.h"
#include "import/ImportBookingUnit.h"
#include "foundation/LngUnit.h"
#include "support/FolderDigest.h"
#include "support/LngTestSupport.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace clavora::test {
namespace {

const QByteArray kHead = "O;KWD;2015\r\nL;;;Anlage Nord\r\nB;;Hauptbau;HB\r\nC;C0;;Z0;;ES;;;;;1\r\n"
                         "C;C1;;Z1;;ES;;;;;1\r\n";
const QByteArray kWholeDoor = "D;T\xC3\xBCr 1;;EG;;P1;L=30/35;;;;;;1;;;;;C1;HB\r\n";

// A file of skipped or moved lines: after the head (lines 1 to 5) and a whole door line (line 6)
// its lines, the note the closing box ends with and how many records of two classes it makes.
struct NotedLines {
    const char* name;
    uint8_t lang;
    QByteArray lines;
    QStringList note;
    int first;  // records of the first class counted
    int second; // of the second
};

class ImportKwdSkip : public PlanImportFixture {
protected:
    void TearDown() override {
        ResetGlobalLngEnv();
        ReadUserLanguage();
        PlanImportFixture::TearDown();
    }
    // The interface in the language, through the program's language file.
    static void speak(uint8_t lang) {
        ResetGlobalLngEnv();
        ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
        SetUserLanguage(lang, 2);
        GlobalLngEnv()->setLanguage(lang, kLangEnglish);
    }
    // Imports the bytes as a file outside the data folder; the boxes it showed.
    QStringList importBytes(const QByteArray& bytes, bool* imported = nullptr) {
        const QString file = outside.filePath(QStringLiteral("plan.kwd"));
        EXPECT_TRUE(test::writeAll(file, bytes));
        const qsizetype before = messages().size();
        const bool ok = importKwdFile(file, [](TBookingForm&) { return 2; });
        if (imported) *imported = ok;
        return messages().mid(before);
    }
    // The case's lines imported in its language after the head, its key system named system, and
    // the whole door line: the import goes through with the closing box alone, which says that
    // the file was processed and ends with the case's note.
    void importExpectingNote(const NotedLines& c, const QByteArray& system) {
        ASSERT_NO_FATAL_FAILURE(speak(c.lang));
        bool imported = false;
        const QStringList boxes =
            importBytes(QByteArray(kHead).replace("Anlage Nord", system) + kWholeDoor + c.lines, &imported);
        EXPECT_TRUE(imported);
        ASSERT_EQ(boxes.size(), 1) << "the closing box only: " << boxes.join(u'|').toStdString();
        const QString processed = c.lang == kLangGerman ? QStringLiteral("Die Datei wurde verarbeitet.")
                                                        : QStringLiteral("The file was processed.");
        EXPECT_TRUE(boxes[0].startsWith(processed)) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].endsWith(QStringLiteral("\r\r") + c.note.join(u'\r'))) << boxes[0].toStdString();
    }
    QTemporaryDir outside;
};

TEST_F(ImportKwdSkip, EachSkippedLineIsNamedOnceInTheClosingBox) {
    // The records counted: doors, then keys.
    const NotedLines cases[] = {
        {"a door whose closing is not in the file", kLangGerman, "D;T\xC3\xBCr 9;;EG;;P9;;;;;;;1;;;;;C9;HB\r\n",
         {QStringLiteral("Eine Zeile der KWD-Datei wurde \u00FCbersprungen:"),
          QStringLiteral("Zeile 7, Feld 217 (Feld 17 nach der Satzart \"D\"): die Schlie\u00DFung \"C9\" von "
                         "\"T\u00FCr 9\" steht nicht in der Datei.")},
         1, 0},
        {"a door line whose fields moved: one left out", kLangGerman,
         "D;T\xC3\xBCr 0;EG;;P0;L=30/35;;;;;;1;;;;;C0;HB\r\n",
         {QStringLiteral("Eine Zeile der KWD-Datei wurde \u00FCbersprungen:"),
          QStringLiteral("Zeile 7, Feld 217 (Feld 17 nach der Satzart \"D\"): die Schlie\u00DFung \"HB\" von "
                         "\"T\u00FCr 0\" steht nicht in der Datei.")},
         1, 0},
        {"the same in English", kLangEnglish, "D;T\xC3\xBCr 0;EG;;P0;L=30/35;;;;;;1;;;;;C0;HB\r\n",
         {QStringLiteral("One line of the KWD file was skipped:"),
          QStringLiteral("Line 7, field 217 (field 17 after the record kind \"D\"): the closing \"HB\" of "
                         "\"T\u00FCr 0\" is not in the file.")},
         1, 0},
        {"a key line without its closing field", kLangGerman,
         "K;Schl\xC3\xBCssel A;;;101;;;;;;;;2;;;;;C1\r\nK;Schl\xC3\xBCssel B;;;102;;;;;;;;2\r\n",
         {QStringLiteral("Eine Zeile der KWD-Datei wurde \u00FCbersprungen:"),
          QStringLiteral("Zeile 8, Feld 317 (Feld 17 nach der Satzart \"K\") ist leer: \"Schl\u00FCssel B\" "
                         "nennt keine Schlie\u00DFung.")},
         1, 1},
        {"two lines of a key whose closing is not in the file, a line between them", kLangEnglish,
         "K;Fremd;;;401;;;;;;;;1;;;;;X9\r\nK;Schl\xC3\xBCssel A;;;101;;;;;;;;2;;;;;C1\r\n"
         "K;Fremd;;;402;;;;;;;;1;;;;;X9\r\n",
         {QStringLiteral("2 lines of the KWD file were skipped:"),
          QStringLiteral("Line 7, field 317 (field 17 after the record kind \"K\"): the closing \"X9\" of "
                         "\"Fremd\" is not in the file."),
          QStringLiteral("Line 9, field 317 (field 17 after the record kind \"K\"): the closing \"X9\" of "
                         "\"Fremd\" is not in the file.")},
         1, 1},
        {"a key line without a name, a note line, a door without closing", kLangGerman,
         "K;;;;103;;;;;;;;2;;;;;C1\r\nDies ist eine Notiz zum Plan\r\nD;T\xC3\xBCr 2;;EG;;P2\r\n",
         {QStringLiteral("3 Zeilen der KWD-Datei wurden \u00FCbersprungen:"),
          QStringLiteral("Zeile 7, Feld 301 (Feld 1 nach der Satzart \"K\") ist leer, Feld 307 ebenso: der "
                         "Schl\u00FCssel hat keinen Namen."),
          QStringLiteral("Zeile 8: nach dem ersten Zeichen fehlt das Trennzeichen, die Zeile ist kein "
                         "Datensatz."),
          QStringLiteral("Zeile 9, Feld 217 (Feld 17 nach der Satzart \"D\") ist leer: \"T\u00FCr 2\" nennt "
                         "keine Schlie\u00DFung.")},
         1, 0},
        {"a door line without names and count", kLangGerman, "D;;;EG;;P5;;;;;;;0;;;;;C1;HB\r\nD;;;EG;;P6\r\n",
         {QStringLiteral("2 Zeilen der KWD-Datei wurden \u00FCbersprungen:"),
          QStringLiteral("Zeile 7: die Felder 201 und 202 (Feld 1 und 2 nach der Satzart \"D\") sind leer, und Feld "
                         "212 (Feld 12) gibt keine Anzahl: die Zeile nennt keinen Zylinder."),
          QStringLiteral("Zeile 8: die Felder 201 und 202 (Feld 1 und 2 nach der Satzart \"D\") sind leer, und Feld "
                         "212 (Feld 12) gibt keine Anzahl: die Zeile nennt keinen Zylinder.")},
         1, 0},
        {"the same in English, its count not a number", kLangEnglish, "D;;;EG;;P5;;;;;;;x;;;;;C1;HB\r\n",
         {QStringLiteral("One line of the KWD file was skipped:"),
          QStringLiteral("Line 7: fields 201 and 202 (fields 1 and 2 after the record kind \"D\") are empty, and "
                         "field 212 (field 12) gives no number: the line names no cylinder.")},
         1, 0},
    };
    for (const NotedLines& c : cases) {
        SCOPED_TRACE(c.name);
        const int doorsBefore = count(rcDoor);
        const int keysBefore = count(rcKey);
        // Each case a key system of its own, so that its records are made anew.
        ASSERT_NO_FATAL_FAILURE(importExpectingNote(c, QByteArray("Anlage ") + c.name));
        EXPECT_EQ(count(rcDoor) - doorsBefore, c.first);
        EXPECT_EQ(count(rcKey) - keysBefore, c.second);
    }
}

// A file whose every line is taken says nothing of skipped lines; many skipped lines are
// counted whole and listed up to a limit.
TEST_F(ImportKwdSkip, TheClosingBoxCountsEverySkippedLineAndListsTheFirst) {
    QStringList boxes = importBytes(kHead + kWholeDoor);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].endsWith(QStringLiteral("Import angleichen zu k\u00F6nnen."))) << boxes[0].toStdString();

    QByteArray many = kHead;
    many.replace("Anlage Nord", "Anlage Viele");
    for (int i = 0; i < 25; ++i) many += "K;Fremd " + QByteArray::number(i) + ";;;1;;;;;;;;1;;;;;X9\r\n";
    boxes = importBytes(many);
    ASSERT_EQ(boxes.size(), 1);
    const QStringList lines = boxes[0].split(u'\r');
    const qsizetype at = lines.indexOf(QStringLiteral("25 Zeilen der KWD-Datei wurden \u00FCbersprungen:"));
    ASSERT_GE(at, 0) << boxes[0].toStdString();
    EXPECT_EQ(lines.size() - at, 1 + TKwdImport::kKwdSkippedListed + 1);
    EXPECT_TRUE(lines[at + 1].startsWith(QStringLiteral("Zeile 6, Feld 317")));
    EXPECT_EQ(lines.last(), QStringLiteral("\u2026 und 5 weitere"));
}

// A record whose quoted field never closes (its quote took the rest of the line) is refused
// as a file cut off inside a line is: one box names the line and the field, nothing is written.
TEST_F(ImportKwdSkip, AQuoteThatIsNeverClosedRefusesTheFileNamingItsLine) {
    const struct {
        const char* name;
        uint8_t lang;
        QByteArray lines;
        QString message;
    } cases[] = {
        {"a key's name", kLangGerman,
         "K;\"Schl\xC3\xBCssel A;;;101;;;;;;;;2;;;;;C1\r\nK;Schl\xC3\xBCssel B;;;102;;;;;;;;2;;;;;C1\r\n",
         QStringLiteral("Zeile 6, Feld 301 (Feld 1 nach der Satzart \"K\"): das Anf\u00FChrungszeichen, mit dem "
                        "das Feld beginnt, wird nicht geschlossen: die Zeile ist unvollst\u00E4ndig.\rEs wurde "
                        "nichts importiert.")},
        {"a door's features, in English", kLangEnglish, "D;T\xC3\xBCr 2;;EG;;P2;\"L=30/35, OF=MS;;;;;;1;;;;;C1;HB\r\n",
         QStringLiteral("Line 6, field 206 (field 6 after the record kind \"D\"): the quotation mark that opens "
                        "the field is not closed: the line is incomplete.\rNothing was imported.")},
        {"a doubled quote at the field's end: a quote inside it, no close", kLangGerman,
         "K;\"Schl\xC3\xBCssel A\"\";;;101;;;;;;;;2;;;;;C1\r\n",
         QStringLiteral("Zeile 6, Feld 301 (Feld 1 nach der Satzart \"K\"): das Anf\u00FChrungszeichen, mit dem "
                        "das Feld beginnt, wird nicht geschlossen: die Zeile ist unvollst\u00E4ndig.\rEs wurde "
                        "nichts importiert.")},
        {"the same at the line's end", kLangGerman, "K;Schl\xC3\xBCssel A;;;101;;;;;;;;2;;;;;C1;\"x\"\"\r\n",
         QStringLiteral("Zeile 6, Feld 318 (Feld 18 nach der Satzart \"K\"): das Anf\u00FChrungszeichen, mit dem "
                        "das Feld beginnt, wird nicht geschlossen: die Zeile ist unvollst\u00E4ndig.\rEs wurde "
                        "nichts importiert.")},
        {"a quote closed inside the field, not before its delimiter", kLangGerman,
         "K;Schl\xC3\xBCssel A;;;\"101\"a;;;;;;;;2;;;;;C1\r\n",
         QStringLiteral("Zeile 6, Feld 304 (Feld 4 nach der Satzart \"K\"): das Anf\u00FChrungszeichen, mit dem "
                        "das Feld beginnt, wird nicht geschlossen: die Zeile ist unvollst\u00E4ndig.\rEs wurde "
                        "nichts importiert.")},
    };
    // The access lock's queue and the reservation list count a pass's turn: no data.
    const QRegularExpression turnFiles(QStringLiteral("\\.wp[fiq]$"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(speak(c.lang));
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        const FolderDigest before = folderDigest(dir.path(), turnFiles);
        bool imported = true;
        EXPECT_EQ(importBytes(kHead + c.lines, &imported), QStringList{c.message}) << "one box";
        EXPECT_FALSE(imported);
        EXPECT_EQ(folderDigest(dir.path(), turnFiles), before)
            << folderDigestDifference(before, folderDigest(dir.path(), turnFiles)).toStdString();
    }
    for (const int cls : {rcKeySystem, rcBuilding, rcCylinder, rcKey}) EXPECT_EQ(count(cls), 0) << cls;

    // Quotes closed before their delimiter or at the line's end, doubled quotes inside, and a
    // quote in a line of text that is no record are no such line.
    bool imported = false;
    const QStringList boxes =
        importBytes(kHead + "K;\"Schl\xC3\xBCssel; A\";;;'1''01';;;;;;;;2;;;;;\"C1\"\r\n"
                            "Dies ist \"eine Notiz\r\nK;Schl\xC3\xBCssel B;;;102;;;;;;;;2;;;;;C1;'x'\r\n",
                    &imported);
    EXPECT_TRUE(imported) << boxes.join(u'|').toStdString();
    EXPECT_EQ(f(one(rcKey, QStringLiteral("Schl\u00FCssel; A")), "k304"), QStringLiteral("1'01;"));
}

// An apostrophe is a quote only where it closes: one at the start of a name that never closes
// is part of the name ("'t Hof"), on a door line as on a key line, the file's last line
// included. A quoted field holding doubled quotes keeps one of each.
TEST_F(ImportKwdSkip, AnApostropheThatNeverClosesIsPartOfTheName) {
    bool imported = false;
    const QStringList boxes = importBytes(
        QByteArray(kHead).replace("Anlage Nord", "Anlage Hof") + "D;'t Hof;;EG;;P7;L=30, OF=MS;;;;;;1;;;;;C1;HB\r\n"
            "K;\"Tor \"\"Nord\"\"\";;;101;;;;;;;;2;;;;;C1\r\nK;'s-Gravenhage;;;102;;;;;;;;1;;;;;C0",
        &imported);
    EXPECT_TRUE(imported) << boxes.join(u'|').toStdString();
    ASSERT_EQ(boxes.size(), 1) << boxes.join(u'|').toStdString();
    EXPECT_TRUE(boxes[0].endsWith(QStringLiteral("Import angleichen zu k\u00F6nnen."))) << "no line skipped";
    const int64_t hof = one(rcCylinder, QStringLiteral("'t Hof"));
    EXPECT_EQ(f(hof, "len"), QStringLiteral("30"));
    EXPECT_EQ(f(hof, "ofl"), QStringLiteral("MS"));
    EXPECT_EQ(f(hof, "k217"), QStringLiteral("C1"));
    EXPECT_NE(one(rcDoor, QStringLiteral("EG 't Hof")), 0);
    EXPECT_EQ(f(one(rcKey, QStringLiteral("Tor \"Nord\"")), "k317"), QStringLiteral("C1"));
    EXPECT_EQ(f(one(rcKey, QStringLiteral("'s-Gravenhage")), "k304"), QStringLiteral("102;"));
    // Both keys' closings are single ones the file writes as "ES": the key type ES.
    for (const QString& key : {QStringLiteral("Tor \"Nord\""), QStringLiteral("'s-Gravenhage")})
        EXPECT_EQ(f(one(rcKey, key), "kt"), QStringLiteral("1")) << key.toStdString();
}

// A file of more than one key system goes into the first: every further "L" line of another
// name is named in the closing box with its line and the cylinder and key lines after it, which
// went into the first key system; no second key system is made. In both languages.
TEST_F(ImportKwdSkip, AFurtherKeySystemIsNamedWithWhatBecameOfItsLines) {
    const QByteArray second = "L;;;Anlage S\xC3\xBC" "d\r\nD;T\xC3\xBCr 8;;EG;;P8;;;;;;;1;;;;;C1;HB\r\n"
                              "K;Schl\xC3\xBCssel S;;;108;;;;;;;;1;;;;;C1\r\nK;Schl\xC3\xBCssel T;;;109;;;;;;;;1;;;;;C0\r\n";
    // The records counted in the first key system: cylinders, then keys.
    const NotedLines cases[] = {
        {"a second key system", kLangGerman, second,
         {QStringLiteral("Die KWD-Datei nennt mehr als eine Schlie\u00DFanlage; importiert wird in die erste, "
                         "\"Anlage 1\":"),
          QStringLiteral("Zeile 7: die weitere Schlie\u00DFanlage \"Anlage S\u00FCd\" wurde nicht angelegt; die Zeilen "
                         "danach (Zylinder: 1, Schl\u00FCssel: 2) kamen in \"Anlage 1\".")},
         2, 2},
        {"a second and a third, in English", kLangEnglish, second + "L;;;Anlage West\r\n",
         {QStringLiteral("The KWD file names more than one key system; everything is imported into the first, "
                         "\"Anlage 2\":"),
          QStringLiteral("Line 7: the further key system \"Anlage S\u00FCd\" was not made; the lines after it "
                         "(cylinders: 1, keys: 2) went into \"Anlage 2\"."),
          QStringLiteral("Line 11: the further key system \"Anlage West\" was not made; the lines after it "
                         "(cylinders: 0, keys: 0) went into \"Anlage 2\".")},
         2, 2},
        {"a further line naming the first again, a line skipped", kLangGerman,
         "L;;;Anlage 3\r\nK;Schl\xC3\xBCssel S;;;108;;;;;;;;1;;;;;C9\r\n",
         {QStringLiteral("Eine Zeile der KWD-Datei wurde \u00FCbersprungen:"),
          QStringLiteral("Zeile 8, Feld 317 (Feld 17 nach der Satzart \"K\"): die Schlie\u00DFung \"C9\" von "
                         "\"Schl\u00FCssel S\" steht nicht in der Datei.")},
         1, 0},
        {"a further key system, a line skipped", kLangGerman, second + "K;Fremd;;;401;;;;;;;;1;;;;;X9\r\n",
         {QStringLiteral("Die KWD-Datei nennt mehr als eine Schlie\u00DFanlage; importiert wird in die erste, "
                         "\"Anlage 4\":"),
          QStringLiteral("Zeile 7: die weitere Schlie\u00DFanlage \"Anlage S\u00FCd\" wurde nicht angelegt; die Zeilen "
                         "danach (Zylinder: 1, Schl\u00FCssel: 3) kamen in \"Anlage 4\"."),
          QString(),
          QStringLiteral("Eine Zeile der KWD-Datei wurde \u00FCbersprungen:"),
          QStringLiteral("Zeile 11, Feld 317 (Feld 17 nach der Satzart \"K\"): die Schlie\u00DFung \"X9\" von "
                         "\"Fremd\" steht nicht in der Datei.")},
         2, 2},
    };
    int number = 0;
    for (const NotedLines& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case a key system of its own (and the same name on its further line).
        const QByteArray first = "Anlage " + QByteArray::number(++number);
        const int systemsBefore = count(rcKeySystem);
        ASSERT_NO_FATAL_FAILURE(importExpectingNote(c, first));
        EXPECT_EQ(count(rcKeySystem) - systemsBefore, 1) << "the first key system only";
        EXPECT_TRUE(named(rcKeySystem, QStringLiteral("Anlage S\u00FCd")).empty());
        const int64_t system = one(rcKeySystem, QString::fromUtf8(first));
        const int64_t systemNumber = db().getItemKeySystem(system);
        int cylinders = 0;
        int keys = 0;
        for (const int cls : {rcCylinder, rcKey}) {
            TItemList all;
            db().fillActiveItemsOfClass(cls, all);
            for (const int64_t id : all)
                if (db().getItemKeySystem(id) == systemNumber) ++(cls == rcCylinder ? cylinders : keys);
        }
        EXPECT_EQ(cylinders, c.first);
        EXPECT_EQ(keys, c.second);
    }

    // A file naming many key systems: the first ones are named, then how many more, as skipped
    // lines are.
    QByteArray many;
    const qsizetype listed = TKwdImport::kKwdSkippedListed;
    for (qsizetype i = 0; i < listed + 5; ++i) many += "L;;;Weitere " + QByteArray::number(i) + "\r\n";
    QStringList note = {QStringLiteral("Die KWD-Datei nennt mehr als eine Schlie\u00DFanlage; importiert wird in die "
                                       "erste, \"Anlage Viele\":")};
    for (qsizetype i = 0; i < listed; ++i)
        note << QStringLiteral("Zeile %1: die weitere Schlie\u00DFanlage \"Weitere %2\" wurde nicht angelegt; die "
                               "Zeilen danach (Zylinder: 0, Schl\u00FCssel: 0) kamen in \"Anlage Viele\".")
                    .arg(7 + i)
                    .arg(i);
    note << QStringLiteral("\u2026 und 5 weitere");
    ASSERT_NO_FATAL_FAILURE(importExpectingNote({"many key systems", kLangGerman, many, note, 0, 0}, "Anlage Viele"));
}

// The journal file keeps a key's numbers as the key stores them, each closed by ";"; the
// viewer shows them as a list without it, from a journal written either way.
TEST_F(ImportKwdSkip, TheJournalFileKeepsTheStoredKeyNumbersTheViewerShowsTheList) {
    const struct {
        QString stored;
        QString shown;
    } numbers[] = {{"101;102;", "101;102"}, {"101;", "101"}, {";", ""}, {";101;", "101"}, {"101;102", "101;102"},
                   {"", ""}};
    for (const auto& n : numbers) EXPECT_EQ(shownKeyNumbers(n.stored), n.shown) << n.stored.toStdString();

    QStringList shown;
    ASSERT_TRUE(importKwdFile(fixture("plan-comma.kwd"), [&](TBookingForm& form) {
        for (int line = 1; line < form.shownLineCount(); ++line)
            shown << form.shownText(line, 2) + u'|' + form.shownText(line, 3);
        return 2;
    }));
    const QDir folder(importJournalFolder(dir.path()));
    const QStringList files = folder.entryList({QStringLiteral("*.csv")});
    ASSERT_EQ(files.size(), 1);
    QFile file(folder.filePath(files[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains("\r\nSchl\xC3\xBCssel\t101;102;\tSchl\xC3\xBCssel A\t6\t+6\t6\r\n"))
        << bytes.constData();
    EXPECT_TRUE(bytes.contains("\r\nSchl\xC3\xBCssel\t201;\tGruppenschl\xC3\xBCssel\t1\t+1\t1\r\n"))
        << bytes.constData();
    EXPECT_EQ(shown.mid(3), (QStringList{QStringLiteral("101;102|Schl\u00FCssel A"),
                                         QStringLiteral("201|Gruppenschl\u00FCssel")}));
    EXPECT_EQ(shown[0], QStringLiteral("001|T\u00FCr 1")) << "a cylinder's position as it stands";

    // The same journal opened again later shows the same.
    QStringList again;
    ASSERT_TRUE(openImportJournal(folder.filePath(files[0]), dir.path(), [&](TBookingForm& form) {
        for (int line = 1; line < form.shownLineCount(); ++line)
            again << form.shownText(line, 2) + u'|' + form.shownText(line, 3);
        return 2;
    }));
    EXPECT_EQ(again, shown);
}

} // namespace
} // namespace clavora::test
