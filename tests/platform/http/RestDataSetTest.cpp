// A customised layout answer loaded into an in-memory table, the way the
// report services receive it from the product API.
#include "AuthTestSupport.h"
#include "platform/http/RestDataSet.h"

namespace authtest {
namespace {

// LAYOUT_TPR is a blob, which the loader fills by decoding Base64. NAME stays null when the answer
// does not fill it.
std::unique_ptr<db::MemTable> LayoutTable() {
    auto table = std::make_unique<db::MemTable>("mtReports");
    table->AddFieldDef({"LAYOUT_TPR", db::FieldType::Blob});
    table->AddFieldDef({"NAME", db::FieldType::String, 40});
    return table;
}

http::RestResponse Layout(const std::string& id, bool withToken = true) {
    http::RestRequest request(StandIn::Instance().BaseURL() + "api/corvexa/", "relatorios/" + id);
    if (withToken) request.AddHeader("Authorization", "bearer " + Sign(R"({"user":"ana","iat":1})", kTokenKey));
    return request.Execute();
}

class RestDataSetTest : public AuthTest {};

TEST_F(RestDataSetTest, LayoutAnswerLoadsDecodedBytes) {
    const auto owned = LayoutTable();
    db::MemTable& table = *owned;
    const auto answer = Layout("7");
    ASSERT_EQ(answer.StatusCode(), 200);
    // An object at the top counts as one record, and the table stands on it after the load.
    EXPECT_EQ(http::LoadJSONIntoDataSet(answer, table), 1u);
    EXPECT_EQ(table.FieldByName("LAYOUT_TPR").AsBytes(),
              "<?xml version=\"1.0\"?><TfrxReport Name=\"Relatório\"/>");
    EXPECT_TRUE(table.FieldByName("NAME").IsNull());
}

TEST_F(RestDataSetTest, LayoutThatIsNotBase64IsRefused) {
    const auto owned = LayoutTable();
    const auto answer = Layout("9");
    ASSERT_EQ(answer.StatusCode(), 200);
    try {
        http::LoadJSONIntoDataSet(answer, *owned);
        ADD_FAILURE() << "a layout that is not Base64 was loaded";
    } catch (const http::ERESTClientError& e) {
        EXPECT_STREQ(e.what(), "The answer's member for the field LAYOUT_TPR is not Base64");
    }
}

TEST_F(RestDataSetTest, ErrorAnswersLoadNoLayout) {
    const auto owned = LayoutTable();
    db::MemTable& table = *owned;
    for (const auto& answer : {Layout("8"), Layout("x"), Layout("7", false)}) {
        EXPECT_NE(answer.StatusCode(), 200);
        EXPECT_EQ(http::LoadJSONIntoDataSet(answer, table), 1u);  // the error object is one record
        // Loading an error answer does not fail, so callers must check the status before they use
        // the layout.
        EXPECT_TRUE(table.FieldByName("LAYOUT_TPR").IsNull());
    }
}

TEST_F(RestDataSetTest, BodyShapes) {
    // The stand-in's file search answers arrays; its other routes objects.
    db::MemTable table("mtFiles");
    // The answer is an array with one object, cod_arq "101" and cod_pas_arq "1". Field names match
    // members without regard to case, and the text "101" becomes the number 101 in the LargeInt
    // field.
    table.AddFieldDef({"COD_PAS_ARQ", db::FieldType::String, 20});
    table.AddFieldDef({"cod_arq", db::FieldType::LargeInt});
    const auto files = http::RestRequest(Suite().BaseURL() + "api/files/", "arquivos")
                           .AddHeader("Authorization", "Bearer " + Sign(R"({"user":"ana","iat":1})", kTokenKey))
                           .AddParameter("search", "alvará")
                           .Execute();
    EXPECT_EQ(http::LoadJSONIntoDataSet(files, table), 1u);
    EXPECT_EQ(table.FieldByName("COD_PAS_ARQ").AsString(), "1");
    EXPECT_EQ(table.FieldByName("cod_arq").AsLargeInt(), 101);

    const auto logo = http::RestRequest(Suite().BaseURL(), "corvexa/img/logo.png").Execute();
    // A body that is not JSON loads nothing and raises nothing, unlike JSONValue. The record from
    // the load before is gone as well, so a load replaces the table's rows.
    EXPECT_EQ(http::LoadJSONIntoDataSet(logo, table), 0u);
    EXPECT_TRUE(table.IsEmpty());
}

}  // namespace
}  // namespace authtest
