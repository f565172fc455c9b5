#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One aliases file as lines of text. Lines are NAME=target, "#" starts a
// comment, names are compared ignoring case; a byte-order mark before the
// first line is no part of it.
// A name or target without the blanks around it.
std::string trimmedAliasText(const std::string &text);
// The key a name is compared by: trimmed, in upper case.
std::string aliasKey(const std::string &name);

struct AliasFileText {
  bool byteOrderMark = false;
  std::vector<std::string> lines;

  // The name a line defines, as its key; empty for comments and blank lines.
  static std::string definedName(const std::string &line);
  // The name as the line writes it, and the target it gives.
  static std::string writtenName(const std::string &line);
  static std::string definedTarget(const std::string &line);
};

// The file's text; nullopt when there is no file. DBE_ERR_CONFIG naming the
// file and the reason when something else stands there or it cannot be read.
std::optional<AliasFileText> readAliasFile(const std::filesystem::path &file);

// Changes the file through edit, which gets its text as it is now (empty
// when there is none) and says whether it changed it (nothing is written
// when not). Writers of the same file take turns under a lock on
// a side file "<file>.lock", each reading the file afresh; the new text is
// written to a temporary file beside it and renamed over it, so a reader sees
// the old text or the new, never a part. A symbolic link is followed and
// stays, and the file keeps its permissions. DBE_ERR_CONFIG when it fails.
void rewriteAliasFile(const std::filesystem::path &file, const std::function<bool(AliasFileText &)> &edit);
