/* Procedures whose work comes with later development. Each has its final
   name and parameters and refuses with a clear message (E_NOT_AVAILABLE, or
   the ERRORTEXT answer where the callers read one). docs/db-procedures.md
   lists them; none is pending now. */

SET SQL DIALECT 3;

COMMIT;
