-- administrative, broker and procedural statements of a maintenance script
BACKUP DATABASE [Shop] TO DISK = N'd:\backup\shop.bak', TAPE = '\\.\tape0' WITH FORMAT, INIT, STATS = 10, NAME = N'全备'
GO
RESTORE DATABASE Shop FROM DISK = N'd:\backup\shop.bak' WITH REPLACE, MOVE 'Shop' TO 'd:\data\shop.mdf', NORECOVERY
GO
DBCC CHECKIDENT ('dbo.Bill', RESEED, 0) WITH NO_INFOMSGS
DBCC SHRINKFILE (N'Shop_log' , 10)
GO
CREATE PROCEDURE dbo.ReadQueue AS
BEGIN
    DECLARE @h uniqueidentifier, @body varbinary(max);
    WAITFOR (RECEIVE TOP (1) @h = conversation_handle, @body = message_body FROM dbo.OrderQueue), TIMEOUT 500;
    IF @h IS NOT NULL
    BEGIN
        SEND ON CONVERSATION @h MESSAGE TYPE [//Reply] (@body);
        END CONVERSATION @h WITH CLEANUP;
    END
    BEGIN TRY
        EXEC dbo.Bills @c = 1, @out = @body OUTPUT;
        dbo.Bills 1
    END TRY
    BEGIN CATCH
        THROW;
    END CATCH
    WAITFOR DELAY '00:00:01'
END
GO
BEGIN DIALOG CONVERSATION @h FROM SERVICE [//S] TO SERVICE '//T' ON CONTRACT [//C] WITH ENCRYPTION = OFF
BEGIN CONVERSATION TIMER (@h) TIMEOUT = 60
DISABLE TRIGGER ALL ON DATABASE
ENABLE TRIGGER dbo.trBill ON dbo.Bill
SETUSER 'anna' WITH NORESET
READTEXT dbo.Doc.body @ptr 0 10 HOLDLOCK
UPDATETEXT dbo.Doc.body @ptr 0 NULL WITH LOG 'x'
DUMP TRANSACTION Shop WITH NO_LOG
REVERT WITH COOKIE = @cookie
GO
CREATE TABLE dbo.Stock (ID int NOT NULL CHECK (ID > 0 AND ID IN (SELECT 1)), Qty int DEFAULT (0))
CREATE INDEX IX_Stock ON dbo.Stock (Qty DESC) WHERE Qty IS NOT NULL
CREATE STATISTICS st_Stock ON dbo.Stock (Qty) WITH FULLSCAN
GO
