/*
 * Locates the setup file from the loaded library's own path, reads keys from it, and offers
 * helpers for file versions, Base64, ZIP archives and folders. ReadSetupKey takes the path from
 * GetSetupDirectory, has ReadSetupDocument decode and parse the whole file, and picks one key;
 * ReadSetupWholeNumber and GetWebExtensionDirectory build on it, while ReadSetupTextList goes to
 * the document itself. Only the path is kept between calls, so edits to the file show at the next
 * read, but moving the file does not.
 */
#include "settings/Utils.IOUtils.h"

#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>

#include <Poco/Base64Decoder.h>
#include <Poco/Base64Encoder.h>
#include <Poco/StreamCopier.h>
#include <Poco/Zip/Compress.h>
#include <Poco/Zip/Decompress.h>

#include "platform/base/JsonText.h"
#include "platform/base/Text.h"
#include "platform/base/WholeNumber.h"

namespace fs = std::filesystem;

namespace {

constexpr char kSeparator = '/';
// Section of the service library holding its version text (see the library start-up).
constexpr const char* kVersionSection = ".corvexa_version";

// An empty path also gets the separator and so becomes "/".
std::string WithTrailingSeparator(std::string path) {
    if (path.empty() || path.back() != kSeparator) path += kSeparator;
    return path;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ESetupError("Cannot read " + path);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::u16string units;
    // Needs two bytes per step, so an odd last byte is dropped. Little-endian bytes 41 00 give
    // 0x00 << 8 | 0x41, the letter A.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a)));
    }
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // A high and a low surrogate each carry ten bits of the code point. D83D DE00 gives
            // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra increment skips the low
            // half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A surrogate without its partner has no valid UTF-8 form, so the replacement
            // character takes its place.
            cp = 0xFFFD;
        }
        corvexa::AppendUtf8(out, cp);
    }
    return out;
}

// The setup file's text as UTF-8: a byte-order mark decides, else UTF-8 when
// valid, else the Windows ANSI code page.
std::string DecodeSetupText(const std::string& bytes) {
    std::string_view view(bytes);
    // The mark is cut off because it is not part of the JSON text.
    if (view.substr(0, 3) == "\xEF\xBB\xBF") return std::string(view.substr(3));
    if (view.substr(0, 2) == "\xFF\xFE") return Utf16ToUtf8(view.substr(2), false);
    if (view.substr(0, 2) == "\xFE\xFF") return Utf16ToUtf8(view.substr(2), true);
    // Must come before the Windows-1252 step, which would turn valid UTF-8 accents into two wrong
    // characters each. In the other direction, a lone byte E3 (ã in Windows-1252) followed by a
    // plain letter is not valid UTF-8 and so falls through.
    if (corvexa::IsValidUtf8(view)) return bytes;
    return corvexa::Windows1252ToUtf8(view);
}

// Guards cachedSetupPath, which is written only inside call_once; readers that have passed the
// call need no further lock. If working out the path throws, the flag stays unset and the next
// caller tries again.
std::once_flag setupPathOnce;
std::string cachedSetupPath;

// The setup file's JSON object; nullopt for a file that is not JSON when
// `notJsonIsEmpty`, else that fails like a missing file or one without an object.
std::optional<corvexa::JsonValue> ReadSetupDocument(const std::string& path, bool notJsonIsEmpty) {
    if (!fs::exists(path)) throw ESetupError(path + " not found");
    corvexa::JsonValue document;
    try {
        // Only JSON errors are turned into nullopt below. The ESetupError of a file that cannot be
        // opened passes through, whatever notJsonIsEmpty says.
        document = corvexa::ParseJson(DecodeSetupText(ReadWholeFile(path)));
    } catch (const corvexa::EJsonError& e) {
        if (notJsonIsEmpty) return std::nullopt;
        throw ESetupError("The setup file " + path + " is not valid JSON: " + e.what());
    }
    // Valid JSON of another kind, such as a top-level array, fails even when notJsonIsEmpty is
    // set.
    if (!document.IsObject()) throw ESetupError("The setup file " + path + " does not hold a JSON object");
    return document;
}

}  // namespace

