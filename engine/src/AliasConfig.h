#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// The aliases that name databases. They are read in layers: the machine's
// file ($DBENGINE_SYSTEM_CONFIG, normally /etc/dbengine/aliases.conf) first,
// then the user's ($XDG_CONFIG_HOME/dbengine/aliases.conf, or
// ~/.config/dbengine/aliases.conf) over it, so a name in the user's file
// wins. $DBENGINE_CONFIG, when set, is the only file. Names are compared
// ignoring case.
class AliasConfig {
public:
  struct Alias {
    std::string name; // as its file writes it
    std::string target;
    std::string file;
  };

  // Reads the configuration; DBE_ERR_CONFIG naming the file when one that
  // is there cannot be read.
  void load();
  // The file set and remove change.
  const std::string &path() const { return path_; }
  // The definition in force for a name; nullptr when undefined.
  const Alias *find(const std::string &name) const;
  const std::string *target(const std::string &name) const;
  // Every alias in force, ordered by name.
  std::vector<const Alias *> list() const;
  // Defines or replaces an alias in the writable file, keeping its other
  // lines, then reads the configuration again. The target is an absolute
  // directory or a URI (scheme://...), stored as it is.
  void set(const std::string &name, const std::string &target);
  // Takes an alias out of the writable file; DBE_ERR_UNKNOWN_DATABASE when
  // that file does not define it.
  void remove(const std::string &name);

  // The files read, in order: a later one's names win.
  static std::vector<std::filesystem::path> layers();
  // The file set writes: $DBENGINE_CONFIG when set, else the user's.
  static std::filesystem::path userFile();

private:
  std::string path_;
  std::map<std::string, Alias> aliases_; // key: name in upper case
};
