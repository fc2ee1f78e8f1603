#include "handover/BasketControllerUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Lookups.h"
#include "domain/UnitCV100TextChecks.h"
#include "domain/UserAuthUnit.h"
#include "foundation/DateHintUnit.h"
#include "foundation/BasicsUnit.h"
#include "foundation/ErrorUnit.h"
#include "foundation/IntegerListUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/LogFilesUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "handover/ReceiptHooksUnit.h"
#include "handover/TransferPageUnit.h"
#include "handover/TransferRecheckUnit.h"
#include "database/HolderUnit.h"
#include "platform/MemoryAdvice.h"
#include "shell/UnitCV100WinLists.h"
#include "shell/UnitCV100WinServices.h"

#include <QDate>
#include <QStringList>
#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace clavora {

namespace {

constexpr int kDateMaxLength = 17;

// The date part of an entry (before the first blank); 0 when it is no date of the calendar.
PackedDate dateOfEntry(const QString& text) {
    const QString t = text.trimmed();
    const qsizetype blank = t.indexOf(u' ');
    const PackedDate d = ParseDateText(blank < 0 ? t : t.left(blank), false, false);
    return PackedDateToDate(d).isValid() ? d : 0;
}

TransferModeType transferModeOf(TBasketMode mode) {
    return mode == bmTakeBack ? tmReturn : tmIssue;
}

QString withList(const QString& text, const QString& list) {
    return list.isEmpty() ? text : text + QLatin1Char('\r') + list;
}

// The entries one a line, the first ten and how many more.
QString entriesText(const QStringList& entries) {
    constexpr qsizetype kShown = 10;
    QStringList lines = entries.mid(0, kShown);
    for (QString& line : lines) line = line.trimmed();
    if (entries.size() > kShown) lines << QStringLiteral("\u2026 (+%1)").arg(entries.size() - kShown);
    return lines.join(QLatin1Char('\r'));
}

} // namespace

TBasketController::TBasketController(TBasketTable& table, TBasketHost* host)
    : m_table(table), m_host(host ? host : &m_noHost) {
    m_form.date.enabled = true;
    m_form.date.colour = TFieldColour::Input;
}

void TBasketController::setMarkedRows(std::vector<int32_t> rows) {
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [this](int32_t r) {
                                  const TBasketRow* row = m_table.row(r);
                                  return !row || row->ItemId == 0;
                              }),
               rows.end());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    m_marked = std::move(rows);
    m_form.removeEnabled = m_form.showEnabled = !m_marked.empty();
}

void TBasketController::markAllRows() {
    std::vector<int32_t> all;
    for (int32_t i = 1; i < m_table.rowCount(); ++i) all.push_back(i);
    setMarkedRows(std::move(all));
    m_host->basketChanged();
}

void TBasketController::retextMode() {
    switch (m_form.mode) {
    case bmIssueToPerson:
    case bmAttachToBunch:
        m_form.actionText = basketText(m_form.mode == bmIssueToPerson ? 241 : 242);
        m_form.dateLabel = basketText(254);
        m_form.overviewCaption = basketText(252);
        break;
    case bmTakeBack:
        m_form.actionText = basketText(248);
        if (!m_form.holders.entries.empty()) m_form.holders.entries.front().text = basketText(250);
        m_form.dateLabel = basketText(251);
        m_form.overviewCaption = basketText(253);
        break;
    default:
        break;
    }
}

bool TBasketController::offersMode(TBasketMode mode) {
    if (mode == bmNone) return true;
    const TUserAuth& auth = userAuth();
    return auth.grants(UserCanKeyIssue) && (mode != bmTakeBack || auth.grants(UserCanKeyReturn));
}

