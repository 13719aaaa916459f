/* GEN_VELLIFORM_ID gives every new row id; ids below 100000 are kept for
   the fixed rows the template ships (bill types, accounts, settings ...). */

SET SQL DIALECT 3;

CREATE SEQUENCE GEN_VELLIFORM_ID;
ALTER SEQUENCE GEN_VELLIFORM_ID RESTART WITH 100000;

/* Numeric session ids that tag rows of the work tables. */
CREATE SEQUENCE GEN_SESSIONID;

/* Running positions while a list is renumbered (POSINDEX). */
CREATE SEQUENCE GEN_POSITION;

COMMIT;
