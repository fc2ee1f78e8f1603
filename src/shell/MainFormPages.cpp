// The main window's page commands: letters, Escape, help, re-texting after a language change,
// the tab popup, the window's picture for the dialog backdrop, and the key, shortcut and
// wheel routing of the whole window.
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Vocabulary.h"
#include "domain/UserAuthUnit.h"
#include "foundation/IniPathsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/FrameSwitchUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/MainMenuUnit.h"
#include "shell/QtTranslationsUnit.h"
#include "shell/SubsystemHooksUnit.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/WindowFrameUnit.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace clavora {

void TClavoForm::sendLetterToPage(QChar letter) {
    // Saving ends an edit: the record this workstation reserved for it is no reason to refuse,
    // as the card's own Save button does not either. Before the login there is no edit: the
    // command asks for the login as the others do.
    if (letter == u'S' && (currentUserID() != 0 || !shellGlobals().currentUserName.isEmpty())) {
        if (nestingCounter() != 0 || !mainDB().isLoaded()) return;
    } else if (!services()->checkDBReady()) {
        return;
    }
    if (letter == u'D' && !canDuplicateOnPage(currentPage(), menuState().keysCardAllowsDuplicate)) return;
    TPageFrame* f = pageTakesLetters(currentPage()) ? pageFrame(currentPage()) : nullptr;
    if (!f || !f->letterCommand(letter)) QApplication::beep();
}

bool useProgramLanguage(uint8_t language) {
    bool switched = false;
    TLngEnvironment* env = GlobalLngEnv();
    if (!env->Files().empty()) {
        const uint8_t lang = MapEnglishToUserVariant(language ? language : env->getDefaultLanguage());
        env->setLanguage(lang, kLangEnglish);
        switched = true;
    }
    (void)useQtTranslations(GetCurrentLanguageCode());
    initSharedTexts();
    return switched;
}

bool TClavoForm::retextAll(uint8_t language) {
    const bool switched = useProgramLanguage(language);
    if (!m_pageControl) return switched;
    TLngEnvironment* env = GlobalLngEnv();

    // "Language" in the language in use, the word of the user's own language in brackets when
    // that differs (a German interface on a German desktop shows no English word).
    const QString word = QStringLiteral("Language");
    QString languageCaption = TranslateText(word, kLangEnglish).Text;
    const QString own = TranslateTextTo(env, word, kLangEnglish, UserLanguage(), env->FallbackLang()).Text;
    if (!own.isEmpty() && own != languageCaption) languageCaption += QStringLiteral(" (") + own + u')';
    if (QMenu* m = m_menus.value(QStringLiteral("Language1"))) {
        // Its letter is one the other menus' titles leave free.
        QStringList others;
        for (const QAction* o : m_mainMenu->actions())
            if (o != m->menuAction() && o->isVisible()) others << o->text();
        m->setTitle(withFreeMnemonic(languageCaption, others));
    }

    for (int page = 0; page < kPageCount; ++page) {
        QString caption;
        switch (page) {
        case pgBuildings:
            caption = classWord(rcBuilding, true).Text;
            break;
        case pgDoors:
            caption = classWord(rcDoor, true).Text;
            break;
        case pgPersons:
            // The word given by renaming the tab, else the data folder's word for persons.
            caption = classWord(rcPerson, true).Text;
            break;
        case pgCylinders:
            caption = wordCylinders().Text;
            break;
        case pgKeys:
            caption = wordKeys().Text;
            break;
        case pgUsers:
            caption = wordUsers().Text;
            break;
        default:
            break;
        }
        m_pageControl->setTabText(page, caption.isEmpty() ? pageTabCaption(page) : caption + u' ');
    }
    retextMenuCaptions();
    // The translator gave the window its bare caption back: the user and the moment shown
    // return to it.
    updateTitle();

    for (int page = 0; page < kPageCount; ++page)
        if (TPageFrame* f = pageFrame(page)) {
            f->setTexts();
            // Captions of the new language may be longer: what code placed is placed again.
            if (QWidget* w = f->widget()) relayoutWidgetTree(w);
        }
    adminHooks().retextDemoTour();
    handoverHooks().retextBasketWindow();
    return switched;
}

