/* Tables of the plug-in modules: repair faults, repair task control and
   customer feedback. (Serial numbers, logistics money and commission plans
   live with the stock, bill and promotion tables.) */

SET SQL DIALECT 3;

/* Known faults with the suggested repair (REPAIRTYPE 0 own repair, 1 sent
   out, 2 on site, 3 exchange) and the expected fee. */
CREATE TABLE REPAIRFAULT (
  ID_                 T_KEYID NOT NULL,
  CD_                 T_CREATETIME,
  MD_                 T_CREATETIME,
  NAME_               T_NAME,
  PY_                 T_PY,
  CODE_               T_CODE,
  REPAIRFAULTCLASSID  T_ID,
  ERRORDESC           VARCHAR(1000),
  SUGGEST             VARCHAR(1000),
  REPAIRTYPE          T_FLAG,
  FEE                 T_MONEY,
  POSINDEX            T_RATE,
  REMARK              T_REMARK,
  CONSTRAINT PK_REPAIRFAULT PRIMARY KEY (ID_)
);
CREATE INDEX IX_REPAIRFAULT_CLASS ON REPAIRFAULT (REPAIRFAULTCLASSID);

/* Control of a repair task (one intake line): dispatch (CONTROLTYPE 0),
   stop (1) and customer feedback (2). */
CREATE TABLE REPAIRCONTROL (
  ID_               T_KEYID NOT NULL,
  CD_               T_CREATETIME,
  MD_               T_CREATETIME,
  REPAIRINDETIALID  T_ID NOT NULL,
  CONTROLTYPE       T_FLAG NOT NULL,
  REPAIRMANID       T_ID,
  EMERGENCY         T_FLAG,
  COMPLETELIMIT     T_FLAG,            /* 1: the task must be done LIMITDAYS after REPAIRSTARTDATE */
  REPAIRSTARTDATE   T_DATE,
  LIMITDAYS         DOUBLE PRECISION,
  PREDAYS           DOUBLE PRECISION,  /* warn this many days before the limit */
  STOPED            T_FLAG,
  STOPWHY           VARCHAR(1000),
  OPERATORID        T_ID,
  CONSTRAINT PK_REPAIRCONTROL PRIMARY KEY (ID_)
);
CREATE INDEX IX_REPAIRCONTROL_LINE ON REPAIRCONTROL (REPAIRINDETIALID, CONTROLTYPE);

CREATE TABLE REPAIRFEEDBACK (
  ID_               T_KEYID NOT NULL,
  CD_               T_CREATETIME,
  MD_               T_CREATETIME,
  REPAIRINDETAILID  T_ID NOT NULL,
  FBDATE            T_DATE,
  FBOPERATORID      T_ID,
  FBTYPE            T_FLAG,
  LINKMAN           T_NAME,
  LINKTEL           VARCHAR(60),
  LINKADDR          T_TEXT,
  LINKEMAIL         VARCHAR(100),
  SATISFACTION      T_FLAG,
  FEEDBACK          VARCHAR(2000),
  CONSTRAINT PK_REPAIRFEEDBACK PRIMARY KEY (ID_)
);
CREATE INDEX IX_REPAIRFEEDBACK_LINE ON REPAIRFEEDBACK (REPAIRINDETAILID);
/* The repair and pick-up bills of a repair task (its intake line). */
CREATE INDEX IX_BILL_REFORDERBILL ON BILL (REFORDERBILL_ID);

COMMIT;
