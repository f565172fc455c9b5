/*
 * dbengine.h: the C interface of the table engine, libdbengine.so.
 *
 * The engine keeps tables in the directories named by aliases, opens them
 * shared through cursors in the order of an index, reads, stores, changes,
 * deletes and locks records, and describes its failures with its own texts.
 *
 * Rules of this interface:
 *  - The library exports one symbol, dbe_get_api(). A caller loads the
 *    library, calls dbe_get_api(DBE_API_VERSION) and uses the function table
 *    it returns; NULL means the library does not speak that version. (A
 *    second, dbe_postgresql_round_trips(), is a measure for benchmarks and
 *    tests, no part of the interface a program uses.)
 *  - Every handle is opaque. Every *_open or *_new has its *_close or *_free.
 *    A handle is closed after every handle opened from it.
 *  - Every call that can fail returns a dbe_result; DBE_OK is success. The
 *    failure's code and its error entries stay readable on the engine handle
 *    until the next call that fails (dbe_api.error_*).
 *  - Texts handed out (names, values, error texts) are owned by the library:
 *    nothing is freed across the library boundary. A text lives as long as
 *    the handle it came from, or, for values, until that record changes;
 *    alias texts live until the aliases change (see alias_target).
 *  - Texts are UTF-8. One engine handle is used by one thread at a time.
 *  - Positions are never held as open read transactions: between two calls
 *    other programs may read and write every table. A call waits up to 5 s
 *    for another program's write to end (the milliseconds in
 *    $DBENGINE_BUSY_TIMEOUT_MS when set), then fails DBE_ERR_TABLE_LOCKED.
 *  - On a database server no call waits without end: one whose server or
 *    network goes silent fails DBE_ERR_SERVER_LOST within about 15 s, one
 *    the server took and never answers after its statement timeout and a
 *    few seconds more; the next call connects again. A write whose answer
 *    was lost is reported as it ended on the server: done when it was
 *    stored, failed when it was not.
 */
#ifndef DBENGINE_H
#define DBENGINE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DBE_API_VERSION 2

typedef int dbe_result;

/* Result codes. The engine's text for each is dbe_api.code_text(code). */
/* One code a line, its meaning beside it: */
/* clang-format off */
#define DBE_OK 0
#define DBE_ERR_INIT 0x2108              /* the engine could not be started */
#define DBE_ERR_INVALID_ARGUMENT 0x2101  /* a call's arguments are not valid */
#define DBE_ERR_OUT_OF_MEMORY 0x2102     /* memory could not be had */
#define DBE_ERR_CONFIG 0x2501            /* the alias configuration cannot be read or written */
#define DBE_ERR_UNKNOWN_DATABASE 0x2502  /* no alias of that name; entry context: the name */
#define DBE_ERR_DIRECTORY 0x2503         /* the database directory is missing */
#define DBE_ERR_TABLE_NOT_FOUND 0x2701   /* no table file; entry context: "File: <path>" */
#define DBE_ERR_INDEX_NOT_FOUND 0x2702   /* no index of that name; entry context: "Index: <name>" */
#define DBE_ERR_READ_ONLY 0x2703         /* the table can only be read (file or directory not writable) */
#define DBE_ERR_NOT_A_TABLE 0x2704       /* the file is not a table of this engine */
#define DBE_ERR_TABLE_EXISTS 0x2705      /* create: a table of that name exists already */
#define DBE_ERR_BAD_DEFINITION 0x2706    /* create: the column or index definition is not valid */
#define DBE_ERR_TABLE_LOCKED 0x2707      /* another program writes the table for longer than the engine waits */
#define DBE_ERR_DAMAGED 0x2709          /* the table file is damaged; entries: "File: <path>", then each damage */
#define DBE_ERR_TABLE_IO 0x2708          /* the table file could not be read or written; entry context: "File: <path>" */
#define DBE_ERR_RECORD_LOCKED 0x2801     /* the record is locked by another program */
#define DBE_ERR_RECORD_NOT_FOUND 0x2802  /* the record no longer exists */
#define DBE_ERR_KEY_VIOLATION 0x2803     /* a unique index already holds that key */
#define DBE_ERR_REQUIRED 0x2804          /* a required column is blank; entry context: "Field: <name>" */
#define DBE_ERR_NO_CURRENT_RECORD 0x2805 /* the cursor stands on no record */
#define DBE_ERR_NOT_LOCKED 0x2806        /* kept for its number: no call returns it (modify locks itself) */
#define DBE_ERR_VALUE 0x2807             /* a value does not suit its column; entry context: "Field: <name>" */
#define DBE_ERR_SERVER_LOST 0x2C01       /* the database server cannot be reached or the connection was lost; entry context: the client library's text */
#define DBE_ERR_SERVER_BUSY 0x2C02       /* the database server refuses more connections; entry context: its text */
#define DBE_ERR_LOGIN_REFUSED 0x2C03     /* the server refused the login (password, role, pg_hba.conf); entry context: the client library's text */
#define DBE_ERR_CERTIFICATE 0x2C04       /* the server's certificate cannot be verified, or it offers no TLS where TLS is required; entry context: the client library's text */
#define DBE_ERR_SESSION_SHARED 0x2C05    /* the connection's server session is shared (a pooler in transaction pooling); entry context: why */
#define DBE_ERR_DRIVER 0x2EC4            /* the storage driver failed; its own text is the entry context */
/* clang-format on */

