// What velmorin-cli prints and reports: the report's fields and its line for an album that
// yielded nothing, the report on standard output in place of the rows, the grand total of
// a list, -q, and the dry runs -s and -g that ask no image and write nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "integration/cli_fixture.h"

namespace velmorin {
namespace {

namespace fs = std::filesystem;
using namespace velmorin::testing;
using nlohmann::json;

class Output : public Cli {
 protected:
  std::vector<json> reportOf(const std::string& text) const {
    std::vector<json> out;
    for (const std::string& line : lines(text)) out.push_back(json::parse(line));
    return out;
  }
  std::string list(const std::vector<std::string>& links) const {
    std::string path = home_.path() + "/albums.txt";
    std::ofstream file(path);
    for (const std::string& link : links) file << link << "\n";
    return path;
  }
  const std::string other_ = "2233445566";
  const std::string empty_ = "99";
};

// Every line names the owner, the mode and the file; the album without photos has its own.
TEST_F(Output, ReportLinesNameOwnerModeAndFileAndAnEmptyAlbumHasALine) {
  const struct {
    bool previews;
    const char* mode;
    std::string folder;  // of the address
  } cases[] = {{false, "originals", "/large/"}, {true, "previews", "/mw690/"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    fs::remove_all(dest());
    start({.photos = 3});
    replica_->setAlbum(other_, {100001, 100002});
    replica_->setFault(std::string(c.folder) + "2.jpg", "404");
    const std::string report = home_.path() + "/report.jsonl";
    std::vector<std::string> args{
        "--report",
        report,
        "--dest",
        dest(),
        "-i",
        list({replica_->albumLink(), replica_->albumLink(empty_), replica_->albumLink(other_)})};
    if (c.previews) args.push_back("--previews");
    const Outcome o = run(args);
    EXPECT_EQ(o.exitCode, 1) << o.err;

    const std::vector<json> lines = reportOf(readFileOr(report));
    ASSERT_EQ(lines.size(), 6u) << readFileOr(report);
    const std::string uid = Replica::Options().uid;
    const struct {
      std::string owner;
      json number;
      const char* outcome;
      std::string file;  // "" for null
    } expected[] = {
        {uid, 1, "saved", (c.previews ? previewsFolder() : originalsFolder()) + "/1.jpg"},
        {uid, 2, "failed", ""},
        {uid, 3, "saved", (c.previews ? previewsFolder() : originalsFolder()) + "/3.jpg"},
        {empty_, nullptr, "empty", ""},
        {other_, 1, "saved",
         (c.previews ? previewsFolder(other_) : originalsFolder(other_)) + "/1.jpg"},
        {other_, 2, "saved",
         (c.previews ? previewsFolder(other_) : originalsFolder(other_)) + "/2.jpg"},
    };
    for (size_t i = 0; i < lines.size(); ++i) {
      SCOPED_TRACE(lines[i].dump());
      const json& line = lines[i];
      EXPECT_EQ(line.size(), 10u);
      EXPECT_EQ(line["owner"], expected[i].owner);
      EXPECT_EQ(line["mode"], c.mode);
      EXPECT_EQ(line["number"], expected[i].number);
      EXPECT_EQ(line["outcome"], expected[i].outcome);
      if (expected[i].file.empty()) {
        EXPECT_TRUE(line["file"].is_null());
      } else {
        EXPECT_EQ(line["file"], expected[i].file);
        EXPECT_EQ(readFileOr(expected[i].file).size(), line["size"].get<size_t>());
      }
    }
    // The empty album's line: its link and why it gave nothing.
    EXPECT_EQ(lines[3]["address"], replica_->albumLink(empty_));
    EXPECT_TRUE(lines[3]["image_name"].is_null());
    EXPECT_NE(lines[3]["cause"].get<std::string>().find("yielded no photo"), std::string::npos);
  }
}

// "--report -": the JSON lines are standard output, the rows are not printed at all.
TEST_F(Output, ReportOnStandardOutputTakesThePlaceOfTheRows) {
  const struct {
    std::vector<std::string> extra;
    size_t lines;
  } cases[] = {{{}, 4}, {{"--previews"}, 4}, {{"-q"}, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra.empty() ? "plain" : c.extra[0]);
    fs::remove_all(dest());
    start({.photos = 4});
    std::vector<std::string> args = c.extra;
    args.insert(args.end(), {"--report", "-"});
    const Outcome o = download(args);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    const std::vector<json> report = reportOf(o.out);  // throws on a row
    ASSERT_EQ(report.size(), c.lines) << o.out;
    for (size_t i = 0; i < report.size(); ++i) {
      EXPECT_EQ(report[i]["number"], i + 1);
      EXPECT_EQ(report[i]["outcome"], "saved");
    }
    EXPECT_EQ(o.out.find(kOk), std::string::npos) << o.out;
  }
}

TEST_F(Output, AListEndsWithAGrandTotal) {
  const struct {
    const char* what;
    std::vector<std::string> owners;  // "" for the replica's own
    int exitCode;
    const char* total;
  } cases[] = {
      {"two albums",
       {"", "2233445566"},
       0,
       "velmorin-cli: 2 albums: 5 photos: 5 saved, 0 kept, 0 failed"},
      {"one album from a list",
       {""},
       0,
       "velmorin-cli: 1 album: 3 photos: 3 saved, 0 kept, 0 failed"},
      {"an empty album among them",
       {"", "99", "2233445566"},
       1,
       "velmorin-cli: 3 albums: 5 photos: 5 saved, 0 kept, 0 failed; 1 album yielded no photo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dest());
    start({.photos = 3});
    replica_->setAlbum(other_, {100001, 100002});
    std::vector<std::string> links;
    for (const std::string& owner : c.owners)
      links.push_back(owner.empty() ? replica_->albumLink() : replica_->albumLink(owner));
    const Outcome o = run({"--dest", dest(), "-i", list(links)});
    EXPECT_EQ(o.exitCode, c.exitCode) << o.err;
    ASSERT_FALSE(lines(o.err).empty());
    EXPECT_EQ(lines(o.err).back(), c.total) << o.err;
  }
  // One album named on the command line: its summary is the total.
  fs::remove_all(dest());
  const Outcome single = download();
  EXPECT_EQ(single.exitCode, 0) << single.err;
  EXPECT_EQ(lines(single.err).back().rfind("3 photos: 3 saved", 0), 0u) << single.err;
  EXPECT_EQ(single.err.find(" album: "), std::string::npos) << single.err;
}

// -q: the files are saved, and only what went wrong is said.
TEST_F(Output, QuietPrintsNothingButErrors) {
  const struct {
    const char* what;
    const char* fault;  // on image 2, "" for none
    std::vector<std::string> extra;
    int exitCode;
    std::string err;
  } cases[] = {
      {"all saved", "", {}, 0, ""},
      {"a photo failed", "404", {}, 1, "velmorin-cli: photo 2: HTTP 404\n"},
      // A retry is no error: only the failure after it is said.
      {"a photo failed after a retry",
       "503",
       {"--retries", "1"},
       1,
       "velmorin-cli: photo 2: HTTP 503\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dest());
    start({.photos = 3});  // no login stored: that notice is left out as well
    if (*c.fault != '\0') replica_->setFault("/large/2.jpg", c.fault);
    std::vector<std::string> args = c.extra;
    args.push_back("-q");
    const Outcome o = download(args);
    EXPECT_EQ(o.exitCode, c.exitCode) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, c.err);
    EXPECT_TRUE(readFileOr(originals(3)) == replica_->largeImage(3));
  }
  // An album that yields nothing is an error, and said.
  fs::remove_all(dest());
  const Outcome o = run({"-q", "--dest", dest(), replica_->albumLink(empty_)});
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(lines(o.err).size(), 1u) << o.err;
  EXPECT_NE(o.err.find("the album yielded no photo"), std::string::npos) << o.err;
}

// -s and -g ask the pages but no image, and write nothing: no folder, no record, no file.
TEST_F(Output, DryRunsAskNoImageAndWriteNothing) {
  const struct {
    const char* option;
    bool previews;
    const char* folder;  // of the address
  } cases[] = {{"-s", false, "large/"},
               {"--simulate", true, "mw690/"},
               {"-g", false, "large/"},
               {"--get-urls", true, "mw690/"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.option) + (c.previews ? " --previews" : ""));
    start({.photos = 4});
    std::vector<std::string> args{c.option};
    if (c.previews) args.push_back("--previews");
    const Outcome o = download(args);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_TRUE(imageRequests().empty());
    EXPECT_FALSE(replica_->requests().empty());
    EXPECT_FALSE(fs::exists(dest())) << "something was written";

    std::vector<std::string> expected;
    const bool addresses = std::string(c.option) == "-g" || std::string(c.option) == "--get-urls";
    for (int n = 1; n <= 4; ++n) {
      const std::string address = replica_->baseUrl() + c.folder + std::to_string(n) + ".jpg";
      expected.push_back(addresses ? address
                                   : std::to_string(n) + "\t" + address + "\t" +
                                         (c.previews ? previews(n) : originals(n)));
    }
    EXPECT_EQ(lines(o.out), expected);
    EXPECT_NE(o.err.find("4 photos found, 0 failed; nothing was saved"), std::string::npos)
        << o.err;
  }
}

// A photo whose large-image page gave no address fails the dry run too.
TEST_F(Output, ADryRunSaysWhichPhotoHasNoAddress) {
  start({.photos = 3});
  replica_->setFault("/" + Replica::Options().uid + "//wbphotos/large/photo_id/" +
                         std::to_string(Replica::photoId(2)) + "/album_id/" +
                         Replica::Options().albumId,
                     "404");
  const Outcome o = download({"-g", "--retries", "0"});
  EXPECT_EQ(o.exitCode, 1) << o.err;
  EXPECT_EQ(lines(o.out), (std::vector<std::string>{replica_->baseUrl() + "large/1.jpg",
                                                    replica_->baseUrl() + "large/3.jpg"}));
  // The page is named with what it answered.
  EXPECT_NE(
      o.err.find("photo 2: the large-image page " + replica_->baseUrl() + Replica::Options().uid +
                 "//wbphotos/large/photo_id/" + std::to_string(Replica::photoId(2)) + "/album_id/" +
                 Replica::Options().albumId + " answered HTTP 404 Not Found once"),
      std::string::npos)
      << o.err;
  EXPECT_TRUE(imageRequests().empty());
}

}  // namespace
}  // namespace velmorin
