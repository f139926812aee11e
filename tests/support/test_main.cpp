// main() of the test programs that start children of their own.
#include <gtest/gtest.h>

#include "tests/support/child_process.h"

int main(int argc, char** argv) {
  if (int code = jet::testing::RunChildRoleIfAsked(argc, argv); code != -1) return code;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
