// Sections appended behind the program file. Properties:
// - the image end of an ELF file lies within the file, and the search for the section area
//   starts within it;
// - the area read from a file is the file's tail from the beginning marker on, and the body
//   split off by readOwnFileAndSplit is the rest in front of it;
// - a section that reads is either there or tells why not, and written again into a fresh
//   area (compressed or not as read) it reads back as the same bytes.
#include "FuzzSupport.h"

#include "foundation/BasicsUnit.h"
#include "foundation/CacheUnit.h"
#include "foundation/ErrorUnit.h"
#include "foundation/SelfLoadSectionsUnit.h"

namespace {

using namespace clavora;
using namespace clavora::fuzz;

struct Known {
    const QByteArray& name;
    bool compressed;
};
const Known kKnown[] = {{kBeginningSectionName, false}, {kSectionPgmVersion, false}, {kSectionPgmFiles, true},
                        {kSectionMiscSysFiles, true},   {kSectionLngFilesDE, true},  {kSectionLngFilesEN, true}};

void checkSection(const QByteArray& area, const QByteArray& name, bool decompress) {
    QByteArray section;
    TSectionFault fault = sfNone;
    const bool ok = readFileSection(area, name, decompress, section, &fault);
    if (!ok) {
        FUZZ_CHECK(section.isEmpty() && fault != sfNone);
        return;
    }
    FUZZ_CHECK(fault == sfNone);
    if (!decompress) FUZZ_CHECK(section.size() <= area.size());
    // The fresh area begins with its own beginning section, which a second one cannot shadow.
    if (name == kBeginningSectionName) return;
    TGrowingMem buffer;
    FUZZ_CHECK(appendBeginningSection(&buffer));
    FUZZ_CHECK(appendFileSection(name, section, decompress, &buffer));
    const QByteArrayView written = buffer.usedBytes();
    QByteArray back;
    FUZZ_CHECK(readFileSection(QByteArray(written.data(), written.size()), name, decompress, back));
    FUZZ_CHECK(back == section);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    Environment& env = environment();
    resetGlobalStatusList();
    const QByteArray input = inputBytes(data, size);

    const int64_t imageEnd = ProgramImageEnd(input);
    FUZZ_CHECK(imageEnd == -1 || (imageEnd >= 0 && imageEnd <= input.size()));
    // The area of a small file is searched from its start or its image end.
    setSectionSearchStart(0);
    FUZZ_CHECK(sectionAreaSearchOffset(input) == 0);
    resetSectionSearchStart();
    const int64_t offset = sectionAreaSearchOffset(input);
    FUZZ_CHECK(offset >= 0 && offset <= sectionSearchStart());
    if (imageEnd >= 0) FUZZ_CHECK(offset == std::min<int64_t>(imageEnd, sectionSearchStart()));

    const QString file = env.path(QStringLiteral("program.bin"));
    FUZZ_CHECK(writeFile(file, input));
    setSectionSearchStart(0);
    TFileSections sections(file);
    TResultRec rec;
    sections.loadSelf(rec);
    const QByteArray area = sections.Area();
    if (!input.isEmpty()) FUZZ_CHECK(sections.State() == TFileSections::stLoaded);
    if (!area.isEmpty()) {
        FUZZ_CHECK(input.endsWith(area));
        FUZZ_CHECK(area.startsWith(sectionMarker(kBeginningSectionName)));
    }
    TFileSections split(file);
    QByteArray body;
    split.readOwnFileAndSplit(body);
    FUZZ_CHECK(body + split.Area() == input);
    FUZZ_CHECK(split.Area() == area);
    resetSectionSearchStart();

    for (const Known& k : kKnown) {
        FUZZ_CHECK(sections.hasSection(k.name) == area.contains(sectionMarker(k.name)));
        checkSection(area, k.name, k.compressed);
        checkSection(input, k.name, !k.compressed);
    }
    return 0;
}
