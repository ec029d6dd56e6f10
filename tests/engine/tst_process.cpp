#include "Process.h"
#include <gtest/gtest.h>
TEST(Smoke, Builds) { EXPECT_THROW(ProcessSample("", "", {}), std::exception); }
