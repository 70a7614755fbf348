// TfrmVexoIDE: the editor options window and the editor's stored options.
#include "fVexoIDE.h"

void TfrmVexoIDE::setupEditorOptions() {}
