#pragma once
// A CSV file as a dataset read forward: the rows come from the file as the
// band engine moves on, one row in memory at a time, as a database cursor
// gives them. The file is read once first to learn the column types and the
// row count, so the values are typed as ReadCsvDataSet types them (Csv.h).
//
//   report::CsvFileDataSet processes("processos.csv");   // ReportException if malformed
//   report.AddDataSet("Processos", processes);
//
// First starts the file again; RecordCount is known from the first reading.
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/report/Csv.h"
#include "platform/report/DataSet.h"

namespace report {

class CsvFileDataSet final : public IDataSet {
public:
    explicit CsvFileDataSet(std::string path);
    ~CsvFileDataSet() override;
    CsvFileDataSet(const CsvFileDataSet&) = delete;
    CsvFileDataSet& operator=(const CsvFileDataSet&) = delete;

    int FieldCount() const override { return static_cast<int>(names_.size()); }
    const std::string& FieldName(int index) const override { return names_.at(static_cast<std::size_t>(index)); }
    FieldType TypeOfField(int index) const override { return types_.at(static_cast<std::size_t>(index)); }
    const Value& FieldValue(int index) const override;
    void First() override;
    void Next() override;
    bool Eof() const override { return eof_; }
    std::int64_t RecordCount() const override { return rows_; }

private:
    // Opens the file at its first data row.
    void Rewind();
    void ReadRow();

    std::string path_;
    char separator_ = ',';
    std::vector<std::string> names_;
    std::vector<FieldType> types_;
    std::int64_t rows_ = 0;
    std::streamoff dataStart_ = 0;
    std::vector<char> buffer_;
    std::ifstream in_;
    std::unique_ptr<CsvRecords> records_;
    std::vector<std::string> record_;
    std::vector<Value> row_;
    bool eof_ = true;
};

}  // namespace report
