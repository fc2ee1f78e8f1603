#include "admin/SettingsUnit.h"

#include "database/MandantUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100DataFolder.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Locksmith.h"
#include "domain/UnitCV100Settings.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/IniPathsUnit.h"
#include "shell/LoginSessionUnit.h"
#include "shell/UnitCV100WinFiles.h"

#include <QDir>
#include <QFileInfo>

namespace clavora {

QStringList personsTermChoices(const QString& inUse) {
    QStringList words = {QStringLiteral("Mitarbeiter"), QStringLiteral("Mieter")};
    if (!inUse.isEmpty() && !words.contains(inUse)) words << inUse;
    for (const QString& w : {QStringLiteral("Kunden"), QStringLiteral("Personen"), QStringLiteral("Firmen"),
                             QStringLiteral("Personal")})
        if (!words.contains(w)) words << w;
    return words;
}

QStringList personsDeptTermChoices() {
    return {QStringLiteral("Abteilung"), QStringLiteral("Kennung"), QStringLiteral("Kunden-Nr."),
            QStringLiteral("Bereich")};
}

bool takePersonsTerms(const QString& personsTerm, const QString& deptTerm) {
    const QString persons = personsTerm.trimmed();
    const QString dept = deptTerm.trimmed();
    if (!setIniValue(true, QStringLiteral("PersonsTerm"), persons) ||
        !setIniValue(true, QStringLiteral("PersonsDeptTerm"), dept))
        return false;
    shellGlobals().personsTerm = persons;
    shellGlobals().deptTerm = dept;
    initSharedTexts();
    return true;
}

TDatabaseSettings loadDatabaseSettings() {
    TDatabaseSettings s;
    TMiniDB& db = mainDB();
    s.minStockKeys = minStockKeysSet();
    s.keyCut = shellGlobals().locksmithDB && shellGlobals().locksmithDB->isLoaded();
    if (!db.isLoaded()) return s;
    const int64_t settings = db.getSettingsItemID(false);
    bool ok = false;
    const int stic = settings > 0 ? db.getIniValue(settings, "stic").trimmed().toInt(&ok) : 0;
    s.startTab = ok && stic != 0 ? stic : 4;
    s.passwordRules = getPasswordRules().value_or(TPasswordRules{});
    s.saveWithoutBak = db.getSaveWithoutBak();
    return s;
}

int32_t passwordRuleValue(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok && value > 0 ? value : 0;
}

TSettingsSave saveDatabaseSettings(const TDatabaseSettings& s) {
    TMiniDB& db = mainDB();
    if (!db.isLoaded()) return TSettingsSave::NotOpen;
    // The locksmith database is switched on (and made) by its own write first: when that is
    // refused, the rest is still stored below without it.
    if (s.keyCut && !(shellGlobals().locksmithDB && shellGlobals().locksmithDB->isLoaded()))
        (void)openLocksmithDB(true);
    const bool saved = writeSettingsRecord(db, [&s](TMiniDB& d, int64_t settings) {
        if (!s.keyCut && !d.getItemField(settings, "LmDbUse").isEmpty())
            d.deleteItemField(settings, "LmDbUse");
        if (s.minStockKeys)
            d.setItemField(settings, "MinStkKeys", QByteArrayLiteral("1"));
        else if (d.hasItemField(settings, "MinStkKeys"))
            d.deleteItemField(settings, "MinStkKeys");
        d.setIniValue(settings, "stic", QByteArray::number(s.startTab));
        writePasswordRules(d, settings, s.passwordRules);
        d.setSaveWithoutBak(s.saveWithoutBak);
    });
    if (!saved) return TSettingsSave::Refused;
    if (!s.keyCut && shellGlobals().locksmithDB) {
        (void)shellGlobals().locksmithDB->closeDB();
        shellGlobals().locksmithDB.reset();
    }
    setMinStockKeysFlag(s.minStockKeys);
    return TSettingsSave::Saved;
}

bool setWebLinksAllowed(bool on) {
    gWebLinksEnabled() = on;
    return setIniValue(true, QStringLiteral("WebLinks"), on ? QString() : QStringLiteral("0"));
}

bool setAltBlocking(bool on) {
    return setIniValue(true, QStringLiteral("AltBlocking"), on ? QStringLiteral("1") : QString());
}

bool altBlockingOn() {
    return getOptionOrIniValue(true, QStringLiteral("AltBlocking")).trimmed() == QLatin1String("1");
}

bool setSignaturePadAllowed(bool on) {
    shellGlobals().sigPadEnabled = on;
    const int64_t user = currentUserID();
    if (user <= 0 || !mainDB().isLoaded()) return true;
    return mainDB().setIniValueAndSave(user, "SigPad", on ? QByteArray() : QByteArrayLiteral("0"));
}

QString refusedDataFolderWord(const QString& path) {
    for (const QString& word : {QStringLiteral("Sandbox"), QStringLiteral("Backup")})
        if (path.contains(word, Qt::CaseSensitive)) return word;
    return {};
}

TDataFolderKind dataFolderKind(const QString& folder, const QString& currentDataFolder) {
    const QFileInfo info(folder);
    const QString path = info.absoluteFilePath();
    if (!refusedDataFolderWord(path).isEmpty()) return TDataFolderKind::Refused;
    const QString canonical = info.canonicalFilePath();
    const QString current = QFileInfo(currentDataFolder).canonicalFilePath();
    if (!currentDataFolder.isEmpty() && !canonical.isEmpty() && canonical == current)
        return TDataFolderKind::Current;
    if (!info.exists()) return TDataFolderKind::Empty;
    const QDir dir(path);
    for (const QString& name : dir.entryList(QDir::Files))
        if (name.compare(QLatin1String("Data.ada"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("Data.adaX"), Qt::CaseInsensitive) == 0)
            return TDataFolderKind::HoldsDatabase;
    return dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
               ? TDataFolderKind::Empty
               : TDataFolderKind::Other;
}

QString documentsFolderText() {
    const QString configured = shellGlobals().documentsFolder;
    if (!configured.isEmpty()) {
        QString folder = configured;
        if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
        return folder + QStringLiteral("*Year*/");
    }
    return QStringLiteral("*DataPath*/Documents/*Year*/");
}

} // namespace clavora
