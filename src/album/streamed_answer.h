#pragma once
// An image or video answer written into its file's temporary file as it arrives, never held
// whole: the file, the first bytes kept for the answer checks, and the SHA-256 of the body
// taken as it is written.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "album/archive/sha256.h"
#include "album/image_format.h"
#include "base/text_types.h"
#include "platform/photo_files.h"
#include "platform/transfer_core.h"

namespace velmorin {

class StreamedAnswer final : public BodySink {
 public:
  explicit StreamedAnswer(const std::filesystem::path& target);
  ~StreamedAnswer() override;
  StreamedAnswer(const StreamedAnswer&) = delete;
  StreamedAnswer& operator=(const StreamedAnswer&) = delete;

  bool restart() override;
  bool write(const char* data, std::size_t size) override;
  // The file as written so far, mapped (see body).
  ByteView written() override { return body(true); }

  // The file could not be opened or written; error() is the errno of the failure (0 when
  // none was given).
  bool failed() const { return failed_; }
  int error() const { return error_; }
  std::uint64_t size() const { return file_.size(); }
  // What the answer checks read: the whole body when the format's end must be found (the
  // file mapped, so only the pages read are touched), else its first bytes. Empty for an
  // empty body, and when the file cannot be mapped.
  ByteView body(bool whole);
  PhotoFileWriter& file() { return file_; }
  // The digest of the body written since the last restart.
  std::string sha256() const { return digest_.hex(); }

 private:
  void unmap();

  PhotoFileWriter file_;
  Bytes head_;
  Sha256Stream digest_;
  bool failed_ = false;
  int error_ = 0;
  void* mapped_ = nullptr;
  std::size_t mappedSize_ = 0;
};

}  // namespace velmorin
