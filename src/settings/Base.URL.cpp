/*
 * Joins a configured base address with a fixed path per service. Auth, Corvexa and Arquivo go
 * through Entry, which chooses between the configured base and a local address; Base then picks
 * the internal or the external one. CorvexaLogo skips Entry and goes straight to Base.
 */
#include "settings/Base.URL.h"

#include "settings/Utils.IOUtils.h"

namespace {

std::string BaseAddress(const std::string& key) {
    std::string value = TIOUtils::ReadSetupKey(key, TIOUtils::Absent::EmptyText);
    // The paths appended later start without a slash, so the base must end in one. An absent or
    // empty key gives "/", and Auth then returns "/api/auth/".
    if (value.empty() || value.back() != '/') value += '/';
    return value;
}

// Both base addresses are read on every call, whichever one is used.
std::string Base(bool interno) {
    // A key holding an object or array throws, so a malformed urlBaseExterna also fails requests
    // for the internal address.
    std::string internal = TBaseURL::GetBaseURLInterna();
    std::string external = TBaseURL::GetBaseURLExterna();
    return interno ? internal : external;
}

std::string Entry(bool interno, bool forceUseConfig, const char* path, const char* localAddress) {
    if (TBaseURL::IsHosted() || forceUseConfig) return Base(interno) + path;
    return localAddress;
}

}  // namespace

std::string TBaseURL::GetBaseURLInterna() { return BaseAddress("urlBase"); }
std::string TBaseURL::GetBaseURLExterna() { return BaseAddress("urlBaseExterna"); }

std::string TBaseURL::Auth(bool interno, bool forceUseConfig) {
    return Entry(interno, forceUseConfig, "api/auth/", "http://localhost:8301/norvale/api/");
}
std::string TBaseURL::Corvexa(bool interno, bool forceUseConfig) {
    return Entry(interno, forceUseConfig, "api/corvexa/", "http://localhost:2103/norvale/api/");
}
std::string TBaseURL::CorvexaLogo(bool interno) { return Base(interno) + "corvexa/img/logo.png"; }
std::string TBaseURL::Arquivo(bool interno, bool forceUseConfig) {
    return Entry(interno, forceUseConfig, "api/files/", "http://localhost:8092/norvale/api/");
}
