#pragma once
// When a test program dies of a fatal signal, the stacks of all its threads
// go to standard error before it dies, so that a crash seen once on a
// loaded machine can be read from the test's output. Through gdb when the
// machine has it, else the faulting thread's return addresses. Not in
// sanitizer builds: the sanitizers print their own report.

namespace tv::test {

// Call once, early in main.
void printStacksOnCrash();

// Prints every thread's stack through gdb now (any build; not from a signal
// handler). Needs printStacksOnCrash() to have run. Only on the way out: a
// process that gdb has stopped and left may not run on safely (a test run
// after it once failed an assertion inside glibc's mutex code).
void printAllStacks();

// The same for another process of this user (a program a test started and
// ends afterwards).
void printStacksOfProcess(long long processId);

}  // namespace tv::test
