/* The journal of posting: every stock movement and every other effect a
   posted bill booked, so that a red word undoes exactly what was booked. */

/* One movement of stock: a base goods in a storehouse (and a layer of a
   layered goods), signed quantity in base units and signed cost sum. A
   movement of cost only (QTY 0) keeps in HELDQTY the quantity it revalued, so
   that a red word gives back only the share of what is still held. */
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
  HELDQTY         T_QTY,
  CONSTRAINT PK_STOCKMOVE PRIMARY KEY (ID_)
);
CREATE INDEX IX_STOCKMOVE_BILL ON STOCKMOVE (BILL_ID);
CREATE INDEX IX_STOCKMOVE_DETAIL ON STOCKMOVE (BILLDETAIL_ID, ID_);

/* A movement keeps its quantities to the 6 decimals of a quantity, as the stock does. */
SET TERM ^ ;
CREATE TRIGGER TBI_STOCKMOVE_QTY FOR STOCKMOVE ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
  NEW.QTY = ROUND(NEW.QTY, 6);
  NEW.HELDQTY = ROUND(NEW.HELDQTY, 6);
END^
SET TERM ; ^

/* Other effects of a post, by KIND:
   PARTNER    OBJECT_ID partner, AMOUNT receivable change, AMOUNT2 payable change
   MFCOMPANY  OBJECT_ID logistics company, AMOUNT / AMOUNT2 likewise
   ORDER      OBJECT_ID order line, QTY quantity taken over (order line units)
   ANGENCY    OBJECT_ID base goods, OBJECT2_ID partner, OBJECT3_ID kind (0 in, 1 out),
              QTY, AMOUNT money, AMOUNT2 cost sum
   VIPSCORE   OBJECT_ID card, QTY score
   SEQUENCE   OBJECT_ID goods, OBJECT2_ID storehouse, OBJECT3_ID line, QTY +1 in / -1 out,
              CODE_ serial number
   SEQCHANGE  OBJECT_ID goods, CODE_ old serial number, CODE2 new one
   SETTLE     OBJECT_ID the settled bill, OBJECT2_ID the BILLASSIGN row, AMOUNT money taken
              off the bill's LEFTMONEY
   MFSETTLE   the same for MATERIALFLOWBILLASSIGN and LEFTMATERIALFLOWMONEY
   RECENTPRICE OBJECT_ID goods unit, OBJECT2_ID base goods, AMOUNT the purchase price set,
              AMOUNT2 the price before
   SHORT      OBJECT_ID goods, OBJECT2_ID storehouse, OBJECT3_ID the outgoing STOCKMOVE, QTY the
              units beyond what the storehouse held, AMOUNT their cost; SHORTDONE once stock
              covered them all or their bill was red-worded
   SHORTCOVER OBJECT_ID the short STOCKMOVE, OBJECT2_ID goods, OBJECT3_ID the SHORT effect, QTY
              the units covered, AMOUNT the cost they went out at, AMOUNT2 what they cost now */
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
/* a red word looks for the next purchase that set a goods' price, read along ID_ */
CREATE INDEX IX_POSTEFFECT_OBJECT ON POSTEFFECT (OBJECT_ID, KIND, ID_);

/* The chart of accounts with live figures, the ones P_ACCOUNT_RECALC stores
   in ACCOUNT (posting writes vouchers, never a total row): a leaf has its
   initial amounts and the sums of its vouchers, an account with children the
   sums of the leaves below it (ten levels deep at most). */
CREATE VIEW V_ACCOUNTBALANCE (ID_, CODE_, NAME_, SHOP_ID, DIRECTION, INIDEBIT, INICREDIT, DEBIT, CREDIT,
                              TOTALREMAIN, CD_, MD_, PY_, PARENT_ID, INIREMAIN, TOTALSUM, ISSYSACCOUNT,
                              POSINDEX, REMARK) AS
  WITH RECURSIVE
    OWN (ID_, INIDEBIT, INICREDIT, DEBIT, CREDIT) AS (
      SELECT L.ID_, COALESCE(L.INIDEBIT, 0), COALESCE(L.INICREDIT, 0),
             (SELECT COALESCE(SUM(C.DEBIT), 0) FROM CREDENCE C WHERE C.ACCOUNT_ID = L.ID_),
             (SELECT COALESCE(SUM(C.CREDIT), 0) FROM CREDENCE C WHERE C.ACCOUNT_ID = L.ID_)
      FROM ACCOUNT L WHERE NOT EXISTS (SELECT 1 FROM ACCOUNT K WHERE K.PARENT_ID = L.ID_)),
    TREE (ROOT, ID_, LVL) AS (
      SELECT ID_, ID_, 0 FROM ACCOUNT
      UNION ALL
      SELECT T.ROOT, K.ID_, T.LVL + 1 FROM ACCOUNT K JOIN TREE T ON K.PARENT_ID = T.ID_ WHERE T.LVL < 10),
    SUMS (ID_, INIDEBIT, INICREDIT, DEBIT, CREDIT) AS (
      SELECT T.ROOT, COALESCE(SUM(O.INIDEBIT), 0), COALESCE(SUM(O.INICREDIT), 0), COALESCE(SUM(O.DEBIT), 0),
             COALESCE(SUM(O.CREDIT), 0)
      FROM TREE T LEFT JOIN OWN O ON O.ID_ = T.ID_ GROUP BY T.ROOT)
  /* the sums drive, so the vouchers are read once per level above them */
  SELECT A.ID_, A.CODE_, A.NAME_, A.SHOP_ID, COALESCE(A.DIRECTION, 1), S.INIDEBIT, S.INICREDIT, S.DEBIT,
         S.CREDIT, (S.INIDEBIT - S.INICREDIT + S.DEBIT - S.CREDIT) * COALESCE(A.DIRECTION, 1), A.CD_, A.MD_,
         A.PY_, A.PARENT_ID, (S.INIDEBIT - S.INICREDIT) * COALESCE(A.DIRECTION, 1), S.DEBIT - S.CREDIT,
         A.ISSYSACCOUNT, A.POSINDEX, A.REMARK
  FROM SUMS S JOIN ACCOUNT A ON A.ID_ = S.ID_;

CREATE EXCEPTION E_QX_REFUSE '单据审核被拒绝。';

COMMIT;
