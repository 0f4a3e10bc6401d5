#pragma once

// Creates the sample database (schema 2.1, with its seed rows) in the sample folder when that
// folder holds no database yet, so that a first start has a database to open. It is built under
// another name and renamed when complete: a start killed meanwhile leaves no half-made sample (and
// building folders of such starts are removed by the next one). A failure is shown through
// ReportDbError and leaves nothing half-made behind; false then.
bool EnsureSampleDatabase();
