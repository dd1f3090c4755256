#include <gtest/gtest.h>
TEST(CreateReportsPage, Builds) {}
