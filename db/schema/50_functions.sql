/* Scalar functions used in statements of the services and procedures.
   RUPPER and EXTRACTDATE stand where older databases declared external
   functions of the same names. */

SET SQL DIALECT 3;

SET TERM ^ ;

/* Upper case of a text (case-blind comparison of codes). */
CREATE FUNCTION RUPPER (S VARCHAR(8191))
RETURNS VARCHAR(8191)
DETERMINISTIC
AS
BEGIN
  RETURN UPPER(S);
END^

/* The date part of a time stamp. */
CREATE FUNCTION EXTRACTDATE (D TIMESTAMP)
RETURNS DATE
DETERMINISTIC
AS
BEGIN
  RETURN CAST(D AS DATE);
END^

/* 1 when the promotion is running at the given moment: flag normal, inside
   its dates and daily times, and on one of its week or month days. */
CREATE FUNCTION F_PROMOTIONACTIVE (APROMOTIONID BIGINT, AMOMENT TIMESTAMP)
RETURNS SMALLINT
AS
DECLARE VARIABLE VFLAG SMALLINT;
DECLARE VARIABLE VBEGIN TIMESTAMP;
DECLARE VARIABLE VEND TIMESTAMP;
DECLARE VARIABLE VBEGINTIME TIMESTAMP;
DECLARE VARIABLE VENDTIME TIMESTAMP;
DECLARE VARIABLE VKIND SMALLINT;
DECLARE VARIABLE VWEEK VARCHAR(20);
DECLARE VARIABLE VMONTH VARCHAR(100);
DECLARE VARIABLE VTIME TIME;
BEGIN
  SELECT FLAG, BEGINDATE, ENDDATE, BEGINTIME, ENDTIME, DATEKIND, WEEK_DAYS, MONTHDAYS
    FROM PROMOTION WHERE ID_ = :APROMOTIONID
    INTO :VFLAG, :VBEGIN, :VEND, :VBEGINTIME, :VENDTIME, :VKIND, :VWEEK, :VMONTH;
  IF (ROW_COUNT = 0 OR COALESCE(VFLAG, 0) <> 1) THEN RETURN 0;
  IF (VBEGIN IS NOT NULL AND CAST(AMOMENT AS DATE) < CAST(VBEGIN AS DATE)) THEN RETURN 0;
  IF (VEND IS NOT NULL AND CAST(AMOMENT AS DATE) > CAST(VEND AS DATE)) THEN RETURN 0;
  VTIME = CAST(AMOMENT AS TIME);
  IF (VBEGINTIME IS NOT NULL AND VENDTIME IS NOT NULL
      AND CAST(VBEGINTIME AS TIME) < CAST(VENDTIME AS TIME)
      AND (VTIME < CAST(VBEGINTIME AS TIME) OR VTIME > CAST(VENDTIME AS TIME))) THEN RETURN 0;
  /* week days are listed as digits 1 (Monday) to 7 (Sunday) */
  IF (VKIND = 1 AND POSITION(CAST(IIF(EXTRACT(WEEKDAY FROM AMOMENT) = 0, 7,
        EXTRACT(WEEKDAY FROM AMOMENT)) AS VARCHAR(1)) IN COALESCE(VWEEK, '')) = 0) THEN RETURN 0;
  /* month days are listed as ",1,15,28," */
  IF (VKIND = 2 AND POSITION(',' || EXTRACT(DAY FROM AMOMENT) || ','
        IN ',' || REPLACE(COALESCE(VMONTH, ''), ' ', '') || ',') = 0) THEN RETURN 0;
  RETURN 1;
END^

/* Money rounded to four decimals. */
CREATE FUNCTION F_ROUNDMONEY (V DOUBLE PRECISION)
RETURNS NUMERIC(18,4)
DETERMINISTIC
AS
BEGIN
  RETURN CAST(ROUND(V, 4) AS NUMERIC(18,4));
END^

/* AAMOUNT x APART / AWHOLE to the 1/10000 money keeps, halves away from zero,
   worked exactly in whole numbers (never in double precision, which near the
   books' limit cannot hold the fourth decimal): a take's share of a layer's
   amount, an amount over a quantity (a cost price), a price times a quantity.
   The quantities are taken as the decimals their doubles hold (to the
   1/1000000, fewer from 10^9 on: a double keeps 15 digits). NULL where the
   whole is 0 or a value is missing; a result beyond NUMERIC(18,4) overflows. */
