/*
 * Keeps the download record in SQLite. open creates or opens the database, sets WAL mode and a
 * busy time-out, creates both tables, adds the post columns to an old photos table, and prepares
 * the three statements that find, forget and put reuse. Every other query is prepared per call and
 * goes through rows, which maps each result to a RecordRow in kColumns' order, parked rows
 * included. find, forget, put and the image and parked calls take mutex_ first. They return an
 * empty or false result once db_ is closed; closeForGood takes the mutex and keeps it.
 */
#include "album/archive/download_record.h"

#include <sys/stat.h>

#include <cerrno>

namespace velmorin {
namespace {

// Both tables are created only when missing, so opening an existing record leaves its rows alone.
// photos is keyed by the photo number, giving one row per number, which put replaces. parked is
// keyed by the file's checksum, which also names the parked file.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS photos ("
    " number INTEGER PRIMARY KEY,"
    " image_name TEXT NOT NULL,"
    " photo_id TEXT,"
    " address TEXT NOT NULL,"
    " size INTEGER NOT NULL,"
    " sha256 TEXT NOT NULL,"
    " saved_at TEXT NOT NULL,"
    " outcome TEXT NOT NULL,"
    " post_id TEXT,"
    " post_time TEXT);"
    "CREATE TABLE IF NOT EXISTS parked ("
    " sha256 TEXT PRIMARY KEY,"
    " image_name TEXT NOT NULL,"
    " photo_id TEXT,"
    " address TEXT NOT NULL,"
    " size INTEGER NOT NULL,"
    " saved_at TEXT NOT NULL,"
    " outcome TEXT NOT NULL);";

// rowAt reads columns by index in this order, so every SELECT that feeds find or rows must list
// these ten columns in this order.
constexpr const char* kColumns =
    "number, image_name, photo_id, address, size, sha256, saved_at, outcome, post_id, post_time";
// Parked rows are read through the same rowAt. A constant 0 fills number, which marks a RecordRow
// as parked, and NULL fills the post columns, which text turns into "".
constexpr const char* kParkedColumns =
    "0, image_name, photo_id, address, size, sha256, saved_at, outcome, NULL, NULL";

// How many of the named columns (a quoted SQL list) the photos table has; -1 on an error.
int photosColumns(sqlite3* db, const char* names) {
  sqlite3_stmt* raw = nullptr;
  const std::string sql = std::string(
                              "SELECT count(*) FROM pragma_table_info('photos') WHERE name IN (") +
                          names + ")";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) return -1;
  const SqliteStatement statement(raw);
  // A step that yields no row counts as an error (-1), not as zero columns.
  return sqlite3_step(statement.get()) == SQLITE_ROW ? sqlite3_column_int(statement.get(), 0) : -1;
}

constexpr const char* kOldColumns =
    "'number', 'image_name', 'photo_id', 'address', 'size', 'sha256', 'saved_at', 'outcome'";
constexpr const char* kPostColumns = "'post_id', 'post_time'";

// A record made before the post columns existed gains them; a photos table that is not a
// record's is left as it is (prepare then refuses it). The second look and the change are
// one write transaction: two processes opening the same old record at once add them once.
bool addPostColumns(sqlite3* db) {
  // Example: a record from before the post columns gives 0 here and 8 below, so the columns are
  // added; a current record gives 2 and nothing runs. Any other mix leaves the table unchanged and
  // returns true unless a count failed, so prepare decides.
  const int found = photosColumns(db, kPostColumns);
  if (found == 2) return true;
  if (found != 0 || photosColumns(db, kOldColumns) != 8) return found >= 0;
  // BEGIN IMMEDIATE takes the write lock at once, waiting up to the busy time-out set in open, so
  // no other connection can change the table between the recount and the ALTER.
  if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  // Counted again under the lock: 2 means another process added the columns meanwhile, and the
  // empty transaction is simply committed.
  const int again = photosColumns(db, kPostColumns);
  const bool ok = again == 2 ||
                  (again == 0 && sqlite3_exec(db,
                                              "ALTER TABLE photos ADD COLUMN post_id"
                                              " TEXT; ALTER TABLE photos ADD COLUMN"
                                              " post_time TEXT;",
                                              nullptr, nullptr, nullptr) == SQLITE_OK);
  if (ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  // A failed ALTER or COMMIT rolls back so the connection is not left inside an open transaction.
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return false;
}

std::string text(sqlite3_stmt* statement, int column) {
  // A NULL column comes back as "", which is how a photoId, postId or postTime stored as NULL
  // reads back. The length comes from sqlite3_column_bytes, so the copy does not depend on a
  // terminator.
  const unsigned char* value = sqlite3_column_text(statement, column);
  return value == nullptr
             ? std::string()
             : std::string(reinterpret_cast<const char*>(value),
                           static_cast<size_t>(sqlite3_column_bytes(statement, column)));
}

void bind(sqlite3_stmt* statement, int index, const std::string& value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so value may be destroyed before the statement
  // is stepped.
  sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()),
                    SQLITE_TRANSIENT);
}

