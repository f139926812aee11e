// The operator's read-me in the Windows zip speaks the window's words: every
// box of a run is quoted as the box says it, and the controls by their
// captions, so an operator finds in it what the screen shows.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/convert_layout.h"
#include "app/run_messages.h"
#include "tests/support/file_contents.h"
#include "util/utf8.h"

namespace {

std::string ReadMe() { return jet::testing::ReadFileText(TAVI_OPERATOR_README); }

std::string FirstLine(std::u16string_view text) {
  const std::string utf8 = util::ToUtf8(text);
  return utf8.substr(0, utf8.find("\r\n"));
}

// Every message a run can end with, however many the table holds.
TEST(OperatorReadMeTest, QuotesEveryBoxOfARunAsItReads) {
  const std::string readme = ReadMe();
  ASSERT_FALSE(readme.empty());
  int messages = 0;
  for (int i = 0;; ++i) {
    const auto message = static_cast<app::RunMessage>(i);
    if (app::SpecOf(message).message != message) break;
    ++messages;
    const std::string line = FirstLine(app::MessageText(message));
    EXPECT_NE(readme.find(line), std::string::npos) << "not in the read-me: " << line;
  }
  EXPECT_GT(messages, 2);
}

TEST(OperatorReadMeTest, NamesTheControlsByTheirCaptionsAndSaysFieldsAsTheWindowDoes) {
  const std::string readme = ReadMe();
  for (const app::ControlRole role : {app::ControlRole::kCancelButton, app::ControlRole::kRunButton,
                                      app::ControlRole::kPasswordLabel}) {
    const app::ControlSpec& control = app::kControls[app::ControlIndex(role)];
    const std::string quoted = "「" + util::ToUtf8(control.text) + "」";
    EXPECT_NE(readme.find(quoted), std::string::npos) << quoted;
  }
  // The window's Label2 calls what a run adds フィールド; 列 would be a
  // second word for it.
  EXPECT_NE(readme.find("フィールド"), std::string::npos);
  EXPECT_EQ(readme.find("列"), std::string::npos);
}

}  // namespace
