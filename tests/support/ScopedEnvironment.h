/*
 * Saves a variable's value before each overwrite, an empty optional meaning it was unset, and
 * undoes the saved changes on destruction.
 */
#pragma once
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Environment variables set for the object's life, then put back as they were.
class ScopedEnvironment {
public:
  ScopedEnvironment() = default;
  ~ScopedEnvironment() {
    // Newest first matters when a name is set twice: from 1, setting 2 and then 3 saves 1 and 2,
    // so undoing gives 2 and finally 1.
    for (auto it = previous_.rbegin(); it != previous_.rend(); ++it)
      it->second ? setenv(it->first.c_str(), it->second->c_str(), 1) : unsetenv(it->first.c_str());
  }
  ScopedEnvironment(const ScopedEnvironment &) = delete;
  ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

  void set(const std::string &name, const std::string &value) {
    const char *old = std::getenv(name.c_str());
    previous_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name.c_str(), value.c_str(), 1);
  }

private:
  std::vector<std::pair<std::string, std::optional<std::string>>> previous_;
};
