#pragma once
// A report dataset: exposes a query (or an in-memory table) of the service
// to the layouts under a user name ("Principal", "Entidade"). The query opens
// when the report first reads it; the time spent opening is kept for the log.
#include <chrono>
#include <string>
#include <vector>

#include "platform/db/DataSet.h"
#include "platform/report/DataSet.h"

// The time the statements of one request take, each run counted once: a run
// that starts while another is running (a detail opened as its master opens,
// totals opened by a detail's calculated fields) is taken out of the outer
// run's time.
class TSqlClock {
public:
    // Runs `work` as one run; its own milliseconds (nested runs left out).
    template <class Work>
    double Measure(Work&& work) {
        Begin();
        try {
            work();
        } catch (...) {
            End();
            throw;
        }
        return End();
    }
    // Every finished run's own time so far.
    double TotalMilliseconds() const { return total_; }

private:
    using Clock = std::chrono::steady_clock;
    struct Run {
        Clock::time_point start;
        double nested = 0;
    };
    void Begin() { runs_.push_back({Clock::now(), 0}); }
    double End();
    std::vector<Run> runs_;
    double total_ = 0;
};

class TReportDataSet final : public report::IDataSet {
public:
    // `fieldAliases` are "FIELD=ALIAS" lines, as the dataset list shows them;
    // the time of opening and fetching goes through `clock` when given.
    TReportDataSet(std::string name, std::string userName, db::DataSet& source, std::vector<std::string> fieldAliases,
                   TSqlClock* clock = nullptr);
    ~TReportDataSet() override;

    const std::string& Name() const { return name_; }
    const std::string& UserName() const { return userName_; }
    const std::vector<std::string>& FieldAliases() const { return fieldAliases_; }
    db::DataSet& Source() { return source_; }

    int FieldCount() const override;
    const std::string& FieldName(int index) const override;
    report::FieldType TypeOfField(int index) const override;
    const report::Value& FieldValue(int index) const override;
    void First() override;
    void Next() override;
    bool Eof() const override;
    std::int64_t RecordCount() const override;

    // Time spent opening the query and, while it reads forward, fetching
    // (runs of other queries meanwhile left out when a clock is given).
    double OpenMilliseconds() const { return openMs_; }
    // Rows the open query has read.
    std::size_t RowsRead() const;

    // The value of a database field as the report engine sees it.
    static report::Value ToReportValue(const db::Field& field);

private:
    void EnsureOpen() const;
    void RowChanged();

    std::string name_, userName_;
    db::DataSet& source_;
    std::vector<std::string> fieldAliases_;
    TSqlClock* clock_;
    mutable std::vector<std::string> fieldNames_;
    mutable std::vector<report::Value> row_;
    mutable std::vector<bool> converted_;
    mutable double openMs_ = 0;
    mutable bool namesRead_ = false;
};
