// Linked into test programs whose code never makes a GPU device or an
// OpenGL window: they start without Qt's shared OpenGL context. The test
// main's own definition is weak, so this one wins where it is linked.

#include "support/TestProgramDraws.h"

namespace tv::test {

bool testProgramDraws()
{
    return false;
}

}  // namespace tv::test
