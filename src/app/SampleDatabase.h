#pragma once

// Creates the sample database (schema 2.1, with its seed rows) in the sample folder when that
// folder does not exist yet, so that a first start has a database to open. A failure is shown
// through ReportDbError and leaves no half-made folder behind; false then.
bool EnsureSampleDatabase();
