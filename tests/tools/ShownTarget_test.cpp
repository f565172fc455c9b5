// A database named in what the admin command prints: a server's password,
// in the URI's user part or among its parameters, never shows.
#include "tools/ShownTarget.h"

#include <gtest/gtest.h>

namespace {

TEST(ShownTarget, ShowsATargetWithoutItsPassword) {
  const std::pair<const char *, const char *> cases[] = {
      {"FIRMA", "FIRMA"},
      {"/home/kladovshchik/backup/firma", "/home/kladovshchik/backup/firma"},
      {"postgresql://stock@db.example/firma", "postgresql://stock@db.example/firma"},
      {"postgresql://stock:sekrit@db.example:5432/firma", "postgresql://stock@db.example:5432/firma"},
      {"postgres://:p@ss@db.example/firma", "postgres://@db.example/firma"},
      {"postgresql://u:sekrit@db1,db2/firma?target_session_attrs=read-write",
       "postgresql://u@db1,db2/firma?target_session_attrs=read-write"},
      {"postgresql:///firma?host=/run/postgresql&password=sekrit&user=stock",
       "postgresql:///firma?host=/run/postgresql&user=stock"},
      {"postgresql:///firma?PASSWORD=sekrit", "postgresql:///firma"},
      {"postgresql:///firma?pass%77ord=sekrit&sslmode=require", "postgresql:///firma?sslmode=require"},
      {"postgresql://db.example/us@firma?passfile=/x", "postgresql://db.example/us@firma?passfile=/x"},
  };
  for (const auto &[target, shown] : cases)
    EXPECT_EQ(shownTarget(target), shown) << target;
}

} // namespace
