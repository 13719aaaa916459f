/* Bills: bill types with their numbering, heads, lines, head balances,
   payment splits, cash-desk payments, serial numbers of lines, vouchers,
   settlements, attachments, split templates and the print log. */

SET SQL DIALECT 3;

/* Bill types; a type is named by its code. The numbering parts (prefix,
   date format, delimiters, number width, reset mode 0 never, 1 daily,
   2 monthly, 3 yearly) make the bill codes; "无" marks an absent part. */
CREATE TABLE BILLTYPE (
  ID_                   T_KEYID NOT NULL,
  CD_                   T_CREATETIME,
  MD_                   T_CREATETIME,
  NAME_                 T_NAME,
  PY_                   T_PY,
  CODE_                 T_CODE NOT NULL,
  PREFIX                VARCHAR(60),
  DATAFORMAT            VARCHAR(100),
  NUMBERFORMAT          VARCHAR(60),
  RESETMODE             T_FLAG,
  DELIMITER1            VARCHAR(8),
  DELIMITER2            VARCHAR(8),
  CURNUMBER             T_INT,
  LASTGETNUMBERDATETIME T_DATE,
  LASTGETNUMBERBILLID   T_ID,
  SHOP_ID               T_ID DEFAULT 2,
  INOUT                 T_FLAG,
  REMARK                T_TEXT,
  CONSTRAINT PK_BILLTYPE PRIMARY KEY (ID_)
);
CREATE INDEX IX_BILLTYPE_CODE ON BILLTYPE (CODE_);

