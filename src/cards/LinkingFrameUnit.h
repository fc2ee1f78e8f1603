#pragma once
// The frame a record card embeds once for every kind of link it shows (the doors of a key,
// the sub-groups of a group, ...): in view mode a read-only list of the linked records, in
// edit mode a check list of every candidate of the link kind (the linked ones ticked) with a
// search box, an optional building filter, "check all/none" and an optional selection by
// locking numbers from the clipboard. The card decides when to show, edit, save and clear:
//
//     frame->initFrame(); frame->LinkClass = rcCylinder;   // after creating the card
//     frame->setItem(id, keySystem); frame->setViewMode(true); frame->showLinks();
//     frame->setItem(id, keySystem); frame->setEditMode(); frame->startEdit(0);
//     request.links.push_back(*frame->linksToSave(id));   // before the card's save
//     frame->clearLinks();
//
// Links are written both ways (the partners get the record under the own class), except with
// OneWay (a group's sub-groups in "l7"). A saved link list is the working copy Links: links to
// records the search text or the building filter hides stay as they were.
#include "cards/LinkSaveUnit.h"
#include "database/ItemListUnit.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;

namespace clavora {

// The unit's text table ("LinkingFrame").
namespace LinkingFrameUnit {
QString GetText(int number);
QString GetTextFmt(int number, const QString& arg);
} // namespace LinkingFrameUnit

// The tab mark: a blank and a bullet after the caption.
bool isTabCaptionMarked(const QString& caption);
// The caption with the mark when links exist, without it otherwise (unchanged when it is
// already in that state).
QString markedTabCaption(const QString& caption, bool linksExist);
// For every entry's locking number, whether one of the trimmed non-empty lines equals it
// exactly; an empty locking number never matches.
std::vector<bool> matchLockNumbers(const QString& clipboardText, const std::vector<QString>& lockNumbers);

class TLinkingFrame : public QWidget {
    Q_OBJECT
public:
    explicit TLinkingFrame(QWidget* parent = nullptr);
    ~TLinkingFrame() override;

    void initFrame();
    void setItem(int64_t id, int64_t keySystemFilter);
    int64_t currentItem() const { return m_item; }
    void setViewMode(bool editable);
    void setEditMode();
    bool isEditMode() const;
    void showLinks();
    void startEdit(int64_t preselected);
    // The list the user left in the check list for the record, after the question whether its
    // parent and sibling records get it as well (asked here, before any write takes the lock);
    // none outside edit mode. A card's save writes it under its write (cards/LinkSaveUnit.h).
    std::optional<TCardLinkList> linksToSave(int64_t id);
    // linksToSave written under a write of its own, the right for the class asked per target.
    // False for item 0 and when any target was refused (shown); true without writing outside
    // edit mode.
    bool saveLinks(int64_t id, int ownClass);
    void clearLinks();
    void fillHouseCombo();
    void refreshCheckList();
    void applyCheckList();
    void fillCheckList();
    void selectAll(bool checked);
    // Ticks the check-list entries whose locking number ("k603") stands on a line of the
    // clipboard text; the error text 150 when it holds no text.
    void selectByClipboardLockNumbers();

    int64_t KeySystemFilter = 0;
    int LinkClass = 3;
    TItemList Links;
    bool OneWay = false;
    bool WithHouseFilter = false;
    bool MarkTab = true;
    // A widget of the card on the title's line (a check box in TopPanel): placed at its right
    // end, or with the search box on a line of its own when the title leaves no room.
    QWidget* TitleSide = nullptr;

    // Components.
    QFrame* TopPanel = nullptr;
    QLabel* TitleLabel = nullptr;
    QLabel* TitleLabel2 = nullptr;
    QComboBox* HouseCombo = nullptr;
    QComboBox* SeekCombo = nullptr;
    QListWidget* CheckListBox = nullptr;
    QListWidget* Listbox = nullptr;
    QFrame* EdPanel = nullptr;
    QPushButton* EdBtn = nullptr;
    QPushButton* SelectAllBtn = nullptr;
    QPushButton* SelectNoneBtn = nullptr;
    QMenu* ChecklistPopup = nullptr;
    QAction* SelectByClipboardLockNr1 = nullptr;
    QMenu* Popup = nullptr;
    QAction* Goto1 = nullptr;

signals:
    // The start-editing button: the embedding card starts the edit of the links.
    void editRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    // The tab of the sheet that holds the frame marked while links exist.
    void markTabCaption(bool linksExist);
    // Places the title, the boxes beside it, the lists and the buttons in the frame's width.
    void frameResize();

private:
    void showMasterKeyLine(int64_t keySystem);
    void gotoSelected(QListWidget* list);

    int64_t m_item = 0;
};

} // namespace clavora
