/* The journal of posting: every stock movement and every other effect a
   posted bill booked, so that a red word undoes exactly what was booked. */

/* One movement of stock: a base goods in a storehouse (and a layer of a
   layered goods), signed quantity in base units and signed cost sum. */
CREATE TABLE STOCKMOVE (
  ID_             T_KEYID NOT NULL,
  CD_             T_CREATETIME,
  BILL_ID         T_ID NOT NULL,
  BILLDETAIL_ID   T_ID,
  GOODSID         T_ID NOT NULL,
  STOREHOUSE_ID   T_ID NOT NULL,
  BATCH_ID        T_ID,
  QTY             T_QTY,
  COSTSUM         T_MONEY,
  CONSTRAINT PK_STOCKMOVE PRIMARY KEY (ID_)
);
CREATE INDEX IX_STOCKMOVE_BILL ON STOCKMOVE (BILL_ID);
CREATE INDEX IX_STOCKMOVE_DETAIL ON STOCKMOVE (BILLDETAIL_ID);

/* Other effects of a post, by KIND:
   PARTNER    OBJECT_ID partner, AMOUNT receivable change, AMOUNT2 payable change
   MFCOMPANY  OBJECT_ID logistics company, AMOUNT / AMOUNT2 likewise
   ORDER      OBJECT_ID order line, QTY quantity taken over (order line units)
   ANGENCY    OBJECT_ID base goods, OBJECT2_ID partner, OBJECT3_ID kind (0 in, 1 out),
              QTY, AMOUNT money, AMOUNT2 cost sum
   VIPSCORE   OBJECT_ID card, QTY score
   SEQUENCE   OBJECT_ID goods, OBJECT2_ID storehouse, OBJECT3_ID line, QTY +1 in / -1 out,
              CODE_ serial number
   SEQCHANGE  OBJECT_ID goods, CODE_ old serial number, CODE2 new one */
CREATE TABLE POSTEFFECT (
  ID_             T_KEYID NOT NULL,
  CD_             T_CREATETIME,
  BILL_ID         T_ID NOT NULL,
  KIND            VARCHAR(20) NOT NULL,
  OBJECT_ID       T_ID,
  OBJECT2_ID      T_ID,
  OBJECT3_ID      T_ID,
  QTY             T_QTY,
  AMOUNT          T_MONEY,
  AMOUNT2         T_MONEY,
  CODE_           VARCHAR(100),
  CODE2           VARCHAR(100),
  CONSTRAINT PK_POSTEFFECT PRIMARY KEY (ID_)
);
CREATE INDEX IX_POSTEFFECT_BILL ON POSTEFFECT (BILL_ID);

/* Balances of the leaf accounts as the vouchers carry them (posting writes
   vouchers, never a total row); P_ACCOUNT_RECALC copies them into ACCOUNT. */
CREATE VIEW V_ACCOUNTBALANCE (ID_, CODE_, NAME_, SHOP_ID, DIRECTION, INIDEBIT, INICREDIT, DEBIT, CREDIT,
                              TOTALREMAIN) AS
  SELECT A.ID_, A.CODE_, A.NAME_, A.SHOP_ID, COALESCE(A.DIRECTION, 1), A.INIDEBIT, A.INICREDIT,
         COALESCE(C.DEBIT, 0), COALESCE(C.CREDIT, 0),
         (COALESCE(A.INIDEBIT, 0) - COALESCE(A.INICREDIT, 0) + COALESCE(C.DEBIT, 0) - COALESCE(C.CREDIT, 0))
           * COALESCE(A.DIRECTION, 1)
  FROM ACCOUNT A
  LEFT JOIN (SELECT ACCOUNT_ID, SUM(DEBIT) AS DEBIT, SUM(CREDIT) AS CREDIT FROM CREDENCE GROUP BY ACCOUNT_ID) C
    ON C.ACCOUNT_ID = A.ID_;

CREATE EXCEPTION E_QX_REFUSE '单据审核被拒绝。';

COMMIT;
