/*
 * Exercises a scriptable regular-expression object that is created by class name through the
 * automation layer and driven only through generic property and method calls. The fixture
 * initialises automation, creates the object for each test and releases the initialisation
 * afterwards. Its helpers set the four options, run Execute or Replace, and flatten a match
 * collection into its Values. The tests cover property defaults and name binding, failing members,
 * thread initialisation, match positions and groups, option flags, replacement syntax, invalid
 * patterns and Variant conversions. Failures surface as false returns or empty Variants, and the
 * tests check for exactly those.
 */
#include "text/regexp_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/codepage.h"
#include "text/automation.h"

namespace velmorin {
namespace {

// Holds an automation initialisation on the test's thread for the object's lifetime.
class RegExpTest : public ::testing::Test {
 protected:
  // Initialisation must come before createObject, because the class-lookup test shows that
  // creation yields null without it. A fatal ASSERT here skips the test body.
  void SetUp() override {
    automationInitialize();
    re = createObject("VBScript.RegExp");
    ASSERT_NE(re, nullptr);
  }
  // This balances the initialise in SetUp, so a test that uninitialises must initialise again
  // before it ends.
  void TearDown() override { automationUninitialize(); }

  // All four options are set on every call because the object keeps earlier settings. A failed
  // ASSERT returns only from this helper, and the caller carries on with whatever options were
  // already applied.
  void configure(const Text& pattern, bool ignoreCase, bool multiline, bool global) {
    ASSERT_TRUE(putProperty(re, "Pattern", pattern));
    ASSERT_TRUE(putProperty(re, "IgnoreCase", ignoreCase));
    ASSERT_TRUE(putProperty(re, "Multiline", multiline));
    ASSERT_TRUE(putProperty(re, "Global", global));
  }

  // Execute takes the subject as its single argument and yields the matches collection as an
  // object.
  ObjectRef execute(const Text& subject) {
    const Variant args[] = {subject};
    return variantToObject(callMethod(re, "Execute", args));
  }

  // The Value of every match, in order.
  std::vector<Text> values(const Text& subject) {
    std::vector<Text> out;
    ObjectRef m = execute(subject);
    EXPECT_NE(m, nullptr);
    // If Count does not read as a number, it becomes -1, so the loop is skipped and an empty
    // vector comes back.
    int count = static_cast<int>(variantToNumber(getProperty(m, "Count")).value_or(-1));
    for (int i = 0; i < count; ++i) {
      // Item takes a zero-based numeric index. Index 1.0 reads the second match in the positions
      // test.
      const Variant idx[] = {static_cast<double>(i)};
      out.push_back(
          *variantToText(getProperty(variantToObject(getProperty(m, "Item", idx)), "Value")));
    }
    return out;
  }

  Text replace(const Text& subject, const Text& replacement) {
    const Variant args[] = {subject, replacement};
    Variant r = callMethod(re, "Replace", args);
    // Streaming the replacement into the message identifies the row that failed. The "<failed>"
    // fallback then makes the equality check fail visibly as well.
    EXPECT_FALSE(r.empty()) << "Replace failed for " << replacement;
    return variantToText(r).value_or(Text("<failed>"));
  }

