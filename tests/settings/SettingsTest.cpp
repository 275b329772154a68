// Setup file location and reading, suite addresses, module version, Base64, ZIP.
// These tests rewrite the build's own setup file; CTest runs them alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ScratchFolder.h"
#include "SetupFileGuard.h"
#include "service/Norvale.API.Status.h"
#include "settings/Base.URL.h"
#include "settings/Utils.IOUtils.h"

namespace fs = std::filesystem;
using testing_support::ReadWholeFile;

namespace {

// Replaces the setup file for one test and puts the old one back.
class SetupFileTest : public ::testing::Test {
protected:
    void Write(const std::string& bytes) { setup_.Write(bytes); }

    // Declared before path_, because members are built in declaration order and path_ is filled
    // from setup_.Path().
    testing_support::SetupFileGuard setup_;
    const std::string path_ = setup_.Path();
};

}  // namespace

TEST(SetupLocation, FollowsTheInstallationLayout) {
    struct Case {
        const char* module;
        const char* setup;
    } cases[] = {
        {"/srv/suite/reports/libcorvexa_reports.so", "/srv/suite/files/setup.json"},
        {"/srv/suite/setup.exe", "/srv/suite/files/setup.json"},
        {"/srv/suite/SETUP.EXE", "/srv/suite/files/setup.json"},
        {"\\\\?\\/srv/suite/reports/libcorvexa_reports.so", "/srv/suite/files/setup.json"},
    };
    for (const Case& c : cases) EXPECT_EQ(TIOUtils::SetupFileForModule(c.module), c.setup) << c.module;
}

TEST(SetupLocation, TheServiceFindsItsOwnLibraryAndFolders) {
    // The answer names the shared library, not the test program that loaded it. The paths expected
    // below are derived from it, so the test does not depend on the build folder.
    const std::string module = TIOUtils::GetApplicationName();
    EXPECT_EQ(fs::path(module).filename(), "libcorvexa_reports.so");
    EXPECT_EQ(TIOUtils::GetApplicationPath(), fs::path(module).parent_path().string() + "/");
    EXPECT_EQ(TIOUtils::GetSetupDirectory(), fs::path(module).parent_path().parent_path().string() + "/files/setup.json");
    // The first call must leave the folder in place; the second finds it there and must answer the
    // same path.
    const std::string temp = TIOUtils::GetApplicationTempDirectory(true);
    EXPECT_EQ(temp, TIOUtils::GetApplicationPath() + "temp/");
    EXPECT_TRUE(fs::is_directory(temp));
    EXPECT_EQ(TIOUtils::GetApplicationTempDirectory(true), temp) << "an existing folder is fine";
}

TEST_F(SetupFileTest, ReadsKeysByTheSetupRules) {
    struct Case {
        const char* name;
        // A std::string, since the UTF-16 case holds zero bytes that would end a C string. Its
        // length of 20 is the two-byte mark plus nine two-byte units, and the unit E3 00 comes
        // back as UTF-8 C3 A3. Without a mark, a lone E9 is not valid UTF-8, so it is read as
        // Windows-1252 and becomes C3 A9.
        std::string bytes;
        const char* key;
        const char* expected;
    } cases[] = {
        {"number as its text", R"({"portaCorvexa": 3050})", "portaCorvexa", "3050"},
        {"string number", R"({"portaCorvexa": "3050"})", "portaCorvexa", "3050"},
        {"first duplicate wins", R"({"bancoCorvexa": "a.fdb", "bancoCorvexa": "b.fdb"})", "bancoCorvexa", "a.fdb"},
        {"utf-8 byte-order mark", "\xEF\xBB\xBF{\"usuarioCorvexa\": \"jos\xC3\xA9\"}", "usuarioCorvexa", "jos\xC3\xA9"},
        {"windows-1252 without mark", "{\"usuarioCorvexa\": \"jos\xE9\"}", "usuarioCorvexa", "jos\xC3\xA9"},
        {"utf-16 with mark", std::string("\xFF\xFE{\0\"\0k\0\"\0:\0\"\0\xE3\0\"\0}\0", 20), "k", "\xC3\xA3"},
        {"case-sensitive names", R"({"URLBASE": "x"})", "urlBase", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.bytes);
        EXPECT_EQ(TIOUtils::ReadSetupKey(c.key, TIOUtils::Absent::EmptyText), c.expected);
    }
}

