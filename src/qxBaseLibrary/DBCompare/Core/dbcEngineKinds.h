// The one list of engine kinds. Each line is a kind, in the order of its
// ordinal (ordinals are stored and compared as numbers: a new kind goes at the
// end), and the function of its engine's folder that returns its descriptor
// (Engines/<engine>/dbc<Engine>Engine.cpp). The kind enumeration and the
// descriptor registry are both made from it; nothing else names an engine kind.
#pragma once

#define QX_DBC_ENGINE_KINDS(X)        \
    X(dbInterBase, FirebirdEngine)    \
    X(dbSybaseASA, ASAEngine)         \
    X(dbMySQL, MySQLEngine)           \
    X(dbOracle, OracleEngine)         \
    X(dbMSSQL, MSSQLEngine)           \
    X(dbPostgreSQL, PGSQLEngine)      \
    X(dbDB2, DB2Engine)               \
    X(dbSybaseASE, ASEEngine)         \
    X(dbPervasiveSQL, PervasiveEngine) \
    X(dbMSAccess, MSAccessEngine)     \
    X(dbParadox, ParadoxEngine)       \
    X(dbDBASE, DBaseEngine)           \
    X(dbCustomOLEDB, OLEDBEngine)