/* What a bill type is: the one place it is written (rows in
   90_seed_billtypetraits.sql; adding a type: docs/posting.md). Posting, the
   services and the reports join it; the build makes the bill windows'
   compiled traits, the bill types' rights rows and the bill module's list
   from its seed rows. Each column's default is the value most types have
   (the compiled traits start from the same, qxBillTypeTraits.h); a type's
   seed row names only what differs from them.
   CODE_           the type's code in upper case, as posting names it;
   FAMILY          the posting family P_POST_EFFECTS runs (SALE, RETAIL, REPAIR,
                   PURCHASE, STOCK, EXPENSE, INCOME, MONEY, ADJUST, CREDENCE,
                   NONE); NULL: the type has no posting rule;
   MONEYSIGN       the sign its money is booked with (-1 returns, incomes,
                   money taken out);
   LINEDIRECTION   the direction a goods line must carry (F_BILLLINEDIRECTION):
                   1 in, -1 out, 2 each line its own, 0 not checked;
   TWOSTORES       its lines leave one storehouse for another;
   LINESRULE       how a post moves its goods lines' stock: STOCK in or out of
                   the line's storehouse (P_POST_STOCKLINES), MOVE from one
                   storehouse to another, SPLIT, CHECK to the counted quantity,
                   COSTCHANGE the cost alone, SERIALS renames serial numbers;
                   NONE moves no storehouse stock when posted;
   COSTFROM        where an incoming line's cost comes from when posted
                   (P_POST_STOCKLINES: MONEY, OUTCOST, STOCKPRICE, LINEPRICE,
                   CONSIGNED); NULL: its own rules, or no stock lines;
   CONSIGNMENT     the consignment stock it moves or settles: IN goods
                   consigned in (ANGENCYSTOCK kind 0), OUT consigned out (1);
                   NONE;
   DEBITACCOUNT    the fixed accounts its post books (codes), debited and
   CREDITACCOUNT   credited: a stock bill's losses and gains against 1243, an
                   adjustment's one debit and one credit of its money, a fee's
                   (an income's) items where its lines name no account; NULL:
                   none;
   SETSPRICE       a post sets its goods' purchase price (GOODS.RECENTPRICE);
   MOVESSTOCK      0: not stock (preparing checks no stock or cost);
   KEEPSCOST       a cost price its clerk entered stays;
   RECOSTED        preparing writes the storehouse's cost into incoming lines;
   WRITESCOST      preparing writes the cost lines go out at;
   NEEDSCOST       a line without a cost stops the post ("No CostPrice");
   COSTSEVERYLINE  that check looks at incoming lines too, not only outgoing;
   SELLSATPRICE    its outgoing lines are sold at a price (below-cost question);
   PRICESIDE       the prices its goods are offered at: 1 purchase, -1 sale;
   REDWORDINPLACE  a red word undoes the bill itself, without a copy;
   OPENINGSTOCK    initial stock, booked when saved;
   OPENMONEY       what a post leaves open for settlement (LEFTMONEY,
                   P_POST_OPENMONEY): NONE what was saved stays, TOTAL all of
                   its money, UNPAID its money less what was paid now, TRADE
                   less also what its logistics company collects;
   OPENSIGN        the sign of its open money (-1 returns, price protections);
   OPENSIDE        the partner side its open money lies on, the side a
                   receipt (1) or a payment (-1) settles; 0 none;
   FLOWSIDE        the same for its logistics money (MATERIALFLOWMONEY),
                   settled by a logistics collection (1) or payment (-1);
   SETTLES         the side a settling bill settles: 1 receivables, -1
                   payables, 0 it settles nothing;
   SETTLESFLOW     what it settles is logistics money, not partner money;
   MONEYLINES      its lines name the money accounts its money goes through;
   REPORTGROUP     the report family its bills count in (SALE, RETAIL,
                   PURCHASE, FEE, RECEIPT, LOSS, OVERFLOW, MOVE, SENDIN,
                   SENDOUT, CONFIRM the consignment settlements, PROTECT the
                   price protections; NONE);
   LINEMONEY       its goods lines' money is checked against their quantity
                   and price: 0 not, 1 and the head carries their sum
                   (P_BILLHEADMONEY), 2 the head keeps the cash desk's;
   ORDERBILL       an order: other bills take its lines over (QTY2);
   REPAIRTASK      its part in a repair task: INTAKE (its lines are the tasks
                   and lend a replacement, REPLACEGOODSID), REPAIR, PICKUP; NONE;
   ALLOWSNEGATIVE  0: never leaves stock below zero, whatever the setting;
   COUNTSSTOCK     its lines are counted quantities (a stock check): their
                   differences are costed at the storehouse's cost, so preparing
                   costs only moving-average goods and asks a cost only of
                   goods their storehouse holds at none;
   SOURCETYPE      the type (BILLTYPE.CODE_) whose bills a bill window of
                   this type is filled from; NULL: none;
   CLIENTACTION    the bill module's function that opens it (PURCHASE, SALE,
                   FINANCE, STOCK; goods lines but in FINANCE); NONE: a
                   plug-in's window or none;
   ACTIONNAME      that function's name, as the menus name it;
   NEWLINEDIRECTION the direction a new line takes in the bill window (and
                   BILLTYPE.INOUT): 1 in, -1 out, 0 none;
   RIGHTID         the function whose rights guard the type (its id; the
                   plug-ins' ids for theirs);
   RIGHTNAME       that function's name in the rights;
   RIGHTGROUP      who registers that function: BILLS (the server's own list)
                   or the plug-in module (REPAIR, MATERIALFLOW, SEQUENCE). */
