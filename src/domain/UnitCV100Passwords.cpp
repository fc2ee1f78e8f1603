#include "domain/UnitCV100Passwords.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Settings.h"
#include "foundation/HashRandomUnit.h"

#include <QCryptographicHash>
#include <QHash>
#include <QPasswordDigestor>
#include <QSet>
#include <algorithm>
#include <array>
#include <deque>
#include <future>
#include <thread>

namespace clavora {

namespace {

bool matchesHash(const QString& typed, const QByteArray& salt, const QByteArray& storedHash) {
    return constantTimeEqual(hashPassword(typed, salt), storedHash);
}

// An old record's plain password: equal without regard to case.
bool matchesPlain(const QString& typed, const QByteArray& plain) {
    return constantTimeEqual(typed.toCaseFolded().toUtf8(), QString::fromUtf8(plain).toCaseFolded().toUtf8());
}

// "pwf": the hash was made from an old plain password's case-folded form when the database was
// opened (hashPlainPasswords); it is accepted without regard to case until the next login.
constexpr const char* kFoldedHashField = "pwf";

bool matchesStored(TMiniDB& db, int64_t userID, const QString& typed) {
    const QByteArray salt = db.getItemField(userID, "pw");
    const QByteArray hash = db.getItemField(userID, "pw2");
    if (hash.isEmpty()) return matchesPlain(typed, salt);
    const bool folded = !db.getItemField(userID, kFoldedHashField).isEmpty();
    return matchesHash(folded ? typed.toCaseFolded() : typed, salt, hash);
}

// "pw" := a new random code, "pw2" := the hash of the password with it; false as
// setUserPassword. The same password stored anew keeps the user's login key.
bool storePasswordHash(TMiniDB& db, int64_t userID, const QString& password) {
    if (userID < 1 || !db.selectItem(userID)) return false;
    QByteArray code;
    if (!newRandomCode(code, kPasswordSaltLength)) return false;
    const QByteArray hash = hashPassword(password, code);
    db.setItemField(userID, "pw", code);
    db.setItemField(userID, "pw2", hash);
    (void)db.deleteItemField(userID, kFoldedHashField);
    return db.getItemField(userID, "pw") == code && db.getItemField(userID, "pw2") == hash;
}

bool needsRewrite(TMiniDB& db, int64_t userID) {
    return db.getItemField(userID, "pw2").isEmpty() || !db.getItemField(userID, kFoldedHashField).isEmpty();
}

// Decides an old record's login again on the file as it is now and, when it still matches,
// stores the typed password as code and hash. None when the lock or the record's reservation
// cannot be had now (nothing is changed then).
std::optional<bool> upgradePlainPassword(TMiniDB& db, int64_t userID, const QString& typed) {
    const TAccessTicket access(db.accessProtection(), nullptr, TLockRefusal::CallerShows);
    if (!access || db.reloadDB() >= rlNoAccess) return std::nullopt;
    const TItemReservation reserved = db.reserveItems({QByteArray::number(userID)});
    if (!reserved) return std::nullopt;
    // Another workstation may have set a new password meanwhile.
    if (!matchesStored(db, userID, typed)) return false;
    if (!needsRewrite(db, userID)) return true;
    TUpdateBracket bracket(db);
    // The login goes on when the rewrite cannot be saved: the plain password was right.
    if (storePasswordHash(db, userID, typed)) (void)bracket.commit();
    return true;
}

int g_testIterations = 0;

} // namespace

int passwordHashIterations() {
    return g_testIterations > 0 ? g_testIterations : kPasswordHashIterations;
}

void setPasswordHashIterationsForTests(int rounds) {
    g_testIterations = rounds > 0 ? rounds : 0;
}

QByteArray hashPassword(const QString& password, const QByteArray& salt) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              passwordHashIterations(), kPasswordHashBytes)
        .toHex();
}

