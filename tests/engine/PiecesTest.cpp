#include <gtest/gtest.h>

#include "Pieces.h"

TEST(Pieces, Placeholder) { EXPECT_EQ(CustomSizeFromText("123456"), 123456); }
