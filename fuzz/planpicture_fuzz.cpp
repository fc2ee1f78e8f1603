// Plan pictures chosen by the user (any picture file). The input is the file.
// Properties:
// - a picture either reads into a 32-bit picture within the pixel budget, or not at all;
// - every extension gives the same verdict as the bytes themselves, a metafile name none;
// - a picture that reads becomes a JPEG plan picture of the same size, and its zoomed and
//   turned views keep the turned sizes.
#include "FuzzSupport.h"

#include "cards/FloorplanVisualUnit.h"
#include "cards/PictureHelpersUnit.h"
#include "foundation/WideSLUnit.h"
#include "shell/PictureBudgetUnit.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace clavora;
    using namespace clavora::fuzz;
    if (size > kMaxInput) return 0;
    Environment& env = freshFolder();
    // The scratch folder was emptied: this run's temporary folder is made afresh in it.
    resetInstanceTemp();
    setInstanceTempBase(env.path(QStringLiteral("temp")));
    const QByteArray input = inputBytes(data, size);

    const QImage picture = readPictureBytes(input);
    if (!picture.isNull()) {
        FUZZ_CHECK(picture.format() == QImage::Format_ARGB32);
        FUZZ_CHECK(pictureSizeWithinBudget(picture.size()));
    }
    const QString asPicture = env.path(QStringLiteral("plan.png"));
    FUZZ_CHECK(writeFile(asPicture, input));
    FUZZ_CHECK(loadPicture(asPicture).isNull() == picture.isNull());
    const QString asMetafile = env.path(QStringLiteral("plan.wmf"));
    FUZZ_CHECK(writeFile(asMetafile, input));
    FUZZ_CHECK(loadPlanPictureAsJpeg(asMetafile).isEmpty());

    const QString jpeg = loadPlanPictureAsJpeg(asPicture);
    FUZZ_CHECK(jpeg.isEmpty() == picture.isNull());
    if (picture.isNull()) return 0;
    FUZZ_CHECK(loadPicture(jpeg).size() == picture.size());
    if (picture.width() > 2000 || picture.height() > 2000) return 0;

    TVisualFloorplan view;
    FUZZ_CHECK(view.views.loadFromImage(picture, asPicture));
    for (const int rotation : {0, 90, 180, 270}) {
        view.viewKey.rotation = static_cast<uint16_t>(rotation);
        view.viewKey.zoom = static_cast<uint16_t>(rotation == 90 ? 50 : 100);
        const TPictureView* shown = view.buildViewBitmap();
        FUZZ_CHECK(shown != nullptr);
        const bool swapped = rotation == 90 || rotation == 270;
        const QImage base = view.views.findView(TViewKey{0, view.viewKey.zoom, 0})->bitmap;
        FUZZ_CHECK(shown->bitmap.width() == (swapped ? base.height() : base.width()));
    }
    return 0;
}
