/*
 * Checks polling for a key and reading numbers through a modal dialog, using a scripted dialog in
 * place of the real one. InputNumber takes a value from the rest of an earlier line or from a new
 * showing, and stores what follows the comma in Machine().InputRemainder for the next call.
 * Prompts, speech and showings go into one log, so their order can be compared. The remainder
 * outlives a call, which is why the table test sets it for each row and lets the calls within a
 * row share it.
 */
#include "runtime/input.h"

#include <deque>

#include "resources/language_texts.h"
#include "runtime_fixture.h"

namespace {

using runtime::InputNumber;
using runtime::Machine;
using runtime::PollKey;
using Texts = std::vector<std::string>;

// How the user leaves one showing of the dialog.
struct Answer {
  bool ok;  // OK button or Enter; false: closed through the window frame
  std::string text;
};

// The input dialog as a script: each showing takes the next answer. It writes "dialog" into the
// engine log, so prompts, speech and showings can be checked in one order.
class ScriptedDialog final : public runtime::InputDialogSeam {
 public:
  explicit ScriptedDialog(fakes::CallLog& log) : m_log(log) {}
  void clearAndFocusEdit() override {
    m_text.clear();
    // Noted here and withdrawn at each showing, so the edit box has to be emptied again before a
    // retype as well.
    m_cleared = true;
  }
  bool showModal() override {
    // The longer text also starts with "dialog", so events() keeps it and the comparison with a
    // plain "dialog" fails.
    m_log.push_back(m_cleared ? "dialog" : "dialog shown without emptying the edit box");
    m_cleared = false;
    if (answers.empty()) {
      ADD_FAILURE() << "the dialog was shown more often than the script expects";
      // Reporting a closed dialog lets the reading end; a bad answer here could make it ask again
      // without end.
      return false;
    }
    const Answer answer = answers.front();
    answers.pop_front();
    // The text is stored even when the dialog is closed without OK, so a caller that ignored the
    // result would read it: the row with "7" expects the variable to stay 99.
    m_text = answer.text;
    return answer.ok;
  }
  std::string text() const override { return m_text; }

  std::deque<Answer> answers;

 private:
  fakes::CallLog& m_log;
  // Starts out filled, so text that was never cleared or answered would be noticed.
  std::string m_text = "left from before";
  bool m_cleared = false;
};

class Input : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    resources::LanguageBase = resources::kEnglish;
    runtime::InstallInputDialog(&dialog);
  }
  void TearDown() override {
    // The runtime holds a pointer to a member of this fixture, so it is taken back before the
    // member is destroyed.
    runtime::InstallInputDialog(nullptr);
    resources::ResetLanguageState();
    RuntimeTest::TearDown();
  }
  // What was spoken and when the dialog showed, in order.
  Texts events() const {
    Texts out;
    for (const std::string& call : log) {
      if (call.rfind("TextData(", 0) == 0) {
        out.push_back(call.substr(9, call.size() - 10));
      } else if (call.rfind("dialog", 0) == 0) {
        out.push_back(call);
      }
    }
    return out;
  }

  ScriptedDialog dialog{log};
};

// The key arrives during the pass of events, so the poll has to let events run before it reads the
// buffer. Reading empties it, and the second poll returns an empty text.
TEST_F(Input, PollKeyLetsPendingKeysInFirstAndEmptiesTheBuffer) {
  pump.then([] { Machine().KeyBuffer = "a"; });
  EXPECT_EQ(PollKey(), "a");
  EXPECT_EQ(PollKey(), "") << "no key typed since the last poll";

  pump.then([] {
    Machine().KeyBuffer = "j";
    Machine().KeyBuffer = "k";
  });
  EXPECT_EQ(PollKey(), "k") << "the buffer holds one key: the later one";
  EXPECT_EQ(Machine().KeyBuffer, "");
  EXPECT_EQ(pump.passes(), 3) << "one pass of events per poll";
}