CREATE TABLE BILLTYPETRAIT (
  BILLTYPE_ID      T_ID NOT NULL,
  CODE_            T_CODE NOT NULL,
  FAMILY           VARCHAR(20),
  MONEYSIGN        SMALLINT DEFAULT 1 NOT NULL,
  LINEDIRECTION    SMALLINT DEFAULT 0 NOT NULL,
  TWOSTORES        SMALLINT DEFAULT 0 NOT NULL,
  LINESRULE        VARCHAR(12) DEFAULT 'NONE' NOT NULL,
  COSTFROM         VARCHAR(20),
  CONSIGNMENT      VARCHAR(4) DEFAULT 'NONE' NOT NULL,
  DEBITACCOUNT     VARCHAR(10),
  CREDITACCOUNT    VARCHAR(10),
  SETSPRICE        SMALLINT DEFAULT 0 NOT NULL,
  MOVESSTOCK       SMALLINT DEFAULT 1 NOT NULL,
  KEEPSCOST        SMALLINT DEFAULT 0 NOT NULL,
  RECOSTED         SMALLINT DEFAULT 0 NOT NULL,
  WRITESCOST       SMALLINT DEFAULT 1 NOT NULL,
  NEEDSCOST        SMALLINT DEFAULT 1 NOT NULL,
  COSTSEVERYLINE   SMALLINT DEFAULT 0 NOT NULL,
  SELLSATPRICE     SMALLINT DEFAULT 0 NOT NULL,
  PRICESIDE        SMALLINT DEFAULT 0 NOT NULL,
  REDWORDINPLACE   SMALLINT DEFAULT 0 NOT NULL,
  OPENINGSTOCK     SMALLINT DEFAULT 0 NOT NULL,
  OPENMONEY        VARCHAR(10) DEFAULT 'NONE' NOT NULL,
  OPENSIGN         SMALLINT DEFAULT 1 NOT NULL,
  OPENSIDE         SMALLINT DEFAULT 0 NOT NULL,
  FLOWSIDE         SMALLINT DEFAULT 0 NOT NULL,
  SETTLES          SMALLINT DEFAULT 0 NOT NULL,
  SETTLESFLOW      SMALLINT DEFAULT 0 NOT NULL,
  MONEYLINES       SMALLINT DEFAULT 0 NOT NULL,
  REPORTGROUP      VARCHAR(10) DEFAULT 'NONE' NOT NULL,
  LINEMONEY        SMALLINT DEFAULT 0 NOT NULL,
  ORDERBILL        SMALLINT DEFAULT 0 NOT NULL,
  REPAIRTASK       VARCHAR(10) DEFAULT 'NONE' NOT NULL,
  ALLOWSNEGATIVE   SMALLINT DEFAULT 1 NOT NULL,
  COUNTSSTOCK      SMALLINT DEFAULT 0 NOT NULL,
  SOURCETYPE       VARCHAR(60),
  CLIENTACTION     VARCHAR(10) DEFAULT 'NONE' NOT NULL,
  ACTIONNAME       VARCHAR(40),
  NEWLINEDIRECTION SMALLINT DEFAULT 0 NOT NULL,
  RIGHTID          BIGINT DEFAULT 0 NOT NULL,
  RIGHTNAME        VARCHAR(40) DEFAULT '' NOT NULL,
  RIGHTGROUP       VARCHAR(20) DEFAULT 'BILLS' NOT NULL,
  CONSTRAINT PK_BILLTYPETRAIT PRIMARY KEY (BILLTYPE_ID),
  CONSTRAINT UQ_BILLTYPETRAIT_CODE UNIQUE (CODE_)
);

/* Bill head. BILLSTATUS: 0 saved, 1 posted (also a red-word copy),
   2 red-worded source, 3 hung-up retail bill. A red-word copy keeps its
   source in SPECIAL_ID. VENDOR_ID: the carrier (运输单位) the freight
   TOTALMONEY1 is paid to. AUDITTIME: when posting booked the bill's effects.
   REMARK2: the second remark (备注二) of the bill forms. */
CREATE TABLE BILL (
  ID_                     T_KEYID NOT NULL,
  CD_                     T_CREATETIME,
  MD_                     T_CREATETIME,
  CODE_                   T_CODE,
  CUSTOMCODE              T_CODE,
  BILLDATE                T_DATE,
  HOPEDATE                T_DATE,
  BILLTYPE_ID             T_ID NOT NULL,
  BILLSTATUS              T_FLAG NOT NULL,
  SRCSTOREHOUSE_ID        T_ID,
  DESTSTOREHOUSE_ID       T_ID,
  SRCSHOP_ID              T_ID DEFAULT 2,
  DESTSHOP_ID             T_ID,
  BILLMAKER_ID            T_ID,
  OPERATOR_ID             T_ID,
  AUDITOR_ID              T_ID,
  PARTNER_ID              T_ID,
  CARD_ID                 T_ID,
  POSID                   T_ID,
  ACCOUNT_ID              T_ID,
  REFBILL_ID              T_ID,
  REFORDERBILL_ID         T_ID,
  SPECIAL_ID              T_ID,
  MATERIALFLOWCOMPANY_ID  T_ID,
  TOTALMONEY              T_MONEY,
  GIVEUPMONEY             T_MONEY,
  CURMONEY                T_MONEY,
  LEFTMONEY               T_MONEY,
  MATERIALFLOWMONEY       T_MONEY,
  LEFTMATERIALFLOWMONEY   T_MONEY,
  TAXMONEY                T_MONEY,
  COSTSUM                 T_MONEY,
  HANDLEFEE               T_MONEY,
  TOTALMONEY1             T_MONEY,
  STOREDMONEY             T_MONEY,
  DISCRATE                T_RATE DEFAULT 100,
  VIPSCORE                T_RATE,
  MOVEMODE                T_FLAG,
  REFCOMPLETED            T_FLAG,
  FORCESTOPED             T_FLAG,
  AUDITTIME               T_DATE,
  ISCHECKED               T_FLAG,
  REPAIRTYPE              T_FLAG,
  LINKMAN                 T_NAME,
  LINKTEL                 VARCHAR(60),
  LINKADDR                T_TEXT,
  REMARK                  T_REMARK,
  VENDOR_ID               T_ID,
  REMARK2                 T_TEXT,
  CONSTRAINT PK_BILL PRIMARY KEY (ID_)
);
CREATE INDEX IX_BILL_CODE ON BILL (CODE_);
CREATE INDEX IX_BILL_TYPE_DATE ON BILL (BILLTYPE_ID, BILLDATE);
CREATE INDEX IX_BILL_DATE ON BILL (BILLDATE);
CREATE INDEX IX_BILL_PARTNER ON BILL (PARTNER_ID);
CREATE INDEX IX_BILL_REFBILL ON BILL (REFBILL_ID);
/* a red-word copy by its source, the first one read along the key (ID_) */
CREATE INDEX IX_BILL_SPECIAL ON BILL (SPECIAL_ID, ID_);