bool setUserPassword(TMiniDB& db, int64_t userID, const QString& password) {
    if (!storePasswordHash(db, userID, password)) return false;
    // The key was given for the old password: whoever set the new one ends it.
    if (!db.getIniValue(userID, kAutoLoginKeyField).isEmpty())
        (void)db.setIniValue(userID, kAutoLoginKeyField, QByteArray());
    return db.getIniValue(userID, kAutoLoginKeyField).isEmpty();
}

bool checkUserPassword(int64_t userID, const QString& password) {
    TMiniDB& db = mainDB();
    // A missing record would read as an old record with an empty password.
    if (userID < 1 || !db.isLoaded() || !db.selectItem(userID)) return false;
    if (!matchesStored(db, userID, password)) return false;
    if (!needsRewrite(db, userID)) return true;
    return upgradePlainPassword(db, userID, password).value_or(true);
}

bool userHasNoPassword(TMiniDB& db, int64_t userID) {
    // A user made on the card with empty boxes holds the hash of the empty password.
    return userID > 0 && matchesStored(db, userID, QString());
}

namespace {

// What a user record says about an empty password without a hash, if it says it.
struct TEmptyPasswordProbe {
    std::optional<bool> decided;
    QByteArray salt;
    QByteArray hash;
};

bool isStoredHash(const QByteArray& hash) {
    if (hash.size() != 2 * kPasswordHashBytes) return false;
    for (const char c : hash)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

TEmptyPasswordProbe probeEmptyPassword(TMiniDB& db, int64_t userID) {
    TEmptyPasswordProbe p;
    if (userID <= 0) {
        p.decided = false;
        return p;
    }
    p.salt = db.getItemField(userID, "pw");
    p.hash = db.getItemField(userID, "pw2");
    // An old plain password (its case folded: the empty one folds to nothing).
    if (p.hash.isEmpty()) p.decided = matchesPlain(QString(), p.salt);
    // No hash of ours can equal it ("pwf" or not, the empty password folds to itself).
    else if (!isStoredHash(p.hash))
        p.decided = false;
    return p;
}

} // namespace

std::vector<bool> usersHaveNoPassword(TMiniDB& db, const std::vector<int64_t>& users,
                                      const std::function<void(int32_t done)>& progress) {
    std::vector<bool> out(users.size(), false);
    // The codes to hash, each once, with the users that hold them.
    QHash<QByteArray, std::vector<size_t>> bySalt;
    std::vector<std::pair<QByteArray, QByteArray>> todo; // code, stored hash
    for (size_t i = 0; i < users.size(); ++i) {
        TEmptyPasswordProbe p = probeEmptyPassword(db, users[i]);
        if (p.decided) {
            out[i] = *p.decided;
            continue;
        }
        const QByteArray key = p.salt + '\n' + p.hash;
        auto it = bySalt.find(key);
        if (it == bySalt.end()) {
            it = bySalt.insert(key, {});
            todo.emplace_back(p.salt, p.hash);
        }
        it->push_back(i);
    }
    if (todo.empty()) return out;
    // Each hash is the whole cost: they run side by side, the results are taken in order (a
    // thread that cannot be had runs its hash when its result is taken).
    const size_t width = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    std::deque<std::future<bool>> running;
    size_t launched = 0;
    const auto launch = [&] {
        while (running.size() < width && launched < todo.size()) {
            const auto& [salt, hash] = todo[launched++];
            // Copied by name: clang 14 cannot capture structured bindings themselves.
            running.push_back(
                std::async(std::launch::async | std::launch::deferred, [salt = salt, hash = hash] {
                    return constantTimeEqual(hashPassword(QString(), salt), hash);
                }));
        }
    };
    launch();
    for (size_t done = 0; done < todo.size(); ++done) {
        const bool empty = running.front().get();
        running.pop_front();
        launch();
        const auto& [salt, hash] = todo[done];
        for (const size_t i : bySalt.value(salt + '\n' + hash)) out[i] = empty;
        if (progress) progress(static_cast<int32_t>(done + 1));
    }
    return out;
}

int32_t usersToHashForNoPassword(TMiniDB& db, const std::vector<int64_t>& users) {
    QSet<QByteArray> codes;
    for (const int64_t user : users) {
        const TEmptyPasswordProbe p = probeEmptyPassword(db, user);
        if (!p.decided) codes.insert(p.salt + '\n' + p.hash);
    }
    return static_cast<int32_t>(codes.size());
}

int hashPlainPasswords(TMiniDB& db) {
    if (!db.isLoaded()) return 0;
    const TAccessTicket access(db.accessProtection(), nullptr, TLockRefusal::CallerShows);
    if (!access || db.reloadDB() >= rlNoAccess) return 0;
    TItemList users;
    (void)db.fillItemsOfClass(rcUser, users);
    QByteArrayList plain;
    for (const int64_t id : users)
        if (!db.getItemField(id, "pw").isEmpty() && db.getItemField(id, "pw2").isEmpty())
            plain.append(QByteArray::number(id));
    if (plain.isEmpty()) return 0;
    // A user held elsewhere keeps his old record until a next opening.
    const TItemReservation reserved = db.reserveItems(plain);
    if (!reserved) return 0;
    TUpdateBracket bracket(db);
    for (const QByteArray& id : plain) {
        const int64_t user = id.toLongLong();
        const QString folded = QString::fromUtf8(db.getItemField(user, "pw")).toCaseFolded();
        if (!storePasswordHash(db, user, folded)) return 0; // the bracket throws the rest away
        (void)db.setItemField(user, kFoldedHashField, "1");
    }
    if (!bracket.commit()) return 0;
    // The backup of the save still holds the passwords in clear: it becomes the hashed state.
    (void)db.replaceBackupWithCurrent();
    return static_cast<int>(plain.size());
}

std::optional<TPasswordRules> getPasswordRules() {
    TMiniDB& db = mainDB();
    if (!db.isLoaded()) return std::nullopt;
    TPasswordRules rules;
    const int64_t settings = db.getSettingsItemID(false);
    if (settings < 1) return rules;
    rules.length = db.getItemFieldInt(settings, "PwLen");
    rules.lower = db.getItemFieldInt(settings, "PwLow");
    rules.capitals = db.getItemFieldInt(settings, "PwCap");
    rules.digits = db.getItemFieldInt(settings, "PwDig");
    rules.others = db.getItemFieldInt(settings, "PwSpc");
    return rules;
}

bool setPasswordRules(const TPasswordRules& rules) {
    TMiniDB& db = mainDB();
    if (!db.isLoaded()) return false;
    return writeSettingsRecord(
        db, [&rules](TMiniDB& db, int64_t settings) { writePasswordRules(db, settings, rules); });
}

void writePasswordRules(TMiniDB& db, int64_t settings, const TPasswordRules& rules) {
    db.setItemFieldInt(settings, "PwLen", rules.length);
    db.setItemFieldInt(settings, "PwLow", rules.lower);
    db.setItemFieldInt(settings, "PwCap", rules.capitals);
    db.setItemFieldInt(settings, "PwDig", rules.digits);
    db.setItemFieldInt(settings, "PwSpc", rules.others);
}

bool passwordMeetsRules(const QString& password, const TPasswordRules& rules) {
    if (password.size() < rules.length) return false;
    int32_t lower = 0, capitals = 0, digits = 0, others = 0;
    for (const QChar c : password) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9') {
            ++digits;
        } else if (u >= u'A' && u <= u'Z') {
            ++capitals;
        } else if (u >= u'a' && u <= u'z') {
            ++lower;
        } else if (u > 255) {
            ++lower;
            ++capitals;
            ++others;
        } else {
            ++others;
        }
    }
    return lower >= rules.lower && capitals >= rules.capitals && digits >= rules.digits &&
           others >= rules.others;
}

QString getCurrentUserPrintName() {
    const int64_t user = currentUserID();
    const QString nice = user > 0 ? mainDB().getItemFieldW(user, "nice") : QString();
    return nice.isEmpty() ? shellGlobals().currentUserName : nice;
}

} // namespace clavora
