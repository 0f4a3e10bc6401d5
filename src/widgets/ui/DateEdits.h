#pragma once

class QDateEdit;
class QWidget;

// A click into a date box selects the part clicked (year, month or day), so that what is typed
// next replaces that part, as in a date picker; without it a click only places the cursor, and
// digits typed into a full year are refused.
void SelectSectionOnClick(QDateEdit *edit);

// The box reports a finished date only: dateChanged comes for a typed date when Enter is pressed,
// the box is left or FinishTypedDates runs, and at once for a date chosen from the calendar or
// stepped with the arrow keys; never for each digit, so that the 2026/12/18 passed on the way
// from 2026/11/18 to 2026/12/05 is no date anything reacts to. Until then date() is the date before.
void ReportFinishedDatesOnly(QDateEdit *edit);

// Takes what was typed into the boxes of ReportFinishedDatesOnly under `root` and not yet finished,
// as leaving them would: before a save or a question reads them.
void FinishTypedDates(QWidget *root);
