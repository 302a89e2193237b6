// --cookies-from-browser when the profile cannot serve: each fault ends the run before any
// request with exit status 2 and says why. Profiles are made by hand here, in the formats
// the real browsers write (see real_browser_login_test.cpp for those).
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/recording_host.h"
#include "support/replica.h"

namespace velmorin {
namespace {

namespace fs = std::filesystem;
using testing::Replica;

std::string unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// AES-128-CBC as Chromium seals a value: IV of 16 spaces, the host's SHA-256 first.
std::string seal(const std::string& version, const std::string& key, const std::string& host,
                 const std::string& value) {
  std::string plain(SHA256_DIGEST_LENGTH, '\0');
  SHA256(reinterpret_cast<const unsigned char*>(host.data()), host.size(),
         reinterpret_cast<unsigned char*>(plain.data()));
  plain += value;
  const std::string iv(16, ' ');
  std::string out(plain.size() + 16, '\0');
  int n = 0, last = 0;
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(context, EVP_aes_128_cbc(), nullptr,
                     reinterpret_cast<const unsigned char*>(key.data()),
                     reinterpret_cast<const unsigned char*>(iv.data()));
  EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &n,
                    reinterpret_cast<const unsigned char*>(plain.data()),
                    static_cast<int>(plain.size()));
  EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char*>(out.data()) + n, &last);
  EVP_CIPHER_CTX_free(context);
  out.resize(static_cast<size_t>(n + last));
  return version + out;
}

struct ChromiumRow {
  std::string host, name, sealed;
  std::string value = "";  // kept unencrypted, when sealed is empty
};

