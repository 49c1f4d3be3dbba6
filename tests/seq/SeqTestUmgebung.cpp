#include "SeqTestUmgebung.h"

// Every sequencer test program runs with a message manager and a bus of its own.
static ::testing::Environment* const seqUmgebung = ::testing::AddGlobalTestEnvironment(new vyxtest::SeqUmgebung);
