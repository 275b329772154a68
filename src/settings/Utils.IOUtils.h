#pragma once
// Folders of the installation, the setup file and small file utilities.
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Exception.h"

CORVEXA_DECLARE_EXCEPTION(ESetupError, corvexa::Exception);

class TIOUtils {
public:
    // How a setup key that is absent (or null) is answered.
    enum class Absent { Error, EmptyText };

    static std::string GetApplicationName();
    static std::string GetApplicationPath();
    static std::string GetApplicationTempDirectory(bool createIfNotExists);
    static std::string GetTempDirectory();
    static std::string GetSetupDirectory();
    static std::string GetWebExtensionDirectory();
    static std::string GetFileVersion(const std::string& file);

    static std::string EncodeFile(const std::string& fileName);
    static std::string DecodeFile(const std::string& base64, const std::string& destination);
    static void ZipFiles(std::vector<std::string> files, const std::string& destination);
    static void ZipFile(const std::string& fileName, const std::string& destination);
    static void UnZipFiles(const std::string& fileName, const std::string& destination);
    static void DeleteFilesFromFolder(const std::string& folder);

    // Reads one key of the setup file, afresh on every call. Keys read with
    // Absent::Error fail when missing, null or unreadable; keys read with
    // Absent::EmptyText answer "" then. A missing file always fails with
    // "<path> not found".
    static std::string ReadSetupKey(const std::string& key, Absent absent);
    // Reads a key holding a JSON array of texts, afresh on every call;
    // nullopt when the key is missing or null. Anything but an array of
    // texts, or a file that is not a JSON object, fails with ESetupError.
    static std::optional<std::vector<std::string>> ReadSetupTextList(const std::string& key);
    // Reads a key holding a whole number from `minimum` to `maximum`, as a
    // JSON number or a text of digits (blanks around allowed), afresh on
    // every call; nullopt when the key is missing, null or blank. Anything
    // else fails with ESetupError naming the key and the value.
    static std::optional<long long> ReadSetupWholeNumber(const std::string& key, long long minimum, long long maximum);

    // A text reduced to a safe piece of a file name: ASCII letters, digits,
    // "_" and "-" kept, everything else dropped, cut to `maxLength` bytes.
    static std::string FileNamePart(const std::string& text, std::size_t maxLength = 64);

    // Base64 with a CR LF after every 76 output characters.
    static std::string EncodeBase64Lines(const std::string& bytes);

    // Path helpers shared with the tests: the location rule applied to a given
    // module path (the long-path prefix removed).
    static std::string SetupFileForModule(const std::string& modulePath);
};
