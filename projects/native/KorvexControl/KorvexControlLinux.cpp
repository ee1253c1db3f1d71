// Linux backend of the application-control library (work in progress).
#include "IKorvexController.h"

namespace oxbel::korvex::api {

IKorvexController* IKorvexController::Create(const char*, const char*) { return nullptr; }

}  // namespace oxbel::korvex::api
