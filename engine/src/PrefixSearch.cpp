#include "PrefixSearch.h"

#include "text/CaseFold.h"
#include "text/Utf8.h"

namespace {
bool startsWith(const std::string &text, const std::string &prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

class Search {
public:
  Search(const SmallestAtLeast &seek, const std::u32string &prefix) : seek_(seek), prefix_(prefix) {}

  // known: the smallest value at least `spelled`, when already read. A
  // value that is the smallest at least X is also the smallest at least
  // any Y between X and itself, so one seek often serves several steps.
  std::optional<std::string> from(const std::string &spelled, size_t position,
                                  std::optional<std::string> known) {
    if (position == prefix_.size())
      return spelled;
    for (char32_t variant : utf8::caseVariants(prefix_[position])) {
      std::string candidate = spelled;
      utf8::append(candidate, variant);
      if (!known || *known < candidate)
        known = seek_(candidate);
      if (!known || !startsWith(*known, spelled))
        return std::nullopt; // nothing with this beginning from here on
      if (!startsWith(*known, candidate))
        continue; // no value starts with this spelling
      if (auto found = from(candidate, position + 1, known))
        return found;
      known.reset();
    }
    return std::nullopt;
  }

private:
  const SmallestAtLeast &seek_;
  std::u32string prefix_;
};
} // namespace

std::optional<std::string> smallestSpellingOfPrefix(const SmallestAtLeast &seek, const std::string &prefix) {
  return Search(seek, utf8::decodeAll(prefix)).from("", 0, std::nullopt);
}
