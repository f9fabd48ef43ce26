// SPDX-License-Identifier: MIT
#include "platform/tp_property_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/tp_exception.h"

namespace {

using namespace std::string_literals;

// A canonical rendering of a value, to compare whole trees in one line:
// strings in double quotes with characters outside printable ASCII as
// \u{hex}, data as <hex>, arrays as (a,b), dictionaries as {k=v;} in key order.
// Checks on the way that counts and key lookups agree with the enumeration.
std::string render(const TPObject& value) {
  std::string out;
  if (value.isString()) {
    out += '"';
    TPTextView text = value.text();
    for (std::size_t i = 0; i < text.length(); ++i) {
      char16_t c = text[i];
      if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
        out += static_cast<char>(c);
      } else {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
        out += buffer;
      }
    }
    out += '"';
  } else if (value.isData()) {
    out += '<';
    for (char byte : value.dataBytes()) {
      char buffer[4];
      std::snprintf(buffer, sizeof buffer, "%02x", static_cast<unsigned char>(byte));
      out += buffer;
    }
    out += '>';
  } else if (value.isArray()) {
    out += '(';
    std::size_t members = 0;
    for (TPObject member : value.objectEnumerator()) out += (members++ ? "," : "") + render(member);
    EXPECT_EQ(members, value.count());
    out += ')';
  } else {
    out += '{';
    std::size_t pairs = 0;
    for (TPPair pair : value.pairs()) {
      out += render(pair.key) + "=" + render(pair.value) + ";";
      ++pairs;
      // Looking the key up finds the value the enumeration gives.
      TPObjectRef found = value.objectForKey(pair.key.text());
      EXPECT_TRUE(found && render(*found) == render(pair.value)) << render(pair.key);
    }
    EXPECT_EQ(pairs, value.count());
    out += '}';
  }
  return out;
}

TPString latin1(const std::string& bytes) { return TPString::stringWithCString(bytes); }

// Text is parsed in the width a file gives it: one byte per character, or
// UTF-16 when a character needs more. Every case is parsed in both widths,
// which must agree.
TPObject parse(const TPString& text, bool stringsFile, bool wide) {
  TPText parsed = wide ? TPText{{}, text.units(), true} : TPText::fromUnits(text.units());
  return stringsFile ? TPPropertyListFromStringsFileFormat(std::move(parsed))
                     : TPPropertyListFromString(std::move(parsed));
}

// The rendering of text parsed in both widths.
std::string rendered(const TPString& text, bool stringsFile = false) {
  std::string narrow = render(parse(text, stringsFile, false));
  EXPECT_EQ(render(parse(text, stringsFile, true)), narrow);
  return narrow;
}

// The reason of the parse error text raises in both widths, or "" when it
// parses.
std::string parseError(const TPString& text, bool stringsFile = false) {
  std::string reasons[2];
  for (bool wide : {false, true}) {
    try {
      parse(text, stringsFile, wide);
    } catch (const TPException& e) {
      EXPECT_EQ(e.name(), TPString("TPParseErrorException"));
      reasons[wide] = e.reason().cString();
    }
  }
  EXPECT_EQ(reasons[true], reasons[false]);
  return reasons[false];
}

struct Parsed {
  const char* text;
  const char* rendered;
};

