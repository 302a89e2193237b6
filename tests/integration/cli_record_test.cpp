// velmorin-cli's archive across runs: a folder per owner, the download record, the resume
// that checks it, and a record that stays true when the process is killed at any moment.
// The record is read back with Python's sqlite3 and hashlib, not with the program's code.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "integration/cli_fixture.h"
#include "support/photo_paths.h"

namespace velmorin {
namespace {

namespace fs = std::filesystem;
using namespace velmorin::testing;

// For each folder given: a line with the folder and its record's journal mode, then one line
// per row of its record: number (0 for a parked file), the file's name, image name, photo id,
// outcome, and what the folder holds under that name: "ok" (the recorded size and SHA-256),
// "missing" or "wrong".
const char* kReadRecords = R"py(
import hashlib, os, sqlite3, sys
for folder in sys.argv[1:]:
    db = sqlite3.connect(os.path.join(folder, 'download-record.sqlite'))
    print(folder, db.execute('pragma journal_mode').fetchone()[0], sep='\t')
    rows = [('%d.jpg' % r[0],) + r for r in db.execute(
        'select number, image_name, photo_id, size, sha256, outcome from photos order by number')]
    if db.execute("select 1 from sqlite_master where name = 'parked'").fetchone():
        rows += [('.parked-%s.jpg' % r[4],) + r for r in db.execute(
            'select 0, image_name, photo_id, size, sha256, outcome from parked')]
    for file, number, name, pid, size, sha, outcome in rows:
        path = os.path.join(folder, file)
        if not os.path.isfile(path) or os.path.islink(path):
            state = 'missing'
        else:
            data = open(path, 'rb').read()
            state = 'ok' if len(data) == size and hashlib.sha256(data).hexdigest() == sha else 'wrong'
        print(number, file, name, pid or '-', outcome, state, sep='\t')
)py";

struct Row {
  int number = 0;  // 0: a parked file
  std::string file, imageName, photoId, outcome, state;
};

class Record : public Cli {
 protected:
  // The rows of each folder's record, as Python's sqlite3 reads them.
  std::map<std::string, std::vector<Row>> records(const std::vector<std::string>& folders) {
    std::vector<std::string> args{"-c", kReadRecords};
    args.insert(args.end(), folders.begin(), folders.end());
    const Outcome o = wait(spawn(args, "python3"));
    EXPECT_EQ(o.exitCode, 0) << o.err;
    std::map<std::string, std::vector<Row>> out;
    std::vector<Row>* rows = nullptr;
    for (const std::string& line : lines(o.out)) {
      std::istringstream in(line);
      std::vector<std::string> cells;
      for (std::string cell; std::getline(in, cell, '\t');) cells.push_back(cell);
      if (cells.size() == 2) {
        EXPECT_EQ(cells[1], "wal") << cells[0];
        rows = &out[cells[0]];
      } else if (rows != nullptr && cells.size() == 6) {
        rows->push_back({std::stoi(cells[0]), cells[1], cells[2], cells[3], cells[4], cells[5]});
      } else {
        ADD_FAILURE() << "unexpected line: " << line;
      }
    }
    EXPECT_EQ(out.size(), folders.size()) << o.err;
    return out;
  }
  // Every row names a file that holds its recorded size and checksum and is the image that
  // the row names; returns the photo rows (not the parked ones) of each folder.
  std::map<std::string, std::vector<Row>> expectRecordsTrue(
      const std::vector<std::string>& folders) {
    auto all = records(folders);
    for (auto& [folder, rows] : all) {
      for (const Row& row : rows) {
        SCOPED_TRACE(folder + ": " + row.file + " recorded as " + row.imageName);
        EXPECT_EQ(row.state, "ok");
        const int image = std::atoi(row.imageName.c_str());
        EXPECT_EQ(row.photoId, std::to_string(Replica::photoId(image)));
        EXPECT_TRUE(readFileOr(folder + "/" + row.file) == replica_->largeImage(image));
      }
      std::erase_if(rows, [](const Row& row) { return row.number == 0; });
    }
    return all;
  }
  std::vector<Row> expectRecordTrue(const std::string& folder) {
    return expectRecordsTrue({folder})[folder];
  }
  // The files 1..n of folder hold the images `order` names, in that order.
  void expectFiles(const std::string& folder, const std::vector<int>& order) {
    for (size_t n = 1; n <= order.size(); ++n)
      EXPECT_TRUE(readFileOr(folder + "/" + std::to_string(n) + ".jpg") ==
                  replica_->largeImage(order[n - 1]))
          << "photo " << n << " should be image " << order[n - 1];
  }
  std::vector<std::string> statuses(const Outcome& o) {
    std::vector<std::string> out;
    for (const std::string& line : lines(o.out)) out.push_back(line.substr(line.rfind('\t') + 1));
    return out;
  }
};

std::vector<int> range(int first, int last) {
  std::vector<int> out(static_cast<size_t>(last - first + 1));
  std::iota(out.begin(), out.end(), first);
  return out;
}

const std::string kOtherOwner = "2233445566";

TEST_F(Record, TwoOwnersIntoOneDestinationKeepBothAlbumsWhole) {
  start({.photos = 8});
  replica_->setAlbum(kOtherOwner, range(100001, 100005));
  EXPECT_EQ(download().exitCode, 0);
  const Outcome o = run({"--dest", dest(), replica_->albumLink(kOtherOwner)});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_NE(
      o.err.find("5 photos: 5 saved, 0 kept, 0 failed; files in " + originalsFolder(kOtherOwner)),
      std::string::npos)
      << o.err;

  expectFiles(originalsFolder(), range(1, 8));
  expectFiles(originalsFolder(kOtherOwner), range(100001, 100005));
  EXPECT_EQ(expectRecordTrue(originalsFolder()).size(), 8u);
  EXPECT_EQ(expectRecordTrue(originalsFolder(kOtherOwner)).size(), 5u);
  EXPECT_FALSE(fs::exists(testing::originalsPath(dest()))) << "the flat folder is for --flat only";
}

// The desktop program's layout puts every owner on the same numbers; the record still tells
// that they now name other photos, so a resume replaces them instead of keeping them.
TEST_F(Record, FlatLayoutSharesTheNumbersAndTheRecordTellsTheOwnersApart) {
  start({.photos = 8});
  replica_->setAlbum(kOtherOwner, range(100001, 100005));
  const std::string flat = testing::originalsPath(dest());
  EXPECT_EQ(download({"--flat"}).exitCode, 0);
  const Outcome o = run(
      {"--flat", "--skip-existing", "--dest", dest(), replica_->albumLink(kOtherOwner)});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(statuses(o), std::vector<std::string>(5, kOk));
  expectFiles(flat, {100001, 100002, 100003, 100004, 100005, 6, 7, 8});
  EXPECT_EQ(expectRecordTrue(flat).size(), 8u);
  EXPECT_FALSE(fs::exists(originalsFolder()));
}

// An album that changed order: what the record holds moves to its new number, only images
// the folder never had are asked, and the folder ends as the album is, with a true record.
TEST_F(Record, AnUpdateMovesRecordedPhotosAndAsksOnlyNewImages) {
  const struct {
    const char* change;
    const char* option;  // "" for none
    std::vector<int> order;
    std::vector<int> downloaded;  // numbers
    int moves;
  } cases[] = {
      {"a photo added at the front", "", {11, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1}, 10},
      {"a photo added at the front", "--fast-skip", {11, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1}, 10},
      {"a photo added at 4", "--skip-existing", {1, 2, 3, 11, 4, 5, 6, 7, 8, 9, 10}, {4}, 7},
      {"photo 2 removed", "", {1, 3, 4, 5, 6, 7, 8, 9, 10}, {}, 8},
      {"photos 5 and 8 swapped", "", {1, 2, 3, 4, 8, 6, 7, 5, 9, 10}, {}, 2},
      {"reversed", "", {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, {}, 10},
      {"a cycle of three and a new photo", "", {3, 1, 2, 12, 5, 6, 7, 8, 9, 10}, {4}, 3},
      {"unchanged", "", range(1, 10), {}, 0},
      {"unchanged", "--overwrite", range(1, 10), range(1, 10), 0},
      {"a photo added at the front",
       "--overwrite",
       {11, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       range(1, 11),
       0},
  };
  const std::string report = home_.path() + "/report.jsonl";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.change) + ", option \"" + c.option + "\"");
    fs::remove_all(dest());
    start({.photos = 10});
    ASSERT_EQ(download().exitCode, 0);
    replica_->setAlbum(Replica::Options().uid, c.order);
    replica_->clearRequests();

    std::vector<std::string> options{"--report", report};
    if (*c.option != '\0') options.push_back(c.option);
    const Outcome o = download(options);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    std::vector<std::string> expectedRequests, expectedStatuses(c.order.size(), kKept);
    for (int n : c.downloaded) {
      expectedRequests.push_back("/large/" + std::to_string(c.order[n - 1]) + ".jpg");
      expectedStatuses[n - 1] = kOk;
    }
    EXPECT_EQ(imageRequests(), expectedRequests);
    EXPECT_EQ(statuses(o), expectedStatuses);
    int moves = 0;
    for (const std::string& line : lines(readFileOr(report)))
      moves += line.find("\"cause\":\"same image as recorded, moved ") != std::string::npos;
    EXPECT_EQ(moves, c.moves);
    expectFiles(originalsFolder(), c.order);
    EXPECT_EQ(expectRecordTrue(originalsFolder()).size(), c.order.size());
    // Nothing else is left: no photo past the album's end, nothing parked.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(originalsFolder()))
      if (entry.path().filename().string().rfind("download-record.sqlite", 0) != 0)
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names.size(), c.order.size()) << ::testing::PrintToString(names);

