// JSON strings and report lines: exact escapes, and Python's json module reading them back
// to the same text.
#include "cli/json_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cli/report_file.h"
#include "support/recording_runtime.h"

namespace velmorin {
namespace {

using testing::TempDir;
using testing::readFileOr;

TEST(JsonText, EscapesWhatJsonAsksAndReplacesBrokenUtf8) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain 1.jpg", R"("plain 1.jpg")"},
      {"", R"("")"},
      {"say \"hi\" \\ there", R"("say \"hi\" \\ there")"},
      {"a\tb\nc\rd\be\ff", R"("a\tb\nc\rd\be\ff")"},
      {std::string("nul\0x", 5) + "\x1f\x7f", R"("nul\u0000x\u001f\u007f")"},
      {"下载成功 ✓", "\"下载成功 ✓\""},
      {"\xF0\x9F\x93\xB7 camera", "\"\xF0\x9F\x93\xB7 camera\""},
      {"line\xE2\x80\xA8sep\xE2\x80\xA9", R"("line\u2028sep\u2029")"},
      {"gbk \xD6\xD0", R"("gbk \ufffd\ufffd")"},            // 中 in GBK
      {"cut \xE4\xB8", R"("cut \ufffd\ufffd")"},            // a sequence cut short
      {"overlong \xC0\xAF", R"("overlong \ufffd\ufffd")"},  // "/" in two bytes
      {"surrogate \xED\xA0\x80", R"("surrogate \ufffd\ufffd\ufffd")"},
      {"too high \xF4\x90\x80\x80", R"("too high \ufffd\ufffd\ufffd\ufffd")"},
  };
  for (const auto& c : cases) EXPECT_EQ(jsonString(c.in), c.out) << c.in;
}

TEST(JsonText, PythonReadsEveryStringBackUnchanged) {
  const std::vector<std::string> texts = {"plain",
                                          "quote \" and backslash \\",
                                          "controls \t\r\n\b\f\x01\x1f\x7f",
                                          std::string("zero \0 byte", 11),
                                          "中文 and \xF0\x9F\x93\xB7",
                                          "\xE2\x80\xA8\xE2\x80\xA9",
                                          "http://127.0.0.1:1/large/2.jpg\r\nX-Injected: yes"};
  TempDir dir;
  const std::string file = dir.path() + "/strings.jsonl";
  {
    std::ofstream out(file, std::ios::binary);
    for (const std::string& t : texts) out << jsonString(t) << "\n";
  }
  // Each line decoded by Python, printed as the hex of its UTF-8 bytes.
  const std::string command =
      "python3 -c 'import json,sys\nfor l in open(sys.argv[1], encoding=\"utf-8\"): "
      "print(json.loads(l).encode(\"utf-8\").hex())' " +
      file;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, got);
  ASSERT_EQ(::pclose(pipe), 0) << output;
  std::string expected;
  for (const std::string& t : texts) {
    for (unsigned char c : t) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", c);
      expected += hex;
    }
    expected += "\n";
  }
  EXPECT_EQ(output, expected);
}

TEST(ReportFile, OneLinePerPhotoWithNullsWhereNothingIsKnown) {
  TempDir dir;
  const std::string path = dir.path() + "/report.jsonl";
  ReportFile report;
  std::string error;
  ASSERT_TRUE(report.open(path, &error)) << error;
  ASSERT_TRUE(report.write({.owner = "123",
                            .number = 7,
                            .imageName = "7.jpg",
                            .address = "http://h/large/7.jpg",
                            .outcome = "saved",
                            .size = 2048,
                            .sha256 = "ab12"}));
  // Written at once: readable before the report is closed.
  EXPECT_EQ(readFileOr(path),
            R"({"owner":"123","number":7,"image_name":"7.jpg","address":"http://h/large/7.jpg",)"
            R"("outcome":"saved","cause":null,"size":2048,"sha256":"ab12"})"
            "\n");
  EXPECT_EQ(reportLine({.owner = "123",
                        .number = 8,
                        .imageName = "",
                        .address = "",
                        .outcome = "failed",
                        .cause = "HTTP 404"}),
            R"({"owner":"123","number":8,"image_name":"","address":"","outcome":"failed",)"
            R"("cause":"HTTP 404","size":null,"sha256":null})");

  ReportFile unwritable;
  EXPECT_FALSE(unwritable.open(dir.path() + "/no/such/folder/report.jsonl", &error));
  EXPECT_NE(error.find("cannot write the report file"), std::string::npos) << error;
}

}  // namespace
}  // namespace velmorin
