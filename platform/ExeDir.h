// The folder of the running executable, read from /proc/self/exe (never argv[0]): the program's
// working folder and the place of its run-time data.
#pragma once

#include <string>

namespace platform {

// Absolute folder of the executable, without a trailing '/'.
std::string ExecutableDir();

// Makes the executable's folder the working folder; false when it could not be changed.
bool ChangeToExecutableDir();

}  // namespace platform
