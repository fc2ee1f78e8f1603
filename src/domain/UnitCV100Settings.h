#pragma once
// Settings that travel with a client database (the settings record and its ini field) and the
// few that live in the data folder's ini or come from the start options: the client's display
// name, the running number of printed forms, the fields of the handover protocol, the switched-
// on optional views and the form templates of the key movements.
#include "database/TypesUnit.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <functional>

namespace clavora {

class TMiniDB;

// Stores one of the user's own view choices (tabs, sort, name styles, signature pad) in his
// record's ini field (ID 0: the database's settings record) under the access lock, saved at
// once. A read-only session (a view of a past state, a database looked at from another one or
// in use here already) keeps the choice for this run and writes nothing: true then.
bool saveUserViewSetting(int64_t userID, QByteArrayView name, const QByteArray& value);

// "MandantName" of the settings record; '' without one.
QString getMandantName();

// Writes fields of the settings record the way every change is made: under the access lock
// after a reload, with the record (made when missing) reserved, inside an update bracket
// whose end saves. False when the lock, the reload, the record, the reservation or the save
// failed; write is not called then, or its change is not stored.
bool writeSettingsRecord(TMiniDB& db, const std::function<void(TMiniDB& db, int64_t settings)>& write);

// The next form number, 0 when none can be given (the caller prints without one). Without
// commit a preview: nothing is stored and no settings record is made. With commit the number
// is stored under the access lock and the settings record's reservation and saved, so that
// two workstations never give out the same number.
[[nodiscard]] int64_t nextFormSeqNo(bool commit);
// The number with at least 4 digits ("0007"); '' for 0 and below.
QString formSeqNoText(int64_t number);

// "PrtFieldsLendCtrl" of the settings record, else the base-32 codes of 0x40000001..0x40000006
// joined by ";".
QByteArray getPrtFieldsLendCtrl();

// Whether the optional view's letter is on afterwards: state 0 switches it off, 1 or more on,
// below 0 only asks. A change is written as "SomeViews" into the data folder's ini. At most 7
// letters are on: an eighth is not switched on, nothing is written and the answer is false.
bool setSomeViewsLetter(char letter, int state);
// Switches the letter the other way; its new state.
bool toggleSomeViewsLetter(char letter);

// Fills the empty form-template slots 1..5 from the start options "FormTemplate<n>", else from
// the ini store (0 the data folder's, 1 the program's); relative paths are made absolute
// against the program ini's folder. Nothing without a program ini with an absolute path.
void loadFormTemplates(int store);
// The template file of a key movement (issue 1; return and found 2; damaged and lost 3, for a
// cylinder 5) when it exists; '' otherwise.
QString getFormTemplateFile(int cls, TransferModeType mode);

} // namespace clavora
