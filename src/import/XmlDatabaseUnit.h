#pragma once
// The XML-file database: an XML document (XmlUnit) that is at the same time a database of the
// program's common database base class. Its first top-level element ("DatabaseFile" when the
// database makes it) holds "TABLES" with one "Table" per table (attributes "id", "guid",
// "name"); a table holds its datasets ("Ds" elements with an "id" of "ds" and a number, or
// any other unique text), whose fields are attributes or child elements; "f1" is a dataset's
// display name and a "v" of "0" marks it invalid. The table "taSettings" holds the settings,
// one "Ds" per setting with its name in "n" and its value in the child element "xml"; the
// setting "FileSettings" holds an XML text whose first element carries the database's "guid",
// "id" and "title".
//
// Names and values always go in through the writer's escaping, never as raw tag text; new
// settings are written as the child element the reader reads; new unique ids are random 64-bit
// values, so that two processes never make the same one.
#include "database/DatabasesUnit.h"
#include "shell/FileListUnit.h"
#include "import/XmlUnit.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace clavora {

// 16 upper-case hex digits of a random 64-bit value.
QString newUniqueHexId();

// The node's "id" (attribute or child); when empty a new one of the prefix (or "ds" for a "Ds",
// "ta" for a "Table", "id" otherwise) and a unique hex id is set.
QString ensureXmlNodeId(TTarvoXmlNode* node, const QString& prefix = QString());
// The highest number of any "id" of the node and its descendants (leading non-digits dropped);
// -1 when none.
int32_t getMaxIdNumber(TTarvoXmlNode* node);
// The tag names of the node's child elements, then its attribute names, each once.
void collectFieldNames(TTarvoXmlNode* node, QStringList& names);

class TXmlFileDatabase;

class TXMLDataset final : public TDatasetBasis {
public:
    TXMLDataset(TXmlFileDatabase* database, int32_t number);
    QString getFieldValue(const QString& fieldName) override;
    void setFieldValue(const QString& fieldName, const QString& value) override;
    bool exists() override;
    // The dataset's element, searched once (under the table when one is named).
    TTarvoXmlNode* findNode();

    QString table; // id or guid of its table; '' for any
    QString id;

private:
    TXmlFileDatabase* m_xml;
    TTarvoXmlNode* m_node = nullptr;
    bool m_searched = false;
};

class TXmlFileDatabase final : public TTarvoXmlFile, public TTarvoDatabaseBasis {
public:
    TXmlFileDatabase() = default;

    void clear() override;

    // Identity from the setting "FileSettings".
    QString getDatabaseGUID() override;
    bool isDatabaseID(const QString& text) override;
    QString getDatabaseTitle() override;
    std::unique_ptr<TDatasetBasis> newDataset(int32_t datasetID) override;
    // One entry per "Table" of "TABLES": Name, GUID (the guid, else the id) and ID (the number
    // in the id). A table without id and guid gets a new id without counting as a change.
    TEnumDBList& getTables() override;
    QString getDataSetting(const QString& name) override;
    void setDataSetting(const QString& name, const QString& value) override;
    // The highest number of any "id" in the document; -1 when none.
    int32_t getDatasetCount() override;
    bool saveDatabase() override;

    // The display names ("f1", else the id) of the table's datasets with their elements;
    // datasets without id are numbered on the way without counting as a change.
    QList<QPair<QString, TTarvoXmlNode*>> listDatasets(const QString& tableKey, bool validOnly);
    // The field names of one dataset, or of the table's datasets (sampled: every 2nd above 50,
    // 10th above 500, 100th above 5,000, and the last one).
    QStringList listFields(const QString& tableKey, const QString& datasetId, bool sampling);

    // The "Table" element by id or guid; null when none.
    TTarvoXmlNode* findTable(const QString& key);
    // Any element of the document whose "id" attribute equals the id.
    TTarvoXmlNode* findById(const QString& id, TTarvoXmlNode* under = nullptr);
    // The child of that name of the first top-level element (made with topName when missing).
    TTarvoXmlNode* getOrCreatePath(const QString& topName, const QString& childName);
    TTarvoXmlNode* findTopChild(const QString& name) const;

    QString datasetTag = QStringLiteral("Ds");
    QString idPrefix = QStringLiteral("ds");
    QString validityAttribute = QStringLiteral("v");
    QString invalidValue = QStringLiteral("0");

protected:
    void afterLoad() override;

private:
    struct TKnownTable {
        QString id;
        QString guid;
        TTarvoXmlNode* element = nullptr;
        QStringList fieldNames;
        bool haveFields = false;
        bool complete = false;
    };
    TKnownTable* knownTable(TTarvoXmlNode* element);
    void dropCaches();
    std::unique_ptr<TTarvoXmlFile> settingDocument(const QString& name);

    std::vector<TKnownTable> m_known;
    QString m_cachedId;
    TTarvoXmlNode* m_cachedNode = nullptr;
};

// A found XML file with its document once loaded.
class TXmlFilelistItem final : public TFileItem {
public:
    std::unique_ptr<TXmlFileDatabase> document;
    // Off once the file could not be loaded: loadAll does not try it again.
    bool usable = true;
    // Why it could not be loaded: a damaged or cut-off document names its damage.
    QString problem;
};

// XML files found in folders (TFileList_MultiFolders::addFolder with "*.xml").
class TXmlFilelist final : public TFileList_MultiFolders {
public:
    TXmlFilelist();
    TXmlFilelistItem* xmlItem(int32_t index) const { return static_cast<TXmlFilelistItem*>(item(index)); }
    // Loads every usable item without document; an item whose file cannot be loaded, or reads
    // damaged or cut off (nothing of it is taken), is marked unusable, its problem noted and
    // written to the error log. The number of documents loaded.
    int32_t loadAll();
    // The item holding the document; null when none.
    TXmlFilelistItem* findItemOfFile(const TTarvoXmlFile* document) const;
};

// The program's list of XML files (emptied by the test resets).
TXmlFilelist& gXmlFilelist();

} // namespace clavora
