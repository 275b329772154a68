#pragma once
// What the band engine needs of a dataset: fields, the current row, moving
// forward, and a notification when the row changes so that detail datasets
// can follow their master. The database layer's queries are adapted to this
// by the service; tests and the command-line renderer use MemoryDataSet.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/Value.h"

namespace report {

enum class FieldType { Unknown, Boolean, Integer, Number, Date, DateTime, Text, Blob };

class IDataSet;

// Told after a dataset moved to another row (First, Next) — how a detail
// dataset learns that its master changed row.
class IDataSetListener {
public:
    virtual ~IDataSetListener() = default;
    virtual void DataSetScrolled(IDataSet& source) = 0;
    // The source is being destroyed; forget it.
    virtual void DataSetGone(IDataSet& source) = 0;
};

class IDataSet {
public:
    virtual ~IDataSet();

    virtual int FieldCount() const = 0;
    virtual const std::string& FieldName(int index) const = 0;
    virtual FieldType TypeOfField(int index) const = 0;
    // Index of a field by name, case-insensitive; -1 when there is none.
    virtual int FieldIndex(std::string_view name) const;
    // Value of a field in the current row; Null at Eof. Blob fields hold their
    // bytes as Text. The reference stays valid until the dataset moves.
    virtual const Value& FieldValue(int index) const = 0;

    // Implementations call NotifyScrolled() at the end of First and Next.
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;
    // Rows in the dataset (for a detail: rows of the current master row);
    // -1 when unknown without reading them all.
    virtual std::int64_t RecordCount() const = 0;

    void AddListener(IDataSetListener* listener);
    void RemoveListener(IDataSetListener* listener);

protected:
    void NotifyScrolled();
    // Derived classes call this first in their destructor.
    void NotifyGone();

private:
    std::vector<IDataSetListener*> listeners_;
};

}  // namespace report
