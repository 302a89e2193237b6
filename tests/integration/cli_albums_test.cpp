// velmorin-cli over whole runs: previews that end with the album, several albums from a
// list, the report file read back by Python, the progress line on a terminal, and the
// command that Ctrl-C prints to resume.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "integration/cli_fixture.h"

namespace velmorin {
namespace {

namespace fs = std::filesystem;
using namespace velmorin::testing;

class Albums : public Cli {};

TEST_F(Albums, PreviewsEndAfterTheFirstListingWithoutPhotos) {
  const struct {
    int photos;
    bool allPages;
    int listings;
  } cases[] = {
      {65, false, 4},    // 30 + 30 + 5, then an empty page
      {65, true, 1000},  // the desktop program's walk
      {30, false, 2},    // a last page that is full
      {0, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.photos) + " photos" + (c.allPages ? ", --all-pages" : ""));
    fs::remove_all(dest());
    start({.photos = c.photos});
    std::vector<std::string> options{"--previews"};
    if (c.allPages) options.push_back("--all-pages");
    const Outcome o = download(options);
    EXPECT_EQ(o.exitCode, c.photos > 0 ? 0 : 1) << o.err;
    EXPECT_EQ(listingRequests(), c.listings);
    EXPECT_EQ(lines(o.out).size(), static_cast<size_t>(c.photos));
    if (c.photos > 0) {
      EXPECT_TRUE(readFileOr(previews(c.photos)) == replica_->previewImage(c.photos));
    }
  }
}

// A listing that failed, or that did not come whole, says nothing about the album's end: the
// walk stops there as failed, saying what the listing answered, and asks no page after it.
TEST_F(Albums, AFailedOrBrokenListingIsNeverTakenForTheEnd) {
  // A refusal or a busy server may answer in JSON, and then with no photo in it.
  const struct {
    const char* fault;
    std::string said;  // on stderr after the summary
    int listings;      // listing pages asked
  } cases[] = {
      {"503", "the album yielded no photo: the album listing answered HTTP 503", 1},
      {"404", "the album yielded no photo: the album listing answered HTTP 404", 1},
      {"403json", "the album yielded no photo: the album listing answered HTTP 403", 1},
      {"503json", "the album yielded no photo: the album listing answered HTTP 503", 1},
      {"empty200",
       "the album yielded no photo: there is no login, and the album listing's answer is not a "
       "listing",
       1},
      {"reset", "the album yielded no photo: the album listing ", 1},
      // Half of each page: the first one still names a photo, the second none.
      {"cut",
       "the walk stopped before the album's end: the album listing page 2's answer is "
       "not a whole listing",
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    start({.photos = 3});
    replica_->setFault("/photos/get_all", c.fault);
    // One try per page (no retries), so that each page is asked exactly once.
    const Outcome o = download({"--previews", "--retries", "0"});
    EXPECT_EQ(o.exitCode, 1) << o.err;
    EXPECT_NE(o.err.find("velmorin-cli: " + c.said), std::string::npos) << o.err;
    EXPECT_EQ(listingRequests(), c.listings);
  }
}

TEST_F(Albums, ListOfAlbumsWalksEachIntoItsOwnersFolderAndExitsWithTheWorst) {
  const std::string other = "2233445566", empty = "99";
  const struct {
    const char* what;
    std::string third;  // the third link of the list
    int exitCode;
    const char* message;
  } cases[] = {
      {"three good links", "", 0, ""},
      {"one owner without photos", "<empty>", 1, "the album yielded no photo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dest());
    start({.photos = 3});
    replica_->setAlbum(other, {100001, 100002});
    const std::string third = c.third == "<empty>" ? replica_->albumLink(empty)
                              : c.third.empty()    ? replica_->albumLink(other)
                                                   : c.third;
    const std::string list = home_.path() + "/albums.txt";
    std::ofstream(list) << "# albums to keep\n\n  " << replica_->albumLink() << "  \n"
                        << third << "\n\t# " << replica_->albumLink("commented") << "\n"
                        << replica_->albumLink(other) << "\n";

    const Outcome o = run({"-i", list, "--dest", dest()});
    EXPECT_EQ(o.exitCode, c.exitCode) << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("album 3 of 3: " + replica_->albumLink(other)), std::string::npos)
        << o.err;
    for (int n = 1; n <= 3; ++n)
      EXPECT_TRUE(readFileOr(originals(n)) == replica_->largeImage(n)) << n;
    for (int n = 1; n <= 2; ++n)
      EXPECT_TRUE(readFileOr(originalsFolder(other) + "/" + std::to_string(n) + ".jpg") ==
                  replica_->largeImage(100000 + n))
          << n;
    EXPECT_FALSE(fs::exists(originalsFolder("commented")));
  }
}

TEST_F(Albums, ListFromStandardInputAndListErrors) {
  start({.photos = 2});
  const std::string list = home_.path() + "/albums.txt";
  std::ofstream(list) << replica_->albumLink() << "\n";
  stdinPath_ = list;
  Outcome o = run({"-i", "-", "--dest", dest()});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(lines(o.out).size(), 2u);

  stdinPath_ = "/dev/null";
  for (const auto& [args, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"-i", home_.path() + "/missing.txt"}, "cannot read the album list"},
           {{"-i", "-"}, "no album link"}}) {
    o = run(args);
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_NE(o.err.find(message), std::string::npos) << o.err;
  }
}