// A Chromium cookie database of version 24 with the columns the browser reads back.
void writeChromiumDatabase(const std::string& path, const std::vector<ChromiumRow>& rows) {
  fs::create_directories(fs::path(path).parent_path());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(
                db,
                "CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR);"
                "INSERT INTO meta VALUES('version','24');"
                "CREATE TABLE cookies(creation_utc INTEGER NOT NULL, host_key TEXT NOT NULL,"
                " top_frame_site_key TEXT NOT NULL, name TEXT NOT NULL, value TEXT NOT NULL,"
                " encrypted_value BLOB NOT NULL, path TEXT NOT NULL, expires_utc INTEGER NOT NULL,"
                " is_secure INTEGER NOT NULL, is_httponly INTEGER NOT NULL,"
                " has_expires INTEGER NOT NULL, is_persistent INTEGER NOT NULL);",
                nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (const ChromiumRow& row : rows) {
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO cookies VALUES(0, ?, '', ?, ?, ?, '/', 0, 0, 1, 0, 0)", -1,
                       &insert, nullptr);
    sqlite3_bind_text(insert, 1, row.host.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, row.name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, row.value.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(insert, 4, row.sealed.data(), static_cast<int>(row.sealed.size()),
                      SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_finalize(insert);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

class BrowserLoginFaults : public ::testing::Test {
 protected:
  std::vector<std::string> environment() const {
    return {"HOME=" + home.path(), "XDG_CONFIG_HOME=" + home.path() + "/config",
            "XDG_DATA_HOME=" + home.path() + "/data",
            // No Secret Service: the session bus address leads nowhere.
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + home.path() + "/no-bus",
            "VELMORIN_ALBUM_BASE=" + replica.baseUrl(), "VELMORIN_COOKIE_DOMAIN=127.0.0.1/"};
  }
  testing::ChildOutcome download(const std::string& browser) const {
    return testing::runCli(
        {"--cookies-from-browser", browser, "--dest", home.path() + "/album", replica.albumLink()},
        environment());
  }
  std::string profile(const std::string& name) const { return home.path() + "/" + name; }

  testing::TempDir home;
  Replica replica{{.photos = 2, .requireLogin = true}};
  const std::string basicKey = unhex("fd621fe5a2b402539dfa147ca9272778");   // of "peanuts"
  const std::string secretKey = unhex("056fef9ffddbcc8722079b60fcaa1005");  // of "s3cret"
  const std::string login = Replica::loginCookieValue();
};

TEST_F(BrowserLoginFaults, EachFaultStopsBeforeAnyRequestWithExitTwo) {
  fs::create_directories(home.path() + "/.mozilla/firefox/empty");
  std::ofstream(home.path() + "/.mozilla/firefox/profiles.ini")
      << "[Profile0]\nName=empty\nIsRelative=1\nPath=empty\nDefault=1\n";
  fs::create_directories(profile("garbage"));
  std::ofstream(profile("garbage") + "/Cookies") << "these bytes are no SQLite database\n";
  std::ofstream(profile("garbage") + "/cookies.sqlite") << "these bytes are no SQLite database\n";
  const std::string name = Replica::loginCookieName();
  writeChromiumDatabase(profile("v11") + "/Network/Cookies",
                        {{"127.0.0.1", name, seal("v11", secretKey, "127.0.0.1", login)}});
  std::string damaged = seal("v10", basicKey, "127.0.0.1", login);
  damaged[damaged.size() - 1] ^= 0x55;
  writeChromiumDatabase(profile("damaged") + "/Network/Cookies", {{"127.0.0.1", name, damaged}});
  writeChromiumDatabase(profile("otherhost") + "/Network/Cookies",
                        {{"127.0.0.1", name, seal("v10", basicKey, "127.0.0.2", login)}});

  const struct {
    std::string spec;
    std::string message;
  } cases[] = {
      // No such profile.
      {"chromium:" + profile("nowhere"), "no chromium profile at " + profile("nowhere")},
      {"firefox:nobody", "no Firefox profile named nobody"},
      {"safari", "unknown browser \"safari\""},
      // A cookie database that cannot be read.
      {"chromium:" + profile("garbage"), "cannot read " + profile("garbage") + "/Cookies"},
      {"firefox:" + profile("garbage"), "cannot read " + profile("garbage") + "/cookies.sqlite"},
      {"firefox", "no database at " + home.path() + "/.mozilla/firefox/empty/cookies.sqlite"},
      // Values that cannot be decrypted.
      {"chromium:" + profile("v11"), "cannot decrypt the cookie " + name + " of 127.0.0.1"},
      {"chromium:" + profile("damaged"), "cannot decrypt the cookie " + name + " of 127.0.0.1"},
      {"chromium:" + profile("otherhost"), "cannot decrypt the cookie " + name + " of 127.0.0.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    const testing::ChildOutcome o = download(c.spec);
    EXPECT_EQ(o.exitCode, 2) << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
  }
  const testing::ChildOutcome v11 = download("chromium:" + profile("v11"));
  EXPECT_NE(v11.err.find("Secret Service"), std::string::npos) << v11.err;
  EXPECT_TRUE(replica.requests().empty());
}

// Only the cookies that go to the album host or the cookie domain are used, and only their
// values are decrypted: an undecryptable cookie of another site does not stop the run.
// A profile of years holds tens of thousands of other sites' cookies.
TEST_F(BrowserLoginFaults, OnlyTheAlbumsCookiesAreDecryptedAndSent) {
  std::vector<ChromiumRow> rows = {
      {"127.0.0.1", Replica::loginCookieName(), seal("v10", basicKey, "127.0.0.1", login)},
      {".127.0.0.1", "broad", seal("v10", basicKey, ".127.0.0.1", "b")},
      {".other.example", "locked", seal("v11", secretKey, ".other.example", "x")},
      {"other.example", "plain", seal("v10", basicKey, "other.example", "p")}};
  for (int i = 0; i < 30000; ++i)
    rows.push_back(
        {".site" + std::to_string(i % 3000) + ".example", "c" + std::to_string(i), "", "v"});
  writeChromiumDatabase(profile("mixed") + "/Network/Cookies", rows);
  const testing::ChildOutcome o = download("chromium:" + profile("mixed"));
  EXPECT_EQ(o.exitCode, 0) << o.err;
  const auto requests = replica.requests();
  ASSERT_FALSE(requests.empty());
  for (const auto& r : requests) {
    if (r.target.rfind("/large/", 0) == 0) continue;
    const std::string cookie = "; " + r.header("Cookie") + ";";
    EXPECT_NE(cookie.find("; " + Replica::loginCookieName() + "=" + login + ";"), std::string::npos)
        << r.target << cookie;
    EXPECT_NE(cookie.find("; broad=b;"), std::string::npos) << r.target << cookie;
    for (const char* foreign : {"plain=", "locked="})
      EXPECT_EQ(cookie.find(foreign), std::string::npos) << r.target << cookie;
  }
}

}  // namespace
}  // namespace velmorin
