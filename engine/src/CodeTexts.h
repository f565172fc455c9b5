#pragma once

// The engine's static text for a result code; "" for an unknown code.
const char *codeText(int code);