// Runs a prepared statement that returns no row to its end and makes it ready again.
bool step(sqlite3_stmt* statement) {
  // The reset and the cleared bindings let the cached statement be bound and stepped again on the
  // next call, whatever this step returned. Only SQLITE_DONE counts as success.
  const int rc = sqlite3_step(statement);
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  return rc == SQLITE_DONE;
}

// The row a statement stands on, its columns in kColumns' order.
RecordRow rowAt(sqlite3_stmt* statement) {
  // Every column is copied into owned strings here, before the caller resets the statement and
  // frees the column text.
  return RecordRow{.number = sqlite3_column_int(statement, 0),
                   .imageName = text(statement, 1),
                   .photoId = text(statement, 2),
                   .address = text(statement, 3),
                   .size = sqlite3_column_int64(statement, 4),
                   .sha256 = text(statement, 5),
                   .savedAt = text(statement, 6),
                   .outcome = text(statement, 7),
                   .postId = text(statement, 8),
                   .postTime = text(statement, 9)};
}

}  // namespace

const char* DownloadRecord::fileName() { return "download-record.sqlite"; }

std::unique_ptr<DownloadRecord> DownloadRecord::open(const std::filesystem::path& folder,
                                                     std::string* error) {
  const std::string path = (folder / fileName()).string();
  struct stat info {};
  // lstat is used rather than stat, so a symbolic link in the record's place counts as existing
  // and the open below refuses it.
  const bool existed = ::lstat(path.c_str(), &info) == 0;
  sqlite3* db = nullptr;
  // A link in the record's place could make the record write somewhere else: it is refused.
  const int rc = sqlite3_open_v2(
      path.c_str(), &db,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
      nullptr);
  // The object is made before the checks so that returning nullptr on any failure below releases
  // db through db_. sqlite3_open_v2 can return a connection even when it fails, so sqlite3_errmsg
  // can give the reason; a null db means SQLite could not allocate one.
  auto record = std::make_unique<DownloadRecord>(Opening{}, db, existed);
  // A killed process leaves its WAL behind: SQLite recovers from it on this open. Each
  // commit is durable against a crash of the process with synchronous=NORMAL in WAL mode.
  // Several writers (desktop walks at once, a desktop walk and velmorin-cli) take turns:
  // WAL lets readers go on, and a writer waits up to the busy time-out for the lock.
  if (rc != SQLITE_OK || sqlite3_busy_timeout(db, 5000) != SQLITE_OK ||
      sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr,
                   nullptr) != SQLITE_OK ||
      sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK || !addPostColumns(db) ||
      !record->prepare()) {
    *error = "cannot open the download record " + path + ": " +
             (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
    return nullptr;
  }
  return record;
}

DownloadRecord::DownloadRecord(Opening, sqlite3* db, bool existedBefore)
    : db_(db), existedBefore_(existedBefore) {}

