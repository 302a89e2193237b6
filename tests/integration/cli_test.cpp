// velmorin-cli as a user runs it: rows, files, exit status, usage errors, Ctrl-C, one run
// per photo folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "integration/cli_fixture.h"
#include "platform/photo_files.h"
#include "support/held_file.h"
#include "support/image_host.h"

namespace velmorin {
namespace {

namespace fs = std::filesystem;
using namespace velmorin::testing;

// Twelve photos behind a login, with no --cookies option: the run can only reach the album through
// the login stored in the data folder under the test's home.
TEST_F(Cli, OriginalsPrintsOneRowPerPhotoAndSavesEveryFile) {
  start({.photos = 12, .requireLogin = true});
  // A login stored by the desktop program is used when no cookie file is given.
  fs::create_directories(home_.path() + "/data/velmorin");
  // One Netscape-format line, tab-separated as domain, subdomain flag, path, secure flag, expiry,
  // name and value, for the album host 127.0.0.1.
  std::ofstream(home_.path() + "/data/velmorin/cookies.txt")
      << "127.0.0.1\tFALSE\t/\tFALSE\t4102444800\t" << Replica::loginCookieName() << "\t"
      << Replica::loginCookieValue() << "\n";
  ::setenv("VELMORIN_COOKIE_DOMAIN", "127.0.0.1/", 1);

  // Exit status 0 needs all twelve photos saved, since a single failed photo turns it into 1, as a
  // later test shows.
  const Outcome o = download();
  EXPECT_EQ(o.exitCode, 0) << o.err;
  std::vector<std::string> expected;
  for (int n = 1; n <= 12; ++n) {
    // Rows come out in photo order, one per photo, each naming the large/ address and the ok cell.
    expected.push_back(row(n, "large/", kOk));
    EXPECT_EQ(readFileOr(originals(n)), replica_->largeImage(n)) << n;
  }
  EXPECT_EQ(lines(o.out), expected);
  // The summary goes to stderr, so stdout holds only the rows.
  EXPECT_NE(o.err.find("12 photos: 12 saved, 0 kept, 0 failed"), std::string::npos) << o.err;
  // Only the walk's own photo folder is made, in the owner's folder: no empty previews one.
  EXPECT_TRUE(fs::is_directory(originalsFolder()));
  EXPECT_FALSE(fs::exists(previewsFolder()));
  // Photo 13 does not exist on the replica, so no file past the album's end is made.
  EXPECT_FALSE(fs::exists(originals(13)));
}

// The desktop program's login window reads at most 3000 bytes of cookies; the CLI reads the
// stored login whole.
TEST_F(Cli, AStoredLoginOverThreeThousandBytesReachesTheAlbumRequests) {
  start({.photos = 3, .requireLogin = true});
  fs::create_directories(home_.path() + "/data/velmorin");
  std::ofstream store(home_.path() + "/data/velmorin/cookies.txt");
  // The header line is a comment, but the login line starts with the #HttpOnly_ prefix and must
  // still be read as a cookie.
  store << "# Netscape HTTP Cookie File\n#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t4102444800\t"
        << Replica::loginCookieName() << "\t" << Replica::loginCookieValue() << "\n";
  std::vector<std::string> pairs;
  for (int i = 0; i < 8; ++i) {
    // Each pair is "bigN=" and 450 letters, 455 bytes; eight of them make 3640 bytes, so together
    // they are over the 3000-byte limit on their own.
    pairs.push_back("big" + std::to_string(i) + "=" + std::string(450, static_cast<char>('a' + i)));
    store << ".127.0.0.1\tTRUE\t/\tFALSE\t4102444800\tbig" << i << "\t"
          << std::string(450, static_cast<char>('a' + i)) << "\n";
  }
  // Closed before the run, so that the whole store is on disk when the CLI reads it.
  store.close();
  ::setenv("VELMORIN_COOKIE_DOMAIN", "127.0.0.1/", 1);

  const Outcome o = download();
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(lines(o.out).size(), 3u);
  int pages = 0;
  for (auto& r : replica_->requests()) {
    // Image fetches are left out; only the album's page requests must carry the whole login.
    if (r.target.rfind("/large/", 0) == 0) continue;
    ++pages;
    const std::string cookie = r.header("Cookie");
    EXPECT_GT(cookie.size(), 3000u) << r.target;
    for (const std::string& pair : pairs)
      EXPECT_NE(cookie.find(pair), std::string::npos) << r.target;
  }
  // For three photos the walk makes five page requests, and the loop above checked the Cookie line
  // of every one of them.
  EXPECT_EQ(pages, 2 + 3);
}

TEST_F(Cli, PreviewsWithAllPagesWalkEveryListingPageAndSaveThePreviews) {
  start({.photos = 35});
  // --previews switches the rows and files to mw690/; --all-pages makes the walk go through every
  // listing page and not stop early.
  const Outcome o = download({"--previews", "--all-pages"});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  const auto rows = lines(o.out);
  ASSERT_EQ(rows.size(), 35u);
  for (int n = 1; n <= 35; ++n) {
    EXPECT_EQ(rows[n - 1], row(n, "mw690/", kOk));
    EXPECT_EQ(readFileOr(previews(n)), replica_->previewImage(n)) << n;
  }
  // The replica serves 1000 listing pages here, and the walk must ask every one of them.
  EXPECT_EQ(listingRequests(), 1000);
  // A previews run must not save any originals.
  EXPECT_FALSE(fs::exists(originals(1)));
}

TEST_F(Cli, AFailedPhotoIsReportedInItsRowAndTheExitStatus) {
  start({.photos = 5});
  // Only photo 3's image answers 404; the album pages and the other images are served normally.
  replica_->setFault("/large/3.jpg", "404");
  const Outcome o = download();
  // A single failed photo is enough to make the exit status 1.
  EXPECT_EQ(o.exitCode, 1) << o.err;
  const auto rows = lines(o.out);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[2], row(3, "large/", kFailed));
  EXPECT_EQ(rows[3], row(4, "large/", kOk));  // the walk goes on after a failure
  // A failed photo leaves no file behind, not even a partial one.
  EXPECT_FALSE(fs::exists(originals(3)));
  EXPECT_NE(o.err.find("5 photos: 4 saved, 0 kept, 1 failed"), std::string::npos) << o.err;
}

TEST_F(Cli, WithoutALoginTheAlbumYieldsNoPhotoAndExitsWithOne) {
  start({.photos = 5, .requireLogin = true});
  const Outcome o = download();
  // With no login the album yields nothing, and that is a failure, not an empty success.
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find("no photo"), std::string::npos) << o.err;
}

