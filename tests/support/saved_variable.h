#pragma once
// Restores an environment variable at the end of a test to what it was at the start
// (unset when it was unset).
#include <stdlib.h>

#include <string>

namespace velmorin::testing {

class SavedVariable {
 public:
  explicit SavedVariable(const char* name) : name_(name) {
    if (const char* value = ::getenv(name)) value_ = value, had_ = true;
  }
  ~SavedVariable() {
    if (had_)
      ::setenv(name_, value_.c_str(), 1);
    else
      ::unsetenv(name_);
  }
  SavedVariable(const SavedVariable&) = delete;
  SavedVariable& operator=(const SavedVariable&) = delete;

 private:
  const char* name_;
  std::string value_;
  bool had_ = false;
};

}  // namespace velmorin::testing