    // The same command again asks no image.
    replica_->clearRequests();
    EXPECT_EQ(download().exitCode, 0);
    EXPECT_EQ(imageRequests(), std::vector<std::string>{});
  }
}

TEST_F(Record, ResumeOverAChangedFileDownloadsItAgain) {
  const struct {
    const char* change;
    const char* option;
    bool downloaded;
  } cases[] = {
      {"same size, other bytes", "--skip-existing", true},
      // Comparing sizes alone cannot see it: that is what --fast-skip trades for speed.
      {"same size, other bytes", "--fast-skip", false},
      {"one byte longer", "--fast-skip", true},
      {"deleted", "--skip-existing", true},
      {"a link to an identical copy", "--skip-existing", true},
      // The link's own size (the length of the path it holds) is the recorded size.
      {"a link of the recorded size to an identical copy", "--fast-skip", true},
      {"untouched", "--skip-existing", false},
  };
  start({.photos = 4});
  const std::string photo = originalsFolder() + "/2.jpg";
  const std::string image = replica_->largeImage(2);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.change) + ", " + c.option);
    ASSERT_EQ(download().exitCode, 0);
    const std::string change = c.change;
    if (change == "same size, other bytes") {
      std::string other = image;
      other[image.size() / 2] ^= 0x5A;
      std::ofstream(photo, std::ios::binary | std::ios::trunc) << other;
    } else if (change == "one byte longer") {
      std::ofstream(photo, std::ios::binary | std::ios::app) << 'x';
    } else if (change == "deleted") {
      fs::remove(photo);
    } else if (change == "a link to an identical copy") {
      fs::rename(photo, dest() + "/copy.jpg");
      fs::create_symlink(dest() + "/copy.jpg", photo);
    } else if (change == "a link of the recorded size to an identical copy") {
      fs::rename(photo, dest() + "/copy.jpg");
      // Repeated slashes name the same file and pad the path to the image's size.
      const std::string target = dest() + "/copy.jpg";
      ASSERT_LT(target.size(), image.size());
      fs::create_symlink(dest() + std::string(image.size() - target.size() + 1, '/') + "copy.jpg",
                         photo);
      struct stat link {};
      ASSERT_EQ(::lstat(photo.c_str(), &link), 0);
      ASSERT_EQ(static_cast<size_t>(link.st_size), image.size());
    }
    replica_->clearRequests();

    const Outcome o = download({c.option});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(imageRequests(),
              c.downloaded ? std::vector<std::string>{"/large/2.jpg"} : std::vector<std::string>{});
    EXPECT_EQ(statuses(o),
              (std::vector<std::string>{kKept, c.downloaded ? kOk : kKept, kKept, kKept}));
    if (c.downloaded) {
      EXPECT_TRUE(readFileOr(photo) == image);
      EXPECT_FALSE(fs::is_symlink(photo));
      expectRecordTrue(originalsFolder());
    }
  }
}

