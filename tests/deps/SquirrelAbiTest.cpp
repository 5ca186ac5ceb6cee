// The engine's script integers and floats assume the Squirrel build we
// install: a 64-bit SQInteger and a 32-bit SQFloat. A mismatched library
// would silently truncate values passed through natives, so check the real
// library, not just the header.
#include <gtest/gtest.h>
#include <squirrel.h>

TEST(SquirrelAbi, IntegerIs64BitAndFloatIs32Bit) {
  static_assert(sizeof(SQInteger) == 8, "SQInteger must be 64-bit");
  static_assert(sizeof(SQFloat) == 4, "SQFloat must be 32-bit");

  HSQUIRRELVM v = sq_open(1024);
  ASSERT_NE(v, nullptr);
  // A value beyond 32 bits must survive a round trip through the VM.
  const SQInteger big = (SQInteger(1) << 40) + 7;
  sq_pushinteger(v, big);
  SQInteger back = 0;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getinteger(v, -1, &back)));
  EXPECT_EQ(back, big);
  sq_pushfloat(v, 0.1f);
  SQFloat f = 0;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getfloat(v, -1, &f)));
  EXPECT_EQ(f, 0.1f);
  sq_close(v);
}