bool TBasketController::startMode(TBasketMode mode) {
    if (mode == bmNone) {
        cancelMode();
        return true;
    }
    // Refused with its reason before the form, not at Apply.
    if (!offersMode(mode)) {
        if (!userAuth().isDenied(UserCanKeyIssue)) (void)userAuth().isDenied(UserCanKeyReturn);
        return false;
    }
    if (m_host->transferRunning()) return false;
    // Every action moves keys or bunches: a basket without any gets no form to fill in vain.
    const TBasketTable::TStatistics rows = m_table.makeStatistics({});
    if (rows.others.keys + rows.others.bunches == 0) {
        MsgInfo(basketText(275));
        return false;
    }
    TMiniDB& db = mainDB();
    TTransferCombo& h = m_form.holders;
    h = TTransferCombo{};
    auto fill = [&](int cls, int64_t selected) {
        TItemList list;
        db.fillActiveItemsOfClass(cls, list);
        // Sorted as the transfer page's holders and the lists are (an umlaut beside its letter).
        for (const auto& [name, id] : itemChoices(list, false, false, 0)) h.entries.push_back({name, id});
        h.chosen = h.indexOfId(selected);
    };
    switch (mode) {
    case bmIssueToPerson:
        fill(rcPerson, m_host->personOfPersonsPage());
        h.enabled = true;
        if (!m_form.overview.enabled) m_form.overview.checked = true;
        m_form.overview.enabled = true;
        m_form.overviewForAll = {true, m_form.overviewForAll.checked, true};
        m_form.singleReceipt.enabled = true;
        break;
    case bmAttachToBunch: {
        const int64_t key = m_host->currentKeyOfKeysPage();
        fill(rcKeyBunch, db.classOfItem(key) == rcKeyBunch ? key : 0);
        h.enabled = true;
        m_form.overview.enabled = m_form.overview.checked = false;
        m_form.overviewForAll.visible = false;
        m_form.singleReceipt.enabled = m_form.singleReceipt.checked = false;
        break;
    }
    case bmTakeBack:
        h.entries.push_back({QString(), 0}); // its text comes with the mode's texts
        h.chosen = 0;
        h.enabled = false;
        if (!m_form.overview.enabled) m_form.overview.checked = true;
        m_form.overview.enabled = true;
        m_form.overviewForAll.visible = false;
        m_form.singleReceipt.enabled = true;
        break;
    default:
        return false;
    }
    h.colour = h.enabled ? TFieldColour::Input : TFieldColour::Locked;
    m_form.mode = mode;
    retextMode(); // the mode's texts in the language of the moment
    setDateText(PackedDateToText(GetLocalPackedDate()));
    m_form.topPanel = m_form.cabinetPanel = m_form.buttonsPanel = false;
    m_form.issuePanel = true;
    return true;
}

void TBasketController::cancelMode() {
    m_form.mode = bmNone;
    m_form.issuePanel = false;
    m_form.topPanel = m_form.cabinetPanel = m_form.buttonsPanel = true;
}

void TBasketController::chooseHolder(int index) {
    if (index < -1 || index >= int(m_form.holders.entries.size())) return;
    m_form.holders.chosen = index;
}

void TBasketController::setDateText(const QString& text) {
    m_form.date.text = text.left(kDateMaxLength);
    const QString t = m_form.date.text.trimmed();
    m_form.date.colour =
        !t.isEmpty() && !parseDateTimeEntry(t).ok ? TFieldColour::Invalid : TFieldColour::Input;
}

void TBasketController::dateChanged(const QString& text) {
    setDateText(text);
}

void TBasketController::dateSpin(bool up) {
    PackedDate d = dateOfEntry(m_form.date.text);
    if (d == 0)
        d = GetLocalPackedDate();
    else
        d = up ? PackedDateNextDay(d) : PackedDatePrevDay(d);
    setDateText(PackedDateToText(d));
}

void TBasketController::dateExit() {
    const TDateTimeEntry e = parseDateTimeEntry(m_form.date.text.trimmed());
    if (!e.ok) return;
    setDateText(e.stamp.isEmpty() ? PackedDateToText(e.date) : formatStoredDateTime(e.stamp));
}

void TBasketController::setSingleReceipt(bool on) {
    m_form.singleReceipt.checked = on;
    if (on) m_form.overview.checked = false;
}

void TBasketController::setOverview(bool on) {
    m_form.overview.checked = on;
    if (on) m_form.singleReceipt.checked = false;
}

void TBasketController::deleteMarkedRows() {
    m_table.deleteRows(m_marked);
    setMarkedRows({});
    m_host->basketChanged();
    // An emptied basket goes out of the way, as after a booking of all its rows.
    if (!m_table.hasAnyItems()) m_host->hideBasketWindow();
}

