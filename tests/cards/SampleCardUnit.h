#pragma once
// A whole record card written the one way (the head of cards/FrameMotherUnit.h): key cabinets
// with one field, the place, and one link list, the keys kept in the cabinet. Start, save,
// delete, duplicate, reactivation, the refusals and the journal lines are the base's.
#include "cards/FrameMotherUnit.h"
#include "cards/LinkingFrameUnit.h"
#include "database/MiniDBUnit.h"

#include <QFormLayout>
#include <QLineEdit>

namespace clavora::test {

// The rules: the base's, and a cabinet that still holds keys is not deleted.
class TSampleCabinetService final : public TRecordCardService {
public:
    TSampleCabinetService() : TRecordCardService(rcKeyCabinet, UserCanEditKeys) {}

protected:
    TCardServiceResult canDelete(int64_t id) override {
        if (!db().hasLinksOfClass(id, rcKey)) return {};
        return shownCardError(TCardStatus::InUse, QStringLiteral("Der Schrank enth\u00E4lt Schl\u00FCssel."),
                              id);
    }
};

// The card: its fields in the edit panel, what it shows and what it saves.
class TSampleCabinetCard final : public TFrameMother {
public:
    explicit TSampleCabinetCard(QWidget* parent = nullptr)
        : TFrameMother(pgCabinets, std::make_unique<TSampleCabinetService>(), parent) {
        auto* form = new QFormLayout(EdContent);
        NameEd = new QLineEdit(EdContent);
        PlaceEd = new QLineEdit(EdContent);
        KeysFrame = new TLinkingFrame(EdContent);
        KeysFrame->initFrame();
        KeysFrame->LinkClass = rcKey;
        form->addRow(QStringLiteral("Schrank:"), NameEd);
        form->addRow(QStringLiteral("Ort:"), PlaceEd);
        form->addRow(KeysFrame);
        connect(KeysFrame, &TLinkingFrame::editRequested, this, [this] {
            KeysFrame->setEditMode();
            KeysFrame->startEdit(0);
        });
        for (QLineEdit* e : {NameEd, PlaceEd}) watchReadOnlyTyping(e);
        setViewMode();
    }
    TCardSaveRequest readCard() override {
        TCardSaveRequest r{0, NameEd->text(), {{"Ort", PlaceEd->text()}}, {}};
        if (std::optional<TCardLinkList> keys = KeysFrame->linksToSave(currentItem()))
            r.links.push_back(*keys);
        return r;
    }
    void showItem(int64_t id) override {
        TFrameMother::showItem(id);
        NameEd->setText(mainDB().getItemFieldW(id, "n"));
        PlaceEd->setText(mainDB().getItemFieldW(id, "Ort"));
        KeysFrame->setItem(id, 0);
        KeysFrame->setViewMode(false);
        KeysFrame->showLinks();
    }
    void clearCard() override {
        TFrameMother::clearCard();
        NameEd->clear();
        PlaceEd->clear();
        KeysFrame->setItem(0, 0);
        KeysFrame->clearLinks();
    }
    void setViewMode() override {
        TFrameMother::setViewMode();
        for (QLineEdit* e : {NameEd, PlaceEd}) e->setReadOnly(true);
    }
    void setEditMode() override {
        TFrameMother::setEditMode();
        for (QLineEdit* e : {NameEd, PlaceEd}) e->setReadOnly(false);
        KeysFrame->setItem(currentItem(), 0);
        KeysFrame->setViewMode(true); // its edit button
    }
    QWidget* nameField() const override { return NameEd; }

    QLineEdit* NameEd = nullptr;
    QLineEdit* PlaceEd = nullptr;
    TLinkingFrame* KeysFrame = nullptr;
};

} // namespace clavora::test
