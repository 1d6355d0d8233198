// Masking URLs in whatever the plugin and its tools show of config.json: the token of a webhook,
// or what follows the host of any other URL, in every way a message may write a URL.
#include "base/url_mask.h"

#include <gtest/gtest.h>

namespace {

using quillmark::MaskUrlsIn;
using quillmark::MaskWebhook;

struct MaskCase {
  const char* text;
  const char* shown;
};

class MaskUrlsInTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskUrlsInTest, ShowsNoTokenAndLeavesTheRest) {
  EXPECT_EQ(MaskUrlsIn(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, MaskUrlsInTest,
    ::testing::Values(
        MaskCase{"last read: '\"https://discord.com/api/webhooks/123/s3cr3t<U+000A>'",
                 "last read: '\"https://discord.com/api/webhooks/123/****<U+000A>'"},
        MaskCase{"\"https://ptb.discord.com/api/v10/webhooks/123/s3cr3t?wait=true\\q\"",
                 "\"https://ptb.discord.com/api/v10/webhooks/123/****\""},
        // Inside a JSON text, everything after the id to the text's end, however it is written.
        MaskCase{"\"https://discord.com/api/webhooks/118/SECRET\\u0041MORE\" x",
                 "\"https://discord.com/api/webhooks/118/****\" x"},
        MaskCase{"\"https\\u003a//discord.com/api/\\u0077ebhooks/118/SECRETTOKEN\"",
                 "\"https\\u003a//discord.com/api/\\u0077ebhooks/118/****\""},
        MaskCase{"{\"a\": \"see https://discord.com/api/webhooks/1/tok en\\\" x\", \"b\": 1}",
                 "{\"a\": \"see https://discord.com/api/webhooks/1/****\", \"b\": 1}"},
        MaskCase{"'\"discord.com\\/api\\/\\u0057EBHOOKS\\/1\\/tok<U+0009>' at 1",
                 "'\"discord.com\\/api\\/\\u0057EBHOOKS\\/1\\/****<U+0009>' at 1"},
        // Outside one, to the first blank or quote it means.
        MaskCase{"HTTPS://DISCORD.COM/API/%77ebhooks/1/t%6Fk and more",
                 "HTTPS://DISCORD.COM/API/%77ebhooks/1/**** and more"},
        MaskCase{"/https\\u003A~1~1h~1Webhooks~11~1tok\\u0020x",
                 "/https\\u003A~1~1h~1Webhooks~11~1****\\u0020x"},
        // Slashes as JSON escapes them, and as a JSON Pointer writes them in a key.
        MaskCase{"https:\\/\\/discord.com\\/api\\/webhooks\\/1\\/s3cr3t\"",
                 "https:\\/\\/discord.com\\/api\\/webhooks\\/1\\/****\""},
        MaskCase{"https:\\u002F\\u002fdiscord.com\\u002Fapi\\u002Fwebhooks\\u002F1\\u002Fs3cr3t",
                 "https:\\u002F\\u002fdiscord.com\\u002Fapi\\u002Fwebhooks\\u002F1\\u002F****"},
        MaskCase{"/https:~1~1discord.com~1api~1webhooks~11~1s3cr3t is not a key",
                 "/https:~1~1discord.com~1api~1webhooks~11~1**** is not a key"},
        // A quote cut before the host, or without one; other URLs keep their host.
        MaskCase{"'discord.com/api/webhooks/1/s3cr3t'", "'discord.com/api/webhooks/1/****'"},
        MaskCase{"[\"http://127.0.0.1:8787/hook/s3cr3t\", \"http://x.org\"]",
                 "[\"http://127.0.0.1:8787/****\", \"http://x.org\"]"},
        MaskCase{"see https://user:s3cr3t@example.com/ and HTTPS://h/",
                 "see https://****@example.com/ and HTTPS://h/"},
        MaskCase{"https://discord.com/api/webhooks/1/", "https://discord.com/api/webhooks/1/"},
        MaskCase{"no url: a/b webhooks/1/2 :// x", "no url: a/b webhooks/1/2 :// x"},
        MaskCase{"", ""}),
    [](const auto& param_info) { return "case_" + std::to_string(param_info.index); });

TEST(MaskWebhookTest, KeepsTheWebhooksIdOrTheHostAndNothingElse) {
  EXPECT_EQ(MaskWebhook("https://discord.com/api/webhooks/123/tok"),
            "https://discord.com/api/webhooks/123/****");
  EXPECT_EQ(MaskWebhook("https://example.com/hook/s3cr3t"), "https://example.com/****");
  EXPECT_EQ(MaskWebhook("https://example.com"), "****");
  EXPECT_EQ(MaskWebhook("s3cr3t"), "****");
  EXPECT_EQ(MaskWebhook("https://discord.com/api/Webhooks/123/tok en"),
            "https://discord.com/api/Webhooks/123/****");
}

}  // namespace
