-- The mail database of the Ostrane suite, for SQLite.
--
-- Text columns compare case-insensitively (COLLATE NOCASE) and hold at most 255
-- characters (the record layer enforces the length). Counter keys are
-- INTEGER PRIMARY KEY AUTOINCREMENT. Yes/No columns (type YESNO, numeric affinity)
-- hold 1 or 0; NULL reads as 0. Dates are text "YYYY-MM-DD HH:MM:SS" in local time.
-- Statements end with ';' at the end of a line; no ';' inside a statement.

PRAGMA journal_mode = WAL;

CREATE TABLE [Users] (
  [ID]             INTEGER PRIMARY KEY AUTOINCREMENT,
  [UserName]       VARCHAR(255) COLLATE NOCASE,
  [Password]       VARCHAR(255) COLLATE NOCASE,
  [Title]          VARCHAR(255) COLLATE NOCASE,
  [First Name]     VARCHAR(255) COLLATE NOCASE,
  [Middle Name]    VARCHAR(255) COLLATE NOCASE,
  [Last Name]      VARCHAR(255) COLLATE NOCASE,
  [Birthdate]      DATETIME,
  [Work Phone]     VARCHAR(255) COLLATE NOCASE,
  [Home Phone]     VARCHAR(255) COLLATE NOCASE,
  [Address 1]      VARCHAR(255) COLLATE NOCASE,
  [Address 2]      VARCHAR(255) COLLATE NOCASE,
  [City]           VARCHAR(255) COLLATE NOCASE,
  [State/Province] VARCHAR(255) COLLATE NOCASE,
  [Postal Code]    VARCHAR(255) COLLATE NOCASE,
  [Country]        VARCHAR(255) COLLATE NOCASE,
  [BillAccountNum] VARCHAR(255) COLLATE NOCASE,
  [BillAmount]     VARCHAR(255) COLLATE NOCASE,
  [BillBalance]    VARCHAR(255) COLLATE NOCASE,
  [BillBankName]   VARCHAR(255) COLLATE NOCASE,
  [BillBankUser]   VARCHAR(255) COLLATE NOCASE,
  [BillCard]       VARCHAR(255) COLLATE NOCASE,
  [BillComment]    VARCHAR(255) COLLATE NOCASE,
  [BillExpiry]     VARCHAR(255) COLLATE NOCASE,
  [BillMonthly]    YESNO DEFAULT 0,
  [BillNum]        VARCHAR(255) COLLATE NOCASE,
  [BillRouting]    VARCHAR(255) COLLATE NOCASE,
  [BillUser]       VARCHAR(255) COLLATE NOCASE,
  [Type]           TINYINT DEFAULT 0,
  [DiskLimit]      INTEGER DEFAULT 0,
  [Disable]        YESNO DEFAULT 0,
  [RemoteAdmin]    YESNO DEFAULT 0
);
-- Lookups of one account go by name, then to its domain link: see the views.
CREATE INDEX [Users by name] ON [Users] ([UserName]);

CREATE TABLE [Domain] (
  [ID]         INTEGER PRIMARY KEY AUTOINCREMENT,
  [Name]       VARCHAR(255) COLLATE NOCASE,
  [IP]         VARCHAR(255) COLLATE NOCASE,
  [Dir]        VARCHAR(255) COLLATE NOCASE,
  [EmailLimit] INTEGER DEFAULT 0
);
-- Every recipient looks its domain up by name or by address.
CREATE INDEX [Domain by name] ON [Domain] ([Name]);
CREATE INDEX [Domain by IP] ON [Domain] ([IP]);

CREATE TABLE [DomainList] (
  [ID]       INTEGER PRIMARY KEY AUTOINCREMENT,
  [UserID]   INTEGER DEFAULT 0,
  [DomainID] INTEGER DEFAULT 0
);
-- (UserID, DomainID): an account's link to one domain is found in one probe.
CREATE INDEX [DomainList by user] ON [DomainList] ([UserID], [DomainID]);
CREATE INDEX [DomainList by domain] ON [DomainList] ([DomainID]);