TEST(TPPropertyList, ParsesRealWorldSyntax) {
  const Parsed cases[] = {
      {"{ TPServices = ( { TPMessage = openFile; TPPortName = Edit; "
       "TPSendTypes = (TRStringPboardType, \"TRFilenamePboardType\"); "
       "TPMenuItem = { default = \"Open in Edit\"; }; } ); }",
       "{\"TPServices\"=({\"TPMessage\"=\"openFile\";\"TPPortName\"=\"Edit\";"
       "\"TPSendTypes\"=(\"TRStringPboardType\",\"TRFilenamePboardType\");"
       "\"TPMenuItem\"={\"default\"=\"Open in Edit\";};});}"},
      // Comments of both kinds between tokens; "/" inside an unquoted string is part of it.
      {"// header\n{ /* a */ path /* b */ = /usr/bin//x; // trailing\r url = http://host/a.b-c_d$e+f:g }",
       "{\"path\"=\"/usr/bin//x\";\"url\"=\"http://host/a.b-c_d$e+f:g\";}"},
      // A comment ends at the first "*/": stars and slashes alone do not end it.
      {"/* a * b / c **/ x", "\"x\""},
      {"{ a = b }", "{\"a\"=\"b\";}"},
      {"{}", "{}"},
      {"( a, b, )", "(\"a\",\"b\")"},
      {"()", "()"},
      {"( (), ( (x) ), {} )", "((),((\"x\")),{})"},
      {"<0fbd 77>", "<0fbd77>"},
      {"< 0F BD\n77 >", "<0fbd77>"},
      {"<>", "<>"},
      {"\"\"", "\"\""},
      {"  word  ", "\"word\""},
      // A repeated key keeps its first place and takes its last value.
      {"{ b = 1; a = 2; b = 3; }", "{\"b\"=\"3\";\"a\"=\"2\";}"},
      {"{ \"quoted key\" = \"\"; }", "{\"quoted key\"=\"\";}"},
  };
  for (const Parsed& c : cases) {
    std::string text;
    ASSERT_NO_THROW(text = rendered(latin1(c.text))) << c.text;
    EXPECT_EQ(text, c.rendered) << c.text;
  }
}

// A repeated key keeps its first place and takes its last value, whatever
// the values are (one node or many), before and after a dictionary holds
// enough keys to be looked up through an index.
TEST(TPPropertyList, RepeatedKeysKeepTheirPlaceAndTakeTheLastValue) {
  std::string manyKeys;
  std::string manyRendered;
  for (int i = 0; i < 40; ++i) {
    manyKeys += "k" + std::to_string(i) + " = v; ";
    manyRendered += "\"k" + std::to_string(i) + "\"=\"v\";";
  }
  const Parsed cases[] = {
      {"{ a = x; b = y; a = (1, (2)); }", "{\"a\"=(\"1\",(\"2\"));\"b\"=\"y\";}"},
      {"{ a = (1, 2); b = y; a = x; }", "{\"a\"=\"x\";\"b\"=\"y\";}"},
      {"{ a = (1); a = { p = q; }; a = (); a = <00>; b = y; }", "{\"a\"=<00>;\"b\"=\"y\";}"},
      {"{ a = { p = q; p = r; }; a = { s = t; }; }", "{\"a\"={\"s\"=\"t\";};}"},
      {"{ a = x; \"a\" = \"y\"; a = \"\\U0041\"; }", "{\"a\"=\"A\";}"},
      // Keys that differ only past a common beginning, or by length.
      {"{ ab = 1; a = 2; abc = 3; ab = 4; }", "{\"ab\"=\"4\";\"a\"=\"2\";\"abc\"=\"3\";}"},
      // Keys of one length that differ only at their end, and the empty key.
      {"{ k1 = 1; k2 = 2; \"\" = 3; k1 = 4; \"\" = 5; }", "{\"k1\"=\"4\";\"k2\"=\"2\";\"\"=\"5\";}"},
      // A key with an escape is kept apart from the text, in UTF-16: it is
      // still the same key as one written plainly.
      {"{ A = 1; \"\\U0041\" = 2; }", "{\"A\"=\"2\";}"},
      {"{ \"\\101\" = 1; b = 2; A = 3; }", "{\"A\"=\"3\";\"b\"=\"2\";}"},
  };
  for (const Parsed& c : cases) {
    std::string text;
    ASSERT_NO_THROW(text = rendered(latin1(c.text))) << c.text;
    EXPECT_EQ(text, c.rendered) << c.text;
  }
  // The same in a dictionary of many keys, found through its index; the
  // repeated ones come after.
  TPObject many = TPPropertyListFromString(
      latin1("{ " + manyKeys + "k3 = (x, y); k39 = w; k0 = { n = m; }; \"k\\U0033\" = z; new = 1; }"));
  std::string expected = manyRendered;
  expected.replace(expected.find("\"k0\"=\"v\""), 8, "\"k0\"={\"n\"=\"m\";}");
  expected.replace(expected.find("\"k3\"=\"v\""), 8, "\"k3\"=\"z\"");
  expected.replace(expected.find("\"k39\"=\"v\""), 9, "\"k39\"=\"w\"");
  EXPECT_EQ(render(many), "{" + expected + "\"new\"=\"1\";}");
  EXPECT_FALSE(many.objectForKey(u"k40"));
  EXPECT_FALSE(many.objectForKey(u"k"));
}

