#pragma once
// The program's arguments as UTF-8 texts. On Windows they come from the wide command line
// (GetCommandLineW, CommandLineToArgvW), never from the argv the C runtime builds in the ANSI
// code page, where Chinese file names would be lost.

#include <string>
#include <vector>

namespace tessaly::platform {

// The arguments, the program's name first.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

} // namespace tessaly::platform