bool DownloadRecord::prepare() {
  // Each statement is stored even when its prepare fails, as null. The && chain stops at the first
  // failure, so sqlite3_errmsg in open names that statement's error.
  auto prepare = [this](const char* sql, SqliteStatement* statement) {
    sqlite3_stmt* prepared = nullptr;
    const int rc = sqlite3_prepare_v2(db_.get(), sql, -1, &prepared, nullptr);
    statement->reset(prepared);
    return rc == SQLITE_OK;
  };
  // put stores "" as NULL for photoId, postId and postTime, and stamps saved_at itself with the
  // current UTC time in milliseconds, so put never reads row.savedAt. INSERT OR REPLACE on the
  // number key drops that number's old row.
  return prepare((std::string("SELECT ") + kColumns + " FROM photos WHERE number = ?1").c_str(),
                 &find_) &&
         prepare("DELETE FROM photos WHERE number = ?1", &forget_) &&
         prepare(
             "INSERT OR REPLACE INTO photos"
             " (number, image_name, photo_id, address, size, sha256, saved_at, outcome,"
             " post_id, post_time)"
             " VALUES (?1, ?2, NULLIF(?3, ''), ?4, ?5, ?6,"
             " strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), ?7, NULLIF(?8, ''), NULLIF(?9, ''))",
             &put_);
}

std::optional<RecordRow> DownloadRecord::find(int number) {
  const std::lock_guard lock(mutex_);
  if (!db_) return {};
  sqlite3_bind_int(find_.get(), 1, number);
  std::optional<RecordRow> row;
  // rowAt runs before the reset, while the row's column values are still valid.
  if (sqlite3_step(find_.get()) == SQLITE_ROW) row = rowAt(find_.get());
  // The statement is reset and its bindings cleared whether or not a row came, so the next find
  // starts fresh.
  sqlite3_reset(find_.get());
  sqlite3_clear_bindings(find_.get());
  return row;
}

bool DownloadRecord::forget(int number) {
  const std::lock_guard lock(mutex_);
  if (!db_) return {};
  sqlite3_bind_int(forget_.get(), 1, number);
  // Deleting a number that has no row still steps to SQLITE_DONE, so forgetting an absent number
  // returns true.
  return step(forget_.get());
}

bool DownloadRecord::put(const RecordRow& row) {
  const std::lock_guard lock(mutex_);
  if (!db_) return {};
  // Bind indices follow the INSERT's placeholders. saved_at has none, so outcome is ?7 and the
  // post fields are ?8 and ?9, not the RecordRow field positions.
  sqlite3_bind_int(put_.get(), 1, row.number);
  bind(put_.get(), 2, row.imageName);
  bind(put_.get(), 3, row.photoId);
  bind(put_.get(), 4, row.address);
  sqlite3_bind_int64(put_.get(), 5, row.size);
  bind(put_.get(), 6, row.sha256);
  bind(put_.get(), 7, row.outcome);
  bind(put_.get(), 8, row.postId);
  bind(put_.get(), 9, row.postTime);
  return step(put_.get());
}

std::vector<RecordRow> DownloadRecord::rows(const std::string& sql, const std::string& name,
                                            int number) {
  std::vector<RecordRow> out;
  sqlite3_stmt* raw = nullptr;
  // A query that fails to prepare gives no rows, the same as an empty result; lastError then says
  // why.
  if (sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) return out;
  const SqliteStatement statement(raw);
  // sqlite3_bind_parameter_count gives the largest placeholder index. A query using only ?1
  // ignores number, and one with none ignores both; lastNumber's query uses ?2 alone, so ?1 is
  // bound but unused.
  if (sqlite3_bind_parameter_count(statement.get()) >= 1) bind(statement.get(), 1, name);
  if (sqlite3_bind_parameter_count(statement.get()) >= 2)
    sqlite3_bind_int(statement.get(), 2, number);
  while (sqlite3_step(statement.get()) == SQLITE_ROW) out.push_back(rowAt(statement.get()));
  return out;
}

std::vector<RecordRow> DownloadRecord::rowsOfImage(const std::string& imageName, int after) {
  const std::lock_guard lock(mutex_);
  if (!db_) return {};
  // Only numbers above after are returned. moveRecorded passes the asked photo's own number, so it
  // looks only at later numbers holding the same image.
  return rows(std::string("SELECT ") + kColumns +
                  " FROM photos WHERE image_name = ?1 AND number > ?2 ORDER BY number",
              imageName, after);
}

int DownloadRecord::lastNumber() {
  // Filtering number > 0, ordering DESC and taking LIMIT 1 picks the highest positive number. Rows
  // 1, 2 and 5 give 5, and an empty table gives no row and so 0.
  const std::vector<RecordRow> last = rows(
      std::string("SELECT ") + kColumns +
          " FROM photos WHERE number > ?2 ORDER BY number DESC LIMIT 1",
      "", 0);
  return last.empty() ? 0 : last.front().number;
}

