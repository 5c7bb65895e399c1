// Wires the frames' print commands to the print sequence: the parameters
// dialog made at start-up, the requisites of the data module, the templates
// beside the executable and the preview window.
#pragma once
#include <string>

namespace tilorm {

class TDlgParam;
class TDM;
struct TFrameServices;

// The name a print job carries in the printer's queue: what is printed and
// the register's file name ("Реестр — jan.001").
std::string PrintJobTitle(const std::string& registerPath, bool appendix2);

// The frames' print service; it holds the dialog and the data module, both
// of which outlive the frames.
void InstallFramePrinting(TDlgParam& dialog, TDM& dm, TFrameServices& services);

}  // namespace tilorm
