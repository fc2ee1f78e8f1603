#pragma once
// The groups card (page 4): locking groups (record class 7) with name, key system and remark;
// below the fields a page control with the group's direct sub-groups (written one way) and its
// cylinders, beside it the group keys, each a link frame that is edited through its
// "bearbeiten" button once the group has a key system.
//
// Every rule is TGroupsCardService's (cards/GroupsCardServiceUnit.h), the card's service: the
// card reads the fields and the link lists the user edited (readCard) and shows; the
// operations are TFrameMother's.
#include "cards/FrameMotherUnit.h"
#include "cards/GroupsCardServiceUnit.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QTabWidget;

namespace clavora {

class TLinkingFrame;

class TFrameGroups final : public TFrameMother {
    Q_OBJECT
public:
    explicit TFrameGroups(QWidget* parent = nullptr);
    ~TFrameGroups() override;

    // ----- TFrameMother ----------------------------------------------------------------------
    void initFrame() override;
    void setTexts() override;
    void setViewMode() override;
    void setEditMode() override;
    void clearCard() override;
    void showItem(int64_t id) override;
    bool newRecord() override;
    TCardSaveRequest readCard() override;
    QWidget* nameField() const override;
    void layoutCard() override;
    // The card offers no list print: nothing happens and false comes back (the list menu's
    // entry is hidden).
    bool printListOf(bool preselectSpreadsheet) override;

    // The three link frames on the group and key system.
    void setLinkItems(int64_t group, int64_t keySystem);
    // A frame's "bearbeiten": with exclusive access and a key system chosen, the key system is
    // fixed and the frame shows its check list; false when refused (shown).
    bool linkFrameEdBtnClick(TLinkingFrame* frame);
    TGroupFields readFields() const;
    // The card's service (made by this card).
    TGroupsCardService& groups() const { return static_cast<TGroupsCardService&>(service()); }

    // Components.
    QLabel* NameLabel = nullptr;
    QLineEdit* NameEd = nullptr;
    QLabel* KeysystemLabel = nullptr;
    QComboBox* KeysystemCombo = nullptr;
    QLabel* RemLabel = nullptr;
    QPlainTextEdit* RemMemo = nullptr;
    QTabWidget* LinkPageControl = nullptr;
    QWidget* LinkSubgroupsSheet = nullptr;
    TLinkingFrame* LinkSubgroupsFrame = nullptr;
    QWidget* LinkCylsSheet = nullptr;
    TLinkingFrame* LinkCylsFrame = nullptr;
    QTabWidget* KeysPageControl = nullptr;
    QWidget* LinkKeysSheet = nullptr;
    TLinkingFrame* LinkKeysFrame = nullptr;

public:
    void refillChoiceBoxes() override;

private:
    void fillKeySystemCombo();
    void setFieldsInput(bool input);
    void followLinks();
    QList<TLinkingFrame*> linkFrames() const { return {LinkSubgroupsFrame, LinkCylsFrame, LinkKeysFrame}; }

    // The key system a new group starts with: that of the group shown or saved last.
    int64_t m_keySystem = 0;
};

} // namespace clavora
