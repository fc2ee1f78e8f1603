#pragma once
// The real message and input dialogs behind the foundation's presenter: every message box and
// short question of the program is shown here, modally and centred on the main window (or the
// owner's window), with the translated captions the foundation composed.
#include "platform/Presenter.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace clavora {

// The dialog of one request; built apart from showing so that tests can look at it.
class TMessageDialog final : public QDialog {
    Q_OBJECT
public:
    explicit TMessageDialog(const platform::MessageRequest& request, QWidget* parent = nullptr);
    platform::MessageAnswer answer() const;
    QPushButton* button(int result) const;
    QList<QPushButton*> buttons() const { return m_buttons; }
    QCheckBox* checkBox() const { return m_check; }
    QLineEdit* input() const { return m_input; }
    // Places the dialog centred on the window.
    void centerOn(const QWidget* window);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    platform::MessageRequest m_request;
    QList<QPushButton*> m_buttons;
    QCheckBox* m_check = nullptr;
    QLineEdit* m_input = nullptr;
    qint64 m_shownAtMs = 0; // on the clock seam
};

// How long a message to be read stays deaf to Enter and Space on its text: keys typed on after
// the click that opened it fall within it; a user who read it answers with them afterwards.
constexpr qint64 kMessageReadingMs = 1000;

// The standard button width before a long caption widens it.
constexpr int kDialogButtonWidth = 75;

// The window a dialog is placed by: the owner's window, else the main window.
QWidget* dialogPlacementWindow(QObject* owner);

class WidgetPresenter final : public platform::Presenter {
public:
    void plainMessage(const QString& text) override;
    platform::MessageAnswer showMessage(const platform::MessageRequest& request) override;
};

// What the shell installs at start: the widget presenter, the counted message pump and the
// access lock's wait panel.
void installShellSeams();

} // namespace clavora
