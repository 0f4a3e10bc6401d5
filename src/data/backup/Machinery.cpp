/*
 * Keeps one Machinery for the whole process, made on first use.
 */
#include "data/backup/Machinery.h"

namespace backup {

Machinery &machinery()
{
    static Machinery pieces;
    return pieces;
}

} // namespace backup
