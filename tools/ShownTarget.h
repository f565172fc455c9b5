#pragma once
#include <string>

// A database as the admin command names it in what it prints and writes
// (summaries, progress, a backup's list): the target as given, but a
// server's URI without its password, which a command line may hold and a
// log must not.
std::string shownTarget(const std::string &target);
