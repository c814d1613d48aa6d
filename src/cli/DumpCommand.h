#pragma once
// `tessaly-cli dump`: what the reader sees in a workbook, as JSON Lines.

#include <ostream>

namespace tessaly::cli {

// argv[0] is "dump". The lines go to `out`, errors and usage to `err`. Returns the process exit
// status.
int RunDump(int argc, char** argv, std::ostream& out, std::ostream& err);

} // namespace tessaly::cli