// A folder made by an earlier version or the desktop program has photos but no record: the
// file names decide, and what they keep joins the new record, to be checked next time.
TEST_F(Record, AFolderWithoutRecordFallsBackToItsFilesAndAdoptsThem) {
  start({.photos = 4});
  fs::create_directories(originalsFolder());
  std::ofstream(originals(1), std::ios::binary) << replica_->largeImage(1);
  std::ofstream(originals(2), std::ios::binary) << "";
  std::ofstream(originals(4), std::ios::binary) << replica_->largeImage(4);

  Outcome o = download({"--skip-existing"});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(statuses(o), (std::vector<std::string>{kKept, kOk, kOk, kKept}));
  EXPECT_EQ(imageRequests(), (std::vector<std::string>{"/large/2.jpg", "/large/3.jpg"}));
  std::vector<std::string> outcomes;
  for (const Row& row : expectRecordTrue(originalsFolder())) outcomes.push_back(row.outcome);
  EXPECT_EQ(outcomes, (std::vector<std::string>{"adopted", "saved", "saved", "adopted"}));

  std::string other = replica_->largeImage(4);
  other[10] ^= 1;
  std::ofstream(originals(4), std::ios::binary | std::ios::trunc) << other;
  replica_->clearRequests();
  o = download({"--skip-existing"});
  EXPECT_EQ(statuses(o), (std::vector<std::string>{kKept, kKept, kKept, kOk}));
  EXPECT_EQ(imageRequests(), std::vector<std::string>{"/large/4.jpg"});
}

