-- Creates the database Tavik with everything the plan board reads and writes:
-- tables, procedures, indexes, the working hours of the weekdays, and a role
-- with exactly the rights the board needs.
--
-- The file is UTF-8 (the columns Förnamn and Godsmärke, the weekday names):
--   sqlcmd -S <server> -E -f 65001 -i create_tavik.sql
--
-- Text columns are varchar/char, never nvarchar: the board expects single-byte
-- text. The Swedish collation keeps å, ä and ö single-byte.
-- db/sqlite/schema.sql is the same for SQLite (the demo database and the
-- tests' databases); change both.

IF DB_ID(N'Tavik') IS NULL
    CREATE DATABASE Tavik COLLATE Finnish_Swedish_CI_AS;
GO
USE Tavik;
GO

CREATE TABLE dbo.Kund (
    Id int NOT NULL CONSTRAINT PK_Kund PRIMARY KEY,
    Kundnamn char(5) NOT NULL,
    Namn varchar(100) NULL
);

CREATE TABLE dbo.Personal (
    Id int NOT NULL CONSTRAINT PK_Personal PRIMARY KEY,
    [Förnamn] varchar(50) NULL,
    Efternamn varchar(50) NULL,
    Aktiv bit NOT NULL CONSTRAINT DF_Personal_Aktiv DEFAULT 1
);

-- The dates a resource is in use; no GiltigTill: still in use.
CREATE TABLE dbo.Resurs (
    Id int NOT NULL CONSTRAINT PK_Resurs PRIMARY KEY,
    Namn varchar(10) NOT NULL,
    Sortering int NOT NULL,
    GiltigFran date NOT NULL,
    GiltigTill date NULL
);

CREATE TABLE dbo.Artikel (
    Artikelnummer varchar(30) NOT NULL CONSTRAINT PK_Artikel PRIMARY KEY,
    Beteckning varchar(200) NULL,
    Enhet varchar(10) NOT NULL,
    BockritningFinns bit NULL,
    KundId int NULL CONSTRAINT FK_Artikel_Kund REFERENCES dbo.Kund (Id)
);

CREATE TABLE dbo.Orderhuvud (
    Id int NOT NULL CONSTRAINT PK_Orderhuvud PRIMARY KEY,
    KundId int NOT NULL CONSTRAINT FK_Orderhuvud_Kund REFERENCES dbo.Kund (Id),
    [Godsmärke] varchar(50) NULL,
    Orderdatum datetime NULL,
    Leveransdatum datetime NULL,
    Fritext varchar(500) NULL
);

CREATE TABLE dbo.OrderRad (
    Id int IDENTITY(1,1) NOT NULL CONSTRAINT PK_OrderRad PRIMARY KEY,
    orderid int NULL CONSTRAINT FK_OrderRad_Orderhuvud REFERENCES dbo.Orderhuvud (Id),
    radnr int NOT NULL,
    Positionnummer int NULL,
    Artikelnummer varchar(30) NOT NULL CONSTRAINT FK_OrderRad_Artikel REFERENCES dbo.Artikel (Artikelnummer),
    Beteckning varchar(200) NULL,
    antal decimal(19,2) NULL,
    BockritningFinns bit NULL,
    avrapporteradDatum datetime NULL,
    AvrapporteradAv int NULL CONSTRAINT FK_OrderRad_Personal REFERENCES dbo.Personal (Id)
);

-- Starttid and Sluttid hold date-times as text ('yyyy-MM-dd HH:mm:ss').
-- ResursId is smallint while Resurs.Id is int, so there is no foreign key on it.
CREATE TABLE dbo.Planering (
    Starttid varchar(50) NOT NULL,
    Sluttid varchar(50) NOT NULL,
    Beteckning varchar(100) NULL,
    Color varchar(10) NULL,
    Destination int NULL,
    Hint varchar(100) NULL,
    Avrapporterad datetime NULL,
    Id int IDENTITY(1,1) NOT NULL CONSTRAINT PK_Planering PRIMARY KEY,
    OrderhuvudId int NULL CONSTRAINT FK_Planering_Orderhuvud REFERENCES dbo.Orderhuvud (Id),
    ResursId smallint NOT NULL
);

-- Working hours as times of day ('HH:mm'); the board reads them in Id order.
CREATE TABLE dbo.Veckodagar (
    ID int NOT NULL CONSTRAINT PK_Veckodagar PRIMARY KEY,
    Beteckning varchar(20) NOT NULL,
    Kortbeteckning varchar(5) NOT NULL,
    Arbetsstart varchar(5) NOT NULL,
    Arbetsslut varchar(5) NOT NULL
);
GO

-- Each planning row the board reads costs up to four counts over OrderRad by
-- orderid, two of them also by avrapporteradDatum: this index answers all four.
CREATE INDEX IX_OrderRad_orderid_avrapporteradDatum ON dbo.OrderRad (orderid, avrapporteradDatum);
CREATE UNIQUE INDEX UX_OrderRad_orderid_radnr ON dbo.OrderRad (orderid, radnr);
CREATE INDEX IX_Planering_OrderhuvudId ON dbo.Planering (OrderhuvudId);
-- The plan of some weeks: nearly every job lies in the past, so "ends at or
-- after the first day" is what narrows the plan down, while "starts before
-- the day after the last" holds for nearly all. Hence Sluttid first; Starttid
-- with it answers the start and the check of both texts from the index alone.
-- The change check, every few seconds from every board, reads the same range
-- and sums up each job's placement, colour, designation and order: included
-- here, it never touches the table itself (no lookup per job).
CREATE INDEX IX_Planering_Sluttid_Starttid ON dbo.Planering (Sluttid, Starttid)
    INCLUDE (ResursId, Color, Beteckning, OrderhuvudId);
GO

INSERT INTO dbo.Veckodagar (ID, Beteckning, Kortbeteckning, Arbetsstart, Arbetsslut) VALUES
    (1, 'Måndag', 'Mån', '07:00', '16:00'),
    (2, 'Tisdag', 'Tis', '07:00', '16:00'),
    (3, 'Onsdag', 'Ons', '07:00', '16:00'),
    (4, 'Torsdag', 'Tor', '07:00', '16:00'),
    (5, 'Fredag', 'Fre', '07:00', '13:00');
GO

-- The resources in use in the week starting @datum (Monday to Friday), in
-- their sort order; all resources when @datum is null.
CREATE PROCEDURE dbo.ResourceDatasource
    @datum datetime
AS
BEGIN
    SET NOCOUNT ON;
    SELECT r.Id, r.Namn
    FROM dbo.Resurs r
    WHERE @datum IS NULL
       OR (r.GiltigFran <= DATEADD(day, 4, CAST(@datum AS date))
           AND (r.GiltigTill IS NULL OR r.GiltigTill >= CAST(@datum AS date)))
    ORDER BY r.Sortering, r.Id;
END;
GO

-- The rows of an order still to manufacture; with @VisaAvrapporterade = 1
-- also the ones already reported. Förnamn is who reported the row.
CREATE PROCEDURE dbo.OrderKvarAttTillverka
    @Orderid int,
    @VisaAvrapporterade bit
AS
BEGIN
    SET NOCOUNT ON;
    SELECT r.Positionnummer,
           r.Artikelnummer,
           r.Beteckning,
           r.antal,
           r.BockritningFinns,
           p.[Förnamn],
           r.orderid AS Orderid,
           k.Kundnamn,
           o.[Godsmärke],
           r.radnr
    FROM dbo.OrderRad r
    LEFT JOIN dbo.Personal p ON p.Id = r.AvrapporteradAv
    LEFT JOIN dbo.Orderhuvud o ON o.Id = r.orderid
    LEFT JOIN dbo.Kund k ON k.Id = o.KundId
    WHERE r.orderid = @Orderid
      AND (@VisaAvrapporterade = 1 OR r.avrapporteradDatum IS NULL)
    ORDER BY r.radnr;
END;
GO

-- What the board may do: read the plan, the order rows and the working hours,
-- run the two procedures, and move planning rows (Starttid, Sluttid, ResursId
-- only). The change check is a plain SELECT on Planering and OrderRad: it needs
-- no right beyond these. Add the users' logins or Windows groups to this role.
CREATE ROLE Zurivedur2Planerare;
GRANT SELECT ON dbo.Planering TO Zurivedur2Planerare;
GRANT UPDATE (Starttid, Sluttid, ResursId) ON dbo.Planering TO Zurivedur2Planerare;
GRANT SELECT ON dbo.OrderRad TO Zurivedur2Planerare;
GRANT SELECT ON dbo.Veckodagar TO Zurivedur2Planerare;
GRANT EXECUTE ON dbo.ResourceDatasource TO Zurivedur2Planerare;
GRANT EXECUTE ON dbo.OrderKvarAttTillverka TO Zurivedur2Planerare;
GO
