-- The order system's tables as the plan board reads them, for SQLite: the
-- demo database and every test database are made from this file
-- (ContractSchema::create), and then filled with their own rows.
--
-- The SQL Server version is ../sqlserver/create_tavik.sql: the same tables,
-- columns, nullability, keys and indexes; change both. Column types are
-- declared as on the server (VARCHAR(n), CHAR(5), INT, SMALLINT, BIT,
-- DECIMAL(19,2), DATE, DATETIME), because readers check result columns by
-- their declared types. An IDENTITY column is INTEGER PRIMARY KEY here.
--
-- SQLite has no stored procedures: their bodies are rows of StoredProcedures,
-- SELECT texts with the parameters written @name.
--
-- One statement per semicolon; no triggers (ContractSchema splits the file
-- on the semicolons outside quotes and comments).

CREATE TABLE Kund (
    Id INT NOT NULL PRIMARY KEY,
    Kundnamn CHAR(5) NOT NULL,
    Namn VARCHAR(100)
);

CREATE TABLE Personal (
    Id INT NOT NULL PRIMARY KEY,
    Förnamn VARCHAR(50),
    Efternamn VARCHAR(50),
    Aktiv BIT NOT NULL DEFAULT 1
);

-- GiltigFran/GiltigTill: the dates ('yyyy-MM-dd') the resource is in use;
-- no GiltigTill: still in use.
CREATE TABLE Resurs (
    Id INT NOT NULL PRIMARY KEY,
    Namn VARCHAR(10) NOT NULL,
    Sortering INT NOT NULL,
    GiltigFran DATE NOT NULL,
    GiltigTill DATE
);

CREATE TABLE Artikel (
    Artikelnummer VARCHAR(30) NOT NULL PRIMARY KEY,
    Beteckning VARCHAR(200),
    Enhet VARCHAR(10) NOT NULL,
    BockritningFinns BIT,
    KundId INT REFERENCES Kund (Id)
);

CREATE TABLE Orderhuvud (
    Id INT NOT NULL PRIMARY KEY,
    KundId INT NOT NULL REFERENCES Kund (Id),
    Godsmärke VARCHAR(50),
    Orderdatum DATETIME,
    Leveransdatum DATETIME,
    Fritext VARCHAR(500)
);

CREATE TABLE OrderRad (
    Id INTEGER NOT NULL PRIMARY KEY,
    orderid INT REFERENCES Orderhuvud (Id),
    radnr INT NOT NULL,
    Positionnummer INT,
    Artikelnummer VARCHAR(30) NOT NULL REFERENCES Artikel (Artikelnummer),
    Beteckning VARCHAR(200),
    antal DECIMAL(19,2),
    BockritningFinns BIT,
    avrapporteradDatum DATETIME,
    AvrapporteradAv INT REFERENCES Personal (Id)
);

-- Starttid and Sluttid hold date-times as text ('yyyy-MM-dd HH:mm:ss').
-- ResursId is SMALLINT as on the server; Resurs.Id stays INT because the
-- resource procedure returns it as a 32-bit integer. No foreign key on it,
-- as on the server.
CREATE TABLE Planering (
    Starttid VARCHAR(50) NOT NULL,
    Sluttid VARCHAR(50) NOT NULL,
    Beteckning VARCHAR(100),
    Color VARCHAR(10),
    Destination INT,
    Hint VARCHAR(100),
    Avrapporterad DATETIME,
    Id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
    OrderhuvudId INT REFERENCES Orderhuvud (Id),
    ResursId SMALLINT NOT NULL
);

-- Working hours as times of day ('HH:mm'); the board reads them in ID order.
CREATE TABLE Veckodagar (
    ID INT NOT NULL PRIMARY KEY,
    Beteckning VARCHAR(20) NOT NULL,
    Kortbeteckning VARCHAR(5) NOT NULL,
    Arbetsstart VARCHAR(5) NOT NULL,
    Arbetsslut VARCHAR(5) NOT NULL
);

-- The server resolves procedure names without regard to case; so does this table.
CREATE TABLE StoredProcedures (
    Name TEXT NOT NULL PRIMARY KEY COLLATE NOCASE,
    Body TEXT NOT NULL
);

-- Each planning row costs up to four counts over OrderRad by orderid, two of
-- them also by avrapporteradDatum: this index answers all four alone.
CREATE INDEX IX_OrderRad_orderid_avrapporteradDatum ON OrderRad (orderid, avrapporteradDatum);
CREATE UNIQUE INDEX UX_OrderRad_orderid_radnr ON OrderRad (orderid, radnr);
CREATE INDEX IX_Planering_OrderhuvudId ON Planering (OrderhuvudId);
-- The plan of some weeks (qryPlaneringPeriod): nearly every job lies in the
-- past, so "ends at or after the first day" is what narrows the plan down,
-- while "starts before the day after the last" holds for nearly all. Hence
-- Sluttid first; Starttid with it answers the start and the check of both
-- texts from the index alone.
CREATE INDEX IX_Planering_Sluttid_Starttid ON Planering (Sluttid, Starttid);
-- The jobs whose start or end text is not the storage form of a date-time:
-- they reach every period (the client judges them), and this index holds
-- them alone, so finding them costs nothing on a large plan. Its condition
-- is the plan statement's, word for word, or SQLite does not use it.
CREATE INDEX IX_Planering_Udda_Tider ON Planering (Id)
    WHERE NOT (coalesce(Starttid >= '0001' AND datetime(Starttid, '+0 days') = Starttid, 0)
               AND coalesce(Sluttid >= '0001' AND datetime(Sluttid, '+0 days') = Sluttid, 0));

-- The resources in use in the week starting @datum (Monday to Friday), in
-- their sort order; all resources when @datum is null.
INSERT INTO StoredProcedures (Name, Body) VALUES ('ResourceDatasource', 'SELECT r.Id AS Id, r.Namn AS Namn
FROM Resurs r
WHERE @datum IS NULL
   OR (r.GiltigFran <= date(@datum, ''+4 days'')
       AND (r.GiltigTill IS NULL OR r.GiltigTill >= date(@datum)))
ORDER BY r.Sortering, r.Id');

-- The rows of an order still to manufacture; with @VisaAvrapporterade set
-- also the ones already reported. Förnamn is who reported the row.
INSERT INTO StoredProcedures (Name, Body) VALUES ('OrderKvarAttTillverka', 'SELECT r.Positionnummer AS Positionnummer,
       r.Artikelnummer AS Artikelnummer,
       r.Beteckning AS Beteckning,
       r.antal AS antal,
       r.BockritningFinns AS BockritningFinns,
       p.Förnamn AS Förnamn,
       r.orderid AS Orderid,
       k.Kundnamn AS Kundnamn,
       o.Godsmärke AS Godsmärke,
       r.radnr AS radnr
FROM OrderRad r
LEFT JOIN Personal p ON p.Id = r.AvrapporteradAv
LEFT JOIN Orderhuvud o ON o.Id = r.orderid
LEFT JOIN Kund k ON k.Id = o.KundId
WHERE r.orderid = @Orderid
  AND (CAST(@VisaAvrapporterade AS INTEGER) <> 0 OR r.avrapporteradDatum IS NULL)
ORDER BY r.radnr');
