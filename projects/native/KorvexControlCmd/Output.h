// Standard output as the tool writes it: results are data, written as they are,
// and a write that fails is never reported as success.
#ifndef KORVEXCONTROLCMD_OUTPUT_H
#define KORVEXCONTROLCMD_OUTPUT_H

#include <string_view>

namespace korvexcmd {

// Makes a closed pipe fail a write instead of ending the process, and on
// Windows puts standard output in binary mode.  Called from the first write on,
// once every program that the run launches has started, so that none of them
// inherits the ignored signal.
void PrepareOutput();

// Writes `text` to standard output; false when it was not taken.
bool WriteOutput(std::string_view text);

// Flushes standard output; the failure status when anything written to it was
// lost, `status` otherwise.
int FinishOutput(int status);

}  // namespace korvexcmd

#endif  // KORVEXCONTROLCMD_OUTPUT_H
