#pragma once
// The file-manager seam: shows a file selected in its folder. The desktop's file manager is
// asked over the session bus (org.freedesktop.FileManager1, ShowItems) with the file's URL as
// a message argument, never through a shell. Without a bus or a file manager that offers the
// interface the caller is told at once, so that it can open the folder instead.
#include <QString>
#include <functional>

namespace clavora::platform {

class FileManager {
public:
    virtual ~FileManager() = default;
    // Asks for the file of an absolute path to be shown selected. False when no file manager
    // can be asked. When true, the answer comes later: a refusal runs onRefused (on the event
    // loop), so that the caller can still open the folder.
    virtual bool showItem(const QString& path, std::function<void()> onRefused) = 0;
};

// The desktop's file manager over D-Bus (nothing when the program is built without Qt DBus).
class DBusFileManager final : public FileManager {
public:
    // The session bus, or the bus at that address.
    explicit DBusFileManager(QString busAddress = {}) : m_busAddress(std::move(busAddress)) {}
    bool showItem(const QString& path, std::function<void()> onRefused) override;

private:
    QString m_busAddress;
};

// A file manager that is never there: everything falls back to the folder.
class NoFileManager final : public FileManager {
public:
    bool showItem(const QString&, std::function<void()>) override { return false; }
};

// The one installed, else the default (the D-Bus one unless a test program set another).
FileManager& fileManager();
FileManager* setFileManager(FileManager* manager); // nullptr: the default
// Test programs make the default one that never reaches the desktop; nullptr: D-Bus.
void setDefaultFileManager(FileManager* manager);

class ScopedFileManager {
public:
    explicit ScopedFileManager(FileManager& m) : m_prev(setFileManager(&m)) {}
    ~ScopedFileManager() { setFileManager(m_prev); }
    ScopedFileManager(const ScopedFileManager&) = delete;
    ScopedFileManager& operator=(const ScopedFileManager&) = delete;

private:
    FileManager* m_prev;
};

} // namespace clavora::platform
