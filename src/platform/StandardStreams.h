#pragma once
// Standard output and standard error as a console program's user sees them. The program writes
// UTF-8 text with "\n" line ends to std::cout and std::cerr. On Windows a console gets that text
// through WriteConsoleW, so Chinese reads right whatever the console's code page; a file or pipe
// gets the same UTF-8 bytes as on Linux, without a carriage return added before each line feed.
// On Linux the streams are left as they are.

namespace tessaly::platform {

// Call once at the start of main, before anything is written.
void UseUtf8StandardStreams();

} // namespace tessaly::platform
