-- An ASE 15 database script in the forms the server's reference documents.
sp_addtype ssn, 'varchar(11)', 'not null'
go
exec sp_addtype money2, 'numeric(10,2)', 'null'
go
create rule r_pos as @v > 0
go
create default d_zero as 0
go
create table dbo.customer (
  id int identity not null,
  name varchar(40) null default 'x',
  code ssn,
  rate numeric(10,2) default 0 not null,
  f float, r float(30), d double precision,
  note text null,
  [客户] nvarchar(20) null,
  constraint pk_customer primary key clustered (id)
) lock datarows on seg1
go
exec sp_bindrule r_pos, 'customer.rate'
go
create table bill (id int not null,
  customer_id int not null,
GOODS_ID int null,
  constraint pk_bill primary key nonclustered (id),
  foreign key (customer_id) references customer (id),
  check (id > 0))
lock allpages
go
create unique nonclustered index ix_name on customer (name desc, id)
go
create view v_customer as select id, name from customer
go
create procedure p_bill @id int, @total money output as
begin
  select @total = sum(id) from bill where customer_id = @id
  return 0
end
go
create trigger t_bill on bill for insert, update as
  if update(customer_id) rollback transaction
go
sp_addlogin clerk1, 'Secret#1', shopdb
go
sp_adduser clerk1, clerk
go
create role sales_role with passwd 'RolePw9', "passwd expiration" 30
go
grant select, update (name) on customer to clerk, sales_role
go
grant execute on p_bill to public
go
disk init name = 'dev1', physname = '/data/dev1.dat', size = '100M', vdevno = 3
go
set quoted_identifier on
go
set textsize 1024
go
