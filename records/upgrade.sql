-- Brings a database made by an earlier records/schema.sql up to what the
-- programs expect. Each step does nothing on a database that already has what
-- it adds, so scripts/setup-datasource.sh runs the file on every existing
-- database and each step changes a database at most once.

-- The console selects Event Log rows by date (today's rows, a day, a purge).
CREATE INDEX IF NOT EXISTS [Event Log by date] ON [Event Log] ([Date]);
