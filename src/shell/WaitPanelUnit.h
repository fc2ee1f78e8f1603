#pragma once
// The wait panel: a teal panel in the middle of a page while a long operation runs, with a
// message, an optional progress bar and an optional cancel button; and the routines that
// disable the controls of a page and enable exactly those again. While a panel stands, the
// window behind it takes no input (clicks, keys, keyboard shortcuts, the wheel): only the
// panel's own cancel button does.
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace clavora {

class TWaitPanel final : public QFrame {
    Q_OBJECT
public:
    TWaitPanel(QWidget* parent, const QString& message, const QString& cancelCaption);
    void setMax(int n);
    void setPosition(int n);
    // A new message for the next step of the run; the panel grows to hold it.
    void setMessage(const QString& message);
    int max() const { return m_max; }
    int position() const { return m_position; }
    bool cancelled() const { return m_cancelled; }
    QProgressBar* progressBar() const { return m_progress; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* messageLabel() const { return m_message; }

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The panel's size from the message in its font now, then the bar and button placed.
    void fitToMessage();
    void layoutPanel();
    QLabel* m_message = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
    int m_nextTop = 30;
    int m_max = 0;
    int m_position = 0;
    bool m_cancelled = false;
};

// While a window waits for the user (a dialog, a message, a window frame shown modally), no
// wait panel stands behind it: the visible ones, except those inside that window, are put
// aside, and shown again afterwards when they still exist.
class [[nodiscard]] TWaitPanelsAside {
public:
    explicit TWaitPanelsAside(const QWidget* waiting);
    ~TWaitPanelsAside();
    TWaitPanelsAside(const TWaitPanelsAside&) = delete;
    TWaitPanelsAside& operator=(const TWaitPanelsAside&) = delete;

private:
    QList<QPointer<TWaitPanel>> m_aside;
};

// Shows a wait panel on the parent; the caller deletes it when done.
TWaitPanel* showWaitPanel(QWidget* parent, const QString& message, const QString& cancelCaption = QString());
// Installs the wait panel as the one the access lock shows while it waits.
void installAccessLockWaitPanel();

using TControlList = QList<QPointer<QWidget>>;
// Disables every enabled direct child (panels are searched, not disabled) and lists it.
void disableControls(QWidget* container, TControlList& list);
// Enables again the listed children (panels searched); with freeList the list is emptied.
void reenableControls(QWidget* container, TControlList& list, bool freeList);

QString guidToText(const QUuid& guid);
QUuid textToGuid(const QString& text);

} // namespace clavora
