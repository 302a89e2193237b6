/*
 * Turns the command line into an Options value and builds the --help text. parseOptions reads argv
 * once, from left to right. Each flag consumes its own value, and numbers are checked against a
 * range set per flag. It stops at the first bad argument and leaves a message in `error`. A flag
 * given twice keeps its later value. usage joins this file's lines with the help text of the test
 * endpoints, the wall control and the fault kinds.
 */
#include "options.h"

#include "faults.h"
#include "test_endpoints.h"
#include "wall_api.h"

namespace velmorin::replica {
namespace {

// Only plain decimal digits pass, with no sign or spaces, and at most 12 of them. For example,
// "65535" fits the port range, while "-1", "1e3" and "" fail. A number outside min..max fails
// after parsing.
bool toNumber(const std::string& text, long min, long max, long& out) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 12)
    return false;
  out = std::stol(text);
  return out >= min && out <= max;
}

}  // namespace

bool parseOptions(int argc, char** argv, Options& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the next argv entry as the flag's value and advances i past it, so the loop resumes
    // after the value. A flag at the very end of argv fails with "needs a value".
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    // The error names the flag and its bounds, e.g. "--port: not a number in 0..65535".
    auto number = [&](long min, long max, long& out) {
      std::string text;
      if (!value(text)) return false;
      if (!toNumber(text, min, max, out)) {
        error = arg + ": not a number in " + std::to_string(min) + ".." + std::to_string(max);
        return false;
      }
      return true;
    };
    // n is shared by every numeric flag. It is copied into options only after its range check has
    // passed, so the narrowing casts below stay in range.
    long n = 0;
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--https") {
      options.https = true;
    } else if (arg == "--require-login") {
      options.requireLogin = true;
    } else if (arg == "--port") {
      if (!number(0, 65535, n)) return false;
      options.port = static_cast<int>(n);
    } else if (arg == "--photos") {
      if (!number(0, 100000, n)) return false;
      options.photos = static_cast<int>(n);
    } else if (arg == "--image-bytes") {
      // 1L << 30 caps the size of every image at 1 GiB.
      if (!number(0, 1L << 30, n)) return false;
      options.imageBytes = static_cast<std::size_t>(n);
    } else if (arg == "--wall-pictures") {
      if (!number(0, 900000, n)) return false;
      options.wallPictures = static_cast<int>(n);
    } else if (arg == "--wall-page-size") {
      // The lower bound of 1 keeps a wall page from being configured to hold no pictures.
      if (!number(1, 1000, n)) return false;
      options.wallPageSize = static_cast<int>(n);
    } else if (arg == "--wall-albums") {
      if (!number(0, 90, n)) return false;
      options.wallAlbums = static_cast<int>(n);
    } else if (arg == "--image-origin") {
      if (!value(options.imageOrigin)) return false;
    } else if (arg == "--uid") {
      if (!value(options.uid)) return false;
    } else if (arg == "--album-id") {
      if (!value(options.albumId)) return false;
    } else if (arg == "--cert") {
      if (!value(options.cert)) return false;
    } else if (arg == "--key") {
      if (!value(options.key)) return false;
    } else {
      error = "unknown option " + arg;
      return false;
    }
  }
  // This is checked only after every flag has been read, so --https may come before or after
  // --cert and --key.
  if (options.https && (options.cert.empty() || options.key.empty())) {
    error = "--https needs --cert and --key";
    return false;
  }
  return true;
}

// The first piece is an explicit std::string because testEndpointsHelp returns a const char*, and
// + cannot join two pointers.
std::string usage() {
  return std::string(
             "usage: album-replica [options]\n"
             "A local stand-in of the photo service on 127.0.0.1. Prints \"listening on PORT\"\n"
             "once ready; ends on SIGTERM.\n\n"
             "  --port N          port to listen on (0 = any free port, the default)\n"
             "  --photos N        photos in the album (default 65)\n"
             "  --uid ID          the album owner's user id (default 1234567890)\n"
             "  --album-id ID     the album id (default 3550000000)\n"
             "  --https           serve https with --cert FILE and --key FILE (PEM)\n"
             "  --require-login   album pages show no photos without the login cookie\n"
             "  --image-bytes N   size of every image (default: 1-10 KiB, varying by photo)\n"
             "  --image-origin U  listings and large-image pages name images under U (e.g.\n"
             "                    http://localhost:8080) instead of this replica\n"
             "  --wall-pictures N the photo wall's pictures (default 45)\n"
             "  --wall-page-size K  pictures a wall or sub-album page (default 20)\n"
             "  --wall-albums M   sub-albums beside the wall (default 2)\n\n"
             "Album endpoints:\n"
             "  /photos/get_all?uid=UID&page=P&count=30   listing (JSON)\n"
             "  /UID/talbum/detail/photo_id/ID/album_id/  photo detail page\n"
             "  /UID/wbphotos/large/photo_id/ID/album_id/ALBUM  large-image page\n"
             "  /large/N.jpg, /mw690/N.jpg                 images of photo N\n"
             "  /login (also /), /login?anonymous=1        pages that set session cookies\n\n"
             "Web API (owner --uid; needs the login's or a guest session's SUB cookie, else a\n"
             "redirect to the guest page; every answer sets a new XSRF-TOKEN cookie):\n"
             "  /ajax/profile/getImageWall?uid=U&sinceid=C[&has_album=true]  wall pages\n"
             "  /ajax/profile/getAlbumDetail?uid=U&containerid=ID&since_id=C  sub-album pages\n"
             "  /ajax/statuses/show?id=MID                 a post: pic_ids, pic_infos, video\n"
             "                                             (pictures 8 and 9, 17 and 18, ...\n"
             "                                             share a post)\n"
             "  /ajax/profile/info?custom=wallowner|24719725 or ?screen_name=墙主  the owner\n"
             "  /large/PID.EXT, /mw690/PID.EXT, /video/PID.mp4|mov  403 without\n"
             "                                             Referer: https://weibo.com/...\n"
             "  POST /visitor/genvisitor2, GET /visitor/visitor?a=crossdomain&t&s&sp&url\n"
             "  POST /visitor/genvisitor, GET /visitor/visitor?a=incarnate&t   guest sessions\n\n"
             "Test endpoints:\n") +
         testEndpointsHelp() +
         "\nControl (not recorded, never faulted):\n"
         "  POST /_control/fault?path=P&kind=K[&ms=M]  switch a fault on for exact path P\n"
         "  POST /_control/clearfaults                 switch all faults off\n"
         "  GET  /_control/requests                    requests received so far\n"
         "  POST /_control/clear                       forget the received requests\n"
         "  POST /_control/album?uid=U&order=I,J,...   owner U's album becomes the photos I, J, ...\n"
         "                                             (a photo's id, image name and bytes follow\n"
         "                                             from its number; --uid starts as 1..N)\n" +
         wallControlHelp() + "\nFault kinds:\n" + faultKindsHelp();
}

}  // namespace velmorin::replica
