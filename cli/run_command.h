#pragma once
// `snowy run`: the app in a desktop window.

#include <string>
#include <vector>

// Runs the command with its arguments (after "run"); the exit code.
int run_window_command(const std::vector<std::string>& args);
// The command's lines of the usage text.
const char* run_window_usage();
