// The XML-file database: tables, datasets (numbered while listed without counting as a change,
// invalid ones left out), sampled and complete field lists, settings written where they are
// read, names escaped rather than pasted into tags, identity from the file settings, datasets
// as objects, and unique ids.
#include "import/XmlDatabaseUnit.h"

#include <QFile>
#include <algorithm>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// Small texts, generated ones and files are loaded into TXmlFileDatabase and TXmlFilelist, and the
// results are read back through their own calls. Two tests share kDoc, but each loads it into its
// own database, so ids given out in one do not reach the other. Datasets are numbered on from the
// highest id present, here ds9, and both listing and writing a new dataset draw on that sequence.
// What has been called before therefore decides which id comes next.
const QString kDoc = QStringLiteral(
    "<DatabaseFile><TABLES>"
    "<Table id='t1' name='Personen'><Ds id='ds7' f1='Anna' v='1'/><Ds f1='Bert'/><Ds id='ds9' v='0' x='1'/>"
    "<Ds><f1>Carl</f1><tel>1</tel></Ds></Table>"
    "<Table guid='{G}'/><Table name='leer'/>"
    "</TABLES></DatabaseFile>");

QStringList names(const QList<QPair<QString, TTarvoXmlNode*>>& list) {
    QStringList n;
    for (const auto& e : list) n << e.first;
    return n;
}

TEST(XmlDatabase, TablesDatasetsAndTheirNumbering) {
    TXmlFileDatabase db;
    ASSERT_EQ(db.loadFromText(kDoc), rOk);
    // Not the number of Ds elements, of which there are four, but the highest number among their
    // ids: ds9 gives 9.
    EXPECT_EQ(db.getDatasetCount(), 9);
    TEnumDBList& tables = db.getTables();
    ASSERT_EQ(tables.Count(), 3);
    EXPECT_EQ(tables.item(0)->Name, QStringLiteral("Personen"));
    EXPECT_EQ(tables.item(1)->GUID, QStringLiteral("{G}"));
    EXPECT_EQ(tables.item(1)->Name, QStringLiteral("{G}")) << "the guid stands in for the missing id";
    EXPECT_EQ(tables.item(2)->Name, QStringLiteral("leer"));
    EXPECT_TRUE(tables.item(2)->GUID.isEmpty()) << "the id a table without one gets is no guid";
    EXPECT_TRUE(tables.item(0)->GUID.isEmpty());
    EXPECT_FALSE(db.isModified());

    // The third dataset drops out because of its v='0'; Bert and Carl have no v and count as
    // valid. Carl's name comes from a child element f1, the others' from an attribute.
    EXPECT_EQ(names(db.listDatasets(QStringLiteral("t1"), true)),
              (QStringList{QStringLiteral("Anna"), QStringLiteral("Bert"), QStringLiteral("Carl")}));
    EXPECT_FALSE(db.isModified()) << "numbering while listing is no change";
    const auto all = db.listDatasets(QStringLiteral("t1"), false);
    ASSERT_EQ(all.size(), 4);
    // The two datasets without an id were numbered in document order after ds9: Bert became ds10
    // and Carl ds11.
    EXPECT_EQ(all[1].second->getAttribute(QStringLiteral("id")), QStringLiteral("ds10"));
    // This dataset has no f1, so it is listed under its id.
    EXPECT_EQ(all[2].first, QStringLiteral("ds9"));
    EXPECT_EQ(all[3].second->getAttribute(QStringLiteral("id")), QStringLiteral("ds11"));
    EXPECT_TRUE(db.listDatasets(QStringLiteral("nope"), false).isEmpty());

    // This is Carl's dataset. It can be asked for by ds11 only because the listing above numbered
    // it, and that is also why id appears among its fields.
    EXPECT_EQ(db.listFields(QStringLiteral("t1"), QStringLiteral("ds11"), false),
              (QStringList{QStringLiteral("f1"), QStringLiteral("tel"), QStringLiteral("id")}));
    // An empty dataset id asks for the fields of the whole table: x occurs only in ds9 and tel
    // only in Carl's dataset, yet both are included.
    const QStringList fields = db.listFields(QStringLiteral("t1"), QString(), false);
    for (const char* f : {"id", "f1", "v", "x", "tel"}) EXPECT_TRUE(fields.contains(QLatin1String(f))) << f;

    // A document with another root element loads without an error; it simply has no tables and no
    // identity.
    TXmlFileDatabase empty;
    ASSERT_EQ(empty.loadFromText(QStringLiteral("<x a='1'/>")), rOk);
    EXPECT_EQ(empty.getTables().Count(), 0);
    EXPECT_TRUE(empty.getDatabaseGUID().isEmpty());
    EXPECT_TRUE(empty.getDatabaseTitle().isEmpty());
}

