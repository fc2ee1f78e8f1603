// Command strings. Properties:
// - every record read ends at the reading position and its data are the bytes of the string
//   right in front of it;
// - the parsed list holds the same records;
// - the records written again (groups through setGroup) read back as the same records, and
//   writing those once more gives the same bytes.
#include "FuzzSupport.h"

#include "foundation/CommandStrUnit.h"

#include <tuple>
#include <vector>

namespace {

using namespace clavora;
using namespace clavora::fuzz;

using Record = std::tuple<int, int, int, QByteArray>; // command, group, sub-value, data

std::vector<Record> readAll(const QByteArray& bytes) {
    TCommandStr str;
    str.loadFrom(bytes);
    std::vector<Record> out;
    TCommandRec rec;
    while (str.readNext(rec) == crRecordRead) {
        FUZZ_CHECK(rec.Length >= 0);
        FUZZ_CHECK(rec.Command != kCmdLengthBits24 && rec.Command != kCmdLengthBits16 && rec.Command != kCmdGroup);
        const int64_t end = str.readPosition();
        FUZZ_CHECK(end >= rec.Length + 4 && end <= bytes.size());
        FUZZ_CHECK((rec.Length == 0) == (rec.Data == nullptr));
        const QByteArray payload = commandRecDataToString(rec);
        FUZZ_CHECK(payload == bytes.mid(end - rec.Length, rec.Length));
        out.emplace_back(rec.Command, rec.Group, rec.SubValue, payload);
    }
    return out;
}

QByteArray writeAll(const std::vector<Record>& records) {
    TCommandStr str;
    for (const auto& [command, group, subValue, data] : records) {
        if (group != str.writeGroup()) FUZZ_CHECK(str.setGroup(static_cast<uint8_t>(group)));
        TCommandRec rec;
        rec.Command = static_cast<uint8_t>(command);
        rec.Group = static_cast<uint8_t>(group);
        rec.SubValue = static_cast<uint8_t>(subValue);
        rec.Data = data.isEmpty() ? nullptr : data.constData();
        rec.Length = static_cast<int32_t>(data.size());
        FUZZ_CHECK(str.appendRecord(rec));
    }
    return str.bytes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    const QByteArray input = inputBytes(data, size);

    const std::vector<Record> records = readAll(input);

    TCommandStr str;
    str.loadFrom(input);
    FUZZ_CHECK(str.bytes() == input);
    TCommandList list;
    FUZZ_CHECK(list.parse(&str));
    FUZZ_CHECK(static_cast<size_t>(list.Count()) == records.size());
    for (int i = 0; i < list.Count(); ++i) {
        const TCommandRec& rec = list.item(i)->Rec;
        FUZZ_CHECK(Record(rec.Command, rec.Group, rec.SubValue, commandRecDataToString(rec)) ==
                   records[static_cast<size_t>(i)]);
    }

    const QByteArray written = writeAll(records);
    FUZZ_CHECK(readAll(written) == records);
    FUZZ_CHECK(writeAll(records) == written);
    return 0;
}
