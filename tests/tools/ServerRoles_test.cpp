// The server as a firm's administrator sets it up: an owner who makes the
// tables, a clerk who may only read and write their records, a viewer who
// may only read them, and a role one grant short. Each works the stock table
// through the program's own data set and through the admin command, as
// that role on the test command's server; the engine's bookkeeping needs
// none of their rights, and none of them but the owner may write it. And a
// database of an earlier version's objects, working as before, brought up
// to date in one transaction (without a server these tests skip).
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ServerRole.h"
#include "tests/support/ServerSchema.h"
#include "tests/support/TempDir.h"
#include "tests/tools/support/DbengineRun.h"

#include "data/Exceptions.h"
#include "data/Session.h"
#include "data/Table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace {

bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// A server schema with the demonstration tables, made and owned by an
// owner role that may create tables in the schema and nothing more.
class ServerRoles : public testing::Test {
protected:
  void SetUp() override {
    if (!server.missing().empty())
      GTEST_SKIP() << server.missing();
    environment.set("DBENGINE_CONFIG", (home / "aliases.conf").string());
    owner = std::make_unique<ServerRole>(server, "stock");
    std::ofstream{home / "aliases.conf"};
    std::ofstream{home / "machine.conf"};
    ASSERT_EQ(run({"init", demo, "--demo"}).status, 0);
    server.exec("GRANT USAGE, CREATE ON SCHEMA " + schema() + " TO " + owner->name());
    auto copied = run({"copy", demo, owner->uri()});
    ASSERT_EQ(copied.status, 0) << copied.err;
  }
  void TearDown() override { Session().shutdown(); }

  ProgramResult run(const std::vector<std::string> &args) {
    return runDbengine(args, {{"DBENGINE_CONFIG", (home / "aliases.conf").string()},
                              {"DBENGINE_SYSTEM_CONFIG", (home / "machine.conf").string()}});
  }
  std::string schema() const { return server.name(); }
  // The stock table as the window opens it, as a role.
  std::unique_ptr<TTable> stockAs(const ServerRole &role) {
    auto table = std::make_unique<TTable>();
    table->setName("Table2");
    table->setDatabaseName(role.uri());
    table->setTableName("NALICH");
    table->setIndexName("Naim");
    table->open();
    return table;
  }
  int64_t counter() {
    return std::stoll(
        server.scalar("SELECT counter FROM \"dbe$changes\" WHERE table_oid = '\"NALICH\"'::regclass"));
  }
  std::string stockCount() { return server.scalar("SELECT count(*) FROM \"NALICH\""); }
  std::string csv(const std::string &name, const std::string &text) {
    const auto file = home / name;
    std::ofstream(file) << text;
    return file.string();
  }

  ServerSchema server;
  TempDir home;
  ScopedEnvironment environment;
  std::string demo = (home / "demo").string() + "/";
  std::unique_ptr<ServerRole> owner;
};

// The grants the README gives an administrator, the schema and roles named.
std::string clerkGrants(const std::string &schema, const std::string &role) {
  return "GRANT USAGE ON SCHEMA " + schema + " TO " + role + "; GRANT SELECT, INSERT, UPDATE, DELETE ON " +
         schema + ".\"NAIM\", " + schema + ".\"NALICH\" TO " + role;
}
std::string viewerGrants(const std::string &schema, const std::string &role) {
  return "GRANT USAGE ON SCHEMA " + schema + " TO " + role + "; GRANT SELECT ON " + schema + ".\"NAIM\", " +
         schema + ".\"NALICH\" TO " + role;
}
std::string oneGrantShort(const std::string &schema, const std::string &role) {
  return "GRANT USAGE ON SCHEMA " + schema + " TO " + role + "; GRANT SELECT, INSERT, UPDATE, DELETE ON " +
         schema + ".\"NAIM\" TO " + role + "; GRANT SELECT, INSERT, UPDATE ON " + schema + ".\"NALICH\" TO " +
         role;
}

} // namespace

