#pragma once
// CSV as datasets read it: records split one at a time from a stream, and the
// type each column takes from its values. ReadCsvDataSet (every row in
// memory) and CsvFileDataSet (rows read as the engine asks) share them, so a
// file reads the same both ways.
//
// The first record holds the field names; the separator is ';' when the first
// line has one, ',' otherwise; fields may be quoted with '"' (then holding
// separators, "" for a quote, line breaks); blank lines are skipped. Values
// that read as an integer, a decimal with '.', an ISO date or date-time are
// typed as such; a column mixing integers and decimals is decimal, one mixing
// other kinds is text throughout, printed as written.
#include <cstdint>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/DataSet.h"
#include "platform/report/Value.h"

namespace report {

// The separator the header line uses.
char CsvSeparator(std::string_view text);

class CsvRecords {
public:
    CsvRecords(std::streambuf& source, char separator) : source_(source), separator_(separator) {}
    // The next record's fields; false at the end. Throws ReportException for
    // text that ends inside a quoted field.
    bool Next(std::vector<std::string>& record);

private:
    std::streambuf& source_;
    char separator_;
};

// Reads a text in place as a stream.
class TextBuffer final : public std::streambuf {
public:
    explicit TextBuffer(std::string_view text) {
        char* begin = const_cast<char*>(text.data());  // only read
        setg(begin, begin, begin + text.size());
    }
};

// The column types of a CSV's rows, learnt one value at a time.
class CsvColumnTypes {
public:
    explicit CsvColumnTypes(std::size_t columns) : types_(columns, FieldType::Unknown) {}
    // A row's fields, checked against the header's count (`record` counts
    // records from 1, the header being 1).
    void CheckWidth(const std::vector<std::string>& row, std::int64_t record) const;
    // The value of a column's field as its type so far reads it; Null when empty.
    Value Note(std::size_t column, const std::string& text);
    // A column never typed, or of mixed kinds, is text.
    FieldType Final(std::size_t column) const;

private:
    std::vector<FieldType> types_;
};

// A field's value once the column's type is known.
Value CsvValue(const std::string& text, FieldType columnType);

}  // namespace report