// Adoption keeps only a whole image: one cut short (a run stopped while it wrote, with no
// record to tell) or with bytes past its format's end is asked again.
TEST_F(Record, AFolderWithoutRecordAdoptsOnlyWholeImages) {
  start({.photos = 2});
  const std::string image = replica_->largeImage(1);
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) +
                          std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12);
  const struct {
    const char* file;
    std::string bytes;
    bool adopted;
  } cases[] = {
      {"the whole image", image, true},
      {"its first half", image.substr(0, image.size() / 2), false},
      {"all but its last byte", image.substr(0, image.size() - 1), false},
      {"the image and a byte more", image + "x", false},
      {"a whole PNG in its place", png, true},
      {"a PNG cut before its end", png.substr(0, png.size() - 4), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    fs::remove_all(dest());
    fs::create_directories(originalsFolder());
    std::ofstream(originals(1), std::ios::binary) << c.bytes;
    std::ofstream(originals(2), std::ios::binary) << replica_->largeImage(2);
    replica_->clearRequests();

    const Outcome o = download();
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(imageRequests(),
              c.adopted ? std::vector<std::string>{} : std::vector<std::string>{"/large/1.jpg"});
    EXPECT_EQ(statuses(o), (std::vector<std::string>{c.adopted ? kKept : kOk, kKept}));
    EXPECT_TRUE(readFileOr(originals(1)) == (c.adopted ? c.bytes : image));
    const auto rows = records({originalsFolder()})[originalsFolder()];
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].outcome, c.adopted ? "adopted" : "saved");
    EXPECT_EQ(rows[0].state, "ok");
  }
}