void TClavoForm::retextMenuCaptions() {
    // These words may be renamed: each gets a letter its menu's other items leave free.
    const std::pair<const char*, QString> words[] = {
        // The tabs' own words, also after a tab was renamed.
        {"ViewBuildings1", classWord(rcBuilding, true).Text},
        {"ViewDoors1", classWord(rcDoor, true).Text},
        {"ViewUsers1", wordUsers().Text},
        {"ViewCylinders1", wordLockCylinders().Text},
        {"Users1", wordUsers().Text + QStringLiteral(" ...")},
        {"EditCylinders1", wordLockCylinders().Text + QStringLiteral(" ...")},
    };
    std::map<QMenu*, std::vector<std::pair<QAction*, QString>>> byMenu;
    for (const auto& [name, text] : words) {
        QAction* a = m_actions.value(QString::fromLatin1(name));
        const TMenuItemDef* d = findMenuItem(QString::fromLatin1(name));
        if (QMenu* menu = d ? m_menus.value(QString::fromLatin1(d->parent)) : nullptr; a && menu)
            byMenu[menu].emplace_back(a, text);
    }
    for (const auto& [menu, items] : byMenu) {
        QStringList texts, others;
        for (const auto& item : items) texts << item.second;
        for (const QAction* o : menu->actions())
            if (std::none_of(items.begin(), items.end(), [o](const auto& item) { return item.first == o; }))
                others << o->text();
        const QStringList captions = withFreeMnemonics(texts, others);
        for (size_t i = 0; i < items.size(); ++i)
            SetComponentText(items[i].first, captions[qsizetype(i)], kLangCurrent);
    }
    // The menu bar takes its titles' letters for Alt only when it lays itself out, which a
    // window waiting for its next paint has not done yet: Alt and a letter of the new words
    // would open nothing. Laying it out now takes them at once.
    (void)m_mainMenu->sizeHint();
}

void TClavoForm::languageMenuClick(QAction* action) {
    if (!action) return;
    const uint8_t id = static_cast<uint8_t>(action->data().toUInt());
    const TRootLanguage* lang = RootLanguages().findById(id);
    if (!lang || !retextAll(id)) return;
    // Without a program ini (only a data path creates one) the choice is kept for this user.
    if (!setIniValue(false, QStringLiteral("Lng"), lang->Code.left(2)))
        (void)setRegistryValue(QStringLiteral("Lng"), lang->Code.left(2));
}

void TClavoForm::helpF1Click() {
    if (currentPage() == pgTransfer) return transferHelpClick();
    if (onShowHelp)
        onShowHelp(currentPage());
    else
        showNotAvailableYet();
}

void TClavoForm::transferHelpClick() {
    if (currentUserID() == 0 && shellGlobals().currentUserName.isEmpty())
        return services()->showPleaseLoginMessage();
    goToPage(pgTransfer, true);
    MsgInfo(Unit1::GetText(5));
}

bool TClavoForm::escapePressed() {
    const int page = currentPage();
    if (TPageFrame* f = pageTakesLetters(page) ? pageFrame(page) : nullptr; f && f->isEditing()) {
        f->cancelEdit();
        return true;
    }
    return services()->gotoLastTab(page);
}

QImage TClavoForm::paintPagesPicture() {
    // The colour frame stays out of the picture; grids paint with their pages.
    m_leftColorImage->hide();
    const bool bottom = m_bottomColorPanel->isVisible();
    m_bottomColorPanel->hide();
    const QImage picture = m_content->TContentForm::paintToBitmap();
    m_leftColorImage->show();
    m_bottomColorPanel->setVisible(bottom);
    return picture;
}

