#pragma once
#include <filesystem>

// Makes a file or directory immutable with chattr +i, which stops writing
// even for root; false where the file system does not support it.
bool makeImmutable(const std::filesystem::path &path);
void makeMutable(const std::filesystem::path &path);