// Python reads each line of the report and compares it with the file it names.
const char* kCheckReport = R"py(
import hashlib, json, os, sys
folder = sys.argv[2]
for line in open(sys.argv[1], encoding='utf-8'):
    r = json.loads(line)
    assert set(r) == {'owner', 'mode', 'number', 'image_name', 'address', 'file', 'outcome',
                      'cause', 'size', 'sha256'}, r
    assert r['mode'] == 'originals', r
    path = os.path.join(folder, '%d.jpg' % r['number'])
    if r['outcome'] == 'failed':
        files = 'none' if r['size'] is None and r['sha256'] is None and r['file'] is None else 'stated'
    else:
        assert r['file'] == path, r
        data = open(path, 'rb').read()
        files = 'match' if (len(data), hashlib.sha256(data).hexdigest()) == (r['size'], r['sha256']) else 'differ'
    print(r['owner'], r['number'], repr(r['image_name']), r['outcome'], r['cause'] is not None,
          files, repr(r['address'][-12:]), sep='|')
)py";

TEST_F(Albums, ReportLinesParseAsJsonAndMatchTheFiles) {
  start({.photos = 5});
  replica_->setFault("/large/3.jpg", "404");
  // An address with a line break in it must stay inside its line of the report.
  replica_->setFault("/" + Replica::Options().uid + "//wbphotos/large/photo_id/" +
                         std::to_string(Replica::photoId(5)) + "/album_id/" +
                         Replica::Options().albumId,
                     "crlfsrc");
  const std::string report = home_.path() + "/report.jsonl";
  EXPECT_EQ(download({"--report", report}).exitCode, 1);
  replica_->clearFaults();
  const std::string resumed = home_.path() + "/resumed.jsonl";
  EXPECT_EQ(download({"--skip-existing", "--report", resumed}).exitCode, 0);

  const std::string uid = Replica::Options().uid;
  const auto check = [&](const std::string& file) {
    const Outcome o = wait(spawn({"-c", kCheckReport, file, originalsFolder()}, "python3"));
    EXPECT_EQ(o.exitCode, 0) << o.err;
    return lines(o.out);
  };
  EXPECT_EQ(check(report),
            (std::vector<std::string>{uid + "|1|'1.jpg'|saved|False|match|'/large/1.jpg'",
                                      uid + "|2|'2.jpg'|saved|False|match|'/large/2.jpg'",
                                      uid + "|3|'3.jpg'|failed|True|none|'/large/3.jpg'",
                                      uid + "|4|'4.jpg'|saved|False|match|'/large/4.jpg'",
                                      uid + "|5|'5.jpg\\r\\nX-Injected: yes'|failed|True|none|"
                                            "'njected: yes'"}));
  EXPECT_EQ(check(resumed),
            (std::vector<std::string>{uid + "|1|'1.jpg'|kept|True|match|'/large/1.jpg'",
                                      uid + "|2|'2.jpg'|kept|True|match|'/large/2.jpg'",
                                      uid + "|3|'3.jpg'|saved|False|match|'/large/3.jpg'",
                                      uid + "|4|'4.jpg'|kept|True|match|'/large/4.jpg'",
                                      uid + "|5|'5.jpg'|saved|False|match|'/large/5.jpg'"}));
  EXPECT_NE(readFileOr(report).find("\"cause\":\"HTTP 404\""), std::string::npos)
      << readFileOr(report);
}

