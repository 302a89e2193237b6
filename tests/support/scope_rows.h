#pragma once
// The cookie-scope tables: a login's home address and domains, and for each address
// whether that scope covers it. The scope's own tests check every row; the engine tests
// send every address of every table through both engines.
#include <string>
#include <vector>

namespace velmorin::testing {

struct ScopeRow {
  const char* url;
  bool covered;
};

struct ScopeTable {
  const char* what;
  const char* home;
  std::vector<const char*> domains;
  std::vector<ScopeRow> rows;
};

// The two addresses two readings once took apart: the image host in the query of a
// scheme-less address, and a scheme with one slash.
inline const char* const kQueryHostAddress = "127.0.0.1:8000/p?u=http://localhost:8001/large/1.jpg";
inline const char* const kOneSlashHttpsAddress = "https:/wx1.sinaimg.cn/large/a.jpg";

// The album at http(s)://photo.weibo.com/, the cookie domain weibo.com/, images on sinaimg.cn.
inline const ScopeTable kHttpAlbum{
    "http album",
    "http://photo.weibo.com/",
    {"sinaimg.cn", "weibo.com/"},
    {
        {"http://photo.weibo.com/1/wbphotos/large/photo_id/2", true},
        {"http://photo.weibo.com:8080/x.jpg", true},  // cookies do not look at ports
        {"https://photo.weibo.com/x.jpg", true},
        {"http://weibo.com/", true},
        {"http://login.weibo.com/", true},
        {"http://wx1.sinaimg.cn/large/a.jpg", true},
        {"http://WX1.SinaImg.CN/large/a.jpg", true},
        {"HTTP://wx1.sinaimg.cn./large/a.jpg", true},  // the same name with its root dot
        {"wx1.sinaimg.cn/large/a.jpg", true},          // no scheme: http
        {"wx1.sinaimg.cn:80/large/a.jpg", true},
        {"http://evil.example/a.jpg", false},
        {"http://evilsinaimg.cn/a.jpg", false},  // a suffix, not a sub-domain
        {"http://sinaimg.cn.evil.example/a.jpg", false},
        {"http://weibo.com.evil.example/", false},
        {"http://sinaimg.cn@evil.example/a.jpg", false},    // user information, host elsewhere
        {"http://evil.example\\@sinaimg.cn/a.jpg", false},  // user information, refused anyway
        {"http://user:pw@wx1.sinaimg.cn/a.jpg", false},
        {"http://evil.example?@sinaimg.cn/a.jpg", false},
        {"http://evil.example#@sinaimg.cn/a.jpg", false},
        {"http://evil.example/wx1.sinaimg.cn/a.jpg", false},
        {"ftp://wx1.sinaimg.cn/a.jpg", false},
        {"javascript:alert(1)", false},
        {"", false},
        {"http://", false},
        {"http://a b.sinaimg.cn/", false},
    }};

inline const ScopeTable kHttpsAlbum{"https album",
                                    "https://photo.weibo.com/",
                                    {"sinaimg.cn", "weibo.com/"},
                                    {
                                        {"https://photo.weibo.com/x.jpg", true},
                                        {"https://wx1.sinaimg.cn/a.jpg", true},
                                        {"http://photo.weibo.com/x.jpg", false},
                                        {"http://wx1.sinaimg.cn/a.jpg", false},
                                        {"wx1.sinaimg.cn/a.jpg", false},  // no scheme means http
                                        {"https://evil.example/a.jpg", false},
                                    }};

// The replica: album host 127.0.0.1 with a port; localhost is another host.
inline const ScopeTable kLoopbackAlbum{"loopback album",
                                       "http://127.0.0.1:41234/",
                                       {"sinaimg.cn", "127.0.0.1/"},
                                       {
                                           {"http://127.0.0.1:41234/large/1.jpg", true},
                                           {"http://127.0.0.1:5/large/1.jpg", true},
                                           {"http://localhost:41234/large/1.jpg", false},
                                           {"http://127.0.0.2:41234/large/1.jpg", false},
                                           {"http://[::1]:41234/large/1.jpg", false},
                                       }};

// The engines' own table (the album on 127.0.0.1:8000, images on img.test).
inline const ScopeTable kEngineAlbum{"engine album",
                                     "http://127.0.0.1:8000/",
                                     {"img.test", "127.0.0.1/"},
                                     {
                                         {"http://127.0.0.1:8000/large/1.jpg", true},
                                         {"http://127.0.0.1:9/large/1.jpg", true},
                                         {"http://wx1.img.test/large/1.jpg", true},
                                         {"http://localhost:8000/large/1.jpg", false},
                                         {"http://img.test.evil/1.jpg", false},
                                     }};

inline std::vector<const ScopeTable*> everyScopeTable() {
  return {&kHttpAlbum, &kHttpsAlbum, &kLoopbackAlbum, &kEngineAlbum};
}

}  // namespace velmorin::testing
