#pragma once
// Addresses of the suite's other web services, built from the setup file on
// every call (a changed base address applies without a restart).
#include <string>

class TBaseURL {
public:
    static std::string GetBaseURLInterna();
    static std::string GetBaseURLExterna();
    static std::string Auth(bool interno = true, bool forceUseConfig = false);
    static std::string Corvexa(bool interno = true, bool forceUseConfig = false);
    static std::string CorvexaLogo(bool interno = true);
    static std::string Arquivo(bool interno = true, bool forceUseConfig = false);

    // The library is always loaded by a web server, never run stand-alone.
    static bool IsHosted() { return true; }
};