TEST_F(Cli, SkipExistingDownloadsOnlyWhatAnEarlierRunMissed) {
  start({.photos = 6});
  replica_->setFault("/large/4.jpg", "404");
  replica_->setFault("/large/5.jpg", "404");
  // The first run saves photos 1, 2, 3 and 6 and fails on 4 and 5, so it exits with 1.
  EXPECT_EQ(download().exitCode, 1);
  // An empty file is not a photo: it is fetched again.
  std::ofstream(originals(2), std::ios::trunc).close();
  replica_->clearFaults();
  // Cleared so that imageRequests() shows only what the second run asks for.
  replica_->clearRequests();

  const Outcome o = download({"--skip-existing"});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(lines(o.out),
            (std::vector<std::string>{row(1, "large/", kKept), row(2, "large/", kOk),
                                      row(3, "large/", kKept), row(4, "large/", kOk),
                                      row(5, "large/", kOk), row(6, "large/", kKept)}));
  // Only the empty file and the two earlier failures are fetched, in photo order.
  EXPECT_EQ(imageRequests(),
            (std::vector<std::string>{"/large/2.jpg", "/large/4.jpg", "/large/5.jpg"}));
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(readFileOr(originals(n)), replica_->largeImage(n)) << n;

  // Keeping is the default, --skip-existing only says so; --overwrite fetches every photo again.
  replica_->clearRequests();
  EXPECT_EQ(download().exitCode, 0);
  // A run with no flags keeps every existing photo and makes no image request.
  EXPECT_EQ(imageRequests().size(), 0u);
  EXPECT_EQ(download({"--overwrite"}).exitCode, 0);
  // --overwrite fetches all six photos again.
  EXPECT_EQ(imageRequests().size(), 6u);
}

