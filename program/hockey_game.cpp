/*
 * Plays a hockey reaction game by sound: bursts of tones lead up to a shot from one of four
 * directions, and the player answers with a key. HockeyGame greets by the hour, then loops over
 * Block, which runs one labelled step and returns the label of the next, until 0 comes back. Steps
 * that need a subroutine go through Gosub, which passes the next label over the machine's return
 * stack. The steps share the fields of one Game object, so the record lasts over several rounds
 * but not past the call.
 */
#include "program/hockey_game.h"

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "platform/cp1250.h"
#include "platform/services.h"
#include "runtime/functions.h"
#include "runtime/input.h"
#include "runtime/machine.h"
#include "runtime/numbers.h"
#include "runtime/print.h"
#include "runtime/stack.h"
#include "runtime/tones.h"
#include "speech/speech_layer.h"

namespace program {
namespace {

using runtime::PlayClick;
using runtime::PlayTones;

// How long the waiting-for-a-key tick lasts when it cannot be heard.
constexpr std::chrono::milliseconds kSilentClick{130};

// Labels of the blocks. The numbered ones are the program's own line labels; the two questions the
// program jumps back to get labels of their own.
enum Label : int {
  kAskRules = 70,
  kAfterRulesQuestion = 80,
  kAskCodes = 90,
  kAfterCodesQuestion = 100,
  kNextShot = 160,
  kShotCheckAbove = 250,
  kCode1 = 490,
  kCode2 = 500,
  kCode3 = 510,
  kCode4 = 520,
  kCode5 = 530,
  kCodesAgain = 540,
  kRules1 = 560,
  kRules2 = 570,
  kRules3 = 600,
  kRules4 = 650,
  kRules5 = 660,
  kRules6 = 670,
  kRulesAgain = 680,
  kTitle = 100060,
  kBurst = 100170,
  kShot = 100200,
  kShotCheckLeft = 100210,
  kShotCheckFront = 100220,
  kShotCheckRight = 100230,
  kEndOfGame = 100360,
  kAskAgain = 100690,
  kAfterAgainQuestion = 100700,
  kEnd = 100710,
  kHowManyShots = 200700,
};

// The program's texts, written here in UTF-8 and handed on in Windows-1250.
void Print(const char* utf8, std::uint8_t mode = runtime::kPrintNewLine) { runtime::PrintText(platform::Utf8ToCp1250(utf8), mode); }
std::string Text(const char* utf8) { return platform::Utf8ToCp1250(utf8); }

struct Game {
  // Direction is 1 for left, 2 for front, 3 for right and 4 for above; the choice of sound, the
  // key test and the spoken direction all rely on that numbering. A Record of 0 stands for no
  // record yet.
  double Hour = 0, Shots = 0, ShotNo = 0, Burst = 0, Ticks = 0, Direction = 0, Saves = 0, Goals = 0, Percent = 0,
         Record = 0, Counter = 0, Counter2 = 0;
  std::string Key, TimeNow;

  // ---- sounds ----
  static void Tone(double frequency, double duration, double set) { PlayTones({frequency}, duration, set); }
  // The sign of step picks the end test, and the end value is played too when the steps land on
  // it: 300 to 400 by 10 gives 11 tones. The step must not be 0, or the frequency would never
  // move.
  static void Sweep(double from, double to, double step) {
    for (double f = from; step > 0 ? f <= to : f >= to; f += step) Tone(f, 50, 3);
  }
  static void Repeat(int times, double frequency, double duration, double set) {
    for (int i = 0; i < times; ++i) Tone(frequency, duration, set);
  }
  // The rise to 400 is the same eleven tones for left, front and right, so these three can be told
  // apart only by what follows. Here that is a click with the speech pitch at 45, against 96 for
  // the right.
  static void LeftShotSounds() {
    Sweep(300, 400, 10);
    speech::SetSpeechPitch(45);
    PlayClick(19);
    speech::SetSpeechPitch(56);
    Sweep(400, 350, -5);
    PlayClick(1);
  }
  static void FrontShotSounds() {
    Sweep(300, 400, 10);
    Repeat(11, 400, 50, 3);
    PlayClick(1);
  }
  static void RightShotSounds() {
    Sweep(300, 400, 10);
    speech::SetSpeechPitch(96);
    PlayClick(17);
    speech::SetSpeechPitch(56);
    Sweep(400, 350, -5);
    PlayClick(1);
  }
  // Differs from the second tone on: steps of 20 put 320 after 300, where the other three shots
  // play 310.
  static void AboveShotSounds() {
    Sweep(300, 500, 20);
    Sweep(500, 300, -20);
    PlayClick(1);
  }
  static void Fanfare() {
    const int tones[14][3] = {{200, 380, 0}, {270, 380, 10}, {200, 190, 10}, {335, 190, 10}, {270, 190, 10},
                              {200, 190, 10}, {270, 380, 10}, {270, 380, 10}, {300, 190, 10}, {335, 190, 10},
                              {300, 190, 10}, {255, 190, 10}, {270, 380, 10}, {270, 380, 10}};
    for (const auto& t : tones) Tone(t[0], t[1], t[2]);
  }

