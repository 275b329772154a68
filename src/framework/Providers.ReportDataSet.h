#pragma once
// A report dataset: exposes a query (or an in-memory table) of the service
// to the layouts under a user name ("Principal", "Entidade"). The query opens
// when the report first reads it; the time spent opening is kept for the log.
#include <string>
#include <vector>

#include "platform/db/DataSet.h"
#include "platform/report/DataSet.h"

class TReportDataSet final : public report::IDataSet {
public:
    // `fieldAliases` are "FIELD=ALIAS" lines, as the dataset list shows them.
    TReportDataSet(std::string name, std::string userName, db::DataSet& source, std::vector<std::string> fieldAliases);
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

    // Time spent opening the query and, while it reads forward, fetching.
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
    mutable std::vector<std::string> fieldNames_;
    mutable std::vector<report::Value> row_;
    mutable std::vector<bool> converted_;
    mutable double openMs_ = 0;
    mutable bool namesRead_ = false;
};
