#pragma once

class QTranslator;

// Qt's own texts (standard buttons, the folder and file dialogs, the right-click menu of text
// boxes, the printer dialogs) in Japanese: the program speaks Japanese whatever the machine's
// locale. Loads Qt's Japanese catalogue from Qt's translations folder into translator; false when
// it is not installed there (the texts then stay Qt's English).
bool LoadQtJapaneseCatalogue(QTranslator &translator);