TEST_F(Cli, CookieFileSuppliesTheSessionForTheAlbumHost) {
  start({.photos = 4, .requireLogin = true});
  const std::string file = home_.path() + "/cookies.txt";
  // The login cookie has expiry 0 and must still be sent; keep=yes must be sent too; the expired
  // row, the foreign-domain row and the row whose path is /other/ must all be left out.
  std::ofstream(file) << "# Netscape HTTP Cookie File\n"
                      << "# a comment line\n\n"
                      << "#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t0\t" << Replica::loginCookieName()
                      << "\t" << Replica::loginCookieValue() << "\n"
                      << "127.0.0.1\tFALSE\t/\tFALSE\t4102444800\tkeep\tyes\n"
                      << "127.0.0.1\tFALSE\t/\tFALSE\t1000\texpired\tgone\n"
                      << ".elsewhere.example\tTRUE\t/\tFALSE\t0\tforeign\tno\n"
                      << "127.0.0.1\tFALSE\t/other/\tFALSE\t0\tnarrow\tno\n";

  const Outcome o = download({"--cookies", file});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(lines(o.out).size(), 4u);
  const auto requests = replica_->requests();
  ASSERT_FALSE(requests.empty());
  for (auto& r : requests) {
    // Image requests are skipped; only the album host's page requests are checked for cookies.
    if (r.target.rfind("/large/", 0) == 0) continue;
    SCOPED_TRACE(r.target);
    const std::string cookie = r.header("Cookie");
    EXPECT_NE(cookie.find(Replica::loginCookieName() + "=" + Replica::loginCookieValue()),
              std::string::npos)
        << cookie;
    EXPECT_NE(cookie.find("keep=yes"), std::string::npos) << cookie;
    // None of the three rows filtered out by expiry, domain or path may show up as a name= pair.
    for (const char* absent : {"expired=", "foreign=", "narrow="})
      EXPECT_EQ(cookie.find(absent), std::string::npos) << cookie;
  }
}