TEST_F(SetupFileTest, AbsentKeysAndBrokenFiles) {
    // A null value counts as absent, while an object is a wrong value and throws even under
    // EmptyText.
    Write(R"({"urlBase": null, "objeto": {"a": 1}})");
    EXPECT_EQ(TIOUtils::ReadSetupKey("urlBase", TIOUtils::Absent::EmptyText), "");
    EXPECT_THROW(TIOUtils::ReadSetupKey("servidorCorvexa", TIOUtils::Absent::Error), ESetupError);
    EXPECT_THROW(TIOUtils::ReadSetupKey("objeto", TIOUtils::Absent::EmptyText), ESetupError);

    // Text that cannot be parsed behaves like a file without keys: empty text or an exception, as
    // the caller chose.
    Write("{not json");
    EXPECT_EQ(TIOUtils::ReadSetupKey("urlBase", TIOUtils::Absent::EmptyText), "");
    EXPECT_THROW(TIOUtils::ReadSetupKey("servidorCorvexa", TIOUtils::Absent::Error), ESetupError);

    // Valid JSON whose root is not an object throws even under EmptyText, unlike the unparsable
    // text above.
    Write("[1, 2]");
    EXPECT_THROW(TIOUtils::ReadSetupKey("urlBase", TIOUtils::Absent::EmptyText), ESetupError);

    fs::remove(path_);
    try {
        TIOUtils::ReadSetupKey("urlBase", TIOUtils::Absent::EmptyText);
        FAIL() << "a missing file must fail";
    } catch (const ESetupError& e) {
        EXPECT_EQ(std::string(e.what()), path_ + " not found");
    }
}

TEST_F(SetupFileTest, WebExtensionFolderEndsWithABackslash) {
    struct Case {
        const char* json;
        const char* expected;
    } cases[] = {
        {R"({"diretorioWebextension": "C:\\web"})", "C:\\web\\"},
        {R"({"diretorioWebextension": "C:\\web\\"})", "C:\\web\\"},
        {R"({})", "\\"},
        {R"({"diretorioWebextension": [1]})", "\\"},
    };
    // The backslash is added only where it is missing, so the first two cases agree. An absent key
    // or an array leaves just the backslash.
    for (const Case& c : cases) {
        Write(c.json);
        EXPECT_EQ(TIOUtils::GetWebExtensionDirectory(), c.expected) << c.json;
    }
}