std::string TIOUtils::GetApplicationName() {
    Dl_info info{};
    // The address of this function lies in the service library itself, so the
    // loader names that library, not the host program.
    if (dladdr(reinterpret_cast<void*>(&TIOUtils::GetApplicationName), &info) == 0 || info.dli_fname == nullptr)
        return {};
    std::string name = info.dli_fname;
    std::error_code ec;
    // A relative name from the loader is resolved against the current folder; if that fails, the
    // name stays as the loader gave it.
    fs::path absolute = fs::absolute(name, ec);
    if (!ec) name = absolute.lexically_normal().string();
    // The long-path prefix some platforms report is not part of the name.
    for (auto at = name.find("\\\\?\\"); at != std::string::npos; at = name.find("\\\\?\\")) name.erase(at, 4);
    return name;
}

std::string TIOUtils::GetApplicationPath() {
    return WithTrailingSeparator(fs::path(GetApplicationName()).parent_path().string());
}

std::string TIOUtils::GetApplicationTempDirectory(bool createIfNotExists) {
    std::string folder = GetApplicationPath() + "temp" + kSeparator;
    if (createIfNotExists) {
        std::error_code ec;
        fs::create_directory(folder, ec);  // one level; already there is fine
        // The error counts only if there is still no folder, so another process creating it at the
        // same moment does no harm.
        if (ec && !fs::is_directory(folder)) throw fs::filesystem_error("Cannot create temp folder", folder, ec);
    }
    return folder;
}

std::string TIOUtils::GetTempDirectory() { return WithTrailingSeparator(fs::temp_directory_path().string()); }

// The file sits in "files" beside the folder that holds the module, or inside that folder's own
// "files" when the module is setup.exe in any letter case. Thus /srv/app/bin/service.so and
// /srv/app/Setup.exe both give /srv/app/files/setup.json.
std::string TIOUtils::SetupFileForModule(const std::string& modulePath) {
    std::string path = modulePath;
    for (auto at = path.find("\\\\?\\"); at != std::string::npos; at = path.find("\\\\?\\")) path.erase(at, 4);
    fs::path module(path);
    const std::string fileName = corvexa::Lower(module.filename().string());
    fs::path folder = module.parent_path();
    if (fileName == "setup.exe") return WithTrailingSeparator(folder.string()) + "files" + kSeparator + "setup.json";
    return WithTrailingSeparator(folder.parent_path().string()) + "files" + kSeparator + "setup.json";
}

std::string TIOUtils::GetSetupDirectory() {
    std::call_once(setupPathOnce, [] { cachedSetupPath = SetupFileForModule(GetApplicationName()); });
    return cachedSetupPath;
}

std::string TIOUtils::ReadSetupKey(const std::string& key, Absent absent) {
    const std::string path = GetSetupDirectory();
    const bool emptyWhenAbsent = absent == Absent::EmptyText;
    // Absent::EmptyText also forgives a file that is not JSON: the document is then nullopt and
    // the key reads as "".
    const std::optional<corvexa::JsonValue> document = ReadSetupDocument(path, emptyWhenAbsent);
    if (!document) return {};

    const corvexa::JsonValue* value = document->Find(key);  // first duplicate wins
    using Type = corvexa::JsonValue::Type;
    if (value == nullptr || value->type == Type::Null) {
        if (emptyWhenAbsent) return {};
        throw ESetupError("The setup key \"" + key + "\" is missing in " + path);
    }
    if (value->type == Type::Object || value->type == Type::Array)
        throw ESetupError("The setup key \"" + key + "\" in " + path + " is not a text");
    // Numbers come back as their text too, which is what lets ReadSetupWholeNumber accept both 120
    // and "120".
    return value->text;
}

std::optional<long long> TIOUtils::ReadSetupWholeNumber(const std::string& key, long long minimum, long long maximum) {
    const std::string text = corvexa::Trim(ReadSetupKey(key, Absent::EmptyText));
    if (text.empty()) return std::nullopt;
    // At most 18 digits: longer ones are out of range anyway.
    const std::optional<long long> number =
        text.size() <= 18 ? corvexa::ReadWholeNumber<long long>(text, {.minus = false}) : std::nullopt;
    // Text that is no number, has too many digits or lies outside the range ends in the same
    // error. With a range from 1, " 120 " is trimmed and returned as 120, while "0" throws.
    if (!number || *number < minimum || *number > maximum)
        throw ESetupError("The setup key \"" + key + "\" must be a whole number from " + std::to_string(minimum) +
                          " to " + std::to_string(maximum) + ", not \"" + text + "\"");
    return *number;
}

