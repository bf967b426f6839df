#pragma once
// The small settings windows of the shell: environment (language), sounds, and the about box.
#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QButtonGroup;
class QGroupBox;
class QSlider;

namespace shell {

class TForm3 final : public QDialog {  // prescribed name: the environment dialog
 public:
  explicit TForm3(QWidget* parent = nullptr);  // FormCreate
  void languagergroupClick();
  // The Settings menu's Environment command.
  void environmentsubmenuClick();

  QGroupBox* languagergroup;
  QButtonGroup* languageButtons;
  QPushButton* okbitbtn;
  QPushButton* cancelbitbtn;

 private:
  void selectItem(int index);  // changes the selection as the group does: the click handler runs
  void caption();
  std::vector<int> m_ids;
};

class TForm5 final : public QDialog {  // prescribed name: the sounds dialog
 public:
  explicit TForm5(QWidget* parent = nullptr);  // FormCreate
  void lunirasoundschkClick();
  void sndvoltrackbarChange();
  // The Settings menu's Sounds command. `allow_voice` fills the voice list and opens the default voice
  // when the voice is turned on; `voice_item_enabled` sets the main window's Voice item.
  void soundssubmenuClick(const std::function<void()>& allow_voice, const std::function<void(bool)>& voice_item_enabled);

  QCheckBox* voicecheckbox;
  QCheckBox* lunirasoundschk;
  QSlider* sndvoltrackbar;
  QLabel* sndvolstatic;
  QPushButton* okbitbtn;
  QPushButton* cancelbitbtn;
};

class TAboutbox final : public QDialog {  // prescribed name
 public:
  explicit TAboutbox(QWidget* parent = nullptr);  // FormCreate
  QLabel* ProductName;
  QLabel* Version;
  QLabel* Copyright;
  QLabel* Comments;
  QPushButton* OKButton;
};

}  // namespace shell