/* Field kinds of columns. */
typedef enum dbe_kind {
  DBE_KIND_UNKNOWN = 0,
  DBE_KIND_STRING = 1,    /* text of at most size characters */
  DBE_KIND_FIXEDCHAR = 2, /* text of at most size characters */
  DBE_KIND_SMALLINT = 3,  /* signed 16-bit whole number */
  DBE_KIND_INTEGER = 4,   /* signed 32-bit whole number */
  DBE_KIND_WORD = 5,      /* unsigned 16-bit whole number */
  DBE_KIND_AUTOINC = 6,   /* 32-bit whole number given by the engine, read-only */
  DBE_KIND_FLOAT = 7,     /* 64-bit floating point */
  DBE_KIND_CURRENCY = 8,  /* amount of money, 64-bit floating point */
  DBE_KIND_LARGEINT = 9,  /* signed 64-bit whole number */
  DBE_KIND_DECIMAL = 10,  /* fixed-point number of precision digits, scale of them decimals */
  DBE_KIND_DATE = 11,     /* a day */
  DBE_KIND_TIME = 12,     /* a time of day, to the second */
  DBE_KIND_DATETIME = 13, /* a day and a time of day */
  DBE_KIND_BOOLEAN = 14,  /* true or false */
  DBE_KIND_BLOB = 15      /* bytes of any length */
} dbe_kind;

/* How a cursor opens its table. Both are shared with other programs. */
typedef enum dbe_open_mode {
  DBE_OPEN_READ_WRITE = 0, /* fails with DBE_ERR_READ_ONLY when only reading is possible */
  DBE_OPEN_READ_ONLY = 1
} dbe_open_mode;

/* How locate compares the searched text with a column's text. */
typedef enum dbe_locate_mode {
  DBE_LOCATE_EXACT = 0,        /* equal, letter case counts */
  DBE_LOCATE_PREFIX_NOCASE = 1 /* starts with, letter case ignored (Cyrillic too) */
} dbe_locate_mode;

typedef struct dbe_engine dbe_engine;     /* the started engine and its error state */
typedef struct dbe_database dbe_database; /* the directory an alias names */
typedef struct dbe_cursor dbe_cursor;     /* one open table, its order and position */
typedef struct dbe_record dbe_record;     /* a record's values and its place in the order */

typedef struct dbe_column_info {
  const char *name;
  dbe_kind kind;             /* DBE_KIND_UNKNOWN: a type of no kind here; its values are their stored texts */
  int size;                  /* characters for text kinds, 0 for the others */
  int required;              /* NOT NULL without a default */
  int read_only;             /* auto-increment or generated: the storage gives the value */
  const char *declared_type; /* the type as the table declares it, "" for none */
  int precision;             /* DECIMAL: digits in all, 0 when not declared */
  int scale;                 /* DECIMAL: digits after the point, -1 when not declared */
  int text_exact;            /* DBE_KIND_UNKNOWN: a text written is read back unchanged */
} dbe_column_info;

typedef struct dbe_index_info {
  const char *name; /* "" for a primary key that has no name of its own */
  int column_count;
  const int *columns; /* column numbers, 0-based */
  int is_default;     /* the primary key, the order of a cursor without an index */
  int unique;
} dbe_index_info;

