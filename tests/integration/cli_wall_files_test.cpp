// The photo wall's images and videos go to their temporary file as they arrive: each fault of
// an image or video answer gives the row and cause it gave when the body was held whole,
// leaves no file (and no temporary file) behind, and an answer asked again after a fault is
// saved whole, byte for byte, with the record row that vouches for it. Each row of the record
// and line of the report names the picture's post and, when the walk read it, its time.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "album/archive/download_record.h"
#include "integration/cli_fixture.h"

namespace velmorin {
namespace {

namespace fs = std::filesystem;
using namespace velmorin::testing;

const std::string kUid = Replica::Options().uid;
constexpr int kImage = 1;  // a still picture
constexpr int kLive = 5;   // a live photo: its still and its video

class CliWallFiles : public Cli {
 protected:
  void SetUp() override {
    Cli::SetUp();
    ::setenv("VELMORIN_BACKOFF_MS", "1", 1);
    startWall({.wallPictures = 6, .wallPageSize = 6, .wallAlbums = 0});
  }
  void TearDown() override { ::unsetenv("VELMORIN_BACKOFF_MS"); }

  Outcome walk() {
    return run({"--sleep-request", "0", "--retries", "3", "--dest", dest(),
                replica_->baseUrl() + "u/" + kUid});
  }
  std::string folder() const { return dest() + "/新浪图片/" + kUid + "/原图"; }
  // Every name in the folder, hidden temporary files included, the record left out.
  std::set<std::string> names() const {
    std::set<std::string> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder(), ec)) {
      const std::string name = entry.path().filename().string();
      if (name.find("download-record") == std::string::npos) found.insert(name);
    }
    return found;
  }
  static std::string still(int n) { return Replica::wallPid(n) + "." + Replica::wallExtension(n); }
  // The stdout row that names file.
  static std::string rowOf(const Outcome& o, const std::string& file) {
    for (const std::string& row : lines(o.out))
      if (row.find(file) != std::string::npos) return row;
    return "";
  }
};

TEST_F(CliWallFiles, AnswerFaultsGiveTheirRowsAndLeaveNoFile) {
  struct Case {
    std::string kind;  // the replica's fault on the file's address
    int times;         // answers that get it
    bool video;        // the live photo's video, else a still image
    bool saved;
    std::string cause;       // on stderr when refused
    int retried;             // stderr lines announcing a retry of the file ("...; try N of 4")
    std::string retryCause;  // what each of them says; "" = any cause
  };
  const std::vector<Case> cases = {
      // Close-delimited and cut: only the format's end tells; asked again like a reset until
      // the retries are spent.
      {"cut", 9, false, false, "body cut short", 3, "body cut short"},
      // Shorter than its Content-Length: retried like a reset, then refused.
      {"short", 9, false, false, "body cut at", 3, "body cut at"},
      {"200", 9, false, false, "not an image (HTML", 0, ""},
      {"404", 9, false, false, "HTTP 404", 0, ""},
      {"empty200", 9, false, false, "empty answer", 0, ""},
      {"200", 9, true, false, "not a video", 0, ""},
      {"short", 9, true, false, "body cut at", 3, "body cut at"},
      // Asked again after a cut or a reset: the file holds the last answer only, whole.
      {"short", 1, false, true, "", 1, "body cut at"},
      {"reset", 1, false, true, "", 1, ""},
      {"short", 2, true, true, "", 2, "body cut at"},
      // Close-delimited and cut, two or three times: the transfer policy asks again as after
      // a reset (--retries 3), and says so.
      {"cut", 2, false, true, "", 2, "body cut short"},
      {"cut", 3, false, true, "", 3, "body cut short"},
  };
  for (const Case& c : cases) {
    const int n = c.video ? kLive : kImage;
    const std::string file = c.video ? Replica::wallPid(n) + ".mov" : still(n);
    const std::string path = c.video ? "/video/" + file : "/large/" + file;
    SCOPED_TRACE(c.kind + " x" + std::to_string(c.times) + " on " + path);
    fs::remove_all(dest());
    replica_->setWall("reset=1");
    replica_->setWallFault(path, c.kind, c.times);
    const Outcome o = walk();
    const std::string expected = c.video ? Replica::wallVideo(n) : Replica::wallImage(n, true);

    EXPECT_EQ(o.exitCode, c.saved ? 0 : 1) << o.err;
    const std::string row = rowOf(o, file);
    EXPECT_NE(row.find(c.saved ? kOk : kFailed), std::string::npos) << o.out;
    for (const std::string& name : names())
      EXPECT_NE(name[0], '.') << "a temporary file stayed: " << name;
    EXPECT_EQ(names().count(file), c.saved ? 1U : 0U);
    if (c.saved) {
      EXPECT_TRUE(readFileOr(folder() + "/" + file, "") == expected);
    } else {
      EXPECT_NE(o.err.find(c.cause), std::string::npos) << o.err;
    }
    int retried = 0;
    for (const std::string& line : lines(o.err)) {
      if (line.find(path) == std::string::npos || line.find("; try ") == std::string::npos)
        continue;
      ++retried;
      EXPECT_NE(line.find(": " + c.retryCause), std::string::npos) << line;
    }
    EXPECT_EQ(retried, c.retried) << o.err;
    // The other files are untouched by the fault.
    EXPECT_TRUE(readFileOr(folder() + "/" + still(2), "") == Replica::wallImage(2, true));
  }
}

