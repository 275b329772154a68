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

// The embedded engine is a plugin of the client library. When the engine's
// last provider reference goes (its last attachment closed), the client's
// plugin manager unloads the plugin about a minute later, and the unload shuts
// the engine down for good: a module still mapped keeps that state, and every
// later attachment fails with "connection shutdown". Once the engine is
// loaded, this keeps a reference to its provider for the life of the process,
// so the engine stays up between attachments however long the process idles,
// and keeps the engine and its character-set module mapped until the process
// ends, since exit-time code can still reach into them (the engine is stopped
// at exit before the client library goes). Called after each attachment
// opens; cheap once done.
void KeepEngineLoaded();

}  // namespace db
