#pragma once
// The three small windows of the client data: the client's name, branch and next form number;
// the names of the key systems 1..500 (with an import from the clipboard); and the words a
// page uses for its records. Each shows as a window frame on the content window; the work is
// done by admin/ClientDataUnit.h.
#include "shell/ContentFrameUnit.h"

#include <QList>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace clavora {

class TContentForm;

class TMandantFrame final : public TContentFrame {
    Q_OBJECT
public:
    explicit TMandantFrame(QWidget* parent = nullptr);
    // False when the lock was refused (shown): the window does not open.
    bool load();
    // True when stored (or shown read-only to a user without the settings right); a bad number
    // is shown and the window stays open.
    bool SaveBtnClick();

    QLineEdit* TitleEd;
    QLineEdit* BranchEd;
    QLineEdit* SeqNrEd;
};

class TKeySystemsFrame final : public TContentFrame {
    Q_OBJECT
public:
    explicit TKeySystemsFrame(QWidget* parent = nullptr);
    void fill();
    // True when the names were stored and the window may close.
    bool SaveBtnClick();
    void ImportClipboard1Click();
    QStringList names() const;
    // The names shown to be read only: no field takes typing, nothing can be imported.
    void setLookOnly();
    bool lookOnly() const { return m_lookOnly; }

    QScrollArea* ScrollBox1;
    QPushButton* ImportBtn;
    // Edit n - 1 holds key system n.
    QList<QLineEdit*> Edits;
    // Enabled once a name was changed.
    bool Changed = false;
    std::function<void()> OnChange;

private:
    bool m_lookOnly = false;
};

class TTabWordingFrame final : public TContentFrame {
    Q_OBJECT
public:
    TTabWordingFrame(int cls, const QString& languageCode, QWidget* parent = nullptr);
    // The boxes start with the words the tab shows now: the database's words of the class and
    // language, else the program's own. Stores the trimmed words; false when that failed or
    // when both boxes still hold the words they started with (nothing is written then).
    bool store() const;

    QLineEdit* SingularEd;
    QLineEdit* PluralEd;

private:
    int m_cls;
    QString m_languageCode;
    QString m_startSingular;
    QString m_startPlural;
};

// The windows, modal on the content window of owner (or of the main window); their results.
bool showMandantForm(QWidget* owner);
bool showKeySystemsForm(QWidget* owner);
// Only for buildings, doors and persons (false at once for others); true when new words were
// stored.
bool editTabWording(QWidget* owner, int cls);

} // namespace clavora