TEST_F(ServerRoles, EachRoleDoesWhatItsGrantsAllowAndIsToldWhatItLacks) {
  struct Case {
    const char *purpose;
    std::string (*grants)(const std::string &schema, const std::string &role); // none: the owner
    bool writes;
    const char *may;     // what check says the role may do
    const char *missing; // the grant check names, "" for none
  };
  const Case cases[] = {
      {"owner", nullptr, true, "may read the tables of %s, write them and create tables there", ""},
      {"clerk", clerkGrants, true, "may read the tables of %s and write them; it may not create tables there",
       ""},
      {"viewer", viewerGrants, false,
       "may read the tables of %s; it may not write them nor create tables there", ""},
      {"short", oneGrantShort, false,
       "may read the tables of %s and write NAIM; it may not create tables there",
       "may not write NALICH: GRANT DELETE ON \"%s\".\"NALICH\" TO \"%r\""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.purpose);
    std::unique_ptr<ServerRole> made;
    if (c.grants) {
      made = std::make_unique<ServerRole>(server, c.purpose);
      server.exec(c.grants(schema(), made->name()));
    }
    const ServerRole &role = made ? *made : *owner;
    const auto spelled = [&](std::string text) {
      for (auto at = text.find("%s"); at != std::string::npos; at = text.find("%s"))
        text.replace(at, 2, schema());
      for (auto at = text.find("%r"); at != std::string::npos; at = text.find("%r"))
        text.replace(at, 2, role.name());
      return text;
    };

    // The window's data set: it opens and browses; it writes only with every right a write takes.
    const int64_t counted = counter();
    auto stock = stockAs(role);
    EXPECT_EQ(stock->recordCount(), 32);
    stock->last();
    stock->first();
    const std::string first = stock->fieldByName("Model")->displayText();
    stock->next();
    EXPECT_NE(stock->fieldByName("Model")->displayText(), first);
    EXPECT_EQ(stock->canModify(), c.writes);
    if (c.writes) {
      stock->edit();
      stock->fieldByName("Kolvo")->setText("77");
      stock->post();
      stock->append();
      stock->fieldByName("Naim")->setText("Роль");
      stock->fieldByName("Model")->setText(c.purpose);
      stock->fieldByName("Kolvo")->setText("1");
      stock->fieldByName("Zena")->setText("1");
      stock->post();
      stock->first();
      stock->deleteRecord();
      EXPECT_EQ(stockCount(), "32");
      EXPECT_EQ(server.scalar("SELECT count(*) FROM \"NALICH\" WHERE \"Kolvo\" = 77 OR \"Model\" = '" +
                              std::string(c.purpose) + "'"),
                "2");
      // Each write counted once, by the owner's bookkeeping.
      EXPECT_EQ(counter(), counted + 3);
    } else {
      for (auto change : {&TTable::edit, &TTable::insert, &TTable::append}) {
        try {
          (stock.get()->*change)();
          ADD_FAILURE() << "a change was not refused";
        } catch (const EDatabaseError &refused) {
          EXPECT_EQ(std::string(refused.what()), "Table2: Cannot modify a read-only dataset");
        }
      }
      try {
        stock->deleteRecord();
        ADD_FAILURE() << "the delete was not refused";
      } catch (const EDBEngineError &refused) {
        EXPECT_EQ(std::string(refused.what()).rfind("Table is read only", 0), 0u) << refused.what();
      }
      EXPECT_EQ(stockCount(), "32");
      EXPECT_EQ(counter(), counted);
    }
    stock.reset();

    // The admin command as the role.
    EXPECT_EQ(run({"describe", role.uri(), "NALICH"}).status, 0);
    EXPECT_EQ(run({"export", role.uri(), "NAIM"}).status, 0);
    auto imported =
        run({"import", role.uri(), "NALICH",
             csv("in.csv", "Naim,Model,Kolvo,Zena\nИмпорт," + std::string(c.purpose) + ",1,2\n")});
    EXPECT_EQ(imported.status, c.writes ? 0 : 1) << imported.err;
    if (!c.writes) {
      EXPECT_TRUE(contains(imported.err, "Table is read only")) << imported.err;
    }
    auto checked = run({"check", role.uri()});
    EXPECT_EQ(checked.status, *c.missing ? 1 : 0) << checked.out << checked.err;
    EXPECT_TRUE(contains(checked.out, "Role " + role.name() + " " + spelled(c.may) + "\n")) << checked.out;
    if (*c.missing) {
      EXPECT_TRUE(contains(checked.out, "Role " + role.name() + " " + spelled(c.missing) + "\n"))
          << checked.out;
    }
    server.exec("DELETE FROM \"NALICH\" WHERE \"Naim\" = 'Импорт'");
  }
}

