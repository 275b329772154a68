/*
 * Feeds a database dataset to the report engine, opening it on the first read and converting
 * fields only when they are asked for. Reads pass through EnsureOpen, which also caches the field
 * names; converted values stay in the row cache until First or Next moves the source and
 * RowChanged drops them. Opening and forward fetching are timed, through the request's shared
 * clock when there is one, so that nested queries are not counted twice.
 */
#include "framework/Providers.ReportDataSet.h"

#include <algorithm>
#include <chrono>

namespace {
const report::Value kNull;
}  // namespace

// Closes the innermost run, so a Begin must be pending. The outer run is charged the full elapsed
// time, deeper runs included: an outer run of 100 ms around one of 30 ms keeps 70 as its own, and
// the total grows by 30 + 70 = 100.
double TSqlClock::End() {
    const Run run = runs_.back();
    runs_.pop_back();
    const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - run.start).count();
    if (!runs_.empty()) runs_.back().nested += elapsed;
    const double own = std::max(0.0, elapsed - run.nested);
    total_ += own;
    return own;
}

TReportDataSet::TReportDataSet(std::string name, std::string userName, db::DataSet& source,
                               std::vector<std::string> fieldAliases, TSqlClock* clock)
    : name_(std::move(name)),
      userName_(std::move(userName)),
      source_(source),
      fieldAliases_(std::move(fieldAliases)),
      clock_(clock) {}

namespace {

// Without a clock the plain elapsed time is returned, with any query opened meanwhile still inside
// it.
template <class Work>
double Timed(TSqlClock* clock, Work&& work) {
    if (clock) return clock->Measure(work);
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TReportDataSet::~TReportDataSet() { NotifyGone(); }

// Const because the engine's const getters trigger the opening; what it changes is mutable. A
// source found closed again is reopened and its fields are read anew, while one that was already
// open adds no opening time.
void TReportDataSet::EnsureOpen() const {
    if (!source_.Active()) {
        openMs_ += Timed(clock_, [this] { source_.Open(); });
        namesRead_ = false;
    }
    if (!namesRead_) {
        fieldNames_.clear();
        for (std::size_t i = 0; i < source_.FieldCount(); ++i) fieldNames_.push_back(source_.Fields(i).FieldName());
        // Both vectors keep one slot per field, and the cleared flags stop values of an earlier
        // opening from being served.
        row_.assign(fieldNames_.size(), report::Value());
        converted_.assign(fieldNames_.size(), false);
        namesRead_ = true;
    }
}

int TReportDataSet::FieldCount() const {
    EnsureOpen();
    return static_cast<int>(fieldNames_.size());
}

const std::string& TReportDataSet::FieldName(int index) const {
    EnsureOpen();
    return fieldNames_.at(static_cast<std::size_t>(index));
}

report::FieldType TReportDataSet::TypeOfField(int index) const {
    EnsureOpen();
    switch (source_.Fields(static_cast<std::size_t>(index)).DataType()) {
        case db::FieldType::Boolean: return report::FieldType::Boolean;
        case db::FieldType::SmallInt:
        case db::FieldType::Integer:
        case db::FieldType::LargeInt: return report::FieldType::Integer;
        case db::FieldType::Float:
        case db::FieldType::Decimal: return report::FieldType::Number;
        case db::FieldType::Date: return report::FieldType::Date;
        case db::FieldType::Time:
        case db::FieldType::DateTime: return report::FieldType::DateTime;
        case db::FieldType::Blob: return report::FieldType::Blob;
        default: return report::FieldType::Text;
    }
}

// Null gives an empty value whatever the field's type. Decimals pass through a double, so digits
// beyond its precision are lost.
report::Value TReportDataSet::ToReportValue(const db::Field& field) {
    if (field.IsNull()) return {};
    switch (field.DataType()) {
        case db::FieldType::Boolean: return report::Value::Bool(field.AsBoolean());
        case db::FieldType::SmallInt:
        case db::FieldType::Integer:
        case db::FieldType::LargeInt: return report::Value::Integer(field.AsLargeInt());
        case db::FieldType::Float: return report::Value::Number(field.AsFloat());
        case db::FieldType::Decimal: return report::Value::Number(field.AsDecimal().ToDouble());
        case db::FieldType::Date: {
            db::Date d = field.AsDate();
            return report::Value::Date(report::DaySerial(d.year, d.month, d.day));
        }
        case db::FieldType::Time: {
            db::Time t = field.AsTime();
            // A time is the fraction of a day, with the fraction field counted in ten-thousandths
            // of a second: 18:00:00 is 64800 / 86400 = 0.75.
            return report::Value::DateTime((t.hour * 3600.0 + t.minute * 60.0 + t.second + t.fraction / 10000.0) / 86400.0);
        }
        case db::FieldType::DateTime: {
            db::DateTime dt = field.AsDateTime();
            double seconds = dt.time.hour * 3600.0 + dt.time.minute * 60.0 + dt.time.second + dt.time.fraction / 10000.0;
            return report::Value::DateTime(report::DaySerial(dt.date.year, dt.date.month, dt.date.day) + seconds / 86400.0);
        }
        case db::FieldType::Blob: return report::Value::Text(field.AsBytes());
        default: return report::Value::Text(field.AsString());
    }
}

// Converts a field at most once per row. The reference points into the row cache, so its content
// can change once the row moves. An index out of range, a negative one included (the cast makes it
// huge), or a source past its end gives the shared null.
const report::Value& TReportDataSet::FieldValue(int index) const {
    EnsureOpen();
    auto at = static_cast<std::size_t>(index);
    if (at >= row_.size() || source_.Eof()) return kNull;
    if (!converted_[at]) {
        row_[at] = ToReportValue(source_.Fields(at));
        converted_[at] = true;
    }
    return row_[at];
}

// The flags are cleared before the notification, so that whoever reads a field in response gets
// the new row's value.
void TReportDataSet::RowChanged() {
    std::fill(converted_.begin(), converted_.end(), false);
    NotifyScrolled();
}

void TReportDataSet::First() {
    EnsureOpen();
    source_.First();
    RowChanged();
}

void TReportDataSet::Next() {
    EnsureOpen();
    if (source_.ReadsForward()) {
        // Rows read as the report goes: fetching them is the query's time too.
        openMs_ += Timed(clock_, [this] { source_.Next(); });
    } else {
        source_.Next();
    }
    RowChanged();
}

bool TReportDataSet::Eof() const {
    EnsureOpen();
    return source_.Eof();
}

// Does not open the query, unlike the other readers: asking for the count of a query the report
// never read gives 0 instead of running it.
std::size_t TReportDataSet::RowsRead() const { return source_.Active() ? source_.RowsRead() : 0; }

std::int64_t TReportDataSet::RecordCount() const {
    EnsureOpen();
    return static_cast<std::int64_t>(source_.RecordCount());
}
