#pragma once

// How long a connection waits for another program's write to end before the
// table counts as locked (DBE_ERR_TABLE_LOCKED): 5 seconds, or the
// milliseconds that $DBENGINE_BUSY_TIMEOUT_MS gives, read when a connection opens.
int sqliteBusyTimeoutMs();
