#pragma once

class QDateEdit;

// A click into a date box selects the part clicked (year, month or day), so that what is typed
// next replaces that part, as in a date picker; without it a click only places the cursor, and
// digits typed into a full year are refused.
void SelectSectionOnClick(QDateEdit *edit);
