#include "domain/UnitCV100Settings.h"

#include "database/Base32Unit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/FileCtrl2.h"
#include "foundation/IniPathsUnit.h"

#include <QFileInfo>

namespace clavora {

namespace {

// A field of the settings record; '' without an open database or settings record.
QByteArray settingsField(QByteArrayView key) {
    TMiniDB& db = mainDB();
    if (!db.isLoaded()) return {};
    const int64_t id = db.getSettingsItemID(false);
    return id > 0 ? db.getItemField(id, key) : QByteArray();
}

} // namespace

bool saveUserViewSetting(int64_t userID, QByteArrayView name, const QByteArray& value) {
    const TShellGlobals& g = shellGlobals();
    TMiniDB& db = mainDB();
    if (g.readOnly || g.timeTravelMode || !db.isLoaded() || db.loadState() != lsNormal) return true;
    return db.setIniValueAndSave(userID, name, value);
}

QString getMandantName() {
    return QString::fromUtf8(settingsField("MandantName"));
}

int64_t nextFormSeqNo(bool commit) {
    TMiniDB& db = mainDB();
    if (!db.isLoaded()) return 0;
    const TAccessTicket access = db.lockAccess();
    if (!access) return 0;
    db.reloadDB();
    const int64_t id = db.getSettingsItemID(commit);
    if (id <= 0) return 0;
    bool ok = false;
    const qlonglong stored = db.getItemField(id, "FormSeqNo").trimmed().toLongLong(&ok);
    const int64_t number = (ok ? stored : 0) + 1;
    if (!commit) return number;
    TItemEditReservation edit = db.reserveForEdit(id, false);
    if (!edit) return 0;
    db.setItemField(id, "FormSeqNo", QByteArray::number(static_cast<qlonglong>(number)));
    // A number whose storing failed is not given out (the next one skips it, never repeats it).
    if (!db.flushCacheAndSaveDB()) return 0;
    return number;
}

QString formSeqNoText(int64_t number) {
    if (number <= 0) return {};
    return QString::number(static_cast<qlonglong>(number)).rightJustified(4, QLatin1Char('0'));
}

QByteArray getPrtFieldsLendCtrl() {
    const QByteArray stored = settingsField("PrtFieldsLendCtrl");
    if (!stored.isEmpty()) return stored;
    QByteArrayList codes;
    for (uint32_t code = 0x40000001; code <= 0x40000006; ++code) codes << IntToBase32(code, false);
    return codes.join(';');
}

bool setSomeViewsLetter(char letter, int state) {
    QByteArray& views = shellGlobals().someViews;
    const bool on = views.contains(letter);
    if (state < 0 || (state > 0) == on) return on;
    if (state > 0) {
        // The eighth letter has no room: it stays off, and the stored setting stays as it is.
        if (views.size() >= 7) return false;
        views.append(letter);
    } else {
        views.replace(QByteArray(1, letter), QByteArray());
    }
    // A failed write was reported by the ini unit; the view follows the user's choice for now.
    (void)setIniValue(true, QStringLiteral("SomeViews"), QString::fromLatin1(views));
    return state > 0;
}

bool toggleSomeViewsLetter(char letter) {
    return setSomeViewsLetter(letter, setSomeViewsLetter(letter, -1) ? 0 : 1);
}

void loadFormTemplates(int store) {
    const QString programIni = getProgramIniFileName();
    if (programIni.isEmpty() || !IsAbsolutePath(programIni)) return;
    const QString base = FolderWithTrailingBackslash(QFileInfo(programIni).path());
    auto& templates = shellGlobals().formTemplates;
    for (size_t slot = 1; slot < templates.size(); ++slot) {
        if (!templates[slot].isEmpty()) continue;
        QString file =
            getOptionOrIniValue(store == 0, QStringLiteral("FormTemplate") + QString::number(slot)).trimmed();
        if (!file.isEmpty() && !IsAbsolutePath(file)) MakePathAbsolute(base, file);
        templates[slot] = file;
    }
}

QString getFormTemplateFile(int cls, TransferModeType mode) {
    size_t slot = 0;
    switch (mode) {
    case tmIssue:
        slot = 1;
        break;
    case tmReturn:
    case tmFound:
        slot = 2;
        break;
    case tmDamaged:
    case tmLost:
        slot = cls == rcCylinder ? 5 : 3;
        break;
    default:
        break;
    }
    const QString& file = shellGlobals().formTemplates[slot];
    return !file.isEmpty() && QFileInfo(file).isFile() ? file : QString();
}

bool writeSettingsRecord(TMiniDB& db, const std::function<void(TMiniDB& db, int64_t settings)>& write) {
    QByteArray blockedBy;
    {
        const TAccessTicket access = db.lockAccess();
        if (!access || db.reloadDB() >= rlNoAccess) return false;
        const int64_t settings = db.getSettingsItemID(true);
        if (settings < 1) return false;
        const TItemReservation reserved = db.reserveItems({QByteArray::number(settings)});
        if (reserved) {
            TUpdateBracket bracket(db);
            write(db, settings);
            // The outermost commit saves; a caller's open bracket saves at its own end.
            return bracket.commit();
        }
        blockedBy = reserved.blockingStation();
    }
    // The settings held by another workstation's edit are told once the lock is given back.
    showEditRejected(blockedBy, true);
    return false;
}

} // namespace clavora