/* A record locked for editing, and who holds it. */
typedef struct dbe_lock_info {
  const char *table;   /* the table's name */
  const char *key;     /* "column=value" of its primary key, joined by ", "; without one, of its identity */
  const char *session; /* the holder's session name, as its program gave it ("sklad@ws01") */
  const char *since;   /* when the holder last ran a statement, by the server's clock, "" when the
                          server does not show it to this role: the lock is at least that old */
  int64_t process;     /* the holder's process on the server */
} dbe_lock_info;

/* A column value. text is NUL-terminated and also has its length in bytes.
 * Texts of kinds other than the text kinds:
 *   DECIMAL   the number with "." and no exponent when written ("-12.50");
 *             read, the number as stored ("2.5", "3")
 *   DATE      "2024-03-05", TIME "13:45:00", DATETIME "2024-03-05 13:45:00"
 *             (what another program stored is read unchanged)
 *   BLOB      the bytes, length counts them
 *   UNKNOWN   the stored value as text */
typedef struct dbe_value {
  int is_null;      /* blank */
  int64_t integer;  /* SMALLINT, INTEGER, WORD, AUTOINC, LARGEINT, BOOLEAN (0 or 1) */
  double number;    /* FLOAT, CURRENCY */
  const char *text; /* STRING, FIXEDCHAR, DECIMAL, DATE, TIME, DATETIME, BLOB, UNKNOWN */
  size_t length;
} dbe_value;

/* How far a long piece of the engine's own work is: done of total (bytes),
 * called now and then on the thread that asked for the work. */
typedef void (*dbe_progress_fn)(void *context, int64_t done, int64_t total);

