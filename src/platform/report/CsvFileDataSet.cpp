/*
 * Serves a CSV file's rows one at a time by reading the file twice. The constructor finds the
 * separator, takes the field names from the header, then runs through the rows to count them and
 * settle the column types. First and Next later read again from the stored data offset and convert
 * each field with those types. Both readings share one stream and one record buffer, so the
 * dataset has a single position in the file.
 */
#include "platform/report/CsvFileDataSet.h"

#include "platform/report/Errors.h"

namespace report {

namespace {

// Larger reads than the stream's default: the file is read twice, end to end.
constexpr std::size_t kReadBuffer = 1 << 16;

const Value kNull;

}  // namespace

CsvFileDataSet::CsvFileDataSet(std::string path) : path_(std::move(path)), buffer_(kReadBuffer) {
    // Set before open, since a file buffer may ignore a buffer handed to it once the file is open.
    in_.rdbuf()->pubsetbuf(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    in_.open(path_, std::ios::binary);
    if (!in_) throw ReportException("cannot read " + path_);
    std::string firstLine;
    std::getline(in_, firstLine);
    separator_ = CsvSeparator(firstLine);
    // An empty file leaves the stream failed after getline, and a seek on a failed stream does
    // nothing.
    in_.clear();
    in_.seekg(firstLine.starts_with("\xEF\xBB\xBF") ? 3 : 0);
    records_ = std::make_unique<CsvRecords>(*in_.rdbuf(), separator_);
    if (!records_->Next(record_)) throw ReportException("CSV text has no header line");
    for (std::string& name : record_) {
        if (name.empty()) throw ReportException("CSV header has an empty field name");
        names_.push_back(std::move(name));
    }
    dataStart_ = in_.tellg();
    // The first reading: every value typed, nothing kept.
    CsvColumnTypes types(names_.size());
    while (records_->Next(record_)) {
        ++rows_;
        types.CheckWidth(record_, rows_ + 1);
        for (std::size_t f = 0; f < record_.size(); ++f) types.Note(f, record_[f]);
    }
    for (std::size_t f = 0; f < names_.size(); ++f) types_.push_back(types.Final(f));
    Rewind();
    ReadRow();
}

CsvFileDataSet::~CsvFileDataSet() { NotifyGone(); }

void CsvFileDataSet::Rewind() {
    in_.clear();
    in_.seekg(dataStart_);
    if (!in_) throw ReportException("cannot read " + path_ + " again");
}

void CsvFileDataSet::ReadRow() {
    eof_ = !records_->Next(record_);
    if (eof_) return;
    // The file may have changed since it was first read.
    if (record_.size() > names_.size()) throw ReportException(path_ + " changed while it was read");
    row_.resize(names_.size());
    // A row shorter than the header gets Null in its missing columns.
    for (std::size_t f = 0; f < names_.size(); ++f) row_[f] = f < record_.size() ? CsvValue(record_[f], types_[f]) : Value::Null();
}

const Value& CsvFileDataSet::FieldValue(int index) const {
    if (eof_ || index < 0 || index >= FieldCount()) return kNull;
    return row_[static_cast<std::size_t>(index)];
}

void CsvFileDataSet::First() {
    Rewind();
    ReadRow();
    NotifyScrolled();
}

void CsvFileDataSet::Next() {
    if (!eof_) ReadRow();
    NotifyScrolled();
}

}  // namespace report
