/*
 * Turns Variants into texts, numbers, truth values, indices and objects, and keeps a per-thread
 * count of automation initialisations. Objects are made from a table of program identifiers, but
 * only while the calling thread's count is positive. The free call functions accept an empty
 * reference and fold every failure into an empty Variant or false.
 */
#include "text/automation.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/ascii_case.h"
#include "text/regexp_object.h"

namespace velmorin {
namespace {

// thread_local, so a thread's initialise and uninitialise calls affect only its own count and its
// own createObject calls.
thread_local int initCount = 0;

// Only spaces and tabs around the number are trimmed, and strtod must consume the rest whole and
// give a finite value: " 12.5 " gives 12.5, while "12abc", "" and "inf" give nothing.
std::optional<double> parseNumber(const Text& text) {
  const std::string& t = text.bytes();
  size_t b = t.find_first_not_of(" \t");
  if (b == std::string::npos) return std::nullopt;
  size_t e = t.find_last_not_of(" \t");
  std::string s = t.substr(b, e - b + 1);
  char* end = nullptr;
  double d = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || !std::isfinite(d)) return std::nullopt;
  return d;
}

// Whole numbers below 1e15 print without a fraction, others with 15 significant digits: 3.0 gives
// "3", 0.1 gives "0.1", 1e15 gives "1E+15". Negative zero prints as "0".
Text doubleToText(double d) {
  char buf[40];
  if (std::nearbyint(d) == d && std::fabs(d) < 1e15)
    std::snprintf(buf, sizeof buf, "%.0f", d);
  else
    std::snprintf(buf, sizeof buf, "%.15G", d);
  std::string t = buf;
  if (t == "-0") t = "0";
  return Text::fromBytes(std::move(t));
}

using Factory = ObjectRef (*)();
// The classes this platform provides, by program identifier.
const std::pair<std::string_view, Factory> kClasses[] = {
    {"VBScript.RegExp", &makeRegExpObject},
};

}  // namespace

std::optional<Text> variantToText(const Variant& v) {
  struct Visitor {
    std::optional<Text> operator()(std::monostate) const { return Text(); }
    std::optional<Text> operator()(bool b) const { return b ? Text("-1") : Text("0"); }
    std::optional<Text> operator()(int i) const { return Text::fromBytes(std::to_string(i)); }
    std::optional<Text> operator()(double d) const {
      if (!std::isfinite(d)) return std::nullopt;
      return doubleToText(d);
    }
    std::optional<Text> operator()(const Text& t) const { return t; }
    std::optional<Text> operator()(const ObjectRef&) const { return std::nullopt; }
  };
  return std::visit(Visitor{}, v.value);
}

std::optional<double> variantToNumber(const Variant& v) {
  struct Visitor {
    std::optional<double> operator()(std::monostate) const { return 0.0; }
    std::optional<double> operator()(bool b) const { return b ? -1.0 : 0.0; }
    std::optional<double> operator()(int i) const { return i; }
    std::optional<double> operator()(double d) const { return d; }
    std::optional<double> operator()(const Text& t) const { return parseNumber(t); }
    std::optional<double> operator()(const ObjectRef&) const { return std::nullopt; }
  };
  return std::visit(Visitor{}, v.value);
}

// A text is first compared with True and False, ignoring ASCII case. Otherwise, like every other
// kind, it goes through variantToNumber, so "2" is true, "" fails and the empty Variant is false.
std::optional<bool> variantToBool(const Variant& v) {
  if (const Text* t = std::get_if<Text>(&v.value)) {
    if (sameMemberName(t->view(), "True")) return true;
    if (sameMemberName(t->view(), "False")) return false;
  }
  auto d = variantToNumber(v);
  if (!d) return std::nullopt;
  return *d != 0.0;
}

// Values beyond 9e15 fail, which keeps the rounding and the cast within long long. nearbyint
// rounds by the current rounding mode, so 2.5 gives 2 under the default mode.
std::optional<long long> variantToIndex(const Variant& v) {
  auto d = variantToNumber(v);
  if (!d || std::fabs(*d) > 9e15) return std::nullopt;
  return static_cast<long long>(std::nearbyint(*d));
}

ObjectRef variantToObject(const Variant& v) {
  if (const ObjectRef* o = std::get_if<ObjectRef>(&v.value)) return *o;
  return nullptr;
}

bool sameMemberName(std::string_view a, std::string_view b) { return equalsNoCase(a, b); }

void automationInitialize() { ++initCount; }

void automationUninitialize() {
  if (initCount > 0) --initCount;
}

int automationInitCount() { return initCount; }

// The identifier comparison ignores ASCII case, so "vbscript.regexp" finds the same class.
ObjectRef createObject(std::string_view progId) {
  if (initCount <= 0) return nullptr;
  for (const auto& [name, factory] : kClasses)
    if (sameMemberName(name, progId)) return factory();
  return nullptr;
}

Variant getProperty(const ObjectRef& obj, std::string_view name, std::span<const Variant> args) {
  Variant result;
  if (!obj || !obj->getProperty(name, args, result)) return Variant();
  return result;
}

bool putProperty(const ObjectRef& obj, std::string_view name, const Variant& value) {
  return obj && obj->putProperty(name, value);
}

Variant callMethod(const ObjectRef& obj, std::string_view name, std::span<const Variant> args) {
  Variant result;
  if (!obj || !obj->callMethod(name, args, result)) return Variant();
  return result;
}

}  // namespace velmorin