// Dictionaries and strings files of every size, read back through their
// pairs and looked up key by key, against a plain model of insertion order
// with replacement.
TEST(TPPropertyList, LargeDictionariesMatchAModel) {
  std::mt19937 random(7);
  for (int size : {1, 31, 32, 33, 100, 3000}) {
    for (bool stringsFile : {false, true}) {
      std::vector<std::pair<std::string, std::string>> model;
      std::string text = stringsFile ? "" : "{";
      for (int i = 0; i < size * 2; ++i) {
        std::string key = "key" + std::to_string(random() % static_cast<unsigned>(size + 1));
        std::string value;
        std::string rendered;
        switch (random() % 4) {
          case 0:
            value = "\"v" + std::to_string(i) + "\"";
            rendered = value;
            break;
          case 1:
            value = "(" + std::to_string(i) + ", x)";
            rendered = "(\"" + std::to_string(i) + "\",\"x\")";
            break;
          case 2:
            value = "{ d = \"\\U0041\"; }";
            rendered = "{\"d\"=\"A\";}";
            break;
          default:
            value = "()";
            rendered = "()";
            break;
        }
        text += key + " = " + value + ";\n";
        auto at = std::find_if(model.begin(), model.end(), [&](const auto& pair) { return pair.first == key; });
        if (at == model.end()) {
          model.push_back({key, rendered});
        } else {
          at->second = rendered;
        }
      }
      if (!stringsFile) text += "}";
      std::string expected = "{";
      for (const auto& [key, rendered] : model) expected += "\"" + key + "\"=" + rendered + ";";
      EXPECT_EQ(rendered(latin1(text), stringsFile), expected + "}") << size << (stringsFile ? " strings file" : "");
      EXPECT_FALSE(parse(latin1(text), stringsFile, false).objectForKey(u"key")) << size;
    }
  }
}

TEST(TPPropertyList, QuotedStringEscapes) {
  const Parsed cases[] = {
      {R"("\a\b\f\n\r\t\v\"\\")", "\"\\u{7}\\u{8}\\u{c}\\u{a}\\u{d}\\u{9}\\u{b}\\u{22}\\u{5c}\""},
      {R"("\351t\351 \101\0\12x")", "\"\\u{e9}t\\u{e9} A\\u{0}\\u{a}x\""},
      {R"("\377")", "\"\\u{ff}\""},
      {R"("\1234")", "\"S4\""},  // three digits at most
      {R"("\U00e9\U03B1\Ud834\Udd1e")", "\"\\u{e9}\\u{3b1}\\u{d834}\\u{dd1e}\""},
      {R"("\U0041BC")", "\"ABC\""},
      {R"("\x\q\u00e9\'")", "\"xqu00e9'\""},  // unlisted escapes stand for themselves
      {"\"line\none\"", "\"line\\u{a}one\""},
      {"\"\\\n\"", "\"\\u{a}\""},
  };
  for (const Parsed& c : cases) {
    std::string text;
    ASSERT_NO_THROW(text = rendered(latin1(c.text))) << c.text;
    EXPECT_EQ(text, c.rendered) << c.text;
  }
  // Characters beyond ISO-8859-1 pass through quoted strings unchanged.
  EXPECT_EQ(TPPropertyListFromString(TPString(u"\"\u03B1\U0001D11E\"")).stringValue().units(), u"\u03B1\U0001D11E");
}