  // ---- subroutines ----
  void Jingle() {
    Tone(200, 140, 0);
    Tone(249, 140, 0);
    Tone(300, 140, 0);
    Tone(150, 140, 0);
    Tone(200, 200, 0);
  }
  void WaitKey() {
    do {
      PlayClick(6);
      // Without sound the click takes no time; waiting for the next event instead, for as long as the
      // click would have lasted, keeps the poll's meaning without spinning.
      if (!runtime::SoundsTakeTime()) platform::ThePump().waitForEvents(kSilentClick);
      Key = runtime::PollKey();
    } while (Key.empty());
  }
  void BeepBreak() {
    Print(";");
    for (int i = 0; i < 10; ++i) runtime::PlayBeep();
    Print(";");
  }
  // For a random number from 0 up to but not including 1 this gives 1 to 4: 0.7 becomes 2.8, is
  // cut to 2 and yields 3.
  void NewDirection() { Direction = std::trunc(runtime::RandomNumber(1) * 4) + 1; }

  // GOSUB: the return label goes on the stack, the subroutine runs, RETURN takes the label back.
  template <typename Subroutine>
  int Gosub(Subroutine subroutine, int return_label) {
    // The label comes back from the machine's stack and not from the argument, so a subroutine
    // must leave the stack as it found it; an extra entry would be taken as the place to go on.
    runtime::PushReturn(return_label);
    (this->*subroutine)();
    runtime::Machine().ReturnPoint = runtime::PopReturn();
    return runtime::Machine().ReturnPoint;
  }

  // Judges one shot by a single poll, so the key has to be in by the time this runs. No key at all
  // counts as a goal, just like a wrong one.
  int ShotCheck() {
    Print(",");
    Print(",");
    Key = runtime::PollKey();
    // Space is tested before the catch, so breaking off counts as neither save nor goal. The
    // tallies are cleared because the same Game object serves the next round, which would
    // otherwise add to them.
    if (Key == " ") {
      Print("hra je prerušená.");
      Goals = 0;
      Saves = 0;
      return Gosub(&Game::BeepBreak, kAskAgain);
    }
    const bool caught = (Direction == 1 && Key == "'") || (Direction == 2 && Key == ",") ||
                        (Direction == 3 && Key == "a") || (Direction == 4 && Key == "k");
    if (caught) {
      Print("správňe");
      Saves = Saves + 1;
    } else {
      Goals = Goals + 1;
      Print("gól");
    }
    static const char* const kDirections[] = {"zlava.", "zpredu.", "zprava.", "zhora."};
    if (Direction >= 1 && Direction <= 4) Print(kDirections[static_cast<int>(Direction) - 1]);
    Key.clear();
    // ShotNo starts at 1 and is raised before the test: with Shots at 10, the tenth shot makes it
    // 11 and the round ends after exactly ten.
    ShotNo = ShotNo + 1;
    if (ShotNo <= Shots) return Gosub(&Game::NewDirection, kNextShot);
    return Gosub(&Game::BeepBreak, kEndOfGame);
  }

