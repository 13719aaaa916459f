/* Stock: quantities and cost per base goods and storehouse, batches, serial
   numbers in stock, consignment stock and stock limits. Quantities are in
   base units. */

SET SQL DIALECT 3;

CREATE TABLE STOCK (
  ID_             T_KEYID NOT NULL,
  CD_             T_CREATETIME,
  MD_             T_CREATETIME,
  GOODSID         T_ID NOT NULL,
  STOREHOUSE_ID   T_ID NOT NULL,
  QTY             T_QTY,
  COSTPRICE       T_PRICE,
  COSTSUM         T_MONEY,
  HELPQTY         T_QTY,
  INIQTY          T_QTY,
  INICOSTPRICE    T_PRICE,
  INICOSTSUM      T_MONEY,
  INIHELPQTY      T_QTY,
  CONSTRAINT PK_STOCK PRIMARY KEY (ID_),
  CONSTRAINT UQ_STOCK_GOODS UNIQUE (GOODSID, STOREHOUSE_ID)
);
CREATE INDEX IX_STOCK_STOREHOUSE ON STOCK (STOREHOUSE_ID);

/* Stock per batch (batch code, area, made date) for goods kept by batch. */
CREATE TABLE STOCK_BATCH (
  ID_             T_KEYID NOT NULL,
  CD_             T_CREATETIME,
  MD_             T_CREATETIME,
  GOODSID         T_ID NOT NULL,
  STOREHOUSE_ID   T_ID NOT NULL,
  BILLID          T_ID,
  PARTNERID       T_ID,
  FACTORYID       T_ID,
  INIQTY          T_QTY,
  QTY             T_QTY,
  COSTPRICE       T_PRICE,
  COSTSUM         T_MONEY,
  INICOSTPRICE    T_PRICE,
  INICOSTSUM      T_MONEY,
  HELPQTY         T_QTY,
  INIHELPQTY      T_QTY,
  AREA            T_NAME,
  BATCH_CODE      T_CODE,
  MADE_DATE       T_DATE,
  BUYDATE         T_DATE,
  ISOPEN          SMALLINT,
  CONSTRAINT PK_STOCK_BATCH PRIMARY KEY (ID_)
);
/* A post reads only the open layers (ISOPEN 1: quantity above zero), oldest
   first through the ascending index, newest first through the descending one;
   exhausted layers stay for the history and the red word. */
CREATE INDEX IX_STOCK_BATCH_GOODS ON STOCK_BATCH (GOODSID, STOREHOUSE_ID, ISOPEN, ID_);
CREATE DESCENDING INDEX IX_STOCK_BATCH_GOODS_DESC ON STOCK_BATCH (GOODSID, STOREHOUSE_ID, ISOPEN, ID_);

/* The stock keeps a quantity to the 6 decimals of a quantity (T_QTY), as it is
   written, so one that nets to nothing reads 0. */
SET TERM ^ ;
CREATE TRIGGER TBIU_STOCK_BATCH_OPEN FOR STOCK_BATCH ACTIVE BEFORE INSERT OR UPDATE POSITION 0
AS
BEGIN
  NEW.QTY = ROUND(NEW.QTY, 6);
  NEW.ISOPEN = IIF(NEW.QTY > 0.000001, 1, 0);
END^
CREATE TRIGGER TBIU_STOCK_QTY FOR STOCK ACTIVE BEFORE INSERT OR UPDATE POSITION 0
AS
BEGIN
  NEW.QTY = ROUND(NEW.QTY, 6);
END^
SET TERM ; ^

/* Serial numbers currently in stock. */
CREATE TABLE SEQUENCESTOCK (
  ID_             T_KEYID NOT NULL,
  CD_             T_CREATETIME,
  MD_             T_CREATETIME,
  STOREHOUSEID    T_ID NOT NULL,
  GOODSID         T_ID NOT NULL,
  SEQUENCECODE    VARCHAR(100) NOT NULL,
  BATCH_ID        T_ID,
  BILLID          T_ID,
  DETAILID        T_ID,
  REMARK          T_TEXT,
  CONSTRAINT PK_SEQUENCESTOCK PRIMARY KEY (ID_)
);
CREATE INDEX IX_SEQUENCESTOCK_CODE ON SEQUENCESTOCK (SEQUENCECODE);
CREATE INDEX IX_SEQUENCESTOCK_GOODS ON SEQUENCESTOCK (GOODSID, STOREHOUSEID);

/* Consignment stock per goods, partner and kind (0 consigned in, 1 out). */
CREATE TABLE ANGENCYSTOCK (
  ID_             T_KEYID NOT NULL,
  CD_             T_CREATETIME,
  MD_             T_CREATETIME,
  GOODSID         T_ID NOT NULL,
  PARTNERID       T_ID NOT NULL,
  ANGENCYTYPE     T_FLAG NOT NULL,
  SHOPID          T_ID DEFAULT 2 NOT NULL,
  QTY             T_QTY,
  TOTALMONEY      T_MONEY,
  COSTSUM         T_MONEY,
  INIQTY          T_QTY,
  INIMONEY        T_MONEY,
  INICOSTSUM      T_MONEY,
  CONSTRAINT PK_ANGENCYSTOCK PRIMARY KEY (ID_)
);
CREATE INDEX IX_ANGENCYSTOCK_KEY ON ANGENCYSTOCK (GOODSID, PARTNERID, ANGENCYTYPE, SHOPID);

/* Upper and lower stock limits; a shop-wide limit has STOREHOUSE_ID = -SHOP_ID. */
CREATE TABLE STOCKLIMIT (
  ID_             T_KEYID NOT NULL,
  CD_             T_CREATETIME,
  MD_             T_CREATETIME,
  GOODS_ID        T_ID NOT NULL,
  STOREHOUSE_ID   T_ID NOT NULL,
  GOODSCLASS_ID   T_ID,
  UPLIMIT         T_QTY,
  DOWNLIMIT       T_QTY,
  CONSTRAINT PK_STOCKLIMIT PRIMARY KEY (ID_)
);
CREATE INDEX IX_STOCKLIMIT_GOODS ON STOCKLIMIT (GOODS_ID, STOREHOUSE_ID);

COMMIT;
