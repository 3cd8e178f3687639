/*
 * Runs the check compiled as C, which returns 1 on success.
 */
#include <gtest/gtest.h>

extern "C" int zarn_c_header_smoke(void);

TEST(PublicHeader, WorksFromC) { EXPECT_EQ(zarn_c_header_smoke(), 1); }
