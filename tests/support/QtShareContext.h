#pragma once
// Whether a test program starts with Qt's global share context
// (Qt::AA_ShareOpenGLContexts), as the application does. Making it loads the
// software rasteriser and its compiler into the process, most of a test
// program's start-up, so test programs start without it: GPU devices then
// make their share group on first use, and a test that never draws pays
// nothing for OpenGL. A program whose tests check the application's set-up
// links support/QtShareContextTestProgram.cpp. Read by the test main before
// the application object is made.

namespace tv::test {

[[nodiscard]] bool testProgramUsesQtShareContext();

}  // namespace tv::test
