// The input dialog as a user meets it: real widgets on the offscreen platform, keys sent to the dialog's
// window (so the held-key table sees them, as it sees real keys), recording speech engine and sound.
#include "keyboard/input_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

#include "keyboard/key_actions.h"
#include "keyboard/keyboard_state.h"
#include "keyboard/main_keys.h"
#include "keyboard/tables.h"
#include "platform/qt/qt_keys.h"
#include "platform/qt/qt_services.h"
#include "platform/qt/qt_ui_timer.h"
#include "platform/services.h"
#include "resources/language_texts.h"
#include "runtime/input.h"
#include "runtime/machine.h"
#include "runtime/tones.h"
#include "speech/speech_layer.h"
#include "tests/fakes/fake_engines.h"
#include "tests/fakes/fake_sound.h"
#include "tests/fakes/small_keyboard_tables.h"
#include "tests/fakes/manual_clock.h"

namespace {

using Texts = std::vector<std::string>;
namespace vk = platform::vk;

platform::WaveItem Item(const std::string& name, bool looped, std::size_t samples) {
  platform::WaveItem item;
  item.name = name;
  item.looped = looped;
  item.sampleRate = 44100;
  item.samples.assign(samples, 0.1f);
  return item;
}

class InputDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime::ResetMachineState();
    keyboard::ResetKeyboardState();
    keyboard::ResetKeyboardTables();
    resources::LanguageBase = resources::kEnglish;
    platform::InstallServices({&pump, &clock, nullptr, nullptr});

    fakes::OpenRecordingVoice(log);

    // The capital signal's tone is timed by a real Qt timer, so its wait ends inside the dialog's loop.
    bank = platform::WaveBank::Parse(
        platform::WaveBank::Serialize({Item("click2", false, 441), Item("beep", false, 441), Item("snd11", true, 64)}),
        "sounds.dat");
    runtime::InstallSound({&bank, &sound, &toneTimer});

    fakes::FillSmallKeyboardTables();
    keyboard::Actions().showScreenReview = [this] { log.push_back("screen review"); };
    keyboard::Actions().endProgram = [this] { log.push_back("end program"); };
    qApp->installEventFilter(&held);
    makeDialog();
  }

  void TearDown() override {
    form.reset();
    qApp->removeEventFilter(&held);
    held.clear();
    keyboard::ResetKeyboardState();
    keyboard::ResetKeyboardTables();
    runtime::ResetSound();
    speech::ResetSpeechState();
    runtime::ResetMachineState();
    resources::ResetLanguageState();
    platform::InstallServices({});
  }

  // A fresh dialog, as created at start-up.
  void makeDialog() {
    form.reset();
    form = std::make_unique<keyboard::TForm2>(held);
  }

  // Shows the dialog as the numeric input does and plays `user` inside its modal loop. A dialog the user
  // leaves open is then closed through its frame. True when it closed with OK.
  bool show(const std::function<void()>& user) {
    playInModalLoop(user, QThread::currentThread()->loopLevel());
    form->clearAndFocusEdit();
    log.clear();
    return form->showModal();
  }
  // Events can run while the dialog is still being shown (speech waits run them); the user starts only
  // in the dialog's own loop, or a close would come before the loop and leave it running for ever.
  void playInModalLoop(const std::function<void()>& user, int outer_level) {
    QTimer::singleShot(0, form.get(), [this, user, outer_level] {
      if (QThread::currentThread()->loopLevel() <= outer_level) return playInModalLoop(user, outer_level);
      // The offscreen platform activates a shown window through a queued event.
      form->activateWindow();
      QApplication::processEvents();
      EXPECT_TRUE(form->isActiveWindow());
      EXPECT_TRUE(edit()->hasFocus());
      user();
      if (form->isVisible()) form->close();
    });
  }

  QWindow* window() const { return form->windowHandle(); }
  QLineEdit* edit() const { return form->findChild<QLineEdit*>("inputedit"); }
  QPushButton* button(const char* name) const { return form->findChild<QPushButton*>(name); }
  QString focused() const { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : ""; }

  void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(window(), k, modifiers); }
  void type(const char* text) {
    for (const char* c = text; *c; ++c) QTest::keyClick(window(), *c);
  }
  // The keys pressed one after another, then released in the same order.
  void chord(const std::vector<Qt::Key>& keys) {
    for (Qt::Key k : keys) QTest::keyPress(window(), k);
    for (Qt::Key k : keys) QTest::keyRelease(window(), k);
  }
  void setLine(const char* text, int caret) {
    edit()->setText(text);
    edit()->setCursorPosition(caret);
    log.clear();
  }

  // What the user heard since the log was last cleared: spoken texts, "<sound>", and the actions.
  Texts heard() const {
    // A control says itself in the pass after it took the focus.
    QApplication::processEvents();
    Texts out;
    for (const std::string& call : log) {
      if (call.rfind("TextData(", 0) == 0) {
        out.push_back(call.substr(9, call.size() - 10));
      } else if (call.front() == '<' || call == "screen review" || call == "end program") {
        out.push_back(call);
      }
    }
    return out;
  }
  Texts takeHeard() {
    Texts out = heard();
    log.clear();
    return out;
  }

  platform::QtEventPump pump;
  fakes::ManualClock clock;
  fakes::CallLog log;
  platform::WaveBank bank;
  fakes::LoggingSound sound{log};
  platform::QtUiTimer toneTimer;
  platform::HeldKeys held;
  std::unique_ptr<keyboard::TForm2> form;
};