typedef struct dbe_api {
  int version; /* DBE_API_VERSION */

  /* -- Engine ---------------------------------------------------------- */
  /* Starts the engine: reads the alias configuration. When that fails,
   * *out is still an engine that holds the failure (error_code, error_entry)
   * and must be closed. */
  dbe_result (*engine_open)(dbe_engine **out);
  void (*engine_close)(dbe_engine *engine);
  /* The last failure: its code, and error entries numbered from 1; entry
   * returns nonzero when there is no entry of that number. native_code is
   * the storage driver's own code, 0 for the engine's own entries. */
  int (*error_code)(const dbe_engine *engine);
  dbe_result (*error_entry)(const dbe_engine *engine, int number, int *code, int *native_code,
                            const char **context);
  /* The engine's static text for a code; "" for an unknown code. */
  const char *(*code_text)(int code);
  /* Aliases are read from the machine's aliases file, then the user's over
   * it; $DBENGINE_CONFIG, when set, names the only file. */
  /* Defines or replaces an alias in the user's aliases file (the file
   * named by $DBENGINE_CONFIG when set). target: an absolute directory or
   * a URI ("scheme://..."), stored as it is; DBE_ERR_INVALID_ARGUMENT else. */
  dbe_result (*alias_set)(dbe_engine *engine, const char *name, const char *target);
  /* Where an alias points (NULL when undefined). This text, and those of
   * alias_entry, live until the next alias_set or alias_remove on the same
   * engine handle, which may replace them. */
  const char *(*alias_target)(dbe_engine *engine, const char *name);
  /* The file alias_set and alias_remove change. */
  const char *(*config_path)(dbe_engine *engine);
  /* Takes an alias out of that file; DBE_ERR_UNKNOWN_DATABASE when it does
   * not define it (a definition of the machine's file may then show). */
  dbe_result (*alias_remove)(dbe_engine *engine, const char *name);
  /* The aliases in force, ordered by name: number from 1 to alias_count;
   * file is the one whose definition holds. */
  int (*alias_count)(const dbe_engine *engine);
  dbe_result (*alias_entry)(const dbe_engine *engine, int number, const char **name, const char **target,
                            const char **file);

  /* -- Databases ------------------------------------------------------- */
  /* name: an alias, or a directory path when it contains ':' or '/'. */
  dbe_result (*database_open)(dbe_engine *engine, const char *name, dbe_database **out);
  void (*database_close)(dbe_database *database);
  /* The table file's path for a table name (matched ignoring case); NULL when absent. */
  const char *(*database_table_path)(dbe_database *database, const char *table);
  /* Creates a table: columns in the declared types of the table file
   * format, e.g. "Naim VARCHAR(20) NOT NULL PRIMARY KEY, NSklad SMALLINT". */
  dbe_result (*database_create_table)(dbe_database *database, const char *table, const char *columns);
  dbe_result (*database_create_index)(dbe_database *database, const char *table, const char *index,
                                      const char *columns);
  /* The table files of the database, sorted by name: number from 1 to the
   * count (-1 when the directory cannot be read); a name lives until the
   * next call of table_count. */
  int (*database_table_count)(dbe_database *database);
  const char *(*database_table_name)(dbe_database *database, int number);
  /* Copies a table whole into another database (same file name), made or
   * replaced in one transaction; consistent while other programs write it. */
  dbe_result (*database_copy_table)(dbe_database *database, const char *table, dbe_database *target);
  /* DBE_OK when the table is sound; DBE_ERR_DAMAGED with each damage as an entry. */
  dbe_result (*database_check_table)(dbe_database *database, const char *table);

  /* -- Cursors --------------------------------------------------------- */
  /* Opens a table in the order of its default index (rowid order without
   * one), positioned on its first record. */
  dbe_result (*cursor_open)(dbe_database *database, const char *table, dbe_open_mode mode, dbe_cursor **out);
  void (*cursor_close)(dbe_cursor *cursor);
  int (*cursor_is_read_only)(const dbe_cursor *cursor);
  int (*cursor_column_count)(const dbe_cursor *cursor);
  dbe_result (*cursor_column)(const dbe_cursor *cursor, int column, dbe_column_info *out);
  int (*cursor_index_count)(const dbe_cursor *cursor);
  dbe_result (*cursor_index)(const dbe_cursor *cursor, int index, dbe_index_info *out);
  /* Switches the order: NULL or "" for the default index. Keeps the
   * current record. DBE_ERR_INDEX_NOT_FOUND when there is no such index. */
  dbe_result (*cursor_set_index)(dbe_cursor *cursor, const char *index);

  /* Moves. *found (may be NULL) is 0 when the table is empty or, for
   * goto_number and locate, no record fits; the position then stays. */
  dbe_result (*cursor_first)(dbe_cursor *cursor, int *found);
  dbe_result (*cursor_last)(dbe_cursor *cursor, int *found);
  /* By n records (negative: backward), stopping at the first or last
   * record; *moved is how many were passed (with the sign of n). */
  dbe_result (*cursor_move)(dbe_cursor *cursor, int64_t n, int64_t *moved);
  dbe_result (*cursor_goto_number)(dbe_cursor *cursor, int64_t number, int *found);
  /* To the record that record was read from; when it no longer exists,
   * to the one that now stands in its place in the order (*found = 0). */
  dbe_result (*cursor_goto_record)(dbe_cursor *cursor, const dbe_record *record, int *found);
  /* To the first record in the order whose column matches text. Fast
   * when the column leads the cursor's index. */
  dbe_result (*cursor_locate)(dbe_cursor *cursor, int column, const char *text, dbe_locate_mode mode,
                              int *found);
  /* The current record's number, counted from 1 in the order (0 when the
   * cursor stands on no record), and the number of records; both cached
   * and refreshed when the file changed. */
  dbe_result (*cursor_number)(dbe_cursor *cursor, int64_t *number);
  dbe_result (*cursor_count)(dbe_cursor *cursor, int64_t *count);

  /* Reading. read fills record with the current record; fetch fills
   * records[0..*fetched) with up to count records after (direction 1) or
   * before (direction -1) the current one, nearest first, without moving. */
  dbe_result (*cursor_read)(dbe_cursor *cursor, dbe_record *record);
  dbe_result (*cursor_fetch)(dbe_cursor *cursor, int direction, int count, dbe_record **records,
                             int *fetched);

  /* Writing. lock reads the current record again into record and takes
   * its write lock (DBE_ERR_RECORD_LOCKED, DBE_ERR_RECORD_NOT_FOUND).
   * modify stores record over the current record as it was last read
   * (DBE_ERR_RECORD_NOT_FOUND when another program changed or removed it
   * since) under its write lock: the one lock took, released afterwards,
   * or else one taken for this write alone (DBE_ERR_RECORD_LOCKED when
   * another program holds it); insert adds record. Both leave the cursor on the stored record.
   * delete removes the current record (DBE_ERR_RECORD_NOT_FOUND when it is
   * gone already, or changed since it was read) and stands on the record
   * after it, or the one before when it was the last. Writes respect other
   * programs' locks. */
  dbe_result (*cursor_lock)(dbe_cursor *cursor, dbe_record *record);
  dbe_result (*cursor_unlock)(dbe_cursor *cursor);
  dbe_result (*cursor_modify)(dbe_cursor *cursor, const dbe_record *record);
  dbe_result (*cursor_insert)(dbe_cursor *cursor, const dbe_record *record);
  dbe_result (*cursor_delete)(dbe_cursor *cursor);

  /* Groups many inserts into one transaction (import); rollback undoes them. */
  dbe_result (*cursor_begin)(dbe_cursor *cursor);
  dbe_result (*cursor_commit)(dbe_cursor *cursor);
  dbe_result (*cursor_rollback)(dbe_cursor *cursor);

  /* -- Records --------------------------------------------------------- */
  /* A record laid out for the cursor's columns, every value blank. */
  dbe_result (*record_new)(dbe_cursor *cursor, dbe_record **out);
  void (*record_free)(dbe_record *record);
  dbe_result (*record_copy)(dbe_record *to, const dbe_record *from);
  /* Makes every value blank and forgets the record's place (a new record). */
  void (*record_clear)(dbe_record *record);
  dbe_result (*record_get)(const dbe_record *record, int column, dbe_value *out);
  /* Sets one value; the text is copied. The kind's member is used. */
  dbe_result (*record_set)(dbe_record *record, int column, const dbe_value *value);
  /* Whether two records stand for the same stored record. */
  int (*record_same_place)(const dbe_record *a, const dbe_record *b);

  /* Adds to a table another program made what the engine needs to write it
   * (on a server: the record identity column and the change counting);
   * *added (may be NULL) is 0 when the table had all of it already. */
  dbe_result (*database_adopt_table)(dbe_database *database, const char *table, int *added);

  /* -- Whole databases ------------------------------------------------- */
  /* 1 when one transaction of the storage can hold every table of the
   * database (a server), 0 when each table is kept apart (table files). */
  int (*database_spans_tables)(dbe_database *database);
  /* Until database_commit or database_rollback, every cursor of the
   * database reads and writes in one transaction: read_only 1 reads every
   * table as of one moment (what other programs commit meanwhile is not
   * seen); 0 makes every write, tables created included, one change that
   * commit stores whole. DBE_ERR_DRIVER where the tables are kept apart. */
  dbe_result (*database_begin)(dbe_database *database, int read_only);
  dbe_result (*database_commit)(dbe_database *database);
  dbe_result (*database_rollback)(dbe_database *database);
  /* Puts the named tables of a backup (a directory of table files) in place
   * of the database's tables of those names, made where absent: all of
   * them or, when one fails (named by the last entry), none. */
  dbe_result (*database_restore)(dbe_database *database, dbe_database *backup, const char *const *tables,
                                 int count);
  /* Checks what the database holds besides its tables: DBE_ERR_DAMAGED
   * with each problem as an entry (a restore that did not finish). */
  dbe_result (*database_check)(dbe_database *database);
  /* What the last database_check tidied or could not check, a line each
   * ("" for nothing); the text lives until the next database_check. */
  const char *(*database_check_notes)(dbe_database *database);

  /* -- Cursors, continued ---------------------------------------------- */
  /* cursor_number and cursor_count together, by one look at whether the
   * table changed; on a server that look costs no round trip of its own
   * right after a move whose statements read the table. */
  dbe_result (*cursor_position)(dbe_cursor *cursor, int64_t *number, int64_t *count);

  /* -- Whole databases, continued -------------------------------------- */
  /* Brings the objects the engine keeps in the database besides its tables
   * (on a server: the change counting) to the engine's current version, in
   * one transaction, run by the role that owns them (DBE_ERR_READ_ONLY for
   * another). *from and *to (may be NULL): the versions before and after,
   * equal when nothing was due, both 0 where the storage keeps none. */
  dbe_result (*database_upgrade)(dbe_database *database, int *from, int *to);

  /* -- Aliases, continued ---------------------------------------------- */
  /* What using a target risks, as a line a person can act on ("" for
   * nothing): a server reached over the network without sslmode=verify-full,
   * whose traffic can be read or changed on the way. The text lives until
   * the next call of target_warning on the same engine handle. */
  const char *(*target_warning)(dbe_engine *engine, const char *target);

  /* -- Bulk ------------------------------------------------------------ */
  /* Whole tables read, emptied and written as streams: on a server the
   * round trips of each call do not grow with the records. */
  /* Every record of the table in the cursor's order, first to last, as one
   * moment (the database's transaction's when database_begin holds one):
   * visit gets each in a record the engine owns, readable during the call,
   * and returns 0 to stop. The cursor's position stays. */
  dbe_result (*cursor_read_all)(dbe_cursor *cursor, int (*visit)(void *context, const dbe_record *record),
                                void *context);
  /* Removes every record of the table; *removed (may be NULL) counts them. */
  dbe_result (*cursor_remove_all)(dbe_cursor *cursor, int64_t *removed);
  /* A stream of records into the table, inside the transaction of
   * cursor_begin or database_begin: begin starts it; put checks a record as
   * cursor_insert does and sends it on; end finishes it, and says what it
   * stored in *added and *updated (may be NULL). With match_column -1 each
   * record is added; with a column, a record is stored over the record
   * whose column holds the same value (the last such record of the stream
   * wins), on the columns given[column] marks nonzero (NULL: all), and is
   * added when there is none. The storage may check a record later than
   * its put: a failure of put or end may be about an earlier record, which
   * cursor_bulk_failed names. A rollback or a close gives up a stream that
   * did not end. The cursor stands on no record after a stream or a remove_all. */
  dbe_result (*cursor_bulk_begin)(dbe_cursor *cursor, int match_column, const int *given);
  dbe_result (*cursor_bulk_put)(dbe_cursor *cursor, const dbe_record *record);
  dbe_result (*cursor_bulk_end)(dbe_cursor *cursor, int64_t *added, int64_t *updated);
  /* The record of the stream, counted from 1 in the order of the puts, that
   * the last failure of cursor_bulk_put or cursor_bulk_end was about; 0 when
   * it was about no one record (a lost connection). */
  int64_t (*cursor_bulk_failed)(const dbe_cursor *cursor);
  /* -- Record locks ---------------------------------------------------- */
  /* Reads the records of the database's tables that programs hold locked
   * for editing now and gives how many (-1 when it fails: DBE_ERR_DRIVER
   * for a storage that does not say who holds a lock, table files); lock
   * gives them numbered from 1, ordered by table and key. Its texts live
   * until the next lock_count. */
  int (*database_lock_count)(dbe_database *database);
  dbe_result (*database_lock)(dbe_database *database, int number, dbe_lock_info *out);

  /* One round trip for what an action needs of two tables of a database.
   * follow: along with a move of leader that reaches a record known before
   * the move (a neighbour read with an earlier one, an end of the order),
   * the window of follower at the first record whose follower_column equals
   * that record's leader_column is read in the same round trip, so that
   * follower's exact cursor_locate of that value right after the move costs
   * none (as fresh as the move). Along with a jump to a record number,
   * where leader_column leads leader's order, follower's records between
   * the values of the nearest records around it whose numbers the engine
   * keeps are read, among which the locate finds its record. follower NULL ends
   * it; a leader has at most one follower; closing either ends it. Nothing
   * changes on table files. */
  dbe_result (*cursor_follow)(dbe_cursor *leader, int leader_column, dbe_cursor *follower,
                              int follower_column);
  /* cursor_unlock, then cursor_goto_record, in one round trip. */
  dbe_result (*cursor_unlock_to_record)(dbe_cursor *cursor, const dbe_record *record, int *found);
  /* cursor_lock's lock and read of the current record, sent along with the
   * next round trip of another cursor of the database (a search that an
   * edit follows), so that a cursor_lock right after it costs none. A lock
   * so taken that no cursor_lock claims is held until cursor_unlock. A
   * DBE_LOCATE_PREFIX_NOCASE search of an index's leading text column that
   * finds nothing takes none. */
  dbe_result (*cursor_lock_along)(dbe_cursor *cursor);

  /* -- Whole databases, continued ------------------------------------- */
  /* The work database_restore does into table files tells its progress to
   * progress (NULL: to nothing): the bytes of the backup's tables copied
   * and checked, of all of them. */
  dbe_result (*database_set_progress)(dbe_database *database, dbe_progress_fn progress, void *context);
} dbe_api;

/* The library's one entry point: the function table of a version, or NULL. */
const dbe_api *dbe_get_api(int version);
typedef const dbe_api *(*dbe_get_api_fn)(int version);

/* The round trips to database servers this process has waited for, so far:
 * each time a table's connection sent and then waited for the answer. For
 * benchmarks and tests; it counts, and steers nothing. */
unsigned long long dbe_postgresql_round_trips(void);

#ifdef __cplusplus
}
#endif

#endif /* DBENGINE_H */
