#include "cookies/import/browser_profile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "base/ascii_case.h"

namespace velmorin {
namespace {

namespace fs = std::filesystem;

std::string home() {
  const char* value = std::getenv("HOME");
  return value != nullptr ? value : "";
}

std::string configHome() {
  const char* value = std::getenv("XDG_CONFIG_HOME");
  if (value != nullptr && value[0] == '/') return value;
  return home() + "/.config";
}

bool isFolder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// One [section] of an ini file, its keys in a map.
struct IniSection {
  std::string name;
  std::map<std::string, std::string> keys;
};

std::vector<IniSection> readIni(const fs::path& file) {
  std::vector<IniSection> sections;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      sections.push_back({line.substr(1, line.size() - 2), {}});
    } else if (const auto eq = line.find('='); eq != std::string::npos && !sections.empty()) {
      sections.back().keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  return sections;
}

// Firefox keeps its profiles in ~/.mozilla/firefox, or for installations made since it
// follows the XDG folders, in $XDG_CONFIG_HOME/mozilla/firefox.
fs::path firefoxRoot() {
  fs::path legacy = home() + "/.mozilla/firefox";
  if (fs::exists(legacy / "profiles.ini")) return legacy;
  return configHome() + "/mozilla/firefox";
}

fs::path profilePath(const fs::path& root, const IniSection& section) {
  const auto path = section.keys.find("Path");
  if (path == section.keys.end()) return {};
  const auto relative = section.keys.find("IsRelative");
  if (relative != section.keys.end() && relative->second == "0") return path->second;
  return root / path->second;
}

bool findFirefoxProfile(const std::string& wanted, fs::path* folder, std::string* error) {
  const fs::path root = firefoxRoot();
  const std::vector<IniSection> ini = readIni(root / "profiles.ini");
  std::vector<const IniSection*> profiles;
  for (const IniSection& s : ini)
    if (s.name.rfind("Profile", 0) == 0) profiles.push_back(&s);

  if (!wanted.empty()) {
    for (const IniSection* p : profiles) {
      const auto name = p->keys.find("Name");
      const auto path = p->keys.find("Path");
      if ((name != p->keys.end() && name->second == wanted) ||
          (path != p->keys.end() && path->second == wanted)) {
        *folder = profilePath(root, *p);
        return true;
      }
    }
    if (isFolder(root / wanted)) {
      *folder = root / wanted;
      return true;
    }
    *error = "no Firefox profile named " + wanted + " in " + (root / "profiles.ini").string();
    return false;
  }
  // The profile the installation uses, then the one marked as default, then the only one.
  for (const IniSection& s : ini) {
    const auto path = s.keys.find("Default");
    if (s.name.rfind("Install", 0) == 0 && path != s.keys.end()) {
      *folder = path->second.rfind('/', 0) == 0 ? fs::path(path->second) : root / path->second;
      return true;
    }
  }
  for (const IniSection* p : profiles) {
    const auto marked = p->keys.find("Default");
    if (marked != p->keys.end() && marked->second == "1") {
      *folder = profilePath(root, *p);
      return true;
    }
  }
  if (profiles.size() == 1) {
    *folder = profilePath(root, *profiles.front());
    return true;
  }
  *error = "no default Firefox profile in " + (root / "profiles.ini").string() +
           " (name one: --cookies-from-browser firefox:PROFILE)";
  return false;
}

bool isChromiumProfile(const fs::path& folder) {
  return fs::exists(folder / "Cookies") || fs::exists(folder / "Network" / "Cookies");
}

}  // namespace

bool findBrowserProfile(const std::string& spec, BrowserProfile* profile, std::string* error) {
  const auto colon = spec.find(':');
  profile->browser = asciiLowered(spec.substr(0, colon));
  const std::string wanted = colon == std::string::npos ? "" : spec.substr(colon + 1);
  std::string dataFolder;
  if (profile->browser == "firefox") {
    profile->kind = BrowserKind::Firefox;
  } else if (profile->browser == "chromium" || profile->browser == "chrome") {
    profile->kind = BrowserKind::Chromium;
    dataFolder = configHome() + (profile->browser == "chrome" ? "/google-chrome" : "/chromium");
  } else {
    *error = "unknown browser \"" + profile->browser + "\" (firefox, chromium or chrome)";
    return false;
  }

  fs::path folder;
  if (wanted.find('/') != std::string::npos) {
    folder = wanted;
  } else if (profile->kind == BrowserKind::Firefox) {
    if (!findFirefoxProfile(wanted, &folder, error)) return false;
  } else {
    folder = fs::path(dataFolder) / (wanted.empty() ? "Default" : wanted);
  }
  // Chromium's data folder (what --user-data-dir names) stands for its default profile.
  if (profile->kind == BrowserKind::Chromium && !isChromiumProfile(folder) &&
      isChromiumProfile(folder / "Default"))
    folder /= "Default";
  if (!isFolder(folder)) {
    *error = "no " + profile->browser + " profile at " + folder.string();
    return false;
  }
  profile->folder = folder.string();
  return true;
}

}  // namespace velmorin
