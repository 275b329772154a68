// Sample data made from what a layout reads: the fields it names, typed by
// how it uses them, groups that hold more than one row and detail rows that
// follow their master.
#include <gtest/gtest.h>

#include "platform/report/Report.h"
#include "platform/report/Rtf.h"
#include "platform/report/SampleData.h"

namespace report {
namespace {

// Orders (master, one group per customer) and their items (detail); the
// amount is summed, the date printed as a date, the price shown as a number,
// fields read only by the script and one only through a bound view.
constexpr const char* kLayout = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="6.9.3" ScriptText.Text="procedure M(Sender: TfrxComponent);&#13;&#10;begin&#13;&#10;  if &#60;Sales Orders.&#34;STATUS&#34;&#62; = 'X' then Memo1.Font.Size := &#60;FontSize&#62;;&#13;&#10;  Memo2.Text := dsItems.FieldByName('SKU').AsString + IntToStr(Items.FieldByName('GRADE').AsInteger);&#13;&#10;  if &#60;Sales Orders.&#34;RANK&#34;&#62; &#62; 3 then Memo1.Visible := False;&#13;&#10;end;&#13;&#10;begin end.">
  <Datasets>
    <item DataSet="dsOrders" DataSetName="Sales Orders"/>
    <item DataSet="dsItems" DataSetName="Items"/>
  </Datasets>
  <TfrxReportPage Name="Page1">
    <TfrxGroupHeader Name="GroupHeader1" Top="20" Height="20" Condition="&#60;Sales Orders.&#34;CUSTOMER&#34;&#62;"/>
    <TfrxMasterData Name="MasterData1" Top="50" Height="20" DataSet="dsOrders" DataSetName="Sales Orders">
      <TfrxMemoView Name="Memo1" Width="100" Height="20" Text="[Sales Orders.&#34;ISSUED&#34; #dd/mm/yyyy] [Caption] [Sales Orders.&#34;xMunicipio&#34;]"/>
    </TfrxMasterData>
    <TfrxDetailData Name="DetailData1" Top="80" Height="20" DataSet="dsItems" DataSetName="Items">
      <TfrxMemoView Name="Memo2" Width="100" Height="20" DisplayFormat.Kind="fkNumeric" Text="[Items.&#34;PRICE&#34;]"/>
      <TfrxMemoView Name="Memo3" Width="100" Height="20" DataSet="dsItems" DataSetName="Items" DataField="LABEL"/>
    </TfrxDetailData>
    <TfrxGroupFooter Name="GroupFooter1" Top="110" Height="20">
      <TfrxMemoView Name="Memo4" Width="100" Height="20" Text="[SUM(&#60;Sales Orders.&#34;AMOUNT&#34;&#62;,MasterData1)]"/>
    </TfrxGroupFooter>
  </TfrxReportPage>
</TfrxReport>)";

const SampleData::DataSet& Find(const SampleData& sample, std::string_view name) {
    for (const auto& d : sample.DataSets())
        if (NamesEqual(d.name, name)) return d;
    throw std::runtime_error("no sample dataset " + std::string(name));
}

FieldType TypeOf(const SampleData::DataSet& d, std::string_view field) {
    for (const auto& f : d.fields)
        if (NamesEqual(f.name, field)) return f.type;
    return FieldType::Unknown;
}

int IndexOf(IDataSet& d, std::string_view field) {
    for (int i = 0; i < d.FieldCount(); ++i)
        if (NamesEqual(d.FieldName(i), field)) return i;
    return -1;
}

TEST(SampleDataTest, FieldsAreTypedByHowTheLayoutUsesThem) {
    Report report;
    report.LoadFromXml(kLayout);
    SampleData sample(kLayout, report.GetLayout());
    const auto& orders = Find(sample, "Sales Orders");
    const auto& items = Find(sample, "Items");
    struct Case {
        const SampleData::DataSet* dataSet;
        const char* field;
        FieldType type;
    };
    const Case cases[] = {
        {&orders, "AMOUNT", FieldType::Number},   // summed
        {&orders, "ISSUED", FieldType::Date},     // #d suffix
        {&orders, "CUSTOMER", FieldType::Text},   // group condition
        {&orders, "STATUS", FieldType::Text},     // read by the script only
        {&orders, "RANK", FieldType::Number},     // compared with a number by the script
        {&items, "SKU", FieldType::Text},         // read by the script through the component's name
        {&items, "GRADE", FieldType::Number},     // read by the script as an integer
        {&orders, "xMunicipio", FieldType::Text}, // a town, though IPI is spelt inside
        {&items, "PRICE", FieldType::Number},     // numeric display format
        {&items, "LABEL", FieldType::Text},       // bound field
    };
    for (const Case& c : cases) EXPECT_EQ(TypeOf(*c.dataSet, c.field), c.type) << c.field;
    EXPECT_EQ(items.master, "Sales Orders");
}

TEST(SampleDataTest, GroupsHoldSeveralRowsAndDetailsFollowTheirMaster) {
    Report report;
    report.LoadFromXml(kLayout);
    SampleData sample(kLayout, report.GetLayout(), 4);
    IDataSet& orders = *Find(sample, "Sales Orders").rows;
    IDataSet& items = *Find(sample, "Items").rows;
    int customer = IndexOf(orders, "CUSTOMER");
    std::vector<std::string> customers;
    int itemsSeen = 0;
    for (orders.First(); !orders.Eof(); orders.Next()) {
        customers.push_back(orders.FieldValue(customer).AsText());
        int forThisOrder = 0;
        for (items.First(); !items.Eof(); items.Next()) ++forThisOrder;
        EXPECT_EQ(forThisOrder, 2);
        itemsSeen += forThisOrder;
    }
    ASSERT_EQ(customers.size(), 4u);
    EXPECT_EQ(customers[0], customers[1]);
    EXPECT_NE(customers[1], customers[2]);
    EXPECT_EQ(itemsSeen, 8);

    // The whole layout prepares over it without errors; the script's size
    // variable gets a number, every other unknown name prints as itself.
    sample.BindTo(report);
    PreparedReport pages = report.Prepare();
    ASSERT_TRUE(report.Errors().empty()) << report.ErrorText();
    EXPECT_GE(pages.pages.size(), 1u);
}

// A cross-tab names its fields in lists, never as DS."FIELD": its lines get
// values shared by neighbouring rows and its cells numbers, whatever their
// names suggest, so that the grid has totals to add up.
TEST(SampleDataTest, CrossTabFieldsComeFromItsLists) {
    constexpr const char* kCross = R"(<TfrxReport><Datasets><item DataSet="dsSales" DataSetName="Sales"/></Datasets>
      <TfrxReportPage Name="P"><TfrxReportTitle Name="T" Height="100" Width="718">
        <TfrxDBCrossView Name="Cross" Width="300" Height="60" DataSetName="Sales"
          RowFields.Text="REGION&#13;&#10;" ColumnFields.Text="QUARTER&#13;&#10;" CellFields.Text="REVENUE&#13;&#10;"/>
      </TfrxReportTitle></TfrxReportPage></TfrxReport>)";
    Report report;
    report.LoadFromXml(kCross);
    SampleData sample(kCross, report.GetLayout());
    const auto& sales = Find(sample, "Sales");
    EXPECT_EQ(TypeOf(sales, "REGION"), FieldType::Text);
    EXPECT_EQ(TypeOf(sales, "QUARTER"), FieldType::Text);
    EXPECT_EQ(TypeOf(sales, "REVENUE"), FieldType::Number);
    IDataSet& rows = *sales.rows;
    const int region = IndexOf(rows, "REGION");
    ASSERT_GE(region, 0);
    rows.First();
    const std::string first = rows.FieldValue(region).AsText();
    rows.Next();
    EXPECT_EQ(rows.FieldValue(region).AsText(), first);

