/*
 * Reads the environment anew at each call; values other than "1" are refused.
 */
#include "app/TestHarness.h"

#include <QString>

bool testHarness() { return qEnvironmentVariable("SKLAD_TEST_HARNESS") == QLatin1String("1"); }
