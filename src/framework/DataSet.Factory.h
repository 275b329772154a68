#pragma once
// Makes one-off queries on a connection with the service's standard options,
// optionally keeping them so that they go away with the factory.
#include <memory>
#include <string>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"

CORVEXA_DECLARE_EXCEPTION(EDataSetFactoryError, corvexa::Exception);

class IDataSetFactory {
public:
    virtual ~IDataSetFactory() = default;
    // Binds the factory to a connection (not owned); nullptr keeps the current one.
    virtual IDataSetFactory& SetConnection(db::Connection* connection) = 0;
    virtual db::Connection* GetConnection() const = 0;

    // A new query on the connection. Owned by the caller ...
    virtual std::unique_ptr<db::Query> NewQuery() = 0;
    // ... or by the factory (released with it).
    virtual db::Query& NewOwnedQuery() = 0;
    // NewQuery / NewOwnedQuery, then opened with the SQL text. Errors of the
    // database reach the caller unchanged.
    virtual std::unique_ptr<db::Query> OpenSQL(const std::string& sql) = 0;
    virtual db::Query& OpenOwnedSQL(const std::string& sql) = 0;
    // A caller-owned query for batch statements: cached updates on, the SQL
    // text set, parameter array size 0 (grow it with TDataSetUtils::IncArraySize).
    virtual std::unique_ptr<db::Query> NewDMLQuery(const std::string& sql) = 0;
    // Runs a statement; true when it ran, false on any error (swallowed).
    virtual bool ExecSQL(const std::string& sql) = 0;
};

class TDataSetFactory : public IDataSetFactory {
public:
    // A factory without a connection.
    static std::shared_ptr<IDataSetFactory> GetInstance();
    // A factory on the connection; nullptr fails with "Connection is not defined".
    static std::shared_ptr<IDataSetFactory> GetInstance(db::Connection* connection);

    IDataSetFactory& SetConnection(db::Connection* connection) override;
    db::Connection* GetConnection() const override { return FConnection; }
    std::unique_ptr<db::Query> NewQuery() override;
    db::Query& NewOwnedQuery() override;
    std::unique_ptr<db::Query> OpenSQL(const std::string& sql) override;
    db::Query& OpenOwnedSQL(const std::string& sql) override;
    std::unique_ptr<db::Query> NewDMLQuery(const std::string& sql) override;
    bool ExecSQL(const std::string& sql) override;

private:
    db::Connection* FConnection = nullptr;
    std::vector<std::unique_ptr<db::Query>> FItems;
};
