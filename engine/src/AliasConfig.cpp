#include "AliasConfig.h"

#include "EngineError.h"
#include "dbengine.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {
std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

std::string trimmed(const std::string &text) {
  auto begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos)
    return {};
  auto end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

// The name a line defines, in upper case; empty for comments and blank lines.
std::string definedName(const std::string &line) {
  std::string text = trimmed(line);
  auto equals = text.find('=');
  if (text.empty() || text[0] == '#' || equals == std::string::npos)
    return {};
  return upper(trimmed(text.substr(0, equals)));
}

std::string environment(const char *name) {
  const char *value = std::getenv(name);
  return value ? value : "";
}

std::filesystem::path usersOwnFile() {
  std::string base = environment("XDG_CONFIG_HOME");
  if (base.empty())
    base = environment("HOME") + "/.config";
  return std::filesystem::path(base) / "dbengine" / "aliases.conf";
}
} // namespace

std::filesystem::path AliasConfig::userFile() {
  if (std::string file = environment("DBENGINE_CONFIG"); !file.empty())
    return file;
  return usersOwnFile();
}

std::vector<std::filesystem::path> AliasConfig::searchPath() {
  std::vector<std::filesystem::path> files;
  if (std::string file = environment("DBENGINE_CONFIG"); !file.empty())
    files.push_back(file);
  files.push_back(usersOwnFile());
  files.push_back("/etc/dbengine/aliases.conf");
  return files;
}

void AliasConfig::load() {
  aliases_.clear();
  path_ = userFile().string();
  for (const auto &file : searchPath()) {
    std::error_code error;
    if (!std::filesystem::exists(file, error))
      continue;
    path_ = file.string();
    std::ifstream in(file);
    if (!in)
      throw EngineError(DBE_ERR_CONFIG, "File: " + path_);
    std::string line;
    while (std::getline(in, line)) {
      std::string name = definedName(line);
      if (!name.empty())
        aliases_[name] = trimmed(line.substr(line.find('=') + 1));
    }
    return;
  }
}

const std::string *AliasConfig::target(const std::string &name) const {
  auto found = aliases_.find(upper(trimmed(name)));
  return found == aliases_.end() ? nullptr : &found->second;
}

void AliasConfig::set(const std::string &name, const std::string &target) {
  std::string clean = trimmed(name);
  if (clean.empty() || clean[0] == '#' || clean.find_first_of("=\n\r") != std::string::npos ||
      target.find_first_of("\n\r") != std::string::npos)
    throw EngineError(DBE_ERR_INVALID_ARGUMENT, "Alias: " + name);
  std::filesystem::path file = userFile();
  std::vector<std::string> lines;
  bool replaced = false;
  if (std::ifstream in(file); in) {
    std::string line;
    while (std::getline(in, line)) {
      if (definedName(line) == upper(clean)) {
        if (replaced)
          continue;
        line = clean + "=" + target;
        replaced = true;
      }
      lines.push_back(line);
    }
  }
  if (!replaced)
    lines.push_back(clean + "=" + target);
  std::error_code error;
  if (file.has_parent_path())
    std::filesystem::create_directories(file.parent_path(), error);
  // Written beside the file and renamed over it, so a failure loses nothing.
  std::filesystem::path temporary = file.string() + ".new-" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::trunc);
    for (const auto &line : lines)
      out << line << "\n";
    out.flush();
    if (!out) {
      std::filesystem::remove(temporary, error);
      throw EngineError(DBE_ERR_CONFIG, "File: " + file.string());
    }
  }
  std::filesystem::rename(temporary, file, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    throw EngineError(DBE_ERR_CONFIG, "File: " + file.string());
  }
  load();
}
