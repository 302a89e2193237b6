/*
 * Turns the service's JSON answers into plain values without throwing: each reader parses the body
 * once, sets the answer's state from its ok and error_code members, and reads content only for an
 * ok answer. Members may come as strings or integers and are read alike through text(). Rendition
 * addresses are rewritten by swapping their size segment, which the post reader and the address
 * helpers share.
 */
#include "album/wall_answers.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <cstring>

#include "platform/parsed_url.h"

namespace velmorin {
namespace {

using nlohmann::json;

std::optional<json> parsed(const std::string& body) {
  // Parsed without exceptions: a malformed body comes back discarded, and it and any non-object
  // give nullopt, so the readers keep notJson.
  json value = json::parse(body, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

// A string member, or a number written as text; "" otherwise.
std::string text(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  // An integer such as 4321 becomes "4321"; floats, booleans, null and objects give "".
  if (it->is_number_integer()) return it->dump();
  return {};
}

AnswerState stateOf(const json& answer) {
  auto ok = answer.find("ok");
  // error_code is checked before ok, so a hidden post reads as hidden whatever its ok says; 20112
  // matches as a number or a string.
  if (answer.contains("error_code") && text(answer, "error_code") == "20112")
    return AnswerState::hidden;
  // An ok that is missing or sent as text, such as "1", counts as refused.
  if (ok == answer.end() || !ok->is_number_integer()) return AnswerState::refused;
  if (ok->get<long long>() == -100) return AnswerState::sessionEnded;
  return ok->get<long long>() == 1 ? AnswerState::ok : AnswerState::refused;
}

PictureKind kindOf(const std::string& type) {
  if (type == "gif") return PictureKind::gif;
  if (type == "livephoto") return PictureKind::livePhoto;
  return PictureKind::still;
}

// The address of a rendition object {url, width, height}, "" when absent.
std::string renditionUrl(const json& info, const char* name) {
  auto it = info.find(name);
  return it != info.end() && it->is_object() ? text(*it, "url") : std::string();
}

PostPicture pictureOf(const std::string& pid, const json& info) {
  PostPicture picture;
  picture.pid = pid;
  picture.kind = kindOf(text(info, "type"));
  picture.video = text(info, "video");
  picture.original = renditionUrl(info, "largest");
  // Answers without "largest" still name other renditions, each turned into the original.
  for (const char* name : {"original", "mw2000", "large", "bmiddle", "thumbnail"}) {
    // The first rendition that yields an address wins; one absent or not of the host/size/file
    // form gives "" and the next is tried, so original may stay empty.
    if (!picture.original.empty()) break;
    picture.original = originalAddress(renditionUrl(info, name));
  }
  return picture;
}

std::string withSize(const std::string& rendition, const char* size) {
  const std::size_t scheme = rendition.find("://");
  if (scheme == std::string::npos) return {};
  const std::size_t sizeStart = rendition.find('/', scheme + 3);
  if (sizeStart == std::string::npos) return {};
  const std::size_t sizeEnd = rendition.find('/', sizeStart + 1);
  if (sizeEnd == std::string::npos || sizeEnd == sizeStart + 1 || sizeEnd + 1 >= rendition.size())
    return {};
  const std::string file = rendition.substr(sizeEnd + 1);
  if (file.find('/') != std::string::npos) return {};
  return rendition.substr(0, sizeStart + 1) + size + "/" + file;
}

}  // namespace

WallPage readWallPage(const std::string& body, const std::string& sentCursor) {
  WallPage page;
  const auto answer = parsed(body);
  if (!answer) return page;
  page.state = stateOf(*answer);
  if (page.state != AnswerState::ok) return page;
  auto data = answer->find("data");
  if (data == answer->end() || !data->is_object()) {
    page.state = AnswerState::refused;
    return page;
  }
  auto albums = data->find("album_list");
  if (albums != data->end() && albums->is_array()) {
    for (const json& entry : *albums) {
      // Entries that are not objects or lack a containerid are skipped.
      if (!entry.is_object() || text(entry, "containerid").empty()) continue;
      page.albums.push_back(
          SubAlbum{percentDecoded(text(entry, "containerid")), text(entry, "pic_title")});
    }
  }
  auto list = data->find("list");
  const bool hasList = list != data->end() && list->is_array();
  if (hasList) {
    for (const json& entry : *list) {
      if (!entry.is_object()) continue;
      WallItem item{text(entry, "pid"), text(entry, "mid"), kindOf(text(entry, "type"))};
      // An item is kept when it names a picture or a post; one naming neither is dropped.
      if (!item.pid.empty() || !item.mid.empty()) page.items.push_back(std::move(item));
    }
  }
  // A float or boolean since_id reads as "" through text(), so it ends the page list too.
  page.nextCursor = text(*data, "since_id");
  page.ended = !hasList || page.nextCursor.empty() || page.nextCursor == "0" ||
               page.nextCursor == sentCursor;
  return page;
}

PostAnswer readPostAnswer(const std::string& body) {
  PostAnswer post;
  const auto answer = parsed(body);
  if (!answer) return post;
  post.state = stateOf(*answer);
  if (post.state != AnswerState::ok) return post;
  post.mid = text(*answer, "mid");
  // An answer lacking mid falls back to its id member.
  if (post.mid.empty()) post.mid = text(*answer, "id");
  post.createdAt = readPostTime(text(*answer, "created_at"));
  auto ids = answer->find("pic_ids");
  auto infos = answer->find("pic_infos");
  const bool haveInfos = infos != answer->end() && infos->is_object();
  if (ids != answer->end() && ids->is_array()) {
    for (const json& id : *ids) {
      if (!id.is_string()) continue;
      const std::string pid = id.get<std::string>();
      // Without pic_infos, infos only fills the iterator and is never dereferenced, as haveInfos
      // guards each use; such pictures keep just their pid.
      auto info = haveInfos ? infos->find(pid) : infos;
      post.pictures.push_back(haveInfos && info != infos->end() && info->is_object()
                                  ? pictureOf(pid, *info)
                                  : PostPicture{pid, {}, PictureKind::still, {}});
    }
  }
  return post;
}

std::optional<std::chrono::sys_seconds> readPostTime(const std::string& text) {
  static constexpr std::array<const char*, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char weekday[4] = {}, month[4] = {}, sign = 0;
  int day = 0, hour = 0, minute = 0, second = 0, offset = 0, year = 0, used = 0;
  // %n records how far the scan got, so any text after the year rejects the string; the weekday is
  // read but not checked against the date.
  if (std::sscanf(text.c_str(), "%3s %3s %d %d:%d:%d %c%4d %d%n", weekday, month, &day, &hour,
                  &minute, &second, &sign, &offset, &year, &used) != 9 ||
      static_cast<std::size_t>(used) != text.size() || (sign != '+' && sign != '-'))
    return std::nullopt;
  unsigned monthNumber = 0;
  for (unsigned i = 0; i < months.size(); ++i)
    if (std::strcmp(month, months[i]) == 0) monthNumber = i + 1;
  using namespace std::chrono;
  const year_month_day date{std::chrono::year(year), std::chrono::month(monthNumber),
                            std::chrono::day(static_cast<unsigned>(day))};
  // Month 0 marks an unknown month name; second 60 passes for a leap second; offset minutes above
  // 59 are refused.
  if (monthNumber == 0 || !date.ok() || hour > 23 || minute > 59 || second > 60 ||
      offset % 100 > 59 || hour < 0 || minute < 0 || second < 0)
    return std::nullopt;
  const seconds local = hours(hour) + minutes(minute) + seconds(second);
  const seconds shift = hours(offset / 100) + minutes(offset % 100);
  // Worked case: "Fri Oct 17 17:15:11 +0800 2025" gives offset 800, a shift of 8 h, and 17:15:11
  // less 8 h is 09:15:11 UTC; a '-' sign adds the shift.
  return sys_days(date) + local - (sign == '+' ? shift : -shift);
}

std::string pictureExtension(const std::string& pid) {
  // Index 21 is the 22nd character, so shorter ids give "".
  if (pid.size() < 22) return {};
  switch (pid[21]) {
    case 'j': return "jpg";
    case 'g': return "gif";
    case 'p': return "png";
    default: return {};
  }
}

std::string originalAddress(const std::string& rendition) { return withSize(rendition, "large"); }
std::string previewAddress(const std::string& rendition) { return withSize(rendition, "mw690"); }

}  // namespace velmorin
