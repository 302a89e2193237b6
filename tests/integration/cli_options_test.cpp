// velmorin-cli's options as people type them: aliases, errors that say what and how, options
// that contradict each other, a list checked whole before the first walk, and the defaults
// of a config file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "integration/cli_fixture.h"

namespace velmorin {
namespace {

namespace fs = std::filesystem;
using namespace velmorin::testing;

// Adds to the Cli fixture a helper that writes an album list file under the test's home folder.
class Options : public Cli {
 protected:
  // Every call rewrites the same albums.txt, so a path stays valid only until the next call. The
  // stream is a temporary that is closed at the end of the statement, so the text is on disk
  // before the path is returned.
  std::string list(const std::string& text) const {
    std::string path = home_.path() + "/albums.txt";
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
};

// Nothing is asked and nothing is written when a run is refused.
void expectRefusedBeforeAnything(const Outcome& o, const std::string& message,
                                 const std::string& dest) {
  // Exit code 2 is the refusal code in every test of this file. The destination must not even
  // exist, which means no folder was created before the check.
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find(message), std::string::npos) << o.err;
  EXPECT_FALSE(fs::exists(dest)) << "something was written";
}

// Each case asks for --flat with links of two different owners. The run must stop before any
// request and name the second owner.
TEST_F(Options, FlatWithTwoOwnersIsRefusedBeforeAnythingIsWritten) {
  start({.photos = 2});
  // This adds a second album whose owner is 2233445566, so the refusal message is expected to
  // contain that number.
  replica_->setAlbum("2233445566", {100001});
  const std::string one = replica_->albumLink(), other = replica_->albumLink("2233445566");
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string listText;
  } cases[] = {
      {"two links", {one, other}, ""},
      {"a link and a list", {one, "-i", "<list>"}, other + "\n"},
      {"a list", {"-i", "<list>"}, one + "\n# comment\n" + other + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args{"--flat", "--dest", dest()};
    // "<list>" is a placeholder: it is swapped for a freshly written list file holding the case's
    // listText, so one case can mix a link with a list.
    for (const std::string& a : c.args) args.push_back(a == "<list>" ? list(c.listText) : a);
    const Outcome o = run(args);
    expectRefusedBeforeAnything(o, "--flat", dest());
    EXPECT_NE(o.err.find("2233445566"), std::string::npos) << o.err;
  }
  // Checked once after all three cases: none of the refused runs sent a single request.
  EXPECT_TRUE(replica_->requests().empty());

  // One owner twice is no conflict.
  const Outcome same = run({"--flat", "--dest", dest(), one, one});
  // The same link twice has only one owner, so it is accepted. The flat layout then puts originals
  // in 新浪图片/原图 with no owner folder between.
  EXPECT_EQ(same.exitCode, 0) << same.err;
  EXPECT_EQ(readFileOr(dest() + "/新浪图片/原图/2.jpg"), replica_->largeImage(2));
}

// Each pair of input and destination spellings must fetch the same album into the same place.
TEST_F(Options, LongAliasesDoWhatTheirShortFormsDo) {
  start({.photos = 2});
  const std::string albums = list(replica_->albumLink() + "\n");
  for (const auto& [input, destination] : std::vector<std::pair<std::string, std::string>>{
           {"-i", "-d"},
           {"--input", "--dest"},
           {"--input-file", "--destination"},
           {"--input-file=" + albums, "--destination=<dest>"}}) {
    SCOPED_TRACE(std::string(input).append(" ").append(destination));
    // This clears what the previous pair saved, so the check below sees only this run's download.
    fs::remove_all(dest());
    std::vector<std::string> args;
    // The last pair is the "=" form. "--destination=<dest>" in the table is only a label for the
    // trace, and the real argument is built from dest().
    if (input.find('=') == std::string::npos)
      args = {input, albums, destination, dest()};
    else
      args = {input, "--destination=" + dest()};
    const Outcome o = run(args);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(readFileOr(originals(2)), replica_->largeImage(2));
  }
}

// Every refusal says what is wrong, prefixed with the program's name, and ends with the
// usage line; nothing is asked or written.
TEST_F(Options, ErrorsSayWhatAndEndWithTheUsage) {
  start({.photos = 1});
  const std::string link = replica_->albumLink();
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--bogus", link}, "--bogus"},
      {{"--retries", "many", link}, "--retries"},
      {{"--retries", "500", link}, "--retries"},
      {{"--limit-rate", "fast", link}, "--limit-rate"},
      {{"--sleep", "2-1", link}, "--sleep"},
      {{"--dest"}, "--dest"},
      {{}, "no album link"},
      {{"--cookies", "c.txt", "--cookies-from-browser", "firefox", link}, "--cookies"},
      {{"--skip-existing", "--fast-skip", link}, "--fast-skip"},
      {{"--fast-skip", "--skip-existing", link}, "--skip-existing"},
      {{"--overwrite", "--skip-existing", link}, "--overwrite"},
      {{"--fast-skip", "--overwrite", link}, "--overwrite"},
      {{"--logout", link}, "--logout"},
      {{"--logout", "-i", "list.txt"}, "--logout"},
      {{"--config", "/nonexistent/velmorin.conf", link}, "/nonexistent/velmorin.conf"},
      {{"-q", "-v", link}, "--verbose"},
      {{"-s", "-g", link}, "--get-urls"},
      {{"--quiet", "--simulate", link}, "--quiet"},
      {{"-g", "-q", link}, "--quiet"},
      {{"--simulate", "--report", "r.jsonl", link}, "--report"},
      {{"--report", "-", "--get-urls", link}, "--report"},
  };
  for (const auto& c : cases) {
    std::string trace = "arguments:";
    for (const std::string& a : c.args) trace += " " + a;
    SCOPED_TRACE(trace);
    std::vector<std::string> args = c.args;
    // Adds --dest in front so that an error can show that nothing was written there. For example,
    // {"--bogus", link} becomes {"--dest", D, "--bogus", link}. This is skipped for the empty
    // case, which must still report "no album link", and for the case that is --dest alone, which
    // must lack its value.
    if (!args.empty() && args[0] != "--dest") args.insert(args.begin(), {"--dest", dest()});
    const Outcome o = run(args);
    EXPECT_EQ(o.exitCode, 2);
    const std::vector<std::string> err = lines(o.err);
    // At least two lines are needed: the message comes first and the usage line comes last.
    ASSERT_GE(err.size(), 2u) << o.err;
    EXPECT_EQ(err.front().rfind("velmorin-cli: ", 0), 0u) << o.err;
    EXPECT_NE(err.front().find(c.message), std::string::npos) << o.err;
    EXPECT_EQ(err.back().rfind("usage: velmorin-cli ", 0), 0u) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_FALSE(fs::exists(dest()));
  }
  EXPECT_TRUE(replica_->requests().empty());
}

TEST_F(Options, EveryListLineIsCheckedBeforeTheFirstWalk) {
  start({.photos = 2});
  const std::string good = replica_->albumLink();
  const std::string albums = list(
      "# albums\n" + good + "\nhttp://elsewhere.example/1/talbum/index\n\n" +
      std::string(9000, '1') + "\n" + replica_->albumLink("12.34") + "\n" + good + "\n");
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> messages;
  } cases[] = {
      {"a list with bad lines",
       {"-i", albums},
       {albums + " line 3: the link must contain", albums + " line 5: longer than 8192 bytes",
        albums + " line 6: ", "3 of 5 links cannot be walked; none was"}},
      {"a bad argument besides good ones",
       {good, "ftp://elsewhere.example/1/talbum/index", good},
       {"velmorin-cli: the link must contain", "1 of 3 links cannot be walked"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--dest", dest()});
    const Outcome o = run(args);
    expectRefusedBeforeAnything(o, c.messages.front(), dest());
    for (const std::string& message : c.messages)
      EXPECT_NE(o.err.find(message), std::string::npos) << message << "\n" << o.err;
    // A run of 100 '1' characters would mean the over-long line was copied into the message.
    EXPECT_EQ(o.err.find(std::string(100, '1')), std::string::npos) << "the long line was echoed";
  }
  EXPECT_TRUE(replica_->requests().empty());
}

TEST_F(Options, TheConfigFileSetsDefaultsThatTheCommandLineOverrides) {
  start({.photos = 2});
  const std::string config = home_.path() + "/config/velmorin/config";
  fs::create_directories(fs::path(config).parent_path());
  const std::string elsewhere = runDir_.path() + "/from-config";
  const auto write = [&](const std::string& text) {
    std::ofstream(config, std::ios::binary) << text;
  };

  // The file's values are taken: previews, not originals, into its destination.
  write("# defaults\npreviews = true\ndestination = " + elsewhere + "\nretries = 0\n");
  // There is no --dest here, so the destination and the previews choice both come from the file.
  Outcome o = run({replica_->albumLink()});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(readFileOr(previewsPath(elsewhere, "1234567890") + "/2.jpg"),
            replica_->previewImage(2));
  // Because previews = true in the file, no original may have been saved.
  EXPECT_FALSE(fs::exists(originalsPath(elsewhere, "1234567890") + "/1.jpg"));

  // The command line wins over the file.
  o = run({"--dest", dest(), replica_->albumLink()});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(readFileOr(previews(2)), replica_->previewImage(2));

  // --config names another file.
  const std::string other = home_.path() + "/other.conf";
  // This file spells the key "dest", not "destination". It also does not set previews.
  std::ofstream(other) << "dest = " << dest() << "/other\n";
  o = run({"--config", other, replica_->albumLink()});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  // An original is found, not a preview, so a file named by --config is used instead of the
  // default one, not on top of it.
  EXPECT_EQ(readFileOr(originalsPath(dest() + "/other", "1234567890") + "/1.jpg"),
            replica_->largeImage(1));

  // What the file cannot say.
  for (const auto& [text, message] : std::vector<std::pair<std::string, std::string>>{
           {"retrys = 5\n", "retrys"},
           {"retries = lots\n", "retries"},
           {"logout = true\n", "logout"},
           {"LINK = " + replica_->albumLink() + "\n", "LINK"}}) {
    SCOPED_TRACE(text);
    write(text);
    // This drops the requests of the earlier successful runs, so the check below sees only the
    // refused run.
    replica_->clearRequests();
    o = run({"--dest", dest() + "/refused", replica_->albumLink()});
    EXPECT_EQ(o.exitCode, 2) << o.err;
    EXPECT_EQ(o.err.rfind("velmorin-cli: ", 0), 0u) << o.err;
    EXPECT_NE(o.err.find(message), std::string::npos) << o.err;
    EXPECT_TRUE(replica_->requests().empty());
  }
}

// The help is what the manual page is made of: plain argument names, and no path of the
// machine it runs on (the page would carry the build machine's).
TEST_F(Options, TheHelpNamesArgumentsPlainlyAndNoPathOfThisMachine) {
  const Outcome o = run({"--help"});
  EXPECT_EQ(o.exitCode, 0);
  for (const char* shown :
       {"-i, --input, --input-file FILE", "-d, --dest, --destination DIR", "--cookies FILE",
        "--cookies-from-browser BROWSER[:PROFILE]", "--retries N", "--sleep S", "--proxy URL",
        "--limit-rate RATE", "--config FILE", "$XDG_DATA_HOME/velmorin/cookies.txt",
        "$XDG_CONFIG_HOME/velmorin/config", "https://weibo.com/u/1234567890", "--update",
        "--no-videos"})
    EXPECT_NE(o.out.find(shown), std::string::npos) << shown << "\n" << o.out;
  for (const char* hidden : {"TEXT", "INT", "Excludes", "=/"})
    EXPECT_EQ(o.out.find(hidden), std::string::npos) << hidden << "\n" << o.out;
  // The help must not carry the test's home path. Together with the $XDG_... names checked above,
  // this shows the defaults are printed symbolically.
  EXPECT_EQ(o.out.find(home_.path()), std::string::npos) << o.out;
  // Every line of the help is limited to 100 characters.
  for (const std::string& line : lines(o.out)) EXPECT_LE(line.size(), 100u) << line;
}

}  // namespace
}  // namespace velmorin
