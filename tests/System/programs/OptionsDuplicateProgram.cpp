// Two options with one name: registration must end the process through
// the fatal-error path before main runs.
#include "Foundation/raw_ostream.h"
#include "System/CommandLine.h"

using namespace ovra;

static cl::opt<bool> First("twice", cl::desc("first"));
static cl::opt<int> Second("twice", cl::desc("second"));

int main() {
  outs() << "main ran\n";
  return 0;
}