  int EndOfGame() {
    runtime::PrintText(Text("koňiec hry! z ") + runtime::NumberText(Saves + Goals) + Text(" striel si puk"), runtime::kPrintNewLine);
    if (Saves != 0) {
      runtime::PrintText(Text("chytil") + runtime::NumberText(Saves) + Text("krát,"), runtime::kPrintNewLine);
    } else {
      Print("ňechytil ani raz,");
    }
    // The divisor cannot be 0: this block is reached only from ShotCheck, which has counted a save
    // or a goal by then. The fraction is cut off, not rounded: 2 saves and 10 goals give 16.
    Percent = std::trunc(Saves * 100 / (Goals + Saves));
    Print("čo je", runtime::kPrintNextTab);
    runtime::PrintNumber(runtime::kPrintNextTab, Percent);
    Print("percent.");
    Goals = 0;
    Saves = 0;
    // The first round sets the record without a fanfare. A round of 0 percent leaves Record at 0,
    // so the one after it is treated as a first round too.
    if (Record == 0) {
      Record = Percent;
    } else if (Percent > Record) {
      Fanfare();
      Print("nový rekord. doterajší bol", runtime::kPrintNextTab);
      runtime::PrintNumber(runtime::kPrintNextTab, Record);
      Print("percent.");
      Record = Percent;
    } else if (Percent == Record) {
      for (int run = 0; run < 8; ++run) {
        for (double f = 200; f <= 1400; f += 100) Tone(f, 15, 3);
      }
      Print("vyrovnaňie doterajšieho rekordu.");
    }
    return Gosub(&Game::BeepBreak, kAskAgain);
  }

