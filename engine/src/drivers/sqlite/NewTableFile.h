#pragma once
#include <filesystem>
#include <string>
#include <vector>

// A table file made under a hidden name beside the table it becomes
// (".NALICH.DB.create-Xy12ab"), so that nobody sees it half made. Its maker
// holds a lock on it while it lives: a file of that form that nobody holds
// is what a maker killed half-way left, and removeLeftovers takes it away.
class NewTableFile {
public:
  // work names what the file is made for: "create", "restore".
  NewTableFile(const std::filesystem::path &table, const std::string &work);
  ~NewTableFile(); // removes the file and its side files unless it was given its name
  NewTableFile(const NewTableFile &) = delete;
  NewTableFile &operator=(const NewTableFile &) = delete;

  const std::filesystem::path &path() const { return path_; }
  // Gives the file the table's name; DBE_ERR_TABLE_EXISTS when it is taken.
  void giveName(const std::filesystem::path &table);
  // Puts the file in the place of the table's file, which may be there.
  void replace(const std::filesystem::path &table);

  // Removes what makers killed half-way left in a directory (with their
  // side files), never a file a living maker holds: those of one table file
  // when named, else all. The names removed, sorted.
  static std::vector<std::string> removeLeftovers(const std::filesystem::path &directory,
                                                  const std::string &table = "");

  // An SQLite database file, by the header every one begins with; the log,
  // shared-memory and record-lock files beside a table have none.
  static bool isTableFile(const std::filesystem::path &file);

private:
  void removeSideFiles() const;
  std::filesystem::path path_;
  int lock_ = -1; // the descriptor whose lock tells that the maker lives
  bool named_ = false;
};
