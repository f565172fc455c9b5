#include "PrefixSearch.h"

#include "CaseFold.h"

namespace {
class Search {
public:
  Search(TableDriver &table, int column, const std::u32string &prefix)
      : table_(table), column_(column), prefix_(prefix) {}

  std::optional<std::string> from(const std::string &spelled, size_t position) {
    if (position == prefix_.size())
      return spelled;
    for (char32_t variant : caseVariants(prefix_[position])) {
      std::string candidate = spelled + encodeUtf8(variant);
      auto smallest = table_.smallestAtLeast(column_, candidate);
      if (!smallest || smallest->compare(0, candidate.size(), candidate) != 0)
        continue; // no value starts with this spelling
      if (auto found = from(candidate, position + 1))
        return found;
    }
    return std::nullopt;
  }

private:
  TableDriver &table_;
  int column_;
  std::u32string prefix_;
};
} // namespace

std::optional<std::string> smallestSpellingOfPrefix(TableDriver &table, int column, const std::string &prefix) {
  return Search(table, column, decodeUtf8(prefix)).from("", 0);
}
