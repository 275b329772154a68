#include "platform/db/ClientLibrary.h"

#include <dlfcn.h>
#include <langinfo.h>
#include <strings.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <mutex>

#include <firebird/Interface.h>
#include <ibase.h>

#include "platform/db/Errors.h"

namespace db {

void ShutdownPoolsAtExit();   // ConnectionManager.cpp

namespace {

constexpr const char* kSystemLibrary = "libfbclient.so.2";
// The embedded engine's provider and the file of its module under plugins/.
constexpr const char* kEngineProvider = "Engine12";
constexpr const char* kEngineModule = "libEngine12.so";

struct ClientState {
    std::mutex mutex;
    std::string preferred;
    bool preferredSet = false;
    void* handle = nullptr;
    std::string loadedPath;
    std::atomic<Firebird::IMaster*> master{nullptr};
    std::atomic<bool> engineKept{false};
    std::atomic<Firebird::IPluginBase*> engineProvider{nullptr};   // held until the client shuts down
};

ClientState& State() {
    static ClientState* state = new ClientState;  // never destroyed: used until the process ends
    return *state;
}

// Closes the pools, then lets the client library stop the engine's own threads
// before the process tears the library down under them.
void AtExit() {
    ShutdownPoolsAtExit();
    ClientState& state = State();
    Firebird::IMaster* master = state.master.load();
    if (!master) return;
    Firebird::IStatus* status = master->getStatus();
    Firebird::IProvider* dispatcher = master->getDispatcher();
    {
        Firebird::CheckStatusWrapper wrapper(status);
        dispatcher->shutdown(&wrapper, 0, fb_shutrsn_app_stopped);
    }
    dispatcher->release();
    status->dispose();
}

// The client's shutdown (at exit) waits, after stopping the providers, until
// every provider plugin is given back: the engine's is as the shutdown starts.
int ReleaseEngineAtShutdown(const int /*reason*/, const int /*mask*/, void* /*arg*/) {
    ClientState& state = State();
    if (Firebird::IPluginBase* provider = state.engineProvider.exchange(nullptr))
        state.master.load()->getPluginManager()->releasePlugin(provider);
    return 0;
}

}  // namespace

// The client library (and the embedded engine) convert database paths between
// UTF-8 and the character set of the process's LC_CTYPE. A program that never
// chose a locale runs under "C", whose character set is ASCII, and then no path
// with an accent opens ("Cannot transliterate character between character
// sets"). The character types become UTF-8's; nothing else of the locale
// changes. Only a path that needs it switches them: the process's locale is
// left as it was for every plain ASCII path.
void UseUtf8CharacterTypesFor(const std::string& path) {
    bool ascii = true;
    for (unsigned char c : path) ascii = ascii && c < 0x80;
    if (ascii) return;
    static std::mutex switching;
    std::lock_guard lock(switching);
    const char* codeset = nl_langinfo(CODESET);
    if (codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0)) return;
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "C.utf8");
}

bool SetPreferredClientLibrary(const std::string& path) {
    ClientState& state = State();
    std::lock_guard lock(state.mutex);
    if (state.preferredSet || state.handle) return false;
    state.preferredSet = true;
    state.preferred = path;
    return true;
}

static void LoadLocked(ClientState& state) {
    if (state.master.load()) return;
    std::string path = state.preferred.empty() ? kSystemLibrary : state.preferred;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        throw EConnectionError("Cannot load the Firebird client library " + path + ": " + (error ? error : "unknown error"));
    }
    using GetMaster = Firebird::IMaster* (*)();
    auto getMaster = reinterpret_cast<GetMaster>(dlsym(handle, "fb_get_master_interface"));
    if (!getMaster) {
        dlclose(handle);
        throw EConnectionError("The library " + path + " is not a Firebird 3 client (no fb_get_master_interface)");
    }
    state.handle = handle;
    state.loadedPath = path;
    Firebird::IMaster* master = getMaster();
    state.master.store(master);
    // Runs before the client library's own teardown (registered later than it),
    // so pooled attachments are closed while the library still works.
    std::atexit(AtExit);
}

void KeepEngineLoaded() {
    ClientState& state = State();
    if (state.engineKept.load(std::memory_order_acquire)) return;
    Firebird::IMaster* master = Master();
    std::lock_guard lock(state.mutex);
    if (state.engineKept.load()) return;
    const char* root = master->getConfigManager()->getRootDirectory();
    if (!root) return;
    // Only an engine the client has loaded already is kept (RTLD_NOLOAD): a
    // process that only reaches servers never loads it.
    std::string engine = std::string(root) + "/plugins/" + kEngineModule;
    if (!dlopen(engine.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) return;
    std::string intl = std::string(root) + "/intl/libfbintl.so";
    dlopen(intl.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    // The plugin manager schedules an unload only when no provider of the
    // plugin is left; this one is given back when the client shuts down.
    using ShutdownCallback = int (*)(const int, const int, void*);
    using AddShutdownCallback = ISC_STATUS (*)(ISC_STATUS*, ShutdownCallback, const int, void*);
    auto addShutdownCallback = reinterpret_cast<AddShutdownCallback>(dlsym(state.handle, "fb_shutdown_callback"));
    if (!addShutdownCallback) return;   // the process could never end: not held
    Firebird::IStatus* status = master->getStatus();
    Firebird::CheckStatusWrapper wrapper(status);
    Firebird::IPluginSet* plugins = master->getPluginManager()->getPlugins(
        &wrapper, Firebird::IPluginManager::TYPE_PROVIDER, kEngineProvider, nullptr);
    Firebird::IPluginBase* provider = nullptr;
    if (plugins) {
        if (!(wrapper.getState() & Firebird::IStatus::STATE_ERRORS)) provider = plugins->getPlugin(&wrapper);
        plugins->release();
    }
    status->dispose();
    if (!provider) return;   // tried again after the next attachment
    state.engineProvider.store(provider);
    ISC_STATUS_ARRAY registration{};
    if (addShutdownCallback(registration, ReleaseEngineAtShutdown, fb_shut_preproviders, nullptr) != 0) {
        ReleaseEngineAtShutdown(0, 0, nullptr);
        return;
    }
    state.engineKept.store(true, std::memory_order_release);
}

std::string LoadedClientLibrary() {
    ClientState& state = State();
    std::lock_guard lock(state.mutex);
    LoadLocked(state);
    return state.loadedPath;
}

Firebird::IMaster* Master() {
    ClientState& state = State();
    if (auto* master = state.master.load(std::memory_order_acquire)) return master;
    std::lock_guard lock(state.mutex);
    LoadLocked(state);
    return state.master.load();
}

}  // namespace db
