-- The store's database on the PostgreSQL server, its owner, a clerk and a viewer.
-- Change the names and passwords on the \set lines first; then, on the server machine:
--   sudo -u postgres psql -v ON_ERROR_STOP=1 < store.sql
-- Another database for the same people (a restore target, say), named on the command line:
--   sudo -u postgres psql -v ON_ERROR_STOP=1 -v store=mensalto_restore < store.sql
\if :{?store}
\else
\set store mensalto
\endif
\set owner mensalto_owner
\set owner_password 'owner-secret'
\set clerk clerk1
\set clerk_password 'clerk-secret'
\set viewer viewer1
\set viewer_password 'viewer-secret'
\set staff mensalto_staff
\set readers mensalto_readers

-- Roles made already (by a run for another database) are kept as they are.
SELECT NOT EXISTS (SELECT FROM pg_roles WHERE rolname = :'owner') AS new_owner,
       NOT EXISTS (SELECT FROM pg_roles WHERE rolname = :'staff') AS new_staff,
       NOT EXISTS (SELECT FROM pg_roles WHERE rolname = :'readers') AS new_readers,
       NOT EXISTS (SELECT FROM pg_roles WHERE rolname = :'clerk') AS new_clerk,
       NOT EXISTS (SELECT FROM pg_roles WHERE rolname = :'viewer') AS new_viewer \gset

-- The owner owns the database and every table in it. Logged in as the owner, a seat makes the
-- tables (保守 › 新規作成) and does the maintenance work (the whole 保守 menu: backup and restore,
-- update, repair, register copy, data clear, import and export, ...): it needs the right to create
-- tables in the database's schema.
\if :new_owner
CREATE ROLE :"owner" LOGIN PASSWORD :'owner_password';
\endif
CREATE DATABASE :"store" OWNER :"owner" ENCODING 'UTF8' TEMPLATE template0;

-- Clerks enter slips and keep the registers; viewers only look. Each person logs in with a role of
-- their own, a member of one of these two groups.
\if :new_staff
CREATE ROLE :"staff" NOLOGIN;
\endif
\if :new_readers
CREATE ROLE :"readers" NOLOGIN;
\endif
\if :new_clerk
CREATE ROLE :"clerk" LOGIN PASSWORD :'clerk_password' IN ROLE :"staff";
\endif
\if :new_viewer
CREATE ROLE :"viewer" LOGIN PASSWORD :'viewer_password' IN ROLE :"readers";
\endif

-- Only the owner and the two groups may connect to the store's database.
REVOKE CONNECT ON DATABASE :"store" FROM PUBLIC;
GRANT CONNECT ON DATABASE :"store" TO :"staff", :"readers";

\connect :store
-- Clerks read and write every table and use its sequences. UPDATE on Cardtbl (the slip-number
-- counters) is what the program reads as the right to change data: a role without it works
-- read-only, as the viewers do. Neither group may create tables, so neither can do maintenance.
-- For the tables the owner makes from now on (保守 › 新規作成, a restore) ...
ALTER DEFAULT PRIVILEGES FOR ROLE :"owner" IN SCHEMA public GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO :"staff";
ALTER DEFAULT PRIVILEGES FOR ROLE :"owner" IN SCHEMA public GRANT USAGE, SELECT, UPDATE ON SEQUENCES TO :"staff";
ALTER DEFAULT PRIVILEGES FOR ROLE :"owner" IN SCHEMA public GRANT SELECT ON TABLES TO :"readers";
-- ... and for those made already.
GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO :"staff";
GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA public TO :"staff";
GRANT SELECT ON ALL TABLES IN SCHEMA public TO :"readers";

-- Seats on other machines reach the server over the network (from the next start of the server).
-- Set on the first run only (the one that makes the owner): a later run, for another database,
-- leaves what the administrator has set since as it is.
\if :new_owner
ALTER SYSTEM SET listen_addresses = '*';
\endif