/* Bill lines. INOUT is the direction (1 in, -1 out); QTY2/HELPQTY2 hold the
   book stock while editing (on order lines: the quantity taken over by
   posted bills); OLDID is the source line of a copy; REFBILLDETAIL_ID the
   order line a line was taken from. Repair lines add the fault, warranty and
   replacement columns. */
CREATE TABLE BILLDETAIL (
  ID_                 T_KEYID NOT NULL,
  CD_                 T_CREATETIME,
  MD_                 T_CREATETIME,
  BILL_ID             T_ID NOT NULL,
  BILLTYPE_ID         T_ID,
  CODE_               T_CODE,
  SRCSTOREHOUSE_ID    T_ID,
  DESTSTOREHOUSE_ID   T_ID,
  REFBILL_ID          T_ID,
  REFORDERBILL_ID     T_ID,
  REFBILLDETAIL_ID    T_ID,
  ACCOUNT_ID          T_ID,
  GOODS_ID            T_ID,
  BASEGOODSID         T_ID,
  PARTNER_ID          T_ID,
  BATCH_ID            T_ID,
  TEMPLETEID          T_ID,
  FACTORYID           T_ID,
  PROMOTIONID         T_ID,
  OLDID               T_ID,
  REPLACEGOODSID      T_ID,
  REPAIRMAN_ID        T_ID,
  PRICE               T_PRICE,
  PRICE2              T_PRICE,
  PRICE3              T_PRICE,
  COSTPRICE           T_PRICE,
  COSTPRICE2          T_PRICE,
  COSTPRICE3          T_PRICE,
  TOTALMONEY          T_MONEY,
  TOTALMONEY2         T_MONEY,
  TOTALMONEY3         T_MONEY,
  DISCPRICE           T_PRICE,
  TAXPRICE            T_PRICE,
  TAX                 T_MONEY,
  DETAILSUM           T_MONEY,
  RETAILPRICE         T_PRICE,
  RETAILSUM           T_MONEY,
  COSTSUM             T_MONEY,
  QTY                 T_QTY,
  QTY2                T_QTY,
  QTY3                T_QTY,
  HELPQTY             T_QTY,
  HELPQTY2            T_QTY,
  HELPQTY3            T_QTY,
  DISCRATE            T_RATE DEFAULT 100,
  TAXRATE             T_RATE,
  GOODSRATE           T_RATE DEFAULT 1,
  INOUT               T_FLAG,
  SELECTED            T_FLAG,
  ISPROMOTIONPRICE    T_FLAG,
  ISPROMOTIONDISCOUNT T_FLAG,
  ISCHECKED           T_FLAG,
  COSTECC             T_FLAG,
  MULTIUNITDESCRIPT   VARCHAR(200),
  MULTIUNITQTY        VARCHAR(200),
  OLDSEQUENCECODE     VARCHAR(100),
  NEWSEQUENCECODE     VARCHAR(100),
  GOODSINPUT          VARCHAR(100),
  AREA                T_NAME,
  BATCH_CODE          T_CODE,
  MADE_DATE           T_DATE,
  REPAIRTYPE          T_FLAG,
  PRIORITY            T_FLAG,
  WARRANTY            T_INT,
  WARRANTTYPE         T_FLAG,
  INVOICE             VARCHAR(100),
  BUYDATE             T_DATE,
  ERRORDESC           T_MEMO,
  SUGGEST             T_MEMO,
  REMARK              VARCHAR(1000),
  REMARK1             T_TEXT,
  REMARK2             T_TEXT,
  REMARK3             T_TEXT,
  REMARK4             T_TEXT,
  CONSTRAINT PK_BILLDETAIL PRIMARY KEY (ID_),
  CONSTRAINT FK_BILLDETAIL_BILL FOREIGN KEY (BILL_ID) REFERENCES BILL (ID_) ON DELETE CASCADE
);
CREATE INDEX IX_BILLDETAIL_GOODS ON BILLDETAIL (GOODS_ID);
CREATE INDEX IX_BILLDETAIL_BASEGOODS ON BILLDETAIL (BASEGOODSID);
CREATE INDEX IX_BILLDETAIL_REFORDER ON BILLDETAIL (REFORDERBILL_ID);
CREATE INDEX IX_BILLDETAIL_OLDID ON BILLDETAIL (OLDID);
CREATE INDEX IX_BILLDETAIL_REFDETAIL ON BILLDETAIL (REFBILLDETAIL_ID);
/* A bill's rows in their order: read along (bill, ID_), never along the whole
   primary key, so a bill costs what it holds, whatever else the set holds. */
