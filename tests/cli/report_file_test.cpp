// Report lines: one line of valid JSON per photo whatever the network sent, keys in the
// documented order, and Python's json module reading every field back.
#include "cli/report_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/recording_host.h"

namespace velmorin {
namespace {

using testing::TempDir;
using testing::readFileOr;

std::string hexOf(const std::string& bytes) {
  std::string hex;
  for (unsigned char c : bytes) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", c);
    hex += two;
  }
  return hex;
}

// Each text goes into a report line as the cause and the address; Python reads the lines
// back and prints both fields as the hex of their UTF-8 bytes.
TEST(ReportLine, PythonReadsEveryFieldBackAndBrokenUtf8BecomesReplacement) {
  const struct {
    std::string in, readBack;
  } cases[] = {
      {"plain", "plain"},
      {"quote \" and backslash \\", "quote \" and backslash \\"},
      {"controls \t\r\n\b\f\x01\x1f\x7f", "controls \t\r\n\b\f\x01\x1f\x7f"},
      {std::string("zero \0 byte", 11), std::string("zero \0 byte", 11)},
      {"中文 and \xF0\x9F\x93\xB7", "中文 and \xF0\x9F\x93\xB7"},
      {"\xE2\x80\xA8\xE2\x80\xA9", "\xE2\x80\xA8\xE2\x80\xA9"},
      {"http://127.0.0.1:1/large/2.jpg\r\nX-Injected: yes",
       "http://127.0.0.1:1/large/2.jpg\r\nX-Injected: yes"},
      // 中 in GBK, and a sequence cut short: each broken byte becomes U+FFFD.
      {"gbk \xD6\xD0 end", "gbk \xEF\xBF\xBD\xEF\xBF\xBD end"},
      {"cut \xE4\xB8", "cut \xEF\xBF\xBD"},
  };
  TempDir dir;
  const std::string file = dir.path() + "/lines.jsonl";
  {
    std::ofstream out(file, std::ios::binary);
    for (const auto& c : cases) {
      const std::string line = reportLine(
          {.owner = "1", .number = 1, .address = c.in, .outcome = "failed", .cause = c.in});
      EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << c.in;
      out << line << "\n";
    }
  }
  const std::string command =
      "python3 -c 'import json,sys\nfor l in open(sys.argv[1], encoding=\"utf-8\"): "
      "o = json.loads(l); print(o[\"cause\"].encode(\"utf-8\").hex(), "
      "o[\"address\"].encode(\"utf-8\").hex())' " +
      file;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, got);
  ASSERT_EQ(::pclose(pipe), 0) << output;
  std::string expected;
  for (const auto& c : cases) expected += hexOf(c.readBack) + " " + hexOf(c.readBack) + "\n";
  EXPECT_EQ(output, expected);
}

TEST(ReportFile, OneLinePerPhotoWithNullsWhereNothingIsKnown) {
  TempDir dir;
  const std::string path = dir.path() + "/report.jsonl";
  ReportFile report;
  std::string error;
  ASSERT_TRUE(report.open(path, &error)) << error;
  EXPECT_FALSE(report.onStandardOutput());
  ASSERT_TRUE(report.write({.owner = "123",
                            .mode = "originals",
                            .number = 7,
                            .imageName = "7.jpg",
                            .address = "http://h/large/7.jpg",
                            .file = "/a/7.jpg",
                            .outcome = "saved",
                            .size = 2048,
                            .sha256 = "ab12"}));
  // Written at once: readable before the report is closed.
  EXPECT_EQ(readFileOr(path),
            R"({"owner":"123","mode":"originals","number":7,"image_name":"7.jpg",)"
            R"("address":"http://h/large/7.jpg","file":"/a/7.jpg","outcome":"saved",)"
            R"("cause":null,"size":2048,"sha256":"ab12"})"
            "\n");
  const struct {
    PhotoReport photo;
    const char* line;
  } cases[] = {
      {{.owner = "123",
        .mode = "previews",
        .number = 8,
        .imageName = "",
        .address = "",
        .outcome = "failed",
        .cause = "HTTP 404"},
       R"({"owner":"123","mode":"previews","number":8,"image_name":"","address":"",)"
       R"("file":null,"outcome":"failed","cause":"HTTP 404","size":null,"sha256":null})"},
      // An album that yielded nothing: its link, no photo number nor image name.
      {{.owner = "99",
        .mode = "originals",
        .address = "http://h/99/talbum/index",
        .outcome = "empty",
        .cause = "there is no login"},
       R"({"owner":"99","mode":"originals","number":null,"image_name":null,)"
       R"("address":"http://h/99/talbum/index","file":null,"outcome":"empty",)"
       R"("cause":"there is no login","size":null,"sha256":null})"},
      // A photo wall picture: its post's id and time end the line.
      {{.owner = "5",
        .mode = "originals",
        .number = 3,
        .imageName = "006a.jpg",
        .address = "http://h/large/006a.jpg",
        .file = "/a/006a.jpg",
        .outcome = "kept",
        .size = 9,
        .sha256 = "cd",
        .wallPicture = true,
        .postId = "4800000000000001",
        .postTime = "2025-10-17T09:15:11Z"},
       R"({"owner":"5","mode":"originals","number":3,"image_name":"006a.jpg",)"
       R"("address":"http://h/large/006a.jpg","file":"/a/006a.jpg","outcome":"kept",)"
       R"("cause":null,"size":9,"sha256":"cd","post_id":"4800000000000001",)"
       R"("post_time":"2025-10-17T09:15:11Z"})"},
      // ... whose post was not read: its time is null.
      {{.owner = "5",
        .mode = "previews",
        .number = 4,
        .imageName = "006b.jpg",
        .address = "http://h/mw690/006b.jpg",
        .outcome = "failed",
        .cause = "HTTP 404",
        .wallPicture = true,
        .postId = "4800000000000002"},
       R"({"owner":"5","mode":"previews","number":4,"image_name":"006b.jpg",)"
       R"("address":"http://h/mw690/006b.jpg","file":null,"outcome":"failed",)"
       R"("cause":"HTTP 404","size":null,"sha256":null,"post_id":"4800000000000002",)"
       R"("post_time":null})"},
  };
  for (const auto& c : cases) EXPECT_EQ(reportLine(c.photo), c.line);

  ReportFile unwritable;
  EXPECT_FALSE(unwritable.open(dir.path() + "/no/such/folder/report.jsonl", &error));
  EXPECT_NE(error.find("cannot write the report file"), std::string::npos) << error;
}

}  // namespace
}  // namespace velmorin
