// A small language of calls on IKorvexController, so that one table of call
// sequences and answers checks the contract of every control library: in
// process against a fake backend, and through KorvexContractProbe against the
// real libraries (the Windows one under wine).
#ifndef KORVEX_TESTS_CONTRACT_CONTRACTCALLS_H
#define KORVEX_TESTS_CONTRACT_CONTRACTCALLS_H

#include <string>
#include <vector>

#include "IKorvexController.h"

namespace korvextest {

// Runs each call and returns one line of answer per call.  The calls:
//   count                     GetTargetSpecifierCount
//   size INDEX | fill INDEX   GetTargetSpecifierSize / GetTargetSpecifier
//   pathsize NAME | path NAME GetAppPathSize / GetAppPath
//   namesize NAME | name NAME GetAppDisplayNameSize / GetAppDisplayName
//   installed NAME            IsAppInstalled
//   revision                  GetInterfaceRevision
//   create CLIENT [CATALOG]   whether IKorvexController::Create gives a controller
// A fill gets a buffer of exactly the size its size call last reported, and
// "fillnull"/"pathnull"/"namenull" a null buffer.  NAME "(null)" passes a null
// pointer.  A fill that writes past its buffer answers "overrun".
std::vector<std::string> RunCalls(oxbel::korvex::api::IKorvexController& controller,
                                  const std::vector<std::string>& calls);

}  // namespace korvextest

#endif  // KORVEX_TESTS_CONTRACT_CONTRACTCALLS_H