CREATE INDEX IX_BILLDETAIL_BILL ON BILLDETAIL (BILL_ID, ID_);

/* Balances of the partner shown on the head. */
CREATE TABLE BILLEXTRA (
  ID_             T_KEYID NOT NULL,
  CD_             T_CREATETIME,
  MD_             T_CREATETIME,
  BILL_ID         T_ID NOT NULL,
  CURRENTREMAIN   T_MONEY,
  CURRENTPAY      T_MONEY,
  CURRENTRECEIVE  T_MONEY,
  CONSTRAINT PK_BILLEXTRA PRIMARY KEY (ID_),
  CONSTRAINT FK_BILLEXTRA_BILL FOREIGN KEY (BILL_ID) REFERENCES BILL (ID_) ON DELETE CASCADE
);

/* Split of a bill's payment over payment kinds and accounts. */
CREATE TABLE BILLPAYMENT (
  ID_             T_KEYID NOT NULL,
  CD_             T_CREATETIME,
  MD_             T_CREATETIME,
  BILL_ID         T_ID NOT NULL,
  PAYMENTTYPE_ID  T_ID,
  ACCOUNT_ID      T_ID,
  MONEY           T_MONEY,
  OLDID           T_ID,
  REMARK          T_TEXT,
  CONSTRAINT PK_BILLPAYMENT PRIMARY KEY (ID_),
  CONSTRAINT FK_BILLPAYMENT_BILL FOREIGN KEY (BILL_ID) REFERENCES BILL (ID_) ON DELETE CASCADE
);
CREATE INDEX IX_BILLPAYMENT_BILL ON BILLPAYMENT (BILL_ID, ID_);

/* Cash-desk payment of a retail bill. */
CREATE TABLE RETAILPAYMENT (
  ID_             T_KEYID NOT NULL,
  CD_             T_CREATETIME,
  MD_             T_CREATETIME,
  BILL_ID         T_ID NOT NULL,
  TOTALMONEY      T_MONEY,
  ACTUALRECEIVE   T_MONEY,
  RECEIVED        T_MONEY,
  CHANGE          T_MONEY,
  FRACTIONTYPE    INTEGER,
  FRACTIONRANGE   INTEGER,
  FRACTION        T_MONEY,
  CASHRECEIVED    T_MONEY,
  GIVEUPMONEY     T_MONEY,
  CONSTRAINT PK_RETAILPAYMENT PRIMARY KEY (ID_),
  CONSTRAINT FK_RETAILPAYMENT_BILL FOREIGN KEY (BILL_ID) REFERENCES BILL (ID_) ON DELETE CASCADE
);
CREATE INDEX IX_RETAILPAYMENT_BILL ON RETAILPAYMENT (BILL_ID, ID_);

