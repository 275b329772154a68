// A raised stop ends a preparation at its next row: the client of the request
// has gone, and nothing more of the report is read or laid out.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/Cancellation.h"
#include "platform/report/Report.h"

namespace report {
namespace {

// Numbered rows without end, read one by one; the stop is raised when row
// `raiseAt` is reached, and the rows read are counted.
class EndlessRows final : public IDataSet {
public:
    EndlessRows(std::shared_ptr<corvexa::Cancellation> stop, int raiseAt) : stop_(std::move(stop)), raiseAt_(raiseAt) {}
    int FieldCount() const override { return 1; }
    const std::string& FieldName(int) const override { return name_; }
    FieldType TypeOfField(int) const override { return FieldType::Integer; }
    const Value& FieldValue(int) const override { return value_; }
    void First() override { Move(0); }
    void Next() override { Move(row_ + 1); }
    bool Eof() const override { return false; }
    std::int64_t RecordCount() const override { return 1'000'000'000; }
    int RowsRead() const { return row_ + 1; }

private:
    void Move(int row) {
        row_ = row;
        value_ = Value::Integer(row);
        if (row == raiseAt_) stop_->Cancel();
    }
    std::shared_ptr<corvexa::Cancellation> stop_;
    int raiseAt_;
    int row_ = 0;
    std::string name_ = "N";
    Value value_;
};

const char* const kList = R"(<TfrxReport><TfrxReportPage Name="P" PaperWidth="210" PaperHeight="297">
  <TfrxMasterData Name="Rows" DataSetName="Rows" Height="20" Width="718">
    <TfrxMemoView Name="N" Width="200" Height="18" Text="[Rows.&quot;N&quot;]"/>
  </TfrxMasterData></TfrxReportPage></TfrxReport>)";

TEST(PrepareStop, TheEngineStopsAtTheNextRow) {
    struct Case {
        const char* name;
        bool stream;  // pages handed on as they are finished
    } cases[] = {{"pages kept", false}, {"pages handed on", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stop = std::make_shared<corvexa::Cancellation>();
        EndlessRows rows(stop, 500);
        Report r;
        r.LoadFromXml(kList);
        r.AddDataSet("Rows", rows);
        PrepareLimits limits;
        limits.stop = stop;
        r.SetLimits(limits);
        if (c.stream) {
            std::vector<PreparedPage> pages;
            CollectingPageSink sink(pages);
            EXPECT_THROW(r.PrepareInto(sink), corvexa::RequestCancelled);
        } else {
            EXPECT_THROW(r.Prepare(), corvexa::RequestCancelled);
        }
        // Without the stop the layout would print until its page limit.
        EXPECT_LE(rows.RowsRead(), 502);
    }
}

}  // namespace
}  // namespace report
