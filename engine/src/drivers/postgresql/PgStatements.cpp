// Statements and their results: one at a time, in pipelines of one round
// trip, or streamed row by row; each prepared once per connection.
#include "drivers/postgresql/PgConnection.h"

#include "drivers/postgresql/PgRoundTrips.h"

#include <libpq-fe.h>

#include <poll.h>

#include <cerrno>
#include <cstdlib>

PgResult::~PgResult() { PQclear(result_); }
int PgResult::rows() const { return PQntuples(result_); }
bool PgResult::isNull(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }
std::string PgResult::text(int row, int column) const {
  return std::string(PQgetvalue(result_, row, column), PQgetlength(result_, row, column));
}
int64_t PgResult::integer(int row, int column) const {
  return std::strtoll(PQgetvalue(result_, row, column), nullptr, 10);
}
int64_t PgResult::affected() const { return std::strtoll(PQcmdTuples(result_), nullptr, 10); }
std::string PgResult::command() const { return PQcmdStatus(result_); }

void PgConnection::awaitSocket() {
  pollfd socket{PQsocket(conn_), POLLIN, 0};
  int ready = 0;
  do
    ready = ::poll(&socket, 1, answerWaitMs_);
  while (ready < 0 && errno == EINTR);
  if (ready == 0)
    lost("no answer from the database server within " + std::to_string(answerWaitMs_ / 1000) + " s");
}

void PgConnection::awaitAnswer() {
  while (PQisBusy(conn_)) {
    awaitSocket();
    if (!PQconsumeInput(conn_))
      return; // the answer that comes next says what broke
  }
}

pg_result *PgConnection::nextResult() {
  awaitAnswer();
  return PQgetResult(conn_);
}

pg_result *PgConnection::exec(const std::string &sql) {
  if (PQsendQuery(conn_, sql.c_str()) != 1)
    return nullptr;
  pg_result *last = nullptr;
  while (pg_result *result = nextResult()) {
    PQclear(last);
    last = result;
  }
  return last;
}

PgResult PgConnection::execute(const std::string &sql) {
  ensureConnected();
  pg_result *result = exec(sql);
  countRoundTrip();
  ExecStatusType status = PQresultStatus(result);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    fail(result);
  return PgResult(result);
}

void PgConnection::stream(const std::string &sql, const std::function<bool(const PgResult &row)> &visit) {
  ensureConnected();
  if (PQsendQuery(conn_, sql.c_str()) != 1 || PQsetSingleRowMode(conn_) != 1)
    fail(nullptr);
  countRoundTrip();
  pg_result *failed = nullptr;
  while (pg_result *result = nextResult()) {
    const ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_SINGLE_TUPLE && !failed) {
      bool more = false;
      try {
        more = visit(PgResult(result));
      } catch (...) {
        drop(); // the rest of the answer is still on its way
        throw;
      }
      if (!more) {
        drop();
        return;
      }
    } else if (status != PGRES_TUPLES_OK && !failed) {
      failed = result; // the rest of the answer is read first
    } else {
      PQclear(result);
    }
  }
  if (failed)
    fail(failed);
}

PgResult PgConnection::run(const std::string &sql, const std::vector<PgParameter> &parameters) {
  return std::move(runAll({{sql, parameters}}).front());
}

// A statement is prepared once per connection, in the same round trip as its first use.
const std::string &PgConnection::statementName(const std::string &sql, std::vector<std::string> &toPrepare) {
  auto found = prepared_.find(sql);
  if (found == prepared_.end()) {
    // A name never given before: one prepared in a batch that failed may still exist.
    found = prepared_.emplace(sql, "dbe" + std::to_string(++statementsNamed_)).first;
    toPrepare.push_back(sql);
  }
  return found->second;
}

void PgConnection::forgetPrepared(const std::vector<std::string> &toPrepare) {
  for (const auto &sql : toPrepare)
    prepared_.erase(sql);
}