  // Runs the block at `label` and gives the label that follows; 0 ends the program.
  int Block(int label) {
    switch (label) {
      case kTitle:
        Print("hra hokej.");
        return kAskRules;
      case kAskRules:
        Print("chceš pravidlá? stlač hociktorú klávesu okrem medzerníka.");
        PlayClick(19);
        // The answer is not tested here: WaitKey returns only once Key is filled, and the block
        // named as return label reads it. Space means no in all three yes-or-no questions, any
        // other key yes.
        return Gosub(&Game::WaitKey, kAfterRulesQuestion);
      case kAfterRulesQuestion:
        if (Key == " ") return kAskCodes;
        Print("pravidlá.");
        return Gosub(&Game::Jingle, kRules1);
      case kAskCodes:
        Print("chceš kódy?");
        PlayClick(19);
        return Gosub(&Game::WaitKey, kAfterCodesQuestion);
      case kAfterCodesQuestion:
        if (Key == " ") return kHowManyShots;
        Print(";kódy.");
        return Gosub(&Game::Jingle, kCode1);
      case kHowManyShots:
        do {
          Print("kolko chceš striel?");
          runtime::InputNumber(Shots, 0);
          if (Shots < 10) Print("najmeňej ďesať.");
        } while (!(Shots >= 10));
        Print("hraj, máš", runtime::kPrintNextTab);
        runtime::PrintNumber(runtime::kPrintNextTab, Shots);
        Print("striel.");
        ShotNo = 1;
        return Gosub(&Game::NewDirection, kNextShot);
      case kNextShot:
        // Starting at -2 guarantees at least five bursts: after the fourth, Burst is 2, and 2 *
        // Direction is never less. The earliest end is after the fifth, with Burst 3 and Direction
        // 1; the latest is after the eleventh, when Burst is 9 and exceeds even 2 * 4.
        Burst = -2;
        return Gosub(&Game::NewDirection, kBurst);
      case kBurst:
        // The loop below includes both ends, so a burst has 4 * Direction + 1 tones: 5, 9, 13 or
        // 17.
        Ticks = 4 * Direction;
        PlayClick(0);
        for (Counter = 0; Counter <= Ticks; Counter = Counter + 1) Tone(300, 50, 3);
        Burst = Burst + 1;
        // The return label is worked out before NewDirection runs, so the test uses the direction
        // that set this burst's length. The new draw then serves the next burst or the shot, which
        // is why the last burst's length does not give the shot away.
        return Gosub(&Game::NewDirection, 2 * Direction >= Burst ? kBurst : kShot);
      case kShot:
        if (Direction == 2) return Gosub(&Game::FrontShot, kShotCheckFront);
        if (Direction == 3) return Gosub(&Game::RightShot, kShotCheckRight);
        if (Direction == 4) return Gosub(&Game::AboveShot, kShotCheckAbove);
        return Gosub(&Game::LeftShot, kShotCheckLeft);
      case kShotCheckLeft:
      case kShotCheckFront:
      case kShotCheckRight:
      case kShotCheckAbove:
        return ShotCheck();
      case kEndOfGame:
        return EndOfGame();
      case kAskAgain:
        TimeNow = runtime::LeftText(runtime::TimeText(), 5);
        Print("čas", runtime::kPrintNextTab);
        runtime::PrintText(TimeNow, runtime::kPrintNextTab);
        Print(",chceš hrať ďalej?");
        PlayClick(19);
        return Gosub(&Game::WaitKey, kAfterAgainQuestion);
      case kAfterAgainQuestion:
        if (Key != " ") {
          Print(";hraj.");
          return Gosub(&Game::BeepBreak, kHowManyShots);
        }
        Print(";ďakujem ťi za hru.");
        return Gosub(&Game::Jingle, kEnd);
      // The rules.
      case kRules1:
        Print("táto hra precvičí tvoj postreh. Navodí situáciu útoku na hokejovú bránku. príkazmi z klávesnice "
              "buďeš ovládať brankára.");
        return Gosub(&Game::BeepBreak, kRules2);
      case kRules2:
        Print("puk v pohybe znázorňuje takýto zvuk.");
        Repeat(11, 300, 50, 3);
        Print("útok sa skladá zo zvuku letiaceho puku a nárazu puku o hokejku.");
        for (Counter2 = 0; Counter2 < 4; Counter2 = Counter2 + 1) {
          PlayClick(0);
          Repeat(11, 300, 50, 3);
        }
        Print("puk dopadá do bránky zo štyroch smerov.");
        return Gosub(&Game::BeepBreak, kRules3);
      case kRules3:
        Print("zlava;,");
        LeftShotSounds();
        Print(";zprava;,");
        RightShotSounds();
        Print(";zpredu;,");
        FrontShotSounds();
        Print(";zhora;,");
        AboveShotSounds();
        Print(";kódmi, ktoré popíšem ňeskuor buďeš riaďiť brankára tak, aby sa leťiacemu puku postavil do cesty.");
        return Gosub(&Game::BeepBreak, kRules4);
      case kRules4:
        Print("reagovať buďeš až vtedy keď rozpoznáš odkial puk letí.");
        return Gosub(&Game::BeepBreak, kRules5);
      case kRules5:
        Print("na začiatku hry si zvolíš počet striel na bránku a lunira vyhodnotí na konci tvoju úspešnosť.");
        return Gosub(&Game::BeepBreak, kRules6);
      case kRules6:
        Print("doporučujem ťi prepnúť režim odozvy klávesňice na režim zvuky. inak by ťa mohlo pri hre rušiť "
              "vyslovovaňie hlások.");
        return Gosub(&Game::BeepBreak, kRulesAgain);
      case kRulesAgain:
        Print("ešťe raz");
        return kAskRules;
      // The key codes.
      case kCode1:
        Print(",a,; brankár stojí v pravom rohu bránky.");
        return Gosub(&Game::BeepBreak, kCode2);
      case kCode2:
        Print(",čiarka,; brankár stojí v streďe bránky.");
        return Gosub(&Game::BeepBreak, kCode3);
      case kCode3:
        Print(",apostrof,; brankár stojí v lavom rohu bránky.");
        return Gosub(&Game::BeepBreak, kCode4);
      case kCode4:
        Print(",k,; brankár stojí v bránke s lapačkou hore.");
        return Gosub(&Game::BeepBreak, kCode5);
      case kCode5:
        Print(",medzerník,; ukončeňie hry.");
        return Gosub(&Game::BeepBreak, kCodesAgain);
      case kCodesAgain:
        Print("ešťe raz");
        return kAskCodes;
      default:
        return 0;  // 100710 and any label that names no block end the program
    }
  }

  // Gosub calls through a pointer to a non-static member, which the static sound functions cannot
  // supply; these wrappers give it one.
  void LeftShot() { LeftShotSounds(); }
  void FrontShot() { FrontShotSounds(); }
  void RightShot() { RightShotSounds(); }
  void AboveShot() { AboveShotSounds(); }
};

}  // namespace

void HockeyGame() {
  runtime::ClearReturns();
  runtime::SeedRandomFromClock();
  Game game;
  game.Hour = runtime::TextValue(runtime::LeftText(runtime::TimeText(), 2));
  // With whole hours, 9 to 17 gives good day, 3 to 8 good morning, and 18 to 23 as well as 0 to 2
  // good evening.
  if (game.Hour > 8 && game.Hour < 18) {
    Print("dobrý ďeň;");
  } else if (game.Hour > 2 && game.Hour < 9) {
    Print("dobré ráno;");
  } else {
    Print("dobrý večer;");
  }
  int label = game.Gosub(&Game::Jingle, kTitle);
  while (label != 0) label = game.Block(label);
}

}  // namespace program