// Links as people paste them: https, capitals in scheme and host, blanks, a query and a
// fragment. Both walks take the user id from each; requests still go to the configured base.
TEST_F(Cli, EveryPastedFormOfTheLinkDownloadsTheAlbum) {
  start({.photos = 2});
  const std::string port = std::to_string(replica_->port());
  // A host name with letters, so that its case can differ.
  ::setenv("VELMORIN_ALBUM_BASE", ("http://localhost:" + port + "/").c_str(), 1);
  // The album path holds the user id 1234567890, so each case has to parse it out of the link.
  const std::string album = ":" + port + "/1234567890/talbum/index";
  const struct {
    std::string link;
    bool previews;
  } cases[] = {
      {"https://localhost" + album, false},
      {"HTTP://LOCALHOST" + album, false},
      {"HtTpS://LocalHost" + album + "?from=page_100505&mod=TAB#place", false},
      {" \thttps://localhost" + album + "?from=page_100505 \n", false},
      {"HTTPS://LocalHost" + album + "?from=page_100505&mod=TAB#place", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    replica_->clearRequests();
    // run() gets no default arguments, so the destination and the link are given for each case.
    std::vector<std::string> args{"--dest", dest()};
    if (c.previews) args.push_back("--previews");
    args.push_back(c.link);
    const Outcome o = run(args);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    const auto rows = lines(o.out);
    ASSERT_EQ(rows.size(), 2u) << o.err;
    for (int n = 1; n <= 2; ++n) {
      EXPECT_EQ(rows[n - 1], row(n, c.previews ? "mw690/" : "large/", kOk));
      // Into the owner's folder, named after the user id the link holds.
      EXPECT_EQ(readFileOr(c.previews ? previews(n) : originals(n)),
                c.previews ? replica_->previewImage(n) : replica_->largeImage(n));
      // Removing the files makes the next case save them again instead of keeping them.
      fs::remove(c.previews ? previews(n) : originals(n));
    }
    const auto requests = replica_->requests();
    ASSERT_FALSE(requests.empty());
    // The first request is the listing, and it carries the user id taken from the pasted link,
    // whatever the link's case, blanks, query or fragment.
    EXPECT_EQ(requests[0].target.rfind("/photos/get_all?uid=1234567890/&album_id=&", 0), 0u)
        << requests[0].target;
    // Requests go to the host set by VELMORIN_ALBUM_BASE, not to the host written in the link.
    EXPECT_EQ(requests[0].header("Host"), "localhost:" + port);
  }
}

// Each case must fail with exit status 2 before any request, and print nothing on stdout.
TEST_F(Cli, UsageErrorsExitWithTwoAndSayWhy) {
  start({.photos = 1});
  const std::string link = replica_->albumLink();
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--bogus", link}, "--bogus"},
      {{}, "LINK"},
      {{"http://elsewhere.example/1/talbum/index"}, "the link must contain"},
      {{"https://" + link.substr(7, link.find("/talbum") - 7) + "/index"}, "the link must contain"},
      {{"ftp://" + link.substr(7)}, "the link must contain"},
      {{"--cookies", home_.path() + "/missing.txt", link}, "cannot read the cookie file"},
      {{"--cookies", home_.path(), link}, "is not a regular file"},
      {{"--cookies", "/dev/zero", link}, "/dev/zero is not a regular file"},
      {{"--cookies", bigCookieFile(), link}, "is larger than 16 MiB"},
      {{"--logout", link}, "LINK excludes --logout"},
  };
  for (const auto& c : cases) {
    std::string trace = "arguments:";
    for (const std::string& a : c.args) trace += " " + a;
    SCOPED_TRACE(trace);
    const Outcome o = run(c.args);
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
  }
  // None of the usage errors above got as far as the network.
  EXPECT_TRUE(replica_->requests().empty());

  const Outcome version = run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // --version exits 0 and prints the program name first.
  EXPECT_EQ(version.out.rfind("velmorin-cli ", 0), 0u) << version.out;
}

using testing::HeldFile;

