#pragma once
// A file manager for tests: records each file it is asked to show and answers as told; a
// refusal that comes later is given with refuseLater().
#include "platform/FileManager.h"

#include <QStringList>
#include <vector>

namespace clavora::platform {

class RecordingFileManager final : public FileManager {
public:
    bool showItem(const QString& path, std::function<void()> onRefused) override;
    // Runs the refusals of the requests answered so far, as a file manager's error replies.
    void refuseLater();
    QStringList shown;
    bool available = true;

private:
    std::vector<std::function<void()>> m_pending;
};

} // namespace clavora::platform
