// Wires the frames' print commands to the print sequence: the parameters
// dialog made at start-up, the requisites of the data module, the templates
// beside the executable and the preview window.
#pragma once

namespace tilorm {

class TDlgParam;
class TDM;

// The handler holds the dialog and the data module; both outlive the frames.
void InstallFramePrinting(TDlgParam& dialog, TDM& dm);

}  // namespace tilorm
