/*
 * Lets the comparer work through a TADOConnection that belongs to the host. SetConnected raises
 * the connect and disconnect events around opening and closing, while ReConnect and OpenSibling
 * open directly and let errors reach the caller. Queries borrow the connection pointer, so it must
 * outlive them.
 */
#include "dbcConnection_ADO.h"

#include <stdexcept>

#include "dbcEngine.h"

namespace qx::dbc {

TDBCConnectionADO::TDBCConnectionADO() {
    for (TDatabaseType kind : EngineKinds())
        if (EngineDescriptor(kind).ADODefault) SetDatabaseType(kind);
    SetConnectionType(cnADO);
}

bool TDBCConnectionADO::GetConnected() const { return Connection && Connection->Connection.IsOpen(); }

void TDBCConnectionADO::SetConnected(bool value) {
    if (!Connection) throw std::runtime_error("TDBCConnectionADO: Connection not assigned.");
    if (value == GetConnected()) return;
    if (value) {
        DoBeforeConnect();
        try {
            Connection->Connection.Open(Connection->ConnectionString);
        } catch (const std::exception& e) {
            // The error ends here as a message, so a caller must check GetConnected to learn
            // whether the connect worked.
            DoErrorMessage(e.what());
        }
        if (GetConnected()) DoAfterConnect();
    } else {
        DoBeforeDisconnect();
        // Work still in a transaction is committed before the close, not rolled back.
        if (Connection->Connection.InTransaction()) Connection->Connection.Commit();
        Connection->Connection.Close();
        DoAfterDisconnect();
    }
}

std::unique_ptr<TDBCQuery> TDBCConnectionADO::CreateQuery() {
    // The query takes the pointer as it is now; a later SetConnection doesn't reach it.
    return std::make_unique<TDBCADOQuery>(this, Connection);
}

bool TDBCConnectionADO::CreateDatabase() {
    if (!Connection) {
        DoErrorMessage(ClassName() + "(" + Name + "): Database not assigned.");
        return false;
    }
    if (GetConnected()) SetConnected(false);
    return true;
}

// The argument is not used: the host's connection string is opened again, without events and
// without a commit first.
void TDBCConnectionADO::ReConnect(const std::string&) {
    if (!Connection) return;
    if (Connection->Connection.IsOpen()) Connection->Connection.Close();
    Connection->Connection.Open(Connection->ConnectionString);
}

std::unique_ptr<TDBCCustomConnection> TDBCConnectionADO::OpenSibling() const {
    if (!GetConnected() || Connection->ConnectionString.empty()) return nullptr;
    auto sibling = std::make_unique<TDBCConnectionADO>();
    sibling->SetDatabaseType(DatabaseType);
    sibling->own_ = std::make_unique<TADOConnection>();
    sibling->own_->ConnectionString = Connection->ConnectionString;
    // Connection points into own_, so the sibling's connection lives exactly as long as the
    // sibling keeps own_.
    sibling->Connection = sibling->own_.get();
    sibling->Connection->Connection.Open(Connection->ConnectionString);
    return sibling;
}

void TDBCConnectionADO::StartTransaction() {
    if (Connection) Connection->Connection.StartTransaction();
}

void TDBCConnectionADO::Commit() {
    if (Connection) Connection->Connection.Commit();
}

void TDBCConnectionADO::Rollback() {
    if (Connection) Connection->Connection.Rollback();
}

bool TDBCConnectionADO::InTransaction() const { return Connection && Connection->Connection.InTransaction(); }

}  // namespace qx::dbc
