/* Work rows of the report procedures: one row per reported object (and a
   second object, such as a storehouse), with its class, the class of the
   tree node it rolls up to, a sort key and the summed figures. The rows
   belong to the transaction that wrote them and go with its end. */

SET SQL DIALECT 3;

CREATE GLOBAL TEMPORARY TABLE RPT_SUM (
  SESSION_ID  BIGINT NOT NULL,
  OBJECTID    BIGINT,
  OBJECT2ID   BIGINT,
  CLASSID     BIGINT,
  TOPID       BIGINT,
  SORTKEY     VARCHAR(60),
  Q1          DOUBLE PRECISION,
  Q2          DOUBLE PRECISION,
  Q3          DOUBLE PRECISION,
  Q4          DOUBLE PRECISION,
  M1          NUMERIC(18,4),
  M2          NUMERIC(18,4),
  M3          NUMERIC(18,4),
  M4          NUMERIC(18,4),
  M5          NUMERIC(18,4),
  M6          NUMERIC(18,4),
  M7          NUMERIC(18,4),
  M8          NUMERIC(18,4)
) ON COMMIT DELETE ROWS;
CREATE INDEX IX_RPT_SUM_OBJECT ON RPT_SUM (SESSION_ID, OBJECTID);
CREATE INDEX IX_RPT_SUM_CLASS ON RPT_SUM (SESSION_ID, CLASSID);
CREATE INDEX IX_RPT_SUM_TOP ON RPT_SUM (SESSION_ID, TOPID);

COMMIT;
