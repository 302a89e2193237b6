#include "cli/report_file.h"

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

namespace velmorin {

std::string reportLine(const PhotoReport& p) {
  // ordered_json keeps the keys in the order README documents; a byte that is not part of
  // valid UTF-8 becomes U+FFFD, so the line stays valid JSON whatever the network sent.
  const auto orNull = [](const std::string& s) {
    return s.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(s);
  };
  const bool album = p.number <= 0;
  nlohmann::ordered_json line = {
      {"owner", p.owner},
      {"mode", p.mode},
      {"number", album ? nlohmann::ordered_json() : nlohmann::ordered_json(p.number)},
      {"image_name", album ? nlohmann::ordered_json() : nlohmann::ordered_json(p.imageName)},
      {"address", p.address},
      {"file", orNull(p.file)},
      {"outcome", p.outcome},
      {"cause", orNull(p.cause)},
      {"size", p.size < 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(p.size)},
      {"sha256", orNull(p.sha256)},
  };
  if (p.wallPicture) {
    line["post_id"] = orNull(p.postId);
    line["post_time"] = orNull(p.postTime);
  }
  return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

ReportFile::~ReportFile() = default;

bool ReportFile::open(const std::string& path, std::string* error) {
  std::lock_guard lock(mutex_);
  if (path == "-") {
    stdout_ = true;
    return true;
  }
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): file_ owns it from here
  file_.reset(std::fopen(path.c_str(), "we"));
  if (file_ == nullptr) {
    *error = "cannot write the report file " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool ReportFile::write(const PhotoReport& photo) {
  const std::string line = reportLine(photo) + "\n";
  std::lock_guard lock(mutex_);
  std::FILE* const to = stdout_ ? stdout : file_.get();
  return to != nullptr && std::fwrite(line.data(), 1, line.size(), to) == line.size() &&
         std::fflush(to) == 0;
}

}  // namespace velmorin