TEST_F(InputDialog, CaptionsAndAccessibleNamesComeFromTheLanguageTexts) {
  EXPECT_EQ(form->windowTitle(), "Enter data");
  EXPECT_EQ(button("Enterbitbtn")->text(), "&OK");
  EXPECT_EQ(button("exitprogrambtn")->text(), "E&xit program");
  EXPECT_EQ(edit()->accessibleName(), "Enter data");
  EXPECT_EQ(button("Enterbitbtn")->accessibleName(), "OK");
  EXPECT_EQ(button("exitprogrambtn")->accessibleName(), "Exit program");
  EXPECT_TRUE(button("Enterbitbtn")->isDefault());
}

TEST_F(InputDialog, TheFirstEntryIsSilentAndEveryLaterEntrySpeaksTheControl) {
  show([&] {
    EXPECT_EQ(takeHeard(), Texts{}) << "the caller's prompt must not be cut off";
    EXPECT_TRUE(form->state().AnnounceEntry);
    key(Qt::Key_Tab);
    EXPECT_EQ(focused(), "Enterbitbtn");
    EXPECT_EQ(takeHeard(), Texts{"OK"});
    key(Qt::Key_Tab);
    EXPECT_EQ(focused(), "exitprogrambtn");
    EXPECT_EQ(takeHeard(), Texts{"Exit program"});
    key(Qt::Key_Tab);
    EXPECT_EQ(focused(), "inputedit");
    EXPECT_EQ(takeHeard(), Texts{"empty line"});
    setLine("12, 34", 0);
    key(Qt::Key_Tab);
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(takeHeard(), (Texts{"OK", "12, 34"}));
  });
  EXPECT_FALSE(form->state().AnnounceEntry) << "closing clears it";

  show([&] { EXPECT_EQ(takeHeard(), Texts{}) << "the next showing starts silent again"; });
}

TEST_F(InputDialog, FocusComingBackWithTheWindowIsNoEntry) {
  keyboard::Actions().showScreenReview = [this] {
    log.push_back("screen review");
    // A modal window of its own takes the activation and gives it back.
    QDialog review(form.get());
    QTimer::singleShot(0, &review, [&review] {
      review.activateWindow();
      QApplication::processEvents();
      review.close();
    });
    review.exec();
    form->activateWindow();
    QApplication::processEvents();
  };
  show([&] {
    setLine("7", 1);
    key(Qt::Key_Down);
    EXPECT_EQ(focused(), "inputedit");
    EXPECT_EQ(takeHeard(), Texts{"screen review"});
  });
}