TEST_F(SetupFileTest, SuiteAddressesComeFreshFromTheSetupFile) {
    struct Case {
        const char* json;
        const char* auth;
        const char* corvexa;
        const char* logo;
        const char* files;
    } cases[] = {
        {R"({"urlBase": "https://suite.example/norvale"})", "https://suite.example/norvale/api/auth/",
         "https://suite.example/norvale/api/corvexa/", "https://suite.example/norvale/corvexa/img/logo.png",
         "https://suite.example/norvale/api/files/"},
        {R"({"urlBase": "https://suite.example/norvale/", "urlBaseExterna": "https://x/"})",
         "https://suite.example/norvale/api/auth/", "https://suite.example/norvale/api/corvexa/",
         "https://suite.example/norvale/corvexa/img/logo.png", "https://suite.example/norvale/api/files/"},
        {R"({"urlBaseExterna": "https://x/"})", "/api/auth/", "/api/corvexa/", "/corvexa/img/logo.png", "/api/files/"},
        {"not json", "/api/auth/", "/api/corvexa/", "/corvexa/img/logo.png", "/api/files/"},
    };
    // The file changes between rounds while the process stays, so an address kept from an earlier
    // read would fail the next case. A missing final slash is supplied, and without urlBase the
    // addresses start at "/".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        Write(c.json);
        EXPECT_EQ(TBaseURL::Auth(true, false), c.auth);
        EXPECT_EQ(TBaseURL::Corvexa(true, false), c.corvexa);
        EXPECT_EQ(TBaseURL::CorvexaLogo(true), c.logo);
        EXPECT_EQ(TBaseURL::Arquivo(true, false), c.files);
    }
    // The first argument picks the key: true reads urlBase, false reads urlBaseExterna.
    Write(R"({"urlBase": "http://a/", "urlBaseExterna": "http://b"})");
    EXPECT_EQ(TBaseURL::Auth(false, false), "http://b/api/auth/");
    Write(R"({"urlBase": {"x": 1}})");
    EXPECT_ANY_THROW(TBaseURL::Auth(true, false));
}

TEST(FileVersion, ReadsTheStampOrAnswersZeros) {
    EXPECT_EQ(TIOUtils::GetFileVersion(TIOUtils::GetApplicationName()), "1.0.0.1");
    const fs::path text = fs::temp_directory_path() / "corvexa-version-test.txt";
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // GetFileVersion reads it.
    std::ofstream(text) << "no version here";
    for (const std::string& file : {text.string(), std::string("/no/such/file"), std::string("/proc/self/exe")})
        EXPECT_EQ(TIOUtils::GetFileVersion(file), "0.0.0.0") << file;
    fs::remove(text);
}

TEST(Base64, BreaksLinesAfter76CharactersWithCrLf) {
    EXPECT_EQ(TIOUtils::EncodeBase64Lines("ab"), "YWI=");
    // 57 bytes make 19 groups of three, and 19 x 4 gives the 76 characters of one full line.
    std::string exactLine(57, 'x');  // 76 characters, no break after the last line
    EXPECT_EQ(TIOUtils::EncodeBase64Lines(exactLine).find('\r'), std::string::npos);
    // 100 bytes need 34 groups, so 136 characters: 76, one CR LF, then 60, which makes 138 in all.
    std::string encoded = TIOUtils::EncodeBase64Lines(std::string(100, 'x'));
    EXPECT_EQ(encoded.find("\r\n"), 76u);
    EXPECT_EQ(encoded.size(), 136u + 2);
    EXPECT_NE(encoded.back(), '\n');

    const fs::path folder = fs::temp_directory_path() / "corvexa-b64-test";
    fs::create_directories(folder);
    std::string bytes;
    // Since 7 and 256 share no factor, the 1000 steps pass through all 256 byte values, zero, CR
    // and LF among them.
    for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 7);
    std::ofstream(folder / "in.bin", std::ios::binary) << bytes;
    const std::string out = (folder / "out.bin").string();
    EXPECT_EQ(TIOUtils::DecodeFile(TIOUtils::EncodeFile((folder / "in.bin").string()), out), out);
    EXPECT_EQ(ReadWholeFile(out), bytes);
    fs::remove_all(folder);
}

TEST(Zip, PacksBareNamesWithDeflateAndUnpacks) {
    const fs::path folder = fs::temp_directory_path() / "corvexa-zip-test";
    fs::remove_all(folder);
    fs::create_directories(folder / "a" / "deep");
    std::ofstream(folder / "a" / "one.txt") << std::string(10000, 'a');
    std::ofstream(folder / "a" / "deep" / "two.txt") << "Relatório";
    const std::string archive = (folder / "pack.zip").string();
    // two.txt comes from a/deep yet must land directly in out, a folder that UnZipFiles has to
    // create itself.
    TIOUtils::ZipFiles({(folder / "a" / "one.txt").string(), (folder / "a" / "deep" / "two.txt").string()}, archive);
    // Stored without compression, one.txt alone would take 10000 bytes.
    EXPECT_LT(fs::file_size(archive), 1000u) << "compressed";
    TIOUtils::UnZipFiles(archive, (folder / "out").string());
    EXPECT_EQ(ReadWholeFile(folder / "out" / "one.txt"), std::string(10000, 'a'));
    EXPECT_EQ(ReadWholeFile(folder / "out" / "two.txt"), "Relatório");

    TIOUtils::DeleteFilesFromFolder((folder / "out").string());
    // is_empty throws for a missing path, so this also shows that the folder itself is kept.
    EXPECT_TRUE(fs::is_empty(folder / "out"));
    fs::remove_all(folder);
}

TEST(Status, StartTimeUsesTheBrazilianFormat) {
    std::tm noon{};
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 stand for December 2026.
    noon.tm_year = 126, noon.tm_mon = 11, noon.tm_mday = 5, noon.tm_hour = 14, noon.tm_min = 3, noon.tm_sec = 9;
    EXPECT_EQ(TNorvale::FormatStartTime(noon), "05/12/2026 14:03:09");
    std::tm midnight = noon;
    // A time of exactly 00:00:00 is left out of the text.
    midnight.tm_hour = midnight.tm_min = midnight.tm_sec = 0;
    EXPECT_EQ(TNorvale::FormatStartTime(midnight), "05/12/2026");
    EXPECT_EQ(&TNorvale::GetInstance(), &TNorvale::GetInstance());
}
