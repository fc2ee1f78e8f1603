#pragma once
// Conversions through the office suite run as an outside program without a window: a DOCX to
// PDF, and old Word (.doc) or RTF templates to DOCX before they are filled.
//
// The converter is started with an argument list (never a command string), with a profile
// folder of its own for each run (so that it neither meets a running office of the user nor
// leaves settings behind), in a process group of its own, and within a time limit after which
// the whole group is killed. It writes into a private folder; the result is then copied to
// its target through a temporary file that replaces the target only when all was written.
//
// Whether the converter is there is probed once per run.
#include <QString>
#include <QStringList>
#include <chrono>

namespace clavora {

struct TConvertResult {
    bool ok = false;
    QString errorText;
    bool timedOut = false;
};

class TOfficeConverter {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeLimit{180000};

    // The program in use: the configured one (setConverterProgram), else "soffice" or
    // "libreoffice" found on the search path; '' when there is none.
    static QString program();
    // Probed once: the program exists and can be run.
    static bool available();

    // target's extension picks the format: ".pdf" or ".docx".
    static TConvertResult convert(const QString& source, const QString& target,
                                  std::chrono::milliseconds timeLimit = kDefaultTimeLimit);

    // The arguments of one run (for tests): profile folder, output folder and source.
    static QStringList arguments(const QString& profileFolder, const QString& outFolder, const QString& format,
                                 const QString& source);
};

// An absolute path sets the program ('' finds it on the search path again); forgets the probe.
void setConverterProgram(const QString& program);
void resetConverterProbe();

// "Word available": the office converter is there. Documents are filled without it, but a PDF
// from a Word template and every .doc or .rtf template need it.
bool isWordAvailable();
bool isWordFileUsable(const QString& fileName);

} // namespace clavora