// Quoted strings are searched for their end several characters at a time:
// a quote or a backslash is found wherever it falls, and no other byte
// (0xA2 and 0xDC, one bit away from them, included) is taken for one.
TEST(TPPropertyList, QuotedStringsEndWhereverTheirQuoteFalls) {
  for (std::size_t length = 0; length < 20; ++length) {
    std::string plain;
    for (std::size_t i = 0; i < length; ++i) plain += i % 3 == 0 ? '\xA2' : i % 3 == 1 ? '\xDC' : 'x';
    std::string expected;
    for (char c : plain) {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, c == 'x' ? "%c" : "\\u{%x}", static_cast<unsigned char>(c));
      expected += buffer;
    }
    for (const std::string& prefix : {std::string(), std::string(5, ' ')}) {
      EXPECT_EQ(rendered(latin1(prefix + "(\"" + plain + "\", \"" + plain + "\\n" + plain + "\")")),
                "(\"" + expected + "\",\"" + expected + "\\u{a}" + expected + "\")")
          << length;
    }
  }
}

TEST(TPPropertyList, MalformedTextRaisesWithTheLine) {
  struct Bad {
    const char* text;
    const char* reason;
  };
  const Bad cases[] = {
      {"", "line 1: unexpected end of text"},
      {"   // only a comment\n", "line 2: unexpected end of text"},
      {"{\n a = b;\n c = \"d;\n}", "line 3: unterminated string"},
      {"{ a = b; /* open\n", "line 1: unterminated comment"},
      {"{ a = b; /* * / *", "line 1: unterminated comment"},
      {"{ a = b;\n", "line 1: unterminated dictionary"},
      {"(\n a,\n b", "line 1: unterminated array"},
      {"<0fb>", "line 1: odd number of hexadecimal digits in data"},
      {"<0fbd", "line 1: unterminated data"},
      {"\n<0fxd>", "line 2: unexpected character 'x'"},
      {"{ a = b c = d; }", "line 1: expected ';' after the value"},
      {"{ a b; }", "line 1: expected '=' after the key"},
      {"{ a; }", "line 1: expected '=' after the key"},
      {"{ a = ; }", "line 1: unexpected character ';'"},
      {"{ = b; }", "line 1: unexpected character '='"},
      {"{ (a) = b; }", "line 1: a dictionary key must be a string"},
      {"{ {} = b; }", "line 1: a dictionary key must be a string"},
      {"( a b )", "line 1: expected ',' or ')' after the array element"},
      {"( , )", "line 1: unexpected character ','"},
      {"( a,, )", "line 1: unexpected character ','"},
      {"a b", "line 1: unexpected text after the property list"},
      {"{} }", "line 1: unexpected text after the property list"},
      {"\"a\" \"b\"", "line 1: unexpected text after the property list"},
      {"\r\n\r\n#", "line 3: unexpected character '#'"},
      {"\r\r\n\n}", "line 4: unexpected character '}'"},
      {R"("\400")", "line 1: octal escape above \\377"},
      {R"("\U12")", "line 1: \\U needs four hexadecimal digits"},
      {R"("\U12x4")", "line 1: \\U needs four hexadecimal digits"},
      {"\"abc\\", "line 1: unterminated string"},
      {"caf\xE9", "line 1: unexpected text after the property list"},
      {"\xE9", "line 1: unexpected character U+00E9"},
      {"{ a = b; };", "line 1: unexpected text after the property list"},
  };
  for (const Bad& c : cases) EXPECT_EQ(parseError(latin1(c.text)), c.reason) << c.text;
}

TEST(TPPropertyList, NestingStopsAt256Levels) {
  auto nested = [](int levels, const std::string& inner) {
    return std::string(levels, '(') + inner + std::string(levels, ')');
  };
  EXPECT_EQ(parseError(latin1(nested(256, ""))), "");
  EXPECT_EQ(parseError(latin1(nested(257, ""))), "line 1: nesting deeper than 256 levels");
  // The top-level value is level 1, so a string inside 255 arrays is at level 256.
  EXPECT_EQ(parseError(latin1(nested(255, "x"))), "");
  EXPECT_EQ(parseError(latin1(nested(256, "x"))), "line 1: nesting deeper than 256 levels");
  std::string dictionaries;
  for (int i = 0; i < 255; ++i) dictionaries += "{k=";
  dictionaries += "v";
  for (int i = 0; i < 255; ++i) dictionaries += ";}";
  EXPECT_EQ(parseError(latin1(dictionaries)), "");
  EXPECT_EQ(parseError(latin1("{k=" + dictionaries + ";}")), "line 1: nesting deeper than 256 levels");
  // Far deeper input fails the same way instead of exhausting the stack.
  EXPECT_EQ(parseError(latin1(std::string(100000, '('))), "line 1: nesting deeper than 256 levels");
}

