#pragma once
// The help page (page 12) of the main window: the manual's pages in a help viewer, with a
// button back to the page the user came from. F1 on any page shows that page's help here.
//
// The manual lies in the language's help folder (getLanguageHelpFolder); a page missing in
// the user's language is taken from the other language, and a page without help of its own
// shows the index.
#include "shell/ContentFrameUnit.h"
#include "shell/UnitCV100Win.h"

#include <QPointer>
#include <QString>

class QPushButton;

namespace clavora {

class TAWebBrowser;
class TUrlBuffer;

// The page memory of the help page; it lives for the run (reset by the test resets).
TUrlBuffer& helpUrlBuffer();

// The help file of a page: 0 "login.html", 1 "building.html", 2 "door.html", 3 "cylinder.html",
// 4 "group.html", 5 "key.html", 6 "cabinet.html", 7 "person.html", 8 "transfer.html",
// 9 "deadlines.html", 10 "logfile.html", 11 "user.html", 12 and any other "index.html".
QString helpFileNameForPage(int page);
// The full path of the help file (in the subfolder when one is named) in the current language's
// help folder; '' when it has none.
QString findHelpFile(const QString& name, const QString& subfolder = {});

// Lets the help page's memory load the file of that name (findHelpFile) and remembers the name;
// false (nothing changed) when there is no such file.
bool showHelpPage(const QString& name);
// After a change of language: the remembered page again in the new language, when it differs
// from the one shown.
void reloadHelpPage();
// F1: the help of the page on the help page, which is made current with its tab shown; false
// when the page has no help file in this language (the help page keeps what it showed and is
// shown all the same).
bool showHelpForPage(TPageHost& host, int page);

// Registers the help page's factory for page 12 with pageRegistry().
void registerHelpPage();

class TFrameHelp final : public TContentFrame, public TPageWithoutRecords {
    Q_OBJECT
public:
    // host: the main window the back button returns in; null: the host among the parents.
    explicit TFrameHelp(QWidget* parent, TPageHost* host = nullptr);
    ~TFrameHelp() override;

    int pageIndex() const override { return pgHelp; }
    QWidget* widget() override { return this; }
    void initFrame() override { showHelpIndex(); }
    void setTexts() override;

    // On the first call: the viewer, attached to the help memory, which opens its page or
    // the index. Later calls do nothing.
    void showHelpIndex();
    // Back to the page the user came from, when there is one and its tab is visible.
    void HelpBackBtnClick();

    TAWebBrowser* browser() const;
    QPushButton* backButton() const { return m_backBtn; }

private:
    TPageHost* host() const;

    TPageHost* m_host;
    QPushButton* m_backBtn = nullptr;
    QPointer<TAWebBrowser> m_browser;
};

} // namespace clavora