bool TBasketController::assignCabinetToMarked(int64_t cabinet) {
    if (m_marked.empty()) {
        MsgInfo(basketText(277));
        return false;
    }
    if (cabinet == 0) {
        // None chosen, or none to choose.
        MsgInfo(basketText(m_table.cabinetsHolding(m_marked).empty() ? 278 : 276));
        return false;
    }
    const TBasketTable::TCabinetAssignment done = m_table.assignCabinet(m_marked, cabinet);
    if (done.changed) m_host->basketChanged();
    if (!done.notHeld.empty()) {
        // The rows the cabinet cannot give out are named, one a line, with their record.
        QStringList rows;
        for (const int32_t i : done.notHeld)
            rows << basketTextFmt(274, QString::number(i)) + QStringLiteral(": ") + m_table.cell(i, bcEntry);
        MsgInfo(withList(basketTextFmt(273, QString::fromUtf8(mainDB().getCachedName(cabinet))),
                         rows.join(QLatin1Char('\r'))));
    }
    return done.changed;
}

TBasketController::TApplyResult TBasketController::apply() {
    TApplyResult result;
    if (!m_table.hasAnyItems() || m_form.mode == bmNone || !m_host->databaseReady() || m_host->cardEditing() ||
        m_host->transferRunning())
        return result;
    // The button stays disabled while the apply runs.
    m_form.applyEnabled = false;
    result = applyChecked();
    m_form.applyEnabled = true;
    // A booking of thousands of rows frees as much as it took: the system gets it back.
    platform::returnFreedMemory();
    return result;
}

namespace {

// The host's wait sign while the apply works; taken away when the apply ends.
class TApplyWait {
public:
    explicit TApplyWait(TBasketHost& host) : m_host(host) {}
    ~TApplyWait() { hide(); }
    TApplyWait(const TApplyWait&) = delete;
    TApplyWait& operator=(const TApplyWait&) = delete;
    void show() {
        if (!std::exchange(m_shown, true)) m_host.showBookingWait();
    }
    void hide() {
        if (std::exchange(m_shown, false)) m_host.hideBookingWait();
    }

private:
    TBasketHost& m_host;
    bool m_shown = false;
};

// What other workstations booked since the last look counts: the checks read the file as it
// is now (the pages follow when it changed).
void reloadWhenChanged(TMiniDB& db) {
    if (db.reloadDB() != rlLoaded) return;
    if (TShellServices* s = shellServices()) s->refreshAllTabs(false);
}

} // namespace

