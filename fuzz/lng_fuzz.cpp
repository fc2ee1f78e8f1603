// Language files. Properties:
// - the file read from disk and the same bytes given from memory give the same groups;
// - every phrase is its leading affix, core and trailing affix in a row;
// - every phrase is found again by its text and by its core in its language, and every group
//   with a numeric ID by that ID.
#include "FuzzSupport.h"

#include "foundation/LngUnit.h"

namespace {

using namespace clavora;
using namespace clavora::fuzz;

bool sameGroups(const TLngFile& a, const TLngFile& b) {
    if (a.Groups.size() != b.Groups.size()) return false;
    for (size_t g = 0; g < a.Groups.size(); ++g) {
        const TTranslationsGroup& x = *a.Groups[g];
        const TTranslationsGroup& y = *b.Groups[g];
        if (x.Id != y.Id || x.Phrases.size() != y.Phrases.size()) return false;
        for (size_t p = 0; p < x.Phrases.size(); ++p)
            if (x.Phrases[p].Text != y.Phrases[p].Text || x.Phrases[p].Lang != y.Phrases[p].Lang) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    Environment& env = environment();
    const QByteArray input = inputBytes(data, size);
    const QString file = env.path(QStringLiteral("Fuzz.lng"));
    FUZZ_CHECK(writeFile(file, input));

    TLngEnvironment fromFile;
    const TLngFile* loaded = LoadLngFile(&fromFile, file);
    FUZZ_CHECK(loaded != nullptr);
    TLngEnvironment fromBytes;
    const TLngFile* added = AddLngText(&fromBytes, input);
    FUZZ_CHECK(added != nullptr);
    FUZZ_CHECK(sameGroups(*loaded, *added));
    TLngEnvironment fromText;
    const TLngFile* parsed = AddLngText(&fromText, DecodeLngFileBytes(input));
    FUZZ_CHECK(parsed != nullptr);
    FUZZ_CHECK(sameGroups(*loaded, *parsed));

    for (const auto& group : loaded->Groups) {
        FUZZ_CHECK(group->LngFile == loaded);
        if (group->Id > 0) {
            const TTranslationsGroup* byId = loaded->findById(group->Id);
            FUZZ_CHECK(byId != nullptr && byId->Id == group->Id);
        }
        for (const TLngPhrase& phrase : group->Phrases) {
            FUZZ_CHECK(phrase.Prefix + phrase.Core + phrase.Suffix == phrase.Text);
            FUZZ_CHECK(loaded->hasLanguage(phrase.Lang));
            const TTranslationsGroup* byText = loaded->findByText(phrase.Lang, phrase.Text);
            FUZZ_CHECK(byText != nullptr && byText->phrase(phrase.Lang) != nullptr &&
                       byText->phrase(phrase.Lang)->Text == phrase.Text);
            const TTranslationsGroup* byCore = loaded->findByCore(phrase.Lang, phrase.Core);
            FUZZ_CHECK(byCore != nullptr && byCore->phrase(phrase.Lang)->Core == phrase.Core);
            const TTranslationsGroup* byUpper = loaded->findByUpperText(phrase.Lang, phrase.UpperText());
            FUZZ_CHECK(byUpper != nullptr && byUpper->phrase(phrase.Lang)->UpperText() == phrase.UpperText());
        }
    }
    return 0;
}
