#pragma once
// The dialog seam: every message box of the program goes through one presenter.
// Tests install a scripted one and read what was shown.
#include <QString>
#include <QStringList>

namespace clavora::platform {

class Presenter {
public:
    virtual ~Presenter() = default;
    // The toolkit's plain message box: one OK button, no translation.
    virtual void plainMessage(const QString& text) = 0;
};

// Writes messages to standard error; the default until the shell installs its dialogs
// and the presenter of unattended runs.
class LoggingPresenter final : public Presenter {
public:
    void plainMessage(const QString& text) override;
};

// Records what was shown; for tests.
class RecordingPresenter final : public Presenter {
public:
    void plainMessage(const QString& text) override { shown << text; }
    QStringList shown;
};

Presenter& presenter();
Presenter* setPresenter(Presenter* p); // nullptr restores the logging presenter

class ScopedPresenter {
public:
    explicit ScopedPresenter(Presenter& p) : m_prev(setPresenter(&p)) {}
    ~ScopedPresenter() { setPresenter(m_prev); }
    ScopedPresenter(const ScopedPresenter&) = delete;
    ScopedPresenter& operator=(const ScopedPresenter&) = delete;

private:
    Presenter* m_prev;
};

} // namespace clavora::platform