TBasketController::TApplyResult TBasketController::applyChecked() {
    TApplyResult result;
    result.outcome = TApplyOutcome::Stopped;
    TMiniDB& db = mainDB();
    // The wait sign stands while the apply works; every question and message of its own is
    // asked without it, and it is back at once after the answer.
    TApplyWait wait(*m_host);
    const auto tell = [&wait](const QString& text) {
        wait.hide();
        MsgInfo(text);
    };
    // stockBelowZero: Yes takes a stock below zero, so Cancel is the default answer.
    const auto ask = [&wait](const QString& text, const QString& first, const QString& second,
                             bool stockBelowZero = false) {
        wait.hide();
        const int answer = stockBelowZero ? AskThreeWayDefaultCancel(text, first, second, QString())
                                          : AskThreeWay(text, first, second, QString(), true);
        if (answer == 1 || answer == 2) wait.show(); // the apply goes on
        return answer;
    };
    // A refused right (for the action, or for each of the items) is told without the wait sign.
    const auto deniedForAny = [&wait](TUserAuthIndex r, const TItemList& list) {
        const TUserAuth& auth = userAuth();
        const bool denied = list.count() == 0 ? auth.isDeniedFor(r, 0, true)
                                              : std::any_of(list.begin(), list.end(), [&](int64_t id) {
                                                    return auth.isDeniedFor(r, id, true);
                                                });
        if (!denied) return false;
        wait.hide();
        return auth.isDeniedForAny(r, &list);
    };
    wait.show();
    reloadWhenChanged(db);
    const TBasketMode mode = m_form.mode;
    const TransferModeType transferMode = transferModeOf(mode);
    // The basket asks one right for every action, the right to issue keys; a take-back needs
    // the right of its own movement as well, so that the basket never books what the transfer
    // page would refuse.
    const TUserAuthIndex right = UserCanKeyIssue;
    const auto ownRight = static_cast<TUserAuthIndex>(rightOfTransferMode(transferMode));
    if (deniedForAny(right, TItemList()) || (ownRight != right && deniedForAny(ownRight, TItemList())))
        return result;

    // The new holder.
    THolderRef target{owStandardStorage, 0};
    const int64_t chosen = m_form.holders.chosenId();
    if (mode == bmIssueToPerson || mode == bmAttachToBunch) {
        if (chosen == 0) {
            tell(basketText(229));
            return result;
        }
        if (!db.isItemActive(chosen)) {
            tell(GetLngTextCr(49));
            return result;
        }
    }
    if (chosen != 0) {
        const int cls = db.getItemClass(chosen);
        if (cls == rcPerson)
            target = {owAPerson, chosen};
        else if (cls == rcKeyBunch)
            target = {owBunch, chosen};
        else
            return result;
        // A person cannot be the holder list's choice of an attach, nor a bunch of an issue.
        if ((mode == bmIssueToPerson) != (cls == rcPerson) && mode != bmTakeBack) return result;
    }

    const PackedDate date = dateOfEntry(m_form.date.text);
    if (date == 0) {
        tell(unreadableDateText());
        return result;
    }

    // The marked rows and what they hold.
    const bool issuing = mode == bmIssueToPerson || mode == bmAttachToBunch;
    bool holdingsTaken = false;
    for (;;) {
        // The questions before may have taken a while: the statistics read the file as it is.
        reloadWhenChanged(db);
        const TBasketTable::TStatistics s = m_table.makeStatistics(m_marked);
        if (s.marked.rows == 0) {
            if (ask(basketText(231), basketText(237), QString()) != 1) return result;
            markAllRows();
            continue;
        }
        if (mode == bmAttachToBunch && s.marked.bunches > 0) {
            tell(basketText(238));
            return result;
        }
        // Copies held by someone, lost or defective are not in stock: they cannot be issued.
        if (issuing && (s.marked.heldByPerson > 0 || s.marked.heldOtherwise > 0)) {
            tell(basketText(243));
            return result;
        }
        if (mode == bmTakeBack && s.marked.notHeldByPerson > 0) {
            if (holdingsTaken) {
                tell(basketText(249));
                return result;
            }
            holdingsTaken = true;
            // Keys added as records are taken back from their one holder; the others are named.
            const TBasketTable::TReturnSources sources = m_table.takeSoleHoldingsForReturn(m_marked);
            QStringList told;
            if (!sources.notIssued.isEmpty())
                told << withList(basketText(280), entriesText(sources.notIssued));
            if (!sources.severalHoldings.isEmpty())
                told << withList(basketText(281), entriesText(sources.severalHoldings));
            m_host->basketChanged();
            if (!told.isEmpty()) {
                tell(told.join(QStringLiteral("\r\r")));
                return result;
            }
            continue; // counted again with the holdings taken
        }
        if (s.marked.others > 0) {
            tell(basketText(234));
            return result;
        }
        if (m_form.singleReceipt.checked && s.marked.rows > 1) {
            tell(basketText(272));
            return result;
        }
        if (s.others.keys + s.others.bunches > 0) {
            const int answer =
                ask(basketText(235), basketTextFmt(236, QString::number(s.marked.rows)), basketText(237));
            if (answer == 2) {
                markAllRows();
                continue;
            }
            if (answer != 1) return result;
        }
        break;
    }

    TTransferOrderList orders;
    const TBasketTable::TFillResult filled = m_table.fillTransferOrderList(orders, &m_marked);
    if (filled.code != rOk) {
        result.failedRow = filled.failedRow;
        tell(basketTextFmt(228, QString::number(filled.failedRow)) + QLatin1Char('\r') +
             ResultText(filled.code));
        return result;
    }
    const bool overview = m_form.overview.enabled && m_form.overview.checked;
    if (mode == bmTakeBack && overview && orders.commonSource() == 0) {
        tell(basketText(255));
        return result;
    }
    orders.setModeAndTarget(transferMode, target, date);
    const int64_t user = currentUserID();
    const QString stamp =
        date == GetLocalPackedDate() ? QString::fromUtf8(toUtf8(logTimeStamp())) : QString();
    for (int32_t i = 0; i < orders.count(); ++i) {
        orders.item(i)->UserId = user;
        orders.item(i)->TimeStamp = stamp;
    }

    // The movement's right for every item and for every cabinet of the orders.
    TItemList items;
    orders.addItemsTo(items);
    if (deniedForAny(right, items)) return result;
    if (ownRight != right && deniedForAny(ownRight, items)) return result;
    for (const TransferModeType m : {tmIssue, transferMode})
        if (orders.cabinetsNotAllowed(m)) {
            tell(withList(GetLngTextCr(240), orders.cabinetsNotAllowedText(m)));
            return result;
        }
    if (orders.itemsWithoutCabinet()) {
        m_form.cabinetPanel = true;
        tell(withList(basketText(239), orders.itemsWithoutCabinetText()));
        return result;
    }
    // A stock going below zero is asked about as on the transfer page, naming the keys.
    if (issuing && orders.itemsShortOfStock() &&
        ask(withList(basketText(226), orders.shortOfStockText()), basketText(227), QString(), true) != 1)
        return result;
    // A text that cannot be stored is told.
    bool storable = true;
    for (int32_t i = 0; storable && i < orders.count(); ++i)
        storable =
            isStorableRecordText(orders.item(i)->CopyId) && isStorableRecordText(orders.item(i)->Remark);
    if (!storable) {
        wait.hide();
        if (!orders.textsAllowed()) return result;
    }
    if (issuing) {
        const QString inUse = orders.copyIdsInUseText();
        if (!inUse.isEmpty() && ask(GetLngTextCr(246) + inUse, basketText(247), QString()) != 1)
            return result;
        if (const int64_t lock = orders.findDoubleLock(target.HolderId)) {
            wait.hide();
            showDoubleLockRefusal(lock);
            return result;
        }
    }

    // What the questions relied on is checked again under the lock: another workstation may
    // book the same keys or change the holder meanwhile. A change is told once the lock is
    // given back; nothing is booked and the basket stays as it is.
    const auto stockOf = [](TMiniDB& d, int64_t id) { return d.getItemField(id, "cnt").trimmed().toInt(); };
    std::map<int64_t, int32_t> stockAsked; // each key's stock when the questions were asked
    std::set<int64_t> shortAsked;          // the keys whose shortage was asked about
    if (issuing) {
        for (const int64_t id : items) stockAsked[id] = stockOf(db, id);
        if (const auto shortNow = orders.itemsShortOfStock())
            for (const int64_t id : *shortNow) shortAsked.insert(id);
    }
    std::vector<bool> copyIdAsked;
    for (int32_t i = 0; i < orders.count(); ++i) {
        const TTransferOrder* o = orders.item(i);
        copyIdAsked.push_back(issuing && !o->CopyId.isEmpty() && hasHolderWithCopyId(db, o->ItemId, o->CopyId));
    }
    const auto recheck = [&](TMiniDB& d) {
        const auto name = [&d](int64_t id) { return QString::fromUtf8(d.getCachedName(id)); };
        QStringList lines;
        for (const int64_t id : items) {
            if (!d.isItemActive(id))
                lines << TTransferPageController::text(33).arg(name(id));
            else if (!userAuth().grants(right, id) || !userAuth().grants(ownRight, id))
                lines << TTransferPageController::text(37).arg(name(id));
        }
        if (target.HolderId != 0 && !d.isItemActive(target.HolderId))
            lines << TTransferPageController::text(35).arg(name(target.HolderId));
        if (issuing) {
            if (const auto shortNow = orders.itemsShortOfStock())
                for (const int64_t id : *shortNow) {
                    const int32_t now = stockOf(d, id);
                    const int32_t asked = stockAsked[id];
                    if (!d.isItemActive(id) || (shortAsked.count(id) > 0 && asked == now)) continue;
                    lines << TTransferPageController::text(34).arg(name(id), QString::number(now),
                                                                   QString::number(asked),
                                                                   QString::number(now - orders.countOfItem(id)));
                }
            for (int32_t i = 0; i < orders.count(); ++i) {
                const TTransferOrder* o = orders.item(i);
                if (!copyIdAsked[size_t(i)] && !o->CopyId.isEmpty() && hasHolderWithCopyId(d, o->ItemId, o->CopyId))
                    lines << TTransferPageController::text(36).arg(o->CopyId);
            }
        }
        return lines;
    };

    // The booking: one lock, one reservation and one bracket for all orders.
    TDoneTransfersList done;
    done.Mode = transferMode;
    const TRecheckedBooking booking = executeRechecked(orders, &done, {}, recheck);
    const TTransferOrderList::TResult r = booking.result;
    if (!booking.changed.isEmpty()) {
        wait.hide();
        QString message = TTransferPageController::text(30);
        for (const QString& line : booking.changed) message += QLatin1Char('\r') + line;
        MsgWarning(message + QStringLiteral("\r\r") + TTransferPageController::text(32));
        result.outcome = TApplyOutcome::Stopped;
        return result;
    }
    for (int32_t i = 0; i < orders.count(); ++i)
        if (orders.item(i)->Executed) ++result.booked;
    if (!r.ok && r.failedIndex >= 0) {
        if (const TTransferOrder* failed = orders.item(r.failedIndex)) {
            result.failedRow = failed->RowNo;
            tell(basketTextFmt(244, QString::number(failed->RowNo)));
        }
    }
    if (r.ok)
        result.outcome = TApplyOutcome::Booked;
    else
        result.outcome = result.booked > 0 ? TApplyOutcome::PartlyBooked : TApplyOutcome::Refused;
    if (result.booked == 0) return result;

    TItemList doneItems;
    done.addItemsTo(doneItems);
    m_host->refreshAfterBooking(doneItems);

    // The booked rows leave the basket.
    TIntegerList rowNumbers;
    done.addRowNumbersTo(rowNumbers);
    std::vector<int32_t> bookedRows;
    for (const int32_t n : rowNumbers) bookedRows.push_back(n);
    m_table.deleteRows(bookedRows);
    setMarkedRows({});
    cancelMode();
    m_host->basketChanged();
    if (!m_table.hasAnyItems()) m_host->hideBasketWindow();

    if (mode == bmTakeBack) {
        auto memo = std::make_unique<TDoneTransfersList>();
        memo->copyItemsFrom(done);
        setMemorizedReturns(std::move(memo));
    }

    // The receipts: the overview of the person, or the single receipt of the one row.
    const THolderRef holder =
        mode == bmTakeBack ? THolderRef{owAPerson, orders.item(0)->Source.HolderId} : target;
    const bool holderIsPerson = holder.HolderId != 0 && db.getItemClass(holder.HolderId) == rcPerson;
    const bool single = m_form.singleReceipt.enabled && m_form.singleReceipt.checked;
    const bool loanOverview = overview && holderIsPerson && (mode != bmTakeBack || orders.commonSource() != 0);
    if (loanOverview && mode == bmTakeBack) done.Mode = tmReturnOverview;
    wait.hide();
    if ((single || loanOverview) && done.count() > 0) {
        done.Holder = holder.HolderId;
        const TDoneTransfer* first = done.item(0);
        TTransferReceiptRequest req;
        req.mode = transferMode;
        req.holder = holder;
        req.firstKey = first->ItemId;
        req.cabinet = first->CabinetId;
        req.count = first->Count;
        req.date = first->ReturnDate != 0 ? first->ReturnDate : first->Date;
        req.deadline = first->Deadline;
        req.remark = first->Remark;
        req.seqNo = first->SeqNo;
        req.copyId = first->CopyId;
        req.singleReceipt = single;
        req.loanOverview = loanOverview;
        req.fromBasket = true;
        req.overviewOfAllKeys = loanOverview && mode == bmIssueToPerson && m_form.overviewForAll.checked;
        req.done = &done;
        receiptHooks().runReceiptsOfTransfer(req, m_host->ownerWidget());
    }
    return result;
}

