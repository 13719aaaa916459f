USE [Shop]
GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE TABLE [dbo].[Customer](
	[ID] [int] IDENTITY(1,1) NOT NULL,
	[Name] [nvarchar](50) COLLATE Chinese_PRC_CI_AS NOT NULL,
	[Note] [nvarchar](max) NULL,
	[Photo] [varbinary](max) NULL,
	[Rate] [decimal](18, 4) NULL,
	[Total] AS ([Rate]*(100)),
	[客户] [nvarchar](20) NULL,
	[a]]b] [int] NULL,
 CONSTRAINT [PK_Customer] PRIMARY KEY CLUSTERED
(
	[ID] ASC
)WITH (PAD_INDEX = OFF, STATISTICS_NORECOMPUTE = OFF, IGNORE_DUP_KEY = OFF, ALLOW_ROW_LOCKS = ON, ALLOW_PAGE_LOCKS = ON, FILLFACTOR = 90) ON [PRIMARY]
) ON [PRIMARY] TEXTIMAGE_ON [PRIMARY]
GO
CREATE TABLE [sales].[Bill](
	[BillID] [int] NOT NULL,
	[CustomerID] [int] NULL,
	[Kind] [char](1) NOT NULL CONSTRAINT [DF_Bill_Kind] DEFAULT ('A'),
 CONSTRAINT [PK_Bill] PRIMARY KEY NONCLUSTERED ([BillID] ASC) ON [PRIMARY],
 CONSTRAINT [CK_Bill_Kind] CHECK (([Kind]='B' OR [Kind]='A'))
) ON [PRIMARY]
GO
CREATE NONCLUSTERED INDEX [IX_Bill_Customer] ON [sales].[Bill]
(
	[CustomerID] DESC
)
INCLUDE ([Kind]) WITH (SORT_IN_TEMPDB = OFF, ONLINE = OFF) ON [PRIMARY]
GO
ALTER TABLE [sales].[Bill]  WITH CHECK ADD  CONSTRAINT [FK_Bill_Customer] FOREIGN KEY([CustomerID])
REFERENCES [dbo].[Customer] ([ID])
ON UPDATE CASCADE
ON DELETE SET NULL
GO
ALTER TABLE [sales].[Bill] CHECK CONSTRAINT [FK_Bill_Customer]
GO
CREATE VIEW [dbo].[vCustomer]
AS
SELECT c.ID, c.Name, b.BillID
FROM dbo.Customer c LEFT JOIN sales.Bill b ON b.CustomerID = c.ID
GO
CREATE PROCEDURE [dbo].[GetCustomer] @ID int, @Name nvarchar(50) = N'x' OUTPUT
AS
BEGIN
	SET NOCOUNT ON;
	IF @ID IS NULL
		SELECT * FROM dbo.vCustomer
	ELSE
		SELECT @Name = Name FROM dbo.Customer WHERE ID = @ID
	EXEC dbo.LogCall 'GetCustomer'
END
GO
CREATE PROCEDURE [dbo].[LogCall] @What varchar(30)
AS
INSERT INTO dbo.Customer (Name) VALUES (@What)
GO
CREATE TRIGGER [dbo].[trBill] ON [sales].[Bill] AFTER INSERT, UPDATE
AS
UPDATE dbo.Customer SET Rate = 0 WHERE ID IN (SELECT CustomerID FROM inserted)
GO
EXEC sys.sp_addextendedproperty @name=N'MS_Description', @value=N'客户名称' , @level0type=N'SCHEMA',@level0name=N'dbo', @level1type=N'TABLE',@level1name=N'Customer', @level2type=N'COLUMN',@level2name=N'Name'
GO
GRANT SELECT ON [dbo].[Customer] TO [clerk], [boss]
GO
GRANT UPDATE ([Name], [Note]) ON [dbo].[Customer] TO [clerk]
GO
