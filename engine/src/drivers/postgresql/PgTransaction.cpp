// Transactions on the connection, and the fate of one whose commit's
// answer was lost, found out by its id.
#include "drivers/postgresql/PgConnection.h"

#include "EngineError.h"
#include "dbengine.h"
#include "drivers/postgresql/PgError.h"

#include <libpq-fe.h>

#include <iterator>

namespace {
// How often the fate of a transaction whose old session would not end yet is asked.
constexpr int kFateQuestions = 3;
constexpr const char *kTransactionFailed = "The transaction failed on the server; none of it was stored";
constexpr const char *kFateUnknown =
    "Whether the last change was stored is not known until the database server can be reached again";
} // namespace

void PgConnection::holdTransaction(bool readOnly) {
  if (readOnly) {
    // Its isolation is said by its first statement, alone: in a batch, the
    // statements it prepares first would have begun the transaction already.
    execute("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY");
    transaction_ = Transaction{"", generation_};
  } else {
    begin();
  }
  held_ = true;
  heldReadOnly_ = readOnly;
}

void PgConnection::releaseTransaction(bool commit) {
  if (!held_)
    return;
  held_ = false;
  if (commit && !heldReadOnly_)
    this->commit();
  else
    rollback();
}

std::vector<PgResult> PgConnection::begin(const std::vector<PgStatement> &statements,
                                          const std::string &beginStatement) {
  std::vector<PgStatement> batch{{beginStatement, {}},
                                 {"SELECT pg_current_xact_id()::text, pg_backend_pid()", {}}};
  batch.insert(batch.end(), statements.begin(), statements.end());
  std::vector<PgResult> results;
  try {
    results = runAll(batch);
  } catch (const EngineError &) {
    rollbackOnServer(); // a statement the server refused left the transaction open and failed
    throw;
  }
  // Another server session than the connection's own: a pooler between runs
  // each transaction where it likes, and the record locks are not there.
  if (results[1].integer(0, 1) != session_.pid)
    refuseShared("a transaction began in another server session");
  transactionId_ = results[1].text(0, 0);
  transaction_ = Transaction{transactionId_, generation_};
  return {std::make_move_iterator(results.begin() + 2), std::make_move_iterator(results.end())};
}

// The commit and what runs after it are two groups of one round trip, so
// that what fails after the commit cannot undo it.
std::optional<PgResult> PgConnection::commit(const std::vector<PgStatement> &afterwards,
                                             const std::string &last,
                                             std::vector<PgResult> *afterwardsResults) {
  if (!transaction_)
    return std::nullopt;
  Transaction transaction = *transaction_;
  std::vector<PgStatement> committing;
  if (!last.empty())
    committing.push_back({last, {}});
  committing.push_back({"COMMIT", {}, false});
  std::vector<const std::vector<PgStatement> *> groups{&committing};
  if (!afterwards.empty())
    groups.push_back(&afterwards);
  std::optional<EngineError> lost;
  bool lastFailed = false, afterwardsFailed = false;
  try {
    ensureConnected();
    std::vector<std::string> toPrepare;
    std::vector<GroupAnswer> answers = pipeline(groups, toPrepare);
    afterwardsFailed = !afterwards.empty() && (answers.size() < 2 || answers[1].failed ||
                                               answers[1].results.size() != afterwards.size());
    if (answers.empty() || answers[0].results.size() != committing.size()) {
      forgetPrepared(toPrepare);
      // A failed last statement made the server skip the commit: the transaction stays open.
      lastFailed = !last.empty() && !answers.empty() && answers[0].results.empty() && answers[0].failed;
      fail(answers.empty() || !answers[0].failed ? nullptr : answers[0].failed->release());
    }
    if (afterwardsFailed)
      forgetPrepared(toPrepare);
    transaction_.reset();
    // A transaction that failed on the server is rolled back by COMMIT.
    if (answers[0].results.back().command() != "COMMIT")
      throw EngineError(DBE_ERR_DRIVER, {{DBE_ERR_DRIVER, 0, kTransactionFailed}});
    if (afterwardsResults && !afterwards.empty() && !afterwardsFailed)
      *afterwardsResults = std::move(answers[1].results);
    if (last.empty())
      return std::nullopt;
    return std::move(answers[0].results.front());
  } catch (const EngineError &error) {
    transaction_.reset();
    if (error.code() != DBE_ERR_SERVER_LOST) {
      if (lastFailed)
        rollbackOnServer();
      if (afterwardsFailed && conn_) {
        try {
          runAll(afterwards); // they failed in the transaction that failed: once more after it
        } catch (const EngineError &) {
          // Its session ended: so did what it was to release.
        }
      }
      throw; // the server refused it: not stored
    }
    lost = error;
  }
  bool wasStored = false;
  try {
    wasStored = stored(transaction.id);
  } catch (const EngineError &again) {
    if (!failsConnection(again.code()))
      throw;
    unsettled_ = transaction.id;
    std::vector<EngineError::Entry> entries = lost->entries();
    if (again.code() != DBE_ERR_SERVER_LOST) // a server back that would not take the new connection
      entries.insert(entries.end(), again.entries().begin(), again.entries().end());
    entries.push_back({DBE_ERR_SERVER_LOST, 0, kFateUnknown});
    throw EngineError(DBE_ERR_SERVER_LOST, entries);
  }
  if (!wasStored)
    throw *lost;
  return std::nullopt; // stored, but what its last statement gave was lost with the answer
}

void PgConnection::rollback() {
  bool sameSession = transaction_ && transaction_->generation == generation_;
  transaction_.reset();
  if (sameSession)
    rollbackOnServer(); // else the transaction ended with its session
}

// Never throws: it runs while a failure unwinds, and when a table closes.
void PgConnection::rollbackOnServer() {
  if (!conn_ || !stands())
    return;
  try {
    pg_result *result = exec("ROLLBACK");
    countRoundTrip();
    PQclear(result);
  } catch (const EngineError &) {
    // The session ended before its answer came, and the transaction with it.
  }
}

// Asked on a new connection, which ended the transaction's session first if
// it still lived, so that the answer is final.
bool PgConnection::stored(const std::string &transactionId) {
  if (unsettled_ == transactionId)
    unsettled_.reset();
  for (int asked = 0; asked < kFateQuestions; ++asked) {
    std::string status;
    try {
      PgResult fate = run("SELECT pg_xact_status($1::xid8)", {transactionId});
      status = fate.isNull(0, 0) ? "" : fate.text(0, 0);
    } catch (const EngineError &error) {
      if (error.code() != DBE_ERR_VALUE)
        throw;
      return false; // an id in the future: a server (a promoted standby) that never had it
    }
    if (status != "in progress")
      return status == "committed";
    // The old session would not end in the time given: once more.
    if (std::string ending = endingOf(endedSession_); !ending.empty())
      execute(ending);
  }
  unsettled_ = transactionId;
  throw EngineError(DBE_ERR_SERVER_LOST, kFateUnknown);
}
