#pragma once
// velmorin-cli's --help as people (and help2man, which makes the man page of it) read it:
// "-d, --dest, --destination DIR" with a plain argument name and no "Excludes:" notes, the
// descriptions wrapped to 80 columns.
#include <CLI/CLI.hpp>
#include <sstream>
#include <string>

namespace velmorin {

class HelpLayout : public CLI::Formatter {
 public:
  static constexpr size_t kColumn = 30;
  static constexpr size_t kWidth = 80;

  HelpLayout() { column_width(kColumn); }

  std::string make_option_name(const CLI::Option* opt, bool positional) const override {
    if (positional) return opt->get_name(true, false);
    std::string names;
    for (const std::string& name : opt->get_snames()) names += (names.empty() ? "-" : ", -") + name;
    for (const std::string& name : opt->get_lnames())
      names += (names.empty() ? "--" : ", --") + name;
    return names;
  }

  std::string make_option_opts(const CLI::Option* opt) const override {
    if (opt->get_positional() || opt->get_type_size() == 0) return std::string();
    return " " + opt->get_type_name();
  }

  std::string make_option_desc(const CLI::Option* opt) const override {
    return wrapped(opt->get_description(), kWidth - kColumn);
  }

  // text with a line break before each word that would pass width.
  static std::string wrapped(const std::string& text, size_t width) {
    std::istringstream words(text);
    std::string out, line;
    for (std::string word; words >> word;) {
      if (!line.empty() && line.size() + 1 + word.size() > width) {
        out += line + "\n";
        line.clear();
      }
      line += (line.empty() ? "" : " ") + word;
    }
    return out + line;
  }
};

}  // namespace velmorin