CREATE TABLE [Admin] (
  [Name]            VARCHAR(255) COLLATE NOCASE,
  [Password]        VARCHAR(255) COLLATE NOCASE,
  [Remote]          YESNO DEFAULT 0,
  [SendNow]         YESNO DEFAULT 0,
  [CheckQue]        INTEGER DEFAULT 0,
  [Return]          YESNO DEFAULT 0,
  [Notify]          YESNO DEFAULT 0,
  [UndeliveredTime] INTEGER DEFAULT 0,
  [UndeliveredType] SMALLINT DEFAULT 0,
  [QueDir]          VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE [System] (
  [Host]            VARCHAR(255) COLLATE NOCASE,
  [Domain]          VARCHAR(255) COLLATE NOCASE,
  [NameServer]      VARCHAR(255) COLLATE NOCASE,
  [Tray]            YESNO DEFAULT 0,
  [AutoSMTP]        YESNO DEFAULT 0,
  [AutoPOP3]        YESNO DEFAULT 0,
  [AutoAdmin]       YESNO DEFAULT 0,
  [LogConnect]      YESNO DEFAULT 0,
  [LogDisconnect]   YESNO DEFAULT 0,
  [LogErrors]       YESNO DEFAULT 0,
  [LogDataTransfer] YESNO DEFAULT 0,
  [LogSMTP]         YESNO DEFAULT 0,
  [LogPOP3]         YESNO DEFAULT 0,
  [LogESMTP]        YESNO DEFAULT 0
);

CREATE TABLE [Banns] (
  [Allow]    YESNO DEFAULT 0,
  [DomainID] INTEGER DEFAULT 0,
  [IP1 Lo]   SMALLINT DEFAULT 0,
  [IP2 Hi]   SMALLINT DEFAULT 0,
  [IP2 Lo]   SMALLINT DEFAULT 0,
  [IP3 Hi]   SMALLINT DEFAULT 0,
  [IP3 Lo]   SMALLINT DEFAULT 0,
  [IP4 Hi]   SMALLINT DEFAULT 0,
  [IP4 Lo]   SMALLINT DEFAULT 0,
  [Sequence] INTEGER DEFAULT 0,
  [IP1 Hi]   SMALLINT DEFAULT 0
);
-- In rule order, so a connection's rules are read without a sort.
CREATE INDEX [Banns by domain] ON [Banns] ([DomainID], [Sequence]);

CREATE TABLE [Blocks] (
  [DomainID] INTEGER DEFAULT 0,
  [From]     VARCHAR(255) COLLATE NOCASE
);
CREATE INDEX [Blocks by domain] ON [Blocks] ([DomainID]);

-- ID is the owning account's Users.ID, not a key of its own.
CREATE TABLE [Forwards] (
  [ID]        INTEGER DEFAULT 0,
  [EmailAddr] VARCHAR(255) COLLATE NOCASE
);
CREATE INDEX [Forwards by account] ON [Forwards] ([ID]);

CREATE TABLE [Groups] (
  [ID]   INTEGER PRIMARY KEY AUTOINCREMENT,
  [Name] VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE [GroupList] (
  [UserID]   INTEGER DEFAULT 0,
  [GroupID]  INTEGER DEFAULT 0,
  [DomainID] INTEGER DEFAULT 0
);
CREATE INDEX [GroupList by group] ON [GroupList] ([GroupID]);

CREATE TABLE [AdminList] (
  [UserID]   INTEGER DEFAULT 0,
  [DomainID] INTEGER DEFAULT 0
);

CREATE TABLE [Event Log] (
  [ID]     INTEGER PRIMARY KEY AUTOINCREMENT,
  [Domain] VARCHAR(255) COLLATE NOCASE,
  [IP]     VARCHAR(255) COLLATE NOCASE,
  [Action] VARCHAR(255) COLLATE NOCASE,
  [Date]   DATETIME,
  [Info]   VARCHAR(255) COLLATE NOCASE
);
-- The console selects by date (today's rows, a day, a purge); without the
-- index each of those reads the whole log. records/upgrade.sql adds it to a
-- database made before.
CREATE INDEX [Event Log by date] ON [Event Log] ([Date]);

CREATE TABLE [Ports] (
  [ID]   INTEGER PRIMARY KEY AUTOINCREMENT,
  [Name] VARCHAR(255) COLLATE NOCASE,
  [Num]  INTEGER DEFAULT 0
);

CREATE TABLE [Credit Card] (
  [ID]   INTEGER PRIMARY KEY AUTOINCREMENT,
  [Name] VARCHAR(255) COLLATE NOCASE
);

-- One account joined with its domain link; UserID and ID both hold Users.ID.
-- The CROSS JOIN keeps [Users] the outer table whatever the statistics say:
-- a lookup by name and domain reads the accounts of that name through
-- [Users by name] and probes [DomainList by user], instead of reading every
-- account of the domain (the plan SQLite picks without statistics).
CREATE VIEW [QueryUsers] AS
  SELECT [DomainList].[UserID] AS [UserID], [DomainList].[DomainID] AS [DomainID],
         [Users].[UserName] AS [UserName], [Users].[ID] AS [ID], [Users].[Type] AS [Type],
         [Users].[DiskLimit] AS [DiskLimit], [Users].[StoreToDisk] AS [StoreToDisk],
         [Users].[Disable] AS [Disable]
  FROM [Users] CROSS JOIN [DomainList] ON [DomainList].[UserID] = [Users].[ID];

-- One account with every column but StoreToDisk, plus its domain; joined in
-- the same fixed order as [QueryUsers].
CREATE VIEW [FastUserLookup] AS
  SELECT [Users].[ID] AS [ID], [Users].[UserName] AS [UserName], [Users].[Password] AS [Password],
         [Users].[Title] AS [Title], [Users].[First Name] AS [First Name],
         [Users].[Middle Name] AS [Middle Name], [Users].[Last Name] AS [Last Name],
         [Users].[Birthdate] AS [Birthdate], [Users].[Work Phone] AS [Work Phone],
         [Users].[Home Phone] AS [Home Phone], [Users].[Address 1] AS [Address 1],
         [Users].[Address 2] AS [Address 2], [Users].[City] AS [City],
         [Users].[State/Province] AS [State/Province], [Users].[Postal Code] AS [Postal Code],
         [Users].[Country] AS [Country], [Users].[Type] AS [Type], [Users].[DiskLimit] AS [DiskLimit],
         [Users].[BillCard] AS [BillCard], [Users].[BillUser] AS [BillUser],
         [Users].[BillNum] AS [BillNum], [Users].[BillExpiry] AS [BillExpiry],
         [Users].[BillBankName] AS [BillBankName], [Users].[BillBankUser] AS [BillBankUser],
         [Users].[BillAccountNum] AS [BillAccountNum], [Users].[BillRouting] AS [BillRouting],
         [Users].[BillAmount] AS [BillAmount], [Users].[BillBalance] AS [BillBalance],
         [Users].[BillComment] AS [BillComment], [Users].[BillMonthly] AS [BillMonthly],
         [Users].[Disable] AS [Disable], [DomainList].[DomainID] AS [DomainID],
         [Users].[RemoteAdmin] AS [RemoteAdmin]
  FROM [Users] CROSS JOIN [DomainList] ON [DomainList].[UserID] = [Users].[ID];

-- One account's domain link (ID is the link's key) with the account's kind.
CREATE VIEW [FastUserDelete] AS
  SELECT [DomainList].[ID] AS [ID], [DomainList].[UserID] AS [UserID],
         [DomainList].[DomainID] AS [DomainID], [Users].[Type] AS [Type]
  FROM [DomainList] INNER JOIN [Users] ON [Users].[ID] = [DomainList].[UserID];

-- One group member with its account name; ID holds the member's domain.
CREATE VIEW [QueryPostGroup] AS
  SELECT [GroupList].[UserID] AS [UserID], [Users].[UserName] AS [UserName],
         [GroupList].[GroupID] AS [GroupID], [GroupList].[DomainID] AS [ID]
  FROM [GroupList] INNER JOIN [Users] ON [Users].[ID] = [GroupList].[UserID];

-- Columns added after the first release. Older databases lack them until the
-- patch tool runs these same two statements; a database made from the lines
-- above this marker is such an older database.
-- @@ older schema ends here @@
ALTER TABLE System ADD COLUMN DisableReverseLookup YESNO;
ALTER TABLE Users ADD COLUMN StoreToDisk YESNO;