TEST(XmlDatabase, SampledFieldsComeFromEveryHundredthDatasetAndTheLast) {
    QString xml = QStringLiteral("<DatabaseFile><TABLES><Table id='big'>");
    // arg() fills both %1, so dataset i has the id ds<i> and a field f<i> of its own. The field
    // list thus tells exactly which datasets were looked at.
    for (int i = 0; i < 6000; ++i) xml += QStringLiteral("<Ds id='ds%1' f%1='x'/>").arg(i);
    xml += QStringLiteral("</Table></TABLES></DatabaseFile>");
    TXmlFileDatabase db;
    ASSERT_EQ(db.loadFromText(xml), rOk);
    // The sampled list has to be asked for first: once the complete list has been built, a sampled
    // request gets that one.
    const QStringList sampled = db.listFields(QStringLiteral("big"), QString(), true);
    EXPECT_TRUE(sampled.contains(QStringLiteral("f0")));
    EXPECT_TRUE(sampled.contains(QStringLiteral("f5900")));
    EXPECT_TRUE(sampled.contains(QStringLiteral("f5999")));
    EXPECT_FALSE(sampled.contains(QStringLiteral("f1")));
    // Datasets 0, 100, 200 and so on up to 5900 make 60, number 5999 is the last, and the id they
    // share adds one: 62.
    EXPECT_EQ(sampled.size(), 1 + 60 + 1) << "the id, the sampled and the last";
    const QStringList complete = db.listFields(QStringLiteral("big"), QString(), false);
    EXPECT_EQ(complete.size(), 1 + 6000);
    EXPECT_EQ(db.listFields(QStringLiteral("big"), QString(), true), complete) << "the complete list is cached";
}

TEST(XmlDatabase, SettingsAreWrittenWhereTheyAreReadAndNamesAreEscaped) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.xml"));
    {
        // The block ends the writing database, so everything checked below comes from the file.
        TXmlFileDatabase db;
        // Pasted into a tag unescaped, this name would end its attribute, add another one and open
        // a second Table element.
        const QString hostile = QStringLiteral("x\" evil=\"1\"><Table id=\"taSettings");
        db.setDataSetting(hostile, QStringLiteral("<a/>"));
        db.setDataSetting(QStringLiteral("FileSettings"),
                          QStringLiteral("<FileSettings guid='{42}' id='db7' title='Schl\u00FCsselplan'/>"));
        // A setting without a name is dropped; the count of a single Table below would also show a
        // table made for it.
        db.setDataSetting(QString(), QStringLiteral("ignored"));
        EXPECT_EQ(db.getDataSetting(hostile), QStringLiteral("<a/>"));
        EXPECT_TRUE(db.isModified());
        // The database has changes, but it was built in memory and knows no path, so saving
        // without one fails.
        EXPECT_FALSE(db.saveDatabase()) << "no file name yet";
        ASSERT_TRUE(db.saveToFile(path));
    }
    TXmlFileDatabase back;
    ASSERT_EQ(back.loadFromFile(path), rOk);
    EXPECT_EQ(back.getDataSetting(QStringLiteral("x\" evil=\"1\"><Table id=\"taSettings")), QStringLiteral("<a/>"));
    EXPECT_EQ(back.getDocumentElement()->findChild(QStringLiteral("TABLES"))->getChildren(QStringLiteral("Table")).size(),
              1u)
        << "the name made no element of its own";
    // The file settings hold both a guid and an id. The guid takes precedence here, while
    // isDatabaseID accepts either.
    EXPECT_EQ(back.getDatabaseGUID(), QStringLiteral("{42}"));
    EXPECT_TRUE(back.isDatabaseID(QStringLiteral("db7")));
    EXPECT_TRUE(back.isDatabaseID(QStringLiteral("{42}")));
    EXPECT_FALSE(back.isDatabaseID(QStringLiteral("db8")));
    EXPECT_EQ(back.getDatabaseTitle(), QStringLiteral("Schl\u00FCsselplan"));
    back.setDataSetting(QStringLiteral("FileSettings"), QStringLiteral("<F id='db8'/>"));
    // The new settings have no guid, so the id stands in for it. Had the old element stayed beside
    // the new one, {42} could still be found.
    EXPECT_EQ(back.getDatabaseGUID(), QStringLiteral("db8")) << "replaced, not added";
}

TEST(XmlDatabase, DatasetsAsObjectsAndUniqueIds) {
    TXmlFileDatabase db;
    ASSERT_EQ(db.loadFromText(kDoc), rOk);
    // The number 7 leads to the dataset with the id ds7.
    auto anna = db.newDataset(7);
    EXPECT_TRUE(anna->exists());
    EXPECT_EQ(anna->getFieldValue(QStringLiteral("f1")), QStringLiteral("Anna"));
    // Number 0 stands for a dataset that is not in the file yet. Neither does kDoc have a table
    // neu; setting the first field creates what is missing and gives the object its id.
    auto fresh = std::make_unique<TXMLDataset>(&db, 0);
    fresh->table = QStringLiteral("neu");
    EXPECT_FALSE(fresh->exists());
    fresh->setFieldValue(QStringLiteral("f1"), QStringLiteral("Dora <D>"));
    // Nothing has been listed in this database, so Bert and Carl are still without numbers and 10
    // is free. A listing of t1 beforehand would have given them ds10 and ds11.
    EXPECT_EQ(fresh->id, QStringLiteral("ds10"));
    // A second object for the same number reads the value from the shared tree, with its angle
    // brackets intact.
    auto again = db.newDataset(10);
    EXPECT_EQ(again->getFieldValue(QStringLiteral("f1")), QStringLiteral("Dora <D>"));
    EXPECT_EQ(db.listDatasets(QStringLiteral("neu"), true).size(), 1);

    QSet<QString> ids;
    for (int i = 0; i < 1000; ++i) {
        const QString id = newUniqueHexId();
        EXPECT_EQ(id.size(), 16);
        EXPECT_EQ(id, id.toUpper());
        ids.insert(id);
    }
    // A set drops duplicates, so its full size shows that no id came twice.
    EXPECT_EQ(ids.size(), 1000);
}

