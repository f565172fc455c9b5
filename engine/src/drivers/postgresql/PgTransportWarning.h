#pragma once
#include <string>

// What a connection URI risks on the way to its server, said plainly: a
// warning when it reaches a host other than this machine over TCP (not a
// socket, not localhost, 127.0.0.0/8 or ::1) without asking for
// sslmode=verify-full, which alone makes libpq check that the server is the
// one named; "" when it does not. The URI as written is judged: libpq's
// defaults for it (prefer: TLS when offered, unchecked) stay as they are.
std::string transportWarning(const std::string &uri);
