#include <gtest/gtest.h>
TEST(VbsApi, Placeholder) {}
