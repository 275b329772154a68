#pragma once
// The Firebird client library, loaded on first use. A library placed next to
// the service is preferred to the system's one.
#include <string>

namespace Firebird { class IMaster; }

namespace db {

// Process-wide: names the client library to load instead of the system's
// "libfbclient.so.2". Only the first call counts (later calls return false),
// and a call after the library was loaded has no effect either.
bool SetPreferredClientLibrary(const std::string& path);

// The path actually loaded ("libfbclient.so.2" when the system's one); loads
// the library if needed. Throws EConnectionError when it cannot be loaded.
std::string LoadedClientLibrary();

// Before a database path goes to the client: a path with non-ASCII bytes needs
// the process's character types to be UTF-8's (process-wide; only LC_CTYPE).
void UseUtf8CharacterTypesFor(const std::string& path);

// The client's master interface (loads the library on first call).
Firebird::IMaster* Master();

// The client unloads the embedded engine and its character-set module when
// their last attachment closes; exit-time code of the process can still reach
// into them. Once the engine is loaded this keeps both mapped for the life of
// the process (called after each attachment opens; cheap once done).
void PinEngineModules();

}  // namespace db