// The input line's key rules are tabled in full in the unit tier (input_keys_test.cpp); the rows here
// show that the real edit box and Qt's keys feed them: one row per behaviour.
TEST_F(InputDialog, BackspaceAndDeleteClickThenEchoTheCharacterOrBeep) {
  struct Row {
    const char* name;
    bool braille;
    const char* text;
    int caret;
    Qt::Key key;
    Texts heard;
    QString after;
  } rows[] = {
      {"Backspace inside echoes the character it deletes",
       false, "ab", 2, Qt::Key_Backspace, {"<click2>", "echo b"}, "a"},
      {"Delete inside echoes the character it deletes", false, "ab", 0, Qt::Key_Delete, {"<click2>", "echo a"}, "b"},
      {"Backspace deletes in Braille mode too", true, "ab", 1, Qt::Key_Backspace, {"<click2>", "echo a"}, "b"},
  };
  show([&] {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      keyboard::Keys().BrailleKeyboard = row.braille;
      setLine(row.text, row.caret);
      // With the texts these keys carry on X11.
      const QChar typed = row.key == Qt::Key_Delete ? QChar(0x7F) : QChar(0x08);
      QTest::sendKeyEvent(QTest::Click, window(), row.key, QString(typed), Qt::NoModifier);
      EXPECT_EQ(heard(), row.heard);
      EXPECT_EQ(edit()->text(), row.after);
    }
  });
}

// Keys at the ends of the text, each case on a fresh dialog (the edge flag starts clear).
struct CaretCase {
  const char* name;
  const char* what;
  const char* text;
  int caret;
  std::vector<Qt::Key> keys;
  Texts heard;
};
void PrintTo(const CaretCase& c, std::ostream* out) { *out << c.what; }

class CaretAtTheEnds : public InputDialog, public ::testing::WithParamInterface<CaretCase> {};

TEST_P(CaretAtTheEnds, OfTheText) {
  const CaretCase& c = GetParam();
  show([&] {
    setLine(c.text, c.caret);
    for (Qt::Key k : c.keys) key(k);
    EXPECT_EQ(heard(), c.heard);
  });
}

INSTANTIATE_TEST_SUITE_P(
    InputDialog, CaretAtTheEnds,
    ::testing::Values(CaretCase{"LeftTwiceFromTheSecond", "Left onto the start echoes; the next Left echoes and beeps",
                                "ab", 1, {Qt::Key_Left, Qt::Key_Left}, {"echo a", "echo a", "<beep>"}},
                      CaretCase{"RightTwiceFromTheFirst", "Right onto the end clicks; the next Right clicks and beeps",
                                "ab", 1, {Qt::Key_Right, Qt::Key_Right}, {"<click2>", "<click2>", "<beep>"}},
                      CaretCase{"EndTwice", "End always clicks and beeps", "ab", 0, {Qt::Key_End, Qt::Key_End},
                                {"<click2>", "<beep>", "<click2>", "<beep>"}},
                      CaretCase{"Home", "Home echoes the first character", "ab", 2, {Qt::Key_Home}, {"echo a"}}),
    [](const ::testing::TestParamInfo<CaretCase>& info) { return std::string(info.param.name); });

TEST_F(InputDialog, TheEdgeIsRememberedFromOneShowingToTheNext) {
  show([&] {
    setLine("ab", 1);
    key(Qt::Key_Right);
    EXPECT_EQ(takeHeard(), Texts{"<click2>"});
  });
  show([&] {
    key(Qt::Key_Right);
    EXPECT_EQ(takeHeard(), (Texts{"<click2>", "<beep>"}));
  });
}

// Ctrl with an arrow in "12, 34", each case on a fresh dialog.
struct WordMoveCase {
  const char* name;
  const char* what;
  int caret;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  int caret_after;
  Texts heard;
  QString selected;
};
void PrintTo(const WordMoveCase& c, std::ostream* out) { *out << c.what; }

class CtrlArrows : public InputDialog, public ::testing::WithParamInterface<WordMoveCase> {};

