/*
 * Carries out what the settings page asks for, without a window of its own. The database settings
 * travel as TDatabaseSettings snapshots: loadDatabaseSettings gives the state shown, the caller
 * builds the wanted one, and saveDatabaseSettings writes only the differences between the two. The
 * ini and user switches have one function each, and those that also keep a program-wide value
 * change it only after their write succeeded. The remaining functions judge a folder offered as
 * data folder and build the texts about the documents folder.
 */
#include "admin/SettingsUnit.h"

#include "database/HolderUnit.h"
#include "database/MandantUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100DataFolder.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Locksmith.h"
#include "domain/UnitCV100Settings.h"
#include "domain/UnitCV100Vocabulary.h"
#include "domain/UserAuthUnit.h"
#include "foundation/IniPathsUnit.h"
#include "foundation/LngUnit.h"
#include "shell/LoginSessionUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/UnitCV100WinFiles.h"

#include <QDir>
#include <QFileInfo>
#include <tuple>

namespace clavora {

// The word in use is put in only when it is not one of the first two, and the loop skips it later,
// so no word appears twice. With "Firmen" in use the list is Mitarbeiter, Mieter, Firmen, Kunden,
// Personen, Personal.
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

TTermsTake takePersonsTerms(const QString& personsTerm, const QString& deptTerm) {
    if (userAuth().isDenied(UserCanSettings)) return TTermsTake::Denied;
    const QString persons = personsTerm.trimmed();
    const QString dept = deptTerm.trimmed();
    if (!setIniValue(true, QStringLiteral("PersonsTerm"), persons)) return TTermsTake::NotWritten;
    if (!setIniValue(true, QStringLiteral("PersonsDeptTerm"), dept)) {
        // Both words or neither: the first goes back to what is in force.
        (void)setIniValue(true, QStringLiteral("PersonsTerm"), shellGlobals().personsTerm);
        return TTermsTake::NotWritten;
    }
    // The globals change only after both ini writes, because the step back above takes the old
    // person word from them. The shared texts are renewed next, before the window and
    // gOwnerTypeNames take the new words.
    shellGlobals().personsTerm = persons;
    shellGlobals().deptTerm = dept;
    initSharedTexts();
    // The window speaks in the new words at once: the persons tab and every page (the persons
    // and journal pages among them); a person holding a key is named by the person word.
    if (TClavoForm* window = gMainForm()) (void)window->retextAll(GetCurrentLanguage());
    gOwnerTypeNames[owAPerson] = sharedWords().personWord.Text;
    return TTermsTake::Taken;
}

TDatabaseSettings loadDatabaseSettings() {
    TDatabaseSettings s;
    TMiniDB& db = mainDB();
    // What is stored, not what this run assumed: another station or an older start may differ.
    loadMinStockKeysFlag(db);
    s.minStockKeys = minStockKeysSet();
    // Tells whether the locksmith database is open now, not whether "LmDbUse" is stored. A stored
    // switch whose database did not open therefore shows as off, and ticking the box counts as a
    // change.
    s.keyCut = shellGlobals().locksmithDB && shellGlobals().locksmithDB->isLoaded();
    if (!db.isLoaded()) return s;
    const int64_t settings = db.getSettingsItemID(false);
    bool ok = false;
    const int stic = settings > 0 ? db.getIniValue(settings, "stic").trimmed().toInt(&ok) : 0;
    // A missing, unreadable or zero "stic" gives 4: an empty text leaves ok false, while "3" gives
    // 3.
    s.startTab = ok && stic != 0 ? stic : 4;
    s.passwordRules = getPasswordRules().value_or(TPasswordRules{});
    s.saveWithoutBak = db.getSaveWithoutBak();
    return s;
}

// " 8 " gives 8; "", "abc", "-3" and a number too large for int give 0.
int32_t passwordRuleValue(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok && value > 0 ? value : 0;
}

TSettingsSave saveDatabaseSettings(const TDatabaseSettings& loaded, const TDatabaseSettings& wanted) {
    TMiniDB& db = mainDB();
    if (!db.isLoaded()) return TSettingsSave::NotOpen;
    // Tested before the right, so that a user without it can leave an unchanged page without being
    // refused.
    if (wanted == loaded) return TSettingsSave::Saved;
    if (userAuth().isDeniedFor(UserCanSettings, 0, false)) return TSettingsSave::Denied;
    const bool keyCutOn = wanted.keyCut && !loaded.keyCut;
    const bool keyCutOff = !wanted.keyCut && loaded.keyCut;
    // Remembered before the write, so that the clean-up below closes only a locksmith database
    // that this call opened.
    const bool locksmithWasOpen = shellGlobals().locksmithDB && shellGlobals().locksmithDB->isLoaded();
    bool keyCutRefused = false;
    const bool saved = writeSettingsRecord(db, [&](TMiniDB& d, int64_t settings) {
        // On is stored as "1" and off as a missing field, so switching off deletes the field
        // instead of writing "0".
        if (wanted.minStockKeys != loaded.minStockKeys) {
            if (wanted.minStockKeys)
                d.setItemField(settings, "MinStkKeys", QByteArrayLiteral("1"));
            else if (d.hasItemField(settings, "MinStkKeys"))
                d.deleteItemField(settings, "MinStkKeys");
        }
        if (wanted.startTab != loaded.startTab) d.setIniValue(settings, "stic", QByteArray::number(wanted.startTab));
        const TPasswordRules& was = loaded.passwordRules;
        const TPasswordRules& rules = wanted.passwordRules;
        // Each rule is compared by itself. When only the length goes from 8 to 10, "PwLen" is the
        // one field written.
        for (const auto& [field, before, after] :
             {std::tuple{"PwLen", was.length, rules.length}, std::tuple{"PwLow", was.lower, rules.lower},
              std::tuple{"PwCap", was.capitals, rules.capitals}, std::tuple{"PwDig", was.digits, rules.digits},
              std::tuple{"PwSpc", was.others, rules.others}})
            if (before != after) d.setItemFieldInt(settings, field, after);
        if (keyCutOff && !d.getItemField(settings, "LmDbUse").isEmpty()) d.deleteItemField(settings, "LmDbUse");
        if (keyCutOn) {
            // The switch and the file name are kept only when the locksmith database opens.
            TUpdateBracket switchOn(d);
            if (d.getItemField(settings, "LmDbUse") != "1") d.setItemField(settings, "LmDbUse", "1");
            // A file name already stored is kept; the default goes in only where there is none.
            if (d.getItemField(settings, "LmDbFn").isEmpty())
                d.setItemField(settings, "LmDbFn", kDefaultLocksmithFileName);
            if (openLocksmithDB(true))
                keyCutRefused = !switchOn.commit();
            else
                keyCutRefused = true;
        }
    });
    // keyCutRefused also covers a locksmith database that opened while the commit of its switch
    // failed.
    if (!saved || keyCutRefused) {
        // A locksmith database opened for a switch that was not stored is closed again.
        if (keyCutOn && !locksmithWasOpen && shellGlobals().locksmithDB) {
            (void)shellGlobals().locksmithDB->closeDB();
            shellGlobals().locksmithDB.reset();
        }
        if (!saved) return TSettingsSave::Refused;
    }
    // Reached only when the write was stored. After a refused write the function has already
    // returned, and the locksmith database stays open to match the switch still in the record.
    if (keyCutOff && shellGlobals().locksmithDB) {
        (void)shellGlobals().locksmithDB->closeDB();
        shellGlobals().locksmithDB.reset();
    }
    // The flag of this run follows last, so a refused write leaves it as it was.
    if (wanted.minStockKeys != loaded.minStockKeys) setMinStockKeysFlag(wanted.minStockKeys);
    return keyCutRefused ? TSettingsSave::KeyCutRefused : TSettingsSave::Saved;
}

bool setSaveWithoutBackup(bool on) {
    TMiniDB& db = mainDB();
    if (!db.isLoaded() || userAuth().isDeniedFor(UserCanSettings, 0, false)) return false;
    // The wanted state already holds, which counts as success without a write.
    if (db.getSaveWithoutBak() == on) return true;
    db.setSaveWithoutBak(on);
    // A save that failed leaves the change unsaved in the image.
    return !db.isModified() && db.getSaveWithoutBak() == on;
}

// Allowed is the default and is stored as an empty value; only "0" is written to forbid the links.
bool setWebLinksAllowed(bool on) {
    // In force only once stored.
    if (!setIniValue(true, QStringLiteral("WebLinks"), on ? QString() : QStringLiteral("0"))) return false;
    gWebLinksEnabled() = on;
    return true;
}

// The other way round from the web links: "1" switches it on and an empty value is off. No
// program-wide value is set here; altBlockingOn looks the setting up at each call.
bool setAltBlocking(bool on) {
    return setIniValue(true, QStringLiteral("AltBlocking"), on ? QStringLiteral("1") : QString());
}

bool altBlockingOn() {
    return getOptionOrIniValue(true, QStringLiteral("AltBlocking")).trimmed() == QLatin1String("1");
}

// An empty value stands for allowed and "0" for not. When the user's record cannot be saved, the
// switch of this run stays unchanged too.
bool setSignaturePadAllowed(bool on) {
    const int64_t user = currentUserID();
    if (user > 0 && mainDB().isLoaded() &&
        !saveUserViewSetting(user, "SigPad", on ? QByteArray() : QByteArrayLiteral("0")))
        return false;
    shellGlobals().sigPadEnabled = on;
    return true;
}

// Part of a folder name is enough: "/data/MyBackups" is refused for "Backup", while "/data/backup"
// passes.
QString refusedDataFolderWord(const QString& path) {
    for (const QString& word : {QStringLiteral("Sandbox"), QStringLiteral("Backup")})
        if (path.contains(word, Qt::CaseSensitive)) return word;
    return {};
}

// The order of the tests decides: a folder in use that lies inside "Sandbox" is reported as
// Refused, not as Current.
TDataFolderKind dataFolderKind(const QString& folder, const QString& currentDataFolder) {
    const QFileInfo info(folder);
    const QString path = info.absoluteFilePath();
    if (!refusedDataFolderWord(path).isEmpty()) return TDataFolderKind::Refused;
    const QString canonical = info.canonicalFilePath();
    const QString current = QFileInfo(currentDataFolder).canonicalFilePath();
    // Canonical paths resolve links, so the folder in use is recognised under another name as
    // well. A folder that does not exist has an empty canonical path, and without the test for
    // that two missing folders would count as the same one.
    if (!currentDataFolder.isEmpty() && !canonical.isEmpty() && canonical == current)
        return TDataFolderKind::Current;
    if (!info.exists()) return TDataFolderKind::Empty;
    const QDir dir(path);
    // The names are matched without regard to case, so "DATA.ADA" counts as a database too.
    for (const QString& name : dir.entryList(QDir::Files))
        if (name.compare(QLatin1String("Data.ada"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("Data.adaX"), Qt::CaseInsensitive) == 0)
            return TDataFolderKind::HoldsDatabase;
    // Hidden and system entries count as content: a folder holding just a hidden file is Other,
    // not Empty.
    return dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
               ? TDataFolderKind::Empty
               : TDataFolderKind::Other;
}

QString documentsFolderRefusedText() {
    // The folder that would have been used; the pattern only where no data folder gives one.
    const QString wanted = yearDocumentsFolder(false, false);
    return GetLngTextCr(169) + QLatin1Char('\r') + (wanted.isEmpty() ? documentsFolderText() : wanted);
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
