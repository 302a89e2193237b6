#pragma once
// Readers of the service's photo-wall answers (getImageWall, getAlbumDetail, statuses/show)
// and the picture-id rules of its image hosts. Pure: text in, values out.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace velmorin {

enum class PictureKind { still, gif, livePhoto };

// What an answer of the API is, before its content.
enum class AnswerState {
  ok,            // "ok": 1 with the data expected
  sessionEnded,  // "ok": -100: the session (login or guest) ended
  hidden,        // error_code 20112: the post may not be seen
  refused,       // any other "ok" or a missing data part
  notJson,       // not a JSON object (an HTML page, a cut answer)
};

struct WallItem {
  std::string pid;  // "" when the item carries only its post id
  std::string mid;  // "" when absent
  PictureKind kind = PictureKind::still;
  // Items without a picture id and live photos are read through their post.
  bool needsPost() const { return pid.empty() || kind == PictureKind::livePhoto; }
};

struct SubAlbum {
  std::string containerId;  // URL-decoded once, as getAlbumDetail wants it
  std::string title;        // UTF-8
};

struct WallPage {
  AnswerState state = AnswerState::notJson;
  std::vector<WallItem> items;
  std::vector<SubAlbum> albums;  // the wall's album_list (asked with has_album=true)
  std::string nextCursor;        // since_id as text, number or string alike
  // The last page: since_id missing, 0, "0" or "", the cursor just sent again, or no list.
  // An empty list with a new cursor is not the end. Always true unless state is ok.
  bool ended = true;
};

// Reads a getImageWall or getAlbumDetail answer to the request sent with `sentCursor`.
WallPage readWallPage(const std::string& body, const std::string& sentCursor);

struct PostPicture {
  std::string pid;
  std::string original;  // the largest rendition's address, "" when the answer names none
  PictureKind kind = PictureKind::still;
  std::string video;  // gif and live photo: the video's address, "" when none
};

struct PostAnswer {
  AnswerState state = AnswerState::notJson;
  std::string mid;
  std::optional<std::chrono::sys_seconds> createdAt;
  std::vector<PostPicture> pictures;  // in pic_ids order
};

// Reads a statuses/show answer.
PostAnswer readPostAnswer(const std::string& body);

// "Fri Oct 17 17:15:11 +0800 2025" as a point in time; nothing when it is not that form.
std::optional<std::chrono::sys_seconds> readPostTime(const std::string& text);

// "jpg", "gif" or "png" from the 22nd character of a picture id ('j', 'g', 'p'); "" for any
// other character or a shorter id (the image's signature must tell).
std::string pictureExtension(const std::string& pid);

// A rendition address https://<host>/<size>/<file> with <size> replaced by "large" (the
// original) or "mw690" (the preview); "" when the address has no such form.
std::string originalAddress(const std::string& rendition);
std::string previewAddress(const std::string& rendition);

}  // namespace velmorin