TEST_P(CtrlArrows, MoveByBlankSeparatedWordsAndSpeakTheWord) {
  const WordMoveCase& c = GetParam();
  show([&] {
    setLine("12, 34", c.caret);
    key(c.key, c.modifiers);
    EXPECT_EQ(edit()->cursorPosition(), c.caret_after);
    EXPECT_EQ(heard(), c.heard);
    EXPECT_EQ(edit()->selectedText(), c.selected);
  });
}

INSTANTIATE_TEST_SUITE_P(
    InputDialog, CtrlArrows,
    ::testing::Values(WordMoveCase{"CtrlRightFromTheStart", "Ctrl+Right from the start jumps over the comma", 0,
                                   Qt::Key_Right, Qt::ControlModifier, 4, {"34"}, ""},
                      WordMoveCase{"CtrlLeftFromTheEnd", "Ctrl+Left from the end", 6, Qt::Key_Left,
                                   Qt::ControlModifier, 4, {"34"}, ""},
                      WordMoveCase{"ShiftCtrlRightSelects", "Shift+Ctrl+Right selects the word", 0, Qt::Key_Right,
                                   Qt::ControlModifier | Qt::ShiftModifier, 4, {"34"}, "12, "}),
    [](const ::testing::TestParamInfo<WordMoveCase>& info) { return std::string(info.param.name); });

