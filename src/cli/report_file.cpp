#include "cli/report_file.h"

#include <cerrno>
#include <cstring>

#include "cli/json_text.h"

namespace velmorin {

std::string reportLine(const PhotoReport& p) {
  const auto orNull = [](const std::string& s) { return s.empty() ? "null" : jsonString(s); };
  return "{\"owner\":" + jsonString(p.owner) + ",\"number\":" + std::to_string(p.number) +
         ",\"image_name\":" + jsonString(p.imageName) + ",\"address\":" + jsonString(p.address) +
         ",\"outcome\":" + jsonString(p.outcome) + ",\"cause\":" + orNull(p.cause) +
         ",\"size\":" + (p.size < 0 ? "null" : std::to_string(p.size)) +
         ",\"sha256\":" + orNull(p.sha256) + "}";
}

ReportFile::~ReportFile() = default;

bool ReportFile::open(const std::string& path, std::string* error) {
  std::lock_guard lock(mutex_);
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
  return file_ != nullptr && std::fwrite(line.data(), 1, line.size(), file_.get()) == line.size() &&
         std::fflush(file_.get()) == 0;
}

}  // namespace velmorin
