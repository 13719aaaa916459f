CREATE TABLE parent (
  id int(11) NOT NULL AUTO_INCREMENT,
  code varchar(20) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  PRIMARY KEY (id),
  UNIQUE KEY uk_code (code)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COMMENT='父表';
CREATE TABLE `all types` (
  id bigint(20) unsigned NOT NULL AUTO_INCREMENT,
  ti tinyint(4) DEFAULT -1,
  si smallint(6) unsigned zerofill DEFAULT NULL,
  mi mediumint(8) NOT NULL DEFAULT 0,
  de decimal(10,2) NOT NULL DEFAULT 0.00,
  fl float DEFAULT NULL,
  db double DEFAULT NULL,
  bt bit(16) DEFAULT NULL,
  bn binary(16) DEFAULT NULL,
  vb varbinary(32) DEFAULT NULL,
  ch char(3) DEFAULT 'a''b',
  vc varchar(50) DEFAULT 'x\\y' COMMENT '名称 "引号"',
  tx text,
  mt mediumtext,
  lt longtext,
  bl blob,
  dt date DEFAULT '2024-01-01',
  dtm datetime(3) DEFAULT NULL,
  ts timestamp NOT NULL DEFAULT current_timestamp() ON UPDATE current_timestamp(),
  tm time DEFAULT NULL,
  yr year(4) DEFAULT NULL,
  en enum('a','b''c','中') DEFAULT 'a',
  st set('x','y') DEFAULT NULL,
  js longtext CHECK (json_valid(js)),
  pid int(11) DEFAULT NULL,
  `Mixed Case` int(11) DEFAULT NULL,
  `order` int(11) DEFAULT NULL,
  PRIMARY KEY (id),
  UNIQUE KEY uk_ch (ch),
  KEY ix_vc (vc(10), dt DESC) USING BTREE,
  FULLTEXT KEY ft_tx (tx),
  CONSTRAINT fk_parent FOREIGN KEY (pid) REFERENCES parent (id) ON DELETE CASCADE ON UPDATE SET NULL,
  CONSTRAINT ck_mi CHECK (mi >= 0)
) ENGINE=InnoDB AUTO_INCREMENT=5 DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci COMMENT='全部类型';
INSERT INTO parent(code) VALUES ('A');
INSERT INTO `all types`(pid, ch) VALUES (1,'1'),(1,'2'),(1,'3');
CREATE TABLE mem (a int) ENGINE=MEMORY;
CREATE ALGORITHM=MERGE SQL SECURITY INVOKER VIEW v_merge AS SELECT id, code FROM parent WHERE id > 0;
CREATE VIEW v_plain AS SELECT p.id, t.vc FROM parent p JOIN `all types` t ON t.pid = p.id;
CREATE ALGORITHM=TEMPTABLE VIEW v_temp AS SELECT count(*) AS n FROM parent;
CREATE SEQUENCE seq1;
