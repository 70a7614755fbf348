// TfrmVexoIDE: completion of function names, parameter hints and the help window.
#include "fVexoIDE.h"

void TfrmVexoIDE::setupCompletion() {}

void TfrmVexoIDE::UpdateCompletionList() {}

void TfrmVexoIDE::setupHelp() {}
