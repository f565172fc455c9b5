#pragma once
#include "data/Exceptions.h"

#include <functional>
#include <string>
#include <vector>

// The texts of engine failures, built from the engine's own texts.

// The text of every engine failure while the session has not started the
// engine: "An error occurred while attempting to initialize the database engine (error $2108)".
std::string engineInitFailureText(int code);

// The text of a failure of the started engine: the engine's text for the
// code (none for a driver failure, whose own text is an entry's context),
// then each entry's code text and context; each text once, compared ignoring
// letter case; joined by CR LF. "Engine error $2701" when no text is left.
std::string engineFailureText(int code, const std::vector<EDBEngineError::Entry> &entries,
                              const std::function<std::string(int code)> &codeText);
