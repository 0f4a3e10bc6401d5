#pragma once

#include "common/RecipeUnfold.h"

#include <QList>

class Db;

// Every sheet and line of the database.
RecipeGraph LoadRecipeGraph(Db &db);
// Only the sheets reachable from the given ones (for a slip's few goods items).
RecipeGraph LoadRecipeGraph(Db &db, const QList<int> &costNos);