    sample.BindTo(report);
    report.Prepare();
    ASSERT_TRUE(report.Errors().empty()) << report.ErrorText();
    EXPECT_TRUE(report.Warnings().empty()) << report.Warnings().front();
}

// A rich text's expressions are inside its RTF, which the document keeps as
// hexadecimal in a property block: its fields are found there.
TEST(SampleDataTest, RichTextFieldsAreFoundInsideItsRtf) {
    std::string hex;
    for (unsigned char c : PropertyBlockWithRtf("{\\rtf1\\ansi Dear \\b [Customers.\"NAME\"]\\b0 , you owe [Customers.\"BALANCE\"].\\par}")) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    const std::string layout = R"(<TfrxReport><Datasets><item DataSet="dsCustomers" DataSetName="Customers"/></Datasets>
      <TfrxReportPage Name="P"><TfrxMasterData Name="M" Height="40" Width="718" DataSetName="Customers">
        <TfrxRichView Name="Letter" Width="500" Height="40" PropData=")" + hex + R"("/>
      </TfrxMasterData></TfrxReportPage></TfrxReport>)";
    Report report;
    report.LoadFromXml(layout);
    SampleData sample(layout, report.GetLayout());
    const auto& customers = Find(sample, "Customers");
    EXPECT_EQ(TypeOf(customers, "NAME"), FieldType::Text);
    EXPECT_EQ(TypeOf(customers, "BALANCE"), FieldType::Text);
    sample.BindTo(report);
    report.Prepare();
    EXPECT_TRUE(report.Errors().empty()) << report.ErrorText();
}

}  // namespace
}  // namespace report
