/* Run on an account set after its structure was brought to the template's
   (the rows it holds may need values the new structure expects). */

/* A layer is open while it holds stock; sets from before the flag get it here. */
UPDATE STOCK_BATCH SET ISOPEN = IIF(QTY > 0.000001, 1, 0)
  WHERE ISOPEN IS DISTINCT FROM IIF(QTY > 0.000001, 1, 0);
COMMIT;

/* The stock keeps a quantity to six decimals: what sets from before kept
   beyond them (a quantity netting to nothing that read -4.4E-16) is rounded. */
UPDATE STOCK SET QTY = ROUND(QTY, 6) WHERE QTY <> ROUND(QTY, 6);
UPDATE STOCK_BATCH SET QTY = ROUND(QTY, 6) WHERE QTY <> ROUND(QTY, 6);
COMMIT;

/* Extended-property names were kept under the kinds 7 (goods), 8 (partners),
   9 (storehouses) and 18 (logistics companies); they are 0, 1, 3 and 4 now
   (2, employees, stays). A row of the new kind that still holds only the
   shipped names gives way to the old row, whose names the user may have set;
   one whose names were changed is kept and the old row left alone. */
DELETE FROM BASEINFOEXPPROPERTIES N
  WHERE N.BASEINFOTYPE IN (0, 1, 3, 4)
    AND COALESCE(N.PROPERTYNAME1, '') IN ('', '扩展属性一')
    AND COALESCE(N.PROPERTYNAME2, '') IN ('', '扩展属性二')
    AND COALESCE(N.PROPERTYNAME3, '') IN ('', '扩展属性三')
    AND COALESCE(N.PROPERTYNAME4, '') IN ('', '扩展属性四')
    AND EXISTS (SELECT 1 FROM BASEINFOEXPPROPERTIES O
                  WHERE O.BASEINFOTYPE = DECODE(N.BASEINFOTYPE, 0, 7, 1, 8, 3, 9, 4, 18));
UPDATE BASEINFOEXPPROPERTIES O
  SET O.BASEINFOTYPE = DECODE(O.BASEINFOTYPE, 7, 0, 8, 1, 9, 3, 18, 4), O.MD_ = CURRENT_TIMESTAMP
  WHERE O.BASEINFOTYPE IN (7, 8, 9, 18)
    AND NOT EXISTS (SELECT 1 FROM BASEINFOEXPPROPERTIES N
                      WHERE N.BASEINFOTYPE = DECODE(O.BASEINFOTYPE, 7, 0, 8, 1, 9, 3, 18, 4));
COMMIT;
