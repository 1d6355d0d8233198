// Reading config.json: where it is looked for, what is accepted, and the exact errors the
// plugin logs for a file it cannot use, hostile files included.
#include "base/config.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/server_folder.h"

namespace {

using nlohmann::json;
using quillmark::ConfigError;
using quillmark::ConfigPath;
using quillmark::ReadConfigFile;
using quillmark::testing::ServerFolder;

// `before`, `count` times `fill`, then `after`.
std::string Repeat(std::string_view before, std::size_t count, char fill,
                   std::string_view after = {}) {
  std::string text(before);
  text.append(count, fill).append(after);
  return text;
}

class ConfigTest : public ::testing::Test {
 protected:
  json Read(const std::string& bytes) {
    folder_.WriteConfig(bytes);
    return ReadConfigFile(ConfigPath());
  }
  // The error that reading `bytes` raises.
  ConfigError Refusal(const std::string& bytes) {
    try {
      (void)Read(bytes);
    } catch (const ConfigError& e) {
      return e;
    }
    ADD_FAILURE() << "no error";
    return ConfigError("");
  }
  ServerFolder folder_;
};

TEST_F(ConfigTest, PathIsTheServerFolderFollowedByThePluginFolder) {
  EXPECT_EQ(ConfigPath(),
            folder_.Root().generic_string() + "/ArkApi/Plugins/quillmark/config.json");
  EXPECT_EQ(Read(R"({"white-list": ["give"]})")["white-list"][0], "give");
}

TEST_F(ConfigTest, MissingFileRaisesCantOpen) {
  folder_.RemoveConfig();
  try {
    (void)ReadConfigFile(ConfigPath());
    FAIL() << "no error";
  } catch (const ConfigError& e) {
    EXPECT_STREQ(e.what(), "Can't open config.json");
  }
}

TEST_F(ConfigTest, ByteOrderMarkTrailingTextAndRepeatedKeys) {
  EXPECT_EQ(Read("\xEF\xBB\xBF{\"discordwh\": \"x\"}")["discordwh"], "x");
  EXPECT_EQ(Read("{\"a\": 1} this is not json { [[[["), json({{"a", 1}}));
  EXPECT_EQ(Read("7 [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["),
            json(7));
  EXPECT_EQ(Read(R"({"a": 1, "a": 2})")["a"], 2);
  // Brackets inside strings are text, not nesting.
  EXPECT_EQ(Read(Repeat("{\"a\": \"", 100, '[', "\\\"\"}"))["a"].get<std::string>().size(), 101u);
}

struct BadFile {
  const char* name;
  const char* bytes;
  std::size_t line;
  std::size_t column;
};

class UnusableConfigTest : public ConfigTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(UnusableConfigTest, RaisesTheLibrarysParseErrorWithWhereItIs) {
  const ConfigError error = Refusal(GetParam().bytes);
  EXPECT_EQ(std::string(error.what()).rfind("[json.exception.parse_error.", 0), 0u) << error.what();
  EXPECT_EQ(error.Line(), GetParam().line);
  EXPECT_EQ(error.Column(), GetParam().column);
  // The message names the same place, and no other.
  const std::string place = " at line " + std::to_string(GetParam().line) + ", column " +
                            std::to_string(GetParam().column) + ":";
  EXPECT_NE(std::string(error.what()).find(place), std::string::npos) << error.what();
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnusableConfigTest,
    ::testing::Values(BadFile{"empty", "", 1, 1}, BadFile{"line_comment", "// c\n{}", 1, 1},
                      BadFile{"block_comment", "{/* c */}", 1, 2},
                      BadFile{"incomplete_bom", "\xEF\xBB{}", 1, 3},
                      BadFile{"truncated", "{\"a\": [1,\n 2", 2, 3},
                      // the line break itself, not "column 0" of the next
                      BadFile{"line_break_in_text", "{\"a\":\n \"x\ny\"}", 2, 4},
                      BadFile{"line_break_in_list", "{\n \"white-list\": [\"be\nta\"]}", 2, 20}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Whatever the library's message quotes of the file, a webhook's token never shows, whichever
// key the URL sits under and whatever is wrong with its text.
TEST_F(ConfigTest, ParseErrorsNeverQuoteAWebhooksToken) {
  const char* const files[] = {
      "{\"discordwh\": \"https://discord.com/api/webhooks/1/s3cr3t\n\"}",
      "{\"discordwh\": \"https://discord.com/api/webhooks/1/s3cr3t\t\"}",
      "{\"old\": {\"hook\": \"https://discord.com/api/webhooks/1/s3cr3t\\q\"}}",
      "{\"note\": \"https:\\/\\/discord.com\\/api\\/webhooks\\/1\\/s3cr3t\\x\"}",
      "{\"white-list\": [\"https://user:s3cr3t@example.com/x\n\"]}",
      "{\"a\": \"https://discord.com/api/webhooks/1/s3cr3t\\u0041s3cr3t\n\"}",
      "{\"a\": \"https\\u003a//discord.com/api/\\u0077ebhooks/1/s3cr3t\\q\"}",
  };
  for (const char* file : files) {
    const ConfigError error = Refusal(file);
    EXPECT_EQ(std::string(error.what()).find("s3cr3t"), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("****"), std::string::npos) << error.what();
  }
}

// Files built to cost the reader time and memory are refused early, with one bounded line.
TEST_F(ConfigTest, HostileFilesAreRefusedWithOneShortSentence) {
  const ConfigError deep = Refusal(Repeat("{\"a\": ", 10000, '[', "1"));
  EXPECT_STREQ(deep.what(),
               "config.json nests deeper than 64 levels (at line 1, column 70); it "
               "is not read");
  EXPECT_EQ(deep.Line(), 1u);
  EXPECT_EQ(Read(std::string(64, '[') + std::string(64, ']')).size(), 1u);  // 64 levels is fine

  EXPECT_STREQ(Refusal(Repeat("{\"a\":\n \"", 1 << 20, 'x')).what(),
               "config.json has a text that is never closed (it opens at line 2, column 2); it "
               "is not read");
  // The library's own message quotes what it read last: cut.
  const ConfigError long_token = Refusal(Repeat("[", 1 << 20, '1', "x]"));
  EXPECT_LE(std::string(long_token.what()).size(), quillmark::kMaxQuotedMessage + 3);
  EXPECT_EQ(std::string(long_token.what())
                .rfind("[json.exception.out_of_range.406] number "
                       "overflow parsing '111",
                       0),
            0u);

  const std::string large = Repeat("{\"a\": \"", quillmark::kMaxConfigBytes, ' ', "\"}");
  EXPECT_STREQ(Refusal(large).what(), "config.json is larger than 16 MiB; it is not read");
}

}  // namespace