// The progress line goes to a terminal only: stderr is the slave side of a pseudo-terminal.
TEST_F(Albums, ProgressOnATerminalCountsTowardsTheTotal) {
  start({.photos = 6});
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string terminal = ::ttyname(slave);
  std::string seen;
  const auto readAll = [&](pid_t child) {
    for (int status = 0;;) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 100) > 0) {
        char buffer[4096];
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got > 0) seen.append(buffer, static_cast<size_t>(got));
      } else if (::waitpid(child, &status, WNOHANG) == child) {
        return;
      }
    }
  };
  for (const bool previews : {false, true}) {
    std::vector<std::string> args = {"--dest", dest(), replica_->albumLink()};
    if (previews) args.insert(args.begin(), "--previews");
    readAll(spawn(args, "", terminal));
  }
  ::close(slave);
  ::close(master);
  for (const char* expected :
       {"reading the album", "\r\033[K1/6 photos", "6/6 photos", "photos/s, about ", " left",
        "listing page 2, 6 photos so far", "6 photos: 6 saved, 0 kept, 0 failed"})
    EXPECT_NE(seen.find(expected), std::string::npos) << expected << " in " << seen;
  EXPECT_EQ(seen.find("/1000"), std::string::npos) << "the previews walk ends with the album";
}

TEST_F(Albums, CtrlCPrintsTheCommandThatResumes) {
  start({.photos = 30});
  const pid_t pid = spawn({"--dest", dest(), replica_->albumLink()});
  for (int i = 0; i < 400 && lines(readFileOr(outFile(), "")).size() < 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ::kill(pid, SIGINT);
  const Outcome interrupted = wait(pid);
  ASSERT_EQ(interrupted.exitCode, 130) << interrupted.err;
  const size_t printed = lines(interrupted.out).size();
  ASSERT_GE(printed, 3u);
  ASSERT_LT(printed, 30u);
  EXPECT_NE(interrupted.err.find(std::to_string(printed) + " photos: " + std::to_string(printed) +
                                 " saved, 0 kept, 0 failed; files in " + originalsFolder() + "\n"),
            std::string::npos)
      << interrupted.err;

  const std::string marker = "velmorin-cli: to resume: ";
  const auto at = interrupted.err.find(marker);
  ASSERT_NE(at, std::string::npos) << interrupted.err;
  // The temporary folders of the test hold no character a shell would need quoted.
  std::istringstream command(interrupted.err.substr(
      at + marker.size(), interrupted.err.find('\n', at) - at - marker.size()));
  std::vector<std::string> words;
  for (std::string word; command >> word;) words.push_back(word);
  ASSERT_EQ(words.at(0), cliPath());
  replica_->clearRequests();
  const Outcome resumed = run(std::vector<std::string>(words.begin() + 1, words.end()));

  EXPECT_EQ(resumed.exitCode, 0) << resumed.err;
  const auto rows = lines(resumed.out);
  ASSERT_EQ(rows.size(), 30u);
  // A photo in place whose row the interrupt cut off is kept too.
  size_t kept = 0;
  while (kept < rows.size() && rows[kept].ends_with(kKept)) ++kept;
  EXPECT_TRUE(kept == printed || kept == printed + 1) << kept << " kept, " << printed << " printed";
  EXPECT_EQ(imageRequests().size(), 30 - kept);
  for (int n = 1; n <= 30; ++n)
    EXPECT_TRUE(readFileOr(originals(n)) == replica_->largeImage(n)) << n;
}

}  // namespace
}  // namespace velmorin
