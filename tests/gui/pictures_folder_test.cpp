// Where the desktop program puts the photos when its own folder cannot take them: the
// pictures folder the desktop's XDG user directories name, as on a Chinese-language desktop.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "gui_fixture.h"
#include "platform/run_directory.h"
#include "support/recording_host.h"
#include "support/saved_variable.h"

namespace velmorin {
namespace {

namespace fs = std::filesystem;
using testing::SavedVariable;

TEST(PicturesFolder, TheDesktopsUserDirectoriesNameIt) {
  SavedVariable home("HOME"), config("XDG_CONFIG_HOME"), pictures("XDG_PICTURES_DIR");
  testing::TempDir temp;
  const std::string user = temp.path() + "/home";
  ::setenv("HOME", user.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (user + "/.config").c_str(), 1);
  ::unsetenv("XDG_PICTURES_DIR");
  fs::create_directories(user + "/.config");
  fs::create_directories(user + "/图片");
  std::ofstream(user + "/.config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                     "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n"
                                                     "XDG_PICTURES_DIR=\"$HOME/图片\"\n";
  const std::string unusable = temp.path() + "/no/such/folder";

  testing::GuiRecordingRuntime runtime;
  EXPECT_EQ(runtime.picturesFolder(), user + "/图片");
  EXPECT_EQ(usableRunDirectory(unusable, runtime.picturesFolder()), user + "/图片/velmorin");
  EXPECT_TRUE(fs::is_directory(user + "/图片/velmorin"));
  EXPECT_FALSE(fs::exists(user + "/Pictures"));

  // A folder named in the environment still comes first.
  ::setenv("XDG_PICTURES_DIR", (temp.path() + "/Bilder").c_str(), 1);
  EXPECT_EQ(usableRunDirectory(unusable, runtime.picturesFolder()),
            temp.path() + "/Bilder/velmorin");

  // Without user-dirs.dirs the desktop's default, ~/Pictures.
  ::unsetenv("XDG_PICTURES_DIR");
  fs::remove(user + "/.config/user-dirs.dirs");
  EXPECT_EQ(usableRunDirectory(unusable, runtime.picturesFolder()), user + "/Pictures/velmorin");
}

}  // namespace
}  // namespace velmorin