// Whatever else a viewer is refused, a backup put back and a copy in place
// of the tables' records are refused whole, before anything changes.
TEST_F(ServerRoles, AViewerCannotRestoreOrReplaceTheTables) {
  ServerRole viewer(server, "viewer");
  server.exec(viewerGrants(schema(), viewer.name()));
  const std::string backup = (home / "backup").string();
  ASSERT_EQ(run({"backup", viewer.uri(), backup}).status, 0);
  const std::string before = run({"export", viewer.uri(), "NALICH"}).out;
  for (const std::vector<std::string> &command :
       {std::vector<std::string>{"restore", backup, viewer.uri()},
        std::vector<std::string>{"copy", demo, viewer.uri(), "NALICH.DB", "--replace"}}) {
    SCOPED_TRACE(command[0]);
    auto refused = run(command);
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(contains(refused.err, "Table is read only")) << refused.err;
  }
  EXPECT_EQ(run({"export", viewer.uri(), "NALICH"}).out, before);
}

// The counters are the owner's: a clerk reads and counts through the
// functions, and its own writes of the counters are refused.
TEST_F(ServerRoles, NoClerkWritesTheChangeCountersDirectly) {
  ServerRole clerk(server, "clerk");
  server.exec(clerkGrants(schema(), clerk.name()));
  const int64_t counted = counter();
  for (const char *write :
       {"UPDATE \"dbe$changes\" SET counter = counter + 1", "INSERT INTO \"dbe$changes\" VALUES (1, 1)",
        "DELETE FROM \"dbe$changes\"", "TRUNCATE \"dbe$changes\""}) {
    SCOPED_TRACE(write);
    try {
      clerk.exec(write);
      ADD_FAILURE() << "the clerk wrote the counters";
    } catch (const std::runtime_error &refused) {
      EXPECT_TRUE(contains(refused.what(), "permission denied")) << refused.what();
    }
  }
  EXPECT_EQ(clerk.exec("SELECT \"dbe$counter\"('\"NALICH\"'::regclass)")[0][0], std::to_string(counted));
  // The count of its own write moves only a table the engine counts.
  EXPECT_EQ(clerk.exec("SELECT \"dbe$count_write\"('pg_class'::regclass)")[0][0], "NULL");
  EXPECT_EQ(server.scalar("SELECT count(*) FROM \"dbe$changes\" WHERE table_oid = 'pg_class'::regclass"),
            "0");
  // Nothing a caller's search_path holds is what the owner's functions run.
  EXPECT_EQ(server.scalar("SELECT count(*) FROM pg_proc WHERE proname LIKE 'dbe$%' AND pronamespace = '" +
                          schema() +
                          "'::regnamespace AND prosecdef AND proconfig = "
                          "ARRAY['search_path=pg_catalog, pg_temp']"),
            "3");
}

namespace {
// The counting trigger function as earlier versions made it: the first
// counted every statement, the engine's own count of its write as well;
// the second once a transaction, both with the rights of whoever wrote.
std::string olderCounting(int version, const std::string &schema) {
  const std::string count = "INSERT INTO " + schema +
                            ".\"dbe$changes\" AS c (table_oid, counter) VALUES (TG_RELID, 1) ON CONFLICT "
                            "(table_oid) DO UPDATE SET counter = c.counter + 1;";
  const std::string once = "IF current_setting('dbe.counted_' || TG_RELID, true) = 't' THEN RETURN NULL; END "
                           "IF; PERFORM set_config('dbe.counted_' || TG_RELID, 't', true); ";
  return "DROP FUNCTION " + schema + ".\"dbe$counter\"(oid); DROP FUNCTION " + schema +
         ".\"dbe$count_write\"(oid); COMMENT ON TABLE " + schema + ".\"dbe$changes\" IS NULL; " +
         "CREATE OR REPLACE FUNCTION " + schema +
         ".\"dbe$count_change\"() RETURNS trigger LANGUAGE plpgsql " + "AS $body$ BEGIN " +
         (version == 2 ? once : "") + count + " RETURN NULL; END $body$";
}
} // namespace