CREATE FUNCTION F_SHARE (AAMOUNT NUMERIC(18,4), APART DOUBLE PRECISION, AWHOLE DOUBLE PRECISION)
RETURNS NUMERIC(18,4)
DETERMINISTIC
AS
DECLARE VARIABLE VSCALE INTEGER;
DECLARE VARIABLE VBIG DOUBLE PRECISION;
DECLARE VARIABLE A BIGINT;
DECLARE VARIABLE N BIGINT;
DECLARE VARIABLE D BIGINT;
DECLARE VARIABLE S SMALLINT;
DECLARE VARIABLE Q BIGINT;
DECLARE VARIABLE R BIGINT;
DECLARE VARIABLE P BIGINT;
DECLARE VARIABLE T BIGINT;
BEGIN
  IF (AAMOUNT IS NULL OR APART IS NULL OR AWHOLE IS NULL) THEN RETURN NULL;
  /* the amount in ten-thousandths, the quantities in millionths (fewer decimals
     from 10^9 on: the whole stays below 10^15, the long division in 63 bits) */
  A = TRUNC(AAMOUNT);
  A = A * 10000 + CAST((AAMOUNT - A) * 10000 AS BIGINT);
  VBIG = MAXVALUE(ABS(APART), ABS(AWHOLE));
  VSCALE = IIF(VBIG < 1000000000, 1000000, IIF(VBIG < 10000000000, 100000, IIF(VBIG < 100000000000, 10000,
             IIF(VBIG < 1000000000000, 1000, 100))));
  N = CAST(FLOOR(APART) AS BIGINT) * VSCALE + CAST(ROUND((APART - FLOOR(APART)) * VSCALE, 0) AS BIGINT);
  D = CAST(FLOOR(AWHOLE) AS BIGINT) * VSCALE + CAST(ROUND((AWHOLE - FLOOR(AWHOLE)) * VSCALE, 0) AS BIGINT);
  IF (D = 0) THEN RETURN NULL;
  S = SIGN(A) * SIGN(N) * SIGN(D);
  A = ABS(A);
  N = ABS(N);
  D = ABS(D);
  /* A x N / D = A x (N / D) + A x (N mod D) / D */
  Q = A * (N / D);
  N = MOD(N, D);
  IF (N = 0 OR A <= 9223372036854775807 / N) THEN
  BEGIN
    R = A * N;
    Q = Q + R / D;
    R = MOD(R, D);
  END
  ELSE
  BEGIN
    /* digit by digit of A: the remainder times ten plus a digit's part stays below 19 D */
    R = 0;
    T = 0;
    P = 1000000000000000000;
    WHILE (P > 0) DO
    BEGIN
      R = R * 10 + MOD(A / P, 10) * N;
      T = T * 10 + R / D;
      R = MOD(R, D);
      P = P / 10;
    END
    Q = Q + T;
  END
  IF (R >= D - R) THEN Q = Q + 1;
  RETURN S * Q * 0.0001;
END^

/* An amount as the system writes it in a message: its decimals without trailing
   zeros ("922000000000000", "5.5"). */
CREATE FUNCTION F_MONEYTEXT (AAMOUNT NUMERIC(18,4))
RETURNS VARCHAR(40)
DETERMINISTIC
AS
DECLARE VARIABLE T VARCHAR(40);
BEGIN
  T = CAST(AAMOUNT AS VARCHAR(40));
  WHILE (T LIKE '%.%' AND (T LIKE '%0' OR T LIKE '%.')) DO
    T = LEFT(T, CHAR_LENGTH(T) - 1);
  RETURN T;
END^

/* 1 when A + B is within what NUMERIC(18,4) holds (922337203685477.5807 either
   way), 0 when the sum would overflow: a running sum's check before it grows. */
CREATE FUNCTION F_MONEYFITS (A NUMERIC(18,4), B NUMERIC(18,4))
RETURNS SMALLINT
DETERMINISTIC
AS
BEGIN
  IF (A IS NULL OR B IS NULL) THEN RETURN 1;
  IF (A > 0 AND B > 0 AND A > 922337203685477.5807 - B) THEN RETURN 0;
  IF (A < 0 AND B < 0 AND A < -922337203685477.5807 - B) THEN RETURN 0;
  RETURN 1;
END^