// The record's row vouches for the streamed file: a second walk checks each file's size and
// SHA-256 against its row, keeps every file and asks no image again.
TEST_F(CliWallFiles, TheRecordVouchesForAStreamedFile) {
  ASSERT_EQ(walk().exitCode, 0);
  const std::string bytes = readFileOr(folder() + "/" + still(kImage), "");
  ASSERT_TRUE(bytes == Replica::wallImage(kImage, true));
  replica_->clearRequests();
  const Outcome again = walk();
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_NE(rowOf(again, still(kImage)).find(kKept), std::string::npos) << again.out;
  int imageAsks = 0;
  for (const auto& r : replica_->requests())
    imageAsks += r.target.rfind("/large/", 0) == 0 || r.target.rfind("/video/", 0) == 0;
  EXPECT_EQ(imageAsks, 0);
}

// Replica picture n's number from its picture id ("006Rep" + 15 digits + ...), 0 if none.
int pictureOf(const std::string& pid) {
  return pid.rfind("006Rep", 0) == 0 && pid.size() > 21 ? std::stoi(pid.substr(6, 15)) : 0;
}

// The replica's posts are 7 hours apart, back from 2025-10-17 09:15:11 UTC.
std::string postTimeOf(int n) {
  const std::time_t when = 1760692511 - static_cast<std::time_t>(n) * 7 * 3600;
  std::tm utc{};
  gmtime_r(&when, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Rows of the photos table as text, NULL as "NULL", by column name.
std::vector<std::map<std::string, std::string>> recordRows(const std::string& folder) {
  std::vector<std::map<std::string, std::string>> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2((folder + "/" + DownloadRecord::fileName()).c_str(), &db,
                      SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    sqlite3_exec(
        db, "SELECT * FROM photos ORDER BY number",
        [](void* to, int columns, char** values, char** names) {
          auto& out = *static_cast<std::vector<std::map<std::string, std::string>>*>(to);
          out.emplace_back();
          for (int i = 0; i < columns; ++i) out.back()[names[i]] = values[i] ? values[i] : "NULL";
          return 0;
        },
        &rows, nullptr);
  sqlite3_close(db);
  return rows;
}

// Every picture's row names its post (the wall gives every item's mid); the time is there
// for the pictures the walk read through their post (items with only a mid, live photos and
// their videos), NULL for the others. A record the previous version made in the folder
// (rows without post columns) gains the columns, and its own row stays as it was.
TEST_F(CliWallFiles, RecordRowsAndReportLinesCarryThePost) {
  for (const bool oldRecord : {false, true}) {
    SCOPED_TRACE(oldRecord ? "an old record in the folder" : "a new folder");
    fs::remove_all(dest());
    replica_->setWall("reset=1&midOnlyEvery=3");
    if (oldRecord) {
      fs::create_directories(folder());
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open((folder() + "/" + DownloadRecord::fileName()).c_str(), &db),
                SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(db,
                             "PRAGMA journal_mode=WAL;"
                             "CREATE TABLE photos (number INTEGER PRIMARY KEY,"
                             " image_name TEXT NOT NULL, photo_id TEXT, address TEXT NOT NULL,"
                             " size INTEGER NOT NULL, sha256 TEXT NOT NULL,"
                             " saved_at TEXT NOT NULL, outcome TEXT NOT NULL);"
                             "INSERT INTO photos VALUES (1, 'old.jpg', '4001', 'http://h/old.jpg',"
                             " 5, 'aa', '2024-01-01T00:00:00.000Z', 'saved');",
                             nullptr, nullptr, nullptr),
                SQLITE_OK);
      sqlite3_close(db);
    }
    const std::string report = home_.path() + "/report.jsonl";
    const Outcome o = run({"--sleep-request", "0", "--report", report, "--dest", dest(),
                           replica_->baseUrl() + "u/" + kUid});
    ASSERT_EQ(o.exitCode, 0) << o.err;

    std::map<std::string, nlohmann::json> reported;  // by file name
    std::ifstream lines(report);
    for (std::string line; std::getline(lines, line);) {
      const nlohmann::json json = nlohmann::json::parse(line);
      reported[fs::path(json["file"].get<std::string>()).filename().string()] = json;
    }
    const auto rows = recordRows(folder());
    // Six stills and the live photo's video, and the old row.
    ASSERT_EQ(rows.size(), oldRecord ? 8U : 7U);
    ASSERT_EQ(reported.size(), 7U);
    for (const auto& row : rows) {
      SCOPED_TRACE(row.at("image_name"));
      if (oldRecord && row.at("number") == "1") {
        EXPECT_EQ(row.at("image_name"), "old.jpg");
        EXPECT_EQ(row.at("saved_at"), "2024-01-01T00:00:00.000Z");
        EXPECT_EQ(row.at("post_id"), "NULL");
        EXPECT_EQ(row.at("post_time"), "NULL");
        continue;
      }
      const int n = pictureOf(row.at("photo_id"));
      ASSERT_GE(n, 1);
      const bool readThroughPost = n % 3 == 0 || n == kLive;
      EXPECT_EQ(row.at("post_id"), Replica::wallMid(n));
      EXPECT_EQ(row.at("post_time"), readThroughPost ? postTimeOf(n) : "NULL");
      const bool video = row.at("image_name").ends_with(".mov");
      const std::string file = video ? Replica::wallPid(n) + ".mov" : still(n);
      ASSERT_EQ(reported.count(file), 1U) << file;
      const nlohmann::json& line = reported[file];
      EXPECT_EQ(line["post_id"], Replica::wallMid(n));
      if (readThroughPost)
        EXPECT_EQ(line["post_time"], postTimeOf(n));
      else
        EXPECT_TRUE(line["post_time"].is_null()) << line;
    }
  }
}

}  // namespace
}  // namespace velmorin
