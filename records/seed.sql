-- The rows of a first installation: the system and administration settings, the
-- named ports, one domain and its two built-in accounts "postmaster" and "root"
-- with their domain links; the administrator and both accounts get the same
-- password, the one installation chose.
--
-- Placeholders @NAME@ are replaced before the statements run: text values with
-- every single quote doubled, numbers as plain digits. Used by
-- scripts/setup-datasource.sh and by the tests' database fixture.
-- Statements end with ';' at the end of a line; no ';' inside a statement.

INSERT INTO [System] ([Host], [Domain], [NameServer], [Tray], [AutoSMTP], [AutoPOP3], [AutoAdmin],
                      [LogConnect], [LogDisconnect], [LogErrors], [LogDataTransfer], [LogSMTP],
                      [LogPOP3], [LogESMTP])
  VALUES ('@HOST@', '@HOST_IP@', '@NAME_SERVER@', 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);

INSERT INTO [Admin] ([Name], [Password], [Remote], [SendNow], [CheckQue], [Return], [Notify],
                     [UndeliveredTime], [UndeliveredType], [QueDir])
  VALUES ('postmaster', '@PASSWORD@', 1, 1, @CHECK_QUE@, 1, 0, 5, 0, '@QUEUE_DIR@');

INSERT INTO [Ports] ([Name], [Num]) VALUES ('SMTP', @SMTP_PORT@);
INSERT INTO [Ports] ([Name], [Num]) VALUES ('POP3', 110);
INSERT INTO [Ports] ([Name], [Num]) VALUES ('Admin', 998);

INSERT INTO [Domain] ([Name], [IP], [Dir], [EmailLimit])
  VALUES ('@DOMAIN@', '@DOMAIN_IP@', '@DOMAIN_DIR@', 0);

INSERT INTO [Users] ([UserName], [Password], [Birthdate], [Type])
  VALUES ('postmaster', '@PASSWORD@', strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), 0);
INSERT INTO [DomainList] ([UserID], [DomainID])
  VALUES (last_insert_rowid(), (SELECT max([ID]) FROM [Domain]));

INSERT INTO [Users] ([UserName], [Password], [Birthdate], [Type])
  VALUES ('root', '@PASSWORD@', strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), 0);
INSERT INTO [DomainList] ([UserID], [DomainID])
  VALUES (last_insert_rowid(), (SELECT max([ID]) FROM [Domain]));
