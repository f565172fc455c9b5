#pragma once
#include <string>
#include <vector>

struct sqlite3;

// The record identity of a table without row ids (WITHOUT ROWID): a number
// from 1 to 2^62 made from the record's primary key values by the SQL
// function row_identity(key columns...), the same in every process, so that
// record locks taken on it are shared with other programs. Two keys may
// give the same number; their records then share a lock, no more.
void registerRowIdentity(sqlite3 *db);
// "row_identity("A", "B")" for the quoted key columns.
std::string rowIdentityOf(const std::vector<std::string> &quotedKeyColumns);
