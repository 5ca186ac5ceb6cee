#include <gtest/gtest.h>

#include "core/Log.h"
#include "core/nArray.h"
#include "core/nArrayList.h"
#include "core/nStack.h"

namespace {

// A misuse by our own code stops debug and sanitizer builds at the call that
// made it, instead of reading past a buffer further on.
TEST(Contracts, MisuseStopsBuildsWithAssertions)
{
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are compiled out of this build";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            nStack<int> stack;
            stack.Top();
        },
        "top of an empty stack");
    EXPECT_DEATH(
        {
            nStack<int> stack;
            stack.Push(1);
            stack.Pop();
            (void)stack[0];
        },
        "stack index out of range");
    EXPECT_DEATH(
        {
            nArray<int> array;
            if (array.Reallocate(2))
                (void)array[2];
        },
        "array index out of range");
    EXPECT_DEATH(
        {
            nArrayList<int> list;
            (void)list[1];
        },
        "list position out of range");
    EXPECT_DEATH(
        {
            class Echo : public Bv::Log
            {
            public:
                void Output(const char*, int8_t) override { *this << "again\n"; }
            } log;
            log << "once\n";
        },
        "must not write to the same log");
#endif
}

} // namespace
