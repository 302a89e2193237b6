// The download record: rows kept across opens, WAL mode, files that are not a record
// refused, and the order in which a photo's file and its row change.
#include "album/archive/download_record.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>
#include <vector>

#include "support/recording_host.h"

namespace velmorin {
namespace {

using testing::TempDir;

// What a second connection (another process, say) sees in the record of folder.
struct Reader {
  explicit Reader(const std::string& folder) {
    EXPECT_EQ(sqlite3_open_v2((folder + "/" + DownloadRecord::fileName()).c_str(), &db,
                              SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
  }
  ~Reader() { sqlite3_close(db); }
  std::string query(const std::string& sql) {
    std::string out;
    sqlite3_exec(
        db, sql.c_str(),
        [](void* text, int columns, char** values, char**) {
          auto* out = static_cast<std::string*>(text);
          for (int i = 0; i < columns; ++i)
            *out += std::string(values[i] ? values[i] : "NULL") + (i + 1 < columns ? "|" : ";");
          return 0;
        },
        &out, nullptr);
    return out;
  }
  sqlite3* db = nullptr;
};

RecordRow photo(int number, const std::string& image) {
  return RecordRow{.number = number,
                   .imageName = image,
                   .photoId = number == 2 ? "" : "40000000" + std::to_string(number),
                   .address = "http://img.example/large/" + image,
                   .size = 1000 + number,
                   .sha256 = std::string(64, static_cast<char>('a' + number)),
                   .outcome = "saved"};
}

TEST(DownloadRecord, RowsLastAcrossOpensInWalMode) {
  TempDir folder;
  std::string error;
  {
    auto record = DownloadRecord::open(folder.path(), &error);
    ASSERT_TRUE(record) << error;
    EXPECT_FALSE(record->existedBefore());
    EXPECT_FALSE(record->find(1));
    ASSERT_TRUE(record->put(photo(1, "a.jpg")));
    ASSERT_TRUE(record->put(photo(2, "b.jpg")));
    ASSERT_TRUE(record->put(photo(1, "c.jpg")));  // photo 1 saved again from another image
    ASSERT_TRUE(record->forget(3));               // nothing to forget is no failure
  }
  auto record = DownloadRecord::open(folder.path(), &error);
  ASSERT_TRUE(record) << error;
  EXPECT_TRUE(record->existedBefore());
  const auto first = record->find(1);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->imageName, "c.jpg");
  EXPECT_EQ(first->photoId, "400000001");
  EXPECT_EQ(first->address, "http://img.example/large/c.jpg");
  EXPECT_EQ(first->size, 1001);
  EXPECT_EQ(first->sha256, std::string(64, 'b'));
  EXPECT_EQ(first->outcome, "saved");
  EXPECT_TRUE(
      std::regex_match(first->savedAt, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
      << first->savedAt;

  Reader reader(folder.path());
  EXPECT_EQ(reader.query("PRAGMA journal_mode"), "wal;");
  // An unknown photo id is NULL, not an empty text.
  EXPECT_EQ(reader.query("SELECT number, photo_id FROM photos ORDER BY number"),
            "1|400000001;2|NULL;");
  EXPECT_TRUE(record->forget(1));
  EXPECT_FALSE(record->find(1));
  EXPECT_EQ(reader.query("SELECT count(*) FROM photos"), "1;");
}

// The photo wall numbers its new pictures after the highest row: a parked file (number 0)
// and gaps do not count, a forgotten top row does.
TEST(DownloadRecord, LastNumberIsTheHighestPhotoRow) {
  TempDir folder;
  std::string error;
  auto record = DownloadRecord::open(folder.path(), &error);
  ASSERT_TRUE(record) << error;
  EXPECT_EQ(record->lastNumber(), 0);
  ASSERT_TRUE(record->putParked({.imageName = "p.jpg", .size = 3, .sha256 = std::string(64, 'c')}));
  EXPECT_EQ(record->lastNumber(), 0);
  for (int number : {3, 12, 7}) ASSERT_TRUE(record->put(photo(number, "x.jpg")));
  EXPECT_EQ(record->lastNumber(), 12);
  ASSERT_TRUE(record->forget(12));
  EXPECT_EQ(record->lastNumber(), 7);
}

// The photo wall's rows carry their post; the album walks' rows hold NULL there.
TEST(DownloadRecord, PostColumnsHoldAWallPicturesPostAndNullOtherwise) {
  TempDir folder;
  std::string error;
  {
    auto record = DownloadRecord::open(folder.path(), &error);
    ASSERT_TRUE(record) << error;
    RecordRow wall = photo(4, "006w.jpg");
    wall.postId = "4800000000000004";
    wall.postTime = "2025-10-16T06:15:11Z";
    RecordRow midOnly = photo(5, "006x.jpg");
    midOnly.postId = "4800000000000005";
    ASSERT_TRUE(record->put(photo(1, "a.jpg")));
    ASSERT_TRUE(record->put(wall));
    ASSERT_TRUE(record->put(midOnly));
  }
  auto record = DownloadRecord::open(folder.path(), &error);
  ASSERT_TRUE(record) << error;
  const auto wall = record->find(4);
  ASSERT_TRUE(wall);
  EXPECT_EQ(wall->postId, "4800000000000004");
  EXPECT_EQ(wall->postTime, "2025-10-16T06:15:11Z");
  const auto rows = record->rowsOfImage("006x.jpg", 0);
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(rows[0].postId, "4800000000000005");
  EXPECT_EQ(rows[0].postTime, "");
  Reader reader(folder.path());
  EXPECT_EQ(reader.query("SELECT number, post_id, post_time FROM photos ORDER BY number"),
            "1|NULL|NULL;4|4800000000000004|2025-10-16T06:15:11Z;5|4800000000000005|NULL;");
}

// A record written before rows had post columns: its rows as the previous version wrote them.
void makeOldRecord(const std::string& folder) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((folder + "/" + DownloadRecord::fileName()).c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "PRAGMA journal_mode=WAL;"
                         "CREATE TABLE photos (number INTEGER PRIMARY KEY,"
                         " image_name TEXT NOT NULL, photo_id TEXT, address TEXT NOT NULL,"
                         " size INTEGER NOT NULL, sha256 TEXT NOT NULL, saved_at TEXT NOT NULL,"
                         " outcome TEXT NOT NULL);"
                         "CREATE TABLE parked (sha256 TEXT PRIMARY KEY,"
                         " image_name TEXT NOT NULL, photo_id TEXT, address TEXT NOT NULL,"
                         " size INTEGER NOT NULL, saved_at TEXT NOT NULL, outcome TEXT NOT NULL);"
                         "INSERT INTO photos VALUES (1, '1.jpg', '40001', 'http://h/large/1.jpg',"
                         " 10, 'aa', '2024-06-11T08:30:00.123Z', 'saved');"
                         "INSERT INTO photos VALUES (2, '2.jpg', NULL, 'http://h/large/2.jpg',"
                         " 20, 'bb', '2024-06-11T08:30:01.000Z', 'adopted');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
}

// Opened by this version, an old record gains the post columns in place: its rows stay
// as they were with NULL posts, and new rows carry theirs. Several processes opening it at
// once (each a connection of its own here) all open it, and the columns come once.
TEST(DownloadRecord, AnOldRecordIsUpgradedInPlace) {
  for (const int openers : {1, 2, 6}) {
    SCOPED_TRACE(std::to_string(openers) + " opening at once");
    TempDir folder;
    makeOldRecord(folder.path());
    std::vector<std::unique_ptr<DownloadRecord>> records(static_cast<size_t>(openers));
    std::vector<std::string> errors(records.size());
    {
      std::vector<std::thread> threads;
      for (size_t i = 0; i < records.size(); ++i)
        threads.emplace_back(
            [&, i] { records[i] = DownloadRecord::open(folder.path(), &errors[i]); });
      for (std::thread& t : threads) t.join();
    }
    for (size_t i = 0; i < records.size(); ++i) ASSERT_TRUE(records[i]) << errors[i];
    DownloadRecord& record = *records.back();
    EXPECT_TRUE(record.existedBefore());
    const auto old = record.find(1);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->photoId, "40001");
    EXPECT_EQ(old->savedAt, "2024-06-11T08:30:00.123Z");
    EXPECT_EQ(old->postId, "");
    EXPECT_EQ(old->postTime, "");
    ASSERT_TRUE(record.find(2));
    EXPECT_EQ(record.find(2)->outcome, "adopted");
    RecordRow wall = photo(3, "006w.jpg");
    wall.postId = "48";
    wall.postTime = "2025-10-17T09:15:11Z";
    ASSERT_TRUE(records.front()->put(wall));
    EXPECT_EQ(record.find(3)->postTime, "2025-10-17T09:15:11Z");
    Reader reader(folder.path());
    EXPECT_EQ(reader.query("SELECT count(*) FROM pragma_table_info('photos')"
                           " WHERE name LIKE 'post_%'"),
              "2;");
    EXPECT_EQ(reader.query("SELECT number, size, post_id, post_time FROM photos ORDER BY number"),
              "1|10|NULL|NULL;2|20|NULL|NULL;3|1003|48|2025-10-17T09:15:11Z;");
  }
}

TEST(DownloadRecord, SomethingElseUnderItsNameIsRefused) {
  const struct {
    const char* what;
    void (*make)(const std::string& path);
  } cases[] = {
      {"a text file", [](const std::string& p) { std::ofstream(p) << "notes, not a database\n"; }},
      {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }},
      {"another database's photos table",
       [](const std::string& p) {
         sqlite3* db = nullptr;
         sqlite3_open(p.c_str(), &db);
         sqlite3_exec(db, "CREATE TABLE photos (title TEXT)", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       }},
      // A link could make the record write into another folder's record, or anywhere.
      {"a link to another folder's record",
       [](const std::string& p) {
         const std::string other = p + ".elsewhere";
         std::filesystem::create_directory(other);
         std::string error;
         EXPECT_TRUE(DownloadRecord::open(other, &error)) << error;
         std::filesystem::create_symlink(other + "/" + DownloadRecord::fileName(), p);
       }},
      {"a link to nowhere",
       [](const std::string& p) { std::filesystem::create_symlink(p + ".missing", p); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir folder;
    const std::string path = folder.path() + "/" + DownloadRecord::fileName();
    c.make(path);
    std::string error;
    EXPECT_FALSE(DownloadRecord::open(folder.path(), &error));
    // Another program's photos table gains no column.
    if (std::string(c.what) == "another database's photos table") {
      EXPECT_EQ(Reader(folder.path()).query("SELECT name FROM pragma_table_info('photos')"),
                "title;");
    }
    EXPECT_NE(error.find("cannot open the download record " + folder.path()), std::string::npos)
        << error;
    EXPECT_FALSE(std::filesystem::exists(path + ".missing"));
  }
}

// While the file is being replaced, no row vouches for it; a row for the new file appears
// only once the file is in place.
TEST(DownloadRecord, TheRowGoesBeforeTheFileChangesAndComesBackAfter) {
  for (const bool written : {true, false}) {
    SCOPED_TRACE(written ? "file written" : "file write failed");
    TempDir folder;
    std::string error;
    auto record = DownloadRecord::open(folder.path(), &error);
    ASSERT_TRUE(record) << error;
    ASSERT_TRUE(record->put(photo(1, "old1.jpg")));
    ASSERT_TRUE(record->put(photo(2, "old2.jpg")));
    Reader reader(folder.path());

    std::string seenDuringWrite;
    std::string warning;
    const bool result = writeRecorded(
        *record, photo(2, "new2.jpg"),
        [&] {
          seenDuringWrite = reader.query("SELECT number, image_name FROM photos ORDER BY number");
          return written;
        },
        &warning);

    EXPECT_EQ(result, written);
    EXPECT_EQ(warning, "");
    EXPECT_EQ(seenDuringWrite, "1|old1.jpg;");
    EXPECT_EQ(reader.query("SELECT number, image_name FROM photos ORDER BY number"),
              written ? "1|old1.jpg;2|new2.jpg;" : "1|old1.jpg;");
  }
}

TEST(DownloadRecord, ImageNameIsTheAddressesLastSegment) {
  const struct {
    const char* address;
    const char* name;
  } cases[] = {
      {"https://wx1.sinaimg.cn/large/006abcDEF.jpg", "006abcDEF.jpg"},
      {"http://127.0.0.1:8080/mw690/12.jpg?from=page#top", "12.jpg"},
      {"http://host/dir/", ""},
      {"", ""},
      {"no-slash.jpg", "no-slash.jpg"},
  };
  for (const auto& c : cases) EXPECT_EQ(imageNameOf(c.address), c.name) << c.address;
}

}  // namespace
}  // namespace velmorin