std::optional<std::vector<std::string>> TIOUtils::ReadSetupTextList(const std::string& key) {
    const std::string path = GetSetupDirectory();
    // With false the function throws rather than return nullopt, so the result can be dereferenced
    // at once.
    const corvexa::JsonValue document = *ReadSetupDocument(path, false);

    const corvexa::JsonValue* value = document.Find(key);  // first duplicate wins
    using Type = corvexa::JsonValue::Type;
    // Callers can tell an absent key from an empty array: the first gives nullopt, the second an
    // empty list.
    if (value == nullptr || value->type == Type::Null) return std::nullopt;
    const std::string notAList = "The setup key \"" + key + "\" in " + path + " is not an array of texts";
    if (value->type != Type::Array) throw ESetupError(notAList);
    std::vector<std::string> texts;
    for (const auto& item : value->items) {
        // One item of another type fails the whole list, so no shortened list is returned.
        if (item.type != Type::String) throw ESetupError(notAList);
        texts.push_back(item.text);
    }
    return texts;
}

std::string TIOUtils::FileNamePart(const std::string& text, std::size_t maxLength) {
    std::string part;
    for (char c : text) {
        // The limit counts kept characters, not input: "a/b/c/d" with a limit of 3 gives "abc".
        // Dots and slashes are dropped, so "../a b.txt" becomes "abtxt". The result is empty when
        // nothing qualifies, which callers must expect.
        if (part.size() >= maxLength) break;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')
            part += c;
    }
    return part;
}

std::string TIOUtils::GetWebExtensionDirectory() {
    std::string folder;
    try {
        folder = ReadSetupKey("diretorioWebextension", Absent::EmptyText);
    } catch (const ESetupError&) {
        // Setup errors end here instead of reaching the caller, so a missing setup file gives the
        // same lone backslash as an empty key.
        folder.clear();
    }
    if (folder.empty() || folder.back() != '\\') folder += '\\';
    return folder;
}

std::string TIOUtils::GetFileVersion(const std::string& file) {
    static const std::string kNone = "0.0.0.0";
    try {
        std::ifstream in(file, std::ios::binary);
        if (!in) return kNone;
        Elf64_Ehdr header{};
        if (!in.read(reinterpret_cast<char*>(&header), sizeof header)) return kNone;
        // The table is read below as an array of Elf64_Shdr, so the entry size must match, and
        // e_shstrndx must lie within the array it indexes.
        if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
            header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shnum == 0 || header.e_shstrndx >= header.e_shnum)
            return kNone;
        std::vector<Elf64_Shdr> sections(header.e_shnum);
        in.seekg(static_cast<std::streamoff>(header.e_shoff));
        if (!in.read(reinterpret_cast<char*>(sections.data()), sections.size() * sizeof(Elf64_Shdr))) return kNone;
        const Elf64_Shdr& names = sections[header.e_shstrndx];
        // Caps the name table at 16 MB before memory is set aside for it, since the size comes
        // from the file.
        if (names.sh_size > (1u << 24)) return kNone;
        std::string nameTable(names.sh_size, '\0');
        in.seekg(static_cast<std::streamoff>(names.sh_offset));
        if (!in.read(nameTable.data(), static_cast<std::streamsize>(nameTable.size()))) return kNone;
        for (const Elf64_Shdr& section : sections) {
            // sh_name is an offset into the name table, so it is checked before use; the string's
            // own closing NUL stops strcmp at the end of the table.
            if (section.sh_name >= nameTable.size() || std::strcmp(nameTable.c_str() + section.sh_name, kVersionSection) != 0)
                continue;
            if (section.sh_size == 0 || section.sh_size > 64) return kNone;
            std::string text(section.sh_size, '\0');
            in.seekg(static_cast<std::streamoff>(section.sh_offset));
            if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) return kNone;
            text = text.c_str();
            static const std::regex kFourNumbers(R"((\d{1,5})\.(\d{1,5})\.(\d{1,5})\.(\d{1,5}))");
            std::smatch m;
            if (!std::regex_match(text, m, kFourNumbers)) return kNone;
            // Each part is a 16-bit word of the version.
            std::string result;
            for (int i = 1; i <= 4; ++i) {
                // Five digits can exceed 16 bits, and the mask keeps the low word: 70000 becomes
                // 4464. Going through a number also drops leading zeros, so "01" becomes "1".
                unsigned long part = std::stoul(m[i].str()) & 0xFFFF;
                result += (i > 1 ? "." : "") + std::to_string(part);
            }
            return result;
        }
    } catch (...) {
    }
    return kNone;
}

