#pragma once

// The pieces of the backup's machinery that are there for speed alone, each on in the program. The
// backup benchmark turns each off in turn to show what it gains; nothing else changes them.
namespace backup {

struct Machinery {
    bool gatheredWrites = true; // a server's backup writes its file through the gathering file layer
    bool backgroundSync = true; // the file is pushed to the disk on a thread of its own while it is checked
};

Machinery &machinery();

} // namespace backup