TEST_F(Cli, InterruptEndsTheRunAndRemovesOnlyItsOwnTemporaryFiles) {
  // 200 images of 4 MiB each make the walk slow enough to be interrupted partway through.
  start({.photos = 200, .imageBytes = 4 << 20});
  const std::string folder = originalsFolder();
  fs::create_directories(folder);
  // A killed run's temporary file goes when the run starts; a browser's partial download, a
  // temporary file another walk still holds and other files stay.
  std::ofstream(folder + "/" + temporaryPhotoName("9.jpg", 123456)) << "half";
  std::ofstream(folder + "/.x.part") << "a browser's";
  std::ofstream(folder + "/notes.txt") << "mine";
  const std::string held = temporaryPhotoName("7.jpg", 777);
  // HeldFile keeps this temporary file held for as long as the test runs, so the CLI has to leave
  // it alone.
  HeldFile live(folder + "/" + held);

  const pid_t pid = spawn({"--dest", dest(), replica_->albumLink()});
  // Polls for up to 400 times 25 ms, ten seconds, until at least three rows are printed.
  for (int i = 0; i < 400 && lines(readFileOr(outFile(), "")).size() < 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_GE(lines(readFileOr(outFile(), "")).size(), 3u) << readFileOr(errFile(), "");
  ::kill(pid, SIGINT);
  const Outcome o = wait(pid);

  // 130 is the shell's status for a process ended by SIGINT, 128 plus signal 2.
  EXPECT_EQ(o.exitCode, 130) << o.err;
  EXPECT_NE(o.err.find("interrupted"), std::string::npos) << o.err;
  // The farewell counts the rows printed so far (not the whole album) and says how to resume.
  const std::string summary = std::to_string(lines(o.out).size()) + " photos: ";
  // The leading newline makes the summary start its own line, and its count matches the rows
  // printed before the interrupt.
  EXPECT_NE(o.err.find("\n" + summary), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("to resume: " + cliPath() + " --dest"), std::string::npos) << o.err;
  int photos = 0;
  std::vector<std::string> others;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".jpg")) {
      ++photos;
      EXPECT_EQ(readFileOr(entry.path().string()), replica_->largeImage(std::stoi(name))) << name;
    } else if (name.rfind("download-record.sqlite", 0) != 0) {
      others.push_back(name);
    }
  }
  std::sort(others.begin(), others.end());
  std::vector<std::string> kept = {held, ".x.part", "notes.txt"};
  std::sort(kept.begin(), kept.end());
  // Only the held temporary file, the browser's partial file and the user's notes are left, which
  // shows the killed run's temporary file was removed.
  EXPECT_EQ(others, kept);
  EXPECT_GE(photos, 3);
  // At least three photos but fewer than 200 shows that the interrupt ended the walk partway.
  EXPECT_LT(photos, 200);
  EXPECT_EQ(readFileOr(folder + "/notes.txt"), "mine");
}

