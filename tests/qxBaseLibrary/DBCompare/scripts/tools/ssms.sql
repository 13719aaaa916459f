USE [Shop]
GO
/****** Object:  Schema [sales]    Script Date: 2026-12-14 10:00:00 ******/
CREATE SCHEMA [sales]
GO
/****** Object:  Schema [audit]    Script Date: 2026-12-14 10:00:00 ******/
CREATE SCHEMA [audit] AUTHORIZATION [dbo]
GO
/****** Object:  DatabaseRole [clerks]    Script Date: 2026-12-14 10:00:00 ******/
CREATE ROLE [clerks]
GO
ALTER ROLE [clerks] ADD MEMBER [anna]
GO
ALTER ROLE [db_datareader] ADD MEMBER [clerks]
GO
/****** Object:  Sequence [dbo].[BillNo]    Script Date: 2026-12-14 10:00:00 ******/
CREATE SEQUENCE [dbo].[BillNo] 
 AS [bigint]
 START WITH 1000
 INCREMENT BY 1
 MINVALUE -9223372036854775808
 MAXVALUE 9223372036854775807
 CACHE 
GO
/****** Object:  UserDefinedTableType [dbo].[GoodsList]    Script Date: 2026-12-14 10:00:00 ******/
CREATE TYPE [dbo].[GoodsList] AS TABLE(
	[GoodsID] [int] NOT NULL,
	[Qty] [decimal](18, 3) NULL,
	PRIMARY KEY CLUSTERED 
(
	[GoodsID] ASC
)WITH (IGNORE_DUP_KEY = OFF)
)
GO
/****** Object:  FullTextCatalog [ftGoods]    Script Date: 2026-12-14 10:00:00 ******/
CREATE FULLTEXT CATALOG [ftGoods] WITH ACCENT_SENSITIVITY = ON
AS DEFAULT
GO
/****** Object:  Table [dbo].[AllTypes]    Script Date: 2026-12-14 10:00:00 ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE TABLE [dbo].[AllTypes](
	[c_bigint] [bigint] NOT NULL,
	[c_int] [int] NULL,
	[c_smallint] [smallint] NULL,
	[c_tinyint] [tinyint] NULL,
	[c_bit] [bit] NULL,
	[c_decimal] [decimal](18, 4) NULL,
	[c_numeric] [numeric](9, 0) NULL,
	[c_money] [money] NULL,
	[c_smallmoney] [smallmoney] NULL,
	[c_float] [float] NULL,
	[c_float24] [float](24) NULL,
	[c_real] [real] NULL,
	[c_date] [date] NULL,
	[c_time] [time](0) NULL,
	[c_time7] [time](7) NULL,
	[c_datetime] [datetime] NULL,
	[c_datetime2] [datetime2](3) NULL,
	[c_dto] [datetimeoffset](7) NULL,
	[c_smalldatetime] [smalldatetime] NULL,
	[c_char] [char](10) NULL,
	[c_varchar] [varchar](max) NULL,
	[c_nchar] [nchar](5) NULL,
	[c_nvarchar] [nvarchar](200) NULL,
	[c_text] [text] NULL,
	[c_ntext] [ntext] NULL,
	[c_binary] [binary](16) NULL,
	[c_varbinary] [varbinary](max) NULL,
	[c_image] [image] NULL,
	[c_guid] [uniqueidentifier] NULL,
	[c_xml] [xml] NULL,
	[c_variant] [sql_variant] NULL,
	[c_hid] [hierarchyid] NULL,
	[c_geo] [geography] NULL,
	[c_geom] [geometry] NULL,
	[c_rv] [timestamp] NOT NULL,
	[c_last] [nvarchar](20) NOT NULL,
 CONSTRAINT [PK_AllTypes] PRIMARY KEY CLUSTERED 
(
	[c_bigint] ASC
)WITH (PAD_INDEX = OFF, STATISTICS_NORECOMPUTE = OFF, IGNORE_DUP_KEY = OFF, ALLOW_ROW_LOCKS = ON, ALLOW_PAGE_LOCKS = ON, OPTIMIZE_FOR_SEQUENTIAL_KEY = OFF) ON [PRIMARY]
) ON [PRIMARY] TEXTIMAGE_ON [PRIMARY]
GO
/****** Object:  Table [dbo].[Customer]    Script Date: 2026-12-14 10:00:00 ******/
CREATE TABLE [dbo].[Customer](
	[CustomerID] [int] IDENTITY(1,1) NOT NULL,
	[Name] [nvarchar](50) NOT NULL,
	[Email] [varchar](100) NULL,
	[Since] [datetime2](0) NOT NULL,
 CONSTRAINT [PK_Customer] PRIMARY KEY CLUSTERED 
(
	[CustomerID] ASC
)WITH (PAD_INDEX = OFF, STATISTICS_NORECOMPUTE = OFF, IGNORE_DUP_KEY = OFF, ALLOW_ROW_LOCKS = ON, ALLOW_PAGE_LOCKS = ON, OPTIMIZE_FOR_SEQUENTIAL_KEY = OFF) ON [PRIMARY]
) ON [PRIMARY]
GO
/****** Object:  Table [sales].[Orders]    Script Date: 2026-12-14 10:00:00 ******/
CREATE TABLE [sales].[Orders](
	[OrderID] [int] IDENTITY(1,1) NOT NULL,
	[CustomerID] [int] NOT NULL,
	[Amount] [decimal](18, 2) NULL,
	[Placed] [datetimeoffset](3) NULL,
 CONSTRAINT [PK_Orders] PRIMARY KEY CLUSTERED 
(
	[OrderID] ASC
)WITH (PAD_INDEX = OFF, STATISTICS_NORECOMPUTE = OFF, IGNORE_DUP_KEY = OFF, ALLOW_ROW_LOCKS = ON, ALLOW_PAGE_LOCKS = ON, OPTIMIZE_FOR_SEQUENTIAL_KEY = OFF) ON [PRIMARY]
) ON [PRIMARY]
GO
SET ANSI_PADDING ON
GO
/****** Object:  Index [UX_Customer_Email]    Script Date: 2026-12-14 10:00:00 ******/
CREATE UNIQUE NONCLUSTERED INDEX [UX_Customer_Email] ON [dbo].[Customer]
(
	[Email] ASC
)
WHERE ([Email] IS NOT NULL)
WITH (PAD_INDEX = OFF, STATISTICS_NORECOMPUTE = OFF, SORT_IN_TEMPDB = OFF, IGNORE_DUP_KEY = OFF, DROP_EXISTING = OFF, ONLINE = OFF, ALLOW_ROW_LOCKS = ON, ALLOW_PAGE_LOCKS = ON, OPTIMIZE_FOR_SEQUENTIAL_KEY = OFF) ON [PRIMARY]
GO
/****** Object:  Index [CCI_Orders_Archive]    Script Date: 2026-12-14 10:00:00 ******/
CREATE NONCLUSTERED COLUMNSTORE INDEX [NCCI_Orders] ON [sales].[Orders]
(
	[CustomerID],
	[Amount]
)WITH (DROP_EXISTING = OFF, COMPRESSION_DELAY = 0) ON [PRIMARY]
GO
/****** Object:  FullTextIndex     Script Date: 2026-12-14 10:00:00 ******/
CREATE FULLTEXT INDEX ON [dbo].[Customer](
[Name] LANGUAGE 'Simplified Chinese')
KEY INDEX [PK_Customer]ON ([ftGoods], FILEGROUP [PRIMARY])
WITH (CHANGE_TRACKING = AUTO, STOPLIST = SYSTEM)
GO
ALTER TABLE [dbo].[Customer] ADD  CONSTRAINT [DF_Customer_Since]  DEFAULT (sysdatetime()) FOR [Since]
GO
ALTER TABLE [sales].[Orders]  WITH NOCHECK ADD  CONSTRAINT [FK_Orders_Customer] FOREIGN KEY([CustomerID])
REFERENCES [dbo].[Customer] ([CustomerID])
GO
ALTER TABLE [sales].[Orders] NOCHECK CONSTRAINT [FK_Orders_Customer]
GO
ALTER TABLE [sales].[Orders]  WITH CHECK ADD  CONSTRAINT [CK_Orders_Amount] CHECK  (([Amount]>=(0)))
GO
ALTER TABLE [sales].[Orders] CHECK CONSTRAINT [CK_Orders_Amount]
GO
/****** Object:  UserDefinedFunction [dbo].[fnTotal]    Script Date: 2026-12-14 10:00:00 ******/
CREATE FUNCTION [dbo].[fnTotal](@id int)
RETURNS decimal(18,2)
AS
BEGIN
	DECLARE @r decimal(18,2)
	SELECT @r = SUM(Amount) FROM sales.Orders WHERE CustomerID = @id
	RETURN @r