std::vector<PgConnection::GroupAnswer>
PgConnection::pipeline(const std::vector<const std::vector<PgStatement> *> &groups,
                       std::vector<std::string> &toPrepare) {
  // Each group prepares its own new statements, so that one that fails to
  // prepare fails its group only.
  std::vector<std::vector<const std::string *>> names(groups.size());
  std::vector<size_t> preparing(groups.size());
  for (size_t g = 0; g < groups.size(); ++g) {
    const size_t before = toPrepare.size();
    for (const auto &statement : *groups[g])
      names[g].push_back(statement.prepared ? &statementName(statement.sql, toPrepare) : nullptr);
    preparing[g] = toPrepare.size() - before;
  }
  bool sent = PQenterPipelineMode(conn_) == 1;
  for (size_t g = 0, p = 0; g < groups.size(); ++g) {
    for (size_t end = p + preparing[g]; p < end; ++p)
      sent = sent &&
             PQsendPrepare(conn_, prepared_.at(toPrepare[p]).c_str(), toPrepare[p].c_str(), 0, nullptr) == 1;
    for (size_t i = 0; sent && i < groups[g]->size(); ++i) {
      std::vector<const char *> values;
      for (const auto &parameter : (*groups[g])[i].parameters)
        values.push_back(parameter ? parameter->c_str() : nullptr);
      const int count = static_cast<int>(values.size());
      sent = names[g][i] ? PQsendQueryPrepared(conn_, names[g][i]->c_str(), count, values.data(), nullptr,
                                               nullptr, 0) == 1
                         : PQsendQueryParams(conn_, (*groups[g])[i].sql.c_str(), count, nullptr,
                                             values.data(), nullptr, nullptr, 0) == 1;
    }
    sent = sent && PQpipelineSync(conn_) == 1;
  }
  countRoundTrip();
  if (!sent) {
    PQexitPipelineMode(conn_);
    return {};
  }
  // Every answer up to the last synchronisation point is read, also after a
  // failure, so that the connection is ready for the next call.
  std::vector<GroupAnswer> answers(groups.size());
  bool broken = false;
  for (size_t g = 0; g < groups.size() && !broken; ++g) {
    GroupAnswer &answer = answers[g];
    for (size_t i = 0; i < preparing[g] + groups[g]->size(); ++i) {
      pg_result *result = nextResult();
      if (!result) {
        broken = true; // the connection is gone
        break;
      }
      ExecStatusType status = PQresultStatus(result);
      if (!answer.failed && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        answer.failed.emplace(result);
      else if (i >= preparing[g] && !answer.failed)
        answer.results.emplace_back(result);
      else
        PQclear(result);
      while (pg_result *end = nextResult()) // the NULL that ends each statement's answer
        PQclear(end);
    }
    while (pg_result *result = nextResult()) {
      bool synchronised = PQresultStatus(result) == PGRES_PIPELINE_SYNC;
      PQclear(result);
      if (synchronised)
        break;
    }
  }
  PQexitPipelineMode(conn_);
  return answers;
}

std::vector<PgResult> PgConnection::runAll(const std::vector<PgStatement> &statements) {
  ensureConnected();
  std::vector<std::string> toPrepare;
  std::vector<Rider> riders = takeRiders();
  std::vector<const std::vector<PgStatement> *> groups{&statements};
  for (const Rider &rider : riders)
    groups.push_back(&rider.statements);
  std::vector<GroupAnswer> answers = pipeline(groups, toPrepare);
  if (answerRiders(riders, answers))
    forgetPrepared(toPrepare); // a statement that failed to prepare must be prepared again
  if (answers.empty() || answers[0].failed || answers[0].results.size() != statements.size()) {
    forgetPrepared(toPrepare);
    fail(answers.empty() || !answers[0].failed ? nullptr : answers[0].failed->release());
  }
  return std::move(answers[0].results);
}

void PgConnection::ride(Rider rider) {
  dropRider(rider.owner);
  riders_.push_back(std::move(rider));
}

void PgConnection::dropRider(const void *owner) {
  std::erase_if(riders_, [owner](const Rider &rider) { return rider.owner == owner; });
}

// A transaction's statements take none: a rider's failure would fail the transaction.
std::vector<PgConnection::Rider> PgConnection::takeRiders() {
  if (transaction_ || held_)
    return {};
  std::vector<Rider> riders = std::exchange(riders_, {});
  if (lockCondition_)
    for (Rider &rider : riders)
      if (rider.lock)
        rider.statements.front() = lockAlongStatement(rider.lock->first, rider.lock->second);
  return riders;
}

// Groups after the first are the riders', in order, each answered by its
// own: what one did (a lock it took) stands whatever became of the others.
bool PgConnection::answerRiders(std::vector<Rider> &riders, std::vector<GroupAnswer> &answers) {
  bool anyFailed = false;
  for (size_t r = 0; r < riders.size(); ++r) {
    GroupAnswer *answer = r + 1 < answers.size() ? &answers[r + 1] : nullptr;
    const bool whole = answer && !answer->failed && answer->results.size() == riders[r].statements.size();
    anyFailed = anyFailed || !whole;
    riders[r].take(whole ? &answer->results : nullptr);
  }
  return anyFailed;
}
