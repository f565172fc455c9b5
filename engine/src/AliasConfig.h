#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The aliases that name database directories, read from the first file that
// exists of: $DBENGINE_CONFIG; $XDG_CONFIG_HOME/dbengine/aliases.conf (or
// ~/.config/dbengine/aliases.conf); /etc/dbengine/aliases.conf. Lines are
// NAME=/directory, "#" starts a comment, names are compared ignoring case.
class AliasConfig {
public:
  // Reads the configuration; DBE_ERR_CONFIG when the file cannot be read.
  void load();
  const std::string &path() const { return path_; }
  // The target of an alias; nullptr when undefined.
  const std::string *target(const std::string &name) const;
  // Defines or replaces an alias in the user's file, keeping its other
  // lines, then reads the configuration again.
  void set(const std::string &name, const std::string &target);

  static std::vector<std::filesystem::path> searchPath();
  // The file alias_set writes: $DBENGINE_CONFIG when set, else the user's.
  static std::filesystem::path userFile();

private:
  std::string path_;
  std::map<std::string, std::string> aliases_; // key: name in upper case
};
