#pragma once

#include "data/Db.h"

// A file layer over SQLite's own, for a file written from scratch: the pages a commit writes one by
// one, in the order of the file, are gathered into writes of 64 KiB (a write call a page costs most
// of a commit's time otherwise; the layer below writes less than 128 KiB a call). Any other call
// first writes out what is gathered; a write that fails is kept and told by every later call, and
// by writeOutGathered.
//
// Measured, it gains little: a backup of a server took 0.98-1.27 times as long without it under load
// (bench_backup 300000, with and without it in turns, best of three and six, load 17-35) and 1.01
// on a quiet machine. It stays because a failed write is told through it as the backup file's
// ("バックアップファイルを書き込めません。" with the backup's name), not as the engine's wording of the
// temporary file; the PostgreSQL backup alone uses it.
namespace backup {

namespace gathered {
// The name to open a file through (registered once; not the default).
const char *name();
} // namespace gathered

// Writes out what the file layer of a file being written gathered; raises when anything it
// gathered could not be written.
void writeOutGathered(Db &file, const QString &target);

} // namespace backup
