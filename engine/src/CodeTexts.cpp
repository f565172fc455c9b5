/*
 * Turns a result code into a fixed English text with a single switch, keeping no state and
 * allocating nothing, so it can still be used after an out of memory failure.
 */
#include "CodeTexts.h"

#include "dbengine.h"

// Takes a plain int, so a number that is no result code can be passed as well. The texts are
// string literals: they last as long as the program and must not be freed or changed. They name
// the kind of failure only; details such as the table's location travel in the EngineError.
const char *codeText(int code) {
  switch (code) {
  case DBE_OK: return "Success";
  case DBE_ERR_INIT: return "Cannot initialize the database engine";
  case DBE_ERR_INVALID_ARGUMENT: return "Invalid parameter";
  case DBE_ERR_OUT_OF_MEMORY: return "Insufficient memory for this operation";
  case DBE_ERR_CONFIG: return "Cannot read or write the alias configuration";
  case DBE_ERR_UNKNOWN_DATABASE: return "Unknown database";
  case DBE_ERR_DIRECTORY: return "Directory does not exist";
  case DBE_ERR_TABLE_NOT_FOUND: return "Table does not exist";
  case DBE_ERR_INDEX_NOT_FOUND: return "Index does not exist";
  case DBE_ERR_READ_ONLY: return "Table is read only";
  case DBE_ERR_NOT_A_TABLE: return "File is not a table";
  case DBE_ERR_TABLE_EXISTS: return "Table already exists";
  case DBE_ERR_DAMAGED: return "The table file is damaged";
  case DBE_ERR_BAD_DEFINITION: return "Invalid table or index definition";
  case DBE_ERR_TABLE_LOCKED: return "Table locked by another program";
  case DBE_ERR_TABLE_IO: return "Cannot read or write the table file";
  case DBE_ERR_RECORD_LOCKED: return "Record locked by another program";
  case DBE_ERR_RECORD_NOT_FOUND: return "Record not found";
  case DBE_ERR_KEY_VIOLATION: return "Key violation";
  case DBE_ERR_REQUIRED: return "Field value required";
  case DBE_ERR_NO_CURRENT_RECORD: return "No current record";
  case DBE_ERR_NOT_LOCKED: return "Record not locked";
  case DBE_ERR_VALUE: return "Invalid field value";
  case DBE_ERR_SERVER_LOST: return "The database server cannot be reached";
  case DBE_ERR_SERVER_BUSY: return "Too many connections to the database server";
  case DBE_ERR_LOGIN_REFUSED: return "The database server refused the login";
  case DBE_ERR_CERTIFICATE: return "The database server's certificate cannot be verified";
  case DBE_ERR_SESSION_SHARED: return "The connection shares its database server session with others";
  case DBE_ERR_DRIVER: return "Storage driver error";
  // A code added to dbengine.h without a case here ends up with this empty text, never with null.
  default: return "";
  }
}
