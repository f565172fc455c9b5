#pragma once

// The program's facilities for the tests and benchmarks that run it as a
// process (SKLAD_BOX_LOG, SKLAD_FIRST_PAINT_EXIT; see app/README.md). They
// act only while SKLAD_TEST_HARNESS=1 is set too, so that one of them left in
// a user's environment changes nothing.
bool testHarness();
