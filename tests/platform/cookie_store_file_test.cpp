// The stored login is never lost: two processes writing the store, a store that cannot be
// read, a save that was killed, bloated and detached stores.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "platform/cookie_store.h"
#include "platform/cookie_store_file.h"
#include "platform/curl_jar.h"
#include "platform/photo_files.h"
#include "support/cookie_home.h"

namespace velmorin {
namespace {

namespace fs = std::filesystem;
using testing::CookieHome;
using testing::readFileOr;

std::string valueOf(const std::string& name) {
  for (const StoredCookie& c : CookieStore::instance().cookies())
    if (c.name == name) return c.value;
  return "<none>";
}

// The temporary copies a save makes beside the store (cookies.txt.XXXXXX).
std::vector<std::string> temporaryCopies(const std::string& store) {
  std::vector<std::string> found;
  const std::string name = fs::path(store).filename();
  for (const auto& entry : fs::directory_iterator(fs::path(store).parent_path())) {
    const std::string n = entry.path().filename();
    // A copy left by an earlier save is the store name, a dot and six characters, as in
    // "cookies.txt.Xy12Zq". The lock file is never counted.
    const bool earlierCopy = n.size() == name.size() + 7 && n.rfind(name + ".", 0) == 0 &&
                             n != name + ".lock";
    // A current save's copy carries the temporary photo naming with a leading dot and the store
    // name.
    const bool replacement = isTemporaryPhotoName(n) && n.rfind("." + name + ".", 0) == 0;
    if (earlierCopy || replacement) found.push_back(n);
  }
  return found;
}

template <class Body>
int inChild(Body body) {
  // The child leaves through _exit with body's result, so no exit handlers of the test process run
  // in it. A child ended by a signal yields -1.
  const pid_t child = ::fork();
  if (child == 0) _exit(body());
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The walk loads the store and waits. The parent then saves new-login and removes "gone", and only
// then does the walk add rtk. The walk's save must merge into the file as it is, not write back
// its stale snapshot with old-login and "gone".
TEST(CookieStoreFile, TwoProcessesNeverUndoEachOthersChanges) {
  CookieHome home;
  CookieStore& store = CookieStore::instance();
  store.add({.name = "SUB",
             .value = "old-login",
             .domain = ".a.example",
             .expires = testing::inOneDay()});
  store.add({.name = "gone", .value = "1", .domain = "a.example"});

  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  // A walk that loaded the store at its start and writes it again at its end.
  const pid_t walk = ::fork();
  if (walk == 0) {
    store.reload();
    char byte = 'r';
    // Any pipe failure exits with 2, which fails the exit-status check in the parent.
    if (::write(ready[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) != 1) _exit(2);
    store.add({.name = "rtk", .value = "7", .domain = "a.example"});
    _exit(0);
  }
  char byte = 0;
  // Blocks until the walk has loaded, so the parent's changes come after the walk's snapshot.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  // Meanwhile the desktop program saves a new login and drops a cookie.
  store.add({.name = "SUB",
             .value = "new-login",
             .domain = ".a.example",
             .expires = testing::inOneDay()});
  store.remove("gone", "a.example", "/");
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(walk, &status, 0), walk);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);

  store.reload();
  EXPECT_EQ(valueOf("SUB"), "new-login") << readFileOr(home.cookieFile());
  EXPECT_EQ(valueOf("rtk"), "7");
  EXPECT_EQ(valueOf("gone"), "<none>");
}

TEST(CookieStoreFile, AStoreThatCannotBeReadIsNeverReplaced) {
  // A valid cookie line followed by kMaxCookieFileBytes '#' bytes, so the file is over the limit
  // by the cookie line plus its two newlines.
  const std::string big = "127.0.0.1\tFALSE\t/\tFALSE\t0\tSUB\tlogin\n" +
                          std::string(kMaxCookieFileBytes, '#') + "\n";
  const struct {
    const char* what;
    std::function<void(const std::string&)> make;
    const char* problem;
  } cases[] = {
      {"a directory", [](const std::string& f) { fs::create_directories(f + "/inside"); },
       "is not a regular file"},
      {"/dev/zero", [](const std::string& f) { fs::create_symlink("/dev/zero", f); },
       "is not a regular file"},
      {"a FIFO", [](const std::string& f) { ::mkfifo(f.c_str(), 0600); }, "is not a regular file"},
      {"over 16 MiB", [&](const std::string& f) { std::ofstream(f) << big; },
       "is larger than 16 MiB"},
  };
  // Each case puts a non-store where the store belongs. The reload reports the problem and loads
  // nothing, and an add still works in memory. clear fails with the same problem, and the path,
  // its type, its contents and its folder's copies are all left as they were.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CookieHome home;
    const std::string file = home.cookieFile();
    fs::create_directories(fs::path(file).parent_path());
    c.make(file);
    // symlink_status looks at the link itself, so the /dev/zero case checks that the symlink was
    // not replaced.
    const auto before = fs::symlink_status(file).type();
    CookieStore& store = CookieStore::instance();
    store.reload();
    EXPECT_NE(store.fileProblem().find(c.problem), std::string::npos) << store.fileProblem();
    EXPECT_TRUE(store.cookies().empty());

    // The program goes on with an empty login; what it learns stays in memory.
    store.add({.name = "SUB", .value = "new", .domain = "127.0.0.1"});
    EXPECT_EQ(valueOf("SUB"), "new");
    std::string error;
    EXPECT_FALSE(store.clear(&error));
    EXPECT_NE(error.find(c.problem), std::string::npos) << error;
    EXPECT_EQ(fs::symlink_status(file).type(), before);
    if (std::string(c.what) == "over 16 MiB") {
      // EXPECT_TRUE rather than EXPECT_EQ, so a failure does not print two 16 MiB strings.
      EXPECT_TRUE(readFileOr(file) == big);
    } else if (std::string(c.what) == "a directory") {
      EXPECT_TRUE(fs::is_directory(file + "/inside"));
    }
    EXPECT_TRUE(temporaryCopies(file).empty());
  }
}

// Root reads any file, so the unreadable store is read by a process that runs as nobody.
TEST(CookieStoreFile, AStoreItsUserCannotReadIsNeverReplaced) {
  // Root would read the mode-0 file anyway, and only root can switch to another user in the child.
  if (::geteuid() != 0) GTEST_SKIP() << "only root can run the reading process as nobody";
  CookieHome home;
  const std::string file = home.cookieFile();
  const std::string folder = fs::path(file).parent_path();
  fs::create_directories(folder);
  std::ofstream(file) << "127.0.0.1\tFALSE\t/\tFALSE\t0\tSUB\tthe-login\n";
  ::chmod(file.c_str(), 0);
  // The folder is nobody's to write into: only the file itself keeps the login safe.
  for (const std::string& dir : {home.dataHome(), folder}) ::chmod(dir.c_str(), 0777);

  const int result = inChild([&] {
    // The group goes first, because after setuid the process can no longer change its group.
    // Results 10, 11 and 12 name the step that failed.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 10;
    CookieStore& store = CookieStore::instance();
    store.reload();
    if (store.fileProblem().find("cannot be read: Permission denied") == std::string::npos)
      return 11;
    store.add({.name = "ATTACKER", .value = "1", .domain = ".tracker.example"});
    std::string error;
    if (store.clear(&error)) return 12;
    return 0;
  });
  EXPECT_EQ(result, 0);
  // The unreadable file must keep its exact bytes.
  EXPECT_EQ(readFileOr(file), "127.0.0.1\tFALSE\t/\tFALSE\t0\tSUB\tthe-login\n");
  EXPECT_TRUE(temporaryCopies(file).empty());
}

TEST(CookieStoreFile, TheNextWriteRemovesTheCopiesOfKilledSaves) {
  CookieHome home;
  CookieStore& store = CookieStore::instance();
  store.add({.name = "SUB", .value = "login", .domain = "a.example"});
  const std::string file = home.cookieFile();

  // Processes that save again and again, killed at random moments. A save writes an unnamed
  // file and names it only for its rename, so a kill rarely leaves anything; what the rare
  // one leaves, and the copies of killed saves of earlier versions (path + six characters),
  // are planted beside the store too.
  std::mt19937 random(1312);
  for (int round = 0; round < 10; ++round) {
    const pid_t saver = ::fork();
    if (saver == 0) {
      // The saver never returns; only the SIGKILL below ends it.
      for (int i = 0;; ++i)
        store.add({.name = "n", .value = std::to_string(i), .domain = "a.example"});
    }
    std::this_thread::sleep_for(std::chrono::microseconds(1000 + random() % 20000));
    ::kill(saver, SIGKILL);
    ::waitpid(saver, nullptr, 0);
  }
  const std::string folder = fs::path(file).parent_path();
  const std::string name = fs::path(file).filename();
  std::ofstream(file + ".Xy12Zq") << "a killed save of an earlier version";
  std::ofstream(folder + "/" + temporaryPhotoName(name, 77)) << "a save killed before its rename";
  // Exactly two means the killed saves themselves left no copy behind.
  ASSERT_EQ(temporaryCopies(file).size(), 2u);
  // The ".bak" name is the store name plus four characters, so it is no copy and must survive.
  std::ofstream(file + ".bak") << "someone else's";

  // Reload and add write once more, and that write must remove both planted copies while SUB
  // survives every kill.
  store.reload();
  store.add({.name = "after", .value = "1", .domain = "a.example"});
  EXPECT_EQ(temporaryCopies(file), std::vector<std::string>{});
  EXPECT_EQ(readFileOr(file + ".bak"), "someone else's");
  EXPECT_EQ(valueOf("SUB"), "login");
  EXPECT_EQ(valueOf("after"), "1");
}

TEST(CookieStoreFile, OverlongLinesAreSkippedAndTheCountIsBounded) {
  CookieHome home;
  const std::string file = home.cookieFile();
  fs::create_directories(fs::path(file).parent_path());
  // head is 26 bytes. The "fits" line is 26 + 5 + 4969 = 5000 bytes without its newline, and the
  // "over" line is 5001. An overlong line is skipped without a file problem.
  const std::string head = "a.example\tFALSE\t/\tFALSE\t0\t";
  {
    std::ofstream out(file);
    out << head << "SUB\tlogin\r\n";
    out << head << "fits\t" << std::string(5000 - head.size() - 5, 'v') << "\n";
    out << head << "over\t" << std::string(5001 - head.size() - 5, 'v') << "\n";
    // kMaxStoredCookies + 100 more lines push the count past the bound; the earliest lines are the
    // ones kept.
    for (size_t i = 0; i < kMaxStoredCookies + 100; ++i) out << head << "c" << i << "\tv\n";
  }
  CookieStore& store = CookieStore::instance();
  store.reload();
  EXPECT_EQ(store.fileProblem(), "");
  EXPECT_EQ(store.cookies().size(), kMaxStoredCookies);
  EXPECT_EQ(valueOf("SUB"), "login") << "the first cookies of the file stay";
  EXPECT_EQ(valueOf("fits").size(), 5000 - head.size() - 5);
  EXPECT_EQ(valueOf("over"), "<none>");
}

TEST(CookieStoreFile, ADetachedStoreNeitherReadsNorWritesTheFile) {
  CookieHome home;
  CookieStore& store = CookieStore::instance();
  store.add({.name = "SUB", .value = "desktop-login", .domain = "a.example"});
  const std::string saved = readFileOr(home.cookieFile());
  // After detachFromFile the store starts empty, and neither its adds nor its clear touch the
  // file.
  store.detachFromFile();
  EXPECT_TRUE(store.cookies().empty());
  store.add({.name = "rtk", .value = "1", .domain = "a.example"});
  std::string error;
  EXPECT_TRUE(store.clear(&error)) << error;
  store.add({.name = "rtk", .value = "2", .domain = "a.example"});
  EXPECT_EQ(readFileOr(home.cookieFile()), saved);
  // reload reads the file again, which still holds the desktop login and never received rtk.
  store.reload();
  EXPECT_EQ(valueOf("SUB"), "desktop-login");
  EXPECT_EQ(valueOf("rtk"), "<none>");
}

// A cookie an answer set, as the transfer layer puts it into the store's libcurl jar.
void setByAnAnswer(const std::string& line) {
  const EasyHandle transfer(curl_easy_init());
  // The share handle puts the transfer's cookies into the store's own libcurl jar, and the
  // Netscape line given to CURLOPT_COOKIELIST sets one cookie there.
  curl_easy_setopt(transfer.get(), CURLOPT_SHARE, CookieStore::instance().curlJar().share.get());
  curl_easy_setopt(transfer.get(), CURLOPT_COOKIELIST, line.c_str());
  // Tells the store its jar changed; whether that writes the file depends on the time since the
  // last write.
  CookieStore::instance().cookiesChangedByTransfer();
}

// The add of SUB writes the file, so rtk=1 arriving within the same second is held back until
// flush. After 1.1 seconds, rtk=2 is written at once.
TEST(CookieStoreFile, AnswersCookiesReachTheFileAtMostOnceASecondAndWhenFlushed) {
  CookieHome home;
  CookieStore& store = CookieStore::instance();
  store.add({.name = "SUB", .value = "login", .domain = "a.example"});
  setByAnAnswer("a.example\tFALSE\t/\tFALSE\t0\trtk\t1");
  EXPECT_EQ(readFileOr(home.cookieFile()).find("\trtk\t"), std::string::npos)
      << "written within a second of the last write";
  store.flush();
  EXPECT_NE(readFileOr(home.cookieFile()).find("\trtk\t1\n"), std::string::npos);

  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  setByAnAnswer("a.example\tFALSE\t/\tFALSE\t0\trtk\t2");
  EXPECT_NE(readFileOr(home.cookieFile()).find("\trtk\t2\n"), std::string::npos)
      << "a second after the last write, an answer's cookie is written at once";
}

TEST(CookieStoreFile, ClearEmptiesTheStoreForEveryProcess) {
  CookieHome home;
  CookieStore& store = CookieStore::instance();
  store.add({.name = "SUB", .value = "login", .domain = "a.example"});
  store.add({.name = "ALF", .value = "1", .domain = ".a.example", .expires = testing::inOneDay()});
  std::string error;
  ASSERT_TRUE(store.clear(&error)) << error;
  EXPECT_TRUE(store.cookies().empty());
  store.reload();
  EXPECT_TRUE(store.cookies().empty());
  // clear leaves a file with only the header, created with mode 0600, and a reload finds nothing.
  EXPECT_EQ(readFileOr(home.cookieFile()), "# Netscape HTTP Cookie File\n");
  struct stat info {};
  ASSERT_EQ(::stat(home.cookieFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace velmorin
