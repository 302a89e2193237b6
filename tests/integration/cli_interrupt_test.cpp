// Ctrl-C (SIGINT to velmorin-cli) at any moment: the rows, the summary, the report, the
// download record and the photo files on disk tell the same story (for album links and for
// a photo wall fetched on several connections), the record is one file again, the command
// that resumes works from any folder, and no copy of a browser's cookie database stays in
// the temporary folder.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "album/archive/download_record.h"
#include "album/archive/sha256.h"
#include "cli_fixture.h"
#include "support/child_process.h"

#include <nlohmann/json.hpp>

namespace velmorin::testing {
namespace {

namespace fs = std::filesystem;

class CliInterrupt : public Cli {
 protected:
  // Waits until the child printed `rows` rows (or ended), then `afterMs` more.
  void waitForRows(pid_t pid, size_t rows, int afterMs) {
    for (int i = 0; i < 2000 && lines(readFileOr(outFile(), "")).size() < rows; ++i) {
      if (::kill(pid, 0) != 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
  }
};

TEST_F(CliInterrupt, RowsSummaryReportRecordAndDiskAgree) {
  // Each photo is written during the walk's pause after it, before its row: a signal a few
  // tens of milliseconds after a row lands while the next photo is on disk but not yet told.
  const struct {
    size_t rows;
    int afterMs;
  } cases[] = {{1, 0}, {2, 30}, {3, 60}, {4, 90}, {5, 45}};
  start({.photos = 40, .imageBytes = 512 * 1024});
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows + " + std::to_string(c.afterMs) + " ms");
    fs::remove_all(dest());
    const std::string report = home_.path() + "/report.jsonl";
    // A relative destination: the command that resumes names it absolute.
    const std::string relative = fs::relative(dest(), fs::current_path()).string();
    const pid_t pid = spawn({"-d", relative, "--report", report, replica_->albumLink()});
    waitForRows(pid, c.rows, c.afterMs);
    ::kill(pid, SIGINT);
    const Outcome o = wait(pid);
    ASSERT_EQ(o.exitCode, 130) << o.err;

    const auto rows = lines(o.out);
    const size_t printed = rows.size();
    ASSERT_GE(printed, c.rows);
    ASSERT_LT(printed, 40u);
    // stderr is a file here: no blank line before "interrupted".
    EXPECT_EQ(o.err.find("\n\n"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("velmorin-cli: interrupted\n" + std::to_string(printed) +
                         " photos: " + std::to_string(printed) +
                         " saved, 0 kept, 0 failed; files in " + originalsFolder() + "\n"),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("to resume: " + cliPath() + " -d " + dest() + " --report"),
              std::string::npos)
        << o.err;

    const auto reported = lines(readFileOr(report, ""));
    ASSERT_EQ(reported.size(), printed);
    std::vector<int> onDisk;
    for (const auto& entry : fs::directory_iterator(originalsFolder())) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(".jpg")) onDisk.push_back(std::stoi(name));
    }
    std::sort(onDisk.begin(), onDisk.end());
    std::vector<int> told;
    for (size_t i = 0; i < printed; ++i) {
      const int n = std::stoi(rows[i]);
      told.push_back(n);
      EXPECT_EQ(rows[i], row(n, "large/", kOk));
      EXPECT_NE(reported[i].find("\"number\":" + std::to_string(n) + ","), std::string::npos)
          << reported[i];
      EXPECT_NE(reported[i].find("\"outcome\":\"saved\""), std::string::npos) << reported[i];
    }
    std::sort(told.begin(), told.end());
    EXPECT_EQ(onDisk, told);

    // The record is one file, and vouches for exactly the photos told.
    const std::string record = originalsFolder() + "/" + DownloadRecord::fileName();
    EXPECT_FALSE(fs::exists(record + "-wal"));
    EXPECT_FALSE(fs::exists(record + "-shm"));
    std::string error;
    const auto opened = DownloadRecord::open(originalsFolder(), &error);
    ASSERT_TRUE(opened) << error;
    for (int n = 1; n <= static_cast<int>(printed) + 1; ++n) {
      const auto found = opened->find(n);
      const bool wasTold = std::find(told.begin(), told.end(), n) != told.end();
      ASSERT_EQ(found.has_value(), wasTold) << n;
      if (found) {
        const std::string bytes = replica_->largeImage(n);
        EXPECT_EQ(found->sha256, sha256Hex(bytes.data(), bytes.size()));
      }
    }
  }
}

// A photo wall: its pictures are written on four connections while the walk asks the API.
// Wherever the signal lands, each picture is whole on disk and in the rows, report and
// record, or nowhere (no temporary file, no row without its file).
TEST_F(CliInterrupt, AWallWalkLeavesEachPictureWholeAndToldOrNotThere) {
  startWall({.photos = 2, .wallPictures = 400, .wallPageSize = 20, .wallAlbums = 0});
  const std::string uid = Replica::Options().uid;
  const std::string folder = dest() + "/新浪图片/" + uid + "/原图";
  const struct {
    size_t rows;
    int afterMs;
  } cases[] = {{1, 0}, {4, 1}, {12, 3}, {40, 0}, {80, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows + " + std::to_string(c.afterMs) + " ms");
    fs::remove_all(dest());
    const std::string report = home_.path() + "/report.jsonl";
    const std::string link = replica_->baseUrl() + "u/" + uid;
    const pid_t pid = spawn({"--sleep-request", "0.01", "-d", dest(), "--report", report, link});
    waitForRows(pid, c.rows, c.afterMs);
    ::kill(pid, SIGINT);
    const Outcome o = wait(pid);
    ASSERT_EQ(o.exitCode, 130) << o.err;

    const auto rows = lines(o.out);
    const size_t printed = rows.size();
    ASSERT_GE(printed, c.rows);
    EXPECT_NE(o.err.find("velmorin-cli: interrupted\n" + std::to_string(printed) +
                         " photos: " + std::to_string(printed) +
                         " saved, 0 kept, 0 failed; files in " + folder + "\n"),
              std::string::npos)
        << o.err;
    std::string resume = "velmorin-cli: to resume: " + cliPath();
    resume.append(" --sleep-request 0.01 -d ").append(dest()).append(" --report ").append(report);
    resume.append(" ").append(link).append("\n");
    EXPECT_NE(o.err.find(resume), std::string::npos) << o.err;

    // Rows and report lines name the same pictures, in the same order, each saved.
    const auto reported = lines(readFileOr(report, ""));
    ASSERT_EQ(reported.size(), printed);
    std::set<std::string> told;
    for (size_t i = 0; i < printed; ++i) {
      const nlohmann::json line = nlohmann::json::parse(reported[i]);
      EXPECT_EQ(line["outcome"], "saved") << reported[i];
      EXPECT_EQ(rows[i], std::to_string(line["number"].get<int>()) + "\t" +
                             line["address"].get<std::string>() + "\t" + kOk);
      const std::string file = line["file"].get<std::string>();
      told.insert(fs::path(file).filename().string());
      // The file is what the report says was saved.
      const std::string bytes = readFileOr(file, "");
      EXPECT_EQ(sha256Hex(bytes.data(), bytes.size()), line["sha256"]) << file;
    }
    // On disk: exactly the pictures told, and no temporary file.
    std::set<std::string> onDisk;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(DownloadRecord::fileName(), 0) != 0) onDisk.insert(name);
    }
    EXPECT_EQ(onDisk, told);

    // The record is one file, and vouches for exactly the pictures told.
    const std::string record = folder + "/" + DownloadRecord::fileName();
    EXPECT_FALSE(fs::exists(record + "-wal"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(record.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::set<std::string> recorded;
    sqlite3_exec(
        db, "SELECT image_name FROM photos",
        [](void* to, int, char** values, char**) {
          static_cast<std::set<std::string>*>(to)->insert(values[0]);
          return 0;
        },
        &recorded, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(recorded.size(), printed);
    for (const std::string& name : recorded) EXPECT_EQ(told.count(name), 1U) << name;
  }
  for (const char* name : {"VELMORIN_WEB_BASE", "VELMORIN_PASSPORT_BASE", "VELMORIN_IMAGE_BASE"})
    ::unsetenv(name);
}

// A Firefox profile whose cookie database takes a while to copy: Ctrl-C while the copy
// exists removes it.
TEST_F(CliInterrupt, NoCopyOfTheBrowsersCookieDatabaseStays) {
  start({.photos = 2});
  TempDir profile, temporary;
  {
    std::ofstream database(profile.path() + "/cookies.sqlite", std::ios::binary);
    const std::string block(1 << 20, 'c');
    for (int i = 0; i < 256; ++i) database << block;
  }
  const auto copies = [&] {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(temporary.path()))
      n += entry.path().filename().string().rfind("velmorin-cookies-", 0) == 0;
    return n;
  };
  ::setenv("TMPDIR", temporary.path().c_str(), 1);
  bool caught = false;
  for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
    const pid_t pid = spawn({"--cookies-from-browser", "firefox:" + profile.path(), "-d", dest(),
                             replica_->albumLink()});
    const auto ended = [pid] {
      siginfo_t info{};
      return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
             info.si_pid == pid;
    };
    while (!caught && !ended()) {
      if (copies() > 0) {
        ::kill(pid, SIGINT);
        caught = true;
      }
    }
    const Outcome o = wait(pid);
    if (caught) {
      EXPECT_EQ(o.exitCode, 130) << o.err;
    }
  }
  ::unsetenv("TMPDIR");
  ASSERT_TRUE(caught) << "the copy was never seen while it existed";
  EXPECT_EQ(copies(), 0);
}

}  // namespace
}  // namespace velmorin::testing