std::string TIOUtils::EncodeBase64Lines(const std::string& bytes) {
    std::ostringstream out;
    {
        Poco::Base64Encoder encoder(out);
        // Turns off the encoder's own line breaks, so that the loop below alone places them.
        encoder.rdbuf()->setLineLength(0);
        encoder << bytes;
        // Writes out the last group and its padding; without it the text read from the stream
        // could lack its end.
        encoder.close();
    }
    // CR LF after every 76 characters, none after the last line.
    const std::string flat = out.str();
    std::string lines;
    // Two extra bytes per 76 characters is one per 38, so the appends need no further allocation.
    lines.reserve(flat.size() + flat.size() / 38);
    // 57 bytes encode to 76 characters and stay on one line; 58 bytes encode to 80 and give a CR
    // LF and a second line of four. Empty input gives an empty text.
    for (std::size_t at = 0; at < flat.size(); at += 76) {
        if (at) lines += "\r\n";
        lines.append(flat, at, 76);
    }
    return lines;
}

std::string TIOUtils::EncodeFile(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw fs::filesystem_error("Cannot open file", fileName, std::make_error_code(std::errc::no_such_file_or_directory));
    std::ostringstream bytes;
    // Holds the whole file in memory, and the encoded copies come on top, so memory use is a
    // multiple of the file size.
    bytes << in.rdbuf();
    return EncodeBase64Lines(bytes.str());
}

std::string TIOUtils::DecodeFile(const std::string& base64, const std::string& destination) {
    std::istringstream in(base64);
    Poco::Base64Decoder decoder(in);
    // An existing destination is emptied here, before any of the Base64 text has been decoded.
    std::ofstream out(destination, std::ios::binary | std::ios::trunc);
    if (!out) throw fs::filesystem_error("Cannot write file", destination, std::make_error_code(std::errc::permission_denied));
    // The decoder skips line breaks, so text made by EncodeFile can be passed in unchanged.
    Poco::StreamCopier::copyStream(decoder, out);
    if (!out) throw fs::filesystem_error("Cannot write file", destination, std::make_error_code(std::errc::io_error));
    return destination;
}

void TIOUtils::ZipFiles(std::vector<std::string> files, const std::string& destination) {
    std::ofstream out(destination, std::ios::binary | std::ios::trunc);
    if (!out) throw fs::filesystem_error("Cannot create archive", destination, std::make_error_code(std::errc::permission_denied));
    // The flag says that the output can seek, which holds for a file stream but not for a network
    // one.
    Poco::Zip::Compress compress(out, true);
    // Only the bare file name is stored: /tmp/a/x.pdf goes in as x.pdf, without its folders.
    for (const std::string& file : files)
        compress.addFile(Poco::Path(file), Poco::Path(fs::path(file).filename().string()), Poco::Zip::ZipCommon::CM_DEFLATE,
                         Poco::Zip::ZipCommon::CL_NORMAL);
    // Writes the archive's central directory, without which readers cannot list the entries.
    compress.close();
}

void TIOUtils::ZipFile(const std::string& fileName, const std::string& destination) { ZipFiles({fileName}, destination); }

void TIOUtils::UnZipFiles(const std::string& fileName, const std::string& destination) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw fs::filesystem_error("Cannot open archive", fileName, std::make_error_code(std::errc::no_such_file_or_directory));
    Poco::Zip::Decompress decompress(in, Poco::Path(destination));  // refuses entries that leave the folder
    decompress.decompressAllFiles();
}

void TIOUtils::DeleteFilesFromFolder(const std::string& folder) {
    std::error_code ec;
    // A missing or unreadable folder sets ec and ends the loop at once, without an exception.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ignored;
        // Uses its own error code, so a file that cannot be deleted does not stop the rest.
        // Subfolders and their contents stay.
        if (it->is_regular_file(ignored)) fs::remove(it->path(), ignored);
    }
}