// Modes 0 and 2 drop any leftover and show the dialog, mode 2 after a prompt; mode 1 uses the
// leftover first and asks if there is none. A bad value from a new line leads to a retype, but a
// bad leftover gives 0. For ",,8" mode 1 drops the first comma, reads the empty value as 0 and
// keeps "8" for the next call.
TEST_F(Input, NumbersLinesAndPrompts) {
  struct Call {
    std::uint8_t mode;
    double value;  // the variable starts at 99 for every call
  };
  struct Row {
    const char* name;
    std::string remainder_before;
    std::vector<Answer> answers;
    std::vector<Call> calls;
    Texts events;
    std::string remainder_after;
    char separator = '.';
  } rows[] = {
      {"mode 0: one number, no prompt", "", {{true, "15"}}, {{0, 15}}, {"dialog"}, ""},
      {"mode 2: the prompt first", "", {{true, "-2.5"}}, {{2, -2.5}}, {"Enter data", "dialog"}, ""},
      {"mode 1 with nothing left: prompt and dialog", "", {{true, "1E3"}}, {{1, 1000}}, {"Enter data", "dialog"}, ""},
      {"a line answers two calls; the second shows nothing",
       "", {{true, "3, 4"}}, {{0, 3}, {1, 4}}, {"dialog"}, ""},
      {"the rest of a line waits for the next call", "", {{true, "12, 7"}}, {{0, 12}}, {"dialog"}, "7"},
      {"blanks around values are dropped",
       "", {{true, "  12 ,  7  "}}, {{0, 12}, {1, 7}}, {"dialog"}, ""},
      {"a leading comma gives 0 and keeps the rest", "", {{true, ",5"}}, {{0, 0}}, {"dialog"}, "5"},
      {"a leading comma, then the rest in mode 1", "", {{true, ",5"}}, {{0, 0}, {1, 5}}, {"dialog"}, ""},
      {"letters: retype, then the dialog again",
       "", {{true, "abc"}, {true, "10"}}, {{0, 10}}, {"dialog", "Please retype", "dialog"}, ""},
      {"letters in mode 2: the prompt again before the second dialog",
       "", {{true, "abc"}, {true, "10"}}, {{2, 10}},
       {"Enter data", "dialog", "Please retype", "Enter data", "dialog"}, ""},
      {"a bad first value throws the whole line away",
       "", {{true, "x, 5"}, {true, "6"}}, {{0, 6}}, {"dialog", "Please retype", "dialog"}, ""},
      {"a bad second value gives 0 in the second call without asking",
       "", {{true, "5, x"}}, {{0, 5}, {1, 0}}, {"dialog"}, ""},
      {"an empty field gives 0", "", {{true, ""}}, {{0, 0}}, {"dialog"}, ""},
      {"blanks only leave the variable as it was", "", {{true, "   "}}, {{0, 99}}, {"dialog"}, ""},
      {"mode 1: letters left over give 0 without asking", "x", {}, {{1, 0}}, {}, ""},
      {"mode 1: a bad leftover before a comma gives 0 and keeps the rest",
       "x, 5", {}, {{1, 0}, {1, 5}}, {}, ""},
      {"mode 1: a leftover's leading comma is dropped", ", 8", {}, {{1, 8}}, {}, ""},
      {"mode 1: an empty value between commas gives 0", ",,8", {}, {{1, 0}, {1, 8}}, {}, ""},
      {"mode 0 discards the leftover", "7", {{true, "8"}}, {{0, 8}}, {"dialog"}, ""},
      {"mode 2 discards the leftover", "7", {{true, "8"}}, {{2, 8}}, {"Enter data", "dialog"}, ""},
      {"closed without OK: the variable is unchanged",
       "", {{false, "7"}}, {{2, 99}}, {"Enter data", "dialog"}, ""},
      {"closed without OK at the retype", "", {{true, "abc"}, {false, ""}}, {{0, 99}},
       {"dialog", "Please retype", "dialog"}, ""},
      {"the comma separates values whatever the decimal separator",
       "", {{true, "12,5"}}, {{0, 12}, {1, 5}}, {"dialog"}, "", ','},
      {"with a decimal comma a point is no separator", "", {{true, "1.5"}, {true, "2"}}, {{0, 2}},
       {"dialog", "Please retype", "dialog"}, "", ','},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    log.clear();
    Machine().DecimalSeparator = row.separator;
    Machine().InputRemainder = row.remainder_before;
    dialog.answers.assign(row.answers.begin(), row.answers.end());
    for (const Call& call : row.calls) {
      // Starting at 99 tells a variable left alone, as after a line of blanks, from one set to 0,
      // as after an empty line.
      double variable = 99;
      InputNumber(variable, call.mode);
      // The mode is widened to int because an 8-bit integer would be printed as a character.
      EXPECT_EQ(variable, call.value) << "mode " << int{call.mode};
    }
    EXPECT_EQ(events(), row.events);
    EXPECT_EQ(Machine().InputRemainder, row.remainder_after);
    // Catches an answer left over, which the comparison of events alone would not explain.
    EXPECT_TRUE(dialog.answers.empty()) << "the dialog was shown fewer times than scripted";
  }
}

TEST_F(Input, TheRetypeMessageIsPrintedOnTheScreenInTheUsersLanguage) {
  resources::LanguageBase = resources::kCzech;
  dialog.answers = {{true, "abc"}, {true, "1"}};
  double variable = 0;
  InputNumber(variable, 2);
  // Looked up after the language is set, so the expected texts are the Czech ones and the test
  // need not spell them out.
  const std::string enter = resources::LocalString(resources::TextId::InputCaption);
  const std::string retype = resources::LocalString(resources::TextId::PleaseRetype);
  EXPECT_EQ(Line(0), Padded(enter));
  EXPECT_EQ(Line(1), Padded(retype));
  // Mode 2 prompts before each showing, so the bad "abc" puts three lines on the screen: prompt,
  // retype message, prompt.
  EXPECT_EQ(Line(2), Padded(enter));
  EXPECT_EQ(events(), (Texts{enter, "dialog", retype, enter, "dialog"}));
  EXPECT_EQ(variable, 1);
}

TEST_F(Input, WithoutADialogNothingIsReadAndTheVariableStays) {
  runtime::InstallInputDialog(nullptr);
  double variable = 4;
  InputNumber(variable, 2);
  EXPECT_EQ(variable, 4);
  // The prompt of mode 2 is still spoken, since it comes before the dialog is needed.
  EXPECT_EQ(events(), Texts{"Enter data"});
}

}  // namespace
