#pragma once
#include <stdexcept>
#include <string>
#include <vector>

// A failure inside the engine: its code and error entries. The C interface
// turns it into the engine's error state.
class EngineError : public std::runtime_error {
public:
  struct Entry {
    int code = 0;
    int nativeCode = 0;
    std::string context;
  };

  EngineError(int code, std::vector<Entry> entries)
      : std::runtime_error("engine error"), code_(code), entries_(std::move(entries)) {}
  // The usual case: one entry of the same code with a context text.
  EngineError(int code, std::string context) : EngineError(code, {{code, 0, std::move(context)}}) {}

  int code() const { return code_; }
  const std::vector<Entry> &entries() const { return entries_; }

private:
  int code_;
  std::vector<Entry> entries_;
};
