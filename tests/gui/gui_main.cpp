// The GUI tests' entry: a QApplication on the offscreen platform around GoogleTest.
#include <gtest/gtest.h>

#include <QApplication>

#include "keyboard/key_echo.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // A Czech desktop: a first start speaks the desktop's language. A test of another sets its own.
  qputenv("LANGUAGE", "cs");
  // No screen reader, whatever runs beside the tests (the developer's own Orca); a test of one says so.
  qputenv("LUNIRA_SCREEN_READER", "0");
  QApplication app(argc, argv);
  // As the program's composition root does: the key echo reads the echo table.
  keyboard::WireKeyEcho();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
