#pragma once
#include <stdexcept>
#include <string>
#include <vector>

// The failures of the data layer and of the program. Every failure is an
// Exception with a message text (UTF-8) and a class name that the start-up
// failure box shows. Nothing catches them but the event-loop boundary and the
// program entry.
class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string &message) : std::runtime_error(message) {}
  std::string message() const { return what(); }
  virtual const char *className() const { return "Exception"; }
};

// The silent failure: it ends the handling of an event and is never reported.
class EAbort : public Exception {
public:
  explicit EAbort(const std::string &message = "Operation aborted") : Exception(message) {}
  const char *className() const override { return "EAbort"; }
};

// A failure of the data-set layer ("Table2: Cannot modify a read-only dataset").
class EDatabaseError : public Exception {
public:
  using Exception::Exception;
  const char *className() const override { return "EDatabaseError"; }
};

// A failure the database engine reported: its code, its error entries, and
// the engine failure text as the message.
class EDBEngineError : public EDatabaseError {
public:
  struct Entry {
    int code = 0;
    int nativeCode = 0;
    std::string context;
  };
  EDBEngineError(int code, std::vector<Entry> entries, const std::string &message)
      : EDatabaseError(message), code_(code), entries_(std::move(entries)) {}
  const char *className() const override { return "EDBEngineError"; }
  int errorCode() const { return code_; }
  const std::vector<Entry> &entries() const { return entries_; }

private:
  int code_;
  std::vector<Entry> entries_;
};
