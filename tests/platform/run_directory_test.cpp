// Where the picture folders go when the program's own folder cannot take them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/run_directory.h"
#include "support/recording_host.h"
#include "support/saved_variable.h"

namespace velmorin {
namespace {

namespace fs = std::filesystem;
using testing::SavedVariable;

TEST(RunDirectory, FallsBackToThePicturesFolderWhenTheProgramFolderIsUnusable) {
  SavedVariable home("HOME"), pictures("XDG_PICTURES_DIR");
  testing::TempDir temp;
  const std::string unusable = temp.path() + "/no/such/folder";

  // A writable program folder is used as it is.
  EXPECT_EQ(usableRunDirectory(temp.path()), temp.path());

  ::unsetenv("XDG_PICTURES_DIR");
  ::setenv("HOME", (temp.path() + "/home").c_str(), 1);
  EXPECT_EQ(usableRunDirectory(unusable), temp.path() + "/home/Pictures/velmorin");
  EXPECT_TRUE(fs::is_directory(temp.path() + "/home/Pictures/velmorin"));

  // An installed program's folder is never used, even when root could write there.
  for (const char* system : {"/usr/bin", "/usr/local/bin", "/bin", "/usr"})
    EXPECT_EQ(usableRunDirectory(system), temp.path() + "/home/Pictures/velmorin") << system;

  ::setenv("XDG_PICTURES_DIR", (temp.path() + "/Bilder/").c_str(), 1);
  EXPECT_EQ(usableRunDirectory(unusable), temp.path() + "/Bilder/velmorin");
  EXPECT_TRUE(fs::is_directory(temp.path() + "/Bilder/velmorin"));

  // Without any home there is nowhere better: the program folder stays.
  ::unsetenv("XDG_PICTURES_DIR");
  ::unsetenv("HOME");
  EXPECT_EQ(usableRunDirectory(unusable), unusable);
}

}  // namespace
}  // namespace velmorin