TEST_F(InputDialog, AltUpReadsTheLineAndUpOrDownAloneOpenTheScreenReview) {
  show([&] {
    setLine("12, 34", 2);
    key(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(takeHeard(), Texts{"12, 34"});
    setLine("", 0);
    key(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(takeHeard(), Texts{"empty line"});
    key(Qt::Key_Up);
    EXPECT_EQ(takeHeard(), Texts{"screen review"});
    key(Qt::Key_Down);
    EXPECT_EQ(takeHeard(), Texts{"screen review"});
    key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(takeHeard(), Texts{});
  });
}

TEST_F(InputDialog, AltF4AndTheExitButtonEndTheProgram) {
  show([&] {
    key(Qt::Key_F4);
    EXPECT_EQ(takeHeard(), Texts{}) << "F4 alone does nothing";
    key(Qt::Key_F4, Qt::AltModifier);
    EXPECT_EQ(takeHeard(), Texts{"end program"});
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    ASSERT_EQ(focused(), "exitprogrambtn");
    log.clear();
    key(Qt::Key_Space);
    EXPECT_EQ(takeHeard(), Texts{"end program"});
  });
}

TEST_F(InputDialog, EscDoesNotCloseEnterClosesWithOkAndTheFrameWithout) {
  const bool ok = show([&] {
    type("7");
    key(Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible());
    log.clear();
    key(Qt::Key_Return);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(takeHeard(), Texts{}) << "Enter belongs to the OK button, not to the edit box";
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(form->text(), "7");

  EXPECT_FALSE(show([&] { type("8"); }));
}

TEST_F(InputDialog, TheNumericInputReadsTheLineThroughTheDialog) {
  runtime::InstallInputDialog(form.get());
  QTimer::singleShot(0, form.get(), [&] {
    type("3, 4");
    key(Qt::Key_Return);
  });
  double first = 0;
  double second = 0;
  runtime::InputNumber(first, 0);
  runtime::InputNumber(second, 1);
  runtime::InstallInputDialog(nullptr);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(second, 4);
}

TEST_F(InputDialog, WithoutBrailleTypedKeysEchoAtKeyDownAndAreInserted) {
  show([&] {
    QTest::keyPress(window(), 'A', Qt::ShiftModifier);
    EXPECT_EQ(takeHeard(), (Texts{"<snd11>", "echo big a"})) << "a capital gets the signal first";
    QTest::keyRelease(window(), 'A', Qt::ShiftModifier);
    type("5,");
    EXPECT_EQ(takeHeard(), (Texts{"echo five", "echo comma"}));
    type("/");
    EXPECT_EQ(takeHeard(), Texts{}) << "the key of virtual-key code 191 has no echo";
    EXPECT_EQ(edit()->text(), "A5,/");
  });
}

// The keypad's keys are told apart from the keys that type the same character: the code comes from the
// key (Qt's keypad flag), the text is what it types.
TEST(QtKeyTranslation, KeypadKeysHaveCodesOfTheirOwnAndTypeTheirCharacter) {
  struct Row {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
    int virtual_key;
    std::string key_text;  // KeyToText, what the input line echoes
  } rows[] = {
      {"keypad 0", Qt::Key_0, Qt::KeypadModifier, "0", 96, "0"},
      {"keypad 7", Qt::Key_7, Qt::KeypadModifier, "7", 103, "7"},
      {"keypad 9", Qt::Key_9, Qt::KeypadModifier, "9", 105, "9"},
      {"keypad *", Qt::Key_Asterisk, Qt::KeypadModifier, "*", 106, "*"},
      {"keypad +", Qt::Key_Plus, Qt::KeypadModifier, "+", 107, "+"},
      {"keypad -", Qt::Key_Minus, Qt::KeypadModifier, "-", 109, "-"},
      {"keypad decimal point", Qt::Key_Period, Qt::KeypadModifier, ".", 110, "."},
      {"keypad decimal comma of a Czech keyboard", Qt::Key_Comma, Qt::KeypadModifier, ",", 110, ","},
      {"keypad /", Qt::Key_Slash, Qt::KeypadModifier, "/", 111, "/"},
      {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", vk::kReturn, "\r"},
      {"keypad 4 with Num Lock off", Qt::Key_Left, Qt::KeypadModifier, "", vk::kLeft, ""},
      {"keypad decimal key with Num Lock off", Qt::Key_Delete, Qt::KeypadModifier, "\x7F", vk::kDelete, "\x7F"},
      {"the / key", Qt::Key_Slash, Qt::NoModifier, "/", vk::kOemSlash, ""},
      {"the 7 key", Qt::Key_7, Qt::NoModifier, "7", '7', "7"},
      {"the - key", Qt::Key_Minus, Qt::NoModifier, "-", 189, "-"},
      {"Shift+8 types *", Qt::Key_Asterisk, Qt::ShiftModifier, "*", '8', "*"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QKeyEvent event(QEvent::KeyPress, row.key, row.modifiers, QString::fromLatin1(row.text));
    EXPECT_EQ(platform::VirtualKeyOf(event), row.virtual_key);
    EXPECT_EQ(platform::TextOf(event), row.text);
    EXPECT_EQ(keyboard::KeyToText(event), row.key_text);
  }
}

// The held-key table forgets every key and calls back when their releases may go to another
// application or be held back by a modal window; nothing else empties it.
TEST(HeldKeysTable, ForgetsTheKeysAndCallsBackWhenTheirReleasesMayBeLost) {
  QWidget window;
  QWidget child(&window);
  child.hide();
  window.show();
  platform::HeldKeys held;
  int calls = 0;
  held.setOnKeysLost([&calls] { ++calls; });
  qApp->installEventFilter(&held);
  const auto send_to_application = [](QEvent&& event) { QCoreApplication::sendEvent(qApp, &event); };
  QDialog modal(&window);
  modal.setModal(true);
  QDialog modeless(&window);
  struct Row {
    const char* name;
    std::function<void()> happen;
    bool lost;
  } rows[] = {
      {"the application becomes inactive",
       [&] { send_to_application(QApplicationStateChangeEvent(Qt::ApplicationInactive)); }, true},
      {"the application is deactivated", [&] { send_to_application(QEvent(QEvent::ApplicationDeactivate)); }, true},
      {"a modal dialog is shown", [&] { modal.show(); }, true},
      {"the application becomes active", [&] { send_to_application(QApplicationStateChangeEvent(Qt::ApplicationActive)); },
       false},
      {"a dialog that is not modal is shown", [&] { modeless.show(); }, false},
      {"a control inside the window is shown", [&] { child.show(); }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    modal.hide();
    modeless.hide();
    child.hide();
    calls = 0;
    QTest::keyPress(window.windowHandle(), Qt::Key_J);
    QTest::keyPress(window.windowHandle(), Qt::Key_Slash, Qt::KeypadModifier);
    ASSERT_TRUE(held.held('J'));
    ASSERT_TRUE(held.held(vk::kDivide));
    row.happen();
    EXPECT_EQ(calls, row.lost ? 1 : 0);
    EXPECT_EQ(held.held('J'), !row.lost);
    EXPECT_EQ(held.held(vk::kDivide), !row.lost);
    QTest::keyRelease(window.windowHandle(), Qt::Key_J);
    QTest::keyRelease(window.windowHandle(), Qt::Key_Slash, Qt::KeypadModifier);
    EXPECT_FALSE(held.held('J'));
    EXPECT_FALSE(held.held(vk::kDivide));
  }
  qApp->removeEventFilter(&held);
}

// The keypad's "/" has a code of its own, so it is echoed as the character it types, as the keypad's
// other keys are; the other "/" key (code 191) stays silent.
TEST_F(InputDialog, KeypadKeysEchoTheCharacterTheyType) {
  struct Row {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
    Texts heard;
  } rows[] = {
      {"keypad /", Qt::Key_Slash, Qt::KeypadModifier, "/", {"echo slash"}},
      {"keypad 7", Qt::Key_7, Qt::KeypadModifier, "7", {"echo seven"}},
      {"keypad decimal comma", Qt::Key_Comma, Qt::KeypadModifier, ",", {"echo comma"}},
      {"the / key", Qt::Key_Slash, Qt::NoModifier, "/", {}},
  };
  show([&] {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      setLine("", 0);
      QTest::keyClick(window(), row.key, row.modifiers);
      EXPECT_EQ(takeHeard(), row.heard);
      EXPECT_EQ(edit()->text(), row.text);
    }
  });
}

// The whole path as the composition root wires it: a chord held in the edit box whose keys are let go
// while another application has the keyboard is forgotten, and not typed at the next key release.
TEST_F(InputDialog, AChordLetGoInAnotherApplicationIsNotTyped) {
  keyboard::Keys().BrailleKeyboard = true;
  held.setOnKeysLost(keyboard::ForgetChordInProgress);
  show([&] {
    QTest::keyPress(window(), Qt::Key_F);
    QTest::keyPress(window(), Qt::Key_D);
    EXPECT_EQ(takeHeard(), (Texts{"echo a", "echo b"}));
    QApplicationStateChangeEvent away(Qt::ApplicationInactive);
    QCoreApplication::sendEvent(qApp, &away);
    EXPECT_FALSE(held.held('F'));
    key(Qt::Key_Shift);
    EXPECT_EQ(edit()->text(), "");
    chord({Qt::Key_F});
    EXPECT_EQ(edit()->text(), "a") << "the next chord is read whole";
  });
}

// The echo of a key waits for its speech with events running; keys typed quickly queue up behind it
// and must still go into the box in the order they were typed.
TEST_F(InputDialog, KeysTypedDuringAnEchoKeepTheirOrder) {
  show([&] {
    for (char c : std::string("1234")) {
      QCoreApplication::postEvent(window(), new QKeyEvent(QEvent::KeyPress, c, Qt::NoModifier, QString(QChar(c))));
      QCoreApplication::postEvent(window(), new QKeyEvent(QEvent::KeyRelease, c, Qt::NoModifier, QString(QChar(c))));
    }
    QApplication::processEvents();
    EXPECT_EQ(edit()->text(), "1234");
  });
}

TEST_F(InputDialog, BrailleKeysTypeOnlyThroughChords) {
  keyboard::Keys().BrailleKeyboard = true;
  show([&] {
    type("5");
    EXPECT_EQ(takeHeard(), Texts{}) << "the key 5 says nothing";
    EXPECT_EQ(edit()->text(), "") << "and types nothing";

    QTest::keyPress(window(), Qt::Key_F);
    EXPECT_EQ(takeHeard(), Texts{"echo a"}) << "F held: the entry for 1";
    QTest::keyPress(window(), Qt::Key_D);
    EXPECT_EQ(takeHeard(), Texts{"echo b"}) << "F and D held: the entry for 12";
    EXPECT_EQ(edit()->text(), "") << "nothing is inserted before a release";
    QTest::keyRelease(window(), Qt::Key_F);
    EXPECT_EQ(edit()->text(), "b");
    QTest::keyRelease(window(), Qt::Key_D);
    EXPECT_EQ(edit()->text(), "b") << "the second release inserts nothing";
    EXPECT_EQ(takeHeard(), Texts{});

    chord({Qt::Key_Space});
    EXPECT_EQ(edit()->text(), "b ");
    EXPECT_EQ(takeHeard(), Texts{"echo space"});
  });
}

TEST_F(InputDialog, AChordGoesInAtTheCaretAndTheCaretMovesOneToTheRight) {
  keyboard::Keys().BrailleKeyboard = true;
  struct Row {
    const char* name;
    int caret;
    std::vector<Qt::Key> keys;
    QString after;
    int caret_after;
    int selected = 0;  // characters selected left of the caret
  } rows[] = {
      {"inside", 1, {Qt::Key_F}, "xay", 2},
      {"at the end", 2, {Qt::Key_F}, "xya", 3},
      {"two characters inside: the caret still moves by one", 1, {Qt::Key_F, Qt::Key_J}, "xchy", 2},
      {"two characters at the end: the caret goes to the end", 2, {Qt::Key_F, Qt::Key_J}, "xych", 4},
      {"a selection is not replaced", 2, {Qt::Key_F}, "xya", 3, 1},
  };
  show([&] {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      setLine("xy", row.caret);
      if (row.selected > 0) edit()->setSelection(row.caret - row.selected, row.selected);
      chord(row.keys);
      EXPECT_EQ(edit()->text(), row.after);
      EXPECT_EQ(edit()->cursorPosition(), row.caret_after);
    }
  });
}

TEST_F(InputDialog, TheCapitalPrefixActsOnOneCharacter) {
  keyboard::Keys().BrailleKeyboard = true;
  show([&] {
    chord({Qt::Key_J, Qt::Key_L});
    EXPECT_EQ(edit()->text(), "") << "the prefix chord inserts nothing";
    EXPECT_EQ(takeHeard(), Texts{});
    chord({Qt::Key_F});
    EXPECT_EQ(edit()->text(), "A");
    EXPECT_EQ(takeHeard(), (Texts{"<snd11>", "echo big a"}));
    chord({Qt::Key_F});
    EXPECT_EQ(edit()->text(), "Aa");
    EXPECT_EQ(takeHeard(), Texts{"echo a"});
  });
}

TEST_F(InputDialog, AnotherPrefixStaysInForceIntoTheNextShowing) {
  keyboard::Keys().BrailleKeyboard = true;
  show([&] {
    chord({Qt::Key_S, Qt::Key_J, Qt::Key_K, Qt::Key_L});
    chord({Qt::Key_F});
    type("5");  // a key that is no chord leaves the prefix alone here
    chord({Qt::Key_F, Qt::Key_D});
    EXPECT_EQ(edit()->text(), "12");
    key(Qt::Key_Return);
  });
  EXPECT_EQ(keyboard::Keys().ActivePrefix, "") << "closing the dialog empties the prefix in force";
  EXPECT_EQ(form->state().SavedPrefix, "#num");

  show([&] {
    chord({Qt::Key_F});
    EXPECT_EQ(edit()->text(), "1") << "the prefix of the last input is in force again";
    chord({Qt::Key_Space});
    chord({Qt::Key_F});
    EXPECT_EQ(edit()->text(), "1 a") << "the space chord ends it";
  });
}

}  // namespace

namespace {

TEST(SpokenCaption, LosesTheAccessMarkAndKeepsADoubledOneAsOne) {
  struct Row {
    const char* caption;
    const char* spoken;  // Windows-1250
  } rows[] = {
      {"&OK", "OK"},
      {"E&xit program", "Exit program"},
      {"Ná&pověda", "N\xE1pov\xEC" "da"},
      {"Fish && Chips", "Fish & Chips"},
      {"A last &", "A last &"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.caption);
    EXPECT_EQ(platform::SpokenCaption(QString::fromUtf8(row.caption)), row.spoken);
  }
}

}  // namespace