bool takeBackAllOfHolder(int64_t holder, const QString& remark, PackedDate date) {
    if (holder == 0) return true;
    const std::unique_ptr<TDoneTransfersList> held = doneTransfersOfHolder(holder, false);
    if (!held) return false;
    TBasketTable table;
    for (int32_t i = 0; i < held->count(); ++i)
        if (const std::unique_ptr<TOwnerInfo> line = reloadHolding(held->item(i), holder)) (void)table.addHolding(*line);
    if (!table.hasAnyItems()) return true;
    TTransferOrderList orders;
    if (table.fillTransferOrderList(orders, nullptr).code != rOk) return false;
    const bool today = date == 0;
    orders.setModeAndTarget(tmReturn, {owStandardStorage, 0}, today ? GetLocalPackedDate() : date);
    const int64_t user = currentUserID();
    const QString stamp = today ? QString::fromUtf8(toUtf8(logTimeStamp())) : FormatPackedDate(date);
    for (int32_t i = 0; i < orders.count(); ++i) {
        TTransferOrder* o = orders.item(i);
        o->Remark = remark;
        o->UserId = user;
        o->TimeStamp = stamp;
    }
    if (!orders.textsAllowed()) return false;
    return orders.execute(nullptr).ok;
}

} // namespace clavora
