#pragma once

#include <optional>

// `ordalya --version` and `ordalya --help`: answered on standard output
// before the program touches a window, its configuration or the
// single-instance check, so they work without a display. Returns the exit
// code when one of them was given; any other argument is left to Qt.
std::optional<int> answerInfoOption(int argc, char *argv[], const char *version);