/* A date setting as stored in SYSCONFIG: either the engine's encoded time
   stamp as a number (days since 1858-11-17 with the time as a fraction) or
   a date text. 0, empty or unreadable values give NULL (the empty date). */
CREATE FUNCTION F_CONFIGDATE (AVALUE VARCHAR(100))
RETURNS TIMESTAMP
AS
DECLARE VARIABLE N DOUBLE PRECISION;
DECLARE VARIABLE T TIMESTAMP;
BEGIN
  IF (TRIM(COALESCE(AVALUE, '')) = '') THEN RETURN NULL;
  N = NULL;
  BEGIN
    N = CAST(TRIM(AVALUE) AS DOUBLE PRECISION);
    WHEN ANY DO N = NULL;
  END
  IF (N IS NOT NULL) THEN
  BEGIN
    IF (N <= 0) THEN RETURN NULL;
    RETURN DATEADD(CAST(ROUND((N - FLOOR(N)) * 86400, 0) AS INTEGER) SECOND TO
             DATEADD(CAST(FLOOR(N) AS INTEGER) DAY TO CAST('1858-11-17 00:00:00' AS TIMESTAMP)));
  END
  T = NULL;
  BEGIN
    T = CAST(TRIM(AVALUE) AS TIMESTAMP);
    WHEN ANY DO T = NULL;
  END
  IF (T IS NOT NULL AND T <= CAST('1900-01-01 00:00:00' AS TIMESTAMP)) THEN RETURN NULL;
  RETURN T;
END^

/* A time stamp in the stored form of date settings (see F_CONFIGDATE): days
   with six decimals, rounded up, so that a reader dropping the fraction of a
   second still finds the second (a millionth of a day is 0.0864 s). */
CREATE FUNCTION F_CONFIGDATETEXT (AVALUE TIMESTAMP)
RETURNS VARCHAR(100)
AS
DECLARE VARIABLE S BIGINT;
DECLARE VARIABLE U BIGINT;
BEGIN
  IF (AVALUE IS NULL) THEN RETURN '0';
  S = DATEDIFF(SECOND FROM CAST('1858-11-17 00:00:00' AS TIMESTAMP) TO AVALUE);
  /* millionths of a day: S * 1000000 / 86400 = S * 625 / 54 */
  U = IIF(S >= 0, (S * 625 + 53) / 54, (S * 625) / 54);
  RETURN CAST(U / 1000000.000000 AS NUMERIC(18,6));
END^

/* The value of a setting of a shop (NULL when absent). */
CREATE FUNCTION F_GETCONFIG (ANAME VARCHAR(40), ASHOPID BIGINT)
RETURNS VARCHAR(100)
AS
DECLARE VARIABLE V VARCHAR(100);
BEGIN
  V = NULL;
  SELECT FIRST 1 CURVALUE FROM SYSCONFIG WHERE NAME_ = :ANAME AND SHOPID = COALESCE(:ASHOPID, 2) INTO :V;
  RETURN V;
END^

/* A quantity as a clerk writes it: four decimals at most, no trailing zeros. */
CREATE FUNCTION F_QTYTEXT (AQTY DOUBLE PRECISION)
RETURNS VARCHAR(40)
DETERMINISTIC
AS
DECLARE VARIABLE T VARCHAR(40);
BEGIN
  T = CAST(CAST(AQTY AS NUMERIC(18,4)) AS VARCHAR(40));
  WHILE (T LIKE '%.%' AND (T LIKE '%0' OR T LIKE '%.')) DO
    T = LEFT(T, CHAR_LENGTH(T) - 1);
  RETURN T;
END^

/* The direction a goods line of a bill type must carry (its trait
   LINEDIRECTION): 1 in, -1 out, 2 either (exchanges and splits: each line says
   which), 0 none checked (counts, cost and serial changes work out their own;
   orders, prices, opening stock and money bills move no stock; repair bills
   set their lines' directions when posted). Consignment settlements move no
   stock, but their lines carry the side they settle. */
CREATE FUNCTION F_BILLLINEDIRECTION (ATYPEID BIGINT)
RETURNS SMALLINT
AS
BEGIN
  RETURN COALESCE((SELECT LINEDIRECTION FROM BILLTYPETRAIT WHERE BILLTYPE_ID = :ATYPEID), 0);
END^

SET TERM ; ^

COMMIT;
