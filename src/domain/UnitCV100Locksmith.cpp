#include "domain/UnitCV100Locksmith.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Settings.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"

#include <QFileInfo>
#include <optional>
#include <vector>

namespace clavora {

namespace {

bool presentOnDisk(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The path with every link resolved when it lies inside the folder; none otherwise. The part of
// the path that does not exist yet may hold no "." or ".." (the system would resolve those
// against links the text does not show).
std::optional<QString> resolvedInsideFolder(const QString& folder, const QString& path) {
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty() || !path.startsWith(QLatin1Char('/'))) return std::nullopt;
    QString existing = path;
    QStringList missing;
    while (!presentOnDisk(existing)) {
        const QFileInfo info(existing);
        const QString name = info.fileName();
        if (name == QLatin1String(".") || name == QLatin1String("..")) return std::nullopt;
        if (!name.isEmpty()) missing.prepend(name);
        const QString parent = info.path();
        if (parent == existing) return std::nullopt;
        existing = parent;
    }
    // A link that leads nowhere has no canonical path.
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty()) return std::nullopt;
    const QString resolved =
        missing.isEmpty() ? canonical : canonical + QLatin1Char('/') + missing.join(QLatin1Char('/'));
    if (!resolved.startsWith(root + QLatin1Char('/'))) return std::nullopt;
    return resolved;
}

// Switches the locksmith database on in the settings record, saved at once.
bool switchLocksmithDBOn(TMiniDB& db) {
    return writeSettingsRecord(db, [](TMiniDB& db, int64_t settings) {
        if (db.getItemField(settings, "LmDbUse") != "1") db.setItemField(settings, "LmDbUse", "1");
        if (db.getItemField(settings, "LmDbFn").isEmpty())
            db.setItemField(settings, "LmDbFn", kDefaultLocksmithFileName);
    });
}

TMiniDB* openLocksmith() {
    TMiniDB* lm = shellGlobals().locksmithDB.get();
    return lm && lm->isLoaded() ? lm : nullptr;
}

// The codes of the choices per position, depth first (an odometer, so that long rows cost no
// stack), within both limits.
TPinningCombinations combineChoices(const std::vector<std::vector<QChar>>& choices) {
    TPinningCombinations result;
    if (choices.empty()) return result;
    for (const auto& c : choices)
        if (c.empty()) return result;
    std::vector<size_t> at(choices.size(), 0);
    QString code(static_cast<qsizetype>(choices.size()), QChar());
    qsizetype characters = 0;
    for (;;) {
        if (result.codes.size() >= kMaxPinningCombinations ||
            characters + code.size() > kMaxPinningCharacters) {
            result.cut = true;
            return result;
        }
        for (size_t p = 0; p < choices.size(); ++p) code[static_cast<qsizetype>(p)] = choices[p][at[p]];
        result.codes.append(code);
        characters += code.size();
        size_t p = choices.size();
        while (p > 0) {
            --p;
            if (++at[p] < choices[p].size()) break;
            at[p] = 0;
            if (p == 0) return result;
        }
    }
}

} // namespace

bool openLocksmithDB(bool create) {
    if (openLocksmith()) return true;
    TMiniDB& db = mainDB();
    const QString dataFolder = db.isLoaded() ? db.folder() : QString();
    if (dataFolder.isEmpty()) create = false;

    const int64_t settings = db.getSettingsItemID(create);
    QString fileName = settings > 0 ? db.getItemFieldW(settings, "LmDbFn") : QString();
    const bool inUse = settings > 0 && db.getItemField(settings, "LmDbUse") == "1";
    if (fileName.isEmpty() || !inUse) {
        if (!create || !switchLocksmithDBOn(db)) return false;
        fileName = db.getItemFieldW(db.getSettingsItemID(false), "LmDbFn");
    }

    fileName = StoredPathToLocal(fileName);
    MakePathAbsolute(dataFolder, fileName);
    if (!IsAbsolutePath(fileName)) return false;
    // An existing locksmith database may lie anywhere (on another share, say), as long as it
    // is a regular file (no device, pipe or folder). A new one is made only inside the data
    // folder: a stored name does not make the program write files elsewhere.
    const QFileInfo info(fileName);
    QString path;
    if (info.exists()) {
        if (!info.isFile()) {
            MsgError(TranslateText(QStringLiteral("Die Schl\u00FCsseldienst-Datenbank ist keine Datei und wird nicht "
                                                  "ge\u00F6ffnet:"),
                                   kLangGerman)
                         .Text +
                     u'\n' + fileName);
            return false;
        }
        path = info.canonicalFilePath();
    } else {
        if (!create) return false;
        const std::optional<QString> inside = resolvedInsideFolder(dataFolder, fileName);
        if (!inside) {
            // A stored name may not make the program write a file outside the data folder; the
            // user learns why the cuts stay off.
            MsgError(TranslateText(QStringLiteral("Die Schl\u00FCsseldienst-Datenbank liegt nicht im Datenordner und "
                                                  "wird nicht ge\u00F6ffnet:"),
                                   kLangGerman)
                         .Text +
                     u'\n' + fileName);
            return false;
        }
        path = *inside;
    }

    shellGlobals().locksmithDB.reset();
    auto lm = std::make_unique<TMiniDB>();
    if (!lm->openDBFile(path, kLocksmithAppName)) return false;
    // A new database is written at once, so that the next start finds its file.
    if (lm->isNewFile()) {
        lm->setModified();
        if (lm->saveDB() != rOk) return false;
    }
    shellGlobals().locksmithDB = std::move(lm);
    return true;
}

