// TfrmVexoIDE: search and replace in the editor.
#include "fVexoIDE.h"

void TfrmVexoIDE::setupSearch() {}

void TfrmVexoIDE::UpdateSearchActions() {}