// --fast-skip does not read the files: the report says their checksum was not checked
// instead of repeating the recorded one.
TEST_F(Record, FastSkipReportsTheChecksumAsNotChecked) {
  start({.photos = 3});
  ASSERT_EQ(download().exitCode, 0);
  const struct {
    const char* option;
    bool checked;
  } cases[] = {{"--fast-skip", false}, {"--skip-existing", true}};
  const std::string report = home_.path() + "/report.jsonl";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    replica_->setAlbum(Replica::Options().uid, std::string(c.option) == "--fast-skip"
                                                   ? std::vector<int>{2, 1, 3}
                                                   : std::vector<int>{1, 2, 3});
    const Outcome o = download({c.option, "--report", report});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    const auto reported = lines(readFileOr(report));
    ASSERT_EQ(reported.size(), 3u);
    for (const std::string& line : reported) {
      SCOPED_TRACE(line);
      EXPECT_NE(line.find("\"outcome\":\"kept\""), std::string::npos);
      EXPECT_EQ(line.find("\"sha256\":null") != std::string::npos, !c.checked);
      EXPECT_EQ(line.find("(SHA-256 not checked)") != std::string::npos, !c.checked);
    }
    if (c.checked) {
      const Outcome digest = wait(spawn({"-c",
                                         "import hashlib, sys; print(hashlib.sha256(open("
                                         "sys.argv[1], 'rb').read()).hexdigest())",
                                         originals(1)},
                                        "python3"));
      ASSERT_EQ(lines(digest.out).size(), 1u) << digest.err;
      EXPECT_NE(reported[0].find("\"sha256\":\"" + lines(digest.out)[0] + "\""), std::string::npos)
          << reported[0];
    }
  }
}

// Whether folder holds a temporary photo file (a write between its start and its rename).
// The photo files of a folder by inode: a photo renamed into place shows as a new inode (its
// temporary file has no name while it is written, so there is nothing else to watch).
std::map<std::string, ino_t> photoInodes(const std::string& folder) {
  std::map<std::string, ino_t> inodes;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    struct stat info {};
    if (entry.path().extension() == ".jpg" && ::stat(entry.path().c_str(), &info) == 0)
      inodes[entry.path().filename()] = info.st_ino;
  }
  return inodes;
}

// Twenty runs killed, the album changing order between them so that files keep being
// replaced by other photos: every other kill lands at a random moment of the walk, the
// others a random instant after a photo was renamed into place, around the record's
// commit. After each kill every row of the record names a file that is on disk
// and is the image the row says.
TEST_F(Record, KilledAtRandomMomentsNeverLeavesARowForAMissingOrWrongFile) {
  start({.photos = 4, .imageBytes = 2 << 20});
  const std::string uid = Replica::Options().uid;
  const std::vector<int> forward = range(1, 4), backward = {4, 3, 2, 1};
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_EQ(download().exitCode, 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - begin);

  std::mt19937 random(20240612);
  std::uniform_int_distribution<long> moment(0, whole.count()), nearWrite(0, 1500);
  int caughtWriting = 0;
  std::vector<std::string> snapshots;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    replica_->setAlbum(uid, round % 4 < 2 ? backward : forward);
    const pid_t child = spawn({"--skip-existing", "--dest", dest(), replica_->albumLink()});
    if (round % 2 == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    } else {
      const auto before = photoInodes(originalsFolder());
      const auto deadline = std::chrono::steady_clock::now() + whole;
      while (photoInodes(originalsFolder()) == before &&
             std::chrono::steady_clock::now() < deadline) {
      }
      caughtWriting += photoInodes(originalsFolder()) != before;
      std::this_thread::sleep_for(std::chrono::microseconds(nearWrite(random)));
    }
    ::kill(child, SIGKILL);
    wait(child);
    // Checked at the end (one Python start instead of twenty on a busy machine).
    const std::string snapshot = home_.path() + "/round" + std::to_string(round);
    fs::copy(originalsFolder(), snapshot);
    snapshots.push_back(snapshot);
  }
  EXPECT_GT(caughtWriting, 0) << "no kill came near a write";
  expectRecordsTrue(snapshots);

  replica_->setAlbum(uid, forward);
  const Outcome o = download({"--skip-existing"});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  expectFiles(originalsFolder(), forward);
  EXPECT_EQ(expectRecordTrue(originalsFolder()).size(), 4u);
  RecordProperty("whole_walk_us", static_cast<int>(whole.count()));
  RecordProperty("kills_near_a_write", caughtWriting);
}

}  // namespace
}  // namespace velmorin