END
GO
/****** Object:  UserDefinedFunction [dbo].[fnRecent]    Script Date: 2026-12-14 10:00:00 ******/
CREATE FUNCTION [dbo].[fnRecent](@days int)
RETURNS @t TABLE (OrderID int PRIMARY KEY, Amount decimal(18,2) NULL)
AS
BEGIN
	INSERT @t SELECT OrderID, Amount FROM sales.Orders WHERE Placed > DATEADD(day, -@days, SYSDATETIMEOFFSET())
	RETURN
END
GO
/****** Object:  UserDefinedFunction [dbo].[fnOrders]    Script Date: 2026-12-14 10:00:00 ******/
CREATE FUNCTION [dbo].[fnOrders](@id int)
RETURNS TABLE
AS
RETURN (SELECT OrderID, Amount FROM sales.Orders WHERE CustomerID = @id)
GO
/****** Object:  StoredProcedure [dbo].[AddOrder]    Script Date: 2026-12-14 10:00:00 ******/
CREATE PROCEDURE [dbo].[AddOrder] @Customer int, @Amount decimal(18,2), @NewID int OUTPUT
AS
BEGIN
	SET NOCOUNT ON;
	INSERT INTO sales.Orders (CustomerID, Amount, Placed) VALUES (@Customer, @Amount, SYSDATETIMEOFFSET())
	SET @NewID = SCOPE_IDENTITY()
END
GO
CREATE OR ALTER VIEW [dbo].[BigOrders]
AS
SELECT o.OrderID, o.Amount FROM sales.Orders o WHERE o.Amount > 100
GO
CREATE OR ALTER VIEW [dbo].[BigOrders]
AS
SELECT o.OrderID, o.Amount FROM sales.Orders o WHERE o.Amount > 1000
GO
CREATE OR ALTER PROCEDURE [dbo].[Ping] AS SELECT 1
GO
GRANT EXECUTE ON [dbo].[AddOrder] TO [clerks]
GO
