#pragma once

#include <cstddef>
#include <cstdint>

// Squirrel's compiler descends into itself once for every bracket, prefix
// operator, assignment, statement header or lambda a text nests, and the
// stack of the calling thread is all it has: a text nested deep enough
// (eight thousand parentheses) overflows it. Every text is measured here
// before it reaches the compiler, and refused when it would need more stack
// than the compiler may have.
//
// The measure is in units of kUnitBytes of compiler stack, each construct
// charged at least what it was seen to take (Squirrel 3.1, x86-64): about
// 1,150 bytes per parenthesis, 1,650 per function body, 1,360 per lambda,
// 340 per prefix operator, 290 per statement header, 130 per assignment.
namespace ScriptNesting {

constexpr uint32_t kUnitBytes = 384;
// A bracket of any kind: the dearest, a function body, takes 1,650 bytes.
constexpr uint32_t kBracketUnits = 5;
// A lambda ("@(a) a") compiles a function without a bracket to count.
constexpr uint32_t kLambdaUnits = 4;
// Prefix operators, assignments, "?", "||", "&&" and statement headers.
constexpr uint32_t kChainUnits = 1;
// The most any text may take, whatever stack is left: 3 MB of compiler
// stack, 1,638 nested brackets. Content nests a few dozen levels.
constexpr uint32_t kMaxUnits = 8192;
// Left on the stack beyond what the compiler is given: its frames outside
// the recursion, the error path, the allocator.
constexpr size_t kStackReserve = 256 * 1024;

// The units a text may take when compiled from the calling thread: the
// stack it has left beyond kStackReserve, at most kMaxUnits.
uint32_t UnitsForThisThread();

// The line (from 1) where the text's nesting first takes more than limit
// units; 0 when it never does. Linear in the text's size; brackets in
// strings, character literals and comments do not count.
int32_t FindTooDeep(const char* text, size_t size, uint32_t limit);

} // namespace ScriptNesting
