#pragma once

namespace Bv {

class ViewerSubsystems;

// Everything the viewer library registers: the makers of what the viewers
// need from the libraries above them, and the stop signals (SIGINT, SIGTERM)
// that end a waiting or playing viewer cleanly.
void InstallViewerServices(ViewerSubsystems* makers);

} // namespace Bv
