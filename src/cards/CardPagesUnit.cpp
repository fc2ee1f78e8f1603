#include "cards/CardPagesUnit.h"

#include "cards/FrameLoginUnit.h"
#include "shell/UnitCV100Win.h"

namespace clavora {

void registerCardPages() {
    pageRegistry().registerPage(pgLogin,
                                [](QWidget* parent) -> TPageFrame* { return new TFrameLogin(parent); });
}

} // namespace clavora
