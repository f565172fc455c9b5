#include "drivers/postgresql/PgError.h"

#include "EngineError.h"
#include "dbengine.h"

#include <libpq-fe.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace {
// libpq gives null for a field the error lacks and for a null result; both become an empty text.
std::string field(pg_result *result, int code) {
  const char *text = PQresultErrorField(result, code);
  return text ? text : "";
}

bool saysAnyOf(const std::string &text, std::initializer_list<const char *> words) {
  for (const char *each : words)
    if (text.find(each) != std::string::npos)
      return true;
  return false;
}

// libpq hands out no SQLSTATE for a connection it could not make: what
// failed is told by its words (its own, and the server's FATAL message).
// The server's refusal for having too many connections (53300).
bool refusesMoreConnections(const std::string &text) {
  return saysAnyOf(text, {"too many clients", "too many connections", "connection slots are reserved"});
}

// A certificate libpq could not verify (the chain, the host name, a missing
// CA file), or a server without TLS where the URI requires it.
bool refusesCertificate(const std::string &text) {
  return saysAnyOf(text, {"certificate verify failed", "does not match host name",
                          "could not get server's host name from server certificate", "root certificate file",
                          "server does not support SSL, but SSL was required"});
}

// The server's refusals of a login (class 28: a password, peer, client
// certificate or other method that failed, an unknown role, a role that may
// not log in, a line of pg_hba.conf that rejects it or none that lets it in;
// and 42501, no CONNECT right on the database), and libpq's own when no
// password is at hand.
bool refusesLogin(const std::string &text) {
  if (saysAnyOf(text, {"authentication failed for user", "no password supplied", "pg_hba.conf rejects",
                       "no pg_hba.conf entry", "is not permitted to log in", "permission denied for database",
                       "requires a valid client certificate"}))
    return true;
  const size_t role = text.find("role \"");
  return role != std::string::npos && text.find("\" does not exist", role) != std::string::npos;
}

// The server's word that the database named is not one of its own (3D000):
// neither a lost server nor a refused login, and no wait brings it back.
bool namesNoDatabase(const std::string &text) {
  const size_t database = text.find("database \"");
  return database != std::string::npos && text.find("\" does not exist", database) != std::string::npos;
}

// The password file libpq did not read because others may read it (it
// warns of it on standard error alone), "" when there is none such.
std::string ignoredPasswordFile(pg_conn *conn) {
  PQconninfoOption *options = PQconninfo(conn);
  std::string file;
  for (PQconninfoOption *option = options; option && option->keyword; ++option)
    if (std::string(option->keyword) == "passfile" && option->val)
      file = option->val;
  PQconninfoFree(options);
  struct stat status {};
  if (file.empty() || ::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
      !(status.st_mode & (S_IRWXG | S_IRWXO)))
    return "";
  return file;
}
} // namespace

// Its five characters read in base 36.
int pgStateCode(const std::string &state) {
  return static_cast<int>(std::strtol(state.c_str(), nullptr, 36));
}

bool endsSession(const pg_result *result) {
  if (!result)
    return true;
  std::string severity = field(const_cast<pg_result *>(result), PG_DIAG_SEVERITY_NONLOCALIZED);
  std::string state = field(const_cast<pg_result *>(result), PG_DIAG_SQLSTATE);
  return severity == "FATAL" || severity == "PANIC" || state.rfind("08", 0) == 0 ||
         state.rfind("57P0", 0) == 0;
}

void throwConnectionLost(const std::string &libpqText) {
  throw EngineError(DBE_ERR_SERVER_LOST, plainText(libpqText));
}

EngineError connectFailure(pg_conn *conn) {
  if (!conn)
    return EngineError(DBE_ERR_OUT_OF_MEMORY, "");
  const std::string text = plainText(PQerrorMessage(conn));
  if (refusesCertificate(text)) // first: a server that may not be the one named
    return EngineError(DBE_ERR_CERTIFICATE, text);
  if (PQconnectionNeedsPassword(conn) || refusesLogin(text)) {
    std::vector<EngineError::Entry> entries{{DBE_ERR_LOGIN_REFUSED, 0, text}};
    if (std::string ignored = ignoredPasswordFile(conn); !ignored.empty())
      entries.push_back({DBE_ERR_LOGIN_REFUSED, 0,
                         "The password file " + ignored +
                             " is not used: other users may read it (chmod 600 " + ignored + ")"});
    return EngineError(DBE_ERR_LOGIN_REFUSED, entries);
  }
  if (namesNoDatabase(text))
    return EngineError(DBE_ERR_UNKNOWN_DATABASE, text);
  return EngineError(refusesMoreConnections(text) ? DBE_ERR_SERVER_BUSY : DBE_ERR_SERVER_LOST, text);
}

