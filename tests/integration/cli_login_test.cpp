// velmorin-cli and the login stored by the desktop program: used as it is, never lost, never
// replaced when it cannot be read, untouched by --cookies, emptied by --logout; and Ctrl-C
// while a large store loads.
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
#include <thread>

#include "integration/cli_fixture.h"
#include "platform/cookie_store.h"
#include "platform/cookie_store_file.h"

namespace velmorin {
namespace {

namespace fs = std::filesystem;
using namespace velmorin::testing;

// The store as the desktop program (this test process) sees it.
std::string storedValue(const std::string& name) {
  for (const StoredCookie& c : CookieStore::instance().cookies())
    if (c.name == name) return c.value;
  return "<none>";
}

class CliLogin : public Cli {
 protected:
  void SetUp() override {
    Cli::SetUp();
    ::setenv("VELMORIN_COOKIE_DOMAIN", "127.0.0.1/", 1);
    fs::create_directories(fs::path(storeFile()).parent_path());
  }
  void TearDown() override { CookieStore::instance().reload(); }
  // Saves the replica's login as the desktop program's login window does: a session cookie.
  void loginAsTheDesktopDoes() {
    CookieStore::instance().reload();
    CookieStore::instance().add({.name = Replica::loginCookieName(),
                                 .value = Replica::loginCookieValue(),
                                 .domain = "127.0.0.1",
                                 .httpOnly = true});
  }
  // Runs velmorin-cli as the user nobody (root reads every file).
  Outcome runAsNobody(const std::vector<std::string>& args) {
    for (const std::string& dir :
         {home_.path(), runDir_.path(), home_.path() + "/data", home_.path() + "/data/velmorin"})
      ::chmod(dir.c_str(), 0777);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int out = ::open(outFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      const int err = ::open(errFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) _exit(120);
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(121);
      std::vector<std::string> all{cliPath()};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      argv.reserve(all.size() + 1);
      for (auto& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execve(argv[0], argv.data(), environ);
      _exit(122);
    }
    return wait(pid);
  }
};

TEST_F(CliLogin, TheDesktopProgramsSessionLoginServesTheCli) {
  start({.photos = 3, .requireLogin = true});
  loginAsTheDesktopDoes();
  EXPECT_NE(readFileOr(storeFile()).find("\t0\t" + Replica::loginCookieName() + "\t"),
            std::string::npos)
      << "kept as a session entry";
  struct stat info {};
  ASSERT_EQ(::stat(storeFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  const Outcome o = download();
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(lines(o.out).size(), 3u);
}

TEST_F(CliLogin, AStoreThatCannotBeReadStopsTheRunAndStaysAsItIs) {
  start({.photos = 2, .requireLogin = true});
  const std::string store = storeFile();
  const std::string big = loginLine(0) + std::string(kMaxCookieFileBytes, '#') + "\n";
  const struct {
    const char* what;
    std::function<void()> make;
    const char* problem;
    bool asNobody;
  } cases[] = {
      {"a directory", [&] { fs::create_directories(store + "/inside"); }, "is not a regular file",
       false},
      {"/dev/zero", [&] { fs::create_symlink("/dev/zero", store); }, "is not a regular file",
       false},
      {"over 16 MiB", [&] { std::ofstream(store) << big; }, "is larger than 16 MiB", false},
      {"mode 000",
       [&] {
         std::ofstream(store) << loginLine(0);
         ::chmod(store.c_str(), 0);
       },
       "cannot be read: Permission denied", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(store);
    c.make();
    const auto type = fs::symlink_status(store).type();
    const std::string content = fs::is_regular_file(fs::symlink_status(store)) ? readFileOr(store)
                                                                               : "";
    replica_->clearRequests();
    const std::vector<std::string> args{"--dest", dest(), replica_->albumLink()};
    const Outcome o = c.asNobody ? runAsNobody(args) : run(args);
    EXPECT_EQ(o.exitCode, 2) << o.err;
    EXPECT_NE(o.err.find("cannot use the stored login: " + store), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(c.problem), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(replica_->requests().empty());
    EXPECT_EQ(fs::symlink_status(store).type(), type);
    if (!content.empty()) {
      EXPECT_TRUE(readFileOr(store) == content);
    }
    const Outcome logout = c.asNobody ? runAsNobody({"--logout"}) : run({"--logout"});
    EXPECT_EQ(logout.exitCode, 2) << logout.err;
    EXPECT_NE(logout.err.find(c.problem), std::string::npos) << logout.err;
    EXPECT_EQ(fs::symlink_status(store).type(), type);
  }
}

TEST_F(CliLogin, ACookieFileRunNeverWritesTheDesktopStore) {
  start({.photos = 4, .requireLogin = true});
  loginAsTheDesktopDoes();
  const std::string stored = readFileOr(storeFile());
  const std::string file = home_.path() + "/exported.txt";
  std::ofstream(file) << loginLine(0);

  // Every answer of the replica sets a cookie; previews images take the store's cookies.
  const Outcome o = download({"--previews", "--cookies", file});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(lines(o.out).size(), 4u);
  EXPECT_EQ(readFileOr(storeFile()), stored);
}

// Without a login, what the answers set is no login: the stored one stays as it was.
TEST_F(CliLogin, ARunWithoutALoginNeverWritesTheAnswersCookiesIntoTheStore) {
  const struct {
    const char* store;
    std::string text;  // "" for no file
  } cases[] = {
      {"no stored login", ""},
      {"a store with another site's cookie",
       "# Netscape HTTP Cookie File\nexample.org\tFALSE\t/\tFALSE\t4102444800\tpref\tx\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.store);
    fs::remove(storeFile());
    fs::remove_all(dest());
    if (!c.text.empty()) std::ofstream(storeFile()) << c.text;
    start({.photos = 3});
    // Every answer of the replica sets a cookie; previews images take the store's cookies.
    const Outcome o = download({"--previews"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(lines(o.out).size(), 3u);
    EXPECT_NE(o.err.find("no login"), std::string::npos) << o.err;
    EXPECT_GT(replica_->requests().size(), 3u);
    EXPECT_EQ(fs::exists(storeFile()), !c.text.empty());
    if (!c.text.empty()) {
      EXPECT_EQ(readFileOr(storeFile()), c.text);
    }
  }
}

TEST_F(CliLogin, ALoginSavedDuringAWalkIsKept) {
  start({.photos = 35});
  loginAsTheDesktopDoes();
  const pid_t walk = spawn({"--previews", "--dest", dest(), replica_->albumLink()});
  for (int i = 0; i < 500 && lines(readFileOr(outFile(), "")).size() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GE(lines(readFileOr(outFile(), "")).size(), 2u) << readFileOr(errFile(), "");
  // The desktop program logs in again while the walk goes on.
  CookieStore::instance().reload();
  CookieStore::instance().add({.name = Replica::loginCookieName(),
                               .value = "fresh-login",
                               .domain = "127.0.0.1",
                               .httpOnly = true});
  const Outcome o = wait(walk);
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(lines(o.out).size(), 35u);

  CookieStore::instance().reload();
  EXPECT_EQ(storedValue(Replica::loginCookieName()), "fresh-login") << readFileOr(storeFile());
  EXPECT_NE(storedValue("rtk"), "<none>") << "the walk's own cookies were not saved";
}

TEST_F(CliLogin, LogoutEmptiesTheStore) {
  start({.photos = 2, .requireLogin = true});
  loginAsTheDesktopDoes();
  const Outcome out = run({"--logout"});
  EXPECT_EQ(out.exitCode, 0) << out.err;
  EXPECT_NE(out.err.find("logged out"), std::string::npos) << out.err;
  EXPECT_EQ(readFileOr(storeFile()), "# Netscape HTTP Cookie File\n");

  const Outcome o = download();
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(o.out, "");
  // Without any store, logging out has nothing to do.
  fs::remove(storeFile());
  EXPECT_EQ(run({"--logout"}).exitCode, 0);
  EXPECT_FALSE(fs::exists(storeFile()));
}

TEST_F(CliLogin, CtrlCEndsTheRunWhileALargeStoreLoads) {
  start({.photos = 60});  // a walk of several seconds: the signal always comes before its end
  {
    std::ofstream out(storeFile());
    for (int i = 0; i < 300000; ++i) out << "127.0.0.1\tFALSE\t/\tFALSE\t0\tc" << i << "\tv\n";
  }
  for (int delayMs : {0, 20, 100}) {
    SCOPED_TRACE(delayMs);
    const pid_t pid = spawn({"--dest", dest(), replica_->albumLink()});
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    const auto sent = std::chrono::steady_clock::now();
    ::kill(pid, SIGINT);
    const Outcome o = wait(pid);
    // Before the program has set up its handling, the signal's default action ends it.
    EXPECT_TRUE(o.exitCode == 130 || o.signal == SIGINT) << o.exitCode << " " << o.err;
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(2));
  }
}

}  // namespace
}  // namespace velmorin
