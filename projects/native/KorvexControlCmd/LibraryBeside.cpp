// A stand-in for libKorvexControl that the build tree's tool is linked
// against and never loads.  Its SONAME, "$ORIGIN/libKorvexControl.so.3",
// becomes the tool's DT_NEEDED entry, so that the loader opens the library
// beside the tool by that one name.  It defines the one symbol the tool
// imports.
#include "IKorvexController.h"

namespace oxbel {
namespace korvex {
namespace api {

IKorvexController* IKorvexController::Create(const char*, const char*) {
    return nullptr;
}

}  // namespace api
}  // namespace korvex
}  // namespace oxbel
