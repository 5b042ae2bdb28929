// Reading a script: every bad line is one ScriptError naming the line and what is wrong with it,
// before anything runs.
#include <gtest/gtest.h>

#include <string>

#include "platform/app/automation.h"

namespace bs {
namespace {

// One line the reader must refuse. The label becomes part of the test's name, where GoogleTest
// takes only letters, digits and underscores.
struct BadLineCase {
  const char* label;
  std::string line;
  const char* message;  // follows "script test line 2: "
};

class BadLine : public ::testing::TestWithParam<BadLineCase> {};

TEST_P(BadLine, IsOneErrorNamingTheLineAndWhy) {
  try {
    Automation::fromLines({R"({"frames": 1})", GetParam().line}, "test");
    // FAIL records the failure and returns without throwing, so the catch below cannot swallow it.
    FAIL() << "the script was taken";
  } catch (const ScriptError& e) {
    // Finding the text at position 0 makes it a prefix check. The message may go on after the
    // expected part, which is why some cases give only its beginning.
    EXPECT_EQ(std::string(e.what()).find(std::string("script test line 2: ") + GetParam().message), 0u) << e.what();
  }
}

// The big numbers are those that would turn into acceptable ones if they were cut to size.
// 4294967296 is 2^32 and leaves 0 in 32 bits, a valid index; 18446744073709551615 is 2^64 - 1 and
// would read as -1 in a signed 64-bit integer. An exit status of 256 would reach the shell as 0, a
// success. 1e400 is beyond the largest double, about 1.8e308, and the byte ff occurs in no UTF-8
// text.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadLine,
    ::testing::Values(
        BadLineCase{"until_without_match", R"({"until": "log", "timeout": 1})", "missing \"match\""},
        BadLineCase{"until_without_timeout", R"({"until": "log", "match": "won"})", "missing \"timeout\""},
        BadLineCase{"drag_without_points", R"({"touch": "drag"})", "missing \"from\""},
        BadLineCase{"drag_without_end", R"({"touch": "drag", "from": [0, 0]})", "missing \"to\""},
        BadLineCase{"pinch_without_centre", R"({"touch": "pinch"})", "missing \"center\""},
        BadLineCase{"pinch_without_distances", R"({"touch": "pinch", "center": [5, 5]})", "missing \"from\""},
        BadLineCase{"tap_without_point", R"({"touch": "tap"})", "missing \"at\""},
        BadLineCase{"call_without_operation", R"({"call": 5})", "\"call\" takes \"Type.operation\""},
        BadLineCase{"frames_beyond_int64", R"({"frames": 18446744073709551615})", "\"frames\" takes a whole number from 0 to 9223372036854775807"},
        BadLineCase{"frames_negative", R"({"frames": -1})", "\"frames\" takes a whole number from 0 to"},
        BadLineCase{"load_index_that_wraps", R"({"load": 4294967296})", "\"load\" takes a whole number from 0 to 2147483647"},
        BadLineCase{"finger_that_wraps", R"({"touch": "tap", "at": [1, 1], "finger": 4294967296})", "\"finger\" takes a whole number from 0 to 2147483647"},
        BadLineCase{"option_that_wraps", R"({"click": "Canvas/List", "option": 4294967296})", "\"option\" takes a whole number from 0 to 2147483647"},
        BadLineCase{"argument_that_wraps", R"({"call": "Diagnostics.logRandom", "args": [4294967296]})", "Diagnostics.logRandom takes 1 argument(s)"},
        BadLineCase{"exit_status_above_a_byte", R"({"quit": 256})", "\"quit\" takes a whole number from 0 to 255"},
        BadLineCase{"exit_status_negative", R"({"quit": -1})", "\"quit\" takes a whole number from 0 to 255"},
        BadLineCase{"negative_seconds", R"({"key": "w", "seconds": -1})", "\"seconds\" takes a number of 0 or more"},
        BadLineCase{"malformed_json", R"({wait)", "not a JSON object: malformed JSON at byte 2"},
        BadLineCase{"invalid_utf8", "{\"wait\": \"\xff\"}", "not a JSON object: invalid UTF-8 at byte"},
        BadLineCase{"number_beyond_double", R"({"wait": 1e400})", "not a JSON object: a number in it is out of range"},
        BadLineCase{"an_array", R"([{"wait": 1}])", "not a JSON object (it is an array)"},
        BadLineCase{"two_actions", R"({"wait": 1, "frames": 2})", "more than one action"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ScriptLines, AnUnknownLineIsQuotedOnlyInPart) {
  // 1 << 20 is 1048576 letters; with the 10 characters before them and the 2 after them the line
  // has the 1048588 bytes that the message must state.
  const std::string huge = R"({"jump": ")" + std::string(1 << 20, 'x') + R"("})";
  try {
    Automation::fromLines({huge}, "test");
    FAIL() << "the script was taken";
  } catch (const ScriptError& e) {
    const std::string message = e.what();
    EXPECT_EQ(message.find("script test line 1: no known action in {\"jump\": \"xxx"), 0u) << message.substr(0, 200);
    // A bound on the whole message shows that the megabyte line was cut, not just that its start
    // was quoted.
    EXPECT_LT(message.size(), 200u);
    EXPECT_NE(message.find("(1048588 bytes)"), std::string::npos) << message.substr(0, 200);
  }
}

}  // namespace
}  // namespace bs