QMenu* TClavoForm::prepareTabPopup(int page) {
    m_tabPopupPage = page;
    const int cls = getClassOfPage(page);
    // The text is in the language in use, so that the window's translator leaves it as it is.
    const QString rename = TranslateText(QStringLiteral("Reiter umbenennen ..."), kLangGerman).Text;
    // The tab's word first: the database's own word where the page has a record class, else
    // the caption the tab shows (handover, deadlines, journal, ...).
    QString word = cls == 0 ? QString() : classWord(cls, true).Text;
    if (word.isEmpty() && m_pageControl && page >= 0 && page < m_pageControl->count())
        word = m_pageControl->tabText(page).trimmed();
    SetComponentText(m_renameTabAction, word.isEmpty() ? rename : word + QStringLiteral(": ") + rename,
                     kLangCurrent);
    // The words are stored in the settings record: offered only to whom may change settings.
    m_renameTabAction->setEnabled((cls == rcBuilding || cls == rcDoor || cls == rcPerson) &&
                                  userAuth().grants(UserCanSettings));
    return m_tabPopup;
}

void TClavoForm::renameTabMenuClick() {
    if (!services()->checkDBReady()) return;
    const int cls = getClassOfPage(m_tabPopupPage >= 0 ? m_tabPopupPage : currentPage());
    if (cls != rcBuilding && cls != rcDoor && cls != rcPerson) return;
    if (adminHooks().showTabWordingDialog(this, cls)) retextAll(GlobalLngEnv()->getCurrentLanguage());
}

void TClavoForm::stepToShownTab(int step) {
    // A hidden page (the login page once logged in, a page the View menu hid) is never made
    // current: its caption would stand over the row with no tab shown as current.
    for (int i = m_pageControl->currentIndex() + step; i >= 0 && i < m_pageControl->count(); i += step)
        if (m_pageControl->isTabVisible(i) && m_pageControl->isTabEnabled(i)) {
            m_pageControl->setCurrentIndex(i);
            return;
        }
}

bool TClavoForm::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::Wheel)
        return QMainWindow::eventFilter(watched, event);
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != this) return QMainWindow::eventFilter(watched, event);
    switch (type) {
    case QEvent::ShortcutOverride:
        // The items' state follows the program before a shortcut is matched.
        updateMenuStates();
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (w == m_pageControl && (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) &&
            key->modifiers() == Qt::NoModifier) {
            stepToShownTab((key->key() == Qt::Key_Right) == (layoutDirection() == Qt::LeftToRight) ? 1 : -1);
            return true;
        }
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) break;
        // The menu bar that holds the keyboard (after Alt, or a menu closed by Escape) gives it
        // back to the control that had it.
        if (qobject_cast<QMenuBar*>(w)) break;
        // Dialogs in the window handle Escape themselves.
        if (m_content->topWindowFrame() || (m_content->backdrop() && m_content->backdrop()->active())) break;
        // A panel that stands inside a page (a plan's symbol editor) takes Escape itself.
        bool panelTakesIt = false;
        for (QWidget* p = w; p && p != this && !panelTakesIt; p = p->parentWidget())
            panelTakesIt = p->property("takesEscape").toBool();
        if (panelTakesIt) break;
        if (!commandAllowed()) return true;
        escapePressed();
        return true;
    }
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const bool ctrl = wheel->modifiers().testFlag(Qt::ControlModifier);
        // A dialog frame that waits for its user scrolls its lists and pages as usual; only
        // the zoom and the page behind it stay still.
        const TWindowFrame* top = m_content->topWindowFrame();
        if (!ctrl && top && top->waitsForInput() && top->isAncestorOf(w)) break;
        if (wheelZoom(ctrl, wheel->angleDelta().y())) {
            wheel->accept();
            return true;
        }
        if (w == m_pageControl) {
            // Turned over the tab row, the wheel steps as the arrows do, one tab a notch.
            const QPoint turn = wheel->angleDelta();
            const int delta = std::abs(turn.x()) > std::abs(turn.y()) ? turn.x() : turn.y();
            if (delta != 0) stepToShownTab(delta > 0 ? -1 : 1);
            wheel->accept();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace clavora
