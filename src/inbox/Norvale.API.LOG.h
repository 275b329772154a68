#pragma once
// The service's log files: the ".log" files of the module's folder tree,
// listed depth first, and one of them opened for download while its writers
// go on appending.
//
//   auto files = TLogFiles::List(TIOUtils::GetApplicationPath());
//   // [{"name": "corvexa_reports_2026-12-15.log", "path": "/srv/suite/reports/logs/"}, ...]
//   TLogFiles::TOpenLog log = TLogFiles::Open(root, "/srv/suite/reports/logs/x.log");
//   response.SetBodyStream(std::move(log.stream), log.size);
//
// A file is served only when its path, after every symbolic link is
// followed, names a regular file ending in ".log" inside the root folder.
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "platform/web/Exceptions.h"

// A "file" value that names no servable log file; carries a 4xx status.
WEB_DECLARE_MVC_EXCEPTION(ELogFileRefused);

class TLogFiles {
public:
    struct TEntry {
        std::string Name;   // as the directory listing gives it
        std::string Path;   // the folder holding it, ending with the separator
    };
    struct TOpenLog {
        std::unique_ptr<std::istream> Stream;  // reads the bytes present when the file was opened
        std::int64_t Size = 0;
    };

    // Depth-first walk in the order the file system lists the entries.
    // Folders that cannot be read are skipped; symbolic links to folders are
    // not walked (they could loop or leave the tree).
    static std::vector<TEntry> List(const std::string& ARoot);
    static std::string ToJson(const std::vector<TEntry>& AEntries);

    // Opens the log file named by its full path for reading with full
    // sharing. Throws ELogFileRefused (400, 403 or 404) for anything else.
    static TOpenLog Open(const std::string& ARoot, const std::string& AFullPath);

    static bool HasLogExtension(const std::string& AName);
};