TEST_F(Cli, ASecondRunIntoTheSameFolderStopsAtOnce) {
  start({.photos = 40});
  const pid_t first = spawn({"--dest", dest(), replica_->albumLink()});
  // Polls for up to four seconds, 400 times 10 ms, until the first run has printed a row and so
  // holds the folder.
  for (int i = 0; i < 400 && lines(readFileOr(outFile(), "")).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(lines(readFileOr(outFile(), "")).empty()) << readFileOr(errFile(), "");

  // The second run writes its outputs elsewhere, so that the first one's stay readable.
  TempDir second;
  // Single quotes keep each path as one shell word, and the redirections send the second run's
  // output into its own directory.
  const std::string command = "'" + cliPath() + "' --dest '" + dest() + "' '" +
                              replica_->albumLink() + "' >'" + second.path() + "/out' 2>'" +
                              second.path() + "/err'";
  const auto begin = std::chrono::steady_clock::now();
  // std::system blocks until the shell ends; the wait status is then decoded with WIFEXITED and
  // WEXITSTATUS.
  const int status = std::system(command.c_str());
  const auto took = std::chrono::steady_clock::now() - begin;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  const std::string err = readFileOr(second.path() + "/err", "");
  EXPECT_NE(err.find("another velmorin-cli is saving photos into " + originalsFolder()),
            std::string::npos)
      << err;
  EXPECT_EQ(readFileOr(second.path() + "/out", ""), "");
  // Under two seconds shows the second run refused the folder at once instead of waiting for the
  // first run to finish.
  EXPECT_LT(took, std::chrono::seconds(2)) << "it did not stop at once";

  const Outcome o = wait(first);
  // The first run is not disturbed by the refused second one and saves all 40 photos.
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(lines(o.out).size(), 40u);
  for (int n = 1; n <= 40; ++n) EXPECT_EQ(readFileOr(originals(n)), replica_->largeImage(n)) << n;
  // Once the first run has ended, the folder is free again.
  EXPECT_EQ(download({"--skip-existing"}).exitCode, 0);
}

TEST_F(Cli, ControlBytesInACellCannotForgeRows) {
  start({.photos = 3});
  // Photo 2's own page on the replica; the fault makes that page's image address carry control
  // bytes.
  const std::string page = "/" + Replica::Options().uid + "//wbphotos/large/photo_id/";
  const struct {
    const char* fault;
    std::string escapedTail;  // what follows the image address in its cell
  } cases[] = {
      {"crlfsrc", "\\r\\nX-Injected: yes"},
      {"ctrlsrc", "\\t99\\tforged\\x01\\x1b[2J\\x7f\\\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    // Emptying the destination is needed because otherwise the photos saved in the previous case
    // are kept.
    fs::remove_all(dest());  // else the photos of the last case are kept
    replica_->clearFaults();
    replica_->setFault(
        page + std::to_string(Replica::photoId(2)) + "/album_id/" + Replica::Options().albumId,
        c.fault);
    const Outcome o = download();
    EXPECT_EQ(o.exitCode, 1) << o.err;
    // Photo 2's cell shows its control bytes as backslash escapes, so its row stays one line with
    // the same tab-separated cells; the photo fails, which makes the exit status 1.
    EXPECT_EQ(lines(o.out), (std::vector<std::string>{row(1, "large/", kOk),
                                                      "2\t" + replica_->baseUrl() + "large/2.jpg" +
                                                          c.escapedTail + "\t" + kFailed,
                                                      row(3, "large/", kOk)}));
  }
}

TEST_F(Cli, SkipExistingKeepsOnlyImageFiles) {
  start({.photos = 4});
  fs::create_directories(originalsFolder());
  const std::string hostname = readFileOr("/etc/hostname");
  // A link to a system file: the run must replace the link and not write through it, which the
  // last check confirms.
  fs::create_symlink("/etc/hostname", originals(1));         // a link to some other file
  std::ofstream(originals(2)) << "<html>error page</html>";  // not an image
  // A whole JPEG: from its start marker to its end marker.
  std::ofstream(originals(3), std::ios::binary) << std::string("\xFF\xD8\xFF\xE0 a photo\xFF\xD9");
  // Even a link to a whole JPEG is not kept, so photo 4 is fetched and saved as a regular file.
  fs::create_symlink(originals(3), originals(4));  // a link even to an image

  const Outcome o = download({"--skip-existing"});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(lines(o.out),
            (std::vector<std::string>{row(1, "large/", kOk), row(2, "large/", kOk),
                                      row(3, "large/", kKept), row(4, "large/", kOk)}));
  // Only photo 3, a regular file holding a whole JPEG, is kept and not asked for again.
  EXPECT_EQ(imageRequests(),
            (std::vector<std::string>{"/large/1.jpg", "/large/2.jpg", "/large/4.jpg"}));
  for (int n : {1, 2, 4}) {
    EXPECT_FALSE(fs::is_symlink(originals(n))) << n;
    EXPECT_EQ(readFileOr(originals(n)), replica_->largeImage(n)) << n;
  }
  EXPECT_EQ(readFileOr("/etc/hostname"), hostname) << "the link's target was written";
}

// Environment settings for one test, taken away again at its end.
struct Settings {
  // Each name is set, overwriting any existing value, and then remembered so that the destructor
  // can unset it.
  explicit Settings(const std::vector<std::pair<std::string, std::string>>& values) {
    for (auto& [name, value] : values) {
      ::setenv(name.c_str(), value.c_str(), 1);
      names.push_back(name);
    }
  }
  ~Settings() {
    for (auto& name : names) ::unsetenv(name.c_str());
  }
  std::vector<std::string> names;
};

// The login stored for the album host (127.0.0.1), as the desktop program stores it.
void storeLogin(const std::string& dataHome) {
  // The data folder is the data home passed in, with velmorin inside it.
  fs::create_directories(dataHome + "/velmorin");
  std::ofstream(dataHome + "/velmorin/cookies.txt")
      << "127.0.0.1\tFALSE\t/\tFALSE\t4102444800\t" << Replica::loginCookieName() << "\t"
      << Replica::loginCookieValue() << "\n";
}

// Images named on a host outside the service (the raw server as "localhost"), or over http
// for an https album: no Cookie line reaches them, and what they set changes nothing.
TEST_F(Cli, TheLoginGoesOnlyToTheServicesHosts) {
  const struct {
    const char* what;
    bool previews;
    bool https;
    const char* imageHost;
  } cases[] = {
      {"originals, images on a foreign host", false, false, "localhost"},
      {"previews, images on a foreign host", true, false, "localhost"},
      {"https album, images over http on the album host", false, true, "127.0.0.1"},
  };
  const std::string login = Replica::loginCookieName() + "=" + Replica::loginCookieValue();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The image host answers with cookies of its own, which must not get into the login or the
    // store.
    testing::ImageHost images(testing::ImageHost::hostileCookies);
    fs::remove_all(dest());  // else the photos of the last case are kept
    // Each case starts its own replica, with https when the case asks for it and image addresses
    // pointing at the image host.
    start({.photos = 3,
           .https = c.https,
           .requireLogin = true,
           .imageOrigin = images.origin(c.imageHost)});
    Settings settings({{"VELMORIN_COOKIE_DOMAIN", "127.0.0.1/"},
                       {"VELMORIN_CA_FILE", Replica::testCertificatePath()}});
    storeLogin(home_.path() + "/data");
    const std::string store = readFileOr(home_.path() + "/data/velmorin/cookies.txt");

    const Outcome o = download(c.previews ? std::vector<std::string>{"--previews"}
                                          : std::vector<std::string>{});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(lines(o.out).size(), 3u) << o.out;
    const auto imageRequests = images.requests();
    // Three photos give one image request each, and none of them may carry a Cookie line.
    EXPECT_EQ(imageRequests.size(), 3u);
    std::string cookieLines;
    for (const auto& r : imageRequests)
      for (const auto& line : r.headersNamed("Cookie")) cookieLines += "\n  Cookie: " + line;
    EXPECT_EQ(cookieLines, "") << "Cookie lines that reached " << c.imageHost;
    for (const auto& r : replica_->requests()) {
      EXPECT_NE(r.header("Cookie").find(login), std::string::npos) << r.target;
      // Cookies set by the image host never come back on the album's own requests.
      EXPECT_EQ(r.header("Cookie").find("ATTACKER"), std::string::npos) << r.target;
    }
    // The stored login file is byte for byte what it was before the run.
    EXPECT_EQ(readFileOr(home_.path() + "/data/velmorin/cookies.txt"), store);
    // These cases give no notice about extra cookies, unlike the test that follows.
    EXPECT_EQ(o.err.find("session cookie"), std::string::npos) << o.err;
  }
}

// An image host within the service's domains that sets 30 new cookies with every photo:
// the walk keeps its login, every photo is saved, and the CLI says once that it stopped
// taking them.
TEST_F(Cli, AGrowingLoginStopsAtTheBoundAndTheCliSaysSoOnce) {
  // This image host sets 30 new cookies on every answer.
  testing::ImageHost images(testing::ImageHost::newCookies(30, 36));
  start({.photos = 12, .requireLogin = true, .imageOrigin = images.origin("localhost")});
  Settings settings({{"VELMORIN_COOKIE_DOMAIN", "127.0.0.1/"},
                     {"VELMORIN_IMAGE_DOMAINS", "img.example, localhost"}});
  storeLogin(home_.path() + "/data");

  const Outcome o = download();
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(lines(o.out).size(), 12u);
  size_t longest = 0;
  for (const auto& r : images.requests()) longest = std::max(longest, r.header("Cookie").size());
  // More than 4000 bytes shows the cookies did pile up; at most 150 times 50, 7500 bytes, shows
  // the growth stopped at a bound.
  EXPECT_GT(longest, 4000u);
  EXPECT_LE(longest, 150u * 50);
  const std::string notice = "velmorin-cli: the service set more cookies than the session cookie";
  const size_t first = o.err.find(notice);
  EXPECT_NE(first, std::string::npos) << o.err;
  // Searching again after the first match finds nothing, so the notice is printed exactly once.
  EXPECT_EQ(o.err.find(notice, first + 1), std::string::npos) << o.err;
}

}  // namespace
}  // namespace velmorin