  // This is a fresh object from SetUp in each test. The tests either drive it through the generic
  // helpers or call its getProperty directly.
  ObjectRef re;
};

TEST_F(RegExpTest, PropertiesStartEmptyReadBackAndUnknownMembersFail) {
  // A new object has an empty Pattern. Each flag reads back as the text "0", which is the text
  // form of false.
  EXPECT_EQ(variantToText(getProperty(re, "Pattern")), Text());
  for (const char* flag : {"IgnoreCase", "Global", "Multiline"})
    EXPECT_EQ(variantToText(getProperty(re, flag)), Text("0")) << flag;

  EXPECT_TRUE(putProperty(re, "ignorecase", true));  // names bind without letter case
  // True reads back as "-1", the same text variantToText gives for Variant(true).
  EXPECT_EQ(variantToText(getProperty(re, "IgnoreCase")), Text("-1"));
  EXPECT_TRUE(putProperty(re, "Pattern", fromUtf8("中+")));
  EXPECT_EQ(variantToText(getProperty(re, "Pattern")), fromUtf8("中+"));

  EXPECT_FALSE(putProperty(re, "Singleline", true));
  Variant untouched = Text("kept");
  // A direct getProperty that fails returns false and leaves the out-Variant as it was.
  EXPECT_FALSE(re->getProperty("Singleline", {}, untouched));
  EXPECT_EQ(variantToText(untouched), Text("kept"));
  const Variant subject[] = {Text("x")};
  // With no arguments, Execute fails and gives an empty result.
  EXPECT_TRUE(callMethod(re, "Execute", {}).empty());       // missing argument
  EXPECT_TRUE(callMethod(re, "Matches", subject).empty());  // no such method
  EXPECT_TRUE(getProperty(re, "Execute").empty());          // a method is no property
}

TEST_F(RegExpTest, ObjectsNeedTheThreadInitialisationAndAKnownClass) {
  // An unknown class name gives null, while a known name matches without regard to letter case.
  EXPECT_EQ(createObject("No.SuchClass"), nullptr);
  EXPECT_NE(createObject("vbscript.regexp"), nullptr);
  const int held = automationInitCount();
  automationUninitialize();
  // Each uninitialise lowers the count by one, and after this one creation fails.
  EXPECT_EQ(automationInitCount(), held - 1);
  EXPECT_EQ(createObject("VBScript.RegExp"), nullptr);
  // This restores the initialisation so that TearDown's uninitialise stays balanced.
  automationInitialize();
  EXPECT_NE(createObject("VBScript.RegExp"), nullptr);
}

TEST_F(RegExpTest, MatchesReportValueFirstIndexLengthAndGroups) {
  // 中 and 文 are one UTF-16 unit each, two bytes each in the code page.
  configure(Text("(\\d+)(x)?"), false, false, true);
  // FirstIndex counts UTF-16 units. Here 中 is at 0, 文 at 1, "12" at 2, "ab" at 4 and "345x" at 6,
  // so the two matches are "12" and "345x".
  ObjectRef m = execute(fromUtf8("中文12ab345x"));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(variantToNumber(getProperty(m, "Count")), 2.0);

  const Variant second[] = {1.0};
  ObjectRef item = variantToObject(getProperty(m, "Item", second));
  EXPECT_EQ(variantToText(getProperty(item, "Value")), Text("345x"));
  EXPECT_EQ(variantToNumber(getProperty(item, "FirstIndex")), 6.0);
  EXPECT_EQ(variantToNumber(getProperty(item, "Length")), 4.0);
  ObjectRef groups = variantToObject(getProperty(item, "SubMatches"));
  EXPECT_EQ(variantToNumber(getProperty(groups, "Count")), 2.0);
  // SubMatches holds one entry per group and is indexed from 0, so index 2 is outside two groups.
  const Variant g0[] = {0}, g1[] = {1}, g2[] = {2};
  EXPECT_EQ(variantToText(getProperty(groups, "Item", g0)), Text("345"));
  EXPECT_EQ(variantToText(getProperty(groups, "Item", g1)), Text("x"));
  EXPECT_TRUE(getProperty(groups, "Item", g2).empty());

  const Variant first[] = {0};
  ObjectRef one = variantToObject(getProperty(m, "Item", first));
  EXPECT_EQ(variantToNumber(getProperty(one, "FirstIndex")), 2.0);
  // A group that took no part reads as the empty value, not as a failure.
  Variant unset = Text("sentinel");
  // Here getProperty succeeds and overwrites the sentinel with an empty value. Compare the
  // unknown-property read above, which left its Variant untouched.
  ASSERT_TRUE(variantToObject(getProperty(one, "SubMatches"))->getProperty("Item", g1, unset));
  EXPECT_TRUE(unset.empty());

  // The valid indices are 0 to Count-1, so -1, 2 and 100 all fail.
  for (double bad : {-1.0, 2.0, 100.0}) {
    const Variant idx[] = {bad};
    EXPECT_TRUE(getProperty(m, "Item", idx).empty()) << bad;
  }
}

// Each row describes one dialect or option case. The patterns, subjects and expected Values are
// UTF-8 and go through fromUtf8.
struct OptionCase {
  const char* name;
  const char* pattern;
  const char* subject;
  bool ignoreCase, multiline, global;
  std::vector<std::string> expected;  // UTF-8, converted before comparing
};

// Among the rows, "x*" over "axx" gives "" at 0, "xx" at 1 and "" at 3. The empty pattern over
// "中a" matches at 0, 1 and 2, stepping over 中 as a single unit.
TEST_F(RegExpTest, OptionsAndDialect) {
  const OptionCase cases[] = {
      {"dot stops at LF", "a.*", "ab\ncd", false, false, true, {"ab"}},
      {"dot stops at CR", "a.*", "ab\rcd a", false, false, true, {"ab", "a"}},
      {"dot takes other characters", "a.b", "a\tb a中b", false, false, true, {"a\tb", "a中b"}},
      {"lazy stays on its line", "x.*?y", "x1\ny x2y", false, false, true, {"x2y"}},
      {"\\w is ASCII only", "\\w+", "ab中文cd_9", false, false, true, {"ab", "cd_9"}},
      {"[^\\w] takes Chinese", "[^\\w]", "a中", false, false, true, {"中"}},
      {"case sensitive", "abc", "ABC abc", false, false, true, {"abc"}},
      {"case ignored", "abc", "ABC abc", true, false, true, {"ABC", "abc"}},
      {"not global: first only", "\\d", "1 2 3", false, false, false, {"1"}},
      {"multiline ^ at LF and CR", "^\\w", "ab\ncd\ref", false, true, true, {"a", "c", "e"}},
      {"single-line ^ at start only", "^\\w", "ab\ncd", false, false, true, {"a"}},
      {"single-line $ at the very end", "\\w$", "ab\ncd\n", false, false, true, {}},
      {"multiline $ before CR LF", "\\w$", "ab\r\ncd", false, true, true, {"b", "d"}},
      {"empty matches advance", "x*", "axx", false, false, true, {"", "xx", ""}},
      {"empty matches step over Chinese", "", "中a", false, false, true, {"", "", ""}},
      {"hyphen in a class", "[-\\w]+", "utf-8\"", false, false, true, {"utf-8"}},
  };
  // configure resets all four options on each row, so no flag carries over from the row before.
  for (const auto& c : cases) {
    configure(fromUtf8(c.pattern), c.ignoreCase, c.multiline, c.global);
    std::vector<Text> expected;
    for (const auto& e : c.expected) expected.push_back(fromUtf8(e));
    EXPECT_EQ(values(fromUtf8(c.subject)), expected) << c.name;
  }
}

TEST_F(RegExpTest, ReplacementSyntax) {
  struct Case {
    const char* replacement;
    const char* expected;
  };
  // Pattern with two groups over "<ab12>": the match is "b1", $1 = "b", $2 = "1".
  configure(Text("(b)(\\d)"), false, false, false);
  const Case cases[] = {
      {"[$1|$2]", "<a[b|1]2>"}, {"[$&]", "<a[b1]2>"},  {"[$`]", "<a[<a]2>"}, {"[$']", "<a[2>]2>"},
      {"[$$1]", "<a[$1]2>"},    {"[$3]", "<a[$3]2>"},   // no such group: literal
      {"[$0]", "<a[$0]2>"},     {"[$12]", "<a[b2]2>"},  // group 12 missing: group 1, then "2"
      {"[$02]", "<a[1]2>"},                             // two digits naming group 2
      {"[$x$]", "<a[$x$]2>"},   {"", "<a2>"},
  };
  // The replacements are ASCII, so their bytes go in unchanged through Text::fromBytes.
  for (const auto& c : cases)
    EXPECT_EQ(replace(Text("<ab12>"), Text::fromBytes(c.replacement)), Text::fromBytes(c.expected))
        << c.replacement;

  // Each match of (a)|(b) leaves the other group unset. An unset group contributes nothing, so
  // "ab" becomes "[a][b]".
  configure(Text("(a)|(b)"), false, false, true);
  EXPECT_EQ(replace(Text("ab"), Text("[$1$2]")),
            Text("[a][b]"));  // an unmatched group gives nothing
  // With IgnoreCase on, both "O" and "o" are replaced, while 中 is copied unchanged.
  configure(Text("o"), true, false, true);
  EXPECT_EQ(replace(fromUtf8("Oo中o"), fromUtf8("文")), fromUtf8("文文中文"));
  // A global empty pattern matches at 0, 1 and 2 of "ab", giving "-a-b-".
  configure(Text(""), false, false, true);
  EXPECT_EQ(replace(Text("ab"), Text("-")), Text("-a-b-"));
}

TEST_F(RegExpTest, InvalidPatternMakesEveryRunFail) {
  // While the pattern does not compile, Execute, Replace and Test all return empty.
  configure(Text("(unclosed"), false, false, true);
  const Variant one[] = {Text("unclosed")};
  const Variant two[] = {Text("unclosed"), Text("x")};
  EXPECT_TRUE(callMethod(re, "Execute", one).empty());
  EXPECT_TRUE(callMethod(re, "Replace", two).empty());
  EXPECT_TRUE(callMethod(re, "Test", one).empty());
  // A good pattern afterwards works again.
  ASSERT_TRUE(putProperty(re, "Pattern", Text("un")));
  // Test returns the boolean in its text form, "-1" when there is a match and "0" when there is
  // none.
  EXPECT_EQ(variantToText(callMethod(re, "Test", one)), Text("-1"));
  const Variant none[] = {Text("xyz")};
  EXPECT_EQ(variantToText(callMethod(re, "Test", none)), Text("0"));
}

// Whole doubles print without a fraction. An object has no text form, and number parsing accepts
// surrounding spaces but not trailing letters.
TEST(VariantConversion, StandardConversions) {
  EXPECT_EQ(variantToText(Variant()), Text());
  EXPECT_EQ(variantToText(Variant(true)), Text("-1"));
  EXPECT_EQ(variantToText(Variant(12)), Text("12"));
  EXPECT_EQ(variantToText(Variant(2.0)), Text("2"));
  EXPECT_EQ(variantToText(Variant(2.5)), Text("2.5"));
  EXPECT_FALSE(variantToText(Variant(makeRegExpObject())));
  EXPECT_EQ(variantToNumber(Variant(Text(" 7 "))), 7.0);
  EXPECT_FALSE(variantToNumber(Variant(Text("7a"))));
  EXPECT_EQ(variantToBool(Variant(Text("true"))), true);
  EXPECT_EQ(variantToBool(Variant(0)), false);
  EXPECT_FALSE(variantToBool(Variant(Text("maybe"))));
  // variantToIndex rounds halves to even, so 2.5 becomes 2 and 3.5 becomes 4.
  EXPECT_EQ(variantToIndex(Variant(2.5)), 2);  // half to even
  EXPECT_EQ(variantToIndex(Variant(3.5)), 4);
}

}  // namespace
}  // namespace velmorin
