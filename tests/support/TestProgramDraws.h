#pragma once
// Whether a test program draws with OpenGL. Programs that draw make Qt's
// shared OpenGL context at start-up, as the application does; that loads
// the software rasteriser (and its compiler) into the process, about half a
// CPU-second per process, most of a test program's start-up. A suite whose
// code never draws links support/NoDrawingTestProgram.cpp and starts
// without it. Read by the test main before the application object is made.

namespace tv::test {

[[nodiscard]] bool testProgramDraws();

}  // namespace tv::test