TEST(TPStringsFile, ParsesPairsAndLoneKeys) {
  const Parsed cases[] = {
      {"/* Services menu */\n\"Open in Edit\" = \"Ouvrir dans Edit\";\n\"Mail\";\n",
       "{\"Open in Edit\"=\"Ouvrir dans Edit\";\"Mail\"=\"Mail\";}"},
      {"\"a\" = \"b\"", "{\"a\"=\"b\";}"},  // the last ";" left out
      {"\"a\" = \"b\"; \"c\" = \"d\"", "{\"a\"=\"b\";\"c\"=\"d\";}"},
      {"key = value; list = (1, 2); nested = { x = y; }; bytes = <00ff>;",
       "{\"key\"=\"value\";\"list\"=(\"1\",\"2\");\"nested\"={\"x\"=\"y\";};\"bytes\"=<00ff>;}"},
      {"", "{}"},
      {"  // nothing here\n/* or here */  ", "{}"},
      {"\"k\" = \"first\"; \"j\" = \"x\"; \"k\" = \"last\";", "{\"k\"=\"last\";\"j\"=\"x\";}"},
  };
  for (const Parsed& c : cases) {
    std::string text;
    ASSERT_NO_THROW(text = rendered(latin1(c.text), true)) << c.text;
    EXPECT_EQ(text, c.rendered) << c.text;
  }
}

TEST(TPStringsFile, MalformedTextRaisesWithTheLine) {
  struct Bad {
    const char* text;
    const char* reason;
  };
  const Bad cases[] = {
      {"\"a\" = \"b\";\n\"c\"", "line 2: expected '=' or ';' after the key"},
      {"\"a\" \"b\";", "line 1: expected '=' or ';' after the key"},
      {"\"a\" = \"b\" \"c\" = \"d\";", "line 1: expected ';' after the value"},
      {"{ \"a\" = \"b\"; }", "line 1: a dictionary key must be a string"},
      {"\"a\" = \"b\"; }", "line 1: unexpected character '}'"},
      {"\"a\" = ;", "line 1: unexpected character ';'"},
      {"\"a\" =", "line 1: unexpected end of text"},
      {";", "line 1: unexpected character ';'"},
      {"\"a\" = \"b\";;", "line 1: unexpected character ';'"},
      {"\n\n\"a\" = \"b", "line 3: unterminated string"},
  };
  for (const Bad& c : cases) EXPECT_EQ(parseError(latin1(c.text), true), c.reason) << c.text;
}

// Every prefix of a valid text either parses or raises a parse error; none
// crashes or reads past its end (the sanitizer build checks the latter).
TEST(TPPropertyList, EveryPrefixParsesOrRaisesCleanly) {
  const std::u16string plist =
      u"// c\n{ TPServices = ( { TPMessage = \"open\\U00e9\\351\\n\"; /* x */ TPData = <0fbd 77>;"
      u" TPKeys = { default = \"\u03B1\"; }; }, ); path = /usr/bin; }";
  const std::u16string strings = u"/* m */ \"Open\" = \"Ouvrir\\t\"; \"Mail\";\n k = (a, <00>, {b=c});";
  for (std::size_t n = 0; n <= plist.size(); ++n) {
    std::string reason = parseError(TPString(plist.substr(0, n)));
    if (!reason.empty()) {
      EXPECT_EQ(reason.rfind("line ", 0), 0u) << reason;
    }
  }
  for (std::size_t n = 0; n <= strings.size(); ++n) {
    std::string reason = parseError(TPString(strings.substr(0, n)), true);
    if (!reason.empty()) {
      EXPECT_EQ(reason.rfind("line ", 0), 0u) << reason;
    }
  }
  EXPECT_EQ(parseError(TPString(plist)), "");
  EXPECT_EQ(parseError(TPString(strings), true), "");
}

}  // namespace
