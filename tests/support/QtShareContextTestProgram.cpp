// Linked into test programs that start with Qt's global share context, as
// the application does. The test main's own definition is weak, so this
// one wins where it is linked.

#include "support/QtShareContext.h"

namespace tv::test {

bool testProgramUsesQtShareContext()
{
    return true;
}

}  // namespace tv::test
