/*
 * Builds the message of an engine failure from codes, error entries and a caller's code lookup.
 * The texts pass through one collector, which drops empty ones and repeats, so the order of the
 * add() calls is the order of the lines shown.
 */
#include "data/EngineErrorText.h"

#include "text/CaseFold.h"
#include "dbengine.h"

#include <cstdio>

namespace {

std::string hexCode(int code) {
  char buffer[16];
  // At least four digits: 10 gives "000A"; a negative code shows as its unsigned form.
  std::snprintf(buffer, sizeof buffer, "%.4X", static_cast<unsigned>(code));
  return buffer;
}

// Collects texts, each once (ignoring letter case), in the order they come.
class DistinctTexts {
public:
  void add(const std::string &text) {
    if (text.empty())
      return;
    const std::string key = utf8::foldCase(text);
    for (const std::string &seen : keys_)
      if (seen == key)
        return;
    keys_.push_back(key);
    texts_.push_back(text);
  }
  std::string joined() const {
    std::string out;
    for (const std::string &text : texts_) {
      if (!out.empty())
        out += "\r\n";
      out += text;
    }
    return out;
  }

private:
  std::vector<std::string> keys_, texts_;
};

} // namespace

std::string engineInitFailureText(int code) {
  return "An error occurred while attempting to initialize the database engine (error $" + hexCode(code) +
         ")";
}

std::string engineFailureText(int code, const std::vector<EDBEngineError::Entry> &entries,
                              const std::function<std::string(int code)> &codeText) {
  const bool driverFailure = code == DBE_ERR_DRIVER;
  DistinctTexts texts;
  if (!driverFailure)
    texts.add(codeText(code));
  for (const EDBEngineError::Entry &entry : entries) {
    // A non-zero native code means the entry's context speaks for it. With code $2701 and one
    // entry of the same code, native code 0, the lookup's text is added twice but appears once.
    if (entry.nativeCode == 0 && !driverFailure)
      texts.add(codeText(entry.code));
    texts.add(entry.context);
  }
  const std::string text = texts.joined();
  return text.empty() ? "Engine error $" + hexCode(code) : text;
}