TEST_F(ServerRoles, AnOlderDatabaseWorksAsBeforeAndIsUpgradedInOneTransaction) {
  for (const int older : {1, 2}) {
    SCOPED_TRACE(older);
    ServerRole clerk(server, "clerk");
    owner->exec(olderCounting(older, schema()));
    // What the clerk needed of the counters until now.
    server.exec(clerkGrants(schema(), clerk.name()) + "; GRANT SELECT, INSERT, UPDATE ON " + schema() +
                ".\"dbe$changes\" TO " + clerk.name());

    auto due = run({"check", owner->uri()});
    EXPECT_TRUE(contains(due.out, "The engine's objects in " + schema() + " are of version " +
                                      std::to_string(older) +
                                      ", made by an earlier version: dbengine upgrade"))
        << due.out;

    // The window works on it as before: a post of its own counted twice by the first version.
    const auto postAsClerk = [&] {
      const int64_t counted = counter();
      auto stock = stockAs(clerk);
      stock->edit();
      stock->fieldByName("Kolvo")->setText(std::to_string(older));
      stock->post();
      return counter() - counted;
    };
    EXPECT_EQ(postAsClerk(), older == 1 ? 2 : 1);

    // An upgrade that fails half-way changes nothing: a function of the new
    // version's name and another type stops it after the trigger function.
    owner->exec("CREATE FUNCTION \"dbe$counter\"(oid) RETURNS text LANGUAGE sql AS 'SELECT 1::text'");
    auto stopped = run({"upgrade", owner->uri()});
    EXPECT_EQ(stopped.status, 1) << stopped.out;
    EXPECT_TRUE(contains(stopped.err, "return type")) << stopped.err;
    EXPECT_EQ(server.scalar(
                  "SELECT prosecdef FROM pg_proc WHERE proname = 'dbe$count_change' AND pronamespace = '" +
                  schema() + "'::regnamespace"),
              "f");
    EXPECT_EQ(server.scalar("SELECT coalesce(obj_description('\"dbe$changes\"'::regclass, 'pg_class'), '')"),
              "");
    EXPECT_EQ(
        server.scalar("SELECT has_table_privilege('" + clerk.name() + "', '\"dbe$changes\"', 'UPDATE')"),
        "t");
    owner->exec("DROP FUNCTION \"dbe$counter\"(oid)");

    auto notOwner = run({"upgrade", clerk.uri()});
    EXPECT_EQ(notOwner.status, 1);
    EXPECT_TRUE(contains(notOwner.err, "belong to the role " + owner->name())) << notOwner.err;

    auto upgraded = run({"upgrade", owner->uri()});
    ASSERT_EQ(upgraded.status, 0) << upgraded.err;
    EXPECT_EQ(upgraded.out,
              "upgraded the engine's objects from version " + std::to_string(older) + " to 3\n");
    EXPECT_EQ(run({"upgrade", owner->uri()}).out, "up to date: the engine's objects are of version 3\n");
    auto sound = run({"check", clerk.uri()});
    EXPECT_EQ(sound.status, 0) << sound.out;
    EXPECT_FALSE(contains(sound.out, "version")) << sound.out;

    // Counted once a write from now on, an import of many records once; the grants of before are gone.
    EXPECT_EQ(postAsClerk(), 1);
    const int64_t counted = counter();
    ASSERT_EQ(run({"import", clerk.uri(), "NALICH",
                   csv("in.csv", "Naim,Model,Kolvo,Zena\nИмпорт,1,1,1\nИмпорт,2,1,1\nИмпорт,3,1,1\n")})
                  .status,
              0);
    EXPECT_EQ(counter(), counted + 1);
    server.exec("DELETE FROM \"NALICH\" WHERE \"Naim\" = 'Импорт'");
    EXPECT_THROW(clerk.exec("UPDATE \"dbe$changes\" SET counter = counter"), std::runtime_error);
  }
}
