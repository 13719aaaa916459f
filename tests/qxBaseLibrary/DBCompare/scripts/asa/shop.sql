% SQL Anywhere reload script of the shop database
-- written in the form dbunload gives
SET OPTION "PUBLIC"."DATE_ORDER" = 'YMD'
go
SET TEMPORARY OPTION STATISTICS = 3
go
GRANT CONNECT TO "clerk" IDENTIFIED BY Secret1
go
GRANT RESOURCE TO "clerk"
go
CREATE DOMAIN "money_t" NUMERIC(12,2) NOT NULL DEFAULT 0
go
CREATE TABLE "DBA"."customer" (
    "id"        integer NOT NULL DEFAULT autoincrement,
    "name"      varchar(40) NOT NULL,
    "credit"    "money_t" NULL,
    "big"       bigint NULL,
    "uid"       uniqueidentifier NULL DEFAULT newid(),
    "raw"       varbinary(16) NULL,
    "cnt"       unsigned int NULL,
    "rate"      double precision NULL,
    "created"   timestamp NULL DEFAULT current timestamp,
    "note"      long varchar NULL,
    PRIMARY KEY ("id"),
    UNIQUE ("name")
)
go
CREATE GLOBAL TEMPORARY TABLE "DBA"."work_t" (
    "k"         integer NOT NULL,
    "v"         char(10) NULL
) ON COMMIT PRESERVE ROWS
go
CREATE TABLE "bob"."Order Details" (
    "order_id"  integer NOT NULL DEFAULT global autoincrement (1000),
    "cust_id"   integer NOT NULL,
    "qty"       smallint NOT NULL CHECK (qty > 0),
    CONSTRAINT "pk_od" PRIMARY KEY ("order_id"),
    CHECK (order_id > 0)
)
go
ALTER TABLE "bob"."Order Details"
    ADD FOREIGN KEY "customer" ("cust_id") REFERENCES "DBA"."customer" ("id")
    ON UPDATE CASCADE ON DELETE SET NULL CHECK ON COMMIT
go
CREATE INDEX "ix_cust_name" ON "DBA"."customer" ( "name" ASC, "created" DESC )
go
COMMENT ON TABLE "DBA"."customer" IS 'Customers'
go
COMMENT ON COLUMN "DBA"."customer"."name" IS 'Name'
go
CREATE VIEW "DBA"."v_customer" (id, name)
AS select id, name from "DBA"."customer"
go
CREATE PROCEDURE "DBA"."p_list"( IN min_id integer DEFAULT 0 )
RESULT( id integer, name varchar(40) )
BEGIN
    select id, name from customer where id >= min_id
END
go
CREATE FUNCTION "DBA"."f_twice"( IN a integer )
RETURNS integer
DETERMINISTIC
BEGIN
    return a * 2
END
go
CREATE TRIGGER "tr_cust_ins" BEFORE INSERT, UPDATE OF name ORDER 1 ON "DBA"."customer"
REFERENCING NEW AS new_row
FOR EACH ROW
BEGIN
    set new_row.name = trim(new_row.name)
END
go
CREATE TRIGGER tr_od_del ON "bob"."Order Details" FOR DELETE
AS
    print 'deleted'
go
CREATE EVENT "ev_nightly" SCHEDULE "s1" START TIME '02:00' EVERY 24 HOURS ON (1, 15, 0) ENABLE
HANDLER
BEGIN
    message 'nightly'
END
go
CREATE PUBLICATION "DBA"."pub_sales" (
    TABLE "DBA"."customer" ("id", "name"),
    TABLE "bob"."Order Details"
)
go
GRANT SELECT, UPDATE ("name") ON "DBA"."customer" TO "clerk"
go
GRANT INSERT ON "DBA"."customer" TO "clerk"
go
