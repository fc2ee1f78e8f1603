#pragma once
// The common base of the system's databases (the item database and the XML-file database of
// the import): a uniform interface for tables, datasets, settings and saving, the base of one
// dataset, the description of a table, and the registry of every database object that exists.
#include "database/AccessProtectUnit.h"
#include "foundation/ListUnit.h"
#include "foundation/OwnedObjectUnit.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <memory>

namespace clavora {

class TAccessProtection;
class TItemsLock;
class TWStringList;
class TTarvoDatabaseBasis;

// One known table of a database.
class TEnumDB : public TObject {
public:
    TEnumDB() = default;
    TEnumDB(const QString& name, int32_t id, const QString& guid) : Name(name), ID(id), GUID(guid) {}

    QString Name;
    int32_t ID = 0;
    QString GUID;
};

using TEnumDBList = TTypedObjectList<TEnumDB>;

// One dataset of a database.
class TDatasetBasis : public TObject {
public:
    TDatasetBasis(TTarvoDatabaseBasis* database, int32_t datasetID)
        : Database(database), DatasetID(datasetID) {}

    // The field's value; '' by default.
    virtual QString getFieldValue(const QString& fieldName);
    // Nothing by default.
    virtual void setFieldValue(const QString& fieldName, const QString& value);
    // False by default.
    virtual bool exists();

    TTarvoDatabaseBasis* Database = nullptr; // not owned
    TEnumDB* Table = nullptr;                // not owned
    QString KeyText;
    int32_t DatasetID = 0;
};

class TTarvoDatabaseBasis : public TObject {
public:
    // Adds the object to gDatabaseList.
    TTarvoDatabaseBasis();
    // Removes it from gDatabaseList and frees the tables list.
    ~TTarvoDatabaseBasis() override;

    // The defaults below are those of the item database; the XML-file database overrides them.
    virtual QString getDatabaseGUID();
    virtual bool isDatabaseID(const QString& text);
    virtual QString getDatabaseTitle();
    // A new dataset of this database with that ID; the caller owns it.
    virtual std::unique_ptr<TDatasetBasis> newDataset(int32_t datasetID);
    // The tables list, made empty on the first call.
    virtual TEnumDBList& getTables();
    virtual QString getDataSetting(const QString& name);
    virtual void setDataSetting(const QString& name, const QString& value);
    virtual int32_t getDatasetCount();
    virtual bool saveDatabase();

    // Lists the datasets of a table into list; when no list is given a new one is made and
    // returned (the caller owns it), else nullptr is returned.
    std::unique_ptr<TWStringList> listTableDatasets(const QString& tableName, uint32_t options,
                                                    TWStringList* list = nullptr);
    // Lists the fields of a table or dataset, likewise.
    std::unique_ptr<TWStringList> listTableFields(const QString& tableOrDataset, uint32_t options,
                                                  TWStringList* list = nullptr);

    // Full path of the database file.
    const QString& fileName() const { return m_fileName; }
    // True once getTables was asked.
    bool hasTables() const { return m_tables != nullptr; }
    const TAccessProtectionRef& accessProtection() const { return m_accessProtection; }
    TItemsLock* itemsLock() const { return m_itemsLock.get(); }

protected:
    // Fill the list; nothing by default.
    virtual void fillTableDatasets(const QString& tableName, uint32_t options, TWStringList& list);
    virtual void fillTableFields(const QString& tableOrDataset, uint32_t options, TWStringList& list);

    QString m_fileName;
    TAccessProtectionRef m_accessProtection; // shared with the other users of the lock file
    std::unique_ptr<TItemsLock> m_itemsLock;

private:
    std::unique_ptr<TEnumDBList> m_tables;
};

// Every database object that exists, in the order they were made.
const QList<TTarvoDatabaseBasis*>& gDatabaseList();

} // namespace clavora
