// Finding the profile folder that --cookies-from-browser BROWSER[:PROFILE] names.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cookies/import/browser_profile.h"
#include "support/recording_host.h"
#include "support/saved_variable.h"

namespace velmorin {
namespace {

namespace fs = std::filesystem;

class BrowserProfileLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home.path() + "/config").c_str(), 1);
  }
  void folder(const std::string& relative) { fs::create_directories(home.path() + "/" + relative); }
  void file(const std::string& relative, const std::string& text) {
    fs::create_directories(fs::path(home.path() + "/" + relative).parent_path());
    std::ofstream(home.path() + "/" + relative) << text;
  }

  testing::SavedVariable savedHome{"HOME"}, savedConfig{"XDG_CONFIG_HOME"};
  testing::TempDir home;
};

const char* kProfilesIni =
    "[Profile1]\nName=default\nIsRelative=1\nPath=aaaa.default\nDefault=1\n\n"
    "[Profile0]\nName=default-esr\nIsRelative=1\nPath=bbbb.default-esr\n\n"
    "[Profile2]\nName=elsewhere\nIsRelative=0\nPath=/tmp\n\n"
    "[General]\nStartWithLastProfile=1\nVersion=2\n\n"
    "[Install3B6073811A6ABF12]\nDefault=bbbb.default-esr\nLocked=1\n";

TEST_F(BrowserProfileLookup, FindsTheFolderOfEachSpec) {
  file(".mozilla/firefox/profiles.ini", kProfilesIni);
  folder(".mozilla/firefox/aaaa.default");
  folder(".mozilla/firefox/bbbb.default-esr");
  folder("config/chromium/Default/Network");
  file("config/chromium/Default/Network/Cookies", "");
  folder("config/chromium/Profile 1");
  folder("config/google-chrome/Default");
  folder("own/Default");
  file("own/Default/Cookies", "");

  const std::string h = home.path();
  const struct {
    std::string spec;
    BrowserKind kind;
    std::string folder;
  } cases[] = {
      // The installation's profile wins over the one marked default.
      {"firefox", BrowserKind::Firefox, h + "/.mozilla/firefox/bbbb.default-esr"},
      {"FireFox:default", BrowserKind::Firefox, h + "/.mozilla/firefox/aaaa.default"},
      {"firefox:bbbb.default-esr", BrowserKind::Firefox, h + "/.mozilla/firefox/bbbb.default-esr"},
      {"firefox:elsewhere", BrowserKind::Firefox, "/tmp"},
      {"firefox:" + h + "/own", BrowserKind::Firefox, h + "/own"},
      {"chromium", BrowserKind::Chromium, h + "/config/chromium/Default"},
      {"chromium:Profile 1", BrowserKind::Chromium, h + "/config/chromium/Profile 1"},
      {"chrome", BrowserKind::Chromium, h + "/config/google-chrome/Default"},
      // A data folder (what --user-data-dir names) stands for its default profile.
      {"chromium:" + h + "/own", BrowserKind::Chromium, h + "/own/Default"},
      {"chromium:" + h + "/own/Default", BrowserKind::Chromium, h + "/own/Default"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    BrowserProfile profile;
    std::string error;
    ASSERT_TRUE(findBrowserProfile(c.spec, &profile, &error)) << error;
    EXPECT_EQ(profile.kind, c.kind);
    EXPECT_EQ(fs::path(profile.folder).lexically_normal(), fs::path(c.folder).lexically_normal());
  }
}

TEST_F(BrowserProfileLookup, FirefoxFollowsTheXdgFoldersWithoutALegacyOne) {
  file("config/mozilla/firefox/profiles.ini",
       "[Profile0]\nName=only\nIsRelative=1\nPath=cccc.only\n");
  folder("config/mozilla/firefox/cccc.only");
  BrowserProfile profile;
  std::string error;
  ASSERT_TRUE(findBrowserProfile("firefox", &profile, &error)) << error;
  EXPECT_EQ(profile.folder, home.path() + "/config/mozilla/firefox/cccc.only");
}

TEST_F(BrowserProfileLookup, SaysWhatIsMissing) {
  file(".mozilla/firefox/profiles.ini",
       "[Profile0]\nName=a\nIsRelative=1\nPath=a\n\n[Profile1]\nName=b\nIsRelative=1\nPath=b\n");
  const struct {
    std::string spec;
    std::string message;
  } cases[] = {
      {"opera", "unknown browser \"opera\""},
      {"firefox:nobody", "no Firefox profile named nobody"},
      {"firefox", "no default Firefox profile"},
      {"firefox:a", "no firefox profile at"},  // listed, but its folder is gone
      {"chromium", "no chromium profile at"},
      {"chrome:" + home.path() + "/nowhere", "no chrome profile at"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    BrowserProfile profile;
    std::string error;
    EXPECT_FALSE(findBrowserProfile(c.spec, &profile, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace velmorin
