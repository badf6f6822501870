#pragma once
// A test case that runs far longer than any case should (a deadlock, a wait
// for something that never comes) gets every thread's stack printed and the
// program aborted, so the hang shows where it is and fails that case's run
// instead of running on into CTest's timeout, which kills without a trace.
// The program's exit after its last test is watched the same way.
// The limit is TV_TEST_CASE_SECONDS, else kDefaultCaseSeconds.

namespace tv::test {

inline constexpr int kDefaultCaseSeconds = 240;

// Call once from main, after InitGoogleTest and printStacksOnCrash.
void watchTestCases();

}  // namespace tv::test