TEST(XmlDatabase, TheFileListLoadsWhatReadsAndMarksTheRest) {
    QTemporaryDir dir;
    for (const auto& [name, bytes] : {std::pair{"a.xml", QByteArray("<DatabaseFile><TABLES/></DatabaseFile>")},
                                      std::pair{"b.xml", QByteArray(300, '<')}}) {
        QFile f(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    TXmlFilelist list;
    // Adding a folder counts the files that match the pattern, whatever they hold; reading is left
    // to loadAll.
    EXPECT_EQ(list.addFolder(dir.path(), QStringLiteral("*.xml")), 2);
    QString deep;
    for (int i = 0; i < 300; ++i) deep += QStringLiteral("<a>");
    QFile b(dir.filePath(QStringLiteral("b.xml")));
    // WriteOnly empties the file first, so the nested tags replace the bytes written above.
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write(deep.toUtf8());
    // Closed by hand because b is still in scope when loadAll reads the file, and buffered bytes
    // might not have reached it yet.
    b.close();
    // The return value counts the files loaded by this very call, so the second call answers 0
    // although one document is held.
    EXPECT_EQ(list.loadAll(), 1) << "the file nested too deep is not loaded";
    EXPECT_EQ(list.loadAll(), 0) << "nothing is tried twice";
    int usable = 0;
    for (int32_t i = 0; i < list.Count(); ++i) {
        if (!list.xmlItem(i)->usable) continue;
        ++usable;
        ASSERT_NE(list.xmlItem(i)->document, nullptr);
        // The entry is found by the address of its document, not by its name or content.
        EXPECT_EQ(list.findItemOfFile(list.xmlItem(i)->document.get()), list.xmlItem(i));
    }
    EXPECT_EQ(usable, 1);
}

// A document cut off, or holding end tags that close nothing, is refused by the file list as a
// whole: not loaded, not tried again, and its damage named with the file.
TEST(XmlDatabase, TheFileListRefusesADamagedDocumentNamingItsDamage) {
    QTemporaryDir dir;
    const struct {
        const char* name;
        QByteArray bytes;
        const char* named; // a part of the refusal; '' for a document that is taken
    } cases[] = {
        {"whole.xml", "<DatabaseFile><TABLES/></DatabaseFile>", ""},
        {"cut.xml", "<DatabaseFile><TABLES><Table id=\"ta1\"><Ds id=\"ds1\"", "cut.xml"},
        {"junk.xml", "<DatabaseFile><TABLES/></DatabaseFile>trailing", "junk.xml"},
        {"stray.xml", "<DatabaseFile><TABLES></Table></TABLES></DatabaseFile>", "</Table>"},
    };
    // f goes out of scope after each round, which closes the file and writes out its bytes before
    // the folder is read.
    for (const auto& c : cases) {
        QFile f(dir.filePath(QLatin1String(c.name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
    }
    TXmlFilelist list;
    ASSERT_EQ(list.addFolder(dir.path(), QStringLiteral("*.xml")), 4);
    EXPECT_EQ(list.loadAll(), 1);
    EXPECT_EQ(list.loadAll(), 0) << "nothing is tried twice";
    for (int32_t i = 0; i < list.Count(); ++i) {
        const TXmlFilelistItem* entry = list.xmlItem(i);
        // The list need not keep the order of the cases, so each entry is matched by its file
        // name, which carries no folder.
        const auto c = std::find_if(std::begin(cases), std::end(cases),
                                    [&](const auto& k) { return entry->FileName == QLatin1String(k.name); });
        // Checked before c is dereferenced below; an entry that matches no case would leave it at
        // the end.
        ASSERT_NE(c, std::end(cases)) << entry->FileName.toStdString();
        SCOPED_TRACE(c->name);
        // An empty named marks the one whole document. The three checks that follow keep the
        // entry's state consistent: usable with a document and no problem, or unusable with a
        // problem and no document.
        const bool whole = *c->named == 0;
        EXPECT_EQ(entry->usable, whole);
        EXPECT_EQ(entry->document != nullptr, whole);
        EXPECT_EQ(entry->problem.isEmpty(), whole) << entry->problem.toStdString();
        if (!whole) {
            EXPECT_TRUE(entry->problem.contains(QLatin1String(c->named))) << entry->problem.toStdString();
        }
    }
}

} // namespace
} // namespace clavora::test
