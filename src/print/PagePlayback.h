#pragma once

#include "print/PrevX.h"

#include <QRectF>
#include <QString>

class QPageLayout;
class QPainter;

// Plays a recorded page onto any painter: the preview, a printer, a PDF file or an image.

// Draws page `index` (0-based) of the document so that the whole paper fills `target` (in the
// painter's coordinates). The painter's state is restored afterwards.
void PlayPage(QPainter &painter, const TPrevX &doc, int index, const QRectF &target);

// Draws the items of one page in device units (the painter already maps tenths of a millimetre).
void PlayItems(QPainter &painter, const TPrevPage &page);

// The paper of the document (A4 or JIS B5, portrait or landscape) without margins.
QPageLayout DocumentPageLayout(const TPrevX &doc);

// Writes every page of the document to a PDF file, on its paper (A4 or JIS B5, portrait or
// landscape) with the document's title. False, with a message for the user in *error, when the
// file cannot be written or the document has no pages.
bool WritePdf(const TPrevX &doc, const QString &fileName, QString *error = nullptr);