bool failsConnection(int code) {
  return code == DBE_ERR_SERVER_LOST || code == DBE_ERR_SERVER_BUSY || code == DBE_ERR_LOGIN_REFUSED ||
         code == DBE_ERR_CERTIFICATE || code == DBE_ERR_UNKNOWN_DATABASE;
}

// The thread's locale as it is, but for its messages. When no such locale
// can be had, libpq speaks as the user's locale says.
LibpqInEnglish::LibpqInEnglish() {
  locale_t current = duplocale(uselocale(static_cast<locale_t>(0)));
  english_ = current ? newlocale(LC_MESSAGES_MASK, "C", current) : static_cast<locale_t>(0);
  if (!english_) {
    if (current)
      freelocale(current);
    return;
  }
  previous_ = uselocale(english_);
}

LibpqInEnglish::~LibpqInEnglish() {
  if (!english_)
    return;
  uselocale(previous_);
  freelocale(english_);
}

std::string plainText(const std::string &libpqText) {
  // A message is a line and the lines after it that begin with a tab.
  std::vector<std::string> messages;
  size_t start = 0;
  while (start < libpqText.size()) {
    size_t end = libpqText.find('\n', start);
    if (end == std::string::npos)
      end = libpqText.size();
    std::string line = libpqText.substr(start, end - start);
    bool continues = !line.empty() && line.front() == '\t' && !messages.empty();
    std::replace(line.begin(), line.end(), '\t', ' ');
    if (continues)
      messages.back() += " " + line;
    else if (line.find_first_not_of(' ') != std::string::npos)
      messages.push_back(line);
    start = end + 1;
  }
  std::string out;
  std::vector<std::string> seen;
  for (std::string &message : messages) {
    std::string plain;
    for (char c : message)
      if (c != ' ' || (!plain.empty() && plain.back() != ' '))
        plain += c;
    while (!plain.empty() && plain.back() == ' ')
      plain.pop_back();
    if (plain.empty() || std::find(seen.begin(), seen.end(), plain) != seen.end())
      continue;
    seen.push_back(plain);
    out += (out.empty() ? "" : " ") + plain;
  }
  return out;
}

void throwPgError(pg_result *result, const std::string &connectionText) {
  std::string state = field(result, PG_DIAG_SQLSTATE);
  std::string message = result ? field(result, PG_DIAG_MESSAGE_PRIMARY) : "";
  if (message.empty())
    message = plainText(connectionText);
  std::string column = field(result, PG_DIAG_COLUMN_NAME);
  std::string table = field(result, PG_DIAG_TABLE_NAME);
  PQclear(result);
  EngineError::Entry driver{DBE_ERR_DRIVER, pgStateCode(state), message};
  auto raise = [&](int code, const std::string &context) {
    throw EngineError(code, {{code, 0, context}, driver});
  };
  if (state == "23505")
    raise(DBE_ERR_KEY_VIOLATION, "");
  if (state == "23502")
    throw EngineError(DBE_ERR_REQUIRED, "Field: " + column);
  if (state == "23514" || state.rfind("22", 0) == 0) // check (a domain's range), data exceptions
    raise(DBE_ERR_VALUE, column.empty() ? "" : "Field: " + column);
  if (state == "55P03" || state == "57014" || state == "40P01" || state == "40001")
    raise(DBE_ERR_TABLE_LOCKED, "");
  if (state == "42P01" || state == "42703")
    raise(DBE_ERR_NOT_A_TABLE, table.empty() ? "" : "Table: " + table);
  if (state == "42501" || state == "25006")
    raise(DBE_ERR_READ_ONLY, table.empty() ? "" : "Table: " + table);
  if (state == "53200")
    raise(DBE_ERR_OUT_OF_MEMORY, "");
  throw EngineError(DBE_ERR_DRIVER, {driver});
}