/* Serial numbers of bill lines. */
CREATE TABLE SEQUENCEDETAIL (
  ID_             T_KEYID NOT NULL,
  CD_             T_CREATETIME,
  MD_             T_CREATETIME,
  BILLID          T_ID NOT NULL,
  BILLDETAILID    T_ID NOT NULL,
  GOODSID         T_ID,
  STOREHOUSEID    T_ID,
  BATCH_ID        T_ID,
  SEQUENCECODE    VARCHAR(100) NOT NULL,
  OLDSEQUENCECODE VARCHAR(100),
  INOUT           T_FLAG,
  OLDID           T_ID,
  REMARK          T_TEXT,
  ISNEW           T_FLAG,
  CONSTRAINT PK_SEQUENCEDETAIL PRIMARY KEY (ID_),
  CONSTRAINT FK_SEQUENCEDETAIL_BILL FOREIGN KEY (BILLID) REFERENCES BILL (ID_) ON DELETE CASCADE
);
CREATE INDEX IX_SEQUENCEDETAIL_DETAIL ON SEQUENCEDETAIL (BILLDETAILID, ID_);
/* a line's numbers in their order (its print) */
CREATE INDEX IX_SEQUENCEDETAIL_LINE ON SEQUENCEDETAIL (BILLDETAILID, SEQUENCECODE);
CREATE INDEX IX_SEQUENCEDETAIL_CODE ON SEQUENCEDETAIL (SEQUENCECODE);

/* Voucher lines written by posting: debit and credit per account.
   DELTASUM is the signed change of the account's balance; PARTNERRECIEVE
   and PARTNERPAY the partner's receivable and payable after the line. */
CREATE TABLE CREDENCE (
  ID_             T_KEYID NOT NULL,
  CD_             T_CREATETIME,
  MD_             T_CREATETIME,
  CODE_           T_CODE,
  SHOP_ID         T_ID DEFAULT 2,
  BILL_ID         T_ID,
  RETAILBILL_ID   T_ID,
  ACCOUNT_ID      T_ID NOT NULL,
  PARTNER_ID      T_ID,
  EMPLOYEE_ID     T_ID,
  DEBIT           T_MONEY,
  CREDIT          T_MONEY,
  REMAIN          T_MONEY,
  DELTASUM        T_MONEY,
  PARTNERRECIEVE  T_MONEY,
  PARTNERPAY      T_MONEY,
  ISCHECKED       T_FLAG,
  REMARK          T_TEXT,
  CONSTRAINT PK_CREDENCE PRIMARY KEY (ID_)
);
CREATE INDEX IX_CREDENCE_BILL ON CREDENCE (BILL_ID, ID_);
CREATE INDEX IX_CREDENCE_ACCOUNT ON CREDENCE (ACCOUNT_ID);
CREATE INDEX IX_CREDENCE_PARTNER ON CREDENCE (PARTNER_ID);

/* Settlement of receipt and payment bills (BILLID) against open bills. */
CREATE TABLE BILLASSIGN (
  ID_               T_KEYID NOT NULL,
  CD_               T_CREATETIME,
  MD_               T_CREATETIME,
  BILLID            T_ID NOT NULL,
  REFBILLID         T_ID NOT NULL,
  REFBILLCODE       T_CODE,
  REFBILLTYPENAME   T_NAME,
  ISREDWORD         T_FLAG,
  SHOP_ID           T_ID DEFAULT 2,
  REFBILLMONEY      T_MONEY,
  REFBILLTOTALMONEY T_MONEY,
  REFBILLLEFTMONEY  T_MONEY,
  OLDMONEY          T_MONEY,
  MONEY             T_MONEY,
  CURLEFTMONEY      T_MONEY,
  OPERATOR          T_ID,
  REFBILLDATE       T_DATE,
  AUDITED           T_FLAG,
  REFRESHING        T_FLAG,
  REMARK            T_TEXT,
  CONSTRAINT PK_BILLASSIGN PRIMARY KEY (ID_)
);
CREATE INDEX IX_BILLASSIGN_BILL ON BILLASSIGN (BILLID, ID_);
CREATE INDEX IX_BILLASSIGN_REFBILL ON BILLASSIGN (REFBILLID);

