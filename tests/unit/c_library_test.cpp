// A C library opened when a feature first needs it: its functions when it is there, the reason when
// it or a function is not.
#include "platform/c_library.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(CLibrary, GivesTheFunctionsOfALibraryThatIsThere) {
  platform::CLibrary maths("libm.so.6");
  auto* square_root = maths.function<double(double)>("sqrt");
  ASSERT_NE(square_root, nullptr) << maths.failure();
  EXPECT_EQ(square_root(9.0), 3.0);
  EXPECT_TRUE(maths.usable());
}

TEST(CLibrary, SaysWhyWhenTheLibraryOrAFunctionIsMissing) {
  platform::CLibrary absent("libnot-installed-anywhere.so.0");
  EXPECT_FALSE(absent.usable());
  EXPECT_EQ(absent.function<void()>("anything"), nullptr);
  EXPECT_NE(absent.failure().find("libnot-installed-anywhere.so.0"), std::string::npos) << absent.failure();

  platform::CLibrary maths("libm.so.6");
  EXPECT_EQ(maths.function<void()>("no_such_function_here"), nullptr);
  EXPECT_FALSE(maths.usable()) << "a table with a missing function is no table";
  EXPECT_NE(maths.failure().find("no_such_function_here"), std::string::npos) << maths.failure();
}

}  // namespace
