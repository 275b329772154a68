// CSV read two ways: every row in memory (ReadCsvDataSet) and row by row from
// the file as the engine asks (CsvFileDataSet). Both must give the same
// fields, types and values, and refuse the same malformed text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/report/CsvFileDataSet.h"
#include "platform/report/Errors.h"
#include "platform/report/MemoryDataSet.h"

namespace report {
namespace {

namespace fs = std::filesystem;

class CsvFile {
public:
    explicit CsvFile(const std::string& text)
        : path_(fs::temp_directory_path() / ("csv-" + std::to_string(::getpid()) + "-" + std::to_string(++count_) + ".csv")) {
        std::ofstream(path_, std::ios::binary) << text;
    }
    ~CsvFile() { fs::remove(path_); }
    std::string Path() const { return path_.string(); }

private:
    fs::path path_;
    static inline int count_ = 0;
};

std::vector<std::vector<std::string>> Rows(IDataSet& ds) {
    std::vector<std::vector<std::string>> rows;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        std::vector<std::string> row;
        for (int f = 0; f < ds.FieldCount(); ++f)
            row.push_back(std::to_string(static_cast<int>(ds.FieldValue(f).kind())) + ":" + ds.FieldValue(f).AsText());
        rows.push_back(std::move(row));
    }
    return rows;
}

TEST(CsvDataSets, FileReadForwardGivesWhatMemoryGives) {
    // A byte-order mark, quoted separators, quotes and line breaks, CR LF and
    // LF, a blank line, empty values, an integer column, one mixing integers
    // and decimals, one mixing numbers and words, dates, a short last row.
    const std::string text =
        "\xEF\xBB\xBF" "ID;NOME;VALOR;CODIGO;ABERTURA;OBS\r\n"
        "1;\"Souza; Ana\";10;A1;2024-03-01;\"diz \"\"sim\"\"\"\r\n"
        "\r\n"
        "2;Lima;10.5;7;2024-03-02;\"duas\nlinhas\"\n"
        "3;;;;;\n"
        "4;Rocha;3\n";
    CsvFile file(text);
    auto memory = ReadCsvDataSet(text);
    CsvFileDataSet forward(file.Path());
    ASSERT_EQ(forward.FieldCount(), memory->FieldCount());
    for (int f = 0; f < forward.FieldCount(); ++f) {
        EXPECT_EQ(forward.FieldName(f), memory->FieldName(f));
        EXPECT_EQ(forward.TypeOfField(f), memory->TypeOfField(f)) << memory->FieldName(f);
    }
    EXPECT_EQ(forward.TypeOfField(0), FieldType::Integer);
    EXPECT_EQ(forward.TypeOfField(2), FieldType::Number);
    EXPECT_EQ(forward.TypeOfField(3), FieldType::Text);  // "A1" then 7: printed as written
    EXPECT_EQ(forward.RecordCount(), 4);
    const auto rows = Rows(forward);
    EXPECT_EQ(rows, Rows(*memory));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][1].substr(rows[0][1].find(':') + 1), "Souza; Ana");
    EXPECT_EQ(rows[1][5].substr(rows[1][5].find(':') + 1), "duas\nlinhas");
    // First starts the file again.
    EXPECT_EQ(Rows(forward), rows);
}

TEST(CsvDataSets, MalformedTextIsRefusedTheSameWayByBoth) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "no header line"},
        {"A;;B\n1;2;3\n", "empty field name"},
        {"A;B\n1;2\n3;4;5\n", "CSV line 3 has 3 fields; the header has 2"},
        {"A;B\n1;\"open\n", "ends inside a quoted field"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CsvFile file(c.text);
        for (int way = 0; way < 2; ++way) {
            try {
                if (way == 0) ReadCsvDataSet(c.text);
                else CsvFileDataSet forward(file.Path());
                ADD_FAILURE() << "accepted, way " << way;
            } catch (const ReportException& e) {
                EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
            }
        }
    }
}

}  // namespace
}  // namespace report
