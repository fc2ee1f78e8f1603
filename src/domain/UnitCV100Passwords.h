#pragma once
// Passwords of the program's users (records of class 1) and the rules a new password must meet.
//
// A user record keeps a random code of letters and digits in "pw" and in "pw2" the PBKDF2 of the
// password (HMAC-SHA256 over its UTF-8 bytes, the "pw" code as salt, kPasswordHashIterations
// rounds, 40 bytes as 80 lower-case hexadecimal characters). Older records may hold the plain
// password in "pw" and no "pw2": such a password is accepted once without regard to case and
// the record is rewritten at once with a new code and hash. A database opened to be written has
// those records hashed at once (hashPlainPasswords).
//
// The rules are integer fields of the settings record: "PwLen", "PwLow", "PwCap", "PwDig",
// "PwSpc" (0: no requirement).
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace clavora {

class TMiniDB;

inline constexpr int kPasswordHashIterations = 100000;
inline constexpr int kPasswordHashBytes = 40;
// The PBKDF2 rounds of new and checked hashes: kPasswordHashIterations unless a test program
// lowered them.
int passwordHashIterations();
// Test seam: the rounds from now on (0 or less: the program's own count). Only test programs
// call it, so that their many logins stay cheap under the sanitizers; the program never does.
void setPasswordHashIterationsForTests(int rounds);
// The wanted length of the random code in "pw" (the code is 23..37 characters long).
inline constexpr int kPasswordSaltLength = 30;

// The ini value of a user record that holds the hash of his standing login key (see
// shell/LoginSessionUnit.h); a new password drops it.
inline constexpr QByteArrayView kAutoLoginKeyField = "alk";

// 80 lower-case hexadecimal characters; the same for the same password and salt everywhere.
QByteArray hashPassword(const QString& password, const QByteArray& salt);
// "pw" := a new random code, "pw2" := the hash of the password with it; a standing login key
// of the user is dropped: it was given for the old password. The caller saves (the database
// is a parameter since the export of a copy sets passwords in the copy). False when the record
// cannot be selected or no random code can be had (nothing is changed then).
[[nodiscard]] bool setUserPassword(TMiniDB& db, int64_t userID, const QString& password);
// Whether the typed password is the user's (on mainDB()). A record with a plain password that
// matches is rewritten with a code and hash under the access lock and the user record's
// reservation and saved; when that cannot be done now, the login still counts and the rewrite
// is tried again at the next one.
[[nodiscard]] bool checkUserPassword(int64_t userID, const QString& password);
// Whether the user logs in with an empty password: his record holds none, or the hash of the
// empty one (one hash computed per call).
bool userHasNoPassword(TMiniDB& db, int64_t userID);
// userHasNoPassword for each of the users, in their order. A record that tells it without a
// hash (an old plain password, or a stored hash that is none) costs nothing; the others are
// hashed on worker threads, several at a time, each code once. progress(done) runs on the
// calling thread after each hash, so that the caller can move a bar and let messages run.
std::vector<bool> usersHaveNoPassword(TMiniDB& db, const std::vector<int64_t>& users,
                                      const std::function<void(int32_t done)>& progress = {});
// How many of them have to be hashed (a caller's progress total).
int32_t usersToHashForNoPassword(TMiniDB& db, const std::vector<int64_t>& users);
// Rewrites every user record (deleted ones too) that still holds a plain password with a code
// and the hash of its case-folded form, marked "pwf" so that it is still accepted without regard
// to case until that user's next login rewrites it from the password typed. Under the access
// lock and the records' reservations, one save; nothing when the lock or a reservation is
// refused now (tried again at the next opening). The number of records rewritten.
int hashPlainPasswords(TMiniDB& db);

struct TPasswordRules {
    int32_t length = 0;
    int32_t lower = 0;
    int32_t capitals = 0;
    int32_t digits = 0;
    int32_t others = 0;
    bool operator==(const TPasswordRules&) const = default;
};
// The rules of the settings record (all 0 without one, missing or invalid fields 0); none
// without an open main database.
std::optional<TPasswordRules> getPasswordRules();
// Writes the five rules into the settings record (made when missing) under the access lock
// after a reload, and saves. False without an open database, when the lock is refused or the
// record cannot be found, made or saved.
[[nodiscard]] bool setPasswordRules(const TPasswordRules& rules);
// The five rule fields of the settings record, inside a write the caller holds.
void writePasswordRules(TMiniDB& db, int64_t settings, const TPasswordRules& rules);
// Counted in UTF-16 code units: "0".."9" digits, "A".."Z" capitals, "a".."z" lower-case
// letters, a unit above 255 a lower-case letter, a capital and another character at once,
// every other unit another character. False when shorter than the length or a count is short.
bool passwordMeetsRules(const QString& password, const TPasswordRules& rules);
// The logged-in user's "nice", or the login name when that is empty.
QString getCurrentUserPrintName();

} // namespace clavora
