/* Errors raised by stored procedures. */

SET SQL DIALECT 3;

CREATE EXCEPTION E_NOT_AVAILABLE '该功能暂不可用。';
CREATE EXCEPTION E_QX_ERROR '操作失败。';

COMMIT;
