/*
 * Supplies the shared behaviour of database objects: each one enters a process-wide list when
 * built and leaves it when destroyed. Most virtual methods answer with neutral values or do
 * nothing, so a derived class overrides just what it supports. The public list methods settle who
 * owns the result and leave the filling to the protected fill methods.
 */
#include "database/DatabasesUnit.h"

#include "database/AccessProtectUnit.h"
#include "database/ItemLockUnit.h"
#include "foundation/WideSLUnit.h"

namespace clavora {

namespace {
// Never destroyed: databases held by other units' state end at the end of the process in an
// order no unit controls, and each of them leaves this list in its destructor.
QList<TTarvoDatabaseBasis*>& registry() {
    static auto* const list = new QList<TTarvoDatabaseBasis*>();
    return *list;
}
} // namespace

const QList<TTarvoDatabaseBasis*>& gDatabaseList() {
    return registry();
}

QString TDatasetBasis::getFieldValue(const QString&) {
    return QString();
}
void TDatasetBasis::setFieldValue(const QString&, const QString&) {}
bool TDatasetBasis::exists() {
    return false;
}

TTarvoDatabaseBasis::TTarvoDatabaseBasis() {
    // This runs before a derived class's constructor, so until that ends, virtual calls made
    // through the list reach the defaults here.
    registry().append(this);
}

TTarvoDatabaseBasis::~TTarvoDatabaseBasis() {
    registry().removeAll(this);
    // The lock list frees this station's entries under the protection, so it goes first.
    m_itemsLock.reset();
    m_accessProtection.reset();
    m_tables.reset();
}

QString TTarvoDatabaseBasis::getDatabaseGUID() {
    return QString();
}
bool TTarvoDatabaseBasis::isDatabaseID(const QString&) {
    return false;
}
QString TTarvoDatabaseBasis::getDatabaseTitle() {
    return QString();
}

std::unique_ptr<TDatasetBasis> TTarvoDatabaseBasis::newDataset(int32_t datasetID) {
    // The dataset holds a plain pointer to this database, which must therefore outlive any use of
    // it.
    return std::make_unique<TDatasetBasis>(this, datasetID);
}

TEnumDBList& TTarvoDatabaseBasis::getTables() {
    // Made on demand, so hasTables can tell whether the tables were ever asked for.
    if (!m_tables) m_tables = std::make_unique<TEnumDBList>();
    return *m_tables;
}

QString TTarvoDatabaseBasis::getDataSetting(const QString&) {
    return QString();
}
void TTarvoDatabaseBasis::setDataSetting(const QString&, const QString&) {}
int32_t TTarvoDatabaseBasis::getDatasetCount() {
    return 0;
}
bool TTarvoDatabaseBasis::saveDatabase() {
    return false;
}

void TTarvoDatabaseBasis::fillTableDatasets(const QString&, uint32_t, TWStringList&) {}
void TTarvoDatabaseBasis::fillTableFields(const QString&, uint32_t, TWStringList&) {}

// Points list at the caller's list or at a new one, so the filling code is the same for both. With
// a caller's list, made stays null and nothing is handed over; entries already in that list are
// not cleared here.
std::unique_ptr<TWStringList> TTarvoDatabaseBasis::listTableDatasets(const QString& tableName,
                                                                     uint32_t options, TWStringList* list) {
    std::unique_ptr<TWStringList> made;
    if (!list) {
        made = std::make_unique<TWStringList>();
        list = made.get();
    }
    fillTableDatasets(tableName, options, *list);
    return made;
}

std::unique_ptr<TWStringList> TTarvoDatabaseBasis::listTableFields(const QString& tableOrDataset,
                                                                   uint32_t options, TWStringList* list) {
    std::unique_ptr<TWStringList> made;
    if (!list) {
        made = std::make_unique<TWStringList>();
        list = made.get();
    }
    fillTableFields(tableOrDataset, options, *list);
    return made;
}

} // namespace clavora