// The item's locksmith record, or 0: "lmi" may name a record that was never saved (a write
// that failed halfway), and that number may since belong to another item's record.
int64_t ownLocksmithRecord(TMiniDB& lm, int64_t id) {
    const int64_t record = positiveInt64OrZero(mainDB().getItemField(id, "lmi"));
    if (record < 1 || lm.getItemClass(record) != rcLocksmith) return 0;
    // A record without an owner (older data) is taken as the item's own.
    const QByteArray owner = lm.getItemField(record, "id1");
    return owner.isEmpty() || owner == QByteArray::number(id) ? record : 0;
}

QString getLocksmithField(int64_t id, QByteArrayView field) {
    TMiniDB* lm = openLocksmith();
    if (!lm) return {};
    const int64_t record = ownLocksmithRecord(*lm, id);
    return record > 0 ? lm->getItemFieldW(record, field) : QString();
}

bool setLocksmithField(int64_t id, QByteArrayView field, const QString& value) {
    TMiniDB* lm = openLocksmith();
    if (!lm || field.isEmpty()) return false;
    TMiniDB& db = mainDB();
    // A link to a record that is not there, or that is another item's, gets a new record.
    int64_t record = ownLocksmithRecord(*lm, id);
    const QByteArray utf8 = value.toUtf8();
    if (record > 0) (void)lm->setItemFieldIfEmpty(record, "id1", QByteArray::number(id));
    if (record < 1) {
        if (value.isEmpty()) return true;
        if (id < 1 || !db.selectItem(id)) return false;
        record = lm->newNamedItem(rcLocksmith, db.getItemName(id), QByteArray());
        if (record < 1) return false;
        lm->setItemField(record, "id1", QByteArray::number(id));
        db.setItemField(id, "lmi", QByteArray::number(record));
        if (!db.flushCache()) return false;
    }
    if (!lm->selectItem(record)) return false;
    lm->setItemFieldIfDifferent(record, field, utf8);
    if (!lm->flushCache()) return false;
    return lm->getItemField(record, field) == utf8;
}

TPinningCombinations listPinningCombinations(const QString& text, bool afterTwoColumns) {
    QString rowsText = text;
    if (afterTwoColumns) {
        const qsizetype first = text.indexOf(QLatin1Char('\t'));
        const qsizetype second = first < 0 ? -1 : text.indexOf(QLatin1Char('\t'), first + 1);
        if (second < 0) return {};
        rowsText = text.mid(second + 1);
    }
    const QStringList rows = rowsText.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    qsizetype longest = 0;
    for (const QString& row : rows) longest = std::max(longest, row.size());

    std::vector<std::vector<QChar>> choices(static_cast<size_t>(longest));
    for (qsizetype position = 0; position < longest; ++position) {
        int sum = 0;
        for (const QString& row : rows) {
            if (position >= row.size()) break;
            const char16_t c = row.at(position).unicode();
            if (c < u'0' || c > u'9') break;
            sum += c - u'0';
            choices[static_cast<size_t>(position)].push_back(QChar(u'0' + sum % 10));
        }
    }
    return combineChoices(choices);
}

} // namespace clavora
