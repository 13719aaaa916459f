-- Sybase ddlgen Utility/16.0 SP03/EBF 27189 SMP/P/Linux/...
-- DDL for Table 'shop.dbo.goods'
-----------------------------------------------------------------------------

use shop
go

setuser 'dbo'
go

create table goods (
	goods_id                        int                              identity  ,
	name                            univarchar(40)                   not null  ,
	code                            unichar(10)                          null  ,
	memo                            unitext                              null  ,
	qty                             unsigned int                     not null  ,
	big                             unsigned bigint                      null  ,
	small                           unsigned smallint                    null  ,
	made                            bigdatetime                          null  ,
	at                              bigtime                              null  ,
	d                               date                                 null  ,
	t                               time                                 null  ,
	price                           numeric(12,2)                    not null  ,
		CONSTRAINT goods_pk PRIMARY KEY CLUSTERED ( goods_id )  on 'default' 
)
lock datarows
with dml_logging = full, index_compression = none
 on 'default'
go

setuser
go

create nonclustered index goods_name on shop.dbo.goods (name ASC)
with index_compression = none
go

alter table shop.dbo.goods with nocheck add constraint goods_qty check (qty < 100000)
go

create table stock (
	goods_id                        int                              not null  ,
	qty                             numeric(12,3)                    not null  ,
		CONSTRAINT stock_pk PRIMARY KEY NONCLUSTERED ( goods_id )  on 'default' 
)
lock allpages
with dml_logging = full
 on 'default'
go

alter table shop.dbo.stock with check add constraint stock_goods FOREIGN KEY (goods_id) REFERENCES shop.dbo.goods(goods_id)
go

create function dbo.twice (@a int) returns int as return @a * 2
go