std::vector<RecordRow> DownloadRecord::parkedOfImage(const std::string& imageName) {
  const std::lock_guard lock(mutex_);
  if (!db_) return {};
  return rows(std::string("SELECT ") + kParkedColumns + " FROM parked WHERE image_name = ?1",
              imageName, 0);
}

std::vector<RecordRow> DownloadRecord::allParked() {
  const std::lock_guard lock(mutex_);
  if (!db_) return {};
  return rows(std::string("SELECT ") + kParkedColumns + " FROM parked", "", 0);
}

bool DownloadRecord::putParked(const RecordRow& row) {
  const std::lock_guard lock(mutex_);
  if (!db_) return {};
  sqlite3_stmt* raw = nullptr;
  // This statement is prepared per call, unlike those for find, forget and put. INSERT OR REPLACE
  // on the sha256 key means parking the same bytes twice keeps a single row, holding the later
  // image name and time.
  if (sqlite3_prepare_v2(db_.get(),
                         "INSERT OR REPLACE INTO parked"
                         " (sha256, image_name, photo_id, address, size, saved_at, outcome)"
                         " VALUES (?1, ?2, NULLIF(?3, ''), ?4, ?5,"
                         " strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), ?6)",
                         -1, &raw, nullptr) != SQLITE_OK)
    return false;
  const SqliteStatement statement(raw);
  bind(statement.get(), 1, row.sha256);
  bind(statement.get(), 2, row.imageName);
  bind(statement.get(), 3, row.photoId);
  bind(statement.get(), 4, row.address);
  sqlite3_bind_int64(statement.get(), 5, row.size);
  bind(statement.get(), 6, row.outcome);
  return sqlite3_step(statement.get()) == SQLITE_DONE;
}

bool DownloadRecord::forgetParked(const std::string& sha256) {
  const std::lock_guard lock(mutex_);
  if (!db_) return {};
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db_.get(), "DELETE FROM parked WHERE sha256 = ?1", -1, &raw, nullptr) !=
      SQLITE_OK)
    return false;
  const SqliteStatement statement(raw);
  bind(statement.get(), 1, sha256);
  return sqlite3_step(statement.get()) == SQLITE_DONE;
}

std::string DownloadRecord::lastError() const {
  const std::lock_guard lock(mutex_);
  return db_ ? sqlite3_errmsg(db_.get()) : "the record is closed";
}

bool DownloadRecord::diskFull() const {
  const std::lock_guard lock(mutex_);
  if (!db_) return false;
  // A full disk shows either as SQLITE_FULL or as an I/O error whose system errno is ENOSPC, or
  // EDQUOT for a full quota. Both read the connection's last error, so the answer concerns the
  // most recent failed call.
  const int code = sqlite3_errcode(db_.get());
  return code == SQLITE_FULL ||
         (code == SQLITE_IOERR &&
          (sqlite3_system_errno(db_.get()) == ENOSPC || sqlite3_system_errno(db_.get()) == EDQUOT));
}

void DownloadRecord::closeForGood() {
  mutex_.lock();  // never released: the process ends without another change to the record
  // The prepared statements are finalised before the connection is closed.
  find_.reset();
  forget_.reset();
  put_.reset();
  // The last connection to close folds the WAL into the database and removes it with its
  // shared-memory file.
  db_.reset();
}

// The leading dot hides the file, and the checksum gives one name per content: a checksum h gives
// .parked-h.jpg. dropParked finds stray parked files by this prefix and extension.
std::string parkedName(const std::string& sha256) { return ".parked-" + sha256 + ".jpg"; }

bool writeRecorded(DownloadRecord& record, const RecordRow& row,
                   const std::function<bool()>& writeFile, std::string* warning) {
  // A failed forget returns before writeFile runs, so the old file and its row stay matched.
  if (!record.forget(row.number)) {
    *warning = "cannot update the download record: " + record.lastError();
    return false;
  }
  if (!writeFile()) return false;
  if (record.put(row)) return true;
  *warning = "cannot write the download record: " + record.lastError();
  return false;
}

std::string imageNameOf(const std::string& address) {
  const std::string path = address.substr(0, address.find_first_of("?#"));
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace velmorin
