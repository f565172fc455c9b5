/*
 * Alias files are read layer by layer into one map keyed by upper-case name, and lookups are
 * answered from that map. Changes never edit the map: they rewrite the user's file under its lock
 * and then load everything again, so the map follows the files. Until load has run, lookups find
 * nothing and the path is empty.
 */
#include "AliasConfig.h"

#include "AliasFile.h"
#include "EngineError.h"
#include "dbengine.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

// An unset variable and one set to nothing look the same to callers, so both lead to the default.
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

std::filesystem::path machineFile() {
  std::string file = environment("DBENGINE_SYSTEM_CONFIG");
  return file.empty() ? "/etc/dbengine/aliases.conf" : file;
}

// "scheme://...": a server's address, which the driver for that scheme reads.
bool isUri(const std::string &target) {
  auto colon = target.find("://");
  return colon != std::string::npos && colon > 0 &&
         std::all_of(target.begin(), target.begin() + static_cast<long>(colon),
                     [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
}

void checkDefinition(const std::string &name, const std::string &target) {
  // Each of these would change how the line reads back: "=" ends the name early, a leading "#"
  // makes it a comment, and a line break starts another line.
  if (name.empty() || name[0] == '#' || name.find_first_of("=\n\r") != std::string::npos ||
      target.find_first_of("\n\r") != std::string::npos)
    throw EngineError(DBE_ERR_INVALID_ARGUMENT, "Alias: " + name);
  // A relative directory would mean a different place from each working directory.
  if (!isUri(target) && !std::filesystem::path(target).is_absolute())
    throw EngineError(DBE_ERR_INVALID_ARGUMENT, "Not an absolute directory: " + target);
}

} // namespace

std::filesystem::path AliasConfig::userFile() {
  if (std::string file = environment("DBENGINE_CONFIG"); !file.empty())
    return file;
  return usersOwnFile();
}

std::vector<std::filesystem::path> AliasConfig::layers() {
  if (std::string file = environment("DBENGINE_CONFIG"); !file.empty())
    return {file};
  return {machineFile(), usersOwnFile()};
}

void AliasConfig::load() {
  // This destroys the stored aliases, so pointers handed out by find, target and list are dead
  // after a load.
  aliases_.clear();
  path_ = userFile().string();
  for (const auto &file : layers()) {
    auto text = readAliasFile(file);
    if (!text)
      continue;
    for (const auto &line : text->lines) {
      // A later definition replaces the whole entry, its spelling and file included, whether it
      // comes from the next layer or further down the same file.
      std::string name = AliasFileText::definedName(line);
      if (!name.empty())
        aliases_[name] =
            Alias{AliasFileText::writtenName(line), AliasFileText::definedTarget(line), file.string()};
    }
  }
}

const AliasConfig::Alias *AliasConfig::find(const std::string &name) const {
  auto found = aliases_.find(aliasKey(name));
  return found == aliases_.end() ? nullptr : &found->second;
}

const std::string *AliasConfig::target(const std::string &name) const {
  const Alias *alias = find(name);
  return alias ? &alias->target : nullptr;
}

std::vector<const AliasConfig::Alias *> AliasConfig::list() const {
  std::vector<const Alias *> all;
  for (const auto &[key, alias] : aliases_)
    all.push_back(&alias);
  return all;
}

void AliasConfig::set(const std::string &name, const std::string &target) {
  const std::string clean = trimmedAliasText(name);
  checkDefinition(clean, target);
  rewriteAliasFile(userFile(), [&](AliasFileText &text) {
    bool replaced = false;
    std::vector<std::string> lines;
    for (auto &line : text.lines) {
      if (AliasFileText::definedName(line) == aliasKey(clean)) {
        // The first definition is replaced where it stands and further ones are dropped. Left in,
        // a later duplicate would win at the next load and hide the new target.
        if (replaced)
          continue;
        line = clean + "=" + target;
        replaced = true;
      }
      lines.push_back(line);
    }
    if (!replaced)
      lines.push_back(clean + "=" + target);
    text.lines = std::move(lines);
    return true;
  });
  load();
}

void AliasConfig::remove(const std::string &name) {
  const std::string key = aliasKey(name);
  bool removed = false;
  rewriteAliasFile(userFile(), [&](AliasFileText &text) {
    std::erase_if(text.lines, [&](const std::string &line) {
      // Comments and blank lines have an empty defined name, so without the test for an empty key
      // a blank name would erase them all.
      const bool defines = !key.empty() && AliasFileText::definedName(line) == key;
      removed = removed || defines;
      return defines;
    });
    return removed;
  });
  // Loading comes before the throw, so the map and the path in the message are current even when
  // nothing was removed.
  load();
  if (!removed)
    throw EngineError(DBE_ERR_UNKNOWN_DATABASE, {{DBE_ERR_UNKNOWN_DATABASE, 0, "Alias: " + name},
                                                 {DBE_ERR_UNKNOWN_DATABASE, 0, "File: " + path_}});
}
