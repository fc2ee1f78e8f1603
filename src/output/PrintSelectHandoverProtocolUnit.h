#pragma once
// The handover protocol ("Ausleihübersicht") of a person: the keys and bunches the person
// holds, or the keys just issued or taken back, printed from the overview templates through the
// print-selection dialog; for every person the persons card lists, one PDF each into a chosen
// folder.
#include "foundation/ErrorUnit.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace clavora {

class TContentForm;
class TDoneTransfersList;
class TPrintOrder;

// The dialog's choices: this person, every listed person.
constexpr uint8_t kProtocolChoicePerson = 2;
constexpr uint8_t kProtocolChoiceListed = 3;

// The run's source of the listed persons and of the batch folder (tests set them; empty: the
// persons card's list, the folder dialog).
struct TProtocolBatchSeams {
    std::function<std::vector<int64_t>()> listedPersons;
    std::function<QString()> chooseFolder;
};
TProtocolBatchSeams& protocolBatchSeams();

// The protocol of the person (nothing for 0 or another class, or without the print right unless
// it is the receipt of a booking; the listed persons' protocols need that right):
// with movements of a return a return overview of them; else with allKeys every holding of the
// person, without it the movements given. The movements (may be null) record a kept document.
// After a booking the dialog asks before it closes without the protocol. True when a document
// was made.
bool runHandoverProtocol(int64_t person, std::unique_ptr<TDoneTransfersList> done, bool allKeys,
                         TContentForm* form, bool afterBooking = false);
// One person's protocol with an order the dialog prepared (its mode, movements and template);
// the document written, and with signOrOpen signed or opened. False when nothing was made.
bool printHandoverProtocol(int64_t person, TPrintOrder& order, const TDoneTransfersList* done, bool allKeys,
                           bool showWait, bool signOrOpen);
// One PDF per person into the folder, named by today, number and name, each name distinct in
// the batch and from the files already there; the files written.
QStringList printHandoverProtocolsOfPersons(const std::vector<int64_t>& persons, TPrintOrder& order,
                                            const QString& folder);

} // namespace clavora