/* The same for the logistics money collected or paid by logistics companies. */
CREATE TABLE MATERIALFLOWBILLASSIGN (
  ID_               T_KEYID NOT NULL,
  CD_               T_CREATETIME,
  MD_               T_CREATETIME,
  BILLID            T_ID NOT NULL,
  REFBILLID         T_ID NOT NULL,
  REFBILLCODE       T_CODE,
  REFBILLTYPENAME   T_NAME,
  ISREDWORD         T_FLAG,
  SHOP_ID           T_ID DEFAULT 2,
  REFBILLMONEY      T_MONEY,
  REFBILLLEFTMONEY  T_MONEY,
  OLDMONEY          T_MONEY,
  MONEY             T_MONEY,
  CURLEFTMONEY      T_MONEY,
  OPERATOR          T_ID,
  REFBILLDATE       T_DATE,
  AUDITED           T_FLAG,
  REFRESHING        T_FLAG,
  ASSIGNALL         T_FLAG,
  REMARK            T_TEXT,
  CONSTRAINT PK_MATERIALFLOWBILLASSIGN PRIMARY KEY (ID_)
);
CREATE INDEX IX_MFBILLASSIGN_BILL ON MATERIALFLOWBILLASSIGN (BILLID, ID_);
CREATE INDEX IX_MFBILLASSIGN_REFBILL ON MATERIALFLOWBILLASSIGN (REFBILLID);

/* Files attached to bills (they go with their bill); TOALL makes one
   visible to every user; FILETYPE is the number of the file's kind (its icon). */
CREATE TABLE ATTACHMENT (
  ID_         T_KEYID NOT NULL,
  CD_         T_CREATETIME,
  MD_         T_CREATETIME,
  BILLID      T_ID,
  FILETYPE    INTEGER,
  FILENAME    VARCHAR(255),
  FILEOWNER   T_ID,
  TOALL       T_FLAG,
  FILESIZE    T_INT,
  FILE_       T_BLOB,
  CONSTRAINT PK_ATTACHMENT PRIMARY KEY (ID_),
  CONSTRAINT FK_ATTACHMENT_BILL FOREIGN KEY (BILLID) REFERENCES BILL (ID_) ON DELETE CASCADE
);
CREATE INDEX IX_ATTACHMENT_BILL ON ATTACHMENT (BILLID, ID_);

/* Split (assembly) templates: which goods one goods is made of. */
CREATE TABLE SPLITTEMPLETE (
  ID_         T_KEYID NOT NULL,
  CD_         T_CREATETIME,
  MD_         T_CREATETIME,
  NAME_       T_NAME,
  PY_         T_PY,
  CODE_       T_CODE,
  SHOPID      T_ID DEFAULT 2,
  REMARK      T_REMARK,
  CONSTRAINT PK_SPLITTEMPLETE PRIMARY KEY (ID_)
);

CREATE TABLE SPLITTEMPLETEDETAIL (
  ID_         T_KEYID NOT NULL,
  CD_         T_CREATETIME,
  MD_         T_CREATETIME,
  TEMPLETEID  T_ID NOT NULL,
  GOODSID     T_ID NOT NULL,
  QTY         T_QTY,
  INOUT       T_FLAG,
  PRICE       T_PRICE,
  REMARK      T_TEXT,
  CONSTRAINT PK_SPLITTEMPLETEDETAIL PRIMARY KEY (ID_),
  CONSTRAINT FK_SPLITTEMPLETEDETAIL_T FOREIGN KEY (TEMPLETEID) REFERENCES SPLITTEMPLETE (ID_) ON DELETE CASCADE
);

/* One row per print of a bill. */
CREATE TABLE PRINTLOG (
  ID_           T_KEYID NOT NULL,
  CD_           T_CREATETIME,
  PRINTTIME     T_DATE,
  OPERATOR_ID   T_ID,
  ACTIONNAME    VARCHAR(100),
  BILL_ID       T_ID,
  CLIENTADDRESS VARCHAR(100),
  PRINTERNAME   VARCHAR(255),
  CONSTRAINT PK_PRINTLOG PRIMARY KEY (ID_)
);
CREATE INDEX IX_PRINTLOG_BILL ON PRINTLOG (BILL_ID);

COMMIT;
