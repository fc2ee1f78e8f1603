/*
 * Keeps a database inside one XML tree: tables are found by id or guid, datasets by id, settings
 * by name. A TXMLDataset looks up its element on first use and, when a table is named, creates
 * what is missing on the first write. The lookups keep raw pointers into the tree in m_known and
 * m_cachedNode, so these have to be dropped whenever the tree is replaced, which clear and
 * afterLoad do. New numbers follow the highest id number in the document. TXmlFilelist::loadAll
 * turns found files into such documents and turns away damaged ones.
 */
#include "import/XmlDatabaseUnit.h"

#include "domain/UnitCV100DataFolder.h"
#include "platform/GlobalResets.h"

#include <QDir>
#include <QRandomGenerator>
#include <algorithm>

namespace clavora {

namespace {

const QString kTables = QStringLiteral("TABLES");
const QString kTable = QStringLiteral("Table");
const QString kSettingsTable = QStringLiteral("taSettings");

// The number after the leading non-digits of an id; -1 when that is no 32-bit number.
int32_t idNumber(const QString& id) {
    // What follows the leading letters must be a number as a whole: "ds12" gives 12, while
    // "ds12a", "ds" and a number beyond 32 bits give -1.
    qsizetype i = 0;
    while (i < id.size() && !id[i].isDigit()) ++i;
    bool ok = false;
    const int32_t n = id.mid(i).toInt(&ok);
    return ok ? n : -1;
}

} // namespace

QString newUniqueHexId() {
    return QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0')).toUpper();
}

QString ensureXmlNodeId(TTarvoXmlNode* node, const QString& prefix) {
    if (!node) return QString();
    QString id = node->getValue(QStringLiteral("id"));
    if (!id.isEmpty()) return id;
    QString p = prefix;
    if (p.isEmpty()) {
        const QString tag = node->getTagName();
        p = tag == QStringLiteral("Ds") ? QStringLiteral("ds") : tag == kTable ? QStringLiteral("ta") : QStringLiteral("id");
    }
    id = p + newUniqueHexId();
    // setAttribute marks the document as modified; getTables, which calls this while merely
    // listing, puts the flag back afterwards.
    node->setAttribute(QStringLiteral("id"), id);
    return id;
}

int32_t getMaxIdNumber(TTarvoXmlNode* node) {
    if (!node) return -1;
    // Ids without a usable number count as -1 and so do not raise the result. The recursion reads
    // the attributes of the whole subtree on each call, which makes it costly inside a loop.
    int32_t best = -1;
    if (const QString id = node->getAttribute(QStringLiteral("id")); !id.isEmpty()) best = std::max(best, idNumber(id));
    for (int i = 0; i < node->childCount(); ++i) best = std::max(best, getMaxIdNumber(node->child(i)));
    return best;
}

void collectFieldNames(TTarvoXmlNode* node, QStringList& names) {
    if (!node) return;
    // Names are compared without regard to case, and the first spelling met stays. The list is
    // added to, not replaced, so listFields can gather the fields of many datasets in one list.
    for (int i = 0; i < node->childCount(); ++i) {
        const QString tag = node->child(i)->getTagName();
        if (!names.contains(tag, Qt::CaseInsensitive)) names << tag;
    }
    for (const auto& [name, value] : node->attributes())
        if (!name.isEmpty() && !names.contains(name, Qt::CaseInsensitive)) names << name;
}

// ----- datasets --------------------------------------------------------------------------------

TXMLDataset::TXMLDataset(TXmlFileDatabase* database, int32_t number)
    : TDatasetBasis(database, number), m_xml(database) {
    if (number > 0) id = database->idPrefix + QString::number(number);
}

TTarvoXmlNode* TXMLDataset::findNode() {
    if (m_searched) return m_node;
    // Set before the search, so that a failed search is remembered too: a change of id or table
    // after the first call does not start another one.
    m_searched = true;
    if (id.isEmpty() && DatasetID > 0) id = m_xml->idPrefix + QString::number(DatasetID);
    if (id.isEmpty()) return nullptr;
    if (!table.isEmpty())
        if (TTarvoXmlNode* t = m_xml->findTable(table)) m_node = m_xml->findById(id, t);
    if (!m_node) {
        m_node = m_xml->findById(id);
        // Found elsewhere than in the table named: it belongs to no table.
        if (m_node) table.clear();
    }
    return m_node;
}

QString TXMLDataset::getFieldValue(const QString& fieldName) {
    TTarvoXmlNode* node = findNode();
    return node ? node->getValue(fieldName) : QString();
}

void TXMLDataset::setFieldValue(const QString& fieldName, const QString& value) {
    TTarvoXmlNode* node = findNode();
    if (!node) {
        if (table.isEmpty()) return;
        TTarvoXmlNode* tables = m_xml->getOrCreatePath(QStringLiteral("DatabaseFile"), kTables);
        TTarvoXmlNode* t = m_xml->findTable(table);
        if (!t) t = tables->findOrAddChildWithAttribute(kTable, QStringLiteral("id"), table);
        (void)ensureXmlNodeId(t, QStringLiteral("ta"));
        // A dataset without a number gets the highest number in the document plus one: after ds41
        // comes ds42, and a document without any numbered id starts at ds0.
        if (id.isEmpty())
            id = m_xml->idPrefix + QString::number(DatasetID > 0 ? DatasetID : m_xml->getDatasetCount() + 1);
        node = t->addChild(m_xml->datasetTag);
        node->setAttribute(QStringLiteral("id"), id);
        // The new element is remembered, so that the next field is written to it and not to a
        // second one.
        m_node = node;
        m_searched = true;
    }
    node->setValue(fieldName, value);
}

bool TXMLDataset::exists() {
    return findNode() != nullptr;
}

// ----- the database ----------------------------------------------------------------------------

void TXmlFileDatabase::dropCaches() {
    m_known.clear();
    m_cachedId.clear();
    m_cachedNode = nullptr;
}

void TXmlFileDatabase::clear() {
    dropCaches();
    TTarvoXmlFile::clear();
}

void TXmlFileDatabase::afterLoad() {
    // Loading from text replaces the children of the root without calling clear first, so pointers
    // into the tree before it are dropped here.
    dropCaches();
}

TTarvoXmlNode* TXmlFileDatabase::findTopChild(const QString& name) const {
    TTarvoXmlNode* top = getDocumentElement();
    return top ? top->findChild(name) : nullptr;
}

TTarvoXmlNode* TXmlFileDatabase::getOrCreatePath(const QString& topName, const QString& childName) {
    TTarvoXmlNode* top = getDocumentElement();
    // topName counts for an empty document only; an existing first element is used whatever its
    // name.
    if (!top) top = root()->addChild(topName.isEmpty() ? QStringLiteral("Root") : topName);
    TTarvoXmlNode* child = top->findChild(childName);
    return child ? child : top->addChild(childName);
}

TXmlFileDatabase::TKnownTable* TXmlFileDatabase::knownTable(TTarvoXmlNode* element) {
    // The pointer returned leads into a vector and holds until the next table is added; listFields
    // asks for it again after reading the datasets.
    for (TKnownTable& k : m_known)
        if (k.element == element) return &k;
    TKnownTable k;
    k.element = element;
    k.id = element->getAttribute(QStringLiteral("id"));
    k.guid = element->getAttribute(QStringLiteral("guid"));
    m_known.push_back(k);
    return &m_known.back();
}

TTarvoXmlNode* TXmlFileDatabase::findTable(const QString& key) {
    if (key.isEmpty()) return nullptr;
    // Tables found before are answered from this list; a miss goes to the document, so a table
    // added later is still found. There a match by id goes before one by guid.
    for (const TKnownTable& k : m_known)
        if (k.element && (k.id == key || k.guid == key)) return k.element;
    TTarvoXmlNode* tables = findTopChild(kTables);
    if (!tables) return nullptr;
    TTarvoXmlNode* found = tables->findChildWithAttribute(kTable, QStringLiteral("id"), key);
    if (!found) found = tables->findChildWithAttribute(kTable, QStringLiteral("guid"), key);
    if (found) (void)knownTable(found);
    return found;
}

TTarvoXmlNode* TXmlFileDatabase::findById(const QString& id, TTarvoXmlNode* under) {
    if (id.isEmpty()) return nullptr;
    if (m_cachedNode && m_cachedId == id) return m_cachedNode;
    // Depth first, without recursion.
    std::vector<TTarvoXmlNode*> stack{under ? under : root()};
    while (!stack.empty()) {
        TTarvoXmlNode* node = stack.back();
        stack.pop_back();
        if (node != root() && node->getAttribute(QStringLiteral("id")) == id) {
            m_cachedId = id;
            m_cachedNode = node;
            return node;
        }
        // Pushed from last to first, the children are popped in document order, so of several
        // elements with the same id the search meets the first one in the document.
        for (int i = node->childCount() - 1; i >= 0; --i) stack.push_back(node->child(i));
    }
    return nullptr;
}

std::unique_ptr<TTarvoXmlFile> TXmlFileDatabase::settingDocument(const QString& name) {
    // A document of its own, not a database of the program's list.
    auto doc = std::make_unique<TTarvoXmlFile>();
    (void)doc->loadFromText(getDataSetting(name));
    // A missing or empty setting gives a document without elements, and so does a refused text;
    // the callers therefore test the first element for null.
    return doc;
}

QString TXmlFileDatabase::getDatabaseGUID() {
    const auto doc = settingDocument(QStringLiteral("FileSettings"));
    TTarvoXmlNode* e = doc->getDocumentElement();
    if (!e) return QString();
    const QString guid = e->getAttribute(QStringLiteral("guid"));
    return guid.isEmpty() ? e->getAttribute(QStringLiteral("id")) : guid;
}

bool TXmlFileDatabase::isDatabaseID(const QString& text) {
    const auto doc = settingDocument(QStringLiteral("FileSettings"));
    TTarvoXmlNode* e = doc->getDocumentElement();
    // An empty text is refused because a missing attribute reads as empty and would otherwise
    // match it.
    return e && !text.isEmpty() &&
           (text == e->getAttribute(QStringLiteral("id")) || text == e->getAttribute(QStringLiteral("guid")));
}

QString TXmlFileDatabase::getDatabaseTitle() {
    const auto doc = settingDocument(QStringLiteral("FileSettings"));
    TTarvoXmlNode* e = doc->getDocumentElement();
    return e ? e->getAttribute(QStringLiteral("title")) : QString();
}

std::unique_ptr<TDatasetBasis> TXmlFileDatabase::newDataset(int32_t datasetID) {
    return std::make_unique<TXMLDataset>(this, datasetID);
}

TEnumDBList& TXmlFileDatabase::getTables() {
    TEnumDBList& list = TTarvoDatabaseBasis::getTables();
    list.Clear();
    TTarvoXmlNode* tables = findTopChild(kTables);
    if (!tables) return list;
    const bool wasModified = isModified();
    for (TTarvoXmlNode* t : tables->getChildren(kTable)) {
        QString id = t->getAttribute(QStringLiteral("id"));
        const QString guid = t->getAttribute(QStringLiteral("guid"));
        if (id.isEmpty() && guid.isEmpty()) id = ensureXmlNodeId(t, QStringLiteral("ta"));
        if (id.isEmpty()) id = guid;
        QString name = t->getAttribute(QStringLiteral("name"));
        if (name.isEmpty()) name = id;
        list.add(new TEnumDB(name, idNumber(id), guid));
    }
    setModified(wasModified);
    return list;
}

QList<QPair<QString, TTarvoXmlNode*>> TXmlFileDatabase::listDatasets(const QString& tableKey, bool validOnly) {
    QList<QPair<QString, TTarvoXmlNode*>> list;
    TTarvoXmlNode* t = findTable(tableKey);
    if (!t) return list;
    const bool checkValidity = validOnly && !validityAttribute.isEmpty();
    const bool wasModified = isModified();
    int32_t counter = 0;
    bool counting = false;
    for (TTarvoXmlNode* ds : t->getChildren(datasetTag)) {
        if (checkValidity && ds->getAttribute(validityAttribute) == invalidValue) continue;
        QString id = ds->getAttribute(QStringLiteral("id"));
        if (id.isEmpty()) {
            // The count walks the whole document, so it is fetched once, at the first dataset
            // without id, and counted on from there: with 7 as the highest number the new ids are
            // ds8, ds9.
            if (!counting) counter = getDatasetCount(), counting = true;
            id = idPrefix + QString::number(++counter);
            ds->setAttribute(QStringLiteral("id"), id);
        }
        QString name = ds->getValue(QStringLiteral("f1"));
        list.append({name.isEmpty() ? id : name, ds});
    }
    // Numbering datasets while listing them is no change of the document.
    setModified(wasModified);
    return list;
}

QStringList TXmlFileDatabase::listFields(const QString& tableKey, const QString& datasetId, bool sampling) {
    QStringList names;
    TTarvoXmlNode* t = findTable(tableKey);
    if (!t) return names;
    if (!datasetId.isEmpty()) {
        collectFieldNames(findById(datasetId, t), names);
        return names;
    }
    TKnownTable* known = knownTable(t);
    // A complete list serves both kinds of question, a sampled one serves only sampling.
    if (known->haveFields && (sampling || known->complete)) return known->fieldNames;
    const std::vector<TTarvoXmlNode*> datasets = t->getChildren(datasetTag);
    const size_t n = datasets.size();
    size_t step = 1;
    if (sampling) step = n > 5000 ? 100 : n > 500 ? 10 : n > 50 ? 2 : 1;
    // With 600 datasets and sampling, step is 10: the indexes 0, 10 up to 590 are read, and then
    // 599. A dataset read twice, such as index 50 of 51, adds no name again.
    for (size_t i = 0; i < n; i += step) collectFieldNames(datasets[i], names);
    if (n > 1 && step > 1) collectFieldNames(datasets[n - 1], names);
    known = knownTable(t);
    known->fieldNames = names;
    known->haveFields = true;
    known->complete = step == 1;
    return names;
}

QString TXmlFileDatabase::getDataSetting(const QString& name) {
    TTarvoXmlNode* t = findTable(kSettingsTable);
    if (!t) return QString();
    TTarvoXmlNode* ds = t->findChildWithAttribute(datasetTag, QStringLiteral("n"), name);
    return ds ? ds->getChildText(QStringLiteral("xml")) : QString();
}

void TXmlFileDatabase::setDataSetting(const QString& name, const QString& value) {
    if (name.isEmpty()) return;
    TTarvoXmlNode* t = findTable(kSettingsTable);
    if (!t) {
        t = getOrCreatePath(QStringLiteral("DatabaseFile"), kTables)->addChild(kTable);
        t->setAttribute(QStringLiteral("id"), kSettingsTable);
    }
    TTarvoXmlNode* ds = t->findChildWithAttribute(datasetTag, QStringLiteral("n"), name);
    if (!ds) {
        const QString id = idPrefix + QString::number(getDatasetCount() + 1);
        ds = t->addChild(datasetTag);
        ds->setAttribute(QStringLiteral("id"), id);
        ds->setAttribute(QStringLiteral("n"), name);
    }
    // The value goes where the reader reads it: the child element "xml".
    TTarvoXmlNode* xml = ds->findChild(QStringLiteral("xml"));
    if (!xml) xml = ds->addChild(QStringLiteral("xml"));
    xml->setText(QString());
    // setValue writes into the child because it exists by now; otherwise the value would become an
    // attribute, which getDataSetting does not read. Unlike setText, it stores the value as given,
    // so references inside an XML value stay undecoded.
    ds->setValue(QStringLiteral("xml"), value);
}

int32_t TXmlFileDatabase::getDatasetCount() {
    return getMaxIdNumber(root());
}

bool TXmlFileDatabase::saveDatabase() {
    if (TTarvoXmlFile::fileName().isEmpty()) return false;
    return saveToFile(TTarvoXmlFile::fileName());
}

// ----- the file list ---------------------------------------------------------------------------

TXmlFilelist::TXmlFilelist() : TFileList_MultiFolders([] { return new TXmlFilelistItem(); }) {}

int32_t TXmlFilelist::loadAll() {
    int32_t loaded = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        TXmlFilelistItem* entry = xmlItem(i);
        // Entries that have their document, or that failed before, are passed over, so a further
        // call takes up new ones and counts those alone.
        if (!entry || entry->document || !entry->usable) continue;
        auto document = std::make_unique<TXmlFileDatabase>();
        const QString file = fullPathOf(*entry);
        if (document->loadFromFile(file) == rOk) {
            // rOk says that the text could be parsed, not that it was whole: a cut-off file or one
            // with stray end tags also loads. damageText tells, and such a document is dropped
            // with the local pointer.
            entry->problem = document->damageText(QDir::toNativeSeparators(file));
            if (entry->problem.isEmpty()) {
                entry->document = std::move(document);
                ++loaded;
                continue;
            }
            writeErrorLog(entry->problem, QString());
        }
        entry->usable = false;
    }
    return loaded;
}

TXmlFilelistItem* TXmlFilelist::findItemOfFile(const TTarvoXmlFile* document) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (TXmlFilelistItem* entry = xmlItem(i); entry && entry->document.get() == document) return entry;
    return nullptr;
}

namespace {
std::unique_ptr<TXmlFilelist>& xmlFilelistSlot() {
    static std::unique_ptr<TXmlFilelist> list;
    return list;
}
// After a reset the next gXmlFilelist call makes a new list; references obtained before then refer
// to a deleted one.
const platform::GlobalResetRegistrar kReset("XmlDatabaseUnit", [] { xmlFilelistSlot().reset(); });
} // namespace

TXmlFilelist& gXmlFilelist() {
    auto& list = xmlFilelistSlot();
    if (!list) list = std::make_unique<TXmlFilelist>();
    return *list;
}

} // namespace clavora
