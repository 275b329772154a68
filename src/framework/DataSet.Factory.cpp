/*
 * Creates queries on one borrowed connection and hands them out in two ways: as a unique_ptr the
 * caller owns, or as a reference to a query kept in FItems until the factory is destroyed. Both
 * ways go through NewQuery, which reads FConnection at that moment, so a later SetConnection
 * affects just the queries made after it.
 */
#include "framework/DataSet.Factory.h"

std::shared_ptr<IDataSetFactory> TDataSetFactory::GetInstance() { return std::make_shared<TDataSetFactory>(); }

std::shared_ptr<IDataSetFactory> TDataSetFactory::GetInstance(db::Connection* connection) {
    if (connection == nullptr) throw EDataSetFactoryError("Connection is not defined");
    auto factory = std::make_shared<TDataSetFactory>();
    factory->SetConnection(connection);
    return factory;
}

IDataSetFactory& TDataSetFactory::SetConnection(db::Connection* connection) {
    if (connection != nullptr) FConnection = connection;
    return *this;
}

// Queries keep every row in memory once open, so the standard options (all
// rows fetched, silent) are how every query of this layer behaves.
std::unique_ptr<db::Query> TDataSetFactory::NewQuery() { return std::make_unique<db::Query>(FConnection); }

// The returned reference stays valid while FItems grows, because the vector moves the unique_ptrs
// and not the queries they point to.
db::Query& TDataSetFactory::NewOwnedQuery() {
    FItems.push_back(NewQuery());
    return *FItems.back();
}

std::unique_ptr<db::Query> TDataSetFactory::OpenSQL(const std::string& sql) {
    auto query = NewQuery();
    query->Open(sql);
    return query;
}

db::Query& TDataSetFactory::OpenOwnedSQL(const std::string& sql) {
    db::Query& query = NewOwnedQuery();
    query.Open(sql);
    return query;
}

std::unique_ptr<db::Query> TDataSetFactory::NewDMLQuery(const std::string& sql) {
    auto query = NewQuery();
    query->SetCachedUpdates(true);
    query->SQL().SetText(sql);
    query->SetArraySize(0);
    return query;
}

bool TDataSetFactory::ExecSQL(const std::string& sql) {
    try {
        auto query = NewQuery();
        query->SQL().SetText(sql);
        query->ExecSQL();
        return true;
    } catch (...) {
        return false;
    }
}
